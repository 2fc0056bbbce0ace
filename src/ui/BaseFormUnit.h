// The base of every page, pick list and dialog.
//
// A borderless dialog with a caption panel that carries the title and drags
// the window, styled at every paint from the look settings. A page is built
// in three steps that its constructor calls: TranslateTexts, UpdateValues
// and ArrangeControls. It ends through CloseDialog: a modal page gets its
// result, a modeless one is released. While a page shows a modal
// sub-dialog it sets Busy, so that neither CloseDialog nor the user's
// turning to another window (which releases a modeless page) ends it
// meanwhile.
//
// A modeless page closes when the user presses (a mouse button or a key) in
// another window of the program: the main window, a soft key, another page.
// Losing the keyboard alone does not close it: a window manager moves the
// keyboard around as the program's own modal windows (the sweep wait, a
// keypad, a message box) come and go, and a user who turns to another
// program finds the page still open when coming back; the next press in
// the main window closes it then. When a modal window of the program's own
// over the page goes, the page asks for the keyboard back once, as it had
// it before, unless the user turned to another program meanwhile; it never
// takes it back after a later loss.
//
// Whoever changes what open pages show calls RefreshPages with the page
// class name (the class's own name, e.g. "TLangsFrm"); every open page of
// that class re-reads the model at once, inside the call.
//
// Keys: the page's FormKeyDown sees every key first (a page that handles
// Enter, Escape or Cancel swallows it by setting the key to 0); then Enter
// and Escape are offered to the buttons (Default, Cancel). The hidden
// EscapeButton is a Cancel button, so Escape closes a page with result 2
// unless the page took the key itself.

#pragma once

#include "Canvas.h"
#include "ControlEvents.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class TPanel;
class TLbButton;

class TBaseForm : public QDialog
{
    Q_OBJECT
public:
    // A page owned by owner (normally the main window), centred on it.
    explicit TBaseForm(QWidget *owner);
    ~TBaseForm() override;

    // Sets the canvas font to the button font of the look settings; pages
    // call this first, then size and place their controls.
    virtual void ArrangeControls();
    // Repaints a visible page, and brings it to the front while the user
    // works in the program (UserWorksInAnotherProgram); pages read the model
    // here and call this last.
    virtual void UpdateValues();
    // Sets every caption from its English text through Translate.
    virtual void TranslateTexts() = 0;

    // The refresh of the page: UpdateValues, answered with 1.
    int WMRefresh();
    // 1 OK, 2 Cancel, 3 Abort. Nothing while Busy; a modal page ends its
    // modal run with the code, a modeless page is released.
    void CloseDialog(int code);
    // Runs the page modally (through the modal-run seam) and returns the
    // code it was closed with.
    int ShowModal();
    // Destroys the page after the event being handled.
    void Release();
    // Hides the page while a dialog of its own runs over it, and shows it
    // again. A page in its modal run stays in it while hidden, whoever hides
    // it; only CloseDialog (done) ends the run.
    void SetAside(bool aside);
    void setVisible(bool visible) override;
    void done(int code) override;

    bool IsShownModal() const { return FShownModal; }
    bool IsDragging() const { return FDragging; }
    bool IsReleased() const { return FReleased; }
    // The text width in the canvas font (the button font after
    // ArrangeControls).
    int TextWidth(const QString &text) const;

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    void SetBounds(int left, int top, int width, int height)
    {
        setGeometry(left, top, width, height);
    }

    TPanel *TopPanel;
    TLbButton *EscapeButton;
    TFont Font;
    TFont CanvasFont;
    bool Busy = false;
    int Tag = 0;

protected:
    // The page's key handler; sees every key before the controls.
    virtual void FormKeyDown(int &key, TShiftState shift);
    virtual void EscapeButtonClick();
    // The user turned to another window of the program: releases a
    // modeless page that is not busy.
    virtual void FormDeactivate();
    virtual void FormPaint();

    void TopPanelMouseDown(int x, int y);
    void TopPanelMouseMove(int x, int y);
    void TopPanelMouseUp();

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    bool HandleKey(QKeyEvent *event);
    void WatchKeys();
    // A press of the user's on target, anywhere in the program.
    void UserPressed(QWidget *target);
    friend class TUserPressWatch;

    int FGrabX = 0;
    int FGrabY = 0;
    bool FDragging = false;
    bool FShownModal = false;
    bool FReleased = false;
    bool FPlaced = false;
    // Set while done() hides the page: that hiding ends the modal run.
    bool FClosing = false;
    TColor FColor = 0x444444;
    // The key event the page saw before one of its controls: when the
    // control passes it on, the page does not take it a second time.
    const QKeyEvent *FPreviewed = nullptr;
    quint64 FPreviewedTime = 0;
    // The window that had the keyboard when the page showed: it gets it
    // back when the page goes.
    QPointer<QWidget> FActivatedFrom;
    // The page had the keyboard when a modal window of the program's own
    // came over it.
    bool FHadKeyboard = false;
    QObject *FPressWatch = nullptr;
};

// Every page that exists now, oldest first.
QList<TBaseForm *> OpenPages();
// The open pages of one class, by its class name.
QList<TBaseForm *> FindPages(const QString &className);
// Tells every open page of the class to re-read the model; returns how many
// pages answered.
int RefreshPages(const QString &className);

// The report of an error raised while handling the user's input: a box
// with the caption "Error" and the message (through the message-box seam).
void ShowErrorBox(const QString &message);
// A Yes/No question captioned "Confirm" (translated), Yes the default;
// true when answered Yes.
bool ConfirmYesNo(const QString &text);
