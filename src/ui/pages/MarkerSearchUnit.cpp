/*
 * Shows and sets how the active marker searches: the search type, tracking, and a range with its
 * start and stop. Run hands a search to the marker and starts it at once, while the peak and
 * target searches open pages of their own through OpenPage. The handlers fetch the marker through
 * PageMarker when they need it, change nothing if there is none, and refresh the page from the
 * marker after a change.
 */
#include "MarkerSearchUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "Measurement.h"
#include "PageSupport.h"
#include "Panel.h"
#include "SearchPeakUnit.h"
#include "SearchTargetUnit.h"
#include "ViewPropertiesDM.h"

TMarkerSearchFrm::TMarkerSearchFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("MarkerSearchFrm"));
    // Takes the handler as std::function, not as a member pointer, so that a pair can also be made
    // with no handler at all.
    auto pair = [this](TPanel *&label, TPanel *&value, const char *name,
                       std::function<void()> press) {
        const QString n = QLatin1String(name);
        MakeValuePair(this, label, value, n, n + QStringLiteral("Value"), QString(), QString(),
                      std::move(press));
    };
    // The empty handler makes this pair display only; the type is chosen through the search
    // buttons below.
    pair(pnSearchType, pnSearchTypeValue, "pnSearchType", {});
    pair(pnTracking, pnTrackingValue, "pnTracking", [this] { pnTrackingMouseDown(); });
    pair(pnSearchRange, pnSearchRangeValue, "pnSearchRange", [this] { pnSearchRangeMouseDown(); });
    pair(pnSearchStart, pnSearchStartValue, "pnSearchStart", [this] { pnSearchStartMouseDown(); });
    pair(pnSearchStop, pnSearchStopValue, "pnSearchStop", [this] { pnSearchStopMouseDown(); });
    btSearchMax = MakePageButton(this, QStringLiteral("btSearchMax"), QString(),
                                 [this] { btSearchMaxMouseDown(); });
    btSearchMin = MakePageButton(this, QStringLiteral("btSearchMin"), QString(),
                                 [this] { btSearchMinMouseDown(); });
    btSearchReak = MakePageButton(this, QStringLiteral("btSearchReak"), QString(),
                                  [this] { btSearchReakMouseDown(); });
    btSearchTarget = MakePageButton(this, QStringLiteral("btSearchTarget"), QString(),
                                    [this] { btSearchTargetMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TMarkerSearchFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Marker Search")));
    const std::pair<TPanel *, const char *> labels[] = {{pnSearchType, "Search Type"},
                                                        {pnTracking, "Tracking"},
                                                        {pnSearchRange, "Search Range"},
                                                        {pnSearchStart, "Search Start"},
                                                        {pnSearchStop, "Search Stop"}};
    for (const auto &[panel, text] : labels)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    const std::pair<TLbButton *, const char *> buttons[] = {{btSearchMax, "Search Max"},
                                                            {btSearchMin, "Search Min"},
                                                            {btSearchReak, "Search Peak"},
                                                            {btSearchTarget, "Search Target"},
                                                            {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
}

void TMarkerSearchFrm::UpdateValues()
{
    const TMarker *m = PageMarker();
    const TMeasurement *trace = PageTrace();
    // The position in this table is the MarkerSearch number, so the order must not change: 0 is
    // Maximum, 6 is Target and 8 is Target Right.
    static const char *const Types[] = {"Maximum",  "Minimum",     "Near Peak",
                                        "Max Peak", "Peak Left",   "Peak Right",
                                        "Target",   "Target Left", "Target Right"};
    QString type;
    // With no marker, or a number outside 0 to 8, the text stays empty and the table is not read.
    if (m && m->MarkerSearch >= 0 && m->MarkerSearch < int(std::size(Types)))
        type = QLatin1Char(' ') + Translate(QLatin1String(Types[m->MarkerSearch]));
    pnSearchTypeValue->SetCaption(type);
    pnTrackingValue->SetCaption(m ? OnOffText(m->Tracking) : QString());
    pnSearchRangeValue->SetCaption(m ? OnOffText(m->SearchRangeOn) : QString());
    // Eight digits are used while there are no view properties to ask.
    const int digits = ViewProperties ? ViewProperties->ArgumentDigits : 8;
    // Needs the marker for the value and the trace for its format. If either is missing the text
    // is empty, so the 0 passed below in place of a missing marker is never shown.
    auto stimulus = [&](double x) {
        return m && trace ? QLatin1Char(' ') + trace->FormatStimulusText(digits, x) : QString();
    };
    pnSearchStartValue->SetCaption(stimulus(m ? m->SearchStart : 0));
    pnSearchStopValue->SetCaption(stimulus(m ? m->SearchStop : 0));
    TBaseForm::UpdateValues();
}

void TMarkerSearchFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int w = SizePage(*this, 9);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    const std::pair<TPanel *, TPanel *> rows[] = {{pnSearchType, pnSearchTypeValue},
                                                  {pnTracking, pnTrackingValue},
                                                  {pnSearchRange, pnSearchRangeValue},
                                                  {pnSearchStart, pnSearchStartValue},
                                                  {pnSearchStop, pnSearchStopValue}};
    // The five pairs take rows 2 to 6, so the search buttons start at row 7, two to a row, and Ok
    // takes row 9, the last one SizePage allowed for.
    int r = 2;
    for (const auto &[label, value] : rows)
        LayoutLabelValuePanels(label, value, PageCell(w, r++));
    btSearchMax->setGeometry(PageCell(w, 7, 1, 2).ToQRect());
    btSearchMin->setGeometry(PageCell(w, 7, 2, 2).ToQRect());
    btSearchReak->setGeometry(PageCell(w, 8, 1, 2).ToQRect());
    btSearchTarget->setGeometry(PageCell(w, 8, 2, 2).ToQRect());
    btOk->setGeometry(PageCell(w, 9).ToQRect());
}

// Toggles from the marker's present state, not from the caption, which may be out of date.
void TMarkerSearchFrm::pnTrackingMouseDown()
{
    if (TMarker *m = PageMarker())
        m->SetTracking(!m->Tracking);
    UpdateValues();
}

void TMarkerSearchFrm::pnSearchRangeMouseDown()
{
    if (TMarker *m = PageMarker())
        m->SetSearchRangeOn(!m->SearchRangeOn);
    UpdateValues();
}

// Serves both ends of the search range. The flag stop picks the title, the setter and the getter
// together, so the keypad shows and changes the same limit.
void TMarkerSearchFrm::KeypadMouseDown(bool stop)
{
    if (!PageMarker())
        return;
    RunPageKeypad(
        *this, stop ? QStringLiteral("Search Stop") : QStringLiteral("Search Start"), 0, 5,
        [this, stop](double v) {
            // The marker is looked up again when the value arrives, because the active marker may
            // have changed or gone since the keypad opened.
            if (TMarker *m = PageMarker())
                stop ? m->SetSearchStop(v) : m->SetSearchStart(v);
            UpdateValues();
        },
        [stop] {
            // Reads the limit from the marker that is active at the time of the call, or gives 0
            // if there is none.
            const TMarker *m = PageMarker();
            return m ? (stop ? m->SearchStop : m->SearchStart) : 0.0;
        });
    UpdateValues();
}

// The search runs before the refresh, so the page shows the state the marker has after it.
void TMarkerSearchFrm::Run(int search)
{
    if (TMarker *m = PageMarker())
        m->SetSearchAndRun(search);
    UpdateValues();
}

void TMarkerSearchFrm::btSearchReakMouseDown()
{
    // The return type is spelled out because OpenPage takes a pointer to a function returning
    // TBaseForm; without it the lambda would return the derived type and not convert.
    OpenPage([]() -> TBaseForm * { return new TSearchPeakFrm(MainFrm); });
}

void TMarkerSearchFrm::btSearchTargetMouseDown()
{
    OpenPage([]() -> TBaseForm * { return new TSearchTargetFrm(MainFrm); });
}

// Takes a function that makes the page instead of a finished page, so that nothing is created when
// there is no active marker.
void TMarkerSearchFrm::OpenPage(TBaseForm *(*make)())
{
    if (!PageMarker())
        return;
    RunSubDialog(*this, make(), true);
    UpdateValues();
}

void TMarkerSearchFrm::FormKeyDown(int &key, TShiftState)
{
    // IsOkKey clears the key on a match, so Cancel, Enter and Escape are used up here; other keys
    // are left as they are.
    if (IsOkKey(key))
        btOkMouseDown();
}
