/*
 * Computes the opening rectangle from the size of the first monitor, and the four getters each
 * take one side of that same rectangle.
 */
#include "WindowDefaults.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The first monitor of the screen list; an empty size where there is no GUI.
QSize FirstMonitorSize()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? QSize() : screens.first()->geometry().size();
}

} // namespace

QRect DefaultWindowRect(QSize monitor)
{
    const int width = monitor.width() * 2 / 3;
    const int height = monitor.height() * 3 / 4;
    // A 1920 x 1080 monitor gives 1280 x 810 at (320, 135). Without a monitor the size is
    // QSize(-1, -1), which the integer divisions turn into zeros.
    return QRect((monitor.width() - width) / 2, (monitor.height() - height) / 2, width, height);
}

int DefaultWindowWidth() { return DefaultWindowRect(FirstMonitorSize()).width(); }
int DefaultWindowHeight() { return DefaultWindowRect(FirstMonitorSize()).height(); }
int DefaultWindowLeft() { return DefaultWindowRect(FirstMonitorSize()).left(); }
int DefaultWindowTop() { return DefaultWindowRect(FirstMonitorSize()).top(); }
