// Translation of user-visible texts by their English wording.
//
// Every text the program shows is written in English and passed through
// TLangModule::Translate when it is put on screen. The module holds the
// built-in table (English text and its Russian translation), optionally a
// language file from the Lang folder of the home folder that translates the
// same English texts into another language, and English itself, which needs
// no table: the texts are their own English. A change of language takes
// effect after a restart. A first start (no "Lang.ini" yet) speaks Russian
// under a Russian locale and English under any other.

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

struct TLangItem
{
    QString Name;     // the language's display name
    QString FileName; // full path of its language file
};

using TLangItems = std::vector<TLangItem>;

// TLangModule::ActiveLanguage besides the index of a language file; "Lang.ini"
// stores the same number, so a run that knows no English falls back to the
// built-in table.
constexpr int LanguageBuiltIn = -1; // the built-in (Russian) table
constexpr int LanguageEnglish = -2; // the program's own English texts

// The locale that names the language of messages: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty, as POSIX orders them.
QString MessagesLocaleName();
// True for a Russian locale name ("ru", "ru_RU", "ru_UA.UTF-8", "ru@...").
bool IsRussianLocale(const QString &localeName);

// The words that pages and drawing code read on every repaint, cached in the
// active language so that no lookup is needed there.
enum TCommonWord {
    cwON, cwOFF, cwTr, cwGat, cwDel, cwSmo, cwMaxHold, cwMinHold, cwPhO, cwPxt, cwEmb, cwDmb,
    cwMem, cwPass, cwFail, cwCenter, cwStart, cwStop, cwSpan, cwAdjust, cwLin, cwLog, cwSegm,
    cwLow, cwRFOff, cwHigh, cwMin, cwMax, cwPk, cwCaption, cwChange, cwSweep, cwPoints,
    cwAveraging, cwIFBW, cwPower, cwShift, cwMeas, cwScale, cwRefValue, cwRefPosition, cwMarker,
    cwMean, cwSDev, cwPP, cwGain, cwSlope, cwDev, cwBW, cwCent, cwLowLc, cwHighLc, cwLoss, cwRej,
    cwVF, cwCL, cwDBm, cwDB, cwNs, cwM, cwFt, cwMHz, cwMW, cwOhm, cwS, cwMs, cwSec, cwData,
    cwMemory, cwDataMemory, cwTraceOff, cwDat, cwDM, cwOff,
    cwCount
};

class TLangModule
{
public:
    // Loads the built-in table (the resource "Translation_RU") and makes it
    // the active language.
    TLangModule();
    // Saves the language choice ("Lang.ini"), forgets the language list and
    // gives up the restart lock: the module is the last object to go.
    ~TLangModule();

    TLangModule(const TLangModule &) = delete;
    TLangModule &operator=(const TLangModule &) = delete;

    // The text in the active language, or the text itself when the table has
    // no entry for it. Keys compare exactly; of duplicated keys the first
    // entry answers.
    QString Translate(const QString &text) const;

    bool IsBuiltInLanguage() const { return ActiveLanguage == LanguageBuiltIn; }
    bool IsEnglishLanguage() const { return ActiveLanguage == LanguageEnglish; }
    int GetLanguageCount() const { return static_cast<int>(Languages.size()); }
    QString GetLanguageName(int index) const;
    // Loads and saves a valid, different language file index; else nothing.
    void SetActiveLanguage(int index);
    // Back to the built-in table; saved only when the module is destroyed.
    void SelectBuiltInLanguage();
    // English, saved at once like a language file.
    void SelectEnglishLanguage();
    // Lists the valid language files of the Lang folder and applies the
    // choice saved in "Lang.ini"; without that file (a first start), the
    // language of the locale: Russian, or else English.
    void LoadLanguageList();

    void LoadLanguageFile(int index);
    void SaveActiveLanguage();
    void CacheCommonWords();

    // Takes a line of the table or of a language file apart by position:
    // "key"="translation". False for a line without '='.
    static bool SplitEntry(const QString &line, QString &key, QString &translation);

    QStringList Keys;
    QStringList BuiltInTranslations;
    QStringList FileTranslations;
    TLangItems Languages;
    int ActiveLanguage = LanguageBuiltIn;

    // The locale's separators from before start-up forced '.' and ','; the
    // CSV export offers them back.
    QChar SystemDecimalSeparator = QLatin1Char('.');
    QChar SystemListSeparator = QLatin1Char(',');

    QString Words[cwCount]; // the common words, translated
    QString Space = QStringLiteral(" ");

private:
    QString LanguageFolder() const;
    void UseEnglish();

    // The choice is known (and worth saving) once the list has been loaded.
    bool FChoiceKnown = false;

    QHash<QString, int> FFirstIndex; // key -> its first line
    QHash<QString, QString> FAddedTranslations; // texts added after the table
};

// The one language module, created first at start-up and destroyed last;
// null before that.
extern TLangModule *LangModule;

// A common word in the active language, or in English while there is no
// language module.
QString CommonWord(TCommonWord word);

// Translate through the language module, or unchanged while there is none.
inline QString Translate(const QString &text)
{
    return LangModule ? LangModule->Translate(text) : text;
}

// A text whose key, the wording the translations are filed under, is
// misspelt: its translation where the active language has one, else the
// English as it should read.
inline QString TranslateMisspelt(const QString &key, const QString &english)
{
    const QString text = Translate(key);
    return text == key ? english : text;
}
