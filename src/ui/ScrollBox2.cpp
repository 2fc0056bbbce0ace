#include "ScrollBox2.h"

#include <QApplication>

TScrollBox2::TScrollBox2(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget *, QWidget *now) { FocusChanged(now); });
}

TScrollBox2::~TScrollBox2()
{
    // Focus moves while the children are destroyed: not our business then.
    disconnect(FFocusConnection);
}

void TScrollBox2::SetAutoScrollInViewEnabled(bool on)
{
    FAutoScrollInView = on;
    update();
}

void TScrollBox2::FocusChanged(QWidget *now)
{
    if (!FAutoScrollInView || !now || !widget() || now == widget() || !widget()->isAncestorOf(now))
        return;
    ensureWidgetVisible(now);
}

bool TScrollBox2::focusNextPrevChild(bool next)
{
    // The scroll area's own version scrolls the new focus into view.
    if (!FAutoScrollInView)
        return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}
