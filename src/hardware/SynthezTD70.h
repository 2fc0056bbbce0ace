// The synthesizer board of the TD70 (model index 4, 46.875-18000 MHz): two
// STW81200 on a 38.4 MHz reference, the signal followed by a x3 multiplier
// above 6000 MHz, the heterodyne IF above the receiver frequency. The board
// holds its parameters, default register words and level-control state, and
// turns frequencies into field sets and back through its two calculators.

#pragma once

#include "Stw81200.h"

#include <cstdint>

class TSynthTD70
{
public:
    // The level-control choice of the board, one of four, named after the
    // radio buttons the calibration and the sweep engine know them by.
    enum class TLevelControl { rbConstantCode, rbDACMeandr, rbStandartCalibration, rbDACRamp };

    TSynthTD70();
    TSynthTD70(const TSynthTD70 &) = delete;
    TSynthTD70 &operator=(const TSynthTD70 &) = delete;

    bool CalcSignalFields(Stw81200Fields &fields, double f) const;
    // fR only moves the heterodyne's x3 threshold (by half the tolerance at fR).
    bool CalcHeterodyneFields(Stw81200Fields &fields, double fH, double fR) const;
    bool CalcHeterodyneFieldsFromSignal(Stw81200Fields &fields, const Stw81200Fields &signal,
                                        double fH) const;
    double FieldsToFrequency(const Stw81200Fields &fields) const;

    // One IF whatever the type; the program asks for type 0 only.
    double GetIfFrequency(int type) const;
    double GetFrequencyTolerance(double f) const;
    void GetSignalRegisters(TStw81200Registers &words) const { words = SignalRegisters; }
    void GetHeterodyneRegisters(TStw81200Registers &words) const { words = HeterodyneRegisters; }

    double HeterodyneTolerance = 1e-05;
    double ReferenceFrequency = 38.4;
    double IfFrequency = 0.3490909091;
    std::int32_t MeasureDelay = 100;
    std::int32_t BackScanDelay = 1000;
    double MinFrequency = 46.875;
    double MaxFrequency = 18000.0;
    // Set by the constructor onto the reference's frequency grid.
    double MultiplierEdge = 6000.0;
    std::int32_t ConstantCode = 1720;
    std::int32_t UpCode = 3600;
    std::int32_t DownCode = 1720;
    TStw81200Registers SignalRegisters = {0x0320004E, 0x09040000, 0x101FFFFE,
                                          0x18000001, 0x20078B0D, 0x28000000,
                                          0x3400009A, 0x39800000, 0x44000003};
    TStw81200Registers HeterodyneRegisters = {0x0320004E, 0x08040000, 0x101FFFFE,
                                              0x18000001, 0x23878B0D, 0x28000000,
                                              0x3400009A, 0x39800000, 0x44000003};
    TLevelControl LevelControl = TLevelControl::rbStandartCalibration;

    Stw81200Calculator SignalCalculator{this, false};
    Stw81200Calculator HeterodyneCalculator{this, true};
};

// The board object; null until main() creates it.
extern TSynthTD70 *SynthTD70;
