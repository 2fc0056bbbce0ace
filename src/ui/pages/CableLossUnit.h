// The cable loss correction of the active channel window: compensation on
// and off, the cable type (from the cable list), velocity factor, loss and
// the loss frequency. Every change goes to the channel at once.

#pragma once

#include "BaseFormUnit.h"

class TCableLossFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TCableLossFrm(QWidget *owner);

    void TranslateTexts() override;
    void ArrangeControls() override;
    void UpdateValues() override;

    TPanel *pnEnableCL, *pnEnableCLValue;
    TPanel *pnCable, *pnCableValue;
    TPanel *pnVelocity, *pnVelocityValue;
    TPanel *pnCableLoss, *pnCableLossValue;
    TPanel *pnFrequency, *pnFrequencyValue;
    TLbButton *btOk;

    void pnEnableCLMouseDown();
    void pnCableMouseDown();
    void pnVelocityMouseDown();
    void pnCableLossMouseDown();
    void pnFrequencyMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
