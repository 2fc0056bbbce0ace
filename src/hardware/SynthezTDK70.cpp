/*
 * Converts between frequencies and STW81200 fields for the TDK70 board, with reference and IF
 * picked by synthesizer type. It also supplies the signal synthesizer's word 4, whose band bits
 * depend on the point's frequency.
 */
#include "SynthezTDK70.h"

#include <algorithm>
#include <cmath>

TSynthTDK70 *SynthTDK70 = nullptr;

namespace
{

// The band edges are met within a relative 1e-12, so that an edge computed
// from a sum of steps still counts as the edge.
bool SameFrequency(double f, double edge)
{
    // At 3000 MHz the margin is 3e-9; the floor of 1e-12 takes over when the smaller value is
    // below 1.
    const double epsilon = std::max(std::min(std::fabs(f), std::fabs(edge)) * 1e-12, 1e-12);
    return std::fabs(f - edge) <= epsilon;
}

// The mask covers bits 25..23, which are zero in BandFreeWord4, so the OR puts in the band's bits
// unchanged.
constexpr std::uint32_t BandBits = 0x03800000;
constexpr std::uint32_t BandFreeWord4 = 0x20432B0D;

} // namespace

double TSynthTDK70::GetReferenceFrequency(int type) const
{
    return (type == 1 || type == 2) ? ReferenceFrequency[type] : ReferenceFrequency[0];
}

double TSynthTDK70::GetIfFrequency(int type) const
{
    return (type == 1 || type == 2) ? IfFrequency[type] : IfFrequency[0];
}

bool TSynthTDK70::CalcSignalFields(int refType, int ifType, Stw81200Fields &fields, double f) const
{
    return SignalCalculator.Calculate(fields, f, refType, ifType, 0.0);
}

bool TSynthTDK70::CalcHeterodyneFields(int refType, int ifType, Stw81200Fields &fields,
                                       double fH) const
{
    return HeterodyneCalculator.Calculate(fields, fH, refType, ifType, 0.0);
}

bool TSynthTDK70::CalcHeterodyneFieldsFromSignal(int refType, int ifType, Stw81200Fields &fields,
                                                 const Stw81200Fields &signal, double fH) const
{
    return HeterodyneCalculator.CalculateFromSignal(fields, signal, fH, refType, ifType);
}

double TSynthTDK70::FieldsToFrequency(int refType, const Stw81200Fields &fields) const
{
    const double f = Stw81200OutputFrequency(GetReferenceFrequency(refType), fields);
    // ModeA is tested first, so a low-band record is divided by 64 and never tripled.
    if (fields.ModeA)
        return f / 64;
    return fields.ModeB ? f * 3 : f;
}

double TSynthTDK70::GetFrequencyTolerance(double f) const
{
    if (f > MultiplierEdge)
        return 5.727e-05;
    return f > SwitchFrequency ? 1.9088e-05 : 2.99e-07;
}

std::uint32_t TSynthTDK70::GetBandControlWord(double f) const
{
    // Masking keeps stray bits of a band word out of the rest of word 4. At 3500 MHz the result is
    // 0x00800000 | 0x20432B0D = 0x20C32B0D.
    if (SameFrequency(f, 3000.0) || (f > 3000.0 && f < 4000.0))
        return (BandWords[0] & BandBits) | BandFreeWord4;
    if (SameFrequency(f, 4000.0) || (f > 4000.0 && f < 5000.0))
        return (BandWords[1] & BandBits) | BandFreeWord4;
    // The upper edge is included here because no band follows it; 6000 MHz gives 0x21C32B0D.
    if (SameFrequency(f, 5000.0) || (f > 5000.0 && f < 6000.0) || SameFrequency(f, 6000.0))
        return (BandWords[2] & BandBits) | BandFreeWord4;
    return SignalRegisters[4];
}
