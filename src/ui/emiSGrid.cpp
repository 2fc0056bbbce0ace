/*
 * Lays out, paints and drives a grid of text cells: fixed rows and columns first, then the rows
 * from FTopRow on. Positions come from RowTop and ColLeft, which add up sizes; painting, hit
 * testing and partial repaints build on them. SetRow, SetCol, a left click, the keys and the wheel
 * all end in MoveCurrent, which asks SelectCell, stores the new cell, scrolls and reports OnClick.
 * The setters keep the size and text arrays as long as the counts and leave at least one row and
 * one column not fixed.
 */
#include "emiSGrid.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPointer>
#include <algorithm>

namespace
{

constexpr TColor CurrentCellColor = 0x602020;
constexpr TColor CurrentRowColor = 0xF0E0E0;
constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;
constexpr TColor Gray = 0x808080;
constexpr TColor Silver = 0xC0C0C0;

// The stored multi-line default goes only with these three alignments: SetDefaultCellsAlignment
// drops multi-line for any other, and SetDefaultMultiLineCells moves the alignment to the top.
bool IsTopAlignment(TCellAlignment a)
{
    return a == TCellAlignment::caTopLeft || a == TCellAlignment::caTopCenter ||
           a == TCellAlignment::caTopRight;
}

} // namespace

TEmiStringGrid::TEmiStringGrid(QWidget *parent) : QWidget(parent)
{
    resize(320, 120);
    setFocusPolicy(Qt::StrongFocus);
    // With this attribute Qt does not clear the widget before a paint event, so paintEvent must
    // cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The accessors check an index only against the counts, so these arrays must always match
    // FRowCount and FColCount. FCells holds one vector per column, each FRowCount long.
    FRowHeights.fill(FDefaultRowHeight, FRowCount);
    FColWidths.fill(FDefaultColWidth, FColCount);
    FCells.resize(FColCount);
    for (auto &column : FCells)
        column.resize(FRowCount);
}

void TEmiStringGrid::SetColCount(int count)
{
    count = std::max(1, count);
    if (count == FColCount)
        return;
    FColCount = count;
    FColWidths.resize(count, FDefaultColWidth);
    FCells.resize(count);
    for (auto &column : FCells)
        column.resize(FRowCount);
    // One column stays free of the fixed part, which also keeps the lower bound of the clamp below
    // from passing the upper one.
    if (FFixedCols >= count)
        FFixedCols = count - 1;
    // FLeftCol equals FFixedCols wherever it is set, so the grid does not scroll sideways; columns
    // past the right edge are simply not shown.
    FLeftCol = FFixedCols;
    FCol = std::clamp(FCol, FFixedCols, count - 1);
    update();
}

void TEmiStringGrid::SetRowCount(int count)
{
    count = std::max(1, count);
    if (count == FRowCount)
        return;
    FRowCount = count;
    FRowHeights.resize(count, FDefaultRowHeight);
    for (auto &column : FCells)
        column.resize(count);
    if (FFixedRows >= count)
        FFixedRows = count - 1;
    // The current row is moved without asking OnSelectCell or reporting OnClick. With one fixed
    // row, going from 5 rows to 3 takes current row 4 to row 2.
    FRow = std::clamp(FRow, FFixedRows, count - 1);
    Resized();
}

void TEmiStringGrid::SetFixedCols(int count)
{
    // As the grid always did: the current cell and the left column go to
    // the first column after the fixed ones.
    count = std::clamp(count, 0, FColCount - 1);
    FFixedCols = count;
    FLeftCol = count;
    FCol = count;
    update();
}

// Resets the position even when the count is unchanged: the current row and the top row both go to
// the first row after the fixed ones. They are set directly, so neither OnSelectCell nor OnClick
// runs.
void TEmiStringGrid::SetFixedRows(int count)
{
    count = std::clamp(count, 0, FRowCount - 1);
    FFixedRows = count;
    FRow = count;
    FTopRow = count;
    Resized();
}

void TEmiStringGrid::SetDefaultRowHeight(int height)
{
    FDefaultRowHeight = std::max(0, height);
    // Heights given earlier through SetRowHeight are lost here, so set the default first and
    // single rows afterwards.
    FRowHeights.fill(FDefaultRowHeight, FRowCount);
    Resized();
}

void TEmiStringGrid::SetDefaultColWidth(int width)
{
    FDefaultColWidth = std::max(0, width);
    FColWidths.fill(FDefaultColWidth, FColCount);
    update();
}

int TEmiStringGrid::RowHeight(int row) const
{
    return row >= 0 && row < FRowCount ? FRowHeights[row] : FDefaultRowHeight;
}

void TEmiStringGrid::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= FRowCount || FRowHeights[row] == height)
        return;
    // A height of 0 hides the row's content, but the row still takes up its grid line in every
    // position sum.
    FRowHeights[row] = std::max(0, height);
    Resized();
}

int TEmiStringGrid::ColWidth(int col) const
{
    return col >= 0 && col < FColCount ? FColWidths[col] : FDefaultColWidth;
}

void TEmiStringGrid::SetColWidth(int col, int width)
{
    if (col < 0 || col >= FColCount || FColWidths[col] == width)
        return;
    FColWidths[col] = std::max(0, width);
    // Widths have no bearing on the top row, so a repaint is enough; height changes go through
    // Resized instead.
    update();
}

void TEmiStringGrid::SetGridLineWidth(int width)
{
    width = std::max(0, width);
    if (width == FGridLineWidth)
        return;
    FGridLineWidth = width;
    Resized();
}

void TEmiStringGrid::SetDefaultDrawing(bool on)
{
    if (on == FDefaultDrawing)
        return;
    FDefaultDrawing = on;
    update();
}

void TEmiStringGrid::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    update();
}

void TEmiStringGrid::SetFixedColor(TColor color)
{
    if (color == FFixedColor)
        return;
    FFixedColor = color;
    update();
}

void TEmiStringGrid::SetFont(const TFont &font)
{
    if (font == FFont)
        return;
    FFont = font;
    update();
}

void TEmiStringGrid::SetRowSelect(bool on)
{
    FRowSelect = on;
    update();
}

// Adds up the fixed rows and then the rows from FTopRow until one would pass the bottom. At the
// initial 120 pixels, with 24-pixel rows and 1-pixel lines, the fixed row ends at 25 and rows 1 to
// 3 end at 50, 75 and 100; row 4 would end at 125, so the count is 3.
int TEmiStringGrid::VisibleRowCount() const
{
    int y = 0;
    for (int r = 0; r < FFixedRows; ++r)
        y += RowHeight(r) + FGridLineWidth;
    int count = 0;
    for (int r = FTopRow; r < FRowCount; ++r) {
        y += RowHeight(r) + FGridLineWidth;
        if (y > height())
            break;
        ++count;
    }
    // A first row too tall for the window still counts as one, so a page step built on this count
    // always moves.
    return FTopRow < FRowCount ? std::max(1, count) : 0;
}

int TEmiStringGrid::VisibleColCount() const
{
    int x = 0;
    for (int c = 0; c < FFixedCols; ++c)
        x += ColWidth(c) + FGridLineWidth;
    int count = 0;
    for (int c = FLeftCol; c < FColCount; ++c) {
        x += ColWidth(c) + FGridLineWidth;
        if (x > width())
            break;
        ++count;
    }
    return FLeftCol < FColCount ? std::max(1, count) : 0;
}

// Finds the largest top row that leaves no gap below the last row, by stacking rows upwards from
// the end. With five 24-pixel rows, one of them fixed, and 120 pixels of height, 95 pixels remain;
// rows 4, 3 and 2 use 75 and a fourth would need 100, so the answer is 2.
int TEmiStringGrid::MaxTopRow() const
{
    int available = height();
    for (int r = 0; r < FFixedRows; ++r)
        available -= RowHeight(r) + FGridLineWidth;
    int top = FRowCount;
    int used = 0;
    while (top > FFixedRows) {
        used += RowHeight(top - 1) + FGridLineWidth;
        if (used > available)
            break;
        --top;
    }
    // When not even the last row fits, top is still FRowCount, which is no valid row; the clamp
    // turns it into the last row. The result is never below FFixedRows, as the clamp in SetTopRow
    // requires.
    return std::clamp(top, FFixedRows, std::max(FFixedRows, FRowCount - 1));
}

void TEmiStringGrid::SetTopRow(int row)
{
    row = std::clamp(row, FFixedRows, MaxTopRow());
    // OnTopLeftChanged reports real changes only, so a handler that sets the same top row again
    // does not call itself without end.
    if (row == FTopRow)
        return;
    FTopRow = row;
    update();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

// Handing FTopRow back to SetTopRow is not idle: the value is out of range at that point, so the
// clamp there changes it and reports the change.
void TEmiStringGrid::Resized()
{
    // Heights or the window changed: the top row may now leave an empty
    // space below the last row.
    if (FTopRow > MaxTopRow() || FTopRow < FFixedRows)
        SetTopRow(FTopRow);
    update();
}

void TEmiStringGrid::resizeEvent(QResizeEvent *)
{
    Resized();
}

// Moves the top row by the least amount that shows the current row whole: straight to it when it
// lies above, otherwise down one row at a time until it fits.
void TEmiStringGrid::ScrollIntoView()
{
    if (FRow < FFixedRows)
        return;
    if (FRow < FTopRow) {
        SetTopRow(FRow);
        return;
    }
    int top = FTopRow;
    auto fits = [&](int t) {
        int y = 0;
        for (int r = 0; r < FFixedRows; ++r)
            y += RowHeight(r) + FGridLineWidth;
        for (int r = t; r <= FRow; ++r)
            y += RowHeight(r) + FGridLineWidth;
        return y <= height();
    };
    // Stopping at FRow matters for a row taller than the space: it never fits, and becomes the top
    // row.
    while (top < FRow && !fits(top))
        ++top;
    SetTopRow(top);
}

// Gives -1 for a row that does not exist or is scrolled off above. A row below the bottom edge
// still gets its true position, so callers that care compare it with height() themselves.
int TEmiStringGrid::RowTop(int row) const
{
    if (row < 0 || row >= FRowCount || (row >= FFixedRows && row < FTopRow))
        return -1;
    int y = 0;
    if (row < FFixedRows) {
        for (int r = 0; r < row; ++r)
            y += RowHeight(r) + FGridLineWidth;
        return y;
    }
    for (int r = 0; r < FFixedRows; ++r)
        y += RowHeight(r) + FGridLineWidth;
    for (int r = FTopRow; r < row; ++r)
        y += RowHeight(r) + FGridLineWidth;
    return y;
}

// Works for columns as RowTop does for rows, with the same -1 for a column that has no position.
int TEmiStringGrid::ColLeft(int col) const
{
    if (col < 0 || col >= FColCount || (col >= FFixedCols && col < FLeftCol))
        return -1;
    int x = 0;
    if (col < FFixedCols) {
        for (int c = 0; c < col; ++c)
            x += ColWidth(c) + FGridLineWidth;
        return x;
    }
    for (int c = 0; c < FFixedCols; ++c)
        x += ColWidth(c) + FGridLineWidth;
    for (int c = FLeftCol; c < col; ++c)
        x += ColWidth(c) + FGridLineWidth;
    return x;
}

TRect TEmiStringGrid::CellRect(int col, int row) const
{
    const int left = ColLeft(col), top = RowTop(row);
    if (left < 0 || top < 0 || left >= width() || top >= height())
        return TRect();
    return TRect(left, top, left + ColWidth(col), top + RowHeight(row));
}

// Both results start at -1, and after a failure one of them may still be set: a point beside the
// last column can have a valid row. The grid line to the right of or below a cell belongs to that
// cell, so there are no dead strips between cells.
bool TEmiStringGrid::MouseToCell(int x, int y, int &col, int &row) const
{
    col = row = -1;
    for (int c = 0; c < FColCount && col < 0; ++c) {
        const int left = ColLeft(c);
        if (left >= 0 && x >= left && x < left + ColWidth(c) + FGridLineWidth)
            col = c;
    }
    for (int r = 0; r < FRowCount && row < 0; ++r) {
        const int top = RowTop(r);
        if (top >= 0 && y >= top && y < top + RowHeight(r) + FGridLineWidth)
            row = r;
    }
    return col >= 0 && row >= 0;
}

QString TEmiStringGrid::Cell(int col, int row) const
{
    if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount)
        return QString();
    return FCells[col][row];
}

void TEmiStringGrid::SetCell(int col, int row, const QString &text)
{
    // Unchanged text returns early, so a page can rewrite its cells again and again without
    // causing repaints.
    if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount || FCells[col][row] == text)
        return;
    FCells[col][row] = text;
    update(CellRect(col, row).ToQRect());
}

void TEmiStringGrid::SetRow(int row)
{
    // The clamp lets callers pass FRow plus or minus any step without checking the ends.
    MoveCurrent(FCol, std::clamp(row, FFixedRows, FRowCount - 1));
}

void TEmiStringGrid::SetCol(int col)
{
    MoveCurrent(std::clamp(col, FFixedCols, FColCount - 1), FRow);
}

void TEmiStringGrid::InvalidateRow(int row)
{
    const int top = RowTop(row);
    // A row scrolled off above has no place to repaint. The grid line below the row is included.
    if (top >= 0)
        update(QRect(0, top, width(), RowHeight(row) + FGridLineWidth));
}

// Must run while FRow is still the old row, since that is how the row losing its highlight gets
// repainted. update() only schedules the paint, so by then MoveCurrent has stored the new row.
// Without a handler every move is allowed.
bool TEmiStringGrid::SelectCell(int col, int row)
{
    // The whole current row is highlighted: both rows repaint whole.
    InvalidateRow(FRow);
    InvalidateRow(row);
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, canSelect);
    return canSelect;
}

// The one place where a user or caller moves the current cell. A move to the same cell does
// nothing, so clicking the current cell gives no OnClick, while a move by key, wheel or SetRow
// does.
void TEmiStringGrid::MoveCurrent(int col, int row)
{
    if (col == FCol && row == FRow)
        return;
    // The OnSelectCell handler may destroy the grid; the guarded pointer is then null and no
    // member is touched.
    QPointer<TEmiStringGrid> self(this);
    if (!SelectCell(col, row) || !self)
        return;
    FCol = col;
    FRow = row;
    // Scrolling comes before OnClick, so the handler already sees the new row and the matching top
    // row.
    ScrollIntoView();
    if (OnClick)
        OnClick(this);
}

void TEmiStringGrid::SetRowTitles(const QStringList &titles)
{
    FRowTitles = titles;
    FillTitles();
}

void TEmiStringGrid::SetColTitles(const QStringList &titles)
{
    FColTitles = titles;
    FillTitles();
}

void TEmiStringGrid::SetDefaultCellsAlignment(TCellAlignment alignment)
{
    if (alignment == FDefaultCellsAlignment)
        return;
    FDefaultCellsAlignment = alignment;
    FDefaultMultiLineCells = FDefaultMultiLineCells && IsTopAlignment(alignment);
    update();
}

void TEmiStringGrid::SetDefaultMultiLineCells(bool on)
{
    if (on == FDefaultMultiLineCells)
        return;
    FDefaultMultiLineCells = on;
    if (on) {
        // Keeps the left, centre or right part of the alignment and changes only the vertical
        // part: caBottomRight becomes caTopRight. Wrapped text is drawn from the top.
        switch (FDefaultCellsAlignment) {
        case TCellAlignment::caCenter:
        case TCellAlignment::caBottomCenter:
            FDefaultCellsAlignment = TCellAlignment::caTopCenter;
            break;
        case TCellAlignment::caMiddleRight:
        case TCellAlignment::caBottomRight:
            FDefaultCellsAlignment = TCellAlignment::caTopRight;
            break;
        case TCellAlignment::caMiddleLeft:
        case TCellAlignment::caBottomLeft:
            FDefaultCellsAlignment = TCellAlignment::caTopLeft;
            break;
        default:
            break;
        }
    }
    update();
}

void TEmiStringGrid::SetCellsColor(TColor color)
{
    if (color == FCellsColor)
        return;
    FCellsColor = color;
    update();
}

void TEmiStringGrid::SetFixedColStyle(TFixedColStyle style)
{
    if (style == FFixedColStyle)
        return;
    FFixedColStyle = style;
    // Choosing another style later does not set this back to true; the composite header clears it
    // in the same way.
    if (style == TFixedColStyle::fcsMerge)
        FCtl3D = false;
    update();
}

void TEmiStringGrid::SetCompositeHeader(bool on)
{
    if (on == FCompositeHeader)
        return;
    FCompositeHeader = on;
    if (on)
        FCtl3D = false;
    update();
}

void TEmiStringGrid::Loaded()
{
    if (FRowCount >= 1 && FColCount >= 1)
        FillTitles();
}

// Puts the title into the first empty cell of the row and drops it when the row is full. An empty
// title is stored as one space, so that the cell counts as taken and the next title goes to the
// cell after it.
void TEmiStringGrid::AppendToRow(int row, const QString &title)
{
    for (int c = 0; c < FColCount; ++c)
        if (FCells[c][row].isEmpty()) {
            FCells[c][row] = title.isEmpty() ? QStringLiteral(" ") : title;
            return;
        }
}

void TEmiStringGrid::AppendToCol(int col, const QString &title)
{
    for (int r = 0; r < FRowCount; ++r)
        if (FCells[col][r].isEmpty()) {
            FCells[col][r] = title.isEmpty() ? QStringLiteral(" ") : title;
            return;
        }
}

// Rebuilds all cell text from the two title lists, so text written with SetCell is lost; fill the
// body after the titles. Column titles go first because row titles take only the cells left empty.
void TEmiStringGrid::FillTitles()
{
    for (auto &column : FCells)
        for (QString &cell : column)
            cell.clear();
    for (int r = 0; r < FRowCount; ++r)
        for (int c = 0; c < FColCount; ++c) {
            // Column titles run row by row: with 5 columns, entry 7 goes to row 1, column 2. The
            // wide type keeps the product from overflowing.
            const qsizetype entry = qsizetype(r) * FColCount + c;
            if (entry < FColTitles.size())
                AppendToRow(r, FColTitles[entry]);
        }
    const int bodyRows = FRowCount - FFixedRows;
    for (int c = 0; c < FColCount; ++c)
        for (int r = FFixedRows; r < FRowCount; ++r) {
            // Row titles run column by column over the body rows: with 4 body rows, entry 5
            // belongs to column 1. AppendToCol looks for room from row 0, so the fixed rows need
            // column titles, blank ones included, for row titles to start in the body.
            const qsizetype entry = qsizetype(c) * bodyRows + (r - FFixedRows);
            if (entry < FRowTitles.size())
                AppendToCol(c, FRowTitles[entry]);
        }
    update();
}

void TEmiStringGrid::paintEvent(QPaintEvent *event)
{
    TCanvas canvas(this);
    // The canvas lives on this stack frame, so FCanvas is valid only during the paint and is reset
    // at the end. The drawing methods below rely on it.
    FCanvas = &canvas;
    canvas.Brush = TBrush{FColor, TBrushStyle::Solid};
    canvas.FillRect(TRect(0, 0, width(), height()));
    const QRegion region = event->region();

    // Rows and columns in screen order: the fixed ones, then from the top
    // row and left column on, while they start inside the grid.
    QVector<int> rows, cols;
    for (int r = 0; r < FRowCount; ++r) {
        const int top = RowTop(r);
        if (top >= 0 && top < height())
            rows.append(r);
    }
    for (int c = 0; c < FColCount; ++c) {
        const int left = ColLeft(c);
        if (left >= 0 && left < width())
            cols.append(c);
    }
    // Grid lines get a pass of their own before the cells, because a merged cell paints over the
    // lines inside its block; lines drawn afterwards would cut through it.
    for (int r : rows)
        for (int c : cols) {
            const TRect rect(ColLeft(c), RowTop(r), ColLeft(c) + ColWidth(c),
                             RowTop(r) + RowHeight(r));
            if (FGridLineWidth > 0) {
                canvas.Brush =
                    TBrush{(r < FFixedRows || c < FFixedCols) ? Black : Silver, TBrushStyle::Solid};
                canvas.FillRect(TRect(rect.Right, rect.Top, rect.Right + FGridLineWidth,
                                      rect.Bottom + FGridLineWidth));
                canvas.FillRect(TRect(rect.Left, rect.Bottom, rect.Right + FGridLineWidth,
                                      rect.Bottom + FGridLineWidth));
            }
        }
    for (int r : rows)
        for (int c : cols) {
            const TRect rect(ColLeft(c), RowTop(r), ColLeft(c) + ColWidth(c),
                             RowTop(r) + RowHeight(r));
            // Qt clips painting to this region, so cells outside it keep their pixels and their
            // handlers need not run.
            if (!region.intersects(rect.ToQRect()))
                continue;
            TGridDrawState state = 0;
            if (r < FFixedRows || c < FFixedCols)
                state |= gdFixed;
            else if (r == FRow && (c == FCol || FRowSelect)) {
                state |= gdSelected;
                if (hasFocus())
                    state |= gdFocused;
            }
            QPointer<TEmiStringGrid> self(this);
            DrawCell(c, r, rect, state);
            if (!self)
                return;
        }
    FCanvas = nullptr;
}

// Picks the colours, lets OnGetCellColor change them, then draws by style. Fixed cells keep
// FFixedColor even in the current row; in the body the selected cell gets CurrentCellColor and the
// rest of its row CurrentRowColor.
void TEmiStringGrid::DrawCell(int col, int row, const TRect &rect, TGridDrawState state)
{
    TCanvas &canvas = *FCanvas;
    const bool fixed = state & gdFixed;
    TColor cellColor = FFixedColor;
    if (!fixed)
        cellColor =
            row != FRow ? FCellsColor : ((state & gdSelected) ? CurrentCellColor : CurrentRowColor);
    TColor textColor = (state & gdSelected) ? White : Black;
    TCellAlignment alignment = FDefaultCellsAlignment;
    // This handler takes row before col, the reverse of OnDrawCell and OnSelectCell.
    if (OnGetCellColor)
        OnGetCellColor(this, row, col, state, alignment, cellColor, textColor);
    canvas.Brush = TBrush{cellColor, TBrushStyle::Solid};
    canvas.Pen = TPen{};
    canvas.Font = FFont;
    canvas.Font.Color = textColor;

    // Without default drawing the handler paints the whole cell, finding the cell's brush and font
    // already set. With it, the handler runs at the end and adds to the finished cell.
    if (!FDefaultDrawing) {
        if (OnDrawCell)
            OnDrawCell(this, col, row, rect, state);
        return;
    }

    const QString text = Cell(col, row);
    // Extends the cell over neighbours with equal text, in its own row and its own column. Each
    // cell of a block arrives at the same rectangle, whichever is repainted: with 64-pixel columns
    // and equal text in columns 0 and 1, the first grows right from 64 to 129 and the second grows
    // left from 65 to 0.
    auto grow = [&](bool rightOnlyFixed, bool downAllRows) {
        TRect r = rect;
        for (int c = col - 1; c >= 0 && Cell(c, row) == text && ColLeft(c) >= 0; --c)
            r.Left -= ColWidth(c) + 1;
        const int lastCol = rightOnlyFixed ? FFixedCols - 1 : FColCount - 1;
        for (int c = col + 1; c <= lastCol && Cell(c, row) == text; ++c)
            r.Right += ColWidth(c) + 1;
        for (int rr = row - 1; rr >= 0 && Cell(col, rr) == text && RowTop(rr) >= 0; --rr)
            r.Top -= RowHeight(rr) + 1;
        const int lastRow = downAllRows ? FRowCount - 1 : FFixedRows - 1;
        for (int rr = row + 1; rr <= lastRow && Cell(col, rr) == text && RowTop(rr) >= 0; ++rr)
            r.Bottom += RowHeight(rr) + 1;
        return r;
    };
    const bool compositeCell = FCompositeHeader && row < FFixedRows;
    const bool mergedCell = FFixedColStyle == TFixedColStyle::fcsMerge && col < FFixedCols;
    if (compositeCell || mergedCell) {
        // A header cell may spread over all columns but only the fixed rows; a merged fixed column
        // may spread over all rows but only the fixed columns.
        const TRect grown = compositeCell ? grow(false, false) : grow(true, true);
        canvas.FillRect(grown);
        DrawCellText(col, row, grown, alignment,
                     FDefaultMultiLineCells || grown.Height() > rect.Height());
        DrawRaisedFrame(grown);
    } else {
        canvas.FillRect(rect);
        const bool pointerColumn = col == 0 && row >= FFixedRows && FFixedCols > 0 &&
                                   FFixedColStyle != TFixedColStyle::fcsNone;
        if (!fixed && (text == QLatin1String("Checked") || text == QLatin1String("Unchecked")))
            DrawCheckBox(rect, text == QLatin1String("Checked"));
        else if (pointerColumn && FFixedColStyle == TFixedColStyle::fcsNumeric) {
            // DrawCellText reads its text from the cell, so the number is put there for the call
            // and the stored text is restored after it. Writing to FCells directly avoids the
            // update() that SetCell would schedule. With 2 fixed rows, row 4 shows 3.
            const QString saved = FCells[col][row];
            FCells[col][row] = QString::number(row - FFixedRows + 1);
            DrawCellText(col, row, rect, alignment, FDefaultMultiLineCells);
            FCells[col][row] = saved;
        } else if (pointerColumn && FFixedColStyle == TFixedColStyle::fcsPointer)
            DrawPointer(rect);
        else
            DrawCellText(col, row, rect, alignment, FDefaultMultiLineCells);
    }

    if ((FCompositeHeader && col < FFixedCols) ||
        (FFixedColStyle == TFixedColStyle::fcsMerge && row < FFixedRows))
        DrawRaisedFrame(rect);
    // The closing lines at the right and bottom of the grid lie inside the last column and row,
    // over what the cell has painted.
    canvas.Pen = TPen{Black, 1, TPenStyle::Solid};
    if (col == FColCount - 1) {
        canvas.MoveTo(rect.Right - 1, rect.Top);
        canvas.LineTo(rect.Right - 1, rect.Bottom + 1);
    }
    if (row == FRowCount - 1) {
        canvas.MoveTo(rect.Left, rect.Bottom - 1);
        canvas.LineTo(rect.Right + 1, rect.Bottom - 1);
    }
    // The handler finds a white brush and black text here whatever the cell's colours were, so it
    // must set its own to match a highlighted cell.
    canvas.Brush.Color = White;
    canvas.Font.Color = Black;
    if (OnDrawCell)
        OnDrawCell(this, col, row, rect, state);
}

void TEmiStringGrid::DrawCellText(int col, int row, const TRect &rect, TCellAlignment alignment,
                                  bool multiLine)
{
    TCanvas &canvas = *FCanvas;
    const QString text = Cell(col, row);
    TRect box(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    // Text wraps only when it is wider than the box; shorter text stays on one line and keeps its
    // vertical alignment even in a multi-line cell.
    const bool wrap = multiLine && canvas.TextWidth(text) > box.Width();
    // Relies on the order of TCellAlignment, three per vertical position: caMiddleRight is 5, so 5
    // % 3 gives 2 (right) and 5 / 3 gives 1 (middle). Reordering the enum breaks this.
    int horizontal = static_cast<int>(alignment) % 3;     // 0 left, 1 centre, 2 right
    const int vertical = static_cast<int>(alignment) / 3; // 0 top, 1 middle, 2 bottom
    // A centred line too wide for its cell starts at the left edge instead.
    if (!wrap && horizontal == 1 && canvas.TextWidth(text) > box.Width())
        horizontal = 0;
    unsigned flags = dtNoPrefix;
    if (horizontal == 0) {
        box.Left += 2;
    } else if (horizontal == 1) {
        flags |= dtCenter;
    } else {
        box.Right -= 2;
        flags |= dtRight;
    }
    if (wrap) {
        flags |= dtWordBreak;
    } else {
        flags |= dtSingleLine;
        if (vertical == 1)
            flags |= dtVCenter;
        else if (vertical == 2)
            flags |= dtBottom;
    }
    // Long text is cut at the cell's edge, and the restore keeps this clip from applying to frames
    // and cells drawn later.
    canvas.Painter().save();
    canvas.Painter().setClipRect(rect.ToQRect());
    canvas.DrawText(text, box, flags);
    canvas.Painter().restore();
}

// Grey at the bottom and right with white at the left and top makes the cell look raised.
void TEmiStringGrid::DrawRaisedFrame(const TRect &rect)
{
    TCanvas &canvas = *FCanvas;
    canvas.Pen = TPen{Gray, 1, TPenStyle::Solid};
    canvas.MoveTo(rect.Left, rect.Bottom - 1);
    canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
    canvas.LineTo(rect.Right - 1, rect.Top);
    canvas.Pen.Color = White;
    canvas.MoveTo(rect.Left, rect.Bottom - 1);
    canvas.LineTo(rect.Left, rect.Top);
    canvas.LineTo(rect.Right - 1, rect.Top);
}

void TEmiStringGrid::DrawCheckBox(const TRect &rect, bool checked)
{
    TCanvas &canvas = *FCanvas;
    // The box is as high as a line of the cell's font and grows with it. With a side of 12 in a 64
    // by 24 cell it starts 26 pixels in and 6 down.
    const int side = canvas.TextHeight(QStringLiteral("H"));
    const int left = rect.Left + (rect.Width() - side) / 2;
    const int top = rect.Top + (rect.Height() - side) / 2;
    const TRect box(left, top, left + side, top + side);
    canvas.Brush = TBrush{White, TBrushStyle::Solid};
    canvas.Pen = TPen{Silver, 1, TPenStyle::Solid};
    canvas.Rectangle(box);
    if (!checked)
        return;
    // The tick scales with the box: for a side of 12 the pen is 2 wide and the line runs from
    // (2,6) through (4,10) to (10,3) within it. The lower limit of 1 keeps the pen visible in very
    // small fonts.
    canvas.Pen = TPen{SystemColor(26), std::max(1, side / 6), TPenStyle::Solid};
    canvas.MoveTo(box.Left + side / 6, box.Top + side / 2);
    canvas.LineTo(box.Left + side / 3, box.Bottom - side / 6);
    canvas.LineTo(box.Right - side / 6, box.Top + side / 4);
}

void TEmiStringGrid::DrawPointer(const TRect &rect)
{
    TCanvas &canvas = *FCanvas;
    const TRect inset(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    canvas.Brush = TBrush{FFixedColor, TBrushStyle::Solid};
    canvas.FillRect(inset);
    // Only the rectangle is passed in, so the current row is recognised by its top. If it is
    // scrolled off above, RowTop gives -1, which matches no painted cell.
    const int row = RowTop(FRow) == rect.Top ? FRow : -1;
    if (row != FRow)
        return;
    const int h = canvas.TextHeight(QStringLiteral("H"));
    // The marker is a triangle pointing right, sized from the font: a text height of 12 makes it 6
    // wide and 11 high.
    const int e = h / 2, k = h - 1;
    const int x0 = inset.Left + (inset.Width() - e) / 2;
    const int y0 = inset.Top + (inset.Height() - k) / 2;
    canvas.Pen = TPen{Gray, 1, TPenStyle::Solid};
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x0, y0 + k);
    canvas.MoveTo(x0 + 1, y0);
    canvas.LineTo(x0 + e, y0 + k / 2);
    canvas.Pen.Color = White;
    canvas.MoveTo(x0 + 1, y0 + k - 1);
    canvas.LineTo(x0 + e + 1, y0 + k / 2 - 1);
}

// Shared by single and double clicks. Only the left button on a body cell moves the current cell,
// but OnMouseDown reports every button and place, after the move, so its handler sees the new row.
void TEmiStringGrid::MouseDown(QMouseEvent *event, TShiftState extra)
{
    QPointer<TEmiStringGrid> self(this);
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    int col, row;
    if (event->button() == Qt::LeftButton && MouseToCell(at.x(), at.y(), col, row) &&
        col >= FFixedCols && row >= FFixedRows)
        MoveCurrent(col, row);
    if (!self)
        return;
    if (OnMouseDown)
        OnMouseDown(this, MouseButtonOf(event),
                    ShiftStateOf(event->modifiers(), event->buttons()) | extra, at.x(), at.y());
}

void TEmiStringGrid::mousePressEvent(QMouseEvent *event)
{
    MouseDown(event, 0);
}

// Qt sends this event in place of the second press, so the mouse-down has to be produced here. The
// grid may be gone after OnDblClick, for instance when the handler closes its page.
void TEmiStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPointer<TEmiStringGrid> self(this);
    if (OnDblClick)
        OnDblClick(this);
    if (self)
        MouseDown(event, ssDouble);
}

void TEmiStringGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
}

void TEmiStringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        OnMouseUp(this, MouseButtonOf(event), ShiftStateOf(event->modifiers(), event->buttons()),
                  event->position().toPoint().x(), event->position().toPoint().y());
}

void TEmiStringGrid::keyPressEvent(QKeyEvent *event)
{
    int key = KeyCodeOf(event);
    QPointer<TEmiStringGrid> self(this);
    // The handler gets the key by reference and can set it to 0 to keep the grid from acting on
    // it.
    if (OnKeyDown)
        OnKeyDown(this, key, ShiftStateOf(event->modifiers()));
    if (!self || key == 0)
        return;
    // A page is the number of rows wholly visible: with 3 of them, 34 goes from row 1 to row 4,
    // and SetRow stops at the last row.
    const int page = std::max(1, VisibleRowCount());
    switch (key) {
    case 38:
        SetRow(FRow - 1);
        break;
    case 40:
        SetRow(FRow + 1);
        break;
    case 33:
        SetRow(FRow - page);
        break;
    case 34:
        SetRow(FRow + page);
        break;
    case 36:
        SetRow(FFixedRows);
        break;
    case 35:
        SetRow(FRowCount - 1);
        break;
    default:
        // Keys the grid does not use pass on to the parent widget.
        event->ignore();
        break;
    }
}

void TEmiStringGrid::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 units. The wheel moves the current row, not just the view: 240 goes
    // up two rows, and a turn of less than a notch does nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        SetRow(FRow - steps);
}
