// The protocol table of the factory acceptance-test forms.
//
// Columns own their cell texts (Strings, index = row) and their border
// format per row (Format: "=" full box, "-" line on top, "_" line below,
// anything else only the vertical lines). Column titles build a header of
// HeaderLine levels: a backslash splits a title into levels, equal
// neighbouring texts merge into one header cell, and ";" breaks a header
// text into lines. Cells may be merged into one box with its own caption.
//
// The program writes cells through SetCells (no read-only check, no
// events); the user's writes (typing, Delete, cut, paste, fill) go through
// AssignCell with OnCellChanging, OnCellChange and OnCellAssignment. An
// in-place edit starts by typing or by pressing the current cell again and
// ends on navigation, another cell, focus loss or any structural change,
// firing OnCellAssignment once.
//
// There is never a vertical scroll bar: rows scroll by keys, the mouse
// wheel and EnsureVisible. A disabled table (SetEnabled(false)) displays
// only: no selection, no input of its own, texts in GridColor.

#pragma once

#include "Canvas.h"
#include "ControlEvents.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QScrollBar;

enum THorzAlign { haLeft, haCenter, haRight };
enum TVertAlign { vaTop, vaCenter, vaBottom };
enum TGutterKind { gkNone, gkBlank, gkPointer, gkNumber, gkString };
enum TSetFormat { sfGridAll, sfClearAll };
enum TGridHittest { gtNone, gtLeftTop, gtLeft, gtTop, gtCell, gtColSizing, gtSmallBox };
enum TTableBorderStyle { bsNone, bsSingle };

// A rectangle of column and row indices, both ends included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(int col, int row) const
    {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
    bool operator==(const TGridRect &) const = default;
};

class TTableGrid;

class TTableColumn
{
public:
    explicit TTableColumn(TTableGrid *grid);

    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &title);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    TTableGrid *Grid() const { return FGrid; }
    // The title, or "Column " and the index.
    QString DisplayName() const;

    QString Footer;
    TFont Font;
    TColor Color;
    THorzAlign HorzAlign = haLeft;
    TVertAlign VertAlign = vaCenter;
    int Tag = 0;
    QString Hint;
    QStringList Strings;
    QStringList Format;
    bool CanResize = false;
    bool ReadOnly = false;

private:
    friend class TTableGrid;
    TTableGrid *FGrid;
    QString FTitle;
    int FWidth;
    bool FVisible = true;
    // The per-cell object slots (merged-cell marks among them).
    std::vector<void *> FObjects;
};

struct TMergeCell {
    QString Caption;
    TGridRect Rc;
    TColor Color = 0xFFFFFF;
    TFont Font;
    THorzAlign HorzAlign = haCenter;
    TVertAlign VertAlign = vaCenter;
};

struct THeaderInfo {
    TGridRect Rc; // columns, and header levels as rows
    QString Str;
};

using TTableDrawCellEvent = std::function<void(QObject *sender, TCanvas &canvas, int col, int row,
                                               const TRect &rect, bool &handled)>;
using TTableDrawTextEvent = std::function<void(QObject *sender, TCanvas &canvas, const TRect &rect,
                                               const QString &text, bool &handled)>;
using TFilterCharEvent =
    std::function<void(QObject *sender, int col, int row, QChar chr, bool &allowed)>;
using THeaderClickEvent =
    std::function<void(QObject *sender, int col, TMouseButton button, TShiftState shift)>;
using TGutterClickEvent =
    std::function<void(QObject *sender, int row, TMouseButton button, TShiftState shift)>;
using TCellTextEvent = std::function<void(QObject *sender, int col, int row, QString &text)>;
using TCellChangingEvent = std::function<void(QObject *sender, int col, int row, bool &canChange)>;
using TColRowChangedEvent = std::function<void(QObject *sender, int col, int row)>;
using TKeyPressEvent = std::function<void(QObject *sender, QChar &key)>;

class TTableGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TTableGrid(QWidget *parent = nullptr);
    ~TTableGrid() override;

    // Structure.
    int ColCount() const { return int(FColumns.size()); }
    void SetColCount(int count);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int count);
    TTableColumn *Columns(int index) const;
    int DefRowHeight() const { return FDefRowHeight; }
    void SetDefRowHeight(int height);
    int DefColWidth() const { return FDefColWidth; }
    void SetDefColWidth(int width);
    int HeaderLine() const { return FHeaderLine; }
    void SetHeaderLine(int levels);

    // Look.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor AlternateColor() const { return FAlternateColor; }
    void SetAlternateColor(TColor color);
    TColor GridColor() const { return FGridColor; }
    void SetGridColor(TColor color);
    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool show);
    TColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(TColor color);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor color);
    const TFont &Font() const { return FFont; }
    // Also the font of every column.
    void SetFont(const TFont &font);
    const TFont &HeaderFont() const { return FHeaderFont; }
    void SetHeaderFont(const TFont &font);
    const TFont &FooterFont() const { return FFooterFont; }
    void SetFooterFont(const TFont &font);
    const TFont &GutterFont() const { return FGutterFont; }
    void SetGutterFont(const TFont &font);
    // Every column's border format for every row: "=" or " ".
    void SetFormat(TSetFormat format);
    bool FitToWidth() const { return FFitToWidth; }
    void SetFitToWidth(bool on);
    bool AutoColWidth() const { return FAutoColWidth; }
    void SetAutoColWidth(bool on);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on) { FReadOnly = on; }
    TGutterKind GutterKind() const { return FGutterKind; }
    void SetGutterKind(TGutterKind kind);
    int GutterWidth() const { return FGutterWidth; }
    void SetGutterWidth(int width);
    const QStringList &GutterStrings() const { return FGutterStrings; }
    void SetGutterStrings(const QStringList &strings);
    bool ShowFooter() const { return FShowFooter; }
    void SetShowFooter(bool show);
    TTableBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TTableBorderStyle style);
    void SetBounds(int left, int top, int width, int height)
    {
        setGeometry(left, top, width, height);
    }

    // Cells. Reading or writing outside the table raises
    // "Cell Index out of bound.".
    QString Cells(int col, int row) const;
    // The program's write: no read-only check, no events.
    void SetCells(int col, int row, const QString &text);
    // The text as a number ('.' or ',' as separator, blanks around
    // allowed); 0 when it is none.
    double Values(int col, int row) const;
    bool IsNumber(int col, int row) const;
    void *Objects(int col, int row) const;
    void SetObjects(int col, int row, void *object);
    int ColWidths(int index) const;
    // Ignored while AutoColWidth is on.
    void SetColWidths(int index, int width);
    QString ActiveCell() const { return Cells(FCol, FRow); }
    void SetActiveCell(const QString &text) { SetCells(FCol, FRow, text); }

    // The current cell and the selection.
    int Col() const { return FCol; }
    void SetCol(int col);
    int Row() const { return FRow; }
    void SetRow(int row);
    const TGridRect &SelectArea() const { return FSelectArea; }
    void SetSelectArea(const TGridRect &area);

    // Scrolling, in pixels.
    int HorzOffset() const { return FHorzOffset; }
    void SetHorzOffset(int offset);
    int VertOffset() const { return FVertOffset; }
    void SetVertOffset(int offset);
    void EnsureVisible(int col, int row);

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    void Clear();
    int AddRow();
    void InsertRow(int row);
    void DeleteRow(int row);
    TMergeCell *MergeCells(int x1, int y1, int x2, int y2, const QString &caption);
    void ClearMergeCells();
    int MergeCount() const { return int(FMergeds.size()); }
    const TMergeCell *Mergeds(int i) const { return FMergeds[std::size_t(i)].get(); }

    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    TGridHittest GetHitTestInfo(int x, int y) const;
    int HeaderCellsCount() const { return int(FHeaderCells.size()); }
    const THeaderInfo &HeaderCells(int i) const { return FHeaderCells[std::size_t(i)]; }

    // Ends an in-place edit: OnCellAssignment, then the handler's text
    // through the user path.
    void EndEdit();
    bool IsEditing() const { return FEditing; }
    // The user path of a cell write.
    void AssignCell(int col, int row, const QString &text, bool withAssignment = true);
    void UpdateLayout();
    void BuildHeader();

    // The pixel rectangle of a body cell in widget coordinates.
    TRect CellRectOf(int col, int row) const;
    // The client area without border and scroll bar.
    int ClientWidth() const;
    int ClientHeight() const;
    bool HorzScrollBarVisible() const;
    // The five cursors of the table: CR_PLUS, CR_CROSS, CR_RIGHT, CR_DOWN,
    // CR_LEFTTOP (ids 101..105).
    static QImage CursorImage(int id);

    int Tag = 0;
    TTableDrawCellEvent OnDrawCell;
    TTableDrawTextEvent OnDrawHeader;
    TTableDrawTextEvent OnDrawGutter;
    TTableDrawTextEvent OnDrawFooter;
    TFilterCharEvent OnFilterChar;
    THeaderClickEvent OnHeaderClick;
    TGutterClickEvent OnGutterClick;
    TCellTextEvent OnCellChange;
    TCellChangingEvent OnCellChanging;
    TColRowChangedEvent OnColRowChanged;
    TCellTextEvent OnCellAssignment;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;

private:
    friend class TTableColumn;
    void CheckCell(int col, int row) const;
    void PadColumn(TTableColumn *column, int row);
    // x(c): one plus the widths of the visible columns before c.
    int ColumnX(int col) const;
    int VisibleIndex(int col) const;
    int FirstVisibleCol() const;
    int LastVisibleCol() const;
    int NextVisibleCol(int col, int step) const;
    std::vector<int> VisibleColsIn(int left, int right) const;
    TRect AreaRect(const TGridRect &area) const;
    QPoint CellAt(int x, int y, bool clamp) const;
    int ColumnAtX(int x) const;
    int ColumnBorderAt(int x) const;
    TRect SmallBoxRect() const;
    bool CanEdit() const;
    void StartEdit(bool keepText);
    void TypeChar(QChar ch);
    void BackSpace();
    void MoveTo(int col, int row);
    void MoveCorner(int col, int row);
    void EnterStep(bool backwards);
    void DeleteSelection();
    void DoFill();
    void ColRowChanged();
    void ApplyMergeds();
    void StructureChanged();
    void UpdateScrollBar();
    void ScrollBarMoved(int value);
    int HorzMax() const { return FHorzMax; }
    void PaintHeaderStyleCell(TCanvas &canvas, const TRect &r, const QString &text,
                              const TFont &font, const TTableDrawTextEvent &event);
    void PaintCell(TCanvas &canvas, int col, int row);
    void PaintGutterPointer(TCanvas &canvas, const TRect &r);
    void SetCursorFor(TGridHittest hit);
    QPoint ClientPoint(const QPointF &widgetPoint) const;
    void DoMouseDown(QMouseEvent *event);
    void KeyDown(QKeyEvent *event);
    void MouseMove(QMouseEvent *event);
    void MouseUp(QMouseEvent *event);
    template <class F> void Guarded(F &&action);
    template <class T> void SetPainted(T &field, const T &value);
    template <class T> void SetLaidOut(T &field, const T &value);
    void FitToNewSize();

    std::vector<std::unique_ptr<TTableColumn>> FColumns;
    std::vector<std::unique_ptr<TMergeCell>> FMergeds;
    std::vector<THeaderInfo> FHeaderCells;
    int FRowCount = 5;
    int FDefRowHeight = 18;
    int FDefColWidth = 80;
    int FHeaderLine = 1;
    bool FEnabled = true;
    TColor FColor;
    TColor FAlternateColor;
    TColor FGridColor = 0;
    bool FShowGrid = true;
    TColor FHeaderColor;
    TColor FSelectionColor = 0xCAFFFF;
    TFont FFont, FHeaderFont, FFooterFont, FGutterFont;
    TSetFormat FSetFormat = sfClearAll;
    bool FFitToWidth = false;
    bool FAutoColWidth = false;
    bool FReadOnly = false;
    TGutterKind FGutterKind = gkNone;
    int FGutterWidth = 20;
    QStringList FGutterStrings;
    bool FShowFooter = false;
    TTableBorderStyle FBorderStyle = bsSingle;

    // Layout.
    int FFixedWidth = 0, FFixedHeight = 0, FBodyWidth = 0, FBodyHeight = 0;
    int FAllWidth = 0, FAllHeight = 0, FFooterTop = 0;
    TRect FCellBox;
    int FHorzMax = 0, FVertMax = 0;
    int FHorzOffset = 0, FVertOffset = 0;
    int FNoShrinkColumn = -1;
    QScrollBar *FHorzBar = nullptr;
    bool FSettingBar = false;

    // Current cell, selection, fill.
    int FCol = 0, FRow = 0, FCol2 = 0, FRow2 = 0;
    TGridRect FSelectArea;
    int FSmallBoxPos = 0;
    TGridRect FSmallBoxArea{-1, -1, -1, -1};
    bool FFilling = false;
    TGridHittest FHit = gtNone;
    TGridHittest FPressHit = gtNone;
    bool FMouseDown = false;
    int FSizingCol = -1;
    int FLastHover = -1;

    // Editing.
    int FUpdateCount = 0;
    bool FEditing = false;
    QString FSavedText;
};
