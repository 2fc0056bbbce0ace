/*
 * Sets up the bandwidth search of the current trace: on or off, band-pass or notch, the reference
 * point and the level. The settings are held by the marker list from PageMarkers, and the handlers
 * write there and then call UpdateValues to show the result. The trace is needed only for display,
 * as it supplies the unit of the level. The marker list is fetched anew by each handler and never
 * stored in the page.
 */
#include "BandwidthSearchUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkerPageSupport.h"
#include "MarkersUnit.h"
#include "Measurement.h"
#include "Numbers.h"
#include "PageSupport.h"
#include "Panel.h"
#include "SearchRefListUnit.h"
#include "ViewPropertiesDM.h"

TBandwidthSearchFrm::TBandwidthSearchFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("BandwidthSearchFrm"));
    MakeValuePair(this, pnBandwidthSearch, pnBandwidthSearchValue,
                  QStringLiteral("pnBandwidthSearch"), QStringLiteral("pnBandwidthSearchValue"),
                  QString(), QString(), [this] { pnMouseDown(0); });
    // The number passed to pnMouseDown picks the action: 0 switches the search, 1 swaps the type
    // and 2 opens the reference list. The level has its own handler because it needs the keypad.
    // The empty captions are filled by TranslateTexts and UpdateValues.
    MakeValuePair(this, pnTypeSearch, pnTypeSearchValue, QStringLiteral("pnTypeSearch"),
                  QStringLiteral("pnTypeSearchValue"), QString(), QString(),
                  [this] { pnMouseDown(1); });
    MakeValuePair(this, pnSearchRefTo, pnSearchRefToValue, QStringLiteral("pnSearchRefTo"),
                  QStringLiteral("pnSearchRefToValue"), QString(), QString(),
                  [this] { pnMouseDown(2); });
    MakeValuePair(this, pnBandwidth, pnBandwidthValue, QStringLiteral("pnBandwidth"),
                  QStringLiteral("pnBandwidthValue"), QString(), QString(),
                  [this] { pnExtMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });

    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TBandwidthSearchFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Bandwidth Search")));
    const std::pair<TPanel *, const char *> labels[] = {{pnBandwidthSearch, "Bandwidth Search"},
                                                        {pnTypeSearch, "Type Search"},
                                                        {pnSearchRefTo, "Search Ref To"},
                                                        {pnBandwidth, "Bandwidth Value"}};
    for (const auto &[panel, text] : labels)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TBandwidthSearchFrm::UpdateValues()
{
    const TMarkerList *markers = PageMarkers();
    const TMeasurement *trace = PageTrace();
    // Both are required, since the level cannot be written without the unit of the trace. If
    // either is missing all four values are blanked, so nothing from an earlier trace stays on the
    // page.
    if (markers && trace) {
        pnBandwidthSearchValue->SetCaption(OnOffText(markers->BandwidthSearch));
        // The trailing blanks are part of the text handed to Translate; trimming them would change
        // the text that is looked up.
        static const char *const Types[] = {"BandPass ", "Notch "};
        const int type = markers->BandwidthType;
        // Type 0 shows the band-pass text and 1 the notch text; another value leaves just the
        // leading blank, so the table is never indexed out of bounds.
        pnTypeSearchValue->SetCaption(
            QLatin1Char(' ') +
            (type == 0 || type == 1 ? Translate(QLatin1String(Types[type])) : QString()));
        static const char *const Refs[] = {"Maximum", "Marker", "Minimum"};
        // Reference 0 is the maximum, 1 the marker and 2 the minimum, in the order of Refs.
        const int ref = markers->BandwidthRef;
        pnSearchRefToValue->SetCaption(QLatin1Char(' ') + (ref >= 0 && ref <= 2
                                                               ? Translate(QLatin1String(Refs[ref]))
                                                               : QString()));
        // Uses 8 digits when the view properties are not available.
        const int digits = ViewProperties ? ViewProperties->ArgumentDigits : 8;
        pnBandwidthValue->SetCaption(QLatin1Char(' ') + FormatDigits(digits,
                                                                     trace->GetResponseUnit(),
                                                                     markers->BandwidthValue));
    } else {
        for (TPanel *p :
             {pnBandwidthSearchValue, pnTypeSearchValue, pnSearchRefToValue, pnBandwidthValue})
            p->SetCaption(QString());
    }
    TBaseForm::UpdateValues();
}

void TBandwidthSearchFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int w = SizePage(*this, 6);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnBandwidthSearch, pnBandwidthSearchValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnTypeSearch, pnTypeSearchValue, PageCell(w, 3));
    LayoutLabelValuePanels(pnSearchRefTo, pnSearchRefToValue, PageCell(w, 4));
    LayoutLabelValuePanels(pnBandwidth, pnBandwidthValue, PageCell(w, 5));
    btOk->setGeometry(PageCell(w, 6).ToQRect());
}

// Handles the three rows that need no number entry. Without a marker list nothing happens, not
// even a refresh; otherwise the page is refreshed after each action, including a return from the
// reference list.
void TBandwidthSearchFrm::pnMouseDown(int which)
{
    TMarkerList *markers = PageMarkers();
    if (!markers)
        return;
    switch (which) {
    case 0:
        markers->SetBandwidthSearch(!markers->BandwidthSearch);
        break;
    case 1:
        // Swaps between the two types. Every non-zero value goes to 0, so an unexpected type of 5
        // becomes 0 on the first press and 1 on the next.
        markers->SetBandwidthType(markers->BandwidthType != 0 ? 0 : 1);
        break;
    default:
        RunSubDialog(*this, new TSearchRefListFrm(MainFrm), false);
        break;
    }
    UpdateValues();
}

void TBandwidthSearchFrm::pnExtMouseDown()
{
    // Keeps the keypad from opening when there is no marker list to receive the value.
    if (!PageMarkers())
        return;
    RunPageKeypad(
        *this, QStringLiteral("Bandwidth Value"), 0, 5,
        [this](double v) {
            // The marker list is looked up again when the value arrives, not captured beforehand,
            // so no pointer is held while the keypad is open. If the list has gone, the entry is
            // dropped.
            if (TMarkerList *markers = PageMarkers())
                markers->SetBandwidthValue(v);
            UpdateValues();
        },
        [] {
            const TMarkerList *markers = PageMarkers();
            // Start value for the keypad, with 0.0 in place of a missing list.
            return markers ? markers->BandwidthValue : 0.0;
        });
    UpdateValues();
}

void TBandwidthSearchFrm::FormKeyDown(int &key, TShiftState)
{
    // Keys that IsOkKey accepts take the same path as a press on the Ok button.
    if (IsOkKey(key))
        btOkMouseDown();
}
