#include "ChildProcess.h"
#include "Exceptions.h"
#include "ProcessLocks.h"
#include "ProgramGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test gets its own lock folder, inherited by the children it starts,
// so that tests running side by side never share a lock.
class ProcessLocksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FSaved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", FSaved);
        ReleaseRestartMutex();
        ProgramCommandLine.clear();
        RestartLockWaitMs = 10000;
        LockFallbackParent = QStringLiteral("/tmp");
    }

    QTemporaryDir Runtime;

private:
    QByteArray FSaved;
};

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Append(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(text + '\n');
}

} // namespace

// Exit code 0 when the device lock "dev" could be taken, 1 when not.
VORM_CHILD_MODE(TryDeviceLock)
{
    return CreateDeviceInstanceMutex(QStringLiteral("dev")) ? 0 : 1;
}

// The old instance: restarts itself, asks again (which must fail at once),
// lingers so that the successor has to wait, and notes when it leaves.
VORM_CHILD_MODE(Restarter)
{
    const QStringList args = QCoreApplication::arguments();
    const QString report = args.value(1);
    ProgramCommandLine = QStringList{QCoreApplication::applicationFilePath()} + args.mid(1);
    qputenv("VORM_TEST_CHILD", "Successor");
    const bool first = RestartProgram();
    QElapsedTimer t;
    t.start();
    const bool second = RestartProgram();
    Append(report, QByteArray("first=") + (first ? "1" : "0") + " second=" + (second ? "1" : "0") +
                       (t.elapsed() < 1000 ? " quick" : " slow"));
    QThread::msleep(300);
    Append(report, "old instance leaving");
    return 0;
}

// The successor: waits for the old instance, then reports what it found.
VORM_CHILD_MODE(Successor)
{
    const QStringList args = QCoreApplication::arguments();
    WaitForRestartMutex();
    const QString report = args.value(1);
    const bool oldGone = ReadAll(report).contains("old instance leaving");
    Append(report, "successor args=" + args.mid(1).join('|').toUtf8() +
                       (oldGone ? " after old instance" : " too early"));
    return 0;
}

// Waits for the restart lock with the lock folder made below the parent
// folder given; exit code 0 when the wait ended, 2 when it was refused (the
// message goes to the report file).
VORM_CHILD_MODE(WaitForRestart)
{
    const QStringList args = QCoreApplication::arguments();
    LockFallbackParent = args.value(1);
    try {
        WaitForRestartMutex();
        return 0;
    } catch (const Exception &e) {
        Append(args.value(2), e.Message().toUtf8());
        return 2;
    }
}

TEST_F(ProcessLocksTest, ThePrivateLockFolderIsMadeForTheUserAlone)
{
    qunsetenv("XDG_RUNTIME_DIR");
    LockFallbackParent = Runtime.path();
    const QString folder = Runtime.filePath(QStringLiteral("vorm-%1").arg(getuid()));
    EXPECT_EQ(LockFolder(), folder);
    struct stat st = {};
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(RunChild("WaitForRestart", {Runtime.path(), Runtime.filePath("report.txt")}), 0);
    EXPECT_TRUE(CreateDeviceInstanceMutex(QStringLiteral("dev")));
}

// Another local user who makes /tmp/vorm-<uid> first and holds the restart
// lock in it must not keep this user's program from starting, nor get to
// hold its devices: such a folder is refused with a message naming it.
TEST_F(ProcessLocksTest, ALockFolderThatIsNotPrivateIsRefusedWithoutWaiting)
{
    qunsetenv("XDG_RUNTIME_DIR");
    struct Case {
        const char *name;
        std::function<bool(const QString &folder, const QString &elsewhere)> make;
        const char *reason;
    };
    auto mkdirMode = [](const QString &path, mode_t mode) {
        const QByteArray p = QFile::encodeName(path);
        return mkdir(p.constData(), 0700) == 0 && chmod(p.constData(), mode) == 0;
    };
    const Case cases[] = {
        {"writable by everybody",
         [&](const QString &f, const QString &) { return mkdirMode(f, 0777); },
         "other users may write to it"},
        {"writable by the group",
         [&](const QString &f, const QString &) { return mkdirMode(f, 0770); },
         "other users may write to it"},
        {"owned by another user",
         [&](const QString &f, const QString &) {
             // Only root can give a folder away; others cannot make this case.
             return geteuid() == 0 && mkdirMode(f, 0700) &&
                    chown(QFile::encodeName(f).constData(), 65534, 65534) == 0;
         },
         "it belongs to another user"},
        {"a link to a private folder",
         [&](const QString &f, const QString &elsewhere) {
             return mkdirMode(elsewhere, 0700) && QFile::link(elsewhere, f);
         },
         "it is not a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        LockFallbackParent = parent.path();
        const QString folder = parent.filePath(QStringLiteral("vorm-%1").arg(getuid()));
        if (!c.make(folder, parent.filePath(QStringLiteral("elsewhere")))) {
            ASSERT_NE(geteuid(), 0u) << "could not set the case up";
            continue;
        }
        // The intruder holds the restart lock and keeps holding it.
        const QByteArray lockPath =
            QFile::encodeName(folder + QStringLiteral("/VORMRestartMutex.lock"));
        const int held = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

        try {
            LockFolder();
            ADD_FAILURE() << "the folder was accepted";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The lock folder \"%1\" cannot be used: %2.")
                                       .arg(folder, QString::fromLatin1(c.reason)));
        }
        const QString report = parent.filePath(QStringLiteral("report.txt"));
        EXPECT_EQ(RunChild("WaitForRestart", {parent.path(), report}, 5000), 2)
            << "the start-up must not wait on the intruder's lock";
        EXPECT_TRUE(ReadAll(report).contains(QFile::encodeName(folder)));
        EXPECT_FALSE(CreateDeviceInstanceMutex(QStringLiteral("dev")));
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(RestartProgram());
        EXPECT_LT(t.elapsed(), 1000) << "a restart gives up at once";
        close(held);
    }
}

TEST_F(ProcessLocksTest, AnUnsafeRuntimeFolderIsRefusedToo)
{
    QTemporaryDir shared;
    ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
    EXPECT_THROW(LockFolder(), Exception);
    EXPECT_FALSE(CreateDeviceInstanceMutex(QStringLiteral("dev")));
}

TEST_F(ProcessLocksTest, InstanceLockNames)
{
    EXPECT_EQ(DeviceInstanceMutexName(QStringLiteral("0")), QStringLiteral("ZivokRunningMutex-0"));
    EXPECT_EQ(DeviceInstanceMutexName(QStringLiteral("\\\\?\\usb#vid_1234&pid_5678#{guid}")),
              QStringLiteral("usb#vid_1234&pid_5678#{guid}"));
    EXPECT_EQ(DemoInstanceMutexName(QStringLiteral("0")), QStringLiteral("DemoZivokRunningMutex-0"));
}

TEST_F(ProcessLocksTest, ADeviceIsHeldByOneHolderAtATime)
{
    auto held = CreateDeviceInstanceMutex(QStringLiteral("dev"));
    ASSERT_TRUE(held);
    EXPECT_FALSE(CreateDeviceInstanceMutex(QStringLiteral("dev")));
    EXPECT_EQ(RunChild("TryDeviceLock"), 1) << "another process must not get the device";
    EXPECT_TRUE(CreateDemoInstanceMutex(QStringLiteral("dev"))) << "demo names are separate";

    held.reset();
    EXPECT_EQ(RunChild("TryDeviceLock"), 0);
    EXPECT_TRUE(CreateDeviceInstanceMutex(QStringLiteral("dev")));
}

TEST_F(ProcessLocksTest, LockFilesStayInTheLockFolder)
{
    auto lock = CreateDeviceInstanceMutex(QStringLiteral("../../x/..%2F/y"));
    ASSERT_TRUE(lock);
    const QStringList files = QDir(Runtime.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files[0].contains(QLatin1Char('/')));
    EXPECT_TRUE(QDir(Runtime.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // Names differing only in characters that are escaped get their own files.
    EXPECT_TRUE(CreateDeviceInstanceMutex(QStringLiteral("../../x/..%2F/z")));
}

TEST_F(ProcessLocksTest, WaitingWithoutAPredecessorReturnsAtOnceAndHoldsNothing)
{
    EXPECT_TRUE(WaitForRestartMutex());
    EXPECT_TRUE(TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName)));
}

TEST_F(ProcessLocksTest, RestartHandsOverToASuccessorWithTheSameCommandLine)
{
    const QString report = Runtime.filePath(QStringLiteral("report.txt"));
    ASSERT_EQ(RunChild("Restarter", {report, QStringLiteral("two words"), QStringLiteral("-Conf=3")}), 0);

    QByteArray text;
    for (int i = 0; i < 200 && !text.contains("successor"); ++i) {
        QThread::msleep(50);
        text = ReadAll(report);
    }
    EXPECT_TRUE(text.contains("first=1 second=0 quick")) << text.toStdString();
    EXPECT_TRUE(text.contains("successor args=" + report.toUtf8() + "|two words|-Conf=3 after old instance"))
        << text.toStdString();
}

TEST_F(ProcessLocksTest, RestartFailsWhileAnotherHolderHasTheLock)
{
    auto other = TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName));
    ASSERT_TRUE(other);
    RestartLockWaitMs = 200;
    ProgramCommandLine = {QStringLiteral("/bin/true")};
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(RestartProgram());
    EXPECT_GE(t.elapsed(), 200);
    other.reset();
    // Nothing was kept: the lock is free again.
    EXPECT_TRUE(TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName)));
}

TEST_F(ProcessLocksTest, AFailedStartKeepsTheLockUntilReleased)
{
    ProgramCommandLine = {Runtime.filePath(QStringLiteral("no-such-program"))};
    EXPECT_FALSE(RestartProgram());
    EXPECT_FALSE(TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName)));
    EXPECT_FALSE(RestartProgram()); // held by this instance: refused at once
    ReleaseRestartMutex();
    // The process started for the failed attempt shares the lock's open file
    // until it has given up; the lock is free once it is gone.
    bool free = false;
    for (int i = 0; i < 100 && !free; ++i) {
        free = TProcessLock::TryAcquire(QString::fromLatin1(RestartMutexName)) != nullptr;
        if (!free)
            QThread::msleep(20);
    }
    EXPECT_TRUE(free);
}
