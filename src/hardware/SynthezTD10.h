// The TD10 synthesizer board (model indexes 2 and 10): three RFFC507x
// synthesizers on a 38.4 MHz reference. The low stimulus range (1-500 MHz on
// model 2, 1-1000 MHz on model 10) is made by running the signal synthesizer
// at the offset frequency plus the wanted frequency and mixing it down with
// the offset synthesizer; the heterodyne is placed the same way.
//
// The offset synthesizer has no calculator of its own: the signal
// calculator makes its records under the signal rules.

#pragma once

#include "Rffc507x.h"

class TSynthTD10
{
public:
    TSynthTD10();

    TSynthTD10(const TSynthTD10 &) = delete;
    TSynthTD10 &operator=(const TSynthTD10 &) = delete;

    // Sets every field to its value at creation; MaxFrequency and
    // OffsetFrequency follow the model index of that moment.
    void SetRuntimeDefaults();

    bool CalcSignalFields(Rffc507xFields &out, double f) const noexcept
    {
        return SignalCalculator.Calculate(out, f);
    }
    bool CalcHeterodyneFields(Rffc507xFields &out, double f) const noexcept
    {
        return HeterodyneCalculator.Calculate(out, f);
    }
    bool CalcOffsetFields(Rffc507xFields &out, double f) const noexcept
    {
        return SignalCalculator.Calculate(out, f);
    }
    double FieldsToFrequency(const Rffc507xFields &fields) const noexcept
    {
        return Rffc507xFieldsToFrequency(fields, ReferenceFrequency, TRffc507xVariant::Td10);
    }

    double GetIfFrequency() const noexcept { return IfFrequency; }
    // The signal and offset acceptance and the frequency resolution of the
    // model.
    double GetFrequencyTolerance() const noexcept { return FrequencyTolerance; }

    void GetSignalRegisters(TRffc507xRegisters &dst) const { dst = SignalRegisters; }
    void GetHeterodyneRegisters(TRffc507xRegisters &dst) const { dst = HeterodyneRegisters; }
    void GetOffsetRegisters(TRffc507xRegisters &dst) const { dst = OffsetRegisters; }

    static constexpr double FrequencyTolerance = 9.16e-6;

    double HeterodyneTolerance = 0;
    double ReferenceFrequency = 0;
    double IfFrequency = 0;
    int MeasureDelay = 0;
    int BackScanDelay = 0;
    double MinFrequency = 0;
    double MaxFrequency = 0;
    double OffsetFrequency = 0;
    TRffc507xRegisters SignalRegisters{};
    TRffc507xRegisters HeterodyneRegisters{};
    TRffc507xRegisters OffsetRegisters{};
    const Rffc507xCalculator SignalCalculator;
    const Rffc507xCalculator HeterodyneCalculator;
};

// The TD10 board; null until the program's main routine creates it.
extern TSynthTD10 *SynthTD10;
