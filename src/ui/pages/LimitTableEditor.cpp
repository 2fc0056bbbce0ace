/*
 * Runs an editable segment table over the page trace and leaves the segment data to the derived
 * class's virtual hooks. Grid row r shows segment r - 1, below the header row. Buttons, double
 * clicks and typed keys change the trace and then pass through TableChanged(), which refills the
 * cells, lays the form out again and places the scroll bar. Saving and recalling hide the editor
 * and hold Busy while the file dialogs run.
 */
#include "LimitTableEditor.h"

#include "DialogSeams.h"
#include "DialogStyle.h"
#include "Exceptions.h"
#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkerPageSupport.h"
#include "Measurement.h"
#include "PageLayout.h"
#include "PageSupport.h"
#include "Panel.h"
#include "emiSGrid.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <algorithm>

// Only EAbort is caught; other exceptions pass on to the caller.
void RunTableFileAction(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &e) {
        ShowFileActionError(e);
    }
}

// FScroll takes its column count from FTexts, not from the moved-out texts, which relies on FTexts
// being declared before it in the class. Five headers give six columns, the extra one for the
// segment number.
TLimitTableEditor::TLimitTableEditor(QWidget *owner, TTexts texts)
    : TBaseForm(owner), FTexts(std::move(texts)),
      FScroll(this, int(FTexts.Columns.size()) + 1, 1, false)
{
    sgList = FScroll.Grid;
    sgList->OnDblClick = [this](void *) { sgListDblClick(); };
    // Lets eventFilter() take Enter and typed digits before the grid handles them.
    sgList->installEventFilter(this);
    btAdd = MakePageButton(this, QStringLiteral("btAdd"), QString(), [this] { btAddMouseDown(); });
    btDelete = MakePageButton(this, QStringLiteral("btDelete"), QString(),
                              [this] { btDeleteMouseDown(); });
    btClear =
        MakePageButton(this, QStringLiteral("btClear"), QString(), [this] { btClearMouseDown(); });
    btSave =
        MakePageButton(this, QStringLiteral("btSave"), QString(), [this] { btSaveMouseDown(); });
    btRestore = MakePageButton(this, QStringLiteral("btRestore"), QString(),
                               [this] { btRestoreMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    // Releasing one of these moves the focus on to the next widget in the chain, so it does not
    // stay on the button.
    for (TLbButton *b : {btAdd, btDelete, btClear})
        b->OnMouseUp = [b](QObject *, TMouseButton, TShiftState, int, int) {
            if (QWidget *n = b->nextInFocusChain())
                n->setFocus();
        };
    VScrollBar = FScroll.Track;
    VScrollShape = FScroll.Thumb;
}

// Must run from the derived constructor, because UpdateValues() calls SegmentCount() and Cells(),
// which are pure virtual here. The scroll bar is placed last, once the grid has its rows and
// geometry.
void TLimitTableEditor::Construct()
{
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

void TLimitTableEditor::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QLatin1String(FTexts.Title)));
    const std::pair<TLbButton *, const char *> buttons[] = {
        {btAdd, "Add"},        {btDelete, "Delete"},        {btClear, FTexts.Clear},
        {btSave, FTexts.Save}, {btRestore, FTexts.Restore}, {btOk, "Ok"}};
    for (const auto &[button, text] : buttons)
        button->SetCaption(Translate(QLatin1String(text)));
    sgList->SetCell(0, 0, QString());
    for (std::size_t c = 0; c < FTexts.Columns.size(); ++c)
        sgList->SetCell(int(c) + 1, 0, Translate(QLatin1String(FTexts.Columns[c])));
}

// The table is refilled without the base step: the editor stays where it
// is in the window order.
void TLimitTableEditor::UpdateValues()
{
    const TMeasurement *trace = PageTrace();
    const int count = trace ? SegmentCount(*trace) : 0;
    // One blank row stays below the headers even in an empty table: 0 segments give 2 rows, 3
    // segments give 4. sgListDblClick() uses that blank row to start the first segment.
    const int rows = std::max(2, count + 1);
    sgList->SetRowCount(rows);
    // Blanked first so that old texts do not linger where no segment or cell text follows.
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < sgList->ColCount(); ++c)
            sgList->SetCell(c, r, QString());
    for (int i = 0; i < count; ++i) {
        sgList->SetCell(0, i + 1, QString::number(i + 1));
        const QStringList cells = Cells(*trace, i);
        // Bounded on both sides, so Cells() may return fewer or more texts than the grid has value
        // columns.
        for (int c = 0; c < cells.size() && c + 1 < sgList->ColCount(); ++c)
            sgList->SetCell(c + 1, i + 1, cells[c]);
    }
}

void TLimitTableEditor::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int b = PageRowHeight();
    const int number = TextWidth(QStringLiteral("HHH"));
    const int value = TextWidth(QStringLiteral("HHHHHHHHHHHH"));
    const int w = number + int(FTexts.Columns.size()) * value + 2 * g;
    resize(w, 8 * b + 5 * g);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    int row = 2;
    const TRect grid = GridRect(sgList, row, 5, w);
    sgList->setGeometry(grid.ToQRect());
    const int columns = sgList->ColCount();
    sgList->SetColWidth(0, number);
    for (int c = 1; c < columns - 1; ++c)
        sgList->SetColWidth(c, value);
    // The last column takes whatever width remains, never less than 0. With six columns that is
    // the grid width less the number column and four value columns.
    sgList->SetColWidth(columns - 1, std::max(0, grid.Width() - number - (columns - 2) * value));
    TLbButton *const rows[2][3] = {{btAdd, btDelete, btClear}, {btSave, btRestore, btOk}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c]->setGeometry(CellRectOffset(grid.Bottom, r + 1, w, c + 1, 3, 0).ToQRect());
}

void TLimitTableEditor::PlaceScrollBar()
{
    FScroll.Place();
}

void TLimitTableEditor::TableChanged()
{
    UpdateValues();
    ArrangeControls();
    PlaceScrollBar();
}

void TLimitTableEditor::sgListDblClick(QChar firstKey)
{
    FScroll.SkipNextDrag();
    TMeasurement *trace = PageTrace();
    const int row = sgList->Row();
    const int column = sgList->Col();
    if (!trace || row < 1 || column < 1)
        return;
    const int count = SegmentCount(*trace);
    if (row > count) {
        // The blank row of an empty table starts the first segment.
        InsertSegment(*trace, count);
        // If the hook added nothing, as when a trace has no limit line, segment row - 1 still does
        // not exist and there is nothing to edit.
        if (SegmentCount(*trace) <= row - 1)
            return;
    }
    EditCell(column, row - 1, firstKey);
    // Runs whether or not the edit was accepted, since a segment may have been inserted above.
    TableChanged();
}

// Passes the index of the segment in the current row, so grid row 3 inserts at 2; on the header
// row the index is held at 0.
void TLimitTableEditor::btAddMouseDown()
{
    if (TMeasurement *trace = PageTrace())
        InsertSegment(*trace, std::max(0, sgList->Row() - 1));
    TableChanged();
}

void TLimitTableEditor::btDeleteMouseDown()
{
    if (TMeasurement *trace = PageTrace()) {
        const int i = sgList->Row() - 1;
        // The blank row of an empty table gives i = 0 with a count of 0, fails this test and
        // deletes nothing.
        if (i >= 0 && i < SegmentCount(*trace))
            DeleteSegment(*trace, i);
    }
    TableChanged();
}

// The count is taken once and index 0 is deleted that many times, so the loop ends even if a
// delete removes nothing.
void TLimitTableEditor::btClearMouseDown()
{
    if (TMeasurement *trace = PageTrace())
        for (int n = SegmentCount(*trace); n > 0; --n)
            DeleteSegment(*trace, 0);
    TableChanged();
}

// Each step runs only if the one before it agreed: browse, FileForSave(), the replace question,
// then the write. A refusal at one of them still reaches the end, where Busy is cleared and the
// editor shown again.
void TLimitTableEditor::btSaveMouseDown()
{
    Busy = true;
    hide();
    QString name;
    if (BrowsePageFile(QLatin1String(FTexts.Save), FTexts.FileKind, name)) {
        bool write = FileForSave(name, QLatin1String(FTexts.Extension));
        if (write && QFileInfo::exists(name)) {
            TMessageBoxRequest box;
            box.Text = name + Translate(QStringLiteral(" already exist.")) +
                       QStringLiteral("\n\r") +
                       Translate(QStringLiteral("Do you want to replace it?"));
            box.Caption = Translate(QStringLiteral("Confirm"));
            box.Buttons = mbYesNo;
            box.Icon = miQuestion;
            box.DefaultAnswer = idNo;
            // Any answer but Yes clears write and leaves the existing file as it is.
            write = ShowMessageBox(box) == idYes;
        }
        if (write)
            RunTableFileAction([this, &name] {
                if (TMeasurement *trace = PageTrace())
                    SaveFile(*trace, name);
            });
    }
    Busy = false;
    show();
}

// RecallFileThere() is asked only once a name was chosen. The table is refilled at the end even
// after a cancelled browse or a load stopped by EAbort.
void TLimitTableEditor::btRestoreMouseDown()
{
    Busy = true;
    hide();
    QString name;
    if (BrowsePageFile(QLatin1String(FTexts.Restore), FTexts.FileKind, name) &&
        RecallFileThere(name))
        RunTableFileAction([this, &name] {
            if (TMeasurement *trace = PageTrace())
                LoadFile(*trace, name);
        });
    Busy = false;
    show();
    TableChanged();
}

// Keys taken here return true and never reach the grid. Enter edits the cell without a first
// character, a typed 5 hands 5 to the keypad, and a comma is handed over as a point. Other keys go
// on to the base.
bool TLimitTableEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (sgList && event->type() == QEvent::KeyPress && watched == static_cast<QObject *>(sgList)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            sgListDblClick();
            return true;
        }
        const QString text = key->text();
        if (text.size() == 1) {
            QChar c = text[0];
            if (c == QLatin1Char(','))
                c = QLatin1Char('.');
            if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')) {
                sgListDblClick(c);
                return true;
            }
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

void TLimitTableEditor::FormKeyDown(int &key, TShiftState)
{
    if (IsOkKey(key))
        btOkMouseDown();
}
