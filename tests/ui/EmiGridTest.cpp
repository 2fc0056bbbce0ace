/*
 * Pins down how the string grid behaves as a control: alignment rules, placing of titles,
 * scrolling, repainting, cell colours, check boxes, headers and mouse events. Each test configures
 * the fixture's grid through its setters; those about scrolling, painting or the mouse also show
 * the host window, so that real layout and paint events take place. Results are read from the
 * grid's state, from callbacks hooked to its events, or from pixels of a grabbed picture. Many
 * tests set the grid lines to 0, so that a cell's position is a plain multiple of its size.
 */
#include "UiTestSupport.h"
#include "emiSGrid.h"

#include <QSet>
#include <QTest>

namespace
{

class EmiGridTest : public TUiTest
{
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Grid = new TEmiStringGrid(&Host);
        Host.resize(400, 400);
    }

    void Show()
    {
        Host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
        // Pending paints are finished here, so a callback hooked up afterwards sees just the later
        // repaints.
        QCoreApplication::processEvents();
    }

    QImage Picture() { return Grid->grab().toImage(); }

    QWidget Host;
    TEmiStringGrid *Grid = nullptr;
};

} // namespace

TEST_F(EmiGridTest, MultiLineAndAlignmentKeepEachOtherConsistent)
{
    // Multi-line text goes with top alignment, so each setting corrects the other and the later
    // call wins: switching multi-line on moves caCenter to caTopCenter, and setting caCenter again
    // switches multi-line off.
    Grid->SetDefaultCellsAlignment(TCellAlignment::caCenter);
    Grid->SetDefaultMultiLineCells(true);
    EXPECT_EQ(Grid->DefaultCellsAlignment(), TCellAlignment::caTopCenter);
    Grid->SetDefaultCellsAlignment(TCellAlignment::caCenter);
    EXPECT_FALSE(Grid->DefaultMultiLineCells());

    // The move to the top keeps the horizontal side, and an alignment already at the top stays as
    // it is.
    const struct {
        TCellAlignment from, to;
    } moves[] = {
        {TCellAlignment::caBottomCenter, TCellAlignment::caTopCenter},
        {TCellAlignment::caMiddleRight, TCellAlignment::caTopRight},
        {TCellAlignment::caBottomRight, TCellAlignment::caTopRight},
        {TCellAlignment::caMiddleLeft, TCellAlignment::caTopLeft},
        {TCellAlignment::caBottomLeft, TCellAlignment::caTopLeft},
        {TCellAlignment::caTopRight, TCellAlignment::caTopRight},
    };
    for (const auto &m : moves) {
        // Multi-line is cleared before the start alignment is set and switched on last, because
        // the correction is expected from that last call.
        Grid->SetDefaultMultiLineCells(false);
        Grid->SetDefaultCellsAlignment(m.from);
        Grid->SetDefaultMultiLineCells(true);
        EXPECT_EQ(Grid->DefaultCellsAlignment(), m.to);
        EXPECT_TRUE(Grid->DefaultMultiLineCells());
    }
}

TEST_F(EmiGridTest, TitlesFillEmptyCellsInOrderAndDropWhatFindsNoRoom)
{
    Grid->SetColCount(3);
    Grid->SetRowCount(3);
    Grid->SetFixedRows(1);
    Grid->SetColTitles({"A", "B", "C"});
    EXPECT_EQ(Grid->Cell(0, 0), QStringLiteral("A"));
    EXPECT_EQ(Grid->Cell(2, 0), QStringLiteral("C"));
    // Column 0 has two body rows: the third entry of column 0 has no place
    // in it and column 1 takes entries 2 and 3.
    Grid->SetRowTitles({"r1", "", "x", "y"});
    EXPECT_EQ(Grid->Cell(0, 1), QStringLiteral("r1"));
    // The stored space tells this cell apart from one that got no title, which reads as an empty
    // string like (2, 1) further down.
    EXPECT_EQ(Grid->Cell(0, 2), QStringLiteral(" ")); // empty title keeps its cell
    EXPECT_EQ(Grid->Cell(1, 1), QStringLiteral("x"));
    EXPECT_EQ(Grid->Cell(1, 2), QStringLiteral("y"));
    EXPECT_EQ(Grid->Cell(0, 0), QStringLiteral("A"));

    // Row 0 is full: a fourth column title is dropped.
    Grid->SetColTitles({"A", "B", "C", "D", "E"});
    // The titles are laid out anew with the column titles first: A, B and C take row 0, and D and
    // E run on into row 1.
    EXPECT_EQ(Grid->Cell(2, 0), QStringLiteral("C"));
    EXPECT_EQ(Grid->Cell(0, 1), QStringLiteral("D"));
    EXPECT_EQ(Grid->Cell(1, 1), QStringLiteral("E"));
    EXPECT_EQ(Grid->Cell(2, 1), QString());
    // Row titles then find only the last cell of columns 0 and 1 empty.
    EXPECT_EQ(Grid->Cell(0, 2), QStringLiteral("r1"));
    // Row titles keep their groups of two per column: column 0 takes r1 and has no room for the
    // empty one, column 1 takes x and loses y.
    EXPECT_EQ(Grid->Cell(1, 2), QStringLiteral("x"));
}

TEST_F(EmiGridTest, TopRowAndVisibleRowsFollowHeightsAndClamp)
{
    Grid->SetColCount(1);
    Grid->SetFixedCols(0);
    Grid->SetRowCount(10);
    Grid->SetFixedRows(0);
    Grid->SetGridLineWidth(0);
    Grid->SetDefaultRowHeight(30);
    // One pixel more than six whole rows; the rest does not count as a seventh visible row.
    Grid->resize(200, 6 * 30 + 1);
    Show();
    EXPECT_EQ(Grid->VisibleRowCount(), 6);
    int changes = 0;
    Grid->OnTopLeftChanged = [&](void *) { ++changes; };
    // The top row is limited to 10 - 6 = 4. The callback reports real changes, so setting 4 once
    // more stays silent.
    Grid->SetTopRow(100);
    EXPECT_EQ(Grid->TopRow(), 4);
    EXPECT_EQ(changes, 1);
    Grid->SetTopRow(4);
    EXPECT_EQ(changes, 1);
    Grid->SetRow(1); // above the window: it scrolls up
    EXPECT_EQ(Grid->TopRow(), 1);
    // Row 8 lies below the rows 1 to 6 then in view, and the grid scrolls just far enough to show
    // it last: 8 - 6 + 1 = 3.
    Grid->SetRow(8);
    EXPECT_EQ(Grid->TopRow(), 3);
    // Ten rows need 300 of the 400 pixels, so growing has to pull the top row back to 0 instead of
    // leaving the first rows out of view.
    Grid->resize(200, 400); // all rows fit now
    QCoreApplication::processEvents();
    EXPECT_EQ(Grid->TopRow(), 0);
    EXPECT_EQ(Grid->VisibleRowCount(), 10);
}

TEST_F(EmiGridTest, MovingTheCurrentRowRepaintsBothRowsWhole)
{
    Grid->SetColCount(3);
    Grid->SetRowCount(8);
    Grid->SetGridLineWidth(0);
    Grid->SetDefaultRowHeight(20);
    Grid->resize(3 * 64, 8 * 20);
    Grid->SetDefaultDrawing(false);
    Grid->SetRow(2);
    Show();
    QSet<QPair<int, int>> painted;
    // Hooked up after the first paint, so that just the cells repainted by the move are recorded.
    // The set folds repeated paints of one cell together.
    Grid->OnDrawCell = [&](QObject *, int col, int row, const TRect &, TGridDrawState) {
        painted.insert({col, row});
    };
    Grid->SetRow(5);
    QCoreApplication::processEvents();
    QSet<int> rows;
    for (const auto &cell : painted)
        rows.insert(cell.second);
    EXPECT_EQ(rows, (QSet<int>{2, 5}));
    // Two rows of three columns: the old row loses its marking and the new one gains it, both over
    // the full width.
    EXPECT_EQ(painted.size(), 6);
}

TEST_F(EmiGridTest, CellColoursMarkTheCurrentRowAndAskThePage)
{
    Grid->SetColCount(2);
    Grid->SetRowCount(4);
    Grid->SetFixedCols(0);
    Grid->SetGridLineWidth(0);
    Grid->SetDefaultRowHeight(20);
    Grid->resize(128, 80);
    Grid->SetCellsColor(0x00FF00);
    Grid->SetCol(0);
    Grid->SetRow(2);
    Show();
    // Rows are 20 high and two columns share 128 pixels, so y = 50 lies in row 2, y = 70 in row 3
    // and x = 100 in column 1.
    QImage image = Picture();
    EXPECT_EQ(ColorAt(image, 10, 70), 0x00FF00);  // row 3
    EXPECT_EQ(ColorAt(image, 10, 50), 0x602020);  // the current cell
    EXPECT_EQ(ColorAt(image, 100, 50), 0xF0E0E0); // the rest of its row

    // The row comes before the column here, the other way round from OnDrawCell. The cell colour
    // is passed by reference, and the handler changes it for row 3 alone, where it wins over
    // SetCellsColor.
    Grid->OnGetCellColor = [](QObject *, int row, int, TGridDrawState, TCellAlignment &,
                              TColor &cell, TColor &) {
        if (row == 3)
            cell = 0x0000FF;
    };
    Grid->update();
    QCoreApplication::processEvents();
    image = Picture();
    EXPECT_EQ(ColorAt(image, 10, 70), 0x0000FF);
}

TEST_F(EmiGridTest, CheckBoxesOnlyForExactWordsInBodyCells)
{
    Grid->SetColCount(1);
    Grid->SetFixedCols(0);
    Grid->SetRowCount(4);
    Grid->SetGridLineWidth(0);
    Grid->SetDefaultRowHeight(30);
    Grid->resize(100, 120);
    Grid->SetCell(0, 0, QStringLiteral("Checked"));
    Grid->SetCell(0, 1, QStringLiteral("Checked"));
    Grid->SetCell(0, 2, QStringLiteral("checked"));
    Grid->SetCell(0, 3, QStringLiteral("Unchecked"));
    // Black cells, and a current row away from rows 1 and 3, keep the background from being
    // counted as the white or silver of a box.
    Grid->SetCellsColor(0x000000);
    Grid->SetRow(2);
    Show();
    const QImage image = Picture();
    // Counts the pixels of one colour within a row's band of 30 lines, so the test does not depend
    // on the exact place or shape of box and tick.
    auto countColour = [&](int row, TColor colour) {
        int n = 0;
        for (int y = row * 30; y < row * 30 + 30; ++y)
            for (int x = 0; x < 100; ++x)
                n += ColorAt(image, x, y) == colour;
        return n;
    };
    const TColor tick = ColorToRGB(SystemColor(26));
    // Row 0 is the header and gets no tick although its text matches. Row 2 fails on the small c,
    // as the comparison is case-sensitive, and row 3 gets a box without a tick.
    EXPECT_EQ(countColour(0, tick), 0);
    EXPECT_GT(countColour(1, tick), 0);
    EXPECT_GT(countColour(1, 0xFFFFFF), 0); // the white box
    EXPECT_EQ(countColour(2, tick), 0);
    EXPECT_EQ(countColour(3, tick), 0);
    EXPECT_GT(countColour(3, 0xC0C0C0), 0); // the silver border
}

TEST_F(EmiGridTest, NumberedColumnShowsRowNumbersAndCompositeHeaderMerges)
{
    // The numbered column draws exactly what a cell holding "1" draws.
    auto cellPicture = [&](TFixedColStyle style, const QString &text) {
        Grid->SetColCount(2);
        Grid->SetRowCount(3);
        Grid->SetFixedColStyle(style);
        Grid->SetCell(0, 1, text);
        Grid->update();
        QCoreApplication::processEvents();
        const TRect r = Grid->CellRect(0, 1);
        return Picture().copy(r.ToQRect());
    };
    Show();
    // The stored "zzz" must not appear: row 1 shows its own number, and the picture has to match
    // that of an ordinary "1" pixel for pixel.
    const QImage numbered = cellPicture(TFixedColStyle::fcsNumeric, QStringLiteral("zzz"));
    const QImage plain = cellPicture(TFixedColStyle::fcsNone, QStringLiteral("1"));
    EXPECT_EQ(numbered, plain);

    // "A", "A", "B" in the header: no grid line between the two "A" cells.
    Grid->SetFixedColStyle(TFixedColStyle::fcsNone);
    Grid->SetColCount(3);
    Grid->SetFixedCols(0);
    Grid->SetCell(0, 0, QStringLiteral("A"));
    Grid->SetCell(1, 0, QStringLiteral("A"));
    Grid->SetCell(2, 0, QStringLiteral("B"));
    Grid->update();
    QCoreApplication::processEvents();
    // A grid line is one pixel wide and follows its column: with columns of 64 the two lines lie
    // at x = 64 and x = 129.
    const int lineX = Grid->ColWidth(0);
    const int lineX2 = lineX + 1 + Grid->ColWidth(1);
    EXPECT_EQ(ColorAt(Picture(), lineX, 5), 0x000000);
    // Merging equal header neighbours also switches Ctl3D off. The joined cell then has one frame
    // around both columns, white at x = 0 and grey on the last pixel before the second line.
    Grid->SetCompositeHeader(true);
    EXPECT_FALSE(Grid->Ctl3D());
    QCoreApplication::processEvents();
    const QImage merged = Picture();
    EXPECT_NE(ColorAt(merged, lineX, 5), 0x000000);
    EXPECT_EQ(ColorAt(merged, lineX2 - 1, 5), 0x808080); // raised frame at the right of "A A"
    EXPECT_EQ(ColorAt(merged, 0, 5), 0xFFFFFF);          // and at its left
}

TEST_F(EmiGridTest, WideCentredTextStartsAtTheLeftEdge)
{
    Grid->SetColCount(1);
    Grid->SetFixedCols(0);
    Grid->SetRowCount(3);
    Grid->SetGridLineWidth(0);
    Grid->SetColWidth(0, 60);
    Grid->SetDefaultCellsAlignment(TCellAlignment::caCenter);
    // Fifteen wide letters do not fit into 60 pixels, so plain centring would begin left of the
    // cell and cut off the start of the text.
    Grid->SetCell(0, 1, QStringLiteral("WWWWWWWWWWWWWWW"));
    Grid->SetRow(2);
    Show();
    const QImage image = Picture();
    const TRect r = Grid->CellRect(0, 1);
    // Scans the cell column by column from the left and stops at the first black pixel, leaving
    // out the bottom line of the cell.
    int first = -1;
    for (int x = r.Left; x < r.Right && first < 0; ++x)
        for (int y = r.Top; y < r.Bottom - 1; ++y)
            if (ColorAt(image, x, y) == 0x000000) {
                first = x;
                break;
            }
    // The text begins 3 pixels in; one more is allowed for a blank edge of the first letter.
    EXPECT_GE(first, r.Left + 3);
    EXPECT_LE(first, r.Left + 4);
}

TEST_F(EmiGridTest, DoubleClickComesFirstThenAMouseDownMarkedDouble)
{
    Grid->SetColCount(2);
    Grid->SetRowCount(5);
    Grid->SetDefaultRowHeight(20);
    Grid->SetGridLineWidth(0);
    Show();
    QStringList order;
    Grid->OnDblClick = [&](void *) { order << QStringLiteral("dbl"); };
    Grid->OnMouseDown = [&](QObject *, TMouseButton, TShiftState shift, int, int) {
        order << ((shift & ssDouble) ? QStringLiteral("down-double") : QStringLiteral("down"));
    };
    int selected = 0;
    Grid->OnClick = [&](void *) { ++selected; };
    const TRect r = Grid->CellRect(1, 3);
    DoubleClick(Grid, QPoint(r.Left + 5, r.Top + 5));
    // The first press of the double click comes earlier in the list, so just the last two entries
    // are compared.
    EXPECT_EQ(order.mid(order.size() - 2), (QStringList{"dbl", "down-double"}));
    EXPECT_EQ(Grid->Row(), 3);
    // The second press lands on the cell that is already current, and OnClick must not fire again
    // for it.
    EXPECT_EQ(selected, 1);
    // A page may refuse the move.
    Grid->OnSelectCell = [](QObject *, int, int row, bool &can) { can = row != 4; };
    const TRect r4 = Grid->CellRect(1, 4);
    // The handler clears can for row 4, so this click has to leave row 3 current.
    QTest::mouseClick(Grid, Qt::LeftButton, {}, QPoint(r4.Left + 5, r4.Top + 5));
    EXPECT_EQ(Grid->Row(), 3);
}
