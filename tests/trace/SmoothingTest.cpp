// Smoothing with Hann weights and the maximum and minimum hold across sweeps:
// the smoothed values against numpy (its Hann window and convolution), the
// worked examples, the output schedule during a sweep and the hold rules.

#include "TraceFixture.h"

#include "PythonOracle.h"

#include "Formats.h"
#include "MemoryList.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{

// Reads blocks "n aperture" followed by n lines "re im"; prints the smoothed
// values of each block on one line. np.hanning(2m + 3) without its two zero
// ends is (cos(j pi / (m + 1)) + 1) / 2 for j = -m ... m; zeros are left out
// by weighting them 0 in both sums.
const char *const SmoothScript = R"(import sys
import numpy as np
tok = open(sys.argv[1]).read().split()
p = 0
while p < len(tok):
    n = int(tok[p]); a = float(tok[p + 1]); p += 2
    v = np.array(tok[p:p + 2 * n], dtype=float).reshape(n, 2); p += 2 * n
    x = v[:, 0] + 1j * v[:, 1]
    m = int(np.floor(n * a / 2 / 100 + 0.5))
    w = np.hanning(2 * m + 3)[1:-1]
    keep = ~((np.abs(x.real) <= 1e-12) & (np.abs(x.imag) <= 1e-12))
    num = np.convolve(np.where(keep, x, 0), w, 'same')
    den = np.convolve(keep.astype(float), w, 'same')
    y = np.where(np.abs(den) <= 1e-12, x, num / np.where(den == 0, 1, den))
    print(' '.join('%.17g %.17g' % (c.real, c.imag) for c in y))
)";

// The ascending schedule of a sweep: every point once, in order.
std::vector<TComplex> SmoothAscending(const std::vector<TComplex> &in, double aperture)
{
    std::vector<TComplex> out(in.size(), TComplex{-99, -99});
    for (int i = 0; i < static_cast<int>(in.size()); ++i)
        SmoothArrayPoint(i, out, in, aperture);
    return out;
}

} // namespace

TEST(TraceSmoothing, MatchesNumpyHannConvolution)
{
    if (!PythonImports(QStringLiteral("numpy")))
        GTEST_SKIP() << "numpy is not installed";
    struct TCase {
        int Points;
        double Aperture;
    };
    // Widths from none to the widest, with runs of zeros and a window whose
    // points are all zero.
    const TCase cases[] = {{99, 1}, {100, 1}, {201, 1}, {201, 7.3}, {301, 20}, {40, 20}, {7, 20}};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-3, 3);
    std::vector<std::vector<TComplex>> inputs;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("blocks.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream text(&file);
    text.setRealNumberPrecision(17);
    for (const TCase &c : cases) {
        std::vector<TComplex> x(static_cast<std::size_t>(c.Points));
        for (TComplex &v : x)
            v = {value(random), value(random)};
        for (std::size_t k = 10; k < 25 && k < x.size(); ++k)
            x[k] = {0, 0};
        x[x.size() / 2] = {1e-13, -1e-13}; // counts as zero
        text << c.Points << ' ' << c.Aperture << '\n';
        for (const TComplex &v : x)
            text << v.Re << ' ' << v.Im << '\n';
        inputs.push_back(x);
    }
    file.close();
    QProcess p;
    p.start(OraclePython, {QStringLiteral("-c"), QString::fromUtf8(SmoothScript), file.fileName()});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0)
        << p.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(cases)));
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const QStringList numbers = lines[static_cast<qsizetype>(c)].split(QLatin1Char(' '));
        const std::vector<TComplex> got = SmoothAscending(inputs[c], cases[c].Aperture);
        ASSERT_EQ(numbers.size(), static_cast<qsizetype>(2 * got.size()));
        for (std::size_t o = 0; o < got.size(); ++o) {
            const double re = numbers[static_cast<qsizetype>(2 * o)].toDouble();
            const double im = numbers[static_cast<qsizetype>(2 * o + 1)].toDouble();
            EXPECT_NEAR(got[o].Re, re, 1e-9) << "case " << c << " output " << o;
            EXPECT_NEAR(got[o].Im, im, 1e-9) << "case " << c << " output " << o;
        }
    }
}

TEST(TraceSmoothing, WorkedExamples)
{
    EXPECT_EQ(SmoothingHalfWidth(201, 1), 1);
    EXPECT_EQ(SmoothingHalfWidth(100, 1), 1); // an exact half goes up
    EXPECT_EQ(SmoothingHalfWidth(99, 1), 0);
    EXPECT_EQ(SmoothingHalfWidth(100001, 20), 10000);

    std::vector<TComplex> x(201);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = {1.0 + static_cast<double>(k * k % 7), 0.5 * static_cast<double>(k % 3)};
    x[49] = {0, 0};
    const std::vector<TComplex> y = SmoothAscending(x, 1);
    const TComplex inner = (x[19] * TComplex{0.5, 0} + x[20] + x[21] * TComplex{0.5, 0});
    EXPECT_NEAR(y[20].Re, inner.Re / 2, 1e-12);
    EXPECT_NEAR(y[20].Im, inner.Im / 2, 1e-12);
    EXPECT_NEAR(y[0].Re, (x[0].Re + 0.5 * x[1].Re) / 1.5, 1e-12);
    // A zero neighbour is left out, not averaged in.
    EXPECT_NEAR(y[50].Re, (x[50].Re + 0.5 * x[51].Re) / 1.5, 1e-12);
    // 99 points at 1 %: no smoothing.
    const std::vector<TComplex> short99(x.begin(), x.begin() + 99);
    const std::vector<TComplex> same = SmoothAscending(short99, 1);
    for (std::size_t k = 0; k < same.size(); ++k)
        EXPECT_EQ(same[k].Re, short99[k].Re);
}

// The running sums against the direct weighted sums, output by output. Both
// round differently, so they agree to a tolerance, taken against what the
// window carries rather than against the output: the running sums hold
// unweighted sums of the included values (up to count * largest |value|)
// and of their cos/sin products, and every output is such a sum over the
// weight sum, so each form's rounding is a few ulps of count * largest
// |value| / weight sum (the compensation keeps values that have left the
// window out of it). 32 ulps of that leaves room for both forms and is still
// far below what a lost compensation (an ulp of values long gone) or a wrong
// phase or window end would give.
TEST(TraceSmoothing, RunningSumsMatchTheDirectSums)
{
    enum TPattern { Random, ZerosInsideAndAtEnds, DeepNotch, MixedMagnitude, NotFinite };
    struct TCase {
        std::size_t Points;
        double Aperture; // 0: HalfWidth is given as it is
        int HalfWidth;
        TPattern Pattern;
    };
    const TCase cases[] = {
        {201, 1, 0, ZerosInsideAndAtEnds},  // m = 1
        {2001, 1, 0, ZerosInsideAndAtEnds}, // m = 10, a run of zeros wider than the window
        {3001, 2, 0, DeepNotch},            // m = 30
        {20001, 1, 0, MixedMagnitude},      // m = 100, several fresh sums
        {10001, 20, 0, Random},             // m = 1000, end weights near 2.5e-6
        {7, 0, 10, Random},                 // fewer points than the window
        {30, 0, 40, ZerosInsideAndAtEnds},
        {3001, 2, 0, NotFinite}, // m = 30; a NaN and an infinity only spoil their own windows
    };
    constexpr double Tolerance = 32 * std::numeric_limits<double>::epsilon();
    std::mt19937 random(29);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (const TCase &c : cases) {
        std::vector<TComplex> x(c.Points);
        for (std::size_t k = 0; k < x.size(); ++k) {
            switch (c.Pattern) {
            case Random:
                x[k] = {3 * unit(random), 3 * unit(random)};
                break;
            case ZerosInsideAndAtEnds: {
                const std::size_t run = x.size() / 10 + 1; // leading, trailing and a middle run
                const bool zero =
                    k < run || k >= x.size() - run || (k >= x.size() / 2 && k < x.size() / 2 + run);
                x[k] = zero ? TComplex{0, 0} : TComplex{unit(random), unit(random)};
                if (k == 3 * x.size() / 4)
                    x[k] = {1e-13, -1e-13}; // counts as zero
                break;
            }
            case DeepNotch:
                x[k] = {1 + 1e-3 * unit(random), 1e-3 * unit(random)};
                if (k + 5 >= x.size() / 2 && k <= x.size() / 2 + 5)
                    x[k] = {1e-6, 0};
                break;
            case MixedMagnitude: {
                // Blocks of 1e6 and 1e-6 with random signs, so the small
                // blocks' windows follow windows dominated by large values.
                const double scale = (k / 300) % 2 == 0 ? 1e6 : 1e-6;
                x[k] = {scale * unit(random), scale * unit(random)};
                break;
            }
            case NotFinite:
                x[k] = {unit(random), unit(random)};
                if (k == 1000)
                    x[k].Re = std::numeric_limits<double>::quiet_NaN();
                if (k == 2000)
                    x[k].Im = -std::numeric_limits<double>::infinity();
                break;
            }
        }
        const int m = c.Aperture > 0 ? SmoothingHalfWidth(x.size(), c.Aperture) : c.HalfWidth;
        std::vector<double> weights;
        MakeHannWeights(m, weights);
        std::vector<TComplex> running(x.size());
        SmoothWithRunningSums(x.data(), running.data(), x.size(), m);
        std::vector<TComplex> whole = x;
        if (c.Aperture > 0)
            SmoothWholeArray(whole, c.Aperture);
        for (std::size_t o = 0; o < x.size(); ++o) {
            const TComplex direct = SmoothedValue(x.data(), x.size(), o, m, weights.data());
            double largest = 0;
            double count = 0;
            double wsum = 0;
            const std::size_t first = o >= std::size_t(m) ? o - std::size_t(m) : 0;
            for (std::size_t k = first; k <= std::min(o + std::size_t(m), x.size() - 1); ++k) {
                if (std::fabs(x[k].Re) <= 1e-12 && std::fabs(x[k].Im) <= 1e-12)
                    continue;
                for (double part : {x[k].Re, x[k].Im})
                    if (std::isfinite(part))
                        largest = std::max(largest, std::fabs(part));
                count += 1;
                wsum += weights[k > o ? k - o : o - k];
            }
            // An empty window gives the input itself, exactly; a window with
            // a NaN or an infinity gives what the direct sums give.
            const double tolerance = count > 0 ? Tolerance * count * largest / wsum : 0;
            auto agrees = [tolerance](double got, double want) {
                return got == want || (std::isnan(got) && std::isnan(want)) ||
                       std::fabs(got - want) <= tolerance;
            };
            auto check = [&](const char *form, TComplex got) {
                EXPECT_TRUE(agrees(got.Re, direct.Re) && agrees(got.Im, direct.Im))
                    << form << ": points " << c.Points << " m " << m << " output " << o << ": "
                    << got.Re << ' ' << got.Im << " against " << direct.Re << ' ' << direct.Im;
            };
            check("running sums", running[o]);
            if (c.Aperture > 0)
                check("whole array", whole[o]);
        }
    }
}

// The trace's smoothing on every path (a whole pass, the sweep's per-point
// outputs, a memory trace) against the direct weighted sums of the values
// it smooths, within 1e-12 of the largest value's magnitude: widths from
// narrow (direct sums) to the widest at the most points, so the running
// sums' drift over 100001 points shows, windows cut at both ends, runs of
// zeros, and a second sweep over different values that stops halfway, where
// every output already written must be this pass's.
TEST(TraceSmoothing, EveryPathMatchesTheDirectSums)
{
    struct TCase {
        int Points;
        double Aperture;
        bool Zeros; // runs of zeros at both ends and inside
    };
    const TCase cases[] = {{201, 20, true},   {1601, 1, false},  {1601, 5, true},
                           {20001, 1, false}, {20001, 20, true}, {100001, 20, false},
                           {100001, 20, true}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (const TCase &c : cases) {
        TTraceChannel channel(c.Points);
        ASSERT_EQ(channel.Range->PointCount(), c.Points);
        TMeasurement *trace = channel.AddTrace(MeasS11, FormatReal);
        const std::size_t n = static_cast<std::size_t>(c.Points);
        const int m = SmoothingHalfWidth(n, c.Aperture);
        std::vector<double> weights;
        MakeHannWeights(m, weights);
        // Log-magnitude-like values: an offset far above the ripple.
        auto values = [&](double offset) {
            channel.SetParameter(0, 0, [&](int i) {
                const std::size_t k = static_cast<std::size_t>(i);
                const bool zero = c.Zeros && (k < n / 50 + 2 || k + n / 50 + 2 >= n ||
                                              (k >= n / 3 && k < n / 3 + n / 40 + 2));
                return zero ? TComplex{0, 0} : TComplex{offset + unit(random), 0};
            });
        };
        auto check = [&](const char *path, const std::vector<TComplex> &in,
                         const std::vector<TComplex> &got, std::size_t outputs) {
            double largest = 0;
            for (const TComplex &v : in)
                largest = std::max(largest, std::fabs(v.Re));
            // The outputs at both ends, where the window is cut, where it
            // stops being cut, and a spread of those in between: the direct
            // sums of all 100001 outputs at m = 10000 would take minutes in a
            // sanitised build.
            const std::size_t width = static_cast<std::size_t>(m);
            auto around = [](std::size_t o, std::size_t at) { return o + 4 > at && o < at + 4; };
            int failures = 0;
            for (std::size_t o = 0; o < outputs && failures < 5; ++o) {
                if (o % 97 != 0 && o >= 4 && o + 4 < n && !around(o, width) &&
                    !around(o + width, n - 1))
                    continue;
                const TComplex want = SmoothedValue(in.data(), n, o, m, weights.data());
                const double error =
                    std::max(std::fabs(got[o].Re - want.Re), std::fabs(got[o].Im - want.Im));
                if (!(error <= 1e-12 * largest)) {
                    ++failures;
                    ADD_FAILURE() << path << ": points " << c.Points << " aperture " << c.Aperture
                                  << " output " << o << ": " << got[o].Re << " against " << want.Re;
                }
            }
        };
        values(-20);
        trace->SetSmoothingAperture(c.Aperture);
        trace->SetSmoothing(true);
        check("whole pass", trace->Formatted, trace->Processed, n);
        ASSERT_TRUE(trace->Memories->DataToMemory());
        const TMemoryTrace *memory = trace->Memories->GetActive();
        check("memory", memory->Formatted, memory->Processed, n);

        values(-40);
        const std::size_t half = n / 2;
        for (std::size_t i = 0; i <= half; ++i) {
            channel.Range->LastPoint = static_cast<int>(i);
            trace->UpdatePoint();
        }
        check("half a sweep", trace->Formatted, trace->Processed,
              half >= static_cast<std::size_t>(m) ? half - static_cast<std::size_t>(m) + 1 : 0);
        for (std::size_t i = half + 1; i < n; ++i) {
            channel.Range->LastPoint = static_cast<int>(i);
            trace->UpdatePoint();
        }
        check("sweep", trace->Formatted, trace->Processed, n);
    }
}

class TraceHold : public ::testing::Test
{
protected:
    // One sweep of point-by-point updates with every point's value v(i) in
    // the REAL format, then the sweep's end.
    template <class F> void Sweep(F v)
    {
        Channel.SetParameter(0, 0, [&](int i) { return TComplex{v(i), 0}; });
        const int n = Channel.Range->PointCount();
        for (int k = 0; k < n; ++k) {
            Channel.Range->LastPoint = Channel.Range->ReverseSweep ? n - 1 - k : k;
            Trace->UpdatePoint();
        }
        Trace->EndOfSweep();
    }

    TFakeChannelServices Services;
    TTraceChannel Channel{21, 100, 120};
    TMeasurement *Trace = Channel.AddTrace(MeasS11, FormatReal);
};

// During a sweep with m = 2 the output of point i - 2 is written when point i
// arrives, and the last point writes the last three.
TEST_F(TraceHold, SmoothedOutputRunsBehindTheSweep)
{
    Trace->SetSmoothingAperture(20); // 21 points: h = 2.1, m = 2
    Trace->SetSmoothing(true);
    Trace->Recalculate();
    std::fill(Trace->Processed.begin(), Trace->Processed.end(), TComplex{-1, 0});
    std::vector<int> written;
    for (int i = 0; i < 21; ++i) {
        Channel.Range->LastPoint = i;
        Trace->UpdatePoint();
        int count = 0;
        for (const TComplex &v : Trace->Processed)
            count += v.Re != -1;
        written.push_back(count);
    }
    EXPECT_EQ(written[0], 0);
    EXPECT_EQ(written[1], 0);
    EXPECT_EQ(written[2], 1);
    EXPECT_EQ(written[19], 18);
    EXPECT_EQ(written[20], 21);
}

// Hold of 3, 5, 4 at every point over three sweeps, both kinds, both sweep
// directions, smoothing off and on (flat data smooths to itself).
TEST_F(TraceHold, KeepsTheExtremeOverSweeps)
{
    struct TCase {
        int Hold;
        bool Reverse;
        bool Smooth;
        double Expected;
    };
    const TCase cases[] = {{HoldMax, false, false, 5}, {HoldMin, false, false, 3},
                           {HoldMax, true, false, 5},  {HoldMin, true, true, 3},
                           {HoldMax, false, true, 5},  {HoldMax, true, true, 5}};
    for (const TCase &c : cases) {
        Channel.Range->SetReverseSweep(c.Reverse);
        Trace->SetSmoothing(c.Smooth);
        Trace->SetHoldType(c.Hold);
        Sweep([](int) { return 3.0; });
        Trace->Recalculate(); // restarts the hold at 3
        for (double v : {5.0, 4.0})
            Sweep([&](int) { return v; });
        for (int i = 0; i < 21; ++i) {
            EXPECT_NEAR(Trace->GetValue(i), c.Expected, 1e-6)
                << "hold " << c.Hold << " reverse " << c.Reverse << " smooth " << c.Smooth;
            EXPECT_NEAR(Trace->Processed[std::size_t(i)].Re, 4.0, 1e-6);
        }
        // A recalculation, after a changed offset for example, starts over.
        Trace->SetPhaseOffset(Trace->PhaseOffset == 0 ? 1e-3 : 0);
        EXPECT_NEAR(Trace->GetValue(3), 4.0, 1e-6);
    }
}

// With smoothing on, the hold takes each point's smoothed value of this pass,
// never the one of the pass before: right after the second sweep the buffer
// is the pointwise maximum of both passes' smoothed values.
TEST_F(TraceHold, HoldsThisPassSmoothedValues)
{
    Trace->SetSmoothingAperture(20);
    Trace->SetSmoothing(true);
    Trace->SetHoldType(HoldMax);
    auto peakAt = [](int at) { return [at](int i) { return i == at ? 10.0 : 1.0; }; };
    Sweep(peakAt(5));
    Trace->Recalculate();
    const std::vector<TComplex> first = Trace->Processed;
    Sweep(peakAt(15));
    const std::vector<TComplex> second = Trace->Processed;
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_DOUBLE_EQ(Trace->HoldBuffer[i].Re, std::max(first[i].Re, second[i].Re)) << i;
}

TEST_F(TraceHold, SmithFormatsKeepTheirHoldAndReadTheProcessedArray)
{
    Trace->SetFormat(FormatSmith);
    Trace->SetHoldType(HoldMax);
    Sweep([](int) { return 0.2; });
    Trace->Recalculate();
    Sweep([](int) { return 0.5; });
    EXPECT_DOUBLE_EQ(Trace->HoldBuffer[4].Re, 0.2);
    EXPECT_DOUBLE_EQ(Trace->GetFormattedComplex(4).Re, 0.5);
    EXPECT_DOUBLE_EQ(Trace->GetDisplayedData()[4].Re, 0.5);
}

TEST_F(TraceHold, SettersLimitsAndEvents)
{
    Trace->SetSmoothingAperture(25);
    EXPECT_DOUBLE_EQ(Trace->SmoAperture, 20);
    const std::size_t events = Channel.Window.Senders.size();
    Trace->SetSmoothingAperture(25); // compared unlimited: runs again
    EXPECT_EQ(Channel.Window.Senders.size(), events + 1);
    Trace->SetSmoothingAperture(0);
    EXPECT_DOUBLE_EQ(Trace->SmoAperture, 0.01);

    // Switching the hold on right after a recalculation starts from its data
    // and neither recalculates nor restarts.
    Sweep([](int) { return 2.0; });
    Trace->Recalculate();
    Sweep([](int) { return 1.0; });
    Trace->EnableMaxHold();
    EXPECT_TRUE(Trace->IsMaxHold());
    EXPECT_DOUBLE_EQ(Trace->GetValue(0), 2.0);
    const std::size_t before = Channel.Window.Senders.size();
    Trace->EnableMaxHold();
    Trace->SetHoldType(3);
    EXPECT_EQ(Channel.Window.Senders.size(), before);
    EXPECT_EQ(Trace->HoldType, HoldMax);
}
