// What the limit and ripple test pages share: switch rows on the active
// trace, the rows a page adds, the button to its table editor and Ok.

#pragma once

#include "BaseFormUnit.h"

#include <functional>
#include <vector>

class TMeasurement;

class TLineTestPage : public TBaseForm
{
    Q_OBJECT
public:
    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // Switch row which (0..) pressed.
    void pnSwitchMouseDown(int which);
    void btEditMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    std::vector<TPanel *> Labels, Values;
    TLbButton *btEdit, *btOk;

protected:
    struct TSwitch {
        const char *Name, *Caption;
        bool TMeasurement::*Value;
        void (TMeasurement::*Set)(bool);
    };
    TLineTestPage(QWidget *owner, const char *title, const char *edit,
                  std::vector<TSwitch> switches);
    // Rows after the switches, with their own labels and values.
    void AddRow(const char *name, const char *caption, std::function<void()> press);
    virtual QString RowValue(int /*row*/) const { return {}; }
    virtual TBaseForm *CreateEditor() = 0;

    void FormKeyDown(int &key, TShiftState shift) override;

private:
    const char *FTitle, *FEdit;
    std::vector<TSwitch> FSwitches;
    std::vector<const char *> FCaptions;
};
