#include "BaseFormUnit.h"
#include "ScreenFit.h"

#include "DialogSeams.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Panel.h"
#include "ViewPropertiesDM.h"

#include <QApplication>
#include <QChildEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <vector>

namespace
{

// The pages in order of creation; a page enters in its constructor and
// leaves in its destructor, so a lookup never finds a destroyed one.
std::vector<TBaseForm *> &Registry()
{
    static std::vector<TBaseForm *> pages;
    return pages;
}

} // namespace

// The user's presses anywhere in the program, for an open modeless page.
class TUserPressWatch : public QObject
{
public:
    explicit TUserPressWatch(TBaseForm *page) : QObject(page), FPage(page)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            if (event->spontaneous() && watched->isWidgetType())
                FPage->UserPressed(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    TBaseForm *FPage;
};

QList<TBaseForm *> OpenPages()
{
    return QList<TBaseForm *>(Registry().begin(), Registry().end());
}

QList<TBaseForm *> FindPages(const QString &className)
{
    QList<TBaseForm *> found;
    const QByteArray name = className.toLatin1();
    for (TBaseForm *page : Registry())
        if (name == page->metaObject()->className())
            found.append(page);
    return found;
}

int RefreshPages(const QString &className)
{
    // A page may open or close pages while it refreshes: work on a copy and
    // skip what has gone meanwhile.
    QList<QPointer<TBaseForm>> pages;
    for (TBaseForm *page : FindPages(className))
        pages.append(page);
    int answered = 0;
    for (const QPointer<TBaseForm> &page : pages)
        if (page)
            answered += page->WMRefresh() == 1 ? 1 : 0;
    return answered;
}

void ShowErrorBox(const QString &message)
{
    TMessageBoxRequest box;
    box.Text = message;
    box.Caption = Translate(QStringLiteral("Error"));
    box.Buttons = mbOk;
    box.Icon = miError;
    ShowMessageBox(box);
}

bool ConfirmYesNo(const QString &text)
{
    TMessageBoxRequest box;
    box.Text = text;
    box.Caption = Translate(QStringLiteral("Confirm"));
    box.Buttons = mbYesNo;
    box.Icon = miQuestion;
    box.DefaultAnswer = idYes;
    return ShowMessageBox(box) == idYes;
}

TBaseForm::TBaseForm(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    Registry().push_back(this);
    Font.Name = QStringLiteral("Tahoma");
    Font.PixelHeight = 17;
    CanvasFont = Font;
    SetColor(0x444444);
    setAttribute(Qt::WA_OpaquePaintEvent);

    EscapeButton = new TLbButton(this);
    EscapeButton->setObjectName(QStringLiteral("EscapeButton"));
    EscapeButton->SetBounds(0, 9, 0, 12);
    EscapeButton->Cancel = true;
    EscapeButton->SetTabStop(false);
    EscapeButton->OnClick = [this](void *) { EscapeButtonClick(); };

    TopPanel = new TPanel(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->SetBounds(7, 8, 300, 41);
    TopPanel->SetCaption(QStringLiteral("Caption"));
    TopPanel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int x, int y) {
        TopPanelMouseDown(x, y);
    };
    TopPanel->OnMouseMove = [this](QObject *, TShiftState, int x, int y) {
        TopPanelMouseMove(x, y);
    };
    TopPanel->OnMouseUp = [this](QObject *, TMouseButton, TShiftState, int, int) {
        TopPanelMouseUp();
    };
    resize(320, 240);
}

TBaseForm::~TBaseForm()
{
    auto &pages = Registry();
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

void TBaseForm::SetColor(TColor color)
{
    if (color == FColor && palette().color(QPalette::Window) == ToQColor(color))
        return;
    FColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
}

void TBaseForm::ArrangeControls()
{
    if (!ViewProperties)
        return;
    CanvasFont.Name = ViewProperties->GetButtonFontName();
    CanvasFont.Size = ViewProperties->GetButtonFontSize();
    CanvasFont.PixelHeight = 0;
}

void TBaseForm::UpdateValues()
{
    if (!isVisible())
        return;
    // Only while the user works in the program: a refresh while the user
    // works in another program (a remote client's command changed what the
    // page shows) must not bring the page up over that program.
    if (!UserWorksInAnotherProgram())
        raise();
    update();
}

int TBaseForm::WMRefresh()
{
    UpdateValues();
    return 1;
}

int TBaseForm::TextWidth(const QString &text) const
{
    return QFontMetrics(CanvasFont.ToQFont()).horizontalAdvance(text);
}

void TBaseForm::CloseDialog(int code)
{
    if (Busy)
        return;
    if (FShownModal)
        done(code);
    else
        Release();
}

int TBaseForm::ShowModal()
{
    FShownModal = true;
    setModal(true);
    QPointer<TBaseForm> self(this);
    const int result = RunModalDialog(*this);
    if (self) {
        FShownModal = false;
        setModal(false);
    }
    return result;
}

void TBaseForm::Release()
{
    if (FReleased)
        return;
    FReleased = true;
    hide();
    deleteLater();
}

void TBaseForm::SetAside(bool aside)
{
    setVisible(!aside);
}

void TBaseForm::setVisible(bool visible)
{
    // Without a window manager the keyboard would go nowhere when the page
    // that has it goes: it goes back to the window that had it before (the
    // page that opened a keypad, the main window), as a window manager
    // does. A page set aside for a dialog of its own (busy) leaves it to
    // that dialog.
    QPointer<QWidget> handBack;
    if (!visible && !Busy && isVisible() && QApplication::activeWindow() == this)
        handBack = FActivatedFrom;
    // A page in its modal run is hidden only to make room for a page of its
    // own (it closes through done()). Its run goes on while it is hidden and
    // it answers again once shown: QDialog would end the run on hiding,
    // returning to whatever opened the page while the page still shows.
    if (!visible && FShownModal && !FClosing && isVisible())
        QWidget::setVisible(false);
    else
        QDialog::setVisible(visible);
    if (handBack && handBack->isVisible())
        handBack->activateWindow();
}

void TBaseForm::done(int code)
{
    QPointer<TBaseForm> self(this);
    FClosing = true;
    QDialog::done(code);
    if (self)
        FClosing = false;
}

void TBaseForm::FormKeyDown(int &, TShiftState) {}

void TBaseForm::EscapeButtonClick()
{
    CloseDialog(2);
}

void TBaseForm::FormDeactivate()
{
    if (Busy || FShownModal)
        return;
    Release();
}

void TBaseForm::UserPressed(QWidget *target)
{
    // While a modal window of the program's own is up the press is its
    // business (a page that runs one is busy); so it is while one runs
    // without the keyboard for a remote client.
    if (FReleased || Busy || FShownModal || !isVisible() || QApplication::activeModalWidget() ||
        ModalDialogInBackground())
        return;
    // The page itself, or a window of its own (a popup of one of its
    // controls).
    for (const QWidget *window = target->window(); window; window = window->parentWidget())
        if (window == this)
            return;
    FormDeactivate();
}

void TBaseForm::FormPaint()
{
    StyleDialogForm(this, FDragging);
}

void TBaseForm::TopPanelMouseDown(int x, int y)
{
    FDragging = true;
    FGrabX = x;
    FGrabY = y;
    update();
}

void TBaseForm::TopPanelMouseMove(int x, int y)
{
    // The panel moves with the window, so the grab point stays where it is.
    if (FDragging)
        move(pos().x() + (x - FGrabX), pos().y() + (y - FGrabY));
}

void TBaseForm::TopPanelMouseUp()
{
    FDragging = false;
    update();
}

bool TBaseForm::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowBlocked:
        FHadKeyboard = isVisible() && QApplication::activeWindow() == this;
        break;
    case QEvent::WindowUnblocked:
        // Without a window manager no one else gives the keyboard back once
        // the modal window has gone. Asked for once: a later loss is left
        // alone. A user who turned to another program while the modal
        // window was up (one a remote client's command showed) keeps the
        // keyboard there.
        if (FHadKeyboard && isVisible() && !FReleased && !UserWorksInAnotherProgram())
            activateWindow();
        FHadKeyboard = false;
        break;
    default:
        break;
    }
    return QDialog::event(event);
}

bool TBaseForm::HandleKey(QKeyEvent *event)
{
    int key = KeyCodeOf(event);
    const TShiftState shift = ShiftStateOf(event->modifiers());
    QPointer<TBaseForm> self(this);
    FormKeyDown(key, shift);
    if (!self || key == 0)
        return true;
    if (key == vkReturn || key == vkEscape) {
        const auto buttons = findChildren<TLbButton *>();
        for (TLbButton *button : buttons) {
            QPointer<TLbButton> alive(button);
            if (button->DialogKey(key, shift))
                return true;
            if (!self)
                return true;
            if (!alive)
                continue;
        }
        return false;
    }
    if ((shift & ssAlt) && !event->text().isEmpty()) {
        const auto buttons = findChildren<TLbButton *>();
        for (TLbButton *button : buttons)
            if (button->DialogChar(event->text().at(0)))
                return true;
    }
    return false;
}

bool TBaseForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched != this) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            FPreviewed = key;
            FPreviewedTime = key->timestamp();
            if (HandleKey(key)) {
                // Consumed here, so the page never sees this event. Forget it:
                // the next key event may be built at the same address.
                FPreviewed = nullptr;
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBaseForm::keyPressEvent(QKeyEvent *event)
{
    // A key a control passed on was offered to the page already; Qt's own
    // Escape and Enter handling of dialogs is not used.
    if (event == FPreviewed && event->timestamp() == FPreviewedTime) {
        FPreviewed = nullptr;
        return;
    }
    HandleKey(event);
}

void TBaseForm::paintEvent(QPaintEvent *)
{
    FormPaint();
}

void TBaseForm::WatchKeys()
{
    const auto children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

void TBaseForm::childEvent(QChildEvent *event)
{
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QDialog::childEvent(event);
}

void TBaseForm::showEvent(QShowEvent *event)
{
    WatchKeys();
    if (!FPlaced) {
        // Centred on the owner window, or on the screen without one.
        FPlaced = true;
        QRect area;
        if (parentWidget())
            area = parentWidget()->window()->geometry();
        else if (const QScreen *screen = QGuiApplication::primaryScreen())
            area = screen->geometry();
        if (area.isValid())
            move(area.x() + (area.width() - width()) / 2,
                 area.y() + (area.height() - height()) / 2);
        // Near the screen's edge, or on a short screen, the page would
        // reach beyond it.
        FitPageToScreen(this);
    }
    if (!FShownModal && !FPressWatch)
        FPressWatch = new TUserPressWatch(this);
    QDialog::showEvent(event);
    // A window manager gives a newly shown window the keyboard; without one
    // (a bare panel) X leaves the focus where it was, so Escape would not
    // reach the page and it would never lose activation to the next page.
    // Qt does this itself only for modal windows. The window with the
    // keyboard is noted also when the page does not take it (shown for a
    // remote client while the user works in another program: none), so
    // that the page never gives it to the window of an earlier showing.
    if (QApplication::activeWindow() != this)
        FActivatedFrom = QApplication::activeWindow();
    if (!testAttribute(Qt::WA_ShowWithoutActivating) &&
        !(windowFlags() & Qt::WindowDoesNotAcceptFocus))
        activateWindow();
}
