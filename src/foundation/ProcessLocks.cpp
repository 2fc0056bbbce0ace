#include "ProcessLocks.h"

#include "ProgramGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

int RestartLockWaitMs = 10000;

namespace {

// The restart lock this instance holds, if any.
std::unique_ptr<TProcessLock> RestartLock;

// Lock names may hold any character (device paths); the file name keeps
// letters, digits and . _ - # and writes everything else as %XX, so two
// names never share a file and no name leaves the folder.
QString LockFileName(const QString &name)
{
    QString file;
    for (char c : name.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '_' || u == '-' || u == '#' || (u == '.' && !file.isEmpty()))
            file += QLatin1Char(c);
        else
            file += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return LockFolder() + QLatin1Char('/') + file + QStringLiteral(".lock");
}

int OpenLockFile(const QString &name)
{
    const QByteArray path = QFile::encodeName(LockFileName(name));
    // No O_TRUNC, no following of links planted in a shared /tmp.
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool Flock(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

TProcessLock::~TProcessLock() { ::close(FFd); }

std::unique_ptr<TProcessLock> TProcessLock::TryAcquire(const QString &name)
{
    const int fd = OpenLockFile(name);
    if (fd < 0)
        return nullptr;
    if (!Flock(fd, LOCK_EX | LOCK_NB)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TProcessLock>(new TProcessLock(fd));
}

QString LockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return runtime;
    const QString folder = QStringLiteral("/tmp/vorm-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

bool RestartProgram()
{
    // A second request while this instance already restarts itself.
    if (RestartLock)
        return false;
    RestartLock = TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName));
    if (!RestartLock) {
        // Another instance is restarting or starting: wait a while for it,
        // then report failure either way.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(RestartLockWaitMs);
        while (std::chrono::steady_clock::now() < until) {
            if (TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName)))
                break; // taken and given back at once
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    QStringList commandLine = ProgramCommandLine;
    if (commandLine.isEmpty()) {
        commandLine = QCoreApplication::arguments();
        if (!commandLine.isEmpty())
            commandLine[0] = QCoreApplication::applicationFilePath();
    }
    if (commandLine.isEmpty())
        return false;
    // Started directly, never through a shell, with this environment and
    // working folder; the lock stays held until this process ends.
    return QProcess::startDetached(commandLine.first(), commandLine.mid(1));
}

bool WaitForRestartMutex()
{
    const int fd = OpenLockFile(QString::fromLatin1(RestartMutexName));
    if (fd < 0)
        return true; // no lock file can be made: nobody can hold it either
    Flock(fd, LOCK_EX);
    Flock(fd, LOCK_UN);
    ::close(fd);
    return true;
}

void ReleaseRestartMutex() { RestartLock.reset(); }

QString DeviceInstanceMutexName(const QString &identifier)
{
    const qsizetype usb = identifier.indexOf(QStringLiteral("usb#"));
    if (usb >= 0)
        return identifier.mid(usb);
    return QStringLiteral("ZivokRunningMutex-") + identifier;
}

QString DemoInstanceMutexName(const QString &identifier)
{
    return QStringLiteral("DemoZivokRunningMutex-") + identifier;
}

std::unique_ptr<TProcessLock> CreateDeviceInstanceMutex(const QString &identifier)
{
    return TProcessLock::TryAcquire(DeviceInstanceMutexName(identifier));
}

std::unique_ptr<TProcessLock> CreateDemoInstanceMutex(const QString &identifier)
{
    return TProcessLock::TryAcquire(DemoInstanceMutexName(identifier));
}
