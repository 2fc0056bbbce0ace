// The plug-in launcher: seven buttons for the first seven plug-ins ("..."
// where there is none), the way into the label editor, and Ok. A press
// starts the plug-in and leaves the launcher open.

#pragma once

#include "BaseFormUnit.h"

class TPluginsFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TPluginsFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TLbButton *bt[7];
    TLbButton *btEditLabels;
    TLbButton *btOk;

    void btMouseDown(QObject *sender);
    void btEditLabelsMouseDown();
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
