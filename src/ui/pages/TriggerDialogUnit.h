// The trigger page: the sweep's trigger mode and source, each chosen in
// its pick list, and on models with trigger connectors the doors to the
// trigger input and output pages. Opened modeless from the "Trigger" soft
// key; it keeps nothing of its own.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TTriggerFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TTriggerFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnTriggerMouseDown();
    void pnTriggerSourceMouseDown();
    void btExtTriggerInMouseDown();
    void btExtTriggerOutMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnTrigger, *pnTriggerValue;
    TPanel *pnTriggerSource, *pnTriggerSourceValue;
    TLbButton *btExtTriggerIn, *btExtTriggerOut, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    // Opens a sub-page modally with the page hidden meanwhile; refresh
    // re-reads the values afterwards.
    template <class TPage> void OpenSubPage(bool refresh);
};
