// The trigger output page: whether the output is driven, its polarity, and
// the moment of the sweep it marks. While the output's connector serves
// another function the output cannot be switched on and reads " [locked]".

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TExternalTriggerOutFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TExternalTriggerOutFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnEnableOutMouseDown();
    void pnPolarityMouseDown();
    void pnPositionMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnEnableOut, *pnEnableOutValue;
    TPanel *pnPolarity, *pnPolarityValue;
    TPanel *pnPosition, *pnPositionValue;
    TLbButton *btOk;
    // The connector that blocks the output, as the conflict check names it.
    QString ConflictConnector;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    bool OutputLocked();
};
