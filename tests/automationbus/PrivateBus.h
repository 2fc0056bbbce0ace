// A message bus of the test's own: a dbus-daemon with a temporary socket
// that allows everything, so that tests and benchmarks never touch the
// user's session bus.

#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

// The name VORM owns on the bus.
inline const QString Service = QStringLiteral("org.vorm.VORM");

class TPrivateBus
{
public:
    // socketPath: where it listens, instead of a temporary folder of its own.
    explicit TPrivateBus(const QString &socketPath = {})
    {
        const QString conf = FDir.filePath(QStringLiteral("bus.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n  <listen>unix:path=");
        f.write(QFile::encodeName(socketPath.isEmpty() ? FDir.filePath(QStringLiteral("bus"))
                                                       : socketPath));
        f.write("</listen>\n  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                "  </policy>\n"
                // A session bus's limits, far above a system bus's.
                "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
                "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
                "  <limit name=\"max_message_size\">1000000000</limit>\n"
                "</busconfig>\n");
        f.close();
        FDaemon.setProgram(QStringLiteral("dbus-daemon"));
        FDaemon.setArguments({QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        FDaemon.start();
        if (!FDaemon.waitForStarted(10000))
            return;
        while (!FDaemon.canReadLine() && FDaemon.waitForReadyRead(10000)) {
        }
        Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        for (const QString &name : FNames)
            QDBusConnection::disconnectFromBus(name);
        FDaemon.terminate();
        if (!FDaemon.waitForFinished(5000))
            FDaemon.kill();
        FDaemon.waitForFinished(5000);
    }
    TPrivateBus(const TPrivateBus &) = delete;
    TPrivateBus &operator=(const TPrivateBus &) = delete;

    bool Ok() const { return !Address.isEmpty(); }
    // A new connection of its own name.
    QDBusConnection Connect(const QString &name)
    {
        FNames.push_back(name);
        return QDBusConnection::connectToBus(Address, name);
    }
    void Disconnect(const QString &name) { QDBusConnection::disconnectFromBus(name); }
    // Stops the daemon, as a bus that hangs, or lets it go on; returns once
    // it has, so that what is sent next finds it so.
    void Pause(bool paused)
    {
        const pid_t pid = static_cast<pid_t>(FDaemon.processId());
        if (pid <= 0)
            return;
        ::kill(pid, paused ? SIGSTOP : SIGCONT);
        QElapsedTimer t;
        t.start();
        while (Stopped(pid) != paused && t.elapsed() < 10000)
            QThread::msleep(5);
    }

    QString Address;

private:
    // The state letter of /proc/<pid>/stat, after the program's name.
    static bool Stopped(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && end + 2 < line.size() && line[end + 2] == 'T';
    }

    QTemporaryDir FDir;
    QProcess FDaemon;
    QStringList FNames;
};

// One private bus for a whole test suite: started by its SetUpTestSuite,
// stopped by its TearDownTestSuite.
inline TPrivateBus *&SuiteBus()
{
    static TPrivateBus *bus = nullptr;
    return bus;
}
inline void StartSuiteBus()
{
    SuiteBus() = new TPrivateBus;
}
inline void StopSuiteBus()
{
    delete SuiteBus();
    SuiteBus() = nullptr;
}

// What every client script starts with: the bus of its first argument,
// node(path, iface) for a node below the first channel's CALCulate node,
// and check(cond, what), which prints each step and exits 1 at a failure.
inline const char *BusClientPrelude = R"(
import sys
import dbus

bus = dbus.bus.BusConnection(sys.argv[1])
NAME = 'org.vorm.VORM'

def node(path, iface):
    return dbus.Interface(bus.get_object(NAME, '/org/vorm/VORM/SCPI/CALCulate1/' + path),
                          'org.vorm.VORM.' + iface)

def check(cond, what):
    if not cond:
        print('FAILED:', what)
        sys.exit(1)
    print('ok:', what)
)";

// Runs a python3 client script after the prelude, with the bus address as
// its argument, while this thread's event loop serves the bus (two minutes
// at most); its output, and whether it ran to the end with exit code 0.
inline bool RunBusClient(const TPrivateBus &bus, const char *script, std::string &log)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QString::fromLatin1(BusClientPrelude) + QString::fromLatin1(script),
                  bus.Address});
    if (!client.waitForStarted(10000)) {
        log = "python3 did not start";
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (client.state() != QProcess::NotRunning && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished();
    }
    log = client.readAll().toStdString();
    return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}
