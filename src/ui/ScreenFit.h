// Keeping windows on the screen. The pages and the main window are laid out
// for screens of 800 x 480 pixels and up; a window placed from remembered
// bounds, or centred on a window near the screen's edge, can still reach
// beyond the screen's free area (the area without task bars), and its edge
// controls would be out of reach. These helpers bring it back.

#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QRect>
#include <functional>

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

// Qt tells a widget of its window's frame only when the window moves or
// resizes. A window manager that draws a frame around a window that stays
// where it is, after its last move (late, on a busy machine), leaves the
// widget with the frame it had before (frameGeometry(), and the corner that
// move() places). Gives the shown window the frame the window system reports
// now; true when that changed what the widget knew.
bool TakeWindowFrame(QWidget *window);

// Calls `changed` whenever the window system tells of a change to one of
// the window's properties (a window manager's frame extents among them),
// queued, once Qt has taken the change in. Watches while it lives.
class TWindowPropertyWatch : public QAbstractNativeEventFilter
{
public:
    TWindowPropertyWatch(QWidget *window, std::function<void()> changed);
    ~TWindowPropertyWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> FWindow;
    std::function<void()> FChanged;
};
