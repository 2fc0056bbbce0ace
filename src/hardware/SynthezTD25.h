// The synthesizer board of the TD25 and T25 (model indexes 5, 6 and 7,
// 1-6000 MHz): two STW81200 with a low band below 46.875 MHz in which a
// synthesizer runs at 64 times the wanted frequency and is divided by 64
// after it. Three synthesizer types bring their own reference and IF; models
// 5 and 6 use type 0 and one fixed IF, model 7 lets the channel model choose
// the types point by point. The board also holds the source attenuator state.

#pragma once

#include "Stw81200.h"
#include "SynthCommon.h"

#include <cstdint>

class TSynthTD25
{
public:
    // The attenuator control, one of five, named after its radio buttons.
    enum class TAttenuatorMode {
        rbAttMeandr,
        rbStandartCalibration,
        rbAttRamp,
        rbConstantCode,
        rb10dBMeandr
    };

    // Takes the model from the registry (model 0 without one); a change of
    // model takes effect through a restart of the program.
    TSynthTD25();
    TSynthTD25(const TSynthTD25 &) = delete;
    TSynthTD25 &operator=(const TSynthTD25 &) = delete;

    // Types 1 and 2 pick their own entry, any other type the entry of type 0.
    double GetReferenceFrequency(int type) const;
    // Models 5 and 6 answer their fixed IF whatever the type.
    double GetIfFrequency(int type) const;

    bool CalcSignalFields(int refType, int ifType, Stw81200Fields &fields, double f) const;
    bool CalcHeterodyneFields(int refType, int ifType, Stw81200Fields &fields, double fH) const;
    bool CalcHeterodyneFieldsFromSignal(int refType, int ifType, Stw81200Fields &fields,
                                        const Stw81200Fields &signal, double fH) const;
    double FieldsToFrequency(int refType, const Stw81200Fields &fields) const;

    double GetFrequencyTolerance(double f) const;
    void GetSignalRegisters(TStw81200Registers &words) const { words = SignalRegisters; }
    void GetHeterodyneRegisters(TStw81200Registers &words) const { words = HeterodyneRegisters; }

    // Model 5 keeps MeasureDelay, models 6 and 7 MeasureDelay2; the setter
    // leaves both alone on any other model.
    std::int32_t GetMeasureDelay() const;
    void SetMeasureDelay(std::int32_t us);

    int ModelIndex = 0;
    double HeterodyneTolerance = 1e-05;
    double ReferenceFrequency[3] = {40.0, 35.0, 40.029556325504};
    double IfFrequency[3] = {0.342979635584, 0.32032032, 0.343347639458};
    double FixedIfFrequency = 0.34103410341;
    std::int32_t MeasureDelay = 85;
    std::int32_t MeasureDelay2 = 80;
    double MinFrequency = 1.0;
    double MaxFrequency = 6000.0;
    double SwitchFrequency = 46.875;
    // The sweep engine uses the low 5 bits.
    std::int32_t AttenuatorCode = 0;
    TStw81200Registers SignalRegisters = {0x0320004E, 0x09040000, 0x101FFFFE,
                                          0x18000001, 0x21C32B0D, 0x28000000,
                                          0x340000A0, 0x39800000, 0x44000001};
    TStw81200Registers HeterodyneRegisters = {0x0320004E, 0x09040000, 0x101FFFFE,
                                              0x18000001, 0x20432B0D, 0x28000000,
                                              0x340000A0, 0x39800000, 0x44000001};
    TAttenuatorMode AttenuatorMode = TAttenuatorMode::rbStandartCalibration;
    // The extra 10 dB attenuator switched in.
    bool cbAttenuator10dB = false;

    Stw81200Calculator SignalCalculator{this, false};
    Stw81200Calculator HeterodyneCalculator{this, true};
    TBoardNotify OnMeasureDelayChange;
};

// The board object; null until main() creates it.
extern TSynthTD25 *SynthTD25;
