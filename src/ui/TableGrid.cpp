// The table's model: columns, construction and properties, cells, the
// current cell and the selection, rows and merged cells. Its drawing, its
// geometry and scrolling, and its editing by keys and mouse are in
// TableGridDrawing.cpp, TableGridScrolling.cpp and TableGridEditing.cpp.

#include "TableGrid.h"

#include "BaseFormUnit.h"
#include "EmbeddedResource.h"
#include "Exceptions.h"
#include "Numbers.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace
{

// Changes the table's state and decides what has to follow: a repaint, a new layout, or a rebuilt
// header as well. Many simple setters go through SetPainted or SetLaidOut, and column changes go
// through StructureChanged, which leaves the work to EndUpdate while an update bracket is open.
// Texts live in the columns' own lists, which may be shorter than the row count and are padded on
// writing. SetCells writes directly, while AssignCell passes the text through the handlers first.
// Code that moves the current cell or changes the row or column count closes an in-place edit
// beforehand, and where OnColRowChanged is fired it comes last.
const TColor clWindow = SystemColor(5);

[[noreturn]] void RaiseOutOfBound()
{
    throw Exception(QStringLiteral("Cell Index out of bound."));
}

// Accepts two opposite corners in any order: (4, 2) and (1, 3) give Left 1, Top 2, Right 4, Bottom
// 3.
TGridRect Normalized(int x1, int y1, int x2, int y2)
{
    return TGridRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

} // namespace

// ---------------------------------------------------------------------------
// Columns

TTableColumn::TTableColumn(TTableGrid *grid)
    : Font(grid->Font()), Color(grid->Color()), FGrid(grid), FWidth(grid->DefColWidth())
{
}

void TTableColumn::SetTitle(const QString &title)
{
    if (title == FTitle)
        return;
    FTitle = title;
    FGrid->StructureChanged();
}

void TTableColumn::SetWidth(int width)
{
    if (width == FWidth)
        return;
    FWidth = width;
    FGrid->StructureChanged();
}

void TTableColumn::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    // The index is stored before StructureChanged, so a layout run from there already finds it.
    // Hiding a column records it just as showing one does.
    for (std::size_t i = 0; i < FGrid->FColumns.size(); ++i)
        if (FGrid->FColumns[i].get() == this)
            FGrid->FNoShrinkColumn = int(i);
    FGrid->StructureChanged();
}

QString TTableColumn::DisplayName() const
{
    if (!FTitle.isEmpty())
        return FTitle;
    // The index counts from 0, so an untitled third column is "Column 2". The bare "Column" is
    // left for a column its grid's list does not hold.
    for (std::size_t i = 0; i < FGrid->FColumns.size(); ++i)
        if (FGrid->FColumns[i].get() == this)
            return QStringLiteral("Column %1").arg(i);
    return QStringLiteral("Column");
}

// ---------------------------------------------------------------------------
// Construction and properties

TTableGrid::TTableGrid(QWidget *parent)
    : QWidget(parent), FColor(clWindow), FAlternateColor(clWindow), FHeaderColor(clWindow)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint event, so the painting has to cover every
    // pixel it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    FHorzBar = new QScrollBar(Qt::Horizontal, this);
    FHorzBar->setFocusPolicy(Qt::NoFocus);
    FHorzBar->hide();
    connect(FHorzBar, &QScrollBar::valueChanged, this, [this](int v) { ScrollBarMoved(v); });
    resize(200, 200);
    FSelectArea = TGridRect{0, 0, 0, 0};
    setCursor(QCursor(QPixmap::fromImage(CursorImage(101))));
    UpdateLayout();
}

TTableGrid::~TTableGrid() = default;

// An id outside 101..105 or a resource that is not found gives a null image, not an error.
QImage TTableGrid::CursorImage(int id)
{
    static const char *names[] = {"CR_PLUS", "CR_CROSS", "CR_RIGHT", "CR_DOWN", "CR_LEFTTOP"};
    if (id < 101 || id > 105)
        return QImage();
    const TEmbeddedResource *resource = FindEmbeddedResource(names[id - 101]);
    QImage image;
    if (resource)
        image.loadFromData(resource->Data, int(resource->Size), "XPM");
    return image;
}

void TTableGrid::SetCursorFor(TGridHittest hit)
{
    // Hot spots: the centre of the plus and cross, the arrow tips.
    struct TSpot {
        int Id, X, Y;
    };
    static const TSpot spots[] = {
        {101, 8, 8}, {102, 7, 7}, {103, 15, 7}, {104, 7, 15}, {105, 14, 14}};
    // The cursor ids start at 101 and the array at 0: gtTop chooses id 104, which is cursors[3]
    // with its hot spot at (7, 15).
    int id = 0;
    switch (hit) {
    case gtNone:
        setCursor(Qt::ArrowCursor);
        return;
    case gtColSizing:
        setCursor(Qt::SplitHCursor);
        return;
    case gtLeftTop:
        id = 105;
        break;
    case gtLeft:
        id = 103;
        break;
    case gtTop:
        id = 104;
        break;
    case gtCell:
        id = 101;
        break;
    case gtSmallBox:
        id = 102;
        break;
    }
    // One set of cursors serves all tables. It is built on first use because a QPixmap needs the
    // running application object.
    static QCursor cursors[5];
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        for (const TSpot &s : spots)
            cursors[s.Id - 101] = QCursor(QPixmap::fromImage(CursorImage(s.Id)), s.X, s.Y);
    }
    setCursor(cursors[id - 101]);
}

TTableColumn *TTableGrid::Columns(int index) const
{
    // A bad index gives null here instead of an exception, so callers have to test the result, as
    // ColWidths and SetColWidths do.
    if (index < 0 || index >= ColCount())
        return nullptr;
    return FColumns[std::size_t(index)].get();
}

// A property that only changes the picture.
template <class T> void TTableGrid::SetPainted(T &field, const T &value)
{
    // Stores and repaints even when the value is the same, so T needs no comparison.
    field = value;
    update();
}

// A property that moves the table's parts: a change lays it out again.
template <class T> void TTableGrid::SetLaidOut(T &field, const T &value)
{
    if (value == field)
        return;
    field = value;
    UpdateLayout();
    update();
}

// After a change of the table's size: scrolled back to the start, the
// current cell kept inside the table (none in an empty one) and the
// selection reduced to it.
void TTableGrid::FitToNewSize()
{
    FHorzOffset = FVertOffset = 0;
    // The empty table is handled first because std::clamp needs a lower bound no greater than its
    // upper one, and a count of 0 would make the upper one -1. In a table of 5 columns FCol 7
    // becomes 4, and the -1 left by an empty table becomes 0 once there are cells again.
    if (ColCount() == 0 || FRowCount == 0) {
        FCol = FRow = -1;
    } else {
        FCol = std::clamp(FCol, 0, ColCount() - 1);
        FRow = std::clamp(FRow, 0, FRowCount - 1);
    }
    FCol2 = FCol, FRow2 = FRow;
    FSelectArea = TGridRect{FCol, FRow, FCol, FRow};
}

void TTableGrid::SetColCount(int count)
{
    count = std::max(0, count);
    // The edit belongs to the current cell, so it has to end while that cell's column still
    // exists.
    EndEdit();
    while (ColCount() < count)
        FColumns.push_back(std::make_unique<TTableColumn>(this));
    // The column objects are destroyed here; pointers to them obtained from Columns() must not be
    // used afterwards.
    while (ColCount() > count)
        FColumns.pop_back();
    // An unchanged count also gets this far: unlike SetRowCount, this method then still scrolls
    // back, reduces the selection and fires OnColRowChanged.
    FitToNewSize();
    BuildHeader();
    UpdateLayout();
    update();
    ColRowChanged();
}

void TTableGrid::SetRowCount(int count)
{
    count = std::max(0, count);
    if (count == FRowCount)
        return;
    EndEdit();
    // Only the count changes here. The columns' lists keep their length, which is why reading and
    // writing cells cope with lists that do not match the row count.
    FRowCount = count;
    FitToNewSize();
    UpdateLayout();
    update();
    ColRowChanged();
}

void TTableGrid::SetDefRowHeight(int height)
{
    // A height of 0 or less becomes 1, so a row has at least one pixel.
    SetLaidOut(FDefRowHeight, std::max(1, height));
}

void TTableGrid::SetDefColWidth(int width)
{
    if (!FAutoColWidth)
        SetLaidOut(FDefColWidth, width);
}

void TTableGrid::SetHeaderLine(int levels)
{
    levels = std::max(0, levels);
    if (levels == FHeaderLine)
        return;
    FHeaderLine = levels;
    StructureChanged();
}

void TTableGrid::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    // Ends the edit while the table still counts as enabled, so its closing handlers run before
    // the state changes.
    if (!enabled)
        EndEdit();
    FEnabled = enabled;
    SetCursorFor(enabled ? gtCell : gtNone);
    update();
}

void TTableGrid::SetColor(TColor color)
{
    SetPainted(FColor, color);
}
void TTableGrid::SetAlternateColor(TColor color)
{
    SetPainted(FAlternateColor, color);
}
void TTableGrid::SetGridColor(TColor color)
{
    SetPainted(FGridColor, color);
}
void TTableGrid::SetShowGrid(bool show)
{
    SetPainted(FShowGrid, show);
}
void TTableGrid::SetHeaderColor(TColor color)
{
    SetPainted(FHeaderColor, color);
}
void TTableGrid::SetSelectionColor(TColor color)
{
    SetPainted(FSelectionColor, color);
}

void TTableGrid::SetFont(const TFont &font)
{
    // The columns' own fonts are overwritten, so a font meant for a single column has to be set
    // after this call.
    FFont = font;
    for (auto &column : FColumns)
        column->Font = font;
    UpdateLayout();
    update();
}
void TTableGrid::SetHeaderFont(const TFont &font)
{
    SetPainted(FHeaderFont, font);
}
void TTableGrid::SetFooterFont(const TFont &font)
{
    SetPainted(FFooterFont, font);
}
void TTableGrid::SetGutterFont(const TFont &font)
{
    SetPainted(FGutterFont, font);
}

void TTableGrid::SetFormat(TSetFormat format)
{
    if (format == FSetFormat)
        return;
    FSetFormat = format;
    const QString entry = format == sfGridAll ? QStringLiteral("=") : QStringLiteral(" ");
    for (auto &column : FColumns) {
        // Lists shorter than the row count are padded first, so the loop below reaches every row
        // the table has at this moment.
        while (column->Format.size() < FRowCount)
            column->Format.append(QString());
        for (QString &f : column->Format)
            f = entry;
    }
    update();
}

void TTableGrid::SetFitToWidth(bool on)
{
    if (on == FFitToWidth)
        return;
    FFitToWidth = on;
    // The old offset belonged to the old column widths, so the view returns to the left edge
    // before the new layout.
    FHorzOffset = 0;
    UpdateLayout();
    update();
}

void TTableGrid::SetAutoColWidth(bool on)
{
    SetLaidOut(FAutoColWidth, on);
}

void TTableGrid::SetGutterKind(TGutterKind kind)
{
    SetLaidOut(FGutterKind, kind);
}

void TTableGrid::SetGutterWidth(int width)
{
    FGutterWidth = std::max(0, width);
    UpdateLayout();
    update();
}

void TTableGrid::SetGutterStrings(const QStringList &strings)
{
    SetPainted(FGutterStrings, strings);
}

void TTableGrid::SetShowFooter(bool show)
{
    SetLaidOut(FShowFooter, show);
}

void TTableGrid::SetBorderStyle(TTableBorderStyle style)
{
    SetLaidOut(FBorderStyle, style);
}

void TTableGrid::StructureChanged()
{
    // Inside an update bracket nothing is done yet; the outermost EndUpdate runs the same three
    // steps once for all the changes.
    if (FUpdateCount > 0)
        return;
    BuildHeader();
    UpdateLayout();
    update();
}

// ---------------------------------------------------------------------------
// Cells

void TTableGrid::CheckCell(int col, int row) const
{
    // The current cell of an empty table is -1, -1 and fails this test too, so ActiveCell() raises
    // there.
    if (col < 0 || col >= ColCount() || row < 0 || row >= FRowCount)
        RaiseOutOfBound();
}

void TTableGrid::PadColumn(TTableColumn *column, int row)
{
    // Fills the gap with empty texts: with 2 texts stored, writing row 4 appends 3 and the list
    // has 5. The caller has checked the row.
    while (column->Strings.size() <= row)
        column->Strings.append(QString());
}

QString TTableGrid::Cells(int col, int row) const
{
    CheckCell(col, row);
    const QStringList &strings = FColumns[std::size_t(col)]->Strings;
    // A row past the end of the list is one that has not been written yet, and it reads as empty.
    return row < strings.size() ? strings.at(row) : QString();
}

void TTableGrid::SetCells(int col, int row, const QString &text)
{
    // Writing to a table without cells is quietly ignored; this has to come before CheckCell,
    // which would raise.
    if (ColCount() < 1 || FRowCount < 1)
        return;
    CheckCell(col, row);
    TTableColumn *column = FColumns[std::size_t(col)].get();
    PadColumn(column, row);
    if (column->Strings.at(row) == text)
        return;
    column->Strings[row] = text;
    // Only the changed cell is repainted, and inside an update bracket not even that, since
    // EndUpdate repaints the whole table.
    if (FUpdateCount == 0)
        update(CellRectOf(col, row).ToQRect().translated(FBorderStyle == bsSingle ? QPoint(1, 1)
                                                                                  : QPoint()));
}

double TTableGrid::Values(int col, int row) const
{
    // Only the conversion error is turned into 0; an index outside the table still raises.
    // IsNumber tells a real 0 from a text that is no number.
    try {
        return ParseFloat(Cells(col, row));
    } catch (const EConvertError &) {
        return 0;
    }
}

bool TTableGrid::IsNumber(int col, int row) const
{
    try {
        ParseFloat(Cells(col, row));
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

void *TTableGrid::Objects(int col, int row) const
{
    CheckCell(col, row);
    const auto &objects = FColumns[std::size_t(col)]->FObjects;
    // Slots never set read as null. The table stores bare pointers and does not delete what they
    // point to.
    return std::size_t(row) < objects.size() ? objects[std::size_t(row)] : nullptr;
}

void TTableGrid::SetObjects(int col, int row, void *object)
{
    CheckCell(col, row);
    auto &objects = FColumns[std::size_t(col)]->FObjects;
    if (objects.size() <= std::size_t(row))
        objects.resize(std::size_t(row) + 1, nullptr);
    objects[std::size_t(row)] = object;
}

int TTableGrid::ColWidths(int index) const
{
    const TTableColumn *column = Columns(index);
    return column ? column->Width() : 0;
}

void TTableGrid::SetColWidths(int index, int width)
{
    if (FAutoColWidth)
        return;
    if (TTableColumn *column = Columns(index))
        column->SetWidth(width);
}

void TTableGrid::AssignCell(int col, int row, const QString &text, bool withAssignment)
{
    // This test comes before CheckCell and so needs its own column range check. It looks at the
    // column's flag only, not at the table's ReadOnly.
    if (col >= 0 && col < ColCount() && FColumns[std::size_t(col)]->ReadOnly)
        return;
    CheckCell(col, row);
    if (Cells(col, row) == text)
        return;
    // A handler may delete the table. The guarded pointer then becomes null, and after each call
    // it has to be tested before any member is touched again.
    QPointer<TTableGrid> self(this);
    if (OnCellChanging) {
        bool canChange = true;
        OnCellChanging(this, col, row, canChange);
        if (!self || !canChange)
            return;
    }
    // The handlers get this copy by reference and may alter it. If "1,5" is typed and OnCellChange
    // makes it "1.5", OnCellAssignment receives "1.5", and whatever it leaves is stored.
    QString value = text;
    if (OnCellChange) {
        OnCellChange(this, col, row, value);
        if (!self)
            return;
    }
    if (withAssignment && OnCellAssignment) {
        OnCellAssignment(this, col, row, value);
        if (!self)
            return;
    }
    if (col >= ColCount() || row >= FRowCount)
        return; // a handler shrank the table
    // The column is looked up only now because a handler may have removed or replaced columns; a
    // pointer taken earlier could dangle.
    TTableColumn *column = FColumns[std::size_t(col)].get();
    PadColumn(column, row);
    column->Strings[row] = value;
    if (FUpdateCount == 0)
        update();
}

// ---------------------------------------------------------------------------
// Current cell and selection

void TTableGrid::ColRowChanged()
{
    if (OnColRowChanged)
        OnColRowChanged(this, FCol, FRow);
}

void TTableGrid::SetCol(int col)
{
    if (col == FCol || col < 0 || col >= ColCount() || FRowCount == 0)
        return;
    // EndEdit has to run before FCol changes, because the edited text belongs to the old cell.
    EndEdit();
    FCol = FCol2 = col;
    // Coming from no current cell, the row starts at 0 so that column and row are valid together.
    // Unlike MoveTo, this does not scroll the cell into view.
    if (FRow < 0)
        FRow = FRow2 = 0;
    FSelectArea = TGridRect{FCol, FRow, FCol, FRow};
    FSmallBoxPos = 0;
    update();
    ColRowChanged();
}

void TTableGrid::SetRow(int row)
{
    if (row == FRow || row < 0 || row >= FRowCount || ColCount() == 0)
        return;
    EndEdit();
    FRow = FRow2 = row;
    if (FCol < 0)
        FCol = FCol2 = 0;
    FSelectArea = TGridRect{FCol, FRow, FCol, FRow};
    FSmallBoxPos = 0;
    update();
    ColRowChanged();
}

void TTableGrid::SetSelectArea(const TGridRect &area)
{
    // Puts the corners in order, so comparing with the stored area is meaningful. The current cell
    // stays where it is.
    const TGridRect normal = Normalized(area.Left, area.Top, area.Right, area.Bottom);
    if (normal == FSelectArea)
        return;
    EndEdit();
    FSelectArea = normal;
    update();
}

void TTableGrid::MoveTo(int col, int row)
{
    // Neither index is checked here, so callers have to pass a cell that exists.
    EndEdit();
    FCol = FCol2 = col;
    FRow = FRow2 = row;
    FSelectArea = TGridRect{col, row, col, row};
    FSmallBoxPos = 0;
    EnsureVisible(col, row);
    update();
    ColRowChanged();
}

void TTableGrid::MoveCorner(int col, int row)
{
    EndEdit();
    FCol2 = col;
    FRow2 = row;
    // The current cell is the fixed corner: from (3, 4), moving the other corner to (1, 6) selects
    // columns 1 to 3 and rows 4 to 6. As FCol and FRow do not change, OnColRowChanged is not
    // fired.
    FSelectArea = Normalized(FCol, FRow, FCol2, FRow2);
    FSmallBoxPos = 0;
    EnsureVisible(col, row);
    update();
}

// ---------------------------------------------------------------------------
// Update bracket and rows

void TTableGrid::BeginUpdate()
{
    // The edit is closed before the count goes up, so its write still repaints as usual unless an
    // outer bracket is open.
    EndEdit();
    ++FUpdateCount;
}

void TTableGrid::EndUpdate()
{
    // Brackets nest, and only the last EndUpdate refreshes. An unmatched call leaves the count at
    // 0 but still rebuilds the table.
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0) {
        BuildHeader();
        UpdateLayout();
        update();
    }
}

void TTableGrid::Clear()
{
    // Only the texts go; row count, formats, object slots and merged cells stay. The emptied lists
    // read as blank cells.
    for (auto &column : FColumns)
        column->Strings.clear();
    update();
}

int TTableGrid::AddRow()
{
    EndEdit();
    // Going through SetRowCount also scrolls back to the start and reduces the selection to the
    // current cell. With 5 rows before, the result is 5, the new row's index.
    SetRowCount(FRowCount + 1);
    return FRowCount - 1;
}

void TTableGrid::InsertRow(int row)
{
    if (row < 0 || row >= FRowCount)
        return;
    EndEdit();
    // A list that ends before the row needs no entry, as its missing texts already read as empty.
    // The row must exist, so adding one at the end is left to AddRow.
    for (auto &column : FColumns)
        if (row <= column->Strings.size())
            column->Strings.insert(row, QString());
    ++FRowCount;
    UpdateLayout();
    update();
}

void TTableGrid::DeleteRow(int row)
{
    if (row < 0 || row >= FRowCount)
        return;
    EndEdit();
    for (auto &column : FColumns)
        if (row < column->Strings.size()) {
            // The blank appended at the end keeps the list as long as it was, while the texts
            // below move up one row.
            column->Strings.removeAt(row);
            column->Strings.append(QString());
        }
    // This has to compare with the old count, before it is lowered. With 5 rows and the current
    // row 4, the current row becomes 3; removing the only row leaves 0 here, and the empty case
    // below turns it into -1.
    if (FRow == FRowCount - 1)
        FRow = FRow2 = std::max(0, FRow - 1);
    --FRowCount;
    if (FRowCount == 0)
        FCol = FRow = FCol2 = FRow2 = -1;
    else
        FSelectArea = TGridRect{FCol, FRow, FCol, FRow};
    UpdateLayout();
    update();
}

TMergeCell *TTableGrid::MergeCells(int x1, int y1, int x2, int y2, const QString &caption)
{
    const TGridRect rc = Normalized(x1, y1, x2, y2);
    if (rc.Top < 0 || rc.Bottom >= FRowCount || rc.Left < 0)
        RaiseOutOfBound();
    auto merged = std::make_unique<TMergeCell>();
    merged->Caption = caption;
    merged->Rc = rc;
    // Colour and font are copied now, so later changes to the table's own do not reach this box.
    // The caller can adjust both through the returned pointer.
    merged->Color = FColor;
    merged->Font = FFont;
    FMergeds.push_back(std::move(merged));
    if (FUpdateCount == 0) {
        UpdateLayout();
        update();
    }
    // The table keeps ownership. The pointer survives further merges, since the list holds
    // pointers and not the boxes themselves, but ends with ClearMergeCells.
    return FMergeds.back().get();
}

void TTableGrid::ClearMergeCells()
{
    // Slots may hold marks of merged cells, so they are emptied before the boxes are freed.
    // Objects stored through SetObjects are dropped from their slots as well.
    for (auto &column : FColumns)
        std::fill(column->FObjects.begin(), column->FObjects.end(), nullptr);
    FMergeds.clear();
    update();
}
