// The MMEMory commands: the program's files saved and recalled by name,
// files copied, deleted and transferred, folders made.
//
// Every name passes the client file-name resolver before anything touches
// the disk: a bare name lands in its kind's folder with its kind's
// extension, a relative one is taken relative to the home folder, and
// nothing outside the home folder is reached. A load of a missing file
// reports 256, of one that cannot be read or is not of its kind 200; a store
// that fails 200; each error's text goes on with ";<file>: <reason>".

#include "ScpiHandlers.h"

#include "CablesDM.h"
#include "CalKitsDM.h"
#include "Exceptions.h"
#include "FileFailure.h"
#include "FixtParam.h"
#include "HomeFolder.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "RegularFile.h"
#include "ScannerUnit.h"
#include "ScpiErrors.h"
#include "ScpiFileNames.h"
#include "ScpiFileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;
namespace K = FileKinds;

// Reads the name parameter and resolves it into path. A false answer means the command is over:
// callers add no error of their own. The load flag picks the resolver that looks for a completed
// file, so the Touchstone name "dut" may resolve to "dut.s1p" when loading, while a store only
// gets its kind's fixed extension.
bool ReadName(TDeviceFunctions &c, const ScpiParam &p, const TFileKind &kind, QString &path,
              bool load = false)
{
    std::string name;
    if (!c.ReadString(p, name))
        return false;
    // A TFileResult is true when it holds a failure, so this branch is the refusal and path must
    // not be used after it.
    if (const TFileResult refused =
            load ? ResolveLoadOfKind(name, kind, path) : ResolveFileOfKind(name, kind, path)) {
        ReportFileResult(c, refused);
        return false;
    }
    return true;
}

// The owner sees only a resolved path of a file that is there. Whatever goes wrong, in the name,
// the file or the owner, is reported once, through one of the two ReportFileResult calls.
void Load(TDeviceFunctions &c, const ScpiParam &p, const TFileKind &kind, const TFileOwner &owner)
{
    QString path;
    if (ReadName(c, p, kind, path, true))
        ReportFileResult(c, LoadFilePath(path, owner));
}

// Resolves without looking for existing files: the name "a" stored as a state becomes "a.cfg" in
// the State folder, whether or not it is there yet.
void Store(TDeviceFunctions &c, const ScpiParam &p, const TFileKind &kind, const TFileOwner &owner)
{
    QString path;
    if (ReadName(c, p, kind, path))
        ReportFileResult(c, StoreFilePath(path, owner));
}

// Kit suffixes count from 1 and the list from 0, so suffix 1 gives Kit(0). Null comes back after
// the error is reported, also when the kit module or its list does not exist, and the caller then
// just leaves.
TCalKit *KitOf(TDeviceFunctions &c, unsigned suffix)
{
    TCalKits *kits = CalKitsModule ? CalKitsModule->Kits : nullptr;
    if (!kits || suffix < 1 || suffix > static_cast<unsigned>(kits->Count())) {
        c.ReportError(ScpiCode::SuffixRange);
        return nullptr;
    }
    return kits->Kit(static_cast<int>(suffix) - 1);
}

// Answers a file's bytes as one definite-length block: "#8", the length in eight decimal digits,
// then the data. A file of 1234 bytes gives "#800001234" followed by its 1234 bytes.
void Transfer(TDeviceFunctions &c, const ScpiParam &p)
{
    // A transfer that fails still answers, with an empty line, so that a
    // client waiting for the block reads the answer and then the error.
    QString path;
    if (!ReadName(c, p, K::Plain, path)) {
        c.AppendRawItem(std::string());
        return;
    }
    QFile file;
    // Every reason for which the file cannot be opened is reported under the one file-name code;
    // the reason itself survives only in the detail text.
    if (const int code = OpenRegularFile(path, file)) {
        c.AppendRawItem(std::string());
        ReportFileResult(c,
                         {ScpiCode::FileNameNotFound,
                          (ClientFileName(path) + QStringLiteral(": ") + RegularFileErrorText(code))
                              .toStdString()});
        return;
    }
    // The block header takes 10 characters of the reply, so a room of 4096 leaves 4086 for data.
    // The comparison keeps the unsigned subtraction from wrapping round when the room is 10 or
    // less.
    const std::size_t room = c.ReplyRoom();
    const std::size_t most = room > 10 ? room - 10 : 0;
    std::string block(most, '\0');
    // A failed read gives a negative count, which becomes an empty block, so the length in the
    // header agrees with the bytes that follow it.
    const qint64 n = file.read(block.data(), static_cast<qint64>(most));
    block.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    char header[16];
    std::snprintf(header, sizeof header, "#8%08zu", block.size());
    c.AppendRawItem(header + block);
    // Truncation is reported only when the data filled the whole room and the file still has more;
    // a file of exactly that size is complete. The client gets the leading part as well as the
    // error.
    if (block.size() == most && !file.atEnd())
        c.PushError(ScpiCode::QueryTruncated);
}

// Indexed directly by the client's choice, so the order here must follow the keyword order in the
// command's row.
constexpr const char *SaveTypes[] = {"STAT", "CST", "DST", "CDST"};
// Indexed by the host's format number (0 RI, 1 MA, 2 DB), which is not the order of the client's
// choices.
constexpr const char *SnpFormats[] = {"RI", "MA", "DB"};
constexpr const char *SnpUnits[] = {"HZ", "KHZ", "MHZ", "GHZ"};

} // namespace

// Runs one file command. Setters and file operations append nothing to the reply on success, and
// queries append their answer. The lambdas passed as owners capture locals by reference, so they
// must run before this function returns and may not be kept.
void RunFile(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];
    TScpiHost &host = c.Host();

    switch (h) {
    // ---- states, images, channel slots ----
    case TH::StoreState:
        Store(c, p0, K::State, HostOwner([&](const std::string &f) { return host.SaveState(f); }));
        break;
    // Does not go through Load: an empty name means the default state here, but the common
    // resolver would refuse it, so the name goes on as the client wrote it.
    case TH::LoadState: {
        std::string name;
        if (c.ReadString(p0, name))
            ReportFileResult(c, LoadStateFile(host, name));
        break;
    }
    case TH::SaveType: {
        int index = 0;
        // The clamp keeps the table lookup in bounds even if the row offered more than four
        // choices.
        if (ReadChoice(c, p0, index))
            host.SetSaveTypeText(SaveTypes[std::clamp(index, 0, 3)]);
        break;
    }
    case TH::SaveTypeQ:
        c.AppendString(host.GetSaveTypeText());
        break;
    case TH::StoreImage:
        Store(c, p0, K::Image,
              HostOwner([&](const std::string &f) { return host.SaveScreenImage(f); }));
        break;
    // Both directions share the slot parsing. The choice index is the slot number, 0 to 3, and a
    // nonzero answer from the host is the error code to report.
    case TH::StoreSlot:
    case TH::LoadSlot: {
        int slot = 0;
        if (!ReadChoice(c, p0, slot))
            break;
        slot = std::clamp(slot, 0, 3);
        if (const int code =
                h == TH::StoreSlot ? host.SaveChannelSlot(slot) : host.RecallChannelSlot(slot))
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
        // The suffixes come first because c.Channel() below answers the channel they select. If
        // either step fails, nothing touches the disk.
        if (!c.SelectSuffixes(row, command.Suffixes) || !c.ReadString(p0, name))
            break;
        const int channel = c.Channel();
        if (h == TH::StoreCalibration)
            ReportFileResult(
                c, StoreFileOfKind(name, K::Calibration, HostOwner([&](const std::string &f) {
                                       return host.SaveCalibration(channel, f);
                                   })));
        else
            ReportFileResult(
                c, LoadFileOfKind(name, K::Calibration, HostOwner([&](const std::string &f) {
                                      return host.LoadCalibration(channel, f);
                                  })));
        break;
    }

    // ---- kits, limit tables, segments, cables ----
    case TH::StoreKit:
    case TH::LoadKit: {
        std::string name;
        if (!c.ReadString(p0, name))
            break;
        // The kit is looked up before the file is resolved, so a bad suffix is refused without
        // creating or reading a file.
        TCalKit *kit = KitOf(c, command.Suffixes[0]);
        if (!kit)
            break;
        if (h == TH::StoreKit)
            ReportFileResult(c, StoreFileOfKind(name, K::Kit, ThrowingOwner([&](const QString &f) {
                                                    kit->SaveToFile(f);
                                                })));
        else
            ReportFileResult(c, LoadFileOfKind(name, K::Kit, ThrowingOwner([&](const QString &f) {
                                                   kit->LoadFromFileNamingUnread(f, false);
                                               })));
        break;
    }
    // The active trace is looked up inside the owner, not before it: when there is none,
    // HostActiveTrace raises, and ThrowingOwner turns that into an ordinary failed result. The
    // limit, ripple and segment cases all rely on this.
    case TH::StoreLimit:
        Store(c, p0, K::Limit,
              ThrowingOwner([&](const QString &f) { HostActiveTrace(host).SaveLimitFile(f); }));
        break;
    case TH::LoadLimit:
        Load(c, p0, K::Limit,
             ThrowingOwner([&](const QString &f) { HostActiveTrace(host).LoadLimitFile(f); }));
        break;
    case TH::StoreRipple:
        // Ripple tables share the Limit folder with limit tables and differ only by extension:
        // "mask" becomes "mask.rlm" here and "mask.lim" for a limit table.
        Store(c, p0, K::Ripple,
              ThrowingOwner([&](const QString &f) { HostActiveTrace(host).SaveRippleFile(f); }));
        break;
    case TH::LoadRipple:
        Load(c, p0, K::Ripple,
             ThrowingOwner([&](const QString &f) { HostActiveTrace(host).LoadRippleFile(f); }));
        break;
    case TH::StoreSegments:
        Store(c, p0, K::Segment,
              ThrowingOwner([&](const QString &f) { HostActiveRange(host).SaveSegmentFile(f); }));
        break;
    case TH::LoadSegments:
        Load(c, p0, K::Segment,
             ThrowingOwner([&](const QString &f) { HostActiveRange(host).LoadSegmentFile(f); }));
        break;
    case TH::LoadCables:
        Load(c, p0, K::Cable, ThrowingOwner([&](const QString &f) {
                 // Raised within the owner, so a program without a cable list answers the
                 // execution error through the same path as an unreadable file.
                 if (!Cables)
                     throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
                 Cables->LoadFromFile(f);
             }));
        break;

    // ---- trace data ----
    case TH::StoreCsv:
        Store(c, p0, K::Csv, ThrowingOwner([&](const QString &f) { SaveActiveTraceCsv(host, f); }));
        break;
    case TH::StoreSnp: {
        // The Touchstone kind adds no extension of its own, so the raw name goes to
        // StoreTouchstoneFile, which completes it from the selected type.
        std::string name;
        if (c.ReadString(p0, name))
            ReportFileResult(c, StoreTouchstoneFile(host, name));
        break;
    }
    case TH::SnpFormat: {
        int index = 0;
        // The choice order differs from the host's numbering: index 1 (DB) is set as 2 and index 2
        // (MA) as 1, so that SnpFormats reads the same keyword back.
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
        // Port 1 is the one value accepted; any other is reported and leaves the selected type as
        // it was.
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
        // When both "dut.s1p" and "dut.s2p" exist, the name "dut" is refused as ambiguous and the
        // owner does not run.
        Load(c, p0, K::Touchstone,
             CodeOwner([&](const QString &f) { return LoadTouchstonePoints(host, f); }));
        break;
    case TH::LoadSnpMemory: {
        const int channel = host.ActiveChannel();
        // The suffix is a trace number from 1 on the active channel. It is checked before the file
        // name is read, because the owner needs a valid trace to fill; trace 1 is item 0 of the
        // list.
        TMeasureList *list = host.GetMeasureList(channel);
        const unsigned t = command.Suffixes[0];
        if (!list || t < 1 || t > static_cast<unsigned>(list->Count())) {
            c.ReportError(ScpiCode::InvalidTrace);
            break;
        }
        TMeasurement &trace = *list->GetItem(static_cast<int>(t) - 1);
        Load(c, p0, K::Touchstone,
             CodeOwner([&](const QString &f) { return LoadTouchstoneMemory(host, trace, f); }));
        break;
    }
    case TH::LoadPortLoss:
        // The program reads no port loss table: a file that is there is
        // refused by name, a missing one as every loader answers it.
        if (const int code = c.SelectTrace(command.Suffixes[0]))
            c.ReportError(code);
        else
            Load(c, p0, K::Plain, ThrowingOwner([](const QString &f) {
                     RaiseFileKindError(f, QStringLiteral("Port loss files are not supported"));
                 }));
        break;
    case TH::StorePortLoss:
        break;

    // ---- files and folders ----
    case TH::Copy: {
        std::string source, destination;
        // Both names must be read before anything is copied, and the second is not read when the
        // first fails. CopyClientFile resolves them itself, so they are passed on unresolved.
        if (c.ReadString(p0, source) && c.ReadString(command.Params[1], destination))
            ReportFileResult(c, CopyClientFile(source, destination));
        break;
    }
    case TH::Delete: {
        std::string name;
        if (c.ReadString(p0, name))
            ReportFileResult(c, DeleteClientFile(name));
        break;
    }
    case TH::MakeFolder: {
        std::string name;
        if (c.ReadString(p0, name))
            ReportFileResult(c, MakeClientFolder(name));
        break;
    }
    case TH::Transfer:
        Transfer(c, p0);
        break;
    case TH::Catalog:
        c.ReportError(ScpiCode::Execution);
        break;
    // A handler that is routed here without a case of its own gets an error, rather than a silence
    // the client would take for success.
    default:
        c.ReportError(ScpiCode::Execution);
        break;
    }
}
