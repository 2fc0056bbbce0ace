// Keeping windows on the screen. The pages and the main window are laid out
// for screens of 800 x 480 pixels and up; a window placed from remembered
// bounds, or centred on a window near the screen's edge, can still reach
// beyond the screen's free area (the area without task bars), and its edge
// controls would be out of reach. These helpers bring it back.

#pragma once

#include <QRect>

class QWidget;

// The free area of the screen the widget is on (the primary screen when it
// has none yet); an empty rectangle when there is no screen at all.
QRect ScreenAvailableArea(const QWidget *widget);

// r moved the least distance that puts it within area; a side longer than
// area's is cut to it first.
QRect FitRectWithin(const QRect &r, const QRect &area);

// Moves (and, when it is larger, shrinks) the top-level window so that its
// frame lies within its screen's free area. A maximized or full-screen
// window is left to the window system.
void KeepWindowWithinScreen(QWidget *window);

// A page larger than its screen's free area shrinks to it, its controls'
// bounds scaled by the same factors (rows and columns get thinner, texts
// keep their size); then it is kept within the area as above.
void FitPageToScreen(QWidget *page);
