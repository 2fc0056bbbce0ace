/*
 * Converts between frequencies and STW81200 fields for the TD70 board through its two calculators.
 * The board has one reference and one IF, so the type arguments are passed as 0. The constructor
 * settles the multiplier edge, on which the tolerance depends.
 */
#include "SynthezTD70.h"

#include <cmath>

TSynthTD70 *SynthTD70 = nullptr;

TSynthTD70::TSynthTD70()
{
    // The x3 edge sits on the reference's frequency grid (the synthesizer's
    // fraction step at 6000 MHz), so 6000.0 itself is still made directly.
    const double step = 38.4 / Stw81200ModulusTD70;
    // Counts whole steps up from 38.4 and rounds to the nearest, so the edge stays within half a
    // step of 6000. The literal 38.4 means that a later change of ReferenceFrequency does not move
    // it.
    const double k = std::floor((6000.0 - 38.4) / step + 0.5);
    MultiplierEdge = k * step + 38.4;
}

bool TSynthTD70::CalcSignalFields(Stw81200Fields &fields, double f) const
{
    return SignalCalculator.Calculate(fields, f, 0, 0, 0.0);
}

bool TSynthTD70::CalcHeterodyneFields(Stw81200Fields &fields, double fH, double fR) const
{
    return HeterodyneCalculator.Calculate(fields, fH, 0, 0, fR);
}

bool TSynthTD70::CalcHeterodyneFieldsFromSignal(Stw81200Fields &fields,
                                                const Stw81200Fields &signal, double fH) const
{
    return HeterodyneCalculator.CalculateFromSignal(fields, signal, fH, 0, 0);
}

double TSynthTD70::FieldsToFrequency(const Stw81200Fields &fields) const
{
    const double f = Stw81200OutputFrequency(ReferenceFrequency, fields);
    // With ModeB set, a synthesizer output of 4000 MHz stands for 12000 behind the multiplier.
    return fields.ModeB ? f * 3 : f;
}

double TSynthTD70::GetIfFrequency(int) const
{
    return IfFrequency;
}

double TSynthTD70::GetFrequencyTolerance(double f) const
{
    return f > MultiplierEdge ? 5.494e-05 : 1.832e-05;
}
