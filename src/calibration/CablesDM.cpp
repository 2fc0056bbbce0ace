#include "CablesDM.h"

#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "SettingsWriters.h"
#include "UnreadFiles.h"
#include "WholeFile.h"

#include <QFile>

TCables *Cables = nullptr;

namespace
{

const QString ListSection = QStringLiteral("CableList");
const QString VersionKey = QStringLiteral("Version");
const QString CountKey = QStringLiteral("Count");
const QString TypeKey = QStringLiteral("Type");
const QString VelocityKey = QStringLiteral("VelocityFactor");
const QString LossKey = QStringLiteral("Loss");
const QString FrequencyKey = QStringLiteral("Frequency");
constexpr int FileVersion = 1;

QString CableSection(int n)
{
    return QStringLiteral("Cable") + QString::number(n);
}

// The numbers of a cable, by key, in the order of the file.
struct TCableNumber {
    const QString &Key;
    double TCableStd::*Field;
};
const TCableNumber CableNumbers[] = {{VelocityKey, &TCableStd::VelocityFactor},
                                     {LossKey, &TCableStd::Loss},
                                     {FrequencyKey, &TCableStd::Frequency}};

// The cable's numbers into the store, each by write, or as the file's text
// where the field still holds what that text gave it.
template <class TWrite>
void WriteNumbers(TCustomIniFile &ini, const QString &section, const TCableStd &c, TWrite write)
{
    for (const TCableNumber &n : CableNumbers) {
        if (const QString *text = UnreadTextOf(c.UnreadValues, n.Key, c.*n.Field))
            ini.WriteString(section, n.Key, *text);
        else
            write(n);
    }
}

QString CableFileName(const QString &fileName, bool forWriting)
{
    return MakeHomeFileName(QStringLiteral("Cable"), fileName, QStringLiteral(".cbl"), forWriting);
}

// The values of the list that could not be read, as "[Cable2] Loss=0.69S5".
QStringList Unread(const std::vector<TCableStd> &list)
{
    QStringList values;
    for (std::size_t i = 0; i < list.size(); ++i)
        for (const auto &[key, unread] : list[i].UnreadValues)
            values << QStringLiteral("[%1] %2=%3")
                          .arg(CableSection(static_cast<int>(i) + 1), key, unread.Text);
    return values;
}

// Why the list's count cannot be read: a "Count" that is there but is no
// number (or empty) would read as the built-in length. Empty when it can.
QString UnreadCount(const TCustomIniFile &ini)
{
    QStringList count;
    NoteUnreadNumber(ini, ListSection, CountKey, true, count);
    if (count.isEmpty())
        return QString();
    return UnreadValuesReason(QStringLiteral("cable count"),
                              {QStringLiteral("[%1] %2").arg(ListSection, count.first())});
}

// Why a cable file holds fewer cables than its count promises: a cable with
// no section, as "Count=3 promises [Cable3], which is missing"; empty when
// each is there. A cable file holds every key of every cable, so only a
// file cut short (or a count typed too high) lacks one; read, it would give
// the built-in cable of that place for the file's. A file without a count
// (a list of the built-in length) promises nothing.
QString MissingCable(const TCustomIniFile &ini, int count)
{
    if (!ini.ValueExists(ListSection, CountKey))
        return QString();
    for (int n = 1; n <= count; ++n)
        if (!ini.SectionExists(CableSection(n)))
            return QStringLiteral("%1=%2 promises [%3], which is missing")
                .arg(CountKey, ini.ReadString(ListSection, CountKey, QString()), CableSection(n));
    return QString();
}

} // namespace

QString TCableStd::FittedName(const QString &text)
{
    if (text.size() <= MaxNameLength)
        return text;
    // Never half a surrogate pair at the cut.
    const int n = text.at(MaxNameLength - 1).isHighSurrogate() ? MaxNameLength - 1 : MaxNameLength;
    return text.left(n);
}

TCables::TCables()
{
    DataModuleCreate();
}

void TCables::DataModuleCreate()
{
    OnChange = nullptr;
    FUnreadAsRead.reset();
    BuildDefaults();
    List = BuiltIn;
    QString path;
    try {
        path = GetHomeDirectory() + QStringLiteral("System/Cables.dat");
        // The user edits it by hand; a run that changes nothing leaves it so.
        KeepAsLaidWhileUnchanged(path);
        NameCopyOfMissingFile(path);
        // No file there reads as an empty list.
        TFastIni ini(path);
        ini.NoteIfUnread();
        // A list this program does not know is left out, and would be lost
        // at the first save.
        if (!ReadIni(ini)) {
            NoteUnreadFile(path, QStringLiteral("a cable list this program does not know"));
        } else if (const QString reason = UnreadValue(ini); !reason.isEmpty()) {
            NoteUnreadFile(path, reason);
            // The texts go back where they were; nothing else of the file
            // is lost by leaving it alone.
            if (ini.UnreadPlace(true).isEmpty())
                FUnreadAsRead = ChangesBytes();
        }
    } catch (const std::exception &e) {
        // An unreadable file counts as none; the user learns it now, not
        // at the end, when the list cannot be saved.
        List = BuiltIn;
        const TFileFailure *failure = FileFailureOf(e);
        NoteUnreadFile(path, failure ? failure->Reason() : QString::fromUtf8(e.what()));
    } catch (...) {
        List = BuiltIn;
    }
}

QString TCables::UnreadValue(const TCustomIniFile &ini) const
{
    // A value that is there but is no number is named with its cable and
    // key: the count reads as the default, a cable's number as none.
    if (const QString count = UnreadCount(ini); !count.isEmpty())
        return count;
    return UnreadValuesReason(QStringLiteral("cable value"), Unread(List));
}

void TCables::BuildDefaults()
{
    struct TRow {
        const char *Name;
        double VelocityFactor;
        double Loss;
    };
    static const TRow rows[] = {{"User Defined", 1.0, 0.0},
                                {"RG142", 0.69, 0.443},
                                {"RG17, 17A", 0.659, 0.18},
                                {"RG174", 0.66, 0.984},
                                {"RG178B", 0.69, 1.509},
                                {"RG187, 188", 0.69, 1.017},
                                {"RG213/U", 0.66, 0.292},
                                {"RG214", 0.659, 0.292},
                                {"RG223", 0.659, 0.165},
                                {"RG55, 55A, 55B", 0.659, 0.541},
                                {"RG58, 58B", 0.659, 1.574},
                                {"RG58A, 58C", 0.659, 0.787},
                                {"RG8, 8A, 10, 10A", 0.659, 0.262},
                                {"RG9, 9A", 0.659, 0.289}};
    BuiltIn.clear();
    for (const TRow &row : rows)
        BuiltIn.push_back(
            TCableStd{QString::fromLatin1(row.Name), row.VelocityFactor, row.Loss, 1000.0, {}});
    BuiltIn.front().Name = TCableStd::FittedName(Translate(BuiltIn.front().Name));
}

TCableStd TCables::PositionDefault(int n) const
{
    if (n >= 1 && n <= static_cast<int>(BuiltIn.size()))
        return BuiltIn[static_cast<std::size_t>(n - 1)];
    return TCableStd{};
}

bool TCables::ReadList(const TCustomIniFile &ini, std::vector<TCableStd> &list) const
{
    if (ini.ReadInteger(ListSection, VersionKey, FileVersion) != FileVersion)
        return false;
    const int count = ini.ReadInteger(ListSection, CountKey, static_cast<int>(BuiltIn.size()));
    // A count no list has is as foreign as another version.
    if (count < 0 || count > MaxCount)
        return false;
    list.clear();
    list.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        TCableStd c = PositionDefault(n);
        const QString section = CableSection(n);
        c.Name = TCableStd::FittedName(ini.ReadString(section, TypeKey, c.Name));
        for (const TCableNumber &number : CableNumbers)
            ReadFloatKeepingText(ini, section, number.Key, c.*number.Field, c.UnreadValues);
        list.push_back(std::move(c));
    }
    return true;
}

bool TCables::ReadIni(const TCustomIniFile &ini)
{
    std::vector<TCableStd> list;
    if (!ReadList(ini, list))
        return false;
    List = std::move(list);
    FListFile = ini.FileName();
    return true;
}

void TCables::WriteIni(TCustomIniFile &ini) const
{
    WriteIntegerIfChanged(ini, ListSection, CountKey, Count(), static_cast<int>(BuiltIn.size()));
    for (int n = 1; n <= Count(); ++n) {
        const TCableStd &c = List[static_cast<std::size_t>(n - 1)];
        const QString section = CableSection(n);
        ini.WriteString(section, TypeKey, c.Name);
        WriteNumbers(ini, section, c,
                     [&](const TCableNumber &n) { ini.WriteFloat(section, n.Key, c.*n.Field); });
    }
}

void TCables::WriteChanges(TCustomIniFile &ini) const
{
    ini.EraseSection(ListSection);
    WriteIntegerIfChanged(ini, ListSection, CountKey, Count(), static_cast<int>(BuiltIn.size()));
    for (int n = 1; n <= Count(); ++n) {
        const TCableStd &c = List[static_cast<std::size_t>(n - 1)];
        const TCableStd d = PositionDefault(n);
        const QString section = CableSection(n);
        ini.EraseSection(section);
        WriteStringIfChanged(ini, section, TypeKey, c.Name, d.Name);
        WriteNumbers(ini, section, c, [&](const TCableNumber &n) {
            WriteFloatIfChanged(ini, section, n.Key, c.*n.Field, d.*n.Field);
        });
    }
}

QByteArray TCables::ChangesBytes() const
{
    TFastIni ini{QString()};
    WriteChanges(ini);
    return ini.Render();
}

void TCables::SaveList()
{
    // A file whose values could not all be read stays as it is while the
    // list is what the start read from it.
    if (FUnreadAsRead && ChangesBytes() == *FUnreadAsRead)
        return;
    TFastIni ini(GetHomeSubfolder(QStringLiteral("System"), true) + QStringLiteral("Cables.dat"));
    WriteChanges(ini);
    // Replaced whole through a temporary file, or deleted when empty; a
    // list the start could not read is kept aside first.
    ini.UpdateFile();
}

void TCables::LoadFromFile(const QString &fileName)
{
    const QString path = CableFileName(fileName, false);
    if (QFile::exists(path)) {
        // A file that cannot be read or is no cable list is refused before
        // the list changes. A list of the default length has no list
        // section, but every list file has its first cable's. So is one
        // with a value that is no number: the list would not be the file's.
        // A file the program wrote that was cut short is refused as such.
        TFastIni ini(path);
        RequireIniSections(ini, {ListSection, CableSection(1)}, "Not a cable list file");
        if (const QString place = ini.UnreadPlace(true); !place.isEmpty())
            RaiseFileKindError(path, place);
        if (const QString count = UnreadCount(ini); !count.isEmpty())
            RaiseFileKindError(path, count);
        // Another version, or a count no list has, leaves the list as it is.
        std::vector<TCableStd> list;
        if (ReadList(ini, list)) {
            if (const QString missing = MissingCable(ini, static_cast<int>(list.size()));
                !missing.isEmpty())
                RaiseFileKindError(path, missing);
            const QString reason = UnreadValuesReason(QStringLiteral("cable value"), Unread(list));
            if (!reason.isEmpty())
                RaiseFileKindError(path, reason);
            List = std::move(list);
        }
    }
    Changed();
}

void TCables::SaveToFile(const QString &fileName)
{
    // The old file stays until the new one has replaced it whole; a failed
    // write raises, naming the file and the reason.
    const QString path = CableFileName(fileName, true);
    TFastIni ini{QString()};
    WriteIni(ini);
    // Framed, so that a copy of it cut short is refused, not loaded with
    // built-in cables for the ones it lost.
    ReplaceFile(path, MarkAsWhole(ini.Render()));
}

void TCables::RestoreDefaults()
{
    try {
        TFastIni ini{QString()};
        ReadIni(ini);
    } catch (...) {
    }
    Changed();
}

QString TCables::Name(std::uint32_t i) const
{
    return InRange(i) ? List[i].Name : QString();
}

double TCables::VelocityFactor(std::uint32_t i) const
{
    return InRange(i) ? List[i].VelocityFactor : 1.0;
}

double TCables::Loss(std::uint32_t i) const
{
    return InRange(i) ? List[i].Loss : 0.0;
}

double TCables::Frequency(std::uint32_t i) const
{
    return InRange(i) ? List[i].Frequency : 1000.0;
}

QStringList TCables::UnreadValues(std::uint32_t i) const
{
    QStringList values;
    if (!InRange(i))
        return values;
    // An empty text is one that cannot be read too ("Loss=").
    for (const TCableNumber &n : CableNumbers)
        if (const QString *text = UnreadTextOf(List[i].UnreadValues, n.Key, List[i].*n.Field))
            values << n.Key + QLatin1Char('=') + *text;
    return values;
}

std::optional<QString> TCables::UnreadText(std::uint32_t i, double TCableStd::*field) const
{
    if (!InRange(i))
        return std::nullopt;
    for (const TCableNumber &n : CableNumbers)
        if (n.Field == field) {
            if (const QString *text = UnreadTextOf(List[i].UnreadValues, n.Key, List[i].*field))
                return *text;
        }
    return std::nullopt;
}

QString TCables::SelectionRefusal(std::uint32_t i) const
{
    const QString reason = UnreadValuesReason(QStringLiteral("value"), UnreadValues(i));
    if (reason.isEmpty())
        return reason;
    // Named with the file the user mends it in, as a kit read in part is.
    return QStringLiteral("cable %1 of %2: %3").arg(QString::number(i + 1), FListFile, reason);
}

void TCables::SetName(std::uint32_t i, const QString &text)
{
    if (InRange(i))
        List[i].Name = TCableStd::FittedName(text);
    Changed();
}

void TCables::SetVelocityFactor(std::uint32_t i, double value)
{
    if (InRange(i))
        List[i].VelocityFactor = value;
    Changed();
}

void TCables::SetLoss(std::uint32_t i, double value)
{
    if (InRange(i))
        List[i].Loss = value;
    Changed();
}

void TCables::SetFrequency(std::uint32_t i, double value)
{
    if (InRange(i))
        List[i].Frequency = value;
    Changed();
}

void TCables::InsertCable(std::uint32_t i)
{
    TCableStd cable;
    cable.Name = TCableStd::FittedName(Translate(QStringLiteral("New cable")));
    if (List.empty()) {
        List.push_back(cable);
    } else {
        const std::size_t at = std::min<std::size_t>(i, List.size() - 1) + 1;
        List.insert(List.begin() + static_cast<std::ptrdiff_t>(at), cable);
    }
    Changed();
}

void TCables::DeleteCable(std::uint32_t i)
{
    if (!InRange(i))
        return;
    List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
    Changed();
}

void TCables::Changed()
{
    FireEvent(OnChange, this);
}
