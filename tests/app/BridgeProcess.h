// The bridged demo instrument (BridgedDemo.h) in a process of its own, so
// that a test can stop and continue the bridge with signals while the test
// and the program run on: a bridge that hangs, its connections still
// answered by the system. The process is this test program again in the
// child mode "BridgedDemoProcess"; it serves until its standard input closes,
// and takes orders on it (Order).

#pragma once

#include "ChildLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

class TBridgeProcess
{
public:
    explicit TBridgeProcess(std::uint16_t port)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORM_TEST_CHILD"), QStringLiteral("BridgedDemoProcess"));
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        StartChild(FProcess, QCoreApplication::applicationFilePath(), {QString::number(port)});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        QByteArray said;
        FProcess.waitForStarted(30000);
        while (!said.contains("serving") && std::chrono::steady_clock::now() < until &&
               FProcess.state() == QProcess::Running) {
            FProcess.waitForReadyRead(200);
            said += FProcess.readAllStandardOutput();
        }
        Started = said.contains("serving") && FProcess.state() == QProcess::Running;
    }
    ~TBridgeProcess()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        Signal(SIGCONT);
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(20000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    TBridgeProcess(const TBridgeProcess &) = delete;
    TBridgeProcess &operator=(const TBridgeProcess &) = delete;

    void Signal(int signal) const
    {
        if (FProcess.processId() > 0)
            ::kill(static_cast<pid_t>(FProcess.processId()), signal);
    }
    // Stops the bridge and waits until the system shows it stopped.
    bool Pause()
    {
        Signal(SIGSTOP);
        return WaitStopped(10);
    }
    void Resume() const { Signal(SIGCONT); }
    // The orders the child takes on its standard input.
    static constexpr char FailOut = 'o';
    // The instrument holds only a few packets it has not yet measured.
    static constexpr char SmallDeviceBuffer = 'b';
    // The link's stream fails, and the bridge stops at the nth control
    // request (1 to 9) of the next link.
    static char FailOutThenHangAtRequest(int nth) { return static_cast<char>('0' + nth); }
    void Order(char order)
    {
        FProcess.write(&order, 1);
        FProcess.waitForBytesWritten(5000);
    }
    // Until the bridge has stopped itself; false after a generous bound.
    bool WaitStopped(int seconds = 90) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (State() == 'T')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool Started = false;

private:
    // The process's state letter in /proc (R, S, T...).
    char State() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(FProcess.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && end + 2 < line.size() ? line[end + 2] : 0;
    }

    QProcess FProcess;
};
