/*
 * Runs the whole remote measurement on a fake clock and compares the result with a known device.
 * Prepare registers a module and lays out the synchronization sweep carrying its word; Deliver
 * feeds that sweep to channel 2 in pieces while the measurement waits for input. Once the word is
 * found, MeasureStandard is called for one state after another and stores the module's standard as
 * seen through the device, whose S-parameters then have to appear in channel 1. Waits, clock reads
 * and sweeps all advance the same Ms, so their times add up on one axis.
 */
#include "CalibratorDM.h"
#include "Exceptions.h"
#include "ProgramGlobals.h"
#include "RemoteFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

// The device between port 1 and the module: a 3 dB attenuator on a short
// line (0.2 ns), slightly mismatched at both ends; f in MHz.
double LinePhase(double f)
{
    // The phase of one pass in radians: at 1000 MHz the line is 0.2 periods long, which is 72
    // degrees.
    return 2 * M_PI * f * 1e6 * 0.2e-9;
}
TComplex Polar(double r, double a)
{
    return {r * std::cos(a), r * std::sin(a)};
}
TComplex DutS11(double f)
{
    return Polar(0.05, 0.4 - 2 * LinePhase(f));
}
TComplex DutS22(double f)
{
    return Polar(0.08, -0.3 - 2 * LinePhase(f));
}
TComplex DutS21(double f)
{
    // 0.708 is -3 dB. At 1000 MHz S21 stands at -72 degrees and its square at -144, still within
    // half a turn, so the principal square root has the right sign over the whole sweep.
    return Polar(0.708, -LinePhase(f));
}
// The reflection at port 1 with g behind the device: S11 + S21 * S12 * g / (1 - S22 * g). The
// device is reciprocal, so S21 squared stands for the product. With an ideal load, g = 0, just S11
// remains.
TComplex ThroughDut(double f, TComplex g)
{
    const TComplex one{1, 0};
    return DutS11(f) + DutS21(f) * DutS21(f) * g / (one - DutS22(f) * g);
}

// The main window as a remote measurement sees it: three channel windows
// whose saved state holds the stimulus, and state sweeps on channel 3 that
// measure, through the device, the module standard the module presents at
// that moment of its cycle (the fake clock moves on by SweepMs a sweep).
class TMeasureHost : public TRemoteHost
{
public:
    TRange *GetChannelRange(int c) const override { return c >= 0 && c < 3 ? Ranges[c] : nullptr; }
    TCalibr *GetChannelCalibration(int c) const override
    {
        return c >= 0 && c < 3 ? Cals[c] : nullptr;
    }
    void SaveChannelState(int c, TCustomIniFile &ini, const QString &section, int mode) override
    {
        Calls << QStringLiteral("save %1 %2 %3").arg(c).arg(section).arg(mode);
        ini.WriteInteger(section, "Points", Ranges[c]->PointCount());
        ini.WriteFloat(section, "Start", Ranges[c]->MinFrequency);
        ini.WriteFloat(section, "Stop", Ranges[c]->MaxFrequency);
    }
    void LoadChannelState(int c, const TCustomIniFile &ini, const QString &section,
                          int mode) override
    {
        Calls << QStringLiteral("load %1 %2 %3").arg(c).arg(section).arg(mode);
        TRange *r = Ranges[c];
        // Missing keys give 201 points from 0.3 to 3000 MHz. Stop is set before start, because the
        // helper channels begin at 1 to 2 MHz, where a start of 100 MHz would lie above the old
        // stop.
        r->SetPointCount(ini.ReadInteger(section, "Points", 201));
        r->SetStopFrequency(ini.ReadFloat(section, "Stop", 3000));
        r->SetStartFrequency(ini.ReadFloat(section, "Start", 0.3));
        r->SetIFBandwidth(1000);
    }
    void SetChannelTraces(int c, const std::vector<int> &parameters) override
    {
        Traces[std::size_t(c)] = parameters;
    }
    void SetChannelTitle(int c, const QString &title) override { Titles[std::size_t(c)] = title; }
    void RepaintChannel(int c) override { Calls << QStringLiteral("repaint %1").arg(c); }

    // Plays one sweep of a module state. Start time and flags are recorded before the clock moves
    // on, and OnSweep runs after that, so a hook can break off the measurement with the sweep's
    // time already spent. The ideal values come from the module kit and the raw ones are the same
    // values through the device; without a kit, or on a channel other than 3, nothing is stored.
    void MeasureStandard(int c, int standard) override
    {
        Started.emplace_back(standard, *Clock);
        KeptCorrections = Calibrator && Calibrator->KeepChannelCorrection;
        TriggerDuring = Sweep->Trigger;
        MultiBefore.push_back(Cals[2]->ModuleStandards);
        *Clock += SweepMs;
        if (OnSweep)
            OnSweep();
        // Standard numbers are not slot numbers: 1, 2 and 3 lie in slots 0, 1 and 2, while 4
        // (second open) and 5 (second load) keep their own. Another number makes at() throw.
        static const std::map<int, int> slotOfStandard{{1, 0}, {2, 1}, {3, 2}, {5, 5}, {4, 4}};
        TCalKit *kit = CalKitsModule->Kits->ModuleKit;
        if (c != 2 || !kit)
            return;
        const int slot = slotOfStandard.at(standard);
        std::vector<TComplex> raw, ideal;
        for (int i = 0; i < Ranges[2]->PointCount(); ++i) {
            const double f = Ranges[2]->Point(i)->Frequency;
            TComplex g{}, s21, s12, s22;
            kit->Std(slot)->Data.Interpolate(f, g, s21, s12, s22);
            ideal.push_back(g);
            raw.push_back(ThroughDut(f, g));
        }
        Cals[2]->SetStandardData(standard, 0, raw, *Ranges[2]);
        Ideal[standard] = ideal;
        Raw[standard] = raw;
    }

    void Reset()
    {
        Texts.clear();
        Visible = Warning = FullMatrix = false;
        Calls.clear();
        Traces = {};
        Titles = {};
        Started.clear();
        MultiBefore.clear();
        KeptCorrections = false;
        TriggerDuring = -1;
        OnSweep = nullptr;
        Ideal.clear();
        Raw.clear();
        SweepMs = 200;
    }

    std::array<TRange *, 3> Ranges{};
    std::array<TCalibr *, 3> Cals{};
    double *Clock = nullptr; // ms
    double SweepMs = 200;
    QStringList Calls;
    std::array<std::vector<int>, 3> Traces;
    std::array<QString, 3> Titles;
    std::vector<std::pair<int, double>> Started;
    std::vector<bool> MultiBefore;
    bool KeptCorrections = false;
    int TriggerDuring = -1;
    std::function<void()> OnSweep;
    std::map<int, std::vector<TComplex>> Ideal, Raw;
};

class EcalMeasureTest : public EcalRemoteTest
{
protected:
    void SetUp() override
    {
        EcalRemoteTest::SetUp();
        ECalHost = &Host2;
        Host2.Cal = Cal.get();
        Host2.Sweep = &Sweep;
        Host2.Clock = &Ms;
        Host2.Cals = {&Cal1, &Cal2, &Cal3};
        // The stopwatch counts microseconds of the fake clock.
        Cal->StopwatchStamp = [this] {
            // Keeps the time of the latest stamp in ms, so that a test can count sweep starts from
            // the same origin as the measurement.
            Stamp = Ms;
            return std::int64_t(std::llround(Ms * 1000));
        };
        Cal->StopwatchSeconds = [this](std::int64_t stamp) {
            // A loop that does nothing but read the stopwatch would otherwise never end, as
            // nothing else moves the clock meanwhile.
            Ms += 0.25; // each look at the clock takes a moment
            return (Ms * 1000 - double(stamp)) / 1e6;
        };
        // Waits end with the events of the sweep, as the real ones do, and
        // give up once the program closes.
        Cal->WaitForInput = [this](int ms) {
            if (ProgramClosing)
                throw EAbort(QStringLiteral("Finalized"));
            Deliver();
            // A wait of more than a minute is taken as one that ends with the next event and costs
            // 1 ms; shorter ones cost their full time.
            Ms += ms > 60000 ? 1 : ms;
            return 1;
        };
        Cal->SweepPause = [this](int ms) { Ms += ms; };
    }
    void TearDown() override
    {
        ProgramClosing = false;
        EcalRemoteTest::TearDown();
    }

    // Registers the module, then unplugs it: it now sends its word with
    // the state time behind the device.
    void Prepare(int model, std::uint32_t serial, int stateMs, std::int8_t temperature = 21)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08u", serial);
        // This also drops the hook of the previous case, so a test has to set OnSweep after
        // Prepare.
        Host2.Reset();
        Sweep.Connected = true;
        Sweep.Trigger = 0;
        Cal->AbortRequested = false;
        for (TCalibr *c : Host2.Cals)
            c->Clear();
        Delivered = 0;
        LoseAnalyzerAtEnd = false;
        Register(model, text);
        Host2.FullMatrix = false;
        Host2.Ranges = {Channel(11, 100, 1000), Channel(5, 1, 2), Channel(3, 1, 2)};
        Sync = TPattern{MakeWord(serial, std::uint16_t(stateMs), temperature)}.Build();
        // Idle points fill the pattern up to the 16001 points of the synchronization sweep.
        // Deliver compares this size with channel 2's point count and holds the data back until
        // that channel has been set up.
        Sync.resize(16001, TPattern{}.Idle);
        Sweep.ScanState = 2;
        Sweep.Log.clear();
    }
    // The synchronization sweep goes on by 1000 points at every wait.
    void Deliver()
    {
        TRange *c = Host2.Ranges[1];
        if (!c || c->PointCount() != int(Sync.size()) || Delivered >= Sync.size())
            return;
        if (Delivered == 0)
            c->LastPoint = 0;
        const std::size_t end = std::min(Delivered + 1000, Sync.size());
        for (; Delivered < end; ++Delivered)
            c->SetPointCorrectedValue(0, 0, Sync[Delivered], int(Delivered));
        c->LastPoint = int(end) - 1;
        if (end == Sync.size()) {
            // The pass is over. Losing the analyzer at this moment ends a search that would
            // otherwise sweep on for a word that never comes.
            Sweep.ScanState = 0;
            Sweep.Connected = !LoseAnalyzerAtEnd;
        }
    }

    std::vector<int> StandardsMeasured() const
    {
        std::vector<int> s;
        for (const auto &p : Host2.Started)
            s.push_back(p.first);
        return s;
    }
    // What has to hold after a run, whether it succeeded or failed, unless the program is closing.
    // The trigger is expected at 0 even when the run began with 2.
    void ExpectRestored()
    {
        EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
        EXPECT_FALSE(Calibrator->KeepChannelCorrection);
        EXPECT_EQ(Sweep.Trigger, 0);
        EXPECT_FALSE(Cal3.ModuleStandards);
    }

    TMeasureHost Host2;
    TCalibr Cal1, Cal2, Cal3;
    double Ms = 5000, Stamp = 0;
    std::vector<TComplex> Sync;
    std::size_t Delivered = 0;
    bool LoseAnalyzerAtEnd = false;
};

TEST_F(EcalMeasureTest, StatesAreMeasuredOnTimeAndTheDeviceLandsInChannel1)
{
    struct Case {
        // Model 0 has three standards, model 3 adds the second open, and model 1 adds the second
        // load and the second open. Multi is ModuleStandards as seen when each sweep starts: off
        // for the first three standards, which are enough for the three error terms, and on from
        // the fourth.
        int Model, StateMs;
        std::vector<int> Standards;
        std::vector<bool> Multi;
    } cases[] = {
        {0, 800, {1, 2, 3}, {false, false, false}},
        {3, 800, {1, 2, 3, 4}, {false, false, false, true}},
        {1, 2300, {1, 2, 3, 5, 4}, {false, false, false, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Model);
        Prepare(c.Model, 12345678, c.StateMs, -5);
        Host2.Layout = 4;
        Sweep.Trigger = 2;
        ASSERT_TRUE(Cal->RunRemoteMeasurement())
            << Host2.Texts.join(" | ").toStdString() << ListSections().join(",").toStdString();

        EXPECT_EQ(StandardsMeasured(), c.Standards);
        EXPECT_EQ(Host2.MultiBefore, c.Multi);
        // Slot k's sweep starts settle - 10 ms into it, counted from the
        // pass that found the word.
        const double settle = ModelSettleTime(c.Model);
        // Model 0 settles in 500 ms and its states last 800 ms, so its sweeps are expected near
        // 489.5, 1289.5 and 2089.5 ms after the stamp. The extra half millisecond and the
        // tolerance make room for the 0.25 ms that each look at the clock costs.
        for (std::size_t k = 0; k < Host2.Started.size(); ++k)
            EXPECT_NEAR(Host2.Started[k].second - Stamp, double(k) * c.StateMs + settle - 10.5,
                        0.75)
                << k;

        // The device, not the module, is what channel 1 shows.
        TRange *result = Host2.Ranges[0];
        for (int i = 0; i < result->PointCount(); ++i) {
            const TFPoint &p = *result->Point(i);
            const double f = p.Frequency;
            ExpectNear(p.Measured[0][0], DutS11(f), 1e-9, "S11");
            ExpectNear(p.Measured[1][0], DutS21(f), 1e-9, "S21");
            ExpectNear(p.Measured[0][1], DutS21(f), 1e-9, "S12");
            ExpectNear(p.Measured[1][1], DutS22(f), 1e-9, "S22");
        }
        EXPECT_EQ(Host2.Traces[0], (std::vector<int>{0, 1, 7, 8}));
        EXPECT_EQ(Host2.Traces[1], std::vector<int>{0});
        EXPECT_EQ(Host2.Traces[2], std::vector<int>{0});
        EXPECT_EQ(Host2.Titles[0], "Calculated S-parameters of DUT");
        EXPECT_EQ(Host2.Titles[1], "Search Synchronization");
        EXPECT_EQ(Host2.Titles[2], "Measure QKM States");
        // Channel 3 gets its stimulus by way of channel 1's saved state, so the states are
        // measured at the points where the result is needed.
        EXPECT_EQ(Host2.Calls,
                  (QStringList{"load 1  3", "save 0 Channel 1", "load 2 Channel 1", "repaint 0"}));
        // Channel 2 is reset, then zero span at channel 1's centre.
        TRange *sync = Host2.Ranges[1];
        EXPECT_EQ(sync->PointCount(), 16001);
        EXPECT_DOUBLE_EQ(sync->MinFrequency, 550);
        EXPECT_DOUBLE_EQ(sync->MaxFrequency, 550);
        EXPECT_EQ(sync->CommonIFBW, 10000);
        // Channel 3 measures on channel 1's stimulus.
        EXPECT_EQ(Host2.Ranges[2]->PointCount(), 11);
        EXPECT_DOUBLE_EQ(Host2.Ranges[2]->MaxFrequency, 1000);

        EXPECT_EQ(Host2.Layout, 3);
        for (TRange *r : Host2.Ranges)
            EXPECT_TRUE(r->Active);
        EXPECT_TRUE(Host2.KeptCorrections);
        EXPECT_EQ(Host2.TriggerDuring, 2);
        ExpectRestored();
        EXPECT_EQ(Cal3.GetCalRange(), nullptr);
        EXPECT_TRUE(Host2.FullMatrix);
        EXPECT_TRUE(Cal->RemoteMode);
        EXPECT_EQ(Cal->ModelCode(), c.Model);
        EXPECT_FALSE(Host2.Visible);
    }
}

TEST_F(EcalMeasureTest, ALateSweepTimesOutAndRestoresWithoutData)
{
    // 800 ms states, settle 500: the Short sweep starts at 490 ms and must
    // be done by 790 ms.
    struct Case {
        double SweepMs;
        bool Ok;
    } cases[] = {{290, true}, {320, false}};
    // The sweep of 290 ms ends at 490 + 290 = 780 ms, within the limit; the one of 320 ms ends at
    // 810 ms, too late, and no second sweep follows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.SweepMs);
        Prepare(0, 4711, 800);
        Host2.SweepMs = c.SweepMs;
        const TComplex before = Host2.Ranges[0]->Point(3)->Measured[0][0];
        EXPECT_EQ(Cal->RunRemoteMeasurement(), c.Ok);
        EXPECT_EQ(Host2.Started.size(), c.Ok ? 3u : 1u);
        EXPECT_EQ(Host2.Calls.contains("repaint 0"), c.Ok);
        EXPECT_EQ(Host2.Ranges[0]->Point(3)->Measured[0][0].Re != before.Re, c.Ok);
        if (!c.Ok) {
            EXPECT_EQ(Host2.Texts.back(), "Remote Meas Timeout");
            EXPECT_TRUE(Host2.Warning);
        }
        EXPECT_EQ(Sweep.Trigger, 0);
        ExpectRestored();
    }
}

TEST_F(EcalMeasureTest, AnAbortOrALostAnalyzerEndsTheStatesQuietlyOrNot)
{
    struct Case {
        const char *What;
        bool Abort;
        std::size_t Sweeps;
        const char *Text;
    } cases[] = {{"abort", true, 2, "Calibration in Progress..."},
                 {"analyzer lost", false, 2, "Remote Meas Timeout"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Prepare(3, 99, 800);
        Host2.OnSweep = [&] {
            // Model 3 has four states and the break comes in the second sweep, so the third must
            // not start. An abort leaves the progress text standing, while a lost analyzer is
            // reported as a timeout.
            if (Host2.Started.size() == 2) {
                if (c.Abort)
                    Cal->AbortRequested = true;
                else
                    Sweep.Connected = false;
            }
        };
        EXPECT_FALSE(Cal->RunRemoteMeasurement());
        EXPECT_EQ(Host2.Started.size(), c.Sweeps);
        EXPECT_EQ(Host2.Texts.back(), c.Text);
        ExpectRestored();
    }
}

TEST_F(EcalMeasureTest, EarlyEndsLeaveTheKitListClean)
{
    // Setup runs after Prepare and spoils one thing in a measurement that would otherwise succeed.
    // ChannelsPrepared tells whether the failure comes after the helper channels were set up,
    // which shows in the layout (3 instead of the initial 4) and in channel 2's title.
    struct Case {
        const char *What;
        std::function<void()> Setup;
        const char *Text;
        bool ChannelsPrepared;
    } cases[] = {
        {"no analyzer", [this] { Sweep.Connected = false; }, "Analyzer not ready", false},
        {"port 1 not corrected",
         [this] {
             TRange *r = Host2.Ranges[0];
             // A calibration exists, but with kind 0 for port 1 and kind 4 for port 2 it does not
             // correct the port the module is on.
             r->UserCalibration = TCalRange::CreateFromFrequencies(0, {100, 1000}, 4);
         },
         "Invalid correction type", false},
        {"not detected",
         [this] {
             Sync.assign(16001, TPattern{}.Idle);
             LoseAnalyzerAtEnd = true;
         },
         "Error: Remote QKM Not Detected", true},
        {"serial not listed",
         [this] {
             Sync = TPattern{MakeWord(5555, 800, 0)}.Build();
             Sync.resize(16001, TPattern{}.Idle);
         },
         "Unknown Remote QKM", true},
        {"model out of range",
         [] {
             TFastIni list(MakeHomeFileName("Backup", "QKMList", ".dat", false));
             list.WriteInteger("12345678", "ID", 23);
             list.UpdateFile();
         },
         "Unknown Remote QKM", true},
        {"backup cut in a block", // after the kit was made
         [] {
             std::uint32_t size = 0;
             // The file now ends 60 bytes into the first block behind the 302-byte set header. The
             // headers can still be read, so the failure comes late and the new kit has to be
             // taken away again.
             QFile::resize(BackupName("12345678"), ModelMemoryRegion(0, 0, size) + 302 + 60);
         },
         "QKM Error", true},
        {"no backup", [] { QFile::remove(BackupName("12345678")); }, "QKM Error", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Prepare(0, 12345678, 800, -5);
        Host2.Layout = 4;
        c.Setup();
        EXPECT_FALSE(Cal->RunRemoteMeasurement());
        EXPECT_EQ(Host2.Texts.back(), c.Text);
        EXPECT_TRUE(Host2.Warning);
        EXPECT_TRUE(Host2.Started.empty());
        EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
        EXPECT_EQ(Host2.Layout, c.ChannelsPrepared ? 3 : 4);
        EXPECT_EQ(Host2.Titles[1].isEmpty(), !c.ChannelsPrepared);
        EXPECT_FALSE(Host2.FullMatrix);
    }
}

TEST_F(EcalMeasureTest, CorrectionCheckOfTheRemotePort)
{
    TRange *r = Channel(3, 100, 200);
    struct Case {
        // The correction kinds of ports 1 and 2. A channel without a calibration, or with an
        // inactive one, passes. An active one has to cover the chosen port: kinds 0 and 4 fail for
        // port index 0 and pass for index 1.
        int Kind0, Kind1;
        bool Calibrated, Active;
        int Port;
        bool Ok;
    } cases[] = {
        {0, 0, false, true, 0, true}, {0, 4, true, true, 0, false}, {0, 4, true, false, 0, true},
        {4, 0, true, true, 0, true},  {4, 0, true, true, 1, false}, {0, 4, true, true, 1, true},
    };
    for (const Case &c : cases) {
        r->UserCalibration.reset();
        if (c.Calibrated)
            r->UserCalibration = TCalRange::CreateFromFrequencies(c.Kind0, {100, 200}, c.Kind1);
        r->ChannelCorrectionActive = c.Active;
        Cal->RemotePort = c.Port;
        EXPECT_EQ(Cal->CheckRemoteCorrection(*r), c.Ok) << c.Kind0 << c.Kind1 << c.Port;
    }
}

TEST_F(EcalMeasureTest, SingleWindowModeSweepsTheHelpersOnlyMeanwhile)
{
    Prepare(0, 77, 800);
    Host2.Layout = 0;
    Sweep.Trigger = 0;
    ASSERT_TRUE(Cal->RunRemoteMeasurement());
    EXPECT_EQ(Host2.Layout, 0);
    // Trigger mode 0 is raised to 1 for the state sweeps, whereas a mode of 2 is kept.
    EXPECT_EQ(Host2.TriggerDuring, 1);
    EXPECT_TRUE(Host2.Ranges[0]->Active);
    EXPECT_FALSE(Host2.Ranges[1]->Active);
    EXPECT_FALSE(Host2.Ranges[2]->Active);
    // The list is rebuilt last, when the helpers are already inactive, so that the engine stops
    // sweeping them.
    EXPECT_EQ(Sweep.Log.back(), "RebuildScanList");
    EXPECT_EQ(Sweep.Trigger, 0);
}

TEST_F(EcalMeasureTest, ClosingSkipsTheRestorationButNotTheKitRemoval)
{
    Prepare(0, 78, 800);
    // With the flag set, the next WaitForInput throws EAbort, which ends the run after its first
    // sweep.
    Host2.OnSweep = [] { ProgramClosing = true; };
    EXPECT_THROW(Cal->RunRemoteMeasurement(), EAbort);
    EXPECT_EQ(Host2.Started.size(), 1u);
    EXPECT_EQ(CalKitsModule->Kits->ModuleKit, nullptr);
    // The exception skips the restoration, so the kept correction and the trigger stay as they
    // were during the sweep.
    EXPECT_TRUE(Calibrator->KeepChannelCorrection);
    EXPECT_EQ(Sweep.Trigger, 1);
    EXPECT_FALSE(Host2.Calls.contains("repaint 0"));
}

// The module's standards seen through the device make a one-port
// calibration whose terms scikit-rf finds as well.
const char *const DutScript = R"(
import sys, numpy as np, skrf as rf
rows = np.loadtxt(sys.stdin, ndmin=2)
f = rows[:, 0] * 1e6
c = rows[:, 1::2] + 1j * rows[:, 2::2]
n = (c.shape[1]) // 2
freq = rf.Frequency.from_f(f, unit='hz')
def net(x):
    return rf.Network(frequency=freq, s=np.asarray(x).reshape(-1, 1, 1))
cal = rf.OnePort(measured=[net(c[:, n + k]) for k in range(n)], ideals=[net(c[:, k]) for k in range(n)])
cal.run()
k = cal.coefs
for i in range(len(f)):
    vals = [k['directivity'][i], k['source match'][i], k['reflection tracking'][i]]
    print('R ' + ' '.join('%.17g %.17g' % (v.real, v.imag) for v in vals))
)";

TEST_F(EcalMeasureTest, DeviceParametersAgreeWithScikitRf)
{
    // Model 1 gives five standards for three unknown terms. The data carry no noise, so both
    // solvers have to arrive at the same terms.
    Prepare(1, 31337, 2300);
    ASSERT_TRUE(Cal->RunRemoteMeasurement());
    TRange *result = Host2.Ranges[0];
    QByteArray input;
    QTextStream in(&input);
    in.setRealNumberPrecision(17);
    const int standards[] = {1, 2, 3, 5, 4};
    for (int i = 0; i < result->PointCount(); ++i) {
        in << result->Point(i)->Frequency;
        // A row holds the frequency, then the ideal values, then the raw ones, with the standards
        // in the same order in both halves. The script pairs column k with column n + k and relies
        // on that order.
        for (const auto *table : {&Host2.Ideal, &Host2.Raw})
            for (int s : standards) {
                const TComplex v = table->at(s)[std::size_t(i)];
                in << ' ' << v.Re << ' ' << v.Im;
            }
        in << '\n';
    }
    // The text stream buffers what it writes, so without this the last rows could be missing from
    // the input.
    in.flush();
    QString output, error;
    ASSERT_TRUE(RunPython(DutScript, input, output, error)) << error.toStdString();
    QStringList lines = output.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^R "));
    ASSERT_EQ(lines.size(), result->PointCount());
    for (int i = 0; i < result->PointCount(); ++i) {
        const QStringList v = lines[i].mid(2).split(' ');
        ASSERT_EQ(v.size(), 6);
        auto at = [&](int k) { return TComplex{v[2 * k].toDouble(), v[2 * k + 1].toDouble()}; };
        const TFPoint &p = *result->Point(i);
        // The device takes the place of the error terms in this one-port calibration: directivity
        // is its S11, source match its S22 and reflection tracking S21 * S12. One port cannot tell
        // the two factors apart, so their product is compared.
        ExpectNear(p.Measured[0][0], at(0), 1e-9, "directivity");
        ExpectNear(p.Measured[1][1], at(1), 1e-9, "source match");
        ExpectNear(p.Measured[1][0] * p.Measured[0][1], at(2), 1e-9, "reflection tracking");
    }
}

} // namespace
