// The one-port calibration of the active channel: user correction on and
// off, the channel's correction state, the calibration kit and system Z0,
// the Open, Short and Load measurements with their indicators, and Apply,
// which turns the measured standards into error terms. Every value is read
// anew from the calibrator, the kits and the active channel window, so a
// refresh follows a change of the active channel at once.

#pragma once

#include "BaseFormUnit.h"

class TCalibr;

class TCalibrationFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TCalibrationFrm(QWidget *owner);

    void TranslateTexts() override;
    void ArrangeControls() override;
    void UpdateValues() override;

    TPanel *pnCorrection, *pnCorrectionValue;
    TPanel *pnStatePC, *pnStatePCValue;
    TPanel *pnCalKit, *pnCalKitValue;
    TPanel *pnSystemZ0, *pnSystemZ0Value;
    TLbButton *btOpen, *btShort, *btLoad;
    TPanel *pnOpen, *pnShort, *pnLoad;
    TLbButton *btPortExtension, *btAutoCal, *btPowerCal, *btCancel, *btApply;

    void pnCorrectionMouseDown();
    void pnCalKitMouseDown();
    void pnSystemZ0MouseDown();
    // Measures standard 1 (Short), 2 (Open) or 3 (Load) on the active
    // channel.
    void MeasureStandard(int standard);
    void btPortExtensionMouseDown();
    void btAutoCalMouseDown();
    // Full one-port with Short, Open and Load; response with Open, else
    // with Short; nothing measured leaves the dialog open.
    void Apply();
    // Drops the measured standards (the error terms stay) and closes.
    void Cancel();

    // The correction type Apply computes from the flags of port 0: 4, 2, 3
    // or 0 for none.
    static int ApplyType(const TCalibr &calibr);

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
