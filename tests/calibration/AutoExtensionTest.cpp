// Auto port extension against a closed-form fixture: an open (or a short)
// behind a line of known delay T and one-way loss L(f), whose reflection is
// ±10^(−2L/20)·exp(−j·2π·f·2T). The fake main window's wait fills the
// measurement channel's reflection with it.

#include "CalibrFixture.h"
#include "CalibratorHost.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "TestNumbers.h"

#include <cmath>
#include <numbers>

namespace
{

// Checks the delay and loss the calibrator derives from reflections computed here, so expected
// results follow from the same formulas. A measuring call reaches the host's WaitExecute, which
// fills the active channels from Delay, OneWayLoss and Offset. ApplyAutoExtension then turns the
// kept measurement into port extension settings on Host.Active, where the tests read them. Between
// the two calls a test can change the host's fields or the measurement itself to provoke an edge
// case. Frequencies are in MHz, delays in seconds and losses in dB.
constexpr double Delay = 1.23456789e-9; // s, one way
// Delay to six significant digits, the value the span methods are expected to set.
constexpr double RoundedDelay = 1.23457e-9;

// Grows with the square root of frequency: 0.3 dB at 1000 MHz, 0.6 dB at 4000 MHz.
double OneWayLoss(double f)
{
    return 0.3 * std::sqrt(f / 1000.0);
}

// Lets a test cut the connection to the analyzer while the commands are still recorded.
struct TConnectedScanner : TRecordingScanner {
    using TRecordingScanner::TRecordingScanner;
    bool IsConnected() const override { return Connected; }
    bool Connected = true;
};

// Answers the calibrator from public fields that a test may change between calls. The channel
// index is ignored: every index gets the same Active range and the same Calibration.
class TFixtureHost : public TCalibratorHost
{
public:
    explicit TFixtureHost(TConnectedScanner &scanner) : Scanner(scanner) {}

    TRange *GetRange(int) override { return Active; }
    TCalibr *GetCalibration(int) override { return &Calibration; }
    int GetActiveView() const override { return 0; }
    bool CancelRunningCalibration() override { return false; }
    bool RunCalibrationSweep(const QString &, bool) override { return false; }
    bool HasActiveMarker() const override { return Marker; }
    // Also sets Marker, so the calibrator finds one when it asks again, and the count shows how
    // often it had to add one.
    void AddMarker() override
    {
        ++MarkersAdded;
        Marker = true;
    }
    double ActiveMarkerFrequency() const override { return MarkerMHz; }

    // A cancelled wait returns before any point is filled, but the caption is recorded either way.
    bool WaitExecute(const QString &caption, bool) override
    {
        Caption = caption;
        if (Cancel)
            return false;
        for (int k = 0; k < Scanner.Owner->Count(); ++k) {
            auto *range = dynamic_cast<TRange *>(Scanner.Owner->Items(k));
            // Inactive channels keep their data, so a measurement copy gets values only if it is
            // active during the wait.
            if (!range || !range->Active)
                continue;
            ++Swept;
            for (int i = 0; i < range->PointCount(); ++i) {
                const double f = range->Point(i)->Frequency;
                // The wave passes the line twice, hence the factor 2; at 1000 MHz that is
                // 10^(-0.03), about 0.933.
                const double rho = std::pow(10.0, -2 * OneWayLoss(f) / 20);
                // The phase turns about 2.47 times at 1000 MHz but only 0.025 turns between
                // neighbouring points of the 100-point grid, so it can be followed from point to
                // point.
                const double phase = Offset - 2 * Pi * f * 1e6 * 2 * Delay;
                range->SetPointMeasuredValue(0, 0, {rho * std::cos(phase), rho * std::sin(phase)},
                                             i);
            }
        }
        return true;
    }

    TConnectedScanner &Scanner;
    TRange *Active = nullptr;
    TCalibr Calibration;
    bool Marker = false;
    double MarkerMHz = 0;
    int MarkersAdded = 0;
    bool Cancel = false;
    // The standard's own phase: 0 an open, π a short.
    double Offset = 0;
    int Swept = 0;
    QString Caption;
};

class TAutoExtensionTest : public TCalibrTest
{
protected:
    TAutoExtensionTest()
    {
        Connected.Owner = Owner;
        Calibrator->SetScanner(&Connected);
        Calibrator->SetHost(&Host);
        Calibrator->OnChange = [this](void *) { ++Changes; };
        // 100 points from 1000 to 2000 MHz; the GridPoint calls in the tests repeat these numbers
        // and must change with them.
        Host.Active = Channel(100, 1000, 2000);
        Host.Active->SetActive(true);
    }
    // The measurements live among the owner's channels, which go first.
    ~TAutoExtensionTest() override
    {
        // The callback goes first, so clearing the measurements can no longer call back into this
        // fixture.
        Calibrator->OnChange = nullptr;
        Calibrator->ClearAutoExtension();
    }

    bool MeasureOpen(double offset = 0)
    {
        // Must be set before the call below, because the sweep that uses it runs inside that call.
        Host.Offset = offset;
        return Calibrator->MeasureAutoExtensionOpen();
    }
    bool MeasureShort(double offset = Pi)
    {
        Host.Offset = offset;
        return Calibrator->MeasureAutoExtensionShort();
    }
    // The point FindInterval gives on a linear grid: the lower end of the
    // interval that holds f.
    static double GridPoint(double start, double stop, int points, double f)
    {
        // For 1250 on 1000 to 2000 with 100 points the step is 10.101; 24.75 steps are cut to 24,
        // giving 1242.42.
        const double step = (stop - start) / (points - 1);
        return start + std::floor((f - start) / step) * step;
    }

    // The order of these three matters: the scanner is built on the log and the host on the
    // scanner.
    std::vector<std::string> ConnectedLog;
    TConnectedScanner Connected{ConnectedLog};
    TFixtureHost Host{Connected};
    int Changes = 0;
};

} // namespace

TEST_F(TAutoExtensionTest, AnOpenGivesBackDelayAndLoss)
{
    Calibrator->SetAutoExtensionIncludeLoss(true);
    Calibrator->SetAutoExtensionAdjustMismatch(true);
    MeasureOpen();
    EXPECT_EQ(Host.Caption, "Auto Port Extension");
    ASSERT_TRUE(Calibrator->HasAutoExtensionOpen());
    // Measuring alone leaves the copy inactive, the user's channel active and its port extensions
    // off; only Apply changes them.
    EXPECT_FALSE(Calibrator->AutoExtOpen->Active);
    EXPECT_TRUE(Host.Active->Active);
    EXPECT_FALSE(Host.Active->PortExtensionsEnabled);
    Calibrator->ApplyAutoExtension();

    TRange &r = *Host.Active;
    EXPECT_TRUE(r.PortExtensionsEnabled);
    EXPECT_DOUBLE_EQ(r.PortExtension(0), RoundedDelay);
    // The loss frequencies lie at one and three quarters of the span: 1000 + 250 and 1000 + 750.
    EXPECT_DOUBLE_EQ(r.SelectedExtFreq1(), 1250.0);
    EXPECT_DOUBLE_EQ(r.SelectedExtFreq2(), 1750.0);
    EXPECT_NEAR(r.SelectedExtLoss1(), OneWayLoss(GridPoint(1000, 2000, 100, 1250)), 1e-6);
    EXPECT_NEAR(r.SelectedExtLoss2(), OneWayLoss(GridPoint(1000, 2000, 100, 1750)), 1e-6);
    EXPECT_TRUE(r.SelectedExtLoss1Enabled());
    EXPECT_TRUE(r.SelectedExtLoss2Enabled());
    // With the mismatch adjustment on, the loss at DC is the one found at the first point, 1000
    // MHz.
    EXPECT_NEAR(r.SelectedExtLossAtDC(), OneWayLoss(1000), 1e-6);
    // Applied measurements are gone.
    EXPECT_FALSE(Calibrator->HasAutoExtensionOpen());
    EXPECT_EQ(Owner->Count(), 1);
}

TEST_F(TAutoExtensionTest, OpenAndShortAverageAndTheShortsSpanGivesTheLossFrequencies)
{
    Calibrator->SetAutoExtensionIncludeLoss(true);
    MeasureOpen();
    // The short is measured on a wider sweep of the channel.
    Host.Active->SetStopFrequency(3000);
    MeasureShort();
    Calibrator->ApplyAutoExtension();
    TRange &r = *Host.Active;
    EXPECT_DOUBLE_EQ(r.PortExtension(0), RoundedDelay);
    // A quarter of the short's span: 1000 + 2000 / 4.
    EXPECT_DOUBLE_EQ(r.SelectedExtFreq1(), 1500.0);
    // Each measurement gives its loss at the quarter point of its own span, 1250 for the open and
    // 1500 for the short, before the two are averaged.
    EXPECT_NEAR(r.SelectedExtLoss1(),
                (OneWayLoss(GridPoint(1000, 2000, 100, 1250)) +
                 OneWayLoss(GridPoint(1000, 3000, 100, 1500))) /
                    2,
                1e-6);
    EXPECT_EQ(r.SelectedExtLossAtDC(), 0.0); // adjust mismatch off
}

TEST_F(TAutoExtensionTest, AUserSpanInsideOneIntervalWidensToTheNext)
{
    Calibrator->SetAutoExtensionMethod(1);
    // Both ends of the first two spans fall between the grid points 1494.95 and 1505.05, once in
    // reverse order. The other two lie wholly above and wholly below the sweep.
    const std::pair<double, double> spans[] = {
        {1500.5, 1501.0}, {1501.0, 1500.5}, {2500.0, 2600.0}, {500.0, 400.0}};
    for (const auto &[start, stop] : spans) {
        SCOPED_TRACE(testing::Message() << start << " " << stop);
        Calibrator->SetAutoExtensionStart(start);
        Calibrator->SetAutoExtensionStop(stop);
        // Clears the previous case's result, so each span has to produce the delay itself.
        Host.Active->SetPortExtension(0, 0);
        MeasureOpen();
        Calibrator->ApplyAutoExtension();
        EXPECT_DOUBLE_EQ(Host.Active->PortExtension(0), RoundedDelay);
    }
}

TEST_F(TAutoExtensionTest, TheMarkerMethodTurnsThePhaseAtTheSpanStartIntoDelay)
{
    Calibrator->SetAutoExtensionMethod(2);
    Calibrator->SetAutoExtensionIncludeLoss(true);
    Calibrator->SetAutoExtensionAdjustMismatch(true);
    Host.MarkerMHz = 1433.3;
    // No marker yet: measuring adds one.
    MeasureOpen(0.5);
    EXPECT_EQ(Host.MarkersAdded, 1);
    Calibrator->ApplyAutoExtension();
    TRange &r = *Host.Active;
    // Span 1433.3 ± 100 MHz; its first point x0 carries the open's extra
    // phase 0.5 rad, which the method takes as delay: 2T − 0.5/(2π·x0).
    const double x0 = GridPoint(1000, 2000, 100, 1333.3) * 1e6;
    // The extra phase takes about 0.030 ns off the one-way delay; 4 * Pi combines the 2 * Pi of
    // the phase with the halving of the round trip.
    EXPECT_NEAR(r.PortExtension(0), Delay - 0.5 / (4 * Pi * x0), 1e-14);
    EXPECT_DOUBLE_EQ(r.SelectedExtFreq1(), 1433.3);
    EXPECT_NEAR(r.SelectedExtLoss1(), OneWayLoss(GridPoint(1000, 2000, 100, 1433.3)), 1e-6);
    // One marker gives one loss; the second stays off, and the loss at DC stays 0 although the
    // mismatch adjustment is on.
    EXPECT_FALSE(r.SelectedExtLoss2Enabled());
    EXPECT_EQ(r.SelectedExtLossAtDC(), 0.0);

    // A short: its half turn comes off again at the marker frequency.
    MeasureShort(Pi - 0.3);
    Calibrator->ApplyAutoExtension();
    // The terms are round-trip times, halved at the end; the half turn at 1433.3 MHz is about
    // 0.349 ns.
    EXPECT_NEAR(r.PortExtension(0),
                (2 * Delay - (Pi - 0.3) / (2 * Pi * x0) - 1 / (2 * 1433.3e6)) / 2, 1e-14);

    // Without a marker Apply sets nothing and keeps the measurement.
    MeasureOpen();
    // Removed only after measuring, since measuring would add a new one.
    Host.Marker = false;
    r.SetPortExtension(0, 7e-9);
    Calibrator->ApplyAutoExtension();
    EXPECT_EQ(r.PortExtension(0), 7e-9);
    EXPECT_TRUE(Calibrator->HasAutoExtensionOpen());
}

TEST_F(TAutoExtensionTest, MeasuringNeedsTheAnalyzerAndACompletedSweep)
{
    Connected.Connected = false;
    EXPECT_FALSE(MeasureOpen());
    EXPECT_FALSE(Calibrator->HasAutoExtensionOpen());
    // Without a connection no command may reach the scanner at all.
    EXPECT_TRUE(ConnectedLog.empty());

    Connected.Connected = true;
    // An empty callback would look the same whether or not it was put back, so a real one is set.
    Connected.SweepDone = [](void *) {};
    Host.Cancel = true;
    EXPECT_FALSE(MeasureShort());
    EXPECT_FALSE(Calibrator->HasAutoExtensionShort());
    EXPECT_EQ(Owner->Count(), 1);
    EXPECT_TRUE(Connected.SweepDone); // the user's callback is back
    EXPECT_TRUE(Host.Active->Active);
    EXPECT_EQ(ConnectedLog.back(), "Start 0");

    // A second measurement reuses the first copy; a method change drops it.
    Host.Cancel = false;
    EXPECT_TRUE(MeasureOpen());
    TRange *first = Calibrator->AutoExtOpen;
    MeasureOpen();
    EXPECT_EQ(Calibrator->AutoExtOpen, first);
    // Taken after both measurements, so that only the method change is counted.
    const int changes = Changes;
    Calibrator->SetAutoExtensionMethod(1);
    EXPECT_FALSE(Calibrator->HasAutoExtensionOpen());
    EXPECT_EQ(Changes, changes + 1);
}

TEST_F(TAutoExtensionTest, MethodKeywords)
{
    // Only the first four characters count, in either case; what follows them is ignored.
    const std::pair<const char *, int> good[] = {
        {"CSPN", 0}, {"uspn", 1}, {"AmKr", 2}, {"CSPNxyz", 0}, {"USPN 7", 1}};
    for (const auto &[text, method] : good) {
        Calibrator->SetAutoExtensionMethodByKeyword(QString::fromLatin1(text));
        EXPECT_EQ(Calibrator->AutoExtMethod, method) << text;
        EXPECT_EQ(Calibrator->AutoExtensionMethodKeyword(),
                  QString::fromLatin1(text).left(4).toUpper());
    }
    for (const char *text : {"", "CSP", " CSPN", "SPAN"}) {
        try {
            Calibrator->SetAutoExtensionMethodByKeyword(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 223);
            EXPECT_EQ(e.Message(), "Invalid extension method specifier");
        }
        // Still 1 from the last accepted keyword, "USPN 7": a refused text leaves the method
        // alone.
        EXPECT_EQ(Calibrator->AutoExtMethod, 1);
    }
    // Written straight to the field, because no keyword leads to a method outside 0 to 2.
    Calibrator->AutoExtMethod = 3;
    EXPECT_EQ(Calibrator->AutoExtensionMethodKeyword(), "");
}

TEST_F(TAutoExtensionTest, SettingsJoinTheStateOnlyWhenNotDefault)
{
    TFastIni ini{QString()};
    Calibrator->WriteState(ini);
    EXPECT_FALSE(ini.SectionExists("Network analyzer"));

    Calibrator->SetAutoExtensionMethod(2);
    Calibrator->SetAutoExtensionStart(1500.25);
    Calibrator->SetAutoExtensionIncludeLoss(true);
    Calibrator->WriteState(ini);
    QStringList lines;
    ini.ReadSectionValues("Network analyzer", lines);
    // Settings still at their default, such as the stop frequency, are left out.
    EXPECT_EQ(lines,
              (QStringList{"AutoExtMethod=2", "AutoExtUserStart=1500.25", "AutoExtIncludeLoss=1"}));

    TCalibrator other;
    // Added by hand to cover the two keys not written above, one of them in exponent form.
    ini.WriteString("Network analyzer", "AutoExtUserStop", "2e3");
    ini.WriteString("Network analyzer", "AutoExtAdjMismatch", "1");
    other.ReadState(ini);
    EXPECT_EQ(other.AutoExtMethod, 2);
    EXPECT_EQ(other.AutoExtUserStart, 1500.25);
    EXPECT_EQ(other.AutoExtUserStop, 2000.0);
    EXPECT_TRUE(other.AutoExtIncludeLoss);
    EXPECT_TRUE(other.AutoExtAdjMismatch);
}

TEST_F(TAutoExtensionTest, MeasurementsThatGiveNoNumberSetNothing)
{
    Calibrator->SetAutoExtensionIncludeLoss(true);
    Calibrator->SetAutoExtensionAdjustMismatch(true);
    TRange &r = *Host.Active;
    // A single point is no span.
    MeasureOpen();
    TRange *open = Calibrator->AutoExtOpen;
    // A copy, not a pointer, because Clear empties the list it comes from. Assigning it to the
    // appended point brings the measured values back too.
    const TFPoint first = *open->Point(0);
    open->Clear();
    open->AppendPoint(first.Frequency, first.Power, first.IFBW, first.Setup,
                      first.ActualFrequency) = first;
    Calibrator->ApplyAutoExtension();
    EXPECT_FALSE(r.PortExtensionsEnabled);
    EXPECT_EQ(r.PortExtension(0), 0.0);
    // A measurement that could not be applied is kept, unlike one that was.
    EXPECT_TRUE(Calibrator->HasAutoExtensionOpen());

    // Readings that are no number: neither delay nor losses are written.
    Calibrator->ClearAutoExtension();
    MeasureOpen();
    open = Calibrator->AutoExtOpen;
    for (int i = 0; i < open->PointCount(); ++i)
        open->SetPointMeasuredValue(0, 0, {NAN, NAN}, i);
    Calibrator->ApplyAutoExtension();
    EXPECT_FALSE(r.PortExtensionsEnabled);
    EXPECT_EQ(r.PortExtension(0), 0.0);
    EXPECT_FALSE(r.SelectedExtLoss1Enabled());
    EXPECT_EQ(r.SelectedExtLossAtDC(), 0.0);
}
