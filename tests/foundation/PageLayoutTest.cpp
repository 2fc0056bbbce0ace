/*
 * Checks the geometry of a page's cells and buttons, the splitting of captions into two lines, and
 * the hover state and pixels of TPaintButton. The fixture installs its own TViewProperties in the
 * global ViewProperties, so the expected coordinates rest on fixed metrics. Drawing goes to
 * in-memory images whose pixels are then read back.
 */
#include "PageLayout.h"
#include "ViewPropertiesDM.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Look settings with the round metrics of the examples: gap 6, button
// height 30.
class PageLayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FSavedXdg = qgetenv("XDG_DATA_HOME");
        // Set before TViewProperties is constructed, so that a lookup through this variable lands
        // in the temporary folder and not in the user's own data.
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        View = std::make_unique<TViewProperties>();
        View->ButtonHeight = 30;
        View->GlyphCellSize = 44;
        ViewProperties = View.get();
    }
    void TearDown() override
    {
        // The fixture owns the object, so the global pointer must be cleared before View is
        // destroyed.
        ViewProperties = nullptr;
        qputenv("XDG_DATA_HOME", FSavedXdg);
    }

    QTemporaryDir Data;
    std::unique_ptr<TViewProperties> View;

private:
    QByteArray FSavedXdg;
};

QImage Surface(int width, int height, QRgb fill = 0xFF000000)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

} // namespace

TEST_F(PageLayoutTest, CellsAndRightButtonsFollowTheGrid)
{
    struct Case {
        TRect actual, expected;
    };
    // With two columns the cell width is (300 - 3 * 6) / 2 = 141, so they span 6 to 147 and 153 to
    // 294; each row adds 36. A last argument of 12 gives a square of that size, centred in the row
    // and 9 from the cell's right edge, while 0 and 1 give the whole cell. Right buttons are 30
    // wide and counted from the left, and index 0 is the space that remains beside them: 228 - 6 =
    // 222.
    const Case cases[] = {
        {CellRect(1, 300, 1, 2, 0), TRect(6, 6, 147, 36)},
        {CellRect(2, 300, 2, 2, 0), TRect(153, 42, 294, 72)},
        {CellRect(1, 300, 2, 2, 12), TRect(273, 15, 285, 27)},
        {CellRect(3, 300, 1, 1, 1), TRect(6, 78, 294, 108)},
        {CellRectOffset(100, 1, 300, 1, 2, 0), TRect(6, 106, 147, 136)},
        {RightButtonRect(1, 300, 2, 2), TRect(264, 6, 294, 36)},
        {RightButtonRect(1, 300, 1, 2), TRect(228, 6, 258, 36)},
        {RightButtonRect(1, 300, 0, 2), TRect(6, 6, 222, 36)},
        {RightButtonRect(2, 300, 1, 1), TRect(264, 42, 294, 72)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.actual.Left << "," << c.actual.Top << ","
                                        << c.actual.Right << "," << c.actual.Bottom;
    // No columns is taken as one rather than a division by zero.
    EXPECT_EQ(CellRect(1, 300, 1, 0, 0), CellRect(1, 300, 1, 1, 0));
}

TEST_F(PageLayoutTest, CaptionsSplitByCharactersIntoTwoLines)
{
    QImage image = Surface(10, 10);
    TCanvas canvas(&image);
    canvas.Font.Name = QStringLiteral("DejaVu Sans Mono");
    canvas.Font.Size = 10;
    // In a fixed-width font this is the width of any four characters, so the split falls after
    // "Trac" whatever the letters are.
    const int w = canvas.TextWidth(QStringLiteral("abcd"));
    const QString text = QStringLiteral("Trace Memory Data");
    EXPECT_EQ(SplitCaptionToWidth(canvas, 1, w, text), QStringLiteral("Trac"));
    // The second line takes the next four characters, blank included, and the rest of the caption
    // is dropped.
    EXPECT_EQ(SplitCaptionToWidth(canvas, 2, w, text), QStringLiteral("e Me"));
    EXPECT_EQ(SplitCaptionToWidth(canvas, 1, w * 10, text), text);
    EXPECT_EQ(SplitCaptionToWidth(canvas, 2, w * 10, text), QString());
    EXPECT_EQ(SplitCaptionToWidth(canvas, 1, -5, text), QString());
    EXPECT_EQ(SplitCaptionToWidth(canvas, 2, -5, text), QString());
    EXPECT_EQ(SplitCaptionToWidth(canvas, 3, w, text), QString());
}

TEST_F(PageLayoutTest, HotTrackingCountsRightAndBottomAsOutside)
{
    TPaintButton button(nullptr, QStringLiteral("Stimulus"));
    EXPECT_TRUE(button.Bounds.IsEmpty());
    EXPECT_FALSE(button.Hot);
    QImage none;
    // Painting with neither canvas nor glyph still records the rectangle that the hover checks
    // below rely on.
    button.Paint(none, true, TRect(10, 10, 110, 50));
    // The result tells whether the hover state changed, not whether the point is inside: entering
    // and leaving both give true, staying gives false.
    EXPECT_FALSE(button.UpdateHot(110, 50));
    EXPECT_FALSE(button.UpdateHot(109, 10 - 1));
    EXPECT_TRUE(button.UpdateHot(20, 20));
    EXPECT_FALSE(button.UpdateHot(20, 20));
    EXPECT_TRUE(button.UpdateHot(110, 20));
    EXPECT_FALSE(button.ClearHot());
    // The left and top edges count as inside, so this makes the button hot again for ClearHot to
    // report a change.
    button.UpdateHot(10, 10);
    EXPECT_TRUE(button.ClearHot());
    EXPECT_FALSE(button.Hot);
}

TEST_F(PageLayoutTest, PaintedButtonShowsFrameWhenHotAndXorsItsGlyph)
{
    const TRect r(0, 0, 200, 44);
    auto paint = [&](bool hot, bool caption, QImage glyph) {
        QImage image = Surface(200, 44);
        TCanvas canvas(&image);
        TPaintButton button(&canvas, QStringLiteral("Channel"));
        button.Hot = hot;
        button.Paint(glyph, caption, r);
        // The painter must finish before the image it draws on is handed back, because the canvas
        // is still alive at that point.
        canvas.Painter().end();
        return image;
    };
    auto glyph = [] {
        // Black square on white: the black part takes the glyph colour.
        QImage g(32, 32, QImage::Format_RGB32);
        g.fill(Qt::white);
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                g.setPixel(x, y, 0xFF000000);
        return g;
    };

    const QImage cold = paint(false, true, glyph());
    const QImage hot = paint(true, true, glyph());
    // The dark scheme frames a black background in 0x3F3F3F.
    EXPECT_EQ(hot.pixel(100, 0) & 0xFFFFFF, 0x3F3F3Fu);
    EXPECT_EQ(cold.pixel(100, 0) & 0xFFFFFF, 0u);
    // Glyph cell 44 with a 32-pixel glyph: placed from 6 to 38.
    EXPECT_EQ(cold.pixel(22, 22) & 0xFFFFFF, 0x808080u);
    // With the glyph placed at 6, this is glyph pixel (2, 2), outside the black square that starts
    // at 8.
    EXPECT_EQ(cold.pixel(8, 8) & 0xFFFFFF, 0u); // white glyph pixels leave the background
    // Pixel (22, 22) is glyph pixel (16, 16), inside the black square, so it shows the glyph
    // colour, which is lighter when hot.
    EXPECT_EQ(hot.pixel(22, 22) & 0xFFFFFF, 0xC0C0C0u);

    // Without caption only the glyph is drawn: nothing right of the cell.
    const QImage bare = paint(false, false, glyph());
    bool anyCaption = false, anyInCold = false;
    for (int y = 0; y < 44; ++y)
        for (int x = 46; x < 200; ++x) {
            anyCaption |= (bare.pixel(x, y) & 0xFFFFFF) != 0;
            anyInCold |= (cold.pixel(x, y) & 0xFFFFFF) == 0x808080;
        }
    EXPECT_FALSE(anyCaption);
    // Shows that the scanned area is where a caption lands; without it the check on the bare
    // button could pass by looking in the wrong place.
    EXPECT_TRUE(anyInCold);

    // The light scheme frames a white background in white scaled by 0.8.
    View->InverseColor = true;
    const QImage light = paint(true, true, glyph());
    // 255 * 0.8 = 204, which is 0xCC.
    EXPECT_EQ(light.pixel(100, 0) & 0xFFFFFF, 0xCCCCCCu);
}
