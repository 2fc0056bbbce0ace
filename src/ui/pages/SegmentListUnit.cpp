/*
 * Shows the active channel's segments in a grid and edits them in place. Columns decides from the
 * channel's flags which columns exist, and the Fields table gives each one its caption, keypad
 * settings, getter and setter; drawing the cells and editing them both go through these two, so
 * they agree on what a column means. Handlers fetch the channel anew, change it and then call
 * UpdateValues, which refills the whole grid. Where the number of rows may have changed,
 * PlaceScrollBar follows. Grid row 0 holds the captions, so segment i stands in row i + 1.
 */
#include "SegmentListUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "FileQuestions.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "PickListBase.h"
#include "Range.h"
#include "emiSGrid.h"

#include <QFileInfo>
#include <cmath>
#include <exception>
#include <limits>

namespace
{

// How one kind of column is shown and edited; the value of segment i.
struct TSegmentField {
    // Also handed to the keypad as the title of the entry. The table below is indexed by the enum
    // value, so its entries must stay in the order of TColumn.
    const char *Caption;
    int Family;
    int Unit;
    // Null for the number column, so callers must test it or keep that column out, as CellText and
    // sgListDblClick do.
    double (*Get)(const TRange &, int);
    void (*Set)(TRange &, int, double);
};

// An integer entry: truncated toward zero; no number writes nothing.
template <void (TRange::*Set)(int, std::int32_t)> void SetInteger(TRange &r, int i, double v)
{
    int n = 0;
    if (KeypadToInteger(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n))
        (r.*Set)(i, n);
}

// Indexed by TSegmentListFrm::TColumn (the number column has no editor).
const TSegmentField Fields[] = {
    {"", 5, 0, nullptr, nullptr},
    {"Start", 0, 1, [](const TRange &r, int i) { return r.SegmentStart(i); },
     [](TRange &r, int i, double v) { r.SetSegmentStart(i, v); }},
    {"Center", 0, 1, [](const TRange &r, int i) { return r.SegmentCenter(i); },
     [](TRange &r, int i, double v) { r.SetSegmentCenter(i, v); }},
    {"Stop", 0, 1, [](const TRange &r, int i) { return r.SegmentStop(i); },
     [](TRange &r, int i, double v) { r.SetSegmentStop(i, v); }},
    {"Span", 0, 1, [](const TRange &r, int i) { return r.SegmentSpan(i); },
     [](TRange &r, int i, double v) { r.SetSegmentSpan(i, v); }},
    {"Points", 5, 0, [](const TRange &r, int i) { return double(r.SegmentPoints(i)); },
     &SetInteger<&TRange::SetSegmentPoints>},
    {"IFBW", 0, 3, [](const TRange &r, int i) { return double(r.SegmentIFBandwidth(i)); },
     &SetInteger<&TRange::SetSegmentIFBandwidth>},
    {"Delay", 1, 1, [](const TRange &r, int i) { return r.SegmentDelay(i); },
     [](TRange &r, int i, double v) { r.SetSegmentDelay(i, v); }},
    {"Power", 6, 0, [](const TRange &r, int i) { return r.SegmentPower(i); },
     [](TRange &r, int i, double v) { r.SetSegmentPower(i, v); }},
};

// Formats one cell. The frequency columns share the default case, so a new column that is not a
// frequency needs a case of its own.
QString CellText(TSegmentListFrm::TColumn column, const TRange &range, int i)
{
    const double value = Fields[column].Get ? Fields[column].Get(range, i) : 0.0;
    switch (column) {
    case TSegmentListFrm::scNumber:
        // Segments count from 0 inside and from 1 on the screen.
        return QString::number(i + 1);
    case TSegmentListFrm::scPoints:
        return QString::number(range.SegmentPoints(i));
    case TSegmentListFrm::scIFBW:
        return UnitText(&TUnits::FrequencyUnits, value);
    case TSegmentListFrm::scDelay:
        return QString::number(value, 'g', 6) + QLatin1Char(' ') + Translate(QStringLiteral("ms"));
    case TSegmentListFrm::scPower:
        return UnitText(&TUnits::DBmUnits, value);
    default:
        // Start, center, stop and span are scaled by 1e6 before formatting, while the IFBW above
        // uses the same units unscaled. A start of 1.5 is formatted as 1500000.
        return UnitText(&TUnits::FrequencyUnits, value * 1e6);
    }
}

bool ListPowerShown()
{
    // Without a device the model counts as 0, which lies outside 6 to 9, so the power switch stays
    // hidden.
    const int model = Device ? Device->ModelIndex : 0;
    return model >= 6 && model <= 9;
}

} // namespace

TSegmentListFrm::TSegmentListFrm(QWidget *owner) : TSettingsPage(owner)
{
    setObjectName(QStringLiteral("SegmentListFrm"));
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName(QStringLiteral("sgList"));
    // Four columns are the fewest that Columns returns, and two rows are the captions and one
    // segment. UpdateValues sets the real counts.
    sgList->SetColCount(4);
    sgList->SetRowCount(2);
    sgList->SetFixedRows(1);
    sgList->SetFixedCols(0);
    SetUpListGrid(sgList);
    sgList->OnDblClick = [this](void *) { sgListDblClick(); };
    sgList->OnKeyDown = [this](QObject *, int &key, TShiftState) { sgListKeyDown(key); };
    sgList->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int y) {
        sgListMouseDown(y);
    };
    sgList->OnMouseMove = [this](QObject *, TShiftState, int, int y) { sgListMouseMove(y); };
    sgList->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
        sgListMouseUp();
    };
    sgList->OnTopLeftChanged = [this](void *) { sgListTopLeftChanged(); };
    VScrollBar = new TShape(this);
    VScrollBar->setObjectName(QStringLiteral("VScrollBar"));
    VScrollShape = MakePlainPageButton(this, QStringLiteral("VScrollShape"), nullptr);
    WireScrollThumb(
        VScrollShape, [this](int y) { VScrollShapeMouseDown(y); },
        [this](int y) { VScrollShapeMouseMove(y); }, [this] { VScrollShapeMouseUp(); });
    MakePanelPair(this, QStringLiteral("pnListIFBW"), pnListIFBW, pnListIFBWValue,
                  [this] { pnListIFBWValueMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnListDelay"), pnListDelay, pnListDelayValue,
                  [this] { pnListDelayValueMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnListPower"), pnListPower, pnListPowerValue,
                  [this] { pnListPowerMouseDown(); });
    btAdd = MakePlainPageButton(this, QStringLiteral("btAdd"), [this] { btAddMouseDown(); });
    btDelete = MakePlainPageButton(this, QStringLiteral("btDelete"), [this] { btDeleteMouseDown(); });
    btSave = MakePlainPageButton(this, QStringLiteral("btSave"), [this] { btSaveMouseDown(); });
    btRecall = MakePlainPageButton(this, QStringLiteral("btRecall"), [this] { btRecallMouseDown(); });
    btOk = MakePlainPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    // A release on the switches and the add and delete keys hands the
    // keyboard on, so that the grid's keys do not go to a panel.
    const auto next = [this](QObject *, TMouseButton, TShiftState, int, int) {
        focusNextChild();
    };
    for (TPanel *panel : {pnListIFBW, pnListIFBWValue, pnListDelay, pnListDelayValue, pnListPower,
                          pnListPowerValue})
        panel->OnMouseUp = next;
    btAdd->OnMouseUp = next;
    btDelete->OnMouseUp = next;
    TranslateTexts();
    UpdateValues();
    // UpdateValues arranges the page only when there is a channel, so this call lays it out
    // without one as well. The scroll bar comes last because it is placed from the finished grid.
    ArrangeControls();
    PlaceScrollBar();
}

std::vector<TSegmentListFrm::TColumn> TSegmentListFrm::Columns(const TRange &range)
{
    // The first four columns are always there; only the frequency pair varies. With center
    // priority off and the IFBW and power flags on, the result is number, Start, Stop, Points,
    // IFBW, Power. The position in this list is the grid column, which sgListDblClick relies on to
    // find the field.
    std::vector<TColumn> columns = {scNumber, range.SegmentCenterPriority ? scCenter : scStart,
                                    range.SegmentCenterPriority ? scSpan : scStop, scPoints};
    if (range.SegmentListIFBW)
        columns.push_back(scIFBW);
    if (range.SegmentListDelay)
        columns.push_back(scDelay);
    if (range.SegmentListPower)
        columns.push_back(scPower);
    return columns;
}

void TSegmentListFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Segment Table")));
    const std::pair<TLbButton *, const char *> buttons[] = {
        {btAdd, "Add"}, {btDelete, "Delete"}, {btSave, "Save"}, {btRecall, "Recall"}, {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
    pnListIFBW->SetCaption(PanelText(Translate(QStringLiteral("List IFBW"))));
    pnListDelay->SetCaption(PanelText(Translate(QStringLiteral("List Delay"))));
    pnListPower->SetCaption(PanelText(Translate(QStringLiteral("List Power"))));
}

void TSegmentListFrm::UpdateValues()
{
    // Without a channel the grid and the switches keep what they showed last.
    if (const TRange *range = ActivePickRange()) {
        const std::vector<TColumn> columns = Columns(*range);
        const int count = range->SegmentCount();
        sgList->SetRowCount(count + 1);
        sgList->SetColCount(static_cast<int>(columns.size()));
        // Must follow SetColCount, because the column widths are worked out from the number of
        // columns.
        ArrangeControls();
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const TColumn column = columns[static_cast<std::size_t>(c)];
            sgList->SetCell(c, 0, Translate(QLatin1String(Fields[column].Caption)));
            for (int i = 0; i < count; ++i)
                sgList->SetCell(c, i + 1, CellText(column, *range, i));
        }
        pnListIFBWValue->SetCaption(PanelText(OnOffWord(range->SegmentListIFBW)));
        pnListDelayValue->SetCaption(PanelText(OnOffWord(range->SegmentListDelay)));
        pnListPowerValue->SetCaption(PanelText(OnOffWord(range->SegmentListPower)));
    }
    TBaseForm::UpdateValues();
}

void TSegmentListFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int h = PageButtonHeight();
    const int numberWidth = TextWidth(QStringLiteral("HHH"));
    // Room for a number column three letters wide and three columns of twenty letters, plus four
    // gaps. Further columns do not widen the page; they share the same space.
    const int width = numberWidth + 3 * TextWidth(QString(20, QLatin1Char('H'))) + 4 * g;
    resize(width, 9 * h + 6 * g);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    int row = 2;
    const TRect grid = GridRect(sgList, row, 5, width);
    sgList->setGeometry(grid.ToQRect());
    // At least 2, so that the division below never divides by zero.
    const int columns = std::max(2, sgList->ColCount());
    sgList->SetColWidth(0, numberWidth);
    // The columns after the number share the remaining width equally. With 640 pixels left, four
    // columns give 213 each and five give 160; the division drops the remainder.
    for (int c = 1; c < sgList->ColCount(); ++c)
        sgList->SetColWidth(c, (grid.Width() - numberWidth) / (columns - 1));
    const int bottom = grid.Bottom;
    const bool power = ListPowerShown();
    // The switches share one row, so each takes a third of it with the power switch and half
    // without. In the latter case the power pair gets an empty rectangle and is hidden.
    const int switches = power ? 3 : 2;
    LayoutLabelValuePanels(pnListIFBW, pnListIFBWValue,
                           CellRectOffset(bottom, 1, width, 1, switches, 0));
    LayoutLabelValuePanels(pnListDelay, pnListDelayValue,
                           CellRectOffset(bottom, 1, width, 2, switches, 0));
    LayoutLabelValuePanels(pnListPower, pnListPowerValue,
                           power ? CellRectOffset(bottom, 1, width, 3, 3, 0) : TRect());
    pnListPower->setVisible(power);
    pnListPowerValue->setVisible(power);
    btAdd->setGeometry(CellRectOffset(bottom, 2, width, 1, 2, 0).ToQRect());
    btDelete->setGeometry(CellRectOffset(bottom, 2, width, 2, 2, 0).ToQRect());
    btSave->setGeometry(CellRectOffset(bottom, 3, width, 1, 3, 0).ToQRect());
    btRecall->setGeometry(CellRectOffset(bottom, 3, width, 2, 3, 0).ToQRect());
    btOk->setGeometry(CellRectOffset(bottom, 3, width, 3, 3, 0).ToQRect());
}

void TSegmentListFrm::PlaceScrollBar()
{
    PlaceGridScrollBar(sgList, VScrollBar, VScrollShape);
}

int TSegmentListFrm::CurrentSegment() const
{
    // Gives -1 while the caption row is current, so callers must check the result against the
    // segment count before using it.
    return sgList->Row() - 1;
}

// Opens the keypad on the current cell. A double click arrives without firstKey, a typed character
// through sgListKeyDown with it, so both ways of starting an entry share the same checks and
// binding.
void TSegmentListFrm::sgListDblClick(QChar firstKey)
{
    const int col = sgList->Col();
    const int row = sgList->Row();
    // The caption row and the number column cannot be edited. This also keeps the number column's
    // null getter and setter out of the binding.
    if (col <= 0 || row <= 0)
        return;
    // Used up by the next sgListMouseDown, which then starts no drag.
    FDoubleClick = true;
    const TRange *range = ActivePickRange();
    if (!range)
        return;
    const std::vector<TColumn> columns = Columns(*range);
    // The grid may still show a column whose flag has since been switched off, so the position is
    // checked against the current list.
    if (col >= static_cast<int>(columns.size()))
        return;
    // Refers into the static table, so the lambdas below may hold the reference after this
    // function has returned.
    const TSegmentField &field = Fields[columns[static_cast<std::size_t>(col)]];
    // Getter and setter find the channel and the segment anew when they
    // run; a segment that has gone meanwhile is neither read nor written.
    const auto valid = [this](const TRange *r) {
        return r && CurrentSegment() >= 0 && CurrentSegment() < r->SegmentCount();
    };
    const TKeypadBinding binding = {
        field.Caption, field.Family, field.Unit,
        [this, &field, valid] {
            const TRange *r = ActivePickRange();
            return valid(r) ? field.Get(*r, CurrentSegment()) : 0.0;
        },
        [this, &field, valid](double value) {
            TRange *r = ActivePickRange();
            if (valid(r))
                field.Set(*r, CurrentSegment(), value);
        }};
    if (DigitalPanelInUse()) {
        RunPageKeypad(this, binding, firstKey);
        // Steps to the next segment in the same column, so that a column can be filled from top to
        // bottom. With three segments RowCount is 4: row 2 moves to row 3, and row 3 stays.
        if (sgList->Row() < sgList->RowCount() - 1)
            sgList->SetRow(sgList->Row() + 1);
        // Ends a drag that a press on the grid may have begun, so that later mouse moves do not
        // scroll the rows.
        FListDragging = false;
    }
    UpdateValues();
}

void TSegmentListFrm::sgListKeyDown(int &key)
{
    // A digit, sign or decimal separator typed on a cell starts its entry.
    const bool digit = key >= '0' && key <= '9';
    if (!digit && key != '-' && key != '.' && key != ',')
        return;
    // Copied first, since key is a reference and the next line clears it for the caller too.
    const QChar first(key);
    key = 0;
    sgListDblClick(first);
}

void TSegmentListFrm::btAddMouseDown()
{
    if (TRange *range = ActivePickRange()) {
        const int i = CurrentSegment();
        // With the caption row current the index is -1 and nothing is inserted.
        if (i >= 0 && i < range->SegmentCount())
            range->InsertSegment(i);
    }
    // UpdateValues sets the new row count, from which PlaceScrollBar then works out the bar, so
    // the order matters.
    UpdateValues();
    PlaceScrollBar();
}

void TSegmentListFrm::btDeleteMouseDown()
{
    if (TRange *range = ActivePickRange()) {
        // The grid's row can lie outside the channel's segments, for instance on the captions, so
        // the index is checked before it is used.
        const int i = CurrentSegment();
        if (i >= 0 && i < range->SegmentCount())
            range->DeleteSegment(i);
    }
    UpdateValues();
    PlaceScrollBar();
}

void TSegmentListFrm::pnListIFBWValueMouseDown()
{
    if (TRange *range = ActivePickRange())
        range->SetSegmentListIFBW(!range->SegmentListIFBW);
    // The flag adds or removes a grid column, so the whole grid is refilled and not just this
    // caption. With the other two flags off, switching IFBW on takes the grid from four columns to
    // five.
    UpdateValues();
}

void TSegmentListFrm::pnListDelayValueMouseDown()
{
    if (TRange *range = ActivePickRange())
        range->SetSegmentListDelay(!range->SegmentListDelay);
    UpdateValues();
}

void TSegmentListFrm::pnListPowerMouseDown()
{
    if (TRange *range = ActivePickRange())
        range->SetSegmentListPower(!range->SegmentListPower);
    // Refills the grid as well, since the power column comes and goes with the flag.
    UpdateValues();
}

namespace
{

// The page hidden and busy while the file browser runs; errors of the file
// itself are reported, never passed on.
template <class F> void WithBrowser(TBaseForm *page, F work)
{
    page->Busy = true;
    page->hide();
    try {
        work();
    } catch (const std::exception &e) {
        ShowFileActionError(e);
    }
    // Reached after a normal end, after an early return inside work and after a reported error, so
    // the page comes back in all three cases.
    page->Busy = false;
    page->setVisible(true);
}

QString SegmentPath(const QString &name)
{
    // Serves the checks made before a file is written or read; SaveSegmentFile and LoadSegmentFile
    // are given the name itself.
    return MakeHomeFileName(QStringLiteral("Segment"), name, QStringLiteral(".seg"), false);
}

} // namespace

void TSegmentListFrm::btSaveMouseDown()
{
    WithBrowser(this, [] {
        QString name;
        if (!BrowseFile(QStringLiteral("Save Segment Table"), SegmentFileKind, name))
            return;
        // An empty result leaves the name as the browser returned it.
        if (const QString file = FileOfName(name, QStringLiteral(".seg")); !file.isEmpty())
            name = file;
        // Comes before the question, so the user is not asked about replacing a file that this
        // check has already turned down.
        if (!StoreFileReplaceable(SegmentPath(name)))
            return;
        if (QFileInfo::exists(SegmentPath(name)) && !AskReplace(QFileInfo(name).fileName()))
            return;
        // The channel is looked up only after the browser and the question are done; without one,
        // nothing is saved.
        if (TRange *range = ActivePickRange())
            range->SaveSegmentFile(name);
    });
    UpdateValues();
}

void TSegmentListFrm::btRecallMouseDown()
{
    WithBrowser(this, [] {
        QString name;
        if (!BrowseFile(QStringLiteral("Recall"), SegmentFileKind, name))
            return;
        // The channel's table is left as it is unless this check on the file succeeds.
        if (!RecallFileThere(SegmentPath(name)))
            return;
        if (TRange *range = ActivePickRange())
            range->LoadSegmentFile(name);
    });
    UpdateValues();
    // A recalled table can have a different number of segments, so the thumb needs placing again
    // once the rows are set.
    PlaceScrollBar();
}

void TSegmentListFrm::sgListMouseDown(int y)
{
    // Swallows the one press that follows an entry and starts no drag; the press after it works
    // normally.
    if (FDoubleClick) {
        FDoubleClick = false;
        return;
    }
    FLastY = y;
    FListDragging = true;
}

void TSegmentListFrm::sgListMouseMove(int y)
{
    if (FListDragging)
        DragGridRows(sgList, y, FLastY);
}

void TSegmentListFrm::VScrollShapeMouseDown(int y)
{
    FThumbY = y;
    FThumbDragging = true;
}

void TSegmentListFrm::VScrollShapeMouseMove(int y)
{
    if (FThumbDragging)
        DragGridScrollThumb(sgList, VScrollShape, y, FThumbY);
}

void TSegmentListFrm::sgListTopLeftChanged()
{
    // While the thumb is dragged the bar is left to that drag, since PlaceScrollBar would set the
    // thumb from the grid's own position.
    if (!FThumbDragging)
        PlaceScrollBar();
}
