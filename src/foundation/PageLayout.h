// The grid every page, pick list and dialog is laid out on, and the
// owner-drawn buttons of the main window's button panels.
//
// Pages are n equal columns with a gap G before each column and after the
// last, and rows of the button height H with G before each row; rows and
// columns count from 1. G and H come from the look settings at each call,
// so a new font size shows at the next layout. Integer divisions truncate.

#pragma once

#include "Canvas.h"

#include <QImage>
#include <QString>

// The cell in row r and column c of n columns over width pixels; with a
// mark size m of 2 or more, the m x m square at the cell's right end,
// inset by (H - m) / 2 from its right and top edges.
TRect CellRect(int row, int width, int column, int columns, int markSize);
// CellRect moved down by offset pixels (rows below a grid).
TRect CellRectOffset(int offset, int row, int width, int column, int columns, int markSize);
// Button c (1..count) of count squares of side H at the right end of row r,
// the last ending G before width; c = 0 gives the free space left of them.
TRect RightButtonRect(int row, int width, int column, int count);

// The first (mode 1) or second (mode 2) line of a caption split by
// characters to w pixels in the canvas font; other modes give "".
QString SplitCaptionToWidth(TCanvas &canvas, int mode, int width, const QString &text);

// One button of a button panel: where it was painted and whether the
// mouse is over it.
struct TPaintButton {
    TPaintButton(TCanvas *canvas, const QString &caption) : Caption(caption), Canvas(canvas) {}

    // True when the point moved into or out of the button.
    bool UpdateHot(int x, int y);
    // True when the button was hot (the mouse left the panel).
    bool ClearHot();
    // Paints caption, glyph and, while hot, a rounded frame. The glyph
    // bitmap is recoloured in place; callers pass a fresh copy each time.
    void Paint(QImage &glyph, bool showCaption, const TRect &rect);

    TRect Bounds;
    bool Hot = false;
    QString Caption;
    bool ShowCaption = true;
    TCanvas *Canvas = nullptr; // the panel's canvas while it paints; not owned
};
