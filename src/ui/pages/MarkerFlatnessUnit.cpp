/*
 * Shows the flatness switch and the two bounding marker numbers of the active marker list, and
 * changes them on a press. The page keeps no copy of these values: each press fetches the list
 * afresh through PageMarkers, changes it through its setters and reads it back with UpdateValues.
 * The marker numbers are picked in the list run by RunMarkerNumList.
 */
#include "MarkerFlatnessUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "PageSupport.h"
#include "Panel.h"

TMarkerFlatnessFrm::TMarkerFlatnessFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("MarkerFlatnessFrm"));
    MakeValuePair(this, pnFlatness, pnFlatnessValue, QStringLiteral("pnFlatness"),
                  QStringLiteral("pnFlatnessValue"), QString(), QString(),
                  [this] { pnMouseDown(); });
    MakeValuePair(this, pnFlatnessStart, pnFlatnessStartValue, QStringLiteral("pnFlatnessStart"),
                  QStringLiteral("pnFlatnessStartValue"), QString(), QString(),
                  [this] { pnMarkerMouseDown(0); });
    MakeValuePair(this, pnFlatnessStop, pnFlatnessStopValue, QStringLiteral("pnFlatnessStop"),
                  QStringLiteral("pnFlatnessStopValue"), QString(), QString(),
                  [this] { pnMarkerMouseDown(1); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    // The panels and the button are created with empty captions, so they must all exist before
    // these calls fill in texts, values and positions.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TMarkerFlatnessFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Flatness")));
    const std::pair<TPanel *, const char *> labels[] = {{pnFlatness, "Flatness"},
                                                        {pnFlatnessStart, "Flatness Start"},
                                                        {pnFlatnessStop, "Flatness Stop"}};
    for (const auto &[panel, text] : labels)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

// Without an active marker list the values stay blank, because a default number 0 would read as
// Marker 1.
void TMarkerFlatnessFrm::UpdateValues()
{
    const TMarkerList *markers = PageMarkers();
    pnFlatnessValue->SetCaption(markers ? OnOffText(markers->Flatness) : QString());
    pnFlatnessStartValue->SetCaption(markers ? MarkerNumberText(markers->FlatnessStart)
                                             : QString());
    pnFlatnessStopValue->SetCaption(markers ? MarkerNumberText(markers->FlatnessStop) : QString());
    TBaseForm::UpdateValues();
}

void TMarkerFlatnessFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Five rows: the title, three label and value pairs, and the Ok button.
    const int w = SizePage(*this, 5);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnFlatness, pnFlatnessValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnFlatnessStart, pnFlatnessStartValue, PageCell(w, 3));
    LayoutLabelValuePanels(pnFlatnessStop, pnFlatnessStopValue, PageCell(w, 4));
    btOk->setGeometry(PageCell(w, 5).ToQRect());
}

// Toggles from the value the list holds now, not from the caption, which may be out of date.
void TMarkerFlatnessFrm::pnMouseDown()
{
    if (TMarkerList *markers = PageMarkers())
        markers->SetFlatness(!markers->Flatness);
    UpdateValues();
}

// Any value of which other than 0 selects the stop marker. The lambdas must not capture anything,
// as RunMarkerNumList takes plain function pointers.
void TMarkerFlatnessFrm::pnMarkerMouseDown(int which)
{
    if (which == 0)
        RunMarkerNumList(
            *this, [](const TMarkerList &l) { return l.FlatnessStart; },
            [](TMarkerList &l, int n) { l.SetFlatnessStart(n); });
    else
        RunMarkerNumList(
            *this, [](const TMarkerList &l) { return l.FlatnessStop; },
            [](TMarkerList &l, int n) { l.SetFlatnessStop(n); });
}

void TMarkerFlatnessFrm::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
