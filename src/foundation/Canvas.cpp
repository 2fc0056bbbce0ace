/*
 * Turns drawing calls with classic raster rules into QPainter operations or direct writes to image
 * memory. Callers change Pen, Brush and Font as plain fields; the painter learns of them only when
 * a drawing call converts them, so a change needs no further call to take effect. Thin lines all
 * follow one stepping rule, written straight into the scanlines where the surface allows it and as
 * single points elsewhere, while wide lines and curves are left to QPainter. Calls share the pen
 * position, which line drawing moves on, and the painter, whose own pen, brush and font stay as
 * the last call left them.
 */
#include "Canvas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

QString FontFamilyFor(const QString &name)
{
    static const QStringList standIns = {QStringLiteral("Tahoma"), QStringLiteral("Zivok Tahoma"),
                                         QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                                         QStringLiteral("Segoe UI")};
    // The whole name has to match, in either case: "tahoma" is replaced, "Tahoma Bold" passes
    // through unchanged.
    for (const QString &face : standIns)
        if (name.compare(face, Qt::CaseInsensitive) == 0)
            return QStringLiteral("DejaVu Sans");
    return name;
}

QFont TFont::ToQFont() const
{
    QFont font(FontFamilyFor(Name));
    // A pixel height wins over the point size. Qt rejects point sizes of 0 or less, so the size is
    // held at 1 or above.
    if (PixelHeight > 0)
        font.setPixelSize(PixelHeight);
    else
        font.setPointSize(std::max(1, Size));
    font.setBold(Style & fsBold);
    font.setItalic(Style & fsItalic);
    font.setUnderline(Style & fsUnderline);
    font.setStrikeOut(Style & fsStrikeOut);
    // Exact pixels: what is drawn is what a read-back finds.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QColor ToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb));
}

// Alpha is dropped: a colour value carries red, green and blue only.
TColor FromQColor(const QColor &color)
{
    return MakeColor(static_cast<std::uint8_t>(color.red()),
                     static_cast<std::uint8_t>(color.green()),
                     static_cast<std::uint8_t>(color.blue()));
}

// Painting begins on the device here and ends in the destructor, so the device has to outlive the
// canvas.
TCanvas::TCanvas(QPaintDevice *device) : FPainter(device)
{
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

TCanvas::~TCanvas()
{
    FPainter.end();
}

void TCanvas::ApplyPen()
{
    // A clear pen becomes Qt's NoPen, which lets Ellipse and Polygon still fill their interior
    // without an outline.
    if (!PenVisible()) {
        FPainter.setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(Pen.Color));
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform; widths of 1, 0 and below
    // all end up there.
    pen.setWidth(Pen.Width > 1 ? Pen.Width : 0);
    switch (Pen.Style) {
    case TPenStyle::Dash:
        pen.setStyle(Qt::DashLine);
        break;
    case TPenStyle::Dot:
        pen.setStyle(Qt::DotLine);
        break;
    case TPenStyle::DashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case TPenStyle::DashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    // Wide pens end and join round, thin ones cover exactly their pixels.
    pen.setCapStyle(Pen.Width > 1 ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Pen.Width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
    FPainter.setPen(pen);
}

void TCanvas::ApplyBrush()
{
    if (Brush.Style == TBrushStyle::Clear)
        FPainter.setBrush(Qt::NoBrush);
    else
        FPainter.setBrush(ToQColor(Brush.Color));
}

void TCanvas::ApplyFont()
{
    FPainter.setFont(Font.ToQFont());
}

// The pixels of a thin line from (x0, y0) towards (x, y), the end pixel
// left out, handed to plot one by one. Every thin line of the canvas takes
// these same steps, so all its paths draw the same pixels.
template <class Plot> static void StepLine(int x0, int y0, int x, int y, Plot &&plot)
{
    // Bresenham's method with dy kept negative, so one error term decides both the x and the y
    // step. From (0, 0) to (3, 1), dx is 3, dy is -1 and the error starts at 2: the pixels are (0,
    // 0), (1, 0) and (2, 1), and (3, 1) is left out.
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    // Held in 64 bits because the loop doubles it, which could pass the int range on very long
    // lines.
    long long error = static_cast<long long>(dx) + dy;
    // Equal start and end points plot nothing.
    while (x0 != x || y0 != y) {
        plot(x0, y0);
        const long long e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void TCanvas::MoveTo(int x, int y)
{
    FPenPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    // The position moves before any return, so a clear pen still carries it along.
    const QPoint from = FPenPos;
    FPenPos = QPoint(x, y);
    if (!PenVisible() || from == FPenPos)
        return;
    // Wide lines get round caps from QPainter, so the rule about the missing end pixel does not
    // hold for them.
    if (Pen.Width > 1) {
        ApplyPen();
        FPainter.drawLine(from, FPenPos);
        return;
    }
    // Solid thin lines on a plain image go straight into the scanlines, with
    // the same steps (grid lines are drawn this way by every plot paint).
    const QPoint ends[2] = {from, FPenPos};
    if (DrawThinPolylineDirect(ends, 2))
        return;
    // Thin lines step pixel by pixel so that the end pixel stays out and the
    // dash patterns of thin pens come out as on the original surface.
    static const int dash[] = {18, 6};
    // Entries alternate between drawn and skipped pixels, so each table needs an even length that
    // agrees with patternLength below. dashDot draws 9, skips 6, draws 3, skips 6 and repeats
    // after 24 pixels.
    static const int dot[] = {3, 3};
    static const int dashDot[] = {9, 6, 3, 6};
    static const int dashDotDot[] = {9, 3, 3, 3, 3, 3};
    const int *pattern = nullptr;
    int patternLength = 0;
    switch (Pen.Style) {
    case TPenStyle::Dash:
        pattern = dash, patternLength = 2;
        break;
    case TPenStyle::Dot:
        pattern = dot, patternLength = 2;
        break;
    case TPenStyle::DashDot:
        pattern = dashDot, patternLength = 4;
        break;
    case TPenStyle::DashDotDot:
        pattern = dashDotDot, patternLength = 6;
        break;
    default:
        break;
    }
    QVector<QPoint> points;
    // The counters start afresh in every call, so a dashed polyline restarts its pattern at each
    // vertex; pieces of up to 18 pixels come out solid with the Dash style.
    int segment = 0, inSegment = 0;
    StepLine(from.x(), from.y(), x, y, [&](int px, int py) {
        if (!pattern || segment % 2 == 0)
            points.append(QPoint(px, py));
        // The null test comes first because a solid pen has no table to index.
        if (pattern && ++inSegment >= pattern[segment]) {
            inSegment = 0;
            segment = (segment + 1) % patternLength;
        }
    });
    // A plain solid pen is set here because the gaps are already left out of the points; a dashed
    // pen is not wanted on top.
    FPainter.setPen(QPen(ToQColor(Pen.Color), 0));
    FPainter.drawPoints(points.constData(), static_cast<int>(points.size()));
}

void TCanvas::Polyline(const QVector<QPoint> &points)
{
    Polyline(points.constData(), points.size());
}

void TCanvas::Polyline(const QPoint *points, qsizetype count)
{
    if (count <= 0)
        return;
    // The direct path does not touch the pen position, so it is set here to where chained LineTo
    // calls would leave it. A single point only moves the position.
    if (DrawThinPolylineDirect(points, count)) {
        FPenPos = points[count - 1];
        return;
    }
    MoveTo(points[0].x(), points[0].y());
    for (qsizetype i = 1; i < count; ++i)
        LineTo(points[i].x(), points[i].y());
}

// Every refusal comes before the first pixel is written, so a caller that gets false can draw the
// whole line another way without painting anything twice.
bool TCanvas::DrawThinPolylineDirect(const QPoint *points, qsizetype count)
{
    if (Pen.Style != TPenStyle::Solid || Pen.Width > 1 || !FPainter.isActive())
        return false;
    QPaintDevice *device = FPainter.device();
    // The device type check is what makes the cast to QImage below valid. The others rule out
    // painter state that would move, cut or blend the pixels, since direct writes bypass it.
    if (!device || device->devType() != QInternal::Image || FPainter.hasClipping() ||
        !FPainter.worldTransform().isIdentity() || FPainter.opacity() != 1.0 ||
        FPainter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int width = image->width(), height = image->height();
    // Counted in pixels, not bytes, and taken from the scanline length rather than the width.
    const auto stride = static_cast<qsizetype>(image->bytesPerLine() / 4);
    // bits() detaches the image once, before the first pixel is written.
    auto *pixels = reinterpret_cast<quint32 *>(image->bits());
    // With full alpha the same value is right for the plain and the premultiplied formats.
    const quint32 colour = ToQColor(Pen.Color).rgb() | 0xFF000000u;
    for (qsizetype k = 1; k < count; ++k) {
        const int x0 = points[k - 1].x(), y0 = points[k - 1].y();
        const int x = points[k].x(), y = points[k].y();
        // Upright segments (most of a curve reduced per pixel column) draw
        // the rows StepLine would take, end pixel left out. A run of them in
        // one column covers one unbroken span of rows (each starts where the
        // last one's rows end), so the span is worked out first and written
        // once, clipped once.
        if (x0 == x) {
            // The reversed limits stand for an empty span: if the points all coincide, the loop
            // that writes rows does not run. For rows 2 to 5 and back to 3, the first piece gives
            // 2..4, the second 4..5, and the span written is 2..5.
            int lo = INT_MAX, hi = INT_MIN;
            for (; k < count && points[k].x() == x; ++k) {
                const int from = points[k - 1].y(), to = points[k].y();
                if (from < to) {
                    lo = std::min(lo, from);
                    hi = std::max(hi, to - 1);
                } else if (from > to) {
                    lo = std::min(lo, to + 1);
                    hi = std::max(hi, from);
                }
            }
            // The inner loop stopped on the first point outside this column, or at the end;
            // stepping back lets the outer increment land on it, with the last point of the column
            // as its start.
            --k;
            // A negative x turns into a huge unsigned number, so one comparison covers both edges.
            if (static_cast<unsigned>(x) >= static_cast<unsigned>(width))
                continue;
            for (int py = std::max(lo, 0); py <= std::min(hi, height - 1); ++py)
                pixels[py * stride + x] = colour;
            continue;
        }
        // A segment wholly beside the image draws nothing.
        if ((x0 < 0 && x < 0) || (y0 < 0 && y < 0) || (x0 >= width && x >= width) ||
            (y0 >= height && y >= height))
            continue;
        // Level segments fill their part of one scanline.
        if (y0 == y) {
            if (static_cast<unsigned>(y) >= static_cast<unsigned>(height))
                continue;
            // The end pixel is left out on whichever side it lies: from 2 to 6 fills 2..5, from 6
            // to 2 fills 3..6.
            const int from = x0 < x ? std::max(x0, 0) : std::max(x + 1, 0);
            const int to = x0 < x ? std::min(x - 1, width - 1) : std::min(x0, width - 1);
            if (from <= to)
                std::fill(pixels + y * stride + from, pixels + y * stride + to + 1, colour);
            continue;
        }
        // Slanted segments are clipped pixel by pixel. Cutting the end points to the image first
        // would start the error term elsewhere and could shift the visible pixels.
        StepLine(x0, y0, x, y, [&](int px, int py) {
            if (static_cast<unsigned>(px) < static_cast<unsigned>(width) &&
                static_cast<unsigned>(py) < static_cast<unsigned>(height))
                pixels[py * stride + px] = colour;
        });
    }
    return true;
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1)
        return;
    // The fill covers the outline's pixels too; the outline is then painted over it.
    if (Brush.Style == TBrushStyle::Solid)
        FPainter.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(Brush.Color));
    if (!PenVisible())
        return;
    if (Pen.Width <= 1 && Pen.Style == TPenStyle::Solid) {
        const QColor c = ToQColor(Pen.Color);
        const int w = right - left, h = bottom - top;
        FPainter.fillRect(QRect(left, top, w, 1), c);
        FPainter.fillRect(QRect(left, bottom - 1, w, 1), c);
        FPainter.fillRect(QRect(left, top, 1, h), c);
        FPainter.fillRect(QRect(right - 1, top, 1, h), c);
        return;
    }
    ApplyPen();
    FPainter.setBrush(Qt::NoBrush);
    // QPainter's outline reaches one pixel past the given size, hence the 1 taken off. The brush
    // is off because the interior is already filled.
    FPainter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void TCanvas::FillRect(const TRect &r)
{
    if (Brush.Style == TBrushStyle::Solid && !r.IsEmpty())
        FPainter.fillRect(r.ToQRect(), ToQColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect &r)
{
    if (r.IsEmpty())
        return;
    // The brush colour is used even while the brush is clear, unlike in FillRect.
    const QColor c = ToQColor(Brush.Color);
    FPainter.fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
    FPainter.fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
    FPainter.fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
    FPainter.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight)
{
    if (right - left < 1 || bottom - top < 1)
        return;
    QPainterPath path;
    // The corner sizes are full widths and heights of the corner ellipse, while Qt takes radii, so
    // they are halved.
    path.addRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1), cornerWidth / 2.0,
                        cornerHeight / 2.0);
    if (Brush.Style == TBrushStyle::Solid)
        FPainter.fillPath(path, ToQColor(Brush.Color));
    if (PenVisible()) {
        ApplyPen();
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawPath(path);
    }
}

void TCanvas::Ellipse(int left, int top, int right, int bottom)
{
    if (right - left < 1 || bottom - top < 1)
        return;
    ApplyPen();
    ApplyBrush();
    FPainter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void TCanvas::Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    if (right - left < 1 || bottom - top < 1 || !PenVisible())
        return;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double toDegrees = 180.0 / std::numbers::pi;
    // Screen y grows downwards, so it is subtracted from the centre to get angles that grow
    // counter-clockwise from three o'clock, as drawArc expects. In a box of 0..100 both ways, rays
    // through (100, 50) and (50, 0) give 0 and 90 degrees, a quarter; swapped, the span of -90
    // becomes 270.
    const double a1 = std::atan2(cy - y1, x1 - cx) * toDegrees;
    const double a2 = std::atan2(cy - y2, x2 - cx) * toDegrees;
    double span = a2 - a1;
    while (span <= 0)
        span += 360; // equal rays: the whole ellipse
    ApplyPen();
    FPainter.setBrush(Qt::NoBrush);
    // Qt takes angles in sixteenths of a degree: 90 degrees is 1440.
    FPainter.drawArc(QRect(left, top, right - left - 1, bottom - top - 1),
                     static_cast<int>(std::lround(a1 * 16)),
                     static_cast<int>(std::lround(span * 16)));
}

void TCanvas::Polygon(const QVector<QPoint> &points)
{
    if (points.size() < 2)
        return;
    ApplyPen();
    ApplyBrush();
    // QPainter joins the last point to the first, so callers need not repeat it.
    FPainter.drawPolygon(points.constData(), static_cast<int>(points.size()));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    FPainter.fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    // Must come before the metrics, which are read from the painter's font.
    ApplyFont();
    const QFontMetrics fm(FPainter.font());
    if (Brush.Style == TBrushStyle::Solid)
        FPainter.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
                          ToQColor(Brush.Color));
    FPainter.setPen(ToQColor(Font.Color));
    // drawText places the baseline, so the ascent is added to make y the top of the text.
    FPainter.drawText(x, y + fm.ascent(), text);
}

void TCanvas::TextRect(const TRect &r, int x, int y, const QString &text)
{
    // Saving and restoring confines the clip to this call; if it stayed, later drawing would be
    // cut and thin lines would lose the direct path.
    FPainter.save();
    FPainter.setClipRect(r.ToQRect());
    TextOut(x, y, text);
    FPainter.restore();
}

int TCanvas::TextWidth(const QString &text)
{
    // Measured from Font itself, not the painter's font, so a font just assigned counts before
    // anything is drawn.
    return QFontMetrics(Font.ToQFont()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString &)
{
    // One line's height, whatever the text holds.
    return QFontMetrics(Font.ToQFont()).height();
}

int TCanvas::DrawText(const QString &text, TRect &r, unsigned flags)
{
    ApplyFont();
    int qtFlags = 0;
    if (flags & dtCenter)
        qtFlags |= Qt::AlignHCenter;
    else if (flags & dtRight)
        qtFlags |= Qt::AlignRight;
    else
        qtFlags |= Qt::AlignLeft;
    // Vertical placement applies to single lines only, as on the original.
    if ((flags & dtSingleLine) && (flags & dtVCenter))
        qtFlags |= Qt::AlignVCenter;
    else if ((flags & dtSingleLine) && (flags & dtBottom))
        qtFlags |= Qt::AlignBottom;
    else
        qtFlags |= Qt::AlignTop;
    // Without word breaking the text is laid out on one line even if dtSingleLine is not given,
    // and line breaks in it count as spaces.
    if ((flags & dtWordBreak) && !(flags & dtSingleLine))
        qtFlags |= Qt::TextWordWrap;
    else
        qtFlags |= Qt::TextSingleLine;
    // Unless dtNoPrefix is set, an ampersand is not shown but underlines the character after it.
    if (!(flags & dtNoPrefix))
        qtFlags |= Qt::TextShowMnemonic;
    const QFontMetrics fm(FPainter.font());
    const QRect box = r.ToQRect();
    const QRect bounds = fm.boundingRect(
        QRect(box.left(), box.top(), std::max(0, box.width()), std::max(0, box.height())), qtFlags,
        text);
    // Measuring returns before anything is painted. Wrapped text keeps its Right, since that width
    // is what the lines were broken to.
    if (flags & dtCalcRect) {
        r.Bottom = r.Top + bounds.height();
        if (!(qtFlags & Qt::TextWordWrap))
            r.Right = r.Left + bounds.width();
        return bounds.height();
    }
    FPainter.setPen(ToQColor(Font.Color));
    FPainter.drawText(box, qtFlags, text);
    return bounds.height();
}

void TCanvas::Draw(int x, int y, const QImage &image)
{
    FPainter.drawImage(x, y, image);
}

void TCanvas::StretchDraw(const TRect &r, const QImage &image)
{
    // Scaling picks nearest pixels, because smooth transformation is turned off in the
    // constructor.
    FPainter.drawImage(r.ToQRect(), image);
}

void TCanvas::DrawTransparent(int x, int y, const QImage &image, TColor transparent)
{
    // Works on a converted copy, so the caller's image stays as it is and each pixel is a 32-bit
    // value.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off here and in the comparison, so pixels match by colour alone; a match
    // becomes 0, fully transparent.
    const QRgb key = ToQColor(transparent).rgb() & 0xFFFFFF;
    for (int row = 0; row < masked.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(row));
        for (int col = 0; col < masked.width(); ++col)
            if ((line[col] & 0xFFFFFF) == key)
                line[col] = 0;
    }
    FPainter.drawImage(x, y, masked);
}
