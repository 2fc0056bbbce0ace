/*
 * Computes the rectangles of the layout grid and of right-aligned square buttons, splits captions
 * over two lines, and paints panel buttons with their hover look. Both rectangle functions take
 * gap and button height from the shared ViewProperties at each call, with 6 and 30 standing in
 * while that pointer is null. Paint records where the button went, UpdateHot tests the mouse
 * against that rectangle, and the resulting Hot flag changes the colours and frame only at the
 * next Paint.
 */
#include "PageLayout.h"

#include "ViewPropertiesDM.h"

#include <algorithm>

namespace
{

int Gap()
{
    return ViewProperties ? ViewProperties->Gap : 6;
}
int ButtonHeight()
{
    return ViewProperties ? ViewProperties->ButtonHeight : 30;
}

} // namespace

// With width 318, three columns, gap 6 and height 30, w is (318 - 24) / 3 = 98, so row 2, column 2
// spans x 110 to 208 and y 42 to 72. A mark of 16 there gets d = 7 and spans x 185 to 201, y 49 to
// 65. A column count below 1 is taken as 1, which avoids a division by zero.
TRect CellRect(int row, int width, int column, int columns, int markSize)
{
    const int g = Gap(), h = ButtonHeight();
    const int n = std::max(1, columns);
    const int w = (width - g * (n + 1)) / n;
    if (markSize < 2)
        return TRect(column * g + (column - 1) * w, row * g + (row - 1) * h, column * (g + w),
                     row * (g + h));
    const int d = (h - markSize) / 2;
    const int right = column * (g + w) - d;
    const int top = row * g + (row - 1) * h + d;
    return TRect(right - markSize, top, right, top + markSize);
}

TRect CellRectOffset(int offset, int row, int width, int column, int columns, int markSize)
{
    TRect r = CellRect(row, width, column, columns, markSize);
    r.Top += offset;
    r.Bottom += offset;
    return r;
}

TRect RightButtonRect(int row, int width, int column, int count)
{
    const int g = Gap(), h = ButtonHeight();
    TRect r;
    r.Top = row * g + (row - 1) * h;
    r.Bottom = row * (g + h);
    if (column == 0) {
        r.Left = g;
        r.Right = width - count * (h + g) - g;
    } else {
        // For width 318, height 30 and three buttons, button 3 spans 282 to 312 and button 1
        // starts at 210; the free space for column 0 ends at 204, one gap before it.
        r.Left = width + (h + g) * (column - count - 1);
        r.Right = r.Left + h;
    }
    return r;
}

QString SplitCaptionToWidth(TCanvas &canvas, int mode, int width, const QString &text)
{
    width = std::max(0, width);
    // Both modes find the same break n first, so two calls with equal font, width and text give
    // lines that join without loss or overlap. What does not fit on the second line is cut off.
    qsizetype n = text.size();
    while (n > 0 && canvas.TextWidth(text.left(n)) > width)
        --n;
    if (mode == 1)
        return text.left(n);
    if (mode != 2)
        return QString();
    QString rest = text.mid(n);
    while (!rest.isEmpty() && canvas.TextWidth(rest) > width)
        rest.chop(1);
    return rest;
}

bool TPaintButton::UpdateHot(int x, int y)
{
    const bool inside = Bounds.Contains(x, y);
    if (inside == Hot)
        return false;
    Hot = inside;
    return true;
}

bool TPaintButton::ClearHot()
{
    if (!Hot)
        return false;
    Hot = false;
    return true;
}

void TPaintButton::Paint(QImage &glyph, bool showCaption, const TRect &rect)
{
    // Stored before the early return, so the hit test follows the layout even when nothing can be
    // drawn.
    Bounds = rect;
    ShowCaption = showCaption;
    if (!Canvas || !ViewProperties)
        return;
    const TViewProperties &view = *ViewProperties;
    TCanvas &canvas = *Canvas;
    const int g = view.Gap;
    canvas.Font.Name = view.GetButtonFontName();
    canvas.Font.Size = view.GetButtonFontSize();
    canvas.Font.PixelHeight = 0;
    canvas.Font.Style = 0;
    // The caption font must be set by now, since this height and the width tests below measure
    // with it.
    const int lineHeight = canvas.TextHeight(QStringLiteral("H")) + 1;
    canvas.Brush.Style = TBrushStyle::Clear;

    if (Hot) {
        canvas.Font.Color = view.GetButtonColor();
        const TColor background = view.GetBackgroundColor();
        TColor frame;
        if (view.InverseColor)
            frame = ScaleColor(background, 0.8);
        else
            frame = background == 0 ? 0x3F3F3F : ScaleColor(background, 5);
        canvas.Pen = TPen{frame, 1, TPenStyle::Solid};
        canvas.RoundRect(rect.Left, rect.Top, rect.Right - 1, rect.Bottom, 9, 9);
    } else {
        canvas.Font.Color = 0x808080;
    }

    const int cell = glyph.isNull() ? g : view.GlyphCellSize;
    if (!Caption.isEmpty() && ShowCaption) {
        const int x = rect.Left + cell;
        const int available = rect.Right - rect.Left + 1 - cell - g;
        if (canvas.TextWidth(Caption) <= available) {
            canvas.TextOut(x, rect.Top + (rect.Bottom - rect.Top - lineHeight + 1) / 2, Caption);
        } else {
            // The two lines meet at the vertical middle: top 6, bottom 36 and line height 14 put
            // them at y 7 and 21.
            const int y1 = rect.Top + (rect.Bottom - rect.Top + 1) / 2 - lineHeight;
            canvas.TextOut(x, y1, SplitCaptionToWidth(canvas, 1, available, Caption));
            canvas.TextOut(x, y1 + lineHeight, SplitCaptionToWidth(canvas, 2, available, Caption));
        }
    }

    if (glyph.isNull())
        return;
    // In the light scheme the hot glyph takes the stored button colour,
    // which is the inverse of what the getter returns there.
    TColor glyphColor = 0x808080;
    if (Hot)
        glyphColor = view.InverseColor ? view.ButtonColor : view.GetButtonColor();
    // Fill AND NOT glyph: black glyph pixels take the glyph colour, white
    // ones turn black and so vanish in the exclusive-or below.
    glyph = glyph.convertToFormat(QImage::Format_RGB32);
    const QRgb fill = ToQColor(glyphColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < glyph.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x)
            line[x] = 0xFF000000u | (fill & ~line[x] & 0xFFFFFF);
    }
    int side = view.IconSize;
    // Each factor applies to the side already enlarged: 16 in a cell of 48 grows to 20, then 30,
    // and stops because 52 reaches the limit of 42. If the first step is too large, the icon size
    // stays as it is.
    for (int i = 5; i <= 11; ++i) {
        const int t = side * i / 4;
        if (t >= view.GlyphCellSize - 6)
            break;
        side = t;
    }
    const int c = view.GlyphCellSize;
    const QRect target(rect.Left + (c - side) / 2, rect.Top + (c - side) / 2,
                       (c + side) / 2 - (c - side) / 2, (c + side) / 2 - (c - side) / 2);
    if (target.width() <= 0 || target.height() <= 0)
        return;
    const QImage scaled =
        glyph.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter &painter = canvas.Painter();
    // The exclusive-or mode must not outlast the glyph, or later drawing with this painter would
    // be combined with what lies beneath.
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawImage(target.topLeft(), scaled);
    painter.restore();
}
