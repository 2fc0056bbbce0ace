// The numeric keypad: the one dialog on which every number of the program
// is typed, by mouse, touch or keyboard.
//
// The caller names the unit family and the unit its model holds the value
// in, and hands over a getter (read once, at creation) and a setter
// (called at most once, at Apply, with the value converted back to that
// unit). The keypad checks no ranges: the model's setter clamps. The unit
// keys only choose the unit of the typed number; they never rescale it,
// so "1.5" and then "GHz" means 1.5 GHz.
//
// Pages run it modally; the plot's mouse editing shows it modeless, and it
// then releases itself like every modeless page when the user presses in
// another window of the program.

#pragma once

#include "BaseFormUnit.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <functional>

class TPanel;
class TLbButton;

using TKeypadGetter = std::function<double()>;
using TKeypadSetter = std::function<void(double value)>;

// The value field of the keypads: a line edit whose typed characters pass
// through the owner first.
class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);

    // Sees every key before the field; records what it needs.
    TKeyEvent OnKeyDown;
    // Sees every typed character; setting it to 0 consumes it.
    std::function<void(QObject *sender, QChar &key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Entering the field never selects its text by itself: the dialogs
    // decide what is selected.
    void focusInEvent(QFocusEvent *event) override;
};

class TDigitalKeyboardFrm : public TBaseForm
{
    Q_OBJECT
public:
    // unitIndex: the unit, within the family's list, in which getter and
    // setter work. firstKey, when not null, is handled as the first
    // character typed into the field once the keypad shows (a page passes
    // the key the user started typing with).
    TDigitalKeyboardFrm(QWidget *owner, const QString &caption, int unitIndex, int family,
                        TKeypadSetter setter, TKeypadGetter getter, QChar firstKey = QChar());

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The family's unit list as the keypad reads it: 0 units outside
    // 0..12; an empty name and the factor 1 for family 5 and past the end.
    static int UnitCount(int family);
    static QString UnitName(int family, int index);
    static double UnitFactor(int family, int index);

    int Family() const { return FFamily; }
    int BaseUnit() const { return FBaseUnit; }
    int SelectedUnit() const { return FSelectedUnit; }

    TLbButton *bt0, *bt1, *bt2, *bt3, *bt4, *bt5, *bt6, *bt7, *bt8, *bt9;
    TLbButton *btBackSpace, *btMinus, *btPoint, *btLeft, *btRight;
    TLbButton *btCancel, *btApply;
    TLbButton *btM[5];
    TPanel *pnCommon, *pnUnit;
    TEdit *CommonEdit, *UnitEdit;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TLbButton *MakeKey(const QString &name, const QString &caption, int tag);
    void FormShow();
    void btMouseDown(QObject *sender);
    void btUnitsMouseDown(QObject *sender);
    void btApplyMouseDown();
    void btCancelMouseDown();
    void CommonEditKeyPress(QChar &key);
    void Digit(const QString &digit);
    void BackSpace();
    void Point();
    void Minus();
    // The text as a number; reports a text that is no number and gives
    // false.
    bool ParseField(double &value);
    bool AllSelected() const;

    TKeypadSetter FSetter;
    TKeypadGetter FGetter;
    int FFamily;
    int FBaseUnit;
    int FSelectedUnit;
    TShiftState FLastShift = 0;
    QChar FFirstKey;
    bool FShown = false;
    // The window the keypad was opened from (the page whose value it edits).
    QPointer<QWidget> FServes;
};

// A keypad value for an integer setter: clamped to minimum..maximum in
// floating point first, then truncated toward zero. NaN is refused (false,
// result untouched), so no out-of-range double ever reaches a conversion.
bool KeypadToInteger(double value, int minimum, int maximum, int &result);
// A keypad setter that feeds an integer setter through KeypadToInteger.
TKeypadSetter IntegerSetter(std::function<void(int)> setter, int minimum, int maximum);

// The glyph strip of the backspace keys of both keypads: an arrow pointing
// left into a cross, normal and disabled frame.
QImage BackSpaceGlyph();

// A key of the keypads: the modern grey face, no tab stop; a press calls
// onPress with the key, a release gives the focus back to field.
TLbButton *MakeKeypadKey(QWidget *parent, const QString &name, const QString &caption, int tag,
                         std::function<void(QObject *)> onPress, QWidget *field);
