// The trace's time-domain settings: the computable time range, the start,
// stop, centre and span of the transform window and of the gate in seconds
// and in the display unit of the distance axis, the Kaiser shape with its
// impulse-width table, the response, gate type and shape, the gating switch,
// and the completion of time-domain traces after a sweep.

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

// Impulse width and step rise time (seconds) at a span of WidthSpan MHz for
// the Kaiser shapes 0, 1, ..., 13.
constexpr int ShapeCount = 14;
constexpr double WidthSpan = 999.7;
constexpr double ImpulseWidths[ShapeCount] = {
    1.203813144e-9, 1.247120136e-9, 1.358985696e-9, 1.5046674e-9,   1.658551565e-9,
    1.808806642e-9, 1.951707512e-9, 2.086808042e-9, 2.214696409e-9, 2.336168851e-9,
    2.451991597e-9, 2.562810843e-9, 2.66919876e-9,  2.771617485e-9};
constexpr double StepRiseTimes[ShapeCount] = {
    4.4813444e-10,  4.89146744e-10, 5.88176453e-10, 7.00210063e-10, 8.05241572e-10,
    8.99269781e-10, 9.86295889e-10, 1.074322297e-9, 1.141342403e-9, 1.213364009e-9,
    1.283385016e-9, 1.344403321e-9, 1.404421326e-9, 1.466439932e-9};

constexpr double Shapes[ShapeCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// The segment of a table for x: f = the first index whose entry exceeds x
// (ShapeCount when none), kept within 1..13 so that there is a segment on
// both sides.
int TableSegment(const double *table, double x)
{
    int i = 0;
    while (i < ShapeCount && !(x < table[i]))
        ++i;
    return std::clamp(i, 1, ShapeCount - 1);
}

// x moved up by a least width; a zero width leaves x exactly as it is (a
// zero keeps its sign), so the gate's bounds stay the plain range ends.
double Widened(double x, double width)
{
    return width > 0 ? x + width : x;
}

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

void TMeasurement::SetTimeWindow(bool gate, TWindowValue value, double x)
{
    if (std::isnan(x))
        return;
    // The transform needs some width; the gate may shrink to nothing.
    const double least = gate ? 0.0 : MinWindow;
    double &start = gate ? GatingStart : TransformStart;
    double &stop = gate ? GatingStop : TransformStop;
    bool &centerPriority = gate ? GatingCenterPriority : TimeCenterPriority;
    const double lo = GetMinTime();
    const double hi = GetMaxTime();
    switch (value) {
    case TWindowValue::Start:
        x = EnsureRange(x, lo, hi - least);
        centerPriority = false;
        if (SameValue(x, start))
            return;
        start = x;
        stop = EnsureRange(stop, Widened(x, least), hi);
        break;
    case TWindowValue::Stop:
        x = EnsureRange(x, Widened(lo, least), hi);
        centerPriority = false;
        if (SameValue(x, stop))
            return;
        stop = x;
        start = EnsureRange(start, lo, x - least);
        break;
    case TWindowValue::Center: {
        x = EnsureRange(x, lo, hi);
        centerPriority = true;
        if (SameValue(x, (start + stop) / 2))
            return;
        double w = std::min({2 * (hi - x), 2 * (x - lo), stop - start});
        // Only a window with a least width is widened to it: the gate keeps
        // even a span read reversed from a stored state.
        if (least > 0)
            w = std::max(w, least);
        start = x - w / 2;
        stop = x + w / 2;
        break;
    }
    case TWindowValue::Span: {
        x = EnsureRange(x, least, hi - lo);
        centerPriority = true;
        if (SameValue(x, stop - start))
            return;
        const double c = EnsureRange((start + stop) / 2, lo + x / 2, hi - x / 2);
        start = c - x / 2;
        stop = c + x / 2;
        break;
    }
    }
    TimeDomainChanged(gate ? EnableGating : EnableTransform);
}

void TMeasurement::SetTransformStart(double t)
{
    SetTimeWindow(false, TWindowValue::Start, t);
}

void TMeasurement::SetTransformStop(double t)
{
    SetTimeWindow(false, TWindowValue::Stop, t);
}

void TMeasurement::SetTransformCenter(double c)
{
    SetTimeWindow(false, TWindowValue::Center, c);
}

void TMeasurement::SetTransformSpan(double s)
{
    SetTimeWindow(false, TWindowValue::Span, s);
}

void TMeasurement::TimeDomainChanged(bool recalculate)
{
    if (recalculate)
        Recalculate();
    FireChange();
}

void TMeasurement::SetGatingStart(double t)
{
    SetTimeWindow(true, TWindowValue::Start, t);
}

void TMeasurement::SetGatingStop(double t)
{
    SetTimeWindow(true, TWindowValue::Stop, t);
}

void TMeasurement::SetGatingCenter(double c)
{
    SetTimeWindow(true, TWindowValue::Center, c);
}

void TMeasurement::SetGatingSpan(double s)
{
    SetTimeWindow(true, TWindowValue::Span, s);
}

void TMeasurement::SetBeta(double beta)
{
    if (std::isnan(beta))
        return;
    beta = RoundToGrid(EnsureRange(beta, 0.0, 13.0), 0.001);
    if (SameValue(beta, Beta))
        return;
    Beta = beta;
    TimeDomainChanged(EnableTransform);
}

void TMeasurement::SetWindowType(int type)
{
    switch (type) {
    case 0:
        SetBeta(0.0);
        break;
    case 1:
        SetBeta(6.0);
        break;
    case 2:
        SetBeta(13.0);
        break;
    default:
        break;
    }
}

int TMeasurement::GetWindowType() const
{
    if (std::fabs(Beta - 0.0) <= 0.001)
        return 0;
    if (std::fabs(Beta - 6.0) <= 0.001)
        return 1;
    if (std::fabs(Beta - 13.0) <= 0.001)
        return 2;
    return 3;
}

double TMeasurement::GetImpulseWidth() const
{
    const double span = FRange->Span();
    if (SameValue(span, 0.0))
        return 0.0;
    const double *table = ResponseType == 2 ? StepRiseTimes : ImpulseWidths;
    const int f = TableSegment(Shapes, Beta);
    const double v = table[f - 1] + (table[f] - table[f - 1]) * (Beta - Shapes[f - 1]) /
                                        (Shapes[f] - Shapes[f - 1]);
    const double width = v * WidthSpan / span;
    return ResponseType == 1 ? width / 2 : width;
}

void TMeasurement::SetImpulseWidth(double width)
{
    double x = FRange->Span() * width / WidthSpan;
    if (ResponseType == 1)
        x *= 2;
    const double *table = ResponseType == 2 ? StepRiseTimes : ImpulseWidths;
    const int f = TableSegment(table, x);
    SetBeta(Shapes[f - 1] +
            (Shapes[f] - Shapes[f - 1]) * (x - table[f - 1]) / (table[f] - table[f - 1]));
}

void TMeasurement::SetResponseType(int type)
{
    if (type == ResponseType)
        return;
    ResponseType = type;
    TimeDomainChanged(EnableTransform);
}

void TMeasurement::SetGatingType(int type)
{
    if (type == GatingType)
        return;
    GatingType = type;
    TimeDomainChanged(EnableGating);
}

void TMeasurement::SetGatingShape(int shape)
{
    if (shape == GatingShape)
        return;
    GatingShape = shape;
    TimeDomainChanged(EnableGating);
}

void TMeasurement::SetGatingEnabled(bool on)
{
    if (MeasMode != MeasS11 || !TimeDomainAllowed())
        on = false;
    if (on == EnableGating)
        return;
    EnableGating = on;
    TimeDomainChanged(true);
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

double TMeasurement::TransformSampleInUnits(int i, std::size_t count) const
{
    const double start = GetTransformStartInUnits();
    if (count < 2)
        return start;
    const double stop = GetTransformStopInUnits();
    return start + (stop - start) * i / static_cast<double>(count - 1);
}
