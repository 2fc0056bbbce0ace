// The "State" page: autosave at exit, the save type, and saving and
// recalling state files.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TSaveStateFrm : public TBaseForm
{
    Q_OBJECT
public:
    // The state files' kind in the file-kind table.
    static constexpr int StateFileKind = 2;

    explicit TSaveStateFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnAutosaveMouseDown();
    void pnSaveTypeMouseDown();
    void btSaveStateMouseDown();
    void btRecallStateMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnAutosave, *pnAutosaveValue;
    TPanel *pnSaveType, *pnSaveTypeValue;
    TLbButton *btSaveState, *btRecallState, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
