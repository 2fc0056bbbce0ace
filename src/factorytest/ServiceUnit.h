// The service page: the power meter, the factory power calibration (models
// that carry a factory power table), the sensor adapter, the instrument's
// EEPROM, and the factory report of the connected model, new or reopened.

#pragma once

#include "BaseFormUnit.h"

class TServiceFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TServiceFrm(QWidget *owner);

    void TranslateTexts() override;
    void ArrangeControls() override;

    // Whether the connected model has a factory power calibration.
    static bool HasPowerCalibration(int model);

    TLbButton *btPowerMeter;
    TLbButton *btPowerCal;
    TLbButton *btPowerAdapter;
    TLbButton *btEEPROM;
    TLbButton *btCreateReport;
    TLbButton *btOpenReport;
    TLbButton *btClose;

    void btPowerMeterMouseDown();
    void btPowerCalMouseDown();
    void btPowerAdapterMouseDown();
    void btEEPROMMouseDown();
    void btCreateReportMouseDown();
    void btOpenReportMouseDown();
};
