// The stimulus of the active channel: start, stop, centre, span, points,
// measure delay, IF bandwidth, zero-span sweep time, output power and sweep
// type, each a caption panel over a value panel that opens its editor, and
// the way into the segment table.

#pragma once

#include "BaseFormUnit.h"
#include "SettingsPageParts.h"

#include <vector>

class TLbButton;

class TStimulusFrm : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TStimulusFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The keypad editors in the order the panels are tested: start,
    // centre, stop, span, measure delay, sweep time.
    enum TEditor { edStart, edCenter, edStop, edSpan, edMeasureDelay, edSweepTime, edCount };
    static const std::vector<TKeypadBinding> &Editors();
    // The output power text of the active channel and the analyzer.
    static QString PowerText();

    // The published handlers.
    void pnMouseDown(int editor);
    void pnPointsMouseDown();
    void pnPowerMouseDown();
    void pnSweepTypeMouseDown();
    void pnIFBWMouseDown();
    void btSegmentTableMouseDown();

    TPanel *pnStart, *pnStartValue, *pnCenter, *pnCenterValue;
    TPanel *pnStop, *pnStopValue, *pnSpan, *pnSpanValue;
    TPanel *pnPoints, *pnPointsValue, *pnMeasureDelay, *pnMeasureDelayValue;
    TPanel *pnIFBW, *pnIFBWValue, *pnSweepTime, *pnSweepTimeValue;
    TPanel *pnPower, *pnPowerValue, *pnSweepType, *pnSweepTypeValue;
    TLbButton *btSegmentTable;
    TLbButton *btOk;
};
