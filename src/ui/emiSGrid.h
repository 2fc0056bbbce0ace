// The list grid of the pick lists and list pages.
//
// A string grid with the behaviour those pages are written against: a top
// row and a count of fully visible rows (no scroll bars of its own; pages
// draw their own thumb), fixed rows and columns, per-row heights,
// owner-drawn cells, a highlighted current row that repaints whole rows
// when it moves, title lists, check-box cells and merged header cells.
// A double click arrives as OnDblClick first and then as a mouse-down
// whose shift state carries ssDouble.

#pragma once

#include "Canvas.h"
#include "ControlEvents.h"

#include <QStringList>
#include <QVector>
#include <QWidget>

enum class TCellAlignment {
    caTopLeft,
    caTopCenter,
    caTopRight,
    caMiddleLeft,
    caCenter,
    caMiddleRight,
    caBottomLeft,
    caBottomCenter,
    caBottomRight
};
enum class TFixedColStyle { fcsNone, fcsPointer, fcsNumeric, fcsMerge };

enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

using TDrawCellEvent =
    std::function<void(QObject *sender, int col, int row, const TRect &rect, TGridDrawState state)>;
using TColorEvent =
    std::function<void(QObject *sender, int row, int col, TGridDrawState state,
                       TCellAlignment &alignment, TColor &cellColor, TColor &textColor)>;
using TSelectCellEvent = std::function<void(QObject *sender, int col, int row, bool &canSelect)>;

class TEmiStringGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TEmiStringGrid(QWidget *parent = nullptr);

    int ColCount() const { return FColCount; }
    void SetColCount(int count);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int count);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int count);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int count);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    // Also gives every row this height.
    void SetDefaultRowHeight(int height);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int width);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int width);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool on);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor color);
    const TFont &Font() const { return FFont; }
    void SetFont(const TFont &font);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool on);
    bool Ctl3D() const { return FCtl3D; }
    void SetBounds(int left, int top, int width, int height)
    {
        setGeometry(left, top, width, height);
    }

    // The first non-fixed row shown; kept between FixedRows and the last
    // row that still fills the grid.
    int TopRow() const { return FTopRow; }
    void SetTopRow(int row);
    int LeftCol() const { return FLeftCol; }
    // Non-fixed rows that fit wholly from TopRow on (at least 1 while there
    // are any).
    int VisibleRowCount() const;
    int VisibleColCount() const;

    int Row() const { return FRow; }
    int Col() const { return FCol; }
    // Moves the current cell (asking SelectCell) and scrolls it into view.
    void SetRow(int row);
    void SetCol(int col);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString &text);

    // The cell's rectangle in the grid, empty when it is not shown.
    TRect CellRect(int col, int row) const;
    // The cell under a point; false outside every cell.
    bool MouseToCell(int x, int y, int &col, int &row) const;
    // The canvas while the grid paints (for OnDrawCell handlers); else null.
    TCanvas *Canvas() const { return FCanvas; }

    const QStringList &RowTitles() const { return FRowTitles; }
    void SetRowTitles(const QStringList &titles);
    const QStringList &ColTitles() const { return FColTitles; }
    void SetColTitles(const QStringList &titles);
    TCellAlignment DefaultCellsAlignment() const { return FDefaultCellsAlignment; }
    void SetDefaultCellsAlignment(TCellAlignment alignment);
    bool DefaultMultiLineCells() const { return FDefaultMultiLineCells; }
    void SetDefaultMultiLineCells(bool on);
    TColor CellsColor() const { return FCellsColor; }
    void SetCellsColor(TColor color);
    TFixedColStyle FixedColStyle() const { return FFixedColStyle; }
    void SetFixedColStyle(TFixedColStyle style);
    bool CompositeHeader() const { return FCompositeHeader; }
    void SetCompositeHeader(bool on);

    // Fills the titles when the grid has a row and a column; the step after
    // a page has set the grid up.
    void Loaded();
    void FillTitles();

    int Tag = 0;
    TColorEvent OnGetCellColor;
    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;

protected:
    virtual void DrawCell(int col, int row, const TRect &rect, TGridDrawState state);
    // Repaints the rows concerned, then asks OnSelectCell.
    virtual bool SelectCell(int col, int row);
    void DrawCellText(int col, int row, const TRect &rect, TCellAlignment alignment,
                      bool multiLine);
    void DrawRaisedFrame(const TRect &rect);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void MouseDown(QMouseEvent *event, TShiftState extra);
    void MoveCurrent(int col, int row);
    void InvalidateRow(int row);
    void ScrollIntoView();
    int MaxTopRow() const;
    void Resized();
    int RowTop(int row) const;
    int ColLeft(int col) const;
    void AppendToRow(int row, const QString &title);
    void AppendToCol(int col, const QString &title);
    void DrawCheckBox(const TRect &rect, bool checked);
    void DrawPointer(const TRect &rect);

    int FColCount = 5;
    int FRowCount = 5;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultRowHeight = 24;
    int FDefaultColWidth = 64;
    QVector<int> FRowHeights;
    QVector<int> FColWidths;
    int FGridLineWidth = 1;
    bool FDefaultDrawing = true;
    TColor FColor = SystemColor(5);
    TColor FFixedColor = SystemColor(15);
    TFont FFont;
    bool FRowSelect = false;
    bool FCtl3D = true;
    int FTopRow = 1;
    int FLeftCol = 1;
    int FRow = 1;
    int FCol = 1;
    QVector<QVector<QString>> FCells; // [col][row]
    TCanvas *FCanvas = nullptr;

    QStringList FRowTitles;
    QStringList FColTitles;
    TCellAlignment FDefaultCellsAlignment = TCellAlignment::caTopLeft;
    bool FDefaultMultiLineCells = false;
    TColor FCellsColor = 0xFFFFFF;
    TFixedColStyle FFixedColStyle = TFixedColStyle::fcsNone;
    bool FCompositeHeader = false;
};
