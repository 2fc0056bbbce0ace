// The event shapes of the program's own controls. Pages hang one handler
// on each event of a control (one subscriber), with the sender, the mouse
// button, the shift state and the position in the control's coordinates.

#pragma once

#include "NotifyEvent.h"

#include <QMouseEvent>
#include <functional>

class QObject;
class QKeyEvent;

enum TShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = unsigned;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Click and similar notifications share the model's TNotifyEvent, so that a
// page can include both the controls and the model.
using TMouseEvent =
    std::function<void(QObject *sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject *sender, TShiftState shift, int x, int y)>;
// key is a key code of the classic keyboard (13 Enter, 27 Escape, 3 Cancel,
// 32 Space, letters and digits as upper-case ASCII); a handler that sets it
// to 0 swallows the key.
using TKeyEvent = std::function<void(QObject *sender, int &key, TShiftState shift)>;

TMouseButton MouseButtonOf(const QMouseEvent *event);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});
// The classic key code of a key event; keys without one keep Qt's code.
int KeyCodeOf(const QKeyEvent *event);

constexpr int vkCancel = 3;
constexpr int vkReturn = 13;
constexpr int vkEscape = 27;
constexpr int vkSpace = 32;
