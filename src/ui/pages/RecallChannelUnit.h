// The "Recall Channel" dialog: each filled channel memory can be loaded
// into the active channel window.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TRecallChannelFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TRecallChannelFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void btStateMouseDown(int slot);
    void btOkMouseDown() { CloseDialog(1); }

    TLbButton *btState[4];
    TPanel *pnState[4];
    TLbButton *btOk;
};
