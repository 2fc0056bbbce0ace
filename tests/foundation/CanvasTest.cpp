/*
 * Draws with TCanvas onto small in-memory images and reads the pixels back, singly or, for
 * polylines, as whole pictures. Canvas colours hold red in the lowest byte and the pixels read
 * back hold it in the highest, so a pen of 0x0000FF is expected as 0xFF0000. Each drawing sits in
 * an inner scope, so the canvas is destroyed before its image is inspected.
 */
#include "Canvas.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>

namespace
{

constexpr QRgb Black = 0xFF000000;

QImage Surface()
{
    // QImage leaves new pixels uninitialised; the fill is what lets a test read 0 as "not
    // painted".
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Black);
    return image;
}

unsigned PixelRgb(const QImage &image, int x, int y)
{
    // pixel() returns alpha in the top byte, 0xFF on these images; masking it off lets black
    // compare as 0.
    return image.pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(Canvas, LinesLeaveOutTheirEndPixelSoPolylinesJoinOnce)
{
    QImage image = Surface();
    {
        TCanvas canvas(&image);
        canvas.Pen.Color = 0x0000FF; // red
        canvas.MoveTo(2, 5);
        canvas.LineTo(10, 5);
        canvas.MoveTo(20, 2);
        canvas.LineTo(20, 2); // nothing
        canvas.MoveTo(5, 10);
        canvas.LineTo(15, 20); // diagonal
        // The pen rests on the end point although that pixel stays unpainted, so a following
        // LineTo would start there and paint it once.
        EXPECT_EQ(canvas.PenPos(), QPoint(15, 20));
    }
    EXPECT_EQ(PixelRgb(image, 2, 5), 0xFF0000u);
    EXPECT_EQ(PixelRgb(image, 9, 5), 0xFF0000u);
    EXPECT_EQ(PixelRgb(image, 10, 5), 0u);
    EXPECT_EQ(PixelRgb(image, 20, 2), 0u);
    EXPECT_EQ(PixelRgb(image, 5, 10), 0xFF0000u);
    EXPECT_EQ(PixelRgb(image, 14, 19), 0xFF0000u);
    EXPECT_EQ(PixelRgb(image, 15, 20), 0u);
}

TEST(Canvas, RectanglesCoverLeftToRightMinusOne)
{
    QImage image = Surface();
    {
        TCanvas canvas(&image);
        canvas.Pen.Color = 0xFFFFFF;
        canvas.Brush.Color = 0x00FF00;
        // Covers columns 5 to 14 and rows 5 to 11, pen on the border and brush inside, so (14, 11)
        // is white and (10, 8) green.
        canvas.Rectangle(5, 5, 15, 12);
        canvas.Brush.Color = 0xFF0000;
        canvas.FillRect(TRect(20, 20, 25, 30));
        canvas.Brush.Style = TBrushStyle::Clear;
        canvas.FillRect(TRect(30, 30, 35, 35)); // a clear brush fills nothing
    }
    EXPECT_EQ(PixelRgb(image, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(PixelRgb(image, 14, 11), 0xFFFFFFu);
    EXPECT_EQ(PixelRgb(image, 15, 11), 0u);
    EXPECT_EQ(PixelRgb(image, 14, 12), 0u);
    EXPECT_EQ(PixelRgb(image, 10, 8), 0x00FF00u);
    EXPECT_EQ(PixelRgb(image, 24, 29), 0x0000FFu);
    EXPECT_EQ(PixelRgb(image, 25, 29), 0u);
    EXPECT_EQ(PixelRgb(image, 32, 32), 0u);
}

TEST(Canvas, TextFillsItsCellOnlyWhileTheBrushIsSolid)
{
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Black);
    int height = 0;
    {
        TCanvas canvas(&image);
        canvas.Font.Size = 10;
        canvas.Font.Color = 0xFFFFFF;
        canvas.Brush.Color = 0x0000FF;
        // The measured height has to match the painted cell: row height - 1 shows the background
        // colour, row height is still black.
        height = canvas.TextHeight(QStringLiteral("H"));
        canvas.TextOut(0, 0, QStringLiteral("H"));
        canvas.Brush.Style = TBrushStyle::Clear;
        canvas.TextOut(60, 0, QStringLiteral("H"));
    }
    EXPECT_EQ(PixelRgb(image, 0, 0), 0xFF0000u); // the cell's corner is background
    EXPECT_EQ(PixelRgb(image, 0, height - 1), 0xFF0000u);
    EXPECT_EQ(PixelRgb(image, 0, height), 0u);
    EXPECT_EQ(PixelRgb(image, 60, 0), 0u);
    bool textDrawn = false;
    for (int y = 0; y < height; ++y)
        for (int x = 60; x < 80; ++x)
            textDrawn |= PixelRgb(image, x, y) == 0xFFFFFFu;
    EXPECT_TRUE(textDrawn);
}

TEST(Canvas, ArcsRunCounterClockwiseFromTheFirstRay)
{
    QImage image = Surface();
    {
        TCanvas canvas(&image);
        canvas.Pen.Color = 0xFFFFFF;
        // From the ray to the right to the ray to the left: the upper half.
        canvas.Arc(0, 0, 41, 41, 40, 20, 0, 20);
    }
    EXPECT_EQ(PixelRgb(image, 20, 0), 0xFFFFFFu);
    // The ellipse has its centre at (20, 20) and radius 20. Its lower half would cross row 39 near
    // columns 14 and 26, since 20*20 - 19*19 = 39 and the root of that is about 6, so the scanned
    // columns would catch it.
    bool lowerHalf = false;
    for (int x = 10; x < 30; ++x)
        lowerHalf |= PixelRgb(image, x, 39) != 0;
    EXPECT_FALSE(lowerHalf);
}

TEST(Canvas, TahomaStandsInAsDejaVuSans)
{
    EXPECT_EQ(FontFamilyFor(QStringLiteral("Tahoma")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(FontFamilyFor(QStringLiteral("DejaVu Sans Mono")),
              QStringLiteral("DejaVu Sans Mono"));
    TFont font;
    font.PixelHeight = 17;
    EXPECT_EQ(font.ToQFont().pixelSize(), 17);
    EXPECT_EQ(font.ToQFont().family(), QStringLiteral("DejaVu Sans"));
}

// Thin solid polylines on 32-bit images are written straight into the
// scanlines; the picture must be the one chained LineTo calls draw (here
// on a 24-bit image, which takes the LineTo path), also for segments that
// run far outside the image, in both directions.
TEST(Canvas, DirectPolylinesDrawWhatChainedLinesDraw)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> near(-30, 130), far(-(1 << 20), 1 << 20);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 60; ++round) {
        QVector<QPoint> points;
        const int n = 2 + pick(random) * 5;
        for (int i = 0; i < n; ++i) {
            // Far points come up only in odd rounds, about one in ten; the % 4000 below keeps them
            // within -3999 to 3999.
            const bool outside = pick(random) == 0 && round % 2 == 1;
            QPoint p(outside ? far(random) % 4000 : near(random),
                     outside ? far(random) % 4000 : near(random));
            // Upright and level segments (and repeated points) too; every
            // third round mostly runs of upright ones, as reduced curves are.
            const int shape = pick(random);
            // Shapes 0 to 2 copy the previous x and shapes 2 and 3 the previous y, so shape 2
            // repeats the whole point.
            if (i > 0 && (shape <= 2 || (round % 3 == 2 && shape <= 7)))
                p.setX(points.last().x());
            if (i > 0 && (shape == 3 || shape == 2))
                p.setY(points.last().y());
            points.append(p);
        }
        // A line omits its end pixel, so the same points walked backwards can paint different
        // pixels; both orders are compared.
        for (bool reversed : {false, true}) {
            QVector<QPoint> order = points;
            if (reversed)
                std::reverse(order.begin(), order.end());
            QImage direct(100, 80, QImage::Format_RGB32), chained(100, 80, QImage::Format_RGB888);
            direct.fill(Qt::white);
            chained.fill(Qt::white);
            for (QImage *image : {&direct, &chained}) {
                TCanvas canvas(image);
                canvas.Pen.Color = 0x0080FF;
                canvas.Polyline(order);
                EXPECT_EQ(canvas.PenPos(), order.last());
            }
            // Both images must have the same format for the comparison to be about pixels alone.
            ASSERT_TRUE(direct == chained.convertToFormat(QImage::Format_RGB32))
                << "round " << round << (reversed ? " reversed" : "");
        }
    }
}
