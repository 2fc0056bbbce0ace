/*
 * Turns a wanted frequency into STW81200 field sets for three boards, and a field set back into
 * the chip's output frequency. A calculation first picks the band stage, then an output divider,
 * then splits the VCO frequency over the reference, and finally converts the record back through
 * the board to accept or refuse it. Calculate decides band and divider from the frequency alone.
 * CalculateFromSignal takes the band decision from a signal record, so that record has to be
 * calculated first.
 */
#include "Stw81200.h"
#include "FastFmod.h"

#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <cmath>

namespace
{

// The VCO tops out at 6000 MHz; the output divider has settings 1 to 64.
constexpr double DividerTop = 6000.0;
constexpr int MaxDividerExp = 6;

// A synthesizer at 64 times the output, divided by 64 after it, or an output
// multiplied by 3.
constexpr double LowBandFactor = 64.0;
constexpr double MultiplierFactor = 3.0;

// How far the signal VCO is lowered when it would land on a whole multiple
// of the phase-detector frequency: a fraction of exactly 0 puts an integer
// boundary spur onto the carrier, one step below keeps it off.
constexpr double ZeroFractionShift = 1.907e-05;
constexpr double ZeroFractionWindow = 1e-12;

// Finds the largest exponent that keeps target x 2^exponent at or below top. For top 6000 and
// target 1000 the quotient is 6, log2 gives 2.58, and the exponent 2 puts the VCO at 4000 MHz.
int DividerExpFor(double top, double target)
{
    const double exponent = std::floor(std::log2(top / target));
    // The negated test also catches NaN, which log2 gives for a negative target. A target above
    // top gives a negative exponent and stays undivided.
    if (!(exponent > 0))
        return 0;
    // A target of 0 makes the exponent infinite, and returning here keeps that value away from the
    // cast to int, which would be undefined for it.
    if (exponent >= MaxDividerExp)
        return MaxDividerExp;
    return static_cast<int>(exponent);
}

// With a phase-detector frequency of 40 MHz, a VCO of 4000 MHz would give N 100 and fraction 0.
// Lowered, it gives N 99 and fraction 2097150, the last step below the modulus 2097151.
double AvoidZeroFraction(double vco, double pfd)
{
    return FastFmod(vco, pfd) <= ZeroFractionWindow ? vco - ZeroFractionShift : vco;
}

// Splits VCO / fPFD into N and a fraction; both are truncated, never rounded,
// so the field set never lies above the wanted frequency by more than the
// floating-point noise.
void Divide(Stw81200Fields &out, double vco, double pfd, std::int32_t modulus, int dividerExp,
            std::uint8_t modeA, std::uint8_t modeB)
{
    const double ratio = vco / pfd;
    const double whole = std::floor(ratio);
    // The part after the whole number is below 1, so the truncated fraction stays within
    // 0..modulus - 1 and never has to carry into N.
    const double scaled = (ratio - whole) * modulus;
    // Callers pass the board's reference itself as pfd, so R must be 1 for the record to describe
    // the same frequency.
    out.R = 1;
    out.N = static_cast<std::int32_t>(whole);
    out.Fraction = static_cast<std::int32_t>(std::floor(scaled));
    out.Modulus = modulus;
    out.DividerExp = dividerExp;
    // Without the half step, truncation can lower the VCO by almost pfd / modulus; the output
    // divider then shrinks that error by 2^dividerExp.
    out.HalfStep = 0;
    out.ModeA = modeA;
    out.ModeB = modeB;
}

bool CalcTD70(const TSynthTD70 &board, bool heterodyne, Stw81200Fields &out, double f, double fR)
{
    double target = f;
    std::uint8_t tripled = 0;
    // The signal switches to a third at MultiplierEdge. The heterodyne's threshold lies one IF
    // higher, plus half a tolerance taken at the receiver frequency.
    if (!heterodyne) {
        if (f > board.MultiplierEdge) {
            target = f / MultiplierFactor;
            tripled = 1;
        }
    } else if (f > board.GetIfFrequency(0) + board.MultiplierEdge +
                       board.GetFrequencyTolerance(fR) / 2) {
        // The heterodyne runs at a third, but its flags stay clear: the x3
        // stage sits on the signal path only.
        target = f / MultiplierFactor;
    }
    const int dividerExp = DividerExpFor(DividerTop, target);
    Divide(out, std::ldexp(target, dividerExp), board.ReferenceFrequency, Stw81200ModulusTD70,
           dividerExp, tripled, tripled);
    // The signal record carries its x3 flag and is held against f, while the heterodyne record has
    // clear flags and is held against the third in target.
    const double back = board.FieldsToFrequency(out);
    if (!heterodyne)
        return std::fabs(back - f) < board.GetFrequencyTolerance(f);
    return std::fabs(back - target) < 3 * board.HeterodyneTolerance;
}

bool CalcTD25(const TSynthTD25 &board, bool heterodyne, Stw81200Fields &out, double f, int refType,
              int ifType)
{
    const double pfd = board.GetReferenceFrequency(refType);
    const double ifFrequency = board.GetIfFrequency(ifType);
    const double lowEdge = heterodyne ? ifFrequency + board.SwitchFrequency : board.SwitchFrequency;
    const std::uint8_t lowBand = f < lowEdge ? 1 : 0;
    // An output of 10 MHz in the low band needs 640 MHz from the synthesizer. 6000 / 640 is 9.375,
    // so the exponent is 3 and the VCO runs at 5120 MHz.
    const double target = lowBand ? LowBandFactor * f : f;
    const int dividerExp =
        DividerExpFor(heterodyne ? DividerTop + ifFrequency : DividerTop, target);
    // ldexp scales by a power of two without rounding, so the split below starts from an unspoiled
    // target.
    double vco = std::ldexp(target, dividerExp);
    // Only the signal is moved off a whole multiple; the heterodyne keeps its exact value.
    if (!heterodyne)
        vco = AvoidZeroFraction(vco, pfd);
    Divide(out, vco, pfd, Stw81200ModulusTD25, dividerExp, lowBand, lowBand);
    const double back = board.FieldsToFrequency(refType, out);
    if (!heterodyne)
        return std::fabs(back - f) < board.GetFrequencyTolerance(f);
    return std::fabs(back - f) < 3 * board.HeterodyneTolerance;
}

bool CalcTDK70(const TSynthTDK70 &board, bool heterodyne, Stw81200Fields &out, double f,
               int refType, int ifType)
{
    const double pfd = board.GetReferenceFrequency(refType);
    const double ifFrequency = board.GetIfFrequency(ifType);
    const double shift = heterodyne ? ifFrequency : 0.0;
    std::uint8_t lowBand = 0;
    std::uint8_t tripled = 0;
    double target = f;
    // The low band is tested first and the branches exclude each other, so a record never carries
    // both flags.
    if (f < shift + board.SwitchFrequency) {
        lowBand = 1;
        target = LowBandFactor * f;
    } else if (f > shift + board.MultiplierEdge) {
        target = f / MultiplierFactor;
        tripled = heterodyne ? 0 : 1;
    }
    // On the heterodyne the top is raised by the IF, which lets its VCO run up to one IF above
    // 6000 MHz.
    const int dividerExp = DividerExpFor(DividerTop + shift, target);
    double vco = std::ldexp(target, dividerExp);
    if (!heterodyne)
        vco = AvoidZeroFraction(vco, pfd);
    Divide(out, vco, pfd, Stw81200ModulusTD25, dividerExp, lowBand, tripled);
    const double back = board.FieldsToFrequency(refType, out);
    if (!heterodyne)
        return std::fabs(back - f) < board.GetFrequencyTolerance(f);
    // The x64 record converts back to fH itself; otherwise the record holds
    // the synthesizer's own frequency (a third of fH above the x3 edge).
    return std::fabs(back - (lowBand ? f : target)) < 3 * board.HeterodyneTolerance;
}

bool FromSignalTD70(const TSynthTD70 &board, Stw81200Fields &out, const Stw81200Fields &signal,
                    double fH)
{
    // ModeB tells that the signal was tripled, and the heterodyne then follows at a third whatever
    // fH alone would have chosen. The signal's divider is reused unchecked, so the record must
    // come from a successful calculation.
    const double target = signal.ModeB ? fH / MultiplierFactor : fH;
    Divide(out, std::ldexp(target, signal.DividerExp), board.ReferenceFrequency,
           Stw81200ModulusTD70, signal.DividerExp, 0, 0);
    return std::fabs(board.FieldsToFrequency(out) - target) < board.HeterodyneTolerance;
}

bool FromSignalTD25(const TSynthTD25 &board, Stw81200Fields &out, const Stw81200Fields &signal,
                    double fH, int refType, int ifType)
{
    const double pfd = board.GetReferenceFrequency(refType);
    // In the low band the IF offset counts 64-fold at the synthesizer, so the divider is worked
    // out from fH instead of being copied from the signal.
    if (signal.ModeA) {
        const double target = LowBandFactor * fH;
        const int dividerExp = DividerExpFor(DividerTop + board.GetIfFrequency(ifType), target);
        Divide(out, std::ldexp(target, dividerExp), pfd, Stw81200ModulusTD25, dividerExp, 1, 1);
    } else {
        Divide(out, std::ldexp(fH, signal.DividerExp), pfd, Stw81200ModulusTD25, signal.DividerExp,
               0, 0);
    }
    return std::fabs(board.FieldsToFrequency(refType, out) - fH) < board.HeterodyneTolerance;
}

bool FromSignalTDK70(const TSynthTDK70 &board, Stw81200Fields &out, const Stw81200Fields &signal,
                     double fH, int refType, int ifType)
{
    const double pfd = board.GetReferenceFrequency(refType);
    double expected = fH;
    if (signal.ModeA) {
        const double target = LowBandFactor * fH;
        const int dividerExp = DividerExpFor(DividerTop + board.GetIfFrequency(ifType), target);
        Divide(out, std::ldexp(target, dividerExp), pfd, Stw81200ModulusTD25, dividerExp, 1, 0);
    } else {
        const double target = signal.ModeB ? fH / MultiplierFactor : fH;
        Divide(out, std::ldexp(target, signal.DividerExp), pfd, Stw81200ModulusTD25,
               signal.DividerExp, 0, 0);
        // A record at a third has clear flags and converts back to the synthesizer's own
        // frequency, so the check must expect that and not fH.
        expected = target;
    }
    return std::fabs(board.FieldsToFrequency(refType, out) - expected) <
           3 * board.HeterodyneTolerance;
}

} // namespace

double Stw81200OutputFrequency(double reference, const Stw81200Fields &fields)
{
    const double pfd = reference / (fields.R != 0 ? fields.R : 1);
    double ratio = fields.N;
    // The cast forces a floating-point division; with two integers every fraction below the
    // modulus would become 0.
    if (fields.Modulus != 0)
        ratio += static_cast<double>(fields.Fraction) / fields.Modulus +
                 fields.HalfStep / (2.0 * fields.Modulus);
    // For reference 40, R 1, N 100, fraction 1048575 over 2097150 and exponent 2, the ratio is
    // 100.5, the VCO 4020 MHz and the result 1005 MHz.
    return std::ldexp(pfd * ratio, -fields.DividerExp);
}

bool Stw81200Calculator::Calculate(Stw81200Fields &out, double f, int refType, int ifType,
                                   double fR) const
{
    // get_if yields a pointer to the stored board pointer, or null for another board type, hence
    // the double dereference. The board pointer itself must not be null.
    if (auto board = std::get_if<const TSynthTD70 *>(&Board))
        return CalcTD70(**board, IsHeterodyne, out, f, fR);
    if (auto board = std::get_if<const TSynthTD25 *>(&Board))
        return CalcTD25(**board, IsHeterodyne, out, f, refType, ifType);
    return CalcTDK70(*std::get<const TSynthTDK70 *>(Board), IsHeterodyne, out, f, refType, ifType);
}

bool Stw81200Calculator::CalculateFromSignal(Stw81200Fields &out, const Stw81200Fields &signal,
                                             double fH, int refType, int ifType) const
{
    if (!IsHeterodyne)
        return false;
    if (auto board = std::get_if<const TSynthTD70 *>(&Board))
        return FromSignalTD70(**board, out, signal, fH);
    if (auto board = std::get_if<const TSynthTD25 *>(&Board))
        return FromSignalTD25(**board, out, signal, fH, refType, ifType);
    return FromSignalTDK70(*std::get<const TSynthTDK70 *>(Board), out, signal, fH, refType, ifType);
}
