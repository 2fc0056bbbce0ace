/*
 * Builds a page of four label and value rows over the active trace's markers, two of which flip a
 * flag while the other two choose a marker number. The marker list is looked up afresh through
 * PageMarkers for the captions and for the switch rows, so the page holds no copy of the settings.
 * A press on a switch row changes the list first and then rereads the captions from it. When there
 * is no list, the captions are empty and the switch rows change nothing.
 */
#include "MarkerStatisticsUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "PageSupport.h"
#include "Panel.h"

// The rows and the button must exist before the three calls at the end, because those go through
// every panel pointer, and the pointers have no value until they are made here.
TMarkerStatisticsFrm::TMarkerStatisticsFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("MarkerStatisticsFrm"));
    MakeValuePair(this, pnStatistics, pnStatisticValue, QStringLiteral("pnStatistics"),
                  QStringLiteral("pnStatisticValue"), QString(), QString(),
                  [this] { pnMouseDown(0); });
    MakeValuePair(this, pnStatisticRange, pnStatisticRangeValue, QStringLiteral("pnStatisticRange"),
                  QStringLiteral("pnStatisticRangeValue"), QString(), QString(),
                  [this] { pnMouseDown(1); });
    MakeValuePair(this, pnStatisticStart, pnStatisticStartValue, QStringLiteral("pnStatisticStart"),
                  QStringLiteral("pnStatisticStartValue"), QString(), QString(),
                  [this] { pnMarkerMouseDown(0); });
    MakeValuePair(this, pnStatisticStop, pnStatisticStopValue, QStringLiteral("pnStatisticStop"),
                  QStringLiteral("pnStatisticStopValue"), QString(), QString(),
                  [this] { pnMarkerMouseDown(1); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TMarkerStatisticsFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Statistics")));
    const std::pair<TPanel *, const char *> labels[] = {{pnStatistics, "Statistics"},
                                                        {pnStatisticRange, "Statistic Range"},
                                                        {pnStatisticStart, "Statistic Start"},
                                                        {pnStatisticStop, "Statistic Stop"}};
    for (const auto &[panel, text] : labels)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TMarkerStatisticsFrm::UpdateValues()
{
    const TMarkerList *markers = PageMarkers();
    // A missing list gives empty captions rather than OFF or a marker number, so the rows do not
    // claim a setting that does not exist.
    pnStatisticValue->SetCaption(markers ? OnOffText(markers->Statistics) : QString());
    pnStatisticRangeValue->SetCaption(markers ? OnOffText(markers->StatRange) : QString());
    pnStatisticStartValue->SetCaption(markers ? MarkerNumberText(markers->StatStart) : QString());
    pnStatisticStopValue->SetCaption(markers ? MarkerNumberText(markers->StatStop) : QString());
    TBaseForm::UpdateValues();
}

void TMarkerStatisticsFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Six rows: the title, the four value pairs and Ok. A new row needs this count raised and the
    // rows below it moved down.
    const int w = SizePage(*this, 6);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnStatistics, pnStatisticValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnStatisticRange, pnStatisticRangeValue, PageCell(w, 3));
    LayoutLabelValuePanels(pnStatisticStart, pnStatisticStartValue, PageCell(w, 4));
    LayoutLabelValuePanels(pnStatisticStop, pnStatisticStopValue, PageCell(w, 5));
    btOk->setGeometry(PageCell(w, 6).ToQRect());
}

// Zero flips the statistics switch and any other value flips the range switch. The new state is
// the opposite of what the list holds now, not of what the caption shows.
void TMarkerStatisticsFrm::pnMouseDown(int which)
{
    if (TMarkerList *markers = PageMarkers()) {
        if (which == 0)
            markers->SetStatistics(!markers->Statistics);
        else
            markers->SetStatRange(!markers->StatRange);
    }
    UpdateValues();
}

void TMarkerStatisticsFrm::pnMarkerMouseDown(int which)
{
    // The getter and the setter capture nothing and work on the list handed to them, so they hold
    // no pointer from the time of the press.
    if (which == 0)
        RunMarkerNumList(
            *this, [](const TMarkerList &l) { return l.StatStart; },
            [](TMarkerList &l, int n) { l.SetStatStart(n); });
    else
        RunMarkerNumList(
            *this, [](const TMarkerList &l) { return l.StatStop; },
            [](TMarkerList &l, int n) { l.SetStatStop(n); });
}

void TMarkerStatisticsFrm::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
