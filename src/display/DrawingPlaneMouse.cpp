// The mouse events of the plot frame, passed on to its handlers. They live
// apart from the painting because the form layer's event types and the
// channel model's share a name, and this is the one part of the frame that
// needs the form layer.

#include "BaseFormUnit.h"
#include "DrawingPlaneFrame.h"
#include "Exceptions.h"

#include <QMouseEvent>

// The handlers behind the mouse events belong to the main window; an error
// one raises is reported here, never let through the event loop.
template <class F> static void Guarded(F &&action)
{
    try {
        action();
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
    }
}

void TDrawingPlane::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    Guarded([&] { PaintBoxMouseDown(event->button(), event->modifiers(), p.x(), p.y()); });
}

void TDrawingPlane::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    Guarded([&] { PaintBoxMouseMove(event->modifiers(), p.x(), p.y()); });
}

void TDrawingPlane::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    Guarded([&] { PaintBoxMouseUp(event->button(), event->modifiers(), p.x(), p.y()); });
}

void TDrawingPlane::mouseDoubleClickEvent(QMouseEvent *)
{
    Guarded([&] { PaintBoxDblClick(); });
}

void TDrawingPlane::leaveEvent(QEvent *event)
{
    Guarded([&] { HandleMouseLeave(); });
    QWidget::leaveEvent(event);
}

void TDrawingPlane::PaintBoxDblClick()
{
    if (OnDblClick)
        OnDblClick();
}
