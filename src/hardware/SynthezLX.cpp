/*
 * Sets up the LX board's frequencies, delays and register blocks and connects its two calculators
 * to them. The calculators read the board through a view of addresses and callbacks, so a changed
 * field counts at the next calculation. One heterodyne register word depends on the sweep engine's
 * board version and is chosen again at each request.
 */
#include "SynthezLX.h"

#include "ScannerServices.h"

TSynthLX *SynthLX = nullptr;

namespace
{

// The sweep engine's board version; 1 until the engine exists.
int CurrentBoardVersion()
{
    return ScannerServices ? ScannerServices->BoardVersion() : 1;
}

// What the calculators read of the board, at every calculation.
TRffc507xBoardView MakeView(const TSynthLX *board)
{
    TRffc507xBoardView view;
    view.Owner = board;
    view.Variant = TRffc507xVariant::Lx;
    view.R = 1;
    // These addresses point into the board, so it must stay in place as long as its calculators
    // are used.
    view.ReferenceFrequency = &board->ReferenceFrequency;
    view.HeterodyneTolerance = &board->HeterodyneTolerance;
    view.GetIfFrequency = [](const void *owner, double) {
        return static_cast<const TSynthLX *>(owner)->GetIfFrequency();
    };
    view.GetFrequencyTolerance = [](const void *owner, double) {
        return static_cast<const TSynthLX *>(owner)->GetFrequencyTolerance();
    };
    return view;
}

} // namespace

// The calculators only keep the addresses of the fields, so the defaults may
// follow them.
TSynthLX::TSynthLX()
    : SignalCalculator(MakeView(this), false), HeterodyneCalculator(MakeView(this), true)
{
    SetRuntimeDefaults();
}

void TSynthLX::SetRuntimeDefaults()
{
    HeterodyneTolerance = 1e-5;
    ReferenceFrequency = 32.0;
    IfFrequency = 0.1822738665;
    MeasureDelay = 130;
    BackScanDelay = 1000;
    MinFrequency = 85.0;
    MaxFrequency = 5400.0;
    HeterodyneWord7 = 0x9200;
    HeterodyneWord7Version2 = 0xB200;
    SignalRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                       0xFF06, 0x80A8, 0x7000, 0x2A80, 0x0202};
    HeterodyneRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                           0xFF06, 0x80A8, 0x9200, 0x2A80, 0x6202};
    HeterodyneRegisters[7] = CurrentBoardVersion() == 2 ? HeterodyneWord7Version2 : HeterodyneWord7;
}

void TSynthLX::GetHeterodyneRegisters(TRffc507xRegisters &dst)
{
    // The sweep engine may appear or report another version after the board was made, so the word
    // is renewed before copying. Version 2 gets 0xB200 by default, any other 0x9200.
    HeterodyneRegisters[7] = CurrentBoardVersion() == 2 ? HeterodyneWord7Version2 : HeterodyneWord7;
    dst = HeterodyneRegisters;
}
