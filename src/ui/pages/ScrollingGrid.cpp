/*
 * Builds a list grid with its own track and thumb on a page and turns mouse movement into
 * scrolling. The grid's handlers feed GridDown, GridMove and GridUp, the thumb's feed ThumbDown,
 * ThumbMove and ThumbUp, and each set works from its own flag and last y. When the grid scrolls,
 * OnTopLeftChanged calls Place to bring the bar in line again. The constructor sets no geometry
 * for the bar, so Place must run once before it is right.
 */
#include "ScrollingGrid.h"

#include "DialogStyle.h"
#include "LbButton.h"
#include "MarkerPageSupport.h"
#include "PageSupport.h"
#include "Panel.h"
#include "emiSGrid.h"

TScrollingGrid::TScrollingGrid(QWidget *page, int columns, int fixedRows, bool rowSelect)
{
    Grid = new TEmiStringGrid(page);
    Grid->setObjectName(QStringLiteral("sgList"));
    Grid->SetColCount(columns);
    Grid->SetRowCount(fixedRows + 1);
    Grid->SetFixedCols(0);
    Grid->SetFixedRows(fixedRows);
    Grid->SetRowSelect(rowSelect);
    Grid->SetDefaultDrawing(false);
    Grid->SetGridLineWidth(0);
    TEmiStringGrid *grid = Grid;
    Grid->OnDrawCell = [grid](QObject *, int col, int row, const TRect &rect,
                              TGridDrawState state) { DrawGridCell(grid, col, row, state, rect); };
    // These handlers capture this, so the object must stay alive and at the same address while the
    // grid and thumb can raise events.
    Grid->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int y) { GridDown(y); };
    Grid->OnMouseMove = [this](QObject *, TShiftState, int, int y) { GridMove(y); };
    Grid->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) { GridUp(); };
    Grid->OnTopLeftChanged = [this](void *) {
        // During a thumb drag the bar is left to the drag itself, as Place would set the thumb
        // from the grid's scroll position.
        if (!FThumbDragging)
            Place();
    };
    Track = new TShape(page);
    Track->setObjectName(QStringLiteral("VScrollBar"));
    Thumb = MakePageButton(page, QStringLiteral("VScrollShape"), QString(), {});
    Thumb->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int y) { ThumbDown(y); };
    Thumb->OnMouseMove = [this](QObject *, TShiftState, int, int y) { ThumbMove(y); };
    Thumb->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) { ThumbUp(); };
}

void TScrollingGrid::Place()
{
    const TRect track = GridScrollTrackRect(Grid);
    const TRect thumb = GridScrollThumbRect(Grid);
    Track->setGeometry(track.ToQRect());
    Thumb->setGeometry(thumb.ToQRect());
    Track->setVisible(track.Width() > 0);
    Thumb->setVisible(thumb.Width() > 0);
}

void TScrollingGrid::GridDown(int y)
{
    // The flag swallows one press only; the next one drags again.
    if (FSkipDrag) {
        FSkipDrag = false;
        return;
    }
    FLastY = y;
    FGridDragging = true;
}

void TScrollingGrid::GridMove(int y)
{
    if (FGridDragging)
        DragGridRows(Grid, y, FLastY);
}

void TScrollingGrid::ThumbDown(int y)
{
    FThumbY = y;
    FThumbDragging = true;
}

void TScrollingGrid::ThumbMove(int y)
{
    if (FThumbDragging)
        DragGridScrollThumb(Grid, Thumb, y, FThumbY);
}
