// The trigger input page: what an external trigger starts (a sweep or a
// point), the input polarity, where in the point cycle the input is
// sampled, and the trigger delay. Every value lives in the sweep engine.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TExternalTriggerInFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TExternalTriggerInFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnEventMouseDown();
    void pnPolarityMouseDown();
    void pnPositionMouseDown();
    void pnDelayMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnEvent, *pnEventValue;
    TPanel *pnPolarity, *pnPolarityValue;
    TPanel *pnPosition, *pnPositionValue;
    TPanel *pnDelay, *pnDelayValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
