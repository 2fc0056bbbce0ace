// The shared status model and the server's settings.

#include "Gpib.h"
#include "ScpiFixture.h"

#include "Exceptions.h"
#include "FastIni.h"
#include "ProgramGlobals.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// A host whose traces fail their tests as a test says.
class TTestHost : public TFakeHost
{
public:
    using TFakeHost::TFakeHost;
    // Both indexes count from 0 and are not checked, so a host for this class may have at most
    // eight channels of eight traces.
    bool LimitFailed(int c, int t) const override { return Limit[c][t]; }
    bool RippleFailed(int c, int t) const override { return Ripple[c][t]; }
    bool Limit[8][8] = {};
    bool Ripple[8][8] = {};
};

// Restores the program's command line after a test changed it.
struct TCommandLine {
    // The old command line is saved in the initializer list, before the body overwrites it. The
    // destructor puts it back even when an assertion leaves the test early.
    explicit TCommandLine(const QStringList &arguments) : FSaved(ProgramCommandLine)
    {
        ProgramCommandLine = arguments;
    }
    ~TCommandLine() { ProgramCommandLine = FSaved; }
    QStringList FSaved;
};
} // namespace

TEST(Registers, TransitionFiltersAndSummary)
{
    TSCPIRegisters r;
    // Collects each summary callback in order, so the comparisons below also show when none was
    // made: a latched event that is not enabled makes no call.
    std::vector<bool> summaries;
    r.Init([&](bool on) { summaries.push_back(on); });
    EXPECT_EQ(r.PositiveFilter(), 0xFFFF);
    r.SetCondition(0x10); // rising through the positive filter
    EXPECT_EQ(r.Event(), 0x10);
    EXPECT_TRUE(summaries.empty()); // enable 0
    // Enabling a bit whose event is already latched raises the summary at once, without a new
    // edge.
    r.SetEnable(0x10);
    EXPECT_EQ(summaries, std::vector<bool>({true}));
    r.SetEvent(0);
    EXPECT_EQ(summaries, std::vector<bool>({true, false}));

    // Only falling edges latch: the start of measuring does not, its end does.
    r.SetPositiveFilter(0);
    // With the positive filter at 0 and the negative one at 0x10, the fall from 0x10 to 0 latches
    // the event and the later rise does not. The enable is still 0x10, so the latch and its
    // clearing add one more true and false.
    r.SetNegativeFilter(0x10);
    r.SetCondition(0);
    EXPECT_EQ(r.Event(), 0x10);
    r.SetEvent(0);
    r.SetCondition(0x10);
    EXPECT_EQ(r.Event(), 0);
    EXPECT_EQ(summaries, std::vector<bool>({true, false, true, false}));
}

TEST(Gpib, OperationFollowsTheScannerIntoEveryStatusByte)
{
    TFakeHost host;
    TFakeClient c1, c2;
    TDeviceFunctions a(c1, host), b(c2, host);
    TGPIB gpib;
    gpib.SetHost(&host);
    // There is no register before CreateStatusRegisters(), so callers have to expect a null
    // pointer until then.
    EXPECT_EQ(gpib.OperationRegister(), nullptr);
    gpib.AddConnection(&a);
    gpib.AddConnection(&b);
    gpib.CreateStatusRegisters();
    gpib.PresetStatus();
    // Has to follow PresetStatus(), which sets the enable back to 0. Only 0x10 is enabled, so the
    // first update, which sets 0x20, does not reach the status bytes.
    gpib.OperationRegister()->SetEnable(0x10);
    gpib.UpdateOperationCondition(1);
    EXPECT_EQ(gpib.OperationRegister()->Condition(), 0x20);
    EXPECT_EQ(a.StatusByte() & 0x80, 0);
    gpib.UpdateOperationCondition(2);
    EXPECT_EQ(gpib.OperationRegister()->Condition(), 0x10);
    // The condition shows only the present state, 0x10, while the event register keeps both rising
    // edges: 0x20 | 0x10 = 0x30.
    EXPECT_EQ(gpib.OperationRegister()->Event(), 0x30);
    EXPECT_EQ(a.StatusByte() & 0x80, 0x80);
    EXPECT_EQ(b.StatusByte() & 0x80, 0x80);
    // Events are shared: clearing them clears every client's summary bit.
    gpib.ClearStatusEvents();
    EXPECT_EQ(a.StatusByte() & 0x80, 0);
    EXPECT_EQ(b.StatusByte() & 0x80, 0);
    // A preset keeps events and conditions.
    gpib.OperationRegister()->SetNegativeFilter(0x30);
    gpib.UpdateOperationCondition(0);
    gpib.PresetStatus();
    EXPECT_EQ(gpib.OperationRegister()->Enable(), 0);
    EXPECT_EQ(gpib.OperationRegister()->NegativeFilter(), 0);
    EXPECT_EQ(gpib.OperationRegister()->Event(), 0x10);
    gpib.RemoveConnection(&a);
    gpib.RemoveConnection(&b);
}

TEST(Gpib, LimitFailuresClimbTheTree)
{
    TTestHost host({1, 2, 1, 1, 3});
    TFakeClient client;
    TDeviceFunctions connection(client, host);
    TGPIB gpib;
    gpib.SetHost(&host);
    gpib.AddConnection(&connection);
    gpib.CreateStatusRegisters();
    host.Limit[1][0] = true;  // channel 2 trace 1 fails, trace 2 passes
    host.Limit[4][0] = true;  // channel 5 is never evaluated
    host.Ripple[0][0] = true; // channel 1 trace 1 fails its ripple test
    gpib.UpdateLimitConditions();
    // Trace 1 sits at bit 1, so its failure reads 0x02. The indexes passed to the register
    // functions count from 0: LimitChannelRegister(1) is channel 2.
    EXPECT_EQ(gpib.LimitChannelRegister(1)->Condition(), 0x02);
    EXPECT_EQ(gpib.LimitChannelRegister(4)->Condition(), 0);
    EXPECT_EQ(gpib.RippleChannelRegister(0)->Condition(), 0x02);
    // A failure climbs only as far as the enables let it. Each SetEnable below opens one level,
    // and the event latched there moves up at once: 0x02 in the channel becomes 0x04 for channel
    // 2, then 0x400, and at last bit 0x08 of the status byte.
    EXPECT_EQ(gpib.QuestionableLimitRegister()->Condition(), 0);
    gpib.LimitChannelRegister(1)->SetEnable(0x02);
    EXPECT_EQ(gpib.QuestionableLimitRegister()->Condition(), 0x04);
    gpib.QuestionableLimitRegister()->SetEnable(0x04);
    EXPECT_EQ(gpib.QuestionableRegister()->Condition(), 0x400);
    EXPECT_EQ(connection.StatusByte() & 0x08, 0);
    gpib.QuestionableRegister()->SetEnable(0x400);
    EXPECT_EQ(connection.StatusByte() & 0x08, 0x08);
    gpib.RippleChannelRegister(0)->SetEnable(0x02);
    gpib.QuestionableRippleRegister()->SetEnable(0x02);
    // Limit and ripple have separate bits in the questionable register: 0x400 | 0x200 = 0x600.
    EXPECT_EQ(gpib.QuestionableRegister()->Condition(), 0x600);

    // Caught by hand because the code of the exception matters too. ADD_FAILURE is reached only
    // when nothing was thrown.
    try {
        gpib.LimitChannelRegister(14);
        ADD_FAILURE();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Code(), 201);
    }
    gpib.RemoveConnection(&connection);
}

TEST(Gpib, SettingsAndCommandLine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Setup.dat"));
    // Clears before loading, so that keys of an earlier case do not survive into the next one.
    auto write = [&](const QByteArray &text) {
        TFastIni out(file);
        out.Clear();
        out.Load(text);
        out.UpdateFile();
    };
    // The rows that end up enabled use these two free ports. The fixed numbers 5000 and 5025
    // appear only where the server stays off, so the test does not depend on them being free.
    const QString p1 = QString::number(FreePort()), p2 = QString::number(FreePort());
    struct Case {
        QByteArray file; // empty: no file
        QStringList arguments;
        bool enabled;
        int port;
    };
    // The command line wins over the file in both directions, but DisableSocket leaves the file's
    // port in place. A port such as 70000 or -5 makes the whole switch ineffective: the server
    // stays off at 5025. In the file, 0 and 99999 also fall back to 5025.
    const Case cases[] = {
        {{}, {}, false, 5025},
        {{}, {"vorm", "EnableSocket:" + p1}, true, p1.toInt()},
        {{}, {"vorm", "EnableSocket:70000"}, false, 5025},
        {{}, {"vorm", "EnableSocket:-5"}, false, 5025},
        {"[GPIBSetup]\nGPIBEnabled=1\nSocketPort=" + p2.toUtf8() + "\n", {}, true, p2.toInt()},
        {"[GPIBSetup]\nGPIBEnabled=1\nSocketPort=5000\n", {"vorm", "DisableSocket"}, false, 5000},
        {"[GPIBSetup]\nGPIBEnabled=0\nSocketPort=5000\n",
         {"vorm", "EnableSocket:" + p1},
         true,
         p1.toInt()},
        {"[GPIBSetup]\nSocketPort=99999\n", {}, false, 5025},
        {"[GPIBSetup]\nSocketPort=0\n", {}, false, 5025},
    };
    TFakeHost host;
    for (const Case &c : cases) {
        QFile::remove(file);
        if (!c.file.isEmpty())
            write(c.file);
        // Declared before the TGPIB, so it is destroyed after it and the case's command line holds
        // for the object's whole life.
        TCommandLine line(c.arguments);
        TGPIB gpib;
        gpib.SetHost(&host);
        gpib.SettingsFileName = file;
        gpib.LoadSettings();
        EXPECT_EQ(gpib.GetEnabled(), c.enabled)
            << c.file.toStdString() << c.arguments.join(' ').toStdString();
        EXPECT_EQ(gpib.SocketPort(), c.port)
            << c.file.toStdString() << c.arguments.join(' ').toStdString();
    }

    // Remote clock setting is off unless the file switches it on, whatever
    // the command line says about the server; a save keeps the switch.
    for (const QStringList &arguments :
         {QStringList{"vorm"}, QStringList{"vorm", "EnableSocket:" + p1}}) {
        for (const bool on : {false, true}) {
            write(on ? "[GPIBSetup]\nClockSettingEnabled=1\n" : "[GPIBSetup]\nGPIBEnabled=0\n");
            TCommandLine line(arguments);
            TGPIB gpib;
            gpib.SetHost(&host);
            gpib.SettingsFileName = file;
            gpib.LoadSettings();
            EXPECT_EQ(gpib.ClockSettingEnabled(), on) << arguments.join(' ').toStdString();
            // Undoes the EnableSocket argument before saving. The clock switch has to survive this
            // save although the server's own setting changed.
            gpib.SetEnabled(false);
            gpib.SaveSettings();
            EXPECT_EQ(TFastIni(file).ReadBool("GPIBSetup", "ClockSettingEnabled", false), on);
        }
    }

    // Saving keeps other sections, writes only what differs from the
    // defaults, and reads back.
    write("[Other]\nA=1\n[GPIBSetup]\nStale=1\n");
    TCommandLine line({"vorm"});
    {
        TGPIB gpib;
        gpib.SetHost(&host);
        gpib.SettingsFileName = file;
        int changes = 0;
        gpib.OnSettingsChange = [&](void *) { ++changes; };
        // The port goes first because it cannot be changed once the server is on. The port and the
        // switch each report one change and the ignored call none, which makes two.
        gpib.SetSocketPort(static_cast<std::uint16_t>(p2.toInt()));
        gpib.SetEnabled(true);
        gpib.SetSocketPort(6002); // ignored while on
        EXPECT_EQ(changes, 2);
        gpib.SaveSettings();
    }
    TFastIni ini(file);
    EXPECT_EQ(ini.ReadString("Other", "A", ""), "1");
    // The save rewrites its own section as a whole, so an unknown key in it disappears while the
    // other section stays.
    EXPECT_FALSE(ini.ValueExists("GPIBSetup", "Stale"));
    EXPECT_EQ(ini.ReadInteger("GPIBSetup", "SocketPort", 0), p2.toInt());
    EXPECT_TRUE(ini.ReadBool("GPIBSetup", "GPIBEnabled", false));
    {
        // This object does not load the file, so it holds the defaults, and saving them removes
        // the port and switch written above.
        TGPIB gpib;
        gpib.SettingsFileName = file;
        gpib.SaveSettings(); // defaults: the section is written empty
    }
    TFastIni after(file);
    EXPECT_FALSE(after.ValueExists("GPIBSetup", "SocketPort"));
    EXPECT_FALSE(after.ValueExists("GPIBSetup", "GPIBEnabled"));
}
