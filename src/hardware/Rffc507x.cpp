#include "Rffc507x.h"

#include <algorithm>
#include <cmath>

namespace
{

// The output divider is chosen so that the VCO runs just below this.
constexpr double VcoTop = 5400.0;
// Above this VCO frequency the chip needs its divide-by-4 prescaler.
constexpr double PrescalerEdge = 3200.0;
// The signal VCO grids: with a 32 MHz reference they make the 24-bit fraction
// exact, so a signal record reproduces its rounded VCO frequency without
// error. Inside LX50's doubler band the grid is three times coarser, which
// keeps the doubled output on the chip's grid as well.
constexpr double GridPrescaler4 = 131072.0;            // steps per MHz, 2^-17 MHz
constexpr double GridPrescaler2 = 262144.0;            // 2^-18 MHz
constexpr double GridDoublerBand = 2.288818359375e-05; // 3 x 2^-17 MHz
constexpr double FractionScale = 16777216.0;           // 2^24
// The LX55 heterodyne answers half a 2^-17 MHz step above its truncated
// fraction, at the chip output before the divider.
constexpr double Lx55HalfStep = 7.63e-6;

} // namespace

double Rffc507xFieldsToFrequency(const Rffc507xFields &fields, double referenceFrequency,
                                 TRffc507xVariant variant) noexcept
{
    const double ratio = fields.N + (fields.FracHigh * 256.0 + fields.FracLow) / FractionScale;
    double f = referenceFrequency / fields.R * ratio * fields.Prescaler /
               std::ldexp(1.0, fields.DividerExp);
    switch (variant) {
    case TRffc507xVariant::Lx50:
        if (fields.PathCode == Rffc507xPathDoubler)
            f *= 2;
        else if (fields.PathCode == Rffc507xPathTripler)
            f *= 3;
        break;
    case TRffc507xVariant::Lx55Heterodyne:
        f += Lx55HalfStep / std::ldexp(1.0, fields.DividerExp + 1);
        break;
    case TRffc507xVariant::Lx:
    case TRffc507xVariant::Td10:
        break;
    }
    return f;
}

bool Rffc507xCalculator::Calculate(Rffc507xFields &out, double fTarget, double fBand) const noexcept
{
    const TRffc507xVariant variant = Board.Variant;
    // The LX55 board has only a heterodyne of this kind.
    const bool heterodyne = IsHeterodyne || variant == TRffc507xVariant::Lx55Heterodyne;
    const double reference = *Board.ReferenceFrequency;
    const double ifFrequency =
        (variant == TRffc507xVariant::Td10 || (heterodyne && variant == TRffc507xVariant::Lx))
            ? 0.0
            : Board.GetIfFrequency(Board.Owner, fBand);

    // What the synthesizer itself must make, and the path that turns it into
    // the wanted frequency.
    double t = fTarget;
    std::int32_t pathCode = 0;
    if (variant == TRffc507xVariant::Lx50) {
        const double x2Edge = *Board.MultiplierX2Edge;
        const double x3Edge = *Board.MultiplierX3Edge;
        pathCode = Rffc507xPathDirect;
        if (heterodyne) {
            // The mixer uses the third harmonic of this synthesizer above the
            // direct band; its record still describes the chip's own output.
            if (fTarget > x3Edge + ifFrequency || fTarget > x2Edge + ifFrequency)
                t = fTarget / 3;
        } else if (fTarget > x3Edge) {
            t = fTarget / 3;
            pathCode = Rffc507xPathTripler;
        } else if (fTarget > x2Edge) {
            t = fTarget / 2;
            pathCode = Rffc507xPathDoubler;
        }
    } else if (variant == TRffc507xVariant::Lx55Heterodyne) {
        if (fTarget > ifFrequency + *Board.MultiplierX3Edge) {
            t = fTarget / 3;
            pathCode = Rffc507xPathLx55Divided;
        }
    }

    const double pfd = reference / Board.R;
    out = Rffc507xFields{Board.R, 0, 0, 2, 0, 0, pathCode};
    // No board asks for such a target; answer with a harmless record.
    if (!(t > 0.0) || !std::isfinite(t) || !(pfd > 0.0))
        return false;

    // The output divider 2^n brings the VCO just below its top; only a target
    // outside every board's range needs the clamp.
    const int n = static_cast<int>(std::clamp(std::trunc(std::log2(VcoTop / t)), 0.0, 7.0));
    double vco = std::ldexp(t, n);

    std::int32_t prescaler = 2;
    if (variant != TRffc507xVariant::Td10) {
        const double edge = heterodyne ? PrescalerEdge : PrescalerEdge - ifFrequency;
        if (vco > edge)
            prescaler = 4;
    }

    if (!heterodyne) {
        if (variant == TRffc507xVariant::Lx50 && fBand > *Board.MultiplierX2Edge &&
            fBand <= *Board.MultiplierX3Edge)
            vco = std::floor(vco / GridDoublerBand + 0.5) * GridDoublerBand;
        else if (prescaler == 4)
            vco = std::trunc(vco * GridPrescaler4 + 0.5) / GridPrescaler4;
        else
            vco = std::trunc(vco * GridPrescaler2 + 0.5) / GridPrescaler2;
    }

    const double ratio = vco / prescaler / pfd;
    out.DividerExp = n;
    out.Prescaler = prescaler;
    if (!(ratio < 512.0))
        return false;
    out.N = static_cast<std::int32_t>(ratio);
    // The fraction is truncated, never rounded: on the signal grid it is exact
    // anyway, and the heterodyne's error stays below one fraction step.
    const double x = (ratio - out.N) * 65536.0;
    out.FracHigh = static_cast<std::int32_t>(x);
    out.FracLow = static_cast<std::int32_t>((x - out.FracHigh) * 256.0);

    const double fOut = Rffc507xFieldsToFrequency(out, reference, variant);
    if (heterodyne) {
        const double tolerance = variant == TRffc507xVariant::Lx55Heterodyne
                                     ? Board.GetFrequencyTolerance(Board.Owner, fTarget)
                                     : *Board.HeterodyneTolerance;
        return std::fabs(fOut - t) < tolerance;
    }
    return std::fabs(fOut - fTarget) < Board.GetFrequencyTolerance(Board.Owner, fTarget);
}
