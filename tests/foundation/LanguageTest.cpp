#include "FastIni.h"
#include "LanguageDM.h"
#include "ProgramVersion.h"
#include "UnitsDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString U(const char *utf8) { return QString::fromUtf8(utf8); }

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

    void WriteLanguageFile(const QString &name, const QByteArray &content) const
    {
        QDir().mkpath(LangFolder());
        QFile f(LangFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir Data;

private:
    QByteArray FSavedXdg;
};

} // namespace

TEST_F(LanguageTest, BuiltInTableHasItsRowsAndAnswersTheFirstOfDuplicates)
{
    TLangModule lang;
    EXPECT_EQ(lang.Keys.size(), 811);
    EXPECT_EQ(QSet<QString>(lang.Keys.begin(), lang.Keys.end()).size(), 791);
    struct Row
    {
        int line;
        const char *key;
        const char *translation;
    };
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
    EXPECT_EQ(lang.Translate(QStringLiteral("No such text")), QStringLiteral("No such text"));
    // The key spelled with a Cyrillic letter is not the Latin one.
    EXPECT_NE(lang.Translate(U("Des\u0441ription")), U("Des\u0441ription"));
    EXPECT_TRUE(lang.IsBuiltInLanguage());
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
        ASSERT_EQ(lang.GetLanguageCount(), 2);
        EXPECT_EQ(lang.GetLanguageName(0), QStringLiteral("Espanol"));
        EXPECT_EQ(lang.GetLanguageName(1), QStringLiteral("Deutsch"));
        EXPECT_EQ(lang.GetLanguageName(2), QString());
        EXPECT_TRUE(lang.IsBuiltInLanguage());

        lang.SetActiveLanguage(1);
        EXPECT_EQ(lang.Translate(QStringLiteral("Default")), QStringLiteral("Standard"));
        EXPECT_EQ(lang.Translate(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
        // Every line of a duplicated key takes the file's translation.
        for (qsizetype i = 0; i < lang.Keys.size(); ++i) {
            if (lang.Keys[i] == QStringLiteral("Scale")) {
                EXPECT_EQ(lang.FileTranslations[i], QStringLiteral("Skala"));
            }
        }
        EXPECT_EQ(lang.Words[cwScale], QStringLiteral("Skala"));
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
        EXPECT_EQ(lang.Translate(added), added);
        lang.SelectBuiltInLanguage();
        EXPECT_EQ(lang.Translate(QStringLiteral("Default")), U("По умолчанию"));
        EXPECT_EQ(lang.Translate(added),
                  U("Запись развёрток остановлена: не удаётся записать файл записи."));
        EXPECT_EQ(lang.Keys.size(), 811);
    }
    // Going back to the built-in table is saved at exit: the file is gone.
    EXPECT_FALSE(QFile::exists(LangFolder() + QStringLiteral("/Lang.ini")));
}

TEST_F(LanguageTest, NoLanguageFolderLeavesTheBuiltInTableAndCreatesNothing)
{
    {
        TLangModule lang;
        lang.LoadLanguageList();
        EXPECT_EQ(lang.GetLanguageCount(), 0);
        lang.SetActiveLanguage(0); // no such language: nothing happens
        EXPECT_TRUE(lang.IsBuiltInLanguage());
    }
    EXPECT_FALSE(QDir(LangFolder()).exists());
}

TEST_F(LanguageTest, UnitNamesFollowTheLanguage)
{
    TLangModule lang;
    LangModule = &lang;
    TUnits units;
    LangModule = nullptr;
    EXPECT_EQ(units.FrequencyUnits[1].Name, U("МГц"));
    EXPECT_EQ(units.PlainUnits[0].Name, QString());
    EXPECT_EQ(TUnits::FormatValue(0, units.FrequencyUnits, 1.5e9), U("1.5 ГГц"));
}

TEST(ProgramVersion, OwnFileHasAVersionOtherFilesNone)
{
    QString version = QStringLiteral("keep"), language = QStringLiteral("keep");
    EXPECT_FALSE(GetFileVersionText(QStringLiteral("/bin/sh"), version, language));
    EXPECT_EQ(version, QStringLiteral("keep"));
    EXPECT_EQ(language, QStringLiteral("keep"));

    EXPECT_TRUE(GetFileVersionText(QCoreApplication::applicationFilePath(), version, language));
    EXPECT_EQ(version.count(QLatin1Char('.')), 3) << version.toStdString();
    EXPECT_TRUE(GetFileVersionText(QString(), version, language));
}
