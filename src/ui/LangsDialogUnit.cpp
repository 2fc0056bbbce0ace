/*
 * Lays out one column of language buttons and turns a press into a saved choice followed by a
 * program restart. The constructor makes every button once; UpdateValues then names and shows
 * those that have a language, and ArrangeControls sizes the page for them, both relying on
 * FileLanguageCount. Each language handler drops a press on the language already in use and
 * otherwise hands a select function to SwitchLanguage, which asks, saves and restarts in that
 * order. Without LangModule the page still opens, but the language buttons do nothing.
 */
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
#include <algorithm>

namespace
{

// The parent owns the button and deletes it. The tag is the language index for the file buttons,
// and btMouseDown reads it back from the sender.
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

// The three select functions share one signature so that SwitchLanguage can call whichever it is
// given; the two for the fixed languages ignore the index.
void SelectLanguageFile(int index)
{
    LangModule->SetActiveLanguage(index);
}
void SelectBuiltIn(int)
{
    LangModule->SelectBuiltInLanguage();
}
void SelectEnglish(int)
{
    LangModule->SelectEnglishLanguage();
}

// Each language is offered by its own name, whatever language the page
// speaks, so that a user who cannot read the current one still finds theirs.
const char *const EnglishName = "English";
const char *const RussianName = "Русский";

} // namespace

TLangsFrm::TLangsFrm(QWidget *owner) : TBaseForm(owner)
{
    Font.PixelHeight = 16;
    // All seven buttons are made whatever the number of languages, so that the count can change
    // later without creating or deleting controls. The tags 0 to 6 are indexes into LangModule's
    // list.
    for (int i = 0; i < 7; ++i) {
        bt[i] = MakeButton(this, QStringLiteral("bt%1").arg(i + 1), QStringLiteral("..."), i);
        bt[i]->OnMouseDown = [this](QObject *sender, TMouseButton, TShiftState, int, int) {
            btMouseDown(sender);
        };
    }
    btEnglish = MakeButton(this, QStringLiteral("btEnglish"), QString::fromUtf8(EnglishName), 8);
    btEnglish->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btEnglishMouseDown();
    };
    btDefault = MakeButton(this, QStringLiteral("btDefault"), QString::fromUtf8(RussianName), 7);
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
}

int TLangsFrm::FileLanguageCount() const
{
    // The upper bound is the size of bt: with nine language files the first seven get a button,
    // and without LangModule none does.
    return LangModule ? std::clamp(LangModule->GetLanguageCount(), 0, 7) : 0;
}

void TLangsFrm::UpdateValues()
{
    const int count = FileLanguageCount();
    for (int i = 0; i < 7; ++i) {
        // The name is fetched for the hidden buttons too, so GetLanguageName has to accept an
        // index past the last language.
        bt[i]->SetCaption(LangModule ? LangModule->GetLanguageName(i) : QString());
        bt[i]->setVisible(i < count);
    }
    TBaseForm::UpdateValues();
}

void TLangsFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int h = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int width = 3 * g + 2 * TextWidth(QStringLiteral("HHHHHHHHHH"));
    // One row each: the caption, the language files, English, Russian, Ok.
    const int count = FileLanguageCount();
    // The four extra rows are the caption, English, Russian and Ok. With three files, a gap of 6
    // and a height of 30 there are 7 rows, and the page is 8 * 6 + 7 * 30 = 258 high.
    const int rows = count + 4;
    resize(width, (rows + 1) * g + rows * h);
    auto place = [width](QWidget *control, int row) {
        control->setGeometry(CellRect(row, width, 1, 1, 0).ToQRect());
    };
    place(TopPanel, 1);
    for (int i = 0; i < count; ++i)
        place(bt[i], i + 2);
    place(btEnglish, count + 2);
    place(btDefault, count + 3);
    place(btOk, count + 4);
}

void TLangsFrm::FormKeyDown(int &key, TShiftState)
{
    // Enter and Escape end the page alike, since a language choice acts at once and leaves nothing
    // to confirm or undo.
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
    // The count is checked again at the press, as the list may have changed since the buttons were
    // filled. The active language is ignored, so that no needless restart is offered.
    if (index >= LangModule->GetLanguageCount() || index == LangModule->ActiveLanguage)
        return;
    SwitchLanguage(SelectLanguageFile, index);
}

void TLangsFrm::btDefaultMouseDown()
{
    if (!LangModule || LangModule->IsBuiltInLanguage())
        return;
    // The -1 only fills the parameter; SelectBuiltIn does not use it.
    SwitchLanguage(SelectBuiltIn, -1);
}

void TLangsFrm::btEnglishMouseDown()
{
    if (!LangModule || LangModule->IsEnglishLanguage())
        return;
    SwitchLanguage(SelectEnglish, LanguageEnglish);
}

void TLangsFrm::SwitchLanguage(void (*select)(int), int index)
{
    // The question and a failed restart's message take the activation: the
    // page must not release itself under them.
    const bool wasBusy = Busy;
    Busy = true;
    // The message boxes and the restart may let the page be destroyed before they return. The
    // guard keeps the last lines from writing Busy into a deleted object.
    QPointer<TLangsFrm> self(this);
    TMessageBoxRequest question;
    question.Text =
        TranslateMisspelt(QStringLiteral("Language will be switched after the programm restart."),
                          QStringLiteral("Language will be switched after the program restart.")) +
        QLatin1Char('\n') + Translate(QStringLiteral("Restart now?"));
    question.Caption = Translate(QStringLiteral("Warning"));
    question.Buttons = mbYesNo;
    question.Icon = miWarning;
    question.DefaultAnswer = idNo;
    if (ShowMessageBox(question) == idYes) {
        // A choice that cannot be saved would not survive the restart: the
        // user is told why, and the program stays as it is.
        QString saveError;
        // Success is recognised by saveError staying empty, so an exception thrown by select needs
        // a message text. The box is shown after the catch block, and a failed save never reaches
        // the restart.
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
            // The choice has already been saved here and is not taken back when the restart fails.
            TMessageBoxRequest failed;
            failed.Text = Translate(QStringLiteral("Restarting is Fail"));
            failed.Caption = Translate(QStringLiteral("Error"));
            failed.Buttons = mbOk;
            failed.Icon = miError;
            ShowMessageBox(failed);
        }
    }
    // The former value is restored instead of false, so that a page that was already busy stays
    // so.
    if (self)
        Busy = wasBusy;
}
