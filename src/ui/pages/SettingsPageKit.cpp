/*
 * Supplies the controls, modal runs and restart sequence that settings pages call. The modal runs
 * mark the opening page busy, show the other form and then free it, watching both through QPointer
 * because either may be destroyed while the nested event loop runs. RestartForChoice shuts down
 * the remote control socket and the instrument link before it starts a successor, and reports a
 * failure to the user.
 */
#include "SettingsPageKit.h"

#include "DialogSeams.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Panel.h"
#include "ProgramGlobals.h"
#include "ProgramRestart.h"
#include "RemoteControlServices.h"
#include "ScannerServices.h"
#include "ViewPropertiesDM.h"

#include <QPointer>
#include <cstdio>
#include <exception>

TLbButton *MakeGreyPageButton(QWidget *parent, const QString &name, std::function<void()> onDown)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetColor(0x808080);
    button->SetLightColor(0xC0C0C0);
    button->SetShadowColor(0xFFFFFF);
    button->SetWordWrap(true);
    button->SetTabStop(false);
    // The callback is moved into the handler, so the button owns it; an empty callback makes a
    // press do nothing.
    button->OnMouseDown = [onDown = std::move(onDown)](QObject *, TMouseButton, TShiftState, int,
                                                       int) {
        if (onDown)
            onDown();
    };
    return button;
}

void MakePanelPair(QWidget *parent, const QString &name, std::function<void()> onDown,
                   TPanel *&caption, TPanel *&value)
{
    // The first panel takes a copy of the callback and the second the original. Moving it in the
    // first call would leave the value panel without a handler.
    caption = MakePagePanel(parent, name, 1, onDown);
    value = MakePagePanel(parent, name + QStringLiteral("Value"), 2, std::move(onDown));
}

void HideControl(QWidget *control)
{
    control->setGeometry(0, 0, 0, 0);
}

QString Spaced(const QString &text)
{
    return QLatin1Char(' ') + text;
}

int RunSubPage(TBaseForm *page, TBaseForm *sub)
{
    QPointer<TBaseForm> self(page);
    page->Busy = true;
    // A modal page resumes its modal run once it shows again.
    page->SetAside(true);
    int result = 0;
    {
        // If the sub-page has already been deleted during its run, the guard is null and the
        // delete does nothing.
        QPointer<TBaseForm> guard(sub);
        result = sub->ShowModal();
        delete guard.data();
    }
    if (self) {
        page->Busy = false;
        page->SetAside(false);
    }
    return result;
}

void RunPageKeypad(TBaseForm *page, const QString &caption, int family, TKeypadSetter setter,
                   TKeypadGetter getter)
{
    QPointer<TBaseForm> self(page);
    // The earlier busy state is put back afterwards, so a keypad opened from a page that was
    // already busy does not clear the flag too early.
    const bool wasBusy = page->Busy;
    page->Busy = true;
    {
        QPointer<TDigitalKeyboardFrm> keypad(
            new TDigitalKeyboardFrm(MainFrm ? static_cast<QWidget *>(MainFrm) : page, caption, 0,
                                    family, std::move(setter), std::move(getter)));
        keypad->ShowModal();
        delete keypad.data();
    }
    if (self)
        page->Busy = wasBusy;
}

bool RestartForChoice(bool standby, const std::function<void()> &store)
{
    RemoteControl().CloseListeningSocket();
    if (ScannerServices) {
        // The order matters: the running work is aborted first, and standby is requested while the
        // link is still up, before Disconnect.
        ScannerServices->Abort();
        if (standby)
            ScannerServices->SetDeviceStandby(true);
        ScannerServices->Disconnect();
    }
    // The successor runs already: a choice that cannot be saved is told, and
    // the close still goes ahead (it saves the settings once more).
    const auto guardedStore = [&store] {
        // An exception from store is shown and stopped here, so it does not break off the restart
        // that calls this wrapper.
        if (!store)
            return;
        try {
            store();
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
    };
    if (RestartProgramAndClose(guardedStore))
        return true;
    // RestartProgramAndClose has reopened the socket and reconnected.
    if (standby && ScannerServices)
        ScannerServices->SetDeviceStandby(false);
    const QString text = Translate(QStringLiteral("Restarting is Fail"));
    // An invisible run has nobody to dismiss a message box, so the text goes to stderr.
    if (InvisibleMode) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    } else {
        TMessageBoxRequest box;
        box.Text = text;
        box.Caption = Translate(QStringLiteral("Error"));
        box.Buttons = mbOk;
        box.Icon = miError;
        ShowMessageBox(box);
    }
    return false;
}
