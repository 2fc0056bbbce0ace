/*
 * Turns a wanted frequency into an LMX2594 record for the signal or the heterodyne, and a record
 * back into its frequency. Both outputs share CalcOutput, which picks the multiplier, builds the
 * record and accepts it only when the frequency worked back from it matches the request. The
 * SYSREF path builds its own record and checks the VCO frequency instead. Options, tables and
 * edges are read from the board's fields at each call, so a changed field counts from the next
 * calculation.
 */
#include "SynthezT80.h"

TSynthT80 *SynthT80 = nullptr;

TSynthT80::TSynthT80()
{
    SetRuntimeDefaults();
    // Both tables must exist before the first calculation, because CalcOutput and CalcSysrefFields
    // dereference them; SetRuntimeDefaults leaves them alone.
    EnsureRfVcoCalibration(0);
    EnsureLoVcoCalibration(0);
}

void TSynthT80::SetRuntimeDefaults()
{
    IfAccuracy = 5e-7;
    ReferenceFrequency = 64.0;
    IfFrequency = 14.659217877;
    AlternativeIfFrequency = 14.959217877;
    MeasureDelay = 25;
    BackScanDelay = 100;
    SwitchDelay = 100;
    MinFrequency = 0.25;
    MaxFrequency = 26500.0;
    MultiplierX2Edge = 15000.0;
    InterpolatorBase = 1010.0;
    RfCapShift = 0;
    LoCapShift = 0;
    SignalOptions = Lmx2594Options{};
    HeterodyneOptions = Lmx2594Options{};
    RfOutAPower = RfOutBPower = 15;
    LoOutAPower = LoOutBPower = 0;
    LoOutAPowerAbove15G = LoOutBPowerAbove15G = 0;
    DacMafc = 4095;
    DacMaam = 4095;
    AltIF = LowerHeter = SAIFSel = OutAPd = OutBPd = false;
    SignalLevelControl = TT80SignalLevelControl::StandartCalibrationRF;
    HeterodyneLevelControl = TT80HeterodyneLevelControl::StandartCalibrationLO;
}

bool TSynthT80::CalcOutput(Lmx2594Fields &out, int forcedCore, double f, bool heterodyne) const
{
    const TLmx2594Chip chip{TLmx2594Variant::T80, ReferenceFrequency,
                            heterodyne ? HeterodyneOptions : SignalOptions,
                            heterodyne ? *LoVcoCal : *RfVcoCal};
    // A forced core calibrates the chip itself: no multiplier, no rerun.
    double t = f;
    std::uint8_t multiplied = 0;
    // A signal at 18000 MHz is set as 9000 with the flag at 1. A heterodyne at 15010 is still
    // direct, as 15010 - 14.66 lies below the edge, while 15020 is set as 5006.67.
    if (forcedCore == 0) {
        if (!heterodyne && f > MultiplierX2Edge)
            t = f / 2, multiplied = 1;
        else if (heterodyne && f - IfFrequency > MultiplierX2Edge)
            t = f / 3, multiplied = 1;
    }
    out = Lmx2594OutputRecord(chip, t, forcedCore, 2);
    // The two lowest cores lock better with the slower phase detector.
    if (out.VCO_SEL <= 2 && forcedCore == 0)
        out = Lmx2594OutputRecord(chip, t, forcedCore, 3);
    // Set after the last Lmx2594OutputRecord call, which replaces the whole record, and before the
    // record is converted back and compared with f, not t.
    out.MultiplierFlag = multiplied;

    const double fOut =
        heterodyne ? FieldsToHeterodyneFrequency(out) : FieldsToSignalFrequency(out);
    // Frequencies at or below zero are never asked for; they fail rather
    // than match a record of 0 MHz.
    const bool ok = f > 0 && Lmx2594Accepts(fOut, f, IfAccuracy);
    // Output A carries the signal only behind the doubler.
    if (!heterodyne && !multiplied)
        out.OUTA_MUX = Lmx2594MuxOff;
    return ok;
}

bool TSynthT80::CalcSignalFields(Lmx2594Fields &out, int forcedCore, double f) const
{
    return CalcOutput(out, forcedCore, f, false);
}

bool TSynthT80::CalcHeterodyneFields(Lmx2594Fields &out, int forcedCore, double fH) const
{
    return CalcOutput(out, forcedCore, fH, true);
}

bool TSynthT80::CalcSysrefFields(Lmx2594Fields &out, double f) const
{
    const TLmx2594Chip chip{TLmx2594Variant::T80, ReferenceFrequency, SignalOptions, *RfVcoCal};
    double fVco;
    std::uint16_t s;
    out = Lmx2594SysrefRecord(chip, f, InterpolatorBase, fVco, s);
    // The comparison is with fVco, since the record describes the VCO and not the divided output.
    // On failure the record is already overwritten but has no SYSREF settings, so the caller must
    // not use it.
    if (!(f > 0) || !Lmx2594Accepts(FieldsToSignalFrequency(out), fVco, IfAccuracy))
        return false;
    // Output B carries the VCO divided by 8 x (2s + 4): f itself.
    out.SYSREF_DIV = s;
    out.SYSREF_EN = 1;
    out.SYSREF_DIV_PRE = 4;
    out.OUTB_MUX = Lmx2594MuxSysref;
    out.OUTA_MUX = Lmx2594MuxOff;
    return true;
}

double TSynthT80::FieldsToSignalFrequency(const Lmx2594Fields &fields) const
{
    return Lmx2594RecordFrequency(fields, ReferenceFrequency, TLmx2594Variant::T80, 2);
}

double TSynthT80::FieldsToHeterodyneFrequency(const Lmx2594Fields &fields) const
{
    return Lmx2594RecordFrequency(fields, ReferenceFrequency, TLmx2594Variant::T80, 3);
}

int TSynthT80::UseAlternativeIf(double f) const
{
    // With SAIFSel set, AltIF decides both ways; without it, AltIF can only force the alternative.
    if (SAIFSel)
        return AltIF ? 1 : 0;
    if (AltIF)
        return 1;
    if (!(f > 0.9))
        return 1;
    const double if1 = IfFrequency;
    const double w = 0.15;
    auto near = [f](double c, double h) { return c - h < f && f < c + h; };
    // Below about 13.19 MHz the spurs lie at m/n of the first IF, in windows that narrow with n.
    // For m = 1, n = 2 the centre is 7.330 and the half width 0.075, so 7.35 MHz returns 1.
    if (f < 0.9 * if1) {
        for (int n = 2; n <= 29; ++n)
            for (int m = 1; m <= 5; ++m)
                if (near(m * if1 / n, w / n))
                    return 1;
        return 0;
    }
    if (f < 11 * if1) {
        for (int k = 1; k <= 9; ++k)
            if (near(k * if1, w))
                return 1;
        if (near(1.5 * if1, w / 2) || near(2.5 * if1, w / 2))
            return 1;
        // Thirds of the IF: m = 4 gives 19.546 MHz with a half width of 0.05. The multiple 6/3 is
        // left out because k = 2 above covers it with a wider window.
        for (double m : {4.0, 5.0, 7.0, 8.0})
            if (near(m / 3 * if1, w / 3))
                return 1;
        return 0;
    }
    return 0;
}
