// The external power meter against a fake SCPI meter on a loopback socket
// (types 1 to 3, reached through the VISA layer's alias table) and a
// simulated sensor driver (type 0). Waits and the clock are the test's own.

#include "FakeScpiMeter.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "PowerMeterDM.h"
#include "RsnrpzUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using Lines = std::vector<std::string>;

// Checks the meter object by what it sends, how long it waits and what state it ends in. A test
// picks a type, maps resource names to fake meters or scripts the simulated driver, then calls
// Connect, a measurement or Zero and compares the recorded traffic. The fixture's callbacks
// collect waits, sleeps and change events in shared fields, and a wait also moves the clock Now,
// so 20 s limits run out at once. Type and aliases must be set before connecting, because the
// setters do nothing on a connected meter.
class TPowerMeterTest : public testing::Test
{
protected:
    TPowerMeterTest()
    {
        // Must come before Make(), because building the meter reads the settings file below this
        // folder.
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Make();
    }

    // Also called in the middle of a test, to read changed settings or to drop old aliases. Only
    // the meter is replaced: Now, Waits, Sleeps and Changes keep what they have gathered.
    void Make()
    {
        Meter = std::make_unique<TPowerMeter>();
        Meter->Visa.UseLibrary = false;
        Meter->Visa.UsbtmcClassFolder = Home.filePath(QStringLiteral("nosysfs"));
        // 5000 ms becomes 1 s: long enough for the fake meter's thread on a
        // loaded machine. The time-out cases shorten it further themselves.
        Meter->Visa.TimeoutScale = 0.2;
        Meter->Driver = &Driver;
        Driver.LibraryNames = {QStringLiteral(VORM_SIM_RSNRPZ)};
        Meter->Clock = [this] { return Now; };
        // Advancing Now here is what lets a polling loop reach its limit: 20 ms waits pass 20 s
        // after 1001 calls, with no real time spent.
        Meter->WaitForInput = [this](int ms) {
            Waits.push_back(ms);
            Now += ms;
        };
        // Sleeps are recorded apart from Waits and do not move the clock.
        Meter->Sleep = [this](int ms) { Sleeps.push_back(ms); };
        Meter->OnChange = [this](void *) { ++Changes; };
    }

    // The meter type and the fake meters behind the given USB names.
    void UseUsb(int type, const std::vector<std::pair<std::string, TFakeScpiMeter *>> &meters)
    {
        Meter->SetType(type);
        for (const auto &[name, fake] : meters)
            Meter->Visa.AddAlias(name, fake->Resource());
    }

    QTemporaryDir Home;
    TRsnrpz Driver;
    // Declared after Driver, so it is destroyed first and its pointer to Driver stays valid for
    // its whole life.
    std::unique_ptr<TPowerMeter> Meter;
    // Milliseconds, the unit in which WaitForInput adds to it.
    std::int64_t Now = 0;
    std::vector<int> Waits;
    std::vector<int> Sleeps;
    int Changes = 0;
};

// The two names differ only in the serial number, so only the reply to *IDN? can tell the meters
// apart.
constexpr const char *UsbA = "USB0::0x2A8D::0x0101::A0001::INSTR";
constexpr const char *UsbB = "USB0::0x2A8D::0x0101::B0002::INSTR";

TEST_F(TPowerMeterTest, SettersClampRefuseWhileConnectedAndFireOnlyOnChange)
{
    // 40 is limited to 31, which differs from the starting address and fires one event. The
    // board's -1 is limited to 0, the value it already has, so Changes stops at 1.
    Meter->SetGpibAddress(40);
    Meter->SetGpibBoard(-1);
    EXPECT_EQ(Meter->GpibAddress, 31);
    EXPECT_EQ(Meter->GpibBoard, 0); // unchanged: no event
    EXPECT_EQ(Changes, 1);
    Meter->SetGpibAddress(31);
    EXPECT_EQ(Changes, 1);

    TFakeScpiMeter fake;
    UseUsb(2, {{UsbA, &fake}});
    ASSERT_TRUE(Meter->Connect());
    EXPECT_EQ(Meter->GetState(), TPowerMeter::StateReady);
    EXPECT_EQ(Meter->GetStatusText(), QStringLiteral("Ready"));
    // Both values are valid, so only the open connection can be the reason that type 2 and address
    // 31 remain.
    Meter->SetType(3);
    Meter->SetGpibAddress(3);
    EXPECT_EQ(Meter->PowerMeterType, 2);
    EXPECT_EQ(Meter->GpibAddress, 31);
    // A second connect does no I/O.
    const std::size_t lines = fake.WaitForLines(4).size();
    // The four set-up lines were waited for before counting: the last ones get no reply, so one
    // could still be on its way to the fake's thread and raise the count later.
    EXPECT_TRUE(Meter->Connect());
    EXPECT_EQ(fake.Lines().size(), lines);
    Meter->Disconnect();
    EXPECT_EQ(Meter->GetStatusText(), QStringLiteral("Not Ready"));
}

TEST_F(TPowerMeterTest, SettingsAreReadAsStoredAndWrittenSparse)
{
    {
        TFastIni ini(GetSettingsFileName());
        // 5 is beyond the highest type the setter lets through. Loading keeps it as it is, which
        // leaves an empty type name and a connect that fails.
        ini.WriteInteger(QStringLiteral("Power Meter"), QStringLiteral("PowerMeterType"), 5);
        ini.WriteInteger(QStringLiteral("Power Meter"), QStringLiteral("GpibAddress"), 12);
        ini.UpdateFile();
    }
    Make();
    EXPECT_EQ(Meter->PowerMeterType, 5);
    EXPECT_EQ(Meter->GpibAddress, 12);
    EXPECT_TRUE(Meter->TypeName().isEmpty());
    EXPECT_FALSE(Meter->Connect());
    EXPECT_EQ(Meter->GetStatusText(), QStringLiteral("Error"));
    // The setter does limit: 7 becomes 3, the value found in the file further down.
    Meter->SetType(7);
    EXPECT_EQ(Meter->TypeName(), QStringLiteral("R&&S NRPxT"));

    Meter->SaveSettings();
    EXPECT_FALSE(Meter->Connect()); // closing from now on
    TFastIni ini(GetSettingsFileName());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Power Meter"), QStringLiteral("PowerMeterType"), -1),
              3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Power Meter"), QStringLiteral("GpibAddress"), -1),
              12);
    // The board still has its default 0, so no key is written for it, while address 12 differs
    // from the default 7 and is stored.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Power Meter"), QStringLiteral("GpibBoard")));
}

TEST_F(TPowerMeterTest, UsbSearchSkipsAnotherModelAndSetsUpTheSensor)
{
    TFakeScpiMeter other;
    TFakeScpiMeter sensor;
    other.SetIdn("Keysight Technologies,E4412A,X,1");
    UseUsb(2, {{UsbA, &other}, {UsbB, &sensor}});
    ASSERT_TRUE(Meter->Connect());
    // The rejected meter sees the identity query and no set-up command, so its state is left
    // alone.
    EXPECT_EQ(other.Lines(), (Lines{"*IDN?"}));
    EXPECT_EQ(sensor.WaitForLines(4), (Lines{"*IDN?", "SYST:PRES DEF", "INIT:CONT OFF", "*CLS"}));

    // Three polls answer "not finished" and the fourth ends the loop: four *ESR? queries with
    // three 20 ms waits between them.
    sensor.SetEsrPolls(3);
    sensor.ClearLines();
    sensor.SetFetchReply("-10.0");
    double watts = 0;
    ASSERT_TRUE(Meter->MeasureWatts(1000.0, watts));
    // This type replies in dBm: -10 dBm is 0.1 mW, or 1e-4 W. The frequency goes in as 1000 MHz
    // and out as 1e9 Hz.
    EXPECT_NEAR(watts, 1e-4, 1e-12);
    EXPECT_EQ(sensor.Lines(), (Lines{":FREQ 1.000000e+09;:INIT;*OPC", "*ESR?", "*ESR?", "*ESR?",
                                     "*ESR?", "FETC?"}));
    EXPECT_EQ(Waits, (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(Meter->GetStatusText(), QStringLiteral("Measure"));
    double dbm = 0;
    ASSERT_TRUE(Meter->MeasureDbm(1000.0, dbm));
    EXPECT_NEAR(dbm, -10.0, 1e-9);
}

TEST_F(TPowerMeterTest, NrpxtModelTexts)
{
    // The names that pass have two or three digits after NRP and end in S, T or A. The others each
    // break one part: no letter, a single digit, another letter, a non-digit, or another family.
    const std::pair<const char *, bool> cases[] = {
        {"NRP18S", true}, {"NRP110T", true}, {"NRP33A", true},  {"NRP18", false},
        {"NRP1T", false}, {"NRP18X", false}, {"NRPX8T", false}, {"U8481A", false}};
    for (const auto &[model, passes] : cases) {
        TFakeScpiMeter fake;
        fake.SetIdn(std::string("Rohde&Schwarz,") + model + ",100001,1.0");
        // A new meter for each case, since the old one holds an alias to a fake that ended with
        // the previous round.
        Make();
        UseUsb(3, {{UsbA, &fake}});
        EXPECT_EQ(Meter->Connect(), passes) << model;
        if (passes) {
            EXPECT_EQ(fake.WaitForLines(4), (Lines{"*IDN?", "*RST", "INIT:CONT OFF", "*CLS"}));
        }
        Meter->Disconnect();
    }
}

TEST_F(TPowerMeterTest, NrpxtReadsWattsAndZeroes)
{
    TFakeScpiMeter fake;
    fake.SetIdn("Rohde&Schwarz,NRP18T,100001,1.0");
    fake.SetFetchReply("2.5E-3");
    UseUsb(3, {{UsbA, &fake}});
    double watts = 0;
    // No Connect before it: a measurement on a disconnected meter connects by itself.
    ASSERT_TRUE(Meter->MeasureWatts(50.0, watts));
    // Here the reply is already in watts and is taken without the dBm conversion of type 2.
    EXPECT_DOUBLE_EQ(watts, 2.5e-3);
    fake.ClearLines();
    EXPECT_TRUE(Meter->Zero());
    // Zeroing ends disconnected even when it succeeds, hence the second connection counted below.
    EXPECT_EQ(Meter->GetState(), TPowerMeter::StateNotReady);
    EXPECT_EQ(fake.WaitForLines(2),
              (Lines{":CALibration:ZERO:AUTO ONCE", ":CALibration:ZERO:AUTO?"}));
    // The next reading connects again.
    EXPECT_TRUE(Meter->MeasureWatts(50.0, watts));
    EXPECT_EQ(fake.Connections(), 2);
}

TEST_F(TPowerMeterTest, ZeroingOfTheU8481A)
{
    TFakeScpiMeter fake;
    UseUsb(2, {{UsbA, &fake}});
    EXPECT_TRUE(Meter->Zero());
    // No waiting is needed: CAL? is a query, so Zero returns only after the fake has received it
    // and replied.
    EXPECT_EQ(fake.Lines().back(), "CAL?");
    fake.SetZeroReply("1");
    EXPECT_FALSE(Meter->Zero());
    EXPECT_EQ(Meter->GetState(), TPowerMeter::StateNotReady);
    EXPECT_EQ(Meter->GetStatusText(), QStringLiteral("Not Ready"));
}

TEST_F(TPowerMeterTest, FailedReadingsLeaveTheMeterConnected)
{
    TFakeScpiMeter fake;
    UseUsb(2, {{UsbA, &fake}});
    ASSERT_TRUE(Meter->Connect());
    // A marker value: failed readings must not write to the result, which is checked after the
    // three failures.
    double watts = 7;

    // The operation never completes: polling gives up after 20 s.
    fake.SetEsrPolls(1000000);
    EXPECT_FALSE(Meter->MeasureWatts(1000.0, watts));
    // The clock moves in steps of 20 ms and the loop gives up once more than 20000 ms have passed,
    // so it stops at 20020.
    EXPECT_GT(Now, 20000);
    EXPECT_LE(Now, 20020);
    // Completion works again, so the next failure can only come from the garbled reply.
    fake.SetEsrPolls(0);

    // Garbage where a number belongs.
    fake.SetGarbage("\xff#garbage,,");
    EXPECT_FALSE(Meter->MeasureWatts(1000.0, watts));
    fake.SetGarbage("");

    // No answer: the handle's time-out (100 ms here, not seconds).
    Meter->Visa.TimeoutScale = 0.02;
    fake.SetSilent(true);
    EXPECT_FALSE(Meter->MeasureWatts(1000.0, watts));
    fake.SetSilent(false);
    Meter->Visa.TimeoutScale = 0.2;
    EXPECT_EQ(watts, 7);
    EXPECT_EQ(Meter->GetState(), TPowerMeter::StateReady);

    // A dropped link fails every later reading until a reconnect.
    fake.SetDropOn("FETC?");
    EXPECT_FALSE(Meter->MeasureWatts(1000.0, watts));
    fake.SetDropOn("");
    // The fake would answer again, but the meter does not reopen a lost link by itself. Only the
    // explicit Disconnect lets the next reading connect anew.
    EXPECT_FALSE(Meter->MeasureWatts(1000.0, watts));
    Meter->Disconnect();
    EXPECT_TRUE(Meter->MeasureWatts(1000.0, watts));
    EXPECT_EQ(fake.Connections(), 2);
}

TEST_F(TPowerMeterTest, NothingFoundOrGarbledIdentityFailsTheConnect)
{
    UseUsb(2, {});
    EXPECT_FALSE(Meter->Connect());
    EXPECT_EQ(Meter->GetStatusText(), QStringLiteral("Error"));
    TFakeScpiMeter fake;
    fake.SetGarbage("no commas here");
    UseUsb(2, {{UsbA, &fake}});
    EXPECT_FALSE(Meter->Connect());
}

TEST_F(TPowerMeterTest, NrvsCommandOrderReadingAndZeroing)
{
    TFakeScpiMeter fake;
    Meter->SetType(1);
    // Board 0 and address 7 are the defaults, so this is the resource that type 1 opens without
    // any setter call.
    Meter->Visa.AddAlias("GPIB0::7::INSTR", fake.Resource());
    ASSERT_TRUE(Meter->Connect());
    EXPECT_EQ(fake.WaitForLines(7), (Lines{"SP", "C1", "W4", "N1", "A0", "U1", "KF1"}));

    fake.SetNrvsReply("-20.00 DBM");
    fake.ClearLines();
    double watts = 0;
    ASSERT_TRUE(Meter->MeasureWatts(1000.0, watts));
    EXPECT_NEAR(watts, 1e-5, 1e-15);
    EXPECT_EQ(fake.Lines(), (Lines{"DF 1.000000e+09", "X1"}));
    EXPECT_EQ(Sleeps, (std::vector<int>{100}));

    // 20 uW on the sensor: zeroing refused, the meter disconnected.
    fake.ClearLines();
    Sleeps.clear();
    // -16.99 dBm is 10^-1.699 mW, about 0.02 mW. The later -60 dBm is 1 nW and lets zeroing go
    // ahead.
    fake.SetNrvsReply("-16.99");
    EXPECT_FALSE(Meter->Zero());
    // The refusal comes after a test reading at 1000 MHz. A0 is still sent, but O1, which follows
    // it in the successful run, is not.
    EXPECT_EQ(fake.WaitForLines(4), (Lines{"AV3", "DF 1.000000e+09", "X1", "A0"}));
    EXPECT_EQ(Meter->GetState(), TPowerMeter::StateNotReady);

    fake.SetNrvsReply("-60.0");
    fake.ClearLines();
    Sleeps.clear();
    EXPECT_TRUE(Meter->Zero());
    // Connected again first.
    const Lines lines = fake.WaitForLines(12);
    // Seven set-up lines plus five for zeroing. The size is asserted first because end() - 5 below
    // needs at least five elements.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(Lines(lines.end() - 5, lines.end()),
              (Lines{"AV3", "DF 1.000000e+09", "X1", "A0", "O1"}));
    // 100 ms belongs to the test reading, 10 s to the zeroing itself.
    EXPECT_EQ(Sleeps, (std::vector<int>{100, 10000}));

    // Another GPIB address is another resource: nothing there.
    Meter->SetGpibAddress(8);
    // The new address was accepted only because Zero had left the meter disconnected.
    EXPECT_FALSE(Meter->Connect());
}

// Needs a bound driver, whose module handle is used for the look-up. The text covers the calls
// since the last SimSetup.
std::string SimLog(TRsnrpz &driver)
{
    auto *log = reinterpret_cast<const char *(*)()>(::dlsym(driver.Module, "sim_rsnrpz_log"));
    return log ? log() : std::string("no log");
}

// Sets the reading, how many polls answer "not finished", and whether opening the sensor fails. It
// also starts the log afresh, so tests call it before each sequence they compare.
void SimSetup(TRsnrpz &driver, double watts, int polls, int failInit)
{
    auto *setup =
        reinterpret_cast<void (*)(double, int, int)>(::dlsym(driver.Module, "sim_rsnrpz_setup"));
    // A failure here returns from this helper only; the calling test is marked failed but runs on.
    ASSERT_TRUE(setup);
    setup(watts, polls, failInit);
}

TEST_F(TPowerMeterTest, NrpzThroughTheSensorDriver)
{
    // Loads the library early, because SimSetup needs its module before the meter has connected.
    ASSERT_TRUE(Driver.Bind());
    SimSetup(Driver, -2e-3, 2, 0);
    Meter->SetType(0);
    ASSERT_TRUE(Meter->Connect());
    EXPECT_EQ(SimLog(Driver), "init USB::0x0aad::*::* 1 1\ninfo 1 Type 256\navg 1 3\n");

    SimSetup(Driver, -2e-3, 2, 0);
    double watts = 0;
    ASSERT_TRUE(Meter->MeasureWatts(5.0, watts));
    EXPECT_DOUBLE_EQ(watts, -2e-3);
    // 5 MHz is raised to the lower limit of 10 MHz, and 20000 MHz further down is cut to 18 GHz.
    // Two unfinished polls make three queries and two waits.
    EXPECT_EQ(SimLog(Driver),
              "freq 1 1.000000e+07\ninitiate\ncomplete?\ncomplete?\ncomplete?\nfetch\n");
    EXPECT_EQ(Waits, (std::vector<int>{20, 20}));
    // A negative reading in dBm is taken by its magnitude.
    double dbm = 0;
    ASSERT_TRUE(Meter->MeasureDbm(20000.0, dbm));
    // -2 mW counts as 2 mW, which is 10·log10(2), about 3.01 dBm.
    EXPECT_NEAR(dbm, 10 * std::log10(2.0), 1e-12);
    EXPECT_NE(SimLog(Driver).find("freq 1 1.800000e+10"), std::string::npos);

    // 0 W has no level.
    SimSetup(Driver, 0.0, 0, 0);
    EXPECT_FALSE(Meter->MeasureDbm(1000.0, dbm));

    SimSetup(Driver, 0.0, 1, 0);
    EXPECT_TRUE(Meter->Zero());
    EXPECT_EQ(SimLog(Driver), "zero\nzeroed?\nzeroed?\nclose\n");
    SimSetup(Driver, 0.0, 1000000, 0);
    // The clock has already moved during earlier waits; from 0, the check below measures this
    // zeroing alone.
    Now = 0;
    EXPECT_FALSE(Meter->Zero());
    EXPECT_GT(Now, 20000);

    // The failed opening can show only because the timed-out Zero left the meter disconnected;
    // Connect on a connected meter returns true without any I/O.
    SimSetup(Driver, 0.0, 0, 1);
    EXPECT_FALSE(Meter->Connect());
}

TEST_F(TPowerMeterTest, NrpzWithoutDriverFailsToConnect)
{
    Driver.LibraryNames = {Home.filePath(QStringLiteral("librsnrpz-missing.so"))};
    Meter->SetType(0);
    EXPECT_FALSE(Meter->Connect());
    EXPECT_EQ(Meter->GetStatusText(), QStringLiteral("Error"));
    EXPECT_EQ(Meter->GetState(), TPowerMeter::StateNotReady);
}

void WriteS2p(const QString &path, const char *body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# MHz S RI R 50\n");
    file.write(body);
}

TEST_F(TPowerMeterTest, AdapterCorrection)
{
    const QString path = Home.filePath(QStringLiteral("adapter.s2p"));
    // |S21|² = 0.5 and 0.25.
    WriteS2p(path, "100 0 0 0.70710678118654752 0 0 0 0 0\n200 0 0 0 0.5 0 0 0 0\n");
    Meter->LoadAdapter(path);
    EXPECT_EQ(Meter->GetAdapterName(), QStringLiteral("adapter.s2p"));
    // |S21|² is interpolated linearly in power and continued beyond the ends: (0.5 + 0.25) / 2 =
    // 0.375 at 150 MHz, 0.125 at 250 MHz and 0.625 at 50 MHz. The reading is divided by it, so 1
    // mW becomes 8 mW at 250 MHz.
    const std::pair<double, double> cases[] = {
        {150.0, 1e-3 / 0.375}, {250.0, 8e-3}, {50.0, 1e-3 / 0.625}};
    double watts = 1e-3;
    EXPECT_TRUE(Meter->ApplyAdapter(150.0, watts));
    EXPECT_EQ(watts, 1e-3); // not enabled
    Meter->SetAdapterEnabled(true);
    for (const auto &[f, expected] : cases) {
        // The correction works in place, so each case starts again from 1 mW.
        watts = 1e-3;
        ASSERT_TRUE(Meter->ApplyAdapter(f, watts));
        EXPECT_NEAR(watts, expected, 1e-12) << f;
    }

    // A file with a line that cannot be read is refused naming the line,
    // and the adapter in force stays.
    const QString damaged = Home.filePath(QStringLiteral("damaged.s2p"));
    WriteS2p(damaged, "100 0 0 0.5 0 0 0 0 0\n150 0 0 0.5\n200 0 0 0.5 0 0 0 0 0\n");
    try {
        Meter->LoadAdapter(damaged);
        ADD_FAILURE() << "the damaged adapter file was loaded";
    } catch (const EFileAbort &e) {
        EXPECT_EQ(e.FileName(), damaged);
        EXPECT_EQ(e.Reason(),
                  QStringLiteral("line 3: 4 numbers, where a two-port data line holds 9."));
        EXPECT_EQ(e.Code(), 200);
    }
    EXPECT_EQ(Meter->GetAdapterName(), QStringLiteral("adapter.s2p"));
    watts = 1e-3;
    // Checks the data as well as the name: 8 mW at 250 MHz still comes from the first file.
    ASSERT_TRUE(Meter->ApplyAdapter(250.0, watts));
    EXPECT_NEAR(watts, 8e-3, 1e-12);

    // A zero transmission cannot be divided out.
    WriteS2p(path, "100 0 0 0 0 0 0 0 0\n200 0 0 0 0 0 0 0 0\n");
    Meter->LoadAdapter(path);
    EXPECT_FALSE(Meter->ApplyAdapter(150.0, watts));

    // Unlike a damaged file, a missing one does not throw: it removes the adapter. Correction is
    // still enabled, yet without an adapter the reading passes through unchanged and counts as a
    // success.
    Meter->LoadAdapter(Home.filePath(QStringLiteral("missing.s2p")));
    EXPECT_EQ(Meter->GetAdapterName(), QStringLiteral("None"));
    EXPECT_TRUE(Meter->AdapterFrequencies().empty());
    watts = 1e-3;
    EXPECT_TRUE(Meter->ApplyAdapter(150.0, watts));
    EXPECT_EQ(watts, 1e-3);
}

} // namespace
