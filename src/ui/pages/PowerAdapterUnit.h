// The power sensor adapter: switches the adapter correction of the power
// meter's readings on or off and loads the adapter's two-port Touchstone
// file.

#pragma once

#include "BaseFormUnit.h"

class TPowerAdapterFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPowerAdapterFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TLbButton *btOk;
    TPanel *pnAdapterState, *pnAdapterStateValue;
    TPanel *pnAdapterFile, *pnAdapterFileValue;

    void pnAdapterStateMouseDown();
    void pnAdapterFileValueMouseDown();
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
