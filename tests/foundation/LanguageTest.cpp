/*
 * Exercises the translation module: its built-in Russian table, language files found in the "Lang"
 * folder, the choice of language at the first start, and how that choice is kept in "Lang.ini".
 * The stored "Active" value is an index into the sorted list of files, -1 for the built-in table
 * or -2 for English. Loading the list applies the stored choice or, without the file, goes by the
 * locale. Several tests close a module's scope before they look at "Lang.ini", because a choice
 * not saved at once is written when the module is destroyed.
 */
#include "FastIni.h"
#include "LanguageDM.h"
#include "LocaleEnvironment.h"
#include "ProgramVersion.h"
#include "UnitsDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The literals hold Cyrillic text as UTF-8, which a Latin-1 conversion would turn into wrong
// characters.
QString U(const char *utf8) { return QString::fromUtf8(utf8); }

// Gives each test an empty data folder and a Russian locale, so a module that loads its list
// without a "Lang.ini" starts with the built-in table. A test that needs another locale declares
// its own TLocaleEnvironment, which takes over from the member.
class LanguageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FSavedXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", FSavedXdg); }

    QString LangFolder() const { return Data.path() + QStringLiteral("/VORM/Lang"); }
    QString LangIni() const { return LangFolder() + QStringLiteral("/Lang.ini"); }
    // The "Active" value of "Lang.ini"; "none" without the file or the key.
    QString SavedActive() const
    {
        if (!QFile::exists(LangIni()))
            return QStringLiteral("none");
        // Read as a string, so that a missing key shows up as "none" and cannot be mistaken for a
        // stored number such as -1.
        TFastIni ini(LangIni());
        return ini.ReadString(QStringLiteral("Language"), QStringLiteral("Active"),
                              QStringLiteral("none"));
    }

    // Replaces a file of the same name, which lets a loop rewrite "Lang.ini" for each case. The
    // assertion inside returns from this helper only; the calling test carries on after a failure.
    void WriteLanguageFile(const QString &name, const QByteArray &content) const
    {
        QDir().mkpath(LangFolder());
        QFile f(LangFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir Data;
    // A first start speaks the locale's language: these tests start in
    // Russian unless they say otherwise.
    TLocaleEnvironment Locale{"ru_RU.UTF-8"};

private:
    QByteArray FSavedXdg;
};

} // namespace

TEST_F(LanguageTest, BuiltInTableHasItsRowsAndAnswersTheFirstOfDuplicates)
{
    TLangModule lang;
    EXPECT_EQ(lang.Keys.size(), 811);
    // 811 rows hold 791 different keys, so 20 rows repeat an earlier key. The table must keep the
    // repeats, since the rows below are checked by their position.
    EXPECT_EQ(QSet<QString>(lang.Keys.begin(), lang.Keys.end()).size(), 791);
    struct Row
    {
        int line;
        const char *key;
        const char *translation;
    };
    // Lines count from 1 and the lists from 0, hence the "- 1" below. "Confirm" stands at 648 and
    // 699 with different translations, and Translate must answer with the one from 648.
    const Row rows[] = {
        {1, "Default", "По умолчанию"},   {2, "Language", "Язык"},
        {49, "Cancel", "Отмена"},         {646, "Error", "Ошибка"},
        {647, "Warning", "Предупреждение"}, {648, "Confirm", "Подтвердите"},
        {699, "Confirm", "Подтверждение"}, {771, "Restart now?", "Перезапустить сейчас?"},
        {811, "Operating Manual", "Руководство пользователя"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(lang.Keys[r.line - 1], U(r.key)) << r.line;
        EXPECT_EQ(lang.BuiltInTranslations[r.line - 1], U(r.translation)) << r.line;
    }
    EXPECT_EQ(lang.Translate(QStringLiteral("Confirm")), U("Подтвердите"));
    EXPECT_EQ(lang.Translate(QStringLiteral("Default")), U("По умолчанию"));
    EXPECT_EQ(lang.Translate(QStringLiteral("default")), QStringLiteral("default"));
    // A text without an entry comes back unchanged, so a caller can show the result without
    // checking whether it was found.
    EXPECT_EQ(lang.Translate(QStringLiteral("No such text")), QStringLiteral("No such text"));
    // The key spelled with a Cyrillic letter is not the Latin one.
    EXPECT_NE(lang.Translate(U("Des\u0441ription")), U("Des\u0441ription"));
    EXPECT_TRUE(lang.IsBuiltInLanguage());
    // Words keeps ready translations under the cw constants; they must agree with what Translate
    // gives for the same text.
    EXPECT_EQ(lang.Words[cwON], lang.Translate(QStringLiteral("ON")));
    EXPECT_EQ(lang.Words[cwVF], QStringLiteral("VF")); // not in the table
    EXPECT_EQ(lang.Space, QStringLiteral(" "));
}

TEST(LanguageEntry, LinesAreTakenApartByPosition)
{
    struct Case
    {
        const char *line;
        bool ok;
        const char *key;
        const char *translation;
    };
    // The line is split at the first '=', then each side loses its first and last character,
    // whatever they are. In the second case the right side "x="y"" keeps its inner quotes and
    // gives x="y". In the third, the trailing blank is the character dropped, so the quote after V
    // stays. An empty side gives an empty text, and only a line without '=' is refused.
    const Case cases[] = {
        {"\"AB\"=\"CD\"", true, "AB", "CD"},
        {"\"A B \"=\"x=\"y\"\"", true, "A B ", "x=\"y\""},
        {"\"K\"=\"V\" ", true, "K", "V\""}, // a trailing blank keeps the quote
        {"\"\"=\"V\"", true, "", "V"},
        {"=\"V\"", true, "", "V"},
        {"\"K\"=\"\"", true, "K", ""},
        {"\"K\"=", true, "K", ""},
        {"no entry", false, "", ""},
    };
    for (const Case &c : cases) {
        QString key, translation;
        EXPECT_EQ(TLangModule::SplitEntry(U(c.line), key, translation), c.ok) << c.line;
        // The two outputs are compared only for accepted lines; nothing is required of them after
        // a refusal.
        if (c.ok) {
            EXPECT_EQ(key, U(c.key)) << c.line;
            EXPECT_EQ(translation, U(c.translation)) << c.line;
        }
    }
}

TEST_F(LanguageTest, LanguageFilesAreListedLoadedAndRemembered)
{
    WriteLanguageFile(QStringLiteral("B.txt"),
                      "[Language]\r\nName=Deutsch\r\n\"Default\"=\"Standard\"\r\n\"Scale\"=\"Skala\"\r\n"
                      "\"Cancel\"=\"\"\r\n\"Unknown\"=\"x\"\r\n");
    WriteLanguageFile(QStringLiteral("a.TXT"), "[Language]\r\nName=Espanol\r\n");
    WriteLanguageFile(QStringLiteral("short.txt"), "[Language]\r\nName=X\r\n");
    WriteLanguageFile(QStringLiteral("LANG_TEMPLATE.TXT"), "[Language]\r\nName=Template\r\n");
    WriteLanguageFile(QStringLiteral("notes.md"), "[Language]\r\nName=Notes\r\n");

    {
        TLangModule lang;
        lang.LoadLanguageList();
        // Of the five files two are offered: the template, the file not ending in ".txt" and the
        // one whose Name is a single letter are left out. The extension is matched without regard
        // to case.
        ASSERT_EQ(lang.GetLanguageCount(), 2);
        // Sorting ignores case, so "a.TXT" precedes "B.txt" although a capital B has the lower
        // character code. These positions matter because the saved choice is an index.
        EXPECT_EQ(lang.GetLanguageName(0), QStringLiteral("Espanol"));
        EXPECT_EQ(lang.GetLanguageName(1), QStringLiteral("Deutsch"));
        // An index past the end gives an empty name instead of failing.
        EXPECT_EQ(lang.GetLanguageName(2), QString());
        EXPECT_TRUE(lang.IsBuiltInLanguage());

        lang.SetActiveLanguage(1);
        EXPECT_EQ(lang.Translate(QStringLiteral("Default")), QStringLiteral("Standard"));
        // The file has an empty translation for this key, so the key itself is the answer, not the
        // Russian text of the built-in table.
        EXPECT_EQ(lang.Translate(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
        // Every line of a duplicated key takes the file's translation.
        for (qsizetype i = 0; i < lang.Keys.size(); ++i) {
            if (lang.Keys[i] == QStringLiteral("Scale")) {
                EXPECT_EQ(lang.FileTranslations[i], QStringLiteral("Skala"));
            }
        }
        // Switching the language must also refill Words, or texts taken from there would stay in
        // the previous language.
        EXPECT_EQ(lang.Words[cwScale], QStringLiteral("Skala"));
        // Read while the module still exists: choosing a language file is saved at once, not at
        // exit.
        TFastIni saved(LangFolder() + QStringLiteral("/Lang.ini"));
        EXPECT_EQ(saved.ReadInteger(QStringLiteral("Language"), QStringLiteral("Active"), -1), 1);
    }
    {
        // The next start picks the saved choice up.
        TLangModule lang;
        lang.LoadLanguageList();
        EXPECT_EQ(lang.ActiveLanguage, 1);
        EXPECT_EQ(lang.Translate(QStringLiteral("Default")), QStringLiteral("Standard"));
        // A text added after the table has Russian only.
        const QString added =
            QStringLiteral("Sweep recording stopped: the record file cannot be written.");
        // With a language file active, a text known only in Russian comes back as its key; the
        // Russian wording appears once the built-in table is selected.
        EXPECT_EQ(lang.Translate(added), added);
        lang.SelectBuiltInLanguage();
        EXPECT_EQ(lang.Translate(QStringLiteral("Default")), U("По умолчанию"));
        EXPECT_EQ(lang.Translate(added),
                  U("Запись развёрток остановлена: не удаётся записать файл записи."));
        // Texts added later are kept apart from the table, so its row count and line positions do
        // not move.
        EXPECT_EQ(lang.Keys.size(), 811);
    }
    // Going back to the built-in table is saved at exit, as a choice of its
    // own, so that the next start does not go by the locale.
    EXPECT_EQ(SavedActive(), QStringLiteral("-1"));
}

TEST_F(LanguageTest, NoLanguageFolderOffersNoFilesAndTheChoiceIsStoredAtExit)
{
    {
        // A module that never loaded the list knows no choice to store.
        TLangModule lang;
    }
    // Destroying a module that never loaded the list must not create the folder or a "Lang.ini",
    // which the next start would take for a choice.
    EXPECT_FALSE(QDir(LangFolder()).exists());
    {
        TLangModule lang;
        lang.LoadLanguageList();
        EXPECT_EQ(lang.GetLanguageCount(), 0);
        lang.SetActiveLanguage(0); // no such language: nothing happens
        EXPECT_TRUE(lang.IsBuiltInLanguage());
        EXPECT_FALSE(QDir(LangFolder()).exists());
    }
    // Here the list was loaded, so the module's end stores -1 and creates the missing folder for
    // it.
    EXPECT_EQ(SavedActive(), QStringLiteral("-1"));
}

TEST(LanguageLocale, TheMessagesLocaleFollowsThePosixOrder)
{
    struct Case {
        const char *lcAll, *lcMessages, *lang;
        const char *name;
        bool russian;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG; nullptr leaves a variable unset. The first
    // non-empty one decides even when it names no language, so "C" in LC_ALL beats two Russian
    // values below it. The language code must be exactly "ru": "ru_UA" passes, "rue_UA" does not.
    const Case cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", "ru_RU.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", "en_US.UTF-8", false},
        {nullptr, "ru_UA.KOI8-U", "en_US.UTF-8", "ru_UA.KOI8-U", true},
        {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", "C", false},
        {"ru", "de_DE", "C", "ru", true},
        {"", "", "ru_RU@euro", "ru_RU@euro", true}, // empty counts as unset
        {nullptr, "POSIX", "ru_RU", "POSIX", false},
        {nullptr, nullptr, "rue_UA", "rue_UA", false}, // Rusyn is not Russian
        {nullptr, nullptr, "be_BY.UTF-8", "be_BY.UTF-8", false},
        {nullptr, nullptr, nullptr, "", false},
    };
    for (const Case &c : cases) {
        TLocaleEnvironment locale(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(MessagesLocaleName(), QString::fromLatin1(c.name)) << c.name;
        EXPECT_EQ(IsRussianLocale(MessagesLocaleName()), c.russian) << c.name;
    }
}

TEST_F(LanguageTest, AFirstStartSpeaksTheLocalesLanguageAndKeepsIt)
{
    struct Case {
        const char *firstLocale;
        const char *laterLocale;
        bool english;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "ru_RU.UTF-8", true},
        {"C.UTF-8", "ru_RU.UTF-8", true},
        {"ru_RU.UTF-8", "en_GB.UTF-8", false},
    };
    for (const Case &c : cases) {
        // Removes the "Lang.ini" of the previous round; with it in place the module would follow
        // the stored choice and ignore firstLocale.
        QDir(LangFolder()).removeRecursively();
        {
            TLocaleEnvironment locale(c.firstLocale);
            TLangModule lang;
            lang.LoadLanguageList();
            // English is a state of its own, neither the built-in table nor a language file, so
            // the two queries give opposite answers here.
            EXPECT_EQ(lang.IsEnglishLanguage(), c.english) << c.firstLocale;
            EXPECT_EQ(lang.IsBuiltInLanguage(), !c.english) << c.firstLocale;
            EXPECT_EQ(lang.Translate(QStringLiteral("Default")),
                      c.english ? QStringLiteral("Default") : U("По умолчанию"));
            EXPECT_EQ(lang.Words[cwMHz], c.english ? QStringLiteral("MHz") : U("МГц"));
        }
        // Checked after the inner scope, when the module is gone and the choice made by locale has
        // been stored: -2 for English, -1 for Russian.
        EXPECT_EQ(SavedActive(), c.english ? QStringLiteral("-2") : QStringLiteral("-1"));
        // The stored choice outweighs a locale that has changed since.
        TLocaleEnvironment locale(c.laterLocale);
        TLangModule lang;
        lang.LoadLanguageList();
        EXPECT_EQ(lang.IsEnglishLanguage(), c.english) << c.laterLocale;
    }
}

TEST_F(LanguageTest, StoredChoicesOfEarlierRunsKeepTheirMeaning)
{
    // Under an English locale, where a first start would choose English.
    TLocaleEnvironment locale("en_US.UTF-8");
    // The one language file gets index 0, so a stored 0 means Deutsch and a stored 7 points past
    // the list.
    WriteLanguageFile(QStringLiteral("de.txt"),
                      "[Language]\r\nName=Deutsch\r\n\"Default\"=\"Standard\"\r\n");
    struct Case {
        const char *langIni;
        const char *defaultText;
    };
    // The mere presence of "Lang.ini" rules out the locale: an empty file, a missing key, a value
    // that is no number and an index past the list all lead to Russian. English comes only from an
    // explicit -2.
    const Case cases[] = {
        {"[Language]\r\nActive=-1\r\n", "По умолчанию"},
        {"", "По умолчанию"}, // an empty file is a choice all the same
        {"[Language]\r\n", "По умолчанию"},
        {"[Language]\r\nActive=abc\r\n", "По умолчанию"},
        {"[Language]\r\nActive=7\r\n", "По умолчанию"}, // its file has gone
        {"[Language]\r\nActive=0\r\n", "Standard"},
        {"[Language]\r\nActive=-2\r\n", "Default"},
    };
    for (const Case &c : cases) {
        // Must precede the module's LoadLanguageList, which reads the file. Writing it anew in
        // each round also discards whatever the previous module stored.
        WriteLanguageFile(QStringLiteral("Lang.ini"), c.langIni);
        TLangModule lang;
        lang.LoadLanguageList();
        EXPECT_EQ(lang.Translate(QStringLiteral("Default")), U(c.defaultText)) << c.langIni;
    }
}

TEST_F(LanguageTest, EnglishAnswersEveryTextWithItselfAndIsSavedAtOnce)
{
    TLangModule lang;
    lang.LoadLanguageList(); // Russian, by the locale
    lang.SelectEnglishLanguage();
    // The module is still alive, so this value was written by the selection itself and not at
    // exit.
    EXPECT_EQ(SavedActive(), QStringLiteral("-2"));
    const QString added =
        QStringLiteral("Sweep recording stopped: the record file cannot be written.");
    for (const QString &text : {QStringLiteral("Confirm"), QStringLiteral("Scale"), added,
                                QStringLiteral("BRISKO"), QStringLiteral("No such text")})
        EXPECT_EQ(lang.Translate(text), text);
    // Looks through the whole Words list for letters of the Cyrillic block, which would show an
    // entry left over from the Russian start.
    for (int i = 0; i < cwCount; ++i)
        EXPECT_FALSE(
            lang.Words[i].contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]"))))
            << lang.Words[i].toStdString();
    EXPECT_EQ(lang.Words[cwDataMemory], QStringLiteral("Data & Memory"));
    lang.SetActiveLanguage(0); // no language files: nothing happens
    EXPECT_TRUE(lang.IsEnglishLanguage());
}

TEST_F(LanguageTest, UnitNamesFollowTheLanguage)
{
    TLangModule lang;
    // TUnits reaches the translations through this global pointer while it is constructed, so the
    // pointer must be set first. Resetting it afterwards keeps it from outliving the local module,
    // and shows that the units hold their own names.
    LangModule = &lang;
    TUnits units;
    LangModule = nullptr;
    EXPECT_EQ(units.FrequencyUnits[1].Name, U("МГц"));
    EXPECT_EQ(units.PlainUnits[0].Name, QString());
    // 1.5e9 is scaled to the largest fitting unit: divided by 1e9 it gives 1.5 with the translated
    // name for GHz.
    EXPECT_EQ(TUnits::FormatValue(0, units.FrequencyUnits, 1.5e9), U("1.5 ГГц"));
}

TEST(ProgramVersion, OwnFileHasAVersionOtherFilesNone)
{
    QString version = QStringLiteral("keep"), language = QStringLiteral("keep");
    // For a file without a version the call returns false and must leave both outputs alone, which
    // the "keep" values make visible.
    EXPECT_FALSE(GetFileVersionText(QStringLiteral("/bin/sh"), version, language));
    EXPECT_EQ(version, QStringLiteral("keep"));
    EXPECT_EQ(language, QStringLiteral("keep"));

    EXPECT_TRUE(GetFileVersionText(QCoreApplication::applicationFilePath(), version, language));
    // Three dots mean a version of four parts.
    EXPECT_EQ(version.count(QLatin1Char('.')), 3) << version.toStdString();
    // An empty file name is accepted too and yields a version.
    EXPECT_TRUE(GetFileVersionText(QString(), version, language));
}
