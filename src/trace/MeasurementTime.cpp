// The trace's time-domain window: the computable time range, the window's
// start, stop, centre and span in seconds and in the display unit of the
// distance axis, and the completion of time-domain traces after a sweep.

#include "Measurement.h"

#include "ChannelRules.h"
#include "TraceServices.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double SpeedOfLight = 299792458.0; // m/s
constexpr double MetresPerFoot = 0.3048;
// The narrowest transform window, seconds.
constexpr double MinWindow = 1e-12;

} // namespace

double TMeasurement::GetMaxTime() const
{
    const double span = FRange->Span();
    if (SameValue(span, 0.0))
        return 1e5;
    const double n = std::max(PointCount() - 1, 0);
    const double t = n / (span * 1e6);
    return ReflectionType == 1 ? t / 2 : t;
}

double TMeasurement::GetMinTime() const
{
    return -GetMaxTime();
}

void TMeasurement::CompleteTimeDomain()
{
    // Also completes the reverse-swept traces that only fetched per point.
    if (!DefersToSweepEnd())
        return;
    TimeDomainStage();
    ConvertAndFormatAll(TimeDomain);
    SmoothAndHoldAll();
}

void TMeasurement::SetTransformStart(double t)
{
    if (std::isnan(t))
        return;
    const double lo = GetMinTime();
    const double hi = GetMaxTime();
    t = EnsureRange(t, lo, hi - MinWindow);
    TimeCenterPriority = false;
    if (SameValue(t, TransformStart))
        return;
    TransformStart = t;
    TransformStop = EnsureRange(TransformStop, t + MinWindow, hi);
    if (EnableTransform)
        Recalculate();
    FireChange();
}

void TMeasurement::SetTransformStop(double t)
{
    if (std::isnan(t))
        return;
    const double lo = GetMinTime();
    const double hi = GetMaxTime();
    t = EnsureRange(t, lo + MinWindow, hi);
    TimeCenterPriority = false;
    if (SameValue(t, TransformStop))
        return;
    TransformStop = t;
    TransformStart = EnsureRange(TransformStart, lo, t - MinWindow);
    if (EnableTransform)
        Recalculate();
    FireChange();
}

void TMeasurement::SetTransformCenter(double c)
{
    if (std::isnan(c))
        return;
    const double lo = GetMinTime();
    const double hi = GetMaxTime();
    c = EnsureRange(c, lo, hi);
    TimeCenterPriority = true;
    if (SameValue(c, GetTransformCenter()))
        return;
    const double w =
        std::max(std::min({2 * (hi - c), 2 * (c - lo), GetTransformSpan()}), MinWindow);
    TransformStart = c - w / 2;
    TransformStop = c + w / 2;
    if (EnableTransform)
        Recalculate();
    FireChange();
}

void TMeasurement::SetTransformSpan(double s)
{
    if (std::isnan(s))
        return;
    const double lo = GetMinTime();
    const double hi = GetMaxTime();
    s = EnsureRange(s, MinWindow, hi - lo);
    TimeCenterPriority = true;
    if (SameValue(s, GetTransformSpan()))
        return;
    const double c = EnsureRange(GetTransformCenter(), lo + s / 2, hi - s / 2);
    TransformStart = c - s / 2;
    TransformStop = c + s / 2;
    if (EnableTransform)
        Recalculate();
    FireChange();
}

double TMeasurement::TimeToUnits(double t) const
{
    double vf = FWindow->VelocityFactor();
    if (!(vf > 0))
        vf = 1.0;
    switch (MetricSystem) {
    case 1:
        return t * 1.0 * SpeedOfLight * vf;
    case 2:
        return t * 1.0 * SpeedOfLight * vf / MetresPerFoot;
    default:
        return t * 1e9;
    }
}

double TMeasurement::UnitsToTime(double x) const
{
    double vf = FWindow->VelocityFactor();
    if (!(vf > 0))
        vf = 1.0;
    switch (MetricSystem) {
    case 1:
        return x / (1.0 * SpeedOfLight * vf);
    case 2:
        return x / (SpeedOfLight * vf) * MetresPerFoot;
    default:
        return x * 1e-9;
    }
}

double TMeasurement::GetTransformStartInUnits() const
{
    return TimeToUnits(TransformStart);
}

double TMeasurement::GetTransformStopInUnits() const
{
    return TimeToUnits(TransformStop);
}

double TMeasurement::GetTransformCenterInUnits() const
{
    return TimeToUnits(GetTransformCenter());
}

double TMeasurement::GetTransformSpanInUnits() const
{
    return TimeToUnits(GetTransformSpan());
}

void TMeasurement::SetTransformStartInUnits(double x)
{
    SetTransformStart(UnitsToTime(x));
}

void TMeasurement::SetTransformStopInUnits(double x)
{
    SetTransformStop(UnitsToTime(x));
}

void TMeasurement::SetTransformCenterInUnits(double x)
{
    SetTransformCenter(UnitsToTime(x));
}

void TMeasurement::SetTransformSpanInUnits(double x)
{
    SetTransformSpan(UnitsToTime(x));
}
