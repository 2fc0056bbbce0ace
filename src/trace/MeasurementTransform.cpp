// The trace's time domain: the chirp-z kernel that evaluates the inverse
// Fourier sum of a sweep at any evenly spaced times, the band-pass, low-pass
// impulse and low-pass step responses built on it with the cable-loss
// compensation, the time gate applied to a sweep, and the harmonic grid that
// the low-pass responses expect.

#include "Measurement.h"

#include "ChannelRules.h"
#include "CurveFit.h"
#include "DeviceLimits.h"
#include "Fft.h"
#include "TraceServices.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace
{

constexpr double Pi = std::numbers::pi;
constexpr double SpeedOfLight = 299792458.0; // m/s

// Kernel length factor and Kaiser shape of the four gate shapes (minimum,
// normal, wide, maximum).
struct TGateShape {
    double LengthFactor;
    double Beta;
};
constexpr TGateShape GateShapes[4] = {{1.0, 3.0}, {1.0, 6.0}, {0.5, 5.5}, {0.25, 7.0}};

// The smallest order m with 2^m >= count (at least `least`).
int OrderFor(std::size_t count, int least)
{
    int m = least;
    while (m < FftMaxOrder && (std::size_t{1} << m) < count)
        ++m;
    return m;
}

} // namespace

void TMeasurement::TimeDomainTransform(const std::vector<TComplex> &input,
                                       std::vector<TComplex> &output, TComplex w, TComplex a,
                                       double s)
{
    const std::size_t p = input.size();
    const std::size_t q = output.size();
    if (q == 0)
        return;
    if (p == 0) {
        std::fill(output.begin(), output.end(), TComplex{0.0, 0.0});
        return;
    }
    // Bluestein: the sum becomes a convolution of the premultiplied input
    // with a chirp, done by FFTs of size M >= P + Q - 1 so that the circular
    // wrap never reaches the Q samples used.
    const int m = OrderFor(p + q - 1, 0);
    const std::size_t size = std::size_t{1} << m;
    if (size < p + q - 1)
        return; // beyond the largest transform: nothing sensible to give
    FftWorkA.resize(size);
    TComplex *fa = FftWorkA.data();

    // fa[n] = x_n A^n W^(-n^2/2), built by recurrences instead of powers.
    TComplex c{1.0, 0.0};
    TComplex r = a * ComplexPower(w, -0.5);
    for (std::size_t n = 0; n < p; ++n) {
        fa[n] = input[n] * c;
        c = c * r;
        r = r / w;
    }
    std::fill(fa + p, fa + size, TComplex{0.0, 0.0});
    Fft(fa, m, false);

    // fb[k] = W^(k^2/2) for k < Q, and W^(p^2/2) at index M - p for the
    // negative lags p = P - 1 .. 1; its spectrum is kept for the next call.
    const TChirpKey key{p, q, w.Re, w.Im};
    if (!(key == ChirpKey)) {
        std::swap(ChirpKey, SpareChirpKey);
        std::swap(FftWorkB, SpareChirp);
        if (!(key == ChirpKey)) {
            FftWorkB.resize(size);
            TComplex *fb = FftWorkB.data();
            c = {1.0, 0.0};
            r = ComplexPower(w, 0.5);
            for (std::size_t k = 0; k < q; ++k) {
                fb[k] = c;
                c = c * r;
                r = r * w;
            }
            std::fill(fb + q, fb + (size - p + 1), TComplex{0.0, 0.0});
            const double last = static_cast<double>(p - 1);
            c = ComplexPower(w, last * last / 2.0);
            r = ComplexPower(w, -last + 0.5);
            for (std::size_t i = size - p + 1; i < size; ++i) {
                fb[i] = c;
                c = c * r;
                r = r * w;
            }
            Fft(fb, m, false);
            ChirpKey = key;
        }
    }
    const TComplex *fb = FftWorkB.data();

    // M is a power of two, so multiplying by 1/M divides exactly.
    const double scale = 1.0 / static_cast<double>(size);
    for (std::size_t i = 0; i < size; ++i)
        fa[i] = (fa[i] * fb[i]) * scale;
    Fft(fa, m, true);

    c = ComplexPower(a, s);
    r = ComplexPower(w, -s - 0.5);
    for (std::size_t k = 0; k < q; ++k) {
        output[k] = c * fa[k];
        c = c * r;
        r = r / w;
    }
}

namespace
{

double ChannelPointFrequency(const void *range, int i)
{
    return static_cast<const TRange *>(range)->Point(i)->Frequency;
}

} // namespace

TTimeDomainSource TMeasurement::OwnTimeDomainSource()
{
    TTimeDomainSource s;
    s.StartMHz = FRange->MinFrequency;
    s.StopMHz = FRange->MaxFrequency;
    s.PointCount = PointCount();
    s.Frequency = &ChannelPointFrequency;
    s.Points = FRange;
    s.Beta = Beta;
    s.GatingStart = GatingStart;
    s.GatingStop = GatingStop;
    s.GatingType = GatingType;
    s.GatingShape = GatingShape;
    s.Window = &TransformWindow;
    s.Gate = &Gate;
    s.WindowedSweep = &WindowedSweep;
    s.GateWork = &FftWorkA;
    return s;
}

void TMeasurement::TransformSweep(const std::vector<TComplex> &input, std::vector<TComplex> &output)
{
    TransformSweep(OwnTimeDomainSource(), input, output);
}

void TMeasurement::GateSweep(const std::vector<TComplex> &input, std::vector<TComplex> &output)
{
    GateSweep(OwnTimeDomainSource(), input, output);
}

double TMeasurement::EstimateDC(const TTimeDomainSource &source,
                                const std::vector<TComplex> &input) const
{
    const std::size_t n = input.size();
    double a = ComplexAbs(input[0]);
    const int k =
        static_cast<int>(std::min(std::lround(std::sqrt(static_cast<double>(n)) / 4.0), 15L));
    if (k >= 3 && k <= source.PointCount) {
        // The magnitude near zero frequency, extrapolated from the first
        // points, when it lies above the first point's.
        std::vector<double> f(static_cast<std::size_t>(k));
        std::vector<double> magnitude(static_cast<std::size_t>(k));
        for (int i = 0; i < k; ++i) {
            f[static_cast<std::size_t>(i)] = source.PointFrequency(i) * 1e6;
            magnitude[static_cast<std::size_t>(i)] = ComplexAbs(input[static_cast<std::size_t>(i)]);
        }
        double c0 = 0;
        if (k < 5) {
            double slope = 0;
            LinearFit(f, magnitude, c0, slope);
        } else {
            double qa = 0;
            double qb = 0;
            QuadraticFit(f, magnitude, qa, qb, c0);
        }
        if (a < c0)
            a = c0;
    }
    const double dc = input[0].Re < 0 ? -a : a;
    return EnsureRange(dc, -1.0, 1.0);
}

void TMeasurement::WeightForLowPass(const std::vector<TComplex> &input, const TKaiserWindow &window,
                                    bool integrate, std::vector<TComplex> &windowed)
{
    // The right half of a window of 2N + 1: its middle value belongs to
    // zero frequency, entry N + 1 + i to point i at (i + 1) df.
    const std::size_t n = input.size();
    windowed.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        TComplex v = input[i] * window.Values[n + 1 + i];
        if (integrate)
            v = v * (1.0 / static_cast<double>(i + 1));
        windowed[i] = v;
    }
}

void TMeasurement::TransformSweep(const TTimeDomainSource &source,
                                  const std::vector<TComplex> &input, std::vector<TComplex> &output)
{
    TKaiserWindow &window = *source.Window;
    std::vector<TComplex> &windowed = *source.WindowedSweep;
    const std::size_t n = input.size();
    if (n < 2) {
        // No frequency step, so no time axis: the values stay as they are.
        if (&input != &output)
            output = input;
        return;
    }
    if (ResponseType < 0 || ResponseType > 2)
        return;
    double tStart = TransformStart;
    double tStop = TransformStop;
    if (ReflectionType == 1) {
        tStart *= 2;
        tStop *= 2;
    }
    const double fStart = source.StartMHz * 1e6;
    const double fStop = source.StopMHz * 1e6;
    const double steps = static_cast<double>(n - 1);
    const double df = (fStop - fStart) / steps;
    const double dt = (tStop - tStart) / steps;
    const TComplex w = ExpJ(-2 * Pi * df * dt);
    const TComplex a = ExpJ(2 * Pi * df * tStart);

    switch (ResponseType) {
    case 0: {
        window.Prepare(static_cast<int>(n), source.Beta);
        windowed.resize(n);
        const double sum = window.Sum;
        for (std::size_t i = 0; i < n; ++i)
            windowed[i] = input[i] * (window.Values[i] / sum);
        output.resize(n);
        TimeDomainTransform(windowed, output, w, a, fStart / df);
        break;
    }
    case 1: {
        const double dc = EstimateDC(source, input);
        window.Prepare(static_cast<int>(2 * n + 1), source.Beta);
        WeightForLowPass(input, window, false, windowed);
        output.resize(n);
        TimeDomainTransform(windowed, output, w, a, 1.0);
        const double sum = window.Sum;
        for (TComplex &v : output)
            v = {(2 * v.Re + dc) / sum, 0.0};
        break;
    }
    default:
        StepResponse(source, input, output, EstimateDC(source, input), df, tStart, dt, w, a);
        return; // the step has no cable-loss compensation
    }

    if (!FWindow->CableLossEnabled())
        return;
    const double lossFrequency = FWindow->CableLossFrequency();
    double loss = 0;
    if (std::fabs(lossFrequency) > 1e-12) {
        double sum = 0;
        const int points = source.PointCount;
        for (int i = 0; i < points; ++i)
            sum += std::pow(source.PointFrequency(i) / lossFrequency, 0.6);
        loss = points > 0 ? FWindow->CableLoss() * sum / points : 0.0;
    }
    const double perSecond = SpeedOfLight * FWindow->VelocityFactor() * loss / 20;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = tStart + static_cast<double>(k) * dt;
        output[k] = output[k] * std::pow(10.0, std::fabs(t) * perSecond);
    }
}

void TMeasurement::StepResponse(const TTimeDomainSource &source, const std::vector<TComplex> &input,
                                std::vector<TComplex> &output, double dc, double df, double tStart,
                                double dt, TComplex w, TComplex a)
{
    std::vector<TComplex> &windowed = *source.WindowedSweep;
    const int n = static_cast<int>(input.size());
    const std::size_t count = input.size();
    const double period = 1 / df;
    const double dts = period / (n - 1);

    // The whole period -T/2 .. T/2 of the integrated impulse response, with
    // the normal window whatever the shape: this pass only finds the step's
    // direction and its level before the onset. The first and last sample
    // belong to the same instant.
    StepWindow.Prepare(2 * n + 1, 6.0);
    WeightForLowPass(input, StepWindow, true, windowed);
    StepWork.resize(count);
    TimeDomainTransform(windowed, StepWork, ExpJ(-2 * Pi * period * df / (n - 1)),
                        ExpJ(2 * Pi * df * (-period / 2)), 1.0);
    std::vector<double> im(count);
    for (std::size_t i = 0; i < count; ++i)
        im[i] = StepWork[i].Im;

    // The sign of dc: the one under which the slope it adds matches the
    // response's own differences.
    std::vector<double> d(count);
    for (int i = 0; i < n; ++i) {
        const int p = i == 0 ? n - 2 : i - 1;
        d[static_cast<std::size_t>(i)] =
            (im[static_cast<std::size_t>(i)] - im[static_cast<std::size_t>(p)]) / Pi;
    }
    double plus = 0;
    double minus = 0;
    const double ramp = dc * df * dts;
    for (const double x : d) {
        plus += std::fabs(x + ramp);
        minus += std::fabs(x - ramp);
    }
    if (minus < plus)
        dc = -dc;
    int steepest = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(d[static_cast<std::size_t>(i)]) >
            std::fabs(d[static_cast<std::size_t>(steepest)]))
            steepest = i;

    // Curvature over the period, cyclically (the last sample repeats the
    // first, so both take y_(N-2) and y_1 as neighbours).
    std::vector<double> curvature(count, 0.0);
    if (n >= 4) {
        for (int i = 0; i < n; ++i) {
            const bool edge = i == 0 || i == n - 1;
            const int prev = edge ? n - 2 : i - 1;
            const int next = edge ? 1 : i + 1;
            curvature[static_cast<std::size_t>(i)] =
                std::fabs(im[static_cast<std::size_t>(prev)] - 2 * im[static_cast<std::size_t>(i)] +
                          im[static_cast<std::size_t>(next)]);
        }
    }
    const int l5 = n / 5;
    bool onset = false;
    int onsetIndex = 0;
    if (l5 > 0) {
        // The flattest stretch of L5 samples, then the first sample after it
        // that bends more than the stretch's noise: where the step begins.
        double sum = 0;
        for (int i = n - l5; i < n; ++i)
            sum += curvature[static_cast<std::size_t>(i)];
        double minimum = sum;
        int flattestEnd = 0;
        for (int j = 0; j < n; ++j) {
            sum += curvature[static_cast<std::size_t>(j)] -
                   curvature[static_cast<std::size_t>((j - l5 + n) % n)];
            if (sum < minimum) {
                minimum = sum;
                flattestEnd = j;
            }
        }
        const double threshold = ((50.0 / l5 + 6) * minimum) / l5;
        if (threshold < 0.003) {
            const double x = EnsureRange(2 * threshold, 0.0003, 0.003);
            for (int k = 0; k < n; ++k) {
                const int i = (flattestEnd + k) % n;
                if (curvature[static_cast<std::size_t>(i)] > x) {
                    onsetIndex = i;
                    onset = true;
                    break;
                }
            }
        }
    }
    const double spanHz = (source.StopMHz - source.StartMHz) * 1e6;
    const int guard = static_cast<int>(std::min<long>(n / 4, std::lround(spanHz * 1e-8)));
    const auto level = [&](int i) {
        return im[static_cast<std::size_t>(i)] / Pi + dc * df * (i * dts - period / 2);
    };

    double baseline = 0;
    if (n <= 25) {
        int index = 0;
        bool wrapped = false;
        if (onset) {
            index = onsetIndex - guard;
            if (index < 0)
                index += n;
            wrapped = (onsetIndex <= steepest) != (index <= steepest);
        } else {
            index = static_cast<int>(std::trunc(steepest - 0.45 * n));
            if (index < 0) {
                index += n;
                wrapped = true;
            }
        }
        baseline = level(index) - (wrapped ? dc : 0.0);
    } else {
        int e = 0;
        bool wrapped = false;
        if (onset) {
            e = onsetIndex - guard;
            if (e < 0)
                e += n;
            wrapped = e > onsetIndex;
        } else {
            e = steepest - n / 2 + l5 / 2;
            if (e < 0) {
                e += n;
                wrapped = true;
            }
        }
        int b = e - l5;
        if (b < 0)
            b += n;
        const double fStart = source.StartMHz * 1e6;
        if (std::fabs(fStart - df) / df < 0.1) {
            // On a harmonic grid the level's slope gives dc more exactly.
            std::vector<double> xs(static_cast<std::size_t>(l5));
            std::vector<double> ys(static_cast<std::size_t>(l5));
            for (int j = 0; j < l5; ++j) {
                int i = b + j;
                if (i >= n)
                    i = i - n + 1;
                xs[static_cast<std::size_t>(j)] = j * dts;
                ys[static_cast<std::size_t>(j)] = im[static_cast<std::size_t>(i)] / Pi;
            }
            double intercept = 0;
            double slope = 0;
            LinearFit(xs, ys, intercept, slope);
            dc = EnsureRange(-slope / df, -1.0, 1.0);
        }
        double sum = 0;
        if (b < e) {
            for (int i = b; i < e; ++i)
                sum += level(i) - (wrapped ? dc : 0.0);
        } else {
            for (int i = 0; i < e; ++i)
                sum += level(i);
            for (int i = b; i < n; ++i)
                sum += level(i) - dc;
        }
        baseline = sum / l5;
    }

    if (!SameValueRelative(source.Beta, 6.0)) {
        source.Window->Prepare(2 * n + 1, source.Beta);
        WeightForLowPass(input, *source.Window, true, windowed);
    }
    output.resize(count);
    TimeDomainTransform(windowed, output, w, a, 1.0);
    for (int i = 0; i < n; ++i) {
        TComplex &v = output[static_cast<std::size_t>(i)];
        v = {v.Im / Pi + dc * df * (tStart + i * dt) - baseline, 0.0};
    }
}

void TMeasurement::GateSweep(const TTimeDomainSource &source, const std::vector<TComplex> &input,
                             std::vector<TComplex> &output)
{
    const std::size_t n = input.size();
    if (n < 2) {
        if (&input != &output)
            output = input;
        return;
    }
    TFreqTimeGate &gate = *source.Gate;
    std::vector<TComplex> &work = *source.GateWork;
    const double period = static_cast<double>(n - 1) / ((source.StopMHz - source.StartMHz) * 1e6);
    double width = (source.GatingStop - source.GatingStart) / period;
    double center = ((source.GatingStart + source.GatingStop) / 2) / period;
    if (ReflectionType == 1) {
        width *= 2;
        center *= 2;
    }
    if (source.GatingType == 1) {
        // The notch passes the rest of the periodic time range.
        width = 1 - width;
        center += 0.5;
    }
    const TGateShape &shape = GateShapes[std::clamp(source.GatingShape, 0, 3)];
    // A kernel needs one tap at least (two points with the wide or maximum
    // shape would round to none).
    const long l = std::max(std::lround(static_cast<double>(n) * shape.LengthFactor), 1L);
    const std::size_t half = static_cast<std::size_t>(l);
    const int m = OrderFor(n + half - 1, 1);
    const std::size_t size = std::size_t{1} << m;
    gate.Apply(static_cast<int>(n), m, static_cast<int>(l), width, center, shape.Beta);
    if (gate.Response.size() != size || gate.Normalizer.size() != size) {
        if (&input != &output)
            output = input; // a sweep too long for any transform
        return;
    }
    work.resize(size);
    std::copy(input.begin(), input.end(), work.begin());
    std::fill(work.begin() + static_cast<std::ptrdiff_t>(n), work.end(), TComplex{0.0, 0.0});
    Fft(work.data(), m, false);
    for (std::size_t i = 0; i < size; ++i)
        work[i] = work[i] * gate.Response[i];
    Fft(work.data(), m, true);
    output.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        output[i] = work[half - 1 + i] * gate.Normalizer[half - 1 + i];
}

void TMeasurement::SetLowPassFrequencies()
{
    const double start = FRange->MinFrequency;
    const double stop = FRange->MaxFrequency;
    const int n = FRange->NPoints;
    double newStart = 0;
    double newStop = 0;
    if (n * start < stop || std::fabs(n * start - stop) <= 1e-6) {
        newStart = stop / n;
        newStop = stop;
    } else {
        newStart = DeviceMinFrequency();
        newStop = n * newStart;
    }
    FRange->BeginUpdate();
    FRange->SetStartFrequency(newStart);
    FRange->SetStopFrequency(newStop);
    FRange->SetPointCount(n);
    FRange->SetSweepType(SweepLin);
    FRange->EndUpdate();
}
