/*
 * Sets up the shared search page for targets, with buttons that start search functions 6 to 8. The
 * base class does the display, keypad and button work, while the overrides here tie its value row
 * to TargetValue and its choice row to TargetTrans.
 */
#include "SearchTargetUnit.h"

#include "Main.h"
#include "MarkersUnit.h"
#include "TargetTransitionUnit.h"

TSearchTargetFrm::TSearchTargetFrm(QWidget *owner)
    : TSearchFuncPage(owner, {"Search Target",
                              "pnTargetValue",
                              "Target Value",
                              "pnTargetTrans",
                              "Target Transition",
                              {{"btSearchTarget", "Search Target", 6},
                               {"btTargetLeft", "Target Left", 7},
                               {"btTargetRight", "Target Right", 8}}})
{
    setObjectName(QStringLiteral("SearchTargetFrm"));
    pnTargetValue = ValueLabel;
    pnTargetValueValue = ValuePanel;
    pnTargetTrans = ChoiceLabel;
    pnTargetTransValue = ChoicePanel;
    // The indices match the order of the three buttons in the layout above.
    btSearchTarget = SearchButtons[0];
    btTargetLeft = SearchButtons[1];
    btTargetRight = SearchButtons[2];
    // These wait until the base constructor is done, since UpdateValues calls the Value and Choice
    // overridden here.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

double TSearchTargetFrm::Value(const TMarker &m) const
{
    return m.TargetValue;
}

void TSearchTargetFrm::SetValue(TMarker &m, double v) const
{
    m.SetTargetValue(v);
}

int TSearchTargetFrm::Choice(const TMarker &m) const
{
    return m.TargetTrans;
}

TPickListFrm *TSearchTargetFrm::CreateChoiceList() const
{
    return new TTargetTransitionFrm(MainFrm);
}
