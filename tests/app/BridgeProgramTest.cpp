// The built program in bridge mode, its instrument the demo emulation served
// by a bridge daemon of this test: the bridge goes away under a sweeping
// program and comes back on the same port, or comes up only after the
// program. The program says once that the bridge is gone, refuses triggers
// while it is (a trigger's *OPC? answers at once), and sweeps again when the
// bridge is back, with its settings as they were.

#include "BridgedDemo.h"
#include "FreePort.h"
#include "LoopbackClient.h"
#include "ProgramProcess.h"

#include <QTemporaryDir>
#include <chrono>

namespace
{

// A client of the program's SCPI port; the program runs apart, under the
// sanitizers on a loaded machine, so a reply may take long.
struct TScpiPeer : TLoopbackClient {
    explicit TScpiPeer(std::uint16_t port) : TLoopbackClient(port) { WaitMs = 60000; }
};

// A home in bridge mode: the bridge on 127.0.0.1:bridgePort, the SCPI server
// on scpiPort.
void LayBridgeHome(const QString &data, std::uint16_t bridgePort, std::uint16_t scpiPort)
{
    const QString home = data + QStringLiteral("/VORM/");
    QDir().mkpath(home + QStringLiteral("System"));
    QFile setup(home + QStringLiteral("System/Setup.dat"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write(QStringLiteral("[Common]\r\nDemoMode=0\r\nModelIndex=0\r\n"
                               "[RemoteUSB]\r\nRemoteUSBEnable=1\r\n"
                               "RemoteUSBServerAddres=127.0.0.1\r\nRemoteUSBServerPort=%1\r\n"
                               "[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%2\r\n")
                    .arg(bridgePort)
                    .arg(scpiPort)
                    .toLatin1());
    setup.close();
}

QString BridgeLine(std::uint16_t port, const char *what)
{
    return QStringLiteral("USB bridge 127.0.0.1:%1 %2").arg(port).arg(QLatin1String(what));
}

// A bridge that comes back is looked at again within the back-off's last
// wait (5 s); the rest allows for a loaded machine.
constexpr auto BackWithin = std::chrono::seconds(30);

// Until the bridge has opened the instrument more than before; false after
// the bound.
bool OpenedAgain(TBridgedDemo &bridge, int before)
{
    const auto until = std::chrono::steady_clock::now() + BackWithin;
    while (bridge.TimesOpened() <= before) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

// The bridge is killed under a program waiting for a bus trigger, and
// started again on the same port.
TEST(BridgeProgram, ABridgeThatReturnsGivesTheInstrumentBackAndTriggersMeanwhileAreRefused)
{
    TBridgedDemo bridge;
    bridge.Start();
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const std::uint16_t scpi = FreePort();
    LayBridgeHome(data.path(), bridge.Port(), scpi);
    TProgramProcess program(data.path());
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"))) << program.Log.toStdString();

    TScpiPeer client(scpi);
    ASSERT_TRUE(client.Connected);
    // Settings that must outlive the bridge, and a program at rest that
    // waits for a bus trigger.
    EXPECT_EQ(client.Query("SENS1:SWE:POIN 51;:TRIG:SOUR BUS;*OPC?\n"), "1\n");
    EXPECT_EQ(client.Query("TRIG:STAT?\n"), "WAIT\n");

    bridge.Stop();
    const QString gone = BridgeLine(bridge.Port(), "went away");
    ASSERT_TRUE(program.WaitFor(gone)) << program.Log.toStdString();
    // Without the instrument a trigger starts no sweep: it is refused, and
    // the operation it would have begun is not waited for.
    for (const char *trigger : {"TRIG:SING", "TRIG", "TRIG:SING;*WAI"}) {
        SCOPED_TRACE(trigger);
        EXPECT_EQ(client.Query(std::string(trigger) + ";*OPC?\n"), "1\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "-211,\"Trigger ignored\"\n");
    }
    EXPECT_EQ(client.Query("*IDN?\n").empty(), false);
    EXPECT_EQ(client.Query("TRIG:SOUR INT;*OPC?\n"), "1\n");

    // Back on the same port: the program finds it without being asked.
    const int opened = bridge.TimesOpened();
    const int sweeps = static_cast<int>(program.Log.count(QStringLiteral("sweep done")));
    bridge.Start(bridge.Port());
    EXPECT_TRUE(OpenedAgain(bridge, opened)) << program.Log.toStdString();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"), 2)) << program.Log.toStdString();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"), sweeps + 1))
        << program.Log.toStdString();
    EXPECT_TRUE(program.Log.contains(BridgeLine(bridge.Port(), "answers again")))
        << program.Log.toStdString();
    // Said once, however often the program tried meanwhile.
    EXPECT_EQ(program.Log.count(gone), 1) << program.Log.toStdString();
    EXPECT_EQ(client.Query("SENS1:SWE:POIN?\n"), "51\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
}

// Nothing listens on the bridge's port when the program starts.
TEST(BridgeProgram, AProgramStartedBeforeItsBridgeFindsItWhenItComes)
{
    TBridgedDemo bridge;
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const std::uint16_t port = FreePort(), scpi = FreePort();
    ASSERT_NE(port, scpi);
    LayBridgeHome(data.path(), port, scpi);
    TProgramProcess program(data.path());
    ASSERT_TRUE(program.Started);
    const QString unreachable = BridgeLine(port, "cannot be reached");
    ASSERT_TRUE(program.WaitFor(unreachable)) << program.Log.toStdString();

    // The control: without an instrument from the start, a trigger is
    // refused too.
    TScpiPeer client(scpi);
    ASSERT_TRUE(client.Connected);
    EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "-211,\"Trigger ignored\"\n");

    bridge.Start(port);
    EXPECT_TRUE(OpenedAgain(bridge, 0)) << program.Log.toStdString();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"))) << program.Log.toStdString();
    EXPECT_EQ(program.Log.count(unreachable), 1) << program.Log.toStdString();
    EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
}
