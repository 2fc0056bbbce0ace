// The last stage of the trace's chain: the moving average with Hann weights
// over a window given in percent of the point count, and the maximum or
// minimum hold across sweeps; with their setters.

#include "Measurement.h"

#include "ChannelRules.h"
#include "Formats.h"
#include "TraceServices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int SmoothingHalfWidth(std::size_t n, double aperture)
{
    const double h = static_cast<double>(n) * aperture / 2 / 100;
    if (!(h > 0))
        return 0;
    return static_cast<int>(std::floor(h + 0.5));
}

void MakeHannWeights(int m, std::vector<double> &weights)
{
    weights.resize(static_cast<std::size_t>(m) + 1);
    for (int j = 0; j <= m; ++j)
        weights[static_cast<std::size_t>(j)] = (std::cos(j * std::numbers::pi / (m + 1)) + 1) / 2;
}

TComplex SmoothedValue(const TComplex *in, std::size_t n, std::size_t o, int m,
                       const double *weights)
{
    const std::size_t half = static_cast<std::size_t>(m);
    // The window is cut at the ends of the sweep, not mirrored.
    const std::size_t first = o >= half ? o - half : 0;
    const std::size_t last = std::min(o + half, n - 1);
    double re = 0;
    double im = 0;
    double wsum = 0;
    // A zero (as IsComplexZero tells it) is a point without a value: it never
    // pulls the mean down. It gets weight 0 rather than a branch, which keeps
    // the loops as fast as a plain weighted sum (0 times a value this small
    // adds nothing); the test is written out because these loops run 2m + 1
    // times per point, and an unoptimised build would call out for each.
    // Left of the centre, then from it on: no distance to fold per tap.
    constexpr double Zero = 1e-12;
    for (std::size_t k = first; k < o; ++k) {
        const TComplex v = in[k];
        const bool none = (std::fabs(v.Re) <= Zero) & (std::fabs(v.Im) <= Zero);
        const double w = none ? 0.0 : weights[o - k];
        re += w * v.Re;
        im += w * v.Im;
        wsum += w;
    }
    for (std::size_t k = o; k <= last; ++k) {
        const TComplex v = in[k];
        const bool none = (std::fabs(v.Re) <= Zero) & (std::fabs(v.Im) <= Zero);
        const double w = none ? 0.0 : weights[k - o];
        re += w * v.Re;
        im += w * v.Im;
        wsum += w;
    }
    if (std::fabs(wsum) <= 1e-12)
        return in[o];
    return {re / wsum, im / wsum};
}

namespace
{

// The outputs due when measured point i of n arrives: none while i < m, one
// (i - m) in between, and i - m ... i at the last point.
template <typename Write> void ForEachDueOutput(int i, std::size_t n, int m, Write write)
{
    if (i < m)
        return;
    const std::size_t first = static_cast<std::size_t>(i - m);
    const std::size_t last = static_cast<std::size_t>(i) + 1 == n ? n - 1 : first;
    for (std::size_t o = first; o <= last; ++o)
        write(o);
}

} // namespace

void SmoothArrayPoint(int i, std::vector<TComplex> &out, const std::vector<TComplex> &in,
                      double aperture)
{
    const std::size_t n = in.size();
    if (i < 0 || static_cast<std::size_t>(i) >= n || out.size() < n)
        return;
    const int m = SmoothingHalfWidth(n, aperture);
    // The table of one width serves every call with it.
    thread_local std::vector<double> weights;
    thread_local int weightsHalfWidth = -1;
    if (m != weightsHalfWidth) {
        MakeHannWeights(m, weights);
        weightsHalfWidth = m;
    }
    ForEachDueOutput(i, n, m, [&](std::size_t o) {
        out[o] = SmoothedValue(in.data(), n, o, m, weights.data());
    });
}

const double *TMeasurement::HannWeights(int m)
{
    if (m != SmoWeightsHalfWidth) {
        MakeHannWeights(m, SmoWeights);
        SmoWeightsHalfWidth = m;
    }
    return SmoWeights.data();
}

void TMeasurement::HoldPoint(std::size_t o, const std::vector<TComplex> &dest)
{
    if (HoldType == HoldOff || IsPolarOrSmithFormat())
        return;
    if (HoldBuffer.size() != dest.size())
        HoldBuffer.assign(dest.begin(), dest.end());
    const TComplex v = dest[o];
    TComplex &held = HoldBuffer[o];
    if (HoldRestart || (HoldType == HoldMax && v.Re > held.Re) ||
        (HoldType == HoldMin && v.Re < held.Re))
        held = v;
}

// The hold compares each entry when its value of this pass is written (with
// smoothing on that is m points after it was measured), so it never keeps a
// value of the pass before.
void TMeasurement::SmoothAndHoldPoint(int i, std::vector<TComplex> &dest)
{
    if (i < 0 || static_cast<std::size_t>(i) >= dest.size())
        return;
    const std::size_t n = std::min(Formatted.size(), dest.size());
    if (static_cast<std::size_t>(i) >= n)
        return;
    if (!Smoothing) {
        dest[static_cast<std::size_t>(i)] = Formatted[static_cast<std::size_t>(i)];
        HoldPoint(static_cast<std::size_t>(i), dest);
        return;
    }
    const int m = SmoothingHalfWidth(Formatted.size(), SmoAperture);
    const double *weights = HannWeights(m);
    ForEachDueOutput(i, n, m, [&](std::size_t o) {
        dest[o] = SmoothedValue(Formatted.data(), Formatted.size(), o, m, weights);
        HoldPoint(o, dest);
    });
}

void TMeasurement::SmoothAndHoldAll()
{
    const std::size_t n = std::min(Processed.size(), Formatted.size());
    if (!Smoothing) {
        std::copy(Formatted.begin(), Formatted.begin() + static_cast<std::ptrdiff_t>(n),
                  Processed.begin());
    } else {
        const int m = SmoothingHalfWidth(Formatted.size(), SmoAperture);
        const double *weights = HannWeights(m);
        for (std::size_t o = 0; o < n; ++o)
            Processed[o] = SmoothedValue(Formatted.data(), Formatted.size(), o, m, weights);
    }
    if (HoldType == HoldOff || IsPolarOrSmithFormat())
        return;
    for (std::size_t o = 0; o < n; ++o)
        HoldPoint(o, Processed);
}

void TMeasurement::StoreHoldBuffer()
{
    HoldBuffer.assign(Processed.begin(), Processed.end());
}

bool TMeasurement::DefersToSweepEnd() const
{
    if (EnableTransform || EnableGating)
        return true;
    return FRange->ReverseSweep &&
           (Smoothing || TraceFormat == FormatUPhase || TraceFormat == FormatGDelay);
}

void TMeasurement::SetSmoothing(bool on)
{
    if (on == Smoothing)
        return;
    Smoothing = on;
    Recalculate();
    FireChange();
}

void TMeasurement::SetSmoothingAperture(double percent)
{
    // Compared before the limit: a repeated 25 recalculates each time.
    if (std::isnan(percent) || SameValue(percent, SmoAperture))
        return;
    SmoAperture = EnsureRange(percent, 0.01, 20.0);
    Recalculate();
    FireChange();
}

void TMeasurement::SetHoldType(int type)
{
    if (type < HoldOff || type > HoldMin || type == HoldType)
        return;
    HoldType = type;
    Changed();
}

void TMeasurement::EnableMaxHold()
{
    if (HoldType != HoldMax)
        SetHoldType(HoldMax);
}

namespace
{

// A sum with Neumaier's compensation: Carry keeps what each addition rounded
// away, so a term added and later subtracted (the same bits, negated) leaves
// the sum as if it had never been there, up to a rounding of the carry.
struct TCompensatedSum {
    double Sum = 0;
    double Carry = 0;
    void Add(double x)
    {
        const double t = Sum + x;
        Carry += std::fabs(Sum) >= std::fabs(x) ? (Sum - t) + x : (x - t) + Sum;
        Sum = t;
    }
    double Value() const { return Sum + Carry; }
};

// The running sums of one window. With theta = pi / (m + 1) the weight of
// point k for output o is (1 + cos((k - o) theta)) / 2, and
// cos((k - o) theta) = cos(k theta) cos(o theta) + sin(k theta) sin(o theta),
// so a window's weighted sum is a plain sum plus two sums of the values
// times cos(k theta) and sin(k theta), phases fixed to the point and not to
// the window: moving the window only adds the point coming in and takes out
// the point going out, with the very products it was added with.
struct TWindowSums {
    TCompensatedSum Re, Im, ReCos, ReSin, ImCos, ImSin, Cos, Sin;
    std::size_t Count = 0; // points included; exact, so an empty window is seen exactly
    // Points whose value is not finite: never in the sums, where one would
    // stay (inf - inf is NaN) long after it left the window.
    std::size_t NonFinite = 0;

    void Change(TComplex v, double c, double s, double sign)
    {
        Re.Add(sign * v.Re);
        Im.Add(sign * v.Im);
        ReCos.Add(sign * (v.Re * c));
        ReSin.Add(sign * (v.Re * s));
        ImCos.Add(sign * (v.Im * c));
        ImSin.Add(sign * (v.Im * s));
        Cos.Add(sign * c);
        Sin.Add(sign * s);
    }
};

bool IsLeftOut(TComplex v)
{
    constexpr double Zero = 1e-12;
    return std::fabs(v.Re) <= Zero && std::fabs(v.Im) <= Zero;
}

// Below this half width the direct weighted sum (2m + 1 multiply-adds per
// output) is faster than the running sums' constant cost per output.
constexpr int RunningSumsFrom = 16;

} // namespace

void SmoothWithRunningSums(const TComplex *in, TComplex *out, std::size_t n, int m)
{
    if (n == 0)
        return;
    if (m <= 0) {
        std::copy(in, in + n, out);
        return;
    }
    // cos and sin of k theta repeat every 2 (m + 1) points.
    const std::size_t period = 2 * (static_cast<std::size_t>(m) + 1);
    thread_local std::vector<double> cosTable, sinTable, weights;
    thread_local int tablesHalfWidth = -1;
    if (m != tablesHalfWidth) {
        cosTable.resize(period);
        sinTable.resize(period);
        for (std::size_t r = 0; r < period; ++r) {
            const double phase = static_cast<double>(r) * std::numbers::pi / (m + 1);
            cosTable[r] = std::cos(phase);
            sinTable[r] = std::sin(phase);
        }
        MakeHannWeights(m, weights);
        tablesHalfWidth = m;
    }
    const std::size_t half = static_cast<std::size_t>(m);
    // A point's phase index is k modulo the period; it is kept by steps
    // rather than divisions, which would cost more than the sums themselves.
    auto change = [&](TWindowSums &sums, std::size_t k, std::size_t phase, double sign) {
        const TComplex v = in[k];
        if (IsLeftOut(v))
            return;
        if (!std::isfinite(v.Re) || !std::isfinite(v.Im)) {
            sign > 0 ? ++sums.NonFinite : --sums.NonFinite;
            return;
        }
        sums.Change(v, cosTable[phase], sinTable[phase], sign);
        sign > 0 ? ++sums.Count : --sums.Count;
    };
    auto wrap = [period](std::size_t phase) { return phase >= period ? phase - period : phase; };
    // The compensation keeps the carried error at a rounding of the carry,
    // but that still grows with every step; summing the window afresh every
    // 16 (m + 1) outputs bounds it, for about 1/16 of the running cost.
    const std::size_t refresh = 16 * (half + 1);
    TWindowSums sums;
    std::size_t r = 0;     // the phase index of o
    std::size_t fresh = 0; // outputs since the window was last summed afresh
    for (std::size_t o = 0; o < n; ++o, r = wrap(r + 1), ++fresh) {
        if (o == 0 || fresh == refresh) {
            fresh = 0;
            sums = TWindowSums{};
            const std::size_t first = o >= half ? o - half : 0;
            const std::size_t last = std::min(o + half, n - 1);
            for (std::size_t k = first; k <= last; ++k)
                change(sums, k, k % period, 1);
        } else {
            if (o > half) // point o - m - 1 goes out
                change(sums, o - half - 1, wrap(r + period - half - 1), -1);
            if (o + half < n) // point o + m comes in
                change(sums, o + half, wrap(r + half), 1);
        }
        if (sums.NonFinite > 0) {
            // Such a window gives what the direct sums give (NaN or an
            // infinity), so it takes them.
            out[o] = SmoothedValue(in, n, o, m, weights.data());
            continue;
        }
        const double c = cosTable[r];
        const double s = sinTable[r];
        // Twice the weighted sums; the factor cancels in the quotient.
        const double w =
            static_cast<double>(sums.Count) + c * sums.Cos.Value() + s * sums.Sin.Value();
        if (sums.Count == 0 || std::fabs(w / 2) <= 1e-12) {
            out[o] = in[o];
            continue;
        }
        const double re = sums.Re.Value() + c * sums.ReCos.Value() + s * sums.ReSin.Value();
        const double im = sums.Im.Value() + c * sums.ImCos.Value() + s * sums.ImSin.Value();
        out[o] = {re / w, im / w};
    }
}

void SmoothWholeArray(std::vector<TComplex> &v, double aperture)
{
    const int m = SmoothingHalfWidth(v.size(), aperture);
    if (m == 0)
        return; // a window of one point leaves every value as it is
    const std::vector<TComplex> in = v;
    if (m >= RunningSumsFrom) {
        SmoothWithRunningSums(in.data(), v.data(), in.size(), m);
        return;
    }
    for (int i = 0; i < static_cast<int>(in.size()); ++i)
        SmoothArrayPoint(i, v, in, aperture);
}
