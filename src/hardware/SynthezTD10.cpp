/*
 * Sets the TD10 board's defaults and connects its two calculators to its fields. Each calculator
 * gets a view with the board's address, pointers to its fields and two callbacks, so a later
 * change of a field needs no new calculator. The view is tied to this one object, which must
 * outlive its calculators' use.
 */
#include "SynthezTD10.h"

#include "DeviceDM.h"

TSynthTD10 *SynthTD10 = nullptr;

namespace
{

// What the calculators read of the board, at every calculation.
TRffc507xBoardView MakeView(const TSynthTD10 *board)
{
    TRffc507xBoardView view;
    view.Owner = board;
    view.Variant = TRffc507xVariant::Td10;
    view.R = 1;
    view.ReferenceFrequency = &board->ReferenceFrequency;
    view.HeterodyneTolerance = &board->HeterodyneTolerance;
    view.GetIfFrequency = [](const void *owner, double) {
        return static_cast<const TSynthTD10 *>(owner)->GetIfFrequency();
    };
    view.GetFrequencyTolerance = [](const void *owner, double) {
        return static_cast<const TSynthTD10 *>(owner)->GetFrequencyTolerance();
    };
    return view;
}

} // namespace

// The calculators only keep the addresses of the fields, so the defaults may
// follow them.
TSynthTD10::TSynthTD10()
    : SignalCalculator(MakeView(this), false), HeterodyneCalculator(MakeView(this), true)
{
    SetRuntimeDefaults();
}

void TSynthTD10::SetRuntimeDefaults()
{
    // Without a Device the board takes the wider 1000 MHz range and its offset.
    const bool model2 = Device && Device->ModelIndex == 2;
    HeterodyneTolerance = 1e-5;
    ReferenceFrequency = 38.4;
    IfFrequency = 0.24375;
    MeasureDelay = 130;
    BackScanDelay = 1000;
    MinFrequency = 1.0;
    MaxFrequency = model2 ? 500.0 : 1000.0;
    OffsetFrequency = model2 ? 2710.15 : 3366.4;
    SignalRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                       0xFF06, 0x80A8, 0x0600, 0x2A80, 0x0202};
    // The three register sets differ only in the entries at index 7 and 9, so a change to any
    // other entry belongs in all three.
    HeterodyneRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                           0xFF06, 0x80A8, 0x8600, 0x2A80, 0x6202};
    OffsetRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                       0xFF06, 0x80A8, 0xFE00, 0x2A80, 0x6202};
}
