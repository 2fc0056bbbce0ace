// The synthesizer board of the TDK70 (model indexes 8 and 9, 1-18000 MHz):
// two STW81200 with TD25's x64 low band below 46.875 MHz and TD70's x3
// multiplier above 6000 MHz, the three synthesizer types of TD25 chosen per
// point by the channel model, and a band control in word 4 of the signal
// synthesizer for 3000-6000 MHz. The board also holds its level-control state.

#pragma once

#include "Stw81200.h"
#include "SynthCommon.h"

#include <cstdint>

class TSynthTDK70
{
public:
    // The level-control choice of the board, one of four, named after the
    // radio buttons the calibration and the sweep engine know them by.
    enum class TLevelControl { rbConstantCode, rbDACMeandr, rbStandartCalibration, rbDACRamp };

    TSynthTDK70() = default;
    TSynthTDK70(const TSynthTDK70 &) = delete;
    TSynthTDK70 &operator=(const TSynthTDK70 &) = delete;

    // Types 1 and 2 pick their own entry, any other type the entry of type 0.
    double GetReferenceFrequency(int type) const;
    double GetIfFrequency(int type) const;

    bool CalcSignalFields(int refType, int ifType, Stw81200Fields &fields, double f) const;
    // The heterodyne always sits IF above the receiver frequency.
    bool CalcHeterodyneFields(int refType, int ifType, Stw81200Fields &fields, double fH) const;
    bool CalcHeterodyneFieldsFromSignal(int refType, int ifType, Stw81200Fields &fields,
                                        const Stw81200Fields &signal, double fH) const;
    double FieldsToFrequency(int refType, const Stw81200Fields &fields) const;

    double GetFrequencyTolerance(double f) const;
    void GetSignalRegisters(TStw81200Registers &words) const { words = SignalRegisters; }
    void GetHeterodyneRegisters(TStw81200Registers &words) const { words = HeterodyneRegisters; }
    // The signal synthesizer's word 4 for a point at f: the band bits 25..23
    // of 3000-4000, 4000-5000 and 5000-6000 MHz, the default word elsewhere.
    std::uint32_t GetBandControlWord(double f) const;

    void SetMeasureDelay(std::int32_t us)
    {
        SetBoardMeasureDelay(this, MeasureDelay, us, OnMeasureDelayChange);
    }

    double HeterodyneTolerance = 1e-05;
    double ReferenceFrequency[3] = {40.0, 35.0, 40.029556325504};
    double IfFrequency[3] = {0.342979635584, 0.32032032, 0.343347639458};
    std::int32_t MeasureDelay = 80;
    std::int32_t SwitchDelay = 100;
    double MinFrequency = 1.0;
    double MaxFrequency = 18000.0;
    double SwitchFrequency = 46.875;
    double MultiplierEdge = 6000.0;
    std::int32_t ConstantCode = 1728;
    std::int32_t UpCode = 3600;
    std::int32_t DownCode = 504;
    TStw81200Registers SignalRegisters = {0x0320004E, 0x09040000, 0x101FFFFE,
                                          0x18000001, 0x20432B0D, 0x28000000,
                                          0x340000A0, 0x39800000, 0x44000001};
    TStw81200Registers HeterodyneRegisters = SignalRegisters;
    std::uint32_t BandWords[3] = {0x00800000, 0x01000000, 0x01800000};
    TLevelControl LevelControl = TLevelControl::rbStandartCalibration;

    Stw81200Calculator SignalCalculator{this, false};
    Stw81200Calculator HeterodyneCalculator{this, true};
    TBoardNotify OnMeasureDelayChange;
};

// The board object; null until main() creates it.
extern TSynthTDK70 *SynthTDK70;
