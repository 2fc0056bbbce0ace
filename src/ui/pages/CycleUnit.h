// The cycle-time page: whether the status bar shows the measured sweep
// cycle time, whether that is the running mean or the maximum, and a
// restart of the statistics.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TCycleFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TCycleFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnCycleTimeMouseDown();
    void pnMethodMouseDown();
    void btRestartMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnCycleTime, *pnCycleTimeValue;
    TPanel *pnMethod, *pnMethodValue;
    TLbButton *btRestart, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
