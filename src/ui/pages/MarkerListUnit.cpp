/*
 * Lists the markers of the active trace in a grid of two columns, number and stimulus text, with
 * the reference marker as an extra last row marked R. For ordinary markers the grid row equals the
 * marker index, which lets sgListClick turn a row into the active marker and UpdateValues turn the
 * active marker back into a row. Actions that can change the number of rows end in ListChanged,
 * which arranges the page, refills the grid and places the scroll bar. The page holds no marker
 * data of its own and looks the list up again for each action.
 */
#include "MarkerListUnit.h"

#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkerMathUnit.h"
#include "MarkerPageSupport.h"
#include "MarkerPropertiesUnit.h"
#include "MarkerSearchUnit.h"
#include "MarkersUnit.h"
#include "Measurement.h"
#include "PageLayout.h"
#include "PageSupport.h"
#include "Panel.h"
#include "emiSGrid.h"

#include <algorithm>

TMarkerListFrm::TMarkerListFrm(QWidget *owner) : TBaseForm(owner), FScroll(this, 2, 0, true)
{
    setObjectName(QStringLiteral("MarkerListFrm"));
    btAddMarker = MakePageButton(this, QStringLiteral("btAddMarker"), QString(),
                                 [this] { btAddMarkerMouseDown(); });
    btDeleteMarker = MakePageButton(this, QStringLiteral("btDeleteMarker"), QString(),
                                    [this] { btDeleteMarkerMouseDown(); });
    sgList = FScroll.Grid;
    sgList->OnClick = [this](void *) { sgListClick(); };
    sgList->OnDblClick = [this](void *) { sgListDblClick(); };
    MakeValuePair(this, pnReference, pnReferenceValue, QStringLiteral("pnReference"),
                  QStringLiteral("pnReferenceValue"), QString(), QString(),
                  [this] { pnReferenceMouseDown(); });
    btSearch = MakePageButton(this, QStringLiteral("btSearch"), QString(),
                              [this] { btSearchMouseDown(); });
    btProperties = MakePageButton(this, QStringLiteral("btProperties"), QString(),
                                  [this] { btPropertiesMouseDown(); });
    btMath =
        MakePageButton(this, QStringLiteral("btMath"), QString(), [this] { btMathMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    // Releasing the pointer over these hands the focus on, so that the
    // keys keep reaching the page.
    for (QWidget *w :
         {static_cast<QWidget *>(btAddMarker), static_cast<QWidget *>(btDeleteMarker),
          static_cast<QWidget *>(pnReference), static_cast<QWidget *>(pnReferenceValue)}) {
        auto next = [w](QObject *, TMouseButton, TShiftState, int, int) {
            if (QWidget *n = w->nextInFocusChain())
                n->setFocus();
        };
        // OnMouseUp is declared separately by the button and the panel type, so each control is
        // cast to its own type before it gets the shared handler.
        if (auto *b = qobject_cast<TLbButton *>(w))
            b->OnMouseUp = next;
        else if (auto *p = qobject_cast<TPanel *>(w))
            p->OnMouseUp = next;
    }
    // These are only further names for the track and thumb of FScroll, as sgList is for its grid.
    VScrollBar = FScroll.Track;
    VScrollShape = FScroll.Thumb;

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

void TMarkerListFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Marker List")));
    const std::pair<TLbButton *, const char *> buttons[] = {{btAddMarker, "Add Marker"},
                                                            {btDeleteMarker, "Delete Marker"},
                                                            {btSearch, "Search"},
                                                            {btProperties, "Properties"},
                                                            {btMath, "Math"},
                                                            {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
    pnReference->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Reference Marker")));
}

// Tests the reference marker itself and not the EnableReference switch, which is what decides on
// the R row in UpdateValues.
bool TMarkerListFrm::HasMarkers() const
{
    const TMarkerList *markers = PageMarkers();
    return markers && (markers->GetMarkerCount() > 0 || markers->GetReferenceMarker());
}

void TMarkerListFrm::UpdateValues()
{
    const TMarkerList *markers = PageMarkers();
    const int count = markers ? markers->GetMarkerCount() : 0;
    const bool reference = markers && markers->EnableReference;
    // An empty list still keeps one blank row. Three markers with the reference on give 4 rows: 0
    // to 2 for the markers and 3 for R.
    const int rows = std::max(1, count + (reference ? 1 : 0));
    sgList->SetRowCount(rows);
    // Blanks all cells first, because a marker that FindMarker does not return leaves its text
    // cell unwritten below and old text would remain there.
    for (int i = 0; i < rows; ++i) {
        sgList->SetCell(0, i, QString());
        sgList->SetCell(1, i, QString());
    }
    for (int i = 0; i < count; ++i) {
        sgList->SetCell(0, i, QString::number(i + 1));
        if (const TMarker *m = markers->FindMarker(i))
            sgList->SetCell(1, i, m->GetArgumentText());
    }
    if (reference) {
        sgList->SetCell(0, count, QStringLiteral("R"));
        if (const TMarker *m = markers->GetReferenceMarker())
            sgList->SetCell(1, count, m->GetArgumentText());
    }
    int selected = 0;
    // HasMarkers also ensures that markers is not null here. With three markers, active number 1
    // selects row 1 and the reference marker selects row 3, or row 0 if its row is not shown.
    // Other numbers are clamped to the rows present.
    if (HasMarkers()) {
        const int active = markers->GetActiveMarkerNumber();
        selected = active == TMarker::ReferenceNumber ? (reference ? count : 0)
                                                      : std::clamp(active, 0, rows - 1);
    }
    sgList->SetRow(selected);
    pnReferenceValue->SetCaption(OnOffText(reference));
    btSearch->SetEnabled(HasMarkers());
    TBaseForm::UpdateValues();
}

void TMarkerListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int b = PageRowHeight();
    // The page is as wide as thirty letters H plus two gaps.
    const int w = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    resize(w, 7 * g + 9 * b);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    btAddMarker->setGeometry(PageCell(w, 2, 1, 2).ToQRect());
    btDeleteMarker->setGeometry(PageCell(w, 2, 2, 2).ToQRect());
    int row = 3;
    const TRect grid = GridRect(sgList, row, 4, w);
    sgList->setGeometry(grid.ToQRect());
    // The number column gets the width of four letters and the stimulus column the rest, held at
    // zero if the grid is narrower than that.
    const int number = TextWidth(QStringLiteral("HHHH"));
    sgList->SetColWidth(0, number);
    sgList->SetColWidth(1, std::max(0, grid.Width() - number));
    // The controls below the grid are placed from its bottom edge rather than by page row, so they
    // follow whatever height GridRect gives it.
    LayoutLabelValuePanels(pnReference, pnReferenceValue,
                           CellRectOffset(grid.Bottom, 1, w, 1, 1, 0));
    btSearch->setGeometry(CellRectOffset(grid.Bottom, 2, w, 1, 2, 0).ToQRect());
    btProperties->setGeometry(CellRectOffset(grid.Bottom, 2, w, 2, 2, 0).ToQRect());
    btMath->setGeometry(CellRectOffset(grid.Bottom, 3, w, 1, 2, 0).ToQRect());
    btOk->setGeometry(CellRectOffset(grid.Bottom, 3, w, 2, 2, 0).ToQRect());
}

void TMarkerListFrm::PlaceScrollBar()
{
    FScroll.Place();
}

// Used after changes that can alter the row count. The scroll bar comes last, when the grid has
// its final size and rows.
void TMarkerListFrm::ListChanged()
{
    ArrangeControls();
    UpdateValues();
    PlaceScrollBar();
}

// The row at index GetMarkerCount is the reference marker if that is enabled; any other row number
// is the marker index itself. The early return also covers the blank row of an empty list, which
// stands for no marker.
void TMarkerListFrm::sgListClick()
{
    TMarkerList *markers = PageMarkers();
    if (!markers || !HasMarkers())
        return;
    const int row = sgList->Row();
    const bool referenceRow = markers->EnableReference && row == markers->GetMarkerCount();
    markers->SetActiveMarker(referenceRow ? TMarker::ReferenceNumber : row);
    UpdateValues();
}

void TMarkerListFrm::sgListDblClick()
{
    // Comes before the returns below, so that it applies to every double click, whether or not a
    // keypad opens.
    FScroll.SkipNextDrag();
    if (!HasMarkers())
        return;
    sgListClick();
    // Looked up only after sgListClick, which has made the clicked row's marker the active one
    // that the keypad edits.
    const TMeasurement *trace = PageTrace();
    if (!trace || !PageMarker())
        return;
    QString caption = QStringLiteral("Frequency");
    // The stimulus is a frequency unless the trace has its transform on; then it is a distance,
    // and DistanceKeypadUnit sets family and index for the trace's unit system.
    int family = 0, index = 1;
    if (trace->EnableTransform) {
        caption = QStringLiteral("Distance");
        DistanceKeypadUnit(trace->MetricSystem, family, index);
    }
    RunPageKeypad(
        *this, caption, index, family,
        [](double v) {
            // Looks the marker up when the value arrives instead of keeping a pointer, since the
            // list may change while the keypad is open.
            if (TMarker *m = PageMarker())
                m->SetRelativeArgument(v);
        },
        [] {
            const TMarker *m = PageMarker();
            return m ? m->GetRelativeArgument() : 0.0;
        });
    UpdateValues();
}

void TMarkerListFrm::btAddMarkerMouseDown()
{
    if (TMarkerList *markers = PageMarkers())
        markers->AddMarker();
    ListChanged();
}

void TMarkerListFrm::btDeleteMarkerMouseDown()
{
    if (TMarkerList *markers = PageMarkers())
        markers->DeleteActiveMarker();
    ListChanged();
}

// The switch adds or removes the R row, so UpdateValues alone would not be enough.
void TMarkerListFrm::pnReferenceMouseDown()
{
    if (TMarkerList *markers = PageMarkers())
        markers->SetEnableReference(!markers->EnableReference);
    ListChanged();
}

void TMarkerListFrm::btSearchMouseDown()
{
    // The button is disabled without markers, but this method is public and can be called without
    // it.
    if (!HasMarkers())
        return;
    RunSubDialog(*this, new TMarkerSearchFrm(MainFrm), true);
    UpdateValues();
}

void TMarkerListFrm::btPropertiesMouseDown()
{
    RunSubDialog(*this, new TMarkerPropertiesFrm(MainFrm), true);
    UpdateValues();
}

void TMarkerListFrm::btMathMouseDown()
{
    RunSubDialog(*this, new TMarkerMathFrm(MainFrm), true);
    UpdateValues();
}

void TMarkerListFrm::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
