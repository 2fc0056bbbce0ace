// What the peak and target search pages share: a number row and a choice
// row on the active marker, a column of search buttons that each run one
// search function at once, and Ok. Without an active marker the rows are
// empty and the presses do nothing.

#pragma once

#include "BaseFormUnit.h"

#include <vector>

class TMarker;
class TPickListFrm;

class TSearchFuncPage : public TBaseForm
{
    Q_OBJECT
public:
    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnValueMouseDown();
    void pnChoiceMouseDown();
    // Runs search function search on the active marker.
    void RunSearch(int search);
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *ValueLabel, *ValuePanel, *ChoiceLabel, *ChoicePanel;
    std::vector<TLbButton *> SearchButtons;
    TLbButton *btOk;

protected:
    struct TButton {
        const char *Name, *Caption;
        int Search;
    };
    struct TLayout {
        const char *Title;
        const char *ValueName, *ValueCaption;
        const char *ChoiceName, *ChoiceCaption;
        std::vector<TButton> Buttons;
    };
    TSearchFuncPage(QWidget *owner, TLayout layout);

    virtual double Value(const TMarker &m) const = 0;
    virtual void SetValue(TMarker &m, double v) const = 0;
    virtual int Choice(const TMarker &m) const = 0;
    virtual TPickListFrm *CreateChoiceList() const = 0;

    void FormKeyDown(int &key, TShiftState shift) override;

private:
    TLayout FLayout;
};

// "Positive", "Negative" or "Both" for 0..2 (translated), else empty.
QString PolarityText(int polarity);
