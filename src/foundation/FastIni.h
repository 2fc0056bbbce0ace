// The in-memory INI store behind every settings, state and data file.
//
// The whole file is held as sections of text lines and read through hash
// tables. It differs from a common INI reader on purpose, and the writers of
// the program rely on that:
// - section names and keys are compared exactly and case-sensitively;
// - WriteString never replaces: it appends a line to the section, and a
//   read returns the last line of that key, so writers erase their section
//   (or start from an empty store) before writing it again;
// - of several sections or lines of one name, the last one is addressed;
// - ReadFloat takes ',' and '.', ReadInteger takes hexadecimal after 0x/$;
// - UpdateFile writes UTF-8 with a byte-order mark and CR LF line ends, and
//   deletes the file instead when the store holds no section.
// The disk is touched only when the store is made (it loads the file) and by
// UpdateFile, which replaces the file in one step through a temporary file
// (ReplaceFile), so a crash or a full disk never leaves a half-written file
// behind.

#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QIODevice;

// An ordered list of lines with lazily built lookups of whole lines and of
// line names (the text before the first '='). Lookups return the highest
// index with that text, so the newest duplicate wins.
class THashedStringList
{
public:
    int Count() const { return static_cast<int>(FLines.size()); }
    const QString &operator[](int index) const { return FLines[index]; }

    int Add(const QString &line);
    // A key's line as it reads, with the text its value was written with
    // where that differs (blanks at its ends, which a read trims).
    int Add(const QString &line, const QString &text);
    // That text of the line; null where it was added without one.
    const QString &Text(int index) const { return FTexts[index]; }
    void Delete(int index);
    void Clear();

    // Index of the last line equal to text, or -1.
    int IndexOf(const QString &text) const;
    // Index of the last line whose name is name, or -1. Lines without '='
    // have no name; a line starting with '=' has the empty name.
    int IndexOfName(const QString &name) const;

    const QStringList &Lines() const { return FLines; }

private:
    void Changed();

    QStringList FLines;
    QStringList FTexts;
    mutable QHash<QString, int> FValueHash;
    mutable QHash<QString, int> FNameHash;
    mutable bool FValueHashValid = false;
    mutable bool FNameHashValid = false;
};

// The typed readers and writers, built on ReadString and WriteString.
class TCustomIniFile
{
public:
    explicit TCustomIniFile(const QString &fileName) : FFileName(fileName) {}
    virtual ~TCustomIniFile() = default;

    TCustomIniFile(const TCustomIniFile &) = delete;
    TCustomIniFile &operator=(const TCustomIniFile &) = delete;

    const QString &FileName() const { return FFileName; }

    virtual bool SectionExists(const QString &section) const = 0;
    // The key's value; one read from a file comes without blanks at its
    // ends, as every reader of a word or a number wants it.
    virtual QString ReadString(const QString &section, const QString &ident,
                               const QString &defaultValue) const = 0;
    // The key's text exactly as it was written, blanks at either end
    // included: the reader of a name or a title the user gave. A store that
    // keeps no such blanks gives ReadString's value.
    virtual QString ReadText(const QString &section, const QString &ident,
                             const QString &defaultValue) const
    {
        return ReadString(section, ident, defaultValue);
    }
    virtual void WriteString(const QString &section, const QString &ident,
                             const QString &value) = 0;
    virtual void WriteRawString(const QString &section, const QString &value) = 0;

    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    void WriteInteger(const QString &section, const QString &ident, int value);
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &ident, bool value);
    double ReadFloat(const QString &section, const QString &ident, double defaultValue) const;
    void WriteFloat(const QString &section, const QString &ident, double value);
    QDate ReadDate(const QString &section, const QString &ident, const QDate &defaultValue) const;
    void WriteDate(const QString &section, const QString &ident, const QDate &value);
    QDateTime ReadDateTime(const QString &section, const QString &ident,
                           const QDateTime &defaultValue) const;
    void WriteDateTime(const QString &section, const QString &ident, const QDateTime &value);
    QTime ReadTime(const QString &section, const QString &ident, const QTime &defaultValue) const;
    void WriteTime(const QString &section, const QString &ident, const QTime &value);

    // Decodes the key's hexadecimal text into stream at its position (the
    // stream grows only by the bytes really decoded), puts the position back
    // and returns the number of bytes from there to the end; 0 when the key
    // is missing or empty. Decoding stops at the first pair that is not two
    // hexadecimal digits.
    qint64 ReadBinaryStream(const QString &section, const QString &name, QIODevice &stream) const;
    // Writes the bytes from the stream's position to its end as upper-case
    // hexadecimal, two digits per byte.
    void WriteBinaryStream(const QString &section, const QString &name, QIODevice &stream);

    virtual void ReadSection(const QString &section, QStringList &strings) const = 0;
    virtual void ReadSections(QStringList &strings) const = 0;
    virtual void ReadSectionValues(const QString &section, QStringList &strings) const = 0;
    virtual void EraseSection(const QString &section) = 0;
    virtual void DeleteKey(const QString &section, const QString &ident) = 0;
    virtual void UpdateFile() = 0;
    virtual bool ValueExists(const QString &section, const QString &ident) const = 0;
    // Where and why the store's file could not be read whole ("line <n>:
    // <reason>"); empty for a store that holds what it was given.
    virtual QString UnreadPlace(bool /*keysOnly*/) const { return QString(); }

    // A key a writer leaves out because its value is the default a reader
    // takes for a missing key (SettingsWriters.h). readsAsDefault says
    // whether another store's text for it, or the lack of one, reads as
    // that value. A store that leaves its file as laid while nothing
    // changes (TFastIni) compares with it; the others have no use for it.
    using TReadsAsDefault = std::function<bool(const TCustomIniFile &)>;
    virtual void NoteLeftOut(const QString & /*section*/, const QString & /*ident*/,
                             TReadsAsDefault /*readsAsDefault*/)
    {
    }

private:
    QString FFileName;
};

class TFastIni : public TCustomIniFile
{
public:
    // Loads the file when the name is not empty and the file exists; an
    // empty name makes a store that lives in memory only. An existing file
    // that cannot be read raises EFOpenError.
    explicit TFastIni(const QString &fileName);
    ~TFastIni() override;

    // Removes every section; never touches the disk.
    void Clear();

    bool SectionExists(const QString &section) const override;
    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue) const override;
    QString ReadText(const QString &section, const QString &ident,
                     const QString &defaultValue) const override;
    // Line breaks and other control characters (the tab aside) in the
    // section, key or value become blanks: no text can add lines or
    // sections of its own to the file, and the file reads back whole.
    void WriteString(const QString &section, const QString &ident, const QString &value) override;
    void WriteRawString(const QString &section, const QString &value) override;
    void ReadSection(const QString &section, QStringList &strings) const override;
    void ReadSections(QStringList &strings) const override;
    void ReadSectionValues(const QString &section, QStringList &strings) const override;
    void EraseSection(const QString &section) override;
    void DeleteKey(const QString &section, const QString &ident) override;
    // Replaces the file with the store's contents, or deletes it when the
    // store holds no section. Raises EFCreateError naming the file and the
    // system's reason when it cannot write. A file noted as unread is kept
    // aside first (UnreadFiles.h). A file kept as laid while unchanged
    // (KeepAsLaidWhileUnchanged) that was read whole is not touched when
    // the store reads as it does; else, where it holds lines the store
    // does not (a comment, a key left out), it is kept aside first.
    void UpdateFile() override;
    void NoteLeftOut(const QString &section, const QString &ident,
                     TReadsAsDefault readsAsDefault) override;
    bool ValueExists(const QString &section, const QString &ident) const override;

    // The file's contents as UpdateFile writes them.
    QByteArray Render() const;
    // Adds the sections of a file's bytes, as loading the file does. What
    // it cannot place is left out (or, for control characters, mended), so
    // that the store written back reads whole; UnreadReason then says why.
    void Load(const QByteArray &bytes);

    // Why the bytes loaded could not be read whole: CutShortReason() for a
    // file the program framed (WholeFile.h) that lacks its end,
    // TextAfterEndReason() for one with text after its end, "bytes that
    // are not text" (control characters other than TAB, as in a file overwritten
    // with zeros or one in UTF-16 without a byte-order mark: NULs are
    // dropped, the others read as blanks), "lines before the first
    // section", "a section header cut short" (its lines up to the next
    // header are left out), "a section that is there twice" (the second
    // continues the first), "a line that is no key" (a line without '='
    // among keys, or a key among a section's lines of data); empty when
    // they could.
    const QString &UnreadReason() const { return FUnreadReason; }
    // The 1-based line of the file where the first damage of the kind
    // UnreadReason names is; 0 when it could be read whole.
    int UnreadLine() const { return FUnreadLine; }
    // Where and why the file could not be read whole, "line <n>: <reason>"
    // (UnreadLine, UnreadReason), as its reader names it to the user. For
    // a file of keys only (every kind but a kit, whose standards hold lines
    // of data), keysOnly: a section of lines that are none of them keys
    // (the only key of a section that lost its '=') is "a line that is no
    // key" too. Empty when it could be read whole.
    // A file cut short (CutShort) is named by its reason alone.
    QString UnreadPlace(bool keysOnly) const override;
    // Whether the file could not be read whole because it is cut short: a
    // file the program wrote (WholeFile.h) that lost its end.
    bool CutShort() const;
    // For a store that is read at the start and written back whole (keys
    // only): notes its file as unread (UnreadFiles.h), with UnreadPlace,
    // when it could not be read whole, so that the first save keeps the old
    // file aside.
    void NoteIfUnread() const;

private:
    THashedStringList *FindSection(const QString &section) const;
    THashedStringList &SectionForWriting(const QString &section);
    void AppendSection(const QString &name);

    // Whether each key of the store reads in laid as it does here, and each
    // key of laid either is here or was left out for its default.
    bool ReadsAsLaid(const TFastIni &laid) const;

    // The file's bytes as loaded, for a file kept as laid while unchanged.
    QByteArray FLaid;
    bool FKeptAsLaid = false;
    QHash<QString, TReadsAsDefault> FLeftOut;
    // Section names in creation order, and each section's lines beside them.
    THashedStringList FSections;
    std::vector<std::unique_ptr<THashedStringList>> FSectionLines;
    QString FUnreadReason;
    int FUnreadLine = 0;
    // The first line of a section that holds no key: a kit's data, or in a
    // file of keys only a key that lost its '='.
    int FDataLine = 0;
};

// Whether the store keeps the text as it is: it holds no control character
// but the tab. A name or title given with one is refused where it is given,
// rather than stored with a blank in its place.
bool IsOneLineText(const QString &text);

// The lines of a file (its bytes as laid) that a store written from what
// was read (written) does not hold: comment lines (the framing lines of
// WholeFile.h aside), sections and keys it does not write. Lines of data
// (no '=') are left to their reader. A rewrite would lose them.
QStringList LinesNotWritten(const QByteArray &laid, const TFastIni &written);

// Refuses a file that holds none of the sections of its kind, before its
// loader reads it: every key of a loader has a default, so a text file, an
// empty file or another kind's file would otherwise load as the defaults
// and pass for success. Raises the file-kind error "<file>: <reason>"
// (for a file the program wrote that was cut before its first section,
// the cut-short reason)
// (Execution error, naming the store's file); a file that is not there at
// all, "File name not found" (256) with the system's reason.
void RequireIniSections(const TCustomIniFile &ini, std::initializer_list<QString> sections,
                        const char *reason);
