// The "CalKit Converter" dialog: for each class (Open, Short, Load, Thru)
// the sub-class of a PX2ME/PX4ME kit file that the import copies into the
// kit; a press on a sub-class opens the list of its candidates.

#pragma once

#include "BaseFormUnit.h"

class TCalKitConverter;
class TPanel;

class TCalKitConverterFrm : public TBaseForm
{
    Q_OBJECT
public:
    // The result "Ok" closes with; Cancel, Escape and Ctrl+Break give 2.
    static constexpr int ResultYes = 6;

    // The converter is the caller's and outlives the dialog.
    TCalKitConverterFrm(QWidget *owner, TCalKitConverter *converter);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // Opens the candidate list of the class (0 Open .. 3 Thru), unless it
    // has no selected candidate.
    void ClassMouseDown(int cls);
    void btApplyMouseDown();
    void btCancelMouseDown();

    TPanel *pnStd[4];
    TPanel *pnStdValue[4];
    TPanel *pnCls[4];
    TPanel *pnClsValue[4];
    TLbButton *btCancel, *btApply;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    TCalKitConverter *FConverter;
};

// Makes kit loading warn about a foreign file and ask through the dialog
// (owned by owner); null owner removes the hook.
void InstallForeignKitImport(QWidget *owner);
