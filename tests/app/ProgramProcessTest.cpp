// The built program run as a service or a script runs it: what a
// command-line switch leaves for the next run, the end on a signal or a
// command when the home folder cannot be written, a save beyond the
// process's file-size limit, and an open-file limit lowered beneath the
// clients it serves.

#include "ProgramProcess.h"
#include "FastIni.h"
#include "FreePort.h"
#include "LoopbackClient.h"

#include <QDir>
#include <QTemporaryDir>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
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
        TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                                [readOnly = c.ReadOnly] {
                                    if (readOnly) {
                                        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                                        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
                                    }
                                });
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        if (c.ReadOnly && OverridesPermissions(program.Process.processId())) {
            program.End();
            continue; // this machine keeps root's override in the child
        }
        const QString home = data.path() + QStringLiteral("/VORM");
        const QStringList readOnly = {home + QStringLiteral("/System"), home};
        if (c.ReadOnly) {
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
        // Each failed step by its name, with the reason.
        for (const char *step : {"Remote settings: ", "Device: "})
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
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, [] {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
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

    // Each client in turn is the last that worked; this process needs a
    // descriptor for each too.
    const int held = 300;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlimit saved = own;
    own.rlim_cur = own.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < static_cast<rlim_t>(2 * held))
        GTEST_SKIP() << "the open-file limit leaves no room for the clients";
    std::vector<std::unique_ptr<TScpiPeer>> clients;
    for (int i = 0; i < held; ++i) {
        clients.push_back(std::make_unique<TScpiPeer>(port));
        ASSERT_EQ(clients.back()->Query("*OPC?\n"), "1\n") << "client " << i;
    }
    // Room for about fifty clients besides the program's other descriptors
    // and those it keeps for its files.
    const int others =
        static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).count()) - 2 - held;
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = static_cast<rlim_t>(others + 64 + 50);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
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
    ::setrlimit(RLIMIT_NOFILE, &saved);
}
