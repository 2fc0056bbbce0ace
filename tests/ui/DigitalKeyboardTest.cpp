/*
 * Drives the on-screen number keypad by mouse presses, typed keys and modal runs, and checks what
 * its field shows and which number reaches its owner. The keypad reads the model once through a
 * getter, edits the number as text, and on Apply converts it from the chosen unit to the model's
 * unit and calls the setter. The fixture plays the owner and records reads, writes and message
 * boxes. Its tests call Open first, then Show for a modeless keypad or ShowModal with the input
 * queued on a timer. The last test covers turning keypad results into bounded integers.
 */
#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "LbButton.h"
#include "Panel.h"
#include "UiTestSupport.h"
#include "UnitsDM.h"

#include <QClipboard>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <limits>
#include <optional>

namespace
{

class DigitalKeyboardTest : public TUiTest
{
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        UnitsObject = std::make_unique<TUnits>();
        // Units merely points at the object UnitsObject owns, so TearDown clears the pointer
        // before the object goes.
        Units = UnitsObject.get();
        // Boxes are recorded and answered at once with idOk, so an error message cannot hold up
        // the test waiting for a click.
        SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
            Boxes.append(request);
            return idOk;
        });
        Main.resize(900, 700);
        Main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    }
    void TearDown() override
    {
        // The keypad goes first, while its units and the box handler still exist. The handler
        // captures this and must not outlive the fixture. Pad is a QPointer, so the delete does
        // nothing if the keypad has already removed itself.
        delete Pad;
        SetMessageBoxHandler({});
        Units = nullptr;
        UnitsObject.reset();
        TUiTest::TearDown();
    }

    // A keypad on a model value of value, in unit index unit of family.
    void Open(double value, int unit, int family, QChar first = QChar())
    {
        // The getter and setter below work on the fixture's members, and one test may open several
        // keypads, so the records start afresh each time. Written stays empty until the setter
        // runs, which keeps "nothing written" apart from a written 0.
        Model = value;
        Written.reset();
        Reads = 0;
        Pad = new TDigitalKeyboardFrm(
            &Main, QStringLiteral("Start"), unit, family, [this](double v) { Written = v; },
            [this] {
                ++Reads;
                return Model;
            },
            first);
    }
    void Show()
    {
        Pad->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Pad));
        // An exposed window is not yet an active one, so the keypad is activated explicitly.
        QApplication::setActiveWindow(Pad);
    }

    static void Press(QWidget *key)
    {
        QTest::mousePress(key, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(4, 4));
    }
    // Presses the keys named by the sequence: digits, '.', '-' (sign), 'b'
    // (backspace), '<' and '>' (caret), 'u0'..'u4' as U0..U4 for units.
    void Keys(const QString &sequence)
    {
        // A unit takes two characters, so the branch for 'U' moves i on itself: "1.5U0" presses 1,
        // the point, 5 and then btM[0]. Digit keys are found by object name, bt0 to bt9.
        for (int i = 0; i < sequence.size(); ++i) {
            const QChar c = sequence.at(i);
            TLbButton *key = nullptr;
            if (c.isDigit())
                key = Pad->findChild<TLbButton *>(QStringLiteral("bt") + c);
            else if (c == QLatin1Char('.'))
                key = Pad->btPoint;
            else if (c == QLatin1Char('-'))
                key = Pad->btMinus;
            else if (c == QLatin1Char('b'))
                key = Pad->btBackSpace;
            else if (c == QLatin1Char('<'))
                key = Pad->btLeft;
            else if (c == QLatin1Char('>'))
                key = Pad->btRight;
            else if (c == QLatin1Char('U'))
                key = Pad->btM[sequence.at(++i).digitValue()];
            // ASSERT leaves this helper but not the calling test: an unknown character ends the
            // sequence, and the test goes on to its own checks.
            ASSERT_NE(key, nullptr) << sequence.toStdString();
            Press(key);
        }
    }
    // A character typed on the hardware keyboard into the field.
    void Type(QChar c, Qt::KeyboardModifiers mods = Qt::NoModifier, int key = 0)
    {
        // The event goes straight to the field, whatever has the focus, and carries its text apart
        // from the key code. That makes characters such as code 3 for Ctrl+C possible.
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(c));
        QApplication::sendEvent(Pad->CommonEdit, &press);
    }
    QString Field() const { return Pad->CommonEdit->text(); }

    std::unique_ptr<TUnits> UnitsObject;
    QList<TMessageBoxRequest> Boxes;
    QWidget Main;
    QPointer<TDigitalKeyboardFrm> Pad;
    double Model = 0;
    int Reads = 0;
    std::optional<double> Written;
};

} // namespace

TEST_F(DigitalKeyboardTest, KeySequencesGiveTheFieldAndTheValueHandedToTheSetter)
{
    // Sequences start with the whole text selected, so a first digit replaces it, while a leading
    // '>' drops the selection and puts the caret at the end. Written is in the unit of the model:
    // 20 us on a model in ms is 20 * 1e-6 / 1e-3 = 0.02.
    struct TCase {
        double Value;
        int Unit, Family;
        const char *Keys;
        const char *Field;
        double Written; // NaN: the field is checked only
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Without a selection the sign key needs at least two characters: 12.5 becomes -12.5 and back,
    // but 7 stays 7. The display keeps six decimals, so 1234.5678901 shows as 1234.56789, and
    // Apply hands over the number shown, not the original.
    const TCase cases[] = {
        {1500, 1, 0, "1.5U0", "1.5", 1500}, // 1.5 GHz on a MHz model
        {10, 1, 1, "20U2", "20", 0.02},     // 20 us on a ms model
        {10, 1, 1, "20", "20", 20},         // the base unit stays
        {7, 0, 5, "b", "0", none},          // backspace on one character
        {7, 0, 5, "b4", "4", 4},            // ... and the next digit replaces it
        {12, 0, 5, ">.", "12.", none},      // a point at the end
        {12.5, 0, 5, ">.", "12.5", none},   // a second point is never inserted
        {12, 0, 5, ".", "0.", 0},           // all selected
        {12, 0, 5, ".5", "0.5", 0.5},
        {3, 0, 5, "-", "-", none},          // the sign with all selected
        {12.5, 0, 5, ">-", "-12.5", -12.5}, // the sign on 12.5
        {12.5, 0, 5, ">--", "12.5", 12.5},  // ... and back
        {7, 0, 5, ">-", "7", 7},            // one character: unchanged
        {12, 0, 5, "><<9", "912", 912},     // the caret keys move
        {-0.25, 0, 5, ">", "-0.25", -0.25}, // shown as "###0.######"
        {1234.5678901, 0, 5, ">", "1234.56789", 1234.56789},
        {5, 1, 8, "3U3", "3", 3e-6},      // 3 nH on an mH model
        {2, 2, 12, "1.2U1", "1.2", 1200}, // kOhm on an Ohm model
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Keys);
        Open(c.Value, c.Unit, c.Family);
        Show();
        Keys(QString::fromLatin1(c.Keys));
        EXPECT_EQ(Field(), QString::fromLatin1(c.Field));
        if (!std::isnan(c.Written)) {
            Press(Pad->btApply);
            ASSERT_TRUE(Written.has_value());
            // The tolerance is relative above 1 and absolute below it, as decimal fractions and
            // unit factors are not exact in binary.
            EXPECT_NEAR(*Written, c.Written, 1e-12 * std::max(1.0, std::fabs(c.Written)));
        }
        // One read per opening, even after Apply: the keypad edits its own text and does not go
        // back to the model.
        EXPECT_EQ(Reads, 1);
        EXPECT_TRUE(Boxes.isEmpty());
        // Apply may have queued the keypad's own deletion; deleting it now also drops that queued
        // event.
        delete Pad;
    }
}

TEST_F(DigitalKeyboardTest, OpensOnTheValueAllSelectedInTheCallersUnit)
{
    Open(1500, 1, 0);
    EXPECT_EQ(Pad->TopPanel->Caption(), QStringLiteral("Start"));
    EXPECT_EQ(Pad->btApply->Caption(), QStringLiteral("Ok"));
    Show();
    EXPECT_EQ(Field(), QStringLiteral("1500"));
    EXPECT_EQ(Pad->CommonEdit->selectedText(), QStringLiteral("1500"));
    EXPECT_EQ(Pad->UnitEdit->text(), QStringLiteral("MHz"));
    const QStringList names = {"GHz", "MHz", "kHz", "Hz"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Pad->btM[i]->Caption(), names[i]);
        EXPECT_TRUE(Pad->btM[i]->isVisibleTo(Pad)) << i;
    }
    // This family has four units, so the fifth unit key stays hidden.
    EXPECT_FALSE(Pad->btM[4]->isVisibleTo(Pad));
    Press(Pad->btM[2]);
    EXPECT_EQ(Pad->UnitEdit->text(), QStringLiteral("kHz"));
    EXPECT_EQ(Field(), QStringLiteral("1500")) << "a unit key never rescales";
    KeepScreenshot(*Pad, QStringLiteral("KeypadFrequency"));
    View->InverseColor = true;
    Pad->update();
    QCoreApplication::processEvents();
    KeepScreenshot(*Pad, QStringLiteral("KeypadLight"));
}

TEST_F(DigitalKeyboardTest, GeometryFollowsTheFamily)
{
    // Keys sit in square cells with a gap on every side: column n starts at n * (cell + g) + g.
    // With g = 6 and cell = 32, four columns are 4 * 32 + 5 * 6 = 158 wide and six are 6 * 32 + 7
    // * 6 = 234. Family 5 has no units and does without the two columns for them.
    const int g = View->Gap, cell = View->ButtonHeight + 2;
    for (int family : {0, 1, 5, 6}) {
        SCOPED_TRACE(family);
        Open(1, 0, family);
        const bool plain = family == 5;
        EXPECT_EQ(Pad->width(), plain ? 4 * cell + 5 * g : 6 * cell + 7 * g);
        EXPECT_EQ(Pad->height(), 7 * cell + 8 * g);
        EXPECT_EQ(Pad->TopPanel->geometry(), QRect(g, g, Pad->width() - 2 * g, cell));
        EXPECT_EQ(Pad->pnCommon->geometry(), QRect(g, cell + 2 * g, 4 * cell + 3 * g, cell));
        EXPECT_EQ(Pad->bt5->geometry(), QRect((cell + g) + g, 3 * (cell + g) + g, cell, cell));
        EXPECT_EQ(Pad->btApply->geometry(),
                  QRect(2 * (cell + g) + g, 6 * (cell + g) + g, 2 * cell + g, cell));
        EXPECT_EQ(Pad->btM[0]->geometry(),
                  QRect(4 * (cell + g) + g, 2 * (cell + g) + g, 2 * cell + g, cell));
        int shown = 0;
        for (TLbButton *unit : Pad->btM)
            shown += unit->isVisibleTo(Pad) ? 1 : 0;
        EXPECT_EQ(shown, plain ? 0 : TDigitalKeyboardFrm::UnitCount(family));
        EXPECT_EQ(Pad->pnUnit->isVisibleTo(Pad), !plain);
        // Every key lies inside the window.
        for (TLbButton *key : Pad->findChildren<TLbButton *>()) {
            if (key->isVisibleTo(Pad) && key != Pad->EscapeButton) {
                EXPECT_TRUE(Pad->rect().contains(key->geometry()))
                    << key->objectName().toStdString();
            }
        }
        if (family == 0 || family == 5) {
            Show();
            KeepScreenshot(*Pad, QStringLiteral("KeypadFamily%1").arg(family));
        }
        delete Pad;
    }
    // Indexes out of range still get an answer: no units for an unknown family, an empty name, and
    // a factor of 1, which leaves a number as it is.
    EXPECT_EQ(TDigitalKeyboardFrm::UnitCount(13), 0);
    EXPECT_EQ(TDigitalKeyboardFrm::UnitName(5, 0), QString());
    EXPECT_EQ(TDigitalKeyboardFrm::UnitFactor(0, 9), 1.0);
    EXPECT_EQ(TDigitalKeyboardFrm::UnitFactor(1, 2), 1e-6);
}

TEST_F(DigitalKeyboardTest, EnterAppliesEscapeAndCharacterThreeCancel)
{
    // Enter typed: Apply with the typed text.
    Open(1500, 1, 0);
    // ShowModal blocks until the keypad closes, so the input is queued beforehand and runs inside
    // its event loop. With Pad as the context, the timer is dropped if the keypad is gone.
    QTimer::singleShot(0, Pad, [this] {
        QTest::keyClicks(Pad->CommonEdit, QStringLiteral("2,5"));
        QTest::keyClick(Pad->CommonEdit, Qt::Key_Return);
    });
    // The result is 1 after Apply and 2 after a cancel. The typed comma counts as the decimal
    // point, which gives 2.5.
    EXPECT_EQ(Pad->ShowModal(), 1);
    ASSERT_TRUE(Written.has_value());
    EXPECT_EQ(*Written, 2.5);
    delete Pad;

    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Open(1500, 1, 0);
        QTimer::singleShot(0, Pad, [this, way] {
            // A new number is entered before each way of cancelling, so a cancel that still wrote
            // would leave a value in Written.
            Keys(QStringLiteral("42"));
            if (way == 0)
                QTest::keyClick(Pad->CommonEdit, Qt::Key_Escape);
            else if (way == 1)
                Type(QChar(3), Qt::ControlModifier, Qt::Key_C);
            else
                Press(Pad->btCancel);
        });
        EXPECT_EQ(Pad->ShowModal(), 2);
        EXPECT_FALSE(Written.has_value());
        delete Pad;
    }
}

TEST_F(DigitalKeyboardTest, TypedCharactersActAsKeysLettersAreDroppedCtrlVPastes)
{
    Open(1500, 1, 0);
    Show();
    QTest::keyClicks(Pad->CommonEdit, QStringLiteral("12"));
    EXPECT_EQ(Field(), QStringLiteral("12"));
    // The minus acts on the whole number, not at the caret: 12 turns into -12.
    QTest::keyClick(Pad->CommonEdit, Qt::Key_Minus, Qt::NoModifier);
    EXPECT_EQ(Field(), QStringLiteral("-12"));
    // Letters leave the text as it was, and that includes e, so an exponent cannot be typed.
    Type(QChar('a'), Qt::NoModifier, Qt::Key_A);
    Type(QChar(0x0436), Qt::NoModifier, 0x0416); // a Cyrillic letter
    Type(QChar('e'), Qt::NoModifier, Qt::Key_E);
    EXPECT_EQ(Field(), QStringLiteral("-12"));
    QTest::keyClick(Pad->CommonEdit, Qt::Key_Backspace);
    EXPECT_EQ(Field(), QStringLiteral("-1"));
    QTest::keyClick(Pad->CommonEdit, Qt::Key_Comma);
    EXPECT_EQ(Field(), QStringLiteral("-1."));

    QApplication::clipboard()->setText(QStringLiteral("75"));
    // With the text selected, the paste replaces "-1." instead of adding to it. Ctrl+V has to get
    // past the filter that drops a plain letter.
    Pad->CommonEdit->selectAll();
    QTest::keyClick(Pad->CommonEdit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Field(), QStringLiteral("75"));
}

TEST_F(DigitalKeyboardTest, TheFirstKeyAPageHandsOverStartsTheEdit)
{
    Open(1500, 1, 0, QChar('7'));
    Show();
    // The key handed over replaces the 1500 of the model and leaves no selection behind, so the
    // next digit is added to it.
    EXPECT_EQ(Field(), QStringLiteral("7"));
    Press(Pad->bt5);
    EXPECT_EQ(Field(), QStringLiteral("75"));
    delete Pad;
    Open(1500, 1, 0, QChar('-'));
    Show();
    EXPECT_EQ(Field(), QStringLiteral("-"));
}

TEST_F(DigitalKeyboardTest, ATextThatIsNoNumberIsReportedAndTheKeypadStaysOpen)
{
    Open(3, 0, 5);
    Show();
    Keys(QStringLiteral("-"));
    Press(Pad->btApply);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Boxes[0].Icon, miError);
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("'-'"))) << Boxes[0].Text.toStdString();
    EXPECT_FALSE(Written.has_value());
    // A refused Apply leaves the keypad usable: shown, not released and no longer busy, so the
    // text can be corrected.
    EXPECT_TRUE(Pad->isVisible());
    EXPECT_FALSE(Pad->IsReleased());
    EXPECT_FALSE(Pad->Busy);

    // The sign key on a text of two characters that is no number.
    Keys(QStringLiteral("."));
    EXPECT_EQ(Field(), QStringLiteral("-."));
    // The text is long enough for the sign key to try a negation, but "-." does not read as a
    // number, so a second box appears and the text is kept.
    Keys(QStringLiteral("-"));
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Field(), QStringLiteral("-."));

    // A number that overflows in its unit is refused the same way.
    delete Pad;
    Open(1, 1, 0);
    Show();
    // The text is set directly because a typed e would be dropped. 1e300 GHz is 1e309 Hz, beyond
    // the largest double of about 1.8e308, although the same value in MHz, 1e303, would still fit.
    Pad->CommonEdit->setText(QStringLiteral("1e300"));
    Keys(QStringLiteral("U0"));
    Press(Pad->btApply);
    // Boxes goes on counting across keypads, as Open does not clear it.
    EXPECT_EQ(Boxes.size(), 3);
    EXPECT_EQ(Boxes.last().Caption, QStringLiteral("Error"));
    EXPECT_FALSE(Written.has_value());
    EXPECT_TRUE(Pad->isVisible());
}

TEST_F(DigitalKeyboardTest, ModelessKeypadAppliesAndReleasesItself)
{
    Open(1, 1, 0);
    Show();
    Keys(QStringLiteral("5"));
    Press(Pad->btApply);
    // An empty optional is unequal to 5.0, so this also fails if nothing was written.
    EXPECT_EQ(Written, 5.0);
    // The keypad removes itself through a deferred delete, which is delivered here by hand; Pad
    // then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Pad.isNull());

    // A press in the window under it releases it too, without writing.
    Open(1, 1, 0);
    Show();
    Keys(QStringLiteral("9"));
    QTest::mousePress(&Main, Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Pad.isNull());
    EXPECT_FALSE(Written.has_value());
}

// Opened from a page, the keypad is that page's own window for the window
// manager, which keeps it above the page but not above other programs. A
// modal window run while the keypad is up (the wait of a measurement, a
// box) is the keypad's own for its run, so that no click brings the keypad
// over it, and afterwards is what it was before.
TEST_F(DigitalKeyboardTest, StandsOverThePageItEditsAndUnderAModalWindowRunOverIt)
{
    QDialog page(&Main);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The parent passed to the keypad is Main, yet its transient parent has to be page, so page
    // must be the active window before the keypad opens.
    QApplication::setActiveWindow(&page);
    QDialog over(&Main);
    // winId() forces the native window into being; windowHandle() would be null without it.
    over.winId();
    const QWindow *before = over.windowHandle()->transientParent();
    ASSERT_EQ(before, Main.windowHandle());

    Open(1, 1, 0);
    bool ran = false;
    // The event loops nest: ShowModal runs this callback, which runs the second dialog modally,
    // whose loop runs the inner callback. The windows close from the inside out, over first and
    // then Pad, so that each blocking call returns.
    QTimer::singleShot(0, Pad, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Pad));
        EXPECT_EQ(Pad->windowHandle()->transientParent(), page.windowHandle());
        EXPECT_FALSE(Pad->windowFlags() & Qt::WindowStaysOnTopHint);
        QTimer::singleShot(0, &over, [&] {
            ran = true;
            EXPECT_EQ(over.windowHandle()->transientParent(), Pad->windowHandle());
            over.reject();
        });
        RunModalDialog(over);
        EXPECT_EQ(over.windowHandle()->transientParent(), before);
        Pad->reject();
    });
    Pad->ShowModal();
    EXPECT_TRUE(ran);
}

TEST(KeypadToInteger, ClampsInFloatingPointAndTruncatesTowardZero)
{
    // Converting an out-of-range double to int is undefined in C++, so the clamp has to come
    // before the cast: 3e9 becomes INT_MAX. Within the range the fraction is cut off, so -2.9
    // gives -2.
    struct TCase {
        double Value;
        int Min, Max;
        bool Ok;
        int Result;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const TCase cases[] = {
        {2.9, 1, 999, true, 2},          {-2.9, -10, 10, true, -2},
        {0.5, 1, 999, true, 1},          {1e20, 1, 999, true, 999},
        {-1e20, 1, 999, true, 1},        {inf, 0, 5, true, 5},
        {-inf, 0, 5, true, 0},           {3e9, INT_MIN, INT_MAX, true, INT_MAX},
        {std::nan(""), 1, 9, false, 77},
    };
    for (const TCase &c : cases) {
        // No other case yields 77, so finding it afterwards shows that NaN leaves the output
        // untouched.
        int result = 77;
        EXPECT_EQ(KeypadToInteger(c.Value, c.Min, c.Max, result), c.Ok) << c.Value;
        EXPECT_EQ(result, c.Result) << c.Value;
    }
    std::vector<int> got;
    // NaN leads to no call at all: 12.7 gives 12, -4 is raised to the minimum of 1, and nothing
    // comes between them.
    TKeypadSetter setter = IntegerSetter([&got](int n) { got.push_back(n); }, 1, 999);
    setter(12.7);
    setter(std::nan(""));
    setter(-4);
    EXPECT_EQ(got, (std::vector<int>{12, 1}));
}
