// The analysis functions of a trace: statistics against numpy, target
// crossings of a band-pass against numpy.interp, the peak lists, the
// settings in API units, their coupling across the traces of a channel, and
// runs that must end on traces that give their searches nowhere to go.

#include "MarkerFixture.h"

#include "PythonOracle.h"

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <random>

namespace
{

// Runs script with the values as its argument (one text of reprs); returns
// the numbers it prints.
std::vector<double> Oracle(const char *script, const std::vector<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v, 'g', 17);
    QProcess p;
    p.start(OraclePython,
            {QStringLiteral("-c"), QLatin1String(script), texts.join(QLatin1Char(' '))});
    std::vector<double> out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return out;
    }
    for (const QByteArray &word : p.readAllStandardOutput().simplified().split(' '))
        out.push_back(word.toDouble());
    return out;
}

double Result(const TMeasurement &t, int k, bool stimulus = false)
{
    const TComplex e = t.AnalysisResults.at(static_cast<std::size_t>(k));
    return stimulus ? e.Im : e.Re;
}

// A second-order band-pass at 200 MHz with Q 5, in dB.
double BandPass(double f)
{
    const double u = 5 * (f / 200 - 200 / f);
    return -10 * std::log10(1 + u * u);
}

} // namespace

TEST(Analysis, StatisticsAgreeWithNumpy)
{
    if (!PythonImports(QStringLiteral("numpy")))
        GTEST_SKIP() << "python3 with numpy is not installed";
    TValueTrace t(201, 100, 300);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(-20, 4);
    std::vector<double> values(201);
    for (double &v : values)
        v = noise(random);
    t.SetValues(values);

    // Whole trace: numpy's ptp, sample standard deviation and mean.
    const char *const whole = R"(import sys, numpy as np
v = np.array([float(x) for x in sys.argv[1].split()])
print(repr(float(np.ptp(v))), repr(float(np.std(v, ddof=1))), repr(float(np.mean(v))))
)";
    const std::vector<double> expected = Oracle(whole, values);
    ASSERT_EQ(expected.size(), 3u);
    const char *const keywords[] = {"PTP", "stdev", "Mean"};
    for (int k = 0; k < 3; ++k) {
        t.Trace->SetAnalysisFunction(QLatin1String(keywords[k]));
        t.Trace->RunAnalysis();
        ASSERT_EQ(t.Trace->AnalysisResults.size(), 1u) << keywords[k];
        EXPECT_NEAR(Result(*t.Trace, 0), expected[k], 1e-9) << keywords[k];
        EXPECT_EQ(Result(*t.Trace, 0, true), 0) << keywords[k];
    }

    // A range given in Hz, its ends on points 150 and 120 MHz (given the
    // wrong way round): the statistics of points 20 ... 50.
    t.Trace->SetAnalysisRangeOn(true);
    t.Trace->SetAnalysisStart(1.5e8);
    t.Trace->SetAnalysisStop(1.2e8);
    EXPECT_EQ(t.Trace->AnalysisStart, 150);
    EXPECT_DOUBLE_EQ(t.Trace->GetAnalysisStop(), 1.2e8);
    const std::vector<double> part(values.begin() + 20, values.begin() + 51);
    const std::vector<double> expectedPart = Oracle(whole, part);
    ASSERT_EQ(expectedPart.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        t.Trace->SetAnalysisFunction(QLatin1String(keywords[k]));
        t.Trace->RunAnalysis();
        EXPECT_NEAR(Result(*t.Trace, 0), expectedPart[k], 1e-9) << keywords[k];
    }
    t.Trace->SetAnalysisFunction(QStringLiteral("MAX"));
    t.Trace->RunAnalysis();
    const auto top = std::max_element(part.begin(), part.end());
    EXPECT_DOUBLE_EQ(Result(*t.Trace, 0), *top);
    EXPECT_DOUBLE_EQ(Result(*t.Trace, 0, true), (120 + (top - part.begin())) * 1e6);
    t.Trace->SetAnalysisFunction(QStringLiteral("min"));
    t.Trace->RunAnalysis();
    EXPECT_DOUBLE_EQ(Result(*t.Trace, 0), *std::min_element(part.begin(), part.end()));

    // A keyword that matches nothing (too short, unknown) keeps the results.
    for (const char *text : {"PT", "XYZ", ""}) {
        t.Trace->SetAnalysisFunction(QLatin1String(text));
        t.Trace->RunAnalysis();
        ASSERT_EQ(t.Trace->AnalysisResults.size(), 1u) << text;
        EXPECT_DOUBLE_EQ(Result(*t.Trace, 0), *std::min_element(part.begin(), part.end())) << text;
    }
}

TEST(Analysis, AllTargetsFindBothBandPassCrossings)
{
    if (!PythonImports(QStringLiteral("numpy")))
        GTEST_SKIP() << "python3 with numpy is not installed";
    TValueTrace t(201, 100, 300);
    t.Set(BandPass);
    std::vector<double> values;
    for (int i = 0; i < t.Count(); ++i)
        values.push_back(t.Trace->GetValue(i));
    // numpy interpolates the stimulus (Hz) at -3 dB on the rising and on the
    // falling flank, each made increasing for np.interp.
    const char *const script = R"(import sys, numpy as np
v = np.array([float(x) for x in sys.argv[1].split()])
f = (100 + np.arange(v.size)) * 1e6
k = int(np.argmax(v))
print(repr(float(np.interp(-3, v[:k + 1], f[:k + 1]))),
      repr(float(np.interp(-3, v[k:][::-1], f[k:][::-1]))))
)";
    const std::vector<double> crossings = Oracle(script, values);
    ASSERT_EQ(crossings.size(), 2u);

    t.Trace->SetAnalysisFunction(QStringLiteral("ATAR"));
    t.Trace->SetAnalysisTarget(-3);
    struct {
        int transition;
        std::vector<double> expected;
    } const cases[] = {{2, crossings}, {0, {crossings[0]}}, {1, {crossings[1]}}};
    for (const auto &c : cases) {
        t.Trace->SetAnalysisTransition(c.transition);
        t.Trace->RunAnalysis();
        ASSERT_EQ(t.Trace->AnalysisResults.size(), c.expected.size()) << c.transition;
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(Result(*t.Trace, int(k)), -3);
            EXPECT_NEAR(Result(*t.Trace, int(k), true), c.expected[k], 1e-3) << c.transition;
        }
    }
}

TEST(Analysis, PeakLists)
{
    // Two maxima (at 150 and 250 MHz, the second higher) and a minimum at
    // 200 MHz between them, each standing out by far more than 3 dB.
    TValueTrace t(201, 100, 300);
    t.Set([](double f) {
        return -40 + 20 * Lorentz(f, 150, 5) + 30 * Lorentz(f, 250, 5) - 15 * Lorentz(f, 200, 5);
    });
    TMeasurement &m = *t.Trace;
    auto value = [&](double f) { return m.GetValue(static_cast<int>(f) - 100); };
    m.SetAnalysisFunction(QStringLiteral("APE"));
    struct {
        int polarity;
        std::vector<double> stimuli; // MHz
    } const cases[] = {{0, {150, 250}}, {1, {200}}, {2, {150, 200, 250}}, {3, {}}};
    for (const auto &c : cases) {
        m.SetAnalysisPeakPolarity(c.polarity);
        m.RunAnalysis();
        ASSERT_EQ(m.AnalysisResults.size(), c.stimuli.size()) << c.polarity;
        for (std::size_t k = 0; k < c.stimuli.size(); ++k) {
            EXPECT_EQ(Result(m, int(k), true), c.stimuli[k] * 1e6) << c.polarity;
            EXPECT_EQ(Result(m, int(k)), value(c.stimuli[k])) << c.polarity;
        }
    }

    // The largest peak: the higher maximum; with polarity 1 the lowest
    // minimum. An excursion above every peak finds none, and PEAK leaves
    // the list empty.
    m.SetAnalysisFunction(QStringLiteral("PEAK"));
    m.SetAnalysisPeakPolarity(0);
    m.RunAnalysis();
    ASSERT_EQ(m.AnalysisResults.size(), 1u);
    EXPECT_EQ(Result(m, 0, true), 250e6);
    m.SetAnalysisPeakPolarity(1);
    m.RunAnalysis();
    ASSERT_EQ(m.AnalysisResults.size(), 1u);
    EXPECT_EQ(Result(m, 0, true), 200e6);
    m.SetAnalysisPeakExcursion(100);
    m.RunAnalysis();
    EXPECT_TRUE(m.AnalysisResults.empty());

    // An inverted range finds nothing.
    m.SetAnalysisPeakExcursion(3);
    m.SetAnalysisFunction(QStringLiteral("APE"));
    m.SetAnalysisRangeOn(true);
    m.SetAnalysisStart(280e6);
    m.SetAnalysisStop(120e6);
    m.RunAnalysis();
    EXPECT_TRUE(m.AnalysisResults.empty());
}

TEST(Analysis, RunsEndWhereSearchesCannotMoveOn)
{
    // One zero-span segment: every point has the same stimulus, so the step
    // past a crossing or peak found goes nowhere.
    TValueTrace t(21, 100, 300);
    TRange &range = *t.Channel.Range;
    range.SetSegmentStart(0, 200);
    range.SetSegmentStop(0, 200);
    range.SetSegmentPoints(0, 21);
    range.SetSweepType(SweepSegm);
    TMeasurement &m = *t.Trace;
    m.AdaptToRange();
    ASSERT_EQ(m.GetPointCount(), 21u);
    ASSERT_EQ(m.GetStimulus(0), m.GetStimulus(20));
    std::vector<double> zigzag;
    for (int i = 0; i < 21; ++i)
        zigzag.push_back(i % 2 ? 10 : -10);
    t.SetValues(zigzag);

    m.SetAnalysisRangeOn(true);
    m.SetAnalysisStart(100e6);
    m.SetAnalysisStop(300e6);
    for (const char *function : {"ATAR", "APE", "PEAK"}) {
        for (int polarity : {0, 1, 2}) {
            m.SetAnalysisFunction(QLatin1String(function));
            m.SetAnalysisPeakPolarity(polarity);
            m.RunAnalysis();
            EXPECT_LE(m.AnalysisResults.size(), 21u) << function << polarity;
        }
    }
}

TEST(Analysis, SettingsInApiUnitsAndCoupling)
{
    TValueTrace t(201, 100, 300);
    TMeasurement &m = *t.Trace;
    // A new trace runs PTP over the whole trace.
    t.Set([](double f) { return f / 10; });
    m.RunAnalysis();
    ASSERT_EQ(m.AnalysisResults.size(), 1u);
    EXPECT_DOUBLE_EQ(Result(m, 0), 20);

    // Group delay: responses in seconds at the API, ns inside.
    m.SetFormat(FormatGDelay);
    m.SetAnalysisPeakExcursion(1e-9);
    EXPECT_DOUBLE_EQ(m.AnalysisPeakExcursion, 1);
    EXPECT_DOUBLE_EQ(m.GetAnalysisPeakExcursion(), 1e-9);
    m.SetAnalysisTarget(2.5e-9);
    EXPECT_DOUBLE_EQ(m.AnalysisTarget, 2.5);
    std::vector<TComplex> delays(201, TComplex{4e-9, 0});
    delays[7] = {6e-9, 0};
    m.SetFormattedData(delays);
    m.SetAnalysisFunction(QStringLiteral("MEAN"));
    m.RunAnalysis();
    EXPECT_NEAR(Result(m, 0), (200 * 4e-9 + 6e-9) / 201, 1e-21);

    // Coupled: the active trace's range goes to every trace; the other
    // settings stay per trace; a passive trace's own range is overwritten.
    TMeasurement &other = *t.Channel.AddTrace(MeasS21, FormatMlog);
    t.Channel.List->SetActive(0);
    t.Channel.List->SetFunctionDomainCouple(true);
    m.SetAnalysisStart(1.25e8);
    EXPECT_EQ(other.AnalysisStart, 125);
    m.SetAnalysisRangeOn(true);
    EXPECT_TRUE(other.AnalysisRangeOn);
    m.SetAnalysisPeakPolarity(2);
    m.SetAnalysisTransition(0);
    EXPECT_EQ(other.AnalysisPeakPolarity, 0);
    EXPECT_EQ(other.AnalysisTransition, 2);
    other.SetAnalysisStop(2.75e8);
    EXPECT_EQ(other.AnalysisStop, m.AnalysisStop);
    // Setters neither notify nor repaint.
    const std::size_t events = t.Channel.Window.Senders.size();
    m.SetAnalysisStop(2e8);
    EXPECT_EQ(t.Channel.Window.Senders.size(), events);
}
