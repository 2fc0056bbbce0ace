// The marker numerics of a trace: the stimulus axis as fractions, maximum
// and minimum, peaks of Lorentzian resonances, target crossings, band-pass
// and notch bandwidths against their closed forms, statistics against
// numpy, flatness against a parabola, the RF filter statistics, and a trace
// without points.

#include "MarkerFixture.h"

#include "PythonOracle.h"

#include "Formats.h"
#include "MarkersUnit.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <random>

// One channel at a time: the connected model fills the program's globals.
TEST(MarkerNumerics, FractionsOfTheStimulusAxis)
{
    {
        TValueTrace lin(201, 100, 300);
        EXPECT_DOUBLE_EQ(lin.Trace->StimulusToFraction(50), 0);
        EXPECT_DOUBLE_EQ(lin.Trace->StimulusToFraction(400), 1);
        EXPECT_DOUBLE_EQ(lin.Trace->StimulusToFraction(150), 0.25);
        EXPECT_DOUBLE_EQ(lin.Trace->FractionToStimulus(0.25), 150);
        EXPECT_DOUBLE_EQ(lin.Trace->FractionToStimulus(7), 300);
        EXPECT_DOUBLE_EQ(lin.Trace->FractionToFrequency(0.5), 200);
    }
    {
        TValueTrace log(101, 100, 1000);
        log.Channel.Range->SetSweepType(SweepLog);
        log.Trace->AdaptToRange();
        ASSERT_EQ(log.Channel.Range->SweepMode, SweepLog);
        ASSERT_NEAR(log.First(), 100, 1e-9);
        const double middle = std::sqrt(100.0 * 1000.0);
        EXPECT_NEAR(log.Trace->FractionToStimulus(0.5), middle, 1e-9);
        EXPECT_NEAR(log.Trace->StimulusToFraction(middle), 0.5, 1e-12);
        EXPECT_NEAR(log.Trace->FractionToFrequency(0.5), middle, 1e-9);
    }

    // A power sweep: fractions are linear over the power axis, and a sweep
    // that stands still puts every stimulus at the middle of the axis.
    TValueTrace power(11, 100, 300, 4); // -15 to 0 dBm
    power.Channel.Range->SetSweepType(SweepPow);
    power.Channel.Range->SetPowerSweepStart(-10);
    power.Channel.Range->SetPowerSweepStop(0);
    power.Trace->AdaptToRange();
    const double p0 = power.First();
    const double p1 = power.Last();
    ASSERT_LT(p0, p1);
    EXPECT_NEAR(power.Trace->StimulusToFraction(p0 + 0.75 * (p1 - p0)), 0.75, 1e-12);
    EXPECT_NEAR(power.Trace->FractionToStimulus(0.25), p0 + 0.25 * (p1 - p0), 1e-12);
    EXPECT_NEAR(power.Trace->FractionToFrequency(0.25), power.Trace->FractionToFrequency(0.75),
                1e-12)
        << "the channel frequency stands still";
    power.Channel.Range->SetPowerSweepStop(p0);
    power.Trace->AdaptToRange();
    if (power.First() == power.Last()) {
        EXPECT_DOUBLE_EQ(power.Trace->StimulusToFraction(p0), 0.5);
        EXPECT_DOUBLE_EQ(power.Trace->StimulusToFraction(p1), 0.5);
    }
}

TEST(MarkerNumerics, MaximumAndMinimumTakeTheLowestStimulusOnTies)
{
    struct TCase {
        std::vector<double> Values; // at 100, 101, ... MHz
        bool Maximum;
        double Start;
        double Stop;
        bool Found;
        double Stimulus;
    };
    const TCase cases[] = {
        {{1, 3, 2, 3, 1}, true, 100, 104, true, 101},
        {{3, 1, 2, 1, 3}, false, 100, 104, true, 101},
        // The range start's interpolated value equals the largest point.
        {{6, 2, 4, 4, 1}, true, 100.5, 104, true, 100.5},
        // The stop end, interpolated, stands above every point in range.
        {{1, 2, 3, 4, 9}, true, 100, 103.5, true, 103.5},
        {{1, 2, 3, 4, 5}, true, 102, 102, false, 0},
        {{1, 2, 3, 4, 5}, true, 103, 101, false, 0},
    };
    for (const TCase &c : cases) {
        TValueTrace t(5, 100, 104);
        t.SetValues(c.Values);
        double fraction = -1;
        EXPECT_EQ(t.Trace->SearchMaxMin(c.Maximum, c.Start, c.Stop, fraction), c.Found);
        if (c.Found)
            EXPECT_NEAR(t.Trace->FractionToStimulus(fraction), c.Stimulus, 1e-9) << c.Start;
        else
            EXPECT_EQ(fraction, -1);
    }
}

TEST(MarkerNumerics, PeaksOfLorentzianResonances)
{
    // Three resonances on a 0.5 MHz grid; each centre is a grid point.
    TValueTrace t(401, 100, 300);
    auto resonances = [](double f) {
        return -40 + 10 * Lorentz(f, 140, 2) + 20 * Lorentz(f, 200, 2) + 15 * Lorentz(f, 260, 2);
    };
    t.Set(resonances);
    TMarker &m = t.Marker();
    auto at = [&](double f) { return t.Trace->StimulusToFraction(f); };
    auto stimulus = [&](double p) { return t.Trace->FractionToStimulus(p); };

    m.SetArgument(200);
    double p = at(200) + 0.0001;
    ASSERT_TRUE(t.Trace->SearchPeakRight(m, p, t.First(), t.Last()));
    EXPECT_NEAR(stimulus(p), 260, 1e-9);
    p = at(200) - 0.0001;
    ASSERT_TRUE(t.Trace->SearchPeakLeft(m, p, t.First(), t.Last()));
    EXPECT_NEAR(stimulus(p), 140, 1e-9);
    p = at(175);
    ASSERT_TRUE(t.Trace->SearchPeak(m, p, t.First(), t.Last()));
    EXPECT_NEAR(stimulus(p), 200, 1e-9);
    ASSERT_TRUE(t.Trace->SearchMaxPeak(m, p, t.First(), t.Last()));
    EXPECT_NEAR(stimulus(p), 200, 1e-9);
    // A search range that leaves out the highest resonance.
    ASSERT_TRUE(t.Trace->SearchMaxPeak(m, p, 220, 300));
    EXPECT_NEAR(stimulus(p), 260, 1e-9);

    // The same resonances as notches: negative peaks, the deepest at 200.
    t.Set([&](double f) { return -resonances(f); });
    m.SetPeakPolarity(1);
    ASSERT_TRUE(t.Trace->SearchMaxPeak(m, p, t.First(), t.Last()));
    EXPECT_NEAR(stimulus(p), 200, 1e-9);
    m.SetPeakPolarity(0);

    // The tracking marker's search through the marker.
    t.Set(resonances);
    m.SetArgument(150);
    m.SetMarkerSearch(SearchPeakRightward);
    ASSERT_TRUE(m.Search());
    EXPECT_NEAR(m.Argument, 200, 1e-9);
    ASSERT_TRUE(m.Search()) << "starts past the peak it stands on";
    EXPECT_NEAR(m.Argument, 260, 1e-9);
    EXPECT_FALSE(m.Search());
    EXPECT_NEAR(m.Argument, 260, 1e-9);
}

TEST(MarkerNumerics, PeakRules)
{
    struct TCase {
        const char *Name;
        std::vector<double> Values; // 100, 101, ... MHz
        int Polarity;
        double Excursion;
        double Marker;
        int Side; // -1 left, 0 nearest, 1 right
        bool Found;
        double Stimulus;
        double RangeStop = 0; // 0: the whole trace
    };
    const TCase cases[] = {
        {"excursion exactly 1 is not enough", {5, 6, 5, 5, 5}, 0, 1.0, 100, 1, false, 0},
        {"excursion just below 1", {5, 6, 5, 5, 5}, 0, 0.99, 100, 1, true, 101},
        {"monotonic, positive", {1, 2, 3, 4, 5}, 0, 0.1, 102, 0, false, 0},
        {"monotonic, negative", {1, 2, 3, 4, 5}, 1, 0.1, 102, 0, false, 0},
        {"monotonic, both", {5, 4, 3, 2, 1}, 2, 0.1, 102, 0, false, 0},
        {"flat top: its last point", {1, 4, 4, 4, 1}, 0, 0.5, 100, 1, true, 103},
        {"nearest peak: a tie goes right", {1, 1, 5, 1, 1, 1, 5, 1, 1}, 0, 1, 104, 0, true, 106},
        {"nearest peak: the nearer", {1, 1, 5, 1, 1, 5, 1, 1, 1}, 0, 1, 104, 0, true, 105},
        {"both polarities, right: the nearer", {3, 3, 1, 3, 7, 3, 3}, 2, 1, 100, 1, true, 102},
        {"both polarities, left: the nearer", {3, 3, 1, 3, 7, 3, 3}, 2, 1, 106, -1, true, 104},
        {"unknown polarity", {1, 1, 5, 1, 1}, 3, 1, 100, 1, false, 0},
        {"a peak on the range end does not count", {1, 5, 1}, 0, 1, 100, 1, false, 0, 101},
        {"the same peak inside the range", {1, 5, 1}, 0, 1, 100, 1, true, 101, 102},
    };
    for (const TCase &c : cases) {
        const int n = static_cast<int>(c.Values.size());
        TValueTrace t(n, 100, 100 + n - 1);
        t.SetValues(c.Values);
        TMarker &m = t.Marker();
        m.SetPeakPolarity(c.Polarity);
        m.PeakExcursion = c.Excursion;
        double p = t.Trace->StimulusToFraction(c.Marker);
        const double before = p;
        const double lo = t.First();
        const double hi = c.RangeStop != 0 ? c.RangeStop : t.Last();
        bool found = false;
        if (c.Side < 0)
            found = t.Trace->SearchPeakLeft(m, p, lo, hi);
        else if (c.Side > 0)
            found = t.Trace->SearchPeakRight(m, p, lo, hi);
        else
            found = t.Trace->SearchPeak(m, p, lo, hi);
        EXPECT_EQ(found, c.Found) << c.Name;
        if (found)
            EXPECT_NEAR(t.Trace->FractionToStimulus(p), c.Stimulus, 1e-9) << c.Name;
        else
            EXPECT_EQ(p, before) << c.Name;
    }
}

TEST(MarkerNumerics, TargetCrossings)
{
    {
        TValueTrace t(5, 100, 104);
        t.SetValues({10, 20, 30, 40, 50});
        struct TCase {
            bool Left;
            int Transition;
            double From;
            double Target;
            bool Found;
            double Stimulus;
        };
        const TCase cases[] = {
            {false, 0, 100, 25, true, 101.5}, {false, 2, 100, 25, true, 101.5},
            {false, 1, 100, 25, false, 0},    {true, 0, 104, 25, true, 101.5},
            {true, 1, 104, 25, false, 0},     {true, 0, 104, 30, true, 102},
            {false, 3, 100, 25, false, 0},    {false, 0, 102.25, 42.5, true, 103.25},
            {true, 0, 101, 25, false, 0},
        };
        for (const TCase &c : cases) {
            double x = c.From;
            const bool found = c.Left
                                   ? t.Trace->FindTargetLeft(c.Transition, x, c.Target, 100, 104)
                                   : t.Trace->FindTargetRight(c.Transition, x, c.Target, 100, 104);
            EXPECT_EQ(found, c.Found) << c.From << " " << c.Target;
            EXPECT_NEAR(x, c.Found ? c.Stimulus : c.From, 1e-9) << c.From << " " << c.Target;
        }
    }

    // Falling crossings are judged along increasing stimulus, on either side.
    TValueTrace hill(9, 100, 108);
    hill.SetValues({1, 2, 3, 4, 5, 4, 3, 2, 1});
    double x = 104;
    ASSERT_TRUE(hill.Trace->FindTargetRight(1, x, 2.5, 100, 108));
    EXPECT_NEAR(x, 106.5, 1e-9);
    x = 104;
    EXPECT_FALSE(hill.Trace->FindTargetLeft(1, x, 2.5, 100, 108));
    // The nearest crossing: equally far on both sides, the right one.
    TMarker &m = hill.Marker();
    m.SetTargetValue(2.5);
    double p = 0.5;
    ASSERT_TRUE(hill.Trace->SearchTarget(m, p, 100, 108));
    EXPECT_NEAR(hill.Trace->FractionToStimulus(p), 106.5, 1e-9);
}

TEST(MarkerNumerics, BandPassAndNotchBandwidths)
{
    // A band-pass in dB with its centre at -1 dB: the crossings L dB below
    // lie at 1000 +- 10 sqrt(10^(L/10) - 1) MHz.
    TValueTrace t(2001, 900, 1100);
    t.Set([](double f) { return -1 + 10 * std::log10(Lorentz(f, 1000, 10)); });
    TMarkerList &list = *t.Trace->Markers;
    TBandwidthResult r;
    EXPECT_FALSE(t.Trace->RunBandwidthSearch(r)) << "off";
    list.SetBandwidthSearch(true);
    const double half = 10 * std::sqrt(std::pow(10.0, 0.3) - 1);
    for (double level : {-3.0, 3.0}) {
        list.SetBandwidthValue(level);
        ASSERT_TRUE(t.Trace->RunBandwidthSearch(r)) << level;
        EXPECT_NEAR(r.CenterValue, -1, 1e-12);
        EXPECT_NEAR(r.Left, 1000 - half, 2e-3) << level;
        EXPECT_NEAR(r.Right, 1000 + half, 2e-3) << level;
    }
    // Around the active marker: there is none yet.
    list.SetBandwidthRef(1);
    EXPECT_FALSE(t.Trace->RunBandwidthSearch(r));
    list.AddMarker();
    list.FindMarker(0)->SetArgument(1000);
    EXPECT_TRUE(t.Trace->RunBandwidthSearch(r));
    EXPECT_NEAR(r.Right, 1000 + half, 2e-3);

    // A notch 30 dB deep: 3 dB above its bottom at 1000 +- 5/3 MHz.
    t.Set([](double f) { return -30 * Lorentz(f, 1000, 5); });
    list.SetBandwidthType(1);
    list.SetBandwidthRef(2);
    list.SetBandwidthValue(3);
    ASSERT_TRUE(t.Trace->RunBandwidthSearch(r));
    EXPECT_NEAR(r.CenterValue, -30, 1e-12);
    EXPECT_NEAR(r.Left, 1000 - 5.0 / 3, 2e-3);
    EXPECT_NEAR(r.Right, 1000 + 5.0 / 3, 2e-3);
    // From the maximum the notch is looked for beside it.
    // (the lower end, 900 MHz, on a tie of the two ends), 27 dB below it.
    list.SetBandwidthRef(0);
    list.SetBandwidthValue(27);
    const double level = 27 + 30 * Lorentz(900, 1000, 5);
    const double u = 5 * std::sqrt(30 / level - 1);
    ASSERT_TRUE(t.Trace->RunBandwidthSearch(r));
    EXPECT_NEAR(r.Left, 1000 - u, 2e-3);
    EXPECT_NEAR(r.Right, 1000 + u, 2e-3);
}

namespace
{

// Reads "n x1 x2" and n lines "stimulus value"; prints the range statistics
// (interpolated ends plus the points strictly inside; a point on an end is
// that end) and the whole-trace
// statistics: min max mean std for each.
const char *const StatisticsScript = R"(import sys
import numpy as np
tok = open(sys.argv[1]).read().split()
n = int(tok[0]); x1 = float(tok[1]); x2 = float(tok[2])
d = np.array(tok[3:3 + 2 * n], dtype=float).reshape(n, 2)
s = d[:, 0]; v = d[:, 1]
near = lambda a, b: np.abs(a - b) <= np.maximum(1e-12 * np.minimum(np.abs(a), np.abs(b)), 1e-12)
inside = v[(s > x1) & (s < x2) & ~near(s, x1) & ~near(s, x2)]
r = np.concatenate(([np.interp(x1, s, v)], inside, [np.interp(x2, s, v)]))
for a in (r, v):
    print('%.17g %.17g %.17g %.17g' % (a.min(), a.max(), a.mean(), a.std(ddof=1)))
)";

} // namespace

TEST(MarkerNumerics, StatisticsMatchNumpy)
{
    if (!PythonImports(QStringLiteral("numpy")))
        GTEST_SKIP() << "numpy is not installed";
    TValueTrace t(101, 100, 200);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-20, 5);
    std::vector<double> values(101);
    for (double &v : values)
        v = u(random);
    t.SetValues(values);
    // Ends between points, and ends exactly on points (counted once).
    for (const auto &[x1, x2] : {std::pair{171.7, 123.3}, std::pair{110.0, 150.0}}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("in.txt"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QTextStream out(&f);
            out.setRealNumberPrecision(17);
            out << 101 << ' ' << std::min(x1, x2) << ' ' << std::max(x1, x2) << '\n';
            for (int i = 0; i < 101; ++i)
                out << t.Trace->GetStimulus(i) << ' ' << t.Trace->GetValue(i) << '\n';
        }
        QProcess p;
        p.start(OraclePython, {QStringLiteral("-c"), QLatin1String(StatisticsScript), file});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << p.readAllStandardError().toStdString();
        const TTraceStatistics range = t.Trace->GetRangeStatistics(x1, x2, true);
        const TTraceStatistics whole = t.Trace->GetTraceStatistics(true);
        int k = 0;
        for (const TTraceStatistics *s : {&range, &whole}) {
            const QStringList w = lines[k++].split(' ');
            EXPECT_NEAR(s->Min, w[0].toDouble(), 1e-12);
            EXPECT_NEAR(s->Max, w[1].toDouble(), 1e-12);
            EXPECT_NEAR(s->Mean, w[2].toDouble(), 1e-12);
            EXPECT_NEAR(s->StdDev, w[3].toDouble(), 1e-12);
            EXPECT_NEAR(t.Trace->InterpolateValue(s->MinStimulus), s->Min, 1e-12);
            EXPECT_NEAR(t.Trace->InterpolateValue(s->MaxStimulus), s->Max, 1e-12);
        }
        EXPECT_EQ(t.Trace->GetRangeStatistics(x1, x2, false).StdDev, 0);
    }
}

TEST(MarkerNumerics, StatisticsClosedForms)
{
    TValueTrace t(4, 100, 103);
    t.SetValues({1, 2, 3, 4});
    const TTraceStatistics s = t.Trace->GetTraceStatistics(true);
    EXPECT_DOUBLE_EQ(s.Mean, 2.5);
    EXPECT_NEAR(s.StdDev, std::sqrt(5.0 / 3), 1e-15);
    EXPECT_EQ(t.Trace->GetTraceStatistics(false).StdDev, 0);
    EXPECT_DOUBLE_EQ(s.Max - s.Min, 3);
    // A range of zero width: the end value, no spread.
    const TTraceStatistics z = t.Trace->GetRangeStatistics(101.5, 101.5, true);
    EXPECT_DOUBLE_EQ(z.Mean, 2.5);
    EXPECT_EQ(z.StdDev, 0);
    EXPECT_EQ(z.Max - z.Min, 0);
}

TEST(MarkerNumerics, FlatnessAgainstAParabola)
{
    // A slope of 0.01 dB/MHz plus a parabola through 0 at 150 and 250 MHz:
    // the line through the range ends rises by 1 dB, and the parabola's
    // vertex at 200 MHz lies c * 50^2 off it.
    for (double c : {0.001, -0.002}) {
        TValueTrace t(201, 100, 300);
        t.Set([c](double f) { return 0.01 * f + c * (f - 150) * (f - 250); });
        const TFlatnessResult r = t.Trace->GetFlatness(150, 250);
        EXPECT_NEAR(r.LineStart, 1.5, 1e-12);
        EXPECT_NEAR(r.Rise, 1.0, 1e-12);
        EXPECT_NEAR(c > 0 ? r.Below : r.Above, std::fabs(c) * 2500, 1e-9);
        EXPECT_EQ(c > 0 ? r.Above : r.Below, 0);
        EXPECT_NEAR(r.DeviationStimulus, 200, 1e-9);
        EXPECT_NEAR(r.DeviationValue, 2.0 - c * 2500, 1e-9);
        // Both ends between the same two points: nothing to measure.
        const TFlatnessResult z = t.Trace->GetFlatness(170.2, 170.7);
        EXPECT_EQ(z.Rise, 0);
        EXPECT_EQ(z.Above, 0);
        EXPECT_EQ(z.Below, 0);
    }
}

TEST(MarkerNumerics, FilterStatistics)
{
    TValueTrace t(11, 100, 110);
    t.SetValues({-40, -30, -2, -1, -1.5, -0.5, -3, -2, -35, -45, -50});
    TFilterResult r;
    // Pass band 102..107: its ends and the points strictly inside.
    ASSERT_TRUE(t.Trace->FilterStatistics(102, 107, 108, 110, false, r));
    EXPECT_DOUBLE_EQ(r.PassbandMin, -3);
    EXPECT_DOUBLE_EQ(r.PassbandRipple, 2.5);
    EXPECT_EQ(r.Stopband, 0);
    ASSERT_TRUE(t.Trace->FilterStatistics(102, 107, 108, 110, true, r));
    EXPECT_DOUBLE_EQ(r.Stopband, -35 - -3);
    // Ends between points take their interpolated values.
    ASSERT_TRUE(t.Trace->FilterStatistics(101.5, 103, 108, 110, false, r));
    EXPECT_DOUBLE_EQ(r.PassbandMin, -16);
    EXPECT_DOUBLE_EQ(r.PassbandRipple, 15);
}

TEST(MarkerNumerics, TraceWithoutPointsFindsNothing)
{
    TValueTrace t(11, 100, 110);
    t.SetValues({1, 2, 3, 4, 5, 4, 3, 2, 1, 0.5, 0.25});
    TMarker &m = t.Marker();
    m.SetArgument(104);
    m.SetTracking(true);
    const double value = m.Value;
    for (std::vector<TComplex> *a : {&t.Trace->Stage1, &t.Trace->TimeDomain, &t.Trace->Formatted,
                                     &t.Trace->Processed, &t.Trace->HoldBuffer})
        a->clear();
    ASSERT_EQ(t.Trace->GetPointCount(), 0u);
    double p = 0.3;
    EXPECT_FALSE(t.Trace->SearchMaxMin(true, 100, 110, p));
    EXPECT_FALSE(t.Trace->SearchMaxPeak(m, p, 100, 110));
    EXPECT_FALSE(t.Trace->FindPeakLeft(true, p, 0, 100, 110));
    EXPECT_FALSE(t.Trace->FindTargetRight(2, p, 1, 100, 110));
    EXPECT_EQ(p, 0.3);
    EXPECT_EQ(t.Trace->GetTraceStatistics(true).Mean, 0);
    EXPECT_EQ(t.Trace->GetRangeStatistics(100, 110, true).StdDev, 0);
    EXPECT_EQ(t.Trace->GetFlatness(100, 110).Rise, 0);
    TFilterResult r;
    EXPECT_TRUE(t.Trace->FilterStatistics(100, 110, 100, 110, true, r));
    t.Trace->Markers->SetStatistics(true);
    EXPECT_FALSE(m.Update());
    EXPECT_DOUBLE_EQ(m.Argument, 104);
    EXPECT_DOUBLE_EQ(m.Value, value);
    t.Trace->Markers->UpdateAll();
    EXPECT_EQ(t.Trace->Markers->StatMean, 0);
}
