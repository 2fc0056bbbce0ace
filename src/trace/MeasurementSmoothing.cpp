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

void SmoothWholeArray(std::vector<TComplex> &v, double aperture)
{
    if (SmoothingHalfWidth(v.size(), aperture) == 0)
        return; // a window of one point leaves every value as it is
    const std::vector<TComplex> in = v;
    for (int i = 0; i < static_cast<int>(in.size()); ++i)
        SmoothArrayPoint(i, v, in, aperture);
}
