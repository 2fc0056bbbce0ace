// The time axis of a transformed trace: every sample is labelled with the
// time it was computed at, from the window's start to its stop, for the
// data and its memory, in the read-outs, the point search and the markers.
// The sample grid and the sample nearest a reflection come from numpy.

#include "TestNumbers.h"
#include "TraceFixture.h"

#include "ComplexMath.h"
#include "MarkersUnit.h"
#include "MemoryList.h"
#include "PythonOracle.h"

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <vector>

namespace TimeAxisTests
{

// A model whose range starts at 0.25 MHz, for harmonic grids.
constexpr int HarmonicModel = 16;

// numpy's grid of count samples from start to stop and the sample of it
// nearest to target: prints that sample's time.
double NumpyNearestSample(int count, double start, double stop, double target)
{
    QProcess p;
    p.start(OraclePython,
            {QStringLiteral("-c"),
             QStringLiteral("import sys, numpy as np\n"
                            "n, a, b, x = int(sys.argv[1]), *map(float, sys.argv[2:5])\n"
                            "t = np.linspace(a, b, n)\n"
                            "print(repr(float(t[np.argmin(np.abs(t - x))])))\n"),
             QString::number(count), QString::number(start, 'g', 17),
             QString::number(stop, 'g', 17), QString::number(target, 'g', 17)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return std::nan("");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
}

} // namespace TimeAxisTests

using namespace TimeAxisTests;

TEST(TimeAxis, SamplesRunFromTheStartToTheStopForDataAndMemory)
{
    TFakeChannelServices services;
    struct TCase {
        int Metric;
        double Start, Stop; // seconds
    };
    const TCase cases[] = {{0, -10e-9, 10e-9}, {0, 0, 5e-9}, {1, -2e-9, 8e-9}, {2, 1e-9, 3e-9}};
    for (const TCase &c : cases) {
        TTraceChannel channel(201, 1000, 3000);
        TMeasurement *trace = channel.AddTrace();
        trace->SetTransformEnabled(true);
        ASSERT_TRUE(trace->EnableTransform);
        trace->SetMetricSystem(c.Metric);
        trace->SetTransformStart(c.Start);
        trace->SetTransformStop(c.Stop);
        ASSERT_TRUE(trace->Memories->DataToMemory());
        const TMemoryTrace *memory = trace->Memories->GetActive();
        const double a = trace->GetTransformStartInUnits();
        const double b = trace->GetTransformStopInUnits();
        std::vector<double> read(201);
        trace->ReadStimuli(0, read);
        for (int k = 0; k <= 200; ++k) {
            const double expected = a + (b - a) * k / 200;
            const double tolerance = 1e-12 * std::max(std::fabs(a), std::fabs(b));
            EXPECT_NEAR(trace->GetStimulus(k), expected, tolerance) << c.Metric << ' ' << k;
            EXPECT_NEAR(read[static_cast<std::size_t>(k)], expected, tolerance) << k;
            EXPECT_NEAR(memory->GetStimulus(k), expected, tolerance) << c.Metric << ' ' << k;
            // A position on a sample finds that sample.
            EXPECT_EQ(trace->FindPointIndex(expected + tolerance), k) << c.Metric << ' ' << k;
        }
        EXPECT_DOUBLE_EQ(trace->GetStimulus(200), b);
        EXPECT_DOUBLE_EQ(memory->GetStimulus(200), b);
    }
    // Worked by hand: -10..10 ns in 201 points is -10 + 0.1 k ns.
    TTraceChannel channel(201, 1000, 3000);
    TMeasurement *trace = channel.AddTrace();
    trace->SetTransformEnabled(true);
    for (const auto &[k, ns] :
         {std::pair{0, -10.0}, {1, -9.9}, {115, 1.5}, {199, 9.9}, {200, 10.0}})
        EXPECT_NEAR(trace->GetStimulus(k), ns, 1e-12) << k;
}

TEST(TimeAxis, MaximumMarkerOnAReflectionReadsTheNearestSample)
{
    if (!PythonImports(QStringLiteral("numpy")))
        GTEST_SKIP() << "python3 with numpy is not available";
    TFakeChannelServices services;
    struct TCase {
        int Points;
        bool Harmonic;             // low-pass impulse on a harmonic grid, else band-pass
        double Start, Stop, Delay; // seconds
    };
    const TCase cases[] = {
        {201, false, -10e-9, 10e-9, 1.5e-9},
        {201, false, -10e-9, 10e-9, 1.537e-9},
        {51, true, -2e-9, 5e-9, 1.2e-9},
        {51, true, 0, 4e-9, 1.2e-9},
    };
    for (const TCase &c : cases) {
        TTraceChannel channel(c.Points, c.Harmonic ? 1 : 1000, c.Harmonic ? 2000 : 3000,
                              c.Harmonic ? HarmonicModel : 12);
        TMeasurement *trace = channel.AddTrace();
        if (c.Harmonic) {
            trace->SetLowPassFrequencies();
            trace->SetResponseType(1);
        }
        channel.SetParameter(0, 0, [&](int i) {
            const double f = channel.Range->Point(i)->Frequency * 1e6;
            return 0.5 * ExpJ(-2 * Pi * f * c.Delay);
        });
        trace->SetTransformEnabled(true);
        ASSERT_TRUE(trace->EnableTransform);
        trace->SetTransformStart(c.Start);
        trace->SetTransformStop(c.Stop);
        const double expected = NumpyNearestSample(c.Points, c.Start, c.Stop, c.Delay);
        ASSERT_TRUE(std::isfinite(expected));

        ASSERT_TRUE(trace->Markers->AddMarker());
        TMarker *marker = trace->Markers->GetActiveMarker();
        marker->SetMarkerSearch(SearchMax);
        ASSERT_TRUE(marker->Search()) << c.Delay;
        EXPECT_NEAR(trace->DisplayToStimulus(marker->Argument), expected, 1e-15)
            << c.Points << ' ' << c.Delay;

        // A client putting the marker on that time reads that very sample.
        marker->SetArgumentSI(expected);
        const int k = trace->FindPointIndex(marker->Argument);
        EXPECT_NEAR(trace->DisplayToStimulus(trace->GetStimulus(k)), expected, 1e-18);
        EXPECT_NEAR(marker->Value, trace->GetValue(k), 1e-9) << c.Points << ' ' << c.Delay;
    }
}
