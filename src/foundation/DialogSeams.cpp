#include "DialogSeams.h"

#include "LanguageDM.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace
{

TMessageBoxHandler &MessageBoxHandler()
{
    static TMessageBoxHandler handler;
    return handler;
}

TModalRunHandler &ModalRunHandler()
{
    static TModalRunHandler handler;
    return handler;
}

// Set when the window system reports that the keyboard left every window of
// the program, cleared when one of them has it again. A window of the
// program's own that hides or goes while it has the keyboard leaves the
// program without one for a moment, until the window manager hands the
// keyboard on; Qt reports no change for that, so it does not count here.
bool KeyboardInAnotherProgram = false;

void FollowTheKeyboard()
{
    KeyboardInAnotherProgram = false;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app,
                     [](QWindow *window) { KeyboardInAnotherProgram = !window; });
}

std::function<bool()> &RemoteCommandProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// The dialogs that run so, without the keyboard, innermost last. One
// leaves when its run ends or once the user is back and it has turned into
// the modal window it stood for.
std::vector<QPointer<QDialog>> &BackgroundDialogs()
{
    static std::vector<QPointer<QDialog>> dialogs;
    return dialogs;
}

void LeaveTheBackground(const QDialog *dialog)
{
    auto &dialogs = BackgroundDialogs();
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(),
                                 [&](const QPointer<QDialog> &d) { return !d || d == dialog; }),
                  dialogs.end());
}

// Whether the window is the dialog's or one of its own (a popup of one of
// its controls).
bool OfTheDialog(const QWindow *window, const QDialog &dialog)
{
    for (; window; window = window->transientParent())
        if (window == dialog.windowHandle())
            return true;
    return false;
}

// Keeps the user's input from every window of the program but the dialog
// (and windows of its own) for as long as it lives, as a modal window does:
// the window system's input reaches a window before any of its widgets.
// A press or a key that reaches any of the program's windows, the dialog's
// too, says that the user is back in the program.
class TInputHold : public QObject
{
public:
    TInputHold(QDialog &dialog, std::function<void()> userBack)
        : FDialog(&dialog), FUserBack(std::move(userBack))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        bool press = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            press = true;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        const auto *window = qobject_cast<const QWindow *>(watched);
        if (!FDialog || !window || !event->spontaneous())
            return false;
        if (press)
            FUserBack();
        if (OfTheDialog(window, *FDialog))
            return false;
        event->ignore();
        return true;
    }

private:
    QPointer<QDialog> FDialog;
    std::function<void()> FUserBack;
};

// Runs the dialog for a remote client while the user works in another
// program. Qt's X platform asks the window manager to give every modal
// window it shows the keyboard, and the window manager then also brings
// the window's owner (the main window) up over the other program; so the
// dialog shows as an ordinary window that does not ask for the keyboard,
// and the hold stands in for its modality. The run ends when the dialog is
// done.
//
// Once the user is back in the program (one of its windows gets the
// keyboard, or a press or a key reaches one), the dialog becomes what it
// is for a user who was here all along: modal, over the program's windows,
// with the keyboard. Left as it was, the window manager would stack the
// window the user clicked over it, and the user would face a program that
// ignores every input with nothing in sight to say why. The dialog's own
// window getting the keyboard does not count: the window manager may hand
// it over of its own accord as the dialog maps. The switch waits for the
// event loop, out of the hold's filter and the window system's report.
int RunInBackground(QDialog &dialog)
{
    const QPointer<QDialog> alive(&dialog);
    BackgroundDialogs().push_back(&dialog);
    const Qt::WindowModality modality = dialog.windowModality();
    const bool withoutActivating = dialog.testAttribute(Qt::WA_ShowWithoutActivating);
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    bool finished = false;
    bool userBack = false;
    std::unique_ptr<TInputHold> hold;
    QEventLoop loop;
    const auto bringToTheUser = [&] {
        if (!alive || finished)
            return;
        LeaveTheBackground(&dialog);
        hold.reset();
        // Qt applies the modality of a window as it shows; exec() would
        // have run a dialog that asks for none application-modal.
        dialog.hide();
        dialog.setWindowModality(modality == Qt::NonModal ? Qt::ApplicationModal : modality);
        dialog.setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
    };
    const auto onUserBack = [&] {
        if (userBack)
            return;
        userBack = true;
        QMetaObject::invokeMethod(&loop, bringToTheUser, Qt::QueuedConnection);
    };
    hold = std::make_unique<TInputHold>(dialog, onUserBack);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, hold.get(), [&](QWindow *window) {
        if (window && alive && !OfTheDialog(window, dialog))
            onUserBack();
    });
    const auto end = [&] {
        finished = true;
        loop.quit();
    };
    QObject::connect(&dialog, &QDialog::finished, &loop, end);
    QObject::connect(&dialog, &QObject::destroyed, &loop, end);
    dialog.setResult(0);
    dialog.show();
    if (!finished)
        loop.exec(QEventLoop::DialogExec);
    hold.reset();
    LeaveTheBackground(&dialog);
    if (!alive)
        return QDialog::Rejected;
    dialog.setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
    dialog.setWindowModality(modality);
    return dialog.result();
}

// Centres a box over the window it was opened from as it shows, within the
// screen. Qt centres a box by its owner's position as Qt last learnt it,
// which a window manager that framed the owner may have left at the
// screen's corner.
class TPlaceOver : public QObject
{
public:
    TPlaceOver(QWidget &box, QWidget *owner) : FBox(box), FOwner(owner)
    {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &FBox && event->type() == QEvent::Show && FOwner) {
            const QRect over = FOwner->window()->geometry();
            QRect placed(QPoint(), FBox.size());
            placed.moveCenter(over.center());
            if (const QScreen *screen = FOwner->screen()) {
                const QRect area = screen->availableGeometry();
                placed.moveLeft(std::max(
                    area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
                placed.moveTop(std::max(
                    area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
            }
            FBox.move(placed.topLeft());
        }
        return false;
    }

private:
    QWidget &FBox;
    QPointer<QWidget> FOwner;
};

TMessageAnswer RealMessageBox(const TMessageBoxRequest &request)
{
    // The window with the keyboard, the modal one in its run, or else the
    // page in view: a box without an owner goes wherever a window manager
    // puts new windows (its top-left corner).
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (!owner)
        owner = QApplication::activeModalWidget();
    if (!owner)
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowType() != Qt::Popup &&
                window->windowType() != Qt::ToolTip &&
                (!owner ||
                 (window->windowType() == Qt::Dialog && owner->windowType() != Qt::Dialog)))
                owner = window;
    QMessageBox box(owner);
    const TPlaceOver place(box, owner);
    box.setWindowTitle(request.Caption);
    box.setText(request.Text);
    switch (request.Icon) {
    case miError:
        box.setIcon(QMessageBox::Critical);
        break;
    case miQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case miWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case miInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // The standard buttons speak the program's language, not Qt's: the
    // program installs no Qt translations.
    struct Choice {
        QMessageBox::StandardButton Button;
        TMessageAnswer Answer;
        const char *Text;
    };
    const Choice ok{QMessageBox::Ok, idOk, "Ok"};
    const Choice cancel{QMessageBox::Cancel, idCancel, "Cancel"};
    const Choice yes{QMessageBox::Yes, idYes, "&Yes"};
    const Choice no{QMessageBox::No, idNo, "&No"};
    QList<Choice> choices;
    switch (request.Buttons) {
    case mbOkCancel:
        choices = {ok, cancel};
        break;
    case mbYesNoCancel:
        choices = {yes, no, cancel};
        break;
    case mbYesNo:
        choices = {yes, no};
        break;
    default:
        choices = {ok};
        break;
    }
    for (const Choice &choice : choices) {
        QPushButton *button = box.addButton(choice.Button);
        button->setText(Translate(QString::fromLatin1(choice.Text)));
        if (choice.Answer == request.DefaultAnswer)
            box.setDefaultButton(button);
    }
    box.exec();
    // Without a window manager the keyboard would stay nowhere once the box
    // has gone.
    if (owner && owner->isVisible() && !QApplication::activeWindow())
        owner->activateWindow();
    for (const Choice &choice : choices)
        if (box.clickedButton() == box.button(choice.Button))
            return choice.Answer;
    // Closed without a button: the answer Escape would give.
    return request.Buttons == mbYesNo ? idNo : (request.Buttons == mbOk ? idOk : idCancel);
}

// For the run of a dialog shown while a modal window of the program is up:
// the dialog stands over that window, and afterwards over what it stood
// over before. The wait window is made once and run over whatever is up.
class TOverTheModalWindow
{
public:
    explicit TOverTheModalWindow(QDialog &dialog)
    {
        QWidget *up = QApplication::activeModalWidget();
        if (!up || up == &dialog || !up->isVisible() || !up->windowHandle())
            return;
        dialog.winId();
        FWindow = dialog.windowHandle();
        if (!FWindow)
            return;
        FBefore = FWindow->transientParent();
        StandOver(dialog, up);
    }
    ~TOverTheModalWindow()
    {
        if (FWindow)
            FWindow->setTransientParent(FBefore);
    }
    TOverTheModalWindow(const TOverTheModalWindow &) = delete;
    TOverTheModalWindow &operator=(const TOverTheModalWindow &) = delete;

private:
    QPointer<QWindow> FWindow;
    QPointer<QWindow> FBefore;
};

} // namespace

void StandOver(QWidget &window, QWidget *under)
{
    if (!under || under == &window || !under->isVisible())
        return;
    QWindow *upper = window.windowHandle();
    QWindow *lower = under->windowHandle();
    if (!upper || !lower || upper->isAncestorOf(lower, QWindow::IncludeTransients))
        return;
    upper->setTransientParent(lower);
}

TMessageAnswer ShowMessageBox(const TMessageBoxRequest &request)
{
    if (MessageBoxHandler())
        return MessageBoxHandler()(request);
    return RealMessageBox(request);
}

int RunModalDialog(QDialog &dialog)
{
    if (ModalRunHandler())
        return ModalRunHandler()(dialog);
    // Over a keypad left open, say: otherwise a click on the keypad would
    // bring it up over the dialog.
    const TOverTheModalWindow over(dialog);
    if (RemoteCommandProbe() && RemoteCommandProbe()() && UserWorksInAnotherProgram())
        return RunInBackground(dialog);
    return dialog.exec();
}

QDialog *ModalDialogInBackground()
{
    LeaveTheBackground(nullptr);
    return BackgroundDialogs().empty() ? nullptr : BackgroundDialogs().back().data();
}

// Followed from the start of every application object.
Q_COREAPP_STARTUP_FUNCTION(FollowTheKeyboard)

namespace
{

// Whether the X server has the keyboard in a window that is not one of the
// program's. Qt reports a loss of the keyboard only a while after the
// server's word (it waits for a hand-over to another of the program's
// windows first), and later still on a busy machine; in between, Qt names
// the window that had it. No answer (not on X, or the keyboard nowhere in
// particular: none, the pointer's window, the screen's root as a window of
// the program's closes) leaves it to Qt.
bool KeyboardInAnotherClient()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    if (!reply || reply->focus == XCB_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem > 0 && reply->focus == screens.data->root)
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    return std::none_of(windows.begin(), windows.end(), [&](const QWindow *window) {
        return window->handle() && window->winId() == reply->focus;
    });
}

} // namespace

bool UserWorksInAnotherProgram()
{
    if (!QGuiApplication::focusWindow())
        return KeyboardInAnotherProgram;
    return KeyboardInAnotherClient();
}

void SetRemoteCommandProbe(std::function<bool()> probe)
{
    RemoteCommandProbe() = std::move(probe);
}

void SetMessageBoxHandler(TMessageBoxHandler handler)
{
    MessageBoxHandler() = std::move(handler);
}
void SetModalRunHandler(TModalRunHandler handler)
{
    ModalRunHandler() = std::move(handler);
}
