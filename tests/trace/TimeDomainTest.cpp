// The time domain: the FFT, the Kaiser window and its Bessel function, the
// chirp-z kernel, the band-pass and low-pass responses and the gate, each
// checked against numpy and scipy evaluating the same sums directly on the
// same data; closed forms of a delayed reflection; the settings' clamps,
// tables and keywords.

#include "TestNumbers.h"
#include "TraceFixture.h"

#include "Fft.h"
#include "FreqTimeGate.h"
#include "Kaiserwindowunit.h"
#include "PythonOracle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>

namespace
{

// A model whose range starts at 0.25 MHz, for harmonic grids.
constexpr int LowModel = 16;

// Complex arrays travel as [re, im, re, im, ...].
const char *const TransformScript = R"(import sys, json
import numpy as np
from scipy.special import i0
d = json.load(open(sys.argv[1]))
def cx(a):
    a = np.array(a, dtype=float)
    return a[0::2] + 1j * a[1::2]
def flat(z):
    z = np.asarray(z, dtype=complex)
    r = np.empty(2 * len(z))
    r[0::2] = z.real
    r[1::2] = z.imag
    return r.tolist()
out = {}
k = d['kind']
if k == 'fft':
    x = cx(d['x'])
    out['forward'] = flat(np.fft.fft(x))
    out['inverse'] = flat(np.fft.ifft(x) * len(x))
elif k == 'kaiser':
    out['windows'] = [np.kaiser(int(L), b).tolist() for L, b in d['windows']]
    out['i0'] = i0(np.array(d['i0'])).tolist()
elif k == 'chirp':
    x = cx(d['x']); W = complex(*d['W']); A = complex(*d['A']); s = d['s']
    e = (np.arange(len(x)) + s)[None, :]
    kk = np.arange(d['Q'])[:, None]
    out['y'] = flat((x[None, :] * np.exp(e * np.log(A)) * np.exp(-e * kk * np.log(W))).sum(axis=1))
elif k == 'bandpass':
    x = cx(d['x']); f = np.array(d['f']); t = np.array(d['t'])
    w = np.kaiser(len(x), d['beta'])
    y = ((x * w / w.sum())[None, :] * np.exp(2j * np.pi * f[None, :] * t[:, None])).sum(axis=1)
    out['y'] = flat(y)
elif k == 'lowpass':
    x = cx(d['x']); t = np.array(d['t']); n = len(x)
    w = np.kaiser(2 * n + 1, d['beta'])
    f = (np.arange(n) + 1) * d['df']
    y = ((x * w[n + 1:])[None, :] * np.exp(2j * np.pi * f[None, :] * t[:, None])).sum(axis=1)
    out['y'] = ((2 * y.real + d['dc']) / w.sum()).tolist()
    # The step is the running integral of this impulse response (times the
    # window's sum and the frequency step), up to a constant.
    step = np.concatenate([[0.0], np.cumsum((out['y'][1:] + np.array(out['y'][:-1])) / 2 * np.diff(t))])
    out['step'] = (step * w.sum() * d['df']).tolist()
elif k == 'gate':
    x = cx(d['x']); n = len(x); L = d['L']
    kk = np.arange(2 * L - 1)
    h = np.sinc((kk - L + 1) * d['width']) * np.kaiser(2 * L - 1, d['beta'])
    r = h * np.exp(-2j * np.pi * d['center'] * (kk - L + 1))
    y = np.empty(n, dtype=complex)
    for i in range(n):
        idx = i + L - 1 - kk
        ok = (idx >= 0) & (idx < n)
        y[i] = (x[idx[ok]] * r[ok]).sum() / h[ok].sum()
    out['y'] = flat(y)
print(json.dumps(out))
)";

// Tests that need Python share this fixture: they send their data to the script above through Run
// and compare its JSON answer with what the C++ code computed. Plain TEST cases do without it, so
// they still run where Python is not installed.
class TimeDomainOracle : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without numpy or scipy
    // reports skipped tests instead of failed ones.
    void SetUp() override
    {
        if (!PythonImports(QStringLiteral("numpy, scipy.special")))
            GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    }

    // Writes the input as JSON to a temporary file, lets the script read it through argv[1], and
    // parses what the script prints. On a timeout, a failed start or a non-zero exit it records a
    // failure and returns an empty object; the callers then read empty arrays from it, which their
    // size checks catch.
    QJsonObject Run(QJsonObject input)
    {
        // The directory is deleted when this goes out of scope. It is declared before the process,
        // so the process object is destroyed first and the input file outlives it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
        // Closing flushes the data; the script must find the complete file when it starts.
        file.close();
        QProcess p;
        p.start(OraclePython, {QStringLiteral("-c"), QString::fromUtf8(TransformScript), path});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            ADD_FAILURE() << p.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }
};

QJsonArray ToJson(const std::vector<double> &v)
{
    QJsonArray a;
    for (double x : v)
        a.append(x);
    return a;
}

// Undoes the script's flat() layout: [1, 2, 3, 4] becomes {1, 2} and {3, 4}. A missing key reads
// as an empty array and gives an empty vector.
std::vector<TComplex> ComplexFromJson(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    std::vector<TComplex> v;
    for (qsizetype i = 0; i + 1 < a.size(); i += 2)
        v.push_back({a[i].toDouble(), a[i + 1].toDouble()});
    return v;
}

// For results the script returns as plain numbers: windows, Bessel values, low-pass responses and
// steps. A missing key gives an empty vector.
std::vector<double> RealFromJson(const QJsonValue &value)
{
    std::vector<double> v;
    for (const QJsonValue &x : value.toArray())
        v.push_back(x.toDouble());
    return v;
}

// Both parts of each value lie between -1 and 1. The seed fixes the sequence, so the same n and
// seed give the same data again; the chirp test relies on this when it repeats its runs.
std::vector<TComplex> RandomSweep(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<TComplex> v(n);
    for (TComplex &z : v)
        z = {u(random), u(random)};
    return v;
}

// Largest |a - b| over both vectors, relative to the largest |b|.
double RelativeError(const std::vector<TComplex> &a, const std::vector<TComplex> &b)
{
    // An expectation does not stop the function, so the loop below covers only the shorter length.
    // An empty answer from Run fails here and not through the returned number, which would be 0.
    EXPECT_EQ(a.size(), b.size());
    double error = 0;
    double scale = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        error = std::max(error, ComplexAbs(a[i] - b[i]));
        scale = std::max(scale, ComplexAbs(b[i]));
    }
    // The floor avoids 0 / 0 when b is zero throughout.
    return error / std::max(scale, 1e-300);
}

// The sample times of a trace's transform window (doubled one way).
std::vector<double> SampleTimes(const TMeasurement &trace, std::size_t n)
{
    // With reflection type 1 the window is given in one-way time while the phase of the sweep
    // follows the round trip. A window of -3 to 17 ns with 81 samples thus gives times from -6 to
    // 34 ns in steps of 0.5 ns. n must be at least 2, because n - 1 divides the span.
    const double k = trace.ReflectionType == 1 ? 2 : 1;
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i)
        t[i] = k * (trace.TransformStart + static_cast<double>(i) *
                                               (trace.TransformStop - trace.TransformStart) /
                                               static_cast<double>(n - 1));
    return t;
}

} // namespace

// ---- FFT ----

TEST_F(TimeDomainOracle, FftAgainstNumpy)
{
    // The orders stand for lengths 2, 8 and 1024. Fft works in place, so each direction gets its
    // own copy of x. The inverse is not divided by the length, whereas numpy's is, which is why
    // the script multiplies ifft by len(x).
    for (int m : {1, 3, 10}) {
        const std::vector<TComplex> x = RandomSweep(std::size_t{1} << m, 7 + m);
        const QJsonObject r = Run({{"kind", "fft"}, {"x", ToJson(x)}});
        std::vector<TComplex> forward = x;
        Fft(forward.data(), m, false);
        EXPECT_LT(RelativeError(forward, ComplexFromJson(r["forward"])), 1e-14) << m;
        std::vector<TComplex> inverse = x;
        Fft(inverse.data(), m, true);
        EXPECT_LT(RelativeError(inverse, ComplexFromJson(r["inverse"])), 1e-14) << m;
    }
}

TEST(Fft, RoundTripTwiddlesAndRoots)
{
    // The first three roots are exp(-j pi), exp(-j pi / 2) and exp(-j pi / 4): the angle halves
    // from one entry to the next. They are compared exactly because the twiddles are built from
    // them by multiplication, which would carry an error here into the whole table.
    EXPECT_EQ(FftRootTable[0].Re, -1.0);
    EXPECT_EQ(FftRootTable[0].Im, 0.0);
    EXPECT_EQ(FftRootTable[1].Re, 0.0);
    EXPECT_EQ(FftRootTable[1].Im, -1.0);
    EXPECT_EQ(FftRootTable[2].Re, std::sqrt(0.5)); // sqrt is correctly rounded
    EXPECT_EQ(FftRootTable[2].Im, -std::sqrt(0.5));

    // Forward then inverse: 8 times the input.
    const std::vector<TComplex> x = RandomSweep(8, 3);
    std::vector<TComplex> y = x;
    Fft(y.data(), 3, false);
    // The table holds half as many factors as the transform has points: 4 for order 3 and 512 for
    // order 10.
    EXPECT_EQ(FftTwiddles.size(), 4u);
    Fft(y.data(), 3, true);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(y[i].Re, 8 * x[i].Re, 1e-14);
        EXPECT_NEAR(y[i].Im, 8 * x[i].Im, 1e-14);
    }
    // Another size rebuilds the table for that size, by products alone.
    std::vector<TComplex> big(1024);
    // What the array holds does not matter here; the call is made for the table it leaves behind.
    Fft(big.data(), 10, false);
    // An assertion, because the loop below indexes 512 entries.
    ASSERT_EQ(FftTwiddles.size(), 512u);
    for (std::size_t i = 0; i < 512; ++i) {
        const double phi = -2 * Pi * static_cast<double>(i) / 1024;
        EXPECT_NEAR(FftTwiddles[i].Re, std::cos(phi), 1e-15);
        EXPECT_NEAR(FftTwiddles[i].Im, std::sin(phi), 1e-15);
    }
    // Orders it cannot do leave the data alone.
    std::vector<TComplex> one{{2, 3}};
    // Order 0 would be a transform of a single value, and a negative order has no length.
    Fft(one.data(), 0, false);
    Fft(one.data(), -1, true);
    EXPECT_EQ(one[0].Re, 2);
    EXPECT_EQ(one[0].Im, 3);
}

// ---- Kaiser window ----

TEST_F(TimeDomainOracle, KaiserWindowAndBesselAgainstNumpyAndScipy)
{
    // The lengths are odd and even, down to two taps and up to 200003, and shape 0 gives a flat
    // window.
    const std::vector<std::pair<int, double>> cases = {
        {5, 6.0}, {16, 0.0}, {101, 13.0}, {2, 3.0}, {200003, 6.0}};
    QJsonArray windows;
    for (const auto &[length, beta] : cases)
        windows.append(QJsonArray{length, beta});
    // -4 checks that the function is even, and 700 comes close to the largest argument whose value
    // still fits in a double.
    const std::vector<double> xs = {0.0, 0.5, -4.0, 3.0, 6.0, 13.0, 30.0, 100.0, 700.0};
    const QJsonObject r = Run({{"kind", "kaiser"}, {"windows", windows}, {"i0", ToJson(xs)}});
    const QJsonArray expected = r["windows"].toArray();
    // Stops the test when Run failed, before its empty answer is indexed.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(cases.size()));
    for (std::size_t c = 0; c < cases.size(); ++c) {
        TKaiserWindow w;
        w.Prepare(cases[c].first, cases[c].second);
        const std::vector<double> e = RealFromJson(expected[static_cast<qsizetype>(c)]);
        ASSERT_EQ(w.Values.size(), e.size());
        double sum = 0;
        for (std::size_t i = 0; i < e.size(); ++i) {
            // An assertion, so that a wrong window of 200003 taps reports its first bad value and
            // not one failure for each tap.
            ASSERT_NEAR(w.Values[i], e[i], 1e-13) << c << ' ' << i;
            sum += e[i];
        }
        EXPECT_NEAR(w.Sum, sum, 1e-12 * sum);
        EXPECT_EQ(w.Beta, cases[c].second);
    }
    const std::vector<double> i0 = RealFromJson(r["i0"]);
    // The tolerance scales with the value, because I0 runs here from 1 to beyond 1e300.
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(BesselI0(xs[i]), i0[i], 1e-14 * i0[i]) << xs[i];
}

TEST(KaiserWindow, SmallFunctionsCacheAndShortWindows)
{
    EXPECT_EQ(BesselI0(0), 1.0);
    EXPECT_EQ(Sinc(0), 1.0);
    EXPECT_EQ(Sinc(1e-13), 1.0);
    // This Sinc is sin(x) / x, so pi / 2 gives 2 / pi. numpy's sinc, used in the script, has the
    // factor pi built in.
    EXPECT_DOUBLE_EQ(Sinc(Pi / 2), 2 / Pi);
    // The product runs downward in steps of 1 and takes in no factor below 1: 3.5 gives 3.5 * 2.5
    // * 1.5 and leaves out 0.5. Arguments such as 0.5 and -3 therefore give the empty product 1.
    EXPECT_EQ(Factorial(5), 120);
    EXPECT_EQ(Factorial(0.5), 1);
    EXPECT_EQ(Factorial(-3), 1);
    EXPECT_EQ(Factorial(3.5), 3.5 * 2.5 * 1.5);
    // Arguments the series cannot sum end at once.
    for (double x :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(std::isnan(BesselI0(x)));
    EXPECT_TRUE(std::isinf(BesselI0(1e6))); // beyond double: ends all the same

    TKaiserWindow w;
    EXPECT_TRUE(w.Values.empty());
    EXPECT_EQ(w.Beta, 0);
    EXPECT_EQ(w.Sum, 1.0);
    w.Prepare(5, 6);
    // A Kaiser window peaks at exactly 1 in its middle tap and falls to 1 / I0(beta) at both ends.
    EXPECT_EQ(w.Values[2], 1.0);
    EXPECT_DOUBLE_EQ(w.Values[0], 1 / BesselI0(6));
    EXPECT_EQ(w.Values[0], w.Values[4]);
    const std::vector<double> before = w.Values;
    w.Prepare(5, 6 + 1e-14); // the same window within the tolerance
    // Beta still reads 6 and not 6 + 1e-14, which shows that the call kept the stored window
    // instead of computing a new one.
    EXPECT_EQ(w.Beta, 6);
    EXPECT_EQ(w.Values, before);
    // Shape 0 makes the Bessel argument 0 at each tap, so the window is flat and its sum is its
    // length.
    w.Prepare(7, 0);
    EXPECT_EQ(w.Values, std::vector<double>(7, 1.0));
    EXPECT_EQ(w.Sum, 7);

    // A window of one tap is that tap; a NaN shape ends with NaN values.
    w.Prepare(1, 6);
    EXPECT_EQ(w.Values, std::vector<double>{1.0});
    EXPECT_EQ(w.Sum, 1.0);
    w.Prepare(4, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(w.Values[1]));
    w.Prepare(0, 6);
    EXPECT_TRUE(w.Values.empty());
}

// ---- the complex power ----

TEST(ComplexPower, PrincipalBranch)
{
    struct TCase {
        TComplex Z;
        double X;
    };
    // The second and third cases differ only in the sign of a zero imaginary part. Both must give
    // (-4)^0.5 = exp(0.5 * (ln 4 + j pi)) = 2j. The last one, 0.5^40, is about 9e-13, so the
    // checks below scale their tolerance by the size of the result.
    const TCase cases[] = {{{4, 0}, 0.5},  {{-4, 0}, 0.5},  {{-4, -0.0}, 0.5}, {{0, 2}, 3},
                           {{1, 1}, -2.5}, {{-1, -1}, 1.5}, {{3, -4}, 0.25},   {{0.5, 0}, 40}};
    for (const TCase &c : cases) {
        std::complex<double> z(c.Z.Re, c.Z.Im);
        // The principal logarithm's phase lies in (-pi, pi].
        double phase = std::arg(z);
        // std::arg returns -pi for a negative real with imaginary part -0.0. Without this step the
        // expected root of -4 would be -2j, on the other side of the branch cut.
        if (phase == -Pi)
            phase = Pi;
        const std::complex<double> e =
            std::exp(c.X * std::complex<double>(std::log(std::abs(z)), phase));
        const TComplex p = ComplexPower(c.Z, c.X);
        EXPECT_NEAR(p.Re, e.real(), 1e-12 * std::abs(e)) << c.Z.Re << ' ' << c.Z.Im;
        EXPECT_NEAR(p.Im, e.imag(), 1e-12 * std::abs(e)) << c.Z.Re << ' ' << c.Z.Im;
    }
    EXPECT_EQ(ComplexPower({4, 0}, 0.5).Im, 0.0); // a positive real stays real
    EXPECT_EQ(ComplexPower({4, 0}, 0.5).Re, 2.0);
}

// ---- the kernel and the responses ----

TEST_F(TimeDomainOracle, ChirpKernelAgainstDirectSum)
{
    // The channel only supplies a trace to call the kernel on. The lengths come from the cases, so
    // inputs of 37 or 64 points on a channel of 21 are fine.
    TTraceChannel channel(21, 100, 300);
    TMeasurement *trace = channel.AddTrace();
    struct TCase {
        std::size_t P;
        std::size_t Q;
        TComplex W;
        TComplex A;
        double S;
    };
    // P is the number of inputs and Q the number of outputs. The sum being checked is y[q] = sum
    // over p of x[p] * A^(p + S) * W^(-q * (p + S)). The cases cover P below and above Q, a single
    // output, a fractional and a zero offset S, and values of W and A whose magnitude is not 1.
    const TCase cases[] = {
        {37, 53, ExpJ(-0.07), ExpJ(0.3), 2.5},
        {64, 10, ExpJ(0.013), ExpJ(-1.1), 1.0},
        {9, 1, {0.99, 0.05}, {1.01, -0.2}, 0.0}, // off the unit circle
    };
    std::vector<std::vector<TComplex>> first;
    for (const TCase &c : cases) {
        const std::vector<TComplex> x = RandomSweep(c.P, static_cast<unsigned>(c.P));
        std::vector<TComplex> y(c.Q);
        // Q is passed only as the size of y.
        trace->TimeDomainTransform(x, y, c.W, c.A, c.S);
        const QJsonObject r = Run({{"kind", "chirp"},
                                   {"x", ToJson(x)},
                                   {"W", QJsonArray{c.W.Re, c.W.Im}},
                                   {"A", QJsonArray{c.A.Re, c.A.Im}},
                                   {"s", c.S},
                                   {"Q", static_cast<int>(c.Q)}});
        EXPECT_LT(RelativeError(y, ComplexFromJson(r["y"])), 1e-11) << c.P << ' ' << c.Q;
    }
    // The kept chirp spectra answer for the W they were made for: runs with
    // three W in turn repeat their first results exactly.
    for (int round = 0; round < 2; ++round) {
        // The reference matters: &c - cases below turns it back into the index of the case. Round
        // 0 stores the results and round 1 must match them with an error of exactly 0, so a
        // spectrum made for one W and used for another would show up.
        for (const TCase &c : cases) {
            const std::vector<TComplex> x = RandomSweep(c.P, static_cast<unsigned>(c.P));
            std::vector<TComplex> y(c.Q);
            trace->TimeDomainTransform(x, y, c.W, c.A, c.S);
            if (round == 0) {
                first.push_back(y);
            } else {
                EXPECT_EQ(RelativeError(y, first[&c - cases]), 0) << c.P;
            }
        }
    }
    // A zero W has no powers: NaN, never a crash.
    std::vector<TComplex> y(4);
    trace->TimeDomainTransform(RandomSweep(3, 1), y, {0, 0}, {1, 0}, 0);
    EXPECT_TRUE(std::isnan(y[1].Re));
}

TEST_F(TimeDomainOracle, BandPassAndLowPassImpulseAgainstDirectSums)
{
    // Fewer than 100 points: the low-pass dc is the first point's magnitude
    // with the sign of its real part.
    TTraceChannel channel(81, 100, 900);
    TMeasurement *trace = channel.AddTrace();
    const std::size_t n = 81;
    std::vector<TComplex> x = RandomSweep(n, 11);
    // Fixes the sign and the size of the dc term: the magnitude is 0.5 and the real part is
    // negative, so the dc is -0.5.
    x[0] = {-0.4, 0.3};
    const double fStart = 100e6;
    const double df = 800e6 / 80;
    std::vector<double> f(n);
    for (std::size_t i = 0; i < n; ++i)
        f[i] = fStart + static_cast<double>(i) * df;

    struct TCase {
        int Type;
        double Beta;
        int Reflection;
        double Start;
        double Stop;
    };
    // Type 0 is the band-pass response and type 1 the low-pass impulse. Both run with and without
    // one-way times and with different shapes.
    const TCase cases[] = {{0, 6, 0, -10e-9, 10e-9},
                           {0, 2.5, 1, -3e-9, 17e-9},
                           {1, 6, 0, -10e-9, 10e-9},
                           {1, 11, 1, 1e-9, 30e-9}};
    for (const TCase &c : cases) {
        trace->SetResponseType(c.Type);
        trace->SetBeta(c.Beta);
        trace->SetReflectionType(c.Reflection);
        trace->SetTransformStart(c.Start);
        trace->SetTransformStop(c.Stop);
        std::vector<TComplex> y(n);
        trace->TransformSweep(x, y);
        // The times are read back from the trace after the setters have run, so both sides use the
        // window that was really stored.
        const std::vector<double> t = SampleTimes(*trace, n);
        QJsonObject input{{"x", ToJson(x)}, {"t", ToJson(t)}, {"beta", c.Beta}};
        std::vector<TComplex> expected;
        if (c.Type == 0) {
            // The band-pass sum uses the true frequencies, here from 100 to 900 MHz in steps of 10
            // MHz, and one window across the whole sweep, divided by the window's sum.
            input["kind"] = "bandpass";
            input["f"] = ToJson(f);
            expected = ComplexFromJson(Run(input)["y"]);
        } else {
            // The low-pass sum ignores where the sweep starts and takes the samples as harmonics
            // df, 2 df and so on. The sweep and its conjugate mirror surround the dc, so 81 points
            // need a window of 163 taps. Its middle tap is 1 and weights the dc; the mirror turns
            // the upper half into twice its real part.
            input["kind"] = "lowpass";
            input["df"] = df;
            input["dc"] = -0.5; // |-0.4 + 0.3j| with the sign of -0.4
            // The response is real. Setting the expected imaginary part to 0 makes RelativeError
            // also check that the C++ result has none.
            for (double v : RealFromJson(Run(input)["y"]))
                expected.push_back({v, 0});
        }
        EXPECT_LT(RelativeError(y, expected), 1e-10) << c.Type << ' ' << c.Beta;
    }
}

TEST_F(TimeDomainOracle, LowPassDcFromTheFitAndCableLoss)
{
    // 144 points: the dc comes from a straight line through the first three
    // magnitudes, which fall with frequency (so the line lies above the
    // first point at zero frequency).
    TTraceChannel channel(144, 10, 1440, LowModel);
    TMeasurement *trace = channel.AddTrace();
    const std::size_t n = 144;
    // Only the first three points are replaced below, since the fitted line depends on them alone;
    // the rest stays random.
    std::vector<TComplex> x = RandomSweep(n, 5);
    for (std::size_t i = 0; i < 3; ++i)
        x[i] = {0.9 - 0.01 * static_cast<double>(i), 0};
    const double df = 1430e6 / 143;
    // df is 10 MHz and the sweep starts at 10 MHz, so zero frequency lies one step below the first
    // point. The magnitudes 0.9, 0.89 and 0.88 extend to 0.91 there.
    const double dc = 0.9 + 0.01 * (10e6 / df); // the line at zero frequency
    trace->SetResponseType(1);
    std::vector<TComplex> y(n);
    trace->TransformSweep(x, y);
    const std::vector<double> t = SampleTimes(*trace, n);
    std::vector<TComplex> expected;
    // The shape is not set in this test, so the 6.0 passed to the script has to agree with the
    // shape a new trace starts with.
    for (double v : RealFromJson(Run({{"kind", "lowpass"},
                                      {"x", ToJson(x)},
                                      {"t", ToJson(t)},
                                      {"beta", 6.0},
                                      {"df", df},
                                      {"dc", dc}})["y"]))
        expected.push_back({v, 0});
    EXPECT_LT(RelativeError(y, expected), 1e-10);

    // Cable loss: every sample grows by the loss of its distance.
    channel.Window.LossEnabled = true;
    channel.Window.LossPerMetre = 0.5;
    channel.Window.LossFrequency = 1000;
    channel.Window.Velocity = 0.7;
    std::vector<TComplex> lossy(n);
    trace->TransformSweep(x, lossy);
    // The expected loss per metre is LossPerMetre times the mean of (f / LossFrequency)^0.6 over
    // the sweep points. Frequencies are in MHz, so the divisor 1000 is the LossFrequency set
    // above.
    double mean = 0;
    for (int i = 0; i < channel.Range->PointCount(); ++i)
        mean += std::pow(channel.Range->Point(i)->Frequency / 1000, 0.6);
    const double loss = 0.5 * mean / channel.Range->PointCount();
    // Steps of 13 pick 12 of the 144 samples, including the first and the last. The distance is
    // |t| times the speed of light times the velocity factor, about 0.21 m for 1 ns at 0.7, so
    // samples at negative times grow too. The loss is in dB, hence the division by 20.
    for (std::size_t k = 0; k < n; k += 13)
        EXPECT_NEAR(lossy[k].Re,
                    y[k].Re * std::pow(10.0, std::fabs(t[k]) * 299792458.0 * 0.7 * loss / 20),
                    1e-12)
            << k;
    // A loss of 0 leaves the response as it was.
    channel.Window.LossPerMetre = 0;
    trace->TransformSweep(x, lossy);
    EXPECT_EQ(RelativeError(lossy, y), 0);
}

TEST_F(TimeDomainOracle, GateAgainstDirectNormalisedConvolution)
{
    TTraceChannel channel(61, 100, 700);
    TMeasurement *trace = channel.AddTrace();
    const std::size_t n = 61;
    const std::vector<TComplex> x = RandomSweep(n, 21);
    // The time after which the response repeats, 1 / df: 60 steps over 600 MHz give 100 ns. Gate
    // width and centre are expressed below as fractions of it.
    const double period = 60 / 600e6;
    struct TCase {
        int Shape;
        int Type;
        int Reflection;
        double Start;
        double Stop;
        int L;
        double Beta;
    };
    // The shape selects both the length and the Kaiser shape of the kernel: shapes 0 and 1 use a
    // half length of 61, which is the number of points, shape 2 uses 31 and shape 3 uses 15. The
    // full kernel has 2 * L - 1 taps.
    const TCase cases[] = {
        {0, 0, 0, -10e-9, 10e-9, 61, 3},   {1, 0, 0, 5e-9, 25e-9, 61, 6},
        {2, 1, 0, -10e-9, 10e-9, 31, 5.5}, {3, 0, 1, 2e-9, 7e-9, 15, 7},
        {1, 1, 1, 0, 30e-9, 61, 6},
    };
    for (const TCase &c : cases) {
        trace->SetGatingShape(c.Shape);
        trace->SetGatingType(c.Type);
        trace->SetReflectionType(c.Reflection);
        // Written directly and not through the setters, so the limits are used exactly as listed.
        trace->GatingStart = c.Start;
        trace->GatingStop = c.Stop;
        std::vector<TComplex> y(n);
        trace->GateSweep(x, y);
        const double k = c.Reflection == 1 ? 2 : 1;
        // For the one-way gate from 2 to 7 ns the width is 2 * 5 / 100 = 0.1 and the centre 2 *
        // 4.5 / 100 = 0.09.
        double width = k * (c.Stop - c.Start) / period;
        double center = k * (c.Start + c.Stop) / 2 / period;
        // A notch is the band-pass gate over the rest of the period: the width becomes its
        // complement and the centre moves by half a period. The gate from -10 to 10 ns has width
        // 0.2 and centre 0, and its notch 0.8 and 0.5.
        if (c.Type == 1) {
            width = 1 - width;
            center += 0.5;
        }
        EXPECT_EQ(trace->Gate.KernelHalfLength, c.L);
        // The script divides each output by the sum of the unshifted taps that fall inside the
        // sweep. Near the ends there are fewer of them, so the divisor changes from point to
        // point.
        const QJsonObject r = Run({{"kind", "gate"},
                                   {"x", ToJson(x)},
                                   {"L", c.L},
                                   {"width", width},
                                   {"center", center},
                                   {"beta", c.Beta}});
        EXPECT_LT(RelativeError(y, ComplexFromJson(r["y"])), 1e-10) << c.Shape << ' ' << c.Type;
    }
}

TEST_F(TimeDomainOracle, StepOfAFlatSweepIsTheRunningSumOfItsImpulse)
{
    TTraceChannel channel(201, 1, 2000, LowModel);
    TMeasurement *trace = channel.AddTrace();
    trace->SetLowPassFrequencies();
    const std::size_t n = 201;
    // A sweep of ones is a reflection of 1 at t = 0, so its step response has a known shape. The
    // dc passed to the script is 1 for the same reason.
    const std::vector<TComplex> flat(n, TComplex{1, 0});
    // The range holds MHz, hence the factor 1e6. On the harmonic grid the step equals the lowest
    // frequency, 2000 / 201 or about 9.95 MHz.
    const double df = (channel.Range->MaxFrequency - channel.Range->MinFrequency) * 1e6 / 200;
    trace->SetTransformStart(-3e-9);
    trace->SetTransformStop(3e-9);
    for (double beta : {6.0, 9.0}) {
        trace->SetBeta(beta);
        trace->SetResponseType(2);
        std::vector<TComplex> step(n);
        trace->TransformSweep(flat, step);
        const QJsonObject r = Run({{"kind", "lowpass"},
                                   {"x", ToJson(flat)},
                                   {"t", ToJson(SampleTimes(*trace, n))},
                                   {"beta", beta},
                                   {"df", df},
                                   {"dc", 1.0}});
        const std::vector<double> sum = RealFromJson(r["step"]);
        ASSERT_EQ(sum.size(), n);
        // The script's running integral starts at 0, so the step is compared after subtracting its
        // own first sample.
        for (std::size_t k = 0; k < n; k += 10)
            EXPECT_NEAR(step[k].Re - step[0].Re, sum[k], 2e-3) << beta << ' ' << k;
        // From 0 before the step to 1 after it, rising through t = 0.
        EXPECT_NEAR(step[0].Re, 0, 0.02) << beta;
        EXPECT_NEAR(step[n - 1].Re, 1, 0.02) << beta;
        // Sample 100 of 201 lies exactly at t = 0, halfway up the rise.
        EXPECT_NEAR(step[n / 2].Re, 0.5, 0.05) << beta;
    }
}

// ---- closed forms ----

TEST(TimeDomain, DelayedReflection)
{
    // A harmonic grid of 201 points up to 2000 MHz: T = 1/df = 100.5 ns.
    TTraceChannel channel(201, 1, 2000, LowModel);
    TMeasurement *trace = channel.AddTrace();
    trace->SetLowPassFrequencies();
    // The window set below spans 10 ns in 200 steps of 0.05 ns, which puts 5 ns exactly on sample
    // 100. A delay between two samples would leave the peak a little below |gamma|.
    const double tau = 5e-9;
    const TComplex gamma{0.3, -0.4}; // |gamma| = 0.5
    channel.SetParameter(0, 0, [&](int i) {
        const double f = channel.Range->Point(i)->Frequency * 1e6;
        return gamma * ExpJ(-2 * Pi * f * tau);
    });
    trace->SetTransformEnabled(true);
    trace->SetTransformStart(0);
    trace->SetTransformStop(10e-9); // tau lands on sample 100
    ASSERT_TRUE(trace->EnableTransform);
    // Index of the largest magnitude; the first one wins when several are equal.
    auto peak = [&] {
        std::size_t best = 0;
        for (std::size_t k = 0; k < trace->TimeDomain.size(); ++k)
            if (ComplexAbs(trace->TimeDomain[k]) > ComplexAbs(trace->TimeDomain[best]))
                best = k;
        return best;
    };
    EXPECT_EQ(peak(), 100u);
    // At t = tau the transform's phase cancels the delay at each frequency. What is left is the
    // window-weighted mean of gamma, which is gamma itself.
    EXPECT_NEAR(ComplexAbs(trace->TimeDomain[100]), 0.5, 1e-9);

    // One way: shown at tau / 2.
    trace->SetReflectionType(1);
    trace->SetTransformStart(0);
    trace->SetTransformStop(5e-9);
    // The times are doubled inside the transform, so sample 100, shown at 2.5 ns, stands for the
    // round trip of 5 ns.
    EXPECT_EQ(peak(), 100u);
    EXPECT_NEAR(ComplexAbs(trace->TimeDomain[100]), 0.5, 1e-9);
    trace->SetReflectionType(0);

    // The step of a real reflection 0.5: 0 before tau, 0.5 after it.
    channel.SetParameter(0, 0, [&](int i) {
        const double f = channel.Range->Point(i)->Frequency * 1e6;
        return 0.5 * ExpJ(-2 * Pi * f * tau);
    });
    trace->SetResponseType(2);
    trace->SetTransformStart(0);
    trace->SetTransformStop(10e-9);
    // A reference to the trace's own array, taken after the last setter, so it shows the
    // recalculated step. The samples checked below keep clear of the rise around 5 ns.
    const std::vector<TComplex> &y = trace->TimeDomain;
    EXPECT_NEAR(y[20].Re, 0, 0.02);    // 1 ns
    EXPECT_NEAR(y[80].Re, 0, 0.02);    // 4 ns
    EXPECT_NEAR(y[130].Re, 0.5, 0.02); // 6.5 ns
    EXPECT_NEAR(y[200].Re, 0.5, 0.02);
}

TEST(TimeDomain, GateProperties)
{
    TTraceChannel channel(201, 100, 1100);
    TMeasurement *trace = channel.AddTrace();
    // A response at the gate's centre comes back unchanged, at the ends too:
    // the normaliser makes up for the taps cut off there.
    std::vector<TComplex> x(201, TComplex{0.3, -0.4});
    std::vector<TComplex> y(201);
    trace->GateSweep(x, y);
    EXPECT_EQ(trace->Gate.KernelHalfLength, 201);
    // Order 9 means 512 points, although the full convolution of 201 points with 401 taps has 601.
    // Only the values 200 to 400 of it are wanted. In a circular convolution the values 512 to 600
    // wrap onto 0 to 88 and do not touch those.
    EXPECT_EQ(trace->Gate.FftOrder, 9);
    EXPECT_EQ(trace->Gate.Window.Values.size(), 401u);
    EXPECT_EQ(trace->Gate.Window.Beta, 6);
    EXPECT_LT(RelativeError(y, x), 1e-12);
    // One well inside it nearly so; the cut-off taps tilt the ends a little.
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = channel.Range->Point(static_cast<int>(i))->Frequency * 1e6;
        x[i] = 0.5 * ExpJ(-2 * Pi * f * 2e-9);
    }
    trace->GateSweep(x, y);
    EXPECT_LT(ComplexAbs(y[100] - x[100]), 1e-3);
    EXPECT_LT(RelativeError(y, x), 0.15);

    // A notch of zero width leaves the sweep as it was.
    trace->SetGatingType(1);
    // The notch width becomes 1 - 0 = 1. The sinc is then 1 at the middle tap and 0 at every other
    // whole step, so the kernel passes the sweep through wherever the gate's centre lies.
    trace->GatingStart = trace->GatingStop = 3e-9;
    const std::vector<TComplex> r = RandomSweep(201, 4);
    trace->GateSweep(r, y);
    EXPECT_LT(RelativeError(y, r), 1e-9);

    // Band-pass and notch of the same gate: different spectra.
    trace->GatingStart = -10e-9;
    trace->GatingStop = 10e-9;
    trace->GateSweep(x, y);
    // Copied before the type changes, because trace->Gate describes only the latest gate. The span
    // is 20 of 200 ns, so the two widths are 0.1 and 0.9. Limits and data stay the same between
    // the two calls, so the type alone has to bring about a new kernel.
    const double notchWidth = trace->Gate.Width;
    trace->SetGatingType(0);
    trace->GateSweep(x, y);
    EXPECT_NE(trace->Gate.Width, notchWidth);
    EXPECT_NEAR(trace->Gate.Width + notchWidth, 1, 1e-12);

    // One way: a gate from 1 to 2 ns passes a round trip of 3 ns, not 6 ns.
    trace->SetReflectionType(1);
    trace->GatingStart = 1e-9;
    trace->GatingStop = 2e-9;
    // Doubled, the gate covers round trips from 2 to 4 ns: 3 ns is its centre and 6 ns lies
    // outside. Only the middle point is checked, away from the cut-off taps at the ends of the
    // sweep.
    for (const auto &[delay, passes] : {std::pair{3e-9, true}, std::pair{6e-9, false}}) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double f = channel.Range->Point(static_cast<int>(i))->Frequency * 1e6;
            x[i] = 0.5 * ExpJ(-2 * Pi * f * delay);
        }
        trace->GateSweep(x, y);
        EXPECT_NEAR(ComplexAbs(y[100]), passes ? 0.5 : 0, 0.05) << delay;
    }
}

TEST(TimeDomain, ShortSweepsAndTheChain)
{
    // Fewer than two points pass unchanged; two to five points give finite
    // values in every response and gate shape.
    for (int points : {1, 2, 3, 4, 5, 26}) {
        // The channel gets at least two points, so in the one-point case the sweep passed in is
        // shorter than the channel's own.
        TTraceChannel channel(std::max(points, 2), 100, 300);
        TMeasurement *trace = channel.AddTrace();
        const std::vector<TComplex> x = RandomSweep(static_cast<std::size_t>(points), 9);
        for (int type = 0; type < 3; ++type) {
            // Set directly, like the gate shape below, so the calls on x are the only calculation
            // these loops ask for.
            trace->ResponseType = type;
            std::vector<TComplex> y(x.size());
            trace->TransformSweep(x, y);
            for (std::size_t i = 0; i < y.size(); ++i) {
                if (points == 1) {
                    EXPECT_EQ(y[i].Re, x[i].Re);
                } else {
                    EXPECT_TRUE(std::isfinite(y[i].Re) && std::isfinite(y[i].Im))
                        << points << ' ' << type;
                }
            }
        }
        for (int shape = 0; shape < 4; ++shape) {
            trace->GatingShape = shape;
            std::vector<TComplex> y(x.size());
            trace->GateSweep(x, y);
            for (std::size_t i = 0; i < y.size(); ++i)
                EXPECT_TRUE(std::isfinite(y[i].Re) && std::isfinite(y[i].Im))
                    << points << ' ' << shape;
            if (points == 1) {
                EXPECT_EQ(y[0].Im, x[0].Im);
            }
        }
    }

    // Gate and transform in one stage: the step is computed from the gated
    // sweep although the gate writes into the array the step then reads.
    TTraceChannel channel(101, 1, 1010, LowModel);
    TMeasurement *trace = channel.AddTrace();
    trace->SetLowPassFrequencies();
    const std::vector<TComplex> x = RandomSweep(101, 12);
    channel.SetParameter(0, 0, [&](int i) { return x[static_cast<std::size_t>(i)]; });
    trace->SetResponseType(2);
    trace->SetGatingEnabled(true);
    trace->SetTransformEnabled(true);
    ASSERT_TRUE(trace->EnableGating);
    std::vector<TComplex> gated(101);
    std::vector<TComplex> expected(101);
    // Rebuilds the chain by hand from the same input, Stage1, but with a separate array for the
    // gated sweep. The result must match exactly, so any step computed from ungated or partly
    // overwritten data would differ.
    trace->GateSweep(trace->Stage1, gated);
    trace->TransformSweep(gated, expected);
    EXPECT_EQ(RelativeError(trace->TimeDomain, expected), 0);
}

// ---- settings ----

TEST(TimeDomainSettings, GateClampsAndPriorities)
{
    TTraceChannel channel(201, 100, 1100); // Max = 200 ns
    TMeasurement *trace = channel.AddTrace();
    struct TCase {
        const char *Name;
        void (TMeasurement::*Set)(double);
        double Value;
        double Start;
        double Stop;
        bool Priority;
    };
    // Each from the default gate -10..10 ns.
    const TCase cases[] = {
        {"start above Max", &TMeasurement::SetGatingStart, 1, 200e-9, 200e-9, false},
        {"start inside", &TMeasurement::SetGatingStart, -5e-9, -5e-9, 10e-9, false},
        {"stop below Min", &TMeasurement::SetGatingStop, -1, -200e-9, -200e-9, false},
        {"centre at Max", &TMeasurement::SetGatingCenter, 1, 200e-9, 200e-9, true},
        {"centre near Min", &TMeasurement::SetGatingCenter, -195e-9, -200e-9, -190e-9, true},
        {"span too wide", &TMeasurement::SetGatingSpan, 1, -200e-9, 200e-9, true},
        {"span near the end", &TMeasurement::SetGatingSpan, 0, 0, 0, true},
        {"span negative", &TMeasurement::SetGatingSpan, -1, 0, 0, true},
    };
    for (const TCase &c : cases) {
        trace->GatingStart = -10e-9;
        trace->GatingStop = 10e-9;
        // Starts out opposite to the expected value, so a setter that leaves the flag alone fails.
        trace->GatingCenterPriority = !c.Priority;
        (trace->*c.Set)(c.Value);
        EXPECT_NEAR(trace->GatingStart, c.Start, 1e-18) << c.Name;
        EXPECT_NEAR(trace->GatingStop, c.Stop, 1e-18) << c.Name;
        EXPECT_EQ(trace->GatingCenterPriority, c.Priority) << c.Name;
    }
    // The priority flag changes even when the value does not.
    trace->GatingCenterPriority = true;
    channel.Window.Senders.clear();
    trace->SetGatingStart(trace->GatingStart);
    EXPECT_FALSE(trace->GatingCenterPriority);
    EXPECT_TRUE(channel.Window.Senders.empty());

    // Display units.
    trace->SetGatingStart(-10e-9);
    trace->SetGatingStop(30e-9);
    channel.Window.Velocity = 0.5;
    trace->SetMetricSystem(1);
    // A time becomes a length by the speed of light times the velocity factor, with no halving for
    // the round trip: 40 ns at 0.5 is about 6 m.
    EXPECT_NEAR(trace->GetGatingSpanInUnits(), 40e-9 * 299792458.0 * 0.5, 1e-9);
    EXPECT_NEAR(trace->GetGatingCenterInUnits(), 10e-9 * 299792458.0 * 0.5, 1e-9);
    trace->SetMetricSystem(2);
    trace->SetGatingStopInUnits(10);
    // Metric system 2 counts in feet of 0.3048 m, so 10 feet at a velocity of 0.5 come to about
    // 20.3 ns. System 0, used below, counts in nanoseconds.
    EXPECT_NEAR(trace->GatingStop, 10 * 0.3048 / (299792458.0 * 0.5), 1e-20);
    trace->SetMetricSystem(0);
    trace->SetGatingStartInUnits(-2);
    EXPECT_NEAR(trace->GatingStart, -2e-9, 1e-20);
    EXPECT_NEAR(trace->GetGatingStartInUnits(), -2, 1e-9);
}

TEST(TimeDomainSettings, ShapeImpulseWidthAndKeywords)
{
    TTraceChannel channel(201, 0.3, 1000, LowModel); // a span of 999.7 MHz
    TMeasurement *trace = channel.AddTrace();
    struct TBeta {
        double In;
        double Stored;
        int Type;
    };
    // The shape is limited to the range 0 to 13 and rounded to three decimals. Window types 0, 1
    // and 2 stand for the shapes 0, 6 and 13 exactly, and 3 for anything else.
    for (const TBeta &c : {TBeta{20, 13, 2}, TBeta{-1, 0, 0}, TBeta{6.00049, 6, 1},
                           TBeta{7.5, 7.5, 3}, TBeta{3.14159, 3.142, 3}}) {
        trace->SetBeta(c.In);
        EXPECT_NEAR(trace->Beta, c.Stored, 1e-12) << c.In;
        EXPECT_EQ(trace->GetWindowType(), c.Type) << c.In;
    }
    trace->SetWindowType(1);
    EXPECT_EQ(trace->Beta, 6);
    channel.Window.Senders.clear();
    trace->SetBeta(6.00049); // rounds to the stored shape: nothing happens
    EXPECT_TRUE(channel.Window.Senders.empty());
    // There is no window type 7, so the shape must stay as it was.
    trace->SetWindowType(7);
    EXPECT_EQ(trace->Beta, 6);

    // The table's own values at shape 6, and between the table's rows.
    struct TWidth {
        int Type;
        double Beta;
        double Width;
    };
    // The rows stand at whole shapes and widths between them are interpolated linearly: 0.5 is the
    // mean of the first two rows, and 12.25 lies a quarter of the way from row 12 to row 13. At
    // shape 6 the low-pass impulse is half as wide as the band-pass one.
    for (const TWidth &c :
         {TWidth{0, 6, 1.951707512e-9}, TWidth{1, 6, 0.975853756e-9}, TWidth{2, 6, 0.986295889e-9},
          TWidth{0, 0.5, (1.203813144e-9 + 1.247120136e-9) / 2},
          TWidth{2, 12.25, 1.404421326e-9 + 0.25 * (1.466439932e-9 - 1.404421326e-9)},
          TWidth{0, 13, 2.771617485e-9}}) {
        // The response type goes first, because it decides which widths apply in both directions
        // of the conversion.
        trace->SetResponseType(c.Type);
        trace->SetBeta(c.Beta);
        EXPECT_NEAR(trace->GetImpulseWidth(), c.Width, 1e-20) << c.Type << ' ' << c.Beta;
        // And back: the width restores the shape.
        trace->SetBeta(3);
        trace->SetImpulseWidth(c.Width);
        EXPECT_NEAR(trace->Beta, c.Beta, 1e-12) << c.Type << ' ' << c.Beta;
    }
    trace->SetResponseType(0);
    trace->SetBeta(6);
    // The start stays at 0.3 MHz, so the span is 1999.4 MHz, twice 999.7. The width is inversely
    // proportional to the span.
    channel.Range->SetStopFrequency(1999.7); // twice the span: half the width
    EXPECT_NEAR(trace->GetImpulseWidth(), 1.951707512e-9 / 2, 1e-20);
    trace->SetImpulseWidth(1e-15); // narrower than shape 0 can be
    EXPECT_EQ(trace->Beta, 0);
    // A width beyond the table ends at its last row, shape 13, just as one too narrow ends at
    // shape 0.
    trace->SetImpulseWidth(1);
    EXPECT_EQ(trace->Beta, 13);

    struct TKeyword {
        void (TMeasurement::*Set)(const QString &);
        int Before;
        const char *Text;
        int After;
    };
    // Short and long forms are accepted in any mix of cases, while a keyword shorter than the
    // short form changes nothing. LPAS and IMP only change a type that does not fit them already,
    // so a step survives LPAS and a band-pass survives IMP.
    const TKeyword keywords[] = {
        {&TMeasurement::SetTransformTypeByKeyword, 2, "bpass", 0},
        {&TMeasurement::SetTransformTypeByKeyword, 0, "LPASs", 1},
        {&TMeasurement::SetTransformTypeByKeyword, 2, "LPAS", 2}, // the step stays
        {&TMeasurement::SetTransformTypeByKeyword, 1, "BPA", 1},
        {&TMeasurement::SetStimulusTypeByKeyword, 0, "step", 2},
        {&TMeasurement::SetStimulusTypeByKeyword, 2, "IMPulse", 1},
        {&TMeasurement::SetStimulusTypeByKeyword, 0, "IMP", 0}, // band-pass stays
        {&TMeasurement::SetStimulusTypeByKeyword, 1, "ST", 1},
    };
    for (const TKeyword &k : keywords) {
        trace->SetResponseType(k.Before);
        (trace->*k.Set)(QString::fromLatin1(k.Text));
        EXPECT_EQ(trace->ResponseType, k.After) << k.Text;
    }
    // The band-pass response has no step form, so type 0 reports IMP; types 1 and 2 share LPAS and
    // differ only in the stimulus.
    const char *const transform[] = {"BPAS", "LPAS", "LPAS"};
    const char *const stimulus[] = {"IMP", "IMP", "STEP"};
    for (int type = 0; type < 3; ++type) {
        trace->SetResponseType(type);
        EXPECT_EQ(trace->GetTransformTypeKeyword(), QLatin1String(transform[type]));
        EXPECT_EQ(trace->GetStimulusTypeKeyword(), QLatin1String(stimulus[type]));
    }
}

TEST(TimeDomainSettings, GatingSwitch)
{
    TTraceChannel channel(201, 100, 1100);
    TMeasurement *trace = channel.AddTrace();
    channel.Window.Senders.clear();
    trace->SetGatingEnabled(true);
    EXPECT_TRUE(trace->EnableGating);
    EXPECT_EQ(channel.Window.Senders.size(), 1u);

    // Refused on S21, a logarithmic sweep and at zero span: off, with an
    // event only when it was on.
    trace->SetMeasMode(MeasS21);
    ASSERT_EQ(trace->MeasMode, MeasS21);
    // Cleared after the mode change, so that only events from the switch itself are counted. The
    // gate is still on at this point: the refused request turns it off and sends one event.
    channel.Window.Senders.clear();
    const int repaints = channel.Window.Repaints;
    trace->SetGatingEnabled(true);
    EXPECT_FALSE(trace->EnableGating);
    EXPECT_EQ(channel.Window.Senders.size(), 1u);
    EXPECT_GT(channel.Window.Repaints, repaints); // recalculated
    // The gate is off by now, so a second refusal must not add an event.
    trace->SetGatingEnabled(true);
    EXPECT_EQ(channel.Window.Senders.size(), 1u);
    // Back to S11 before the next condition, and below back to a linear sweep before the span
    // becomes zero, so that each refusal has a single cause.
    trace->SetMeasMode(MeasS11);
    channel.Range->SetSweepType(SweepLog);
    trace->SetGatingEnabled(true);
    EXPECT_FALSE(trace->EnableGating);
    channel.Range->SetSweepType(SweepLin);
    channel.Range->SetSpan(0);
    trace->SetGatingEnabled(true);
    EXPECT_FALSE(trace->EnableGating);
}

TEST(TimeDomainSettings, LowPassGrid)
{
    {
        TTraceChannel low(201, 1, 2000, LowModel);
        low.AddTrace()->SetLowPassFrequencies();
        // The stop stays and the start moves to stop / points, about 9.95 MHz, so that point i
        // lies at (i + 1) times the start.
        EXPECT_NEAR(low.Range->MinFrequency, 2000.0 / 201, 1e-6);
        EXPECT_NEAR(low.Range->MaxFrequency, 2000, 1e-9);
        EXPECT_EQ(low.Range->SweepMode, SweepLin);
    }
    // 201 times 100 MHz lies above the stop: from the lowest frequency up.
    TTraceChannel high(201, 100, 2000, LowModel);
    // A harmonic grid is evenly spaced, so the call must also turn a logarithmic sweep into a
    // linear one.
    high.Range->SetSweepType(SweepLog);
    high.AddTrace()->SetLowPassFrequencies();
    EXPECT_NEAR(high.Range->MinFrequency, 0.25, 1e-9);
    // With the start at 0.25 MHz the last of the 201 harmonics lies at 50.25 MHz, far below the
    // old stop; the number of points is kept and the stop gives way.
    EXPECT_NEAR(high.Range->MaxFrequency, 201 * 0.25, 1e-6);
    EXPECT_EQ(high.Range->SweepMode, SweepLin);
    EXPECT_EQ(high.Range->PointCount(), 201);
}
