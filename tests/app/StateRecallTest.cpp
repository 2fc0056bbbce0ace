// A stored state edited by hand and recalled on the running program: a
// number the recall would take a default for, while the file holds other
// text for it, refuses the whole state, naming the file, the section and
// the key, and nothing of the program changes; so does a network file the
// state names that cannot be loaded. The intact state, a decimal comma, a
// hexadecimal integer and a missing key are the controls.

#include "CalibrationCommands.h"
#include "ProgramFixture.h"
#include "StateScript.h"

#include "Calibr.h"
#include "FastIni.h"
#include "FreePort.h"
#include "LoopbackClient.h"
#include "Main.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "RangeViewFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <string>

namespace
{

QByteArray StateRecallBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

void StateRecallPut(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The state with the line of its section given as another: empty when the
// section does not hold that line.
QByteArray WithLine(const QByteArray &state, const QByteArray &section, const QByteArray &line,
                    const QByteArray &given)
{
    const qsizetype begin = state.indexOf("[" + section + "]\r\n");
    if (begin < 0)
        return {};
    qsizetype end = state.indexOf("\r\n[", begin + 1);
    if (end < 0)
        end = state.size();
    const qsizetype at = state.indexOf("\r\n" + line + "\r\n", begin);
    if (at < 0 || at > end)
        return {};
    QByteArray changed = state;
    return changed.replace(at + 2, line.size(), given);
}

// A matched two-port network whose |S21| is gain.
QByteArray MatchedNetwork(double gain)
{
    const QByteArray g = QByteArray::number(gain);
    return "# MHz S RI R 50\n1 0 0 " + g + " 0 " + g + " 0 0 0\n10000 0 0 " + g + " 0 " + g +
           " 0 0 0\n";
}

// |S21| of the port's network in force on channel 1; -1 where none is.
double NetworkGain(TMainFrm *form, bool deembedding, int port)
{
    const TRange &range = *form->GetView(0)->GetRange();
    const auto k = static_cast<std::size_t>(port);
    const auto &data = deembedding ? range.DeembData[k] : range.EmbData[k];
    return data && data->ValidCount() > 0 ? data->S21[0].Re : -1;
}

// Every key the recall asks the store for, with the store's answers.
class TAskedIni : public TCustomIniFile
{
public:
    explicit TAskedIni(const TFastIni &inner) : TCustomIniFile(inner.FileName()), FInner(inner) {}

    bool SectionExists(const QString &section) const override
    {
        return FInner.SectionExists(section);
    }
    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue) const override
    {
        Asked.insert({section, ident});
        return FInner.ReadString(section, ident, defaultValue);
    }
    void WriteString(const QString &, const QString &, const QString &) override
    {
        ADD_FAILURE() << "the recall writes";
    }
    void WriteRawString(const QString &, const QString &) override
    {
        ADD_FAILURE() << "the recall writes";
    }
    void ReadSection(const QString &section, QStringList &strings) const override
    {
        FInner.ReadSection(section, strings);
    }
    void ReadSections(QStringList &strings) const override { FInner.ReadSections(strings); }
    void ReadSectionValues(const QString &section, QStringList &strings) const override
    {
        FInner.ReadSectionValues(section, strings);
    }
    void EraseSection(const QString &) override { ADD_FAILURE() << "the recall erases"; }
    void DeleteKey(const QString &, const QString &) override
    {
        ADD_FAILURE() << "the recall deletes";
    }
    void UpdateFile() override { ADD_FAILURE() << "the recall writes"; }
    bool ValueExists(const QString &section, const QString &ident) const override
    {
        return FInner.ValueExists(section, ident);
    }

    mutable QSet<QPair<QString, QString>> Asked;

private:
    const TFastIni &FInner;
};

} // namespace

class StateRecall : public TProgramTest
{
protected:
    QString ExtraSettings() const override
    {
        return QStringLiteral("[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%1\r\n").arg(Port);
    }

    // The state of the program as a store writes it now.
    QByteArray Snapshot(TLoopbackClient &client)
    {
        client.Send(":MMEM:STOR 'snapshot'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
        return StateRecallBytes(Home + QStringLiteral("State/snapshot.cfg"));
    }

    std::uint16_t Port = FreePort();
};

// A limit line that fails the trace, a ripple limit, a port extension, the
// bandwidth, averaging, points, the stop frequency and the system impedance
// in a stored state: each given as text that is no number (or no finite
// one, or none at all) refuses the recall with file, section and key, a key
// that lost its '=' with file and line, and the program stays as it was,
// byte for byte as a store writes it.
TEST_F(StateRecall, AValueThatCannotBeReadRefusesTheStateAndNothingChanges)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    client.Send(":SENS1:FREQ:STAR 1e8;:SENS1:FREQ:STOP 1.5e9;:SENS1:SWE:POIN 51;"
                ":SENS1:BWID 100;:SENS1:AVER:COUN 4\n");
    client.Send(":SENS1:CORR:EXT ON;:SENS1:CORR:EXT:PORT1:TIME 1e-10;:SENS:CORR:IMP 75\n");
    client.Send(":CALC1:LIM:DATA 1,1,1e8,1.5e9,-100,-100;:CALC1:LIM ON\n");
    client.Send(":CALC1:RLIM:DATA 1,1,1e8,1.5e9,0.5;:CALC1:RLIM ON\n");
    client.Send(":CALC1:MARK1 ON;:CALC1:MARK1:X 5e8\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    ASSERT_TRUE(WaitForSweeps());
    const std::string query = ":CALC1:LIM:FAIL?;:CALC1:RLIM:FAIL?;:SENS1:FREQ:STOP?;"
                              ":SENS1:BWID?;:SENS1:AVER:COUN?;:SENS1:SWE:POIN?;"
                              ":SENS1:CORR:EXT:PORT1:TIME?;:SENS:CORR:IMP?\n";
    const std::string stored = client.Query(query);
    ASSERT_EQ(stored.substr(0, 2), "1;") << stored;
    client.Send(":MMEM:STOR 'good'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const QByteArray good = StateRecallBytes(Home + QStringLiteral("State/good.cfg"));

    // The program as it is before each recall: the defaults but the start.
    client.Send(":SYST:PRES;:SENS1:FREQ:STAR 2e8\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string before = client.Query(query);
    ASSERT_NE(before, stored);
    const QByteArray snapshot = Snapshot(client);

    struct TCase {
        const char *Section, *Line, *Given;
    };
    const QByteArray trace = "RangeView0Measurement0";
    const QByteArray range = "RangeView0Range";
    const TCase cases[] = {
        {trace, "LimitType0=2", "LimitType0=x"},
        {trace, "LimitTest=1", "LimitTest=yes"},
        {trace, "SegmentCount=1", "SegmentCount=l"},
        {trace, "EndValue0=-100", "EndValue0=-1O0"},
        {trace, "RippleLimit0=0.5", "RippleLimit0=0.5S"},
        {"RangeView0Measurement0Marker0", "Argument=500", "Argument=5OO"},
        {range, "Extension[0]=1E-10", "Extension[0]=1E-1O"},
        {range, "Extension[0]=1E-10", "Extension[0]=nan"},
        {range, "CommonIFBW=100", "CommonIFBW=1OO"},
        {range, "AverageFactor=4", "AverageFactor=4x"},
        {range, "NPoints=51", "NPoints=5l"},
        {range, "MaxFrequency=1500", "MaxFrequency=15OO"},
        {range, "MaxFrequency=1500", "MaxFrequency=1e999"},
        {"Network analyzer", "SystemZ0=75", "SystemZ0=7S"},
        {trace, "LimitType0=2", "LimitType0="},
        {trace, "RippleLimit0=0.5", "RippleLimit0="},
        {range, "Extension[0]=1E-10", "Extension[0]="},
        {range, "CommonIFBW=100", "CommonIFBW="},
        {range, "NPoints=51", "NPoints="},
        {range, "Extension[0]=1E-10", "Extension[0]"},
        {trace, "LimitTest=1", "LimitTest 1"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Given);
        const QByteArray bad = WithLine(good, c.Section, c.Line, c.Given);
        ASSERT_FALSE(bad.isEmpty()) << good.toStdString();
        StateRecallPut(Home + QStringLiteral("State/bad.cfg"), bad);
        client.Send(":MMEM:LOAD 'bad'\n");
        // A key that lost its '=' is named by its line in the file.
        const std::string line = std::to_string(
            bad.left(bad.indexOf("\r\n" + QByteArray(c.Given) + "\r\n") + 2).count('\n') + 1);
        const std::string refusal =
            QByteArray(c.Given).contains('=')
                ? "a state value that is not a number: [" + std::string(c.Section) + "] " + c.Given
                : "line " + line + ": a line that is no key";
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-200,\"Execution error;State/bad.cfg: " + refusal + "\"\n");
        EXPECT_EQ(client.Query(query), before);
        EXPECT_EQ(Snapshot(client), snapshot);
    }

    // The intact state recalls; so does one with a decimal comma and a
    // hexadecimal integer, and one without the averaging key, which takes
    // its default.
    const QByteArray comma =
        WithLine(WithLine(good, range, "Extension[0]=1E-10", "Extension[0]=1,0E-10"), range,
                 "CommonIFBW=100", "CommonIFBW=0x64");
    ASSERT_FALSE(comma.isEmpty());
    for (const QByteArray &bytes : {good, comma}) {
        StateRecallPut(Home + QStringLiteral("State/bad.cfg"), bytes);
        client.Send(":SYST:PRES;:MMEM:LOAD 'bad'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        ASSERT_TRUE(WaitForSweeps(2));
        EXPECT_EQ(client.Query(query), stored);
        EXPECT_EQ(Snapshot(client), good);
    }
    QByteArray missing = good;
    missing.replace("\r\nAverageFactor=4\r\n", "\r\n");
    StateRecallPut(Home + QStringLiteral("State/bad.cfg"), missing);
    client.Send(":MMEM:LOAD 'bad'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_EQ(client.Query(":SENS1:AVER:COUN?\n"), "10\n");
}

// A state the program stored, cut at a line end, inside a value, inside its
// last line or within that line's end, is refused as cut short, and nothing
// changes. The same state without the program's first line, as a user or
// an earlier version writes it, recalls whole and cut, as before.
TEST_F(StateRecall, AStateTheProgramStoredIsRefusedWhenCutShort)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    client.Send(":SENS1:FREQ:STAR 1e8;:SENS1:FREQ:STOP 1.5e9;:SENS1:CORR:EXT ON;"
                ":SENS1:CORR:EXT:PORT1:TIME 1e-10;:SENS:CORR:IMP 75;:MMEM:STOR 'good'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string query = ":SENS1:FREQ:STOP?;:SENS1:CORR:EXT:PORT1:TIME?;:SENS:CORR:IMP?\n";
    const std::string stored = client.Query(query);
    const QByteArray good = StateRecallBytes(Home + QStringLiteral("State/good.cfg"));
    const qsizetype extension = good.indexOf("\r\nExtension[0]=1E-10\r\n") + 2;
    const qsizetype stop = good.indexOf("\r\nMaxFrequency=1500\r\n") + 2;
    ASSERT_GT(extension, 2) << good.toStdString();
    ASSERT_GT(stop, 2) << good.toStdString();
    client.Send(":SYST:PRES;:SENS1:FREQ:STAR 2e8\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string before = client.Query(query);
    ASSERT_NE(before, stored);
    const QByteArray snapshot = Snapshot(client);

    const QByteArray cuts[] = {good.left(extension + 20), good.left(stop + 15), good.chopped(4),
                               good.chopped(1)};
    for (const QByteArray &cut : cuts) {
        SCOPED_TRACE(cut.right(20).toStdString());
        StateRecallPut(Home + QStringLiteral("State/bad.cfg"), cut);
        client.Send(":MMEM:LOAD 'bad'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-200,\"Execution error;State/bad.cfg: cut short: the line \"\"; End of "
                  "file\"\" that ends the file as the program writes it is missing\"\n");
        EXPECT_EQ(client.Query(query), before);
        EXPECT_EQ(Snapshot(client), snapshot);
    }

    // The controls: the whole file, and the same state by hand, whole or cut
    // at the same line end, recall.
    const QByteArray byHand = "\xEF\xBB\xBF" + good.mid(good.indexOf('\n') + 1);
    const qsizetype handExtension = byHand.indexOf("\r\nExtension[0]=1E-10\r\n") + 22;
    for (const QByteArray &bytes : {good, byHand, byHand.left(handExtension)}) {
        StateRecallPut(Home + QStringLiteral("State/bad.cfg"), bytes);
        client.Send(":SYST:PRES;:MMEM:LOAD 'bad'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        if (bytes.size() > handExtension) {
            EXPECT_EQ(client.Query(query), stored);
        }
    }
}

// A state whose de-embedding network file is gone is refused naming the key
// and the file; the port stays as it was. With the file back it recalls.
TEST_F(StateRecall, AStateWhoseNetworkFileIsGoneIsRefusedNamingIt)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const QString network = Home + QStringLiteral("FixtureSim/net.s2p");
    const QByteArray thru = "# MHz S RI R 50\n1 0 0 1 0 1 0 0 0\n10000 0 0 1 0 1 0 0 0\n";
    StateRecallPut(network, thru);
    client.Send(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'net.s2p';:MMEM:STOR 'net'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    ASSERT_EQ(client.Query(":CALC1:FSIM:SEND:DEEM:PORT1:STAT?\n"), "1\n");
    client.Send(":SYST:PRES;:SENS1:FREQ:STAR 2e8\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const QByteArray snapshot = Snapshot(client);
    ASSERT_TRUE(QFile::remove(network));

    client.Send(":MMEM:LOAD 'net'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"),
              "-200,\"Execution error;State/net.cfg: a network file that cannot be loaded: "
              "[RangeView0Range] DeembFile0=net.s2p (No such file or directory)\"\n");
    EXPECT_EQ(client.Query(":CALC1:FSIM:SEND:DEEM:PORT1:STAT?\n"), "0\n");
    EXPECT_EQ(Snapshot(client), snapshot);

    StateRecallPut(network, thru);
    client.Send(":MMEM:LOAD 'net'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_EQ(client.Query(":CALC1:FSIM:SEND:DEEM:PORT1:STAT?\n"), "1\n");
    EXPECT_EQ(client.Query(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?\n"), "net.s2p\n");
}

// A network file and a title with blanks at their ends, each beside the
// file and title of the trimmed name: the recall brings back the very
// network and title the state stored, and the query answers the name with
// its blanks. The plain names are the control.
TEST_F(StateRecall, NamesAndTitlesWithBlanksAtTheirEndsComeBackExactly)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const std::pair<const char *, const char *> cases[] = {{" lead.s2p", " Filter A"},
                                                           {"y.s2p ", "Filter B  "},
                                                           {" both.s2p ", " C "},
                                                           {"plain.s2p", "Plain"}};
    for (const auto &[name, title] : cases) {
        const QString file = QString::fromLatin1(name);
        StateRecallPut(Home + QStringLiteral("FixtureSim/") + file, MatchedNetwork(0.3));
        if (file.trimmed() != file)
            StateRecallPut(Home + QStringLiteral("FixtureSim/") + file.trimmed(),
                           MatchedNetwork(0.9));
        client.Send(std::string(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"") + name +
                    "\";:DISP:WIND1:TITL:DATA \"" + title + "\";:MMEM:STOR:STAT \"b\"\n");
        ASSERT_EQ(client.Query("SYST:ERR?\n"), noError) << name;
        client.Send(":SYST:PRES\n");
        ASSERT_EQ(client.Query("SYST:ERR?\n"), noError) << name;
        ASSERT_EQ(NetworkGain(Form, true, 0), -1) << name;
        client.Send(":MMEM:LOAD:STAT \"b\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError) << name;
        EXPECT_EQ(client.Query(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?\n"),
                  name + std::string("\n"));
        EXPECT_EQ(client.Query(":DISP:WIND1:TITL:DATA?\n"), title + std::string("\n"));
        EXPECT_EQ(client.Query(":CALC1:FSIM:SEND:DEEM:PORT1:STAT?\n"), "1\n") << name;
        EXPECT_NEAR(NetworkGain(Form, true, 0), 0.3, 1e-9) << name;
    }
}

// The home as it is for configuration 1 while the guard lives.
struct TOtherHome {
    TOtherHome() { ConfigurationNumber = 1; }
    ~TOtherHome() { ConfigurationNumber = 0; }
    TOtherHome(const TOtherHome &) = delete;
    TOtherHome &operator=(const TOtherHome &) = delete;
};

// A network named with a folder is stored by its name inside the home: a
// state copied into another home (configuration 1's) reads that home's
// file. A state an earlier writer stored with the first home's absolute
// path is refused in the other home, naming that path, and never reads
// the first home's file; the other home's own absolute path is read as
// its name inside the home (the control).
TEST_F(StateRecall, ANetworkNamedWithAFolderIsReadInTheHomeItIsRecalledIn)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const QString network = QStringLiteral("FixtureSim/sub/n 3.s2p");
    StateRecallPut(Home + network, MatchedNetwork(0.2));
    client.Send(
        ":CALC1:FSIM:SEND:PMC:PORT1:USER:FIL \"FixtureSim/sub/n 3\";:MMEM:STOR:STAT \"f\"\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string named = ":CALC1:FSIM:SEND:PMC:PORT1:USER:FIL?\n";
    EXPECT_EQ(client.Query(named), "FixtureSim/sub/n 3.s2p\n");
    const QByteArray state = StateRecallBytes(Home + QStringLiteral("State/f.cfg"));
    const QByteArray line = "EmbFile0=FixtureSim/sub/n 3.s2p";
    ASSERT_TRUE(state.contains("\r\n" + line + "\r\n")) << state.constData();

    const QString other = QDir::cleanPath(Home + QStringLiteral("../VORM.1")) + QLatin1Char('/');
    StateRecallPut(other + QStringLiteral("State/f.cfg"), state);
    StateRecallPut(other + network, MatchedNetwork(0.7));
    const QByteArray absoluteThere = (Home + network).toUtf8();
    ASSERT_FALSE(WithLine(state, "RangeView0Range", line, "EmbFile0=").isEmpty());
    StateRecallPut(other + QStringLiteral("State/first.cfg"),
                   WithLine(state, "RangeView0Range", line, "EmbFile0=" + absoluteThere));
    StateRecallPut(
        other + QStringLiteral("State/own.cfg"),
        WithLine(state, "RangeView0Range", line, "EmbFile0=" + (other + network).toUtf8()));
    TOtherHome otherHome;
    for (const char *recalled : {"f", "own"}) {
        client.Send(":SYST:PRES\n");
        client.Send(std::string(":MMEM:LOAD:STAT \"") + recalled + "\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError) << recalled;
        EXPECT_NEAR(NetworkGain(Form, false, 0), 0.7, 1e-9) << recalled;
        EXPECT_EQ(client.Query(named), "FixtureSim/sub/n 3.s2p\n") << recalled;
    }
    client.Send(":SYST:PRES\n");
    client.Send(":MMEM:LOAD:STAT \"first\"\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"),
              "-200,\"Execution error;State/first.cfg: a network file that cannot be loaded: "
              "[RangeView0Range] EmbFile0=" +
                  absoluteThere.toStdString() + " (not a file name inside the home folder)\"\n");
    EXPECT_EQ(NetworkGain(Form, false, 0), -1);
}

// A network the state holds switched off does not stop its recall when
// its file is gone: the name is kept, and switching it on is refused
// naming the file until the file is there again. The same network
// switched on is refused (the control), for de-embedding and embedding.
TEST_F(StateRecall, ANetworkThatIsOffDoesNotStopTheRecallOnceItsFileIsGone)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const QString network = Home + QStringLiteral("FixtureSim/off.s2p");
    const std::pair<const char *, const char *> functions[] = {{"DEEM:PORT1", "DeembFile0"},
                                                               {"PMC:PORT2", "EmbFile1"}};
    for (const auto &[function, key] : functions) {
        const std::string node = std::string(":CALC1:FSIM:SEND:") + function;
        const bool deembedding = function[0] == 'D';
        StateRecallPut(network, MatchedNetwork(0.5));
        client.Send(node + ":USER:FIL 'off';" + node + ":STAT OFF;:MMEM:STOR 'off'\n");
        client.Send(node + ":STAT ON;:MMEM:STOR 'on';:SYST:PRES\n");
        ASSERT_EQ(client.Query("SYST:ERR?\n"), noError) << function;
        ASSERT_TRUE(QFile::remove(network));

        client.Send(":MMEM:LOAD 'on'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  std::string("-200,\"Execution error;State/on.cfg: a network file that cannot "
                              "be loaded: [RangeView0Range] ") +
                      key + "=off.s2p (No such file or directory)\"\n");
        EXPECT_EQ(client.Query(node + ":USER:FIL?\n"), "No Data\n") << function;
        client.Send(":MMEM:LOAD 'off'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError) << function;
        EXPECT_EQ(client.Query(node + ":USER:FIL?\n"), "off.s2p\n") << function;
        EXPECT_EQ(client.Query(node + ":STAT?\n"), "0\n") << function;
        client.Send(node + ":STAT ON\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-256,\"File name not found;FixtureSim/off.s2p: No such file or directory\"\n")
            << function;
        EXPECT_EQ(client.Query(node + ":STAT?\n"), "0\n") << function;
        StateRecallPut(network, MatchedNetwork(0.5));
        client.Send(node + ":STAT ON\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError) << function;
        EXPECT_EQ(client.Query(node + ":STAT?\n"), "1\n") << function;
        EXPECT_NEAR(NetworkGain(Form, deembedding, deembedding ? 0 : 1), 0.5, 1e-9) << function;
        client.Send(":SYST:PRES\n");
    }
}

// Every key the recall asks a state for, with text that is no number in
// its place, is named by the check made before the recall: the numbers of
// every section (channels, traces, memories, markers, limit and ripple
// tables, segments, sweep engine, calibration switches), the blocks of
// bytes and the network files. Only the keys of free text read any text.
TEST_F(StateRecall, EveryKeyTheRecallReadsIsCheckedBeforeIt)
{
    ASSERT_TRUE(WaitForSweeps());
    const QString path = Home + QStringLiteral("State/rich.cfg");
    // Counts that lead the recall into every kind of section it reads.
    StateRecallPut(path, "[Network analyzer]\r\nSaveType=3\r\nChannelLayout=1\r\n"
                         "[RangeView0]\r\nCountMeasurement=2\r\n"
                         "[RangeView0Measurement0]\r\nCountMarker=2\r\nEnableReference=1\r\n"
                         "TraceCount=1\r\nSegmentCount=1\r\nRippleSegmentCount=1\r\n"
                         "[RangeView0Measurement0MemoryTrace0]\r\nSegmentCount=2\r\n"
                         "[RangeView0Range]\r\nSegmentCount=2\r\n");
    const TFastIni stored(path);
    ASSERT_TRUE(TMainFrm::StateRefusal(stored).isEmpty());
    TAskedIni asked(stored);
    Form->ApplyState(asked);
    ASSERT_GT(asked.Asked.size(), 500);

    const QSet<QString> freeText = {QStringLiteral("MeasCaption"), QStringLiteral("Type"),
                                    QStringLiteral("Address")};
    int checked = 0;
    for (const auto &[section, key] : asked.Asked) {
        if (freeText.contains(key))
            continue;
        TFastIni copy(QString{});
        copy.Load(stored.Render());
        copy.WriteString(section, key, QStringLiteral("x"));
        // A network file is checked where its port is on.
        if (key.startsWith(QLatin1String("EmbFile")) || key.startsWith(QLatin1String("DeembFile")))
            copy.WriteString(section,
                             QString(key).replace(QLatin1String("File"), QLatin1String("Enabled")),
                             QStringLiteral("1"));
        const QString refusal = TMainFrm::StateRefusal(copy);
        const QString named = QStringLiteral("[%1] %2").arg(section, key);
        EXPECT_TRUE(refusal.contains(named + QStringLiteral("=x")) ||
                    refusal.contains(named + QStringLiteral(": not hexadecimal")))
            << named.toStdString() << ": " << refusal.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

// Every block of bytes a state holds, given as whole hexadecimal pairs that
// its reader would not take whole, or one digit short of a pair, is named
// by the check made before the recall; the same blocks of whole records
// are the controls.
TEST_F(StateRecall, EveryBlockItsReaderWouldNotTakeIsNamedBeforeTheRecall)
{
    const QByteArray laid = "[Network analyzer]\r\nSaveType=3\r\n[RangeView0]\r\n"
                            "RangeDataVersion=2\r\n[RangeView0Measurement0]\r\nTraceCount=1\r\n"
                            "[RangeView0Measurement0MemoryTrace0]\r\nTracePointVersion=2\r\n";
    const QString zeros47 = QStringLiteral("00").repeated(47);
    const QString zeros15 = QStringLiteral("00").repeated(15);
    struct TCase {
        const char *Section, *Key;
        QString Given;
        const char *Named; // empty for a block that reads whole
    };
    const TCase cases[] = {
        {"Network analyzer", "CalibrationData", QStringLiteral("0011"),
         "a calibration cut short or damaged"},
        {"RangeView0", "CalData", QStringLiteral("0011"), "a calibration cut short or damaged"},
        {"RangeView0", "CalData", QStringLiteral("001"), "an odd count of hexadecimal digits (3)"},
        {"RangeView0", "PowerAdjust", QStringLiteral("0011"),
         "a power correction table cut short or damaged"},
        {"RangeView0", "RangeData", zeros47, "the point data cut short or damaged"},
        {"RangeView0", "RangeData", zeros47 + QStringLiteral("00"), ""},
        {"RangeView0Measurement0MemoryTrace0", "RawData", zeros15,
         "the memory's data cut short or damaged"},
        {"RangeView0Measurement0MemoryTrace0", "RawData", zeros15 + QStringLiteral("00"), ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Given.toStdString());
        TFastIni state(QString{});
        state.Load(laid);
        state.WriteString(QLatin1String(c.Section), QLatin1String(c.Key), c.Given);
        const QString refusal = TMainFrm::StateRefusal(state);
        const QString named =
            *c.Named == '\0'
                ? QString()
                : QStringLiteral("a block that cannot be read: [%1] %2: %3")
                      .arg(QLatin1String(c.Section), QLatin1String(c.Key), QLatin1String(c.Named));
        EXPECT_EQ(refusal.toStdString(), named.toStdString());
    }
}

// The State page's recall of such a state shows the refusal in an error
// box, and the program stays as it was.
TEST_F(StateRecall, TheStatePageShowsTheRefusalInAnErrorBox)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_TRUE(PumpUntil([this] { return Form->IsCloseAllowed(); }, 5000));
    Form->show();
    TRange &range = *Form->GetView(0)->GetRange();
    range.SetStartFrequency(200);
    StateRecallPut(Home + QStringLiteral("State/unread.cfg"),
                   "[Network analyzer]\r\n[RangeView0Range]\r\nMinFrequency=500\r\n"
                   "CommonIFBW=1OO\r\n");
    TStateScript states(Form, QStringLiteral(VORM_PICTURE_DIR));
    QStringList listed;
    Boxes.clear();
    ASSERT_TRUE(states.Recall(TStatePath::StatePage, QString(), listed,
                              QStringLiteral("StateRecallRefused.png"), QStringLiteral("unread")))
        << states.Failed();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Icon, miError);
    EXPECT_TRUE(Boxes[0].Text.endsWith(
        QStringLiteral("/unread.cfg: a state value that is not a number: [RangeView0Range] "
                       "CommonIFBW=1OO")))
        << Boxes[0].Text.toStdString();
    EXPECT_EQ(range.MinFrequency, 200);
    EXPECT_EQ(range.CommonIFBW, 10000);
}

// A state stored with a one-port calibration, whose calibration block is
// still whole hexadecimal but no longer the calibration (two digits
// changed, a cut at an even count of digits, in the records or in the
// trailer the reader skips) or is one digit short: the recall is refused
// naming the file, the section and the key, and the calibration in force
// stays with everything else. The intact state is the control; the
// correction switch says 1 only while a calibration is in force.
TEST_F(StateRecall, ADamagedCalibrationBlockRefusesTheStateAndTheCalibrationStays)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    client.Send(":SENS1:SWE:POIN 21;:MMEM:STOR:STYP CST\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    client.Send(OnePortCalibration(21));
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string query = ":SENS1:CORR:STAT?;:SENS1:CORR:TYPE1?;:SENS1:FREQ:STAR?\n";
    const std::string calibrated = client.Query(query);
    ASSERT_EQ(calibrated.substr(0, 2), "1;") << calibrated;
    ASSERT_EQ(calibrated.find("NONE"), std::string::npos) << calibrated;
    client.Send(":MMEM:STOR 'cal'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const QByteArray good = StateRecallBytes(Home + QStringLiteral("State/cal.cfg"));

    // The program before each recall: the same calibration on another grid.
    client.Send(":SENS1:FREQ:STAR 2e8\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    ASSERT_TRUE(WaitForSweeps(2));
    const std::string before = client.Query(query);
    ASSERT_NE(before, calibrated);
    const QByteArray snapshot = Snapshot(client);

    const QByteArray key = "\r\nCalData=";
    const qsizetype begin = good.indexOf(key) + key.size();
    ASSERT_GT(begin, key.size()) << good.toStdString();
    const qsizetype length = good.indexOf("\r\n", begin) - begin;
    ASSERT_GT(length, 200);
    // Two digits of a point record, each given as another digit.
    QByteArray changed = good;
    const qsizetype middle = begin + length / 2 / 2 * 2;
    for (qsizetype at : {middle, middle + 1})
        changed[at] = changed[at] == '0' ? '1' : '0';
    QByteArray oneShort = good;
    oneShort.remove(middle, 1);
    const std::string named = "-200,\"Execution error;State/bad.cfg: a block that cannot be "
                              "read: [RangeView0] CalData: ";

    struct TCase {
        const char *Name;
        QByteArray Bytes;
        std::string Error; // the whole answer, or how it begins
    };
    const TCase cases[] = {
        {"two digits changed", changed, named + "a calibration cut short or damaged\"\n"},
        {"one digit short", oneShort,
         named + "an odd count of hexadecimal digits (" + std::to_string(length - 1) + ")\"\n"},
        {"cut in the records", good.left(middle), "-200,\"Execution error;State/bad.cfg: "},
        // The trailer is the block's last 16 digits.
        {"cut in the trailer", good.left(begin + length - 8),
         "-200,\"Execution error;State/bad.cfg: "},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        StateRecallPut(Home + QStringLiteral("State/bad.cfg"), c.Bytes);
        client.Send(":MMEM:LOAD 'bad'\n");
        const std::string error = client.Query("SYST:ERR?\n");
        EXPECT_EQ(error.substr(0, c.Error.size()), c.Error) << error;
        EXPECT_EQ(client.Query("*ESR?\n"), "16\n");
        EXPECT_EQ(client.Query(query), before);
        EXPECT_EQ(Snapshot(client), snapshot);
    }

    // The intact state recalls with its calibration; cleared, the channel
    // measures raw and the switch says so.
    StateRecallPut(Home + QStringLiteral("State/bad.cfg"), good);
    client.Send(":MMEM:LOAD 'bad'\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    ASSERT_TRUE(WaitForSweeps(2));
    EXPECT_EQ(client.Query(query), calibrated);
    EXPECT_EQ(Snapshot(client), good);
    client.Send(":SENS1:CORR:CLE\n");
    EXPECT_EQ(client.Query(":SENS1:CORR:STAT?;:SENS1:CORR:TYPE1?\n"), "0;NONE,1,1\n");
}

// A state the program stored with its calibration and a memory: with blank
// lines or blanks after its last line (as an editor leaves them) it recalls
// whole; with text after that line it is refused saying so, with the line,
// not as cut short; with its calibration or the memory's data given empty
// (which the program never writes) it is refused as a block that cannot be
// read, as an empty number is. A refusal changes nothing.
TEST_F(StateRecall, TextAfterTheLastLineAndEmptyBlocksRefuseTheState)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    client.Send(":SENS1:SWE:POIN 21;:MMEM:STOR:STYP CST\n");
    client.Send(OnePortCalibration(21));
    ASSERT_TRUE(WaitForSweeps());
    client.Send(":CALC1:MATH:MEM\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const std::string query = ":SENS1:CORR:STAT?;:SENS1:CORR:TYPE1?;:SENS1:FREQ:STAR?\n";
    const std::string calibrated = client.Query(query);
    ASSERT_EQ(calibrated.substr(0, 2), "1;") << calibrated;
    client.Send(":MMEM:STOR 'good'\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const QByteArray good = StateRecallBytes(Home + QStringLiteral("State/good.cfg"));
    ASSERT_TRUE(good.endsWith("\r\n; End of file\r\n")) << good.toStdString();

    client.Send(":SENS1:CORR:CLE;:SENS1:FREQ:STAR 2e8\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    ASSERT_TRUE(WaitForSweeps(2));
    const std::string before = client.Query(query);
    ASSERT_NE(before, calibrated);
    const QByteArray snapshot = Snapshot(client);

    // The state with the block of key given empty, and the section it is in.
    const auto emptied = [&good](const QByteArray &key, QByteArray &section) {
        const qsizetype at = good.indexOf("\r\n" + key + "=");
        if (at < 0)
            return QByteArray();
        const qsizetype open = good.lastIndexOf("\r\n[", at) + 3;
        section = good.mid(open, good.indexOf(']', open) - open);
        const qsizetype value = at + key.size() + 3;
        return QByteArray(good).remove(value, good.indexOf("\r\n", value) - value);
    };
    QByteArray calSection, memorySection;
    const QByteArray noCalibration = emptied("CalData", calSection);
    const QByteArray noMemory = emptied("RawData", memorySection);
    ASSERT_FALSE(noCalibration.isEmpty() || noMemory.isEmpty()) << good.toStdString();
    const std::string after = "text after the line that ends the file";
    const struct {
        QByteArray Bytes;
        std::string Refusal;
    } refused[] = {
        {good + "\r\nCommonIFBW=100\r\n",
         "line " + std::to_string(good.count('\n') + 2) + ": " + after},
        {good + "[Extra]", "line " + std::to_string(good.count('\n') + 1) + ": " + after},
        {good + "; End of file\r\n", "line " + std::to_string(good.count('\n') + 1) + ": " + after},
        {noCalibration, "a block that cannot be read: [" + calSection.toStdString() +
                            "] CalData: a calibration that is empty"},
        {noMemory, "a block that cannot be read: [" + memorySection.toStdString() +
                       "] RawData: the memory's data that is empty"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.Refusal);
        StateRecallPut(Home + QStringLiteral("State/bad.cfg"), r.Bytes);
        client.Send(":MMEM:LOAD 'bad'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-200,\"Execution error;State/bad.cfg: " + r.Refusal + "\"\n");
        EXPECT_EQ(client.Query(query), before);
        EXPECT_EQ(Snapshot(client), snapshot);
    }

    // The controls: blank lines, or blanks, after the last line.
    for (const QByteArray &bytes :
         {good + "\r\n\r\n", good + " \t\r\n  ", good.chopped(2) + " \n"}) {
        StateRecallPut(Home + QStringLiteral("State/bad.cfg"), bytes);
        client.Send(":MMEM:LOAD 'bad'\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_EQ(client.Query(query), calibrated);
    }
}

// A network in the home's top folder, beside a twin of its name in the
// fixture folder, given by every shape of name that means it: it is named
// "./<file>", so that the store, the recall, the next start and a client
// sending the answered name back all read the top folder's file. A name
// with a sub-folder and a bare name (the fixture folder's file) are the
// controls.
TEST_F(StateRecall, ANetworkInTheHomesTopFolderIsNamedSoThatItReadsBack)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    for (const char *file : {"x.s2p", "x2.s2p", "x3.s2p", "x4.s2p", "sub/y.s2p"}) {
        StateRecallPut(Home + QLatin1String(file), MatchedNetwork(0.3));
        StateRecallPut(Home + QStringLiteral("FixtureSim/") + QLatin1String(file),
                       MatchedNetwork(0.9));
    }
    StateRecallPut(Home + QStringLiteral("solo.s2p"), MatchedNetwork(0.3));
    struct TCase {
        std::string Given, Named;
        double Gain;
    };
    const TCase cases[] = {
        {"./x", "./x.s2p", 0.3},
        {"sub/../x2", "./x2.s2p", 0.3},
        {"FixtureSim/../x3", "./x3.s2p", 0.3},
        {(Home + QStringLiteral("x4")).toStdString(), "./x4.s2p", 0.3},
        {"./solo.s2p", "./solo.s2p", 0.3},
        {"sub/y", "sub/y.s2p", 0.3},
        {"x", "x.s2p", 0.9},
    };
    const std::string named = ":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?\n";
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Given);
        client.Send(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"" + c.Given + "\"\n");
        ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_NEAR(NetworkGain(Form, true, 0), c.Gain, 1e-9);
        EXPECT_EQ(client.Query(named), c.Named + "\n");
        client.Send(":MMEM:STOR:STAT \"n\";:SYST:PRES\n");
        ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_TRUE(StateRecallBytes(Home + QStringLiteral("State/n.cfg"))
                        .contains("\r\nDeembFile0=" + QByteArray::fromStdString(c.Named) + "\r\n"));
        ASSERT_EQ(NetworkGain(Form, true, 0), -1);
        client.Send(":MMEM:LOAD:STAT \"n\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_NEAR(NetworkGain(Form, true, 0), c.Gain, 1e-9);
        EXPECT_EQ(client.Query(named), c.Named + "\n");
        // The answered name, sent back, loads the same file.
        client.Send(":SYST:PRES;:CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"" + c.Named + "\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
        EXPECT_NEAR(NetworkGain(Form, true, 0), c.Gain, 1e-9);
    }

    // The next start reads the last state's top-folder network.
    client.Send(":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"./x\"\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    client.Close();
    StartAgain();
    ASSERT_TRUE(WaitForSweeps());
    EXPECT_NEAR(NetworkGain(Form, true, 0), 0.3, 1e-9);
    EXPECT_EQ(Form->GetView(0)->GetRange()->DeembFile[0], QStringLiteral("./x.s2p"));
}

// A network name, a state name or a title holding a control character
// (an escape, a carriage return, a byte 1), each beside the file of the
// name with a blank in its place, is refused as it is given, and nothing
// changes: a store could not keep it, nor an answer give it back on its one
// line. A tab is taken and comes back; a plain name is the control.
TEST_F(StateRecall, NamesAndTitlesWithControlCharactersAreRefusedAsTheyAreGiven)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const std::string user = ":CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL";
    const std::string title = ":DISP:WIND1:TITL:DATA";
    StateRecallPut(Home + QStringLiteral("FixtureSim/plain.s2p"), MatchedNetwork(0.5));
    StateRecallPut(Home + QStringLiteral("FixtureSim/t\tb.s2p"), MatchedNetwork(0.7));
    client.Send(user + " \"plain\";" + title + " \"Plain\"\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    for (const std::string control : {"\x1B", "\r", "\x01"}) {
        const std::string name = "g" + control + "h";
        SCOPED_TRACE(int(control[0]));
        StateRecallPut(Home + QStringLiteral("FixtureSim/") + QString::fromStdString(name) +
                           QStringLiteral(".s2p"),
                       MatchedNetwork(0.3));
        StateRecallPut(Home + QStringLiteral("FixtureSim/g h.s2p"), MatchedNetwork(0.9));
        client.Send(user + " \"" + name + "\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-256,\"File name not found;g h: not a file name\"\n");
        client.Send(title + " \"" + name + "\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-224,\"Illegal parameter value;a title that holds a control character\"\n");
        client.Send(":MMEM:STOR:STAT \"" + name + "\"\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"),
                  "-256,\"File name not found;g h: not a file name\"\n");
        EXPECT_EQ(client.Query(user + "?\n"), "plain.s2p\n");
        EXPECT_EQ(client.Query(title + "?\n"), "Plain\n");
        EXPECT_NEAR(NetworkGain(Form, true, 0), 0.5, 1e-9);
        EXPECT_EQ(QDir(Home + QStringLiteral("State")).entryList(QDir::Files), QStringList());
    }

    // A tab is text: taken, stored, recalled and answered as given.
    client.Send(user + " \"t\tb\";" + title + " \"T\tb\";:MMEM:STOR:STAT \"tab\";:SYST:PRES\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    client.Send(":MMEM:LOAD:STAT \"tab\"\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_EQ(client.Query(user + "?\n"), "t\tb.s2p\n");
    EXPECT_EQ(client.Query(title + "?\n"), "T\tb\n");
    EXPECT_NEAR(NetworkGain(Form, true, 0), 0.7, 1e-9);
}

namespace
{

// The calibration block of channel 1 in a stored state.
QByteArray CalDataOf(const QByteArray &state)
{
    const QByteArray key = "\r\nCalData=";
    const qsizetype begin = state.indexOf(key);
    if (begin < 0)
        return {};
    return state.mid(begin + key.size(), state.indexOf("\r\n", begin + 2) - begin - key.size());
}

// The calibrations' clock reads the given time while the guard lives.
struct TCalibrationClock {
    explicit TCalibrationClock(QTime time) { Set(time); }
    ~TCalibrationClock()
    {
        TCalibr::Clock = [] { return QDateTime::currentDateTime(); };
    }
    TCalibrationClock(const TCalibrationClock &) = delete;
    TCalibrationClock &operator=(const TCalibrationClock &) = delete;
    static void Set(QTime time)
    {
        TCalibr::Clock = [time] { return QDateTime(QDate(2026, 5, 6), time); };
    }
};

} // namespace

// A calibration made at 09:29 stays as it was, its date included, while
// at 09:47 a standard is measured and left unsaved, an Apply is refused
// for want of the other standards, and the collection is cleared: a state
// stored after each holds its block byte for byte. A calibration applied
// at 09:47 is dated so (the control).
TEST_F(StateRecall, MeasuringAStandardLeavesTheCalibrationInForceAsItWas)
{
    ASSERT_TRUE(WaitForSweeps());
    TLoopbackClient client(Port);
    ASSERT_TRUE(client.Connected);
    const std::string noError = "0,\"No error\"\n";
    const TCalibrationClock clock(QTime(9, 29));
    client.Send(":SENS1:SWE:POIN 21;:MMEM:STOR:STYP CST\n");
    client.Send(OnePortCalibration(21));
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    const TCalibr &cal = *Form->GetView(0)->GetCalibration();
    ASSERT_EQ(cal.DateText, QStringLiteral("06/05/2026 09:29"));
    const QByteArray first = CalDataOf(Snapshot(client));
    ASSERT_TRUE(first.startsWith(QByteArray("06/05/2026 09:29").toHex().toUpper()))
        << first.left(40).constData();

    TCalibrationClock::Set(QTime(9, 47));
    client.Send(":SENS1:CORR:COLL:METH:SOLT1 1;:SENS1:CORR:COLL:OPEN 1\n");
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    ASSERT_TRUE(cal.IsStandardMeasured(2, 0));
    EXPECT_EQ(CalDataOf(Snapshot(client)), first);
    EXPECT_EQ(cal.DateText, QStringLiteral("06/05/2026 09:29"));
    client.Send(":SENS1:CORR:COLL:SAVE\n");
    EXPECT_NE(client.Query("SYST:ERR?\n"), noError);
    EXPECT_EQ(CalDataOf(Snapshot(client)), first);
    client.Send(":SENS1:CORR:COLL:CLE\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_EQ(CalDataOf(Snapshot(client)), first);
    EXPECT_EQ(client.Query(":SENS1:CORR:TYPE1?\n").substr(0, 4), "SOLT");

    client.Send(OnePortCalibration(21));
    ASSERT_EQ(client.Query("SYST:ERR?\n"), noError);
    EXPECT_TRUE(
        CalDataOf(Snapshot(client)).startsWith(QByteArray("06/05/2026 09:47").toHex().toUpper()));
}
