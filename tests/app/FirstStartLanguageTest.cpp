// The whole program started for the first time (no stored language) under
// an English and under a Russian locale: the language it speaks, and that
// the window's title, the calibration kits and the units made at start-up
// speak it too. In Russian the program's own questions answer with Russian
// buttons.

#include "ProgramFixture.h"

#include "BaseFormUnit.h"
#include "CalKitsDM.h"
#include "FastIni.h"
#include "GuiScript.h"
#include "LanguageDM.h"
#include "LocaleEnvironment.h"
#include "MessageBoxWatch.h"
#include "RightPanelFrame.h"
#include "UnitsDM.h"

#include <QRegularExpression>
#include <memory>

namespace
{

struct TFirstStartCase {
    const char *Locale;
    bool English;
    const char *Title;     // the window's title up to the version
    const char *Kits[2];   // the two undefined kits
    const char *Slots[4];  // the standards of the first kit, slot by slot
    const char *MegaHertz; // a unit made before the main window
    const char *Picture;
};

const TFirstStartCase FirstStartCases[] = {
    {"en_US.UTF-8",
     true,
     " BRISKO  TD70 Vector Reflectometer  47-18000 MHz  v",
     {"Not def 50 Ohm", "Not def 75 Ohm"},
     {"Short", "Open", "Load", "Thru"},
     "MHz",
     "MainWindowFirstStartEnglish.png"},
    {"ru_RU.UTF-8",
     false,
     " БРИСКО  TD70 Векторный рефлектометр  47-18000 МГц  v",
     {"Не задан 50 Ом", "Не задан 75 Ом"},
     {"КЗ", "ХХ", "Нагрузка", "Перемычка"},
     "МГц",
     "MainWindowFirstStartRussian.png"},
};

bool HasCyrillic(const QString &text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

class FirstStartLanguage : public TProgramTest, public testing::WithParamInterface<TFirstStartCase>
{
protected:
    bool FirstStart() const override { return true; }
    void SetUp() override
    {
        FLocale = std::make_unique<TLocaleEnvironment>(GetParam().Locale);
        TProgramTest::SetUp();
    }
    void TearDown() override
    {
        TProgramTest::TearDown();
        FLocale.reset();
    }

private:
    std::unique_ptr<TLocaleEnvironment> FLocale;
};

} // namespace

TEST_P(FirstStartLanguage, SpeaksTheLocalesLanguageFromTheStart)
{
    const TFirstStartCase &c = GetParam();
    ASSERT_NE(LangModule, nullptr);
    EXPECT_EQ(LangModule->IsEnglishLanguage(), c.English);
    EXPECT_EQ(LangModule->IsBuiltInLanguage(), !c.English);

    const QString title = Form->windowTitle();
    EXPECT_TRUE(title.startsWith(QString::fromUtf8(c.Title))) << title.toStdString();
    EXPECT_TRUE(title.endsWith(Translate(QStringLiteral("(Demo Mode)")))) << title.toStdString();

    QStringList made = {title, Units->FrequencyUnits[1].Name};
    EXPECT_EQ(Units->FrequencyUnits[1].Name, QString::fromUtf8(c.MegaHertz));
    TCalKits *kits = CalKitsModule->Kits;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(kits->Kit(k)->Name, QString::fromUtf8(c.Kits[k])) << k;
        made << kits->Kit(k)->Name;
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(kits->Kit(k)->Std(slot)->Name, QString::fromUtf8(c.Slots[slot])) << slot;
            made << kits->Kit(k)->Std(slot)->Name;
        }
    }
    if (c.English) {
        for (const QString &text : made)
            EXPECT_FALSE(HasCyrillic(text)) << text.toStdString();
    }
    // The window's own texts, in a picture (its title is not part of it).
    Form->resize(1280, 720);
    ASSERT_TRUE(WaitForSweeps());
    QCoreApplication::processEvents();
    const QString picture = QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(c.Picture);
    EXPECT_TRUE(Form->grab().save(picture)) << c.Picture;

    // The choice is kept for the next start, whatever the locale says then.
    Program.reset();
    TFastIni stored(Home + QStringLiteral("Lang/Lang.ini"));
    EXPECT_EQ(stored.ReadInteger(QStringLiteral("Language"), QStringLiteral("Active"), 0),
              c.English ? LanguageEnglish : LanguageBuiltIn);
}

INSTANTIATE_TEST_SUITE_P(Locales, FirstStartLanguage, testing::ValuesIn(FirstStartCases));

// The restart question of the language page, reached from the System soft
// key as the user does and answered No, which keeps the program and its
// language.
namespace
{

struct TRestartQuestion {
    int Shown = 0;
    QString Text;
    QStringList Buttons;
};

TRestartQuestion AskRestart(TMainFrm *form, const char *languageButton, const QString &no,
                            const QString &picture)
{
    TRestartQuestion asked;
    TMessageBoxWatch watch([&](QMessageBox &box) {
        asked.Text = box.text();
        asked.Buttons = TMessageBoxWatch::ButtonTexts(box);
        const QImage image = TMessageBoxWatch::Composite(
            *form, {TGuiScript::Shown(QStringLiteral("TLangsFrm")), &box});
        EXPECT_TRUE(image.save(QStringLiteral(VORM_PICTURE_DIR "/") + picture));
        QAbstractButton *button = TMessageBoxWatch::Button(box, no);
        (button ? button : box.buttons().back())->click();
    });
    TGuiScript script;
    script.Add(
        QStringLiteral("main window ready"), [form] { return form->IsReady(); },
        [form] {
            form->RightPanel()->SetHoverIndex(5);
            form->RightPanelClick();
        });
    const std::pair<const char *, const char *> hops[] = {{"TSystemFrm", "btMiscSettings"},
                                                          {"TMiscSettingsFrm", "btLanguage"},
                                                          {"TLangsFrm", languageButton}};
    for (const auto &hop : hops) {
        const QString page = QLatin1String(hop.first), opener = QLatin1String(hop.second);
        script.Add(
            page + QStringLiteral(" shows its ") + opener,
            [page, opener] { return TGuiScript::Control(page, opener); },
            [page, opener] { TGuiScript::Press(TGuiScript::Control(page, opener)); });
    }
    script.Add(QStringLiteral("the restart question answered"),
               [&watch] { return watch.Shown > 0; });
    const char *closed = "";
    for (const char *page : {"TLangsFrm", "TMiscSettingsFrm", "TSystemFrm"}) {
        script.Add(
            QLatin1String(page) + QStringLiteral(" closed by Escape"),
            [page, closed] {
                return TGuiScript::Shown(QLatin1String(page)) &&
                       !TGuiScript::Shown(QLatin1String(closed));
            },
            [page] { TGuiScript::Key(TGuiScript::Shown(QLatin1String(page)), Qt::Key_Escape); });
        closed = page;
    }
    script.Add(QStringLiteral("every page closed"),
               [] { return !TGuiScript::Shown(QStringLiteral("TSystemFrm")); });
    EXPECT_TRUE(script.Run()) << script.Failed().toStdString();
    asked.Shown = watch.Shown;
    return asked;
}

} // namespace

// In the built-in Russian its buttons read Russian.
using RussianQuestions = TProgramTest;

TEST_F(RussianQuestions, RestartQuestionHasRussianButtons)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_TRUE(LangModule->IsBuiltInLanguage());
    const TRestartQuestion asked = AskRestart(Form, "btEnglish", QString::fromUtf8("Нет"),
                                              QStringLiteral("RestartQuestionRussian.png"));
    EXPECT_EQ(asked.Shown, 1);
    EXPECT_EQ(asked.Text.toStdString(),
              "Язык будет изменён после перезапуска программы.\nПерезапустить сейчас?");
    EXPECT_EQ(asked.Buttons.join(QLatin1Char(',')).toStdString(), "Да,Нет");
    EXPECT_TRUE(LangModule->IsBuiltInLanguage());
    EXPECT_FALSE(ProgramClosing);
}

// In English the question reads as English is spelt, while the translations
// stay filed under the wording they always had.
class EnglishQuestions : public TProgramTest
{
protected:
    std::vector<std::pair<QString, QByteArray>> HomeFiles() const override
    {
        return {{QStringLiteral("Lang/Lang.ini"), "[Language]\r\nActive=-2\r\n"}};
    }
};

TEST_F(EnglishQuestions, RestartQuestionIsSpeltRight)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_TRUE(LangModule->IsEnglishLanguage());
    const TRestartQuestion asked = AskRestart(Form, "btDefault", QStringLiteral("No"),
                                              QStringLiteral("RestartQuestionEnglish.png"));
    EXPECT_EQ(asked.Shown, 1);
    EXPECT_EQ(asked.Text.toStdString(),
              "Language will be switched after the program restart.\nRestart now?");
    EXPECT_EQ(asked.Buttons.join(QLatin1Char(',')).toStdString(), "Yes,No");
    EXPECT_TRUE(LangModule->IsEnglishLanguage());
    EXPECT_FALSE(ProgramClosing);
}
