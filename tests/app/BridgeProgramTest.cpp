// The built program in bridge mode, its instrument the demo emulation served
// by a bridge daemon of this test: the bridge goes away under a sweeping
// program and comes back on the same port, or comes up only after the
// program. The program says once that the bridge is gone, refuses triggers
// while it is (a trigger's *OPC? answers at once), and sweeps again when the
// bridge is back, with its settings as they were.

#include "BridgeProcess.h"
#include "BridgeProtocol.h"
#include "BridgedDemo.h"
#include "ChildProcess.h"
#include "FreePort.h"
#include "LoopbackClient.h"
#include "PrivateBus.h"
#include "ProgramProcess.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <vector>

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

// A port that takes every connection and holds it: it answers no request,
// or only the first of each connection, as a bridge that hangs after it
// (an open answered with handle 1, any other request with success and no
// data). It counts the requests it leaves unanswered.
class THoldingPort
{
public:
    explicit THoldingPort(bool answerFirst) : FAnswerFirst(answerFirst)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::listen(FListen, 16) == 0 &&
            ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &size) == 0)
            Port = ntohs(a.sin_port);
        FServe = std::thread([this] { Serve(); });
    }
    ~THoldingPort() { Close(); }
    THoldingPort(const THoldingPort &) = delete;
    THoldingPort &operator=(const THoldingPort &) = delete;

    // Ends every connection and stops listening.
    void Close()
    {
        if (!FServe.joinable())
            return;
        FStop = true;
        FServe.join();
        for (const TPeer &peer : FPeers)
            ::close(peer.Fd);
        FPeers.clear();
        ::close(FListen);
    }
    int Held() const { return FHeld; }

    std::uint16_t Port = 0;

private:
    struct TPeer {
        int Fd;
        std::vector<unsigned char> In;
        int Requests = 0;
    };

    void Serve()
    {
        while (!FStop) {
            std::vector<pollfd> wait{{FListen, POLLIN, 0}};
            for (const TPeer &peer : FPeers)
                wait.push_back({peer.Fd, POLLIN, 0});
            if (::poll(wait.data(), wait.size(), 50) <= 0)
                continue;
            if (wait[0].revents & POLLIN) {
                const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    FPeers.push_back({fd, {}});
            }
            for (std::size_t k = 1; k < wait.size(); ++k)
                if (wait[k].revents & (POLLIN | POLLHUP | POLLERR))
                    Read(FPeers[k - 1]);
        }
    }
    // Takes what came; a peer that closed stays held until the end.
    void Read(TPeer &peer)
    {
        unsigned char buffer[4096];
        const ssize_t got = ::recv(peer.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            return;
        peer.In.insert(peer.In.end(), buffer, buffer + got);
        while (peer.In.size() >= BridgeHeaderSize) {
            const MsgHeader request = MsgHeader::Decode(peer.In.data());
            const std::size_t whole = BridgeHeaderSize + request.dataLength;
            if (peer.In.size() < whole)
                return;
            peer.In.erase(peer.In.begin(), peer.In.begin() + static_cast<std::ptrdiff_t>(whole));
            if (FAnswerFirst && peer.Requests++ == 0) {
                MsgHeader reply;
                reply.command = static_cast<std::uint8_t>(request.command + 1);
                reply.param = 1;
                reply.handle = request.command == MsgOpen ? 1 : request.handle;
                unsigned char bytes[BridgeHeaderSize];
                reply.Encode(bytes);
                (void)::send(peer.Fd, bytes, sizeof bytes, MSG_NOSIGNAL);
            } else {
                ++FHeld;
            }
        }
    }

    const bool FAnswerFirst;
    int FListen = -1;
    std::vector<TPeer> FPeers; // the serving thread's own
    std::atomic<bool> FStop{false};
    std::atomic<int> FHeld{0};
    std::thread FServe;
};

// Until the port holds a request of the program; false after a generous
// bound.
bool HoldsARequest(const THoldingPort &port)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (port.Held() == 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The bound within which the program answers its clients and ends on a
// signal, whatever its bridge does.
constexpr auto ServedWithin = std::chrono::seconds(5);
// The lines that say the instrument's link ended while the bridge stayed,
// and that it is back.
QString LinkLine(std::uint16_t port, const char *what)
{
    return QStringLiteral("USB bridge 127.0.0.1:%1: %2").arg(port).arg(QLatin1String(what));
}
QString LinkLostLine(std::uint16_t port)
{
    return LinkLine(port, "link to the instrument ended; connecting again");
}

// How many entries the program has under /proc/PID/<what> (fd, task).
int ProcCount(const TProgramProcess &program, const char *what)
{
    return static_cast<int>(
        QDir(
            QStringLiteral("/proc/%1/%2").arg(program.Process.processId()).arg(QLatin1String(what)))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .size());
}

// A program sweeping through a bridge of the test's own.
struct TBridgedProgram {
    TBridgedProgram()
    {
        bridge.Start();
        EXPECT_TRUE(data.isValid());
        LayBridgeHome(data.path(), bridge.Port(), scpi);
    }
    TBridgedDemo bridge;
    QTemporaryDir data;
    const std::uint16_t scpi = FreePort();
};

// Waits until the loss was said count times, the bridge opened the
// instrument again and the program has swept again; the sweeps before the
// loss do not count.
void ExpectBackAfterLoss(TBridgedDemo &bridge, TProgramProcess &program, int opened, int count)
{
    const QString lost = LinkLostLine(bridge.Port());
    ASSERT_TRUE(program.WaitFor(lost, count)) << program.Log.toStdString();
    const int sweeps = static_cast<int>(program.Log.count(QStringLiteral("sweep done")));
    EXPECT_TRUE(OpenedAgain(bridge, opened)) << program.Log.toStdString();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"), count + 1))
        << program.Log.toStdString();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"), sweeps + 1))
        << program.Log.toStdString();
}

} // namespace

// One stream of the link ends at the bridge while its notice connection
// stays: the loss is said once, and the program links the instrument again
// by itself and sweeps on. A few rounds leave no thread or descriptor behind.
TEST(BridgeProgram, AStreamConnectionThatEndsIsSaidOnceAndTheLinkComesBack)
{
    TBridgedProgram f;
    TProgramProcess program(f.data.path());
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"))) << program.Log.toStdString();

    // The control: an untouched link keeps sweeping and says nothing.
    const int before = static_cast<int>(program.Log.count(QStringLiteral("sweep done")));
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"), before + 3))
        << program.Log.toStdString();
    EXPECT_FALSE(program.Log.contains(QStringLiteral("USB bridge"))) << program.Log.toStdString();

    int fds = 0, threads = 0;
    const bool streams[] = {true, false, true, false};
    for (int round = 1; round <= 4; ++round) {
        const bool in = streams[round - 1];
        SCOPED_TRACE(in ? "bulk-IN stream" : "bulk-OUT stream");
        const int opened = f.bridge.TimesOpened();
        f.bridge.FailNextTransfer(in);
        ExpectBackAfterLoss(f.bridge, program, opened, round);
        if (round == 1) {
            fds = ProcCount(program, "fd");
            threads = ProcCount(program, "task");
            ASSERT_GT(fds, 0);
            ASSERT_GT(threads, 0);
        } else {
            EXPECT_EQ(ProcCount(program, "fd"), fds);
            EXPECT_EQ(ProcCount(program, "task"), threads);
        }
    }
    // Said once for each loss, and the bridge itself was never missed.
    EXPECT_EQ(program.Log.count(LinkLostLine(f.bridge.Port())), 4) << program.Log.toStdString();
    EXPECT_EQ(program.Log.count(LinkLine(f.bridge.Port(), "link to the instrument is back")), 4)
        << program.Log.toStdString();
    EXPECT_FALSE(program.Log.contains(QStringLiteral("went away"))) << program.Log.toStdString();
    EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
}

// A transfer to the instrument fails once at the bridge, which ends the
// command stream's connection: the trigger waiting on it ends with its error
// instead of holding *OPC? for ever, at rest and right after a sweep, and
// the sweeps come back.
TEST(BridgeProgram, AFailedTransferEndsThePendingTriggerAndTheSweepsComeBack)
{
    TBridgedProgram f;
    TProgramProcess program(f.data.path());
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"))) << program.Log.toStdString();
    TScpiPeer client(f.scpi);
    ASSERT_TRUE(client.Connected);
    EXPECT_EQ(client.Query("TRIG:SOUR BUS;*OPC?\n"), "1\n");
    EXPECT_EQ(client.Query("TRIG:STAT?\n"), "WAIT\n");

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "at rest" : "right after a sweep");
        if (round == 2) {
            // The control on the same path: a link that holds completes it.
            EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n");
            EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
        }
        const int opened = f.bridge.TimesOpened();
        f.bridge.FailNextTransfer(false);
        EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n") << program.Log.toStdString();
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "239,\"TRIG:SING interrupted\"\n");
        const QString lost = LinkLostLine(f.bridge.Port());
        ASSERT_TRUE(program.WaitFor(lost, round)) << program.Log.toStdString();
        EXPECT_TRUE(OpenedAgain(f.bridge, opened)) << program.Log.toStdString();
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"), round + 1))
            << program.Log.toStdString();
    }
    // Back: a trigger sweeps and completes, with nothing in the queue.
    EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(program.Log.count(LinkLostLine(f.bridge.Port())), 2) << program.Log.toStdString();
    EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
}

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
    for (const char *trigger : {"TRIG:SING", "TRIG", "TRIG:SING;*WAI", "*TRG", "INIT"}) {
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

// A port named as the bridge takes the program's connections and never
// answers, or answers only the first request of each: the program still
// serves its clients, refuses triggers as without an instrument, and ends on
// a signal within the bound.
TEST(BridgeProgram, APortThatHoldsItsRequestsLeavesTheProgramServingAndEndingOnASignal)
{
    for (const bool answerFirst : {false, true}) {
        SCOPED_TRACE(answerFirst ? "answers the first request of each connection"
                                 : "answers nothing");
        THoldingPort port(answerFirst);
        ASSERT_NE(port.Port, 0);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const std::uint16_t scpi = FreePort();
        LayBridgeHome(data.path(), port.Port, scpi);
        TProgramProcess program(data.path());
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(HoldsARequest(port)) << program.Log.toStdString();
        const auto held = std::chrono::steady_clock::now();

        TScpiPeer client(scpi);
        ASSERT_TRUE(client.Connected);
        EXPECT_FALSE(client.Query("*IDN?\n").empty());
        EXPECT_LT(std::chrono::steady_clock::now() - held, ServedWithin)
            << program.Log.toStdString();
        // No instrument: no trigger of any kind is taken for one.
        for (const char *trigger : {"TRIG:SING", "*TRG", "INIT"}) {
            SCOPED_TRACE(trigger);
            EXPECT_EQ(client.Query(std::string(trigger) + ";*OPC?\n"), "1\n");
            EXPECT_EQ(client.Query("SYST:ERR?\n"), "-211,\"Trigger ignored\"\n");
        }
        if (!answerFirst) {
            // What never answers is no bridge.
            EXPECT_TRUE(program.WaitFor(BridgeLine(port.Port, "cannot be reached")))
                << program.Log.toStdString();
        }
        EXPECT_EQ(program.End(SIGTERM, static_cast<int>(ServedWithin.count())), 0)
            << program.Log.toStdString();
    }
}

// The control: a bridge that answers on the port that held the program's
// requests is taken, and the program sweeps.
TEST(BridgeProgram, ABridgeThatAnswersWhereAPortHeldIsTaken)
{
    THoldingPort port(false);
    ASSERT_NE(port.Port, 0);
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const std::uint16_t scpi = FreePort();
    LayBridgeHome(data.path(), port.Port, scpi);
    TProgramProcess program(data.path());
    ASSERT_TRUE(program.Started);
    const QString unreachable = BridgeLine(port.Port, "cannot be reached");
    ASSERT_TRUE(program.WaitFor(unreachable)) << program.Log.toStdString();

    port.Close();
    TBridgedDemo bridge;
    bridge.Start(port.Port);
    EXPECT_TRUE(OpenedAgain(bridge, 0)) << program.Log.toStdString();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("sweep done"))) << program.Log.toStdString();
    EXPECT_TRUE(program.Log.contains(BridgeLine(port.Port, "answers again")))
        << program.Log.toStdString();
    EXPECT_EQ(program.Log.count(unreachable), 1) << program.Log.toStdString();
    EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
}

namespace
{

// The bridged demo on the port given as its argument, until its standard
// input closes (TBridgeProcess).
VORM_CHILD_MODE(BridgedDemoProcess)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    TBridgedDemo bridge;
    bridge.Start(static_cast<std::uint16_t>(arguments[1].toUInt()));
    std::printf("serving\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(0, &byte, 1) > 0) {
        if (byte == TBridgeProcess::SmallDeviceBuffer)
            bridge.SetDeviceBuffer(512);
        const bool nth = byte >= '1' && byte <= '9';
        if (nth)
            bridge.HangAtNthRequestOfNextOpen(byte - '0');
        if (byte == TBridgeProcess::FailOut || nth)
            bridge.FailNextTransfer(false);
    }
    return 0;
}

// A free port that is not taken: the system may offer the same one twice.
std::uint16_t FreePortBut(std::uint16_t taken)
{
    std::uint16_t port = FreePort();
    while (port == taken)
        port = FreePort();
    return port;
}

// A program in bridge mode whose bridge runs apart, in a process the test
// can stop.
struct TStoppableBridge {
    // bus: the address of a message bus of the test's own, or none.
    explicit TStoppableBridge(const QString &bus = {})
        : Port(FreePort()), Scpi(FreePortBut(Port)), Bridge(Port),
          Program((LayBridgeHome(Data.path(), Port, Scpi), Data.path()), {}, {}, bus)
    {
    }
    QTemporaryDir Data;
    std::uint16_t Port, Scpi;
    TBridgeProcess Bridge;
    TProgramProcess Program;
};

constexpr const char *TakenAsLost = "the link is taken as lost";

// How long a TRIG:SING;*OPC? took, in seconds, and its answer.
std::string TimedQuery(TScpiPeer &client, const std::string &command, double &seconds)
{
    const auto begun = std::chrono::steady_clock::now();
    std::string answer = client.Query(command);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    return answer;
}

} // namespace

// The bridge process is stopped (its machine still answers) while a client
// waits for a sweep: the sweep ends with an error once it has overrun its
// own time by the margin, and the program takes its instrument back when
// the bridge goes on.
TEST(BridgeProgram, ASweepUnderAStoppedBridgeEndsWithinTheMarginAndTheLinkComesBack)
{
    TStoppableBridge run;
    ASSERT_TRUE(run.Bridge.Started);
    ASSERT_TRUE(run.Program.Started);
    ASSERT_TRUE(run.Program.WaitFor(QStringLiteral("sweep done"))) << run.Program.Log.toStdString();
    TScpiPeer client(run.Scpi);
    ASSERT_TRUE(client.Connected);
    EXPECT_EQ(client.Query("SENS1:SWE:POIN 201;:SENS1:BAND 10000;:TRIG:SOUR BUS;*OPC?\n"), "1\n");
    EXPECT_EQ(client.Query("TRIG:STAT?\n"), "WAIT\n");

    ASSERT_TRUE(run.Bridge.Pause());
    // The sweep of 201 points at 10 kHz needs well under a second: the
    // margin's ten seconds bound it, with room for a loaded machine.
    client.WaitMs = 40000;
    double seconds = 0;
    EXPECT_EQ(TimedQuery(client, "TRIG:SING;*OPC?\n", seconds), "1\n")
        << run.Program.Log.toStdString();
    EXPECT_GE(seconds, 9.0);
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "239,\"TRIG:SING interrupted\"\n");
    run.Program.WaitFor(QString::fromLatin1(TakenAsLost));
    EXPECT_EQ(run.Program.Log.count(QString::fromLatin1(TakenAsLost)), 1)
        << run.Program.Log.toStdString();

    run.Bridge.Resume();
    ASSERT_TRUE(run.Program.WaitFor(QStringLiteral("connected"), 2))
        << run.Program.Log.toStdString();
    client.WaitMs = 60000;
    EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n") << run.Program.Log.toStdString();
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(client.Query("SENS1:SWE:POIN?\n"), "201\n");
    EXPECT_EQ(run.Program.End(), 0) << run.Program.Log.toStdString();
}

// The control: a sweep whose own time is longer than the margin's fixed
// part (121 points at 10 Hz with averaging, some 12 s) runs to its end
// under a bridge that answers.
TEST(BridgeProgram, ALongSweepIsNotCut)
{
    TStoppableBridge run;
    ASSERT_TRUE(run.Bridge.Started);
    ASSERT_TRUE(run.Program.Started);
    ASSERT_TRUE(run.Program.WaitFor(QStringLiteral("sweep done"))) << run.Program.Log.toStdString();
    TScpiPeer client(run.Scpi);
    ASSERT_TRUE(client.Connected);
    EXPECT_EQ(client.Query("TRIG:SOUR BUS;:SENS1:SWE:POIN 121;:SENS1:BAND 10;:SENS1:AVER ON;"
                           ":SENS1:AVER:COUN 4;*OPC?\n"),
              "1\n");
    client.WaitMs = 120000;
    double seconds = 0;
    EXPECT_EQ(TimedQuery(client, "TRIG:SING;*OPC?\n", seconds), "1\n")
        << run.Program.Log.toStdString();
    EXPECT_GE(seconds, 11.0);
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_FALSE(run.Program.Log.contains(QString::fromLatin1(TakenAsLost)))
        << run.Program.Log.toStdString();
    EXPECT_EQ(run.Program.End(), 0) << run.Program.Log.toStdString();
}

namespace
{

// Until the bridge and the program have started and the program has swept.
::testing::AssertionResult Sweeping(TStoppableBridge &run)
{
    if (!run.Bridge.Started || !run.Program.Started)
        return ::testing::AssertionFailure() << "the bridge or the program did not start";
    if (!run.Program.WaitFor(QStringLiteral("sweep done")))
        return ::testing::AssertionFailure() << run.Program.Log.toStdString();
    return ::testing::AssertionSuccess();
}

// SIGTERM ends the program within the bound, with the usual end.
::testing::AssertionResult EndsOnASignalWithinTheBound(TProgramProcess &program)
{
    const auto asked = std::chrono::steady_clock::now();
    const int code = program.End(SIGTERM, 30);
    const auto took = std::chrono::steady_clock::now() - asked;
    if (code != 0 || took >= ServedWithin || !program.Log.contains(QStringLiteral("shutdown done")))
        return ::testing::AssertionFailure()
               << "exit code " << code << " after " << std::chrono::duration<double>(took).count()
               << " s\n"
               << program.Log.toStdString();
    return ::testing::AssertionSuccess();
}

// How long a query took to be answered, in seconds.
double SecondsFor(TScpiPeer &client, const std::string &command, std::string &answer)
{
    double seconds = 0;
    answer = TimedQuery(client, command, seconds);
    return seconds;
}

// Until the scanner's state, asked of client, is the one given; false after
// the bound.
bool StateBecomes(TScpiPeer &client, const std::string &state)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until)
        if (client.Query("TRIG:STAT?\n") == state)
            return true;
    return false;
}

// A sweep of 51 points at 10 Hz: some five seconds of the instrument's.
constexpr const char *SlowSweep = "SENS1:SWE:POIN 51;:SENS1:BAND 10;:TRIG:SOUR BUS;*OPC?\n";
constexpr double SlowSweepSeconds = 5.1;

} // namespace

// The bridge process is stopped in the middle of a sweep a client waits
// for, and another client sends a command that stops the sweep while a third
// asks who the program is: both are answered within the bound, the waiting
// trigger ends with its error no later than the sweep's own watch allows
// (at once when the command ends it), and the sweeps come back when the
// bridge goes on. The control runs the same with the bridge going on.
TEST(BridgeProgram, ACommandDuringAStoppedBridgesSweepLeavesTheProgramServing)
{
    for (const char *command : {"ABOR", "TRIG:SOUR INT"}) {
        for (const bool stopped : {false, true}) {
            SCOPED_TRACE(command);
            SCOPED_TRACE(stopped ? "the bridge stopped" : "the bridge answers");
            TStoppableBridge run;
            ASSERT_TRUE(Sweeping(run));
            TScpiPeer waiter(run.Scpi), stopper(run.Scpi), asker(run.Scpi);
            ASSERT_TRUE(waiter.Connected && stopper.Connected && asker.Connected);
            EXPECT_EQ(waiter.Query(SlowSweep), "1\n");
            ASSERT_TRUE(StateBecomes(asker, "WAIT\n"));

            waiter.Send("TRIG:SING;*OPC?\n");
            ASSERT_TRUE(StateBecomes(asker, "MEAS\n"));
            const auto stop = std::chrono::steady_clock::now();
            if (stopped) {
                ASSERT_TRUE(run.Bridge.Pause());
            }
            stopper.Send(std::string(command) + ";*OPC?\n");
            std::string answer;
            EXPECT_LT(SecondsFor(asker, "*IDN?\n", answer), ServedWithin.count())
                << run.Program.Log.toStdString();
            EXPECT_FALSE(answer.empty());
            EXPECT_EQ(stopper.Line(), "1\n");
            EXPECT_LT(std::chrono::steady_clock::now() - stop, ServedWithin)
                << run.Program.Log.toStdString();

            // The waiting trigger: ended by the command, or by the watch of
            // the sweep under a stopped bridge (twice the sweep's time and
            // ten seconds, with room for a loaded machine).
            waiter.WaitMs = 60000;
            const std::string freed = waiter.Line();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
            EXPECT_EQ(freed, "1\n") << run.Program.Log.toStdString();
            EXPECT_LT(seconds, 2 * SlowSweepSeconds + 10 + 3) << run.Program.Log.toStdString();
            EXPECT_EQ(waiter.Query("SYST:ERR?\n"), "239,\"TRIG:SING interrupted\"\n");
            run.Bridge.Resume();
            // Back, or never gone: a trigger sweeps and completes.
            EXPECT_EQ(waiter.Query("TRIG:SOUR BUS;:SENS1:BAND 10000;*OPC?\n"), "1\n");
            ASSERT_TRUE(StateBecomes(asker, "WAIT\n")) << run.Program.Log.toStdString();
            EXPECT_EQ(waiter.Query("TRIG:SING;*OPC?\n"), "1\n") << run.Program.Log.toStdString();
            EXPECT_EQ(waiter.Query("SYST:ERR?\n"), "0,\"No error\"\n")
                << run.Program.Log.toStdString();
            EXPECT_LE(run.Program.Log.count(LinkLostLine(run.Port)), 1)
                << run.Program.Log.toStdString();
            EXPECT_EQ(run.Program.End(SIGTERM, static_cast<int>(ServedWithin.count())), 0)
                << run.Program.Log.toStdString();
        }
    }
}

// The control requests of a link's setup to the bridged demo.
constexpr int SetupRequests = 6;

// The bridge process stops itself at each control request of the program's
// next link in turn, made after a stream connection ended: the program
// answers its clients meanwhile (*IDN? and a query of a setting), links
// again when the bridge goes on, and a trigger the moment the link is said
// back is taken. A last time, a signal ends it while the bridge is still
// stopped, with the usual end and within the bound. The control: the same
// losses with a bridge that answers.
TEST(BridgeProgram, AStoppedBridgeDuringTheNextLinksSetupLeavesTheProgramServingAndEnding)
{
    for (const bool hang : {false, true}) {
        SCOPED_TRACE(hang ? "the bridge stops" : "the bridge answers");
        TStoppableBridge run;
        ASSERT_TRUE(Sweeping(run));
        TScpiPeer client(run.Scpi), asker(run.Scpi);
        ASSERT_TRUE(client.Connected && asker.Connected);
        EXPECT_EQ(client.Query("SENS1:SWE:POIN 51;*OPC?\n"), "1\n");
        const QString back = LinkLine(run.Port, "link to the instrument is back");
        for (int round = 1; round <= SetupRequests + 1; ++round) {
            const bool last = round > SetupRequests;
            SCOPED_TRACE(last ? "a signal ends the program" : "the link comes back");
            SCOPED_TRACE(round);
            run.Bridge.Order(hang ? TBridgeProcess::FailOutThenHangAtRequest(last ? 1 : round)
                                  : TBridgeProcess::FailOut);
            ASSERT_TRUE(run.Program.WaitFor(LinkLostLine(run.Port), round))
                << run.Program.Log.toStdString();
            if (hang) {
                ASSERT_TRUE(run.Bridge.WaitStopped()) << run.Program.Log.toStdString();
            } else {
                ASSERT_TRUE(run.Program.WaitFor(back, round)) << run.Program.Log.toStdString();
            }
            std::string answer;
            EXPECT_LT(SecondsFor(asker, "*IDN?\n", answer), ServedWithin.count())
                << run.Program.Log.toStdString();
            EXPECT_FALSE(answer.empty());
            EXPECT_LT(SecondsFor(asker, "SENS1:SWE:POIN?\n", answer), ServedWithin.count())
                << run.Program.Log.toStdString();
            EXPECT_EQ(answer, "51\n");
            if (last)
                break;
            if (hang)
                run.Bridge.Resume();
            ASSERT_TRUE(run.Program.WaitFor(back, round)) << run.Program.Log.toStdString();
            // At rest, waiting for a bus trigger: the first one after the
            // link is said back sweeps.
            EXPECT_EQ(client.Query("TRIG:SOUR BUS;*OPC?\n"), "1\n");
            EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n") << run.Program.Log.toStdString();
            EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
            EXPECT_EQ(client.Query("TRIG:SOUR INT;*OPC?\n"), "1\n");
        }
        EXPECT_TRUE(EndsOnASignalWithinTheBound(run.Program));
        EXPECT_EQ(run.Program.Log.count(LinkLostLine(run.Port)), SetupRequests + 1)
            << run.Program.Log.toStdString();
    }
}

// A signal comes while the bridge process is stopped, at rest and in the
// middle of a sweep: the program ends within the bound, with the usual end,
// and says nothing of linking again. The control: a bridge that answers.
TEST(BridgeProgram, ASignalUnderAStoppedBridgeEndsTheProgramWithinTheBound)
{
    for (const bool stopped : {false, true}) {
        for (const bool sweeping : {false, true}) {
            SCOPED_TRACE(stopped ? "the bridge stopped" : "the bridge answers");
            SCOPED_TRACE(sweeping ? "mid-sweep" : "at rest");
            TStoppableBridge run;
            ASSERT_TRUE(Sweeping(run));
            TScpiPeer client(run.Scpi), asker(run.Scpi);
            ASSERT_TRUE(client.Connected && asker.Connected);
            EXPECT_EQ(client.Query(SlowSweep), "1\n");
            ASSERT_TRUE(StateBecomes(asker, "WAIT\n"));
            if (sweeping) {
                client.Send("TRIG:SING;*OPC?\n");
                ASSERT_TRUE(StateBecomes(asker, "MEAS\n"));
            }
            if (stopped) {
                ASSERT_TRUE(run.Bridge.Pause());
            }
            EXPECT_TRUE(EndsOnASignalWithinTheBound(run.Program));
            EXPECT_FALSE(run.Program.Log.contains(QStringLiteral("connecting again")))
                << run.Program.Log.toStdString();
        }
    }
}

namespace
{

// The complex data of channel 1's trace, as the client reads it.
std::vector<double> TraceData(TScpiPeer &client)
{
    std::vector<double> values;
    const QList<QByteArray> fields =
        QByteArray::fromStdString(client.Query("CALC1:DATA:SDAT?\n")).trimmed().split(',');
    for (const QByteArray &field : fields) {
        bool ok = false;
        const double value = field.toDouble(&ok);
        if (ok)
            values.push_back(value);
    }
    return values;
}

// The mean distance between two traces' complex points; a large number
// when their lengths differ.
double TraceDistance(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size() || a.empty() || a.size() % 2 != 0)
        return 1e9;
    double sum = 0;
    for (std::size_t k = 0; k < a.size(); k += 2)
        sum += std::hypot(a[k] - b[k], a[k + 1] - b[k + 1]);
    return sum / static_cast<double>(a.size() / 2);
}

// Two ranges whose demo data differ plainly; a sweep of either takes some
// two seconds of the instrument's.
constexpr const char *RangeA = "SENS1:FREQ:STAR 1e8;:SENS1:FREQ:STOP 4e8;*OPC?\n";
constexpr const char *RangeB = "SENS1:FREQ:STAR 9e8;:SENS1:FREQ:STOP 1.2e9;*OPC?\n";

// A sweep of the range: its data once the trigger has answered with no error.
std::vector<double> SweptData(TScpiPeer &client, TScpiPeer &asker, const char *range)
{
    EXPECT_EQ(client.Query(range), "1\n");
    EXPECT_TRUE(StateBecomes(asker, "WAIT\n"));
    EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    return TraceData(client);
}

// How long a getter of the settings took over the bus, in seconds, and its
// answer (-1 when it failed).
double SecondsForPointsOverTheBus(QDBusConnection &bus, int &points)
{
    const auto begun = std::chrono::steady_clock::now();
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(Service, QStringLiteral("/org/vorm/VORM/SCPI/SENSe1/SWEep"),
                                       QString(), QStringLiteral("get_POINts")),
        QDBus::Block, 60000);
    points = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
                 ? reply.arguments().at(0).toInt()
                 : -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

// Until the program owns its name on the bus; false after a generous bound.
bool OnTheBus(QDBusConnection &bus, TProgramProcess &program)
{
    for (int i = 0; i < 600; ++i) {
        if (bus.interface()->isServiceRegistered(Service).value())
            return true;
        program.Logged(QStringLiteral("automation is off"), 100);
    }
    return false;
}

} // namespace

// The bridge process is stopped in the middle of a sweep of range B, and
// goes on once the sweep's overrun has ended the link; range A is set and a
// trigger is sent the moment the link is said back. Whatever the old link
// left in flight (its packets in the bridge, the instrument's replies to
// them), the trigger's sweep ends only with its own points: its data are
// range A's. The control: a bridge that answers sweeps both ranges.
TEST(BridgeProgram, TheFirstTriggerAfterAHungLinkComesBackSweepsItsOwnPoints)
{
    TStoppableBridge run;
    ASSERT_TRUE(Sweeping(run));
    // The instrument takes packets only as fast as it measures them: the
    // rest of a sweep's packets wait in the bridge, as with a real one.
    run.Bridge.Order(TBridgeProcess::SmallDeviceBuffer);
    TScpiPeer client(run.Scpi), asker(run.Scpi);
    ASSERT_TRUE(client.Connected && asker.Connected);
    ASSERT_EQ(client.Query("TRIG:SOUR BUS;:SENS1:SWE:POIN 201;:SENS1:BAND 100;*OPC?\n"), "1\n");
    const std::vector<double> dataA = SweptData(client, asker, RangeA);
    const std::vector<double> dataB = SweptData(client, asker, RangeB);
    // The check below can tell one range's data from the other's, and a
    // sweep of the same range comes out the same again.
    const double apart = TraceDistance(dataA, dataB);
    ASSERT_GT(apart, 0.05);
    ASSERT_LT(TraceDistance(SweptData(client, asker, RangeA), dataA), apart / 10);

    const QString back = LinkLine(run.Port, "link to the instrument is back");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(client.Query(RangeB), "1\n");
        ASSERT_TRUE(StateBecomes(asker, "WAIT\n"));
        client.Send("TRIG:SING;*OPC?\n");
        ASSERT_TRUE(StateBecomes(asker, "MEAS\n"));
        ASSERT_TRUE(run.Bridge.Pause());
        client.WaitMs = 60000;
        EXPECT_EQ(client.Line(), "1\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "239,\"TRIG:SING interrupted\"\n");
        ASSERT_TRUE(run.Program.WaitFor(LinkLostLine(run.Port), round))
            << run.Program.Log.toStdString();
        run.Bridge.Resume();
        EXPECT_EQ(client.Query(RangeA), "1\n");
        ASSERT_TRUE(run.Program.WaitFor(back, round)) << run.Program.Log.toStdString();
        EXPECT_EQ(client.Query("TRIG:SING;*OPC?\n"), "1\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
        EXPECT_LT(TraceDistance(TraceData(client), dataA), apart / 10)
            << "the trigger's data are not range A's\n"
            << run.Program.Log.right(6000).toStdString();
    }
    EXPECT_EQ(run.Program.End(), 0) << run.Program.Log.toStdString();
}

// A client's standby command, and *RST or SYST:PRES in standby, wait for the
// instrument's answer while the bridge process is stopped: meanwhile other
// clients are answered within the bound over SCPI (*IDN?, a query of a
// setting) and the bus (a getter of the same setting); the waiting client
// gets its answer once the request has none. The control: a bridge that
// answers.
TEST(BridgeProgram, APowerCommandUnderAStoppedBridgeLeavesTheOtherClientsServed)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    struct TCase {
        const char *Before; // brings the program where the command is sent
        const char *Command;
    };
    const TCase cases[] = {{"*OPC?\n", "SYST:STAN ON;*OPC?\n"},
                           {"SYST:STAN ON;*OPC?\n", "*RST;*OPC?\n"},
                           {"SYST:STAN ON;*OPC?\n", "SYST:PRES;*OPC?\n"}};
    int round = 0;
    for (const TCase &c : cases) {
        for (const bool stopped : {false, true}) {
            SCOPED_TRACE(c.Command);
            SCOPED_TRACE(stopped ? "the bridge stopped" : "the bridge answers");
            TStoppableBridge run(bus.Address);
            ASSERT_TRUE(Sweeping(run));
            QDBusConnection client3 = bus.Connect(QStringLiteral("power%1").arg(++round));
            ASSERT_TRUE(OnTheBus(client3, run.Program)) << run.Program.Log.toStdString();
            TScpiPeer client(run.Scpi), asker(run.Scpi);
            ASSERT_TRUE(client.Connected && asker.Connected);
            EXPECT_EQ(client.Query("TRIG:SOUR BUS;:SENS1:SWE:POIN 51;*OPC?\n"), "1\n");
            EXPECT_EQ(client.Query(c.Before), "1\n");
            if (stopped) {
                ASSERT_TRUE(run.Bridge.Pause());
            }
            const auto sent = std::chrono::steady_clock::now();
            client.Send(c.Command);
            // The command's request is under way (or done: the control).
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::string answer;
            EXPECT_LT(SecondsFor(asker, "*IDN?\n", answer), ServedWithin.count())
                << run.Program.Log.toStdString();
            EXPECT_FALSE(answer.empty());
            EXPECT_LT(SecondsFor(asker, "SENS1:SWE:POIN?\n", answer), ServedWithin.count());
            int points = 0;
            EXPECT_LT(SecondsForPointsOverTheBus(client3, points), ServedWithin.count());
            if (std::string(c.Command) == "SYST:STAN ON;*OPC?\n") {
                EXPECT_EQ(answer, "51\n");
                EXPECT_EQ(points, 51);
            } else {
                EXPECT_EQ(answer, std::to_string(points) + "\n");
            }
            if (stopped) {
                // The request is still waited for: the bridge still hangs.
                EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(14));
            }
            client.WaitMs = 60000;
            EXPECT_EQ(client.Line(), "1\n") << run.Program.Log.toStdString();
            // The command did wait on the stopped bridge, and only there.
            const auto answered = std::chrono::steady_clock::now() - sent;
            if (stopped) {
                EXPECT_GT(answered, std::chrono::seconds(5));
            } else {
                EXPECT_LT(answered, ServedWithin);
            }
            run.Bridge.Resume();
            EXPECT_TRUE(EndsOnASignalWithinTheBound(run.Program));
            bus.Disconnect(QStringLiteral("power%1").arg(round));
        }
    }
}

// A live relink (one stream connection ends, nothing hangs): a client that
// asks *IDN? every 20 ms is never kept waiting past the bound, a few rounds.
TEST(BridgeProgram, ALiveRelinkDoesNotStallTheOtherClients)
{
    TStoppableBridge run;
    ASSERT_TRUE(Sweeping(run));
    TScpiPeer asker(run.Scpi);
    ASSERT_TRUE(asker.Connected);
    const QString back = LinkLine(run.Port, "link to the instrument is back");
    // The bound catches the main thread asleep for the link's startup
    // (1.5 s), with room for a loaded machine.
    constexpr double StallBound = 1.0;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        run.Bridge.Order(TBridgeProcess::FailOut);
        double longest = 0;
        int asked = 0;
        while (run.Program.Log.count(back) < round) {
            std::string answer;
            longest = std::max(longest, SecondsFor(asker, "*IDN?\n", answer));
            ASSERT_FALSE(answer.empty());
            ASSERT_LT(++asked, 5000) << run.Program.Log.toStdString();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            run.Program.Logged(back, 0); // reads what it logged
        }
        EXPECT_LT(longest, StallBound) << run.Program.Log.toStdString();
    }
    EXPECT_TRUE(EndsOnASignalWithinTheBound(run.Program));
}
