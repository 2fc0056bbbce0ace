// The conversion (Z, Y, 1/S, conjugate) and the display format of the
// trace's points, and the read-out pair of a stored value.

#include "Measurement.h"

#include "CalRanges.h"
#include "ChannelServices.h"
#include "Formats.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr double RadToDeg = 180 / std::numbers::pi;
constexpr double TwoPi = 2 * std::numbers::pi;

// a - b brought into [-pi, pi].
double WrappedDifference(double a, double b)
{
    double d = a - b;
    if (d > std::numbers::pi)
        d -= TwoPi;
    if (d < -std::numbers::pi)
        d += TwoPi;
    return d;
}

TComplex Reciprocal(TComplex v)
{
    return IsComplexZero(v) ? TComplex{1e6, 0} : TComplex{1, 0} / v;
}

} // namespace

double TMeasurement::ConversionZ0() const
{
    // One reference impedance serves every parameter of the conversion.
    return FRange->ZConvEnabled ? FRange->ZConversionValue(0) : SystemZ0();
}

double TMeasurement::PortImpedance(int port) const
{
    return FRange->ZConvEnabled ? FRange->ZConversionValue(port) : SystemZ0();
}

TComplex TMeasurement::ConvertValue(TComplex v, double z0, int measMode) const
{
    auto impedance = [&](TComplex s) -> TComplex {
        if (measMode == MeasS11 || measMode == MeasS22) {
            const TComplex d = TComplex{1, 0} - s;
            if (IsComplexZero(d))
                return {1e6, 0};
            return z0 * (TComplex{1, 0} + s) / d;
        }
        if (measMode == MeasS21 || measMode == MeasS12) {
            if (IsComplexZero(s))
                return {1e-8, 0};
            return TComplex{2 * z0, 0} / s - TComplex{2 * z0, 0};
        }
        return s;
    };
    switch (ConversionType) {
    case ConvImpedance:
        return impedance(v);
    case ConvAdmittance:
        return Reciprocal(impedance(v));
    case ConvInverse:
        return Reciprocal(v);
    case ConvConjugate:
        return Conjugate(v);
    default:
        return v;
    }
}

namespace
{

// The delay (ns) between values wa and wb taken df MHz apart.
double GroupDelayOf(TComplex wa, TComplex wb, double df)
{
    if (std::fabs(df) <= 1e-12 || IsComplexZero(wa) || IsComplexZero(wb))
        return 0;
    // A phase falling with frequency is a positive delay; MHz to ns.
    return WrappedDifference(ComplexArg(wa), ComplexArg(wb)) / df / TwoPi * 1000;
}

double GroupDelay(const std::vector<TComplex> &w, const TRange &range, int a, int b)
{
    return GroupDelayOf(w[static_cast<std::size_t>(a)], w[static_cast<std::size_t>(b)],
                        range.Point(b)->Frequency - range.Point(a)->Frequency);
}

double PhaseStep(const std::vector<TComplex> &w, int from, int to)
{
    const TComplex a = w[static_cast<std::size_t>(to)];
    const TComplex b = w[static_cast<std::size_t>(from)];
    if (IsComplexZero(a) || IsComplexZero(b))
        return 0;
    return WrappedDifference(ComplexArg(a), ComplexArg(b)) * RadToDeg;
}

double AnchorPhase(TComplex v)
{
    return IsComplexZero(v) ? 0 : ComplexArg(v) * RadToDeg;
}

double LogMagnitude(TComplex v, double factor)
{
    return IsComplexZero(v) ? 0 : factor * std::log10(ComplexAbs(v));
}

} // namespace

void TMeasurement::FormatPoint(int i, const std::vector<TComplex> &w, bool reverse)
{
    const int n = WorkingCount();
    const std::size_t k = static_cast<std::size_t>(i);
    const TComplex v = w[k];
    TComplex &out = Formatted[k];
    switch (TraceFormat) {
    case FormatUPhase:
        // Each value builds on its neighbour in the sweep's direction.
        if (!reverse) {
            if (i == 0)
                out = {AnchorPhase(v), 0};
            else
                out = {Formatted[k - 1].Re + PhaseStep(w, i - 1, i), Formatted[k - 1].Im};
        } else {
            if (i == n - 1)
                out = {AnchorPhase(v), 0};
            else
                out = {Formatted[k + 1].Re - PhaseStep(w, i, i + 1), Formatted[k + 1].Im};
        }
        break;
    case FormatGDelay:
        // A delay needs a pair of points: with one point there is none.
        if (n < 2) {
            out = {0, 0};
        } else if (!reverse) {
            const int b = i == 0 ? 1 : i;
            Formatted[static_cast<std::size_t>(b)] = {GroupDelay(w, *FRange, b - 1, b), 0};
            if (i == 1)
                Formatted[0] = Formatted[1];
        } else {
            const int a = i == n - 1 ? n - 2 : i;
            Formatted[static_cast<std::size_t>(a + 1)] = {GroupDelay(w, *FRange, a, a + 1), 0};
            if (i == 0)
                Formatted[0] = Formatted[1];
        }
        break;
    default:
        out = FormatPointwise(v, MeasMode);
        break;
    }
}

TComplex TMeasurement::FormatPointwise(TComplex v, int measMode) const
{
    switch (TraceFormat) {
    case FormatMlog:
        return {LogMagnitude(v, measMode == MeasPower ? 10 : 20), 0};
    case FormatPhase:
        return {AnchorPhase(v), 0};
    case FormatSwr: {
        const TFormat *f = Formats->GetItem(FormatSwr);
        const double m = ComplexAbs(v);
        double s;
        if (m >= 0.9999999 && m <= 1.0000001)
            s = f->UpperLimit;
        else if (m < 0.9999999)
            s = (1 + m) / (1 - m);
        else
            s = (1 + m) / (m - 1);
        return {std::min(std::max(s, f->LowerLimit), f->UpperLimit), 0};
    }
    case FormatReal:
        return {v.Re, 0};
    case FormatImag:
        return {v.Im, 0};
    case FormatMlin:
        return {ComplexAbs(v), 0};
    case FormatCableLoss:
        return {LogMagnitude(v, 20) / 2, 0};
    default:
        return v; // the Smith and polar formats keep the complex value
    }
}

void TMeasurement::ConvertAndFormatMemory(int measMode, const TMemoRange &snapshot,
                                          std::vector<TComplex> &w,
                                          std::vector<TComplex> &out) const
{
    const std::size_t n = std::min({w.size(), out.size(), std::size_t(snapshot.Count())});
    if (ConversionOn) {
        const double z0 = ConversionZ0();
        for (std::size_t i = 0; i < n; ++i)
            w[i] = ConvertValue(w[i], z0, measMode);
    }
    switch (TraceFormat) {
    case FormatMlog: {
        // The hot format: the factor is chosen once, not per point.
        const double factor = measMode == MeasPower ? 10 : 20;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = {LogMagnitude(w[i], factor), 0};
        break;
    }
    case FormatUPhase:
        // A memory keeps its points in measuring order whatever the
        // channel's sweep direction: the recurrence starts at point 0.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = {i == 0 ? AnchorPhase(w[0]) : out[i - 1].Re + PhaseStep(w, int(i) - 1, int(i)),
                      0};
        break;
    case FormatGDelay:
        // Point 0 shares the pair (0, 1) with point 1; a single point has no
        // pair and no delay.
        for (std::size_t i = 0; i < n; ++i) {
            if (n < 2) {
                out[i] = {0, 0};
                continue;
            }
            const int r = i == 0 ? 1 : int(i);
            const double df = snapshot.PointFrequency(r) - snapshot.PointFrequency(r - 1);
            out[i] = {GroupDelayOf(w[std::size_t(r) - 1], w[std::size_t(r)], df), 0};
        }
        break;
    default:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = FormatPointwise(w[i], measMode);
        break;
    }
}

void TMeasurement::ConvertAndFormatPoint(int i, std::vector<TComplex> &w)
{
    if (i < 0 || i >= WorkingCount() || i >= static_cast<int>(w.size()))
        return;
    if (ConversionOn)
        w[static_cast<std::size_t>(i)] =
            ConvertValue(w[static_cast<std::size_t>(i)], ConversionZ0(), MeasMode);
    FormatPoint(i, w, FRange->ReverseSweep);
}

void TMeasurement::ConvertAndFormatAll(std::vector<TComplex> &w)
{
    const int n = std::min(WorkingCount(), static_cast<int>(w.size()));
    // Every formatted value may change: the next smoothed output sums its
    // window afresh.
    Smoother.Forget();
    // Every point is converted before any is formatted, so the formats that
    // read a neighbour (unwrapped phase, group delay) see converted values in
    // either sweep direction.
    if (ConversionOn) {
        const double z0 = ConversionZ0();
        for (int i = 0; i < n; ++i)
            w[static_cast<std::size_t>(i)] =
                ConvertValue(w[static_cast<std::size_t>(i)], z0, MeasMode);
    }
    TComplex *out = Formatted.data();
    const TComplex *in = w.data();
    switch (TraceFormat) {
    case FormatMlog: {
        const double factor = MeasMode == MeasPower ? 10 : 20;
        for (int i = 0; i < n; ++i)
            out[i] = {LogMagnitude(in[i], factor), 0};
        break;
    }
    case FormatPhase:
        for (int i = 0; i < n; ++i)
            out[i] = {AnchorPhase(in[i]), 0};
        break;
    case FormatUPhase:
        // The recurrence runs in the sweep's direction, anchored at its
        // first point.
        if (n == 0)
            break;
        // Each point's angle is taken once and carried to its neighbour.
        if (!FRange->ReverseSweep) {
            double previous = ComplexArg(in[0]);
            bool previousZero = IsComplexZero(in[0]);
            out[0] = {previousZero ? 0 : previous * RadToDeg, 0};
            for (int i = 1; i < n; ++i) {
                const bool zero = IsComplexZero(in[i]);
                const double angle = ComplexArg(in[i]);
                const double step =
                    zero || previousZero ? 0 : WrappedDifference(angle, previous) * RadToDeg;
                out[i] = {out[i - 1].Re + step, 0};
                previous = angle;
                previousZero = zero;
            }
        } else {
            double next = ComplexArg(in[n - 1]);
            bool nextZero = IsComplexZero(in[n - 1]);
            out[n - 1] = {nextZero ? 0 : next * RadToDeg, 0};
            for (int i = n - 2; i >= 0; --i) {
                const bool zero = IsComplexZero(in[i]);
                const double angle = ComplexArg(in[i]);
                const double step =
                    zero || nextZero ? 0 : WrappedDifference(next, angle) * RadToDeg;
                out[i] = {out[i + 1].Re - step, 0};
                next = angle;
                nextZero = zero;
            }
        }
        break;
    case FormatGDelay:
        // Either direction ends with point j holding the pair (j-1, j) and
        // point 0 equal to point 1.
        if (n == 1)
            out[0] = {0, 0};
        if (n < 2)
            break;
        for (int j = 1; j < n; ++j)
            out[j] = {GroupDelay(w, *FRange, j - 1, j), 0};
        out[0] = out[1];
        break;
    default:
        for (int i = 0; i < n; ++i)
            FormatPoint(i, w, false);
        break;
    }
}

bool TMeasurement::FormatKeepsStoredValue() const
{
    // The formats FormatComplexValue below turns into something else.
    switch (TraceFormat) {
    case FormatSlin:
    case FormatPlin:
    case FormatSlog:
    case FormatPlog:
    case FormatSmith:
    case FormatSadm:
        return false;
    default:
        return true;
    }
}

std::pair<double, double> TMeasurement::FormatComplexValue(TComplex v) const
{
    if (IsComplexZero(v))
        v = {1e-10, 0};
    const bool sParameter =
        MeasMode == MeasS11 || MeasMode == MeasS21 || MeasMode == MeasS12 || MeasMode == MeasS22;
    auto impedance = [&]() -> TComplex {
        const double zp = PortImpedance(MeasMode == MeasS11 || MeasMode == MeasS12 ? 0 : 1);
        return zp * (TComplex{1, 0} + v) / (TComplex{1, 0} - v);
    };
    switch (TraceFormat) {
    case FormatSlin:
    case FormatPlin:
        return {ComplexAbs(v), ComplexArg(v) * RadToDeg};
    case FormatSlog:
    case FormatPlog:
        return {20 * std::log10(ComplexAbs(v)), ComplexArg(v) * RadToDeg};
    case FormatSmith: {
        if (IsComplexZero(TComplex{1, 0} - v) || !sParameter)
            return {0, 0};
        const TComplex z = impedance();
        return {z.Re, z.Im};
    }
    case FormatSadm: {
        if (IsComplexZero(TComplex{1, 0} - v))
            return {0, 0};
        const TComplex z = sParameter ? impedance() : TComplex{1, 0};
        if (IsComplexZero(z))
            return {0, 0};
        const TComplex y = TComplex{1, 0} / z;
        return {y.Re, y.Im};
    }
    default:
        return {v.Re, v.Im};
    }
}
