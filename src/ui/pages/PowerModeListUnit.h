// The source output: the output power of the active channel (a value in
// dBm on the models with an adjustable source, Low or High on the others)
// and the analyzer's RF output switch.

#pragma once

#include "SettingsPageParts.h"

class TLbButton;

class TPowerModeListFrm : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPowerModeListFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // True for the models whose output power is set in dBm.
    static bool AdjustableSource(int modelIndex);
    // The dB one press on a step key moves the power by.
    static double PowerStep(int modelIndex);
    // The output power text of this page.
    static QString PowerText();

    // The published handlers; step: -1 for "-", +1 for "+".
    void pnOutputPowerMouseDown();
    void btPowerMouseDown(int step);
    void pnRFOutMouseDown();
    void btApplyMouseDown() { btOkMouseDown(); }

    TPanel *pnOutputPower, *pnOutputPowerValue;
    TLbButton *btPowerMinus, *btPowerPlus;
    TPanel *pnRFOut, *pnRFOutValue;
    TLbButton *btApply;
};
