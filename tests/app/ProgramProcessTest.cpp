// The built program run as a service or a script runs it: what a
// command-line switch leaves for the next run, the end on a signal or a
// command when the home folder cannot be written, a save beyond the
// process's file-size limit, an open-file limit lowered beneath the clients
// it serves, bursts of clients that leave as the next arrives, a client that
// ended its sending side but stays, a start and an end while the message
// bus cannot be heard, an end early in the start, a start with the
// standard streams closed, and an end with the test process that started
// it.

#include "ProgramProcess.h"
#include "CalibrationCommands.h"
#include "ChildProcess.h"
#include "FakeBus.h"
#include "FastIni.h"
#include "FreePort.h"
#include "LoopbackClient.h"
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <linux/capability.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace
{

// A client of the program's SCPI port; the program runs apart, under the
// sanitizers on a loaded machine, so a reply may take long.
struct TScpiPeer : TLoopbackClient {
    explicit TScpiPeer(std::uint16_t port) : TLoopbackClient(port) { WaitMs = 60000; }
};

// The server on the port serves two clients and closes a third at once
// (two slots stored), or nothing listens there.
void ExpectServer(std::uint16_t port, bool listening, const char *run)
{
    TScpiPeer a(port);
    EXPECT_EQ(a.Connected, listening) << run;
    if (!listening)
        return;
    TScpiPeer b(port);
    EXPECT_EQ(a.Query("*OPC?\n"), "1\n") << run;
    EXPECT_EQ(b.Query("*OPC?\n"), "1\n") << run;
    TScpiPeer third(port);
    EXPECT_EQ(third.Line(), "") << run;
    EXPECT_TRUE(third.Ended) << run;
}

const QString GpibSection = QStringLiteral("GPIBSetup");

// This process's open-file soft limit raised to its hard one while it
// lives: the tests hold hundreds of clients, a descriptor each.
struct TRaisedFileLimit {
    rlimit Saved{};
    bool Room = false; // the hard limit leaves room for the descriptors asked
    explicit TRaisedFileLimit(int descriptors)
    {
        if (::getrlimit(RLIMIT_NOFILE, &Saved) != 0)
            return;
        rlimit raised = Saved;
        raised.rlim_cur = raised.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &raised);
        Room = raised.rlim_max == RLIM_INFINITY || raised.rlim_max >= rlim_t(descriptors);
    }
    ~TRaisedFileLimit() { ::setrlimit(RLIMIT_NOFILE, &Saved); }
};

// An administrator's prlimit on the running program: room for about `room`
// clients besides the held ones, the program's other descriptors and those
// it keeps for its files.
void LeaveRoomForClients(pid_t pid, int held, int room)
{
    const int others =
        static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).count()) - 2 - held;
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = static_cast<rlim_t>(others + 64 + room);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
}

} // namespace

TEST(ProgramProcess, SocketSwitchesHoldForOneRunAndChangeNothingStored)
{
    const std::uint16_t switched = FreePort(), stored = FreePort();
    ASSERT_NE(switched, stored);
    struct TCase {
        QString Switch;
        bool Enabled;       // stored
        std::uint16_t Port; // listened on, or not, in the run with the switch and the next
        bool First, Next;
    };
    const TCase cases[] = {
        {QStringLiteral("-EnableSocket:%1").arg(switched), false, switched, true, false},
        {QStringLiteral("-DisableSocket"), true, stored, false, true},
    };
    for (const TCase &c : cases) {
        const std::string name = c.Switch.toStdString();
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path(), "[GPIBSetup]\r\nSocketPort=" + QByteArray::number(stored) +
                                     "\r\nSocketMaxClients=2\r\n" +
                                     (c.Enabled ? "GPIBEnabled=1\r\n" : ""));
        for (const bool withSwitch : {true, false}) {
            TProgramProcess program(data.path(),
                                    withSwitch ? QStringList{c.Switch} : QStringList{});
            ASSERT_TRUE(program.Started);
            ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
            ExpectServer(c.Port, withSwitch ? c.First : c.Next,
                         withSwitch ? name.c_str() : "the next run");
            EXPECT_EQ(program.End(), 0) << program.Log.toStdString();

            // The section reads as it was stored.
            TFastIni ini(data.path() + QStringLiteral("/VORM/System/Setup.dat"));
            EXPECT_EQ(ini.ReadBool(GpibSection, QStringLiteral("GPIBEnabled"), false), c.Enabled)
                << name;
            EXPECT_EQ(ini.ReadInteger(GpibSection, QStringLiteral("SocketPort"), 0), stored)
                << name;
            EXPECT_EQ(ini.ReadInteger(GpibSection, QStringLiteral("SocketMaxClients"), 0), 2)
                << name;
        }
    }
}

// Another program (a hung instance, a second one on the same home) holds
// the port the server is to listen on, switched on by the command line or
// by the stored set-up: one line on standard error names the port and the
// system's reason, the program goes on without the server, and a signal
// ends it as usual.
TEST(ProgramProcess, APortHeldByAnotherProgramIsNamedOnceAndTheProgramGoesOn)
{
    const TTakenPort taken;
    ASSERT_NE(taken.Port, 0);
    const QByteArray port = QByteArray::number(taken.Port);
    struct TCase {
        const char *Name;
        QStringList Arguments;
        QByteArray Settings;
    };
    const TCase cases[] = {
        {"switched on by the command line", {QStringLiteral("-EnableSocket:") + port}, {}},
        {"stored as on", {}, "[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=" + port + "\r\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path(), c.Settings);
        TProgramProcess program(data.path(), c.Arguments);
        ASSERT_TRUE(program.Started);
        // The set-up is read before the instrument connects.
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(TakenPortLine(taken.Port)), 1) << program.Log.toStdString();
        EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(QStringLiteral("SCPI server")), 1) << program.Log.toStdString();
    }

    // A switch whose number is no port is refused in one line too; the
    // stored set-up holds.
    for (const char *number : {"65536", "99999"}) {
        SCOPED_TRACE(number);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString word = QStringLiteral("-EnableSocket:") + QLatin1String(number);
        TProgramProcess program(data.path(), {word});
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(QStringLiteral("VORM: \"%1\" names no port from 1 to 65535; "
                                                   "the SCPI server keeps its stored settings\n")
                                        .arg(word)),
                  1)
            << program.Log.toStdString();
        EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(QStringLiteral("SCPI server")), 1) << program.Log.toStdString();
    }
}

// Whether a process may write where the permissions forbid it (root's
// override), which would make a read-only folder writable to it.
bool OverridesPermissions(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1u << CAP_DAC_OVERRIDE)) != 0;
    return false;
}

// Every shutdown save fails: the home folder became a file, or it is
// read-only and the state folder of the autosave is missing. Nobody is
// there to click a box: the failures go to standard error, each step by its
// name with the system's reason, and the program ends, on a signal as on a
// remote command.
TEST(ProgramProcess, EndsWhenTheHomeCannotBeWrittenAndSaysWhatFailed)
{
    struct TCase {
        bool BySignal;
        bool ReadOnly; // else the home is a file
    };
    for (const TCase c : {TCase{true, false}, TCase{false, false}, TCase{true, true}}) {
        SCOPED_TRACE(c.ReadOnly ? "read-only home" : c.BySignal ? "by signal" : "by command");
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const std::uint16_t port = FreePort();
        // The read-only folder must hold for root too.
        TChildSetup setup;
        if (c.ReadOnly)
            setup.DroppedCapabilities = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
        TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, setup);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        if (c.ReadOnly && OverridesPermissions(program.Process.processId())) {
            program.End();
            continue; // this machine keeps root's override in the child
        }
        const QString home = data.path() + QStringLiteral("/VORM");
        const QStringList readOnly = {home + QStringLiteral("/System"), home};
        if (c.ReadOnly) {
            // A display setting the run changes, for the settings file's
            // step to write.
            TScpiPeer client(port);
            ASSERT_TRUE(client.Connected);
            client.Send("DISP:COL:GRAT 48,32,17\n");
            EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
            QDir(home + QStringLiteral("/State")).removeRecursively();
            for (const QString &folder : readOnly)
                ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            ASSERT_TRUE(QDir().rename(home, home + QStringLiteral("-away")));
            QFile blocker(home);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.close();
        }

        int code;
        if (c.BySignal) {
            code = program.End(SIGTERM, 60);
        } else {
            TScpiPeer client(port);
            ASSERT_TRUE(client.Connected);
            client.Send("SYST:TERM\n");
            code = program.Exit(60);
        }
        for (const QString &folder : readOnly)
            if (c.ReadOnly)
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(code, 0) << program.Log.toStdString();
        EXPECT_TRUE(program.Log.contains(QStringLiteral("shutdown done")))
            << program.Log.toStdString();
        // Each failed step by its name, with the reason. In the read-only
        // home the settings file is there: the steps whose settings the run
        // left as the file holds them have nothing to write, and only the
        // display setting the run changed is written.
        const std::vector<const char *> steps =
            c.ReadOnly ? std::vector<const char *>{"View properties: "}
                       : std::vector<const char *>{
                             "Remote settings: ", "Device: ", "Saved paths: ", "Integrator: "};
        for (const char *step : steps)
            EXPECT_TRUE(program.Log.contains(QLatin1String(step))) << program.Log.toStdString();
        // The autosave says that its folder could not be made, and why.
        if (c.ReadOnly) {
            EXPECT_TRUE(program.Log.contains(
                QStringLiteral("Autosave.cfg: Cannot create folder \"%1/State\". Permission denied")
                    .arg(home)))
                << program.Log.toStdString();
        }
    }
}

// Past the file-size limit a write fails with EFBIG: the store answers an
// error, nothing is left of the file, and the program serves on.
TEST(ProgramProcess, AStoreBeyondTheFileSizeLimitFailsAndTheProgramLives)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const std::uint16_t port = FreePort();
    TChildSetup setup;
    setup.Limits = {{RLIMIT_FSIZE, 4096}};
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, setup);
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    TScpiPeer client(port);
    ASSERT_TRUE(client.Connected);
    client.Send("MMEM:STOR:SNP:TYPE:S1P 1;:MMEM:STOR:SNP 'big'\n");
    EXPECT_NE(client.Query("SYST:ERR?\n").substr(0, 2), "0,") << program.Log.toStdString();
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n") << program.Log.toStdString();
    EXPECT_TRUE(QDir(data.path() + QStringLiteral("/VORM/Touchstone"))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
}

// An administrator lowers the running program's open-file limit beneath the
// clients it holds. Its event loop cannot wait on more descriptors than
// that: the idlest clients are closed, once said, and the program serves on:
// the clients that worked last answer, a newcomer takes a freed slot, no
// warning repeats, and a signal ends the program with its saves.
TEST(ProgramProcess, ALoweredOpenFileLimitClosesTheIdlestClientsAndServesOn)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path(), "[GPIBSetup]\r\nSocketMaxClients=5000\r\n");
    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)});
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    const pid_t pid = static_cast<pid_t>(program.Process.processId());

    // Each client in turn is the last that worked.
    const int held = 300;
    const TRaisedFileLimit own(2 * held);
    if (!own.Room)
        GTEST_SKIP() << "the open-file limit leaves no room for the clients";
    std::vector<std::unique_ptr<TScpiPeer>> clients;
    for (int i = 0; i < held; ++i) {
        clients.push_back(std::make_unique<TScpiPeer>(port));
        ASSERT_EQ(clients.back()->Query("*OPC?\n"), "1\n") << "client " << i;
    }
    LeaveRoomForClients(pid, held, 50);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("open-file limit fell")))
        << program.Log.right(2000).toStdString();

    EXPECT_EQ(clients.back()->Query("*OPC?\n"), "1\n");
    EXPECT_EQ(clients[held - 10]->Query("*OPC?\n"), "1\n");
    EXPECT_EQ(clients.front()->Line(), "");
    EXPECT_TRUE(clients.front()->Ended);
    clients.back().reset();
    TScpiPeer newcomer(port);
    EXPECT_EQ(newcomer.Query("*OPC?\n"), "1\n");

    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.right(2000).toStdString();
    EXPECT_TRUE(program.Log.contains(QStringLiteral("shutdown done")));
    EXPECT_EQ(program.Log.count(QStringLiteral("open-file limit fell")), 1);
    EXPECT_LE(program.Log.count(QStringLiteral("poll(2) failed")), 1);
}

namespace
{
// Up to n bytes more of the stream, less only at its end or when nothing
// came for the generous bound.
std::string ReadBytes(TScpiPeer &client, std::size_t n)
{
    std::string got = std::exchange(client.Buffer, {});
    while (got.size() < n) {
        pollfd p{client.Fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            break;
        char b[65536];
        const ssize_t r = ::recv(client.Fd, b, std::min(sizeof b, n - got.size()), 0);
        if (r <= 0) {
            client.Ended = r == 0;
            break;
        }
        got.append(b, static_cast<std::size_t>(r));
    }
    return got;
}
} // namespace

// The open-file limit falls while some clients are at work: one waits for
// its single sweep, one paused in the middle of a long reply, twenty ask
// every tenth of a second, and three hundred, newer than the first two,
// never sent a byte. The clients without work go, the idlest first; those
// at work stay and get their whole answers.
TEST(ProgramProcess, AFallingOpenFileLimitKeepsTheClientsAtWork)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path(), "[GPIBSetup]\r\nSocketMaxClients=5000\r\n");
    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)});
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    const pid_t pid = static_cast<pid_t>(program.Process.processId());
    const int silentCount = 300, askingCount = 20, held = silentCount + askingCount + 2;
    const TRaisedFileLimit own(2 * held);
    if (!own.Room)
        GTEST_SKIP() << "the open-file limit leaves no room for the clients";

    // A single sweep on the bus trigger, far longer than the test: ABORt
    // ends it.
    TScpiPeer waiter(port);
    ASSERT_EQ(waiter.Query("TRIG:SOUR BUS;:SENS:BWID 10;*OPC?\n"), "1\n");
    std::string state;
    for (int i = 0; i < 600 && state != "WAIT\n"; ++i)
        state = waiter.Query("TRIG:STAT?\n");
    ASSERT_EQ(state, "WAIT\n");
    waiter.Send("TRIG:SING;*OPC?\n");

    // A reply of some seventeen megabytes, of which a megabyte is read.
    TScpiPeer reader(port);
    std::string frequencies = reader.Query("SENS:FREQ:DATA?\n");
    ASSERT_GT(frequencies.size(), 1000u);
    frequencies.pop_back();
    const int items = 17'000'000 / static_cast<int>(frequencies.size() + 1);
    std::string batch, reply;
    for (int i = 0; i < items; ++i) {
        batch += i ? ";:SENS:FREQ:DATA?" : "SENS:FREQ:DATA?";
        reply += (i ? ";" : "") + frequencies;
    }
    reader.Send(batch + "\n");
    reply += '\n';
    std::string read = ReadBytes(reader, 1'000'000);
    ASSERT_EQ(read.size(), 1'000'000u);

    std::vector<std::unique_ptr<TScpiPeer>> silent, asking;
    for (int i = 0; i < silentCount; ++i) {
        silent.push_back(std::make_unique<TScpiPeer>(port));
        ASSERT_TRUE(silent.back()->Connected);
    }
    auto ask = [&] {
        for (auto &c : asking)
            EXPECT_EQ(c->Query("*OPC?\n"), "1\n");
    };
    for (int i = 0; i < askingCount; ++i)
        asking.push_back(std::make_unique<TScpiPeer>(port));
    ask();

    LeaveRoomForClients(pid, held, 100);
    const QString fell = QStringLiteral("open-file limit fell");
    for (int i = 0; i < 600 && !program.Logged(fell, 100); ++i)
        ask();
    ASSERT_TRUE(program.Logged(fell, 0)) << program.Log.right(2000).toStdString();
    ask();
    EXPECT_EQ(silent.front()->Line(), "");
    EXPECT_TRUE(silent.front()->Ended);
    EXPECT_EQ(silent.back()->Query("*OPC?\n"), "1\n");

    // The paused reader gets the rest of its reply, the waiter its answer.
    read += ReadBytes(reader, reply.size() - read.size());
    EXPECT_EQ(read.size(), reply.size());
    EXPECT_TRUE(read == reply);
    EXPECT_EQ(reader.Query("*OPC?\n"), "1\n");
    EXPECT_EQ(asking.front()->Query("ABOR;*OPC?\n"), "1\n");
    EXPECT_EQ(waiter.Line(), "1\n");

    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.right(2000).toStdString();
    EXPECT_EQ(program.Log.count(fell), 1);
}

// Bursts of clients leave as a script's next client connects: silently,
// after sending a query, or with a reset. The next client is served every
// time; a house of clients still there refuses one at once.
TEST(ProgramProcess, ANewcomerIsServedAsABurstLeaves)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)});
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    const TRaisedFileLimit own(512);
    if (!own.Room)
        GTEST_SKIP() << "the open-file limit leaves no room for the clients";

    enum TWay { Silently, AfterAQuery, ByReset };
    const char *const wayNames[] = {"silently", "after a query", "by reset"};
    const linger hard{1, 0};
    for (const int leavers : {64, 200}) {
        for (const TWay way : {Silently, AfterAQuery, ByReset}) {
            for (int round = 0; round < 10; ++round) {
                SCOPED_TRACE(testing::Message()
                             << leavers << " leave " << wayNames[way] << ", round " << round);
                {
                    std::vector<std::unique_ptr<TScpiPeer>> burst;
                    for (int i = 0; i < leavers; ++i) {
                        burst.push_back(std::make_unique<TScpiPeer>(port));
                        if (way == AfterAQuery)
                            burst.back()->Send("*IDN?\n");
                        else if (way == ByReset)
                            ::setsockopt(burst.back()->Fd, SOL_SOCKET, SO_LINGER, &hard,
                                         sizeof hard);
                    }
                }
                TScpiPeer newcomer(port);
                ASSERT_TRUE(newcomer.Connected);
                EXPECT_EQ(newcomer.Query("*OPC?\n"), "1\n");
            }
        }
    }

    std::vector<std::unique_ptr<TScpiPeer>> house;
    for (int i = 0; i < 32; ++i) {
        house.push_back(std::make_unique<TScpiPeer>(port));
        ASSERT_EQ(house.back()->Query("*OPC?\n"), "1\n") << "client " << i;
    }
    TScpiPeer refused(port);
    EXPECT_EQ(refused.Line(), "");
    EXPECT_TRUE(refused.Ended);
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.right(2000).toStdString();
}

namespace
{
// The sanitizers' check of a call through an object probes memory through a
// pipe: at an open-file limit of one it takes every such call for a fault
// and ends the program.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif
#elif defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif
} // namespace

// The program on the message bus is ended while the bus cannot be heard:
// the bus daemon hangs, or an administrator lowered the program's open-file
// limit to one, so that the bus library's thread cannot wait for it. The end
// does not wait on the bus; the name goes with the program. With no address
// given, the bus in the runtime folder is the program's.
TEST(ProgramProcess, AnEndWaitsNotOnABusItCannotHear)
{
    struct TCase {
        const char *Name;
        bool LimitOfOne;
        bool InTheRuntimeFolder;
    };
    const TCase cases[] = {
        {"the bus hangs", false, false},
        {"open-file limit of one", true, false},
        {"the bus in the runtime folder hangs", false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool limitOfOne = c.LimitOfOne;
        if (limitOfOne && SanitizedBuild)
            continue;
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        TPrivateBus bus(c.InTheRuntimeFolder ? TProgramProcess::RuntimeBus(data.path())
                                             : QString());
        ASSERT_TRUE(bus.Ok());
        TProgramProcess program(data.path(), {}, {},
                                c.InTheRuntimeFolder ? TProgramProcess::AtTheRuntimeBus
                                                     : bus.Address);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        QDBusConnection watch = bus.Connect(QStringLiteral("endwatch"));
        auto owned = [&] { return watch.interface()->isServiceRegistered(Service).value(); };
        for (int i = 0; i < 600 && !owned(); ++i)
            program.Logged(QStringLiteral("automation is off"), 100);
        ASSERT_TRUE(owned()) << program.Log.toStdString();

        const pid_t pid = static_cast<pid_t>(program.Process.processId());
        if (limitOfOne) {
            rlimit limit{};
            ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
            limit.rlim_cur = 1;
            ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
        } else {
            bus.Pause(true);
        }
        // The bus's own time-out is 25 s; a few seconds are the end's own.
        const int code = program.End(SIGTERM, 12);
        bus.Pause(false);
        EXPECT_NE(code, -1) << program.Log.right(2000).toStdString();
        EXPECT_TRUE(program.Log.contains(QStringLiteral("shutdown done")))
            << program.Log.right(2000).toStdString();
        for (int i = 0; i < 100 && owned(); ++i)
            QThread::msleep(50);
        EXPECT_FALSE(owned());
    }
}

// Among thirty-one live clients, one that ended its sending side holds the
// last slot: it never reads the replies of its three long queries, or its
// peer was killed while it waited for a sweep of hours. Until its reply
// bounces it cannot be told from a client that left, so the next client
// waits for that slot only briefly, then is refused as by a house of live
// clients; those queued behind it are refused in turn, and a slot freed
// serves the next.
TEST(ProgramProcess, ANewcomerWaitsOnlyBrieflyForAClientThatEndedItsSendingSide)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)});
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();

    enum TLast { NeverReads, KilledWhileItWaits };
    for (const TLast last : {NeverReads, KilledWhileItWaits}) {
        SCOPED_TRACE(last == NeverReads ? "it never reads" : "its peer was killed");
        std::vector<std::unique_ptr<TScpiPeer>> house;
        for (int i = 0; i < 31; ++i) {
            house.push_back(std::make_unique<TScpiPeer>(port));
            ASSERT_EQ(house.back()->Query("*OPC?\n"), "1\n") << "client " << i;
        }
        const std::string identity = house.front()->Query("*IDN?\n");
        ASSERT_FALSE(identity.empty());
        const std::string points = house.front()->Query("SENS:SWE:POIN?\n");
        TScpiPeer ending(port);
        if (last == NeverReads) {
            ASSERT_EQ(ending.Query("SENS:SWE:POIN 100001;*OPC?\n"), "1\n");
            const int small = 4096;
            ::setsockopt(ending.Fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            ending.Send("CALC1:DATA:FDAT?\nCALC1:DATA:FDAT?\nCALC1:DATA:FDAT?\n");
            ASSERT_EQ(::shutdown(ending.Fd, SHUT_WR), 0);
        } else {
            // A single sweep on the bus trigger at 10 Hz: hours.
            ASSERT_EQ(ending.Query("TRIG:SOUR BUS;:SENS:BWID 10;*OPC?\n"), "1\n");
            std::string state;
            for (int i = 0; i < 600 && state != "WAIT\n"; ++i)
                state = ending.Query("TRIG:STAT?\n");
            ASSERT_EQ(state, "WAIT\n");
            ending.Send("TRIG:SING;*OPC?\n");
            ending.Close();
        }

        std::vector<std::unique_ptr<TScpiPeer>> queue;
        for (int i = 0; i < 4; ++i) {
            queue.push_back(std::make_unique<TScpiPeer>(port));
            ASSERT_TRUE(queue.back()->Connected);
            queue.back()->Send("*IDN?\n");
        }
        for (std::size_t i = 0; i < queue.size(); ++i) {
            // A bound for a loaded machine only: the wait is about a second.
            queue[i]->WaitMs = 15000;
            EXPECT_EQ(queue[i]->Line(), "") << "newcomer " << i;
            EXPECT_TRUE(queue[i]->Ended) << "newcomer " << i << " still waits";
        }

        if (last == NeverReads)
            ending.Close();
        else
            house.back().reset();
        TScpiPeer next(port);
        EXPECT_EQ(next.Query("*IDN?\n"), identity);
        // The sweep as it was for the next case.
        EXPECT_EQ(
            next.Query(last == NeverReads
                           ? "SENS:SWE:POIN " + points.substr(0, points.size() - 1) + ";*OPC?\n"
                           : "ABOR;*OPC?\n"),
            "1\n");
    }
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.right(2000).toStdString();
}

// The bus hangs before the program starts: its daemon is stopped, or it goes
// silent after its first answer, or after the whole authentication, or it
// is a TCP listener that never answers; named by the address given, or with
// none given, found in the runtime folder. The start waits for the bus only
// briefly and says in one line that automation is off; the program serves
// its SCPI clients, and a signal ends it in order, also one that comes while
// it starts.
TEST(ProgramProcess, AStartWaitsNotOnABusThatDoesNotAnswer)
{
    enum TBus { Stopped, FirstWordOnly, AuthenticationOnly, SilentTcp };
    struct TCase {
        const char *Name;
        TBus Bus;
        bool SignalWhileStarting;
        bool InTheRuntimeFolder = false;
    };
    const TCase cases[] = {
        {"the daemon stopped, a signal once it serves", Stopped, false},
        {"the daemon stopped, a signal while it starts", Stopped, true},
        {"it answers the first word of the authentication", FirstWordOnly, false},
        {"it answers the authentication, not the first call", AuthenticationOnly, false},
        {"a TCP listener that never answers", SilentTcp, false},
        {"the daemon in the runtime folder stopped", Stopped, false, true},
        {"it answers the authentication in the runtime folder", AuthenticationOnly, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString socket =
            c.InTheRuntimeFolder ? TProgramProcess::RuntimeBus(data.path()) : QString();
        std::optional<TPrivateBus> daemon;
        std::optional<TFakeBus> fake;
        QString address;
        if (c.Bus == Stopped) {
            daemon.emplace(socket);
            ASSERT_TRUE(daemon->Ok());
            daemon->Pause(true);
            address = daemon->Address;
        } else {
            fake.emplace(c.Bus == FirstWordOnly        ? TFakeBus::AnswersTheFirstWord
                         : c.Bus == AuthenticationOnly ? TFakeBus::SilentAfterTheAuthentication
                                                       : TFakeBus::NeverAnswers,
                         c.Bus == SilentTcp, QByteArray(), socket);
            ASSERT_TRUE(fake->Ok());
            address = QString::fromUtf8(fake->Address);
        }
        if (c.InTheRuntimeFolder)
            address = TProgramProcess::AtTheRuntimeBus;
        const std::uint16_t port = FreePort();
        TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, {},
                                address);
        ASSERT_TRUE(program.Started);
        // The main window is made just before the program asks for the bus.
        ASSERT_TRUE(program.WaitFor(QStringLiteral("shown"))) << program.Log.toStdString();
        if (!c.SignalWhileStarting) {
            // The bus's own time-out is 25 s, and a bus that hangs in the
            // authentication is waited for without end; the bound is
            // generous for a loaded machine.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            std::string answer;
            while (answer.empty() && std::chrono::steady_clock::now() < until &&
                   program.Process.state() == QProcess::Running) {
                TScpiPeer client(port);
                if (!client.Connected) {
                    QThread::msleep(100);
                    continue;
                }
                client.WaitMs = static_cast<int>(
                    std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  until - std::chrono::steady_clock::now())
                                                  .count()));
                answer = client.Query("*IDN?\n");
            }
            EXPECT_FALSE(answer.empty()) << program.Log.toStdString();
        }
        const int code = program.End(SIGTERM, 60);
        if (daemon)
            daemon->Pause(false);
        EXPECT_EQ(code, 0) << program.Log.toStdString();
        EXPECT_TRUE(program.Log.contains(QStringLiteral("shutdown done")))
            << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(QStringLiteral("automation is off")), 1)
            << program.Log.toStdString();
    }
}

// The bus answers the program's probe, then stops before the program's own
// connection, which then waits without end: a signal ends the start a few
// seconds later, at once, with the status a shell gives a program the
// signal killed and one line that says why; also where the parent blocked
// the signal and the start's bound (SIGALRM), as a child inherits them.
TEST(ProgramProcess, ASignalEndsAStartThatIsHeldUp)
{
    TPrivateBus real;
    ASSERT_TRUE(real.Ok());
    struct TCase {
        int Signal;
        bool BlockedByTheParent;
    };
    for (const TCase c : {TCase{SIGTERM, false}, TCase{SIGINT, false}, TCase{SIGHUP, false},
                          TCase{SIGTERM, true}}) {
        const int signal = c.Signal;
        SCOPED_TRACE(testing::Message()
                     << signal << (c.BlockedByTheParent ? ", blocked by the parent" : ""));
        TFakeBus bus(TFakeBus::PassesTheFirst, false, real.Address.toUtf8());
        ASSERT_TRUE(bus.Ok());
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        TChildSetup setup;
        if (c.BlockedByTheParent)
            setup.Blocked = {SIGTERM, SIGALRM};
        TProgramProcess program(data.path(), {}, setup, QString::fromUtf8(bus.Address));
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("shown"))) << program.Log.toStdString();
        // The probe's connection, then the program's own, held.
        for (int i = 0; i < 3000 && bus.Connections() < 2; ++i)
            QThread::msleep(10);
        ASSERT_EQ(bus.Connections(), 2) << program.Log.toStdString();
        // The bound is for a loaded machine: the end comes about 5 s after
        // the signal.
        const int code = program.End(signal, 60);
        EXPECT_EQ(code, 128 + signal) << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(QStringLiteral("did not finish within 5 s")), 1)
            << program.Log.toStdString();
        EXPECT_FALSE(program.Log.contains(QStringLiteral("shutdown done")));
    }
}

// Under nohup the parent leaves SIGHUP ignored, and the user expects the
// program to outlive the terminal: a hang-up once it serves leaves it
// serving, and SIGTERM still ends it in order.
TEST(ProgramProcess, AHangUpIgnoredAtTheStartStaysIgnored)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const std::uint16_t port = FreePort();
    TChildSetup setup;
    setup.Ignored = {SIGHUP};
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, setup);
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    TScpiPeer before(port);
    const std::string identity = before.Query("*IDN?\n");
    ASSERT_FALSE(identity.empty()) << program.Log.toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(program.Process.processId()), SIGHUP), 0);
    // A hang-up reaches the program before the newcomer does.
    TScpiPeer after(port);
    EXPECT_EQ(after.Query("*IDN?\n"), identity) << program.Log.toStdString();
    EXPECT_EQ(before.Query("*IDN?\n"), identity) << program.Log.toStdString();
    EXPECT_FALSE(program.Logged(QStringLiteral("shutdown"), 0)) << program.Log.toStdString();

    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
    EXPECT_TRUE(program.Log.contains(QStringLiteral("shutdown done"))) << program.Log.toStdString();
}

// A service manager or a script ("<&- >&- 2>&-") may start the program with
// its standard streams closed: they stand on /dev/null, so that none of the
// program's own files takes their place, and it serves and ends on a signal
// as with them open. Its log is not there to wait for: the port is.
TEST(ProgramProcess, AStartWithItsStandardStreamsClosedServesAndEndsOnASignal)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const std::uint16_t port = FreePort();
    TChildSetup setup;
    setup.Closed = {0, 1, 2};
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, setup);
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitForPort(port)) << "ended with " << program.Process.exitCode();
    for (int fd = 0; fd <= 2; ++fd)
        EXPECT_EQ(program.Descriptor(fd), QStringLiteral("/dev/null")) << fd;
    TScpiPeer client(port);
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    EXPECT_EQ(program.End(SIGTERM, 60), 0);
}

namespace
{
// One value the program keeps between runs: a key of a file under the home
// folder.
struct TStoredValue {
    QString File, Section, Key, Value;
};

// A setting of each kind the program reads at its start and writes at its
// end, none at its default: the SCPI server's set-up, the window's place and
// size, the power meter's address, a remembered folder, the integrator's
// time-out and a cable of the user's.
std::vector<TStoredValue> StoredValues(std::uint16_t port, const QString &folder)
{
    const QString setup = QStringLiteral("System/Setup.dat");
    const QString cables = QStringLiteral("System/Cables.dat");
    const QString view = QStringLiteral("ViewProperties");
    const QString cable = QStringLiteral("Cable1");
    return {
        {setup, GpibSection, QStringLiteral("GPIBEnabled"), QStringLiteral("1")},
        {setup, GpibSection, QStringLiteral("SocketPort"), QString::number(port)},
        {setup, GpibSection, QStringLiteral("SocketMaxClients"), QStringLiteral("7")},
        {setup, GpibSection, QStringLiteral("ClockSettingEnabled"), QStringLiteral("1")},
        {setup, view, QStringLiteral("Left"), QStringLiteral("12")},
        {setup, view, QStringLiteral("Top"), QStringLiteral("24")},
        {setup, view, QStringLiteral("Width"), QStringLiteral("786")},
        {setup, view, QStringLiteral("Height"), QStringLiteral("560")},
        {setup, QStringLiteral("Power Meter"), QStringLiteral("GpibAddress"), QStringLiteral("9")},
        {setup, QStringLiteral("SavedPathes"), QStringLiteral("SavePath2"), folder},
        {setup, QStringLiteral("Integrator"), QStringLiteral("VisaTimeout"),
         QStringLiteral("4321")},
        {cables, QStringLiteral("CableList"), QStringLiteral("Count"), QStringLiteral("1")},
        {cables, cable, QStringLiteral("Type"), QStringLiteral("Bench lead")},
        {cables, cable, QStringLiteral("VelocityFactor"), QStringLiteral("0.7")},
        {cables, cable, QStringLiteral("Loss"), QStringLiteral("0.25")},
        {cables, cable, QStringLiteral("Frequency"), QStringLiteral("2000")},
    };
}

void LayStoredValues(const QString &data, const std::vector<TStoredValue> &values)
{
    LayDemoHome(data);
    for (const TStoredValue &v : values) {
        TFastIni ini(data + QStringLiteral("/VORM/") + v.File);
        ini.WriteString(v.Section, v.Key, v.Value);
        ini.UpdateFile();
    }
}

void ExpectStoredValues(const QString &data, const std::vector<TStoredValue> &values,
                        const std::string &run)
{
    for (const TStoredValue &v : values) {
        const TFastIni ini(data + QStringLiteral("/VORM/") + v.File);
        EXPECT_EQ(ini.ReadString(v.Section, v.Key, QStringLiteral("(gone)")).toStdString(),
                  v.Value.toStdString())
            << run << ": " << v.File.toStdString() << " [" << v.Section.toStdString() << "] "
            << v.Key.toStdString();
    }
}
} // namespace

// A signal early in the start, before the program has read the SCPI
// server's set-up and applied the window's stored bounds, ends it in order
// and leaves every stored setting as it was: beside a bus that answers,
// while the start waits for one that does not, and with no bus at all. The
// next start serves on the stored port and keeps the settings too.
TEST(ProgramProcess, AnEndEarlyInTheStartKeepsEveryStoredSetting)
{
    enum TBus { Healthy, Silent, None };
    struct TCase {
        const char *Name;
        TBus Bus;
    };
    const TCase cases[] = {
        {"beside a bus that answers", Healthy},
        {"while the start waits for a silent bus", Silent},
        {"without a bus", None},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<TPrivateBus> daemon;
        std::optional<TFakeBus> fake;
        QString address;
        if (c.Bus == Healthy) {
            daemon.emplace();
            ASSERT_TRUE(daemon->Ok());
            address = daemon->Address;
        } else if (c.Bus == Silent) {
            fake.emplace(TFakeBus::SilentAfterTheAuthentication);
            ASSERT_TRUE(fake->Ok());
            address = QString::fromUtf8(fake->Address);
        }
        const std::uint16_t port = FreePort();
        std::optional<QTemporaryDir> data;
        std::vector<TStoredValue> values;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            const std::string run = "signal " + std::to_string(signal);
            data.emplace();
            ASSERT_TRUE(data->isValid());
            const QString folder = data->path() + QStringLiteral("/states");
            ASSERT_TRUE(QDir().mkpath(folder));
            values = StoredValues(port, folder);
            LayStoredValues(data->path(), values);
            const int connections = fake ? fake->Connections() : 0;
            TProgramProcess program(data->path(), {}, {}, address);
            ASSERT_TRUE(program.Started);
            // Logged before the first tick of the event loop.
            ASSERT_TRUE(program.WaitFor(QStringLiteral("shown"))) << program.Log.toStdString();
            // The program's probe of the bus: it now waits for an answer.
            for (int i = 0; fake && i < 3000 && fake->Connections() == connections; ++i)
                QThread::msleep(10);
            ASSERT_TRUE(!fake || fake->Connections() > connections) << program.Log.toStdString();
            EXPECT_EQ(program.End(signal, 60), 0) << run << '\n' << program.Log.toStdString();
            EXPECT_TRUE(program.Log.contains(QStringLiteral("shutdown done"))) << run;
            ExpectStoredValues(data->path(), values, run);
        }

        TProgramProcess next(data->path(), {}, {}, address);
        ASSERT_TRUE(next.Started);
        ASSERT_TRUE(next.WaitFor(QStringLiteral("connected"))) << next.Log.toStdString();
        TScpiPeer client(port);
        EXPECT_FALSE(client.Query("*IDN?\n").empty()) << next.Log.toStdString();
        EXPECT_EQ(next.End(SIGTERM, 60), 0) << next.Log.toStdString();
        ExpectStoredValues(data->path(), values, "the next start");
    }
}

// Root's checkout in a folder other users may not enter: a program built
// there, which the ordinary user could not start, runs as that user under
// its second name, and the second name goes with the object. Whether the
// file lets others run it or not (a root whose umask is 077).
TEST(ProgramProcess, TheOrdinaryUserRunsAProgramFromAFolderNoOtherMayEnter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root starts a program as the ordinary user";
    const auto runsAsOrdinaryUser = [](const QString &path) {
        QProcess p;
        p.setWorkingDirectory(QStringLiteral("/"));
        StartChild(p, path, {}, OrdinaryUserSetup());
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    };
    for (const mode_t mode : {0755, 0700}) {
        SCOPED_TRACE(mode);
        QTemporaryDir checkout; // mode 0700
        ASSERT_TRUE(checkout.isValid());
        const QString program = checkout.path() + QStringLiteral("/build/true");
        ASSERT_TRUE(QDir().mkpath(checkout.path() + QStringLiteral("/build")));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), mode), 0);
        EXPECT_FALSE(runsAsOrdinaryUser(program));
        QString folder;
        {
            const TProgramForOthers others(program);
            ASSERT_FALSE(others.Path().isEmpty());
            EXPECT_NE(others.Path(), program);
            EXPECT_TRUE(runsAsOrdinaryUser(others.Path()));
            folder = QFileInfo(others.Path()).path();
        }
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(QFileInfo::exists(program));
    }
}

// A test process that starts the program and is then killed (a crash, a
// time-out of the test runner): the program must not live on without it,
// sweeping in demo mode with nobody to end it. As the ordinary user too,
// whose change of user would drop the tie to the test process if it came
// after it. The child is this test program in the mode below: it starts the
// program as the test asks, writes the program's process id and second
// name, and kills itself.
namespace
{

VORM_CHILD_MODE(StartsTheProgramAndIsKilled)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const QString data = arguments[1];
    TProgramProcess program(
        data, {}, arguments[2] == QLatin1String("1") ? OrdinaryUserSetup() : TChildSetup{});
    if (!program.WaitFor(QStringLiteral("connected")))
        return 3;
    QFile ids(data + QStringLiteral("/started"));
    if (!ids.open(QIODevice::WriteOnly) ||
        ids.write(QByteArray::number(program.Process.processId()) + '\n' +
                  QFile::encodeName(BuiltProgramForOthers())) <= 0)
        return 4;
    ids.close();
    ::kill(::getpid(), SIGKILL);
    return 5;
}

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || (end + 2 < line.size() && line[end + 2] == 'Z');
}

} // namespace

TEST(ProgramProcess, TheProgramEndsWithTheTestProcessThatStartedIt)
{
    for (const bool asOrdinaryUser : {false, true}) {
        if (asOrdinaryUser && ::geteuid() != 0)
            continue; // only root changes its user
        SCOPED_TRACE(asOrdinaryUser ? "as the ordinary user" : "as the test's user");
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        if (asOrdinaryUser)
            GiveToOrdinaryUser(data.path());
        EXPECT_EQ(
            RunChild("StartsTheProgramAndIsKilled",
                     {data.path(), asOrdinaryUser ? QStringLiteral("1") : QStringLiteral("0")},
                     120000),
            -1);
        QFile ids(data.path() + QStringLiteral("/started"));
        ASSERT_TRUE(ids.open(QIODevice::ReadOnly)) << "the child did not start the program";
        const QList<QByteArray> lines = ids.readAll().split('\n');
        ASSERT_EQ(lines.size(), 2);
        const qint64 pid = lines[0].toLongLong();
        ASSERT_GT(pid, 0);
        // The second name the killed child could not remove.
        const QString program = QFile::decodeName(lines[1]);
        if (!program.isEmpty() && program != QStringLiteral(VORM_EXE))
            QDir(QFileInfo(program).path()).removeRecursively();
        bool ended = false;
        for (int i = 0; i < 3000 && !(ended = Ended(pid)); ++i)
            QThread::msleep(10);
        EXPECT_TRUE(ended) << "the program " << pid << " outlived the test process";
        if (!ended)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

// The last state holds a calibration and a de-embedding network switched
// on, whose file is renamed before the next start: that start takes the
// frequencies, the points and the calibration, switches only that port's
// network off with its name kept, and names the network and why on
// standard error; switching it on is refused naming the file until the
// file is back (the control), and the end of that run stores the state in
// force, not the defaults.
TEST(ProgramProcess, ALastStateWhoseNetworkFileMovedKeepsAllButThatNetwork)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString home = data.path() + QStringLiteral("/VORM/");
    const QString network = home + QStringLiteral("FixtureSim/sub/net.s2p");
    QDir().mkpath(QFileInfo(network).path());
    const auto lay = [&network] {
        QFile file(network);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# MHz S RI R 50\n1 0 0 1 0 1 0 0 0\n10000 0 0 1 0 1 0 0 0\n");
    };
    lay();
    const std::uint16_t port = FreePort();
    const QStringList arguments{QStringLiteral("-EnableSocket:%1").arg(port)};
    const std::string noError = "0,\"No error\"\n";
    const std::string query = ":SENS1:FREQ:STAR?;:SENS1:SWE:POIN?;:SENS1:CORR:TYPE1?\n";
    const std::string node = ":CALC1:FSIM:SEND:DEEM:PORT1";
    std::string before;
    {
        TProgramProcess program(data.path(), arguments);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        TScpiPeer client(port);
        client.Send(":SENS1:FREQ:STAR 3e8;:SENS1:SWE:POIN 21\n");
        client.Send(OnePortCalibration(21));
        client.Send(node + ":USER:FIL \"FixtureSim/sub/net\"\n");
        ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
        ASSERT_EQ(client.Query(node + ":STAT?\n"), "1\n");
        before = client.Query(query);
        ASSERT_EQ(std::stod(before), 3e8) << before;
        ASSERT_NE(before.find(";21;"), std::string::npos) << before;
        ASSERT_EQ(before.find("NONE"), std::string::npos) << before;
        EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
    }
    ASSERT_TRUE(QFile::rename(network, network + QStringLiteral(".moved")));
    {
        TProgramProcess program(data.path(), arguments);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        TScpiPeer client(port);
        EXPECT_EQ(client.Query(query), before);
        EXPECT_EQ(client.Query(node + ":STAT?\n"), "0\n");
        EXPECT_EQ(client.Query(node + ":USER:FIL?\n"), "FixtureSim/sub/net.s2p\n");
        EXPECT_TRUE(program.Log.contains(
            QStringLiteral("switched off, its name kept: [RangeView0Range] "
                           "DeembFile0=FixtureSim/sub/net.s2p (No such file or directory)")))
            << program.Log.toStdString();
        EXPECT_FALSE(program.Log.contains(QStringLiteral("not-read"))) << program.Log.toStdString();
        client.Send(node + ":STAT ON\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-256,\"File name not found;FixtureSim/sub/net.s2p: No such file or "
                  "directory\"\n");
        EXPECT_EQ(client.Query(node + ":STAT?\n"), "0\n");
        lay();
        client.Send(node + ":STAT ON\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_EQ(client.Query(node + ":STAT?\n"), "1\n");
        EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
    }
    TFastIni last(home + QStringLiteral("State/Autosave.cfg"));
    const QString range = QStringLiteral("RangeView0Range");
    EXPECT_EQ(last.ReadInteger(range, QStringLiteral("NPoints"), 0), 21);
    EXPECT_EQ(last.ReadString(range, QStringLiteral("DeembFile0"), QString()),
              QStringLiteral("FixtureSim/sub/net.s2p"));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("State/Autosave.cfg.not-read")));
}
