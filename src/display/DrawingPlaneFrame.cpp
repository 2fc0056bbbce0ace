#include "DrawingPlaneFrame.h"

#include "BaseFormUnit.h"
#include "DisplayServices.h"
#include "Exceptions.h"

#include <QMouseEvent>

TDrawingPlane::TDrawingPlane(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("DrawingPlane"));
}

void TDrawingPlane::Invalidate()
{
    if (GetDisplayServices().IsRecallingState())
        return;
    ++FInvalidateCount;
    update();
}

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
    if (!OnMouseDown)
        return;
    const QPoint p = event->position().toPoint();
    Guarded([&] { OnMouseDown(event->button(), event->modifiers(), p.x(), p.y()); });
}

void TDrawingPlane::mouseDoubleClickEvent(QMouseEvent *)
{
    if (OnDblClick)
        Guarded([&] { OnDblClick(); });
}
