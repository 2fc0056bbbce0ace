// The built program as a process of its own: a temporary home folder in
// demo mode, the offscreen platform, never the user's session bus, and its
// lifecycle milestones logged on standard error. A test waits for a
// milestone, then ends the program with a signal as a service manager would.

#pragma once

#include "ChildLauncher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Lays the home folder "<data>/VORM" with the demo switch and the further
// lines of "System/Setup.dat".
inline void LayDemoHome(const QString &data, const QByteArray &settings = {})
{
    const QString home = data + QStringLiteral("/VORM/");
    QDir().mkpath(home + QStringLiteral("System"));
    QFile setup(home + QStringLiteral("System/Setup.dat"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write("[Common]\r\nDemoMode=1\r\n" + settings);
}

// The home as the ordinary user's own where the tests run as root; the
// files named in keepRoots stay root's.
inline void GiveToOrdinaryUser(const QString &data, const QStringList &keepRoots = {})
{
    if (::geteuid() != 0)
        return;
    ASSERT_EQ(::chown(QFile::encodeName(data).constData(), OrdinaryUser, OrdinaryUser), 0);
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!keepRoots.contains(path)) {
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), OrdinaryUser, OrdinaryUser), 0);
        }
    }
}

// Whether a user who is neither the owner nor in the group may read and run
// the file: it and every folder above it let others in.
inline bool OthersMayRun(const QString &file)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 ||
        (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
        return false;
    for (QDir folder = QFileInfo(file).absoluteDir();;) {
        if (::stat(QFile::encodeName(folder.absolutePath()).constData(), &st) != 0 ||
            !(st.st_mode & S_IXOTH))
            return false;
        if (folder.isRoot())
            return true;
        folder.cdUp();
    }
}

// A program under a name the ordinary user may run. Root's checkout may lie
// where other users may not enter (root's home, a folder made by mktemp -d):
// the program then gets a second name for as long as this object lives, in
// a folder of its own in the temporary folder that everyone may enter, a
// hard link where the file lets others read and run it and a copy
// otherwise. Path() is empty when no second name could be made.
class TProgramForOthers
{
public:
    explicit TProgramForOthers(const QString &program)
    {
        if (OthersMayRun(program)) {
            FPath = program;
            return;
        }
        QString temp = QDir::tempPath();
        if (!OthersMayRun(temp + QStringLiteral("/.")))
            temp = QStringLiteral("/tmp");
        QByteArray folder = QFile::encodeName(temp) + "/vorm-program-XXXXXX";
        if (!::mkdtemp(folder.data()) || ::chmod(folder.constData(), 0755) != 0)
            return;
        FFolder = QFile::decodeName(folder);
        const QString named = FFolder + QLatin1Char('/') + QFileInfo(program).fileName();
        const QByteArray to = QFile::encodeName(named);
        if (::link(QFile::encodeName(program).constData(), to.constData()) == 0 &&
            OthersMayRun(named)) {
            FPath = named;
            return;
        }
        ::unlink(to.constData());
        if (QFile::copy(program, named) && ::chmod(to.constData(), 0755) == 0 &&
            OthersMayRun(named))
            FPath = named;
    }
    ~TProgramForOthers()
    {
        // Not in a forked child that leaves by exit().
        if (!FFolder.isEmpty() && ::getpid() == FMaker)
            QDir(FFolder).removeRecursively();
    }
    TProgramForOthers(const TProgramForOthers &) = delete;
    TProgramForOthers &operator=(const TProgramForOthers &) = delete;

    const QString &Path() const { return FPath; }

private:
    QString FPath, FFolder;
    const pid_t FMaker = ::getpid();
};

// The built program, as the ordinary user may run it, for the whole test
// program.
inline const QString &BuiltProgramForOthers()
{
    static const TProgramForOthers program(QStringLiteral(VORM_EXE));
    return program.Path();
}

// The one line the program writes when another program holds the port of
// its SCPI server.
inline QString TakenPortLine(std::uint16_t port)
{
    return QStringLiteral("VORM: the SCPI server cannot listen on port %1: %2; it stays off\n")
        .arg(port)
        .arg(qt_error_string(EADDRINUSE));
}

class TProgramProcess
{
public:
    // No address of the session bus: the program finds it in its runtime
    // folder, at RuntimeBus(data), where a test may lay one.
    static inline const QString AtTheRuntimeBus = QStringLiteral("runtime");
    static QString RuntimeBus(const QString &data) { return data + QStringLiteral("/bus"); }

    // Starts the program on the home folders under data; setup says what
    // the launcher does before the program runs (another user, resource
    // limits, signals). busAddress: a message bus of the test's own instead
    // of none, or AtTheRuntimeBus. more: variables that replace those above
    // (another platform and its display).
    explicit TProgramProcess(const QString &data, const QStringList &arguments = {},
                             const TChildSetup &setup = {}, const QString &busAddress = {},
                             const QProcessEnvironment &more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), data);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorm.lifecycle.info=true"));
        if (busAddress == AtTheRuntimeBus)
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       busAddress.isEmpty()
                           ? QStringLiteral("unix:path=") + data + QStringLiteral("/no-bus")
                           : busAddress);
        for (const QString &name : more.keys())
            env.insert(name, more.value(name));
        Process.setProcessEnvironment(env);
        // A wait for a milestone ends as soon as it is logged, not when the
        // program next writes its output.
        Process.setReadChannel(QProcess::StandardError);
        // Root may run the program as the ordinary user: it starts under a
        // name that user may run, from the folder of that name.
        QString program = QStringLiteral(VORM_EXE);
        if (::geteuid() == 0) {
            program = BuiltProgramForOthers();
            EXPECT_FALSE(program.isEmpty()) << "the program cannot be given a name others may run";
            if (program != QStringLiteral(VORM_EXE))
                Process.setWorkingDirectory(QFileInfo(program).path());
        }
        StartChild(Process, program, arguments, setup);
        Started = Process.waitForStarted(10000);
    }
    ~TProgramProcess()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished();
        }
    }
    TProgramProcess(const TProgramProcess &) = delete;
    TProgramProcess &operator=(const TProgramProcess &) = delete;

    // Until the log holds the milestone count times (a "sweep done" sweeps
    // every shown channel); false when the program ended or the generous
    // bound passed first.
    bool WaitFor(const QString &milestone, int count = 1)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (Log.count(milestone) < count && std::chrono::steady_clock::now() < until &&
               Process.state() == QProcess::Running) {
            Process.waitForReadyRead(200);
            Read();
        }
        Read();
        return Log.count(milestone) >= count;
    }

    // Until a client can connect to the program's SCPI server on port, for
    // a program whose log cannot be read (its standard error closed);
    // false when the program ended or the generous bound passed first.
    bool WaitForPort(std::uint16_t port)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (Process.state() == QProcess::Running && std::chrono::steady_clock::now() < until) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            const bool connected =
                fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            if (fd >= 0)
                ::close(fd);
            if (connected)
                return true;
            Process.waitForFinished(200);
        }
        return false;
    }

    // What the program's descriptor fd stands for ("/dev/null", a pipe, a
    // socket), as the system shows it; empty when it is closed.
    QString Descriptor(int fd) const
    {
        return QFile::symLinkTarget(
            QStringLiteral("/proc/%1/fd/%2").arg(Process.processId()).arg(fd));
    }

    // Whether the log holds the milestone, after waiting at most ms for
    // more of it.
    bool Logged(const QString &milestone, int ms)
    {
        if (!Log.contains(milestone) && Process.state() == QProcess::Running)
            Process.waitForReadyRead(ms);
        Read();
        return Log.contains(milestone);
    }

    // Sends the signal and waits for the end: the exit code, or -1 when the
    // program did not end by itself within the bound or ended by a signal.
    int End(int signal = SIGTERM, int seconds = 30)
    {
        // A process that has already ended has no id: kill(0) would reach
        // this whole process group.
        if (Process.state() == QProcess::Running && Process.processId() > 0)
            ::kill(static_cast<pid_t>(Process.processId()), signal);
        return Exit(seconds);
    }

    // Waits for the end without a signal: as End.
    int Exit(int seconds = 30)
    {
        const bool ended = Process.waitForFinished(seconds * 1000);
        if (!ended) {
            Process.kill();
            Process.waitForFinished();
        }
        Read();
        return ended && Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    }

    // Standard error (the milestones and reported failures) and output.
    QString Log, Output;
    QProcess Process;
    bool Started = false;

private:
    void Read()
    {
        Log += QString::fromUtf8(Process.readAllStandardError());
        Output += QString::fromUtf8(Process.readAllStandardOutput());
    }
};
