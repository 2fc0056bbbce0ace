// The table's editing: the in-place edit, the clipboard, the fill handle,
// and the keys and mouse that move, select, size and edit.

#include "TableGrid.h"

#include "BaseFormUnit.h"
#include "Exceptions.h"
#include "Numbers.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace
{

// Suspends painting for a block, also when a handler raises in it.
struct TUpdateLock {
    // Locks may nest: each adds one to the shared count and takes it back, and painting resumes
    // when the outermost is gone.
    explicit TUpdateLock(int &count) : Count(count) { ++Count; }
    ~TUpdateLock() { --Count; }
    // A copy would lower the count a second time on its way out, so copying is ruled out.
    TUpdateLock(const TUpdateLock &) = delete;
    TUpdateLock &operator=(const TUpdateLock &) = delete;
    int &Count;
};

// The remainder for b above zero, always in the range 0 to b - 1. In C++ -1 % 3 is -1; here it
// becomes 2, which DoFill needs for cells left of or above the source.
int Mod(int a, int b)
{
    const int m = a % b;
    return m < 0 ? m + b : m;
}

} // namespace

// ---------------------------------------------------------------------------
// Editing

bool TTableGrid::CanEdit() const
{
    // The current cell is checked for being set before it is used as an index; the column's own
    // ReadOnly flag comes last.
    return FEnabled && ColCount() > 0 && FRowCount > 0 && !FReadOnly && FCol >= 0 && FRow >= 0 &&
           !FColumns[std::size_t(FCol)]->ReadOnly;
}

// Turns the current cell into its own editor: the typed text goes straight into the cell. Callers
// must have checked CanEdit() first. The old text is saved before the cell is cleared, because
// Escape puts it back from FSavedText.
void TTableGrid::StartEdit(bool keepText)
{
    FSavedText = Cells(FCol, FRow);
    FEditing = true;
    if (!keepText)
        AssignCell(FCol, FRow, QString(), false);
    update();
}

void TTableGrid::EndEdit()
{
    if (!FEditing)
        return;
    // The flag falls before the handler runs, so a nested EndEdit() from inside it returns at once
    // instead of calling the handler again.
    FEditing = false;
    // The table may have shrunk since the edit began, so the current cell is checked against the
    // present size.
    if (FCol < 0 || FRow < 0 || FCol >= ColCount() || FRow >= FRowCount)
        return;
    const QString before = Cells(FCol, FRow);
    QString text = before;
    // The handler may delete the table. The guarded pointer turns null then, and no member may be
    // touched any more.
    QPointer<TTableGrid> self(this);
    if (OnCellAssignment) {
        OnCellAssignment(this, FCol, FRow, text);
        if (!self)
            return;
    }
    // The typed text is already in the cell; it is written again only if the handler changed it.
    if (text != before)
        AssignCell(FCol, FRow, text, false);
    update();
}

void TTableGrid::TypeChar(QChar ch)
{
    if (!CanEdit())
        return;
    // The filter is asked before the edit starts, so a refused character neither clears the cell
    // nor opens an edit.
    if (OnFilterChar) {
        bool allowed = true;
        OnFilterChar(this, FCol, FRow, ch, allowed);
        if (!allowed)
            return;
    }
    // The first character typed replaces the old text, and later ones are added at its end: typing
    // "7" and "5" over "120" leaves "75".
    if (!FEditing)
        StartEdit(false);
    AssignCell(FCol, FRow, Cells(FCol, FRow) + ch, false);
    update();
}

void TTableGrid::BackSpace()
{
    if (!CanEdit())
        return;
    // Outside an edit the key empties the whole cell and opens an edit; inside one it removes the
    // last character. On an empty text chop() does nothing.
    if (!FEditing) {
        StartEdit(false);
        return;
    }
    QString text = Cells(FCol, FRow);
    text.chop(1);
    AssignCell(FCol, FRow, text, false);
    update();
}

void TTableGrid::DeleteSelection()
{
    // During an edit the key does nothing, so the typed text and the other selected cells stay as
    // they are.
    if (FEditing || FReadOnly)
        return;
    const TUpdateLock lock(FUpdateCount);
    for (int c = FSelectArea.Left; c <= FSelectArea.Right; ++c)
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom; ++r)
            if (c >= 0 && c < ColCount() && r >= 0 && r < FRowCount)
                AssignCell(c, r, QString());
    // update() only schedules a repaint. The lock is still held here, but it is released on
    // return, before the paint event arrives.
    update();
}

// ---------------------------------------------------------------------------
// Clipboard

void TTableGrid::CopyToClipboard()
{
    if (FCol < 0 || FRow < 0)
        return;
    QString text;
    // Hidden columns are left out, so the copied block has just the columns the user sees.
    const std::vector<int> cols = VisibleColsIn(FSelectArea.Left, FSelectArea.Right);
    for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r) {
        QStringList fields;
        for (int c : cols)
            fields.append(Cells(c, r));
        // Tabs separate the fields and a line break ends each row, the last one too. Two rows of
        // two cells give "a\tb\r\nc\td\r\n"; pasting drops the empty piece after the final break.
        text += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    QApplication::clipboard()->setText(text);
}

void TTableGrid::CutToClipboard()
{
    if (FReadOnly || FCol < 0 || FRow < 0)
        return;
    // The copy must come before the cells are emptied. It also precedes EndEdit(), so the
    // clipboard gets the text as it stands in the cell, before the assignment handler can change
    // it.
    CopyToClipboard();
    EndEdit();
    const TUpdateLock lock(FUpdateCount);
    for (int c : VisibleColsIn(FSelectArea.Left, FSelectArea.Right))
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r)
            AssignCell(c, r, QString());
    update();
}

void TTableGrid::PasteFromClipboard()
{
    if (FReadOnly || FCol < 0 || FRow < 0)
        return;
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // An open edit is closed before any cell is overwritten, so its handler sees the typed text
    // and not the pasted one.
    EndEdit();
    // Splitting at "\n" and then dropping a trailing "\r" accepts both kinds of line ending.
    QStringList lines = text.split(QStringLiteral("\n"));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The last line break ends the last line; it starts none.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    std::vector<QStringList> rows;
    int width = 0;
    for (const QString &line : lines) {
        rows.push_back(line.split(QLatin1Char('\t')));
        width = std::max(width, int(rows.back().size()));
    }
    // Short lines are filled up with empty fields, so each row can be read up to the full width.
    // Pasting such a block therefore empties the cells that match the missing fields.
    for (QStringList &fields : rows)
        while (fields.size() < width)
            fields.append(QString());

    const TUpdateLock lock(FUpdateCount);
    const bool single =
        FSelectArea.Left == FSelectArea.Right && FSelectArea.Top == FSelectArea.Bottom;
    if (single) {
        // With one cell selected, the block keeps its own size and spreads right and down from
        // there. Hidden columns are stepped over, and what passes the table's edge is dropped.
        const std::vector<int> cols = VisibleColsIn(FCol, ColCount() - 1);
        for (int i = 0; i < int(rows.size()) && FRow + i < FRowCount; ++i)
            for (int f = 0; f < width && f < int(cols.size()); ++f)
                AssignCell(cols[std::size_t(f)], FRow + i, rows[std::size_t(i)].at(f));
    } else {
        const std::vector<int> cols = VisibleColsIn(FSelectArea.Left, FSelectArea.Right);
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r) {
            // With an area selected, the block is repeated to fill it, or cut off if it is larger.
            // Two copied rows over selected rows 3 to 7 land as 0, 1, 0, 1, 0. There is at least
            // one row with one field here, so neither remainder divides by zero.
            const QStringList &fields = rows[std::size_t((r - FSelectArea.Top) % int(rows.size()))];
            for (std::size_t k = 0; k < cols.size(); ++k)
                AssignCell(cols[k], r, fields.at(int(k) % width));
        }
    }
    update();
}

// ---------------------------------------------------------------------------
// Fill handle

void TTableGrid::DoFill()
{
    const TGridRect source = FSmallBoxArea;
    // The source is taken over and reset first, so its dotted outline goes away even if nothing is
    // filled.
    FSmallBoxArea = TGridRect{-1, -1, -1, -1};
    if (FReadOnly || source.Left < 0)
        return;
    const std::vector<int> sourceCols = VisibleColsIn(source.Left, source.Right);
    if (sourceCols.empty())
        return;
    const int sourceWidth = int(sourceCols.size());
    const int sourceHeight = source.Bottom - source.Top + 1;
    const int sourceFirst = VisibleIndex(sourceCols.front());
    const TUpdateLock lock(FUpdateCount);
    for (int c : VisibleColsIn(FSelectArea.Left, FSelectArea.Right))
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r) {
            // Columns are matched by their place among the visible ones, so hidden columns do not
            // upset the pattern. With a source at places 2 and 3, a target at place 1 gives
            // Mod(-1, 2) = 1, the second source column.
            const int sc = sourceCols[std::size_t(Mod(VisibleIndex(c) - sourceFirst, sourceWidth))];
            // For source rows 4 to 6, row 7 takes row 4 and row 3 takes row 6, since Mod(-1, 3) is
            // 2. A source row maps to itself, so filling does not change the pattern while it is
            // still being read.
            const int sr = source.Top + Mod(r - source.Top, sourceHeight);
            AssignCell(c, r, Cells(sc, sr));
        }
    update();
}

// ---------------------------------------------------------------------------
// Keys

void TTableGrid::EnterStep(bool backwards)
{
    const bool single =
        FSelectArea.Left == FSelectArea.Right && FSelectArea.Top == FSelectArea.Bottom;
    if (single) {
        // With a single cell selected, Enter goes one row down, or up when backwards, and stops at
        // the first or last row without changing column.
        MoveTo(FCol, std::clamp(FRow + (backwards ? -1 : 1), 0, FRowCount - 1));
        return;
    }
    // Through the area, down each column, then on to the next column.
    EndEdit();
    const TGridRect a = FSelectArea;
    const std::vector<int> inArea = VisibleColsIn(a.Left, a.Right);
    int col = FCol, row = FRow;
    if (!backwards) {
        if (++row > a.Bottom) {
            row = a.Top;
            col = NextVisibleCol(col, 1);
            // An unchanged column means there is no further visible one; that, or leaving the
            // area, wraps to its first visible column. In columns 1 to 2 and rows 0 to 2, the step
            // from column 1, row 2 goes to column 2, row 0, and from column 2, row 2 back to
            // column 1, row 0.
            if (col == FCol || col > a.Right)
                col = inArea.empty() ? FCol : inArea.front();
        }
    } else {
        if (--row < a.Top) {
            row = a.Bottom;
            col = NextVisibleCol(col, -1);
            if (col == FCol || col < a.Left)
                col = inArea.empty() ? FCol : inArea.back();
        }
    }
    // The current cell is set directly and FSelectArea is left alone, so the area stays selected
    // while Enter walks through it.
    FCol = FCol2 = col;
    FRow = FRow2 = row;
    EnsureVisible(col, row);
    update();
    ColRowChanged();
}

// Handles a key in three stages: the table's own action, then OnKeyDown, then the character with
// OnKeyPress. A handler in any stage may delete the table, hence the checks of self between them.
void TTableGrid::KeyDown(QKeyEvent *event)
{
    if (!FEnabled) {
        // An ignored key event goes on to the parent widget, so a disabled table does not swallow
        // keys.
        event->ignore();
        return;
    }
    QPointer<TTableGrid> self(this);
    const bool ready = ColCount() > 0 && FRowCount > 0 && FCol >= 0 && FRow >= 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // Keys of the table's own; every other key may bring a character.
    bool navigation = true;
    if (ready) {
        const int last = FRowCount - 1;
        const int key = event->key();
        if (ctrl && key == Qt::Key_C)
            CopyToClipboard();
        else if (ctrl && key == Qt::Key_X)
            CutToClipboard();
        else if (ctrl && key == Qt::Key_V)
            PasteFromClipboard();
        else
            switch (key) {
            case Qt::Key_Left:
            case Qt::Key_Right: {
                const int step = key == Qt::Key_Left ? -1 : 1;
                // With Shift the far corner of the selection moves and the current cell stays;
                // without it the current cell itself moves.
                if (shift)
                    MoveCorner(NextVisibleCol(FCol2, step), FRow2);
                else
                    MoveTo(NextVisibleCol(FCol, step), FRow);
                break;
            }
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const int step = key == Qt::Key_Up ? -1 : 1;
                if (shift)
                    MoveCorner(FCol2, std::clamp(FRow2 + step, 0, last));
                else
                    MoveTo(FCol, std::clamp(FRow + step, 0, last));
                break;
            }
            case Qt::Key_Home:
                MoveTo(FirstVisibleCol(), ctrl ? 0 : FRow);
                break;
            case Qt::Key_End:
                MoveTo(LastVisibleCol(), ctrl ? last : FRow);
                break;
            case Qt::Key_PageUp:
                MoveTo(FCol, 0);
                break;
            case Qt::Key_PageDown:
                MoveTo(FCol, last);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                EnterStep(shift);
                break;
            case Qt::Key_Delete:
                DeleteSelection();
                break;
            default:
                // Any key without an action of its own may still bring a character, so it must get
                // past the navigation test below.
                navigation = false;
                break;
            }
        if (!self)
            return;
    }
    if (OnKeyDown) {
        int key = KeyCodeOf(event);
        OnKeyDown(this, key, ShiftStateOf(mods));
        // The handler runs after the table's own action. Setting the key to 0 therefore stops the
        // character that would follow, but does not undo a move.
        if (!self || key == 0)
            return;
    }
    event->accept();
    if (navigation || !ready)
        return;

    // The character of the key, after the ordinary key-press handler.
    QChar ch;
    // The event's text comes first. The two fallbacks give Backspace and Escape their control
    // codes when the event carries no text.
    if (!event->text().isEmpty())
        ch = event->text().at(0);
    else if (event->key() == Qt::Key_Backspace)
        ch = QChar(8);
    else if (event->key() == Qt::Key_Escape)
        ch = QChar(27);
    if (ch.isNull())
        return;
    if (OnKeyPress) {
        OnKeyPress(this, ch);
        // A handler can replace the character, or set it to null to drop it.
        if (!self || ch.isNull())
            return;
    }
    const char16_t code = ch.unicode();
    if (code == 8) {
        BackSpace();
    } else if (code == 27) {
        if (FEditing) {
            // Escape ends the edit without EndEdit(), so the assignment call made there is
            // skipped, and the saved text returns to the cell.
            FEditing = false;
            AssignCell(FCol, FRow, FSavedText, false);
            update();
        }
    } else if (code >= 32 && code <= 255 && !ctrl) {
        TypeChar(ch);
    }
}

void TTableGrid::keyReleaseEvent(QKeyEvent *event)
{
    if (FEnabled && OnKeyUp) {
        int key = KeyCodeOf(event);
        OnKeyUp(this, key, ShiftStateOf(event->modifiers()));
    }
    event->accept();
}

bool TTableGrid::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

bool TTableGrid::event(QEvent *event)
{
    // The arrows and Enter belong to the table, not to the dialog.
    if (event->type() == QEvent::ShortcutOverride && FEnabled) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void TTableGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The selection frame and the caret depend on the focus, so both focus events ask for a
    // repaint.
    update();
}

void TTableGrid::focusOutEvent(QFocusEvent *event)
{
    // Leaving the table ends the edit, which runs the assignment handler. Its exception is caught
    // here, so the base class still gets the event.
    Guarded([this] { EndEdit(); });
    QWidget::focusOutEvent(event);
    update();
}

// ---------------------------------------------------------------------------
// Mouse

// The entries from the event loop: a handler's exception (a cell index
// out of bound after a handler shrank the table) is reported, never let
// through the event loop.
template <class F> void TTableGrid::Guarded(F &&action)
{
    try {
        // When an exception leaves the action, the update locks are undone before the catch block
        // runs, so painting works again by the time the message shows. Changes already made to
        // cells stay, and exceptions of other types pass through.
        action();
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
    }
}

void TTableGrid::keyPressEvent(QKeyEvent *event)
{
    Guarded([&] { KeyDown(event); });
}

void TTableGrid::mousePressEvent(QMouseEvent *event)
{
    Guarded([&] { DoMouseDown(event); });
}

void TTableGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    Guarded([&] {
        // Qt sends a double click in place of the second press, so the press is handled here as
        // well. If it raises, OnDblClick is not called.
        DoMouseDown(event);
        if (OnDblClick)
            OnDblClick(this);
    });
}

void TTableGrid::mouseMoveEvent(QMouseEvent *event)
{
    Guarded([&] { MouseMove(event); });
}

void TTableGrid::mouseReleaseEvent(QMouseEvent *event)
{
    Guarded([&] { MouseUp(event); });
}

void TTableGrid::DoMouseDown(QMouseEvent *event)
{
    QPointer<TTableGrid> self(this);
    const QPoint p = ClientPoint(event->position());
    const TMouseButton button = MouseButtonOf(event);
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    if (FEnabled && ColCount() > 0 && FRowCount > 0 && event->button() == Qt::LeftButton) {
        FHit = GetHitTestInfo(p.x(), p.y());
        SetCursorFor(FHit);
        // The part that was pressed is kept for the whole drag; MouseMove goes by it, whatever the
        // pointer passes over later.
        FPressHit = FHit;
        FMouseDown = true;
        const QPoint cell = CellAt(p.x(), p.y(), true);
        // An edit is closed while FCol and FRow still name its cell, because EndEdit() works on
        // the current cell.
        if (cell.x() != FCol || cell.y() != FRow)
            EndEdit();
        switch (FHit) {
        case gtCell:
            if (cell.x() == FCol && cell.y() == FRow) {
                EnsureVisible(FCol, FRow);
                // A press on the current cell opens an edit that keeps the text, while a press on
                // another cell only moves there. Editing with the mouse thus takes a second press.
                if (CanEdit() && !FEditing)
                    StartEdit(true);
            } else {
                MoveTo(cell.x(), cell.y());
            }
            break;
        case gtSmallBox:
            // The selection at the moment of the press becomes the source that DoFill repeats.
            FSmallBoxArea = FSelectArea;
            FFilling = true;
            break;
        case gtLeft:
            FCol = FCol2 = FirstVisibleCol();
            FRow = FRow2 = cell.y();
            FSelectArea = TGridRect{0, cell.y(), ColCount() - 1, cell.y()};
            // The area covers all columns, hidden ones included, but the far corner must be a
            // visible column because the keys move on from it.
            FCol2 = LastVisibleCol();
            FSmallBoxPos = 2;
            FLastHover = cell.y();
            update();
            ColRowChanged();
            // ColRowChanged() may lead to the table's deletion, so self is tested before the next
            // handler is looked up.
            if (self && OnGutterClick)
                OnGutterClick(this, cell.y(), button, shift);
            break;
        case gtTop:
            FCol = FCol2 = cell.x();
            FRow = 0;
            FRow2 = FRowCount - 1;
            FSelectArea = TGridRect{cell.x(), 0, cell.x(), FRowCount - 1};
            FSmallBoxPos = 1;
            FLastHover = cell.x();
            update();
            ColRowChanged();
            if (self && OnHeaderClick)
                OnHeaderClick(this, cell.x(), button, shift);
            break;
        case gtLeftTop:
            // The cell found for the corner may be the current one, in which case the check above
            // has left the edit open; it must end before FCol and FRow change.
            EndEdit();
            FCol = FRow = 0;
            FCol2 = ColCount() - 1;
            FRow2 = FRowCount - 1;
            FSelectArea = TGridRect{0, 0, ColCount() - 1, FRowCount - 1};
            FSmallBoxPos = 0;
            update();
            break;
        case gtColSizing:
            FSizingCol = ColumnBorderAt(p.x());
            break;
        case gtNone:
            break;
        }
        if (!self)
            return;
        setFocus(Qt::MouseFocusReason);
    }
    // This is reached for all mouse buttons, and for a disabled or empty table too.
    if (OnMouseDown)
        OnMouseDown(this, button, shift, p.x(), p.y());
}

void TTableGrid::MouseMove(QMouseEvent *event)
{
    const QPoint p = ClientPoint(event->position());
    if (!FEnabled) {
        setCursor(Qt::ArrowCursor);
    } else if (!FMouseDown) {
        FHit = GetHitTestInfo(p.x(), p.y());
        SetCursorFor(FHit);
    } else if (event->buttons() & Qt::LeftButton) {
        const QPoint cell = CellAt(p.x(), p.y(), true);
        switch (FPressHit) {
        case gtCell:
            // The corner is moved only when the pointer enters another cell, not on each pixel.
            if (cell.x() >= 0 && (cell.x() != FCol2 || cell.y() != FRow2))
                MoveCorner(cell.x(), cell.y());
            break;
        case gtSmallBox:
            if (cell.x() >= 0 && FSmallBoxArea.Left >= 0) {
                const TGridRect a = FSmallBoxArea;
                // The selection is rebuilt from the source each time, so it also shrinks when the
                // pointer turns back. A source over columns 2 to 3 and rows 4 to 5, with the
                // pointer at column 5, row 4, gives columns 2 to 5 and rows 4 to 5.
                FSelectArea = TGridRect{std::min(a.Left, cell.x()), std::min(a.Top, cell.y()),
                                        std::max(a.Right, cell.x()), std::max(a.Bottom, cell.y())};
                update();
            }
            break;
        case gtLeft:
            if (cell.y() != FLastHover) {
                FLastHover = cell.y();
                FRow2 = cell.y();
                // FRow stays as the anchor, and taking the smaller and larger row lets the drag
                // run upwards as well as down.
                FSelectArea =
                    TGridRect{0, std::min(FRow, FRow2), ColCount() - 1, std::max(FRow, FRow2)};
                EnsureVisible(FCol, FRow2);
                update();
            }
            break;
        case gtTop:
            if (cell.x() >= 0 && cell.x() != FLastHover) {
                FLastHover = cell.x();
                FCol2 = cell.x();
                FSelectArea =
                    TGridRect{std::min(FCol, FCol2), 0, std::max(FCol, FCol2), FRowCount - 1};
                EnsureVisible(FCol2, FRow);
                update();
            }
            break;
        case gtColSizing:
            if (FSizingCol >= 0) {
                TTableColumn *column = FColumns[std::size_t(FSizingCol)].get();
                const int left = ColumnX(FSizingCol) - 1 + FFixedWidth - FHorzOffset;
                // The width is the distance from the column's left edge on the screen to the
                // pointer, at least 5 pixels.
                const int newWidth = std::max(5, p.x() - left);
                const int next = NextVisibleCol(FSizingCol, 1);
                if (FFitToWidth && next != FSizingCol) {
                    TTableColumn *neighbour = FColumns[std::size_t(next)].get();
                    const int total = column->FWidth + neighbour->FWidth;
                    if (total > 10) {
                        // In a fitted table the neighbour pays for the change, so the sum stays
                        // the same. Widths 60 and 40 with the pointer at 80 become 80 and 20; at
                        // 120 the clamp gives 95 and 5. The test on the total keeps the clamp's
                        // limits in order.
                        const int w = std::clamp(newWidth, 5, total - 5);
                        column->FWidth = w;
                        neighbour->FWidth = total - w;
                    }
                } else {
                    column->FWidth = newWidth;
                }
                UpdateLayout();
                update();
            }
            break;
        default:
            break;
        }
    }
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TTableGrid::MouseUp(QMouseEvent *event)
{
    QPointer<TTableGrid> self(this);
    const QPoint p = ClientPoint(event->position());
    if (FMouseDown && event->button() == Qt::LeftButton) {
        FMouseDown = false;
        if (FFilling) {
            // Both flags fall before DoFill() runs, so an exception from it cannot leave the table
            // dragging or filling.
            FFilling = false;
            DoFill();
            if (!self)
                return;
        }
        FSizingCol = -1;
        FLastHover = -1;
        FPressHit = gtNone;
        if (FEnabled) {
            // The press is over, so the cursor is chosen again for the part now under the pointer.
            FHit = GetHitTestInfo(p.x(), p.y());
            SetCursorFor(FHit);
        }
    }
    if (OnMouseUp)
        OnMouseUp(this, MouseButtonOf(event), ShiftStateOf(event->modifiers()), p.x(), p.y());
    // A click counts only if the button is released inside the widget. rect() is in widget
    // coordinates, so the event's own position is tested and not the client point. OnMouseUp may
    // have deleted the table, hence self comes first.
    if (self && OnClick && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        OnClick(this);
}
