/*
 * Checks the hint balloon, the splash and the backup progress window on live widgets. Expected
 * sizes are worked out from the shared View settings and the measured text, so they hold for
 * whatever font the machine supplies. Results that depend on a timer or on window activation are
 * waited for in the event loop, because neither moves on without it.
 */
#include "BackupUnit.h"
#include "HintUnit.h"
#include "LbButton.h"
#include "Panel.h"
#include "ProgramGlobals.h"
#include "UiTestSupport.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

namespace
{

using HintTest = TUiTest;

} // namespace

TEST_F(HintTest, BalloonIsSizedAndPlacedBySideAndRestartsItsTimer)
{
    THintFrm hint;
    QFont font = TFont{View->ButtonFontName, View->ButtonFontSize}.ToQFont();
    const int h = QFontMetrics(font).height();
    const int w = QFontMetrics(font).horizontalAdvance(QStringLiteral("Stimulus"));
    const int cell = View->GlyphCellSize;

    hint.ShowHintAt(QStringLiteral("Stimulus"), true, 500, 300, true);
    EXPECT_TRUE(hint.isVisible());
    // The body is w + 12 by one cell. The pointer adds h, here to the height and for the sideways
    // balloon below to the width.
    EXPECT_EQ(hint.geometry(), QRect(500, 300, w + 12, h + cell));
    EXPECT_TRUE(hint.WaitTimer->isActive());
    EXPECT_EQ(hint.WaitTimer->interval(), 3000);
    EXPECT_TRUE(hint.mask().contains(QPoint(cell / 2, h / 2))); // inside the pointer
    EXPECT_FALSE(hint.mask().contains(QPoint(w + 10, 1)));      // beside it: outside

    // A second hint replaces the first and starts its own three seconds.
    hint.WaitTimer->stop();
    // The timer was stopped just before, so finding it active below proves that this call started
    // it.
    hint.ShowHintAt(QStringLiteral("Stimulus"), false, 500, 300, false);
    // The sideways balloon ends at x 500 instead of starting there: with w = 60 and h = 16 it is
    // 88 wide and starts at 412.
    EXPECT_EQ(hint.geometry(), QRect(500 - (w + 12 + h), 300, w + 12 + h, cell));
    EXPECT_TRUE(hint.WaitTimer->isActive());
    EXPECT_EQ(hint.WaitTimer->interval(), 3000);
    hint.HideHint();
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(hint.WaitTimer->isActive());

    // It hides itself when its time has run (shortened here).
    hint.ShowHintAt(QStringLiteral("Trace"), true, 10, 10, false);
    hint.WaitTimer->setInterval(5);
    hint.WaitTimer->start();
    QTRY_VERIFY(!hint.isVisible());
    EXPECT_FALSE(hint.WaitTimer->isActive());
}

TEST_F(HintTest, BalloonNeverTakesTheFocus)
{
    QWidget page;
    auto *edit = new QLineEdit(&page);
    page.show();
    page.activateWindow();
    QTRY_VERIFY(page.isActiveWindow());
    edit->setFocus();
    THintFrm hint;
    hint.ShowHintAt(QStringLiteral("Markers"), true, 50, 50, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.isActiveWindow());
    // The keys go to whichever widget holds the focus, so a balloon that had taken it would leave
    // the edit empty.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
}

TEST_F(HintTest, SplashRemovesItselfShortlyAfterShowing)
{
    // Nothing here shows or deletes the splash; QPointer turns null once the object has destroyed
    // itself.
    QPointer<TIntro> intro = new TIntro;
    EXPECT_TRUE(intro->isVisible());
    EXPECT_EQ(intro->Timer1->interval(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(!intro, 2000);
}

TEST_F(HintTest, BackupWindowShowsNameAndProgress)
{
    QWidget main;
    main.resize(800, 600);
    TBackupFrm backup(&main, QStringLiteral("Copy AutoCal Module to File"),
                      QStringLiteral("/some/folder/Module 1.bak"));
    EXPECT_TRUE(backup.isVisible());
    EXPECT_EQ(backup.TopPanel->Caption(), QStringLiteral("Copy AutoCal Module to File"));
    EXPECT_EQ(backup.pnMessage->Caption(), QStringLiteral("Module 1.bak"));
    const int g = View->Gap, b = View->ButtonHeight;
    // With a gap of 4, a button height of 30 and a measured text of 100, the window is 212 by 106
    // and the bar starts at y 72, leaving one gap beneath it.
    const int w = 3 * g + 2 * backup.TextWidth(QStringLiteral("HHHHHHHHHH"));
    EXPECT_EQ(backup.size(), QSize(w, 3 * b + 4 * g));
    EXPECT_EQ(backup.ProgressBar->geometry(), QRect(g, 3 * g + 2 * b, w - 2 * g, b));
    EXPECT_EQ(backup.pnMessage->geometry(), QRect(g, b + 2 * g, w - 2 * g, b));

    backup.SetProgress(10, 400);
    EXPECT_EQ(backup.ProgressBar->maximum(), 400);
    EXPECT_EQ(backup.ProgressBar->value(), 10);
    backup.ProgressBar->setMinimum(5); // a change the progress call must not undo
    backup.SetProgress(20, 400);
    EXPECT_EQ(backup.ProgressBar->minimum(), 5);
    EXPECT_EQ(backup.ProgressBar->value(), 20);

    // The caller frees it: Escape and a click elsewhere leave it alone.
    backup.EscapeButton->DialogKey(vkEscape, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(backup.IsReleased());
}

TEST_F(HintTest, BackupWindowStaysHiddenInInvisibleMode)
{
    // The flag is global and matters while the window is constructed, so it is cleared at once to
    // keep it from later tests.
    InvisibleMode = true;
    TBackupFrm backup(nullptr, QStringLiteral("Copy"), QStringLiteral("a.bak"));
    InvisibleMode = false;
    EXPECT_FALSE(backup.isVisible());
    backup.SetProgress(3, 9);
    EXPECT_EQ(backup.ProgressBar->value(), 3);
}
