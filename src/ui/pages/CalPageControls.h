// The caption/value panels and flat buttons the calibration dialogs build
// their pages from.

#pragma once

#include <QString>

class QWidget;
class TPanel;
class TLbButton;

// A panel named name; tag 1 marks a caption, 2 a value.
TPanel *MakePagePanel(QWidget *parent, const QString &name, int tag);
// A modern-style button that takes no keyboard focus.
TLbButton *MakePageButton(QWidget *parent, const QString &name);
