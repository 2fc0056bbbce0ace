// The caption/value panels and flat buttons the calibration dialogs build
// their pages from.

#pragma once

#include "PageRows.h"

#include <QString>

class QWidget;
class TPanel;
class TLbButton;

// A modern-style button that takes no keyboard focus.
TLbButton *MakePageButton(QWidget *parent, const QString &name);
