/*
 * Shows and sets the RF filter statistics switch and the four markers that bound the two bands.
 * The edges are handled by index: the Edges table holds a getter and a setter for each, and the
 * constructor, UpdateValues and the click handler all use the same numbers 0 to 3. The marker list
 * is fetched anew through PageMarkers on each refresh and on a click of the switch, so the page
 * holds no pointer to it. When there is none, the values are blank and the switch does nothing.
 */
#include "RFFilterStatUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "PageSupport.h"
#include "Panel.h"

namespace
{

// Plain function pointers are enough because the lambdas in the table capture nothing. They let
// one handler and one loop serve all four edges.
struct TEdge {
    int (*Get)(const TMarkerList &);
    void (*Set)(TMarkerList &, int);
};

// The order is a contract: the panel rows and names in the constructor and the values in
// UpdateValues follow it, and pnMarkerMouseDown takes an index into it. Moving an entry here alone
// would show or set the wrong marker.
const TEdge Edges[] = {
    {[](const TMarkerList &l) { return l.PassbandStart; },
     [](TMarkerList &l, int n) { l.SetPassbandStart(n); }},
    {[](const TMarkerList &l) { return l.PassbandStop; },
     [](TMarkerList &l, int n) { l.SetPassbandStop(n); }},
    {[](const TMarkerList &l) { return l.StopbandStart; },
     [](TMarkerList &l, int n) { l.SetStopbandStart(n); }},
    {[](const TMarkerList &l) { return l.StopbandStop; },
     [](TMarkerList &l, int n) { l.SetStopbandStop(n); }},
};

} // namespace

TRFFilterStatFrm::TRFFilterStatFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("RFFilterStatFrm"));
    MakeValuePair(this, pnRFFiltesStats, pnRFFiltesStatsValue, QStringLiteral("pnRFFiltesStats"),
                  QStringLiteral("pnRFFiltesStatsValue"), QStringLiteral(" RF Filters Stats"),
                  QString(), [this] { pnMouseDown(); });
    // Holds the addresses of the members, because the panels are not made yet and MakeValuePair
    // has to fill the members in.
    TPanel **const rows[][2] = {{&pnPassbandStart, &pnPassbandStartValue},
                                {&pnPassbandStop, &pnPassbandStopValue},
                                {&pnStopbandStart, &pnStopbandStartValue},
                                {&pnStopbandStop, &pnStopbandStopValue}};
    const char *const names[] = {"pnPassbandStart", "pnPassbandStop", "pnStopbandStart",
                                 "pnStopbandStop"};
    // The value panel's object name is the label's name with "Value" added, such as
    // pnPassbandStartValue. The handler copies i, so each row keeps its own index. The labels stay
    // empty until TranslateTexts.
    for (int i = 0; i < 4; ++i) {
        const QString name = QLatin1String(names[i]);
        MakeValuePair(this, *rows[i][0], *rows[i][1], name, name + QStringLiteral("Value"),
                      QString(), QString(), [this, i] { pnMarkerMouseDown(i); });
    }
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TRFFilterStatFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("RF Filter Stats")));
    const std::pair<TPanel *, const char *> labels[] = {{pnRFFiltesStats, "RF Filter Stats"},
                                                        {pnPassbandStart, "Passband Start"},
                                                        {pnPassbandStop, "Passband Stop"},
                                                        {pnStopbandStart, "Stopband Start"},
                                                        {pnStopbandStop, "Stopband Stop"}};
    // Each label gets a leading blank as a margin to the panel's edge.
    for (const auto &[panel, text] : labels)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TRFFilterStatFrm::UpdateValues()
{
    const TMarkerList *markers = PageMarkers();
    // The switch has no separate state on this page; it shows whether the list reports its pass
    // band as valid.
    pnRFFiltesStatsValue->SetCaption(markers ? OnOffText(markers->IsPassbandValid()) : QString());
    TPanel *const values[] = {pnPassbandStartValue, pnPassbandStopValue, pnStopbandStartValue,
                              pnStopbandStopValue};
    // values has to list the panels in the order of Edges, since i picks from both.
    for (int i = 0; i < 4; ++i)
        values[i]->SetCaption(markers ? MarkerNumberText(Edges[i].Get(*markers)) : QString());
    TBaseForm::UpdateValues();
}

void TRFFilterStatFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // Seven rows: the title, the switch, the four edges and the Ok button.
    const int w = SizePage(*this, 7);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnRFFiltesStats, pnRFFiltesStatsValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnPassbandStart, pnPassbandStartValue, PageCell(w, 3));
    LayoutLabelValuePanels(pnPassbandStop, pnPassbandStopValue, PageCell(w, 4));
    LayoutLabelValuePanels(pnStopbandStart, pnStopbandStartValue, PageCell(w, 5));
    LayoutLabelValuePanels(pnStopbandStop, pnStopbandStopValue, PageCell(w, 6));
    btOk->setGeometry(PageCell(w, 7).ToQRect());
}

void TRFFilterStatFrm::pnMouseDown()
{
    // Asks for the opposite of what the switch shows, as both use IsPassbandValid. The refresh
    // below then displays what the list reports, whether or not it followed the request.
    if (TMarkerList *markers = PageMarkers())
        markers->SetRFFilterStats(!markers->IsPassbandValid());
    UpdateValues();
}

void TRFFilterStatFrm::pnMarkerMouseDown(int which)
{
    // The handler is public and which indexes a table of four entries, so a number outside 0 to 3
    // is ignored instead of reading past it. The chosen getter and setter go to the shared marker
    // number list, which needs nothing else to know the edge.
    if (which >= 0 && which < 4)
        RunMarkerNumList(*this, Edges[which].Get, Edges[which].Set);
}

void TRFFilterStatFrm::FormKeyDown(int &key, TShiftState)
{
    // An Ok key does the same as a click on the Ok button; other keys are left alone here.
    if (IsOkKey(key))
        btOkMouseDown();
}
