#include "LanguageDM.h"

#include "AnsiText.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "Numbers.h"
#include "ProcessLocks.h"
#include "ResourceFile.h"
#include "UnreadFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TLangModule *LangModule = nullptr;

namespace {

// In the order of TCommonWord.
const char *const CommonWordKeys[cwCount] = {
    "ON",     "OFF",     "Tr",      "Gat",      "Del",       "Smo",       "Max Hold",
    "Min Hold", "PhO",   "Pxt",     "Emb",      "Dmb",       "Mem",       "Pass",
    "Fail",   "Center",  "Start",   "Stop",     "Span",      "Adjust",    "Lin",
    "Log",    "Segm",    "Low",     "RF Off",   "High",      "Min",       "Max",
    "Pk",     "Caption", "Change",  "Sweep",    "Points",    "Averaging", "IFBW",
    "Power",  "Shift",   "Meas",    "Scale",    "Ref Value", "Ref Position", "Marker",
    "mean",   "s.dev",   "p-p",     "gain",     "slope",     "dev",       "BW",
    "cent",   "low",     "high",    "loss",     "rej",       "VF",        "CL",
    "dBm",    "dB",      "ns",      "m",        "ft",        "MHz",       "mW",
    "Ohm",    "S",       "ms",      "s",        "Data",      "Memory",    "Data & Memory",
    "Trace Off", "Dat",  "D&M",     "Off",
};

const QString LanguageSection = QStringLiteral("Language");

} // namespace

TLangModule::TLangModule()
{
    TResourceFile table("Translation_RU");
    QString line, key, translation;
    while (table.ReadLineW(line) > 0) {
        if (!SplitEntry(line, key, translation))
            continue;
        Keys.append(key);
        FileTranslations.append(key);
        BuiltInTranslations.append(translation);
    }
    // The first line of a duplicated key answers: enter them from the back.
    for (int i = static_cast<int>(Keys.size()) - 1; i >= 0; --i)
        FFirstIndex.insert(Keys[i], i);
    // Texts the program gained after the table was made are kept apart, so
    // that the table and the language files made from it stay as they are.
    // A text the table has already keeps the table's translation.
    TResourceFile added("Translation_RU_Added");
    while (added.ReadLineW(line) > 0) {
        if (SplitEntry(line, key, translation) && !FFirstIndex.contains(key) &&
            !FAddedTranslations.contains(key))
            FAddedTranslations.insert(key, translation);
    }
    ActiveLanguage = -1;
    CacheCommonWords();
}

QString MessagesLocaleName()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

bool IsRussianLocale(const QString &localeName)
{
    if (!localeName.startsWith(QLatin1String("ru")))
        return false;
    // "ru" alone, or followed by the territory, the code set or a modifier.
    return localeName.size() == 2 || QStringLiteral("_.@").contains(localeName[2]);
}

TLangModule::~TLangModule()
{
    // The last object of the program: nothing may escape from here. A module
    // that never learnt the user's choice has nothing to save.
    try {
        if (FChoiceKnown)
            SaveActiveLanguage();
    } catch (const std::exception &) {
    }
    Languages.clear();
    // Only now may a restarted successor go on: everything is saved.
    ReleaseRestartMutex();
}

bool TLangModule::SplitEntry(const QString &line, QString &key, QString &translation)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    // Taken by position: drop the quote at each end and the quotes around
    // '='; nothing is unescaped and nothing trimmed.
    key = eq >= 3 ? line.mid(1, eq - 2) : QString();
    const qsizetype length = line.size() - eq - 3;
    translation = length > 0 ? line.mid(eq + 2, length) : QString();
    return true;
}

QString TLangModule::Translate(const QString &text) const
{
    if (ActiveLanguage == LanguageEnglish)
        return text;
    const auto it = FFirstIndex.constFind(text);
    if (it == FFirstIndex.constEnd()) {
        // The added texts have Russian only.
        if (ActiveLanguage == -1)
            return FAddedTranslations.value(text, text);
        return text;
    }
    return ActiveLanguage == -1 ? BuiltInTranslations[it.value()] : FileTranslations[it.value()];
}

QString TLangModule::GetLanguageName(int index) const
{
    if (index < 0 || index >= GetLanguageCount())
        return QString();
    return Languages[static_cast<std::size_t>(index)].Name;
}

void TLangModule::SetActiveLanguage(int index)
{
    if (index == ActiveLanguage || index < 0 || index >= GetLanguageCount())
        return;
    LoadLanguageFile(index);
    SaveActiveLanguage();
}

void TLangModule::SelectBuiltInLanguage()
{
    ActiveLanguage = LanguageBuiltIn;
    CacheCommonWords();
}

void TLangModule::UseEnglish()
{
    ActiveLanguage = LanguageEnglish;
    CacheCommonWords();
}

void TLangModule::SelectEnglishLanguage()
{
    UseEnglish();
    SaveActiveLanguage();
}

QString TLangModule::LanguageFolder() const
{
    return GetHomeDirectory() + QStringLiteral("Lang");
}

void TLangModule::LoadLanguageList()
{
    Languages.clear();
    FChoiceKnown = true;
    QString folder;
    try {
        folder = LanguageFolder();
    } catch (const std::exception &) {
        // No home folder, so no choice to read: the failed start speaks the
        // locale's language.
        if (IsRussianLocale(MessagesLocaleName()))
            SelectBuiltInLanguage();
        else
            UseEnglish();
        throw;
    }
    const QString choiceFile = folder + QStringLiteral("/Lang.ini");
    if (!QFileInfo::exists(choiceFile)) {
        if (IsRussianLocale(MessagesLocaleName()))
            SelectBuiltInLanguage();
        else
            UseEnglish();
    }
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        if (file.compare(QStringLiteral("Lang_template.txt"), Qt::CaseInsensitive) == 0)
            continue;
        const QString path = folder + QLatin1Char('/') + file;
        try {
            TFastIni ini(path);
            const QString name = ini.ReadString(LanguageSection, QStringLiteral("Name"), QString());
            if (name.size() > 1)
                Languages.push_back({name, path});
        } catch (const EFOpenError &) {
            // An unreadable file is no language.
        }
    }
    if (!QFileInfo::exists(choiceFile))
        return;
    // The choice is written back at the end: a file that cannot be read, or
    // not whole, is named now and kept aside before that. What it no longer
    // tells is the built-in table, as a file without a choice.
    int active = LanguageBuiltIn;
    try {
        TFastIni ini(choiceFile);
        ini.NoteIfUnread();
        const QString key = QStringLiteral("Active");
        const QString text = ini.ReadString(LanguageSection, key, QString());
        // An empty choice is no number either, not a missing one.
        if (ini.ValueExists(LanguageSection, key) && !TryParseInt32(text, active))
            NoteUnreadFile(choiceFile,
                           QStringLiteral("a language choice that is not a number: [%1] %2=%3")
                               .arg(LanguageSection, key, text));
    } catch (const std::exception &e) {
        const TFileFailure *failure = FileFailureOf(e);
        NoteUnreadFile(choiceFile, failure ? failure->Reason() : QString::fromUtf8(e.what()));
    }
    if (active == LanguageEnglish)
        UseEnglish();
    else
        SetActiveLanguage(active);
}

void TLangModule::LoadLanguageFile(int index)
{
    if (index < 0 || index >= GetLanguageCount())
        return;
    QFile file(Languages[static_cast<std::size_t>(index)].FileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodeTextFile(file.readAll());

    FileTranslations = Keys;
    QString key, translation;
    for (const QString &line : SplitLines(text)) {
        if (!SplitEntry(line, key, translation) || translation.isEmpty())
            continue;
        // Every line of a duplicated key takes the translation.
        for (qsizetype i = 0; i < Keys.size(); ++i)
            if (Keys[i] == key)
                FileTranslations[i] = translation;
    }
    ActiveLanguage = index;
    CacheCommonWords();
}

void TLangModule::SaveActiveLanguage()
{
    // The built-in table is written too: without "Lang.ini" the next start
    // would choose by the locale again, and overrule a user who picked
    // Russian under another locale.
    const QString folder = LanguageFolder();
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    TFastIni ini(folder + QStringLiteral("/Lang.ini"));
    ini.EraseSection(LanguageSection);
    ini.WriteInteger(LanguageSection, QStringLiteral("Active"), ActiveLanguage);
    ini.UpdateFile();
}

QString CommonWord(TCommonWord word)
{
    if (word < 0 || word >= cwCount)
        return {};
    return LangModule ? LangModule->Words[word] : QString::fromUtf8(CommonWordKeys[word]);
}

void TLangModule::CacheCommonWords()
{
    for (int i = 0; i < cwCount; ++i)
        Words[i] = Translate(QString::fromUtf8(CommonWordKeys[i]));
    Space = QStringLiteral(" ");
}
