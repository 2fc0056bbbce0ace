// The sweep engine's power saving of the models with a temperature-
// controlled pause between sweeps: on/off, the temperature limit and its
// hysteresis, the duty cycle, and the external trigger as a start button.
// The limit shows and is typed in the status bar's temperature scale; the
// hysteresis is the stored Celsius difference, labelled in that scale.

#pragma once

#include "BaseFormUnit.h"

class TPowerSavingFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPowerSavingFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TPanel *pnPowerSaving, *pnPowerSavingValue;
    TPanel *pnTemperatureLimit, *pnTemperatureLimitValue;
    TPanel *pnHysteresis, *pnHysteresisValue;
    TPanel *pnDutyCycle, *pnDutyCycleValue;
    TPanel *pmExternalTrigger, *pmExternalTriggerValue;
    TLbButton *btOk;

    void pnExtMouseDown(QObject *sender);
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};

// A typed hysteresis as stored: false (refused) when not finite, 0 for a
// negative value.
bool AcceptHysteresis(double value, double &result);
