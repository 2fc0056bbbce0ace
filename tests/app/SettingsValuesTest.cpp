// The settings file "System/Setup.dat" as a user edits it by hand, with the
// program ended by its remote command: a value that is no number is named
// at the start with the file, section and key, the program runs on with
// that setting's default, and the file as laid is kept aside once, never a
// copy more for the same text run after run.

#include "FreePort.h"
#include "LoopbackClient.h"
#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

namespace
{

QByteArray SetupFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

void LaySetupFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A key of the settings file with a readable value other than its default,
// in a form the user may write, and the line the program writes for it.
struct TSetupKey {
    const char *Section, *Key, *Readable, *Written;
};

const TSetupKey SetupKeys[] = {
    {"RemoteUSB", "RemoteUSBServerPort", "3316", "RemoteUSBServerPort=3316"},
    {"GPIBSetup", "GPIBEnabled", "1", "GPIBEnabled=1"},
    {"GPIBSetup", "SocketPort", "5026", "SocketPort=5026"},
    {"GPIBSetup", "SocketMaxClients", "3", "SocketMaxClients=3"},
    {"ViewProperties", "GridColor", "$102030", "GridColor=1056816"},
    {"ViewProperties", "DataWidth", "1,5", "DataWidth=1.5"},
    {"Integrator", "VisaTimeout", "4321", "VisaTimeout=4321"},
    {"Power Meter", "GpibAddress", "9", "GpibAddress=9"},
};

// The settings file with the demo switch and every key above, a key given
// in damaged by the text there instead of its readable value.
QByteArray SetupFileWith(const std::map<std::string, QByteArray> &damaged)
{
    QByteArray bytes = "[Common]\r\nDemoMode=1\r\n";
    QByteArray section;
    for (const TSetupKey &k : SetupKeys) {
        if (section != k.Section) {
            section = k.Section;
            bytes += "[" + section + "]\r\n";
        }
        const auto it = damaged.find(k.Key);
        bytes += QByteArray(k.Key) + "=" +
                 (it == damaged.end() ? QByteArray(k.Readable) : it->second) + "\r\n";
    }
    return bytes;
}

// The line of the log that names the key's text, or empty.
QString SetupLineNaming(const QString &log, const QString &named)
{
    const qsizetype at = log.indexOf(named);
    if (at < 0)
        return QString();
    const qsizetype begin = log.lastIndexOf(QLatin1Char('\n'), at) + 1;
    return log.mid(begin, log.indexOf(QLatin1Char('\n'), at) - begin);
}

} // namespace

// Each reader of the settings file, a value of the user's that is no number
// (an integer, a boolean, a colour, a width), one at a time and all at
// once. Two runs each, the same file laid before each (the user has not
// mended it): every such key is named once per run, before the window is
// shown, with the file, its section and its text; the grid colour answers
// its default; the end writes no other number for it (the default is not
// written) and every readable value as it was read; and after both runs
// the file as laid is kept beside it in one copy. The intact file, readable
// in every form the program accepts, is the control: nothing named, no
// copy.
TEST(SettingsFile, ASettingThatIsNoNumberIsNamedTakesItsDefaultAndIsKeptAsideOnce)
{
    struct TCase {
        const char *Name;
        std::map<std::string, QByteArray> Damaged;
    };
    const TCase cases[] = {
        {"intact", {}},
        {"a bridge port", {{"RemoteUSBServerPort", "33l6"}}},
        {"a server switch", {{"GPIBEnabled", "on"}}},
        {"the server's port", {{"SocketPort", "5O25"}}},
        {"a colour", {{"GridColor", "#102030"}}},
        {"a line width", {{"DataWidth", "1.5 px"}}},
        {"an integrator timeout", {{"VisaTimeout", "432l"}}},
        {"a power meter address", {{"GpibAddress", "O9"}}},
        {"all of them",
         {{"RemoteUSBServerPort", "33l6"},
          {"GPIBEnabled", "on"},
          {"SocketPort", "5O25"},
          {"GridColor", "#102030"},
          {"DataWidth", "nan"},
          {"VisaTimeout", "432l"},
          {"GpibAddress", "O9"}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString path = data.path() + QStringLiteral("/VORM/System/Setup.dat");
        const QString copy = path + QStringLiteral(".not-read");
        const QByteArray laid = SetupFileWith(c.Damaged);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            LaySetupFile(path, laid);
            GiveToOrdinaryUser(data.path());
            const std::uint16_t port = FreePort();
            TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                                    OrdinaryUserSetup());
            ASSERT_TRUE(program.Started);
            ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
            {
                TLoopbackClient client(port);
                client.WaitMs = 60000;
                ASSERT_TRUE(client.Connected);
                EXPECT_EQ(client.Query("DISP:COL:GRAT?\n"),
                          c.Damaged.count("GridColor") ? "63,63,63\n" : "48,32,16\n");
                EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
                client.Send("SYST:TERM\n");
            }
            ASSERT_EQ(program.Exit(60), 0) << program.Log.toStdString();
            const QString &log = program.Log;
            if (c.Damaged.empty()) {
                EXPECT_FALSE(log.contains(QStringLiteral("could not read"))) << log.toStdString();
            }
            for (const TSetupKey &k : SetupKeys) {
                const auto it = c.Damaged.find(k.Key);
                if (it == c.Damaged.end())
                    continue;
                SCOPED_TRACE(k.Key);
                const QString named = QStringLiteral("could not read \"%1\" (a setting that is not "
                                                     "a number: [%2] %3=%4)")
                                          .arg(path, QLatin1String(k.Section), QLatin1String(k.Key),
                                               QString::fromUtf8(it->second));
                EXPECT_EQ(log.count(named), 1) << log.toStdString();
                EXPECT_LT(log.indexOf(named), log.indexOf(QStringLiteral("connected")))
                    << log.toStdString();
                EXPECT_TRUE(SetupLineNaming(log, named).contains(QLatin1Char('"') + copy + '"'))
                    << log.toStdString();
            }
            // The end wrote the file: the default of a damaged key is not
            // written, every readable value is, as it was read.
            const QByteArray written = SetupFileBytes(path);
            for (const TSetupKey &k : SetupKeys) {
                if (c.Damaged.count(k.Key)) {
                    EXPECT_FALSE(written.contains("\n" + QByteArray(k.Key) + "="))
                        << k.Key << "\n"
                        << written.toStdString();
                } else {
                    EXPECT_TRUE(written.contains("\n" + QByteArray(k.Written) + "\r\n"))
                        << k.Written << "\n"
                        << written.toStdString();
                }
            }
        }
        const QStringList copies = QDir(QFileInfo(path).path())
                                       .entryList({QStringLiteral("*.not-read*")},
                                                  QDir::AllEntries | QDir::Hidden, QDir::Name);
        if (c.Damaged.empty()) {
            EXPECT_EQ(copies, QStringList{});
        } else {
            EXPECT_EQ(copies, QStringList{QStringLiteral("Setup.dat.not-read")});
            EXPECT_EQ(SetupFileBytes(copy), laid);
        }
    }
}

// The settings file and the cable list as the user lays them out: comments
// and keys at their defaults ("AutoSave=1", "Count=14"). Two runs that
// change nothing leave both byte for byte, with nothing beside them; a run
// that changes a setting and the cable list writes each in the program's
// form and keeps it as laid beside it, once, however many runs follow.
TEST(SettingsFile, FilesAsLaidStayThroughRunsThatChangeNothing)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString system = data.path() + QStringLiteral("/VORM/System/");
    const QString setup = system + QStringLiteral("Setup.dat");
    const QString cables = system + QStringLiteral("Cables.dat");
    QDir().mkpath(data.path() + QStringLiteral("/VORM/Cable"));
    LaySetupFile(data.path() + QStringLiteral("/VORM/Cable/lab.cbl"),
                 "[CableList]\r\nCount=2\r\n[Cable1]\r\nType=Lab\r\nLoss=0.5\r\n"
                 "[Cable2]\r\nType=Bench\r\nLoss=0.25\r\n");
    const auto run = [&data](const std::string &command) {
        GiveToOrdinaryUser(data.path());
        const std::uint16_t port = FreePort();
        TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                                OrdinaryUserSetup());
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        {
            TLoopbackClient client(port);
            client.WaitMs = 60000;
            ASSERT_TRUE(client.Connected);
            if (!command.empty())
                client.Send(command);
            EXPECT_EQ(client.Query("SYST:ERR?\n"), "0,\"No error\"\n");
            client.Send("SYST:TERM\n");
        }
        ASSERT_EQ(program.Exit(60), 0) << program.Log.toStdString();
    };
    const auto copies = [&system] {
        return QDir(system).entryList({QStringLiteral("*.not-read*")},
                                      QDir::AllEntries | QDir::Hidden, QDir::Name);
    };
    // The program's own form of the settings, as a first run leaves it.
    run("");
    QByteArray laidSetup = SetupFileBytes(setup);
    ASSERT_TRUE(laidSetup.contains("[Common]\r\n")) << laidSetup.toStdString();
    ASSERT_FALSE(laidSetup.contains("AutoSave=")) << laidSetup.toStdString();
    laidSetup.replace("[Common]\r\n", "[Common]\r\n; wide traces\r\nAutoSave=1\r\n");
    laidSetup.insert(laidSetup.startsWith("\xEF\xBB\xBF") ? 3 : 0, "; my analyser settings\r\n");
    const QByteArray laidCables = "; lab cable\r\n[CableList]\r\nCount=14\r\n";
    LaySetupFile(setup, laidSetup);
    LaySetupFile(cables, laidCables);

    for (int plain = 1; plain <= 2; ++plain) {
        SCOPED_TRACE(plain);
        run("");
        EXPECT_EQ(SetupFileBytes(setup), laidSetup);
        EXPECT_EQ(SetupFileBytes(cables), laidCables);
        EXPECT_EQ(copies(), QStringList{});
    }

    const QStringList kept = {QStringLiteral("Cables.dat.not-read"),
                              QStringLiteral("Setup.dat.not-read")};
    run("DISP:COL:GRAT 48,32,17;:MMEM:LOAD:CBL 'lab'\n");
    EXPECT_FALSE(SetupFileBytes(setup).contains("; my analyser settings"));
    EXPECT_TRUE(SetupFileBytes(cables).contains("Type=Lab"));
    EXPECT_EQ(copies(), kept);
    EXPECT_EQ(SetupFileBytes(setup + QStringLiteral(".not-read")), laidSetup);
    EXPECT_EQ(SetupFileBytes(cables + QStringLiteral(".not-read")), laidCables);
    const QByteArray changedSetup = SetupFileBytes(setup);
    run("");
    EXPECT_EQ(SetupFileBytes(setup), changedSetup);
    EXPECT_EQ(copies(), kept);
}
