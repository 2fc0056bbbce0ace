/*
 * Checks the shared look of dialog pages: where grids, their scroll bars and label/value panels
 * are placed, which colours grid cells take, and how a whole form is recoloured. The placement
 * tests compare rectangles with pixel sums based on a button height of 30 and a gap of 6. The
 * painting tests show a real window, grab it as an image and read single pixels. Colours follow
 * the InverseColor flag of View, so a test flips that flag and then has to draw or style again.
 */
#include "DialogStyle.h"
#include "BaseFormUnit.h"
#include "LbButton.h"
#include "Panel.h"
#include "UiTestSupport.h"

#include <QTest>

// The tags decide how a panel is coloured: 1 for a label, 2 for a value, while 5 must be left
// alone. Q_OBJECT stands in a .cpp file here, so the moc output has to be included further down
// for the class to link.
class TStyledFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TStyledFrm(QWidget *owner) : TBaseForm(owner)
    {
        Label = new TPanel(this);
        Label->Tag = 1;
        Value = new TPanel(this);
        Value->Tag = 2;
        Other = new TPanel(this);
        Other->Tag = 5;
        // None of the expected scheme colours has this value, so any restyling of the panel would
        // show.
        Other->SetColor(0x123456);
        Button = new TLbButton(this);
        Grid = new TEmiStringGrid(this);
        Swatch = new TShape(this);
        resize(300, 300);
    }
    void TranslateTexts() override {}

    TPanel *Label, *Value, *Other;
    TLbButton *Button;
    TEmiStringGrid *Grid;
    TShape *Swatch;
};

namespace
{

class DialogStyleTest : public TUiTest
{
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        View->ButtonHeight = 30; // the round numbers of the examples
    }
};

// Builds a one-column grid of 30-pixel rows without fixed cells or lines, so row n starts at y =
// 30 * n and the visible rows fill the height exactly. With more rows than visible it scrolls;
// with equal numbers it does not. It sits at (6, 42), where the second row of a page begins.
TEmiStringGrid *ListGrid(QWidget *parent, int rows, int visible)
{
    auto *grid = new TEmiStringGrid(parent);
    grid->SetColCount(1);
    grid->SetFixedCols(0);
    grid->SetRowCount(rows);
    grid->SetFixedRows(0);
    grid->SetGridLineWidth(0);
    grid->SetDefaultRowHeight(30);
    grid->SetColWidth(0, 200);
    grid->setGeometry(6, 42, 200, visible * 30);
    return grid;
}

} // namespace

TEST_F(DialogStyleTest, GridRectLeavesRoomForTheScrollBarAndResetsTheRowCounter)
{
    QWidget page;
    TEmiStringGrid *scrolling = ListGrid(&page, 10, 6);
    TEmiStringGrid *complete = ListGrid(&page, 6, 6);
    int row = 2;
    // The row counter goes in as a page row counted from 1 and comes back as 1. Row 2 starts at 6
    // + (30 + 6) = 42, and six rows of 30 plus one closing pixel make a height of 181.
    const TRect a = GridRect(scrolling, row, 6, 300);
    EXPECT_EQ(row, 1);
    row = 2;
    const TRect b = GridRect(complete, row, 6, 300);
    EXPECT_EQ(b, TRect(6, 42, 294, 42 + 180 + 1));
    // The scroll bar takes four gaps, 24 pixels, off the width: 264 instead of 288.
    EXPECT_EQ(a.Width(), b.Width() - 4 * 6);
    EXPECT_EQ(a.Left, 6);
    row = 3;
    // Without a grid the rectangle still follows from the numbers: row 3 starts at 6 + 2 * 36 =
    // 78, and two rows need 2 * 30 + 1 = 61 pixels.
    EXPECT_EQ(GridRect(nullptr, row, 2, 300), TRect(6, 78, 294, 78 + 61));
    EXPECT_EQ(row, 1);
}

TEST_F(DialogStyleTest, ScrollThumbRunsFromTopToBottomOfItsTrack)
{
    QWidget page;
    TEmiStringGrid *grid = ListGrid(&page, 10, 6);
    const QRect b = grid->geometry();
    // QRect::right() is the last pixel inside, hence the + 1 to reach the edge TRect works with.
    // The grid ends at x = 206, so the track runs from 218 to 224, centred within the thumb, which
    // spans 212 to 230.
    EXPECT_EQ(GridScrollTrackRect(grid),
              TRect(b.right() + 1 + 12, b.y(), b.right() + 1 + 18, b.bottom() + 1));
    EXPECT_EQ(GridScrollThumbRect(grid).Top, b.y());
    EXPECT_EQ(GridScrollThumbRect(grid).Left, b.right() + 1 + 6);
    EXPECT_EQ(GridScrollThumbRect(grid).Width(), 18);
    // Ten rows with six in view give 10 - 6 = 4 as the last top row. The thumb, 18 high, then
    // covers y = 204 to 222, flush with the lower edge of the grid.
    grid->SetTopRow(4); // the last page
    EXPECT_EQ(GridScrollThumbRect(grid).Top, b.y() + b.height() - 18);
    EXPECT_EQ(GridScrollThumbRect(grid).Bottom, b.y() + b.height());

    TEmiStringGrid *complete = ListGrid(&page, 6, 6);
    // A grid that shows all its rows and a widget that is no grid both give empty rectangles.
    EXPECT_EQ(GridScrollTrackRect(complete), TRect());
    EXPECT_EQ(GridScrollThumbRect(complete), TRect());
    EXPECT_EQ(GridScrollThumbRect(&page), TRect());
}

TEST_F(DialogStyleTest, LabelAndValuePanelsShareTheRectangle)
{
    QWidget page;
    auto *caption = new TPanel(&page);
    auto *value = new TPanel(&page);
    // The height of 61 holds two panels of 30 stacked without a gap; the odd pixel stays free
    // below.
    LayoutLabelValuePanels(caption, value, TRect(6, 42, 147, 103));
    EXPECT_EQ(caption->geometry(), QRect(6, 42, 141, 30));
    EXPECT_EQ(value->geometry(), QRect(6, 72, 141, 30));
    EXPECT_EQ(value->Alignment(), TAlignment::taLeftJustify);
    EXPECT_EQ(caption->Alignment(), TAlignment::taCenter);
}

TEST_F(DialogStyleTest, GridCellsPaintInTheSchemeColoursSharingBorders)
{
    QWidget page;
    TEmiStringGrid *grid = ListGrid(&page, 3, 3);
    // Drawing has to bring this back to 0 and switch default drawing off, which is checked after
    // the first picture.
    grid->SetGridLineWidth(1);
    grid->SetFixedRows(1);
    grid->SetRow(1);
    grid->OnDrawCell = [grid](QObject *, int col, int row, const TRect &rect,
                              TGridDrawState state) { DrawGridCell(grid, col, row, state, rect); };
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The repaint comes before the grab because an earlier paint may still have changed the line
    // width, and the sampled positions hold only when rows are exactly 30 pixels apart.
    auto picture = [&] {
        grid->update();
        QCoreApplication::processEvents();
        return grid->grab().toImage();
    };
    QImage image = picture();
    EXPECT_EQ(grid->GridLineWidth(), 0);
    EXPECT_FALSE(grid->DefaultDrawing());
    EXPECT_EQ(ColorAt(image, 100, 15), 0x303030); // fixed
    EXPECT_EQ(ColorAt(image, 100, 45), 0x595959); // selected
    EXPECT_EQ(ColorAt(image, 100, 75), 0x222222); // plain
    EXPECT_EQ(ColorAt(image, 100, 30), 0x4B4B4B); // shared border line
    EXPECT_EQ(ColorAt(image, 100, 89), 0x4B4B4B); // last row keeps its bottom edge
    View->InverseColor = true;
    image = picture();
    EXPECT_EQ(ColorAt(image, 100, 15), 0xAAAAAA);
    EXPECT_EQ(ColorAt(image, 100, 45), 0x8E8E8E);
    EXPECT_EQ(ColorAt(image, 100, 75), 0xE6E6E6);
    EXPECT_EQ(ColorAt(image, 100, 30), 0xB4B4B4);
}

TEST_F(DialogStyleTest, StyleColoursControlsByTagAndKindAndLeavesOtherObjectsAlone)
{
    QWidget host;
    auto *lonePanel = new TPanel(&host);
    lonePanel->SetColor(0x010101);
    StyleDialogForm(lonePanel, true); // a control, not a form
    EXPECT_EQ(lonePanel->Color(), 0x010101);
    EXPECT_TRUE(lonePanel->mask().isEmpty());
    EXPECT_DOUBLE_EQ(host.windowOpacity(), 1.0);
    StyleDialogForm(nullptr, false);

    TStyledFrm form(nullptr);
    StyleDialogForm(&form, false);
    EXPECT_EQ(form.TopPanel->Color(), 0x51A600);
    EXPECT_EQ(form.TopPanel->Font().Color, 0x0F0F0F);
    EXPECT_EQ(form.Label->Color(), 0x222222);
    EXPECT_EQ(form.Label->Font().Color, 0xA0A0A0);
    // In the dark scheme the value text is the title colour scaled by 1.2; in the light one below
    // it is the title colour itself.
    EXPECT_EQ(form.Value->Font().Color, ScaleColor(0x51A600, 1.2));
    EXPECT_EQ(form.Other->Color(), 0x123456);
    EXPECT_EQ(form.Button->Color(), 0x595959);
    EXPECT_EQ(form.Button->LightColor(), 0x595959);
    EXPECT_EQ(form.Button->ShadowColor(), 0x686868);
    EXPECT_EQ(form.Button->Font().Color, 0xC0C0C0);
    EXPECT_EQ(form.Button->Font().Name, QStringLiteral("Tahoma"));
    EXPECT_EQ(form.Button->Font().Size, View->ButtonFontSize);
    EXPECT_EQ(form.Grid->Color(), 0x222222);
    EXPECT_EQ(form.Swatch->BrushColor(), 0x444444);
    EXPECT_EQ(form.Color(), 0x333333);
    // The mask cuts the corner pixel but keeps (3, 3) and the middle of the right edge, which is
    // the last pixel column of the 300 wide form.
    EXPECT_FALSE(form.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(form.mask().contains(QPoint(3, 3)));
    EXPECT_TRUE(form.mask().contains(QPoint(299, 150)));

    View->InverseColor = true;
    // Styling the same form again must replace the earlier colours. Here the second argument is
    // true and the form turns translucent, 200 of 255; the tolerance covers rounding of the stored
    // opacity.
    StyleDialogForm(&form, true);
    EXPECT_EQ(form.TopPanel->Color(), 0x2F6700);
    EXPECT_EQ(form.TopPanel->Font().Color, 0xF0F0F0);
    EXPECT_EQ(form.Value->Font().Color, 0x2F6700);
    EXPECT_EQ(form.Button->ShadowColor(), 0x767676);
    EXPECT_EQ(form.Color(), 0xCACACA);
    EXPECT_NEAR(form.windowOpacity(), 200.0 / 255.0, 0.01);
}

TEST_F(DialogStyleTest, StyledFormPaintsARoundedOneLineFrame)
{
    TStyledFrm form(nullptr);
    // With its children hidden, the sampled pixels are the form's own frame and background.
    // StyleDialogForm is not called here, so they come from building and showing the form alone.
    for (QWidget *w : form.findChildren<QWidget *>())
        w->hide();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage image = form.grab().toImage();
    EXPECT_EQ(ColorAt(image, 150, 0), 0x595959);
    EXPECT_EQ(ColorAt(image, 150, 1), 0x333333);
    EXPECT_EQ(ColorAt(image, 0, 150), 0x595959);
    EXPECT_EQ(ColorAt(image, 150, 150), 0x333333);
}

#include "DialogStyleTest.moc"

TEST_F(DialogStyleTest, GridCellsShowADoubledAmpersandAsOne)
{
    QWidget page;
    TEmiStringGrid *grid = ListGrid(&page, 3, 3);
    // The selection sits on row 0, so the two compared rows share the plain background and can
    // differ only in their text.
    grid->SetRow(0);
    grid->SetCell(0, 1, QStringLiteral("Data && Memory"));
    grid->SetCell(0, 2, QStringLiteral("Data & Memory"));
    grid->OnDrawCell = [grid](QObject *, int col, int row, const TRect &rect,
                              TGridDrawState state) { DrawGridCell(grid, col, row, state, rect); };
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QImage image = grid->grab().toImage();
    // The two rows' insides, borders left out, look the same.
    EXPECT_EQ(image.copy(1, 31, 198, 28), image.copy(1, 61, 198, 28));
}
