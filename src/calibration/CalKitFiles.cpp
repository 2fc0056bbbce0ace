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

#include "Exceptions.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "Numbers.h"
#include "ProgramGlobals.h"
#include "UnreadFiles.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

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
    ini.WriteInteger(section, QStringLiteral("StdType"), StdType);
    ini.WriteString(section, QStringLiteral("Name"), Name);
    const struct {
        const char *Key;
        double Value;
    } polynomial[] = {{"C0", C0}, {"C1", C1}, {"C2", C2}, {"C3", C3},
                      {"L0", L0}, {"L1", L1}, {"L2", L2}, {"L3", L3}};
    for (const auto &p : polynomial)
        ini.WriteFloat(section, QLatin1String(p.Key), p.Value);
    ini.WriteFloat(section, QStringLiteral("OffsetDelay"), OffsetDelay);
    ini.WriteFloat(section, QStringLiteral("OffsetZ0"), OffsetZ0);
    ini.WriteFloat(section, QStringLiteral("OffsetLoss"), OffsetLoss);
    ini.WriteInteger(section, QStringLiteral("OffsetUnit"), OffsetUnit);
    ini.WriteFloat(section, QStringLiteral("OffsetEpsilon"), OffsetEpsilon);
    ini.WriteString(section, QStringLiteral("TouchstoneFile"), TouchstoneFile);
    ini.WriteFloat(section, QStringLiteral("Fmin"), Fmin);
    ini.WriteFloat(section, QStringLiteral("Fmax"), Fmax);
    ini.WriteInteger(section, QStringLiteral("StdMedia"), StdMedia);
    ini.WriteFloat(section, QStringLiteral("HWRatio"), HWRatio);

    const int n = Data.ValidCount();
    if (n == 0)
        return;
    const auto count = static_cast<std::size_t>(n);
    const QString dataSection = section + DataSuffix;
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
    StdType = ini.ReadInteger(section, QStringLiteral("StdType"), StdType);
    Name = ini.ReadString(section, QStringLiteral("Name"), Name);
    const struct {
        const char *Key;
        double *Field;
    } floats[] = {{"C0", &C0},
                  {"C1", &C1},
                  {"C2", &C2},
                  {"C3", &C3},
                  {"L0", &L0},
                  {"L1", &L1},
                  {"L2", &L2},
                  {"L3", &L3},
                  {"OffsetDelay", &OffsetDelay},
                  {"OffsetZ0", &OffsetZ0},
                  {"OffsetLoss", &OffsetLoss},
                  {"OffsetEpsilon", &OffsetEpsilon},
                  {"Fmin", &Fmin},
                  {"Fmax", &Fmax},
                  {"HWRatio", &HWRatio}};
    // The store's number reader refuses infinities and NaN, so such a text
    // keeps the built-in value like a missing key.
    for (const auto &f : floats)
        *f.Field = ini.ReadFloat(section, QLatin1String(f.Key), *f.Field);
    OffsetUnit = ini.ReadInteger(section, QStringLiteral("OffsetUnit"), OffsetUnit);
    StdMedia = ini.ReadInteger(section, QStringLiteral("StdMedia"), StdMedia);
    // The model divides by the offset impedance; a file keeps no value the
    // setters would not accept.
    OffsetZ0 = std::clamp(OffsetZ0, MinOffsetZ0, MaxOffsetZ0);
    OffsetEpsilon = std::clamp(OffsetEpsilon, MinOffsetEpsilon, MaxOffsetEpsilon);

    if (ReadDataSection(ini, section))
        TouchstoneFile = ini.ReadString(section, QStringLiteral("TouchstoneFile"), QString());
    else
        LoadTouchstone(ini.ReadString(section, QStringLiteral("TouchstoneFile"), QString()));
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
    std::size_t lastCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ParseNumberList(lines[static_cast<qsizetype>(i)], numbers);
        lastCount = numbers.size();
        if (lastCount != 3 && lastCount != 9)
            continue; // the point stays zero
        frequencies[i] = numbers[0];
        s11[i] = {numbers[1], numbers[2]};
        if (lastCount == 9) {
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
    if (lastCount == 3)
        SetOnePortData(frequencies, false, s11);
    else
        SetTwoPortData(frequencies, s11, s21, s12, s22);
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

void TCalKit::ReadIni(TCustomIniFile &ini)
{
    if (ini.ValueExists(KitSection, QStringLiteral("Name"))) {
        Name = ini.ReadString(KitSection, QStringLiteral("Name"), Name);
        Description = ini.ReadString(KitSection, QStringLiteral("Description"), Description);
        for (int slot = ksShort; slot <= ksThru && slot < Count(); ++slot)
            Std(slot)->ReadIni(ini, SlotSection(slot));
    } else if (ini.ValueExists(KitSection, QStringLiteral("Label"))) {
        if (ForeignKitReader && !InvisibleMode)
            ForeignKitReader(*this, ini);
        else
            ImportForeignKitInvisibly(*this, ini);
    }
}

namespace
{

// Every key is always written, so a kit file is complete on its own; the
// store starts empty and replaces the file in one step. The old file is
// never read: one that cannot be read is still replaced.
void WriteKitFile(const TCalKit &kit, const QString &path)
{
    TFastIni ini{QString()};
    kit.WriteIni(ini);
    ReplaceFile(path, ini.Render());
}

// Why an override file gives no kit: what kept the store from reading it
// whole, else no kit in it; empty when it gives one.
QString UnreadKitReason(const TFastIni &ini)
{
    if (!ini.UnreadReason().isEmpty())
        return ini.UnreadReason();
    if (!ini.ValueExists(KitSection, QStringLiteral("Name")) &&
        !ini.ValueExists(KitSection, QStringLiteral("Label")))
        return QStringLiteral("no calibration kit in it");
    return QString();
}

} // namespace

void TCalKit::SaveToFile(const QString &fileName) const
{
    WriteKitFile(
        *this, MakeHomeFileName(QStringLiteral("CalKit"), fileName, QStringLiteral(".ckd"), true));
}

void TCalKit::LoadFromFile(const QString &fileName)
{
    const QString path =
        MakeHomeFileName(QStringLiteral("CalKit"), fileName, QStringLiteral(".ckd"), false);
    if (!QFileInfo(path).isFile())
        return;
    TFastIni ini(path);
    RequireIniSections(ini, {QStringLiteral("CalKit")}, "Not a calibration kit file");
    ReadIni(ini);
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

// --- TCalKitsModule ---

void TCalKitsModule::WriteUserKitFiles()
{
    if (!Kits)
        return;
    QStringList failures;
    for (int i = 0; i < Kits->Count(); ++i) {
        const QString path = UserKitFileName(i);
        const bool unread =
            std::find(FUnreadKits.begin(), FUnreadKits.end(), i) != FUnreadKits.end();
        // One kit's failure neither hides another's nor keeps it unsaved.
        try {
            const TCalKit *kit = Kits->Kit(i);
            if (!kit->EqualsBuiltIn()) {
                CalKitFolder(true);
                // A file the start could not read is kept aside first, by
                // the record ReadUserKitFiles noted it in.
                WriteKitFile(*kit, path);
            } else if (!unread && QFileInfo::exists(path)) {
                QFile file(path);
                if (!file.remove())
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
    if (!Kits || !QFileInfo(CalKitFolder(false)).isDir())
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
        try {
            TFastIni ini(path);
            reason = UnreadKitReason(ini);
            if (reason.isEmpty() && !ini.ValueExists(KitSection, QStringLiteral("Name"))) {
                // The other layout: taken in like an import, and kept aside
                // once before the first save writes it in this one.
                reason = ImportForeignKitInvisibly(*Kits->Kit(i), ini)
                             ? QStringLiteral("a calibration kit of another layout; the program "
                                              "writes it in its own")
                             : QStringLiteral("no standard of a calibration kit in it");
            } else {
                Kits->Kit(i)->ReadIni(ini);
            }
        } catch (const std::exception &e) {
            const TFileFailure *failure = FileFailureOf(e);
            reason = failure ? failure->Reason() : QString::fromUtf8(e.what());
        }
        if (!reason.isEmpty()) {
            NoteUnreadFile(path, reason);
            FUnreadKits.push_back(i);
        }
    }
}
