// SYSTem, FORMat, OUTPut and SERVice commands: the connection's data
// format, the clock seam, the scanner's power saving, the self-test and the
// calibration dates, demo mode, the model facts and the client file names.

#include "CalibratorDM.h"
#include "DemoScannerHost.h"
#include "DeviceLimits.h"
#include "HomeFolder.h"
#include "ScpiClock.h"
#include "ScpiFileNames.h"
#include "ScpiFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace
{

// Checks the system and service commands through a session, by reply, queued errors and the effect
// on host, device or disk. TFakeClock keeps a time that stands still until a setter changes it;
// TClockHost hands it out and counts restarts and closes instead of performing them. Tests flip
// the public fields of both between messages, so the steps within a test depend on their order.
// Device and Calibrator are globals outside the host, so what a test does to them does not end
// with its host.
class TFakeClock : public TSystemClock
{
public:
    QDateTime Now() const override { return Time; }
    // Replaces the date and keeps the time of day. It does not check the calendar: an impossible
    // date would also return true, so the -222 errors have to come from the command.
    bool SetDate(int y, int m, int d) override
    {
        if (Refuse)
            return false;
        Time.setDate(QDate(y, m, d));
        return true;
    }
    bool SetTime(int h, int m, int s) override
    {
        if (Refuse)
            return false;
        Time.setTime(QTime(h, m, s));
        return true;
    }
    // The machine's clock says why it refused, as the system does to a
    // user without the right.
    QString RefusalReason() const override
    {
        return Refuse ? QStringLiteral("Operation not permitted") : QString();
    }
    // Day, month, hour, minute and second all differ, so swapped fields would show in a reply.
    QDateTime Time{QDate(2020, 1, 2), QTime(3, 4, 5)};
    bool Refuse = false;
};

class TClockHost : public TFakeHost
{
public:
    // A null pointer stands for a host that offers no clock. Otherwise the host keeps ownership.
    TSystemClock *SystemClock() const override { return WithClock ? &Clock : nullptr; }
    bool ClockSettingEnabled() const override { return ClockSetting; }
    bool IsReady() const override { return Ready; }
    // Counts the attempt even when it is set to fail, so Restarts includes refused restarts.
    bool RestartProgram() override
    {
        ++Restarts;
        return RestartWorks;
    }
    void CloseProgram() override { ++Closes; }
    // Depends on the channel, so a reply shows which one was asked: SERV:CHAN2 passes index 1,
    // gets trace index 2 and answers 3.
    int ActiveTrace(int channel) const override { return channel + 1; }
    // Mutable because the const SystemClock() returns a non-const pointer to it.
    mutable TFakeClock Clock;
    bool WithClock = true;
    bool ClockSetting = true;
    bool Ready = true;
    bool RestartWorks = true;
    int Restarts = 0, Closes = 0;
};

} // namespace

TEST(SystemCommands, DataFormatIsPerClient)
{
    TFakeHost host;
    TScpiSession a(host), b(host);
    EXPECT_EQ(a.Send("FORM:DATA REAL32;DATA?;:FORM:BORD SWAP;BORD?"), "REAL32;SWAP\n");
    // Asked after the other client changed both settings on the same host, so a format stored in
    // the host would show here.
    EXPECT_EQ(b.Send("FORM:DATA?;:FORM:BORD?"), "ASC;NORM\n");
    EXPECT_EQ(a.Send("FORM:DATA REAL;DATA?;:FORM:DATA ASC;DATA?"), "REAL;ASC\n");
}

TEST(SystemCommands, DateAndTimeThroughTheClock)
{
    TClockHost host;
    TScpiSession s(host);
    EXPECT_EQ(s.Send("SYST:DATE?;TIME?"), "2020,1,2;3,4,5\n");
    struct TCase {
        const char *Message;
        const char *Error; // empty: accepted
    };
    // The day 15.9 is cut to 15, not rounded. A wrong number of values gives -220, while a value
    // outside the calendar or the day gives -222, such as 29 February 2023, not a leap year.
    const TCase cases[] = {
        {"SYST:DATE 2024,3,15.9", ""},     {"SYST:DATE 2024,3", "-220"},
        {"SYST:DATE 2024,3,15,1", "-220"}, {"SYST:DATE 2023,2,29", "-222"},
        {"SYST:DATE 2024,13,1", "-222"},   {"SYST:DATE 3000000,1,1", "-222"},
        {"SYST:DATE 2024,0,1", "-222"},    {"SYST:TIME 23,59,58", ""},
        {"SYST:TIME 24,0,0", "-222"},      {"SYST:TIME 1,2", "-220"},
    };
    for (const TCase &c : cases) {
        s.Send(c.Message);
        const std::vector<std::string> errors = s.Errors();
        if (*c.Error == 0) {
            EXPECT_TRUE(errors.empty()) << c.Message;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.Message;
            // Four characters hold the sign and the three digits of the code.
            EXPECT_EQ(errors[0].substr(0, 4), c.Error) << c.Message;
        }
    }
    // The refused rows came after the accepted date and around the accepted time, and must have
    // altered neither.
    EXPECT_EQ(s.Send("SYST:DATE?;TIME?"), "2024,3,15;23,59,58\n");
    host.Clock.Refuse = true;
    s.Send("SYST:DATE 2025,1,1;TIME 1,2,3");
    const std::string refused = "-200,\"Execution error;Operation not permitted\"";
    // One error per command: the failed date does not stop the time command after it in the same
    // message.
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(s.Send("SYST:DATE?"), "2024,3,15\n");
    // A host without a clock seam never sets the machine's clock.
    host.WithClock = false;
    s.Send("SYST:TIME 1,2,3");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
    // Unless the user switched clock setting on, both commands are refused
    // with a reason and the clock stays as it was.
    host.WithClock = true;
    // With the clock willing again, the refusal below can come only from the switched-off setting.
    host.Clock.Refuse = false;
    host.ClockSetting = false;
    s.Send("SYST:DATE 2025,1,1;TIME 1,2,3");
    const std::string off = "-200,\"Setting the computer's clock remotely is switched off\"";
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{off, off}));
    EXPECT_EQ(s.Send("SYST:DATE?;TIME?"), "2024,3,15;23,59,58\n");
}

TEST(SystemCommands, ScannerSettings)
{
    TDemoScanner demo(201);
    TScpiSession s(demo);
    struct TCase {
        const char *Message;
        const char *Answer;
    };
    // Hysteresis is held at 0 or above and the duty cycle at 100 or below, both without an error.
    // The warning beeper accepts ON but still reads 0.
    const TCase cases[] = {
        {"OUTP OFF;OUTP?", "0"},
        {"OUTP ON;OUTP?", "1"},
        {"SYST:PSAV:HYST -3;HYST?", "+0.000000000E+00"},
        {"SYST:PSAV:HYST 1.5;HYST?", "+1.500000000E+00"},
        {"SYST:PSAV:DCYC 500;DCYC?", "+1.000000000E+02"},
        {"SYST:ARIP OFF;ARIP?", "0"},
        {"SYST:BEEP:WARN:STAT ON;STAT?", "0"},
        {"SYST:READ?", "1"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(s.Send(c.Message), std::string(c.Answer) + "\n") << c.Message;
        EXPECT_TRUE(s.Errors().empty()) << c.Message;
    }
    // Both fields are the inverse of their commands: OUTP ON clears RFOff, and ARIP OFF sets
    // BypassRipple.
    EXPECT_TRUE(demo.S->RFOff == false && demo.S->BypassRipple);
}

TEST(SystemCommands, SelfTestAndCalibrationDates)
{
    TClockHost host; // model 4
    TCalibrator calibrator;
    Calibrator = &calibrator;
    TScpiSession s(host);
    // Model 4 looks at both factory calibrations and the power table.
    const std::string empty = s.Send("SYST:TEST?");
    EXPECT_EQ(empty, "System Cal Failure;Power Cal Failure;\n");
    host.Ready = false;
    EXPECT_EQ(s.Send("SYST:TEST?"), "Not ready;" + empty);

    // The two texts give the same day in different orders, and both date queries below must answer
    // it as year, month, day.
    calibrator.FactoryDateText = QStringLiteral("15/03/2024");
    calibrator.PowerCalDateText = QStringLiteral("2024-03-15");
    EXPECT_EQ(s.Send("SYST:SERV:FACT:CAL:DATE? SYST,1"), "2024, 03, 15\n");
    EXPECT_EQ(s.Send("SYST:SERV:FACT:CAL:DATE? PORT,1"), "2024, 03, 15\n");
    EXPECT_EQ(s.Send("SYST:SERV:FACT:CAL:DATE? POW,1"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"403,\"Query ignored\""}));
    // The global points at a local object and must be cleared before that goes away. This test
    // uses EXPECT throughout, since a failing ASSERT would return early and skip this line.
    Calibrator = nullptr;
}

TEST(SystemCommands, DemoModeRestarts)
{
    TClockHost host;
    TScpiSession s(host);
    ASSERT_FALSE(Device->DemoMode);
    host.RestartWorks = false;
    s.Send("SYST:DEMO:STAT ON");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
    // The mode must not stay on when the restart that would apply it fails.
    EXPECT_FALSE(Device->DemoMode);
    host.RestartWorks = true;
    EXPECT_EQ(s.Send("SYST:DEMO:STAT ON;STAT?"), "1\n");
    // The failed attempt closed nothing; the program closes once its successor has started.
    EXPECT_EQ(host.Closes, 1);
    // Locked: the request reads as OFF; locking leaves demo mode by a restart.
    EXPECT_EQ(s.Send("SYST:DEMO:LOCK;STAT?"), "0\n");
    // One failed attempt, one for ON and one for the lock.
    EXPECT_EQ(host.Restarts, 3);
    s.Send("SYST:DEMO:STAT ON");
    // While locked, ON does not even try a restart.
    EXPECT_EQ(host.Restarts, 3);
    s.Send("SYST:DEMO:UNLO");
    EXPECT_FALSE(Device->DemoLocked);
}

TEST(ServiceCommands, FactsAndVendorChoice)
{
    TClockHost host;
    host.Active = 1;
    TScpiSession s(host);
    EXPECT_EQ(s.Send("SERV:CHAN:COUN?;:SERV:CHAN:TRAC:COUN?;:SERV:PORT:COUN?"), "4;4;1\n");
    // Host indices count from 0 and replies from 1, so Active = 1 answers 2.
    EXPECT_EQ(s.Send("SERV:CHAN:ACT?;:SERV:CHAN2:TRAC:ACT?"), "2;3\n");
    EXPECT_EQ(s.Send("SERV:SWE:FREQ:MAX?;MIN?;:SERV:SWE:POIN?"),
              ScpiReal(DeviceMaxFrequency() * 1e6) + ";" + ScpiReal(DeviceMinFrequency() * 1e6) +
                  ";" + std::to_string(MaxPointCount()) + "\n");
    EXPECT_EQ(s.Send("SERV:MAN:USB:VID KSW;VID?;:SERV:MAN:USB:PID:BRIS?"), "KSW;0\n");
    EXPECT_EQ(s.Send("SERV:MAN:USB:PID:BRIS ON;:SERV:MAN:USB:VID?"), "BRIS\n");
    // Switching off leads to COMM, not back to the KSW chosen earlier.
    EXPECT_EQ(s.Send("SERV:MAN:USB:PID:BRIS OFF;:SERV:MAN:USB:VID?"), "COMM\n");
    // Source power control is model 7's; elsewhere accepted without effect.
    EXPECT_EQ(s.Send("SERV:PORT1:MODE RAMP;MODE?;:SERV:PORT1:DAC 5;DAC?"), "AUTO;0\n");
    s.Send("SERV:PORT3:MODE RAMP");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-114,\"Header suffix out of range\""}));
}

TEST(ServiceCommands, ClientFileNamesStayInTheHomeFolder)
{
    TFakeHost host;
    const QString home = QDir::cleanPath(GetHomeDirectory());
    QDir().mkpath(home);
    // The name begins with the home path itself, so a plain string-prefix test would take this
    // folder for part of home.
    const QString outside = home + QStringLiteral("-outside");
    QDir().mkpath(outside);
    // The link's name lies inside home but its target does not, so the resolver has to follow
    // links.
    QFile::link(outside, home + QStringLiteral("/escape"));
    QString path;
    struct TCase {
        std::string Name;
        QString Path; // empty: refused
    };
    // A bare name goes into the default folder, here Cmd; a name with a folder part is relative to
    // home, so sub/a.txt does not land under Cmd.
    const TCase cases[] = {
        {"a.txt", home + QStringLiteral("/Cmd/a.txt")},
        {"sub/a.txt", home + QStringLiteral("/sub/a.txt")},
        {(home + QStringLiteral("/x/y.txt")).toStdString(), home + QStringLiteral("/x/y.txt")},
        {"sub/../../a.txt", {}},
        {"/etc/passwd", {}},
        {(outside + QStringLiteral("/a.txt")).toStdString(), {}},
        {"escape/a.txt", {}},
        {"..", {}},
        {"", {}},
    };
    for (const TCase &c : cases) {
        const int code = ResolveClientFileName(c.Name, home + QStringLiteral("/Cmd"), path);
        EXPECT_EQ(code, c.Path.isEmpty() ? 256 : 0) << c.Name;
        // The variable is shared by the cases, so a refusal must also clear the path left by an
        // earlier accepted name.
        EXPECT_EQ(path, c.Path) << c.Name;
    }
    EXPECT_TRUE(IsRegularFileOrAbsent(home + QStringLiteral("/none.txt")));
    EXPECT_FALSE(IsRegularFileOrAbsent(home));

    // The backup command makes the folder part, and no file.
    TScpiSession s(host);
    s.Send("SERV:MEM:BACK 'new/deeper/backup.bin'");
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/new/deeper")).isDir());
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/new/deeper/backup.bin")));
    s.Send("SERV:MEM:BACK 'escape/made/x.bin'");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-256,\"File name not found\""}));
    // The name has to be refused before its folders are made, or made would now exist behind the
    // link.
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/made")));
    QDir(outside).removeRecursively();
}
