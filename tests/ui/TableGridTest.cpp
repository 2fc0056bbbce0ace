/*
 * Drives a table control through real key, mouse, wheel and clipboard input and checks the result
 * in its cells, selection, event logs and rendered pixels. The fixture builds a fresh grid of 4
 * columns by 8 rows inside a shown, active window, because key input and the focused frame depend
 * on focus. Two handlers installed there write to shared logs, Assigned and Moves, which tests
 * clear before the step they want to measure. Inside a test the steps build on one another: the
 * current cell, selection and texts left by one block are the starting point of the next. One test
 * stands apart from the fixture and checks how a scroll box follows the focus.
 */
#include "TableGrid.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "ScrollBox2.h"
#include "UiTestSupport.h"

#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace
{

// TColor keeps red in the low byte (0x00BBGGRR), the same layout that ColorAt returns, so 0x0000FF
// is red and not blue.
constexpr TColor Red = 0x0000FF;
constexpr TColor White = 0xFFFFFF;

// The grid is a child of Host but is deleted by hand in TearDown, while the look settings made by
// the base fixture still exist.
class TableGridTest : public TUiTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must come first: it points ViewProperties at a live object and redirects
        // the data folders before a control is built.
        TUiTest::SetUp();
        Host.resize(700, 500);
        Grid = new TTableGrid(&Host);
        Grid->SetBorderStyle(bsNone);
        Grid->SetBounds(0, 0, 600, 400);
        TFont font;
        font.Name = QStringLiteral("Zivok Tahoma");
        font.PixelHeight = 11;
        Grid->SetFont(font);
        Grid->SetHeaderFont(font);
        Grid->SetColCount(4);
        Grid->SetRowCount(8);
        Grid->SetDefRowHeight(20);
        Host.show();
        // A failure here leaves SetUp at once and skips the test body, but TearDown still runs.
        // Grid is already assigned by then, so the delete there is valid.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
        QApplication::setActiveWindow(&Host);
        Grid->setFocus();
        // Logs the text as it arrives, then optionally rewrites it through the reference. An entry
        // such as "1,2=4" therefore shows the user's text even when the cell ends up holding
        // "<4>".
        Grid->OnCellAssignment = [this](QObject *, int col, int row, QString &text) {
            Assigned.append(QStringLiteral("%1,%2=%3").arg(col).arg(row).arg(text));
            if (ReplaceOnAssignment)
                text = QStringLiteral("<") + text + QStringLiteral(">");
        };
        Grid->OnColRowChanged = [this](QObject *, int col, int row) {
            Moves.append(QPoint(col, row));
        };
    }
    void TearDown() override
    {
        // Deleting a child takes it off its parent's list, so Host, which is destroyed later as a
        // member, does not delete it a second time.
        delete Grid;
        TUiTest::TearDown();
    }

    QImage Picture()
    {
        // Pending events are handled first so that the picture reflects changes made just before
        // the call.
        QCoreApplication::processEvents();
        return Grid->grab().toImage();
    }
    QPoint Centre(int col, int row) const
    {
        // The point is in the grid's own coordinates, which is what the mouse helpers and
        // GetHitTestInfo take.
        const TRect r = Grid->CellRectOf(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void Click(int col, int row) { QTest::mouseClick(Grid, Qt::LeftButton, {}, Centre(col, row)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Grid, key, mods);
    }
    void Type(const QString &text)
    {
        // Sends one key press per character straight to the grid, with the character as the
        // event's text. This also carries characters outside Latin, and focus plays no part in the
        // delivery. No key release follows.
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(Grid, &press);
        }
    }
    void Fill(int col, const QStringList &texts)
    {
        for (int r = 0; r < texts.size(); ++r)
            Grid->SetCells(col, r, texts[r]);
    }
    QStringList Column(int col)
    {
        QStringList texts;
        for (int r = 0; r < Grid->RowCount(); ++r)
            texts << Grid->Cells(col, r);
        return texts;
    }
    // True when some pixel of the rectangle has the colour.
    static bool HasColor(const QImage &image, const TRect &r, TColor color)
    {
        // Right and Bottom are exclusive, so an empty rectangle gives false.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (ColorAt(image, x, y) == color)
                    return true;
        return false;
    }

    QWidget Host;
    TTableGrid *Grid = nullptr;
    QStringList Assigned;
    QVector<QPoint> Moves;
    // Read by the handler at the time of each call, so a test can switch the rewriting on and off
    // without installing another handler.
    bool ReplaceOnAssignment = false;
};

} // namespace

TEST_F(TableGridTest, EqualUpperTitlesMergeAndSemicolonsBreakLines)
{
    // Two header levels: a backslash in a title separates the levels, while a semicolon breaks a
    // line inside one header cell.
    Grid->SetHeaderLine(2);
    Grid->Columns(0)->SetTitle(QStringLiteral("A\\x"));
    Grid->Columns(1)->SetTitle(QStringLiteral("A\\y"));
    Grid->Columns(2)->SetTitle(QStringLiteral("Two;lines"));
    Grid->Columns(3)->SetTitle(QStringLiteral("B\\x"));
    // The count is 1 for the shared A, 2 for the x and y below it, 1 for the title without levels,
    // and 2 for B and its x. It is asserted because the checks below index cells 0 to 5.
    ASSERT_EQ(Grid->HeaderCellsCount(), 6);
    struct TCell {
        TGridRect Rc;
        const char *Str;
    };
    // Rectangles read left, top, right, bottom with both ends included; top and bottom are header
    // levels. A title without a backslash takes the full height, hence {2, 0, 2, 1} for column 2.
    const TCell expected[] = {{{0, 0, 1, 0}, "A"},
                              {{0, 1, 0, 1}, "x"},
                              {{1, 1, 1, 1}, "y"},
                              {{2, 0, 2, 1}, "Two;lines"},
                              {{3, 0, 3, 0}, "B"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Grid->HeaderCells(i).Rc, expected[i].Rc) << i;
        EXPECT_EQ(Grid->HeaderCells(i).Str, QString::fromLatin1(expected[i].Str)) << i;
    }
    EXPECT_EQ(Grid->HeaderCells(5).Rc, (TGridRect{3, 1, 3, 1}));
    // Equal lower levels under different upper cells stay apart.
    Grid->Columns(2)->SetTitle(QStringLiteral("C\\x"));
    // The titles are now A\x, A\y, C\x and B\x. Columns 2 and 3 are neighbours with the same lower
    // text, so merging by text alone would give 2 cells instead of 3.
    int xCells = 0;
    for (int i = 0; i < Grid->HeaderCellsCount(); ++i)
        xCells += Grid->HeaderCells(i).Str == QLatin1String("x") ? 1 : 0;
    EXPECT_EQ(xCells, 3);
    // A hidden column breaks the merge.
    Grid->Columns(1)->SetTitle(QStringLiteral("A\\z"));
    // Column 2 gets the same upper text as column 0, so the hidden column between them is what
    // keeps the first cell one column wide.
    Grid->Columns(2)->SetTitle(QStringLiteral("A\\y"));
    Grid->Columns(1)->SetVisible(false);
    EXPECT_EQ(Grid->HeaderCells(0).Rc, (TGridRect{0, 0, 0, 0}));
    // Restores the first set of titles, since the picture below is checked against them.
    Grid->Columns(1)->SetVisible(true);
    Grid->Columns(2)->SetTitle(QStringLiteral("Two;lines"));
    Grid->Columns(1)->SetTitle(QStringLiteral("A\\y"));

    // The two lines of the title stand one above the other, each centred.
    const QImage image = Picture();
    // The scanned range is set in from the cell's edges so that border pixels are not taken for
    // ink.
    const int x0 = Grid->CellRectOf(2, 0).Left + 2, x1 = Grid->CellRectOf(2, 0).Right - 3;
    std::vector<int> inkRows;
    int inkLeft = x1, inkRight = x0;
    // Two header levels of 20 pixels give 40 rows, and the scan covers 2 to 36 to stay off the
    // borders. Rows are visited from top to bottom, so inkRows comes out ascending, and comparing
    // with its last entry is enough to avoid duplicates.
    for (int y = 2; y < 2 * 20 - 3; ++y)
        for (int x = x0; x < x1; ++x)
            if (ColorAt(image, x, y) == 0) {
                if (inkRows.empty() || inkRows.back() != y)
                    inkRows.push_back(y);
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    ASSERT_FALSE(inkRows.empty());
    int bands = 1;
    // A jump of more than one pixel row starts a new band: ink in rows 8, 9, 10, 20, 21 would
    // count as 2.
    for (std::size_t i = 1; i < inkRows.size(); ++i)
        bands += inkRows[i] > inkRows[i - 1] + 1 ? 1 : 0;
    EXPECT_EQ(bands, 2);
    // Compares the free space on both sides. The last scanned column is x1 - 1, and 3 pixels of
    // difference are allowed for rounding and uneven glyph edges.
    EXPECT_LE(std::abs((inkLeft - x0) - (x1 - 1 - inkRight)), 3) << "centred";
    // One header box over columns 0 and 1: no border between them on level 0.
    const int between = Grid->CellRectOf(1, 0).Left;
    // y = 1 lies in the upper level, where A spans both columns; y = 21 lies in the lower level,
    // where x and y are separate cells.
    EXPECT_NE(ColorAt(image, between, 1), Grid->GridColor());
    EXPECT_EQ(ColorAt(image, between, 21), Grid->GridColor());
}

TEST_F(TableGridTest, BordersFollowTheFormatOfEachRow)
{
    Grid->SetEnabled(false); // no selection frame in the way
    // Format holds one string per row, so the underscore at index 3 asks for a line under row 3.
    // Rows 4 to 7 have no entry, yet the loop below expects their side borders as well.
    Grid->Columns(1)->Format = QStringList{" ", " ", " ", "_"};
    const QImage image = Picture();
    const TRect r3 = Grid->CellRectOf(1, 3), r2 = Grid->CellRectOf(1, 2);
    const int mid = (r3.Left + r3.Right) / 2;
    EXPECT_EQ(ColorAt(image, mid, r3.Bottom - 1), Grid->GridColor()) << "line under row 3";
    EXPECT_EQ(ColorAt(image, mid, r2.Bottom - 1), White) << "none under row 2";
    EXPECT_EQ(ColorAt(image, mid, r3.Top), White) << "none above row 3";
    for (int row = 0; row < 8; ++row) {
        const TRect r = Grid->CellRectOf(1, row);
        EXPECT_EQ(ColorAt(image, r.Left, r.Top + 5), Grid->GridColor()) << row;
        EXPECT_EQ(ColorAt(image, r.Right - 1, r.Top + 5), Grid->GridColor()) << row;
    }

    Grid->SetFormat(sfGridAll);
    // Choosing the full grid style fills the column's Format with an entry for each of the 8 rows,
    // replacing the four set by hand or none.
    EXPECT_EQ(Grid->Columns(0)->Format.size(), 8);
    const QImage all = Picture();
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 8; ++row) {
            const TRect r = Grid->CellRectOf(col, row);
            const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
            EXPECT_EQ(ColorAt(all, x, r.Top), Grid->GridColor()) << col << "," << row;
            EXPECT_EQ(ColorAt(all, x, r.Bottom - 1), Grid->GridColor()) << col << "," << row;
            EXPECT_EQ(ColorAt(all, r.Left, y), Grid->GridColor()) << col << "," << row;
        }
}

TEST_F(TableGridTest, ADisabledTableDrawsItsTextsInGridColorAndNoSelection)
{
    // With the grid colour red, text drawn in that colour can be told from the normal black text.
    Grid->SetGridColor(Red);
    Grid->SetCells(0, 0, QStringLiteral("888"));
    Grid->SetSelectArea(TGridRect{0, 0, 1, 1});
    const TRect cell = Grid->CellRectOf(0, 0);
    // The box is set in so that it holds text and background only. The red cell borders and the
    // black selection frame would otherwise satisfy the colour searches by themselves.
    const TRect box(cell.Left + 4, cell.Top + 2, cell.Right - 4, cell.Bottom - 2);
    const QImage enabled = Picture();
    EXPECT_TRUE(HasColor(enabled, box, 0)) << "black text";
    // Cell (1, 1) is selected but not current, and it is empty, so the sampled pixel shows the
    // plain selection fill, a light yellow in blue-green-red order.
    EXPECT_EQ(ColorAt(enabled, Grid->CellRectOf(1, 1).Left + 3, Grid->CellRectOf(1, 1).Top + 3),
              0xCAFFFF)
        << "selected cell";
    EXPECT_EQ(ColorAt(enabled, cell.Left + 1, cell.Top + 5), 0) << "focused selection frame";

    Grid->SetEnabled(false);
    const QImage disabled = Picture();
    EXPECT_TRUE(HasColor(disabled, box, Red));
    EXPECT_FALSE(HasColor(disabled, box, 0));
    EXPECT_EQ(ColorAt(disabled, cell.Left + 1, cell.Top + 5), White);
    EXPECT_EQ(ColorAt(disabled, Grid->CellRectOf(1, 1).Left + 3, Grid->CellRectOf(1, 1).Top + 3),
              White);
    // It takes no keys and no presses of its own.
    int keyDowns = 0, mouseDowns = 0;
    Grid->OnKeyDown = [&keyDowns](QObject *, int &, TShiftState) { ++keyDowns; };
    Grid->OnMouseDown = [&mouseDowns](QObject *, TMouseButton, TShiftState, int, int) {
        ++mouseDowns;
    };
    // The typed digit, the arrow and the click would each change something the checks below read:
    // the text of (0, 0), the row, or the current cell.
    Type(QStringLiteral("5"));
    Key(Qt::Key_Down);
    Click(2, 3);
    EXPECT_EQ(Grid->Cells(0, 0), QStringLiteral("888"));
    EXPECT_EQ(Grid->Row(), 0);
    EXPECT_EQ(Grid->Col(), 0);
    EXPECT_EQ(keyDowns, 0);
    EXPECT_EQ(mouseDowns, 1) << "only the ordinary mouse-down";
}

TEST_F(TableGridTest, ValuesAndIsNumberReadTextsLikeTheUserWritesThem)
{
    struct TCase {
        const char *Text;
        double Value;
        bool Number;
    };
    // Comma and point both serve as the decimal sign, and spaces around the number are accepted. A
    // number followed by other text is rejected whole: "12 dB" gives 0, not 12.
    const TCase cases[] = {{"1,5", 1.5, true}, {" 1.5 ", 1.5, true},  {"abc", 0, false},
                           {"", 0, false},     {"-2e3", -2000, true}, {"1.5.0", 0, false},
                           {"12 dB", 0, false}};
    for (const TCase &c : cases) {
        Grid->SetCells(2, 1, QString::fromLatin1(c.Text));
        EXPECT_EQ(Grid->Values(2, 1), c.Value) << c.Text;
        EXPECT_EQ(Grid->IsNumber(2, 1), c.Number) << c.Text;
    }
    // Nothing was written to column 3, so a position inside the table without a stored text reads
    // as 0 and does not raise.
    EXPECT_EQ(Grid->Values(3, 7), 0) << "past the stored texts";
}

TEST_F(TableGridTest, WritesPadTheColumnAndOutOfBoundRaises)
{
    Fill(1, {"a", "b", "c"});
    // Three texts are stored, so writing row 7 must first add empty ones for rows 3 to 6, which
    // gives 8 entries.
    Grid->SetCells(1, 7, QStringLiteral("h"));
    EXPECT_EQ(Grid->Columns(1)->Strings, (QStringList{"a", "b", "c", "", "", "", "", "h"}));
    Grid->SetColCount(5);
    // With 5 columns and 8 rows, (5, 0) and (0, 8) are the first positions past each end, and -1
    // covers the other side.
    for (auto [col, row] : {std::pair{9, 0}, {5, 0}, {-1, 0}, {0, 8}, {0, -1}}) {
        try {
            Grid->SetCells(col, row, QStringLiteral("x"));
            // Reached only when the write did not raise. The failure is not fatal, so the
            // remaining positions are still tried.
            ADD_FAILURE() << col << "," << row;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cell Index out of bound."));
        }
        EXPECT_THROW(Grid->Cells(col, row), Exception);
        EXPECT_THROW(Grid->Objects(col, row), Exception);
    }
    // The program's write fires nothing and ignores read-only.
    Grid->Columns(1)->ReadOnly = true;
    Grid->SetCells(1, 0, QStringLiteral("z"));
    EXPECT_EQ(Grid->Cells(1, 0), QStringLiteral("z"));
    EXPECT_TRUE(Assigned.isEmpty());
}

TEST_F(TableGridTest, TypingEditsTheCurrentCellAndEscapeRestores)
{
    Grid->SetCells(1, 2, QStringLiteral("7"));
    Grid->SetRow(2);
    Grid->SetCol(1);
    // The first character replaces the old "7" and the second is appended, so the cell reads "12"
    // and not "712".
    Type(QStringLiteral("12"));
    EXPECT_EQ(Grid->Cells(1, 2), QStringLiteral("12"));
    EXPECT_TRUE(Grid->IsEditing());
    EXPECT_TRUE(Assigned.isEmpty()) << "not before the edit ends";
    Type(QString(QChar(0x0416))); // Cyrillic: ignored
    EXPECT_EQ(Grid->Cells(1, 2), QStringLiteral("12"));

    Key(Qt::Key_Down); // ends the edit
    EXPECT_EQ(Assigned, QStringList{"1,2=12"});
    // Down moved to row 3, so Up is needed to make (1, 2) current again; the click on it then
    // opens the edit instead of just moving there.
    Key(Qt::Key_Up);
    Click(1, 2); // the current cell again: edit with the text kept
    EXPECT_TRUE(Grid->IsEditing());
    Type(QStringLiteral("3"));
    EXPECT_EQ(Grid->Cells(1, 2), QStringLiteral("123"));
    // Escape goes back to the text the cell had when this edit began, "12", not to the older "7".
    Key(Qt::Key_Escape);
    EXPECT_EQ(Grid->Cells(1, 2), QStringLiteral("12"));
    EXPECT_FALSE(Grid->IsEditing());

    // Backspace on a cell not being edited empties it and starts an edit.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Grid->Cells(1, 2), QString());
    EXPECT_TRUE(Grid->IsEditing());
    Type(QStringLiteral("4x"));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Grid->Cells(1, 2), QStringLiteral("4"));

    // Leaving with an arrow fires OnCellAssignment once; a changed text is
    // stored through the user path.
    Assigned.clear();
    ReplaceOnAssignment = true;
    Key(Qt::Key_Right);
    EXPECT_EQ(Assigned, QStringList{"1,2=4"});
    EXPECT_EQ(Grid->Cells(1, 2), QStringLiteral("<4>"));

    // A read-only column and a read-only table take no typing.
    ReplaceOnAssignment = false;
    Grid->Columns(2)->ReadOnly = true;
    Type(QStringLiteral("9"));
    EXPECT_EQ(Grid->Cells(2, 2), QString());
    // The column is made writable again so that the read-only flag of the table is tested by
    // itself.
    Grid->Columns(2)->ReadOnly = false;
    Grid->SetReadOnly(true);
    Type(QStringLiteral("9"));
    EXPECT_EQ(Grid->Cells(2, 2), QString());
}

TEST_F(TableGridTest, FilterAndChangeEventsSeeTheUsersWrites)
{
    // The filter runs before the change events, so the rejected "a" leaves no trace in the log.
    Grid->OnFilterChar = [](QObject *, int, int, QChar c, bool &allowed) { allowed = c.isDigit(); };
    QStringList log;
    Grid->OnCellChanging = [&log](QObject *, int col, int row, bool &canChange) {
        log << QStringLiteral("changing %1,%2").arg(col).arg(row);
        canChange = row != 5;
    };
    Grid->OnCellChange = [&log](QObject *, int, int, QString &text) {
        log << QStringLiteral("change ") + text;
    };
    Type(QStringLiteral("1a2"));
    EXPECT_EQ(Grid->Cells(0, 0), QStringLiteral("12"));
    // Each accepted character asks first and reports second, and the report carries the whole new
    // text of the cell, "12", not the added character.
    EXPECT_EQ(log, (QStringList{"changing 0,0", "change 1", "changing 0,0", "change 12"}));
    Grid->SetRow(5);
    Type(QStringLiteral("3"));
    EXPECT_EQ(Grid->Cells(0, 5), QString()) << "vetoed";
}

TEST_F(TableGridTest, KeyboardNavigationMovesAndSelects)
{
    struct TStep {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int Col, Row;
        TGridRect Area;
    };
    // Each step starts from the cell and area left by the one before, so the order matters. Shift
    // with an arrow stretches the area while the current cell stays at (0, 0). Return walks inside
    // a larger area without changing it, but with a single cell selected it moves one row down, or
    // up with Shift, and the area follows.
    const TStep steps[] = {
        {Qt::Key_Right, {}, 1, 0, {1, 0, 1, 0}},
        {Qt::Key_Down, {}, 1, 1, {1, 1, 1, 1}},
        {Qt::Key_End, {}, 3, 1, {3, 1, 3, 1}},
        {Qt::Key_Right, {}, 3, 1, {3, 1, 3, 1}}, // not past the last column
        {Qt::Key_Home, {}, 0, 1, {0, 1, 0, 1}},
        {Qt::Key_Left, {}, 0, 1, {0, 1, 0, 1}},
        {Qt::Key_PageDown, {}, 0, 7, {0, 7, 0, 7}},
        {Qt::Key_Down, {}, 0, 7, {0, 7, 0, 7}},
        {Qt::Key_PageUp, {}, 0, 0, {0, 0, 0, 0}},
        {Qt::Key_End, Qt::ControlModifier, 3, 7, {3, 7, 3, 7}},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0, {0, 0, 0, 0}},
        {Qt::Key_Right, Qt::ShiftModifier, 0, 0, {0, 0, 1, 0}},
        {Qt::Key_Down, Qt::ShiftModifier, 0, 0, {0, 0, 1, 1}},
        // Enter inside an area: down the column, then the next column's top.
        {Qt::Key_Return, {}, 0, 1, {0, 0, 1, 1}},
        {Qt::Key_Return, {}, 1, 0, {0, 0, 1, 1}},
        {Qt::Key_Return, {}, 1, 1, {0, 0, 1, 1}},
        {Qt::Key_Return, {}, 0, 0, {0, 0, 1, 1}}, // from the last back to the first
        {Qt::Key_Return, Qt::ShiftModifier, 1, 1, {0, 0, 1, 1}},
        {Qt::Key_Down, {}, 1, 2, {1, 2, 1, 2}},
        {Qt::Key_Return, {}, 1, 3, {1, 3, 1, 3}},
        {Qt::Key_Return, Qt::ShiftModifier, 1, 2, {1, 2, 1, 2}},
    };
    // Hidden before the steps run; the areas are still given in original column numbers, so the
    // last column remains 3.
    Grid->Columns(2)->SetVisible(false);
    int i = 0;
    for (const TStep &s : steps) {
        Key(s.Key, s.Mods);
        EXPECT_EQ(Grid->Col(), s.Col) << i;
        EXPECT_EQ(Grid->Row(), s.Row) << i;
        EXPECT_EQ(Grid->SelectArea(), s.Area) << i;
        ++i;
    }
    // Right from column 1 skips the hidden column 2.
    Key(Qt::Key_Right);
    EXPECT_EQ(Grid->Col(), 3);
}

TEST_F(TableGridTest, RowThenColMakeOneSelectedCellAndFireTwice)
{
    Grid->SetSelectArea(TGridRect{0, 0, 2, 2});
    Moves.clear();
    Grid->SetRow(4);
    Grid->SetCol(2);
    // The row setter reports the intermediate cell (0, 4) before the column setter reports (2, 4).
    // A handler therefore sees both positions.
    EXPECT_EQ(Moves, (QVector<QPoint>{QPoint(0, 4), QPoint(2, 4)}));
    EXPECT_EQ(Grid->SelectArea(), (TGridRect{2, 4, 2, 4}));
    Grid->SetRow(4); // unchanged: nothing
    EXPECT_EQ(Moves.size(), 2);
}

TEST_F(TableGridTest, CopyCutPasteAndDeleteGoThroughTheUserPath)
{
    Fill(0, {"a", "c"});
    Fill(1, {"b", "d"});
    Grid->SetSelectArea(TGridRect{0, 0, 1, 1});
    Key(Qt::Key_C, Qt::ControlModifier);
    // Fields are separated by tabs, and each row ends with a carriage return and line feed, the
    // last one included.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\tb\r\nc\td\r\n"));

    // One line of three fields at the second-to-last column: two cells
    // written, the third field dropped.
    QApplication::clipboard()->setText(QStringLiteral("x\ty\tz"));
    Grid->SetRow(3);
    Grid->SetCol(2);
    Assigned.clear();
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Grid->Cells(2, 3), QStringLiteral("x"));
    EXPECT_EQ(Grid->Cells(3, 3), QStringLiteral("y"));
    EXPECT_EQ(Assigned, (QStringList{"2,3=x", "3,3=y"}));

    // A two-line block repeated over a four-row area; a read-only column
    // is skipped.
    QApplication::clipboard()->setText(QStringLiteral("1\t2\r\n3\r\n"));
    // The area is three columns wide and the first line has two fields, so its fields start over
    // at column 2, which gets "1". The read-only column still uses up its field; otherwise column
    // 2 would receive "2".
    Grid->Columns(1)->ReadOnly = true;
    Grid->SetSelectArea(TGridRect{0, 4, 2, 7});
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Column(0).mid(4), (QStringList{"1", "3", "1", "3"}));
    EXPECT_EQ(Column(1).mid(4), (QStringList{"", "", "", ""}));
    EXPECT_EQ(Column(2).mid(4), (QStringList{"1", "3", "1", "3"}));

    // Delete on the read-only column leaves it, the others are emptied.
    Fill(1, {"b", "d"});
    Grid->SetSelectArea(TGridRect{0, 0, 1, 1});
    Key(Qt::Key_Delete);
    EXPECT_EQ(Column(0).mid(0, 2), (QStringList{"", ""}));
    EXPECT_EQ(Column(1).mid(0, 2), (QStringList{"b", "d"}));

    // Delete while editing does nothing; cut copies and empties.
    Grid->Columns(1)->ReadOnly = false;
    Grid->SetRow(0);
    Grid->SetCol(1);
    Type(QStringLiteral("q"));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Grid->Cells(1, 0), QStringLiteral("q"));
    // Ends the edit and moves to (1, 1), which holds "d", so the cut acts on that one cell.
    Key(Qt::Key_Down);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("d\r\n"));
    EXPECT_EQ(Grid->Cells(1, 1), QString());

    // A read-only table pastes nothing.
    Grid->SetReadOnly(true);
    QApplication::clipboard()->setText(QStringLiteral("w"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Grid->Cells(1, 1), QString());
}

TEST_F(TableGridTest, AFillDragRepeatsTheSourceOverTheSelection)
{
    Fill(1, {"a", "b"});
    // Select rows 0..1 of column 1 with the mouse.
    QTest::mousePress(Grid, Qt::LeftButton, {}, Centre(1, 0));
    QTest::mouseMove(Grid, Centre(1, 1));
    QTest::mouseRelease(Grid, Qt::LeftButton, {}, Centre(1, 1));
    EXPECT_EQ(Grid->SelectArea(), (TGridRect{1, 0, 1, 1}));
    const TRect area = Grid->CellRectOf(1, 1);
    // The fill handle sits at the bottom right corner of the selection; this point is one pixel
    // inside it.
    const QPoint handle(area.Right - 1, area.Bottom - 1);
    EXPECT_EQ(Grid->GetHitTestInfo(handle.x(), handle.y()), gtSmallBox);
    EXPECT_EQ(Grid->GetHitTestInfo(Centre(1, 1).x(), Centre(1, 1).y()), gtCell);
    // Clears the log so that it shows the writes of the fill alone.
    Assigned.clear();
    QTest::mousePress(Grid, Qt::LeftButton, {}, handle);
    QTest::mouseMove(Grid, Centre(1, 5));
    EXPECT_EQ(Grid->SelectArea(), (TGridRect{1, 0, 1, 5}));
    QTest::mouseRelease(Grid, Qt::LeftButton, {}, Centre(1, 5));
    // The source has two rows, so the target row's distance from the top, modulo 2, picks the
    // text: row 4 gives 0 and "a", row 5 gives 1 and "b". Rows 0 and 1 are not written again, as
    // the log confirms.
    EXPECT_EQ(Column(1).mid(0, 6), (QStringList{"a", "b", "a", "b", "a", "b"}));
    EXPECT_EQ(Assigned, (QStringList{"1,2=a", "1,3=b", "1,4=a", "1,5=b"}));
}

TEST_F(TableGridTest, MouseSelectsRowsColumnsAndEverything)
{
    Grid->SetGutterKind(gkNumber);
    // -1 means no click was reported, as 0 would be a valid row or column.
    int headerClicks = -1, gutterClicks = -1;
    Grid->OnHeaderClick = [&](QObject *, int col, TMouseButton, TShiftState) {
        headerClicks = col;
    };
    Grid->OnGutterClick = [&](QObject *, int row, TMouseButton, TShiftState) {
        gutterClicks = row;
    };
    const int gutterX = 5, headerY = 5;
    EXPECT_EQ(Grid->GetHitTestInfo(gutterX, Centre(0, 3).y()), gtLeft);
    EXPECT_EQ(Grid->GetHitTestInfo(Centre(2, 0).x(), headerY), gtTop);
    EXPECT_EQ(Grid->GetHitTestInfo(gutterX, headerY), gtLeftTop);
    // The header and 8 rows of 20 pixels end at 180, so this point lies inside the control but
    // below the table.
    EXPECT_EQ(Grid->GetHitTestInfo(590, 390), gtNone);

    QTest::mouseClick(Grid, Qt::LeftButton, {}, QPoint(gutterX, Centre(0, 3).y()));
    EXPECT_EQ(Grid->SelectArea(), (TGridRect{0, 3, 3, 3}));
    EXPECT_EQ(gutterClicks, 3);
    QTest::mouseClick(Grid, Qt::LeftButton, {}, QPoint(Centre(2, 0).x(), headerY));
    EXPECT_EQ(Grid->SelectArea(), (TGridRect{2, 0, 2, 7}));
    EXPECT_EQ(headerClicks, 2);
    EXPECT_EQ(Grid->Col(), 2);
    EXPECT_EQ(Grid->Row(), 0);
    QTest::mouseClick(Grid, Qt::LeftButton, {}, QPoint(gutterX, headerY));
    EXPECT_EQ(Grid->SelectArea(), (TGridRect{0, 0, 3, 7}));

    // A resizable column's border sizes it.
    Grid->Columns(0)->CanResize = true;
    const int border = Grid->CellRectOf(0, 0).Right - 1;
    // The sizing zone reaches a little past the border, so the pointer need not hit it exactly.
    EXPECT_EQ(Grid->GetHitTestInfo(border + 2, headerY), gtColSizing);
    QTest::mousePress(Grid, Qt::LeftButton, {}, QPoint(border, headerY));
    QTest::mouseMove(Grid, QPoint(border + 30, headerY));
    QTest::mouseRelease(Grid, Qt::LeftButton, {}, QPoint(border + 30, headerY));
    // The width changes by the distance dragged, 30, added to the 80 the column had before.
    EXPECT_EQ(Grid->ColWidths(0), 80 + 30);
}

TEST_F(TableGridTest, RowsScrollByWheelAndKeysWithoutAVerticalBar)
{
    Grid->SetRowCount(46);
    EXPECT_FALSE(Grid->HorzScrollBarVisible());
    EXPECT_TRUE(Grid->findChildren<QScrollBar *>().size() == 1) << "only the horizontal one";
    QWheelEvent wheel(QPointF(50, 50), Grid->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid, &wheel);
    // One wheel notch of 120 units scrolls 120 pixels, which is six rows here.
    EXPECT_EQ(Grid->VertOffset(), 120);
    QWheelEvent up(QPointF(50, 50), Grid->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 600),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid, &up);
    // Scrolling up by 600 from 120 stops at the top instead of going negative.
    EXPECT_EQ(Grid->VertOffset(), 0);

    // The last row brought into view by the keys.
    Key(Qt::Key_PageDown);
    const int h = 20, client = 400;
    // (400 - 20) / 20 is 19 rows below the header, and the formula gives 18. The offset is then
    // (45 - 18) * 20 = 540, which puts the bottom of row 45 at 400, the edge of the client area.
    const int count = (client - h) / h - 2 + 1;
    EXPECT_EQ(Grid->VertOffset(), (45 - count) * h);
    const TRect last = Grid->CellRectOf(0, 45);
    EXPECT_LE(last.Bottom, client + 1);

    // Wide columns bring the horizontal bar.
    Grid->Columns(3)->SetWidth(500);
    EXPECT_TRUE(Grid->HorzScrollBarVisible());
    Key(Qt::Key_End);
    EXPECT_GT(Grid->HorzOffset(), 0);
    EXPECT_LE(Grid->CellRectOf(3, 0).Right, Grid->ClientWidth() + 1);
}

TEST_F(TableGridTest, ProtocolTableScreenshot)
{
    Host.resize(620, 330);
    Grid->SetBounds(5, 5, 610, 320);
    Grid->SetColCount(6);
    Grid->SetRowCount(10);
    Grid->SetHeaderLine(3);
    Grid->SetHeaderColor(0xE0E0E0);
    Grid->SetGutterKind(gkPointer);
    Grid->SetShowFooter(true);
    Grid->SetFormat(sfGridAll);
    // Three levels of titles: the first is shared by columns 1 to 4, the second by the pairs 1 and
    // 2, then 3 and 4, and the third differs within each pair.
    const char *titles[] = {"Test;step",
                            "S21 magnitude\\100 kHz - 1 GHz\\Limit, dB",
                            "S21 magnitude\\100 kHz - 1 GHz\\Measured, dB",
                            "S21 magnitude\\1 GHz - 8 GHz\\Limit, dB",
                            "S21 magnitude\\1 GHz - 8 GHz\\Measured, dB",
                            "Result"};
    for (int c = 0; c < 6; ++c) {
        Grid->Columns(c)->SetTitle(QString::fromLatin1(titles[c]));
        Grid->Columns(c)->HorzAlign = haCenter;
        Grid->Columns(c)->SetWidth(c == 0 ? 70 : 100);
        Grid->Columns(c)->Footer = c == 0 ? QStringLiteral("Total") : QString();
    }
    for (int r = 0; r < 10; ++r) {
        Grid->SetCells(0, r, QStringLiteral("%1").arg(r + 1));
        Grid->SetCells(1, r, QStringLiteral("\u00B10.5"));
        Grid->SetCells(2, r, QStringLiteral("0.%1").arg(r));
        Grid->SetCells(3, r, QStringLiteral("\u00B11.0"));
        Grid->SetCells(4, r, QStringLiteral("-0.%1").arg(r + 1));
        Grid->SetCells(5, r, QStringLiteral("PASS"));
    }
    Grid->Columns(5)->Footer = QStringLiteral("PASS");
    // Covers columns 1 to 4 of row 6. The texts stored there a moment ago are no longer returned:
    // (2, 6) held "0.6" and now reads empty, while its object is set.
    Grid->MergeCells(1, 6, 4, 6, QStringLiteral("Port 2 not connected"));
    Grid->SetRow(2);
    Grid->SetCol(2);
    // Comes after SetRow and SetCol, since those shrink the selection to a single cell.
    Grid->SetSelectArea(TGridRect{2, 2, 4, 4});
    EXPECT_EQ(Grid->Cells(2, 6), QString()) << "under the merged cell";
    EXPECT_NE(Grid->Objects(2, 6), nullptr);
    Grid->setFocus();
    QCoreApplication::processEvents();
    KeepScreenshot(*Grid, QStringLiteral("TableGrid"));
    Grid->SetEnabled(false);
    KeepScreenshot(*Grid, QStringLiteral("TableGridDisabled"));
    // The left edge of column 2 falls inside the merged cell, where the full grid style would
    // otherwise draw a border.
    const TRect merged = Grid->CellRectOf(2, 6);
    const QImage image = Picture();
    EXPECT_NE(ColorAt(image, merged.Left, merged.Top + 10), Grid->GridColor())
        << "no border inside the merged cell";
}

TEST_F(TableGridTest, TheCursorsAreDrawn)
{
    // The valid ids run from 101 to 105; the one just below the range gives a null image instead
    // of an error.
    for (int id = 101; id <= 105; ++id) {
        const QImage image = TTableGrid::CursorImage(id);
        ASSERT_FALSE(image.isNull()) << id;
        EXPECT_GE(image.width(), 15);
        EXPECT_TRUE(image.hasAlphaChannel()) << id;
    }
    EXPECT_TRUE(TTableGrid::CursorImage(100).isNull());
}

TEST(ScrollBox2, ScrollsAFocusedChildIntoViewOnlyWhenSwitchedOn)
{
    TScrollBox2 box;
    box.resize(200, 100);
    auto *content = new QWidget;
    content->resize(200, 1000);
    auto *far = new QWidget(content);
    far->setFocusPolicy(Qt::StrongFocus);
    // The child ends at y = 820 and the view is at most 100 high, so showing it whole needs a
    // scroll value of at least 720. That is why the last check asks for more than 700.
    far->setGeometry(10, 800, 50, 20);
    box.setWidget(content);
    EXPECT_TRUE(box.AutoScrollInViewEnabled());
    box.SetAutoScrollInViewEnabled(false);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QApplication::setActiveWindow(&box);
    far->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
    // The child must lose the focus first, because setting it on a widget that already has it
    // would bring no new focus event.
    far->clearFocus();
    box.SetAutoScrollInViewEnabled(true);
    far->setFocus();
    QCoreApplication::processEvents();
    EXPECT_GT(box.verticalScrollBar()->value(), 700);
}

TEST_F(TableGridTest, AHandlerThatShrinksTheTableMidPasteIsReportedNotCrashed)
{
    QList<TMessageBoxRequest> boxes;
    // Takes the place of the real message box, so the test records the request and goes on without
    // waiting for a click.
    SetMessageBoxHandler([&boxes](const TMessageBoxRequest &request) {
        boxes.append(request);
        return idOk;
    });
    // Replaces the fixture's handler. The first of three fields is written to (0, 0), then the
    // table drops to one column, so the write to column 1 raises in the middle of the paste.
    Grid->OnCellAssignment = [this](QObject *, int, int, QString &) { Grid->SetColCount(1); };
    QApplication::clipboard()->setText(QStringLiteral("x\ty\tz"));
    Key(Qt::Key_V, Qt::ControlModifier);
    // Removed before the checks, because the handler refers to the local list and an assertion
    // that returns early would leave it installed.
    SetMessageBoxHandler({});
    EXPECT_EQ(Grid->ColCount(), 1);
    // The field written before the error stays; the paste is not rolled back.
    EXPECT_EQ(Grid->Cells(0, 0), QStringLiteral("x"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Cell Index out of bound."));
    // The update lock taken for the paste must be released on the error path too, or the table
    // would stay unpainted.
    EXPECT_FALSE(Grid->Updating()) << "painting resumes";
}
