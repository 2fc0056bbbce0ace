// The external power meter's own dialog: its model, the GPIB address and
// board of the GPIB meter, the connection state (a click connects or
// disconnects) and the sensor zeroing.

#pragma once

#include "BaseFormUnit.h"

class TPowerMeterFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPowerMeterFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TLbButton *btOk;
    TPanel *pnModel, *pnModelValue;
    TPanel *pnGPIBAddress, *pnGPIBAddressValue;
    TPanel *pnGPIBBoard, *pnGPIBBoardValue;
    TPanel *pnStatus, *pnStatusValue;
    TLbButton *btZeroing;

    void pnModelValueMouseDown();
    void pnValueMouseDown(QObject *sender);
    void pnStatusMouseDown();
    void btZeroingMouseDown();
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
