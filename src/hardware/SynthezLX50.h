// The LX50 synthesizer board (model indexes 1 and 3): an RFFC507x signal
// synthesizer followed by a direct, a doubler and a tripler path, and an
// RFFC507x heterodyne whose third harmonic serves above the direct band; both
// on a 32 MHz reference, for 85-14000 MHz (16000 MHz on model 3).
//
// The signal calculation picks the path itself and puts its code into the
// record; the sweep engine sends that code as the board's path selection.

#pragma once

#include "Rffc507x.h"
#include "SynthCommon.h"

class TSynthLX50
{
public:
    TSynthLX50();

    TSynthLX50(const TSynthLX50 &) = delete;
    TSynthLX50 &operator=(const TSynthLX50 &) = delete;

    // Sets every field to its value at creation; MaxFrequency follows the
    // model index of that moment.
    void SetRuntimeDefaults();

    bool CalcSignalFields(Rffc507xFields &out, double f) const noexcept
    {
        return SignalCalculator.Calculate(out, f, f);
    }
    // fSignal picks the band and with it the IF.
    bool CalcHeterodyneFields(Rffc507xFields &out, double fHet, double fSignal) const noexcept
    {
        return HeterodyneCalculator.Calculate(out, fHet, fSignal);
    }
    // The path's multiplication included.
    double FieldsToFrequency(const Rffc507xFields &fields) const noexcept
    {
        return Rffc507xFieldsToFrequency(fields, ReferenceFrequency, TRffc507xVariant::Lx50);
    }

    double GetIfFrequencyAt(double f) const noexcept
    {
        return f > MultiplierX2Edge && f <= MultiplierX3Edge ? IfFrequencyX2 : IfFrequency;
    }
    // The multiplied paths are coarser by their factor.
    double GetFrequencyTolerance(double f) const noexcept
    {
        return f > MultiplierX2Edge || f > MultiplierX3Edge ? FrequencyToleranceMultiplied
                                                            : FrequencyToleranceDirect;
    }
    double GetMinFrequency() const noexcept { return MinFrequency; }

    void GetSignalRegisters(TRffc507xRegisters &dst) const { dst = SignalRegisters; }
    void GetHeterodyneRegisters(TRffc507xRegisters &dst) const { dst = HeterodyneRegisters; }

    void SetMeasureDelay(int us)
    {
        SetBoardMeasureDelay(this, MeasureDelay, us, OnMeasureDelayChange);
    }

    static constexpr double FrequencyToleranceDirect = 7.63e-6;
    static constexpr double FrequencyToleranceMultiplied = 2.289e-5;

    double HeterodyneTolerance = 0;
    double ReferenceFrequency = 0;
    double IfFrequency = 0;
    double IfFrequencyX2 = 0;
    int MeasureDelay = 0;
    int BackScanDelay = 0;
    double MinFrequency = 0;
    double MaxFrequency = 0;
    double MultiplierX2Edge = 0;
    double MultiplierX3Edge = 0;
    TRffc507xRegisters SignalRegisters{};
    TRffc507xRegisters HeterodyneRegisters{};
    const Rffc507xCalculator SignalCalculator;
    const Rffc507xCalculator HeterodyneCalculator;
    TBoardNotify OnMeasureDelayChange;
};

// The LX50 board; null until the program's main routine creates it.
extern TSynthLX50 *SynthLX50;
