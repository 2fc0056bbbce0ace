#include "ProcessLocks.h"

#include "Exceptions.h"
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

// Raises Exception when the lock folder cannot be trusted.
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
    int fd = -1;
    try {
        fd = OpenLockFile(name);
    } catch (const Exception &) {
        return nullptr; // a lock that cannot be had safely is not had
    }
    if (fd < 0)
        return nullptr;
    if (!Flock(fd, LOCK_EX | LOCK_NB)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TProcessLock>(new TProcessLock(fd));
}

QString LockFallbackParent = QStringLiteral("/tmp");

namespace
{

// Why a lock folder cannot be trusted, or empty when it can: it must be a
// real folder (no link to elsewhere), owned by this user, and writable by
// nobody else. Otherwise another user could hold the lock files and keep
// this user's instances waiting or away from their instruments.
QString UnsafeFolderReason(const QByteArray &path)
{
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0)
        return qt_error_string(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("other users may write to it");
    return {};
}

[[noreturn]] void UnsafeFolder(const QString &folder, const QString &reason)
{
    throw Exception(
        QStringLiteral("The lock folder \"%1\" cannot be used: %2.").arg(folder, reason));
}

} // namespace

QString LockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        const QString reason = UnsafeFolderReason(QFile::encodeName(runtime));
        if (!reason.isEmpty())
            UnsafeFolder(runtime, reason);
        return runtime;
    }
    const QString folder = LockFallbackParent + QStringLiteral("/vorm-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    // Made private from the start; one that exists already (made by anyone)
    // is checked like any other.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        UnsafeFolder(folder, qt_error_string(errno));
    const QString reason = UnsafeFolderReason(path);
    if (!reason.isEmpty())
        UnsafeFolder(folder, reason);
    return folder;
}

bool RestartProgram()
{
    // A second request while this instance already restarts itself.
    if (RestartLock)
        return false;
    // Nobody to wait for in a folder that cannot be trusted: fail at once.
    try {
        LockFolder();
    } catch (const Exception &) {
        return false;
    }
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
    // An unsafe lock folder raises here, before anything waits on a lock
    // that another user may hold for ever.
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
