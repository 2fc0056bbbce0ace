#include "ChildProcess.h"
#include "ProcessLocks.h"
#include "ProgramGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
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
