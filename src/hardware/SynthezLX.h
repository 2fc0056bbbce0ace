// The LX synthesizer board (model index 0): an RFFC507x signal synthesizer and
// an RFFC507x heterodyne, both on a 32 MHz reference, for 85-5400 MHz.
//
// The channel model sets the signal to the point's frequency, learns the
// frequency it really gets from FieldsToFrequency, and sets the heterodyne one
// IF above the receiver frequency. The sweep engine reads the register blocks
// and the delays.

#pragma once

#include "Rffc507x.h"
#include "SynthCommon.h"

#include <cstdint>

class TSynthLX
{
public:
    TSynthLX();

    TSynthLX(const TSynthLX &) = delete;
    TSynthLX &operator=(const TSynthLX &) = delete;

    // Sets every field to its value at creation; heterodyne word 7 follows the
    // sweep engine's board version of that moment.
    void SetRuntimeDefaults();

    bool CalcSignalFields(Rffc507xFields &out, double f) const noexcept
    {
        return SignalCalculator.Calculate(out, f);
    }
    bool CalcHeterodyneFields(Rffc507xFields &out, double f) const noexcept
    {
        return HeterodyneCalculator.Calculate(out, f);
    }
    double FieldsToFrequency(const Rffc507xFields &fields) const noexcept
    {
        return Rffc507xFieldsToFrequency(fields, ReferenceFrequency, TRffc507xVariant::Lx);
    }

    double GetIfFrequency() const noexcept { return IfFrequency; }
    // The signal acceptance and the frequency resolution of the model.
    double GetFrequencyTolerance() const noexcept { return FrequencyTolerance; }
    double GetMinFrequency() const noexcept { return MinFrequency; }

    void GetSignalRegisters(TRffc507xRegisters &dst) const { dst = SignalRegisters; }
    // Word 7 depends on the board version at the time of asking; the stored
    // block keeps the word it was given.
    void GetHeterodyneRegisters(TRffc507xRegisters &dst);

    void SetMeasureDelay(int us)
    {
        SetBoardMeasureDelay(this, MeasureDelay, us, OnMeasureDelayChange);
    }

    static constexpr double FrequencyTolerance = 7.63e-6;

    double HeterodyneTolerance = 0;
    double ReferenceFrequency = 0;
    double IfFrequency = 0;
    int MeasureDelay = 0;
    int BackScanDelay = 0;
    double MinFrequency = 0;
    double MaxFrequency = 0;
    TRffc507xRegisters SignalRegisters{};
    TRffc507xRegisters HeterodyneRegisters{};
    std::uint16_t HeterodyneWord7 = 0;
    std::uint16_t HeterodyneWord7Version2 = 0;

    const Rffc507xCalculator SignalCalculator;
    const Rffc507xCalculator HeterodyneCalculator;
    TBoardNotify OnMeasureDelayChange;
};

// The LX board; null until the program's main routine creates it.
extern TSynthLX *SynthLX;
