// Kit files: the ".ckd" files the user saves and loads, and the override
// files of the CalKit folder that keep the user's changes to a kit of the
// list from one run to the next. Both have one layout: section "CalKit" with
// the kit's name and description, then one section per standard slot with
// every parameter, and for a data-based standard a "\Data" section with one
// line of numbers per point.
//
// Files are written from an empty store and replace the old file in one
// step, so a failed save never loses the previous file. Values read pass the
// same clamps as the setters.

#include "CalKitsDM.h"

#include "CalKitConverter.h"

#include "AnsiText.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "Numbers.h"
#include "ProgramGlobals.h"
#include "RegularFile.h"
#include "UnreadFiles.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{

const QString KitSection = QStringLiteral("CalKit");
const QString DataSuffix = QStringLiteral("\\Data");

const QString &SlotSection(int slot)
{
    static const QString names[] = {QStringLiteral("Short"), QStringLiteral("Open"),
                                    QStringLiteral("Load"), QStringLiteral("Thru")};
    return names[slot];
}

QString FrequencyText(double hz)
{
    return hz == 0 ? QStringLiteral("0") : QString::fromLatin1(FloatToAnsiExp(hz, 12));
}

QString ValueText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    const QByteArray text = FloatToAnsiExp(value, 10);
    return QString::fromLatin1(value > 0 ? "+" + text : text);
}

void AppendValue(QString &line, TComplex value)
{
    line += QLatin1Char(' ') + ValueText(value.Re) + QLatin1Char(' ') + ValueText(value.Im);
}

// The numbers of a standard section, in the order WriteIni writes them.
// Unread is what a value that is there but cannot be read gives the field:
// not a number, so that a calibration with it gives no numbers rather than
// wrong ones; none for the type. The offset line's impedance and
// permittivity (the model divides by them, and the system impedance follows
// the load's), the editor's unit and the media keep their built-in value.
struct TNumberKey {
    const char *Key;
    double TCalStdValues::*Float;
    std::int32_t TCalStdValues::*Integer;
    bool KeepsBuiltIn;
};

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

const TNumberKey NumberKeys[] = {
    {"StdType", nullptr, &TCalStdValues::StdType, false},
    {"C0", &TCalStdValues::C0, nullptr, false},
    {"C1", &TCalStdValues::C1, nullptr, false},
    {"C2", &TCalStdValues::C2, nullptr, false},
    {"C3", &TCalStdValues::C3, nullptr, false},
    {"L0", &TCalStdValues::L0, nullptr, false},
    {"L1", &TCalStdValues::L1, nullptr, false},
    {"L2", &TCalStdValues::L2, nullptr, false},
    {"L3", &TCalStdValues::L3, nullptr, false},
    {"OffsetDelay", &TCalStdValues::OffsetDelay, nullptr, false},
    {"OffsetZ0", &TCalStdValues::OffsetZ0, nullptr, true},
    {"OffsetLoss", &TCalStdValues::OffsetLoss, nullptr, false},
    {"OffsetUnit", nullptr, &TCalStdValues::OffsetUnit, true},
    {"OffsetEpsilon", &TCalStdValues::OffsetEpsilon, nullptr, true},
    {"Fmin", &TCalStdValues::Fmin, nullptr, false},
    {"Fmax", &TCalStdValues::Fmax, nullptr, false},
    {"StdMedia", nullptr, &TCalStdValues::StdMedia, true},
    {"HWRatio", &TCalStdValues::HWRatio, nullptr, false},
};

double FieldValue(const TCalStdValues &values, const TNumberKey &k)
{
    return k.Float ? values.*k.Float : values.*k.Integer;
}

bool SameGiven(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

const TNumberKey *NumberKeyOf(const QString &key)
{
    for (const TNumberKey &k : NumberKeys)
        if (key == QLatin1String(k.Key))
            return &k;
    return nullptr;
}

QString UnreadValueEntry(const QString &section, const QString &key, const QString &text)
{
    return QLatin1Char('[') + section + QStringLiteral("] ") + key + QLatin1Char('=') + text;
}

QString UnreadLineEntry(const QString &section, const TCalStd::TUnreadData &data)
{
    const QString head = QLatin1Char('[') + section + DataSuffix + QStringLiteral("] ");
    // Read whole, but too few lines for a data-based standard.
    if (data.Line == 0)
        return head + data.Lines.join(QStringLiteral(" | ")) +
               QStringLiteral(": %1 point, 2 at least needed").arg(data.Lines.size());
    return head + QStringLiteral("line ") + QString::number(data.Line) + QStringLiteral(": ") +
           data.Lines[static_cast<qsizetype>(data.Line - 1)];
}

// Where the standard's data should have come from, while it still holds
// none from there: "[Load] TouchstoneFile=load.s1p: missing" or "[Load]
// StdType=6: no data points"; empty otherwise. A type that is no longer
// data-based needs no data.
QString UnreadSourceEntry(const QString &section, const TCalStd &s)
{
    const TCalStd::TUnreadSource &source = s.UnreadSource;
    if (source.Key.isEmpty() ||
        (source.Key == QLatin1String("StdType") ? s.StdType != stData
                                                : s.TouchstoneFile != source.Text))
        return QString();
    return UnreadValueEntry(section, source.Key, source.Text) + QStringLiteral(": ") +
           source.Reason;
}

// The items of a data line, split where the number list splits them: a
// line is read whole only when each of them is a number.
qsizetype ItemCount(const QString &line)
{
    static const QRegularExpression separators(QStringLiteral("[ \\t;:|!\"\\r\\n]+"));
    return line.split(separators, Qt::SkipEmptyParts).size();
}

} // namespace

QString CalKitFolder(bool create)
{
    return GetHomeSubfolder(QStringLiteral("CalKit"), create);
}

QString UserKitFileName(int index)
{
    return CalKitFolder(false) +
           QStringLiteral("CalKit%1.dat").arg(index + 1, 2, 10, QLatin1Char('0'));
}

// --- TCalStd ---

void TCalStd::WriteIni(TCustomIniFile &ini, const QString &section) const
{
    const auto writeNumber = [&](const TNumberKey &k) {
        const QString key = QLatin1String(k.Key);
        const double value = FieldValue(*this, k);
        for (const auto &[unreadKey, unread] : UnreadValues)
            if (unreadKey == key && SameGiven(value, unread.Given)) {
                ini.WriteString(section, key, unread.Text);
                return;
            }
        if (k.Float)
            ini.WriteFloat(section, key, value);
        else
            ini.WriteInteger(section, key, this->*k.Integer);
    };
    // The type first, then the label, then the numbers, with the Touchstone
    // file's name after the permittivity.
    writeNumber(NumberKeys[0]);
    ini.WriteString(section, QStringLiteral("Name"), Name);
    for (const TNumberKey &k : NumberKeys) {
        if (&k == &NumberKeys[0])
            continue;
        writeNumber(k);
        if (k.Float == &TCalStdValues::OffsetEpsilon)
            ini.WriteString(section, QStringLiteral("TouchstoneFile"), TouchstoneFile);
    }

    const QString dataSection = section + DataSuffix;
    if (!UnreadData.Lines.isEmpty()) {
        for (const QString &line : UnreadData.Lines)
            ini.WriteRawString(dataSection, line);
        return;
    }
    const int n = Data.ValidCount();
    if (n == 0)
        return;
    const auto count = static_cast<std::size_t>(n);
    const bool twoPort = Data.TwoPort && Data.S11.size() == count && Data.S21.size() == count &&
                         Data.S12.size() == count && Data.S22.size() == count;
    // A one-port set assigned to port 2 holds its values in S22; those are
    // the values the lines carry then.
    const std::vector<TComplex> &reflection = Data.S11.size() == count ? Data.S11 : Data.S22;
    for (std::size_t i = 0; i < count; ++i) {
        QString line = FrequencyText(Data.Frequencies[i] * 1e6);
        AppendValue(line, reflection[i]);
        if (twoPort) {
            AppendValue(line, Data.S21[i]);
            AppendValue(line, Data.S12[i]);
            AppendValue(line, Data.S22[i]);
        }
        ini.WriteRawString(dataSection, line);
    }
}

void TCalStd::ReadIni(TCustomIniFile &ini, const QString &section)
{
    RestoreDefaults();
    Name = ini.ReadString(section, QStringLiteral("Name"), Name);
    ReadNumbers(ini, section);

    const QString file = ini.ReadString(section, QStringLiteral("TouchstoneFile"), QString());
    if (ReadDataSection(ini, section)) {
        TouchstoneFile = file;
    } else if (!LoadTouchstone(file) && !file.isEmpty()) {
        // The reference stays as the user wrote it, and the standard holds
        // no data, rather than the ideal one's or part of the file's.
        TouchstoneFile = file;
        UnreadSource = {QStringLiteral("TouchstoneFile"), file, TouchstoneError()};
    }
    NoteTypeWithoutData(ini, section);
}

void TCalStd::NoteTypeWithoutData(TCustomIniFile &ini, const QString &section)
{
    if (StdType != stData || Data.ValidCount() != 0 || !UnreadData.Lines.isEmpty() ||
        !UnreadSource.Key.isEmpty())
        return;
    QString text = ini.ReadString(section, QStringLiteral("StdType"), QString());
    if (text.isEmpty())
        text = QString::number(StdType);
    UnreadSource = {QStringLiteral("StdType"), text, QStringLiteral("no data points")};
}

void TCalStd::ReadNumbers(TCustomIniFile &ini, const QString &section)
{
    // A missing key keeps the built-in value; an empty one is no number,
    // as text that cannot be read is. The store's number reader refuses
    // infinities and NaN, so such a text cannot be read either.
    for (const TNumberKey &k : NumberKeys) {
        const QString key = QLatin1String(k.Key);
        if (!ini.ValueExists(section, key))
            continue;
        const QString text = ini.ReadString(section, key, QString());
        bool read = true;
        if (k.Float) {
            try {
                this->*k.Float = ParseFloat(text);
            } catch (const EConvertError &) {
                read = false;
            }
        } else {
            int value = 0;
            read = TryParseInt32(text, value);
            if (read)
                this->*k.Integer = value;
        }
        if (read)
            continue;
        if (!k.KeepsBuiltIn) {
            if (k.Float)
                this->*k.Float = NotANumber;
            else
                this->*k.Integer = stNone;
        }
        UnreadValues.push_back({key, TUnreadValue{text, FieldValue(*this, k)}});
    }
    // The model divides by the offset impedance; a file keeps no value the
    // setters would not accept.
    OffsetZ0 = std::clamp(OffsetZ0, MinOffsetZ0, MaxOffsetZ0);
    OffsetEpsilon = std::clamp(OffsetEpsilon, MinOffsetEpsilon, MaxOffsetEpsilon);
}

std::optional<QString> TCalStd::UnreadText(const QString &key) const
{
    const TNumberKey *k = NumberKeyOf(key);
    if (!k)
        return std::nullopt;
    for (const auto &[unreadKey, unread] : UnreadValues)
        if (unreadKey == key && SameGiven(FieldValue(*this, *k), unread.Given))
            return unread.Text;
    return std::nullopt;
}

QString TCalStd::StillUnread(const QString &section) const
{
    // An empty text is one that cannot be read too ("OffsetDelay=").
    for (const auto &[key, unread] : UnreadValues)
        if (const TNumberKey *k = NumberKeyOf(key);
            k && SameGiven(FieldValue(*this, *k), unread.Given))
            return UnreadValueEntry(section, key, unread.Text);
    return UnreadData.Lines.isEmpty() ? UnreadSourceEntry(section, *this)
                                      : UnreadLineEntry(section, UnreadData);
}

bool TCalStd::ReadDataSection(TCustomIniFile &ini, const QString &section)
{
    const QString dataSection = section + DataSuffix;
    if (!ini.SectionExists(dataSection))
        return false;
    QStringList lines;
    ini.ReadSectionValues(dataSection, lines);
    const auto n = static_cast<std::size_t>(lines.size());
    std::vector<double> frequencies(n, 0.0);
    std::vector<TComplex> s11(n, TComplex{0, 0});
    std::vector<TComplex> s21, s12, s22;
    std::vector<double> numbers;
    // The first line says whether the set is one-port (3 numbers a line) or
    // two-port (9); a line that says otherwise, or holds an item that is no
    // number, is not read, and none of its neighbours is taken without it.
    std::size_t width = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QString &line = lines[static_cast<qsizetype>(i)];
        ParseNumberList(line, numbers);
        const std::size_t count = numbers.size();
        const bool whole = static_cast<qsizetype>(count) == ItemCount(line) &&
                           (count == 3 || count == 9) && (width == 0 || count == width);
        if (!whole) {
            SetOnePortData({}, false, {});
            UnreadData = {lines, static_cast<int>(i) + 1};
            return true;
        }
        width = count;
        frequencies[i] = numbers[0];
        s11[i] = {numbers[1], numbers[2]};
        if (count == 9) {
            if (s21.empty()) {
                s21.assign(n, TComplex{0, 0});
                s12.assign(n, TComplex{0, 0});
                s22.assign(n, TComplex{0, 0});
            }
            s21[i] = {numbers[3], numbers[4]};
            s12[i] = {numbers[5], numbers[6]};
            s22[i] = {numbers[7], numbers[8]};
        }
    }
    // A single point gives no data set; its line is kept as laid. A
    // section without lines leaves the type to say that data are missing.
    if (n == 1) {
        SetOnePortData({}, false, {});
        UnreadData = {lines, 0};
    } else if (width == 3) {
        SetOnePortData(frequencies, false, s11);
    } else {
        SetTwoPortData(frequencies, s11, s21, s12, s22);
    }
    return true;
}

// --- TCalKit ---

void TCalKit::WriteIni(TCustomIniFile &ini) const
{
    ini.WriteString(KitSection, QStringLiteral("Name"), Name);
    ini.WriteString(KitSection, QStringLiteral("Description"), Description);
    for (int slot = ksShort; slot <= ksThru && slot < Count(); ++slot)
        Std(slot)->WriteIni(ini, SlotSection(slot));
}

bool TCalKit::ReadIni(TCustomIniFile &ini, bool askUser)
{
    const QString place = ini.UnreadPlace(false);
    const QString unreadLines =
        place.isEmpty() ? QString() : ini.FileName() + QStringLiteral(": ") + place;
    if (ini.ValueExists(KitSection, QStringLiteral("Label")) &&
        !ini.ValueExists(KitSection, QStringLiteral("Name")) &&
        !(askUser && ForeignKitReader && !InvisibleMode)) {
        // The box and the converter wait for a person at the screen: a
        // remote client's load never waits on them. A file that gives no
        // standard leaves the kit as it was.
        if (!ImportForeignKitInvisibly(*this, ini))
            return false;
        UnreadLines = unreadLines;
        SourceFile = ini.FileName();
        return true;
    }
    UnreadLines = unreadLines;
    SourceFile = ini.FileName();
    if (ini.ValueExists(KitSection, QStringLiteral("Name"))) {
        Name = ini.ReadString(KitSection, QStringLiteral("Name"), Name);
        Description = ini.ReadString(KitSection, QStringLiteral("Description"), Description);
        for (int slot = ksShort; slot <= ksThru && slot < Count(); ++slot)
            Std(slot)->ReadIni(ini, SlotSection(slot));
    } else if (ini.ValueExists(KitSection, QStringLiteral("Label"))) {
        ForeignKitReader(*this, ini);
    }
    return true;
}

namespace
{

// The values, data lines and sources of data of a kit's standards that its
// file held but could not give, each with the words that introduce its kind
// ("a kit value that is not a number: "), in the order of the file.
std::vector<std::pair<QString, QString>> UnreadEntries(const TCalKit &kit)
{
    std::vector<std::pair<QString, QString>> entries;
    for (int slot = ksShort; slot <= ksThru && slot < kit.Count(); ++slot) {
        const TCalStd &s = *kit.Std(slot);
        const QString &section = s.FileSection.isEmpty() ? SlotSection(slot) : s.FileSection;
        for (const auto &[key, unread] : s.UnreadValues)
            entries.emplace_back(QStringLiteral("a kit value that is not a number: "),
                                 UnreadValueEntry(section, key, unread.Text));
        if (!s.UnreadData.Lines.isEmpty())
            entries.emplace_back(s.UnreadData.Line > 0
                                     ? QStringLiteral("a kit data line that cannot be read: ")
                                     : QStringLiteral("a kit standard without the data it needs: "),
                                 UnreadLineEntry(section, s.UnreadData));
        const QString source = UnreadSourceEntry(section, s);
        if (!source.isEmpty())
            entries.emplace_back(
                s.UnreadSource.Key == QLatin1String("TouchstoneFile")
                    ? QStringLiteral("a kit standard's Touchstone file that cannot be read: ")
                    : QStringLiteral("a kit standard without the data it needs: "),
                source);
    }
    return entries;
}

} // namespace

QStringList TCalKit::UnreadValues() const
{
    QStringList values;
    for (const auto &entry : UnreadEntries(*this))
        values << entry.second;
    return values;
}

QString TCalKit::StillUnread(int slot) const
{
    if (slot < ksShort || slot > ksThru || slot >= Count())
        return QString();
    const TCalStd &s = *Std(slot);
    return s.StillUnread(s.FileSection.isEmpty() ? SlotSection(slot) : s.FileSection);
}

namespace
{

// Every key is always written, so a kit file is complete on its own; its
// framing lines tell a copy cut short from it.
QByteArray KitFileBytes(const TCalKit &kit)
{
    TFastIni ini{QString()};
    kit.WriteIni(ini);
    return MarkAsWhole(ini.Render());
}

// The store starts empty and replaces the file in one step. The old file is
// never read: one that cannot be read is still replaced.
void WriteKitFile(const TCalKit &kit, const QString &path)
{
    ReplaceFile(path, KitFileBytes(kit));
}

// Why the kit read from a file holds values the file could not give: the
// first of them named, "a kit value that is not a number: [Short]
// L0=3.2SE-12" or "a kit data line that cannot be read: [Load\Data] line
// 8: 800000000 +0.1", and how many more; empty when there are none.
QString UnreadValueReason(const TCalKit &kit)
{
    const auto entries = UnreadEntries(kit);
    if (entries.empty())
        return QString();
    QString reason = entries.front().first + entries.front().second;
    if (entries.size() > 1)
        reason += QStringLiteral(" and %1 more").arg(entries.size() - 1);
    return reason;
}

// A line of a kit file as compared with the text kept: without the spaces
// around it and around its first '='.
QString ComparedLine(const QString &line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return line.trimmed();
    return line.left(equals).trimmed() + QLatin1Char('=') + line.mid(equals + 1).trimmed();
}

// A copy kept aside of path ("<path>.not-read", "-2", ...) that holds the
// text of every value, data line and source of data of the kit that could
// not be read, in this layout or the other, and the lines given that the
// program does not write: the file's own text is kept there already, so a
// file the program wrote back with that text needs no further copy. Empty
// when there is none.
QString CopyHoldingUnreadText(const TCalKit &kit, const QString &path,
                              const QStringList &notWritten)
{
    QStringList texts;
    for (int slot = ksShort; slot <= ksThru && slot < kit.Count(); ++slot) {
        const TCalStd &s = *kit.Std(slot);
        for (const auto &[key, unread] : s.UnreadValues)
            texts << ComparedLine(key + QLatin1Char('=') + unread.Text);
        for (const QString &line : s.UnreadData.Lines)
            texts << ComparedLine(line);
        if (!s.UnreadSource.Key.isEmpty())
            texts << ComparedLine(s.UnreadSource.Key + QLatin1Char('=') + s.UnreadSource.Text);
    }
    for (const QString &line : notWritten)
        texts << ComparedLine(line);
    const QString next = UnreadCopyName(path);
    for (int n = 1; n < 1000; ++n) {
        const QString copy =
            path + (n == 1 ? QStringLiteral(".not-read") : QStringLiteral(".not-read-%1").arg(n));
        if (copy == next)
            break;
        QByteArray bytes;
        if (ReadRegularFile(copy, bytes) != 0)
            continue;
        QSet<QString> lines;
        for (const QByteArray &line : bytes.split('\n'))
            lines.insert(ComparedLine(QString::fromUtf8(line)));
        if (std::all_of(texts.begin(), texts.end(),
                        [&lines](const QString &text) { return lines.contains(text); }))
            return copy;
    }
    return QString();
}

// Why an override file gives no kit: what kept the store from reading it
// whole, else no kit in it; empty when it gives one.
QString UnreadKitReason(const TFastIni &ini)
{
    const QString place = ini.UnreadPlace(false);
    if (!place.isEmpty())
        return place;
    if (!ini.ValueExists(KitSection, QStringLiteral("Name")) &&
        !ini.ValueExists(KitSection, QStringLiteral("Label")))
        return QStringLiteral("no calibration kit in it");
    return QString();
}

} // namespace

QString TCalKit::RefusedFileInForce() const
{
    if (RefusedFile.isEmpty() || KitFileBytes(*this) != RefusedAs)
        return QString();
    int number = 0;
    if (const auto *kits = static_cast<const TCalKits *>(Owner()))
        for (int i = 0; i < kits->Count() && number == 0; ++i)
            number = kits->Kit(i) == this ? i + 1 : 0;
    return QStringLiteral("Calibration kit %1 holds the built-in values in place of its file, "
                          "which the start refused: %2; change or reset the kit to calibrate "
                          "with it")
        .arg(number)
        .arg(RefusedFile);
}

void TCalKit::RequireOwnValues() const
{
    const QString refused = RefusedFileInForce();
    if (!refused.isEmpty())
        throw EAbort(refused, 200);
}

void TCalKit::SaveToFile(const QString &fileName) const
{
    WriteKitFile(
        *this, MakeHomeFileName(QStringLiteral("CalKit"), fileName, QStringLiteral(".ckd"), true));
}

void TCalKit::LoadFromFile(const QString &fileName, bool askUser)
{
    const QString path =
        MakeHomeFileName(QStringLiteral("CalKit"), fileName, QStringLiteral(".ckd"), false);
    if (!QFileInfo(path).isFile())
        return;
    TFastIni ini(path);
    // A kit the program saved that lost its end would give the built-in
    // values for every key it lost.
    if (ini.CutShort())
        throw EFileAbort(path, ini.UnreadReason(), 200);
    RequireIniSections(ini, {QStringLiteral("CalKit")}, "Not a calibration kit file");
    // A file that could not be read whole is not taken in part: the kit
    // stays as it was.
    const QString place = ini.UnreadPlace(false);
    if (!place.isEmpty())
        RaiseFileKindError(path, place);
    // Taken without a box, the other layout's file with no standard to take
    // is refused as the start refuses it; the kit stays as it was.
    if (!ReadIni(ini, askUser))
        throw EFileAbort(path, QStringLiteral("no standard of a calibration kit in it"), 200);
    // A kit of this layout stands in the slot now, whatever the start
    // refused; one of the other layout ends the refusal as any change of
    // the kit does (the converter may have been cancelled).
    if (ini.ValueExists(KitSection, QStringLiteral("Name")))
        RefusedFile.clear();
    TCalKitsModule *module = Module();
    if (!module)
        return;
    if (module->Kits) {
        const TCalKit *active = module->Kits->ActiveKit();
        if (active && active->Count() > ksLoad)
            module->SetSystemZ0(active->Std(ksLoad)->OffsetZ0);
    }
    module->Changed(this);
}

void TCalKit::LoadFromFileNamingUnread(const QString &fileName, bool askUser)
{
    const QString path =
        MakeHomeFileName(QStringLiteral("CalKit"), fileName, QStringLiteral(".ckd"), false);
    const bool there = QFileInfo(path).isFile();
    LoadFromFile(fileName, askUser);
    const QString reason = there ? UnreadValueReason(*this) : QString();
    if (!reason.isEmpty())
        throw EFileAbort(path,
                         reason + QStringLiteral("; the kit keeps the text, and a calibration "
                                                 "with that standard is refused until it is set"),
                         200);
}

// --- TCalKitsModule ---

void TCalKitsModule::WriteUserKitFiles()
{
    if (!Kits)
        return;
    // The start said that the folder could not be reached: nothing is
    // written or removed over files it never read. A kit changed in this
    // run is named lost, as a failed save is.
    if (FFolderUnreached) {
        QString folder = CalKitFolder(false);
        folder.chop(1); // its '/'
        for (int i = 0; i < Kits->Count(); ++i)
            if (!Kits->Kit(i)->EqualsBuiltIn())
                throw Exception(FileFailureText(
                    folder,
                    QStringLiteral("not reached at the start; the changed kits are not saved")));
        return;
    }
    QStringList failures;
    for (int i = 0; i < Kits->Count(); ++i) {
        const QString path = UserKitFileName(i);
        const bool unread =
            std::find(FUnreadKits.begin(), FUnreadKits.end(), i) != FUnreadKits.end();
        // One kit's failure neither hides another's nor keeps it unsaved.
        try {
            const TCalKit *kit = Kits->Kit(i);
            const auto asRead = std::find_if(FReadKits.begin(), FReadKits.end(),
                                             [i](const TReadKit &read) { return read.Index == i; });
            const bool read = asRead != FReadKits.end();
            if (read && KitFileBytes(*kit) == asRead->AsRead) {
                // Unchanged since its file was read: the file stays as the
                // user laid it, comments and values it could not read
                // included.
            } else if (!kit->EqualsBuiltIn()) {
                CalKitFolder(true);
                // A file the start could not read is kept aside first, by
                // the record ReadUserKitFiles noted it in; so is one holding
                // lines the program does not write.
                if (read && !asRead->NotWritten.isEmpty())
                    KeepFileAsLaid(path, asRead->NotWritten);
                WriteKitFile(*kit, path);
            } else if ((!unread || kit->RestoredBuiltIn) && QFileInfo::exists(path)) {
                // A kit the user reset goes back to no file, as an intact
                // kit's reset does; a file the start could not read, or
                // one holding lines the program does not write, is kept
                // aside first.
                if (read && !asRead->NotWritten.isEmpty())
                    KeepFileAsLaid(path, asRead->NotWritten);
                KeepUnreadFileAside(path);
                // Another user's file is kept aside by its name: then gone.
                QFile file(path);
                if (file.exists() && !file.remove())
                    failures << FileFailureText(path, file.errorString());
            }
        } catch (const std::exception &e) {
            // A file's failure names its file already.
            const QString message = QString::fromUtf8(e.what());
            failures << (FileFailureOf(e) ? message : FileFailureText(path, message));
        }
    }
    if (!failures.isEmpty())
        throw Exception(failures.join(QLatin1Char('\n')));
}

void TCalKitsModule::ReadUserKitFiles()
{
    FUnreadKits.clear();
    FReadKits.clear();
    FFolderUnreached = false;
    if (!Kits)
        return;
    // A folder the user may not search hides the kits in it; it is not
    // taken for one without kits.
    if (NameUnreachableFolder(CalKitFolder(false),
                              QStringLiteral("the calibration kits stored there are not read, and "
                                             "no kit file there is written or removed in this "
                                             "run"))) {
        FFolderUnreached = true;
        return;
    }
    if (!QFileInfo(CalKitFolder(false)).isDir())
        return;
    for (int i = 0; i < Kits->Count(); ++i) {
        const QString path = UserKitFileName(i);
        const QFileInfo info(path);
        if (!info.exists()) {
            NameCopyOfMissingFile(path);
            continue;
        }
        if (info.isDir()) {
            // That kit cannot be saved while a folder stands in its place.
            std::fprintf(stderr,
                         "VORM: \"%s\" is a folder, not a kit file; calibration kit %d is not "
                         "saved while it stands there\n",
                         qPrintable(path), i + 1);
            std::fflush(stderr);
            continue;
        }
        // One unreadable override file costs that kit its changes, not the
        // start-up; the file itself stays for the user to mend or remove.
        QString reason;
        QString keptAs;
        // Whether the kit took what the file gives (in part, or with values
        // it could not read, included): a file refused whole leaves the
        // built-in kit in the user's kit's place.
        bool taken = false;
        try {
            TFastIni ini(path);
            reason = UnreadKitReason(ini);
            if (reason.isEmpty() && !ini.ValueExists(KitSection, QStringLiteral("Name"))) {
                // The other layout: taken in like an import, and kept aside
                // once before the first save writes it in this one. Its
                // values that cannot be read are named as in this layout.
                if (ImportForeignKitInvisibly(*Kits->Kit(i), ini)) {
                    taken = true;
                    Kits->Kit(i)->SourceFile = path;
                    reason = UnreadValueReason(*Kits->Kit(i));
                    if (!reason.isEmpty())
                        reason += QStringLiteral("; ");
                    reason += QStringLiteral(
                        "a calibration kit of another layout; the program writes it in its own");
                } else {
                    reason = QStringLiteral("no standard of a calibration kit in it");
                }
            } else if (!ini.CutShort()) {
                // A kit the program wrote that lost its end is not taken
                // in part: the kit keeps its built-in values.
                Kits->Kit(i)->ReadIni(ini);
                taken = ini.ValueExists(KitSection, QStringLiteral("Name"));
                // A kit read in part is left as laid while it stays as
                // read: written in the program's form, its file would give
                // defaults in place of the lines it could not place, unsaid
                // at the next start.
                if (!Kits->Kit(i)->UnreadLines.isEmpty())
                    FReadKits.push_back({i, KitFileBytes(*Kits->Kit(i)), QString()});
                if (reason.isEmpty()) {
                    const QByteArray asRead = KitFileBytes(*Kits->Kit(i));
                    QByteArray laid;
                    TFastIni written{QString()};
                    written.Load(asRead);
                    const QStringList notWritten = ReadRegularFile(path, laid) == 0
                                                       ? LinesNotWritten(laid, written)
                                                       : QStringList();
                    FReadKits.push_back(
                        {i, asRead, notWritten.isEmpty() ? QString() : notWritten.first()});
                    reason = UnreadValueReason(*Kits->Kit(i));
                    if (!reason.isEmpty())
                        keptAs = CopyHoldingUnreadText(*Kits->Kit(i), path, notWritten);
                }
            }
        } catch (const std::exception &e) {
            const TFileFailure *failure = FileFailureOf(e);
            reason = failure ? failure->Reason() : QString::fromUtf8(e.what());
        }
        if (!reason.isEmpty()) {
            // A file the program wrote back with the text it could not read,
            // whose first copy holds that text, gets no copy more.
            if (keptAs.isEmpty())
                NoteUnreadFile(path, reason);
            else
                NoteUnreadFileKeptAs(path, reason, keptAs);
            FUnreadKits.push_back(i);
            if (!taken) {
                TCalKit &kit = *Kits->Kit(i);
                kit.RefusedFile = path + QStringLiteral(": ") + reason;
                kit.RefusedAs = KitFileBytes(kit);
            }
        }
    }
}
