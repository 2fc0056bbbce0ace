/*
 * Sets up the shared search page for peaks, with buttons that start search functions 2 to 5. The
 * base class handles display, keypad and presses, and the overrides here only connect its value
 * row to PeakExcursion and its choice row to PeakPolarity.
 */
#include "SearchPeakUnit.h"

#include "Main.h"
#include "MarkersUnit.h"
#include "PeakPolarityListUnit.h"

TSearchPeakFrm::TSearchPeakFrm(QWidget *owner)
    : TSearchFuncPage(owner, {"Search Peak",
                              "pnPeakExcursion",
                              "Peak Excursion",
                              "pnPeakPolarity",
                              "Peak Polarity",
                              {{"btSearchPeak", "Search Peak", 2},
                               {"btMaxPeak", "Max Peak", 3},
                               {"btPeakLeft", "Peak Left", 4},
                               {"btPeakRight", "Peak Right", 5}}})
{
    setObjectName(QStringLiteral("SearchPeakFrm"));
    pnPeakExcursion = ValueLabel;
    pnPeakExcursionValue = ValuePanel;
    pnPeakPolarity = ChoiceLabel;
    pnPeakPolarityValue = ChoicePanel;
    // The indices follow the button order in the layout above, so reordering that list means
    // changing these too.
    btSearchPeak = SearchButtons[0];
    btMaxPeak = SearchButtons[1];
    btPeakLeft = SearchButtons[2];
    btPeakRight = SearchButtons[3];
    // Called here because UpdateValues needs this class's Value and Choice.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

double TSearchPeakFrm::Value(const TMarker &m) const
{
    return m.PeakExcursion;
}

void TSearchPeakFrm::SetValue(TMarker &m, double v) const
{
    m.SetPeakExcursion(v);
}

int TSearchPeakFrm::Choice(const TMarker &m) const
{
    return m.PeakPolarity;
}

TPickListFrm *TSearchPeakFrm::CreateChoiceList() const
{
    return new TPeakPolarityListFrm(MainFrm);
}
