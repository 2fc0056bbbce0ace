// The MMEMory commands: the program's files saved and recalled by name,
// files copied, deleted and transferred, folders made.
//
// Every name passes the client file-name resolver before anything touches
// the disk: a bare name lands in its kind's folder with its kind's
// extension, a relative one is taken relative to the home folder, and
// nothing outside the home folder is reached. A load of a missing file
// reports 256, of one that cannot be read 200; a store that fails 200.

#include "ScpiHandlers.h"

#include "CablesDM.h"
#include "CalKitsDM.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "FixtParam.h"
#include "HomeFolder.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "ScannerUnit.h"
#include "ScpiFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

// A file kind: its folder under the home folder and its extension.
struct TKind {
    const char *Folder;
    const char *Extension;
};

constexpr TKind StateKind{"State", ".cfg"};
constexpr TKind ImageKind{"Image", ".bmp"};
constexpr TKind KitKind{"CalKit", ".ckd"};
constexpr TKind LimitKind{"Limit", ".lim"};
constexpr TKind RippleKind{"Limit", ".rlm"};
constexpr TKind SegmentKind{"Segment", ".seg"};
constexpr TKind CableKind{"Cable", ".cbl"};
constexpr TKind CsvKind{"CSV", ".csv"};
constexpr TKind TouchstoneKind{"Touchstone", ""};
constexpr TKind CalibrationKind{"State", ".cal"};
constexpr TKind PlainKind{nullptr, ""};

// The client's name resolved for a kind: 0 with the path, or 256. A name
// without extension gets the kind's, so that the owner writes the very
// file that was checked.
int Resolve(const std::string &name, const TKind &kind, QString &path)
{
    QString text = QString::fromStdString(name);
    if (kind.Extension[0])
        DefaultFileExt(text, QString::fromLatin1(kind.Extension));
    const QString folder =
        kind.Folder ? GetHomeSubfolder(QString::fromLatin1(kind.Folder), true) : GetHomeDirectory();
    if (const int code = ResolveClientFileName(text.toStdString(), folder, path))
        return code;
    return IsRegularFileOrAbsent(path) ? 0 : ScpiCode::FileNameNotFound;
}

bool ReadName(TDeviceFunctions &c, const ScpiParam &p, const TKind &kind, QString &path)
{
    std::string name;
    if (!c.ReadString(p, name))
        return false;
    if (const int code = Resolve(name, kind, path)) {
        c.ReportError(code);
        return false;
    }
    return true;
}

// Runs an owner's save or load; what it raises becomes its code (200 when
// it has none of its own).
int RunOwner(const std::function<void()> &owner)
{
    try {
        owner();
        return 0;
    } catch (const EAbort &e) {
        return e.Code() ? e.Code() : ScpiCode::Execution;
    } catch (const std::exception &) {
        return ScpiCode::Execution;
    }
}

using TOwner = std::function<int(const QString &)>;

// A load of a resolved path: the file must be there; the owner reads it.
void LoadPath(TDeviceFunctions &c, const QString &path, const TOwner &owner)
{
    if (!QFileInfo(path).isFile())
        c.ReportError(ScpiCode::FileNameNotFound);
    else if (const int code = owner(path))
        c.ReportError(code);
}

// A store to a resolved path: the owner writes the file; a file that is
// not there afterwards is a failure.
void StorePath(TDeviceFunctions &c, const QString &path, const TOwner &owner)
{
    int code = owner(path);
    if (code == 0 && !QFileInfo(path).isFile())
        code = ScpiCode::Execution;
    if (code)
        c.ReportError(code == ScpiCode::FileNameNotFound ? ScpiCode::Execution : code);
}

void Load(TDeviceFunctions &c, const ScpiParam &p, const TKind &kind, const TOwner &owner)
{
    QString path;
    if (ReadName(c, p, kind, path))
        LoadPath(c, path, owner);
}

void Store(TDeviceFunctions &c, const ScpiParam &p, const TKind &kind, const TOwner &owner)
{
    QString path;
    if (ReadName(c, p, kind, path))
        StorePath(c, path, owner);
}

// The kit, segment and cable owners read a file without any of their
// sections as an empty one and say nothing: such a file is refused before
// they change anything.
void RequireSection(const QString &path, std::initializer_list<const char *> sections)
{
    const TFastIni ini(path);
    if (std::none_of(sections.begin(), sections.end(),
                     [&](const char *section) { return ini.SectionExists(QLatin1String(section)); }))
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
}

TOwner Owner(const std::function<void(const QString &)> &f)
{
    return [f](const QString &path) { return RunOwner([&] { f(path); }); };
}

TCalKit *KitOf(TDeviceFunctions &c, unsigned suffix)
{
    TCalKits *kits = CalKitsModule ? CalKitsModule->Kits : nullptr;
    if (!kits || suffix < 1 || suffix > static_cast<unsigned>(kits->Count())) {
        c.ReportError(ScpiCode::SuffixRange);
        return nullptr;
    }
    return kits->Kit(static_cast<int>(suffix) - 1);
}

TMeasurement &ActiveTrace(const TDeviceFunctions &c)
{
    const TScpiHost &host = c.Host();
    TMeasureList *list = host.GetMeasureList(host.ActiveChannel());
    if (!list || list->Count() == 0)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *list->GetItem(std::clamp(host.ActiveTrace(host.ActiveChannel()), 0, list->Count() - 1));
}

TRange &ActiveRange(const TDeviceFunctions &c)
{
    const TScpiHost &host = c.Host();
    TRange *range = host.ActiveChannel() < host.ChannelCount() ? host.GetRange(host.ActiveChannel())
                                                               : nullptr;
    if (!range)
        throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
    return *range;
}

// Copies source over destination through a temporary file in the
// destination's folder: a copy that fails midway leaves the old file.
int CopyFile(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return ScpiCode::Execution;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return ScpiCode::Execution;
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0 || (n > 0 && out.write(buffer, n) != n)) {
            out.cancelWriting();
            return ScpiCode::Execution;
        }
        if (n == 0)
            break;
    }
    return out.commit() ? 0 : ScpiCode::Execution;
}

void Transfer(TDeviceFunctions &c, const ScpiParam &p)
{
    // A transfer that fails still answers, with an empty line, so that a
    // client waiting for the block reads the answer and then the error.
    QString path;
    if (!ReadName(c, p, PlainKind, path)) {
        c.AppendRawItem(std::string());
        return;
    }
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        c.AppendRawItem(std::string());
        c.ReportError(ScpiCode::FileNameNotFound);
        return;
    }
    const std::size_t room = c.ReplyRoom();
    const std::size_t most = room > 10 ? room - 10 : 0;
    std::string block(most, '\0');
    const qint64 n = file.read(block.data(), static_cast<qint64>(most));
    block.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    char header[16];
    std::snprintf(header, sizeof header, "#8%08zu", block.size());
    c.AppendRawItem(header + block);
    if (block.size() == most && !file.atEnd())
        c.PushError(ScpiCode::QueryTruncated);
}

// Reads a Touchstone file into a data set through the active channel.
bool ReadTouchstone(const TDeviceFunctions &c, const QString &path, TFixtParam &set)
{
    return ActiveRange(c).ReadTouchstoneData(path, set, c.Host().GetTouchstoneAdoptGrid());
}

constexpr const char *SaveTypes[] = {"STAT", "CST", "DST", "CDST"};
constexpr const char *SnpFormats[] = {"RI", "MA", "DB"};
constexpr const char *SnpUnits[] = {"HZ", "KHZ", "MHZ", "GHZ"};

} // namespace

void RunFile(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];
    TScpiHost &host = c.Host();
    auto hostOwner = [](auto call) {
        return [call](const QString &path) { return call(path.toStdString()); };
    };

    switch (h) {
    // ---- states, images, channel slots ----
    case TH::StoreState:
        Store(c, p0, StateKind, hostOwner([&](const std::string &f) { return host.SaveState(f); }));
        break;
    case TH::LoadState: {
        std::string name;
        if (!c.ReadString(p0, name))
            break;
        if (name.empty()) {
            if (const int code = host.RecallState({}))
                c.ReportError(code);
            break;
        }
        QString path;
        if (const int code = Resolve(name, StateKind, path)) {
            c.ReportError(code);
            break;
        }
        LoadPath(c, path, hostOwner([&](const std::string &f) { return host.RecallState(f); }));
        break;
    }
    case TH::SaveType: {
        int index = 0;
        if (ReadChoice(c, p0, index))
            host.SetSaveTypeText(SaveTypes[std::clamp(index, 0, 3)]);
        break;
    }
    case TH::SaveTypeQ:
        c.AppendString(host.GetSaveTypeText());
        break;
    case TH::StoreImage:
        Store(c, p0, ImageKind, hostOwner([&](const std::string &f) { return host.SaveScreenImage(f); }));
        break;
    case TH::StoreSlot:
    case TH::LoadSlot: {
        int slot = 0;
        if (!ReadChoice(c, p0, slot))
            break;
        slot = std::clamp(slot, 0, 3);
        if (const int code = h == TH::StoreSlot ? host.SaveChannelSlot(slot) : host.RecallChannelSlot(slot))
            c.ReportError(code);
        break;
    }
    case TH::ClearSlots:
        host.ClearChannelSlots();
        break;

    // ---- channel calibration ----
    case TH::StoreCalibration:
    case TH::LoadCalibration: {
        std::string name;
        if (!c.SelectSuffixes(row, command.Suffixes) || !c.ReadString(p0, name))
            break;
        const int channel = c.Channel();
        QString path;
        if (const int code = Resolve(name, CalibrationKind, path)) {
            c.ReportError(code);
            break;
        }
        if (h == TH::StoreCalibration)
            StorePath(c, path, hostOwner([&](const std::string &f) { return host.SaveCalibration(channel, f); }));
        else
            LoadPath(c, path, hostOwner([&](const std::string &f) { return host.LoadCalibration(channel, f); }));
        break;
    }

    // ---- kits, limit tables, segments, cables ----
    case TH::StoreKit:
    case TH::LoadKit: {
        std::string name;
        if (!c.ReadString(p0, name))
            break;
        TCalKit *kit = KitOf(c, command.Suffixes[0]);
        if (!kit)
            break;
        QString path;
        if (const int code = Resolve(name, KitKind, path)) {
            c.ReportError(code);
            break;
        }
        if (h == TH::StoreKit)
            StorePath(c, path, Owner([&](const QString &f) { kit->SaveToFile(f); }));
        else
            LoadPath(c, path, Owner([&](const QString &f) {
                         RequireSection(f, {"CalKit"});
                         kit->LoadFromFile(f);
                     }));
        break;
    }
    case TH::StoreLimit:
        Store(c, p0, LimitKind, Owner([&](const QString &f) { ActiveTrace(c).SaveLimitFile(f); }));
        break;
    case TH::LoadLimit:
        Load(c, p0, LimitKind, Owner([&](const QString &f) { ActiveTrace(c).LoadLimitFile(f); }));
        break;
    case TH::StoreRipple:
        Store(c, p0, RippleKind, Owner([&](const QString &f) { ActiveTrace(c).SaveRippleFile(f); }));
        break;
    case TH::LoadRipple:
        Load(c, p0, RippleKind, Owner([&](const QString &f) { ActiveTrace(c).LoadRippleFile(f); }));
        break;
    case TH::StoreSegments:
        Store(c, p0, SegmentKind, Owner([&](const QString &f) { ActiveRange(c).SaveSegmentFile(f); }));
        break;
    case TH::LoadSegments:
        Load(c, p0, SegmentKind, Owner([&](const QString &f) {
                 RequireSection(f, {"SegmentSweepData"});
                 ActiveRange(c).LoadSegmentFile(f);
             }));
        break;
    case TH::LoadCables:
        Load(c, p0, CableKind, Owner([&](const QString &f) {
                 if (!Cables)
                     throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
                 // A list of the default length has no list section.
                 RequireSection(f, {"CableList", "Cable1"});
                 Cables->LoadFromFile(f);
             }));
        break;

    // ---- trace data ----
    case TH::StoreCsv:
        Store(c, p0, CsvKind, Owner([&](const QString &f) {
                  TMeasureList *list = host.GetMeasureList(host.ActiveChannel());
                  if (!list)
                      throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
                  TCsvOptions options;
                  options.Scope = 0;
                  options.Stimulus = true;
                  options.Comment = false;
                  options.Format = 0;
                  list->SaveCsv(f, options);
              }));
        break;
    case TH::StoreSnp: {
        std::string name;
        if (!c.ReadString(p0, name))
            break;
        // The extension follows the type option.
        QString text = QString::fromStdString(name);
        DefaultFileExt(text, host.GetTouchstoneType() == 0 ? QStringLiteral(".s1p")
                                                            : QStringLiteral(".s2p"));
        QString path;
        if (const int code = Resolve(text.toStdString(), TouchstoneKind, path)) {
            c.ReportError(code);
            break;
        }
        StorePath(c, path, hostOwner([&](const std::string &f) { return host.SaveTouchstoneFile(f); }));
        break;
    }
    case TH::SnpFormat: {
        int index = 0;
        if (ReadChoice(c, p0, index)) // RI, DB, MA
            host.SetTouchstoneFormat(index == 0 ? 0 : index == 1 ? 2 : 1);
        break;
    }
    case TH::SnpFormatQ:
        c.AppendText(SnpFormats[std::clamp(host.GetTouchstoneFormat(), 0, 2)]);
        break;
    case TH::SnpUnit: {
        int index = 0;
        if (ReadChoice(c, p0, index))
            host.SetTouchstoneUnit(std::clamp(index, 0, 3));
        break;
    }
    case TH::SnpUnitQ:
        c.AppendText(SnpUnits[std::clamp(host.GetTouchstoneUnit(), 0, 3)]);
        break;
    case TH::SnpS1p: {
        std::int32_t port = 0;
        if (!c.ReadInteger(p0, port))
            break;
        if (port != 1)
            c.ReportError(ScpiCode::DataOutOfRange);
        else
            host.SetTouchstoneType(0);
        break;
    }
    case TH::SnpS1pQ:
        c.AppendInt(host.GetTouchstoneType() + 1);
        break;
    case TH::SnpS2p:
        host.SetTouchstoneType(1);
        break;
    case TH::SnpS2pQ:
        c.AppendText("1,2");
        break;
    case TH::SnpAdoptGrid: {
        bool on = false;
        if (ReadBool(c, p0, on))
            host.SetTouchstoneAdoptGrid(on);
        break;
    }
    case TH::SnpAdoptGridQ:
        c.AppendBool(host.GetTouchstoneAdoptGrid());
        break;
    case TH::LoadSnp:
        Load(c, p0, TouchstoneKind, [&](const QString &f) {
            TFixtParam set;
            if (!ReadTouchstone(c, f, set))
                return ScpiCode::Execution;
            TScanner &scanner = ScannerOf(c);
            if (scanner.TriggerMode != TriggerHold)
                scanner.SetTriggerMode(TriggerHold);
            else
                scanner.Stop();
            ActiveRange(c).LoadPointsFromDataSet(set);
            return 0;
        });
        break;
    case TH::LoadSnpMemory: {
        const int channel = host.ActiveChannel();
        TMeasureList *list = host.GetMeasureList(channel);
        const unsigned t = command.Suffixes[0];
        if (!list || t < 1 || t > static_cast<unsigned>(list->Count())) {
            c.ReportError(ScpiCode::InvalidTrace);
            break;
        }
        TMeasurement &trace = *list->GetItem(static_cast<int>(t) - 1);
        Load(c, p0, TouchstoneKind, [&](const QString &f) {
            TFixtParam set;
            if (!trace.Memories)
                return static_cast<int>(ScpiCode::Execution);
            trace.Memories->Clear();
            if (!ReadTouchstone(c, f, set) || !trace.Memories->MemoryFromFixtParam(set))
                return static_cast<int>(ScpiCode::Execution);
            return 0;
        });
        break;
    }
    case TH::LoadPortLoss:
        if (const int code = c.SelectTrace(command.Suffixes[0]))
            c.ReportError(code);
        else
            c.ReportError(ScpiCode::Execution);
        break;
    case TH::StorePortLoss:
        break;

    // ---- files and folders ----
    case TH::Copy: {
        QString source, destination;
        if (!ReadName(c, p0, PlainKind, source) || !ReadName(c, command.Params[1], PlainKind, destination))
            break;
        if (!QFileInfo(source).isFile()) {
            c.ReportError(ScpiCode::FileNameNotFound);
            break;
        }
        if (const int code = CopyFile(source, destination))
            c.ReportError(code);
        break;
    }
    case TH::Delete: {
        QString path;
        if (!ReadName(c, p0, PlainKind, path))
            break;
        if (!QFileInfo(path).isFile())
            c.ReportError(ScpiCode::FileNameNotFound);
        else if (!QFile::remove(path))
            c.ReportError(ScpiCode::Execution);
        break;
    }
    case TH::MakeFolder: {
        std::string name;
        QString path;
        if (!c.ReadString(p0, name))
            break;
        if (const int code = ResolveClientFileName(name, GetHomeDirectory(), path)) {
            c.ReportError(code);
            break;
        }
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
            c.ReportError(ScpiCode::Execution);
        break;
    }
    case TH::Transfer:
        Transfer(c, p0);
        break;
    case TH::Catalog:
        c.ReportError(ScpiCode::Execution);
        break;
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
