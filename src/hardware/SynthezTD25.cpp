/*
 * Gives the TD25 board's two STW81200 calculators their frequencies, and picks reference, IF and
 * measure delay by synthesizer type and model. The model is read once, at construction, and
 * decides later which IF and which delay field count.
 */
#include "SynthezTD25.h"

#include "DeviceDM.h"

TSynthTD25 *SynthTD25 = nullptr;

TSynthTD25::TSynthTD25() : ModelIndex(Device ? Device->ModelIndex : 0) {}

double TSynthTD25::GetReferenceFrequency(int type) const
{
    // The test also keeps the index inside the three entries: a type of 3 or -1 reads entry 0.
    return (type == 1 || type == 2) ? ReferenceFrequency[type] : ReferenceFrequency[0];
}

double TSynthTD25::GetIfFrequency(int type) const
{
    if (ModelIndex == 5 || ModelIndex == 6)
        return FixedIfFrequency;
    return (type == 1 || type == 2) ? IfFrequency[type] : IfFrequency[0];
}

bool TSynthTD25::CalcSignalFields(int refType, int ifType, Stw81200Fields &fields, double f) const
{
    return SignalCalculator.Calculate(fields, f, refType, ifType, 0.0);
}

bool TSynthTD25::CalcHeterodyneFields(int refType, int ifType, Stw81200Fields &fields,
                                      double fH) const
{
    return HeterodyneCalculator.Calculate(fields, fH, refType, ifType, 0.0);
}

bool TSynthTD25::CalcHeterodyneFieldsFromSignal(int refType, int ifType, Stw81200Fields &fields,
                                                const Stw81200Fields &signal, double fH) const
{
    return HeterodyneCalculator.CalculateFromSignal(fields, signal, fH, refType, ifType);
}

double TSynthTD25::FieldsToFrequency(int refType, const Stw81200Fields &fields) const
{
    const double f = Stw81200OutputFrequency(GetReferenceFrequency(refType), fields);
    // ModeA marks the low band: for 10 MHz the synthesizer runs at 640, and 640 / 64 gives the
    // wanted frequency back.
    return fields.ModeA ? f / 64 : f;
}

double TSynthTD25::GetFrequencyTolerance(double f) const
{
    // The edge itself belongs to the low band, so exactly 46.875 MHz still gets the finer
    // tolerance.
    return f > SwitchFrequency ? 1.9088e-05 : 2.99e-07;
}

std::int32_t TSynthTD25::GetMeasureDelay() const
{
    return (ModelIndex == 6 || ModelIndex == 7) ? MeasureDelay2 : MeasureDelay;
}

void TSynthTD25::SetMeasureDelay(std::int32_t us)
{
    if (ModelIndex == 5)
        SetBoardMeasureDelay(this, MeasureDelay, us, OnMeasureDelayChange);
    else if (ModelIndex == 6 || ModelIndex == 7)
        SetBoardMeasureDelay(this, MeasureDelay2, us, OnMeasureDelayChange);
}
