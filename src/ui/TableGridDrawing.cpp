// The table's drawing: the layout of its parts, the header built from the
// column titles, and the painting of cells, header, gutter and footer.

#include "TableGrid.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Layout and header

void TTableGrid::ApplyMergeds()
{
    // Links are dropped from all the columns first, so a cell that has left a merged area is
    // painted as an ordinary cell again. This wipes the whole FObjects list, whoever filled it.
    for (auto &column : FColumns)
        std::fill(column->FObjects.begin(), column->FObjects.end(), nullptr);
    for (auto &merged : FMergeds) {
        const TGridRect &rc = merged->Rc;
        // Both loops stop at the table's edge, so an area may reach past the last column or row.
        // With 4 columns, an area over columns 2 to 5 touches columns 2 and 3. Where areas
        // overlap, the later one in FMergeds gets the shared cells.
        for (int c = rc.Left; c <= rc.Right && c < ColCount(); ++c)
            for (int r = rc.Top; r <= rc.Bottom && r < FRowCount; ++r) {
                TTableColumn *column = FColumns[std::size_t(c)].get();
                // Strings[r] needs an existing entry, so the column is padded before its text is
                // cleared. The text under a merged area is erased for good; taking the area away
                // later does not bring it back.
                PadColumn(column, r);
                column->Strings[r].clear();
                SetObjects(c, r, merged.get());
            }
    }
}

// Recomputes sizes, scroll ranges and the footer position from the columns, the rows and the
// client size. The steps depend on each other: column widths decide whether the bar shows, the bar
// decides the client height, and that height decides the vertical range and the footer. Call it
// after a change to any of these, before painting.
void TTableGrid::UpdateLayout()
{
    ApplyMergeds();
    const int cw = ClientWidth();
    const int h = FDefRowHeight;
    // With no visible column there is nothing to scroll or fix in place, so sizes and offsets drop
    // to zero and the cell box takes the whole client area.
    if (LastVisibleCol() < 0) {
        FFixedWidth = FFixedHeight = FBodyWidth = FBodyHeight = 0;
        FHorzBar->hide();
        FHorzMax = FVertMax = FHorzOffset = FVertOffset = 0;
        FAllWidth = FAllHeight = 0;
        FCellBox = TRect(0, 0, ClientWidth(), ClientHeight());
        return;
    }
    if (FAutoColWidth) {
        const QFontMetrics fm(FFont.ToQFont());
        for (auto &column : FColumns) {
            int widest = 0;
            for (const QString &text : column->Strings)
                widest = std::max(widest, fm.horizontalAdvance(text));
            // The widest text gets 7 pixels of room, but the width never falls below 20 or
            // FDefColWidth. With FDefColWidth 50, a text of 60 pixels gives 67 and a text of 10
            // gives 50.
            column->FWidth = std::max(FDefColWidth, std::max(widest + 7, 20));
        }
    }
    FFixedWidth = FGutterKind != gkNone ? FGutterWidth : 0;
    // The header takes whole rows of the default height, one for each header level, and paintEvent
    // places its cells by the same rule.
    FFixedHeight = FHeaderLine * h;
    FBodyHeight = FRowCount * h;
    auto bodyWidth = [this] {
        int sum = 0;
        for (auto &column : FColumns)
            if (column->Visible())
                sum += column->Width();
        return sum;
    };
    FBodyWidth = bodyWidth();
    const int availableWidth = cw - FFixedWidth;

    if (FFitToWidth) {
        std::vector<TTableColumn *> resizable;
        for (std::size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i]->Visible() && FColumns[i]->CanResize)
                resizable.push_back(FColumns[i].get());
        if (!resizable.empty()) {
            // Spare room is dealt out one pixel at a time in turn, so the columns grow evenly.
            // With 10 spare pixels and three resizable columns, they gain 4, 3 and 3.
            while (FBodyWidth < availableWidth) {
                const int start = FBodyWidth;
                for (TTableColumn *column : resizable) {
                    if (FBodyWidth >= availableWidth)
                        break;
                    ++column->FWidth;
                    ++FBodyWidth;
                }
                if (FBodyWidth == start)
                    break;
            }
            while (FBodyWidth > availableWidth) {
                const int start = FBodyWidth;
                for (std::size_t i = 0; i < FColumns.size(); ++i) {
                    TTableColumn *column = FColumns[i].get();
                    // Shrinking passes over hidden and fixed columns, the one in FNoShrinkColumn,
                    // and those already down to 5 pixels.
                    if (!column->Visible() || !column->CanResize || int(i) == FNoShrinkColumn ||
                        column->FWidth <= 5)
                        continue;
                    if (FBodyWidth <= availableWidth)
                        break;
                    --column->FWidth;
                    --FBodyWidth;
                }
                // A pass that took nothing means no column can give more. Without this exit the
                // loop would never end; the body then stays too wide and the horizontal bar
                // appears.
                if (FBodyWidth == start)
                    break;
            }
        }
        // The exemption from shrinking holds for one fitted layout and must be set again for the
        // next.
        FNoShrinkColumn = -1;
    }

    // The horizontal bar takes room from the client height: decide it first.
    const bool needBar = FBodyWidth > availableWidth;
    // isVisibleTo(this) tells whether the bar would show once the table does. Plain isVisible() is
    // false while the table itself is hidden, and would give the wrong answer here.
    if (needBar != FHorzBar->isVisibleTo(this))
        FHorzBar->setVisible(needBar);
    const int ch = ClientHeight();
    const int footer = FShowFooter ? h : 0;
    if (FBodyWidth <= availableWidth)
        FHorzOffset = 0;
    if (FBodyHeight <= ch - FFixedHeight - footer)
        FVertOffset = 0;

    FHorzMax = std::max(0, FBodyWidth + FFixedWidth - cw);
    const int vertMax = std::max(0, FBodyHeight + FFixedHeight + footer - ch);
    // The vertical range is rounded up to whole rows, so the last row can be scrolled fully into
    // view. With h at 20, an overflow of 45 gives (45 + 19) / 20 * 20 = 60. The row height must
    // not be zero here.
    FVertMax = (vertMax + h - 1) / h * h;
    // When the rows do not fit, the footer is pinned to the last whole row of the client area: a
    // height of 210 with rows of 20 puts it at (10 - 1) * 20 = 180. Otherwise it sits right under
    // the last row, at 80 for one header level and three rows.
    if (FShowFooter)
        FFooterTop = FBodyHeight + FFixedHeight > ch - footer ? (ch / h - 1) * h
                                                              : (FHeaderLine + FRowCount) * h;
    // The old offsets may lie past the new ranges after rows, columns or widths have shrunk, so
    // they are clamped before the scroll bar is updated.
    FHorzOffset = std::clamp(FHorzOffset, 0, FHorzMax);
    FVertOffset = std::clamp(FVertOffset, 0, FVertMax);
    UpdateScrollBar();

    FAllWidth = std::min(cw, FBodyWidth + FFixedWidth);
    FAllHeight = std::min(ch, FBodyHeight + FFixedHeight + footer);
    // The cell box is what the fixed parts leave free. paintEvent skips body cells that lie wholly
    // outside it.
    FCellBox = TRect(FFixedWidth, FFixedHeight, cw, FShowFooter ? FFooterTop : ch);
}

// Splits each title at its backslashes into levels and merges equal neighbours into shared boxes.
// With two levels, the titles "A\X" and "A\Y" give one box "A" over both columns, with "X" and "Y"
// below it.
void TTableGrid::BuildHeader()
{
    FHeaderCells.clear();
    const int levels = FHeaderLine;
    if (levels <= 0)
        return;
    // The header cell each (visible column, level) belongs to.
    std::vector<std::vector<int>> owner(FColumns.size(), std::vector<int>(std::size_t(levels), -1));
    int previous = -1;
    for (int c = 0; c < ColCount(); ++c) {
        const TTableColumn *column = FColumns[std::size_t(c)].get();
        if (!column->Visible()) {
            previous = -1; // a hidden column breaks every merge across it
            continue;
        }
        QStringList parts = column->Title().split(QLatin1Char('\\'));
        // A short title repeats its last part down to the lowest level, and the check against the
        // level above then joins the repeats into one tall box. split() returns at least one part
        // even for an empty title, so last() is valid. Parts beyond the level count are ignored.
        while (parts.size() < levels)
            parts.append(parts.last());
        for (int level = 0; level < levels; ++level) {
            const QString &text = parts.at(level);
            // This is a reference into the owner table, so assigning to it records the box for
            // this column and level. The next level and the next column read it from there.
            int &mine = owner[std::size_t(c)][std::size_t(level)];
            if (level > 0 && text == parts.at(level - 1)) {
                mine = owner[std::size_t(c)][std::size_t(level - 1)];
                FHeaderCells[std::size_t(mine)].Rc.Bottom = level;
                continue;
            }
            if (previous >= 0) {
                // The entry to the left is read from the previous column's row of owners; previous
                // is -1 at the start and after a hidden column, so no merge is tried then.
                const int left = owner[std::size_t(previous)][std::size_t(level)];
                // Only a cell that starts on this level and hangs under the
                // same upper cell merges, so no header box straddles two
                // parents.
                const bool sameParent =
                    level == 0 || owner[std::size_t(previous)][std::size_t(level - 1)] ==
                                      owner[std::size_t(c)][std::size_t(level - 1)];
                if (left >= 0 && FHeaderCells[std::size_t(left)].Str == text &&
                    FHeaderCells[std::size_t(left)].Rc.Top == level && sameParent &&
                    FHeaderCells[std::size_t(left)].Rc.Right == previous) {
                    FHeaderCells[std::size_t(left)].Rc.Right = c;
                    mine = left;
                    continue;
                }
            }
            FHeaderCells.push_back(THeaderInfo{TGridRect{c, level, c, level}, text});
            // Boxes are remembered by index, not by pointer, because push_back may move the whole
            // vector.
            mine = int(FHeaderCells.size()) - 1;
        }
        previous = c;
    }
}

void TTableGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout comes first, since the new size changes the offsets and ranges; after that the
    // current cell is brought back into view.
    UpdateLayout();
    if (FCol >= 0 && FRow >= 0)
        EnsureVisible(FCol, FRow);
    update();
}

// ---------------------------------------------------------------------------
// Painting

void TTableGrid::PaintHeaderStyleCell(TCanvas &canvas, const TRect &r, const QString &text,
                                      const TFont &font, const TTableDrawTextEvent &event)
{
    // Pen and brush are set before the handler runs, so it can draw with the table's colours at
    // once. When it reports the cell as handled, nothing more is drawn here, not even the frame.
    canvas.Pen = TPen{FGridColor, 1, TPenStyle::Solid};
    canvas.Brush = TBrush{FHeaderColor, TBrushStyle::Solid};
    if (event) {
        bool handled = false;
        event(this, canvas, r, text, handled);
        if (handled)
            return;
    }
    canvas.Rectangle(r);
    canvas.Font = font;
    canvas.Brush.Style = TBrushStyle::Clear;
    // A semicolon in the text starts a new line, so "Net;weight" is painted as two centred lines.
    const QStringList lines = text.split(QLatin1Char(';'));
    const int lineHeight = canvas.TextHeight(QStringLiteral("gM"));
    const TRect box(r.Left + 2, r.Top + 2, r.Right - 3, r.Bottom - 3);
    // The lines are centred as one block: two lines of 15 pixels in a box 40 high start (40 - 30)
    // / 2 = 5 pixels below its top.
    int y = box.Top + (box.Height() - lineHeight * int(lines.size())) / 2;
    for (const QString &line : lines) {
        const int x = box.Left + (box.Width() - canvas.TextWidth(line)) / 2;
        canvas.TextRect(box, x, y, line);
        y += lineHeight;
    }
    canvas.Brush.Style = TBrushStyle::Solid;
}

void TTableGrid::PaintCell(TCanvas &canvas, int col, int row)
{
    const TTableColumn *column = FColumns[std::size_t(col)].get();
    const TRect r = CellRectOf(col, row);
    TColor background = column->Color;
    // Odd rows take the alternate colour, but only in a column that still has the table's own
    // colour. The selection colour overrides both, except in the current cell, which keeps its
    // background and so stands out within the area.
    if (column->Color == FColor && (row % 2) == 1)
        background = FAlternateColor;
    const bool current = col == FCol && row == FRow;
    if (FEnabled && FSelectArea.Contains(col, row) && !current)
        background = FSelectionColor;
    canvas.Font = column->Font;
    if (!FEnabled)
        canvas.Font.Color = FGridColor;
    canvas.Pen = TPen{FGridColor, 1, TPenStyle::Solid};
    canvas.Brush = TBrush{background, TBrushStyle::Solid};
    // The handler finds font, pen and brush ready for this cell. If it handles the cell, the
    // lines, the text and also the edit caret are left to it.
    if (OnDrawCell) {
        bool handled = false;
        OnDrawCell(this, canvas, col, row, r, handled);
        if (handled)
            return;
    }
    if (FShowGrid) {
        // The cell's format picks the grid lines: "=" draws a full box, "-" adds a top line and
        // "_" a bottom line. Without any of them only the two side lines appear. A row past the
        // end of the list counts as having no format.
        const QString format = row < column->Format.size() ? column->Format.at(row) : QString();
        if (format.contains(QLatin1Char('='))) {
            canvas.Rectangle(r);
        } else {
            canvas.MoveTo(r.Left, r.Top);
            canvas.LineTo(r.Left, r.Bottom);
            canvas.MoveTo(r.Right - 1, r.Top);
            canvas.LineTo(r.Right - 1, r.Bottom);
            if (format.contains(QLatin1Char('-'))) {
                canvas.MoveTo(r.Left, r.Top);
                canvas.LineTo(r.Right, r.Top);
            }
            if (format.contains(QLatin1Char('_'))) {
                canvas.MoveTo(r.Left, r.Bottom - 1);
                canvas.LineTo(r.Right, r.Bottom - 1);
            }
        }
    }
    // The fill stays one pixel inside the cell on each side, so the lines just drawn survive it.
    canvas.FillRect(TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));

    const QString text = row < column->Strings.size() ? column->Strings.at(row) : QString();
    const TRect box(r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2);
    canvas.Brush.Style = TBrushStyle::Clear;
    const int textWidth = canvas.TextWidth(text);
    const int gmHeight = canvas.TextHeight(QStringLiteral("gM"));
    int x = box.Left;
    // With a box from 4 to 96 and a text 120 pixels wide, x becomes 96 - 120 = -24, so the text
    // ends at the right edge. This goes before the column's own alignment.
    if (FEditing && current && textWidth > box.Width())
        x = box.Right - textWidth; // the end of a long edit stays in sight
    else if (column->HorzAlign == haCenter)
        x = box.Left + (box.Width() - textWidth) / 2;
    else if (column->HorzAlign == haRight)
        x = box.Right - textWidth;
    int y = box.Top;
    if (column->VertAlign == vaCenter)
        y = box.Top + (box.Height() - gmHeight) / 2;
    else if (column->VertAlign == vaBottom)
        y = box.Bottom - gmHeight;
    canvas.TextRect(box, x, y, text);
    if (FEditing && current && hasFocus()) {
        // The caret: one pixel wide, the height of "gM" + 2, after the text.
        const int caretX = std::min(x + textWidth, box.Right);
        canvas.Brush = TBrush{0, TBrushStyle::Solid};
        canvas.FillRect(TRect(caretX, y - 1, caretX + 1, y + gmHeight + 1));
    }
    canvas.Brush.Style = TBrushStyle::Solid;
}

// Draws the outline of a triangle that points right, 8 pixels wide and high around the centre of
// the cell. Each LineTo goes on from the end of the one before, so the order of the calls makes
// the shape; the last edge gets the lighter colour.
void TTableGrid::PaintGutterPointer(TCanvas &canvas, const TRect &r)
{
    const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    const QPoint lower(cx - 4, cy + 4), upper(cx - 4, cy - 4), tip(cx + 4, cy);
    canvas.Pen = TPen{0x808080, 1, TPenStyle::Solid};
    canvas.MoveTo(lower.x(), lower.y());
    canvas.LineTo(upper.x(), upper.y());
    canvas.LineTo(tip.x(), tip.y());
    canvas.Pen.Color = 0xC0C0C0;
    canvas.LineTo(lower.x(), lower.y());
}

// Paints from back to front: body, merged cells, selection, gutter, header, corner, footer.
// Scrolled cells may stick out under the fixed parts, which cover them because they come later, so
// the order must be kept.
void TTableGrid::paintEvent(QPaintEvent *)
{
    // A bulk change holds the count above zero, and nothing is painted until its lock is gone.
    if (FUpdateCount > 0)
        return;
    TCanvas canvas(this);
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    if (b) {
        canvas.Pen = TPen{0, 1, TPenStyle::Solid};
        canvas.Brush = TBrush{FColor, TBrushStyle::Clear};
        canvas.Rectangle(0, 0, width(), height());
    }
    QPainter &painter = canvas.Painter();
    // The border is drawn in widget coordinates; from here on the origin lies inside it, and all
    // later drawing uses client coordinates.
    painter.translate(b, b);
    const int cw = ClientWidth(), ch = ClientHeight();
    painter.setClipRect(0, 0, cw, ch);
    canvas.Brush = TBrush{FColor, TBrushStyle::Solid};
    canvas.FillRect(TRect(0, 0, cw, ch));
    if (FRowCount == 0 || ColCount() == 0)
        return;
    const int h = FDefRowHeight;

    // Body cells, column by column.
    for (int c = 0; c < ColCount(); ++c) {
        if (!FColumns[std::size_t(c)]->Visible())
            continue;
        for (int r = 0; r < FRowCount; ++r) {
            const TRect cell = CellRectOf(c, r);
            if (cell.Right <= FCellBox.Left || cell.Left >= FCellBox.Right ||
                cell.Bottom <= FCellBox.Top || cell.Top >= FCellBox.Bottom)
                continue;
            if (Objects(c, r) != nullptr)
                continue; // under a merged cell
            PaintCell(canvas, c, r);
        }
    }

    // Merged cells.
    for (const auto &merged : FMergeds) {
        // The area is cut to the existing columns, as in ApplyMergeds; one that starts past the
        // last column is skipped.
        const int right = std::min(merged->Rc.Right, ColCount() - 1);
        if (right < merged->Rc.Left)
            continue;
        const TRect r = AreaRect(TGridRect{merged->Rc.Left, merged->Rc.Top, right,
                                           std::min(merged->Rc.Bottom, FRowCount - 1)});
        canvas.Pen =
            TPen{FGridColor, FShowGrid ? 1 : 0, FShowGrid ? TPenStyle::Solid : TPenStyle::Clear};
        canvas.Brush = TBrush{merged->Color, TBrushStyle::Solid};
        if (FShowGrid)
            canvas.Rectangle(r);
        else
            canvas.FillRect(r);
        canvas.Font = merged->Font;
        if (!FEnabled)
            canvas.Font.Color = FGridColor;
        canvas.Brush.Style = TBrushStyle::Clear;
        const TRect box(r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2);
        const int textWidth = canvas.TextWidth(merged->Caption);
        const int gmHeight = canvas.TextHeight(QStringLiteral("gM"));
        int x = box.Left, y = box.Top;
        if (merged->HorzAlign == haCenter)
            x = box.Left + (box.Width() - textWidth) / 2;
        else if (merged->HorzAlign == haRight)
            x = box.Right - textWidth;
        if (merged->VertAlign == vaCenter)
            y = box.Top + (box.Height() - gmHeight) / 2;
        else if (merged->VertAlign == vaBottom)
            y = box.Bottom - gmHeight;
        canvas.TextRect(box, x, y, merged->Caption);
    }

    // Selection frame and fill handle.
    if (FEnabled && FCol >= 0 && FRow >= 0) {
        const TColor frame = hasFocus() ? 0 : FGridColor;
        const TRect r = AreaRect(FSelectArea);
        canvas.Brush = TBrush{frame, TBrushStyle::Solid};
        // Three nested frames, one pixel outside the area, on its edge and one inside, make a
        // border three pixels thick.
        for (int i = -1; i <= 1; ++i)
            canvas.FrameRect(TRect(r.Left + i, r.Top + i, r.Right - i, r.Bottom - i));
        const TRect box = SmallBoxRect();
        canvas.Pen = TPen{0xFFFFFF, 1, TPenStyle::Solid};
        canvas.Brush = TBrush{frame, TBrushStyle::Solid};
        canvas.Rectangle(box);
        // During a fill drag, the dotted outline keeps showing the source area while the selection
        // grows around it.
        if (FFilling && FSmallBoxArea.Left >= 0) {
            canvas.Pen = TPen{0, 1, TPenStyle::Dot};
            canvas.Brush.Style = TBrushStyle::Clear;
            canvas.Rectangle(AreaRect(FSmallBoxArea));
            canvas.Brush.Style = TBrushStyle::Solid;
        }
    }

    // Gutter.
    if (FGutterKind != gkNone && FFixedWidth > 0) {
        for (int r = 0; r < FRowCount; ++r) {
            const int top = FFixedHeight + r * h - FVertOffset;
            // Rows fully above the header's lower edge or below the client area are skipped. With
            // a header of 20, rows of 20 and an offset of 40, row 0 ends at 0 and is skipped; row
            // 1 ends at 20 and is still drawn, to be covered by the header.
            if (top + h < FFixedHeight || top >= ch)
                continue;
            const TRect cell(0, top, FFixedWidth + 1, top + h + 1);
            QString text;
            if (FGutterKind == gkNumber)
                text = QString::number(r + 1);
            else if (FGutterKind == gkString && r < FGutterStrings.size())
                text = FGutterStrings.at(r);
            PaintHeaderStyleCell(canvas, cell, text, FGutterFont, OnDrawGutter);
            if (FGutterKind == gkPointer && r == FRow)
                PaintGutterPointer(canvas, cell);
        }
    }

    // Header cells, then the corner.
    for (const THeaderInfo &info : FHeaderCells) {
        const int x1 = ColumnX(info.Rc.Left) + FFixedWidth - FHorzOffset;
        const int x2 =
            ColumnX(info.Rc.Right) + ColWidths(info.Rc.Right) + FFixedWidth - FHorzOffset;
        // The box reaches one pixel past its neighbours on the left and at the bottom, so
        // adjoining boxes share a line. A box over levels 0 and 1 with rows of 20 runs from 0 to
        // 41.
        const TRect cell(x1 - 1, info.Rc.Top * h, x2, (info.Rc.Bottom + 1) * h + 1);
        PaintHeaderStyleCell(canvas, cell, info.Str, FHeaderFont, OnDrawHeader);
    }
    // The corner follows the header cells, so it covers those that have scrolled to the left under
    // it.
    if (FFixedWidth > 0 && FFixedHeight > 0)
        PaintHeaderStyleCell(canvas, TRect(0, 0, FFixedWidth + 1, FFixedHeight + 1), QString(),
                             FHeaderFont, OnDrawHeader);

    // Footer.
    if (FShowFooter) {
        for (int c = 0; c < ColCount(); ++c) {
            const TTableColumn *column = FColumns[std::size_t(c)].get();
            if (!column->Visible())
                continue;
            const int x = ColumnX(c) + FFixedWidth - FHorzOffset;
            PaintHeaderStyleCell(canvas,
                                 TRect(x - 1, FFooterTop, x + column->Width(), FFooterTop + h + 1),
                                 column->Footer, FFooterFont, OnDrawFooter);
        }
        if (FFixedWidth > 0)
            PaintHeaderStyleCell(canvas, TRect(0, FFooterTop, FFixedWidth + 1, FFooterTop + h + 1),
                                 QString(), FFooterFont, OnDrawFooter);
        canvas.Brush = TBrush{FColor, TBrushStyle::Solid};
        // Gutter rows are painted down to the client's bottom edge, so the strip under the footer
        // must be wiped. With the footer at 180, rows of 20 and a height of 210, that is 201 to
        // 210.
        canvas.FillRect(TRect(0, FFooterTop + h + 1, cw, ch));
    }
}

TRect TTableGrid::SmallBoxRect() const
{
    if (FCol < 0 || FRow < 0)
        return TRect();
    const TRect r = AreaRect(FSelectArea);
    int cx = r.Right - 1, cy = r.Bottom - 1;
    // The handle sits at the bottom right corner by default, at the top right for position 1 and
    // at the bottom left for position 2. The mouse code sets 1 for a whole column and 2 for whole
    // rows, so the handle lies near the header or gutter that was pressed.
    if (FSmallBoxPos == 1)
        cy = r.Top;
    else if (FSmallBoxPos == 2)
        cx = r.Left;
    return TRect(cx - 4, cy - 4, cx + 4, cy + 4);
}
