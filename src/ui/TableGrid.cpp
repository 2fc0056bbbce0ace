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

const TColor clWindow = SystemColor(5);

// Suspends painting for a block, also when a handler raises in it.
struct TUpdateLock {
    explicit TUpdateLock(int &count) : Count(count) { ++Count; }
    ~TUpdateLock() { --Count; }
    TUpdateLock(const TUpdateLock &) = delete;
    TUpdateLock &operator=(const TUpdateLock &) = delete;
    int &Count;
};

[[noreturn]] void RaiseOutOfBound()
{
    throw Exception(QStringLiteral("Cell Index out of bound."));
}

int Mod(int a, int b)
{
    const int m = a % b;
    return m < 0 ? m + b : m;
}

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
    for (std::size_t i = 0; i < FGrid->FColumns.size(); ++i)
        if (FGrid->FColumns[i].get() == this)
            FGrid->FNoShrinkColumn = int(i);
    FGrid->StructureChanged();
}

QString TTableColumn::DisplayName() const
{
    if (!FTitle.isEmpty())
        return FTitle;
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
    setMouseTracking(true);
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
    if (index < 0 || index >= ColCount())
        return nullptr;
    return FColumns[std::size_t(index)].get();
}

void TTableGrid::SetColCount(int count)
{
    count = std::max(0, count);
    EndEdit();
    while (ColCount() < count)
        FColumns.push_back(std::make_unique<TTableColumn>(this));
    while (ColCount() > count)
        FColumns.pop_back();
    FHorzOffset = FVertOffset = 0;
    if (ColCount() == 0 || FRowCount == 0) {
        FCol = FRow = -1;
    } else {
        FCol = std::clamp(FCol, 0, ColCount() - 1);
        FRow = std::clamp(FRow, 0, FRowCount - 1);
    }
    FCol2 = FCol, FRow2 = FRow;
    FSelectArea = TGridRect{FCol, FRow, FCol, FRow};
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
    FRowCount = count;
    FHorzOffset = FVertOffset = 0;
    if (ColCount() == 0 || FRowCount == 0) {
        FCol = FRow = -1;
    } else {
        FCol = std::clamp(FCol, 0, ColCount() - 1);
        FRow = std::clamp(FRow, 0, FRowCount - 1);
    }
    FCol2 = FCol, FRow2 = FRow;
    FSelectArea = TGridRect{FCol, FRow, FCol, FRow};
    UpdateLayout();
    update();
    ColRowChanged();
}

void TTableGrid::SetDefRowHeight(int height)
{
    height = std::max(1, height);
    if (height == FDefRowHeight)
        return;
    FDefRowHeight = height;
    UpdateLayout();
    update();
}

void TTableGrid::SetDefColWidth(int width)
{
    if (width == FDefColWidth || FAutoColWidth)
        return;
    FDefColWidth = width;
    UpdateLayout();
    update();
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
    if (!enabled)
        EndEdit();
    FEnabled = enabled;
    SetCursorFor(enabled ? gtCell : gtNone);
    update();
}

void TTableGrid::SetColor(TColor color)
{
    FColor = color;
    update();
}
void TTableGrid::SetAlternateColor(TColor color)
{
    FAlternateColor = color;
    update();
}
void TTableGrid::SetGridColor(TColor color)
{
    FGridColor = color;
    update();
}
void TTableGrid::SetShowGrid(bool show)
{
    FShowGrid = show;
    update();
}
void TTableGrid::SetHeaderColor(TColor color)
{
    FHeaderColor = color;
    update();
}
void TTableGrid::SetSelectionColor(TColor color)
{
    FSelectionColor = color;
    update();
}

void TTableGrid::SetFont(const TFont &font)
{
    FFont = font;
    for (auto &column : FColumns)
        column->Font = font;
    UpdateLayout();
    update();
}
void TTableGrid::SetHeaderFont(const TFont &font)
{
    FHeaderFont = font;
    update();
}
void TTableGrid::SetFooterFont(const TFont &font)
{
    FFooterFont = font;
    update();
}
void TTableGrid::SetGutterFont(const TFont &font)
{
    FGutterFont = font;
    update();
}

void TTableGrid::SetFormat(TSetFormat format)
{
    if (format == FSetFormat)
        return;
    FSetFormat = format;
    const QString entry = format == sfGridAll ? QStringLiteral("=") : QStringLiteral(" ");
    for (auto &column : FColumns) {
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
    FHorzOffset = 0;
    UpdateLayout();
    update();
}

void TTableGrid::SetAutoColWidth(bool on)
{
    if (on == FAutoColWidth)
        return;
    FAutoColWidth = on;
    UpdateLayout();
    update();
}

void TTableGrid::SetGutterKind(TGutterKind kind)
{
    if (kind == FGutterKind)
        return;
    FGutterKind = kind;
    UpdateLayout();
    update();
}

void TTableGrid::SetGutterWidth(int width)
{
    FGutterWidth = std::max(0, width);
    UpdateLayout();
    update();
}

void TTableGrid::SetGutterStrings(const QStringList &strings)
{
    FGutterStrings = strings;
    update();
}

void TTableGrid::SetShowFooter(bool show)
{
    if (show == FShowFooter)
        return;
    FShowFooter = show;
    UpdateLayout();
    update();
}

void TTableGrid::SetBorderStyle(TTableBorderStyle style)
{
    if (style == FBorderStyle)
        return;
    FBorderStyle = style;
    UpdateLayout();
    update();
}

void TTableGrid::StructureChanged()
{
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
    if (col < 0 || col >= ColCount() || row < 0 || row >= FRowCount)
        RaiseOutOfBound();
}

void TTableGrid::PadColumn(TTableColumn *column, int row)
{
    while (column->Strings.size() <= row)
        column->Strings.append(QString());
}

QString TTableGrid::Cells(int col, int row) const
{
    CheckCell(col, row);
    const QStringList &strings = FColumns[std::size_t(col)]->Strings;
    return row < strings.size() ? strings.at(row) : QString();
}

void TTableGrid::SetCells(int col, int row, const QString &text)
{
    if (ColCount() < 1 || FRowCount < 1)
        return;
    CheckCell(col, row);
    TTableColumn *column = FColumns[std::size_t(col)].get();
    PadColumn(column, row);
    if (column->Strings.at(row) == text)
        return;
    column->Strings[row] = text;
    if (FUpdateCount == 0)
        update(CellRectOf(col, row).ToQRect().translated(FBorderStyle == bsSingle ? QPoint(1, 1)
                                                                                  : QPoint()));
}

double TTableGrid::Values(int col, int row) const
{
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
    if (col >= 0 && col < ColCount() && FColumns[std::size_t(col)]->ReadOnly)
        return;
    CheckCell(col, row);
    if (Cells(col, row) == text)
        return;
    QPointer<TTableGrid> self(this);
    if (OnCellChanging) {
        bool canChange = true;
        OnCellChanging(this, col, row, canChange);
        if (!self || !canChange)
            return;
    }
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
    EndEdit();
    FCol = FCol2 = col;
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
    const TGridRect normal = Normalized(area.Left, area.Top, area.Right, area.Bottom);
    if (normal == FSelectArea)
        return;
    EndEdit();
    FSelectArea = normal;
    update();
}

void TTableGrid::MoveTo(int col, int row)
{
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
    FSelectArea = Normalized(FCol, FRow, FCol2, FRow2);
    FSmallBoxPos = 0;
    EnsureVisible(col, row);
    update();
}

// ---------------------------------------------------------------------------
// Columns' geometry

int TTableGrid::ColumnX(int col) const
{
    int x = 1;
    for (int c = 0; c < col && c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            x += FColumns[std::size_t(c)]->Width();
    return x;
}

int TTableGrid::VisibleIndex(int col) const
{
    int index = 0;
    for (int c = 0; c < col && c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            ++index;
    return index;
}

int TTableGrid::FirstVisibleCol() const
{
    for (int c = 0; c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            return c;
    return -1;
}

int TTableGrid::LastVisibleCol() const
{
    for (int c = ColCount() - 1; c >= 0; --c)
        if (FColumns[std::size_t(c)]->Visible())
            return c;
    return -1;
}

int TTableGrid::NextVisibleCol(int col, int step) const
{
    for (int c = col + step; c >= 0 && c < ColCount(); c += step)
        if (FColumns[std::size_t(c)]->Visible())
            return c;
    return col;
}

std::vector<int> TTableGrid::VisibleColsIn(int left, int right) const
{
    std::vector<int> cols;
    for (int c = std::max(0, left); c <= right && c < ColCount(); ++c)
        if (FColumns[std::size_t(c)]->Visible())
            cols.push_back(c);
    return cols;
}

TRect TTableGrid::CellRectOf(int col, int row) const
{
    const int h = FDefRowHeight;
    const int x = ColumnX(col) + FFixedWidth - FHorzOffset;
    const int y = row * h + FFixedHeight - FVertOffset;
    return TRect(x - 1, y, x + ColWidths(col), y + h + 1);
}

TRect TTableGrid::AreaRect(const TGridRect &area) const
{
    const TRect topLeft = CellRectOf(area.Left, area.Top);
    const TRect bottomRight = CellRectOf(area.Right, area.Bottom);
    return TRect(topLeft.Left, topLeft.Top, bottomRight.Right, bottomRight.Bottom);
}

int TTableGrid::ClientWidth() const
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    return std::max(0, width() - 2 * b);
}

int TTableGrid::ClientHeight() const
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    const int bar = FHorzBar->isVisibleTo(this) ? FHorzBar->sizeHint().height() : 0;
    return std::max(0, height() - 2 * b - bar);
}

bool TTableGrid::HorzScrollBarVisible() const
{
    return FHorzBar->isVisibleTo(this);
}

QPoint TTableGrid::ClientPoint(const QPointF &widgetPoint) const
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    return QPoint(int(std::floor(widgetPoint.x())) - b, int(std::floor(widgetPoint.y())) - b);
}

// ---------------------------------------------------------------------------
// Layout and header

void TTableGrid::ApplyMergeds()
{
    for (auto &column : FColumns)
        std::fill(column->FObjects.begin(), column->FObjects.end(), nullptr);
    for (auto &merged : FMergeds) {
        const TGridRect &rc = merged->Rc;
        for (int c = rc.Left; c <= rc.Right && c < ColCount(); ++c)
            for (int r = rc.Top; r <= rc.Bottom && r < FRowCount; ++r) {
                TTableColumn *column = FColumns[std::size_t(c)].get();
                PadColumn(column, r);
                column->Strings[r].clear();
                SetObjects(c, r, merged.get());
            }
    }
}

void TTableGrid::UpdateLayout()
{
    ApplyMergeds();
    const int cw = ClientWidth();
    const int h = FDefRowHeight;
    if (LastVisibleCol() < 0) {
        FFixedWidth = FFixedHeight = FBodyWidth = FBodyHeight = 0;
        FHorzBar->hide();
        FHorzMax = FVertMax = FHorzOffset = FVertOffset = 0;
        FAllWidth = FAllHeight = 0;
        FCellBox = TRect(0, 0, ClientWidth(), ClientHeight());
        return;
    }
    if (FAutoColWidth) {
        const QFontMetrics fm(FFont.ToQFont());
        for (auto &column : FColumns) {
            int widest = 0;
            for (const QString &text : column->Strings)
                widest = std::max(widest, fm.horizontalAdvance(text));
            column->FWidth = std::max(FDefColWidth, std::max(widest + 7, 20));
        }
    }
    FFixedWidth = FGutterKind != gkNone ? FGutterWidth : 0;
    FFixedHeight = FHeaderLine * h;
    FBodyHeight = FRowCount * h;
    auto bodyWidth = [this] {
        int sum = 0;
        for (auto &column : FColumns)
            if (column->Visible())
                sum += column->Width();
        return sum;
    };
    FBodyWidth = bodyWidth();
    const int availableWidth = cw - FFixedWidth;

    if (FFitToWidth) {
        std::vector<TTableColumn *> resizable;
        for (std::size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i]->Visible() && FColumns[i]->CanResize)
                resizable.push_back(FColumns[i].get());
        if (!resizable.empty()) {
            while (FBodyWidth < availableWidth) {
                const int start = FBodyWidth;
                for (TTableColumn *column : resizable) {
                    if (FBodyWidth >= availableWidth)
                        break;
                    ++column->FWidth;
                    ++FBodyWidth;
                }
                if (FBodyWidth == start)
                    break;
            }
            while (FBodyWidth > availableWidth) {
                const int start = FBodyWidth;
                for (std::size_t i = 0; i < FColumns.size(); ++i) {
                    TTableColumn *column = FColumns[i].get();
                    if (!column->Visible() || !column->CanResize || int(i) == FNoShrinkColumn ||
                        column->FWidth <= 5)
                        continue;
                    if (FBodyWidth <= availableWidth)
                        break;
                    --column->FWidth;
                    --FBodyWidth;
                }
                if (FBodyWidth == start)
                    break;
            }
        }
        FNoShrinkColumn = -1;
    }

    // The horizontal bar takes room from the client height: decide it first.
    const bool needBar = FBodyWidth > availableWidth;
    if (needBar != FHorzBar->isVisibleTo(this))
        FHorzBar->setVisible(needBar);
    const int ch = ClientHeight();
    const int footer = FShowFooter ? h : 0;
    if (FBodyWidth <= availableWidth)
        FHorzOffset = 0;
    if (FBodyHeight <= ch - FFixedHeight - footer)
        FVertOffset = 0;

    FHorzMax = std::max(0, FBodyWidth + FFixedWidth - cw);
    const int vertMax = std::max(0, FBodyHeight + FFixedHeight + footer - ch);
    FVertMax = (vertMax + h - 1) / h * h;
    if (FShowFooter)
        FFooterTop = FBodyHeight + FFixedHeight > ch - footer ? (ch / h - 1) * h
                                                              : (FHeaderLine + FRowCount) * h;
    FHorzOffset = std::clamp(FHorzOffset, 0, FHorzMax);
    FVertOffset = std::clamp(FVertOffset, 0, FVertMax);
    UpdateScrollBar();

    FAllWidth = std::min(cw, FBodyWidth + FFixedWidth);
    FAllHeight = std::min(ch, FBodyHeight + FFixedHeight + footer);
    FCellBox = TRect(FFixedWidth, FFixedHeight, cw, FShowFooter ? FFooterTop : ch);
}

void TTableGrid::UpdateScrollBar()
{
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    const int barHeight = FHorzBar->sizeHint().height();
    FHorzBar->setGeometry(b, height() - b - barHeight, std::max(0, width() - 2 * b), barHeight);
    FSettingBar = true;
    FHorzBar->setRange(0, FHorzMax);
    FHorzBar->setSingleStep(FDefRowHeight);
    FHorzBar->setPageStep(5 * FDefRowHeight);
    FHorzBar->setValue(FHorzOffset);
    FSettingBar = false;
}

void TTableGrid::ScrollBarMoved(int value)
{
    if (FSettingBar)
        return;
    EndEdit();
    SetHorzOffset(value);
}

void TTableGrid::BuildHeader()
{
    FHeaderCells.clear();
    const int levels = FHeaderLine;
    if (levels <= 0)
        return;
    // The header cell each (visible column, level) belongs to.
    std::vector<std::vector<int>> owner(FColumns.size(), std::vector<int>(std::size_t(levels), -1));
    int previous = -1;
    for (int c = 0; c < ColCount(); ++c) {
        const TTableColumn *column = FColumns[std::size_t(c)].get();
        if (!column->Visible()) {
            previous = -1; // a hidden column breaks every merge across it
            continue;
        }
        QStringList parts = column->Title().split(QLatin1Char('\\'));
        while (parts.size() < levels)
            parts.append(parts.last());
        for (int level = 0; level < levels; ++level) {
            const QString &text = parts.at(level);
            int &mine = owner[std::size_t(c)][std::size_t(level)];
            if (level > 0 && text == parts.at(level - 1)) {
                mine = owner[std::size_t(c)][std::size_t(level - 1)];
                FHeaderCells[std::size_t(mine)].Rc.Bottom = level;
                continue;
            }
            if (previous >= 0) {
                const int left = owner[std::size_t(previous)][std::size_t(level)];
                // Only a cell that starts on this level and hangs under the
                // same upper cell merges, so no header box straddles two
                // parents.
                const bool sameParent =
                    level == 0 || owner[std::size_t(previous)][std::size_t(level - 1)] ==
                                      owner[std::size_t(c)][std::size_t(level - 1)];
                if (left >= 0 && FHeaderCells[std::size_t(left)].Str == text &&
                    FHeaderCells[std::size_t(left)].Rc.Top == level && sameParent &&
                    FHeaderCells[std::size_t(left)].Rc.Right == previous) {
                    FHeaderCells[std::size_t(left)].Rc.Right = c;
                    mine = left;
                    continue;
                }
            }
            FHeaderCells.push_back(THeaderInfo{TGridRect{c, level, c, level}, text});
            mine = int(FHeaderCells.size()) - 1;
        }
        previous = c;
    }
}

void TTableGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
    if (FCol >= 0 && FRow >= 0)
        EnsureVisible(FCol, FRow);
    update();
}

// ---------------------------------------------------------------------------
// Scrolling

void TTableGrid::SetHorzOffset(int offset)
{
    offset = std::clamp(offset, 0, FHorzMax);
    if (offset == FHorzOffset)
        return;
    FHorzOffset = offset;
    UpdateScrollBar();
    update();
}

void TTableGrid::SetVertOffset(int offset)
{
    offset = std::clamp(offset, 0, FVertMax);
    offset = offset / FDefRowHeight * FDefRowHeight;
    if (offset == FVertOffset)
        return;
    FVertOffset = offset;
    update();
}

void TTableGrid::EnsureVisible(int col, int row)
{
    if (col < 0 || row < 0)
        return;
    const int cw = ClientWidth(), ch = ClientHeight(), h = FDefRowHeight;
    const int footer = FShowFooter ? h : 0;
    if (FBodyWidth + FFixedWidth <= cw && FBodyHeight + FFixedHeight + footer <= ch)
        return;
    const int first = FVertOffset / h;
    int count = (ch - FFixedHeight) / h - 2;
    if (!FShowFooter)
        count += 1;
    if (row < first)
        SetVertOffset(row * h);
    else if (row > first + count)
        SetVertOffset((row - count) * h);
    if (col < ColCount()) {
        const TRect r = CellRectOf(col, row);
        if (r.Left + 1 < FFixedWidth)
            SetHorzOffset(std::max(0, FHorzOffset - (FFixedWidth - r.Left - 1)));
        else if (r.Right > cw)
            SetHorzOffset(std::min(FHorzMax, FHorzOffset + (r.Right - cw) + 1));
    }
}

void TTableGrid::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    const int offset = std::clamp(FVertOffset - delta, 0, FVertMax);
    if (offset != FVertOffset) {
        FVertOffset = offset;
        update();
    }
    event->accept();
}

// ---------------------------------------------------------------------------
// Painting

void TTableGrid::PaintHeaderStyleCell(TCanvas &canvas, const TRect &r, const QString &text,
                                      const TFont &font, const TTableDrawTextEvent &event)
{
    canvas.Pen = TPen{FGridColor, 1, TPenStyle::Solid};
    canvas.Brush = TBrush{FHeaderColor, TBrushStyle::Solid};
    if (event) {
        bool handled = false;
        event(this, canvas, r, text, handled);
        if (handled)
            return;
    }
    canvas.Rectangle(r);
    canvas.Font = font;
    canvas.Brush.Style = TBrushStyle::Clear;
    const QStringList lines = text.split(QLatin1Char(';'));
    const int lineHeight = canvas.TextHeight(QStringLiteral("gM"));
    const TRect box(r.Left + 2, r.Top + 2, r.Right - 3, r.Bottom - 3);
    int y = box.Top + (box.Height() - lineHeight * int(lines.size())) / 2;
    for (const QString &line : lines) {
        const int x = box.Left + (box.Width() - canvas.TextWidth(line)) / 2;
        canvas.TextRect(box, x, y, line);
        y += lineHeight;
    }
    canvas.Brush.Style = TBrushStyle::Solid;
}

void TTableGrid::PaintCell(TCanvas &canvas, int col, int row)
{
    const TTableColumn *column = FColumns[std::size_t(col)].get();
    const TRect r = CellRectOf(col, row);
    TColor background = column->Color;
    if (column->Color == FColor && (row % 2) == 1)
        background = FAlternateColor;
    const bool current = col == FCol && row == FRow;
    if (FEnabled && FSelectArea.Contains(col, row) && !current)
        background = FSelectionColor;
    canvas.Font = column->Font;
    if (!FEnabled)
        canvas.Font.Color = FGridColor;
    canvas.Pen = TPen{FGridColor, 1, TPenStyle::Solid};
    canvas.Brush = TBrush{background, TBrushStyle::Solid};
    if (OnDrawCell) {
        bool handled = false;
        OnDrawCell(this, canvas, col, row, r, handled);
        if (handled)
            return;
    }
    if (FShowGrid) {
        const QString format = row < column->Format.size() ? column->Format.at(row) : QString();
        if (format.contains(QLatin1Char('='))) {
            canvas.Rectangle(r);
        } else {
            canvas.MoveTo(r.Left, r.Top);
            canvas.LineTo(r.Left, r.Bottom);
            canvas.MoveTo(r.Right - 1, r.Top);
            canvas.LineTo(r.Right - 1, r.Bottom);
            if (format.contains(QLatin1Char('-'))) {
                canvas.MoveTo(r.Left, r.Top);
                canvas.LineTo(r.Right, r.Top);
            }
            if (format.contains(QLatin1Char('_'))) {
                canvas.MoveTo(r.Left, r.Bottom - 1);
                canvas.LineTo(r.Right, r.Bottom - 1);
            }
        }
    }
    canvas.FillRect(TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));

    const QString text = row < column->Strings.size() ? column->Strings.at(row) : QString();
    const TRect box(r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2);
    canvas.Brush.Style = TBrushStyle::Clear;
    const int textWidth = canvas.TextWidth(text);
    const int gmHeight = canvas.TextHeight(QStringLiteral("gM"));
    int x = box.Left;
    if (FEditing && current && textWidth > box.Width())
        x = box.Right - textWidth; // the end of a long edit stays in sight
    else if (column->HorzAlign == haCenter)
        x = box.Left + (box.Width() - textWidth) / 2;
    else if (column->HorzAlign == haRight)
        x = box.Right - textWidth;
    int y = box.Top;
    if (column->VertAlign == vaCenter)
        y = box.Top + (box.Height() - gmHeight) / 2;
    else if (column->VertAlign == vaBottom)
        y = box.Bottom - gmHeight;
    canvas.TextRect(box, x, y, text);
    if (FEditing && current && hasFocus()) {
        // The caret: one pixel wide, the height of "gM" + 2, after the text.
        const int caretX = std::min(x + textWidth, box.Right);
        canvas.Brush = TBrush{0, TBrushStyle::Solid};
        canvas.FillRect(TRect(caretX, y - 1, caretX + 1, y + gmHeight + 1));
    }
    canvas.Brush.Style = TBrushStyle::Solid;
}

void TTableGrid::PaintGutterPointer(TCanvas &canvas, const TRect &r)
{
    const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    const QPoint lower(cx - 4, cy + 4), upper(cx - 4, cy - 4), tip(cx + 4, cy);
    canvas.Pen = TPen{0x808080, 1, TPenStyle::Solid};
    canvas.MoveTo(lower.x(), lower.y());
    canvas.LineTo(upper.x(), upper.y());
    canvas.LineTo(tip.x(), tip.y());
    canvas.Pen.Color = 0xC0C0C0;
    canvas.LineTo(lower.x(), lower.y());
}

void TTableGrid::paintEvent(QPaintEvent *)
{
    if (FUpdateCount > 0)
        return;
    TCanvas canvas(this);
    const int b = FBorderStyle == bsSingle ? 1 : 0;
    if (b) {
        canvas.Pen = TPen{0, 1, TPenStyle::Solid};
        canvas.Brush = TBrush{FColor, TBrushStyle::Clear};
        canvas.Rectangle(0, 0, width(), height());
    }
    QPainter &painter = canvas.Painter();
    painter.translate(b, b);
    const int cw = ClientWidth(), ch = ClientHeight();
    painter.setClipRect(0, 0, cw, ch);
    canvas.Brush = TBrush{FColor, TBrushStyle::Solid};
    canvas.FillRect(TRect(0, 0, cw, ch));
    if (FRowCount == 0 || ColCount() == 0)
        return;
    const int h = FDefRowHeight;

    // Body cells, column by column.
    for (int c = 0; c < ColCount(); ++c) {
        if (!FColumns[std::size_t(c)]->Visible())
            continue;
        for (int r = 0; r < FRowCount; ++r) {
            const TRect cell = CellRectOf(c, r);
            if (cell.Right <= FCellBox.Left || cell.Left >= FCellBox.Right ||
                cell.Bottom <= FCellBox.Top || cell.Top >= FCellBox.Bottom)
                continue;
            if (Objects(c, r) != nullptr)
                continue; // under a merged cell
            PaintCell(canvas, c, r);
        }
    }

    // Merged cells.
    for (const auto &merged : FMergeds) {
        const int right = std::min(merged->Rc.Right, ColCount() - 1);
        if (right < merged->Rc.Left)
            continue;
        const TRect r = AreaRect(TGridRect{merged->Rc.Left, merged->Rc.Top, right,
                                           std::min(merged->Rc.Bottom, FRowCount - 1)});
        canvas.Pen =
            TPen{FGridColor, FShowGrid ? 1 : 0, FShowGrid ? TPenStyle::Solid : TPenStyle::Clear};
        canvas.Brush = TBrush{merged->Color, TBrushStyle::Solid};
        if (FShowGrid)
            canvas.Rectangle(r);
        else
            canvas.FillRect(r);
        canvas.Font = merged->Font;
        if (!FEnabled)
            canvas.Font.Color = FGridColor;
        canvas.Brush.Style = TBrushStyle::Clear;
        const TRect box(r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2);
        const int textWidth = canvas.TextWidth(merged->Caption);
        const int gmHeight = canvas.TextHeight(QStringLiteral("gM"));
        int x = box.Left, y = box.Top;
        if (merged->HorzAlign == haCenter)
            x = box.Left + (box.Width() - textWidth) / 2;
        else if (merged->HorzAlign == haRight)
            x = box.Right - textWidth;
        if (merged->VertAlign == vaCenter)
            y = box.Top + (box.Height() - gmHeight) / 2;
        else if (merged->VertAlign == vaBottom)
            y = box.Bottom - gmHeight;
        canvas.TextRect(box, x, y, merged->Caption);
    }

    // Selection frame and fill handle.
    if (FEnabled && FCol >= 0 && FRow >= 0) {
        const TColor frame = hasFocus() ? 0 : FGridColor;
        const TRect r = AreaRect(FSelectArea);
        canvas.Brush = TBrush{frame, TBrushStyle::Solid};
        for (int i = -1; i <= 1; ++i)
            canvas.FrameRect(TRect(r.Left + i, r.Top + i, r.Right - i, r.Bottom - i));
        const TRect box = SmallBoxRect();
        canvas.Pen = TPen{0xFFFFFF, 1, TPenStyle::Solid};
        canvas.Brush = TBrush{frame, TBrushStyle::Solid};
        canvas.Rectangle(box);
        if (FFilling && FSmallBoxArea.Left >= 0) {
            canvas.Pen = TPen{0, 1, TPenStyle::Dot};
            canvas.Brush.Style = TBrushStyle::Clear;
            canvas.Rectangle(AreaRect(FSmallBoxArea));
            canvas.Brush.Style = TBrushStyle::Solid;
        }
    }

    // Gutter.
    if (FGutterKind != gkNone && FFixedWidth > 0) {
        for (int r = 0; r < FRowCount; ++r) {
            const int top = FFixedHeight + r * h - FVertOffset;
            if (top + h < FFixedHeight || top >= ch)
                continue;
            const TRect cell(0, top, FFixedWidth + 1, top + h + 1);
            QString text;
            if (FGutterKind == gkNumber)
                text = QString::number(r + 1);
            else if (FGutterKind == gkString && r < FGutterStrings.size())
                text = FGutterStrings.at(r);
            PaintHeaderStyleCell(canvas, cell, text, FGutterFont, OnDrawGutter);
            if (FGutterKind == gkPointer && r == FRow)
                PaintGutterPointer(canvas, cell);
        }
    }

    // Header cells, then the corner.
    for (const THeaderInfo &info : FHeaderCells) {
        const int x1 = ColumnX(info.Rc.Left) + FFixedWidth - FHorzOffset;
        const int x2 =
            ColumnX(info.Rc.Right) + ColWidths(info.Rc.Right) + FFixedWidth - FHorzOffset;
        const TRect cell(x1 - 1, info.Rc.Top * h, x2, (info.Rc.Bottom + 1) * h + 1);
        PaintHeaderStyleCell(canvas, cell, info.Str, FHeaderFont, OnDrawHeader);
    }
    if (FFixedWidth > 0 && FFixedHeight > 0)
        PaintHeaderStyleCell(canvas, TRect(0, 0, FFixedWidth + 1, FFixedHeight + 1), QString(),
                             FHeaderFont, OnDrawHeader);

    // Footer.
    if (FShowFooter) {
        for (int c = 0; c < ColCount(); ++c) {
            const TTableColumn *column = FColumns[std::size_t(c)].get();
            if (!column->Visible())
                continue;
            const int x = ColumnX(c) + FFixedWidth - FHorzOffset;
            PaintHeaderStyleCell(canvas,
                                 TRect(x - 1, FFooterTop, x + column->Width(), FFooterTop + h + 1),
                                 column->Footer, FFooterFont, OnDrawFooter);
        }
        if (FFixedWidth > 0)
            PaintHeaderStyleCell(canvas, TRect(0, FFooterTop, FFixedWidth + 1, FFooterTop + h + 1),
                                 QString(), FFooterFont, OnDrawFooter);
        canvas.Brush = TBrush{FColor, TBrushStyle::Solid};
        canvas.FillRect(TRect(0, FFooterTop + h + 1, cw, ch));
    }
}

TRect TTableGrid::SmallBoxRect() const
{
    if (FCol < 0 || FRow < 0)
        return TRect();
    const TRect r = AreaRect(FSelectArea);
    int cx = r.Right - 1, cy = r.Bottom - 1;
    if (FSmallBoxPos == 1)
        cy = r.Top;
    else if (FSmallBoxPos == 2)
        cx = r.Left;
    return TRect(cx - 4, cy - 4, cx + 4, cy + 4);
}

// ---------------------------------------------------------------------------
// Update bracket and rows

void TTableGrid::BeginUpdate()
{
    EndEdit();
    ++FUpdateCount;
}

void TTableGrid::EndUpdate()
{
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
    for (auto &column : FColumns)
        column->Strings.clear();
    update();
}

int TTableGrid::AddRow()
{
    EndEdit();
    SetRowCount(FRowCount + 1);
    return FRowCount - 1;
}

void TTableGrid::InsertRow(int row)
{
    if (row < 0 || row >= FRowCount)
        return;
    EndEdit();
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
            column->Strings.removeAt(row);
            column->Strings.append(QString());
        }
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
    merged->Color = FColor;
    merged->Font = FFont;
    FMergeds.push_back(std::move(merged));
    if (FUpdateCount == 0) {
        UpdateLayout();
        update();
    }
    return FMergeds.back().get();
}

void TTableGrid::ClearMergeCells()
{
    for (auto &column : FColumns)
        std::fill(column->FObjects.begin(), column->FObjects.end(), nullptr);
    FMergeds.clear();
    update();
}

// ---------------------------------------------------------------------------
// Editing

bool TTableGrid::CanEdit() const
{
    return FEnabled && ColCount() > 0 && FRowCount > 0 && !FReadOnly && FCol >= 0 && FRow >= 0 &&
           !FColumns[std::size_t(FCol)]->ReadOnly;
}

void TTableGrid::StartEdit(bool keepText)
{
    FSavedText = Cells(FCol, FRow);
    FEditing = true;
    if (!keepText)
        AssignCell(FCol, FRow, QString(), false);
    update();
}

void TTableGrid::EndEdit()
{
    if (!FEditing)
        return;
    FEditing = false;
    if (FCol < 0 || FRow < 0 || FCol >= ColCount() || FRow >= FRowCount)
        return;
    const QString before = Cells(FCol, FRow);
    QString text = before;
    QPointer<TTableGrid> self(this);
    if (OnCellAssignment) {
        OnCellAssignment(this, FCol, FRow, text);
        if (!self)
            return;
    }
    if (text != before)
        AssignCell(FCol, FRow, text, false);
    update();
}

void TTableGrid::TypeChar(QChar ch)
{
    if (!CanEdit())
        return;
    if (OnFilterChar) {
        bool allowed = true;
        OnFilterChar(this, FCol, FRow, ch, allowed);
        if (!allowed)
            return;
    }
    if (!FEditing)
        StartEdit(false);
    AssignCell(FCol, FRow, Cells(FCol, FRow) + ch, false);
    update();
}

void TTableGrid::BackSpace()
{
    if (!CanEdit())
        return;
    if (!FEditing) {
        StartEdit(false);
        return;
    }
    QString text = Cells(FCol, FRow);
    text.chop(1);
    AssignCell(FCol, FRow, text, false);
    update();
}

void TTableGrid::DeleteSelection()
{
    if (FEditing || FReadOnly)
        return;
    const TUpdateLock lock(FUpdateCount);
    for (int c = FSelectArea.Left; c <= FSelectArea.Right; ++c)
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom; ++r)
            if (c >= 0 && c < ColCount() && r >= 0 && r < FRowCount)
                AssignCell(c, r, QString());
    update();
}

// ---------------------------------------------------------------------------
// Clipboard

void TTableGrid::CopyToClipboard()
{
    if (FCol < 0 || FRow < 0)
        return;
    QString text;
    const std::vector<int> cols = VisibleColsIn(FSelectArea.Left, FSelectArea.Right);
    for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r) {
        QStringList fields;
        for (int c : cols)
            fields.append(Cells(c, r));
        text += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    QApplication::clipboard()->setText(text);
}

void TTableGrid::CutToClipboard()
{
    if (FReadOnly || FCol < 0 || FRow < 0)
        return;
    CopyToClipboard();
    EndEdit();
    const TUpdateLock lock(FUpdateCount);
    for (int c : VisibleColsIn(FSelectArea.Left, FSelectArea.Right))
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r)
            AssignCell(c, r, QString());
    update();
}

void TTableGrid::PasteFromClipboard()
{
    if (FReadOnly || FCol < 0 || FRow < 0)
        return;
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    EndEdit();
    QStringList lines = text.split(QStringLiteral("\n"));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The last line break ends the last line; it starts none.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    std::vector<QStringList> rows;
    int width = 0;
    for (const QString &line : lines) {
        rows.push_back(line.split(QLatin1Char('\t')));
        width = std::max(width, int(rows.back().size()));
    }
    for (QStringList &fields : rows)
        while (fields.size() < width)
            fields.append(QString());

    const TUpdateLock lock(FUpdateCount);
    const bool single =
        FSelectArea.Left == FSelectArea.Right && FSelectArea.Top == FSelectArea.Bottom;
    if (single) {
        const std::vector<int> cols = VisibleColsIn(FCol, ColCount() - 1);
        for (int i = 0; i < int(rows.size()) && FRow + i < FRowCount; ++i)
            for (int f = 0; f < width && f < int(cols.size()); ++f)
                AssignCell(cols[std::size_t(f)], FRow + i, rows[std::size_t(i)].at(f));
    } else {
        const std::vector<int> cols = VisibleColsIn(FSelectArea.Left, FSelectArea.Right);
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r) {
            const QStringList &fields = rows[std::size_t((r - FSelectArea.Top) % int(rows.size()))];
            for (std::size_t k = 0; k < cols.size(); ++k)
                AssignCell(cols[k], r, fields.at(int(k) % width));
        }
    }
    update();
}

// ---------------------------------------------------------------------------
// Fill handle

void TTableGrid::DoFill()
{
    const TGridRect source = FSmallBoxArea;
    FSmallBoxArea = TGridRect{-1, -1, -1, -1};
    if (FReadOnly || source.Left < 0)
        return;
    const std::vector<int> sourceCols = VisibleColsIn(source.Left, source.Right);
    if (sourceCols.empty())
        return;
    const int sourceWidth = int(sourceCols.size());
    const int sourceHeight = source.Bottom - source.Top + 1;
    const int sourceFirst = VisibleIndex(sourceCols.front());
    const TUpdateLock lock(FUpdateCount);
    for (int c : VisibleColsIn(FSelectArea.Left, FSelectArea.Right))
        for (int r = FSelectArea.Top; r <= FSelectArea.Bottom && r < FRowCount; ++r) {
            const int sc = sourceCols[std::size_t(Mod(VisibleIndex(c) - sourceFirst, sourceWidth))];
            const int sr = source.Top + Mod(r - source.Top, sourceHeight);
            AssignCell(c, r, Cells(sc, sr));
        }
    update();
}

// ---------------------------------------------------------------------------
// Keys

void TTableGrid::EnterStep(bool backwards)
{
    const bool single =
        FSelectArea.Left == FSelectArea.Right && FSelectArea.Top == FSelectArea.Bottom;
    if (single) {
        MoveTo(FCol, std::clamp(FRow + (backwards ? -1 : 1), 0, FRowCount - 1));
        return;
    }
    // Through the area, down each column, then on to the next column.
    EndEdit();
    const TGridRect a = FSelectArea;
    const std::vector<int> inArea = VisibleColsIn(a.Left, a.Right);
    int col = FCol, row = FRow;
    if (!backwards) {
        if (++row > a.Bottom) {
            row = a.Top;
            col = NextVisibleCol(col, 1);
            if (col == FCol || col > a.Right)
                col = inArea.empty() ? FCol : inArea.front();
        }
    } else {
        if (--row < a.Top) {
            row = a.Bottom;
            col = NextVisibleCol(col, -1);
            if (col == FCol || col < a.Left)
                col = inArea.empty() ? FCol : inArea.back();
        }
    }
    FCol = FCol2 = col;
    FRow = FRow2 = row;
    EnsureVisible(col, row);
    update();
    ColRowChanged();
}

void TTableGrid::KeyDown(QKeyEvent *event)
{
    if (!FEnabled) {
        event->ignore();
        return;
    }
    QPointer<TTableGrid> self(this);
    const bool ready = ColCount() > 0 && FRowCount > 0 && FCol >= 0 && FRow >= 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // Keys of the table's own; every other key may bring a character.
    bool navigation = true;
    if (ready) {
        const int last = FRowCount - 1;
        const int key = event->key();
        if (ctrl && key == Qt::Key_C)
            CopyToClipboard();
        else if (ctrl && key == Qt::Key_X)
            CutToClipboard();
        else if (ctrl && key == Qt::Key_V)
            PasteFromClipboard();
        else
            switch (key) {
            case Qt::Key_Left:
            case Qt::Key_Right: {
                const int step = key == Qt::Key_Left ? -1 : 1;
                if (shift)
                    MoveCorner(NextVisibleCol(FCol2, step), FRow2);
                else
                    MoveTo(NextVisibleCol(FCol, step), FRow);
                break;
            }
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const int step = key == Qt::Key_Up ? -1 : 1;
                if (shift)
                    MoveCorner(FCol2, std::clamp(FRow2 + step, 0, last));
                else
                    MoveTo(FCol, std::clamp(FRow + step, 0, last));
                break;
            }
            case Qt::Key_Home:
                MoveTo(FirstVisibleCol(), ctrl ? 0 : FRow);
                break;
            case Qt::Key_End:
                MoveTo(LastVisibleCol(), ctrl ? last : FRow);
                break;
            case Qt::Key_PageUp:
                MoveTo(FCol, 0);
                break;
            case Qt::Key_PageDown:
                MoveTo(FCol, last);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                EnterStep(shift);
                break;
            case Qt::Key_Delete:
                DeleteSelection();
                break;
            default:
                navigation = false;
                break;
            }
        if (!self)
            return;
    }
    if (OnKeyDown) {
        int key = KeyCodeOf(event);
        OnKeyDown(this, key, ShiftStateOf(mods));
        if (!self || key == 0)
            return;
    }
    event->accept();
    if (navigation || !ready)
        return;

    // The character of the key, after the ordinary key-press handler.
    QChar ch;
    if (!event->text().isEmpty())
        ch = event->text().at(0);
    else if (event->key() == Qt::Key_Backspace)
        ch = QChar(8);
    else if (event->key() == Qt::Key_Escape)
        ch = QChar(27);
    if (ch.isNull())
        return;
    if (OnKeyPress) {
        OnKeyPress(this, ch);
        if (!self || ch.isNull())
            return;
    }
    const char16_t code = ch.unicode();
    if (code == 8) {
        BackSpace();
    } else if (code == 27) {
        if (FEditing) {
            FEditing = false;
            AssignCell(FCol, FRow, FSavedText, false);
            update();
        }
    } else if (code >= 32 && code <= 255 && !ctrl) {
        TypeChar(ch);
    }
}

void TTableGrid::keyReleaseEvent(QKeyEvent *event)
{
    if (FEnabled && OnKeyUp) {
        int key = KeyCodeOf(event);
        OnKeyUp(this, key, ShiftStateOf(event->modifiers()));
    }
    event->accept();
}

bool TTableGrid::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

bool TTableGrid::event(QEvent *event)
{
    // The arrows and Enter belong to the table, not to the dialog.
    if (event->type() == QEvent::ShortcutOverride && FEnabled) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void TTableGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TTableGrid::focusOutEvent(QFocusEvent *event)
{
    Guarded([this] { EndEdit(); });
    QWidget::focusOutEvent(event);
    update();
}

// ---------------------------------------------------------------------------
// Mouse

int TTableGrid::ColumnAtX(int x) const
{
    int left = FFixedWidth - FHorzOffset;
    for (int c = 0; c < ColCount(); ++c) {
        const TTableColumn *column = FColumns[std::size_t(c)].get();
        if (!column->Visible())
            continue;
        if (x >= left && x < left + column->Width())
            return c;
        left += column->Width();
    }
    return -1;
}

int TTableGrid::ColumnBorderAt(int x) const
{
    if (FAutoColWidth)
        return -1;
    int right = FFixedWidth - FHorzOffset;
    for (int c = 0; c < ColCount(); ++c) {
        const TTableColumn *column = FColumns[std::size_t(c)].get();
        if (!column->Visible())
            continue;
        right += column->Width();
        if (std::abs(x - right) <= 2)
            return c;
    }
    return -1;
}

QPoint TTableGrid::CellAt(int x, int y, bool clamp) const
{
    int col = ColumnAtX(x);
    int row = (y - FFixedHeight + FVertOffset) / FDefRowHeight;
    if (y - FFixedHeight + FVertOffset < 0)
        row = -1;
    if (clamp) {
        if (col < 0)
            col = x < FFixedWidth ? FirstVisibleCol() : LastVisibleCol();
        row = std::clamp(row, 0, std::max(0, FRowCount - 1));
    }
    return QPoint(col, row);
}

TGridHittest TTableGrid::GetHitTestInfo(int x, int y) const
{
    if (ColCount() == 0 || FRowCount == 0)
        return gtNone;
    const int border = y >= 0 && y < FAllHeight ? ColumnBorderAt(x) : -1;
    if (FEnabled && FCol >= 0 && SmallBoxRect().Contains(x, y))
        return gtSmallBox;
    if (border >= 0 && FColumns[std::size_t(border)]->CanResize)
        return gtColSizing;
    const int bodyRight = FFixedWidth + FBodyWidth - FHorzOffset;
    const int bodyBottom = FFixedHeight + FBodyHeight - FVertOffset;
    if (x < FFixedWidth && y < FFixedHeight && x >= 0 && y >= 0)
        return gtLeftTop;
    if (x >= 0 && x < FFixedWidth && y >= FFixedHeight && y < bodyBottom)
        return gtLeft;
    if (y >= 0 && y < FFixedHeight && x >= FFixedWidth && x < bodyRight)
        return gtTop;
    if (x >= FFixedWidth && x < bodyRight && y >= FFixedHeight && y < bodyBottom &&
        (!FShowFooter || y < FFooterTop))
        return gtCell;
    return gtNone;
}

// The entries from the event loop: a handler's exception (a cell index
// out of bound after a handler shrank the table) is reported, never let
// through the event loop.
template <class F> void TTableGrid::Guarded(F &&action)
{
    try {
        action();
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
    }
}

void TTableGrid::keyPressEvent(QKeyEvent *event)
{
    Guarded([&] { KeyDown(event); });
}

void TTableGrid::mousePressEvent(QMouseEvent *event)
{
    Guarded([&] { DoMouseDown(event); });
}

void TTableGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    Guarded([&] {
        DoMouseDown(event);
        if (OnDblClick)
            OnDblClick(this);
    });
}

void TTableGrid::mouseMoveEvent(QMouseEvent *event)
{
    Guarded([&] { MouseMove(event); });
}

void TTableGrid::mouseReleaseEvent(QMouseEvent *event)
{
    Guarded([&] { MouseUp(event); });
}

void TTableGrid::DoMouseDown(QMouseEvent *event)
{
    QPointer<TTableGrid> self(this);
    const QPoint p = ClientPoint(event->position());
    const TMouseButton button = MouseButtonOf(event);
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    if (FEnabled && ColCount() > 0 && FRowCount > 0 && event->button() == Qt::LeftButton) {
        FHit = GetHitTestInfo(p.x(), p.y());
        SetCursorFor(FHit);
        FPressHit = FHit;
        FMouseDown = true;
        const QPoint cell = CellAt(p.x(), p.y(), true);
        if (cell.x() != FCol || cell.y() != FRow)
            EndEdit();
        switch (FHit) {
        case gtCell:
            if (cell.x() == FCol && cell.y() == FRow) {
                EnsureVisible(FCol, FRow);
                if (CanEdit() && !FEditing)
                    StartEdit(true);
            } else {
                MoveTo(cell.x(), cell.y());
            }
            break;
        case gtSmallBox:
            FSmallBoxArea = FSelectArea;
            FFilling = true;
            break;
        case gtLeft:
            FCol = FCol2 = FirstVisibleCol();
            FRow = FRow2 = cell.y();
            FSelectArea = TGridRect{0, cell.y(), ColCount() - 1, cell.y()};
            FCol2 = LastVisibleCol();
            FSmallBoxPos = 2;
            FLastHover = cell.y();
            update();
            ColRowChanged();
            if (self && OnGutterClick)
                OnGutterClick(this, cell.y(), button, shift);
            break;
        case gtTop:
            FCol = FCol2 = cell.x();
            FRow = 0;
            FRow2 = FRowCount - 1;
            FSelectArea = TGridRect{cell.x(), 0, cell.x(), FRowCount - 1};
            FSmallBoxPos = 1;
            FLastHover = cell.x();
            update();
            ColRowChanged();
            if (self && OnHeaderClick)
                OnHeaderClick(this, cell.x(), button, shift);
            break;
        case gtLeftTop:
            EndEdit();
            FCol = FRow = 0;
            FCol2 = ColCount() - 1;
            FRow2 = FRowCount - 1;
            FSelectArea = TGridRect{0, 0, ColCount() - 1, FRowCount - 1};
            FSmallBoxPos = 0;
            update();
            break;
        case gtColSizing:
            FSizingCol = ColumnBorderAt(p.x());
            break;
        case gtNone:
            break;
        }
        if (!self)
            return;
        setFocus(Qt::MouseFocusReason);
    }
    if (OnMouseDown)
        OnMouseDown(this, button, shift, p.x(), p.y());
}

void TTableGrid::MouseMove(QMouseEvent *event)
{
    const QPoint p = ClientPoint(event->position());
    if (!FEnabled) {
        setCursor(Qt::ArrowCursor);
    } else if (!FMouseDown) {
        FHit = GetHitTestInfo(p.x(), p.y());
        SetCursorFor(FHit);
    } else if (event->buttons() & Qt::LeftButton) {
        const QPoint cell = CellAt(p.x(), p.y(), true);
        switch (FPressHit) {
        case gtCell:
            if (cell.x() >= 0 && (cell.x() != FCol2 || cell.y() != FRow2))
                MoveCorner(cell.x(), cell.y());
            break;
        case gtSmallBox:
            if (cell.x() >= 0 && FSmallBoxArea.Left >= 0) {
                const TGridRect a = FSmallBoxArea;
                FSelectArea = TGridRect{std::min(a.Left, cell.x()), std::min(a.Top, cell.y()),
                                        std::max(a.Right, cell.x()), std::max(a.Bottom, cell.y())};
                update();
            }
            break;
        case gtLeft:
            if (cell.y() != FLastHover) {
                FLastHover = cell.y();
                FRow2 = cell.y();
                FSelectArea =
                    TGridRect{0, std::min(FRow, FRow2), ColCount() - 1, std::max(FRow, FRow2)};
                EnsureVisible(FCol, FRow2);
                update();
            }
            break;
        case gtTop:
            if (cell.x() >= 0 && cell.x() != FLastHover) {
                FLastHover = cell.x();
                FCol2 = cell.x();
                FSelectArea =
                    TGridRect{std::min(FCol, FCol2), 0, std::max(FCol, FCol2), FRowCount - 1};
                EnsureVisible(FCol2, FRow);
                update();
            }
            break;
        case gtColSizing:
            if (FSizingCol >= 0) {
                TTableColumn *column = FColumns[std::size_t(FSizingCol)].get();
                const int left = ColumnX(FSizingCol) - 1 + FFixedWidth - FHorzOffset;
                const int newWidth = std::max(5, p.x() - left);
                const int next = NextVisibleCol(FSizingCol, 1);
                if (FFitToWidth && next != FSizingCol) {
                    TTableColumn *neighbour = FColumns[std::size_t(next)].get();
                    const int total = column->FWidth + neighbour->FWidth;
                    if (total > 10) {
                        const int w = std::clamp(newWidth, 5, total - 5);
                        column->FWidth = w;
                        neighbour->FWidth = total - w;
                    }
                } else {
                    column->FWidth = newWidth;
                }
                UpdateLayout();
                update();
            }
            break;
        default:
            break;
        }
    }
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TTableGrid::MouseUp(QMouseEvent *event)
{
    QPointer<TTableGrid> self(this);
    const QPoint p = ClientPoint(event->position());
    if (FMouseDown && event->button() == Qt::LeftButton) {
        FMouseDown = false;
        if (FFilling) {
            FFilling = false;
            DoFill();
            if (!self)
                return;
        }
        FSizingCol = -1;
        FLastHover = -1;
        FPressHit = gtNone;
        if (FEnabled) {
            FHit = GetHitTestInfo(p.x(), p.y());
            SetCursorFor(FHit);
        }
    }
    if (OnMouseUp)
        OnMouseUp(this, MouseButtonOf(event), ShiftStateOf(event->modifiers()), p.x(), p.y());
    if (self && OnClick && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        OnClick(this);
}
