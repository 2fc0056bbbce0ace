// The factory data the instrument's EEPROM carries: the calibration image's
// date and temperature, and Pass/Fail for the VCO tables, the power table
// and the system calibrations, by model. Save writes the factory
// calibration image back (after a question), Load reads it again.

#pragma once

#include "BaseFormUnit.h"

class TEEPROMFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TEEPROMFrm(QWidget *owner);

    void ArrangeControls() override;
    void UpdateValues() override;
    void TranslateTexts() override;

    TPanel *pnInfo, *pnInfoValue;
    TPanel *pnVCOCal, *pnVCOCalValue;
    TPanel *pnPowerCal, *pnPowerCalValue;
    TPanel *pnSystemCalHigh, *pnSystemCalHighValue;
    TPanel *pnSystemCalLow, *pnSystemCalLowValue;
    TLbButton *btSaveEEPROM, *btLoadEEPROM, *btOk;

    void btOkMouseDown();
    void btSaveEEPROMMouseDown();
    void btLoadEEPROMMouseDown();

    // The rows by model index.
    static bool HasVcoRow(int model);
    static bool HasPowerRow(int model);
    static bool HasTwoSystemRows(int model);
};
