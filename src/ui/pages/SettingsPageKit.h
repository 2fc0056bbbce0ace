// The pieces the settings pages share: their buttons and caption/value
// panels, the modal run of a sub-page with the opener hidden, the keypad
// run around a busy flag, and the restart that a new hardware or demo
// choice needs.

#pragma once

#include "BaseFormUnit.h"
#include "DigitalKeyboardUnit.h"
#include "PageRows.h"

#include <functional>

class TPanel;
class TLbButton;

// A push button of the pages (the modern grey face); a press calls onDown.
TLbButton *MakeGreyPageButton(QWidget *parent, const QString &name, std::function<void()> onDown);
// The caption panel name and its value panel name + "Value", both calling
// onDown.
void MakePanelPair(QWidget *parent, const QString &name, std::function<void()> onDown,
                   TPanel *&caption, TPanel *&value);

// A control a layout leaves out: an empty rectangle, so it can be neither
// seen nor clicked.
void HideControl(QWidget *control);
// One space and the text: how the panels show captions and values.
QString Spaced(const QString &text);

// Runs sub modally while page is busy and hidden, frees it and shows page
// again (when page still exists). Returns sub's result.
int RunSubPage(TBaseForm *page, TBaseForm *sub);
// The numeric keypad over the main window, modally, with page busy
// meanwhile; it stays visible.
void RunPageKeypad(TBaseForm *page, const QString &caption, int family, TKeypadSetter setter,
                   TKeypadGetter getter);

// A new instance for a choice the running one cannot take: the links are
// closed first, then the successor starts, store saves the choice and the
// program closes (true). When no successor starts, the links are opened
// again, an instrument that was sent to standby (standby) is woken, the
// choice stays as it was and the user is told "Restarting is Fail" (on
// stderr when the program runs invisibly); false.
bool RestartForChoice(bool standby, const std::function<void()> &store);
