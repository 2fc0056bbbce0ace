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
    // The outputs come in ascending order, each moving the smoother's
    // window by one point: the cost per point does not grow with the
    // aperture.
    const int m = SmoothingHalfWidth(Formatted.size(), SmoAperture);
    ForEachDueOutput(i, n, m, [&](std::size_t o) {
        dest[o] = Smoother.Value(Formatted.data(), Formatted.size(), o, m);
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
        Smoother.Smooth(Formatted.data(), Formatted.size(), Processed.data(), n, m);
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
