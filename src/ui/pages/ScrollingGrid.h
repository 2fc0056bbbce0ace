// A page's list grid with its own scroll bar: the grid drawn cell by cell,
// the track and thumb right of it, dragging in the grid (a row per 10
// pixels, never past the fixed rows) and dragging the thumb. The press
// after a double click starts no drag.

#pragma once

#include <functional>

class QWidget;
class TEmiStringGrid;
class TLbButton;
class TShape;

class TScrollingGrid
{
public:
    TScrollingGrid(QWidget *page, int columns, int fixedRows, bool rowSelect);

    // Places the track and thumb (hidden while every row is visible).
    void Place();
    void SkipNextDrag()
    {
        FSkipDrag = true;
        FGridDragging = false;
    }
    void GridDown(int y);
    void GridMove(int y);
    void GridUp() { FGridDragging = false; }
    void ThumbDown(int y);
    void ThumbMove(int y);
    void ThumbUp() { FThumbDragging = false; }

    TEmiStringGrid *Grid;
    TShape *Track;
    TLbButton *Thumb;

private:
    int FLastY = 0;
    int FThumbY = 0;
    bool FGridDragging = false;
    bool FThumbDragging = false;
    bool FSkipDrag = false;
};
