// The "Recall Touchstone" page: a Touchstone file into the active trace's
// memory, into the memory of every trace of the active channel, or into
// the active channel's measured S-parameters.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TRecallTouchstoneFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TRecallTouchstoneFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnTypeMouseDown();
    void pnRecallToMouseDown();
    void btRecallTouchstoneMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnType, *pnTypeValue;
    TPanel *pnRecallTo, *pnRecallToValue;
    TLbButton *btRecallTouchstone, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
