// The time gate of the active trace: the switch, start, stop, centre and
// span in the trace's distance unit, band-pass or notch, and the shape.

#pragma once

#include "BaseFormUnit.h"

class TGatingFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TGatingFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // 0 the switch, 1 the type, 2 the shape.
    void pnMouseDown(int which);
    // 0 start, 1 stop, 2 centre, 3 span.
    void pnExtMouseDown(int which);
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnGating, *pnGatingValue;
    TPanel *pnStart, *pnStartValue, *pnCenter, *pnCenterValue;
    TPanel *pnStop, *pnStopValue, *pnSpan, *pnSpanValue;
    TPanel *pnType, *pnTypeValue, *pnShape, *pnShapeValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
