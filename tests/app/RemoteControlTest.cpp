// The SCPI server as the program starts it: a socket client talks to the
// live demo program, and the commands reach the main window's channel
// windows, their stimulus and their trace lists.

#include "ProgramFixture.h"

#include "CablesDM.h"
#include "Calibr.h"
#include "DeviceDM.h"
#include "DeviceFramework.h"
#include "FastIni.h"
#include "FreePort.h"
#include "Gpib.h"
#include "IntegratorUnit.h"
#include "LimitLine.h"
#include "ListeningSocketHooks.h"
#include "LoopbackClient.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "ProgramProcess.h"
#include "PythonOracle.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "RemoteControl.h"
#include "ScannerDM.h"

#include <QDir>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>

namespace
{
double Real(const std::string &reply)
{
    return reply.empty() ? -1 : std::stod(reply);
}
} // namespace

class RemoteControl : public TProgramTest
{
protected:
    QString ExtraSettings() const override
    {
        return QStringLiteral("[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%1\r\n").arg(Port);
    }

    std::uint16_t Port = FreePort();
};

TEST_F(RemoteControl, ClientReachesTheLiveProgram)
{
    ASSERT_NE(Port, 0);
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_NE(ProgramGpib(), nullptr);
    ASSERT_TRUE(ProgramGpib()->GetEnabled());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);

    EXPECT_EQ(client.Query("*IDN?\n"), Device->GetIdentification().toStdString() + "\n");

    // The stimulus of the first channel window.
    client.Send(":SENS1:FREQ:STAR 1e8\n");
    EXPECT_DOUBLE_EQ(Real(client.Query(":SENS1:FREQ:STAR?\n")), 1e8);
    EXPECT_DOUBLE_EQ(Form->GetView(0)->GetRange()->MinFrequency, 100);

    // The trace list is the window's own: a change by command shows there,
    // and one made in the window is answered.
    TMeasureList &list = *Form->GetView(0)->MeasureList;
    EXPECT_EQ(Real(client.Query(":CALC1:PAR:COUN?\n")), list.Count());
    client.Send(":CALC1:PAR:COUN 3\n");
    EXPECT_EQ(Real(client.Query(":CALC1:PAR:COUN?\n")), 3);
    EXPECT_EQ(list.Count(), 3);
    list.SetActive(2);
    client.Send(":CALC1:PAR2:SEL\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(list.ActiveMeasurement, 1);
}

TEST_F(RemoteControl, ChannelsAreTheWindowsShown)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    // One window shown: the second channel does not exist yet.
    ASSERT_EQ(Form->GetChannelCount(), 1);
    client.Send(":SENS2:FREQ:STAR 2e8\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "201,\"Invalid channel index\"\n");

    Form->SetChannelLayout(1); // two windows
    ASSERT_EQ(Form->GetChannelCount(), 2);
    client.Send(":SENS2:FREQ:STAR 2e8\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_DOUBLE_EQ(Form->GetView(1)->GetRange()->MinFrequency, 200);
    EXPECT_NE(Form->GetView(0)->GetRange()->MinFrequency, 200);

    // "*RST": the main window's preset (one window again), then Hold.
    client.Send("*RST\n");
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    EXPECT_EQ(Form->GetChannelCount(), 1);
    EXPECT_EQ(Scanner->TriggerMode, TriggerHold);
}

// Another program takes the port while the listener is closed for a
// restart: the reopen that fails says so in the one line a start gives, and
// a later reopen, once the port is free, serves again.
TEST_F(RemoteControl, AListenerThatCannotBeReopenedSaysSo)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_NE(ProgramGpib()->Server(), nullptr);
    CloseListeningSocketHook();
    ASSERT_FALSE(ProgramGpib()->Server()->Listening());
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(other, 1), 0);

    testing::internal::CaptureStderr();
    ReopenListeningSocketHook();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, TakenPortLine(Port).toStdString());
    EXPECT_FALSE(ProgramGpib()->Server()->Listening());

    ::close(other);
    ReopenListeningSocketHook();
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
}

TEST_F(RemoteControl, RestartClosesTheListenerAndShutdownSavesTheSettings)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_NE(ProgramGpib()->Server(), nullptr);
    ASSERT_TRUE(CloseListeningSocketHook);
    CloseListeningSocketHook();
    EXPECT_FALSE(ProgramGpib()->Server()->Listening());
    ReopenListeningSocketHook();
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");

    // A port changed while running is what the next start finds.
    // Another free port: the one after ours may well be taken.
    std::uint16_t next = FreePort();
    while (next == Port)
        next = FreePort();
    ASSERT_NE(next, 0);
    ProgramGpib()->SetEnabled(false);
    ProgramGpib()->SetSocketPort(next);
    ProgramGpib()->SetEnabled(true);
    Program.reset();
    EXPECT_EQ(ProgramGpib(), nullptr);
    TFastIni ini(Home + QStringLiteral("System/Setup.dat"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("GPIBSetup"), QStringLiteral("GPIBEnabled"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("GPIBSetup"), QStringLiteral("SocketPort"), 0), next);
}

TEST_F(RemoteControl, CalibrationAndCableSettingsAreTheWindowsOwn)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    TRangeView &view = *Form->GetView(0);

    // The window's setters keep the cable values in their limits.
    client.Send(":SENS1:CORR:TRAN:TIME:RVEL 0;FREQ 0\n");
    EXPECT_EQ(client.Query(":SENS1:CORR:TRAN:TIME:RVEL?;FREQ?\n"),
              "+1.000000000E-02;+1.000000000E+03\n");
    EXPECT_EQ(view.VelocityFactor(), 0.01);
    EXPECT_EQ(view.CableLossFrequency(), 0.001);
    client.Send(":SENS1:CORR:TRAN:TIME:RVEL 2\n");
    EXPECT_EQ(client.Query(":SENS1:CORR:TRAN:TIME:RVEL?\n"), "+1.000000000E+00\n");
    client.Send(":SENS1:CABL:SEL 2\n");
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    EXPECT_EQ(view.CableType, Cables->Name(1));
    EXPECT_EQ(view.VelocityFactor(), Cables->VelocityFactor(1));

    // A response calibration written and computed is the window's, and the
    // channel corrects with it until it is cleared.
    const int n = view.GetRange()->PointCount();
    std::string open;
    for (int i = 0; i < n; ++i)
        open += ",0.5,0.25";
    client.Send(":SENS1:CORR:COLL:METH:OPEN 1;:SENS1:CORR:COLL:DATA:OPEN 1" + open +
                ";:SENS1:CORR:COLL:SAVE\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(view.GetCalibration()->CorrType[0], 2);
    ASSERT_NE(view.GetRange()->UserCalibration.get(), nullptr);
    // Not the identity any more.
    EXPECT_NE(client.Query(":SENS1:CORR:COEF? ER,1,1\n").substr(0, 16), "+1.000000000E+00");
    client.Send(":SENS1:CORR:CLE\n");
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    EXPECT_EQ(view.GetCalibration()->GetCalRange(), nullptr);
}

TEST_F(RemoteControl, PlotAreaAndFilesThroughTheMainWindow)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    // The second-analyzer link exists from start-up and is not connected.
    ASSERT_NE(Integrator, nullptr);
    EXPECT_FALSE(ScannerModule->IsIntegratorConnected());

    // The plot area takes the asked size on the offscreen window.
    client.Send("HCOP:RECT 640,480\n");
    EXPECT_EQ(client.Query("HCOP:RECT?\n"), "640,480\n");
    client.Send("HCOP:RECT 900,700\n");
    EXPECT_EQ(client.Query("HCOP:RECT?\n"), "900,700\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);

    // A state, the channel's calibration and a kit go out to their folders
    // and come back.
    client.Send(":SENS1:FREQ:STAR 2e8;:MMEM:STOR 'rt';:SENS1:FREQ:STAR 3e8;:MMEM:LOAD 'rt'\n");
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    EXPECT_TRUE(QFileInfo::exists(Home + QStringLiteral("State/rt.cfg")));
    EXPECT_DOUBLE_EQ(Real(client.Query(":SENS1:FREQ:STAR?\n")), 2e8);
    TRangeView &view = *Form->GetView(0);
    std::string open(":SENS1:CORR:COLL:METH:OPEN 1;:SENS1:CORR:COLL:DATA:OPEN 1");
    for (int i = 0; i < view.GetRange()->PointCount(); ++i)
        open += ",0.5,0.25";
    open += ";:SENS1:CORR:COLL:SAVE\n";
    client.Send(open);
    client.Send(":MMEM:STOR:CHAN1:CAL 'cal1';:SENS1:CORR:CLE;:MMEM:LOAD:CHAN1:CAL 'cal1'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_EQ(view.GetCalibration()->CorrType[0], 2);
    client.Send(":MMEM:STOR:CKIT1 'kit1';:MMEM:LOAD:CKIT1 'kit1'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);

    // The Touchstone file is what scikit-rf reads.
    client.Send(":MMEM:STOR:SNP:TYPE:S1P 1;:MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP 'rt.s1p'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    const QString snp = Home + QStringLiteral("Touchstone/rt.s1p");
    ASSERT_TRUE(QFileInfo::exists(snp));
    if (!PythonImports(QStringLiteral("skrf")))
        GTEST_SKIP() << "scikit-rf is not installed";
    QProcess oracle;
    oracle.start(OraclePython, {QStringLiteral("-c"),
                                QStringLiteral("import sys, skrf; n = skrf.Network(sys.argv[1]); "
                                               "print(n.nports, len(n.f), round(n.f[0]))"),
                                snp});
    ASSERT_TRUE(oracle.waitForFinished(60000));
    const int points = Form->GetView(0)->GetRange()->PointCount();
    // The last line: scikit-rf may warn first.
    EXPECT_EQ(oracle.readAllStandardOutput().trimmed().split('\n').last(),
              QStringLiteral("1 %1 200000000").arg(points))
        << oracle.readAllStandardError().toStdString();
}

// Each loader refuses a text file, an empty file and a missing one with an
// error that names the file and says why, and changes nothing; the file the
// program wrote itself loads.
TEST_F(RemoteControl, LoadersRefuseFilesNotOfTheirKindNamingThem)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    // Settings away from their defaults, so that a reset would show.
    client.Send(":SENS1:FREQ:STAR 2e8;:CALC1:LIM:DATA 1,1,1e8,2e8,-10,-10\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    Cables->SaveToFile(Home + QStringLiteral("Cable/own.cbl"));
    TRangeView &view = *Form->GetView(0);
    const auto settings = [&] {
        const TMeasurement &trace = *Form->GetActiveMeasurement();
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(view.GetRange()->MinFrequency)
            .arg(view.GetRange()->Segments.size())
            .arg(trace.LimitLine->SegmentCount())
            .arg(Cables->Count())
            .arg(view.GetCalibration()->CorrType[0]);
    };
    const QString before = settings();

    struct TLoader {
        const char *Load;
        const char *Store; // nullptr: the file is written otherwise
        const char *Folder;
        const char *Refusal;
        const char *EmptyRefusal = nullptr; // of the empty file; nullptr: Refusal
    };
    const char *const snp = ":MMEM:STOR:SNP:TYPE:S2P 1,2;:MMEM:STOR:SNP 'FixtureSim/";
    const char *const notTouchstone = "Invalid option line: \"\"Title=a text file\"\".";
    const char *const noOptionLine = "The file has no option line.";
    const TLoader loaders[] = {
        {":MMEM:LOAD '", ":MMEM:STOR '", "State", "Not a state file"},
        {":MMEM:LOAD:LIM '", ":MMEM:STOR:LIM '", "Limit", "Not a limit file"},
        {":MMEM:LOAD:RLIM '", ":MMEM:STOR:RLIM '", "Limit", "Not a ripple limit file"},
        {":MMEM:LOAD:SEGM '", ":MMEM:STOR:SEGM '", "Segment", "Not a segment file"},
        {":MMEM:LOAD:CKIT1 '", ":MMEM:STOR:CKIT1 '", "CalKit", "Not a calibration kit file"},
        {":MMEM:LOAD:CBL '", nullptr, "Cable", "Not a cable list file"},
        {":MMEM:LOAD:CHAN1:CAL '", nullptr, "State", "Not a calibration file"},
        {":MMEM:LOAD:PLOS1 'State/", nullptr, "State", "Port loss files are not supported"},
        {":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL '", snp, "FixtureSim", notTouchstone, noOptionLine},
        {":CALC1:FSIM:SEND:PMC:PORT2:USER:FIL '", snp, "FixtureSim", notTouchstone, noOptionLine},
    };
    for (const TLoader &l : loaders) {
        SCOPED_TRACE(l.Load);
        const QString folder = Home + QLatin1String(l.Folder) + QLatin1Char('/');
        QDir().mkpath(folder);
        QFile junk(folder + QStringLiteral("junk.txt"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("Title=a text file\n");
        junk.close();
        QFile empty(folder + QStringLiteral("empty.txt"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        const std::string where = std::string(l.Folder) + '/';
        const std::string wrongKind = "-200,\"Execution error;" + where;
        client.Send(std::string(l.Load) + "junk.txt'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), wrongKind + "junk.txt: " + l.Refusal + "\"\n");
        client.Send(std::string(l.Load) + "empty.txt'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  wrongKind + "empty.txt: " + (l.EmptyRefusal ? l.EmptyRefusal : l.Refusal) +
                      "\"\n");
        client.Send(std::string(l.Load) + "none.txt'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "-256,\"File name not found;" + where +
                                                   "none.txt: No such file or directory\"\n");
        EXPECT_EQ(settings(), before);
        if (l.Store)
            client.Send(std::string(l.Store) + "own'\n");
        if (l.Store || std::string(l.Folder) == "Cable") {
            client.Send(std::string(l.Load) + "own'\n");
            EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
            EXPECT_EQ(settings(), before);
        }
    }
}

// A limit, ripple and segment table and a cable list the program stored,
// cut at a line end inside their last segment (or cable): each is refused
// as cut short, and the tables, the verdict and the list in force stay
// through the sweeps that follow. The same files without the lines the
// program frames them with (by hand, or from an earlier version), cut
// before the last segment's (or cable's) keys, are refused naming what the
// count promises; an empty count is a value that cannot be read. The whole
// files, by hand or as stored, and by hand without a key that has a
// default, load.
TEST_F(RemoteControl, TablesTheProgramStoredAreRefusedWhenCutShort)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    // Segment 1 an upper line at +10 dB, segment 2 a lower one at +1 dB: the
    // demo trace fails the second.
    client.Send(":SENS1:SEGM:DATA 5,0,0,0,0,0,2,1E8,2E8,11,3E8,4E8,11;"
                ":CALC1:LIM:DATA 2,1,1e8,2e9,10,10,2,1e8,2e9,1,1;:CALC1:LIM ON;"
                ":CALC1:RLIM:DATA 2,1,1e8,2e8,0.5,1,3e8,4e8,1;"
                ":MMEM:STOR:SEGM 'whole';:MMEM:STOR:LIM 'whole';:MMEM:STOR:RLIM 'whole'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    // A list of three cables, the third's loss the user's, stored as the
    // list page stores it.
    Cables->List.resize(3);
    Cables->SetLoss(2, 0.13);
    QDir().mkpath(Home + QStringLiteral("Cable"));
    Cables->SaveToFile(Home + QStringLiteral("Cable/whole.cbl"));
    Cables->RestoreDefaults();
    ASSERT_TRUE(WaitForSweeps(2));
    const std::string query =
        ":CALC1:LIM:FAIL?;:SENS1:SEGM:DATA?;:CALC1:LIM:DATA?;:CALC1:RLIM:DATA?\n";
    const std::string stored = client.Query(query);
    ASSERT_EQ(stored.substr(0, 2), "1;") << stored;
    const auto cables = [] {
        return QStringLiteral("%1 %2").arg(Cables->Count()).arg(Cables->Loss(2));
    };
    ASSERT_EQ(cables(), QStringLiteral("14 0.18"));

    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The bytes up to the line that begins with line, or up to its end.
    const auto cut = [](const QByteArray &bytes, const QByteArray &line, bool after) {
        const qsizetype at = bytes.indexOf("\r\n" + line);
        if (at < 0)
            return QByteArray();
        return bytes.left(after ? bytes.indexOf('\n', at + 2) + 1 : at + 2);
    };
    // Without its first line that begins with line.
    const auto without = [](QByteArray bytes, const QByteArray &line) {
        const qsizetype at = bytes.indexOf("\r\n" + line);
        return at < 0 ? QByteArray() : bytes.remove(at + 2, bytes.indexOf('\n', at + 2) - at - 1);
    };
    const std::string cutShort = "cut short: the line \"\"; End of file\"\" that ends the file "
                                 "as the program writes it is missing";

    struct TFile {
        const char *Load, *Folder, *Extension;
        const char *CutAt; // a line inside the last segment
        bool After;        // cut after that line, else before it
        const char *LastKeys, *Missing, *DefaultKey;
    };
    const TFile files[] = {
        {":MMEM:LOAD:LIM '", "Limit", ".lim", "LimitType1=", false,
         "BegArgument1=", "SegmentCount=2 promises BegArgument1", "LimitTest="},
        {":MMEM:LOAD:RLIM '", "Limit", ".rlm", "RippleType1=", false,
         "RippleBegArgument1=", "RippleSegmentCount=2 promises RippleBegArgument1", "RippleType0="},
        {":MMEM:LOAD:SEGM '", "Segment", ".seg", "SegmentStart1=", true,
         "SegmentStart1=", "SegmentCount=2 promises SegmentStart1", "SegmentPoints0="},
        {":MMEM:LOAD:CBL '", "Cable", ".cbl", "Loss=0.13", false, "[Cable3]",
         "Count=3 promises [Cable3]", "Frequency="},
    };
    for (const TFile &f : files) {
        SCOPED_TRACE(f.Extension);
        const QString folder = Home + QLatin1String(f.Folder) + QLatin1Char('/');
        const QByteArray whole = bytesOf(folder + QStringLiteral("whole") + f.Extension);
        ASSERT_TRUE(whole.startsWith("\xEF\xBB\xBF; Written by VORM")) << whole.toStdString();
        ASSERT_TRUE(whole.endsWith("\r\n; End of file\r\n")) << whole.toStdString();
        // Without the lines the program frames the file with.
        const QByteArray body = whole.mid(whole.indexOf('\n') + 1);
        const QByteArray byHand = "\xEF\xBB\xBF" + body.left(body.lastIndexOf("; End of file"));
        const std::string named =
            "-200,\"Execution error;" + std::string(f.Folder) + "/cut" + f.Extension + ": ";
        const auto load = [&](const QByteArray &bytes) {
            QFile file(folder + QStringLiteral("cut") + f.Extension);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            EXPECT_EQ(file.write(bytes), bytes.size());
            file.close();
            client.Send(std::string(f.Load) + "cut'\n");
            return client.Query("SYST:ERR?\n");
        };

        const struct {
            QByteArray Bytes;
            std::string Refusal;
        } refused[] = {
            {cut(whole, f.CutAt, f.After), cutShort},
            // Cut before its first section: of its kind still.
            {whole.left(whole.indexOf('\n') + 1), cutShort},
            {cut(byHand, f.LastKeys, false), std::string(f.Missing) + ", which is missing"},
        };
        for (const auto &r : refused) {
            SCOPED_TRACE(r.Refusal);
            ASSERT_FALSE(r.Bytes.isEmpty()) << whole.toStdString();
            EXPECT_EQ(load(r.Bytes), named + r.Refusal + "\"\n");
            ASSERT_TRUE(WaitForSweeps(2));
            EXPECT_EQ(client.Query(query), stored);
            EXPECT_EQ(cables(), QStringLiteral("14 0.18"));
        }
        // The controls, the file as stored last.
        const QByteArray loads[] = {without(byHand, f.DefaultKey), byHand, whole};
        for (const QByteArray &bytes : loads) {
            ASSERT_FALSE(bytes.isEmpty()) << byHand.toStdString();
            EXPECT_EQ(load(bytes), noError) << bytes.toStdString();
        }
        ASSERT_TRUE(WaitForSweeps(2));
        EXPECT_EQ(client.Query(query), stored);
        if (std::string(f.Folder) == "Cable") {
            EXPECT_EQ(cables(), QStringLiteral("3 0.13"));
            // An empty count cannot be read.
            QByteArray empty = whole;
            empty.replace("\r\nCount=3\r\n", "\r\nCount=\r\n");
            Cables->RestoreDefaults();
            EXPECT_EQ(load(empty),
                      named + "a cable count that is not a number: [CableList] Count=\"\n");
            EXPECT_EQ(cables(), QStringLiteral("14 0.18"));
        }
    }
}

// A limit or ripple table whose file holds a value that cannot be read as its
// number (or none at all) is refused, naming the file and the key, and one
// with a key that lost its '=' naming the file and the line; the tables and
// switches in force stay. The intact table, and one with a decimal comma,
// load.
TEST_F(RemoteControl, LimitTablesWithAValueThatCannotBeReadAreRefused)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const QString folder = Home + QStringLiteral("Limit/");
    QDir().mkpath(folder);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const QByteArray limit = "[LimitLineData]\r\nLimitTest=1\r\nShowLimit=1\r\nSegmentCount=1\r\n"
                             "BegArgument0=100\r\nEndArgument0=200\r\nBegValue0=-10\r\n"
                             "EndValue0=-10\r\nLimitType0=1\r\n";
    const QByteArray ripple = "[RippleLineData]\r\nRippleTest=1\r\nRippleSegmentCount=1\r\n"
                              "RippleBegArgument0=100\r\nRippleEndArgument0=200\r\n"
                              "RippleLimit0=0.5\r\nRippleType0=1\r\n";
    // The tables in force: away from the files' and with the tests off.
    client.Send(":CALC1:LIM:DATA 1,1,3e8,4e8,5,5;:CALC1:RLIM:DATA 1,1,3e8,4e8,2\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string query = ":CALC1:LIM?;:CALC1:LIM:DATA?;:CALC1:RLIM?;:CALC1:RLIM:DATA?\n";
    const std::string before = client.Query(query);

    struct TCase {
        const char *Load;
        QByteArray Intact, Line, Unread; // Line of Intact given as Unread
        const char *Named;
    };
    const char *const lim = ":MMEM:LOAD:LIM '";
    const char *const rlim = ":MMEM:LOAD:RLIM '";
    const char *const limitValue = "a limit table value that is not a number: ";
    const char *const rippleValue = "a ripple limit table value that is not a number: ";
    const TCase cases[] = {
        {lim, limit, "BegValue0=-10", "BegValue0=-1O", "BegValue0=-1O"},
        {lim, limit, "EndArgument0=200", "EndArgument0=2OO", "EndArgument0=2OO"},
        {lim, limit, "EndValue0=-10", "EndValue0=1e999", "EndValue0=1e999"},
        {lim, limit, "LimitType0=1", "LimitType0=Min", "LimitType0=Min"},
        {lim, limit, "SegmentCount=1", "SegmentCount=l", "SegmentCount=l"},
        {lim, limit, "LimitTest=1", "LimitTest=yes", "LimitTest=yes"},
        {lim, limit, "LimitTest=1", "LimitTest=1\r\nRelativeValue=-3dB", "RelativeValue=-3dB"},
        {lim, limit, "BegValue0=-10", "BegValue0=x\r\nBegArgument0=y", "BegArgument0=y and 1 more"},
        {rlim, ripple, "RippleLimit0=0.5", "RippleLimit0=0.5O", "RippleLimit0=0.5O"},
        {rlim, ripple, "RippleType0=1", "RippleType0=on", "RippleType0=on"},
        {lim, limit, "LimitType0=1", "LimitType0=", "LimitType0="},
        {lim, limit, "LimitTest=1", "LimitTest=", "LimitTest="},
        {lim, limit, "SegmentCount=1", "SegmentCount=", "SegmentCount="},
        {rlim, ripple, "RippleLimit0=0.5", "RippleLimit0=", "RippleLimit0="},
        {lim, limit, "EndValue0=-10", "EndValue0 -10", "line 8: a line that is no key"},
        {rlim, ripple, "RippleLimit0=0.5", "RippleLimit0", "line 6: a line that is no key"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Unread.toStdString());
        QByteArray bytes = c.Intact;
        ASSERT_TRUE(bytes.contains(c.Line + "\r\n"));
        bytes.replace(c.Line + "\r\n", c.Unread + "\r\n");
        write(QStringLiteral("unread.txt"), bytes);
        client.Send(std::string(c.Load) + "unread.txt'\n");
        const bool ripples = c.Load == rlim;
        // A line that could not be placed is named by its place alone.
        const bool line = std::string_view(c.Named).starts_with("line ");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  std::string("-200,\"Execution error;Limit/unread.txt: ") +
                      (line      ? ""
                       : ripples ? rippleValue
                                 : limitValue) +
                      c.Named + "\"\n");
        EXPECT_EQ(client.Query(query), before);
    }

    // The intact tables load, a decimal comma reads as the point.
    write(QStringLiteral("intact.lim"),
          QByteArray(limit).replace("EndValue0=-10", "EndValue0=-12,5"));
    write(QStringLiteral("intact.rlm"), ripple);
    client.Send(":MMEM:LOAD:LIM 'intact.lim';:MMEM:LOAD:RLIM 'intact.rlm'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string loaded = client.Query(query);
    client.Send(":CALC1:LIM:DATA 1,2,1e8,2e8,-10,-12.5;:CALC1:RLIM:DATA 1,1,1e8,2e8,0.5\n");
    client.Send(":CALC1:LIM ON;:CALC1:RLIM ON\n");
    EXPECT_EQ(loaded, client.Query(query));
    EXPECT_NE(loaded, before);
}

// A segment table whose file holds a value that cannot be read as its number
// (or none at all) is refused, naming the file and the key, and one with a
// key that lost its '=' naming the file and the line; the table and the
// sweep in force stay. The intact table, with a decimal comma, loads as the same table sent
// over SCPI.
TEST_F(RemoteControl, SegmentTablesWithAValueThatCannotBeReadAreRefused)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const QString folder = Home + QStringLiteral("Segment/");
    QDir().mkpath(folder);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const QByteArray intact =
        "[SegmentSweepData]\r\nSegmentListIFBW=1\r\nSegmentListPower=1\r\nSegmentListDelay=1\r\n"
        "SegmentCount=2\r\nSegmentStart0=100\r\nSegmentStop0=500\r\nSegmentPoints0=11\r\n"
        "SegmentIFBW0=1000\r\nSegmentOutPower0=-10\r\nSegmentDelay0=0\r\nSegmentStart1=1000\r\n"
        "SegmentStop1=1500,5\r\nSegmentPoints1=6\r\nSegmentIFBW1=3000\r\n"
        "SegmentOutPower1=-5\r\nSegmentDelay1=0.5\r\n";
    // The table in force: away from the file's, swept.
    client.Send(":SENS1:SEGM:DATA 5,0,0,0,0,0,1,2E9,3E9,7;:SENS1:SWE:TYPE SEGM\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string query = ":SENS1:SEGM:DATA?;:SENS1:FREQ:DATA?\n";
    const std::string before = client.Query(query);

    struct TCase {
        QByteArray Line, Unread; // Line of the intact table given as Unread
        const char *Named;
    };
    const TCase cases[] = {
        {"SegmentStop0=500", "SegmentStop0=5OO", "SegmentStop0=5OO"},
        {"SegmentStart1=1000", "SegmentStart1=1OOO", "SegmentStart1=1OOO"},
        {"SegmentStart1=1000", "SegmentStart1=nan", "SegmentStart1=nan"},
        {"SegmentStop1=1500,5", "SegmentStop1=1e999", "SegmentStop1=1e999"},
        {"SegmentPoints0=11", "SegmentPoints0=1l", "SegmentPoints0=1l"},
        {"SegmentCount=2", "SegmentCount=2x", "SegmentCount=2x"},
        {"SegmentIFBW0=1000", "SegmentIFBW0=1k", "SegmentIFBW0=1k"},
        {"SegmentOutPower1=-5", "SegmentOutPower1=-5dBm", "SegmentOutPower1=-5dBm"},
        {"SegmentDelay1=0.5", "SegmentDelay1=O.5", "SegmentDelay1=O.5"},
        {"SegmentListIFBW=1", "SegmentListIFBW=yes", "SegmentListIFBW=yes"},
        {"SegmentDelay1=0.5", "SegmentDelay1=x\r\nSegmentCenterPriority=y",
         "SegmentCenterPriority=y and 1 more"},
        {"SegmentStop0=500", "SegmentStop0=", "SegmentStop0="},
        {"SegmentCount=2", "SegmentCount=", "SegmentCount="},
        {"SegmentStop0=500", "SegmentStop0", "line 7: a line that is no key"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Unread.toStdString());
        QByteArray bytes = intact;
        ASSERT_TRUE(bytes.contains(c.Line + "\r\n"));
        bytes.replace(c.Line + "\r\n", c.Unread + "\r\n");
        write(QStringLiteral("unread.seg"), bytes);
        client.Send(":MMEM:LOAD:SEGM 'unread.seg'\n");
        const bool line = std::string_view(c.Named).starts_with("line ");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  std::string("-200,\"Execution error;Segment/unread.seg: ") +
                      (line ? "" : "a segment table value that is not a number: ") + c.Named +
                      "\"\n");
        EXPECT_EQ(client.Query(query), before);
    }

    // The intact table loads, a decimal comma reads as the point.
    write(QStringLiteral("intact.seg"), intact);
    client.Send(":MMEM:LOAD:SEGM 'intact.seg'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string loaded = client.Query(query);
    client.Send(":SENS1:SEGM:DATA 5,0,1,1,1,0,2,1E8,5E8,11,1000,-10,0,1E9,1.5005E9,6,3000,"
                "-5,0.0005\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_EQ(loaded, client.Query(query));
    EXPECT_NE(loaded, before);
}

// A state name that ends in a dot is the file of that very name: the file
// checked is the file read or written, and the answer says what was done. A
// recall of a name with no file is an error and changes nothing.
TEST_F(RemoteControl, AStateNameEndingInADotIsTheFileReadOrWritten)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const QString state = Home + QStringLiteral("State/");
    client.Send(":SENS1:FREQ:STAR 3e9;:MMEM:STOR 'three'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    ASSERT_TRUE(QFile::rename(state + QStringLiteral("three.cfg"), state + QStringLiteral("y.")));

    client.Send(":SENS1:FREQ:STAR 2.2e9;:MMEM:LOAD \"y.\"\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_DOUBLE_EQ(Real(client.Query(":SENS1:FREQ:STAR?\n")), 3e9);

    client.Send(":SENS1:FREQ:STAR 2.2e9;:MMEM:STOR \"z.\"\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_TRUE(QFileInfo(state + QStringLiteral("z.")).isFile());
    EXPECT_FALSE(QFileInfo::exists(state + QStringLiteral("z..cfg")));
    client.Send(":MMEM:LOAD \"y.\";:MMEM:LOAD \"z.\"\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_DOUBLE_EQ(Real(client.Query(":SENS1:FREQ:STAR?\n")), 2.2e9);

    client.Send(":MMEM:LOAD \"w.\"\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"),
              "-256,\"File name not found;State/w.: No such file or directory\"\n");
    EXPECT_DOUBLE_EQ(Real(client.Query(":SENS1:FREQ:STAR?\n")), 2.2e9);
    // Whoever asks the main window itself for a state with no file is told
    // so, and the running set-up stays.
    EXPECT_THROW(Form->RecallState(state + QStringLiteral("w.")), std::exception);
    EXPECT_THROW(Form->RecallState(QStringLiteral("w")), std::exception);
    EXPECT_DOUBLE_EQ(Form->GetView(0)->GetRange()->MinFrequency, 2200);
}

// A store that fails says which file and why.
TEST_F(RemoteControl, FailedStoresNameTheFileAndTheReason)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    // A file where the store needs a folder: the system says it is none.
    QDir().mkpath(Home + QStringLiteral("State"));
    QFile plain(Home + QStringLiteral("State/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    client.Send(":MMEM:STOR 'State/plain/x.cfg'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"),
              "-200,\"Execution error;State/plain/x.cfg: Not a directory\"\n");
    client.Send(":MMEM:STOR:LIM 'State/plain/x.lim'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"),
              "-200,\"Execution error;State/plain/x.lim: Not a directory\"\n");
    // Outside the home folder nothing is written, and the client is told
    // why.
    client.Send(":MMEM:STOR '/tmp/x.cfg'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"),
              "-256,\"File name not found;/tmp/x.cfg: not a file name inside the home folder\"\n");
}

TEST_F(RemoteControl, CalibrationFilesThatCannotBeWrittenOrReadAreReported)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string failed = "-200,\"Execution error;State/old.cal: ";
    QDir().mkpath(Home + QStringLiteral("State"));
    const QString old = Home + QStringLiteral("State/old.cal");
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("older bytes");
    file.close();

    // An uncalibrated channel has nothing to store: the older file stays
    // and is not passed off as its calibration.
    client.Send(":SENS1:CORR:CLE;:MMEM:STOR:CHAN1:CAL 'old'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), failed + "No calibration to store\"\n");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("older bytes"));
    file.close();
    // Nor is it read as one.
    client.Send(":MMEM:LOAD:CHAN1:CAL 'old'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), failed + "Not a calibration file\"\n");
    EXPECT_EQ(Form->GetView(0)->GetCalibration()->GetCalRange(), nullptr);
}
