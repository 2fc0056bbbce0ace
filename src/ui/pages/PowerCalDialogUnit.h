// The service dialog of the factory source power calibration: source
// power and receiver correction on or off, the target levels of the models
// that have them, the calibration run with the external power meter, and
// Apply (into the factory power table and the instrument's EEPROM) or
// Cancel of a pending result. The calibrator holds every value shown.

#pragma once

#include "BaseFormUnit.h"

class TPowerCalFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPowerCalFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TLbButton *btOk, *btCancel, *btApply, *btCalibrate;
    TPanel *pnPowerCal, *pnPowerCalValue;
    TPanel *pnRcvCal, *pnRcvCalValue;
    TPanel *pnHighLevel, *pnHighLevelValue;
    TPanel *pnLowLevel, *pnLowLevelValue;
    TPanel *pnPowerMin, *pnPowerMinValue;
    TPanel *pnPowerMax, *pnPowerMaxValue;
    TPanel *pnReady;

    void btOkMouseDown();
    void btCancelMouseDown();
    void btApplyMouseDown();
    void btCalibrateMouseDown();
    void pnPowerCalMouseDown();
    void pnRcvCalMouseDown();
    void pnHighLevelMouseDown(QObject *sender);
};

// A typed target level as stored: clamped to the high (-5..5 dBm) or low
// (-35..-5 dBm) range; false, nothing stored, when it is no finite number.
bool ClampTargetLevel(bool high, double value, double &level);
