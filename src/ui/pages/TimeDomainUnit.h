// The time-domain transform of the active trace: the switch, the shown
// range (start/stop, centre/span) in time or distance, the distance unit
// with the channel window's velocity factor, reflection and response type,
// the Kaiser window, cable-loss correction and the low-pass frequency grid.

#pragma once

#include "BaseFormUnit.h"

class TTimeDomainFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TTimeDomainFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnTimeDomainMouseDown();
    void pnReflectionTypeMouseDown();
    void pnResponseTypeMouseDown();
    void pnWindowMouseDown();
    void pnUnitMouseDown();
    // The keypads: 0 start, 1 stop, 2 centre, 3 span, 4 velocity factor.
    void KeypadMouseDown(int which);
    void btCableCorrectionMouseDown();
    void btSetLowPassMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnTimeDomain, *pnTimeDomainValue;
    TPanel *pnStart, *pnStartValue;
    TPanel *pnCenter, *pnCenterValue;
    TPanel *pnStop, *pnStopValue;
    TPanel *pnSpan, *pnSpanValue;
    TPanel *pnUnit, *pnUnitValue;
    TPanel *pnVelocity, *pnVelocityValue;
    TPanel *pnReflectionType, *pnReflectionTypeValue;
    TPanel *pnResponseType, *pnResponseTypeValue;
    TPanel *pnWindow, *pnWindowValue;
    TLbButton *btCableCorrection, *btSetLowPass, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
