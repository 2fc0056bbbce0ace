// Message boxes and modal runs of dialogs go through these two calls, so
// that a test can answer a question or close a dialog without a person at
// the screen. Without a handler the real message box or modal loop runs.
//
// A dialog run for a remote client's command while the user works in
// another program (UserWorksInAnotherProgram) is the client's business, not
// the user's: it shows without taking the keyboard and without bringing the
// program's windows up over the other program.

#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Button sets, icons and answers with the values of the classic message box.
enum TMessageButtons { mbOk = 0, mbOkCancel = 1, mbYesNoCancel = 3, mbYesNo = 4 };
enum TMessageIcon {
    miNone = 0,
    miError = 0x10,
    miQuestion = 0x20,
    miWarning = 0x30,
    miInformation = 0x40
};
enum TMessageAnswer {
    idOk = 1,
    idCancel = 2,
    idAbort = 3,
    idRetry = 4,
    idIgnore = 5,
    idYes = 6,
    idNo = 7
};

struct TMessageBoxRequest {
    QString Text;
    QString Caption;
    TMessageButtons Buttons = mbOk;
    TMessageIcon Icon = miNone;
    // The answer of the default button (the one Enter picks).
    TMessageAnswer DefaultAnswer = idOk;
};

using TMessageBoxHandler = std::function<TMessageAnswer(const TMessageBoxRequest &request)>;
using TModalRunHandler = std::function<int(QDialog &dialog)>;

// Shows a message box over the active window and returns the answer.
TMessageAnswer ShowMessageBox(const TMessageBoxRequest &request);

// Runs the dialog modally and returns its result. Shown while a modal
// window of the program is up (a keypad over a page), it stands over that
// window for its run (StandOver). Run for a remote client while the user
// works in another program, it shows without the keyboard; the program's
// other windows ignore the user's input until it ends, as under a modal
// window. Once the user is back in the program (a press or a
// key reaches one of its windows, or one of them other than the dialog gets
// the keyboard) it turns modal and comes up over the program's windows
// with the keyboard, as it shows for a user who never left.
int RunModalDialog(QDialog &dialog);

// Makes the window one of under's own for the window manager, which then
// keeps it above under and brings it up with under, whatever the user
// clicks, but not above other programs. Nothing changes where either has
// no window on the screen, or where under is the window's own. To be
// called before the window shows; Qt tells the window manager as it does.
void StandOver(QWidget &window, QWidget *under);

// The dialog that runs so, without the keyboard, right now; null when none
// does (also once it has turned modal). The program's windows treat it as
// the modal window it stands for.
QDialog *ModalDialogInBackground();

// Whether the user works in another program: the window system gave the
// keyboard to a window not of this program, and none of the program's has
// had it since. (Right after a window of the program's own that had the
// keyboard closes, none has it, yet the user is still here.) On X the
// server is asked while Qt still names a window of the program: it learns
// of the loss later.
bool UserWorksInAnotherProgram();

// Whether a remote client's command is being carried out now: the remote
// front ends plug in the answer; without one, nothing is remote.
void SetRemoteCommandProbe(std::function<bool()> probe);

// Replace the real message box or modal loop; an empty handler restores it.
void SetMessageBoxHandler(TMessageBoxHandler handler);
void SetModalRunHandler(TModalRunHandler handler);
