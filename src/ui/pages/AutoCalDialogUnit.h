// Calibrates port 1 of the active channel (or, opened from the system
// calibration, the system calibration) with the connected calibration
// module; shows and changes the module's characterization set,
// orientation and thermal compensation, and offers the auto-orientation,
// the characterization information, the confidence check and the erasing
// of user characterizations. Closes with Cancel as soon as the module is
// gone.

#pragma once

#include "BaseFormUnit.h"

#include <cstdint>

class TAutoCalFrm : public TBaseForm
{
    Q_OBJECT
public:
    TAutoCalFrm(QWidget *owner, bool systemCalibration);

    void ArrangeControls() override;
    void UpdateValues() override;
    void TranslateTexts() override;

    TPanel *pnCalModule, *pnCalModuleValue;
    TPanel *pnCharacterization, *pnCharacterizationValue;
    TPanel *pnOrientation, *pnOrientationValue;
    TLbButton *btAutoOrientation;
    TPanel *pnTermocompensation, *pnTermocompensationValue;
    TPanel *pnSwitchState, *pnSwitchStateValue;
    TLbButton *btCharInfo, *btConfidence, *btEraseChar, *btEraseAllUserChar;
    TLbButton *btCancel, *btAutoCal;

    bool SystemCalibration() const { return FSystemCalibration != 0; }

    void btAutoCalMouseDown();
    void btCancelMouseDown();
    void pnOrientationMouseDown();
    void btAutoOrientationMouseDown();
    void pnCharacterizationMouseDown();
    void pnTermocompensationMouseDown();
    void pnSwitchStateMouseDown() {}
    void btCharInfoMouseDown();
    void btConfidenceMouseDown();
    void btEraseCharMouseDown();
    void btEraseAllUserCharMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
    void showEvent(QShowEvent *event) override;

private:
    std::uint8_t FSystemCalibration = 0;
};
