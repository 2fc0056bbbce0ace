/*
 * Edits a line of text with on-screen keys, laid out once in English and once in Russian on two
 * panels that share one place in the window. The constructor builds both panels from one character
 * table and gives each key a tag, row times 100 plus column, from which ArrangeControls later
 * works out its position. Presses on ordinary keys go through btMouseDown, which changes
 * CommonEdit at its caret; Caps, Lang, Ok and Cancel have handlers of their own. CommonEdit holds
 * a working copy, and the dialog closes with 1 for Ok and 2 for Cancel.
 */
#include "VirtualKeyboardUnit.h"

#include "DigitalKeyboardUnit.h"
#include "FastIni.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

namespace
{

// The character rows of both layouts: row, first column, characters (one
// key each, upper-case captions).
struct TKeyRow {
    int Row;
    // The last character row starts at 2 because the double-width Caps key takes columns 0 and 1.
    int Column;
    const char *En;
    const char *Ru;
};

// A row must keep clear of the special keys that BuildLayout adds: Backspace at 14, Del at 112 and
// 113, Caps at 400 and 401. Both strings of a row have the same number of characters, so the two
// layouts fill the same places.
const TKeyRow CharacterRows[] = {
    {0, 0, "!@#$%^&*()_-+=", "!\"\u2116;%:?*()_-+="},
    {1, 0, "~1234567890\\", "\u04011234567890\\"},
    {2, 0, "QWERTYUIOP[]{}",
     "\u0419\u0426\u0423\u041A\u0415\u041D\u0413\u0428\u0429\u0417\u0425\u042A{}"},
    {3, 0, "ASDFGHJKL;:\"'/",
     "\u0424\u042B\u0412\u0410\u041F\u0420\u041E\u041B\u0414\u0416\u042D\"'/"},
    {4, 2, "ZXCVBNM,.<>?", "\u042F\u0427\u0421\u041C\u0418\u0422\u042C\u0411\u042E,.?"},
};

} // namespace

TVirtualKeyboardFrm::TVirtualKeyboardFrm(QWidget *owner, QString &text)
    : TBaseForm(owner), FText(&text)
{
    setObjectName(QStringLiteral("VirtualKeyboardFrm"));
    pnEdit = new TPanel(this);
    pnEdit->setObjectName(QStringLiteral("pnEdit"));
    // In the colour of the field it holds, so that panel and field read as
    // one box in either colour scheme.
    pnEdit->Tag = 1;
    pnEdit->SetCaption(QString());
    // Must exist before any key is made, since MakeKey hands it to MakeKeypadKey.
    CommonEdit = new TEdit(pnEdit);
    CommonEdit->setObjectName(QStringLiteral("CommonEdit"));
    // Enter (13) and Escape (27) typed on a hardware keyboard act as Ok and Cancel; key is a
    // reference and goes back empty.
    CommonEdit->OnKeyPress = [this](QObject *, QChar &key) {
        if (key.unicode() == 13) {
            key = QChar();
            btApplyMouseDown();
        } else if (key.unicode() == 27) {
            key = QChar();
            btCancelMouseDown();
        }
    };

    // The panels carry no colour of their own: the form shows through.
    pnEn = new QWidget(this);
    pnEn->setObjectName(QStringLiteral("pnEn"));
    pnRu = new QWidget(this);
    pnRu->setObjectName(QStringLiteral("pnRu"));
    // Both panel pointers must be set by now: MakeKey compares its panel with them to choose the
    // list a key goes into.
    BuildLayout(pnEn, false);
    BuildLayout(pnRu, true);

    btCancel = MakeKey(this, QStringLiteral("btCancel"), QStringLiteral("Cancel"), 0);
    btCancel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btCancelMouseDown();
    };
    btApply = MakeKey(this, QStringLiteral("btApply"), QStringLiteral("Ok"), 0);
    btApply->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btApplyMouseDown();
    };

    // Needs btCancel and btApply, whose captions it sets, so it can't move above them.
    TranslateTexts();
    CommonEdit->setText(text);
    ArrangeControls();
}

TLbButton *TVirtualKeyboardFrm::MakeKey(QWidget *panel, const QString &name, const QString &caption,
                                        int tag)
{
    TLbButton *key = MakeKeypadKey(
        panel, name, caption, tag, [this](QObject *sender) { btMouseDown(sender); }, CommonEdit);
    // Cancel and Ok sit on the form itself and so join neither list; Caps leaves their captions
    // alone and ArrangeControls places them separately.
    if (panel == pnEn)
        KeysEn.append(key);
    else if (panel == pnRu)
        KeysRu.append(key);
    return key;
}

void TVirtualKeyboardFrm::BuildLayout(QWidget *panel, bool russian)
{
    const QString suffix = russian ? QStringLiteral("Ru") : QStringLiteral("En");
    for (const TKeyRow &row : CharacterRows) {
        // The table's escapes have to be stored as UTF-8 for this to read them. One QChar makes
        // one key, which holds as long as no character needs a surrogate pair.
        const QString characters = QString::fromUtf8(russian ? row.Ru : row.En);
        for (int i = 0; i < characters.size(); ++i) {
            // For example T, the fifth character of row 2, gets 2 * 100 + 0 + 4 = 204 and the name
            // btEn204.
            const int tag = row.Row * 100 + row.Column + i;
            QString caption(characters.at(i));
            QString name = QStringLiteral("bt%1%2").arg(suffix).arg(tag);
            // A single ampersand in a caption would mark a shortcut letter instead of being drawn.
            // Only the English row holds one, so btAnd is set once.
            if (caption == QLatin1String("&")) {
                caption = QStringLiteral("&&"); // one ampersand on the face
                name = QStringLiteral("btAnd");
            }
            TLbButton *key = MakeKey(panel, name, caption, tag);
            if (name == QLatin1String("btAnd"))
                btAnd = key;
        }
    }
    TLbButton *backSpace = MakeKey(panel, QStringLiteral("btBackSpace") + suffix, QString(), 14);
    backSpace->SetGlyph(BackSpaceGlyph());
    TLbButton *del = MakeKey(panel, QStringLiteral("btDel") + suffix, QStringLiteral("Del"), 112);
    TLbButton *caps =
        MakeKey(panel, QStringLiteral("btCaps") + suffix, QStringLiteral("Caps"), 400);
    caps->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btCapsMouseDown();
    };
    TLbButton *lang = MakeKey(panel, QStringLiteral("btLang") + suffix, suffix, 500);
    // "En" shows on the English layout and brings the Russian one forward.
    lang->OnMouseDown = [this, russian](QObject *, TMouseButton, TShiftState, int, int) {
        BringToFront(!russian);
    };
    TLbButton *blank = MakeKey(panel, QStringLiteral("btBlank") + suffix, QStringLiteral(" "), 503);
    TLbButton *left = MakeKey(panel, QStringLiteral("btLeft") + suffix, QStringLiteral("<-"), 512);
    TLbButton *right =
        MakeKey(panel, QStringLiteral("btRight") + suffix, QStringLiteral("->"), 513);
    // The special keys are told apart by these pointers later, in IsCaseFixed, btMouseDown and
    // ArrangeControls, so a new special key needs one too.
    if (russian) {
        btBackSpaceRu = backSpace, btDelRu = del, btCapsRu = caps, btLangRu = lang;
        btBlankRu = blank, btLeftRu = left, btRightRu = right;
    } else {
        btBackSpaceEn = backSpace, btDelEn = del, btCapsEn = caps, btLangEn = lang;
        btBlankEn = blank, btLeftEn = left, btRightEn = right;
    }
}

// A wide key is found only under its first column: 112 gives Del, 113 gives null.
TLbButton *TVirtualKeyboardFrm::KeyAt(bool russian, int tag) const
{
    for (TLbButton *key : russian ? KeysRu : KeysEn)
        if (key->Tag == tag)
            return key;
    return nullptr;
}

void TVirtualKeyboardFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Virtual Keyboard")));
    btCancel->SetCaption(Translate(QStringLiteral("Cancel")));
    btApply->SetCaption(Translate(QStringLiteral("Ok")));
}

void TVirtualKeyboardFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int bh = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    // Fifteen keys with a gap on both sides of each, plus a one-pixel edge left and right: with a
    // button height of 30 and a gap of 6 that is 450 + 96 + 2 = 548.
    const int width = 15 * bh + 16 * g + 2;
    resize(width, 9 * bh + 10 * g + 2);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    pnEdit->setGeometry(CellRect(2, width, 1, 1, 0).ToQRect());
    const int textHeight = QFontMetrics(CanvasFont.ToQFont()).height();
    // Centres the text line in the panel, less one pixel: a height of 30 and a text of 18 give 5.
    // It never falls below 1, even with a font taller than the button.
    const int inset = std::max(1, (bh - textHeight) / 2 - 1);
    CommonEdit->setGeometry(inset, inset, pnEdit->width() - 2 * inset, textHeight);
    CommonEdit->setFont(CanvasFont.ToQFont());

    const int top = 2 * bh + 2 * g + 1;
    for (QWidget *panel : {pnEn, pnRu}) {
        panel->setGeometry(1, top, width - 2, 8 * bh + 8 * g - top);
        for (TLbButton *key : panel == pnEn ? KeysEn : KeysRu) {
            // The tag is split back into its place. The space key, 503, is row 5, column 3; with
            // keys of 30 and gaps of 6 it lands at x = 114, y = 186 and is 246 wide, covering
            // columns 3 to 9.
            const int row = key->Tag / 100, column = key->Tag % 100;
            int w = bh;
            if (key == btCapsEn || key == btCapsRu || key == btLangEn || key == btLangRu ||
                key == btDelEn || key == btDelRu)
                w = 2 * bh + g;
            else if (key == btBlankEn || key == btBlankRu)
                w = 7 * bh + 6 * g;
            key->SetBounds(column * (bh + g) + g, g + row * (bh + g), w, bh);
        }
    }
    btCancel->setGeometry(CellRect(9, width, 1, 2, 0).ToQRect());
    btApply->setGeometry(CellRect(9, width, 2, 2, 0).ToQRect());
    // Each new arrangement, and so each showing, returns to the English layout.
    BringToFront(false);
}

void TVirtualKeyboardFrm::showEvent(QShowEvent *event)
{
    TBaseForm::showEvent(event);
    FormShow();
}

void TVirtualKeyboardFrm::FormShow()
{
    ArrangeControls();
    CommonEdit->setFocus();
    // With all the text selected, the first character pressed replaces it, while an arrow key
    // first keeps it for editing.
    CommonEdit->selectAll();
}

void TVirtualKeyboardFrm::BringToFront(bool russian)
{
    QWidget *front = russian ? pnRu : pnEn;
    QWidget *back = russian ? pnEn : pnRu;
    // Exactly one panel is left unhidden; RussianInFront reads the layout from that.
    back->hide();
    front->show();
    front->raise();
}

// Lists the keys whose captions are words or arrows, which Caps must not change. The space key may
// be missing here, since a space has no case.
bool TVirtualKeyboardFrm::IsCaseFixed(const TLbButton *key) const
{
    return key == btCapsEn || key == btCapsRu || key == btLangEn || key == btLangRu ||
           key == btDelEn || key == btDelRu || key == btLeftEn || key == btRightEn ||
           key == btLeftRu || key == btRightRu || key == btBackSpaceEn || key == btBackSpaceRu;
}

void TVirtualKeyboardFrm::btMouseDown(QObject *sender)
{
    auto *key = qobject_cast<TLbButton *>(sender);
    // These keys have handlers of their own; without this return their captions would be typed
    // into the text.
    if (!key || key == btCancel || key == btApply || key == btCapsEn || key == btCapsRu ||
        key == btLangEn || key == btLangRu)
        return;
    if (key == btBackSpaceEn || key == btBackSpaceRu) {
        // With nothing selected, the character before the caret is selected and then deleted; at
        // the start of the text nothing happens. An existing selection is deleted as it is.
        if (!CommonEdit->hasSelectedText() && CommonEdit->cursorPosition() > 0)
            CommonEdit->setSelection(CommonEdit->cursorPosition(), -1);
        if (CommonEdit->hasSelectedText())
            CommonEdit->del();
    } else if (key == btDelEn || key == btDelRu) {
        const int caret = CommonEdit->cursorPosition();
        if (!CommonEdit->hasSelectedText() && caret < CommonEdit->text().size())
            CommonEdit->setSelection(caret, 1);
        if (CommonEdit->hasSelectedText())
            CommonEdit->del();
    } else if (key == btLeftEn || key == btLeftRu) {
        CommonEdit->cursorBackward(false);
    } else if (key == btRightEn || key == btRightRu) {
        CommonEdit->cursorForward(false);
    } else if (key == btAnd) {
        // The caption is a doubled ampersand, so inserting it would type two.
        CommonEdit->insert(QStringLiteral("&"));
    } else {
        // The caption is what gets typed, so the case on the key's face is the case in the text; a
        // selection is replaced.
        CommonEdit->insert(key->Caption());
    }
    CommonEdit->setFocus();
}

void TVirtualKeyboardFrm::btCapsMouseDown()
{
    FLowerCase = !FLowerCase;
    // Both layouts change together, so the case stays the same after a switch of language. Text
    // already entered is not touched.
    for (const QVector<TLbButton *> *keys : {&KeysEn, &KeysRu})
        for (TLbButton *key : *keys)
            if (!IsCaseFixed(key))
                key->SetCaption(FLowerCase ? key->Caption().toLower() : key->Caption().toUpper());
    CommonEdit->setFocus();
}

void TVirtualKeyboardFrm::btApplyMouseDown()
{
    // A name or title is stored and shown on one line: text pasted with a
    // line end or another control character but the tab is refused, and
    // the keyboard stays for the user to mend it.
    const QString text = CommonEdit->text();
    if (!IsOneLineText(text)) {
        ShowErrorBox(Translate(QStringLiteral("The text holds a control character")));
        CommonEdit->setFocus();
        return;
    }
    *FText = text;
    // Closes only after the caller's string is written, so it is up to date when the dialog
    // reports 1.
    CloseDialog(1);
}

void TVirtualKeyboardFrm::btCancelMouseDown()
{
    CloseDialog(2);
}
