#include "BaseFormUnit.h"
#include "DialogSeams.h"
#include "LbButton.h"
#include "Panel.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

class TSampleFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSampleFrm(QWidget *owner) : TBaseForm(owner)
    {
        Ok = new TLbButton(this);
        Ok->SetBounds(10, 60, 100, 30);
        TranslateTexts();
        UpdateValues();
        ArrangeControls();
    }
    void TranslateTexts() override { TopPanel->SetCaption(QStringLiteral("Sample")); }
    void UpdateValues() override
    {
        ++Updates;
        TBaseForm::UpdateValues();
    }

    TLbButton *Ok;
    int Updates = 0;
    bool SwallowEscape = false;

protected:
    void FormKeyDown(int &key, TShiftState) override
    {
        if (SwallowEscape && key == vkEscape) {
            key = 0;
            CloseDialog(1);
        }
    }
};

class TOtherFrm : public TBaseForm
{
    Q_OBJECT
public:
    using TBaseForm::TBaseForm;
    void TranslateTexts() override {}
};

namespace
{

class BaseFormTest : public TUiTest
{
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Main.resize(800, 600);
        Main.move(100, 100);
        Main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    }

    // Deferred deletions run only from the event loop.
    static void Flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QWidget Main;
};

} // namespace

TEST_F(BaseFormTest, RefreshReachesOpenPagesOfTheClassOnly)
{
    auto *a = new TSampleFrm(&Main);
    auto *b = new TSampleFrm(&Main);
    auto *other = new TOtherFrm(&Main);
    const int before = a->Updates;
    EXPECT_EQ(RefreshPages(QStringLiteral("TSampleFrm")), 2);
    EXPECT_EQ(a->Updates, before + 1);
    EXPECT_EQ(b->Updates, before + 1);
    EXPECT_EQ(a->WMRefresh(), 1);
    EXPECT_EQ(RefreshPages(QStringLiteral("TNoSuchFrm")), 0);
    EXPECT_EQ(FindPages(QStringLiteral("TOtherFrm")), QList<TBaseForm *>{other});
    EXPECT_EQ(OpenPages().size(), 3);
    delete b;
    EXPECT_EQ(RefreshPages(QStringLiteral("TSampleFrm")), 1);
    a->Release();
    Flush();
    EXPECT_EQ(RefreshPages(QStringLiteral("TSampleFrm")), 0);
    delete other;
    EXPECT_TRUE(OpenPages().isEmpty());
}

TEST_F(BaseFormTest, CloseDialogEndsModalRunsAndReleasesModelessPages)
{
    // A real nested modal loop, closed from a timer.
    TSampleFrm modal(&Main);
    QTimer::singleShot(0, &modal, [&] {
        EXPECT_TRUE(modal.IsShownModal());
        modal.Busy = true;
        modal.CloseDialog(1); // ignored while busy
        EXPECT_TRUE(modal.isVisible());
        modal.Busy = false;
        modal.CloseDialog(3);
    });
    EXPECT_EQ(modal.ShowModal(), 3);
    EXPECT_FALSE(modal.IsShownModal());
    EXPECT_FALSE(modal.IsReleased());

    QPointer<TSampleFrm> page = new TSampleFrm(&Main);
    page->show();
    page->Busy = true;
    page->CloseDialog(1);
    Flush();
    ASSERT_TRUE(page);
    page->Busy = false;
    page->CloseDialog(1);
    EXPECT_TRUE(page->IsReleased());
    Flush();
    EXPECT_FALSE(page);
}

// Counts the events of a type that reach a widget.
class TEventCounter : public QObject
{
public:
    TEventCounter(QWidget &widget, QEvent::Type type, int &count) : FType(type), FCount(count)
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        FCount += event->type() == FType ? 1 : 0;
        return false;
    }

private:
    QEvent::Type FType;
    int &FCount;
};

// Runs a page modally with a safety net: a key that never arrives must fail
// the test, not hang it.
template <class TPage> int Guarded(TPage &page)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &page, [&page] { page.done(-99); });
    guard.start(10000);
    return page.ShowModal();
}

TEST_F(BaseFormTest, EscapeClosesWithCancelUnlessThePageTakesTheKey)
{
    TSampleFrm page(&Main);
    QTimer::singleShot(0, &page, [&] { QTest::keyClick(page.Ok, Qt::Key_Escape); });
    EXPECT_EQ(Guarded(page), 2);

    page.SwallowEscape = true;
    QTimer::singleShot(0, &page, [&] { QTest::keyClick(&page, Qt::Key_Escape); });
    EXPECT_EQ(Guarded(page), 1);

    // Enter clicks the default button; Qt's own dialog keys do nothing.
    page.SwallowEscape = false;
    page.Ok->Default = true;
    page.Ok->OnClick = [&](void *) { page.CloseDialog(6); };
    QTimer::singleShot(0, &page, [&] { QTest::keyClick(&page, Qt::Key_Return); });
    EXPECT_EQ(Guarded(page), 6);

    // Answered through the seam, without a loop.
    SetModalRunHandler([](QDialog &dialog) {
        auto &form = static_cast<TSampleFrm &>(dialog);
        form.EscapeButton->DialogKey(vkEscape, 0);
        return dialog.result();
    });
    EXPECT_EQ(page.ShowModal(), 2);
    SetModalRunHandler({});
}

// A modeless page goes when the user presses, by mouse or key, in another
// window of the program; losing the keyboard alone leaves it open, and so
// does a press in the page or in a window of its own, one while it is busy
// and one under a modal window.
TEST_F(BaseFormTest, ModelessPagesGoOnTheUsersPressInAnotherWindow)
{
    QPointer<TSampleFrm> page = new TSampleFrm(&Main);
    page->show();
    page->activateWindow();
    QTRY_VERIFY(page->isActiveWindow());
    Main.activateWindow();
    QTRY_VERIFY(Main.isActiveWindow());
    Flush();
    ASSERT_TRUE(page);

    auto *own = new QWidget(page, Qt::Tool);
    own->resize(50, 50);
    own->show();
    QTest::mousePress(page->Ok, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mousePress(own, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(page->Ok, Qt::Key_A);
    page->Busy = true;
    QTest::mousePress(&Main, Qt::LeftButton, {}, QPoint(2, 2));
    page->Busy = false;
    {
        QDialog modal(&Main);
        modal.setModal(true);
        modal.show();
        QTest::mousePress(&Main, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mousePress(&modal, Qt::LeftButton, {}, QPoint(2, 2));
    }
    Flush();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());

    QTest::mousePress(&Main, Qt::LeftButton, {}, QPoint(2, 2));
    Flush();
    EXPECT_FALSE(page);

    page = new TSampleFrm(&Main);
    page->show();
    QTest::keyClick(&Main, Qt::Key_A);
    Flush();
    EXPECT_FALSE(page);
}

// A modal page run for a remote client while the user works in another
// program (no window of the program has the keyboard) shows without taking
// the keyboard; until it is done the user's input reaches it and not the
// program's other windows, as under a modal window, and a page left open
// stays. Where the user is in the program it runs modally, as ever.
TEST_F(BaseFormTest, AModalPageForARemoteClientLeavesTheKeyboardWhereTheUserIs)
{
    SetRemoteCommandProbe([] { return true; });
    QPointer<TSampleFrm> open = new TSampleFrm(&Main);
    open->show();
    QTRY_VERIFY(open->isActiveWindow());
    // A modal window of the program's own that had the keyboard closes: for
    // a moment no window has it, yet the user is still here.
    QDialog box(&Main);
    QTimer::singleShot(0, &box, [&] {
        QTRY_VERIFY(box.isActiveWindow());
        box.accept();
    });
    box.exec();
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_FALSE(UserWorksInAnotherProgram());
    // The user turns to another program: the window system takes the
    // keyboard from the program's windows and says so.
    open->hide();
    Q_EMIT qGuiApp->focusWindowChanged(nullptr);
    ASSERT_TRUE(UserWorksInAnotherProgram());
    open->setAttribute(Qt::WA_ShowWithoutActivating);
    open->show();
    int mainPresses = 0;
    TEventCounter counter(Main, QEvent::MouseButtonPress, mainPresses);

    TSampleFrm remote(&Main);
    remote.Ok->OnClick = [&](void *) { remote.CloseDialog(5); };
    QTimer::singleShot(0, &remote, [&] {
        EXPECT_EQ(ModalDialogInBackground(), &remote);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // (Whether the keyboard stays away is the window system's part: the
        // X display tests look at that.)
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&remote));
        QTest::mouseClick(Main.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(Main.windowHandle(), Qt::Key_A);
        QTest::mouseClick(open->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(mainPresses, 0);
        QTest::mouseClick(remote.windowHandle(), Qt::LeftButton, {},
                          remote.Ok->mapTo(&remote, QPoint(5, 5)));
    });
    EXPECT_EQ(Guarded(remote), 5);
    EXPECT_EQ(ModalDialogInBackground(), nullptr);
    EXPECT_FALSE(remote.testAttribute(Qt::WA_ShowWithoutActivating));
    Flush();
    ASSERT_TRUE(open && !open->IsReleased());
    QTest::mouseClick(Main.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(mainPresses, 1);

    Main.activateWindow();
    QTRY_VERIFY(Main.isActiveWindow());
    EXPECT_FALSE(UserWorksInAnotherProgram());
    QTimer::singleShot(0, &remote, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &remote);
        EXPECT_EQ(ModalDialogInBackground(), nullptr);
        remote.CloseDialog(1);
    });
    EXPECT_EQ(Guarded(remote), 1);
    SetRemoteCommandProbe({});
}

// A modal page run in the background for a remote client turns into the
// modal window it stands for once the user is back in the program: a press
// reaches one of the program's windows, or one of them gets the keyboard.
// The keyboard given to the page itself does not bring the user back (the
// window system may hand it over as the page shows).
TEST_F(BaseFormTest, AModalPageForARemoteClientTurnsModalOnceTheUserIsBack)
{
    SetRemoteCommandProbe([] { return true; });
    int mainPresses = 0;
    TEventCounter counter(Main, QEvent::MouseButtonPress, mainPresses);
    for (const bool byPress : {true, false}) {
        // The user turns to another program once a box of the program's
        // own has gone (leaving no window with the keyboard).
        QDialog box(&Main);
        QTimer::singleShot(0, &box, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return box.isActiveWindow(); }));
            box.accept();
        });
        box.exec();
        Q_EMIT qGuiApp->focusWindowChanged(nullptr);
        ASSERT_TRUE(UserWorksInAnotherProgram()) << byPress;

        TSampleFrm remote(&Main);
        QTimer::singleShot(0, &remote, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&remote));
            Q_EMIT qGuiApp->focusWindowChanged(remote.windowHandle());
            QCoreApplication::processEvents();
            EXPECT_EQ(ModalDialogInBackground(), &remote) << byPress;
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << byPress;
            if (byPress)
                QTest::mouseClick(Main.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            else
                Q_EMIT qGuiApp->focusWindowChanged(Main.windowHandle());
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return QApplication::activeModalWidget() == &remote;
            })) << byPress;
            EXPECT_EQ(ModalDialogInBackground(), nullptr) << byPress;
            EXPECT_FALSE(remote.testAttribute(Qt::WA_ShowWithoutActivating)) << byPress;
            // (That it comes up with the keyboard is the window system's
            // part: the X display tests look at that.)
            QTest::keyClick(remote.windowHandle(), Qt::Key_Escape);
        });
        EXPECT_EQ(Guarded(remote), 2) << byPress;
        EXPECT_EQ(ModalDialogInBackground(), nullptr) << byPress;
    }
    EXPECT_EQ(mainPresses, 0);
    SetRemoteCommandProbe({});
}

TEST_F(BaseFormTest, PagesOpenCentredOnTheirOwnerAndDragByTheCaption)
{
    TSampleFrm page(&Main);
    page.resize(200, 100);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QRect owner = Main.geometry();
    EXPECT_EQ(page.pos(), QPoint(owner.x() + (owner.width() - 200) / 2,
                                 owner.y() + (owner.height() - 100) / 2));

    const QPoint start = page.pos();
    QTest::mousePress(page.TopPanel, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(page.IsDragging());
    QCoreApplication::processEvents();
    EXPECT_NEAR(page.windowOpacity(), 200.0 / 255.0, 0.01);
    QTest::mouseMove(page.TopPanel, QPoint(30, 25));
    EXPECT_EQ(page.pos(), start + QPoint(20, 15));
    QTest::mouseRelease(page.TopPanel, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_FALSE(page.IsDragging());
    QCoreApplication::processEvents();
    page.repaint();
    EXPECT_DOUBLE_EQ(page.windowOpacity(), 1.0);
}

#include "BaseFormTest.moc"
