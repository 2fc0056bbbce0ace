// The synthesizer board of model indexes 16 and 17: two LMX2594 on a 64 MHz
// reference, one for the signal (RF) and one for the heterodyne (LO), for
// 0.25-26500 MHz. The signal is doubled above the x2 band edge; the
// heterodyne is tripled when it lies more than that edge above the first IF.
// Below 10 MHz the signal comes from the chip's SYSREF path, whose
// interpolator stage (the second IF) runs near InterpolatorBase.
//
// The board is a plain model object: its switches are fields that the
// channel model and the sweep engine set and read.

#pragma once

#include "Lmx2594unit.h"

#include <cstdint>
#include <memory>

// How the sweep engine sets the signal level per point.
enum class TT80SignalLevelControl { ConstantCodeRF, Meandr, StandartCalibrationRF, Ramp, RampMAAM };
enum class TT80HeterodyneLevelControl { ConstantCodeLO, StandartCalibrationLO };

class TSynthT80
{
public:
    TSynthT80();

    TSynthT80(const TSynthT80 &) = delete;
    TSynthT80 &operator=(const TSynthT80 &) = delete;

    // The values at creation.
    void SetRuntimeDefaults();

    // f >= 10 MHz; f above MultiplierX2Edge goes through the doubler.
    bool CalcSignalFields(Lmx2594Fields &out, int forcedCore, double f) const;
    // fH is tripled when fH - IfFrequency > MultiplierX2Edge.
    bool CalcHeterodyneFields(Lmx2594Fields &out, int forcedCore, double fH) const;
    // The signal below 10 MHz; on success the record carries the SYSREF
    // settings, and its output is f itself (the inverse does not describe it).
    bool CalcSysrefFields(Lmx2594Fields &out, double f) const;
    // The name the channel model uses for the signal below 10 MHz, where the
    // stimulus is derived from the second IF: the SYSREF path.
    bool CalcIf2DividerFields(Lmx2594Fields &out, double f) const
    {
        return CalcSysrefFields(out, f);
    }
    // The second IF is the interpolator base of the SYSREF path; the
    // calculation reads it at every call, so nothing else needs redoing.
    void SetIf2Frequency(double f) { InterpolatorBase = f; }

    double FieldsToSignalFrequency(const Lmx2594Fields &fields) const;
    double FieldsToHeterodyneFrequency(const Lmx2594Fields &fields) const;

    double GetIfFrequency(bool alt) const { return alt ? AlternativeIfFrequency : IfFrequency; }
    // 1 where the first IF would meet a spur of the interpolator, else 0.
    int UseAlternativeIf(double f) const;
    double GetFrequencyTolerance(double f) const { return f > MultiplierX2Edge ? 1e-7 : 5e-8; }
    double GetMinFrequency() const { return MinFrequency; }

    Lmx2594Options &GetSignalOptions() { return SignalOptions; }
    Lmx2594Options &GetHeterodyneOptions() { return HeterodyneOptions; }

    void EnsureRfVcoCalibration(std::uint32_t serial) { EnsureVcoTable(RfVcoCal, serial); }
    void EnsureLoVcoCalibration(std::uint32_t serial) { EnsureVcoTable(LoVcoCal, serial); }

    double IfAccuracy;
    double ReferenceFrequency;
    double IfFrequency;
    double AlternativeIfFrequency;
    std::int32_t MeasureDelay;
    std::int32_t BackScanDelay;
    std::int32_t SwitchDelay; // after the change-over at 15 GHz
    double MinFrequency;
    double MaxFrequency;
    double MultiplierX2Edge; // also the x3 threshold of the heterodyne
    double InterpolatorBase;
    std::unique_ptr<TVCO_CAL> RfVcoCal;
    std::unique_ptr<TVCO_CAL> LoVcoCal;
    std::int32_t RfCapShift; // added by the sweep engine to VCO_CAPCTRL
    std::int32_t LoCapShift;
    Lmx2594Options SignalOptions;
    Lmx2594Options HeterodyneOptions;
    std::uint8_t RfOutAPower, RfOutBPower;
    std::uint8_t LoOutAPower, LoOutBPower;
    std::uint8_t LoOutAPowerAbove15G, LoOutBPowerAbove15G;
    std::int16_t DacMafc;
    std::int16_t DacMaam; // the RF output attenuator

    bool AltIF = false;
    bool LowerHeter = false;
    bool SAIFSel = false; // the IF selection of the spectrum monitor
    bool OutAPd = false;
    bool OutBPd = false;
    TT80SignalLevelControl SignalLevelControl = TT80SignalLevelControl::StandartCalibrationRF;
    TT80HeterodyneLevelControl HeterodyneLevelControl =
        TT80HeterodyneLevelControl::StandartCalibrationLO;

private:
    bool CalcOutput(Lmx2594Fields &out, int forcedCore, double f, bool heterodyne) const;
};

// Null until main() creates the board.
extern TSynthT80 *SynthT80;
