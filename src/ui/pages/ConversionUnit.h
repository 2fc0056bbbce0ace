// The conversion of the active trace: on or off, and its function
// (impedance, admittance, inverse, conjugation).

#pragma once

#include "BaseFormUnit.h"

class TConversionFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TConversionFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnConversionStateMouseDown();
    void pnFunctionMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnConversionState, *pnConversionValue;
    TPanel *pnFunction, *pnFunctionValue;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
