#include "FastIni.h"

#include "AnsiText.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "Numbers.h"
#include "RegularFile.h"
#include "UnreadFiles.h"
#include "WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace
{

// Blanks and control characters: everything up to code 32.
bool IsLow(QChar c)
{
    return c.unicode() <= 32;
}

QString TrimLow(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsLow(s[b]))
        ++b;
    while (e > b && IsLow(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// A line's name: the text before its first '='; lines without '=' have none.
bool LineName(const QString &line, QString &name)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    name = line.left(eq);
    return true;
}

// Control characters (the tab aside) are what the reader takes for damage:
// none is written. Line breaks among them would add lines or sections.
bool IsControl(QChar c)
{
    return c.unicode() < 32 && c != QLatin1Char('\t');
}

QString OneLine(QString text)
{
    for (QChar &c : text)
        if (IsControl(c))
            c = QLatin1Char(' ');
    return text;
}

// A line read as it is kept: NULs (of a file in UTF-16 or overwritten with
// zeros) dropped, other control characters made blanks. False when there
// was none.
bool WithoutControls(const QString &raw, QString &line)
{
    bool found = false;
    line.clear();
    line.reserve(raw.size());
    for (QChar c : raw) {
        if (!IsControl(c)) {
            line += c;
            continue;
        }
        found = true;
        if (c.unicode() != 0)
            line += QLatin1Char(' ');
    }
    return found;
}

// The text of a key's line as the writer gave it: the writers put
// "key=value" with the text as it is, blanks at either end included (a
// file name, a title). Blanks before the '=' are a hand editor's layout
// ("key = value"), whose value is the trimmed one, as it always was.
QString WrittenText(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QStringView value = QStringView(line).mid(eq + 1);
    return eq > 0 && IsLow(line[eq - 1]) ? TrimLow(value) : value.toString();
}

const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString TimeFormat = QStringLiteral("HH:mm:ss");

} // namespace

// ---------------------------------------------------------------------------
// THashedStringList

int THashedStringList::Add(const QString &line)
{
    return Add(line, QString());
}

int THashedStringList::Add(const QString &line, const QString &text)
{
    FLines.append(line);
    FTexts.append(text);
    Changed();
    return Count() - 1;
}

void THashedStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FLines.removeAt(index);
    FTexts.removeAt(index);
    Changed();
}

void THashedStringList::Clear()
{
    FLines.clear();
    FTexts.clear();
    Changed();
}

void THashedStringList::Changed()
{
    FValueHashValid = false;
    FNameHashValid = false;
}

int THashedStringList::IndexOf(const QString &text) const
{
    if (!FValueHashValid) {
        // Entered from the first line up, so a later duplicate overwrites an
        // earlier one and the last line of a text is the one found.
        FValueHash.clear();
        for (int i = 0; i < Count(); ++i)
            FValueHash.insert(FLines[i], i);
        FValueHashValid = true;
    }
    return FValueHash.value(text, -1);
}

int THashedStringList::IndexOfName(const QString &name) const
{
    if (!FNameHashValid) {
        FNameHash.clear();
        QString n;
        for (int i = 0; i < Count(); ++i)
            if (LineName(FLines[i], n))
                FNameHash.insert(n, i);
        FNameHashValid = true;
    }
    return FNameHash.value(name, -1);
}

// ---------------------------------------------------------------------------
// TCustomIniFile: typed values on top of the string store

int TCustomIniFile::ReadInteger(const QString &section, const QString &ident,
                                int defaultValue) const
{
    int value = defaultValue;
    return TryParseInt32(ReadString(section, ident, QString()), value) ? value : defaultValue;
}

void TCustomIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TCustomIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString &section, const QString &ident,
                                 double defaultValue) const
{
    const QString text = ReadString(section, ident, QString());
    if (text.isEmpty())
        return defaultValue;
    try {
        return ParseFloat(text);
    } catch (const EConvertError &) {
        return defaultValue;
    }
}

void TCustomIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, FormatFloatGeneral(value));
}

QDate TCustomIniFile::ReadDate(const QString &section, const QString &ident,
                               const QDate &defaultValue) const
{
    const QDate d = QDate::fromString(ReadString(section, ident, QString()), DateFormat);
    return d.isValid() ? d : defaultValue;
}

void TCustomIniFile::WriteDate(const QString &section, const QString &ident, const QDate &value)
{
    WriteString(section, ident, value.toString(DateFormat));
}

QDateTime TCustomIniFile::ReadDateTime(const QString &section, const QString &ident,
                                       const QDateTime &defaultValue) const
{
    const QDateTime d = QDateTime::fromString(ReadString(section, ident, QString()),
                                              DateFormat + QLatin1Char(' ') + TimeFormat);
    return d.isValid() ? d : defaultValue;
}

void TCustomIniFile::WriteDateTime(const QString &section, const QString &ident,
                                   const QDateTime &value)
{
    WriteString(section, ident, value.toString(DateFormat + QLatin1Char(' ') + TimeFormat));
}

QTime TCustomIniFile::ReadTime(const QString &section, const QString &ident,
                               const QTime &defaultValue) const
{
    const QTime t = QTime::fromString(ReadString(section, ident, QString()), TimeFormat);
    return t.isValid() ? t : defaultValue;
}

void TCustomIniFile::WriteTime(const QString &section, const QString &ident, const QTime &value)
{
    WriteString(section, ident, value.toString(TimeFormat));
}

qint64 TCustomIniFile::ReadBinaryStream(const QString &section, const QString &name,
                                        QIODevice &stream) const
{
    const QString text = ReadString(section, name, QString());
    if (text.isEmpty())
        return 0;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        auto nibble = [](QChar c) {
            const char16_t u = c.unicode();
            if (u >= '0' && u <= '9')
                return u - '0';
            if (u >= 'A' && u <= 'F')
                return u - 'A' + 10;
            if (u >= 'a' && u <= 'f')
                return u - 'a' + 10;
            return -1;
        };
        const int hi = nibble(text[i]);
        const int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes.append(static_cast<char>(hi << 4 | lo));
    }
    const qint64 start = stream.pos();
    if (!bytes.isEmpty())
        stream.write(bytes);
    stream.seek(start);
    return stream.size() - start;
}

void TCustomIniFile::WriteBinaryStream(const QString &section, const QString &name,
                                       QIODevice &stream)
{
    WriteString(section, name, QString::fromLatin1(stream.readAll().toHex().toUpper()));
}

// ---------------------------------------------------------------------------
// TFastIni

TFastIni::TFastIni(const QString &fileName) : TCustomIniFile(fileName)
{
    if (fileName.isEmpty())
        return;
    // Only a regular file is read: a FIFO or device in its place is refused
    // without waiting for it. The system's own words say why.
    QByteArray bytes;
    const int code = ReadRegularFile(fileName, bytes);
    // No file there, also where a file stands in place of one of its
    // folders: nothing to read yet; a save says what is in the way.
    if (code == ENOENT || code == ENOTDIR)
        return;
    if (code != 0)
        throw EFileOpenFailure(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, RegularFileErrorText(code)),
            fileName, RegularFileErrorText(code));
    Load(bytes);
    if (IsKeptAsLaidWhileUnchanged(fileName)) {
        FKeptAsLaid = true;
        FLaid = bytes;
    }
}

TFastIni::~TFastIni() = default;

void TFastIni::Clear()
{
    FSections.Clear();
    FSectionLines.clear();
}

void TFastIni::Load(const QByteArray &bytes)
{
    // What cannot be placed is left out, so that the store, written back,
    // reads whole; the reason says the file was not.
    THashedStringList *current = nullptr;
    // The first line (1-based, as the file's lines are counted) of each
    // kind of damage; 0 while there is none.
    int notText = 0, outside = 0, cutHeader = 0, twice = 0, mixed = 0;
    const auto first = [](int &kind, int line) {
        if (kind == 0)
            kind = line;
    };
    QHash<QString, THashedStringList *> loaded;
    // Each loaded section's lines' numbers in the file, beside its lines.
    QHash<THashedStringList *, std::vector<int>> numbers;
    QString cleaned;
    int number = 0;
    for (const QString &raw : SplitLines(DecodeTextFile(bytes))) {
        ++number;
        if (WithoutControls(raw, cleaned))
            first(notText, number);
        const QString line = TrimLow(cleaned);
        if (line.isEmpty() || line[0] == QLatin1Char(';'))
            continue;
        if (line[0] == QLatin1Char('[')) {
            if (line.back() != QLatin1Char(']')) {
                // A header that lost its end: its lines belong to no section
                // the file meant.
                first(cutHeader, number);
                current = nullptr;
                continue;
            }
            const QString name = TrimLow(QStringView(line).mid(1, line.size() - 2));
            // A second section of a name continues the first: a read sees
            // its keys over the first one's, as before.
            if (THashedStringList *earlier = loaded.value(name)) {
                first(twice, number);
                current = earlier;
                continue;
            }
            AppendSection(name);
            current = FSectionLines.back().get();
            loaded.insert(name, current);
            continue;
        }
        // No section: before the first header, or after a cut one (whose
        // lines are left out already).
        if (!current) {
            if (cutHeader == 0)
                first(outside, number); // lines before the first section belong nowhere
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            current->Add(line);
        } else {
            const QString value = TrimLow(QStringView(line).mid(eq + 1));
            const QString text = WrittenText(cleaned);
            current->Add(TrimLow(QStringView(line).left(eq)) + QLatin1Char('=') + value,
                         text == value ? QString() : text);
        }
        numbers[current].push_back(number);
    }
    // A section holds keys or lines of data (a kit's points), never both:
    // the lines of the fewer kind are damage, a key that lost its '=' or a
    // stray line.
    for (THashedStringList *lines : std::as_const(loaded)) {
        const std::vector<int> &at = numbers[lines];
        int keys = 0;
        for (const QString &line : lines->Lines())
            keys += line.contains(QLatin1Char('=')) ? 1 : 0;
        if (keys == 0 && lines->Count() > 0 && (FDataLine == 0 || at.front() < FDataLine))
            FDataLine = at.front();
        if (keys == 0 || keys == lines->Count())
            continue;
        const bool keepKeys = keys * 2 >= lines->Count();
        const QStringList all = lines->Lines();
        lines->Clear();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].contains(QLatin1Char('=')) == keepKeys)
                lines->Add(all[i]);
            else if (mixed == 0 || at[static_cast<std::size_t>(i)] < mixed)
                mixed = at[static_cast<std::size_t>(i)];
        }
    }
    if (!FUnreadReason.isEmpty())
        return;
    // A file the program wrote that lost its end lost keys too, whatever
    // else the cut left.
    if (IsCutShort(bytes)) {
        FUnreadReason = CutShortReason();
        return;
    }
    // Nor is one with more after its end: what follows is none of it.
    if (const int after = LineOfTextAfterEnd(bytes); after > 0) {
        FUnreadReason = TextAfterEndReason();
        FUnreadLine = after;
        return;
    }
    const std::pair<int, const char *> kinds[] = {
        {notText, "bytes that are not text"},      {outside, "lines before the first section"},
        {cutHeader, "a section header cut short"}, {twice, "a section that is there twice"},
        {mixed, "a line that is no key"},
    };
    for (const auto &[line, reason] : kinds)
        if (line > 0) {
            FUnreadReason = QLatin1String(reason);
            FUnreadLine = line;
            return;
        }
}

QString TFastIni::UnreadPlace(bool keysOnly) const
{
    // A cut has no line of its own: the file's end is where it is.
    if (CutShort())
        return FUnreadReason;
    if (!FUnreadReason.isEmpty())
        return QStringLiteral("line %1: %2").arg(FUnreadLine).arg(FUnreadReason);
    if (keysOnly && FDataLine > 0)
        return QStringLiteral("line %1: a line that is no key").arg(FDataLine);
    return QString();
}

bool TFastIni::CutShort() const
{
    return FUnreadReason == CutShortReason();
}

void TFastIni::NoteIfUnread() const
{
    const QString place = UnreadPlace(true);
    if (!place.isEmpty())
        NoteUnreadFile(FileName(), place);
}

void TFastIni::AppendSection(const QString &name)
{
    FSections.Add(name);
    FSectionLines.push_back(std::make_unique<THashedStringList>());
}

THashedStringList *TFastIni::FindSection(const QString &section) const
{
    const int i = FSections.IndexOf(section);
    return i < 0 ? nullptr : FSectionLines[static_cast<std::size_t>(i)].get();
}

THashedStringList &TFastIni::SectionForWriting(const QString &section)
{
    const QString name = OneLine(section);
    if (THashedStringList *lines = FindSection(name))
        return *lines;
    AppendSection(name);
    return *FSectionLines.back();
}

bool TFastIni::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TFastIni::ValueExists(const QString &section, const QString &ident) const
{
    const THashedStringList *lines = FindSection(section);
    return lines && lines->IndexOfName(ident) >= 0;
}

QString TFastIni::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const
{
    const THashedStringList *lines = FindSection(section);
    if (!lines)
        return defaultValue;
    const int i = lines->IndexOfName(ident);
    if (i < 0)
        return defaultValue;
    const QString &line = (*lines)[i];
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

QString TFastIni::ReadText(const QString &section, const QString &ident,
                           const QString &defaultValue) const
{
    const THashedStringList *lines = FindSection(section);
    const int i = lines ? lines->IndexOfName(ident) : -1;
    if (i < 0 || lines->Text(i).isNull())
        return ReadString(section, ident, defaultValue);
    return lines->Text(i);
}

void TFastIni::WriteString(const QString &section, const QString &ident, const QString &value)
{
    SectionForWriting(section).Add(OneLine(ident) + QLatin1Char('=') + OneLine(value));
}

void TFastIni::WriteRawString(const QString &section, const QString &value)
{
    SectionForWriting(section).Add(OneLine(value));
}

void TFastIni::ReadSection(const QString &section, QStringList &strings) const
{
    strings.clear();
    const THashedStringList *lines = FindSection(section);
    if (!lines)
        return;
    for (const QString &line : lines->Lines()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        strings.append(eq < 0 ? line : line.left(eq));
    }
}

void TFastIni::ReadSections(QStringList &strings) const
{
    strings = FSections.Lines();
}

void TFastIni::ReadSectionValues(const QString &section, QStringList &strings) const
{
    strings.clear();
    if (const THashedStringList *lines = FindSection(section))
        strings = lines->Lines();
}

void TFastIni::EraseSection(const QString &section)
{
    const int i = FSections.IndexOf(section);
    if (i < 0)
        return;
    FSections.Delete(i);
    FSectionLines.erase(FSectionLines.begin() + i);
}

void TFastIni::DeleteKey(const QString &section, const QString &ident)
{
    const int s = FSections.IndexOf(section);
    if (s < 0)
        return;
    THashedStringList &lines = *FSectionLines[static_cast<std::size_t>(s)];
    const int i = lines.IndexOfName(ident);
    if (i < 0)
        return;
    lines.Delete(i);
    if (lines.Count() == 0) {
        FSections.Delete(s);
        FSectionLines.erase(FSectionLines.begin() + s);
    }
}

QByteArray TFastIni::Render() const
{
    QString text;
    for (int s = 0; s < FSections.Count(); ++s) {
        text += QLatin1Char('[') + FSections[s] + QLatin1String("]\r\n");
        const THashedStringList &lines = *FSectionLines[static_cast<std::size_t>(s)];
        for (int i = 0; i < lines.Count(); ++i) {
            const QString &line = lines[i];
            // A text is written back as it was read, blanks included.
            text += lines.Text(i).isNull()
                        ? line
                        : line.left(line.indexOf(QLatin1Char('=')) + 1) + lines.Text(i);
            text += QLatin1String("\r\n");
        }
        text += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

namespace
{

QString LeftOutKey(const QString &section, const QString &ident)
{
    return section + QLatin1Char('\n') + ident;
}

} // namespace

void TFastIni::NoteLeftOut(const QString &section, const QString &ident,
                           TReadsAsDefault readsAsDefault)
{
    if (FKeptAsLaid)
        FLeftOut.insert(LeftOutKey(section, ident), std::move(readsAsDefault));
}

bool TFastIni::ReadsAsLaid(const TFastIni &laid) const
{
    for (int s = 0; s < FSections.Count(); ++s) {
        const QString &section = FSections[s];
        for (const QString &line : FSectionLines[static_cast<std::size_t>(s)]->Lines()) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) {
                // An empty line only marks the section as there.
                if (!laid.SectionExists(section) ||
                    (!line.isEmpty() && !laid.FindSection(section)->Lines().contains(line)))
                    return false;
                continue;
            }
            const QString key = line.left(eq);
            if (!laid.ValueExists(section, key) ||
                laid.ReadString(section, key, QString()) != line.mid(eq + 1))
                return false;
        }
    }
    for (int s = 0; s < laid.FSections.Count(); ++s) {
        const QString &section = laid.FSections[s];
        const THashedStringList *here = FindSection(section);
        for (const QString &line : laid.FSectionLines[static_cast<std::size_t>(s)]->Lines()) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) {
                if (!here || !here->Lines().contains(line))
                    return false;
                continue;
            }
            const QString key = line.left(eq);
            if (here && here->IndexOfName(key) >= 0)
                continue; // compared above
            // A key the writer did not write: the same only where it left
            // it out for its default, and the file's text reads as that.
            const auto leftOut = FLeftOut.constFind(LeftOutKey(section, key));
            if (leftOut == FLeftOut.cend() || !(*leftOut)(laid))
                return false;
        }
    }
    return true;
}

void TFastIni::UpdateFile()
{
    // A file the user laid out (comments, keys at their defaults) stays
    // byte for byte while the program would write what it reads as;
    // a change keeps it as laid once before the program's form replaces it.
    if (FKeptAsLaid && !IsUnreadFile(FileName())) {
        TFastIni laid{QString()};
        laid.Load(FLaid);
        if (laid.UnreadReason().isEmpty()) {
            if (ReadsAsLaid(laid))
                return;
            const QStringList notWritten = LinesNotWritten(FLaid, *this);
            if (!notWritten.isEmpty())
                KeepFileAsLaid(FileName(), notWritten.first());
        }
    }
    if (FSections.Count() == 0) {
        KeepUnreadFileAside(FileName());
        QFile::remove(FileName()); // no such file is fine
        return;
    }
    ReplaceFile(FileName(), Render());
}

bool IsOneLineText(const QString &text)
{
    return std::none_of(text.begin(), text.end(), IsControl);
}

QStringList LinesNotWritten(const QByteArray &laid, const TFastIni &written)
{
    QStringList lines;
    for (const QString &line : SplitLines(DecodeTextFile(laid))) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1Char(';')) && !IsWholeFileMark(text))
            lines << text;
    }
    TFastIni ini{QString()};
    ini.Load(laid);
    QStringList sections;
    ini.ReadSections(sections);
    QStringList values;
    for (const QString &section : std::as_const(sections)) {
        if (!written.SectionExists(section)) {
            lines << QLatin1Char('[') + section + QLatin1Char(']');
            continue;
        }
        ini.ReadSectionValues(section, values);
        for (const QString &value : std::as_const(values)) {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            if (equals >= 0 && !written.ValueExists(section, value.left(equals)))
                lines << value;
        }
    }
    return lines;
}

void RequireIniSections(const TCustomIniFile &ini, std::initializer_list<QString> sections,
                        const char *reason)
{
    for (const QString &section : sections)
        if (ini.SectionExists(section))
            return;
    // A missing file reads as an empty store too; it is named as missing.
    if (!QFileInfo::exists(ini.FileName()))
        throw EFileAbort(ini.FileName(), RegularFileErrorText(ENOENT), 256);
    // One the program wrote that was cut before its first section is
    // of that kind still: it is named cut short.
    if (const QString place = ini.UnreadPlace(true); place == CutShortReason())
        RaiseFileKindError(ini.FileName(), place);
    RaiseFileKindError(ini.FileName(), QLatin1String(reason));
}
