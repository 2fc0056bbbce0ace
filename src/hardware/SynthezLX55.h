// The synthesizer board of model indexes 11 to 15: an LMX2594 signal
// synthesizer and an RFFC5071 heterodyne on a 64 MHz reference, for
// 85-15000 MHz. The heterodyne runs one IF above the receiver frequency;
// above the x3 band edge its path multiplies the RFFC5071 output by 3, so the
// chip is set to a third of the heterodyne frequency.
//
// The channel model sets the heterodyne first and derives the signal from the
// heterodyne really reached, so the signal lands exactly one IF below it.
// The board is a plain model object: its switches are fields that the
// channel model, the sweep engine and the calibrator set and read.

#pragma once

#include "Lmx2594unit.h"
#include "Rffc507x.h"
#include "SynthCommon.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

// The heterodyne VCO windows: seven frequency ranges in which the sweep
// engine switches the RFFC5071 to another VCO band, then the CRC-32 of the
// 112 window bytes. The stored form (116 bytes, little-endian doubles) is
// the instrument's EEPROM block, written by the LO calibration.
struct TT55LoVcoSetup {
    struct TWindow {
        double Lower, Upper;
    };

    static constexpr int WindowCount = 7;
    static constexpr int StoredSize = WindowCount * 16 + 4;

    TWindow Windows[WindowCount] = {};
    std::uint32_t Crc = 0;

    // The CRC-32 of the windows in their stored form.
    std::uint32_t ComputeCrc() const;
    void UpdateCrc() { Crc = ComputeCrc(); }
    QByteArray ToStored() const;
    // Takes a stored block only when it is complete and its CRC matches;
    // otherwise false and this record is left alone.
    bool FromStored(const QByteArray &block);
};

// How the sweep engine sets the output level per point.
enum class TLx55LevelControl { ConstantCode, Meandr, StandartCalibration, Ramp };

class TSynthLX55
{
public:
    TSynthLX55();

    TSynthLX55(const TSynthLX55 &) = delete;
    TSynthLX55 &operator=(const TSynthLX55 &) = delete;

    // The values at creation (the VCO table and the windows excepted).
    void SetRuntimeDefaults();

    // The LMX2594 signal at f (forcedCore 0 picks the core by frequency).
    bool CalcSignalFields(Lmx2594Fields &out, int forcedCore, double f) const;
    // The RFFC5071 heterodyne at fH; f, the point's frequency, only picks the
    // IF. Above the x3 edge the chip is set to fH / 3 (PathCode 1).
    bool CalcHeterodyneFields(Rffc507xFields &out, double fH, double f) const noexcept
    {
        return HeterodyneCalculator.Calculate(out, fH, f);
    }
    double FieldsToSignalFrequency(const Lmx2594Fields &fields) const;
    // The chip's own output; the x3 factor is the caller's.
    double FieldsToHeterodyneFrequency(const Rffc507xFields &fields) const noexcept
    {
        return Rffc507xFieldsToFrequency(fields, ReferenceFrequency,
                                         TRffc507xVariant::Lx55Heterodyne);
    }

    double GetIfFrequency(double /*f*/) const noexcept
    {
        return AltIF ? AlternativeIfFrequency : IfFrequency;
    }
    double GetFrequencyTolerance(double f) const noexcept
    {
        return f > MultiplierX3Edge ? 2.289e-5 : 7.63e-6;
    }
    double GetMinFrequency() const noexcept { return MinFrequency; }

    // Writable: the sweep engine switches Flag4 and Flag5 per scan item.
    Lmx2594Options &GetSignalOptions() { return SignalOptions; }
    void GetHeterodyneRegisters(TRffc507xRegisters &dst) const { dst = HeterodyneRegisters; }

    void SetMeasureDelay(int us)
    {
        SetBoardMeasureDelay(this, MeasureDelay, us, OnMeasureDelayChange);
    }

    void EnsureVcoCalibration(std::uint32_t serial) { EnsureVcoTable(VcoCal, serial); }
    // The default windows, not loaded.
    void ResetVcoBoundaryWindows();
    // The windows block read from the instrument: the windows are reset, and
    // replaced and marked loaded only when the block's CRC holds, so damaged
    // windows count as none and the LO calibration runs again.
    bool LoadLoVcoWindows(const QByteArray &block);

    double IfAccuracy;
    double ReferenceFrequency;
    double IfFrequency;
    double AlternativeIfFrequency;
    std::int32_t MeasureDelay;
    std::int32_t BackScanDelay;
    double MinFrequency;
    double MaxFrequency;
    double MultiplierX3Edge;
    bool X3ConfirmedFlag; // a factory procedure put the edge back to 4800 after asking
    bool VcoSavingEnabled = false;
    std::unique_ptr<TVCO_CAL> VcoCal;
    std::int32_t CapShift; // added by the sweep engine to VCO_CAPCTRL
    Lmx2594Options SignalOptions;
    TRffc507xRegisters HeterodyneRegisters{};
    std::uint8_t OutAPower; // output A code of the constant level mode
    std::uint8_t OutBPower;
    TT55LoVcoSetup LoVcoWindows;
    bool LoVcoWindowsLoaded = false;

    bool AltIF = false; // nothing sets it; the board works with IfFrequency
    TLx55LevelControl LevelControl = TLx55LevelControl::StandartCalibration;

    const Rffc507xCalculator HeterodyneCalculator;
    TBoardNotify OnMeasureDelayChange;
};

// Null until main() creates the board.
extern TSynthLX55 *SynthLX55;
