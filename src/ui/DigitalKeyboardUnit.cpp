/*
 * Turns presses on a grid of keys and characters from the keyboard into the same few edits of one
 * text field, and at Apply turns that text into a number for the caller. Screen keys arrive
 * through btMouseDown, typed characters through TEdit and CommonEditKeyPress, so both follow one
 * set of rules for zero, point and sign. Unit tables are read by family and index, and the
 * selected unit affects the number only in btApplyMouseDown. A key's Tag is its place in the grid,
 * and for a unit key also its unit. Handlers may close the form, so QPointer tests follow such
 * calls.
 */
#include "DigitalKeyboardUnit.h"

#include "DialogSeams.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Numbers.h"
#include "Panel.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace
{

// Points into Units without copying, so callers read the list at once and keep no pointer. Family
// 5 has a list too, but UnitName and UnitFactor ignore it; only UnitCount reports its size.
const TMeasureUnits *FamilyUnits(int family)
{
    if (!Units)
        return nullptr;
    switch (family) {
    case 0:
        return &Units->FrequencyUnits;
    case 1:
        return &Units->TimeUnits;
    case 2:
        return &Units->MetricLengthUnits;
    case 3:
        return &Units->ImperialLengthUnits;
    case 4:
        return &Units->DecibelUnits;
    case 5:
        return &Units->PlainUnits;
    case 6:
        return &Units->DBmUnits;
    case 7:
        return &Units->MilliwattUnits;
    case 8:
        return &Units->InductanceUnits;
    case 9:
        return &Units->CapacitanceUnits;
    case 10:
        return &Units->DecibelPerMeterUnits;
    case 11:
        return &Units->AngleUnits;
    case 12:
        return &Units->ResistanceUnits;
    default:
        return nullptr;
    }
}

// "###0.######" (the sign key's "#####0.######" is the same form).
QString FormatKeypadNumber(double value)
{
    return TUnits::FormatValue(0, TMeasureUnits{}, value);
}

} // namespace

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
}

// Offers a key twice before the field sees it: first as a key code to OnKeyDown, then as a
// character to OnKeyPress. Either handler stops it by zeroing what it was given. A handler may end
// with this field destroyed, so self is tested after each call and nothing of the object is
// touched once it is null.
void TEdit::keyPressEvent(QKeyEvent *event)
{
    QPointer<TEdit> self(this);
    if (OnKeyDown) {
        int key = KeyCodeOf(event);
        OnKeyDown(this, key, ShiftStateOf(event->modifiers()));
        if (!self)
            return;
        if (key == 0) {
            event->accept();
            return;
        }
    }
    // The character of the key, as a classic key-press would deliver it;
    // keys without one (arrows, Delete, Home) are the field's own.
    QChar character;
    // Keys that arrive without text get 8, 13 or 27 here, the codes CommonEditKeyPress tests for.
    // An arrow key leaves character null, skips OnKeyPress and is handled by QLineEdit.
    if (!event->text().isEmpty())
        character = event->text().at(0);
    else if (event->key() == Qt::Key_Backspace)
        character = QChar(8);
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        character = QChar(13);
    else if (event->key() == Qt::Key_Escape)
        character = QChar(27);
    if (!character.isNull() && OnKeyPress) {
        OnKeyPress(this, character);
        if (!self)
            return;
        if (character.isNull()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent *event)
{
    // QLineEdit selects its whole text when the focus comes by Tab or a shortcut, and a full
    // selection makes the next key replace the number. The neutral reason prevents that.
    QFocusEvent plain(event->type(), Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&plain);
}

// The order of construction matters. CommonEdit must exist before the first MakeKey, which hands
// it to the key as the field that gets the focus back, and all keys and both edits must exist
// before the three update calls at the end.
TDigitalKeyboardFrm::TDigitalKeyboardFrm(QWidget *owner, const QString &caption, int unitIndex,
                                         int family, TKeypadSetter setter, TKeypadGetter getter,
                                         QChar firstKey)
    : TBaseForm(owner), FSetter(std::move(setter)), FGetter(std::move(getter)), FFamily(family),
      FBaseUnit(unitIndex), FSelectedUnit(unitIndex), FFirstKey(firstKey)
{
    setObjectName(QStringLiteral("DigitalKeyboardFrm"));
    // Above the page it edits and the main window, as the page's own window
    // (StandOver), not above every window on the screen: a keypad left open
    // must not cover another program the user turned to, nor a modal window
    // of the program's (the wait of a measurement, a box).
    FServes = QApplication::activeWindow();
    pnCommon = new TPanel(this);
    pnCommon->setObjectName(QStringLiteral("pnCommon"));
    // In the colour of the field it holds, so that panel and field read as
    // one box in either colour scheme.
    pnCommon->Tag = 1;
    pnCommon->SetCaption(QString());
    CommonEdit = new TEdit(pnCommon);
    CommonEdit->setObjectName(QStringLiteral("CommonEdit"));
    CommonEdit->setText(QStringLiteral("1500.0"));
    // Only notes the shift state; key stays as it is so that the event goes on to OnKeyPress,
    // where CommonEditKeyPress reads FLastShift.
    CommonEdit->OnKeyDown = [this](QObject *, int &, TShiftState shift) { FLastShift = shift; };
    CommonEdit->OnKeyPress = [this](QObject *, QChar &key) { CommonEditKeyPress(key); };

    bt1 = MakeKey(QStringLiteral("bt1"), QStringLiteral("1"), 100);
    bt2 = MakeKey(QStringLiteral("bt2"), QStringLiteral("2"), 101);
    bt3 = MakeKey(QStringLiteral("bt3"), QStringLiteral("3"), 102);
    btBackSpace = MakeKey(QStringLiteral("btBackSpace"), QString(), 103);
    btBackSpace->SetGlyph(BackSpaceGlyph());
    bt4 = MakeKey(QStringLiteral("bt4"), QStringLiteral("4"), 200);
    bt5 = MakeKey(QStringLiteral("bt5"), QStringLiteral("5"), 201);
    bt6 = MakeKey(QStringLiteral("bt6"), QStringLiteral("6"), 202);
    bt7 = MakeKey(QStringLiteral("bt7"), QStringLiteral("7"), 300);
    bt8 = MakeKey(QStringLiteral("bt8"), QStringLiteral("8"), 301);
    bt9 = MakeKey(QStringLiteral("bt9"), QStringLiteral("9"), 302);
    btMinus = MakeKey(QStringLiteral("btMinus"), QStringLiteral("\u00B1"), 303);
    bt0 = MakeKey(QStringLiteral("bt0"), QStringLiteral("0"), 400);
    btPoint = MakeKey(QStringLiteral("btPoint"), QStringLiteral("."), 401);
    btLeft = MakeKey(QStringLiteral("btLeft"), QStringLiteral("<-"), 402);
    btRight = MakeKey(QStringLiteral("btRight"), QStringLiteral("->"), 403);
    btCancel = MakeKey(QStringLiteral("btCancel"), QStringLiteral("Cancel"), 500);
    btCancel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btCancelMouseDown();
    };
    btApply = MakeKey(QStringLiteral("btApply"), QStringLiteral("Apply"), 502);
    btApply->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btApplyMouseDown();
    };
    const char *unitCaptions[5] = {"GHz", "MHz", "kHz", "Hz", "mHz"};
    // Tags 104 to 504 put these keys in column 4 of rows 1 to 5, and btUnitsMouseDown maps the
    // same Tags to units 0 to 4, so the two must change together.
    for (int i = 0; i < 5; ++i) {
        btM[i] = MakeKey(QStringLiteral("btM%1").arg(i), QString::fromLatin1(unitCaptions[i]),
                         (i + 1) * 100 + 4);
        btM[i]->OnMouseDown = [this](QObject *sender, TMouseButton, TShiftState, int, int) {
            btUnitsMouseDown(sender);
        };
    }

    pnUnit = new TPanel(this);
    pnUnit->setObjectName(QStringLiteral("pnUnit"));
    pnUnit->Tag = 1;
    pnUnit->SetCaption(QString());
    UnitEdit = new TEdit(pnUnit);
    UnitEdit->setObjectName(QStringLiteral("UnitEdit"));
    UnitEdit->setText(QStringLiteral(" MHz"));
    UnitEdit->setAlignment(Qt::AlignCenter);
    UnitEdit->setEnabled(false);

    // The getter's number is in FBaseUnit, which is also the unit selected at the start, so
    // applying without choosing another unit multiplies and divides by the same factor.
    if (FGetter)
        CommonEdit->setText(FormatKeypadNumber(FGetter()));
    TopPanel->SetCaption(caption);

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

TLbButton *MakeKeypadKey(QWidget *parent, const QString &name, const QString &caption, int tag,
                         std::function<void(QObject *)> onPress, QWidget *field)
{
    auto *key = new TLbButton(parent);
    key->setObjectName(name);
    key->SetCaption(caption);
    key->Tag = tag;
    key->SetStyle(TLbButtonStyle::bsModern);
    key->SetColor(0x808080);
    key->SetLightColor(0xC0C0C0);
    key->SetTabStop(false);
    key->OnMouseDown = [onPress = std::move(onPress)](QObject *sender, TMouseButton, TShiftState,
                                                      int, int) { onPress(sender); };
    key->OnMouseUp = [field](QObject *, TMouseButton, TShiftState, int, int) { field->setFocus(); };
    return key;
}

TLbButton *TDigitalKeyboardFrm::MakeKey(const QString &name, const QString &caption, int tag)
{
    return MakeKeypadKey(
        this, name, caption, tag, [this](QObject *sender) { btMouseDown(sender); }, CommonEdit);
}

int TDigitalKeyboardFrm::UnitCount(int family)
{
    const TMeasureUnits *units = FamilyUnits(family);
    return units ? int(units->size()) : 0;
}

QString TDigitalKeyboardFrm::UnitName(int family, int index)
{
    const TMeasureUnits *units = FamilyUnits(family);
    if (!units || family == 5 || index < 0 || index >= int(units->size()))
        return QString();
    return (*units)[std::size_t(index)].Name;
}

double TDigitalKeyboardFrm::UnitFactor(int family, int index)
{
    const TMeasureUnits *units = FamilyUnits(family);
    if (!units || family == 5 || index < 0 || index >= int(units->size()))
        return 1.0;
    return (*units)[std::size_t(index)].Factor;
}

void TDigitalKeyboardFrm::TranslateTexts()
{
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
    btApply->SetCaption(Translate(QStringLiteral("Ok")));
}

void TDigitalKeyboardFrm::UpdateValues()
{
    UnitEdit->setText(UnitName(FFamily, FSelectedUnit));
    const int n = UnitCount(FFamily);
    if (n >= 1 && n <= 5)
        for (int i = 0; i < n; ++i)
            btM[i]->SetCaption(UnitName(FFamily, i));
    TBaseForm::UpdateValues();
}

void TDigitalKeyboardFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // With the fallbacks 30 and 6 a cell is 32 pixels, and the form is 6 * 32 + 7 * 6 = 234 wide
    // and 7 * 32 + 8 * 6 = 272 high. Without units the width shrinks to 4 * 32 + 5 * 6 = 158.
    const int cell = (ViewProperties ? ViewProperties->ButtonHeight : 30) + 2;
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const bool noUnits = FFamily == 5;
    const int width = noUnits ? 4 * cell + 5 * g : 6 * cell + 7 * g;
    resize(width, 7 * cell + 8 * g);
    TopPanel->SetBounds(g, g, width - 2 * g, cell);

    pnCommon->SetBounds(g, cell + 2 * g, 4 * cell + 3 * g, cell);
    pnUnit->SetBounds(4 * cell + 5 * g, cell + 2 * g, 2 * cell + g, cell);
    pnUnit->setVisible(!noUnits);

    const int textHeight = QFontMetrics(CanvasFont.ToQFont()).height();
    const int commonLeft = std::max(1, (cell - textHeight) / 2 - 1);
    CommonEdit->setGeometry(commonLeft, commonLeft, pnCommon->width() - 2 * commonLeft, textHeight);
    const int unitLeft = std::max(1, (cell - textHeight) / 2);
    UnitEdit->setGeometry(unitLeft, unitLeft, pnUnit->width() - unitLeft, textHeight);
    // The field takes the button font at once, not only at the next paint.
    CommonEdit->setFont(CanvasFont.ToQFont());
    UnitEdit->setFont(CanvasFont.ToQFont());

    const auto keys = findChildren<TLbButton *>();
    for (TLbButton *key : keys) {
        if (key == EscapeButton)
            continue;
        // The hundreds of the Tag are the row, the rest is the column. With cell 32 and gap 6,
        // btMinus (303) goes to x = 3 * 38 + 6 = 120 and y = 4 * 38 + 6 = 158. Tag rows start at
        // 1, which leaves two rows for the caption and the value.
        const int row = key->Tag / 100, column = key->Tag % 100;
        const bool wide = key == btCancel || key == btApply || column == 4;
        key->SetBounds(column * (cell + g) + g, (row + 1) * (cell + g) + g,
                       wide ? 2 * cell + g : cell, cell);
    }

    // A family of three units shows btM[0] to btM[2] and hides the other two. Family 5 hides the
    // first key as well, since its form is too narrow for column 4.
    const int n = UnitCount(FFamily);
    if (n >= 1 && n <= 5)
        for (int i = 0; i < 5; ++i)
            btM[i]->setVisible(i < n && !(i == 0 && noUnits));
}

void TDigitalKeyboardFrm::showEvent(QShowEvent *event)
{
    // Before the window maps: the window manager reads it then.
    StandOver(*this, FServes);
    TBaseForm::showEvent(event);
    // Showing the form again after it was hidden must not select the text anew, so FormShow runs
    // only once.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TDigitalKeyboardFrm::FormShow()
{
    CommonEdit->setFocus();
    CommonEdit->selectAll();
    if (!FFirstKey.isNull()) {
        // A copy is passed because CommonEditKeyPress clears the character it gets. The text is
        // fully selected by now, so a first digit replaces the old value instead of joining it.
        QChar key = FFirstKey;
        FFirstKey = QChar();
        CommonEditKeyPress(key);
    }
}

bool TDigitalKeyboardFrm::AllSelected() const
{
    return CommonEdit->hasSelectedText() && CommonEdit->selectedText() == CommonEdit->text();
}

void TDigitalKeyboardFrm::Digit(const QString &digit)
{
    // A lone zero gives way: 0 then 5 makes 5, not 05, while 0. then 5 makes 0.5. A selection is
    // replaced by insert() itself.
    if (CommonEdit->text() == QLatin1String("0"))
        CommonEdit->clear();
    CommonEdit->insert(digit);
}

void TDigitalKeyboardFrm::BackSpace()
{
    if (!CommonEdit->hasSelectedText()) {
        const int caret = CommonEdit->cursorPosition();
        if (caret > 0)
            CommonEdit->setSelection(caret, -1);
    }
    if (CommonEdit->hasSelectedText())
        CommonEdit->del();
    // Deleting the last character leaves a selected 0, so a following digit, point or minus starts
    // a new number.
    if (CommonEdit->text().isEmpty()) {
        CommonEdit->setText(QStringLiteral("0"));
        CommonEdit->selectAll();
    }
}

void TDigitalKeyboardFrm::Point()
{
    // Over a full selection the point starts a new number as 0. and at the front of 5 it gives
    // 0.5. A second point is ignored.
    if (AllSelected()) {
        CommonEdit->setText(QStringLiteral("0."));
        CommonEdit->end(false);
    } else if (!CommonEdit->text().contains(QLatin1Char('.'))) {
        CommonEdit->insert(CommonEdit->cursorPosition() == 0 ? QStringLiteral("0.")
                                                             : QStringLiteral("."));
    }
}

bool TDigitalKeyboardFrm::ParseField(double &value)
{
    try {
        value = ParseFloat(CommonEdit->text());
        return true;
    } catch (const EConvertError &e) {
        // The keypad stays open with the text as typed.
        const bool wasBusy = Busy;
        // Busy gets its earlier value back afterwards instead of being cleared, so a busy state
        // set before lasts. The form may be gone when the box returns, hence the test of self.
        Busy = true;
        QPointer<TDigitalKeyboardFrm> self(this);
        ShowErrorBox(e.Message());
        if (self)
            Busy = wasBusy;
        return false;
    }
}

void TDigitalKeyboardFrm::Minus()
{
    // Over a full selection the key starts a negative number. Otherwise the whole text is parsed,
    // negated and rewritten, so 12 becomes -12 and the next press gives 12 again. The length test
    // keeps a lone minus sign from being parsed and reported as an error.
    if (AllSelected()) {
        CommonEdit->setText(QStringLiteral("-"));
        CommonEdit->end(false);
    } else if (CommonEdit->text().length() > 1) {
        double value = 0;
        if (!ParseField(value))
            return;
        CommonEdit->setText(FormatKeypadNumber(-value));
        CommonEdit->end(false);
    }
}

void TDigitalKeyboardFrm::btMouseDown(QObject *sender)
{
    // Any key without a branch of its own ends in Digit, which types its caption, so keys with
    // separate handlers are turned away first. The digit keys' captions are therefore data and
    // must not be translated.
    auto *key = qobject_cast<TLbButton *>(sender);
    if (!key || key == btCancel || key == btApply)
        return;
    for (TLbButton *unitKey : btM)
        if (key == unitKey)
            return;
    if (key == btLeft)
        CommonEdit->cursorBackward(false);
    else if (key == btRight)
        CommonEdit->cursorForward(false);
    else if (key == btBackSpace)
        BackSpace();
    else if (key == btPoint)
        Point();
    else if (key == btMinus)
        Minus();
    else
        Digit(key->Caption());
}

void TDigitalKeyboardFrm::btUnitsMouseDown(QObject *sender)
{
    const auto *key = qobject_cast<TLbButton *>(sender);
    if (!key)
        return;
    switch (key->Tag) {
    case 104:
        FSelectedUnit = 0;
        break;
    case 204:
        FSelectedUnit = 1;
        break;
    case 304:
        FSelectedUnit = 2;
        break;
    case 404:
        FSelectedUnit = 3;
        break;
    case 504:
        FSelectedUnit = 4;
        break;
    default:
        return;
    }
    UpdateValues();
}

void TDigitalKeyboardFrm::btApplyMouseDown()
{
    double parsed = 0;
    if (!ParseField(parsed))
        return;
    // With a factor of 1e9 for the selected unit and 1e6 for the base unit, a typed 1.5 becomes
    // 1.5 * 1e9 / 1e6 = 1500 for the setter. Family 5 has the factor 1 on both sides.
    const double value =
        parsed * UnitFactor(FFamily, FSelectedUnit) / UnitFactor(FFamily, FBaseUnit);
    if (!std::isfinite(value)) {
        // A huge number in a large unit: refused like a text that is no
        // number, so that no setter ever sees an infinity.
        const bool wasBusy = Busy;
        Busy = true;
        QPointer<TDigitalKeyboardFrm> self(this);
        ShowErrorBox(QStringLiteral("'%1' is out of range").arg(CommonEdit->text()));
        if (self)
            Busy = wasBusy;
        return;
    }
    // The setter is the caller's code and may end this form, so the form is closed only if it
    // still exists. Without a setter the keypad just closes.
    QPointer<TDigitalKeyboardFrm> self(this);
    if (FSetter)
        FSetter(value);
    if (self)
        CloseDialog(1);
}

void TDigitalKeyboardFrm::btCancelMouseDown()
{
    CloseDialog(2);
}

void TDigitalKeyboardFrm::CommonEditKeyPress(QChar &key)
{
    // Letters and other unknown characters fall through to the last line and are dropped.
    // Unhandled Ctrl combinations return with key intact, so pasted text is first checked in
    // ParseField.
    const char16_t c = key.unicode();
    if (c >= u'0' && c <= u'9')
        Digit(QString(key));
    else if (c == u'.' || c == u',')
        Point();
    else if (c == u'-')
        Minus();
    else if (c == 8)
        BackSpace();
    else if (c == 13)
        btApplyMouseDown();
    else if (c == 27 || c == 3)
        btCancelMouseDown();
    else if (FLastShift & ssCtrl)
        return; // Ctrl+V, Ctrl+X, Ctrl+Z reach the field
    // key is the caller's variable, not a member, so this write is valid even after Apply or
    // Cancel has closed the form.
    key = QChar();
}

// The backspace key's glyph: an arrow pointing left into a cross, drawn
// on the olive that the button leaves transparent; normal and disabled
// frame side by side.
QImage BackSpaceGlyph()
{
    constexpr int s = 20;
    // RGB32 has no alpha channel, so a fill colour has to mark the background. The second frame is
    // the same drawing shifted by 20 pixels.
    QImage strip(2 * s, s, QImage::Format_RGB32);
    strip.fill(QColor(0x80, 0x80, 0x00));
    QPainter p(&strip);
    auto draw = [&p](int dx, const QColor &color) {
        p.setPen(QPen(color, 1));
        p.setBrush(Qt::NoBrush);
        const QPolygon outline({QPoint(dx + 1, 10), QPoint(dx + 6, 4), QPoint(dx + 18, 4),
                                QPoint(dx + 18, 16), QPoint(dx + 6, 16)});
        p.drawPolygon(outline);
        p.drawLine(dx + 9, 7, dx + 15, 13);
        p.drawLine(dx + 9, 13, dx + 15, 7);
    };
    draw(0, QColor(0xF0, 0xF0, 0xF0));
    draw(s, QColor(0x80, 0x80, 0x80));
    return strip;
}

bool KeypadToInteger(double value, int minimum, int maximum, int &result)
{
    // std::clamp is undefined when the lower bound exceeds the upper one, so such a range is
    // refused too.
    if (std::isnan(value) || minimum > maximum)
        return false;
    // With the range 0 to 10, 12.7 gives 10 and 9.9 gives 9. A double holds both bounds exactly,
    // so the conversion to int cannot overflow, even for an infinity.
    const double clamped = std::clamp(value, double(minimum), double(maximum));
    result = int(std::trunc(clamped));
    return true;
}

TKeypadSetter IntegerSetter(std::function<void(int)> setter, int minimum, int maximum)
{
    return [setter = std::move(setter), minimum, maximum](double value) {
        int n = 0;
        if (setter && KeypadToInteger(value, minimum, maximum, n))
            setter(n);
    };
}
