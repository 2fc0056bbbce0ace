#include "CablesDM.h"

#include "FastIni.h"
#include "FileFailure.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "Numbers.h"
#include "SettingsWriters.h"
#include "UnreadFiles.h"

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

QString CableFileName(const QString &fileName, bool forWriting)
{
    return MakeHomeFileName(QStringLiteral("Cable"), fileName, QStringLiteral(".cbl"), forWriting);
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
    BuildDefaults();
    List = BuiltIn;
    QString path;
    try {
        path = GetHomeDirectory() + QStringLiteral("System/Cables.dat");
        NameCopyOfMissingFile(path);
        // No file there reads as an empty list.
        TFastIni ini(path);
        ini.NoteIfUnread();
        // A list this program does not know is left out, and would be lost
        // at the first save.
        if (!ReadIni(ini))
            NoteUnreadFile(path, QStringLiteral("a cable list this program does not know"));
        else if (const QString reason = UnreadValue(ini); !reason.isEmpty())
            NoteUnreadFile(path, reason);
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
    // A value that is there but is no number reads as the default, and the
    // first save would write the default over it.
    auto notANumber = [&ini](const QString &section, const QString &key, bool integer) {
        const QString text = ini.ReadString(section, key, QString());
        if (text.isEmpty())
            return false;
        int n = 0;
        if (integer)
            return !TryParseInt32(text, n);
        try {
            static_cast<void>(ParseFloat(text));
            return false;
        } catch (const EConvertError &) {
            return true;
        }
    };
    if (notANumber(ListSection, CountKey, true))
        return QStringLiteral("a cable count that is not a number");
    for (int n = 1; n <= Count(); ++n)
        for (const QString &key : {VelocityKey, LossKey, FrequencyKey})
            if (notANumber(CableSection(n), key, false))
                return QStringLiteral("a cable value that is not a number");
    return QString();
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
            TCableStd{QString::fromLatin1(row.Name), row.VelocityFactor, row.Loss, 1000.0});
    BuiltIn.front().Name = TCableStd::FittedName(Translate(BuiltIn.front().Name));
}

TCableStd TCables::PositionDefault(int n) const
{
    if (n >= 1 && n <= static_cast<int>(BuiltIn.size()))
        return BuiltIn[static_cast<std::size_t>(n - 1)];
    return TCableStd{};
}

bool TCables::ReadIni(const TCustomIniFile &ini)
{
    if (ini.ReadInteger(ListSection, VersionKey, FileVersion) != FileVersion)
        return false;
    const int count = ini.ReadInteger(ListSection, CountKey, static_cast<int>(BuiltIn.size()));
    // A count no list has is as foreign as another version.
    if (count < 0 || count > MaxCount)
        return false;
    std::vector<TCableStd> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        const TCableStd d = PositionDefault(n);
        const QString section = CableSection(n);
        list.push_back(TCableStd{TCableStd::FittedName(ini.ReadString(section, TypeKey, d.Name)),
                                 ini.ReadFloat(section, VelocityKey, d.VelocityFactor),
                                 ini.ReadFloat(section, LossKey, d.Loss),
                                 ini.ReadFloat(section, FrequencyKey, d.Frequency)});
    }
    List = std::move(list);
    return true;
}

void TCables::WriteIni(TCustomIniFile &ini) const
{
    WriteIntegerIfChanged(ini, ListSection, CountKey, Count(), static_cast<int>(BuiltIn.size()));
    for (int n = 1; n <= Count(); ++n) {
        const TCableStd &c = List[static_cast<std::size_t>(n - 1)];
        const QString section = CableSection(n);
        ini.WriteString(section, TypeKey, c.Name);
        ini.WriteFloat(section, VelocityKey, c.VelocityFactor);
        ini.WriteFloat(section, LossKey, c.Loss);
        ini.WriteFloat(section, FrequencyKey, c.Frequency);
    }
}

void TCables::SaveList()
{
    TFastIni ini(GetHomeSubfolder(QStringLiteral("System"), true) + QStringLiteral("Cables.dat"));
    ini.EraseSection(ListSection);
    WriteIntegerIfChanged(ini, ListSection, CountKey, Count(), static_cast<int>(BuiltIn.size()));
    for (int n = 1; n <= Count(); ++n) {
        const TCableStd &c = List[static_cast<std::size_t>(n - 1)];
        const TCableStd d = PositionDefault(n);
        const QString section = CableSection(n);
        ini.EraseSection(section);
        WriteStringIfChanged(ini, section, TypeKey, c.Name, d.Name);
        WriteFloatIfChanged(ini, section, VelocityKey, c.VelocityFactor, d.VelocityFactor);
        WriteFloatIfChanged(ini, section, LossKey, c.Loss, d.Loss);
        WriteFloatIfChanged(ini, section, FrequencyKey, c.Frequency, d.Frequency);
    }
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
        // section, but every list file has its first cable's.
        TFastIni ini(path);
        RequireIniSections(ini, {ListSection, CableSection(1)}, "Not a cable list file");
        ReadIni(ini);
    }
    Changed();
}

void TCables::SaveToFile(const QString &fileName)
{
    // The old file stays until the new one has replaced it whole; a failed
    // write raises, naming the file and the reason.
    TFastIni ini(CableFileName(fileName, true));
    ini.Clear();
    WriteIni(ini);
    ini.UpdateFile();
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
