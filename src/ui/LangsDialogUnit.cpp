#include "LangsDialogUnit.h"

#include "DialogSeams.h"
#include "Exceptions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageLayout.h"
#include "Panel.h"
#include "ProgramRestart.h"
#include "ViewPropertiesDM.h"

#include <QPointer>

namespace
{

TLbButton *MakeButton(QWidget *parent, const QString &name, const QString &caption, int tag)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetCaption(caption);
    button->Tag = tag;
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetColor(0x808080);
    button->SetLightColor(0xC0C0C0);
    button->SetShadowColor(0xFFFFFF);
    button->SetWordWrap(true);
    button->SetTabStop(false);
    return button;
}

void SelectLanguageFile(int index)
{
    LangModule->SetActiveLanguage(index);
}
void SelectBuiltIn(int)
{
    LangModule->SelectBuiltInLanguage();
}

} // namespace

TLangsFrm::TLangsFrm(QWidget *owner) : TBaseForm(owner)
{
    Font.PixelHeight = 16;
    for (int i = 0; i < 7; ++i) {
        bt[i] = MakeButton(this, QStringLiteral("bt%1").arg(i + 1), QStringLiteral("..."), i);
        bt[i]->OnMouseDown = [this](QObject *sender, TMouseButton, TShiftState, int, int) {
            btMouseDown(sender);
        };
    }
    btDefault = MakeButton(this, QStringLiteral("btDefault"), QStringLiteral("Default"), 7);
    btDefault->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btDefaultMouseDown();
    };
    btOk = MakeButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"), 0);
    btOk->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) { btOkMouseDown(); };

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TLangsFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Language")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
    btDefault->SetCaption(Translate(QStringLiteral("Default")));
}

void TLangsFrm::UpdateValues()
{
    for (int i = 0; i < 7; ++i)
        bt[i]->SetCaption(LangModule ? LangModule->GetLanguageName(i) : QString());
    TBaseForm::UpdateValues();
}

void TLangsFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int h = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int width = 3 * g + 2 * TextWidth(QStringLiteral("HHHHHHHHHH"));
    resize(width, 11 * g + 10 * h);
    auto place = [width](QWidget *control, int row) {
        control->setGeometry(CellRect(row, width, 1, 1, 0).ToQRect());
    };
    place(TopPanel, 1);
    for (int i = 0; i < 7; ++i)
        place(bt[i], i + 2);
    place(btDefault, 9);
    place(btOk, 10);
}

void TLangsFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        CloseDialog(1);
    }
}

void TLangsFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TLangsFrm::btMouseDown(QObject *sender)
{
    const auto *button = qobject_cast<TLbButton *>(sender);
    if (!button || !LangModule)
        return;
    const int index = button->Tag;
    if (index >= LangModule->GetLanguageCount() || index == LangModule->ActiveLanguage)
        return;
    SwitchLanguage(SelectLanguageFile, index);
}

void TLangsFrm::btDefaultMouseDown()
{
    if (!LangModule || LangModule->IsBuiltInLanguage())
        return;
    SwitchLanguage(SelectBuiltIn, -1);
}

void TLangsFrm::SwitchLanguage(void (*select)(int), int index)
{
    // The question and a failed restart's message take the activation: the
    // page must not release itself under them.
    const bool wasBusy = Busy;
    Busy = true;
    QPointer<TLangsFrm> self(this);
    TMessageBoxRequest question;
    question.Text =
        Translate(QStringLiteral("Language will be switched after the programm restart.")) +
        QLatin1Char('\n') + Translate(QStringLiteral("Restart now?"));
    question.Caption = Translate(QStringLiteral("Warning"));
    question.Buttons = mbYesNo;
    question.Icon = miWarning;
    question.DefaultAnswer = idNo;
    if (ShowMessageBox(question) == idYes) {
        // A choice that cannot be saved would not survive the restart: the
        // user is told why, and the program stays as it is.
        QString saveError;
        try {
            select(index);
        } catch (const Exception &e) {
            saveError = e.Message();
        }
        if (!saveError.isEmpty()) {
            TMessageBoxRequest failed;
            failed.Text = saveError;
            failed.Caption = Translate(QStringLiteral("Error"));
            failed.Buttons = mbOk;
            failed.Icon = miError;
            ShowMessageBox(failed);
        } else if (!RestartProgramAndClose()) {
            TMessageBoxRequest failed;
            failed.Text = Translate(QStringLiteral("Restarting is Fail"));
            failed.Caption = Translate(QStringLiteral("Error"));
            failed.Buttons = mbOk;
            failed.Icon = miError;
            ShowMessageBox(failed);
        }
    }
    if (self)
        Busy = wasBusy;
}
