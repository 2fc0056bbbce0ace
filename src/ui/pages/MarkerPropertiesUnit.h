// The marker look and coupling: read-out digits (shared by the whole
// program), markers of the active trace only, marker coupling, alignment of
// the read-outs and the memory value of the active trace's markers.

#pragma once

#include "BaseFormUnit.h"

class TMarkerPropertiesFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMarkerPropertiesFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnStimDigMouseDown();
    void pnRespDigMouseDown();
    void pnActiveOnlyMouseDown();
    void pnMarkerCoupleMouseDown();
    void pnAllignMouseDown();
    void pnMemoryMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnStimDig, *pnStimDigValue;
    TPanel *pnRespDig, *pnRespDigValue;
    TPanel *pnActiveOnly, *pnActiveOnlyValue;
    TPanel *pnMarkerCouple, *pnMarkerCoupleValue;
    TPanel *pnAllign, *pnAllignValue;
    TPanel *pnMemory, *pnMemoryValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
    void EscapeButtonClick() override { CloseDialog(2); }
};
