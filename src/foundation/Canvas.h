// The one drawing surface of the program's pages, controls and plots.
//
// All drawing code was laid out for a canvas with a current pen, brush and
// font and with the classic raster rules, and it counts on them pixel by
// pixel: a line leaves out its end pixel, so polylines join without double
// pixels; a rectangle covers Left..Right-1 and Top..Bottom-1; arcs are given
// by a bounding box and two points on rays from its centre; text is placed
// by its top-left corner and fills its cell with the brush colour only
// while the brush is solid. TCanvas keeps those rules over QPainter, with
// antialiasing off so that what a test reads back at a pixel is exact.

#pragma once

#include "Colors.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

// A rectangle with exclusive Right and Bottom.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(int left, int top, int right, int bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom)
    {
    }

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool Contains(int x, int y) const
    {
        return x >= Left && x < Right && y >= Top && y < Bottom;
    }
    constexpr bool operator==(const TRect &) const = default;

    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect &r)
    {
        return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    }
};

enum class TPenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear };
enum class TBrushStyle { Solid, Clear };

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TPen {
    TColor Color = 0;
    int Width = 1;
    TPenStyle Style = TPenStyle::Solid;
};

struct TBrush {
    TColor Color = 0xFFFFFF;
    TBrushStyle Style = TBrushStyle::Solid;
};

// A font as the settings and forms name it: a face name, a size in points
// or, when PixelHeight is above 0, a cell height in pixels, a colour and a
// style set.
struct TFont {
    QString Name = QStringLiteral("Tahoma");
    int Size = 8;
    int PixelHeight = 0;
    TColor Color = 0;
    unsigned Style = 0;

    QFont ToQFont() const;
    bool operator==(const TFont &) const = default;
};

// The installed face that stands in for a face name the settings use;
// Tahoma does not exist on Linux, DejaVu Sans has the same role there.
QString FontFamilyFor(const QString &name);

// A QColor of a colour value (system colours resolved).
QColor ToQColor(TColor color);
// The colour value of a QColor.
TColor FromQColor(const QColor &color);

// DrawText flags, with the meaning of the classic text-drawing call.
enum TDrawTextFlag : unsigned {
    dtLeft = 0,
    dtCenter = 1,
    dtRight = 2,
    dtVCenter = 4,
    dtBottom = 8,
    dtWordBreak = 0x10,
    dtSingleLine = 0x20,
    dtCalcRect = 0x400,
    dtNoPrefix = 0x800,
};

class TCanvas
{
public:
    // Draws on the device (a widget inside its paint event, or an image)
    // until the canvas is destroyed.
    explicit TCanvas(QPaintDevice *device);
    ~TCanvas();

    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    QPoint PenPos() const { return FPenPos; }
    void MoveTo(int x, int y);
    // A line from the pen position to (x, y) without the pixel at (x, y);
    // the pen position moves there.
    void LineTo(int x, int y);
    void Polyline(const QVector<QPoint> &points);
    // The same over an array. A solid 1-pixel pen on a 32-bit image
    // without clipping or transform is written straight into the
    // scanlines in one pass, pixel for pixel what the chained LineTo
    // calls would draw; long curves are drawn at every paint.
    void Polyline(const QPoint *points, qsizetype count);
    // Outline with the pen, interior with the brush; covers Left..Right-1.
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect &r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    // The rectangle filled with the brush, no outline (nothing while the
    // brush is clear).
    void FillRect(const TRect &r);
    // A one-pixel outline of the rectangle in the brush colour.
    void FrameRect(const TRect &r);
    void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    void Ellipse(int left, int top, int right, int bottom);
    // The part of the ellipse in the box that runs counter-clockwise from
    // the ray through (x1, y1) to the ray through (x2, y2), from the centre.
    void Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    void Polygon(const QVector<QPoint> &points);
    void SetPixel(int x, int y, TColor color);

    // Text with its top-left corner at (x, y), in the font and its colour;
    // the text cell is filled with the brush colour first while the brush
    // is solid. The pen position is not used.
    void TextOut(int x, int y, const QString &text);
    // The same, clipped to the rectangle.
    void TextRect(const TRect &r, int x, int y, const QString &text);
    int TextWidth(const QString &text);
    int TextHeight(const QString &text);
    // Lays out and draws text in the rectangle by the flags (no background
    // fill); returns the height of the laid-out text. With dtCalcRect only
    // measures: the rectangle's Bottom (and for one line its Right) is set.
    int DrawText(const QString &text, TRect &r, unsigned flags);

    void Draw(int x, int y, const QImage &image);
    void StretchDraw(const TRect &r, const QImage &image);
    // Draws the image leaving out every pixel of the transparent colour.
    void DrawTransparent(int x, int y, const QImage &image, TColor transparent);

    QPainter &Painter() { return FPainter; }

private:
    bool DrawThinPolylineDirect(const QPoint *points, qsizetype count);
    void ApplyPen();
    void ApplyBrush();
    void ApplyFont();
    bool PenVisible() const { return Pen.Style != TPenStyle::Clear; }

    QPainter FPainter;
    QPoint FPenPos;
};
