// How a channel's readings are corrected: the correction state (user
// calibration against the channel's grid) and the power-correction state
// (the power-adjust table), with their short texts for the channel line,
// long texts for the status fields and captions with date and temperature
// for the calibration pages. The channel window owns one and forwards to it.
//
// Both states take the same five values; both are stored, not computed on
// demand, because the plot reads them at every repaint.

#pragma once

#include <QString>

class TCalRange;
class TPowerAdjust;
class TChannelWindowServices;
class TRange;

enum : int {
    CorrectionNone = 0,         // no calibration / no power-adjust table
    CorrectionOff = 1,          // switched off
    CorrectionOnGrid = 2,       // the calibration's grid is the channel's
    CorrectionInterpolated = 3, // inside the calibration range, another grid
    CorrectionExtrapolated = 4  // the channel reaches beyond the calibration
};

class TCorrectionState
{
public:
    explicit TCorrectionState(TChannelWindowServices *window) : FWindow(window) {}

    // Re-derives the correction state. Unless the user correction is off it
    // first rebuilds the channel's interpolated user calibration from the
    // window's calibration snapshot (discarding it when there is none).
    void UpdateCorrectionState();
    // How the snapshot's grid relates to the channel's: 2, 3 or 4; 0 for no
    // snapshot or one without points. A channel without points gives 3.
    static int DeriveState(const TRange &range, const TCalRange *snapshot);
    // The power-correction state of the table on the channel: 0 without a
    // table entry, 1 while user power correction is off, else 2, 3 or 4 as
    // for the calibration.
    static int DerivePowerState(const TRange &range, const TPowerAdjust *table);

    // An equal value changes nothing; another one is stored and repainted.
    void SetCorrectionState(int state);
    void SetPowerCorrectionState(int state);
    int GetCorrectionState() const { return FCorrectionState; }
    int GetPowerCorrectionState() const { return FPowerCorrectionState; }

    QString GetCorrectionShortText() const;
    QString GetPowerCorrectionShortText() const;
    QString GetCorrectionText() const;
    QString GetPowerCorrectionText() const;
    // The long text, the date and the temperature ("°С") for states 2 to 4.
    QString GetCorrectionCaption() const;
    QString GetPowerCorrectionCaption() const;

private:
    TChannelWindowServices *FWindow;
    int FCorrectionState = CorrectionNone;
    int FPowerCorrectionState = CorrectionNone;
};
