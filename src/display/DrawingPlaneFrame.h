// The plot frame of a channel window. It fills the window and passes the
// mouse presses and double clicks on to it; drawing comes later. Its only
// entry for repaints is Invalidate, which the window's throttle calls.

#pragma once

#include <QWidget>
#include <functional>

class TDrawingPlane : public QWidget
{
public:
    using TMouseDownEvent =
        std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TDrawingPlane(QWidget *owner);

    // Schedules a paint, except while the main window recalls a state file
    // (a recall changes everything at once; its own end repaints).
    void Invalidate();
    // The paints scheduled so far.
    int InvalidateCount() const { return FInvalidateCount; }

    TMouseDownEvent OnMouseDown;
    std::function<void()> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int FInvalidateCount = 0;
};
