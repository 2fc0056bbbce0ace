#include "RunningSmoother.h"

#include <algorithm>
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

// The tables of the last width asked for on this thread; a smoother keeps
// its own share, so widths that alternate cost a table only when one
// changes.
std::shared_ptr<const TSmoothingTables> TablesFor(int m)
{
    thread_local std::shared_ptr<const TSmoothingTables> last;
    if (last && last->M == m)
        return last;
    auto tables = std::make_shared<TSmoothingTables>();
    tables->M = m;
    MakeHannWeights(m, tables->Weights);
    // cos and sin of k theta repeat every 2 (m + 1) points.
    const std::size_t period = 2 * (static_cast<std::size_t>(m) + 1);
    tables->Cos.resize(period);
    tables->Sin.resize(period);
    for (std::size_t r = 0; r < period; ++r) {
        const double phase = static_cast<double>(r) * std::numbers::pi / (m + 1);
        tables->Cos[r] = std::cos(phase);
        tables->Sin[r] = std::sin(phase);
    }
    last = std::move(tables);
    return last;
}

bool IsLeftOut(TComplex v)
{
    constexpr double Zero = 1e-12;
    return std::fabs(v.Re) <= Zero && std::fabs(v.Im) <= Zero;
}

} // namespace

void TSmoother::Use(int m)
{
    if (FTables && FTables->M == m)
        return;
    FTables = TablesFor(m);
    FLast = None;
}

const double *TSmoother::Weights(int m)
{
    Use(std::max(m, 0));
    return FTables->Weights.data();
}

void TSmoother::Change(const TComplex *in, std::size_t k, std::size_t phase, double sign)
{
    const TComplex v = in[k];
    if (IsLeftOut(v))
        return;
    if (!std::isfinite(v.Re) || !std::isfinite(v.Im)) {
        sign > 0 ? ++FSums.NonFinite : --FSums.NonFinite;
        return;
    }
    const double c = FTables->Cos[phase];
    const double s = FTables->Sin[phase];
    FSums.Re.Add(sign * v.Re);
    FSums.Im.Add(sign * v.Im);
    FSums.ReCos.Add(sign * (v.Re * c));
    FSums.ReSin.Add(sign * (v.Re * s));
    FSums.ImCos.Add(sign * (v.Im * c));
    FSums.ImSin.Add(sign * (v.Im * s));
    FSums.Cos.Add(sign * c);
    FSums.Sin.Add(sign * s);
    sign > 0 ? ++FSums.Count : --FSums.Count;
}

TComplex TSmoother::Value(const TComplex *in, std::size_t n, std::size_t o, int m)
{
    if (m <= 0 || o >= n)
        return o < n ? in[o] : TComplex{0, 0};
    Use(m);
    if (m < FRunningSumsFrom)
        return SmoothedValue(in, n, o, m, FTables->Weights.data());
    const std::size_t half = static_cast<std::size_t>(m);
    const std::size_t period = FTables->Cos.size();
    // The compensation keeps the carried error at a rounding of the carry,
    // but that still grows with every step; summing the window afresh every
    // 16 (m + 1) outputs bounds it, for about 1/16 of the running cost.
    const std::size_t refresh = 16 * (half + 1);
    const bool next = FLast != None && o == FLast + 1 && in == FIn && n == FN;
    if (!next || ++FSinceFresh == refresh) {
        FSums = TSums{};
        FSinceFresh = 0;
        FPhase = o % period;
        const std::size_t first = o >= half ? o - half : 0;
        const std::size_t last = std::min(o + half, n - 1);
        // The phase index of a point is kept by steps rather than divisions,
        // which would cost more than the sums themselves.
        std::size_t phase = first % period;
        for (std::size_t k = first; k <= last; ++k) {
            Change(in, k, phase, 1);
            phase = phase + 1 == period ? 0 : phase + 1;
        }
    } else {
        FPhase = FPhase + 1 == period ? 0 : FPhase + 1;
        auto wrap = [period](std::size_t phase) {
            return phase >= period ? phase - period : phase;
        };
        if (o > half) // point o - m - 1 goes out
            Change(in, o - half - 1, wrap(FPhase + period - half - 1), -1);
        if (o + half < n) // point o + m comes in
            Change(in, o + half, wrap(FPhase + half), 1);
    }
    FIn = in;
    FN = n;
    FLast = o;
    if (FSums.NonFinite > 0) {
        // Such a window gives what the direct sums give (NaN or an
        // infinity), so it takes them.
        return SmoothedValue(in, n, o, m, FTables->Weights.data());
    }
    const double c = FTables->Cos[FPhase];
    const double s = FTables->Sin[FPhase];
    // Twice the weighted sums; the factor cancels in the quotient.
    const double w =
        static_cast<double>(FSums.Count) + c * FSums.Cos.Value() + s * FSums.Sin.Value();
    if (FSums.Count == 0 || std::fabs(w / 2) <= 1e-12)
        return in[o];
    const double re = FSums.Re.Value() + c * FSums.ReCos.Value() + s * FSums.ReSin.Value();
    const double im = FSums.Im.Value() + c * FSums.ImCos.Value() + s * FSums.ImSin.Value();
    return {re / w, im / w};
}

void TSmoother::Smooth(const TComplex *in, std::size_t n, TComplex *out, std::size_t count, int m)
{
    count = std::min(count, n);
    for (std::size_t o = 0; o < count; ++o)
        out[o] = Value(in, n, o, m);
}

void SmoothArrayPoint(int i, std::vector<TComplex> &out, const std::vector<TComplex> &in,
                      double aperture)
{
    const std::size_t n = in.size();
    if (i < 0 || static_cast<std::size_t>(i) >= n || out.size() < n)
        return;
    const int m = SmoothingHalfWidth(n, aperture);
    thread_local TSmoother smoother;
    ForEachDueOutput(i, n, m, [&](std::size_t o) { out[o] = smoother.Value(in.data(), n, o, m); });
}

void SmoothWithRunningSums(const TComplex *in, TComplex *out, std::size_t n, int m)
{
    // Running sums at every width, the narrow ones included.
    TSmoother smoother(1);
    smoother.Smooth(in, n, out, n, m);
}

void SmoothWholeArray(std::vector<TComplex> &v, double aperture)
{
    const int m = SmoothingHalfWidth(v.size(), aperture);
    if (m == 0)
        return; // a window of one point leaves every value as it is
    const std::vector<TComplex> in = v;
    TSmoother smoother;
    smoother.Smooth(in.data(), in.size(), v.data(), in.size(), m);
}
