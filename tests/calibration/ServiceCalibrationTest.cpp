// The LO and IF service calibrations on synthetic raw readings: the fake
// main window's calibration sweep fills the private channel's raw reading 1
// with a piecewise straight line whose slope breaks at known frequencies,
// or hands the IF calibration chosen sample lists.

#include "CalibratorFixture.h"
#include "CalibratorHost.h"
#include "CalibratorSweepServices.h"
#include "ChannelOwner.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "SynthezLX55.h"

#include <cmath>
#include <complex>

namespace
{

// Runs a sweep synchronously: RunCalibrationSweep fills the active range and hands over samples
// before it returns, while the remaining overrides give inert answers. It keeps references to
// scanner and calibrator, so both must outlive it.
class TRawHost : public TCalibratorHost
{
public:
    TRawHost(TRecordingScanner &scanner, TCalibrator &calibrator)
        : Scanner(scanner), Calibrator(calibrator)
    {
    }

    TRange *GetRange(int) override { return nullptr; }
    TCalibr *GetCalibration(int) override { return nullptr; }
    int GetActiveView() const override { return 0; }
    bool CancelRunningCalibration() override { return false; }
    bool WaitExecute(const QString &, bool) override { return false; }
    bool HasActiveMarker() const override { return false; }
    void AddMarker() override {}
    double ActiveMarkerFrequency() const override { return 0; }

    // Notes the caption of each call, which lets tests count sweeps, then plays the measurement on
    // the ranges the calibrator has put into the scanner's owner.
    bool RunCalibrationSweep(const QString &caption, bool) override
    {
        Captions.push_back(caption);
        for (int k = 0; k < Scanner.Owner->Count(); ++k) {
            auto *range = dynamic_cast<TRange *>(Scanner.Owner->Items(k));
            if (!range || !range->Active)
                continue;
            // Mode and point count are copied here because the calibration's range is gone from
            // the owner once the calibration returns. Swept does not own the range and must not be
            // followed after that.
            Swept = range;
            LoMode = range->LoCalibrationMode;
            Points = range->PointCount();
            for (int i = 0; i < range->PointCount(); ++i)
                range->SetPointReceiverA(i, {Raw(range->Point(i)->Frequency), 0.3});
        }
        // Recorded while the sweep runs, since the calibrator turns the flag off again before a
        // test could look at it.
        CollectingDuringSweep = Calibrator.CollectingRawSamples;
        if (Calibrator.CollectingRawSamples) {
            // The indices start at 0 and rise, as in a real sweep; index 0 is what makes the
            // calibrator begin a new list.
            for (std::size_t i = 0; i < Samples1.size(); ++i)
                Calibrator.CollectRawSample1(int(i), Samples1[i]);
            for (std::size_t i = 0; i < Samples2.size(); ++i)
                Calibrator.CollectRawSample2(int(i), Samples2[i]);
        }
        // A cancelled sweep has still delivered its readings and samples; the return value alone
        // tells the calibrator not to use them.
        return !Cancel;
    }

    // Slope 1 per MHz, 40 per MHz within 5 MHz above each break.
    double Raw(double f) const
    {
        // With a break at 10400, 10402 gives 10402 + 39 · 2 = 10480, and 10410 gives 10410 + 39 ·
        // 5 = 10605. Beyond the 5 MHz the slope is 1 again, but the line stays 195 higher.
        double y = f;
        for (const double b : Breaks)
            if (f > b)
                y += 39.0 * std::min(f - b, 5.0);
        return y;
    }

    TRecordingScanner &Scanner;
    TCalibrator &Calibrator;
    // In MHz; an empty list leaves a straight line of slope 1.
    std::vector<double> Breaks;
    std::vector<std::complex<double>> Samples1, Samples2;
    bool Cancel = false;
    bool LoMode = false;
    bool CollectingDuringSweep = false;
    int Points = 0;
    TRange *Swept = nullptr;
    std::vector<QString> Captions;
};

class TServiceCalibrationTest : public TCalibratorTest
{
protected:
    TServiceCalibrationTest()
    {
        Owner = TFObject::Create<TChannelOwner>(nullptr);
        // The host walks Scanner.Owner during a sweep, so the owner must be in place before a
        // calibration runs.
        Scanner.Owner = Owner;
    }
    ~TServiceCalibrationTest() override
    {
        Host.reset();
        TFObject::Destroy(Owner);
    }

    TCalibrator &MakeOn(int model)
    {
        TCalibrator &c = Make(model);
        // Each call replaces the host, so breaks, samples, captions and the cancel flag start
        // afresh and must be set after MakeOn. The calibrator gets a plain pointer; the fixture
        // keeps ownership.
        Host = std::make_unique<TRawHost>(Scanner, c);
        c.SetHost(Host.get());
        return c;
    }

    TChannelOwner *Owner = nullptr;
    std::unique_ptr<TRawHost> Host;
};

} // namespace

TEST_F(TServiceCalibrationTest, LoCalibrationFindsTheSlopeBreaksAndBuildsTheWindows)
{
    TCalibrator &c = MakeOn(12);
    Host->Breaks = {10400.0, 13350.0};
    // The sweep's points are known only once it ran: record their
    // frequencies through the sweep itself.
    std::vector<double> frequencies;
    struct TRecordingHost : TRawHost {
        using TRawHost::TRawHost;
        bool RunCalibrationSweep(const QString &caption, bool quiet) override
        {
            // The base sweep has to run first, because it sets Swept. The frequencies are then
            // copied while the range still exists.
            const bool done = TRawHost::RunCalibrationSweep(caption, quiet);
            for (int i = 0; Swept && i < Swept->PointCount(); ++i)
                Frequencies->push_back(Swept->Point(i)->Frequency);
            return done;
        }
        std::vector<double> *Frequencies = nullptr;
    } host(Scanner, c);
    host.Breaks = Host->Breaks;
    host.Frequencies = &frequencies;
    // Replaces the host installed by MakeOn, whose breaks were copied over above.
    c.SetHost(&host);
    c.CalibrateLo();

    EXPECT_TRUE(host.LoMode);
    ASSERT_EQ(host.Points, 420);
    ASSERT_EQ(frequencies.size(), 420u);
    EXPECT_EQ(host.Captions, std::vector<QString>{QString()});
    EXPECT_GE(frequencies.front(), 10150.0 - 1);
    EXPECT_LE(frequencies.back(), 13600.0 + 1);
    // F0 and F1 are frequencies of swept points, within a 10-point run
    // (about 24 MHz) of the breaks.
    const TT55LoVcoSetup &w = SynthLX55->LoVcoWindows;
    // Finds the swept point from which a window's lower limit was made, by repeating the
    // synthesizer's rounding of f − 40 and comparing exactly. If no point fits, the result is NaN,
    // which fails the EXPECT_NEAR checks.
    const auto pointOf = [&](double lower) {
        for (const double f : frequencies)
            if (TRange::SynthLX55ActualFrequency(f - 40) == lower)
                return f;
        return std::nan("");
    };
    // Windows 5 and 6 have divisor 1, so their lower limits are the undivided frequencies that
    // pointOf can match.
    const double f0 = pointOf(w.Windows[5].Lower);
    const double f1 = pointOf(w.Windows[6].Lower);
    EXPECT_NEAR(f0, 10400.0, 15.0);
    EXPECT_NEAR(f1, 13350.0, 15.0);
    struct TExpected {
        int Window;
        double F;
        double Divisor;
    };
    // Each window reaches 40 MHz to both sides of its break, divided by its divisor. With a break
    // at 10400, window 5 is 10360 to 10440 and window 3 half of that, 5180 to 5220.
    const TExpected expected[] = {{0, f1, 6}, {1, f0, 3}, {2, f1, 3}, {3, f0, 2},
                                  {4, f1, 2}, {5, f0, 1}, {6, f1, 1}};
    for (const TExpected &e : expected) {
        SCOPED_TRACE(e.Window);
        EXPECT_NEAR(w.Windows[e.Window].Lower, (e.F - 40) / e.Divisor, 0.01);
        EXPECT_NEAR(w.Windows[e.Window].Upper, (e.F + 40) / e.Divisor, 0.01);
    }
    EXPECT_EQ(w.Crc, Crc32(0, w.ToStored().constData(), 112));
    EXPECT_TRUE(SynthLX55->LoVcoWindowsLoaded);
    EXPECT_EQ(Owner->Count(), 0);
    EXPECT_EQ(Log.back(), "RebuildScanList");
    EXPECT_NE(std::find(Log.begin(), Log.end(), "ReinitRanges"), Log.end());
    // The local host dies at the end of this test, so the calibrator must not be left pointing to
    // it.
    c.SetHost(Host.get());
}

TEST_F(TServiceCalibrationTest, LoCalibrationWithoutBreaksOrCancelledLeavesDefaults)
{
    TCalibrator &c = MakeOn(11);
    // A straight line: nothing stands out, the windows are not valid.
    Host->Breaks = {};
    c.CalibrateLo();
    EXPECT_FALSE(SynthLX55->LoVcoWindowsLoaded);

    Host->Breaks = {10400.0, 13350.0};
    Host->Cancel = true;
    // A mark that is no default: finding 10150 afterwards proves that the calibration put the
    // defaults back, and did not merely leave the windows alone.
    SynthLX55->LoVcoWindows.Windows[5].Lower = 1;
    c.CalibrateLo();
    EXPECT_EQ(SynthLX55->LoVcoWindows.Windows[5].Lower, 10150.0);
    EXPECT_EQ(SynthLX55->LoVcoWindows.Windows[0].Upper, 2350.0);
    EXPECT_FALSE(SynthLX55->LoVcoWindowsLoaded);
    EXPECT_EQ(Owner->Count(), 0);

    // Other models: nothing.
    for (const int model : {4, 16}) {
        // The host records a caption for each sweep it is asked for, so an empty list shows that
        // these models never start one.
        TCalibrator &other = MakeOn(model);
        Host->Captions.clear();
        other.CalibrateLo();
        EXPECT_TRUE(Host->Captions.empty());
    }
}

TEST_F(TServiceCalibrationTest, IfCalibrationDividesTheHalves)
{
    using C = std::complex<double>;
    struct TCase {
        const char *Name;
        std::vector<C> Samples1, Samples2;
        C A, B;
    };
    // Each factor is the sum of the first half of its samples divided by the sum of the second. In
    // the first case that is (3 + i)/(1 + i) = 2 − i and (4 + 2i)/2 = 2 + i; in "odd" the half is
    // one sample long, giving 2/1 and 3/1.
    const TCase cases[] = {
        {"halves",
         {{1, 1}, {2, 0}, {1, 0}, {0, 1}},
         {{4, 0}, {0, 2}, {2, 0}, {0, 0}},
         C(3, 1) / C(1, 1),
         C(4, 2) / C(2, 0)},
        // An odd count leaves its last sample out.
        {"odd", {{2, 0}, {1, 0}, {5, 5}}, {{3, 0}, {1, 0}, {9, 9}}, C(2, 0), C(3, 0)},
        // A second half that sums to zero leaves its correction zero.
        {"zero half",
         {{1, 0}, {1, 0}, {1, 0}, {-1, 0}},
         {{2, 0}, {1, 0}, {0, 1}, {1, 0}},
         C(0, 0),
         C(3, 0) / C(1, 1)},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Name);
        TCalibrator &c = MakeOn(8);
        Host->Samples1 = t.Samples1;
        Host->Samples2 = t.Samples2;
        // Cleared after MakeOn, so that the first entry is the first thing CalibrateIf does:
        // stopping the running sweep.
        Log.clear();
        c.CalibrateIf();
        // Collecting is on just for the sweep, and both sample lists are emptied once the factors
        // are formed.
        EXPECT_TRUE(Host->CollectingDuringSweep);
        EXPECT_FALSE(c.CollectingRawSamples);
        EXPECT_TRUE(c.RawSamples1.empty());
        EXPECT_TRUE(c.RawSamples2.empty());
        EXPECT_NEAR(std::abs(c.IfCalFactor1 - t.A), 0, 1e-12);
        EXPECT_NEAR(std::abs(c.IfCalFactor2 - t.B), 0, 1e-12);
        EXPECT_EQ(Owner->Count(), 0);
        EXPECT_EQ(Log.front(), "Stop");
        EXPECT_EQ(Log.back(), "RebuildScanList");
    }
}

TEST_F(TServiceCalibrationTest, IfCalibrationRunsOnlyWhereAndWhenNeeded)
{
    struct TCase {
        int Model;
        bool Calibrated;
        bool Runs;
    };
    // Model 17 appears twice: it sweeps without factors and skips the sweep when both are already
    // set. Models 5 and 11 do not sweep even without factors.
    const TCase cases[] = {{7, false, true},  {9, false, true},  {16, false, true},
                           {17, false, true}, {17, true, false}, {5, false, false},
                           {11, false, false}};
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Model);
        TCalibrator &c = MakeOn(t.Model);
        if (t.Calibrated) {
            c.IfCalFactor1 = {1, 0};
            c.IfCalFactor2 = {0, 1};
        }
        // One sample per half gives 1/2 = 0.5 and 1/4 = 0.25, so exchanged factors would be
        // noticed.
        Host->Samples1 = {{1, 0}, {2, 0}};
        Host->Samples2 = {{1, 0}, {4, 0}};
        c.CalibrateIf();
        EXPECT_EQ(Host->Captions.size(), t.Runs ? 1u : 0u);
        if (t.Runs) {
            EXPECT_NEAR(std::abs(c.IfCalFactor1 - std::complex<double>(0.5, 0)), 0, 1e-12);
            EXPECT_NEAR(std::abs(c.IfCalFactor2 - std::complex<double>(0.25, 0)), 0, 1e-12);
        }
    }
    // A cancelled sweep leaves both corrections zero.
    TCalibrator &c = MakeOn(8);
    // A value left from before, so that the zero below shows it was cleared and not just never
    // set.
    c.IfCalFactor1 = {1, 0};
    Host->Cancel = true;
    c.CalibrateIf();
    EXPECT_EQ(c.IfCalFactor1, std::complex<double>());
    EXPECT_EQ(c.IfCalFactor2, std::complex<double>());
}

TEST_F(TServiceCalibrationTest, TheSweepServicesForwardToTheCalibrator)
{
    TCalibrator &c = MakeOn(9);
    TCalibratorSweepServices services(c);
    Host->Samples1 = {{1, 0}, {2, 0}};
    Host->Samples2 = {{1, 0}, {2, 0}};
    services.CalibrateIf(0);
    EXPECT_EQ(Host->Captions.size(), 1u);
    // The service takes a second argument that the calibrator's own method has no place for; the
    // answer must depend on the step alone.
    EXPECT_EQ(services.SourcePowerWordModelB(3, -5.0), c.SourcePowerWordModelB(3));
    // MakeOn installs a new host, so the single caption expected below belongs to the LO sweep and
    // not to the IF sweep above.
    TCalibrator &lx = MakeOn(13);
    TCalibratorSweepServices lxServices(lx);
    lxServices.CalibrateLo();
    EXPECT_EQ(Host->Captions.size(), 1u);
    EXPECT_EQ(lxServices.SourcePowerWordModelB(0, 0.0), 0);
}
