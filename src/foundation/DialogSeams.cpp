#include "DialogSeams.h"

#include "LanguageDM.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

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

TMessageAnswer RealMessageBox(const TMessageBoxRequest &request)
{
    QMessageBox box(QApplication::activeWindow());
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
    for (const Choice &choice : choices)
        if (box.clickedButton() == box.button(choice.Button))
            return choice.Answer;
    // Closed without a button: the answer Escape would give.
    return request.Buttons == mbYesNo ? idNo : (request.Buttons == mbOk ? idOk : idCancel);
}

} // namespace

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
    return dialog.exec();
}

void SetMessageBoxHandler(TMessageBoxHandler handler)
{
    MessageBoxHandler() = std::move(handler);
}
void SetModalRunHandler(TModalRunHandler handler)
{
    ModalRunHandler() = std::move(handler);
}
