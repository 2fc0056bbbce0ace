/*
 * Sets up the LX50 board's defaults and gives its two calculators a live view of them. Besides
 * reference and tolerance, the view carries the two band edges, which also steer the IF and
 * tolerance callbacks. Changing an edge therefore moves the IF choice and the accepted error
 * together.
 */
#include "SynthezLX50.h"

#include "DeviceDM.h"

TSynthLX50 *SynthLX50 = nullptr;

namespace
{

// What the calculators read of the board, at every calculation.
TRffc507xBoardView MakeView(const TSynthLX50 *board)
{
    TRffc507xBoardView view;
    view.Owner = board;
    view.Variant = TRffc507xVariant::Lx50;
    view.R = 1;
    view.ReferenceFrequency = &board->ReferenceFrequency;
    view.HeterodyneTolerance = &board->HeterodyneTolerance;
    view.MultiplierX2Edge = &board->MultiplierX2Edge;
    view.MultiplierX3Edge = &board->MultiplierX3Edge;
    view.GetIfFrequency = [](const void *owner, double fBand) {
        return static_cast<const TSynthLX50 *>(owner)->GetIfFrequencyAt(fBand);
    };
    view.GetFrequencyTolerance = [](const void *owner, double f) {
        return static_cast<const TSynthLX50 *>(owner)->GetFrequencyTolerance(f);
    };
    return view;
}

} // namespace

// The calculators only keep the addresses of the fields, so the defaults may
// follow them.
TSynthLX50::TSynthLX50()
    : SignalCalculator(MakeView(this), false), HeterodyneCalculator(MakeView(this), true)
{
    SetRuntimeDefaults();
}

void TSynthLX50::SetRuntimeDefaults()
{
    // Without a device the index counts as 0 and the upper limit becomes 14000 MHz. A model set
    // later takes effect only when the defaults are set again.
    const int modelIndex = Device ? Device->ModelIndex : 0;
    HeterodyneTolerance = 1e-5;
    ReferenceFrequency = 32.0;
    IfFrequency = 0.240760804141;
    IfFrequencyX2 = 0.24112892177;
    MeasureDelay = 130;
    BackScanDelay = 1000;
    MinFrequency = 85.0;
    MaxFrequency = modelIndex == 3 ? 16000.0 : 14000.0;
    // The edges belong to the band below them: 4800 MHz still uses IfFrequency, while 4800.1 up to
    // and including 9600 MHz uses IfFrequencyX2.
    MultiplierX2Edge = 4800.0;
    MultiplierX3Edge = 9600.0;
    SignalRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                       0xFF06, 0x80A8, 0x7000, 0x2A80, 0x0202};
    HeterodyneRegisters = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                           0xFF06, 0x80A8, 0xB400, 0x2A80, 0x6202};
}
