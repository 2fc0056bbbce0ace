// Where a window opens when it has no remembered geometry: two thirds of the
// first monitor's width and three quarters of its height, centred.

#pragma once

#include <QRect>
#include <QSize>

// The default window on a monitor of the given size (integer division).
QRect DefaultWindowRect(QSize monitor);

int DefaultWindowWidth();
int DefaultWindowHeight();
int DefaultWindowLeft();
int DefaultWindowTop();
