// The table's geometry and scrolling: where columns and cells are, the
// horizontal scroll bar, the offsets, and which part a point hits.

#include "TableGrid.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Columns' geometry

int TTableGrid::ColumnX(int col) const
{
    // The result is in content coordinates: neither the fixed column nor the horizontal offset is
    // in it yet. Hidden columns add nothing, so with visible widths of 50 and 30 before it column
    // 2 starts at 1 + 50 + 30 = 81.
    int x = 1;
    for (int c = 0; c < col && c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            x += FColumns[std::size_t(c)]->Width();
    return x;
}

// A hidden column gets the same index as the next visible one, because only the visible columns
// before col are counted.
int TTableGrid::VisibleIndex(int col) const
{
    int index = 0;
    for (int c = 0; c < col && c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            ++index;
    return index;
}

int TTableGrid::FirstVisibleCol() const
{
    for (int c = 0; c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            return c;
    return -1;
}

int TTableGrid::LastVisibleCol() const
{
    for (int c = ColCount() - 1; c >= 0; --c)
        if (FColumns[std::size_t(c)]->Visible())
            return c;
    return -1;
}

// The sign of step gives the direction, and it must not be zero, or the loop would never leave a
// hidden column. With no visible column further on, col itself comes back, so the result needs no
// test for -1.
int TTableGrid::NextVisibleCol(int col, int step) const
{
    for (int c = col + step; c >= 0 && c < ColCount(); c += step)
        if (FColumns[std::size_t(c)]->Visible())
            return c;
    return col;
}

// Bounds outside the table are cut to the existing columns; left greater than right gives an empty
// list.
std::vector<int> TTableGrid::VisibleColsIn(int left, int right) const
{
    std::vector<int> cols;
    for (int c = std::max(0, left); c <= right && c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            cols.push_back(c);
    return cols;
}

// In client coordinates, with both offsets applied. Neighbouring rectangles overlap by one pixel:
// with 20-pixel rows, no fixed height and no offset, row 0 runs from 0 to 21 and row 1 starts at
// 20.
TRect TTableGrid::CellRectOf(int col, int row) const
{
    const int h = FDefRowHeight;
    const int x = ColumnX(col) + FFixedWidth - FHorzOffset;
    const int y = row * h + FFixedHeight - FVertOffset;
    return TRect(x - 1, y, x + ColWidths(col), y + h + 1);
}

// Built from two corner cells, so Left and Top of the area must not exceed Right and Bottom, or
// the rectangle comes out inverted.
TRect TTableGrid::AreaRect(const TGridRect &area) const
{
    const TRect topLeft = CellRectOf(area.Left, area.Top);
    const TRect bottomRight = CellRectOf(area.Right, area.Bottom);
    return TRect(topLeft.Left, topLeft.Top, bottomRight.Right, bottomRight.Bottom);
}

int TTableGrid::ClientWidth() const
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    return std::max(0, width() - 2 * b);
}

int TTableGrid::ClientHeight() const
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    // isVisibleTo asks whether the bar would show along with the table, so the height is also
    // right before the table itself is on screen.
    const int bar = FHorzBar->isVisibleTo(this) ? FHorzBar->sizeHint().height() : 0;
    return std::max(0, height() - 2 * b - bar);
}

bool TTableGrid::HorzScrollBarVisible() const
{
    return FHorzBar->isVisibleTo(this);
}

QPoint TTableGrid::ClientPoint(const QPointF &widgetPoint) const
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    // floor and not a plain cast: a point at -0.5 must become -1, where truncation would give 0
    // and place it inside the widget.
    return QPoint(int(std::floor(widgetPoint.x())) - b, int(std::floor(widgetPoint.y())) - b);
}

// ---------------------------------------------------------------------------
// Scroll bar

void TTableGrid::UpdateScrollBar()
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    const int barHeight = FHorzBar->sizeHint().height();
    FHorzBar->setGeometry(b, height() - b - barHeight, std::max(0, width() - 2 * b), barHeight);
    // While this is set, ScrollBarMoved ignores the value changes that setRange and setValue cause
    // here; they would otherwise end a cell edit as if the user had scrolled.
    FSettingBar = true;
    FHorzBar->setRange(0, FHorzMax);
    FHorzBar->setSingleStep(FDefRowHeight);
    FHorzBar->setPageStep(5 * FDefRowHeight);
    FHorzBar->setValue(FHorzOffset);
    FSettingBar = false;
}

void TTableGrid::ScrollBarMoved(int value)
{
    if (FSettingBar)
        return;
    EndEdit();
    SetHorzOffset(value);
}

// ---------------------------------------------------------------------------
// Scrolling

void TTableGrid::SetHorzOffset(int offset)
{
    offset = std::clamp(offset, 0, FHorzMax);
    if (offset == FHorzOffset)
        return;
    // Stored before UpdateScrollBar, which copies it into the bar.
    FHorzOffset = offset;
    UpdateScrollBar();
    update();
}

void TTableGrid::SetVertOffset(int offset)
{
    offset = std::clamp(offset, 0, FVertMax);
    // Rounds down to a whole row: with 20-pixel rows an offset of 47 becomes 40, so a row always
    // starts right under the header.
    offset = offset / FDefRowHeight * FDefRowHeight;
    if (offset == FVertOffset)
        return;
    FVertOffset = offset;
    update();
}

void TTableGrid::EnsureVisible(int col, int row)
{
    if (col < 0 || row < 0)
        return;
    const int cw = ClientWidth(), ch = ClientHeight(), h = FDefRowHeight;
    const int footer = FShowFooter ? h : 0;
    if (FBodyWidth + FFixedWidth <= cw && FBodyHeight + FFixedHeight + footer <= ch)
        return;
    const int first = FVertOffset / h;
    // count is the distance from the first row to the last one that fits, not the number of rows.
    // A client height of 220 with a header and rows of 20 leaves ten rows: with a footer count is
    // 8 (nine rows and the footer), without it 9.
    int count = (ch - FFixedHeight) / h - 2;
    if (!FShowFooter)
        count += 1;
    if (row < first)
        SetVertOffset(row * h);
    else if (row > first + count)
        SetVertOffset((row - count) * h);
    // The rectangle is taken after the vertical scroll, but only its left and right edges are
    // used. The left edge is tested first, so a column wider than the view shows its beginning.
    // With a fixed width of 30 and r.Left at 9 the offset drops by 20, which puts the cell right
    // beside the fixed column.
    if (col < ColCount()) {
        const TRect r = CellRectOf(col, row);
        if (r.Left + 1 < FFixedWidth)
            SetHorzOffset(std::max(0, FHorzOffset - (FFixedWidth - r.Left - 1)));
        else if (r.Right > cw)
            SetHorzOffset(std::min(FHorzMax, FHorzOffset + (r.Right - cw) + 1));
    }
}

void TTableGrid::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    const int offset = std::clamp(FVertOffset - delta, 0, FVertMax);
    if (offset != FVertOffset) {
        FVertOffset = offset;
        update();
    }
    // Accepted even at either end of the scroll range, so that the wheel does not go on to scroll
    // a parent widget.
    event->accept();
}

// ---------------------------------------------------------------------------
// Hit tests

int TTableGrid::ColumnAtX(int x) const
{
    // Each column owns its left edge but not its right one. The fixed column is not looked at: an
    // x inside it can hit a column scrolled beneath it.
    int left = FFixedWidth - FHorzOffset;
    for (int c = 0; c < ColCount(); ++c) {
        const TTableColumn *column = FColumns[std::size_t(c)].get();
        if (!column->Visible())
            continue;
        if (x >= left && x < left + column->Width())
            return c;
        left += column->Width();
    }
    return -1;
}

int TTableGrid::ColumnBorderAt(int x) const
{
    if (FAutoColWidth)
        return -1;
    int right = FFixedWidth - FHorzOffset;
    for (int c = 0; c < ColCount(); ++c) {
        const TTableColumn *column = FColumns[std::size_t(c)].get();
        if (!column->Visible())
            continue;
        right += column->Width();
        // Two pixels on either side count, so a border at 80 is caught from 78 to 82. Where narrow
        // columns bring two borders that close, the left one wins.
        if (std::abs(x - right) <= 2)
            return c;
    }
    return -1;
}

QPoint TTableGrid::CellAt(int x, int y, bool clamp) const
{
    int col = ColumnAtX(x);
    int row = (y - FFixedHeight + FVertOffset) / FDefRowHeight;
    // Integer division rounds towards zero, so a point 5 pixels above the first row would give -5
    // / 20 = 0, that is row 0, without this test.
    if (y - FFixedHeight + FVertOffset < 0)
        row = -1;
    // Clamping takes a point outside to the nearest end of the table, as a drag past the edge
    // needs. The column still stays -1 if no column is visible, and the row is 0 in an empty
    // table.
    if (clamp) {
        if (col < 0)
            col = x < FFixedWidth ? FirstVisibleCol() : LastVisibleCol();
        row = std::clamp(row, 0, std::max(0, FRowCount - 1));
    }
    return QPoint(col, row);
}

TGridHittest TTableGrid::GetHitTestInfo(int x, int y) const
{
    if (ColCount() == 0 || FRowCount == 0)
        return gtNone;
    const int border = y >= 0 && y < FAllHeight ? ColumnBorderAt(x) : -1;
    // The order settles overlaps: the small box wins over a column border, and a border wins over
    // the header or cell it lies in. Borders count only within FAllHeight.
    if (FEnabled && FCol >= 0 && SmallBoxRect().Contains(x, y))
        return gtSmallBox;
    if (border >= 0 && FColumns[std::size_t(border)]->CanResize)
        return gtColSizing;
    const int bodyRight = FFixedWidth + FBodyWidth - FHorzOffset;
    const int bodyBottom = FFixedHeight + FBodyHeight - FVertOffset;
    if (x < FFixedWidth && y < FFixedHeight && x >= 0 && y >= 0)
        return gtLeftTop;
    if (x >= 0 && x < FFixedWidth && y >= FFixedHeight && y < bodyBottom)
        return gtLeft;
    if (y >= 0 && y < FFixedHeight && x >= FFixedWidth && x < bodyRight)
        return gtTop;
    if (x >= FFixedWidth && x < bodyRight && y >= FFixedHeight && y < bodyBottom &&
        (!FShowFooter || y < FFooterTop))
        return gtCell;
    return gtNone;
}
