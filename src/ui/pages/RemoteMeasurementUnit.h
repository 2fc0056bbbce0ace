// The remote calibration module: registers the connected module for
// remote use, sets the measurement cycle time, switches the auxiliary
// channels off or on, opens the detection test and starts the measurement
// through a remote module.

#pragma once

#include "BaseFormUnit.h"

class TRemoteMeasurementFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TRemoteMeasurementFrm(QWidget *owner);

    void ArrangeControls() override;
    void UpdateValues() override;
    void TranslateTexts() override;

    TLbButton *btEnableRemoteQKM;
    TPanel *pnRemoteQKMCheck;
    TLbButton *btTestRemoteQKM, *btMeasure;
    TPanel *pnHideAuxChannel, *pnHideAuxChannelValue;
    TPanel *pnMeasureCycleTime, *pnMeasureCycleTimeValue;
    TLbButton *btSetTime, *btOk;

    void btEnableRemoteQKMMouseDown();
    void btTestRemoteQKMMouseDown();
    void btMeasureMouseDown();
    void btSetTimeMouseDown();
    void pnMouseDown(QObject *sender);
    void btOkMouseDown();
    void SetCycleTimeFromKeypad(double seconds);
    double GetCycleTimeForKeypad() const;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
