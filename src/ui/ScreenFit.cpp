#include "ScreenFit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <xcb/xcb.h>

QRect ScreenAvailableArea(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect FitRectWithin(const QRect &r, const QRect &area)
{
    if (!area.isValid())
        return r;
    QRect fitted(r.topLeft(),
                 QSize(std::min(r.width(), area.width()), std::min(r.height(), area.height())));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

namespace
{

// The window's frame; before the window system has framed the window, its
// client area.
QRect FrameOf(const QWidget *window)
{
    return window->isVisible() ? window->frameGeometry() : window->geometry();
}

// Gives the window the frame fitted (no larger than its frame now): the
// client area shrinks by as much as the frame must, and move() places the
// frame's corner.
void PlaceFrame(QWidget *window, const QRect &frame, const QRect &fitted)
{
    const QSize shrink = frame.size() - fitted.size();
    if (shrink.width() > 0 || shrink.height() > 0)
        window->resize(window->size() - shrink.expandedTo(QSize(0, 0)));
    if (fitted.topLeft() != frame.topLeft())
        window->move(fitted.topLeft());
}

} // namespace

void KeepWindowWithinScreen(QWidget *window)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    const QRect area = ScreenAvailableArea(window);
    const QRect frame = FrameOf(window);
    const QRect fitted = FitRectWithin(frame, area);
    if (fitted != frame)
        PlaceFrame(window, frame, fitted);
}

void FitPageToScreen(QWidget *page)
{
    if (!page)
        return;
    const QRect area = ScreenAvailableArea(page);
    const QRect frame = FrameOf(page);
    if (area.isValid() && (frame.width() > area.width() || frame.height() > area.height())) {
        const QSize margins = frame.size() - page->size();
        const QSize room = area.size() - margins;
        const double fx = std::min(1.0, double(room.width()) / std::max(1, page->width()));
        const double fy = std::min(1.0, double(room.height()) / std::max(1, page->height()));
        auto scale = [](int v, double f) { return int(std::lround(v * f)); };
        for (QWidget *control : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QRect r = control->geometry();
            const int left = scale(r.left(), fx), top = scale(r.top(), fy);
            control->setGeometry(left, top, scale(r.left() + r.width(), fx) - left,
                                 scale(r.top() + r.height(), fy) - top);
        }
        page->resize(std::min(page->width(), room.width()),
                     std::min(page->height(), room.height()));
    }
    KeepWindowWithinScreen(page);
}

bool TakeWindowFrame(QWidget *window)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle || !window->isVisible() || !handle->isVisible())
        return false;
    const QRect known = window->frameGeometry();
    if (known == handle->frameGeometry())
        return false;
    // The window hears that it is where it is: Qt's own handling of a move
    // takes the frame from the window system again.
    QMoveEvent here(handle->position(), handle->position());
    QCoreApplication::sendEvent(handle, &here);
    return window->frameGeometry() != known;
}

TWindowPropertyWatch::TWindowPropertyWatch(QWidget *window, std::function<void()> changed)
    : FWindow(window), FChanged(std::move(changed))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

TWindowPropertyWatch::~TWindowPropertyWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TWindowPropertyWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Only the X platform reports properties; the others (offscreen in
    // tests) have no window manager to wait for.
    if (!FWindow || !FWindow->internalWinId() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    if (property->window != FWindow->internalWinId())
        return false;
    // The filter sees the event before Qt does: the call waits until Qt has
    // marked what it knew of the window as stale.
    QMetaObject::invokeMethod(
        FWindow, [changed = FChanged] { changed(); }, Qt::QueuedConnection);
    return false;
}
