// The built program and the Touchstone files remote clients name: a file
// with a data line that cannot be read is refused naming the file and the
// line, and the network, points and memory in force stay; a name loads the
// very file it means, the one a store completed included, and a name that
// could mean two files is refused naming both. The program runs as the
// ordinary user, as its users run it, over its SCPI server.

#include "FreePort.h"
#include "LoopbackClient.h"
#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The program's SCPI port, with the patience a program under the
// sanitizers on a loaded machine needs.
struct TTouchstonePeer : TLoopbackClient {
    explicit TTouchstonePeer(std::uint16_t port) : TLoopbackClient(port) { WaitMs = 60000; }
    // The error queue's next entry, without its line end.
    std::string Error()
    {
        std::string e = Query("SYST:ERR?\n");
        while (!e.empty() && (e.back() == '\n' || e.back() == '\r'))
            e.pop_back();
        return e;
    }
    double Number(const std::string &query) { return std::atof(Query(query).c_str()); }
};

void LayTouchstoneFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// 15 points, 100 MHz to 1.5 GHz, after a comment and the option line: the
// point at 800 MHz is the file's line 10. line(k) gives the numbers after
// the frequency of point k (1..15).
template <typename TLine> QByteArray FifteenTouchstonePoints(const char *comment, TLine line)
{
    QByteArray text = QByteArray("! ") + comment + "\n# MHZ S RI R 50\n";
    for (int k = 1; k <= 15; ++k)
        text += QByteArray::number(100 * k) + ' ' + line(k) + '\n';
    return text;
}

const QByteArray DeembeddingNetworkBytes =
    FifteenTouchstonePoints("matched, through 0.5 / 0.7", [](int k) {
        return QByteArray(k % 2 ? "0 0 0.5 0 0.5 0 0 0" : "0 0 0.7 0 0.7 0 0 0");
    });
const QByteArray MemoryTraceBytes = FifteenTouchstonePoints(
    "a reflection", [](int k) { return QByteArray(k == 8 ? "0.15 0" : "0.1 0"); });

QByteArray DamagedAt800(const QByteArray &intact, const QByteArray &point800)
{
    QByteArray text = intact;
    const qsizetype at = text.indexOf("\n800 ") + 1;
    const qsizetype end = text.indexOf('\n', at);
    return text.replace(at, end - at, point800);
}

} // namespace

TEST(TouchstoneLoads, ALineThatCannotBeReadIsRefusedAndTheDataStay)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString home = data.path() + QStringLiteral("/VORM/");
    // The raw data the channel is given: a two-port that the network on
    // port 1 visibly changes.
    LayTouchstoneFile(home + QStringLiteral("Touchstone/raw.s2p"),
                      FifteenTouchstonePoints(
                          "raw", [](int) { return QByteArray("0.3 0.1 0.6 0 0.6 0 0.2 -0.1"); }));
    LayTouchstoneFile(home + QStringLiteral("FixtureSim/fix.s2p"), DeembeddingNetworkBytes);
    LayTouchstoneFile(home + QStringLiteral("FixtureSim/fix-copy.s2p"), DeembeddingNetworkBytes);
    LayTouchstoneFile(home + QStringLiteral("Touchstone/mem.s1p"), MemoryTraceBytes);
    LayTouchstoneFile(home + QStringLiteral("Touchstone/mem-copy.s1p"), MemoryTraceBytes);
    struct TCase {
        const char *File;
        QByteArray Bytes;
        const char *Reason;
    };
    const TCase cases[] = {
        {"FixtureSim/fix-short.s2p", DamagedAt800(DeembeddingNetworkBytes, "800 0 0 0.7 0 0.7"),
         "line 10: 6 numbers, where a two-port data line holds 9."},
        {"FixtureSim/fix-0S.s2p",
         DamagedAt800(DeembeddingNetworkBytes, "800 0 0 0.7 0 0.7 0 0 0.0S"),
         "line 10: \"0.0S\" is not a number."},
        {"FixtureSim/fix-nan.s2p", DamagedAt800(DeembeddingNetworkBytes, "800 0 0 nan 0 0.7 0 0 0"),
         "line 10: \"nan\" is not a number."},
        {"Touchstone/mem-short.s1p", DamagedAt800(MemoryTraceBytes, "800 0.15"),
         "line 10: 2 numbers, where a one-port data line holds 3."},
        {"Touchstone/mem-0S.s1p", DamagedAt800(MemoryTraceBytes, "800 0.15 0.0S"),
         "line 10: \"0.0S\" is not a number."},
        {"Touchstone/mem-nan.s1p", DamagedAt800(MemoryTraceBytes, "800 nan 0"),
         "line 10: \"nan\" is not a number."},
        {"Touchstone/mem-1e999.s1p", DamagedAt800(MemoryTraceBytes, "1e999 0.15 0"),
         "line 10: \"1e999\" is not a number."},
        // 800 typed as 700 or 650: the frequency does not rise.
        {"FixtureSim/fix-700.s2p", DamagedAt800(DeembeddingNetworkBytes, "700 0 0 0.7 0 0.7 0 0 0"),
         "line 10: the frequency 700 MHz is not above the line before's (700 MHz)."},
        {"Touchstone/mem-700.s1p", DamagedAt800(MemoryTraceBytes, "700 0.15 0"),
         "line 10: the frequency 700 MHz is not above the line before's (700 MHz)."},
        {"Touchstone/mem-650.s1p", DamagedAt800(MemoryTraceBytes, "650 0.15 0"),
         "line 10: the frequency 650 MHz is not above the line before's (700 MHz)."},
    };
    for (const TCase &c : cases)
        LayTouchstoneFile(home + QLatin1String(c.File), c.Bytes);
    GiveToOrdinaryUser(data.path());

    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                            OrdinaryUserSetup());
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    TTouchstonePeer client(port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"";
    // The raw data on the file's grid, with the sweep held, so that every
    // value read below is computed from the same points.
    client.Send("*CLS;:CALC1:PAR1:DEF S11;:MMEM:LOAD:SNP:FREQ ON;:MMEM:LOAD:SNP \"raw.s2p\"\n");
    ASSERT_EQ(client.Error(), noError);
    ASSERT_EQ(client.Number("SENS1:SWE:POIN?\n"), 15);
    // From here the channel's grid stays as it is, so that nothing rebuilds
    // the points.
    client.Send("MMEM:LOAD:SNP:FREQ OFF\n");
    const std::string sdata = "CALC1:TRAC1:DATA:SDAT?\n";
    const std::string raw = client.Query(sdata);
    client.Send(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"fix.s2p\";"
                ":CALC1:FSIM:SEND:DEEM:PORT1:STAT ON\n");
    ASSERT_EQ(client.Error(), noError);
    const std::string network =
        "CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?;:CALC1:FSIM:SEND:DEEM:PORT1:STAT?\n";
    const std::string inForce = client.Query(network);
    const std::string deembedded = client.Query(sdata);
    ASSERT_NE(deembedded, raw);
    client.Send(":MMEM:LOAD:SNP:TRAC1:MEM \"mem.s1p\"\n");
    ASSERT_EQ(client.Error(), noError);
    const std::string smemory = "CALC1:TRAC1:DATA:SMEM?\n";
    const std::string memory = client.Query(smemory);
    // The memory holds the file's 800 MHz point (the eighth pair).
    std::vector<double> values;
    for (const char *p = memory.c_str(); *p;) {
        char *end = nullptr;
        values.push_back(std::strtod(p, &end));
        p = *end == ',' ? end + 1 : "";
    }
    ASSERT_EQ(values.size(), 30u) << memory;
    EXPECT_NEAR(values[14], 0.15, 1e-6) << memory;
    EXPECT_NEAR(values[12], 0.1, 1e-6) << memory;

    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = c.File;
        // The queue's string doubles the quotes of the reason.
        std::string reason;
        for (const char *p = c.Reason; *p; ++p)
            reason += *p == '"' ? std::string(2, '"') : std::string(1, *p);
        const std::string refused = "-200,\"Execution error;" + file + ": " + reason + "\"";
        std::string name(1, '"');
        name += file.substr(file.find('/') + 1);
        name += '"';
        if (file.rfind("FixtureSim/", 0) == 0) {
            client.Send(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL " + name + "\n");
            EXPECT_EQ(client.Error(), refused);
        } else {
            client.Send(":MMEM:LOAD:SNP:TRAC1:MEM " + name + "\n");
            EXPECT_EQ(client.Error(), refused);
            client.Send(":MMEM:LOAD:SNP " + name + "\n");
            EXPECT_EQ(client.Error(), refused);
        }
        EXPECT_EQ(client.Query(network), inForce);
        EXPECT_EQ(client.Query(sdata), deembedded);
        EXPECT_EQ(client.Query(smemory), memory);
    }
    // The intact copies, on the same paths, load and give the same data.
    client.Send(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"fix-copy.s2p\";"
                ":MMEM:LOAD:SNP:TRAC1:MEM \"mem-copy.s1p\"\n");
    EXPECT_EQ(client.Error(), noError);
    EXPECT_EQ(client.Query(sdata), deembedded);
    EXPECT_EQ(client.Query(smemory), memory);
    client.Close();
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
}

TEST(TouchstoneLoads, ANameLoadsTheFileItMeansOrIsRefusedNamingBoth)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString home = data.path() + QStringLiteral("/VORM/Touchstone/");
    const QByteArray onePort100 = "# MHZ S RI R 50\n100 0.1 0\n150 0.1 0\n200 0.1 0\n";
    const QByteArray twoPort300 =
        "# MHZ S RI R 50\n300 0 0 1 0 1 0 0 0\n350 0 0 1 0 1 0 0 0\n400 0 0 1 0 1 0 0 0\n";
    LayTouchstoneFile(home + QStringLiteral("t"), onePort100);
    LayTouchstoneFile(home + QStringLiteral("t.s2p"), twoPort300);
    LayTouchstoneFile(home + QStringLiteral("u"), onePort100);
    LayTouchstoneFile(home + QStringLiteral("v"), twoPort300);
    // Completions that are links: one out of the home folder, one inside it.
    LayTouchstoneFile(data.path() + QStringLiteral("/outside.s1p"), onePort100);
    LayTouchstoneFile(home + QStringLiteral("../inside.s1p"), twoPort300);
    ASSERT_TRUE(
        QFile::link(data.path() + QStringLiteral("/outside.s1p"), home + QStringLiteral("lo.s1p")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../inside.s1p"), home + QStringLiteral("li.s2p")));
    GiveToOrdinaryUser(data.path());

    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                            OrdinaryUserSetup());
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    TTouchstonePeer client(port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"";
    const auto notFound = [](const std::string &detail) {
        return "-256,\"File name not found;Touchstone/" + detail + "\"";
    };
    // Grids the stores write, each start its own, so that the start the
    // load adopts tells which file was read.
    client.Send("*CLS;:MMEM:LOAD:SNP:FREQ ON;:SENS1:SWE:POIN 3;:SENS1:FREQ:STOP 900e6\n");
    const auto store = [&](const char *type, double start, const std::string &name) {
        client.Send(std::string(":MMEM:STOR:SNP:TYPE:") + type + ";:SENS1:FREQ:STAR " +
                    std::to_string(start) + ";:MMEM:STOR:SNP \"" + name + "\"\n");
        EXPECT_EQ(client.Error(), noError) << name;
    };
    store("S1P 1", 110e6, "dut1");
    store("S1P 1", 160e6, "rt.");
    store("S1P 1", 120e6, "rt5.txt");
    store("S2P 1,2", 130e6, "d2");
    store("S1P 1", 170e6, "e");
    store("S2P 1,2", 180e6, "e");
    ASSERT_TRUE(QFileInfo(home + QStringLiteral("dut1.s1p")).isFile());
    ASSERT_TRUE(QFileInfo(home + QStringLiteral("rt.")).isFile());
    ASSERT_TRUE(QFileInfo(home + QStringLiteral("e.s2p")).isFile());

    const std::string outside =
        "-256,\"File name not found;lo.s1p: not a file name inside the home folder\"";
    struct TCase {
        std::string Name, Error;
        double Start; // MHz adopted; 0: the start stays
    };
    const TCase cases[] = {
        {"t", notFound("t: the name could mean Touchstone/t or Touchstone/t.s2p"), 0},
        {"e", notFound("e: the name could mean Touchstone/e.s1p or Touchstone/e.s2p"), 0},
        {"u", noError, 100},
        {"v", noError, 300},
        {"t.s2p", noError, 300},
        {"dut1", noError, 110},
        {"dut1.s1p", noError, 110},
        {"rt.", noError, 160},
        {"rt5.txt", noError, 120},
        {"d2", noError, 130},
        {"w", notFound("w: No such file or directory"), 0},
        {"w.", notFound("w.: No such file or directory"), 0},
        {"lo", outside, 0},
        {"lo.s1p", outside, 0},
        {"li", noError, 300},
    };
    for (const char *load : {"MMEM:LOAD:SNP", "MMEM:LOAD:SNP:TRAC1:MEM"}) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(load) + " " + c.Name);
            client.Send(":SENS1:FREQ:STOP 900e6;:SENS1:FREQ:STAR 500e6\n");
            client.Send(std::string(load) + " \"" + c.Name + "\"\n");
            EXPECT_EQ(client.Error(), c.Error);
            // Both loads adopt the file's grid; a refused one changes nothing.
            EXPECT_DOUBLE_EQ(client.Number("SENS1:FREQ:STAR?\n"),
                             (c.Start == 0 ? 500 : c.Start) * 1e6);
        }
    }
    client.Close();
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
}
