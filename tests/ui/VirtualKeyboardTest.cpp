/*
 * Drives an on-screen keyboard form with mouse and key events and checks its captions, its
 * geometry and the text it edits. The fixture keeps a parent window, the caller's string and a
 * guarded pointer to the form. A test calls Open first, since the other helpers go through Board,
 * and then either Show, to press keys by mouse, or ShowModal, to run the dialog to its end. The
 * form works on its own line edit, and the caller's string takes over the result when the dialog
 * is accepted.
 */
#include "DigitalKeyboardUnit.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "UiTestSupport.h"
#include "VirtualKeyboardUnit.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

namespace
{

class VirtualKeyboardTest : public TUiTest
{
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Main.resize(1000, 700);
        Main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    }
    void TearDown() override
    {
        // QPointer turns null when its object dies, so this does nothing if a test has already
        // deleted the form or has opened none.
        delete Board;
        TUiTest::TearDown();
    }

    void Open(const QString &text)
    {
        // The form writes its result back into the string it was given, so it gets the member; the
        // parameter may be gone by the time Ok is pressed.
        Text = text;
        Board = new TVirtualKeyboardFrm(&Main, Text);
    }
    void Show()
    {
        Board->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Board));
        // Being exposed does not make a window active, and a line edit has the keyboard focus only
        // in the active window.
        QApplication::setActiveWindow(Board);
    }
    static void Press(QWidget *key)
    {
        // A fatal assertion leaves just the function it stands in: a null key is reported here,
        // and the calling test goes on.
        ASSERT_NE(key, nullptr);
        QTest::mousePress(key, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(4, 4));
    }
    QString Field() const { return Board->CommonEdit->text(); }
    // Characters as a hardware keyboard delivers them (QTest's own key
    // clicks know Latin-1 only).
    void TypeText(const QString &text)
    {
        for (QChar c : text) {
            // The key code of a letter is its upper-case character.
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack and the text has changed when the call returns.
            QApplication::sendEvent(Board->CommonEdit, &press);
        }
    }

    QWidget Main;
    QString Text;
    QPointer<TVirtualKeyboardFrm> Board;
};

} // namespace

TEST_F(VirtualKeyboardTest, BothLayoutsHoldTheirKeysWhereTheTableSays)
{
    Open(QStringLiteral("abc"));
    EXPECT_EQ(Board->TopPanel->Caption(), QStringLiteral("Virtual Keyboard"));
    // Row by row, the captions of every character key of both layouts.
    const QStringList en = {"!@#$%^&*()_-+=", "~1234567890\\", "QWERTYUIOP[]{}", "ASDFGHJKL;:\"'/",
                            "  ZXCVBNM,.<>?"};
    const QStringList ru = {U("!\"№;%:?*()_-+="), U("Ё1234567890\\"), U("ЙЦУКЕНГШЩЗХЪ{}"),
                            U("ФЫВАПРОЛДЖЭ\"'/"), U("  ЯЧСМИТЬБЮ,.?")};
    // The counter serves as the layout flag too: 0 picks the English table and keys, 1 the Russian
    // ones.
    for (int russian = 0; russian < 2; ++russian)
        for (int row = 0; row < 5; ++row) {
            const QString &keys = (russian ? ru : en)[row];
            for (int column = 0; column < keys.size(); ++column) {
                // A blank in the table is a column without a character key; row 4 starts with two,
                // and Caps sits at 400.
                if (keys.at(column) == QLatin1Char(' '))
                    continue;
                // A key's number is its row times 100 plus its column, so English 203 is row 2,
                // column 3: R.
                const TLbButton *key = Board->KeyAt(russian, row * 100 + column);
                ASSERT_NE(key, nullptr) << russian << " " << row << " " << column;
                // In a Qt button caption a single & marks the shortcut letter, so a visible & has
                // to be doubled. The key still inserts one.
                const QString expected = keys.at(column) == QLatin1Char('&')
                                             ? QStringLiteral("&&")
                                             : QString(keys.at(column));
                EXPECT_EQ(key->Caption(), expected) << russian << " " << row << " " << column;
            }
        }
    // Keys with a member of their own share the numbering: backspace is 14, right after the 14
    // characters of row 0, and Del is 112, after the 12 of row 1.
    EXPECT_EQ(Board->KeyAt(false, 6), Board->btAnd);
    EXPECT_EQ(Board->KeyAt(false, 14), Board->btBackSpaceEn);
    EXPECT_EQ(Board->KeyAt(true, 112), Board->btDelRu);
    EXPECT_EQ(Board->KeyAt(true, 400), Board->btCapsRu);
    EXPECT_EQ(Board->btLangEn->Caption(), QStringLiteral("En"));
    EXPECT_EQ(Board->btLangRu->Caption(), QStringLiteral("Ru"));

    const int bh = View->ButtonHeight, g = View->Gap;
    // Fifteen square keys with a gap before, between and after them, plus a border pixel on each
    // side. With bh 30 and g 2 that is 450 + 32 + 2 = 484.
    const int width = 15 * bh + 16 * g + 2;
    EXPECT_EQ(Board->size(), QSize(width, 9 * bh + 10 * g + 2));
    EXPECT_EQ(Board->pnEn->geometry(), QRect(1, 2 * bh + 2 * g + 1, width - 2, 6 * bh + 6 * g - 1));
    // Column c starts at c * (bh + g) + g, and a key over n cells is n * bh + (n - 1) * g wide, as
    // it swallows the gaps between them. The blank key covers seven cells from column 3, Del two
    // from column 12.
    EXPECT_EQ(Board->btBlankEn->geometry(),
              QRect(3 * (bh + g) + g, g + 5 * (bh + g), 7 * bh + 6 * g, bh));
    EXPECT_EQ(Board->btDelEn->geometry(), QRect(12 * (bh + g) + g, g + (bh + g), 2 * bh + g, bh));
    EXPECT_EQ(Board->btApply->geometry(), CellRect(9, width, 2, 2, 0).ToQRect());
    // No two keys of a layout overlap, and all lie inside the window.
    for (const QVector<TLbButton *> *keys : {&Board->KeysEn, &Board->KeysRu})
        for (TLbButton *a : *keys) {
            // A key's geometry is relative to its panel, so the panel's position is added before
            // comparing with the form.
            const QRect inForm = a->geometry().translated(a->parentWidget()->pos());
            EXPECT_TRUE(Board->rect().contains(inForm)) << a->objectName().toStdString();
            for (TLbButton *b : *keys)
                if (a != b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " " << b->objectName().toStdString();
                }
        }

    // Everything above was read before the form is shown, so construction alone has to lay it out.
    Show();
    EXPECT_FALSE(Board->RussianInFront());
    KeepScreenshot(*Board, QStringLiteral("KeyboardEnglish"));
    // The language key names the layout in front, and pressing it brings up the other one.
    Press(Board->btLangEn);
    EXPECT_TRUE(Board->RussianInFront());
    KeepScreenshot(*Board, QStringLiteral("KeyboardRussian"));
    Press(Board->btLangRu);
    EXPECT_FALSE(Board->RussianInFront());
}

TEST_F(VirtualKeyboardTest, KeysEditTheTextAndCapsChangesWhatTheyInsert)
{
    Open(QStringLiteral("old"));
    Show();
    EXPECT_EQ(Board->CommonEdit->selectedText(), QStringLiteral("old"));
    Press(Board->KeyAt(false, 300)); // A replaces the selection
    EXPECT_EQ(Field(), QStringLiteral("A"));
    Press(Board->btCapsEn);
    EXPECT_TRUE(Board->LowerCase());
    Press(Board->KeyAt(false, 300));
    Press(Board->btBlankEn);
    Press(Board->btAnd);
    EXPECT_EQ(Field(), QStringLiteral("Aa &"));
    // Caps changes single letters; a caption that is a word stays as it is.
    EXPECT_EQ(Board->btDelEn->Caption(), QStringLiteral("Del"));
    Press(Board->btCapsEn);
    Press(Board->KeyAt(false, 300));
    EXPECT_EQ(Field(), QStringLiteral("Aa &A"));

    // Del at the end and backspace at the start change nothing.
    Press(Board->btDelEn);
    EXPECT_EQ(Field(), QStringLiteral("Aa &A"));
    Board->CommonEdit->setCursorPosition(0);
    Press(Board->btBackSpaceEn);
    EXPECT_EQ(Field(), QStringLiteral("Aa &A"));
    Press(Board->btDelEn);
    EXPECT_EQ(Field(), QStringLiteral("a &A"));
    // The cursor is at 0 in "a &A". Two steps right put it behind the blank, which backspace
    // removes; one step left then puts the "1" in front.
    Press(Board->btRightEn);
    Press(Board->btRightEn);
    Press(Board->btBackSpaceEn);
    EXPECT_EQ(Field(), QStringLiteral("a&A"));
    Press(Board->btLeftEn);
    Press(Board->KeyAt(false, 101)); // "1"
    EXPECT_EQ(Field(), QStringLiteral("1a&A"));

    // The Russian layout: Caps turns Й into й, and Ё into ё.
    Press(Board->btLangEn);
    // The cursor stands behind the "1", so it moves to the end, without selecting, for the Russian
    // letters to be appended.
    Board->CommonEdit->end(false);
    Press(Board->KeyAt(true, 200));
    Press(Board->btCapsRu);
    EXPECT_EQ(Board->KeyAt(true, 200)->Caption(), U("й"));
    EXPECT_EQ(Board->KeyAt(true, 100)->Caption(), U("ё"));
    EXPECT_EQ(Board->KeyAt(true, 2)->Caption(), U("№"));
    Press(Board->KeyAt(true, 200));
    EXPECT_EQ(Field(), U("1a&AЙй"));
    EXPECT_EQ(Board->KeyAt(false, 200)->Caption(), QStringLiteral("q")) << "both layouts follow";
    EXPECT_EQ(Text, QStringLiteral("old")) << "the caller's text changes on Ok only";
    Press(Board->btApply);
    EXPECT_EQ(Text, U("1a&AЙй"));
}

TEST_F(VirtualKeyboardTest, HardwareKeysTypeCyrillicEnterOksEscapeCancels)
{
    Open(QStringLiteral("name"));
    // ShowModal blocks, so the input is queued first and runs once the dialog's event loop turns.
    QTimer::singleShot(0, Board, [this] {
        TypeText(U("Жук 7"));
        QTest::keyClick(Board->CommonEdit, Qt::Key_Escape);
    });
    EXPECT_EQ(Board->ShowModal(), 2);
    EXPECT_EQ(Text, QStringLiteral("name"));
    // Open overwrites the pointer without deleting the old form, so that has to go first.
    delete Board;

    Open(QStringLiteral("name"));
    QTimer::singleShot(0, Board, [this] {
        // The form starts with "name" selected, so the typed text replaces it instead of being
        // added.
        TypeText(U("Жук 7"));
        QTest::keyClick(Board->CommonEdit, Qt::Key_Return);
    });
    EXPECT_EQ(Board->ShowModal(), 1);
    EXPECT_EQ(Text, U("Жук 7"));
}
