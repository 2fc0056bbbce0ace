// The main window and its pages on a real X display, as an operator's panel
// runs them: without a window manager (a bare Xvfb) and with one (openbox).
// The program runs in-process in a child of this test executable started on
// that display; the user's clicks and keys go through the X server (xdotool),
// so the keyboard goes wherever X has put the focus. A start that fails runs
// the built program itself there, as a desktop's menu starts it.
//
// Without a window manager no one but the program gives a page the keyboard,
// closes a page that lost it, or sizes a maximized window; with one, the
// window manager frames, focuses and places the windows behind the program's
// back.

#include "ProgramFixture.h"
#include "ProgramProcess.h"

#include "AverageDialogUnit.h"
#include "BaseFormUnit.h"
#include "ButtonPanel.h"
#include "CalDialogUnit.h"
#include "Calibr.h"
#include "ChildProcess.h"
#include "DigitalKeyboardUnit.h"
#include "DisplayDialogUnit.h"
#include "DriveListUnit.h"
#include "FreePort.h"
#include "GuiScript.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "LoopbackClient.h"
#include "MessageBoxWatch.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "RightPanelFrame.h"
#include "StimulusDialogUnit.h"
#include "TopPanelFrame.h"
#include "TriggerDialogUnit.h"
#include "ViewPropertiesDM.h"
#include "WaitUnit.h"
#include "WindowDefaults.h"
#include "emiSGrid.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace
{

const char BareXMode[] = "BareX";
const char FramedXMode[] = "FramedX";
const char SmallBareXMode[] = "SmallBareX";
const char LargeFramedXMode[] = "LargeFramedX";
const char DeskFramedXMode[] = "DeskFramedX";
const char RemoteDeskFramedXMode[] = "RemoteDeskFramedX";
const char ListAndCloseFramedXMode[] = "ListAndCloseFramedX";
const char SmallListFramedXMode[] = "SmallListFramedX";
const char CloseBareXMode[] = "CloseBareX";

bool InXChild(const char *mode)
{
    return qEnvironmentVariable("VORM_TEST_CHILD") == QLatin1String(mode);
}

// An X server of its own (and a window manager on it), ended with the test.
class TXDisplay
{
public:
    ~TXDisplay()
    {
        for (QProcess *process : {&FWindowManager, &FServer})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
    }

    // Empty when the display (and the window manager) is up.
    QString Start(QSize size, bool windowManager)
    {
        if (!FHome.isValid())
            return QStringLiteral("no temporary folder");
        // The server tells its display number on the descriptor it is given
        // once it accepts clients.
        StartChild(
            FServer, QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray number;
        if (!PumpUntil(
                [&] {
                    number += FServer.readAllStandardOutput();
                    return number.contains('\n') || FServer.state() == QProcess::NotRunning;
                },
                30000) ||
            !number.contains('\n'))
            return QStringLiteral("Xvfb did not start");
        Name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        if (!windowManager)
            return {};
        // The window manager runs its start-up command once it manages the
        // screen; its settings and caches go to a folder of the test.
        const QString ready = FHome.path() + QStringLiteral("/ready");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Name);
        env.insert(QStringLiteral("HOME"), FHome.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), FHome.path());
        FWindowManager.setProcessEnvironment(env);
        StartChild(FWindowManager, QStringLiteral("openbox"),
                   {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                    QStringLiteral("touch ") + ready});
        if (!PumpUntil([&] { return QFile::exists(ready); }, 30000))
            return QStringLiteral("openbox did not start");
        return {};
    }

    QString Name;
    qint64 WindowManagerPid() const { return FWindowManager.processId(); }
    // The server ends (as when a desktop session or a test rig goes down);
    // its clients lose their connections.
    void EndServer()
    {
        FServer.terminate();
        if (!FServer.waitForFinished(10000)) {
            FServer.kill();
            FServer.waitForFinished();
        }
    }

private:
    QTemporaryDir FHome;
    QProcess FServer;
    QProcess FWindowManager;
};

// What a program on the display needs besides the display's name.
struct TXClientSetup {
    explicit TXClientSetup(const QString &display)
    {
        // Qt's X platform asks the session bus for its services; the bus
        // library keeps a buffer of that for the rest of the process.
        const QString suppressions = FFolder.path() + QStringLiteral("/leaks.supp");
        QFile file(suppressions);
        Ok = FFolder.isValid() && file.open(QIODevice::WriteOnly) &&
             file.write("leak:libdbus-1.so\n") > 0;
        file.close();
        // The X keyboard library copies names out of the server's replies
        // by their length, with strndup over bytes that need no terminating
        // zero: the strict check of string arguments would take that for a
        // fault.
        auto joined = [](const char *name, const QString &more) {
            const QString options = qEnvironmentVariable(name);
            return options.isEmpty() ? more : options + QLatin1Char(':') + more;
        };
        Variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Variables.insert(QStringLiteral("DISPLAY"), display);
        Variables.insert(QStringLiteral("LSAN_OPTIONS"),
                         joined("LSAN_OPTIONS", QStringLiteral("suppressions=") + suppressions));
        Variables.insert(QStringLiteral("ASAN_OPTIONS"),
                         joined("ASAN_OPTIONS", QStringLiteral("strict_string_checks=0")));
    }

    bool Ok = false;
    QProcessEnvironment Variables;

private:
    QTemporaryDir FFolder;
};

// The first tool of the display missing on this machine; empty when none
// is.
QString MissingXTool(bool windowManager)
{
    QStringList tools = {QStringLiteral("Xvfb"), QStringLiteral("xdotool")};
    if (windowManager)
        tools << QStringLiteral("openbox");
    for (const QString &tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    return {};
}

void RunOnXDisplay(QSize size, bool windowManager, const char *mode)
{
    if (const QString missing = MissingXTool(windowManager); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " missing";
    TXDisplay display;
    const QString failure = display.Start(size, windowManager);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TXClientSetup client(display.Name);
    ASSERT_TRUE(client.Ok);
    // The child stops the window manager for a while to stand in for a slow
    // one.
    client.Variables.insert(QStringLiteral("VORM_TEST_WM_PID"),
                            QString::number(display.WindowManagerPid()));
    std::vector<std::pair<QString, QByteArray>> saved;
    for (const QString &name : client.Variables.keys()) {
        saved.emplace_back(name, qgetenv(name.toLatin1().constData()));
        qputenv(name.toLatin1().constData(), client.Variables.value(name).toLocal8Bit());
    }
    const int result = RunChild(mode, {}, 600000);
    for (const auto &[name, value] : saved)
        if (value.isNull())
            qunsetenv(name.toLatin1().constData());
        else
            qputenv(name.toLatin1().constData(), value);
    EXPECT_EQ(result, 0);
}

// Runs the child's tests (those whose names begin with the filter) and
// fails when fewer ran than expected.
int RunXChildTests(const char *filter, int expected)
{
    int argc = 1;
    char program[] = "app_tests";
    char *argv[] = {program, nullptr};
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(filter, filter);
    const int result = RUN_ALL_TESTS();
    return result == 0 && testing::UnitTest::GetInstance()->successful_test_count() == expected ? 0
                                                                                                : 1;
}

// ---- what the user does, through the X server ----

void XDoTool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

// A click at once, whatever the window manager is still doing.
void XClickAtOnce(QPoint global)
{
    XDoTool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// An X atom by its name.
xcb_atom_t InternAtom(xcb_connection_t *connection, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A round trip through the window manager, where one runs: asked for the
// extents its frame would give a window of the test's own, it answers by
// setting them on that window, in turn with everything the program asked
// of it before. By then it has mapped and framed the windows the program
// showed and removed those the program withdrew, however briefly they were
// there; a click that came before could land on a frame about to go (the
// wait window of a quick measurement), or where a page is about to be.
void SyncWithTheWindowManager()
{
    // What the program asked last may still wait in its connection's
    // buffer (it is sent once its event loop idles).
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
    if (qEnvironmentVariableIntValue("VORM_TEST_WM_PID") <= 0)
        return;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        ADD_FAILURE() << "no connection to the X server";
        return;
    }
    const xcb_atom_t request = InternAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = InternAtom(connection, "_NET_FRAME_EXTENTS");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    bool answered = false;
    QElapsedTimer waited;
    waited.start();
    while (!answered && !xcb_connection_has_error(connection) && waited.elapsed() < 15000) {
        pollfd descriptor = {xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, 100);
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto *changed = reinterpret_cast<xcb_property_notify_event_t *>(event);
                answered = answered || (changed->window == window && changed->atom == extents);
            }
            std::free(event);
        }
    }
    xcb_destroy_window(connection, window);
    xcb_disconnect(connection);
    EXPECT_TRUE(answered) << "the window manager did not answer within 15 s";
}

// A click once the window manager has done what the program asked of it,
// as a person's click comes.
void XClick(QPoint global)
{
    SyncWithTheWindowManager();
    XClickAtOnce(global);
}

// Where a window's client area is on the screen, as the X server has it.
// Qt learns of what the window manager does with a window only as it is
// told, and can lag: openbox frames a page placed before it showed without
// telling Qt the place, and on a busy machine a page just shown can still
// have a size of nothing in Qt.
QRect OnTheServer(const QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return window->geometry();
    xcb_connection_t *connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr),
        &std::free);
    if (!size || !place)
        return window->geometry();
    return QRect(place->dst_x, place->dst_y, size->width, size->height);
}

// Where a point of a control lies on the screen.
QPoint OnScreen(const QWidget *control, QPoint local)
{
    return OnTheServer(control->window()).topLeft() + control->mapTo(control->window(), local);
}

// A click on the middle of a control, where it is once the window manager
// has done what the program asked of it.
void XClick(const QWidget *control)
{
    SyncWithTheWindowManager();
    XClickAtOnce(OnScreen(control, control->rect().center()));
}

void XKey(const char *key)
{
    XDoTool({QStringLiteral("key"), QLatin1String(key)});
}

// The centre of a soft key on the screen.
QPoint SoftKey(const TButtonPanel *bar, int index)
{
    const TRect &r = bar->Button(index).Bounds;
    return OnScreen(bar->PaintBox, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}

QList<TBaseForm *> ShownPages()
{
    QList<TBaseForm *> shown;
    for (TBaseForm *page : OpenPages())
        if (page->isVisible() && !page->IsReleased())
            shown << page;
    return shown;
}

QString PageNames()
{
    QStringList names;
    for (TBaseForm *page : ShownPages())
        names << QLatin1String(page->metaObject()->className());
    return names.join(QLatin1Char(' '));
}

// The shown page of the class that has the keyboard, or none.
TBaseForm *ActivePage(const char *className)
{
    for (TBaseForm *page : ShownPages())
        if (QLatin1String(page->metaObject()->className()) == QLatin1String(className) &&
            QGuiApplication::focusWindow() == page->windowHandle())
            return page;
    return nullptr;
}

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

void SaveScreen(const char *name)
{
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(name)))
        << name;
}

// Opens the page of a soft key and waits until it has the keyboard; null
// when it did not come.
TBaseForm *OpenSoftKeyPageOnX(const TButtonPanel *bar, int index, const char *className)
{
    XClick(SoftKey(bar, index));
    TBaseForm *page = nullptr;
    PumpUntil([&] { return (page = ActivePage(className)) != nullptr; }, 15000);
    return page;
}

TDisplayFrm *OpenDisplayPageOnX(TMainFrm *form)
{
    return static_cast<TDisplayFrm *>(OpenSoftKeyPageOnX(form->LeftPanel(), 6, "TDisplayFrm"));
}

// A window manager on a busy machine: it runs in short slices, stopped for
// 20 ms between them, for as long as this lives. A slice lasts until the
// window manager waits for input again, at least 0.5 ms and at most 20 ms:
// on a machine whose cores are taken by others a slice of fixed length may
// pass before it is given a core at all, and it would never answer.
class TStutter
{
public:
    explicit TStutter(pid_t pid) : FPid(pid)
    {
        FThread = std::thread([this] {
            while (!FDone) {
                ::kill(FPid, SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::kill(FPid, SIGCONT);
                const auto slice = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                while (Runnable() &&
                       std::chrono::steady_clock::now() - slice < std::chrono::milliseconds(20))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~TStutter()
    {
        FDone = true;
        FThread.join();
        ::kill(FPid, SIGCONT);
    }

private:
    // Whether the process is running or waits for a core (not for input).
    bool Runnable() const
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(FPid));
        std::FILE *file = std::fopen(path, "r");
        if (!file)
            return false;
        char line[512];
        const std::size_t size = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        line[size] = '\0';
        const char *end = std::strrchr(line, ')');
        return end && end[1] == ' ' && end[2] == 'R';
    }

    pid_t FPid;
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

bool Framed(const TMainFrm *form)
{
    return !(form->windowFlags() & Qt::FramelessWindowHint);
}

// Full Screen on and off from the Display page, `cycles` times: on fills the
// screen without a frame; off gives back, wholly on the screen and framed
// where a window manager frames it, the bounds the window had before on, its
// frame included. Started in full screen, the window has had no bounds before
// on: the first off gives `normal` (the saved bounds) where no window manager
// moves it, and the later ones give what the first gave. The page stays open
// with the keyboard throughout: Escape closes it at the end. With
// `stalled`, the window manager (of that process) stutters through each off
// and its answer, as on a busy machine: its pieces come late and apart.
void SwitchFullScreenOnX(TMainFrm *form, bool windowManager, QRect normal, const char *picture,
                         int cycles = 2, pid_t stalled = 0)
{
    QPointer<TDisplayFrm> page = OpenDisplayPageOnX(form);
    ASSERT_TRUE(page) << PageNames().toStdString();
    auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    QRect before = ViewProperties->FullScreen ? QRect() : form->frameGeometry();
    const bool startedOn = ViewProperties->FullScreen;
    for (int i = 0; i < 2 * cycles; ++i) {
        const bool on = (i % 2 == 0) != startedOn;
        std::unique_ptr<TStutter> stutter;
        if (stalled && !on) {
            stutter = std::make_unique<TStutter>(stalled);
            // A click would wait on the window manager's hold of the pointer
            // (its click to focus) and come at no known moment: the page's
            // own handler switches.
            page->pnFullScreenMouseDown();
        } else {
            XClick(page->pnFullScreenValue);
        }
        ASSERT_TRUE(PumpUntil([&] { return ViewProperties->FullScreen == on; }, 15000)) << on;
        if (on) {
            EXPECT_TRUE(PumpUntil([&] { return form->geometry() == ScreenArea(); }, 15000))
                << "switch " << i << ": " << text(form->geometry());
            EXPECT_FALSE(Framed(form));
            // The window was shown again without its frame: the picture
            // waits until it is on the screen and painted.
            EXPECT_TRUE(PumpUntil(
                [&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 15000));
            if (i < 2) {
                form->repaint();
                if (page)
                    page->repaint();
                SaveScreen(picture);
            }
        } else {
            // With a window manager the frame is known once it has framed
            // the window again.
            auto settled = [&] {
                const QRect frame = form->frameGeometry();
                if (!ScreenArea().contains(frame) ||
                    (windowManager && frame.height() <= form->height()))
                    return false;
                if (before.isValid())
                    return frame == before;
                return windowManager || !normal.isValid() || form->geometry() == normal;
            };
            EXPECT_TRUE(PumpUntil(settled, 15000))
                << "switch " << i << ": " << text(form->frameGeometry()) << ", before on "
                << text(before);
            EXPECT_TRUE(Framed(form));
            if (!before.isValid())
                before = form->frameGeometry();
            stutter.reset();
        }
        ASSERT_TRUE(page) << "the Display page closed, full screen " << on;
        EXPECT_FALSE(page->IsReleased()) << on;
    }
    ASSERT_TRUE(PumpUntil([&] { return ActivePage("TDisplayFrm") == page; }, 15000))
        << PageNames().toStdString();
    XKey("Escape");
    EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000));
}

TCalibrationFrm *OpenCalibrationPageOnX(TMainFrm *form)
{
    return static_cast<TCalibrationFrm *>(
        OpenSoftKeyPageOnX(form->LeftPanel(), 0, "TCalibrationFrm"));
}

// The standards clicked in turn, rounds times each: every click measures
// under the wait window, which comes and goes over the page; the page stays
// open and has the keyboard again after each.
void MeasureStandardsOnX(TMainFrm *form, QPointer<TCalibrationFrm> page, int rounds)
{
    TCalibr &cal = *form->GetActiveView()->GetCalibration();
    for (int round = 0; round < rounds; ++round) {
        // The flag each measurement sets is the sign that it is done.
        cal.ClearStandards();
        for (const int standard : {2, 1, 3}) {
            ASSERT_TRUE(page) << "closed before round " << round << ", standard " << standard;
            XClick(standard == 2 ? page->btOpen : standard == 1 ? page->btShort : page->btLoad);
            ASSERT_TRUE(PumpUntil([&] { return cal.IsStandardMeasured(standard, 0); }, 15000))
                << round << ", " << standard << "; measured: open " << cal.IsStandardMeasured(2, 0)
                << ", short " << cal.IsStandardMeasured(1, 0) << ", load "
                << cal.IsStandardMeasured(3, 0) << "; " << PageNames().toStdString();
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return !page || page->IsReleased() || ActivePage("TCalibrationFrm") == page;
                },
                15000))
                << round << ", " << standard << ": " << PageNames().toStdString();
            ASSERT_TRUE(page && !page->IsReleased())
                << "the page closed after round " << round << ", standard " << standard;
        }
    }
}

// The three standards as the demo measures them are refused by Apply: the
// box lies over the page and is answered with Return; the page stays open.
void AnswerTheRefusalOnX(TMainFrm *form, QPointer<TCalibrationFrm> page,
                         const char *picture = nullptr)
{
    MeasureStandardsOnX(form, page, 1);
    if (!page)
        return;
    int shown = 0;
    TMessageBoxWatch watch([&](QMessageBox &box) {
        ++shown;
        // The keyboard goes to the box, which shows over its page.
        EXPECT_TRUE(PumpUntil(
            [&] {
                return QGuiApplication::focusWindow() == box.windowHandle() &&
                       box.windowHandle()->isExposed();
            },
            15000));
        EXPECT_TRUE(page->geometry().contains(box.geometry().center()))
            << "box at " << box.geometry().x() << "," << box.geometry().y() << ", page at "
            << page->geometry().x() << "," << page->geometry().y();
        if (picture) {
            box.repaint();
            SaveScreen(picture);
        }
        XKey("Return");
        EXPECT_TRUE(PumpUntil([&] { return !box.isVisible(); }, 15000));
    });
    XClick(page->btApply);
    ASSERT_TRUE(PumpUntil([&] { return shown == 1 && !QApplication::activeModalWidget(); }, 15000))
        << shown;
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->IsReleased());
}

// Once the refusal is answered the page has the keyboard again (Escape
// reaches it with the pointer elsewhere) and closes.
void RefusalOverThePageOnX(TMainFrm *form, QPointer<TCalibrationFrm> page, const char *picture)
{
    AnswerTheRefusalOnX(form, page, picture);
    if (testing::Test::HasFatalFailure() || !page)
        return;
    // Away from the page, over the main window's graph area.
    const QRect window = form->geometry();
    XDoTool({QStringLiteral("mousemove"), QString::number(window.left() + 10),
             QString::number(window.bottom() - 10)});
    ASSERT_FALSE(page->geometry().contains(QPoint(window.left() + 10, window.bottom() - 10)));
    ASSERT_TRUE(PumpUntil([&] { return ActivePage("TCalibrationFrm") == page; }, 15000))
        << PageNames().toStdString();
    XKey("Escape");
    EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000)) << PageNames().toStdString();
}

// The Calibration page through rounds of its standards, then their refusal.
void CalibrationPageOnX(TMainFrm *form, int rounds, const char *picture)
{
    QPointer<TCalibrationFrm> page = OpenCalibrationPageOnX(form);
    ASSERT_TRUE(page) << PageNames().toStdString();
    MeasureStandardsOnX(form, page, rounds);
    RefusalOverThePageOnX(form, page, picture);
}

// ---- another program beside the main window ----

// A bare window of another X client: it prints the text of every key it
// gets, and "<Esc>" for Escape.
class TNeighbourWindow : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        std::fputs(event->key() == Qt::Key_Escape ? "<Esc>" : event->text().toUtf8().constData(),
                   stdout);
        std::fflush(stdout);
    }
};

QString XDoToolOutput(const QStringList &arguments)
{
    QProcess tool;
    StartChild(tool, QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(15000))
        return {};
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

// The neighbour runs in a process of its own (this executable in its mode),
// at bounds on the screen, and ends with the object.
class TNeighbour
{
public:
    explicit TNeighbour(QRect bounds)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORM_TEST_CHILD"), QStringLiteral("XNeighbour"));
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        StartChild(FProcess, QCoreApplication::applicationFilePath(),
                   {QString::number(bounds.x()), QString::number(bounds.y()),
                    QString::number(bounds.width()), QString::number(bounds.height())});
        // It tells its window once that is on the screen.
        PumpUntil(
            [&] {
                FOutput += FProcess.readAllStandardOutput();
                return FOutput.contains('\n') || FProcess.state() == QProcess::NotRunning;
            },
            30000);
        const QByteArray line = FOutput.left(FOutput.indexOf('\n'));
        FOutput.remove(0, line.size() + 1);
        if (line.startsWith("window "))
            Window = line.mid(7).trimmed();
    }
    ~TNeighbour()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    // What it has been typed so far.
    QString Typed()
    {
        FOutput += FProcess.readAllStandardOutput();
        return QString::fromUtf8(FOutput);
    }
    bool HasKeyboard() const
    {
        return !Window.isEmpty() && XDoToolOutput({QStringLiteral("getwindowfocus")}) == Window;
    }
    // The middle of its window as the X server has it.
    QPoint Centre() const
    {
        const QString shell =
            XDoToolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), Window});
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString &line : shell.split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                x = value.toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                y = value.toInt();
            else if (line.startsWith(QLatin1String("WIDTH=")))
                width = value.toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                height = value.toInt();
        }
        return QPoint(x + width / 2, y + height / 2);
    }

    // Its X window id, as xdotool prints it; empty when it did not show.
    QString Window;
    WId Id() const { return Window.toULongLong(); }

private:
    QProcess FProcess;
    QByteArray FOutput;
};

// A point of the main window's chart beside the page (left of it).
QPoint ChartBeside(TMainFrm *form, const QWidget *page)
{
    const QWidget *view = form->GetActiveView();
    const QRect chart(OnScreen(view, QPoint()), view->size());
    const QRect over = OnTheServer(page);
    const QPoint point((chart.left() + over.left()) / 2, over.center().y());
    EXPECT_TRUE(chart.contains(point) && !over.contains(point))
        << "chart " << chart.x() << "," << chart.y() << " " << chart.width() << "x"
        << chart.height() << ", page " << over.x() << "," << over.y() << " " << over.width() << "x"
        << over.height();
    return point;
}

// The program has handled every event the X server sent it so far (and
// sent what it asked in answer): a property of one of its windows changes
// on its own connection, and its event loop runs until Qt passes the notice
// of that change on, which comes after every event before it.
void HandleWhatTheServerSent()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QWindow *window = nullptr;
    for (QWindow *shown : QGuiApplication::topLevelWindows())
        if (shown->isVisible() && shown->handle())
            window = shown;
    if (!x11 || !window)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t mark = InternAtom(connection, "VORM_TEST_MARK");
    const auto id = static_cast<xcb_window_t>(window->winId());
    class TMarkWatch : public QAbstractNativeEventFilter
    {
    public:
        TMarkWatch(xcb_window_t window, xcb_atom_t atom) : FWindow(window), FAtom(atom) {}
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if (type == "xcb_generic_event_t" &&
                (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
                Seen = Seen || (change->window == FWindow && change->atom == FAtom);
            }
            return false;
        }
        bool Seen = false;

    private:
        xcb_window_t FWindow;
        xcb_atom_t FAtom;
    } watch(id, mark);
    qGuiApp->installNativeEventFilter(&watch);
    const std::uint32_t value = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, mark, XCB_ATOM_CARDINAL, 32, 1,
                        &value);
    xcb_flush(connection);
    EXPECT_TRUE(PumpUntil([&] { return watch.Seen; }, 15000)) << "no notice of the mark";
    qGuiApp->removeNativeEventFilter(&watch);
}

// A click into the neighbour: it comes to the front with the keyboard, and
// the program has learnt of the loss (and had its chance to answer it).
// The user turns away once the window of the program that Qt says has the
// keyboard has it on the X server too, and the window manager has done
// what the program asked of it: Qt names a modal window as the one with the
// keyboard as it shows, before the window manager has handed it over, and
// a hand-over still on its way would take the keyboard back from the
// neighbour after the click. So would Qt's answer to the hand-over (it
// passes the keyboard on to the modal window when the window beneath it
// loses it) if the program read of it only after the click.
void ClickIntoTheNeighbourOnX(TNeighbour &neighbour, const char *what)
{
    EXPECT_TRUE(PumpUntil(
        [] {
            const QWindow *window = QGuiApplication::focusWindow();
            return !window || XDoToolOutput({QStringLiteral("getwindowfocus")}) ==
                                  QString::number(window->winId());
        },
        15000))
        << what << ": the X server gives the keyboard to "
        << XDoToolOutput({QStringLiteral("getwindowfocus")}).toStdString();
    HandleWhatTheServerSent();
    SyncWithTheWindowManager();
    XClick(neighbour.Centre());
    ASSERT_TRUE(PumpUntil([&] { return neighbour.HasKeyboard(); }, 15000)) << what;
    ASSERT_TRUE(PumpUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 15000)) << what;
}

// A click into the neighbour after a modal window of the program went over
// the page: the neighbour comes to the front with the keyboard and keeps it,
// so what is typed goes to it. The page stays open without the keyboard
// until the user's next press in the main window, which closes it.
void LeaveForTheNeighbourOnX(TMainFrm *form, QPointer<TBaseForm> page, TNeighbour &neighbour,
                             const char *after)
{
    ASSERT_TRUE(page && ActivePage(page->metaObject()->className()) == page)
        << after << ": " << PageNames().toStdString();
    ClickIntoTheNeighbourOnX(neighbour, after);
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << after;
    const int before = neighbour.Typed().size();
    XDoTool({QStringLiteral("type"), QStringLiteral("abc")});
    EXPECT_TRUE(
        PumpUntil([&] { return neighbour.Typed().mid(before) == QLatin1String("abc"); }, 15000))
        << after << ": the neighbour got \"" << neighbour.Typed().mid(before).toStdString()
        << "\", the program's window with the keyboard: "
        << (QGuiApplication::focusWindow() ? "a page or the main window" : "none");
    EXPECT_TRUE(neighbour.HasKeyboard()) << after;
    ASSERT_TRUE(page && !page->IsReleased()) << after;
    SaveScreen("XDisplay-desk-neighbour.png");
    XClick(ChartBeside(form, page));
    EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000))
        << after << ": " << PageNames().toStdString();
}

// Once the refusal box is answered, a click on the main window's chart
// closes the page, every time, whatever the window manager does with the
// keyboard as the box goes.
void ChartAfterTheRefusalOnX(TMainFrm *form)
{
    for (int round = 0; round < 20; ++round) {
        QPointer<TCalibrationFrm> page = OpenCalibrationPageOnX(form);
        ASSERT_TRUE(page) << round << ": " << PageNames().toStdString();
        AnswerTheRefusalOnX(form, page);
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << round;
        // A person takes a while to reach for the chart: the click comes
        // whenever the window manager is done with the keyboard, or not yet.
        const QPoint chart = ChartBeside(form, page);
        XDoTool(
            {QStringLiteral("mousemove"), QString::number(chart.x()), QString::number(chart.y())});
        PumpUntil([] { return false; }, 100 * round);
        XClickAtOnce(chart);
        ASSERT_TRUE(PumpUntil([&] { return !page; }, 15000))
            << round << ": " << PageNames().toStdString();
    }
}

// What comes over a page and goes again before the user acts.
enum class TOverThePage { Standard, Box, Keypad, PickList };

const char *Describe(TOverThePage over)
{
    switch (over) {
    case TOverThePage::Standard:
        return "a standard";
    case TOverThePage::Box:
        return "the refusal box";
    case TOverThePage::Keypad:
        return "a keypad";
    case TOverThePage::PickList:
        return "a pick list";
    }
    return "";
}

// Opens the page for over from its soft key and runs over on it: a standard
// measured and the refusal box on the Calibration page, the averaging
// factor's keypad and the IF bandwidth list on the Average page, both left
// with Escape. Returns the page once it has the keyboard again.
QPointer<TBaseForm> OverThePageOnX(TMainFrm *form, TOverThePage over)
{
    QPointer<TBaseForm> page;
    if (over == TOverThePage::Standard || over == TOverThePage::Box) {
        QPointer<TCalibrationFrm> calibration = OpenCalibrationPageOnX(form);
        page = calibration.data();
        EXPECT_TRUE(page) << PageNames().toStdString();
        if (!page)
            return page;
        if (over == TOverThePage::Box) {
            AnswerTheRefusalOnX(form, calibration);
        } else {
            TCalibr &cal = *form->GetActiveView()->GetCalibration();
            cal.ClearStandards();
            XClick(calibration->btOpen);
            EXPECT_TRUE(PumpUntil([&] { return cal.IsStandardMeasured(2, 0); }, 15000));
        }
    } else {
        XClick(SoftKey(form->LeftPanel(), 1));
        TBaseForm *found = nullptr;
        EXPECT_TRUE(
            PumpUntil([&] { return (found = ActivePage("TAveragingFrm")) != nullptr; }, 15000));
        page = found;
        if (!page)
            return page;
        // The keypad or list runs modally inside the click: it is answered
        // from within its run, once it has the keyboard.
        const char *modal = over == TOverThePage::Keypad ? "TDigitalKeyboardFrm" : "TIFBWListFrm";
        bool escaped = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!escaped && ActivePage(modal)) {
                escaped = true;
                XKey("Escape");
            }
        });
        answer.start(10);
        auto *averaging = static_cast<TAveragingFrm *>(found);
        XClick(over == TOverThePage::Keypad ? averaging->pnAvFactorValue : averaging->pnIFBWValue);
        EXPECT_TRUE(PumpUntil([&] { return escaped && !QApplication::activeModalWidget(); }, 15000))
            << Describe(over) << ": " << PageNames().toStdString();
    }
    EXPECT_TRUE(PumpUntil(
        [&] { return !page || ActivePage(page->metaObject()->className()) == page.data(); }, 15000))
        << Describe(over) << ": the page has not the keyboard again; " << PageNames().toStdString();
    EXPECT_TRUE(page && !page->IsReleased()) << Describe(over);
    return page;
}

// What the user does then.
enum class TThenTheUser {
    ClicksTheChart,
    ClicksASoftKey,
    ClicksAnotherProgram,
    ClicksTheTitleBar,
    PressesEscape
};

const char *Describe(TThenTheUser then)
{
    switch (then) {
    case TThenTheUser::ClicksTheChart:
        return "a click on the chart";
    case TThenTheUser::ClicksASoftKey:
        return "a click on a soft key";
    case TThenTheUser::ClicksAnotherProgram:
        return "a click into another program";
    case TThenTheUser::ClicksTheTitleBar:
        return "a click on the title bar";
    case TThenTheUser::PressesEscape:
        return "Escape";
    }
    return "";
}

// The page goes on a click on the chart, on a soft key (whose page replaces
// it, alone) and on Escape. A click into another program or on the main
// window's title bar (which the program never sees) leaves it open without
// the keyboard; the next click on the chart closes it.
void ThenOnX(TMainFrm *form, QPointer<TBaseForm> page, TThenTheUser then, TNeighbour *neighbour,
             const std::string &what)
{
    ASSERT_TRUE(page) << what;
    switch (then) {
    case TThenTheUser::ClicksTheChart:
        XClick(ChartBeside(form, page));
        break;
    case TThenTheUser::ClicksASoftKey: {
        XClick(SoftKey(form->LeftPanel(), 2));
        TBaseForm *marker = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&] {
                return !page && (marker = ActivePage("TMarkerListFrm")) != nullptr &&
                       ShownPages().size() == 1;
            },
            15000))
            << what << ": " << PageNames().toStdString();
        XKey("Escape");
        EXPECT_TRUE(PumpUntil([] { return ShownPages().isEmpty(); }, 15000))
            << what << ": " << PageNames().toStdString();
        break;
    }
    case TThenTheUser::ClicksAnotherProgram:
        ASSERT_TRUE(neighbour);
        LeaveForTheNeighbourOnX(form, page, *neighbour, what.c_str());
        break;
    case TThenTheUser::ClicksTheTitleBar: {
        const QRect frame = form->frameGeometry();
        XClick(
            QPoint(frame.left() + frame.width() / 3, (frame.top() + form->geometry().top()) / 2));
        ASSERT_TRUE(PumpUntil(
            [&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, 15000))
            << what;
        ASSERT_TRUE(page && !page->IsReleased()) << what;
        XClick(ChartBeside(form, page));
        break;
    }
    case TThenTheUser::PressesEscape:
        XKey("Escape");
        break;
    }
    EXPECT_TRUE(PumpUntil([&] { return !page && ShownPages().isEmpty(); }, 15000))
        << what << ": " << PageNames().toStdString();
}

// ---- remote commands while the user is in another program ----

// The windows the window manager manages, bottom to top (its list on the
// root window); without one, the X server's own order of the screen's
// windows.
std::vector<WId> StackedWindows()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (qEnvironmentVariableIntValue("VORM_TEST_WM_PID") <= 0) {
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
            &std::free);
        if (!tree)
            return {};
        const xcb_window_t *ids = xcb_query_tree_children(tree.get());
        return std::vector<WId>(ids, ids + xcb_query_tree_children_length(tree.get()));
    }
    const xcb_atom_t stacking = InternAtom(connection, "_NET_CLIENT_LIST_STACKING");
    if (stacking == XCB_ATOM_NONE)
        return {};
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> list(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096),
            nullptr),
        &std::free);
    if (!list)
        return {};
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    return std::vector<WId>(ids, ids + xcb_get_property_value_length(list.get()) / 4);
}

// Whether the window manager (or the X server, without one) has upper above
// lower.
bool StackedAbove(WId upper, WId lower)
{
    const std::vector<WId> order = StackedWindows();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

// Runs the look once, from within the loop of a measurement's wait, as soon
// as its window is on the screen.
class TDuringTheWait
{
public:
    explicit TDuringTheWait(std::function<void()> look) : FLook(std::move(look))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (Ran || !WaitFrm || !WaitFrm->IsRunning() || !WaitFrm->windowHandle() ||
                !WaitFrm->windowHandle()->isExposed())
                return;
            Ran = true;
            FTimer.stop();
            FLook();
        });
        FTimer.start(10);
    }

    bool Ran = false;

private:
    std::function<void()> FLook;
    QTimer FTimer;
};

// The Open standard of a full one-port calibration measured for a remote
// client: *OPC? answers once it is done, with no error, and the standard is
// measured; cancelled, the client is told of an execution error and
// nothing is measured.
void MeasureOpenRemotely(TLoopbackClient &client, TCalibr &cal, const char *what,
                         bool cancelled = false)
{
    cal.ClearStandards();
    client.Send("SENS1:CORR:COLL:METH:SOLT1 1\n");
    client.Send("SENS1:CORR:COLL:OPEN 1\n");
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n") << what;
    EXPECT_EQ(client.Query("SYST:ERR?\n"),
              cancelled ? "-200,\"Execution error\"\n" : "0,\"No error\"\n")
        << what;
    EXPECT_EQ(cal.IsStandardMeasured(2, 0), !cancelled) << what;
}

} // namespace

TEST(XDisplay, PagesAndFullScreenWithoutAWindowManager)
{
    RunOnXDisplay(QSize(1280, 800), false, BareXMode);
}

TEST(XDisplay, FullScreenUnderAWindowManagerOnASmallScreen)
{
    RunOnXDisplay(QSize(800, 480), true, FramedXMode);
}

TEST(XDisplay, FullScreenStartWithoutAWindowManagerOnASmallScreen)
{
    RunOnXDisplay(QSize(800, 480), false, SmallBareXMode);
}

TEST(XDisplay, FullScreenOftenUnderAWindowManager)
{
    RunOnXDisplay(QSize(1280, 800), true, LargeFramedXMode);
}

TEST(XDisplay, PagesBesideAnotherProgramUnderAWindowManager)
{
    RunOnXDisplay(QSize(1280, 800), true, DeskFramedXMode);
}

TEST(XDisplay, RemoteCommandsBesideAnotherProgramUnderAWindowManager)
{
    RunOnXDisplay(QSize(1280, 800), true, RemoteDeskFramedXMode);
}

TEST(XDisplay, FileListsAndTheCloseAtEveryDepthUnderAWindowManager)
{
    RunOnXDisplay(QSize(1280, 800), true, ListAndCloseFramedXMode);
}

TEST(XDisplay, FileListsUnderAWindowManagerOnASmallScreen)
{
    RunOnXDisplay(QSize(800, 480), true, SmallListFramedXMode);
}

TEST(XDisplay, TheCloseAtEveryDepthWithoutAWindowManager)
{
    RunOnXDisplay(QSize(1280, 800), false, CloseBareXMode);
}

// Whether the server's side of a loopback connection has read everything
// the client sent: the kernel's table of TCP sockets shows the one on the
// server's port connected to the client's with nothing left to read.
bool ServerReadAll(std::uint16_t serverPort, int clientFd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (::getsockname(clientFd, reinterpret_cast<sockaddr *>(&a), &size) != 0)
        return false;
    const unsigned clientPort = ntohs(a.sin_port);
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    auto port = [](const QString &address) {
        return address.section(QLatin1Char(':'), 1).toUInt(nullptr, 16);
    };
    for (const QByteArray &row : table.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(row).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() > 4 && port(f[1]) == serverPort && port(f[2]) == clientPort)
            return f[4].section(QLatin1Char(':'), 1).toUInt(nullptr, 16) == 0;
    }
    return false;
}

// An X tool (xdotool, xkill) started on the display.
std::unique_ptr<QProcess> StartOnDisplay(const QString &display, const QString &tool,
                                         const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process->setProcessEnvironment(env);
    StartChild(*process, tool, arguments);
    return process;
}

// The first X window of a process, on the display.
QString WindowOfProcess(const QString &display, qint64 pid)
{
    const auto search =
        StartOnDisplay(display, QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)});
    search->waitForFinished(30000);
    return QString::fromLatin1(search->readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

enum class TDisplayLoss { ServerEnds, ConnectionClosed };

// The display goes away under the running program, pinned to one core as on
// a small panel computer: its X server ends, or the server closes the
// program's connection (xkill). The program saves what the run changed and
// ends, freeing its port, also while a remote client's calibration standard
// is being measured.
TEST(XDisplay, TheProgramSavesAndEndsWhenItsDisplayGoesAway)
{
    if (const QString missing = MissingXTool(true); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " missing";
    if (QStandardPaths::findExecutable(QStringLiteral("xkill")).isEmpty())
        GTEST_SKIP() << "xkill missing";
    const struct {
        TDisplayLoss How;
        bool DuringStandard;
        const char *Name;
        // The user's logging rules, which may switch off the warning that
        // the display went away before any handler sees it.
        const char *Rules = "";
    } cases[] = {
        {TDisplayLoss::ServerEnds, false, "the X server ends"},
        {TDisplayLoss::ConnectionClosed, false, "xkill closes the connection"},
        {TDisplayLoss::ServerEnds, true, "the X server ends during a remote standard"},
        {TDisplayLoss::ConnectionClosed, true, "xkill during a remote standard"},
        {TDisplayLoss::ServerEnds, false, "the X server ends, every warning off",
         "*.warning=false"},
        {TDisplayLoss::ConnectionClosed, false, "xkill, every warning off", "*.warning=false"},
        {TDisplayLoss::ServerEnds, false, "the X server ends, the default warnings off",
         "default.warning=false"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TXDisplay display;
        const QString failure = display.Start(QSize(1280, 800), true);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        TXClientSetup x(display.Name);
        ASSERT_TRUE(x.Ok);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const std::uint16_t port = FreePort();
        // The child takes this thread's processors: one, for its start.
        cpu_set_t allowed;
        ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        QProcessEnvironment variables = x.Variables;
        if (*c.Rules)
            variables.insert(QStringLiteral("QT_LOGGING_RULES"),
                             QStringLiteral("vorm.lifecycle.info=true;") + QLatin1String(c.Rules));
        TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, {}, {},
                                variables);
        ::sched_setaffinity(0, sizeof allowed, &allowed);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
        TLoopbackClient client(port);
        client.WaitMs = 60000;
        ASSERT_TRUE(client.Connected);
        client.Send("SENS1:CORR:COLL:CKIT:LAB \"Bench kit 7\"\nSENS1:FREQ:STAR 150000000\n");
        ASSERT_EQ(client.Query("*OPC?\n"), "1\n") << program.Log.toStdString();
        if (c.DuringStandard) {
            // A standard of minutes at this bandwidth: it is still being
            // measured when the display goes.
            client.Send("SENS1:BAND 10\nSENS1:SWE:POIN 1601\nSENS1:CORR:COLL:METH:SOLT1 1\n");
            ASSERT_EQ(client.Query("*OPC?\n"), "1\n") << program.Log.toStdString();
            client.Send("SENS1:CORR:COLL:OPEN 1\n");
            ASSERT_TRUE(PumpUntil([&] { return ServerReadAll(port, client.Fd); }, 60000));
        }
        if (c.How == TDisplayLoss::ServerEnds) {
            display.EndServer();
        } else {
            const QString window = WindowOfProcess(display.Name, program.Process.processId());
            ASSERT_FALSE(window.isEmpty());
            const auto xkill = StartOnDisplay(display.Name, QStringLiteral("xkill"),
                                              {QStringLiteral("-id"), window});
            ASSERT_TRUE(xkill->waitForFinished(30000));
        }
        // Before the mend the program hung for good in its exit: only a
        // kill ended it.
        EXPECT_EQ(program.Exit(60), 1) << program.Log.toStdString();
        EXPECT_EQ(program.Log.count(QStringLiteral("VORM: the display went away")), 1)
            << program.Log.toStdString();
        TLoopbackClient after(port);
        EXPECT_FALSE(after.Connected) << "the port is still held";
        const QString home = data.path() + QStringLiteral("/VORM/");
        QFile kit(home + QStringLiteral("CalKit/CalKit01.dat"));
        ASSERT_TRUE(kit.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kit.readAll().contains("Name=Bench kit 7"));
        QFile state(home + QStringLiteral("State/Autosave.cfg"));
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        EXPECT_TRUE(state.readAll().contains("MinFrequency=150\r\n"));
    }
}

// Started on a display from a launcher that leaves standard error closed,
// or every standard stream: the display's connection does not take their
// place, so no message of the program goes into it. The program serves,
// and a signal ends it in order. Its log is not there to wait for: the
// port is.
TEST(XDisplay, AStartWithItsStandardStreamsClosedServesAndEndsOnASignal)
{
    if (const QString missing = MissingXTool(false); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " missing";
    TXDisplay display;
    const QString failure = display.Start(QSize(1024, 768), false);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TXClientSetup x(display.Name);
    ASSERT_TRUE(x.Ok);
    for (const std::vector<int> &closed : {std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << closed.size() << " closed");
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const std::uint16_t port = FreePort();
        TChildSetup setup;
        setup.Closed = closed;
        TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)}, setup,
                                {}, x.Variables);
        ASSERT_TRUE(program.Started);
        ASSERT_TRUE(program.WaitForPort(port)) << "ended with " << program.Process.exitCode();
        for (const int fd : closed)
            EXPECT_EQ(program.Descriptor(fd), QStringLiteral("/dev/null")) << fd;
        TLoopbackClient client(port);
        client.WaitMs = 60000;
        EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
        EXPECT_EQ(program.End(SIGTERM, 60), 0);
    }
}

// The windows of a box captioned caption, once one shows, or nothing once
// the program ended without one.
QString WaitForBox(const QString &display, TProgramProcess &program, const QString &caption)
{
    const auto search = StartOnDisplay(display, QStringLiteral("xdotool"),
                                       {QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                        QLatin1Char('^') + caption + QLatin1Char('$')});
    QElapsedTimer waited;
    waited.start();
    while (!search->waitForFinished(100) && !program.Process.waitForFinished(100) &&
           waited.elapsed() < 90000) {
    }
    if (search->state() != QProcess::NotRunning) {
        search->kill();
        search->waitForFinished();
    }
    return QString::fromUtf8(search->readAllStandardOutput()).trimmed();
}

// A start that cannot open its settings file (mode 000), begun from a
// desktop's menu where nobody reads standard error: the error shows in a
// box, and the program ends with 1 once the box is answered, or at a
// termination signal; the file stays as it was. On the offscreen platform
// nobody could answer a box: the line on standard error is all, and the
// program ends by itself.
TEST(XDisplay, AStartThatCannotOpenItsSettingsSaysSoInABox)
{
    if (const QString missing = MissingXTool(true); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " missing";
    TXDisplay display;
    const QString failure = display.Start(QSize(1024, 768), true);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TXClientSetup client(display.Name);
    ASSERT_TRUE(client.Ok);
    auto xdotool = [&](const QStringList &arguments) {
        return StartOnDisplay(display.Name, QStringLiteral("xdotool"), arguments);
    };

    enum TAnswer { ReturnKey, Signal, NoBox };
    for (const TAnswer answer : {ReturnKey, Signal, NoBox}) {
        SCOPED_TRACE(answer == ReturnKey ? "Return" : answer == Signal ? "SIGTERM" : "offscreen");
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        LayDemoHome(data.path());
        const QString setup = data.path() + QStringLiteral("/VORM/System/Setup.dat");
        QFile file(setup);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(QFile::setPermissions(setup, {}));
        GiveToOrdinaryUser(data.path());
        QProcessEnvironment more = client.Variables;
        if (answer == NoBox)
            more.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        TProgramProcess program(data.path(), {}, OrdinaryUserSetup(), {}, more);
        ASSERT_TRUE(program.Started);

        if (answer != NoBox) {
            const QString window = WaitForBox(display.Name, program, QStringLiteral("Error"));
            ASSERT_FALSE(window.isEmpty()) << "no box\n" << program.Log.toStdString();
            // The program waits for the answer.
            EXPECT_EQ(program.Process.state(), QProcess::Running);
            if (answer == ReturnKey) {
                const auto key = xdotool({QStringLiteral("windowactivate"),
                                          QStringLiteral("--sync"), window.section('\n', 0, 0),
                                          QStringLiteral("key"), QStringLiteral("Return")});
                EXPECT_TRUE(key->waitForFinished(30000));
                EXPECT_EQ(program.Exit(60), 1) << program.Log.toStdString();
            } else {
                EXPECT_EQ(program.End(SIGTERM, 60), 1) << program.Log.toStdString();
            }
        } else {
            EXPECT_EQ(program.Exit(60), 1) << program.Log.toStdString();
        }
        // The line on standard error, whether or not a box showed.
        EXPECT_EQ(program.Log.count(QStringLiteral("Error: ")), 1) << program.Log.toStdString();
        EXPECT_TRUE(program.Log.contains(setup)) << program.Log.toStdString();

        struct stat status = {};
        ASSERT_EQ(::stat(QFile::encodeName(setup).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0u);
        ASSERT_TRUE(QFile::setPermissions(setup, QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        file.close();
    }
}

// A home folder that cannot be made (the data folder above it read-only),
// begun from a desktop's menu in an English locale: the box is captioned in
// English, and its text, the line on standard error, names the folder and
// the system's reason. Answered, the program ends with 1.
TEST(XDisplay, AHomeFolderThatCannotBeMadeIsNamedInABoxInTheUsersLanguage)
{
    if (const QString missing = MissingXTool(true); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " missing";
    TXDisplay display;
    const QString failure = display.Start(QSize(1024, 768), true);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TXClientSetup client(display.Name);
    ASSERT_TRUE(client.Ok);
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString share = data.path() + QStringLiteral("/share");
    ASSERT_TRUE(QDir().mkpath(share));
    GiveToOrdinaryUser(data.path());
    ASSERT_TRUE(QFile::setPermissions(share, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::ExeOther));
    QProcessEnvironment more = client.Variables;
    more.insert(QStringLiteral("XDG_DATA_HOME"), share);
    more.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    TProgramProcess program(data.path(), {}, OrdinaryUserSetup(), {}, more);
    ASSERT_TRUE(program.Started);

    const QString window = WaitForBox(display.Name, program, QStringLiteral("Error"));
    ASSERT_FALSE(window.isEmpty()) << "no box\n" << program.Log.toStdString();
    const auto key = StartOnDisplay(display.Name, QStringLiteral("xdotool"),
                                    {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                     window.section('\n', 0, 0), QStringLiteral("key"),
                                     QStringLiteral("Return")});
    EXPECT_TRUE(key->waitForFinished(30000));
    EXPECT_EQ(program.Exit(60), 1) << program.Log.toStdString();
    EXPECT_EQ(
        program.Log.count(QStringLiteral("Error: Can not create directory \"VORM\" inside home "
                                         "directory. Cannot create folder \"%1/VORM\". %2\n")
                              .arg(share, qt_error_string(EACCES))),
        1)
        << program.Log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/VORM")));
}

VORM_CHILD_MODE(XNeighbour)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5)
        return 2;
    TNeighbourWindow window;
    window.setWindowTitle(QStringLiteral("Neighbour"));
    window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt(),
                       arguments[4].toInt());
    window.show();
    if (!PumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                   30000))
        return 3;
    std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return QApplication::exec();
}

VORM_CHILD_MODE(DeskFramedX)
{
    return RunXChildTests("DeskFramedXChild*", 3);
}

VORM_CHILD_MODE(RemoteDeskFramedX)
{
    return RunXChildTests("RemoteDeskFramedXChild*", 6);
}

VORM_CHILD_MODE(BareX)
{
    return RunXChildTests("BareXChild*", 5);
}

VORM_CHILD_MODE(FramedX)
{
    return RunXChildTests("FramedXChild*", 4);
}

VORM_CHILD_MODE(SmallBareX)
{
    return RunXChildTests("SmallBareXChild*", 2);
}

VORM_CHILD_MODE(ListAndCloseFramedX)
{
    return RunXChildTests("ListAndCloseFramedXChild*", 4);
}

VORM_CHILD_MODE(SmallListFramedX)
{
    return RunXChildTests("SmallListFramedXChild*", 1);
}

VORM_CHILD_MODE(CloseBareX)
{
    return RunXChildTests("CloseBareXChild*", 1);
}

VORM_CHILD_MODE(LargeFramedX)
{
    return RunXChildTests("LargeFramedXChild*", 1);
}

class TXChildTest : public TProgramTest
{
protected:
    virtual const char *Mode() const = 0;
    void SetUp() override
    {
        if (!InXChild(Mode()))
            GTEST_SKIP() << "runs in a child on an X display";
        TProgramTest::SetUp();
    }
};

class BareXChild : public TXChildTest
{
protected:
    const char *Mode() const override { return BareXMode; }
};

class FramedXChild : public TXChildTest
{
protected:
    const char *Mode() const override { return FramedXMode; }
};

class LargeFramedXChild : public TXChildTest
{
protected:
    const char *Mode() const override { return LargeFramedXMode; }
};

// At a desk: another program's window beside the main window.
class DeskFramedXChild : public TXChildTest
{
protected:
    const char *Mode() const override { return DeskFramedXMode; }
    void SetUp() override
    {
        TXChildTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(WaitForSweeps());
        Neighbour = std::make_unique<TNeighbour>(NeighbourBounds(Form->frameGeometry()));
        ASSERT_FALSE(Neighbour->Window.isEmpty());
    }
    // Right of the main window, on the screen.
    virtual QRect NeighbourBounds(QRect window) const
    {
        return QRect(window.right() + 20, window.top() + 40, 160, 160);
    }
    void TearDown() override
    {
        Neighbour.reset();
        TXChildTest::TearDown();
    }

    std::unique_ptr<TNeighbour> Neighbour;
};

// At a desk, with a remote client on the SCPI socket.
class RemoteDeskFramedXChild : public DeskFramedXChild
{
protected:
    const char *Mode() const override { return RemoteDeskFramedXMode; }
    // Over the main window's lower right corner, below the soft keys, its
    // middle beside the window: a window raised over it shows.
    QRect NeighbourBounds(QRect window) const override
    {
        return QRect(window.right() - 60, window.bottom() - 200, 240, 160);
    }
    QString ExtraSettings() const override
    {
        return QStringLiteral("[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%1\r\n").arg(Port);
    }
    void SetUp() override
    {
        DeskFramedXChild::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Client = std::make_unique<TLoopbackClient>(Port);
        ASSERT_TRUE(Client->Connected);
        // A reply waits for the whole measurement, however slow the machine.
        Client->WaitMs = 120000;
    }

    // The Open standard measured for the client with the Trigger page open,
    // the user in the program; when leaves, the user clicks into the other
    // program during the wait.
    void RemoteStandardOverTheTriggerPage(bool leaves);

    std::uint16_t Port = FreePort();
    std::unique_ptr<TLoopbackClient> Client;
};

class SmallBareXChild : public TXChildTest
{
protected:
    const char *Mode() const override { return SmallBareXMode; }
};

// Started with Full Screen saved on.
class SmallBareXChildFullScreenStart : public TXChildTest
{
protected:
    const char *Mode() const override { return SmallBareXMode; }
    QString ExtraSettings() const override
    {
        return QStringLiteral("[ViewProperties]\r\nFullScreen=1\r\n");
    }
};

class BareXChildFullScreenStart : public BareXChild
{
protected:
    QString ExtraSettings() const override
    {
        return QStringLiteral("[ViewProperties]\r\nFullScreen=1\r\n");
    }
};

class FramedXChildFullScreenStart : public FramedXChild
{
protected:
    QString ExtraSettings() const override
    {
        return QStringLiteral("[ViewProperties]\r\nFullScreen=1\r\n");
    }
};

TEST_F(BareXChild, SoftKeyPageTakesTheKeyboardAndTheNextReplacesIt)
{
    ASSERT_TRUE(WaitForSweeps());
    // Escape reaches the page the soft key opened, and closes it.
    XClick(SoftKey(Form->LeftPanel(), 2));
    ASSERT_TRUE(PumpUntil([] { return ActivePage("TMarkerListFrm"); }, 15000))
        << PageNames().toStdString();
    XKey("Escape");
    EXPECT_TRUE(PumpUntil([] { return ShownPages().isEmpty(); }, 15000))
        << PageNames().toStdString();

    // Soft keys in a row, the same one twice among them: each page replaces
    // the one before.
    struct TSoftKeyPage {
        bool Right;
        int Index;
        const char *Page;
    };
    const TSoftKeyPage keys[] = {{false, 2, "TMarkerListFrm"},
                                 {false, 1, "TAveragingFrm"},
                                 {true, 0, "TStimulusFrm"},
                                 {false, 3, "TAnalysisFrm"},
                                 {false, 3, "TAnalysisFrm"}};
    QPointer<TBaseForm> before;
    for (const TSoftKeyPage &key : keys) {
        XClick(SoftKey(key.Right ? static_cast<TButtonPanel *>(Form->RightPanel())
                                 : static_cast<TButtonPanel *>(Form->LeftPanel()),
                       key.Index));
        TBaseForm *page = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] { return (page = ActivePage(key.Page)) != nullptr && page != before.data(); },
            15000))
            << key.Page << ": " << PageNames().toStdString();
        EXPECT_TRUE(PumpUntil([] { return ShownPages().size() == 1; }, 15000))
            << key.Page << ": " << PageNames().toStdString();
        before = page;
    }
    SaveScreen("XDisplay-bare-pages.png");
    XKey("Escape");
    EXPECT_TRUE(PumpUntil([] { return ShownPages().isEmpty(); }, 15000))
        << PageNames().toStdString();
}

TEST_F(BareXChild, FullScreenFillsTheScreenAndGivesTheWindowBack)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_TRUE(PumpUntil([this] { return Form->windowHandle()->isExposed(); }, 15000));
    SwitchFullScreenOnX(Form, false, Form->geometry(), "XDisplay-bare-fullscreen.png");
}

TEST_F(BareXChildFullScreenStart, WindowFillsTheScreenAndLeavesItForTheSavedBounds)
{
    ASSERT_TRUE(WaitForSweeps());
    EXPECT_TRUE(PumpUntil([this] { return Form->geometry() == ScreenArea(); }, 15000))
        << Form->geometry().width() << "x" << Form->geometry().height();
    // The bounds saved (here the default ones) come back with Full Screen
    // off.
    SwitchFullScreenOnX(Form, false, DefaultWindowRect(QSize(1280, 800)),
                        "XDisplay-bare-fullscreen-start.png");
}

TEST_F(FramedXChild, FullScreenFillsTheScreenAndGivesTheFramedWindowBack)
{
    ASSERT_TRUE(WaitForSweeps());
    // The window opens framed, its title bar on the screen.
    ASSERT_TRUE(PumpUntil(
        [this] {
            return Form->frameGeometry().height() > Form->height() &&
                   ScreenArea().contains(Form->frameGeometry());
        },
        15000))
        << Form->frameGeometry().x() << "," << Form->frameGeometry().y() << " "
        << Form->frameGeometry().width() << "x" << Form->frameGeometry().height();
    SwitchFullScreenOnX(Form, true, {}, "XDisplay-framed-fullscreen.png");
    SaveScreen("XDisplay-framed-normal.png");
}

TEST_F(FramedXChildFullScreenStart, WindowLeavesFullScreenWhollyOnTheScreen)
{
    ASSERT_TRUE(WaitForSweeps());
    EXPECT_TRUE(PumpUntil([this] { return Form->geometry() == ScreenArea(); }, 15000))
        << Form->geometry().width() << "x" << Form->geometry().height();
    EXPECT_FALSE(Framed(Form));
    SwitchFullScreenOnX(Form, true, {}, "XDisplay-framed-fullscreen-start.png");
}

// A standard measured shows the wait window over the page and hides it
// again; whatever a window manager does with the keyboard meanwhile, the
// page is not closed by a window of the program's own.
TEST_F(FramedXChild, CalibrationPageStaysOpenThroughEveryStandardAndItsBox)
{
    ASSERT_TRUE(WaitForSweeps());
    CalibrationPageOnX(Form, 10, "XDisplay-framed-calibration-refused.png");
}

TEST_F(BareXChild, CalibrationPageKeepsTheKeyboardThroughItsStandardsAndItsBox)
{
    ASSERT_TRUE(WaitForSweeps());
    CalibrationPageOnX(Form, 3, "XDisplay-bare-calibration-refused.png");
}

// The screen is no higher than the window may be least: started in full
// screen, the window is no larger than the screen (its status bar within it).
TEST_F(SmallBareXChildFullScreenStart, WindowFillsTheScreenAndNoMore)
{
    ASSERT_TRUE(WaitForSweeps());
    EXPECT_TRUE(PumpUntil([this] { return Form->geometry() == ScreenArea(); }, 15000))
        << Form->geometry().width() << "x" << Form->geometry().height();
    SwitchFullScreenOnX(Form, false, {}, "XDisplay-bare-small-fullscreen-start.png");
}

// On a small panel without a window manager, the keypad of the Stimulus
// page's Start value stands above the page and the main window with the
// keyboard; Escape closes it and gives the keyboard back to the page.
TEST_F(SmallBareXChild, AKeypadStandsAboveItsPage)
{
    ASSERT_TRUE(WaitForSweeps());
    QPointer<TStimulusFrm> page =
        static_cast<TStimulusFrm *>(OpenSoftKeyPageOnX(Form->RightPanel(), 0, "TStimulusFrm"));
    ASSERT_TRUE(page) << PageNames().toStdString();
    // The keypad runs modally inside the click: it is looked at from within
    // its run.
    bool ran = false;
    QTimer inTheKeypad;
    QObject::connect(&inTheKeypad, &QTimer::timeout, [&] {
        TBaseForm *keypad = ActivePage("TDigitalKeyboardFrm");
        if (ran || !keypad)
            return;
        ran = true;
        inTheKeypad.stop();
        EXPECT_TRUE(StackedAbove(keypad->winId(), page->winId()));
        EXPECT_TRUE(StackedAbove(keypad->winId(), Form->winId()));
        SaveScreen("XDisplay-bare-small-keypad.png");
        XKey("Escape");
    });
    inTheKeypad.start(10);
    XClick(page->pnStartValue);
    EXPECT_TRUE(PumpUntil([&] { return ran && !QApplication::activeModalWidget(); }, 60000))
        << PageNames().toStdString();
    EXPECT_TRUE(PumpUntil([&] { return !page || ActivePage("TStimulusFrm") == page; }, 15000))
        << PageNames().toStdString();
    XKey("Escape");
    EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000)) << PageNames().toStdString();
}

// Switched often, the window comes back where it was each time, neither
// drifting down by its title bar nor left maximized; also when the window
// manager is slow to answer (stopped most of the time around each off), so
// that its frame can come after the last move it reports.
TEST_F(LargeFramedXChild, FullScreenOftenGivesTheWindowBackWhereItWas)
{
    const pid_t manager = qEnvironmentVariableIntValue("VORM_TEST_WM_PID");
    ASSERT_GT(manager, 0);
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_TRUE(PumpUntil(
        [this] {
            return Form->frameGeometry().height() > Form->height() &&
                   ScreenArea().contains(Form->frameGeometry());
        },
        15000));
    SwitchFullScreenOnX(Form, true, {}, "XDisplay-framed-large-fullscreen.png", 10);
    SaveScreen("XDisplay-framed-large-normal.png");
    SwitchFullScreenOnX(Form, true, {}, "XDisplay-framed-slow-fullscreen.png", 10, manager);
    SaveScreen("XDisplay-framed-slow-normal.png");
}

// A page leaves the keyboard to another program the user clicked into, also
// right after a modal window of the program's own went over it: a standard
// measured, the refusal box, a keypad closed with Escape.
TEST_F(DeskFramedXChild, APageLeavesTheKeyboardToAnotherProgramAfterItsModalWindows)
{
    for (int round = 0; round < 2; ++round)
        for (const TOverThePage over :
             {TOverThePage::Standard, TOverThePage::Box, TOverThePage::Keypad}) {
            const QPointer<TBaseForm> page = OverThePageOnX(Form, over);
            ASSERT_FALSE(HasFatalFailure()) << Describe(over);
            LeaveForTheNeighbourOnX(Form, page, *Neighbour, Describe(over));
            ASSERT_FALSE(HasFatalFailure()) << Describe(over);
        }
}

TEST_F(DeskFramedXChild, AClickOnTheChartAfterTheRefusalBoxClosesThePage)
{
    ChartAfterTheRefusalOnX(Form);
}

TEST_F(FramedXChild, AClickOnTheChartAfterTheRefusalBoxClosesThePage)
{
    ASSERT_TRUE(WaitForSweeps());
    ChartAfterTheRefusalOnX(Form);
}

namespace
{

// Every modal window of the program's own over a page, then every way the
// user may leave it.
void WalkThePageMatrixOnX(TMainFrm *form, TNeighbour *neighbour,
                          const std::vector<TThenTheUser> &thens)
{
    for (const TOverThePage over :
         {TOverThePage::Standard, TOverThePage::Box, TOverThePage::Keypad, TOverThePage::PickList})
        for (const TThenTheUser then : thens) {
            const std::string what = std::string(Describe(over)) + ", then " + Describe(then);
            const QPointer<TBaseForm> page = OverThePageOnX(form, over);
            ASSERT_FALSE(testing::Test::HasFatalFailure()) << what;
            ThenOnX(form, page, then, neighbour, what);
            ASSERT_FALSE(testing::Test::HasFatalFailure()) << what;
        }
}

} // namespace

TEST_F(DeskFramedXChild, EveryModalWindowOverAPageThenEveryWayOut)
{
    WalkThePageMatrixOnX(Form, Neighbour.get(),
                         {TThenTheUser::ClicksTheChart, TThenTheUser::ClicksASoftKey,
                          TThenTheUser::ClicksAnotherProgram, TThenTheUser::ClicksTheTitleBar,
                          TThenTheUser::PressesEscape});
}

TEST_F(BareXChild, EveryModalWindowOverAPageThenEveryWayOut)
{
    ASSERT_TRUE(WaitForSweeps());
    WalkThePageMatrixOnX(
        Form, nullptr,
        {TThenTheUser::ClicksTheChart, TThenTheUser::ClicksASoftKey, TThenTheUser::PressesEscape});
}

// A standard measured for a remote client while the user works in another
// program, with a page left open or without: the wait window shows without
// taking the keyboard, the main window and the page stay beneath the other
// program, and an Escape typed there during the wait goes there and leaves
// the measurement alone.
TEST_F(RemoteDeskFramedXChild, ARemoteStandardLeavesTheKeyboardAndTheFrontToAnotherProgram)
{
    TCalibr &cal = *Form->GetActiveView()->GetCalibration();
    for (const bool withPage : {false, true}) {
        const char *what = withPage ? "the Trigger page open" : "no page open";
        QPointer<TBaseForm> page;
        if (withPage) {
            page = OpenSoftKeyPageOnX(Form->RightPanel(), 1, "TTriggerFrm");
            ASSERT_TRUE(page) << PageNames().toStdString();
        }
        ClickIntoTheNeighbourOnX(*Neighbour, what);
        ASSERT_FALSE(HasFatalFailure());
        const WId neighbour = Neighbour->Id();
        ASSERT_TRUE(StackedAbove(neighbour, Form->winId())) << what;
        // The sweep is held until the look is done: the wait lasts as long.
        HoldSweep = true;
        TDuringTheWait during([&] {
            SyncWithTheWindowManager();
            EXPECT_TRUE(Neighbour->HasKeyboard()) << what;
            EXPECT_EQ(QGuiApplication::focusWindow(), nullptr) << what;
            EXPECT_TRUE(StackedAbove(neighbour, Form->winId())) << what;
            if (page) {
                EXPECT_TRUE(StackedAbove(neighbour, page->winId())) << what;
            }
            SaveScreen(withPage ? "XDisplay-remote-standard-page.png"
                                : "XDisplay-remote-standard.png");
            const int before = Neighbour->Typed().size();
            XKey("Escape");
            EXPECT_TRUE(PumpUntil(
                [&] { return Neighbour->Typed().mid(before) == QLatin1String("<Esc>"); }, 15000))
                << what << ": the neighbour got \"" << Neighbour->Typed().mid(before).toStdString()
                << "\"";
            HoldSweep = false;
        });
        MeasureOpenRemotely(*Client, cal, what);
        HoldSweep = false;
        EXPECT_TRUE(during.Ran) << what;
        SyncWithTheWindowManager();
        EXPECT_TRUE(Neighbour->HasKeyboard()) << what;
        EXPECT_TRUE(StackedAbove(neighbour, Form->winId())) << what;
        if (withPage) {
            ASSERT_TRUE(page && !page->IsReleased()) << what;
            EXPECT_TRUE(StackedAbove(neighbour, page->winId())) << what;
            XClick(ChartBeside(Form, page));
            EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000)) << PageNames().toStdString();
        }
    }
}

// A page left open while the user works in another program shows what a
// remote command changed, in place: it does not come up over the other
// program.
TEST_F(RemoteDeskFramedXChild, ARemoteCommandRedrawsAPageLeftOpenInPlace)
{
    QPointer<TBaseForm> page = OpenSoftKeyPageOnX(Form->RightPanel(), 1, "TTriggerFrm");
    ASSERT_TRUE(page) << PageNames().toStdString();
    ClickIntoTheNeighbourOnX(*Neighbour, "the Trigger page");
    ASSERT_FALSE(HasFatalFailure());
    const WId neighbour = Neighbour->Id();
    ASSERT_TRUE(StackedAbove(neighbour, page->winId()));
    Client->Send("TRIG:SOUR BUS\n");
    EXPECT_EQ(Client->Query("*OPC?\n"), "1\n");
    ASSERT_TRUE(page && !page->IsReleased());
    EXPECT_EQ(static_cast<TTriggerFrm *>(page.data())->pnTriggerSourceValue->Caption(),
              Spaced("Bus"));
    SyncWithTheWindowManager();
    page->repaint();
    SaveScreen("XDisplay-remote-page-beside.png");
    EXPECT_TRUE(StackedAbove(neighbour, page->winId()));
    EXPECT_TRUE(Neighbour->HasKeyboard());
    Client->Send("TRIG:SOUR INT\n");
    EXPECT_EQ(Client->Query("*OPC?\n"), "1\n");
    XClick(ChartBeside(Form, page));
    EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000)) << PageNames().toStdString();
}

void RemoteDeskFramedXChild::RemoteStandardOverTheTriggerPage(bool leaves)
{
    TCalibr &cal = *Form->GetActiveView()->GetCalibration();
    const char *what = leaves ? "the user leaves during the wait" : "the user stays";
    QPointer<TBaseForm> page = OpenSoftKeyPageOnX(Form->RightPanel(), 1, "TTriggerFrm");
    ASSERT_TRUE(page) << what << ": " << PageNames().toStdString();
    HoldSweep = leaves;
    TDuringTheWait during([&] {
        if (leaves) {
            // Once the wait window has the keyboard and the window manager
            // has done all the program asked of it meanwhile (the page under
            // the wait window asks it to give the wait window the keyboard
            // as it loses it).
            EXPECT_TRUE(PumpUntil(
                [] { return QGuiApplication::focusWindow() == WaitFrm->windowHandle(); }, 15000))
                << what;
            SyncWithTheWindowManager();
            ClickIntoTheNeighbourOnX(*Neighbour, what);
        }
        HoldSweep = false;
    });
    MeasureOpenRemotely(*Client, cal, what);
    HoldSweep = false;
    ASSERT_TRUE(page) << what;
    if (leaves) {
        EXPECT_TRUE(during.Ran) << what;
        SyncWithTheWindowManager();
        EXPECT_TRUE(Neighbour->HasKeyboard()) << what;
        EXPECT_TRUE(StackedAbove(Neighbour->Id(), page->winId())) << what;
        XClick(ChartBeside(Form, page));
    } else {
        ASSERT_TRUE(PumpUntil([&] { return !page || ActivePage("TTriggerFrm") == page; }, 15000))
            << PageNames().toStdString();
        EXPECT_FALSE(Neighbour->HasKeyboard());
        XKey("Escape");
    }
    EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000))
        << what << ": " << PageNames().toStdString();
}

// Where the user is in the program, a remote standard goes as it always
// has: the page open has the keyboard again once it is measured.
TEST_F(RemoteDeskFramedXChild, APageKeepsTheKeyboardThroughARemoteStandard)
{
    RemoteStandardOverTheTriggerPage(false);
}

// How the user, in the program or not, meets a remote standard.
enum class TUserDuringTheWait { NeverLeft, ClicksThePage, ClicksASoftKey, ClicksCancel };

// A user who comes back from another program while a remote standard is
// measured, by a click on the Calibration page left open or on a soft key,
// finds the wait window over the program's windows with the keyboard, as a
// user who never left does: it is modal, and Escape cancels the standard,
// which the client is told of. (The press that brought the user back may
// be lost, as under any modal window.) A click on the wait window's Cancel
// cancels it at once.
TEST_F(RemoteDeskFramedXChild, AUserBackDuringARemoteStandardFindsTheWaitWindowInFront)
{
    TCalibr &cal = *Form->GetActiveView()->GetCalibration();
    const struct {
        TUserDuringTheWait User;
        const char *What;
        const char *Picture;
    } cases[] = {
        {TUserDuringTheWait::NeverLeft, "the user never left", "XDisplay-remote-wait-stayed.png"},
        {TUserDuringTheWait::ClicksThePage, "the user comes back by the page",
         "XDisplay-remote-wait-back-page.png"},
        {TUserDuringTheWait::ClicksASoftKey, "the user comes back by a soft key",
         "XDisplay-remote-wait-back-soft-key.png"},
        {TUserDuringTheWait::ClicksCancel, "the user comes back by the wait window's Cancel",
         nullptr},
    };
    for (const auto &c : cases) {
        QPointer<TCalibrationFrm> page = OpenCalibrationPageOnX(Form);
        ASSERT_TRUE(page) << c.What << ": " << PageNames().toStdString();
        const bool away = c.User != TUserDuringTheWait::NeverLeft;
        if (away) {
            ClickIntoTheNeighbourOnX(*Neighbour, c.What);
            ASSERT_FALSE(HasFatalFailure()) << c.What;
        }
        // The sweep is held until the wait has ended: only Escape ends it.
        HoldSweep = true;
        TDuringTheWait during([&] {
            if (c.User == TUserDuringTheWait::ClicksCancel) {
                EXPECT_EQ(ModalDialogInBackground(), WaitFrm) << c.What;
                XClick(WaitFrm->btCancel);
                EXPECT_TRUE(PumpUntil([] { return !WaitFrm->isVisible(); }, 15000)) << c.What;
                HoldSweep = false;
                return;
            }
            if (away) {
                EXPECT_EQ(ModalDialogInBackground(), WaitFrm) << c.What;
                XClick(c.User == TUserDuringTheWait::ClicksThePage
                           ? OnScreen(page, QPoint(30, 60))
                           : SoftKey(Form->RightPanel(), 0));
            }
            EXPECT_TRUE(PumpUntil(
                [] {
                    return QGuiApplication::focusWindow() == WaitFrm->windowHandle() &&
                           QApplication::activeModalWidget() == WaitFrm;
                },
                15000))
                << c.What;
            SyncWithTheWindowManager();
            EXPECT_TRUE(StackedAbove(WaitFrm->winId(), Form->winId())) << c.What;
            if (page) {
                EXPECT_TRUE(StackedAbove(WaitFrm->winId(), page->winId())) << c.What;
            }
            WaitFrm->repaint();
            SaveScreen(c.Picture);
            XKey("Escape");
            EXPECT_TRUE(PumpUntil([] { return !WaitFrm->isVisible(); }, 15000)) << c.What;
            HoldSweep = false;
        });
        MeasureOpenRemotely(*Client, cal, c.What, true);
        HoldSweep = false;
        EXPECT_TRUE(during.Ran) << c.What;
        ASSERT_TRUE(page && !page->IsReleased()) << c.What;
        XClick(ChartBeside(Form, page));
        EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000))
            << c.What << ": " << PageNames().toStdString();
    }
}

namespace
{

// Whether the X server has the keyboard on the window.
bool XFocusOn(WId window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()),
                                  nullptr),
        &std::free);
    return focus && focus->focus == window;
}

// Whether the program has had a press of the X server's on the window,
// however Qt treats it then (a window under a modal one gets none).
class TXPressWatch : public QAbstractNativeEventFilter
{
public:
    explicit TXPressWatch(WId window) : FWindow(window) { qApp->installNativeEventFilter(this); }
    ~TXPressWatch() override { qApp->removeNativeEventFilter(this); }
    TXPressWatch(const TXPressWatch &) = delete;
    TXPressWatch &operator=(const TXPressWatch &) = delete;

    bool nativeEventFilter(const QByteArray &kind, void *message, qintptr *) override
    {
        if (kind != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const auto *bytes = static_cast<const std::uint8_t *>(message);
        // Qt takes the pointer through the input extension: its press
        // (type 4) names the window at byte 24, as the core press does.
        const auto window = [&] {
            std::uint32_t id = 0;
            std::memcpy(&id, bytes + 24, sizeof id);
            return id;
        };
        const int type = event->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS) {
            Seen =
                Seen || reinterpret_cast<const xcb_button_press_event_t *>(event)->event == FWindow;
        } else if (type == XCB_GE_GENERIC) {
            std::uint16_t subtype = 0;
            std::memcpy(&subtype, bytes + 8, sizeof subtype);
            Seen = Seen || (subtype == 4 && window() == FWindow);
        }
        return false;
    }

    bool Seen = false;

private:
    WId FWindow;
};

// A click on a key of the keypad that the wait window does not lie over,
// during the wait. The wait window then has the keyboard and is the modal
// window, once the program has had the press and the window manager and
// the program have answered it, as they have before a person's next key.
void ClickTheKeypadBesideTheWaitOnX(TDigitalKeyboardFrm *keypad, const char *what)
{
    const QRect wait = OnTheServer(WaitFrm);
    TLbButton *beside = nullptr;
    for (TLbButton *key : {keypad->bt1, keypad->bt3, keypad->bt7, keypad->bt9, keypad->bt0,
                           keypad->btBackSpace, keypad->btRight})
        if (!beside && !QRect(OnScreen(key, QPoint()), key->size()).intersects(wait))
            beside = key;
    ASSERT_TRUE(beside) << what << ": the wait window lies over every key";
    TXPressWatch press(keypad->winId());
    XClick(beside);
    EXPECT_TRUE(PumpUntil([&] { return press.Seen; }, 15000)) << what;
    SyncWithTheWindowManager();
    EXPECT_TRUE(PumpUntil(
        [] {
            return QGuiApplication::focusWindow() == WaitFrm->windowHandle() &&
                   QApplication::activeModalWidget() == WaitFrm && XFocusOn(WaitFrm->winId());
        },
        15000))
        << what;
}

} // namespace

// The keypad of the Stimulus page's Start value is left open. While the user
// works in another program, that program stands above the keypad. A remote
// standard is measured meanwhile, during which the user clicks the keypad
// (back from the other program, or in the program from the start): the wait
// window then stands above the keypad, the page and the main window, with
// the keyboard, and Escape cancels the standard, which the client is told
// of. The keypad is still open after the wait and goes with Escape.
TEST_F(RemoteDeskFramedXChild, AKeypadLeftOpenCoversNeitherAnotherProgramNorTheWaitWindow)
{
    TCalibr &cal = *Form->GetActiveView()->GetCalibration();
    for (const bool away : {true, false}) {
        const char *what = away ? "the user comes back by the keypad" : "the user never left";
        QPointer<TStimulusFrm> page =
            static_cast<TStimulusFrm *>(OpenSoftKeyPageOnX(Form->RightPanel(), 0, "TStimulusFrm"));
        ASSERT_TRUE(page) << what << ": " << PageNames().toStdString();
        // The keypad runs modally inside the click: the rest runs from
        // within its run.
        QPointer<TDigitalKeyboardFrm> keypad;
        bool ran = false;
        QTimer inTheKeypad;
        QObject::connect(&inTheKeypad, &QTimer::timeout, [&] {
            TBaseForm *open = ran ? nullptr : ActivePage("TDigitalKeyboardFrm");
            if (!open)
                return;
            ran = true;
            inTheKeypad.stop();
            keypad = static_cast<TDigitalKeyboardFrm *>(open);
            if (away) {
                ClickIntoTheNeighbourOnX(*Neighbour, what);
                // The keypad's run goes on until it closes: left open, the
                // test would wait in it for good.
                if (testing::Test::HasFatalFailure()) {
                    keypad->reject();
                    return;
                }
                SyncWithTheWindowManager();
                EXPECT_TRUE(StackedAbove(Neighbour->Id(), keypad->winId())) << what;
                SaveScreen("XDisplay-remote-keypad-beside.png");
            }
            // The sweep is held until the wait has ended: only Escape ends it.
            HoldSweep = true;
            TDuringTheWait during([&] {
                if (away) {
                    EXPECT_EQ(ModalDialogInBackground(), WaitFrm) << what;
                }
                ClickTheKeypadBesideTheWaitOnX(keypad, what);
                SyncWithTheWindowManager();
                EXPECT_TRUE(keypad && StackedAbove(WaitFrm->winId(), keypad->winId())) << what;
                EXPECT_TRUE(page && StackedAbove(WaitFrm->winId(), page->winId())) << what;
                EXPECT_TRUE(StackedAbove(WaitFrm->winId(), Form->winId())) << what;
                WaitFrm->repaint();
                SaveScreen(away ? "XDisplay-remote-keypad-back.png"
                                : "XDisplay-remote-keypad-stayed.png");
                XKey("Escape");
                EXPECT_TRUE(PumpUntil([] { return !WaitFrm->isVisible(); }, 15000)) << what;
                HoldSweep = false;
            });
            Client->Send("SENS1:BAND 30\n");
            Client->Send("SENS1:SWE:POIN 201\n");
            MeasureOpenRemotely(*Client, cal, what, true);
            HoldSweep = false;
            EXPECT_TRUE(during.Ran) << what;
            // The keypad is still open for the user, and has the keyboard.
            ASSERT_TRUE(keypad) << what;
            EXPECT_TRUE(
                PumpUntil([&] { return !keypad || ActivePage("TDigitalKeyboardFrm"); }, 15000))
                << what << ": " << PageNames().toStdString();
            XKey("Escape");
        });
        inTheKeypad.start(10);
        XClick(page->pnStartValue);
        EXPECT_TRUE(PumpUntil([&] { return ran && !QApplication::activeModalWidget(); }, 60000))
            << what << ": " << PageNames().toStdString();
        ASSERT_FALSE(HasFatalFailure()) << what;
        ASSERT_TRUE(page && !page->IsReleased()) << what;
        XClick(ChartBeside(Form, page));
        EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000))
            << what << ": " << PageNames().toStdString();
    }
}

// A page refreshed in the moment after the user clicked into another
// program, before Qt has told the program that the keyboard left it, stays
// beneath that program; refreshed while the user works in the program, it
// comes to the front.
TEST_F(RemoteDeskFramedXChild, APageRefreshedAsTheUserLeavesStaysBeneathTheOtherProgram)
{
    QPointer<TBaseForm> page = OpenSoftKeyPageOnX(Form->RightPanel(), 1, "TTriggerFrm");
    ASSERT_TRUE(page) << PageNames().toStdString();
    const WId neighbour = Neighbour->Id();
    XDoTool({QStringLiteral("windowraise"), Neighbour->Window});
    SyncWithTheWindowManager();
    ASSERT_TRUE(StackedAbove(neighbour, page->winId()));
    page->UpdateValues();
    SyncWithTheWindowManager();
    EXPECT_TRUE(StackedAbove(page->winId(), neighbour)) << "refreshed with the keyboard";

    // Nothing of the program runs from the click until the refresh: Qt still
    // names the page as the window with the keyboard.
    XClick(Neighbour->Centre());
    QElapsedTimer waited;
    waited.start();
    while (!Neighbour->HasKeyboard() && waited.elapsed() < 15000)
        QThread::msleep(10);
    ASSERT_TRUE(Neighbour->HasKeyboard());
    ASSERT_EQ(QGuiApplication::focusWindow(), page->windowHandle());
    page->UpdateValues();
    SyncWithTheWindowManager();
    EXPECT_TRUE(StackedAbove(neighbour, page->winId())) << "refreshed as the user left";
    EXPECT_TRUE(PumpUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 15000));
    ASSERT_TRUE(page && !page->IsReleased());
    XClick(ChartBeside(Form, page));
    EXPECT_TRUE(PumpUntil([&] { return !page; }, 15000)) << PageNames().toStdString();
}

// A user in the program who turns to another program while a remote
// standard is measured keeps the keyboard there; the page stays open
// beneath. Off for now: in about one run of thirty the window manager hands
// the keyboard back to the wait window within a moment of the click, before
// Qt has reported its loss; what asks for it is not known yet.
TEST_F(RemoteDeskFramedXChild, DISABLED_AUserWhoLeavesDuringARemoteStandardKeepsTheKeyboardThere)
{
    RemoteStandardOverTheTriggerPage(true);
}

// ---- the file lists, and the close while pages are open ----

// States laid in the State folder, each with a start frequency of its own
// (MHz): the list shows more of them than fit its rows.
struct TListedState {
    const char *Name;
    double Start;
};
const TListedState ListedStates[] = {
    {"a1.cfg", 101}, {"b2.cfg", 102}, {"Tb Ω space.cfg", 113}, {"u4.cfg", 104},
    {"v5.cfg", 105}, {"y.", 106},     {"z7.cfg", 107},         {"z8.cfg", 108},
    {"z9.cfg", 109}, {"zz10.cfg", 110}};

class TFileListXChild : public TXChildTest
{
protected:
    void SetUp() override
    {
        TXChildTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(WaitForSweeps());
        ASSERT_TRUE(QDir().mkpath(Home + QStringLiteral("State")));
        for (const TListedState &state : ListedStates) {
            SetStart(state.Start);
            Form->SaveState(Home + QStringLiteral("State/") + QString::fromUtf8(state.Name));
        }
        SetStart(50);
    }

    double Start() const { return Form->GetView(0)->GetRange()->MinFrequency; }
    void SetStart(double mhz) { Form->GetView(0)->GetRange()->SetStartFrequency(mhz); }

    static TDriveListFrm *Browser()
    {
        const QList<TBaseForm *> shown = ShownPages();
        for (TBaseForm *page : shown)
            if (auto *browser = qobject_cast<TDriveListFrm *>(page))
                return browser;
        return nullptr;
    }

    // A script's first step: the top bar's Recall State, by a click. The
    // list runs modally within the click: what follows acts from the
    // script's ticks, once the list has the keyboard.
    void OpenRecallList(TGuiScript &script)
    {
        TMainFrm *form = Form;
        script.Add(
            QStringLiteral("main window idle for Recall State"),
            [] { return ShownPages().isEmpty(); },
            [form] { XClick(SoftKey(form->TopPanel(), 0)); });
        script.Add(QStringLiteral("the Recall State list has the keyboard"),
                   [] { return ActivePage("TDriveListFrm") && Browser(); });
    }

    static int RowOf(const TDriveListFrm &browser, const char *name)
    {
        for (int row = 0; row < browser.sgList->RowCount(); ++row)
            if (browser.sgList->Cell(0, row) == QString::fromUtf8(name))
                return row;
        return -1;
    }

    static double StartOf(const QString &name)
    {
        for (const TListedState &state : ListedStates)
            if (QString::fromUtf8(state.Name) == name)
                return state.Start;
        return -1;
    }

    void RecallThroughTheKeys(const char *picture);
    enum class TEndBy { CloseButton, Signal };
    void EndAtDepth(TEndBy by);
};

// A user's way through the Recall State list: a row clicked first (or
// none), the arrow keys, then Ok or Return. The state recalled is the one
// highlighted, and the File field names it before the recall.
void TFileListXChild::RecallThroughTheKeys(const char *picture)
{
    struct TCase {
        const char *Clicked; // nullptr: none
        int Downs;
        bool Return;
        const char *What;
    };
    const TCase cases[] = {
        {nullptr, 2, false, "a fresh list, Down twice, Ok"},
        {"Tb Ω space.cfg", 3, false, "a click, Down three times, Ok"},
        {nullptr, 3, true, "a fresh list, Down three times, Return"},
        {"v5.cfg", 1, true, "a click, Down, Return"},
        // Controls: a click alone, then Ok or Return.
        {"u4.cfg", 0, false, "a click, Ok"},
        {"a1.cfg", 0, true, "a click, Return"},
    };
    bool pictured = false;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.clear();
        SetStart(50);
        TGuiScript script;
        OpenRecallList(script);
        // The row the highlight is to reach next.
        auto row = std::make_shared<int>(-1);
        QString picked, shown;
        script.Add(
            QStringLiteral("the list's first row"), [] { return true; },
            [row, clicked = c.Clicked] {
                TDriveListFrm *browser = Browser();
                *row = browser->sgList->Row();
                if (!clicked)
                    return;
                *row = RowOf(*browser, clicked);
                EXPECT_GE(*row, browser->FolderRowCount()) << clicked;
                EXPECT_FALSE(browser->sgList->CellRect(0, *row).ToQRect().isEmpty()) << clicked;
                XClick(OnScreen(browser->sgList,
                                browser->sgList->CellRect(0, *row).ToQRect().center()));
            });
        for (int i = 0; i <= c.Downs; ++i) {
            const bool last = i == c.Downs;
            script.Add(
                QStringLiteral("the highlight moved"),
                [row] { return Browser() && Browser()->sgList->Row() == *row; },
                [row, last, &c, &picked, &shown, &pictured, picture] {
                    TDriveListFrm *browser = Browser();
                    if (!last) {
                        ++*row;
                        XKey("Down");
                        return;
                    }
                    picked = browser->sgList->Cell(0, *row);
                    shown = browser->pnFileValue->Caption().trimmed();
                    if (!pictured) {
                        SaveScreen(picture);
                        pictured = true;
                    }
                    if (c.Return)
                        XKey("Return");
                    else
                        XClick(browser->btOk);
                });
        }
        script.Add(QStringLiteral("the list closed"), [] { return ShownPages().isEmpty(); });
        ASSERT_TRUE(script.Run()) << script.Failed().toStdString();
        ASSERT_GT(StartOf(picked), 0) << picked.toStdString();
        EXPECT_EQ(shown.toStdString(), picked.toStdString());
        for (const TMessageBoxRequest &box : Boxes)
            ADD_FAILURE() << box.Text.toStdString();
        EXPECT_EQ(Start(), StartOf(picked)) << picked.toStdString();
    }
}

class ListAndCloseFramedXChild : public TFileListXChild
{
protected:
    const char *Mode() const override { return ListAndCloseFramedXMode; }
};

class SmallListFramedXChild : public TFileListXChild
{
protected:
    const char *Mode() const override { return SmallListFramedXMode; }
};

TEST_F(ListAndCloseFramedXChild, TheRecallListRecallsTheStateHighlighted)
{
    RecallThroughTheKeys("XDisplay-recall-list-large.png");
}

TEST_F(SmallListFramedXChild, TheRecallListRecallsTheStateHighlighted)
{
    RecallThroughTheKeys("XDisplay-recall-list-small.png");
}

// The wheel over the list scrolls it as the scroll bar does: the rows move
// under a highlight and a File field that stay as they were, down to the
// lowest rows and back to the top.
TEST_F(ListAndCloseFramedXChild, TheWheelScrollsTheFileList)
{
    TGuiScript script;
    OpenRecallList(script);
    int row = -1, lowest = -1, before = 0;
    QString file;
    QRect thumb;
    script.Add(
        QStringLiteral("the list shown"), [] { return true; },
        [&] {
            TEmiStringGrid *list = Browser()->sgList;
            ASSERT_LT(list->VisibleRowCount(), list->RowCount()) << "all rows fit";
            lowest = list->RowCount() - list->VisibleRowCount();
            row = list->Row();
            file = Browser()->pnFileValue->Caption();
            thumb = Browser()->VScrollShape->geometry();
            const QPoint over = OnScreen(list, list->rect().center());
            XDoTool(
                {QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y())});
        });
    // Down (button 5) notch by notch to the lowest rows, then up (button 4)
    // to the top.
    const int notches = 8;
    for (const char *button : {"5", "4"}) {
        const int top = QLatin1String(button) == QLatin1String("5") ? -1 : 0;
        for (int i = 0; i < notches; ++i)
            script.Add(
                QStringLiteral("the list scrolled by the wheel"),
                [&, i, top] {
                    const int now = Browser()->sgList->TopRow();
                    return i == 0 || now != before || now == (top < 0 ? lowest : 0);
                },
                [&, button] {
                    before = Browser()->sgList->TopRow();
                    if (before != (QLatin1String(button) == QLatin1String("5") ? lowest : 0))
                        XDoTool({QStringLiteral("click"), QLatin1String(button)});
                });
        script.Add(
            QStringLiteral("the wheel's end"),
            [&, top] { return Browser()->sgList->TopRow() == (top < 0 ? lowest : 0); },
            [&, top] {
                TDriveListFrm *browser = Browser();
                EXPECT_EQ(browser->sgList->Row(), row);
                EXPECT_EQ(browser->pnFileValue->Caption().toStdString(), file.toStdString());
                if (top < 0) {
                    EXPECT_GT(browser->VScrollShape->geometry().top(), thumb.top());
                    SaveScreen("XDisplay-file-list-wheel.png");
                } else {
                    EXPECT_EQ(browser->VScrollShape->geometry(), thumb);
                    XClick(browser->btCancel);
                }
            });
    }
    script.Add(QStringLiteral("the list closed"), [] { return ShownPages().isEmpty(); });
    EXPECT_TRUE(script.Run()) << script.Failed().toStdString();
}

// The window manager's close of a window, as its close button sends it
// (WM_DELETE_WINDOW).
void SendWindowManagerClose(const QWidget *window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = InternAtom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = InternAtom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    // A round trip: the server may drop what a client that leaves sent last
    // before it has handled it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// Pages opened from soft keys and from pages, then the end asked (by the
// window manager's close of the main window or by SIGTERM) as the
// program's own event loop runs: the loop ends as at the usual end, every
// page it ran is gone, and the end keeps the settings (the start frequency
// set before the pages opened is in the autosave and back after a
// restart).
void TFileListXChild::EndAtDepth(TEndBy by)
{
    struct TPageStep {
        const char *Page;
        const char *Button; // on the page before; nullptr: the Analysis soft key
    };
    const std::vector<TPageStep> analysis = {{"TAnalysisFrm", nullptr}};
    const std::vector<TPageStep> timeDomain = {{"TAnalysisFrm", nullptr},
                                               {"TTimeDomainFrm", "btTimeDomain"}};
    const std::vector<TPageStep> cableLoss = {{"TAnalysisFrm", nullptr},
                                              {"TTimeDomainFrm", "btTimeDomain"},
                                              {"TCableLossFrm", "btCableCorrection"}};
    const struct {
        std::vector<TPageStep> Pages;
        const char *What;
    } cases[] = {
        {{}, "from the main window"},
        {analysis, "over a soft key's page"},
        {timeDomain, "over Time Domain, opened from Analysis"},
        {cableLoss, "over Cable Loss Correction, opened from Time Domain"},
    };
    if (by == TEndBy::Signal) {
        CatchTerminationSignals();
        InstallTerminationHandlers();
    }
    double start = 120;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        start += 1;
        SetStart(start);
        ASSERT_TRUE(WaitForSweeps());
        ASSERT_TRUE(PumpUntil([this] { return Form->IsCloseAllowed(); }, 15000));
        TMainFrm *form = Form;
        TGuiScript script;
        const char *before = nullptr;
        for (const TPageStep &step : c.Pages) {
            const QString opener = step.Button ? QLatin1String(before) : QString();
            const QString button = step.Button ? QLatin1String(step.Button) : QString();
            script.Add(
                QStringLiteral("ready for ") + QLatin1String(step.Page),
                [opener, button] {
                    return opener.isEmpty() ? ShownPages().isEmpty()
                                            : TGuiScript::Control(opener, button) != nullptr;
                },
                [form, opener, button] {
                    if (opener.isEmpty())
                        XClick(SoftKey(form->LeftPanel(), 3));
                    else
                        XClick(TGuiScript::Control(opener, button));
                });
            before = step.Page;
        }
        const QString last = before ? QLatin1String(before) : QString();
        script.Add(
            QStringLiteral("the end asked over ") + last,
            [last] { return last.isEmpty() || ActivePage(last.toLatin1().constData()); },
            [form, by, last] {
                if (!last.isEmpty())
                    SaveScreen(QStringLiteral("XDisplay-end-over-%1.png")
                                   .arg(last)
                                   .toLatin1()
                                   .constData());
                if (by == TEndBy::Signal)
                    ::kill(::getpid(), SIGTERM);
                else
                    SendWindowManagerClose(form);
            });
        script.Add(QStringLiteral("the end under way"),
                   [] { return ProgramEndAsked || ProgramClosing; });
        bool finished = false;
        QTimer::singleShot(0, qApp, [&] {
            finished = script.Run(30000);
            if (!finished)
                QCoreApplication::exit(3);
        });
        const int code = QApplication::exec();
        EXPECT_TRUE(finished) << script.Failed().toStdString();
        EXPECT_EQ(code, 0);
        for (TBaseForm *page : OpenPages())
            EXPECT_FALSE(page->IsShownModal()) << page->metaObject()->className();
        // The rest of the usual end: the program's objects go.
        Program.reset();
        QFile autosave(Home + QStringLiteral("State/Autosave.cfg"));
        ASSERT_TRUE(autosave.open(QIODevice::ReadOnly));
        EXPECT_TRUE(autosave.readAll().contains(
            QStringLiteral("MinFrequency=%1\r\n").arg(start).toLatin1()));
        autosave.close();
        StartAgain();
        ASSERT_TRUE(WaitForSweeps());
        EXPECT_EQ(Start(), start);
        ASSERT_TRUE(PumpUntil([&] { return Form->IsCloseAllowed(); }, 15000));
        Form->show();
        ASSERT_TRUE(PumpUntil([&] { return Form->windowHandle()->isExposed(); }, 15000));
    }
}

TEST_F(ListAndCloseFramedXChild, TheCloseButtonEndsTheProgramAtEveryDepth)
{
    EndAtDepth(TEndBy::CloseButton);
}

TEST_F(ListAndCloseFramedXChild, SIGTERMEndsTheProgramAtEveryDepth)
{
    EndAtDepth(TEndBy::Signal);
}

class CloseBareXChild : public TFileListXChild
{
protected:
    const char *Mode() const override { return CloseBareXMode; }
};

TEST_F(CloseBareXChild, TheCloseEndsTheProgramAtEveryDepth)
{
    EndAtDepth(TEndBy::CloseButton);
}
