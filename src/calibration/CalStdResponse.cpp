// The reflection coefficient a calibration standard really presents: an
// open (capacitance polynomial), short (inductance polynomial) or matched
// load, referred to the system impedance, seen through a lossy offset line of
// coaxial or waveguide media; or the reflection of a data-based standard
// read from its measured data.
//
// The error-term computation evaluates this once per standard and
// calibration point, so it allocates nothing and keeps no state.

#include "CalKitsDM.h"

#include <cmath>

namespace
{

constexpr double TwoPi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;

// e^(-j*2*theta) with theta = atan2(y, x): the unit phasor of a
// reactance over its resistance, (x - jy)^2 / (x^2 + y^2) without any angle
// (the angle costs an arc tangent, a sine and a cosine per standard and
// point). Squares that overflow take the angle after all.
TComplex UnitPhasor(double y, double x)
{
    const double x2 = x * x;
    const double y2 = y * y;
    const double r = x2 + y2;
    if (!(r > 0) || !std::isfinite(r)) {
        const double theta = std::atan2(y, x);
        return {std::cos(2 * theta), -std::sin(2 * theta)};
    }
    return {(x2 - y2) / r, -2 * x * y / r};
}

bool IsUsableFrequency(double f)
{
    return std::isfinite(f) && f > 0;
}

} // namespace

TComplex TCalStd::ResponseAt(TComplex ideal, double frequency, bool port2) const
{
    // The model holds for positive frequencies; anywhere else it answers
    // with the termination at DC, where the offset line has no length.
    const bool usable = IsUsableFrequency(frequency);
    const double f = usable ? frequency : 0.0;
    if (StdType == stData) {
        TComplex value = ideal;
        Data.InterpolateReflection(f * 1e-6, value, port2);
        return value;
    }
    const TCalKitsModule *module = Module();
    const double z0 = module ? module->SystemZ0 : 50.0;
    const double omega = TwoPi * f;
    TComplex gammaT;
    switch (StdType) {
    case stShort:
        gammaT = -UnitPhasor(omega * (L0 + f * (L1 + f * (L2 + f * L3))), z0);
        break;
    case stOpen:
        if (StdMedia == smWaveguide)
            gammaT = -UnitPhasor(omega * (L0 + f * (L1 + f * (L2 + f * L3))), z0);
        else
            gammaT = UnitPhasor(omega * (C0 + f * (C1 + f * (C2 + f * C3))) * z0, 1.0);
        break;
    case stLoad:
        gammaT = {0, 0};
        break;
    default:
        return ideal;
    }
    if (!usable)
        return gammaT;
    return OffsetLineResponse(StdMedia, f, gammaT, OffsetDelay, OffsetZ0, OffsetLoss, z0, HWRatio,
                              Fmin);
}

TComplex TCalStd::OffsetLineResponse(std::int32_t media, double frequency, TComplex gammaT,
                                     double tau, double zOff, double offsetLoss, double z0,
                                     double hwRatio, double fMin)
{
    const double omega = TwoPi * frequency;
    double alphaL;
    double betaL;
    TComplex zc;
    if (media != smWaveguide) {
        const double s = std::sqrt(frequency * 1e-9);
        alphaL = offsetLoss * tau / (2 * zOff) * s;
        betaL = omega * tau + alphaL;
        const double x = offsetLoss / (2 * omega) * s;
        zc = {zOff + x, -x};
    } else if (std::isfinite(fMin) && fMin > 0) {
        const double fc = fMin;
        const double f1 = frequency > fc ? frequency : fc + 1;
        const double r = fc / f1;
        const double root = std::sqrt(1 - r * r);
        alphaL =
            120 * Pi * offsetLoss * tau * std::sqrt(f1 / fc) * (1 + 2 * hwRatio * r * r) / root;
        betaL = omega * tau * root;
        zc = {zOff, 0};
    } else {
        // A waveguide without a cut-off frequency behaves as a lossless line.
        alphaL = 0;
        betaL = omega * tau;
        zc = {zOff, 0};
    }
    const TComplex one{1, 0};
    const TComplex gamma1 = (zc - TComplex{z0, 0}) / (zc + TComplex{z0, 0});
    const double damping = std::exp(-2 * alphaL);
    // One call for both: the same values as std::sin and std::cos, for the
    // price of one argument reduction.
    double sine = 0;
    double cosine = 0;
    ::sincos(2 * betaL, &sine, &cosine);
    const TComplex e{damping * cosine, -damping * sine};
    const TComplex num = gamma1 * (one - e - gamma1 * gammaT) + e * gammaT;
    const TComplex den = one - gamma1 * (e * gamma1 + gammaT * (one - e));
    return num / den;
}

TComplex TCalKit::ShortResponseAt(bool port2, double frequency) const
{
    return Std(ksShort)->ResponseAt({-1, 0}, frequency, port2);
}

TComplex TCalKit::OpenResponseAt(bool port2, double frequency) const
{
    return Std(ksOpen)->ResponseAt({1, 0}, frequency, port2);
}

TComplex TCalKit::LoadResponseAt(bool port2, double frequency) const
{
    return Std(ksLoad)->ResponseAt({0, 0}, frequency, port2);
}
