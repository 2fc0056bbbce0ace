// The shared look of the dialogs and of their list grids, and the layout
// helpers that place the program's own controls on the page grid (the
// rectangles themselves come from PageLayout.h).
//
// Colours come in pairs: one for the light scheme (InverseColor on) and one
// for the dark scheme; the dialogs do not follow the look settings'
// colours, only their scheme switch and button font.

#pragma once

#include "Canvas.h"
#include "emiSGrid.h"

class QObject;
class QWidget;
class TPanel;

// Caption panel above value panel, each half of the rectangle's height;
// the value text is left-aligned.
void LayoutLabelValuePanels(TPanel *caption, TPanel *value, const TRect &rect);

// A grid's rectangle in the page, starting at row counter row, rows button
// heights tall; gives the grid's rows the button height and leaves room for
// the scroll bar when not all rows fit. The counter is set to 1 so that the
// rows below the grid count again from 1 (with CellRectOffset).
TRect GridRect(TEmiStringGrid *grid, int &row, int rows, int width);
// True when the grid cannot show all its rows at once.
bool GridMustScroll(const TEmiStringGrid *grid);
// The scroll track and thumb right of a grid that must scroll; all 0 for
// any other control.
TRect GridScrollTrackRect(const QWidget *control);
TRect GridScrollThumbRect(const QWidget *control);

// A scroll thumb dragged with the pointer at y (within the thumb): its top
// follows the pointer inside the grid's track, and the grid's top row
// follows the thumb. lastY is the drag's last thumb top (the pointer's y
// within the thumb when the drag starts).
void DragGridScrollThumb(TEmiStringGrid *grid, QWidget *thumb, int y, int &lastY);
// A drag in a list grid with the pointer at y: one row up or down for every
// 10 pixels the pointer moved from lastY, which follows each step.
void DragGridRows(TEmiStringGrid *grid, int y, int &lastY);

// Paints one cell of a list grid; called from the grid's OnDrawCell.
void DrawGridCell(TEmiStringGrid *grid, int col, int row, TGridDrawState state, const TRect &rect);

// Styles a dialog window and its controls (region, translucency while
// dragged, colours by Tag and kind, the button font); other objects are
// left alone. Called at every paint of a dialog; the frame is drawn only
// from inside its paint.
void StyleDialogForm(QObject *sender, bool alphaBlend);
