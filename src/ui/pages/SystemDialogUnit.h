// The instrument-wide settings that belong to no channel: the factory
// system correction, ripple avoidance, the reference oscillator, standby,
// the power source of the two-supply models, and the way into power
// saving, About, Misc Settings, the preset and the program exit. The rows
// shown depend on the model. The page keeps no copy of any setting.

#pragma once

#include "BaseFormUnit.h"

#include <cstdint>

class TSystemFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSystemFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TPanel *pnFactoryOff, *pnFactoryOffValue;
    TPanel *pnAvoidRipple, *pnAvoidRippleValue;
    TPanel *pnRefSource, *pnRefSourceValue;
    TPanel *pnRefOut, *pnRefOutValue;
    TPanel *pnStandbyMode, *pnStandbyModeValue;
    TPanel *pnPowerSource, *pnPowerSourceValue;
    TLbButton *btPowerSaving;
    TLbButton *btAbout;
    TLbButton *btPreset;
    TLbButton *btMiscSettings;
    TLbButton *btExit;
    TLbButton *btOk;

    // The connector that blocks a reference setting, as the last conflict
    // check named it.
    QString Connector;

    void pnExtMouseDown(QObject *sender);
    void pnStandbyModeMouseDown();
    void btPowerSavingMouseDown();
    void btAboutMouseDown();
    void btPresetMouseDown();
    void btMiscSettingsMouseDown();
    void btExitMouseDown();
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void PowerSourceClick();
};

// The power source a click on "Power Source" selects from source with the
// instrument's power status bits (bit 0 external supply present, bit 1 USB
// Type-C present); -1 when nothing changes.
int NextPowerSource(int model, std::int32_t source, std::uint8_t statusBits);

// Lets the main window's "System" key open the page (modeless).
void InstallSystemPage();
