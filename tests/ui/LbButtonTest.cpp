/*
 * Tests the button through simulated mouse events, direct calls of its dialog-key methods and the
 * pixels of the image that Face returns. The fixture shows one button of 120 by 40 on a host
 * window, and the sample points are tied to that size. After a press, a new style or a new glyph
 * the tests read Face again to see the result. Where the caption could cover a sampled pixel it is
 * emptied first.
 */
#include "LbButton.h"
#include "UiTestSupport.h"

#include <QTest>

namespace
{

class LbButtonTest : public TUiTest
{
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Host.resize(300, 200);
        QPalette p = Host.palette();
        // Gives the ground a known colour, 0x444444, which the rounded corner of the modern style
        // has to show.
        p.setColor(QPalette::Window, QColor(0x44, 0x44, 0x44));
        Host.setPalette(p);
        // Belongs to Host, which deletes it, so no TearDown is needed.
        Button = new TLbButton(&Host);
        Button->SetBounds(10, 10, 120, 40);
        Button->SetCaption(QStringLiteral("Apply"));
        Host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    }

    // A strip of frames, each a block of one colour on an olive ground
    // (the lower-left pixel is the transparent colour).
    static QImage Strip(const QList<QRgb> &colors, int side)
    {
        // Frame i takes the columns from i * side on, with a ground border two pixels wide. For
        // two colours and a side of 20 the image is 40 by 20, and the second block fills x 22 to
        // 37 and y 2 to 17. Width divided by height is then the number of frames.
        QImage strip(side * static_cast<int>(colors.size()), side, QImage::Format_RGB32);
        strip.fill(QColor(128, 128, 0));
        for (int i = 0; i < colors.size(); ++i)
            for (int y = 2; y < side - 2; ++y)
                for (int x = 2; x < side - 2; ++x)
                    strip.setPixel(i * side + x, y, colors[i]);
        return strip;
    }

    // One exact match is enough, with alpha masked off. A blended shade does not count, so the
    // test colours have to come through unchanged.
    static bool FaceHas(const TLbButton &button, QRgb color)
    {
        const QImage &face = button.Face();
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                if ((face.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF))
                    return true;
        return false;
    }

    QWidget Host;
    TLbButton *Button = nullptr;
};

} // namespace

TEST_F(LbButtonTest, PressReportsMouseDownBeforeGoingDownAndReleaseOutsideDoesNotClick)
{
    int downs = 0, clicks = 0;
    Button->OnMouseDown = [&](QObject *sender, TMouseButton, TShiftState, int x, int y) {
        EXPECT_EQ(sender, Button);
        // Checked inside the handler, because after the press the button is down and the order
        // could no longer be seen.
        EXPECT_FALSE(Button->IsDown());
        EXPECT_EQ(QPoint(x, y), QPoint(5, 6));
        ++downs;
    };
    Button->OnClick = [&](void *) { ++clicks; };
    for (Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(Button, mouse, {}, QPoint(5, 6));
        EXPECT_TRUE(Button->IsDown());
        // The point (200, 100) lies beyond the 120 by 40 button, so the release lifts it without a
        // click.
        QTest::mouseRelease(Button, mouse, {}, QPoint(200, 100));
        EXPECT_FALSE(Button->IsDown());
    }
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(clicks, 1);
    // No double clicks: a quick second press is another press.
    downs = 0;
    DoubleClick(Button, QPoint(5, 6));
    EXPECT_EQ(downs, 2);
}

TEST_F(LbButtonTest, DisabledButtonStillReportsPressesButNeverGoesDown)
{
    Button->SetGlyph(Strip({qRgb(255, 0, 0), qRgb(0, 0, 255)}, 20));
    EXPECT_EQ(Button->NumGlyphs(), 2);
    // The first frame is drawn while enabled and the second while disabled, so the colour tells
    // which one was used.
    EXPECT_TRUE(FaceHas(*Button, qRgb(255, 0, 0)));
    Button->SetEnabled(false);
    EXPECT_TRUE(FaceHas(*Button, qRgb(0, 0, 255)));
    EXPECT_FALSE(FaceHas(*Button, qRgb(255, 0, 0)));
    EXPECT_FALSE(FaceHas(*Button, qRgb(128, 128, 0)));  // transparent
    EXPECT_TRUE(FaceHas(*Button, qRgb(128, 128, 128))); // grey caption

    int downs = 0, clicks = 0;
    Button->OnMouseDown = [&](QObject *, TMouseButton, TShiftState, int, int) { ++downs; };
    Button->OnClick = [&](void *) { ++clicks; };
    // Taken as a copy: a reference would follow a redraw and compare the face with itself.
    const QImage before = Button->Face();
    QTest::mousePress(Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(Button->IsDown());
    EXPECT_EQ(Button->Face(), before);
    QTest::mouseRelease(Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 0);
}

TEST_F(LbButtonTest, ModernFaceWithLightEqualToColourIsPlainWithMixedEdgeAndRoundOutline)
{
    Button->SetStyle(TLbButtonStyle::bsModern);
    Button->SetColor(0x595959);
    Button->SetLightColor(0x595959);
    Button->SetShadowColor(0x686868);
    Button->SetCaption(QString());
    const QImage &face = Button->Face();
    // The gradient runs between two equal colours here and so vanishes; a point in the middle and
    // one near the bottom must match.
    EXPECT_EQ(ColorAt(face, 60, 20), 0x595959);
    EXPECT_EQ(ColorAt(face, 60, 36), 0x595959);
    // Up: the upper-left edge in the light colour, the lower-right one in
    // the mean of shadow and face, (0x68 + 0x59 + 1) / 2 = 0x61.
    EXPECT_EQ(ColorAt(face, 1, 20), 0x595959);
    EXPECT_EQ(ColorAt(face, 118, 20), 0x616161);
    EXPECT_EQ(ColorAt(face, 60, 38), 0x616161);
    EXPECT_EQ(ColorAt(face, 60, 0), 0x686868);
    EXPECT_EQ(ColorAt(face, 0, 0), 0x444444); // the rounded corner shows the form

    // Down: the edges swap.
    QTest::mousePress(Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(ColorAt(Button->Face(), 1, 20), 0x616161);
    EXPECT_EQ(ColorAt(Button->Face(), 118, 20), 0x595959);
    QTest::mouseRelease(Button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(LbButtonTest, GradientRunsFromLightToFaceAndBack)
{
    Button->SetStyle(TLbButtonStyle::bsModern);
    Button->SetColor(0x000000);
    // 0xF8 is 248, which 31 divides into steps of exactly 8, so the expected bands need no
    // rounding.
    Button->SetLightColor(0xF8F8F8);
    Button->SetCaption(QString());
    const QImage &face = Button->Face();
    // Height 40: the upper gradient spans y 2..10 (span 9), so bands 0..3
    // all start at y 2 and band 3, 248 - 3 * 248 / 31 = 224, is what stays.
    EXPECT_EQ(ColorAt(face, 60, 2), 0xE0E0E0);
    // The lower one starts at y 10 (span 29): bands 0 and 1 both start
    // there, band 1 is 248 / 31 = 8.
    EXPECT_EQ(ColorAt(face, 60, 10), 0x080808);
    EXPECT_GT(ColorRed(ColorAt(face, 60, 37)), 0xE0); // it ends light
}

TEST_F(LbButtonTest, StockKindsAndModalResult)
{
    Button->SetKind(TLbButtonKind::bkOK);
    EXPECT_EQ(Button->ModalResult(), 1);
    EXPECT_EQ(Button->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(Button->NumGlyphs(), 2);
    EXPECT_EQ(Button->Glyph().size(), QSize(36, 18));
    // Setting the result by hand makes the kind custom but leaves the caption and the glyph that
    // came with OK.
    Button->SetModalResult(0);
    EXPECT_EQ(Button->Kind(), TLbButtonKind::bkCustom);
    EXPECT_EQ(Button->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(Button->NumGlyphs(), 2);

    struct Case {
        TLbButtonKind kind;
        int result;
        const char16_t *caption;
    };
    const Case cases[] = {
        {TLbButtonKind::bkCancel, 2, u"Abbrechen"}, {TLbButtonKind::bkYes, 6, u"Ja"},
        {TLbButtonKind::bkNo, 7, u"Nein"},          {TLbButtonKind::bkClose, 0, u"Schlie\u042Fen"},
        {TLbButtonKind::bkAll, 12, u"Alle"},        {TLbButtonKind::bkIgnore, 5, u"Ignorieren"},
    };
    for (const Case &c : cases) {
        // Overwritten before each kind, so a matching caption can only come from SetKind.
        Button->SetCaption(QStringLiteral("before"));
        Button->SetKind(c.kind);
        EXPECT_EQ(Button->ModalResult(), c.result);
        EXPECT_EQ(Button->Caption(), QString::fromUtf16(c.caption));
        EXPECT_EQ(Button->Kind(), c.kind);
    }
    EXPECT_EQ(Button->Glyph().size(), QSize(36, 18));
    EXPECT_EQ(StockGlyph(TLbButtonKind::bkAll).size(), QSize(36, 19));
}

TEST_F(LbButtonTest, GlyphFramesFollowTheState)
{
    Button->SetCaption(QString());
    // Red is the raised frame, blue the disabled one and green, the third, the pressed one.
    Button->SetGlyph(Strip({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)}, 20));
    EXPECT_EQ(Button->NumGlyphs(), 3);
    QTest::mouseMove(Button, QPoint(5, 5));
    QTest::mousePress(Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(FaceHas(*Button, qRgb(0, 255, 0)));
    QTest::mouseRelease(Button, Qt::LeftButton, {}, QPoint(5, 5));
    // Hot (focused and under the mouse): a fourth frame would be needed.
    EXPECT_TRUE(FaceHas(*Button, qRgb(255, 0, 0)));
    Button->SetGlyph(QImage());
    EXPECT_EQ(Button->NumGlyphs(), 0);
}

TEST_F(LbButtonTest, ColourPresetsAreCopiedNotKept)
{
    // A preset copies its values into the single properties, and the colour style then reads as
    // custom. The next preset overwrites what the last one left, here turning the modern style
    // back to normal.
    Button->SetColorStyle(TLbColorStyle::lcsGold);
    EXPECT_EQ(Button->Color(), 0x00C0C0);
    EXPECT_EQ(Button->LightColor(), 0x00FFFF);
    EXPECT_EQ(Button->ShadowColor(), 0x008080);
    EXPECT_EQ(Button->HotTrackColor, 0x00DFDF);
    EXPECT_EQ(Button->ColorWhenDown, clNone);
    EXPECT_EQ(Button->Style(), TLbButtonStyle::bsModern);
    EXPECT_EQ(Button->ColorStyle(), TLbColorStyle::lcsCustom);
    Button->SetColorStyle(TLbColorStyle::lcsAlphaFlat2);
    EXPECT_TRUE(Button->Flat());
    EXPECT_EQ(Button->Style(), TLbButtonStyle::bsNormal);
    EXPECT_EQ(Button->ColorWhenDown, 0xDCE9ED);
}

TEST_F(LbButtonTest, DialogKeysClickDefaultAndCancelButtons)
{
    int clicks = 0;
    Button->OnClick = [&](void *) { ++clicks; };
    // The result tells whether the key was taken. Default is not set yet, so Return is refused and
    // nothing is clicked.
    EXPECT_FALSE(Button->DialogKey(vkReturn, 0));
    Button->Default = true;
    EXPECT_TRUE(Button->DialogKey(vkReturn, 0));
    EXPECT_EQ(clicks, 1);
    Button->SetEnabled(false);
    EXPECT_TRUE(Button->DialogKey(vkReturn, 0)); // taken, but no click
    EXPECT_EQ(clicks, 1);
    Button->SetEnabled(true);
    Button->Cancel = true;
    EXPECT_FALSE(Button->DialogKey(vkEscape, ssShift));
    EXPECT_FALSE(Button->DialogKey(vkEscape, ssCtrl));
    EXPECT_TRUE(Button->DialogKey(vkEscape, 0));
    EXPECT_EQ(clicks, 2);
    // The letter after the ampersand is the shortcut and matches in either case: a clicks, while
    // p, though in the caption, does not.
    Button->SetCaption(QStringLiteral("&Apply"));
    EXPECT_TRUE(Button->DialogChar(QLatin1Char('a')));
    EXPECT_FALSE(Button->DialogChar(QLatin1Char('p')));
    EXPECT_EQ(clicks, 3);
}

TEST_F(LbButtonTest, ButtonPanelScreenshot)
{
    QWidget panel;
    panel.resize(420, 60);
    QPalette p = panel.palette();
    p.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
    panel.setPalette(p);
    const TLbButtonKind kinds[] = {TLbButtonKind::bkOK, TLbButtonKind::bkCancel,
                                   TLbButtonKind::bkHelp};
    for (int i = 0; i < 3; ++i) {
        auto *button = new TLbButton(&panel);
        // Steps of 135 for a width of 125 leave gaps of 10: the buttons start at 10, 145 and 280,
        // and the last ends at 405 of 420.
        button->SetBounds(10 + i * 135, 10, 125, 40);
        button->SetStyle(TLbButtonStyle::bsModern);
        button->SetColor(0x595959);
        button->SetLightColor(0x595959);
        button->SetShadowColor(0x686868);
        TFont font;
        font.Size = 11;
        font.Color = 0xC0C0C0;
        button->SetFont(font);
        button->SetKind(kinds[i]);
    }
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    KeepScreenshot(panel, QStringLiteral("ButtonPanel"));
}
