// Remote modules: registering a connected module for remote use (the
// remote-mode record in its memory, a backup of its memory and an entry in
// the list of registered modules), the cycle-time arithmetic behind the
// record, and loading a remote module's factory characterization from its
// backup.

#include "CalKitsDM.h"
#include "Crc32.h"
#include "DeviceLimits.h"
#include "Ecalunit.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "MessageWaits.h"
#include "Numbers.h"
#include "Range.h"
#include "RegularFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace
{

constexpr int BackupChunkSize = 65536;
constexpr std::uint16_t FirstRemoteRevision = 0x0200;
// Seconds added to every cycle. The functions that turn a cycle time back into extra time subtract
// the same constant, so both directions must keep using it.
constexpr double CycleOverhead = 0.16;
constexpr double MinExtraCycleTime = 0.3;
// This limit also keeps the state time within the record's 16 bits: the longest case, code 4,
// gives (6 + 100 + 0.16) / 3 s, or 35387 ms.
constexpr double MaxExtraCycleTime = 100;
constexpr std::uint8_t RecordMark = 0x55;

QString BackupFolder()
{
    return QStringLiteral("Backup");
}

QString ListFileName()
{
    return MakeHomeFileName(BackupFolder(), QStringLiteral("QKMList"), QStringLiteral(".dat"),
                            true);
}

double BaseCycleTimeOf(int modelCode)
{
    // Settle times are in milliseconds, the result in seconds: code 0 gives 3 * 500 / 1000.0 =
    // 1.5.
    return ModelStandardCount(modelCode) * ModelSettleTime(modelCode) / 1000.0;
}

} // namespace

// Adds the bytes with the carry out of bit 7 added back in, so the sum is at most 255 before each
// step. For example, 0x55 + 0xFF = 340 becomes 341 % 256 = 85.
std::uint8_t RemoteChecksum(const std::uint8_t *bytes, std::size_t size)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < size; ++i) {
        s += bytes[i];
        if (s > 255)
            s = (s + 1) % 256;
    }
    return std::uint8_t(s);
}

// Spreads the whole cycle evenly over the model's states. Code 0 with 0.3 s extra has a cycle of
// 1.5 + 0.3 + 0.16 = 1.96 s, so each of its 3 states lasts 653 ms.
int RemoteStateTime(int modelCode, double extraCycleTime)
{
    const int n = ModelStandardCount(modelCode);
    if (n <= 0)
        return 0;
    const double cycle = BaseCycleTimeOf(modelCode) + extraCycleTime + CycleOverhead;
    return int(std::lround(cycle * 1000 / n));
}

// The time is stored low byte first, followed by a checksum over the first three bytes: 653 ms is
// 0x028D and gives 55 8D 02 E4.
std::array<std::uint8_t, 4> RemoteRecord(int stateMs)
{
    std::array<std::uint8_t, 4> r{RecordMark, std::uint8_t(stateMs & 0xFF),
                                  std::uint8_t((stateMs >> 8) & 0xFF), 0};
    r[3] = RemoteChecksum(r.data(), 3);
    return r;
}

// Number of 64 KiB chunks in a backup. 63 and 60 chunks cover the model's whole memory (0x3F0000
// and 0x3C0000 bytes); 16 selects the two-part layout in BackupModuleMemory. 0 means no backup
// layout, and EnableRemoteMode refuses such models.
int BackupChunkCount(int modelCode)
{
    switch (modelCode) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
    case 10:
        return 16;
    case 3:
    case 15:
        return 63;
    case 5:
    case 8:
        return 60;
    default:
        return 0;
    }
}

// Compares section names as numbers, so leading zeros don't matter, and returns the name as
// written because the backup file is looked up by it. An empty result means not registered; a name
// with modelCode -1 means the entry's ID is missing or outside the model table.
QString FindRemoteModule(const TCustomIniFile &list, std::uint32_t serial, int &modelCode)
{
    modelCode = -1;
    QStringList sections;
    list.ReadSections(sections);
    for (const QString &name : sections) {
        if (name.isEmpty() || name.size() > 20 ||
            !std::all_of(name.begin(), name.end(),
                         [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            continue;
        bool ok = false;
        const qulonglong value = name.toULongLong(&ok);
        // Twenty digits can still exceed 64 bits; such a name fails the conversion and is skipped.
        if (!ok || value != serial)
            continue;
        const int id = list.ReadInteger(name, QStringLiteral("ID"), -1);
        modelCode = id >= 0 && id < ECalModelCount ? id : -1;
        return name;
    }
    return {};
}

bool TECal::BackupModuleMemory(const QString &fileName)
{
    if (!IsConnected())
        return false;
    const int chunks = BackupChunkCount(FModelCode);
    // The temporary file lies beside the backup and replaces it only on
    // commit; any other way out (a read error, the program closing) removes it.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (ECalHost)
        ECalHost->OpenBackupProgress(Translate(QStringLiteral("Copy AutoCal Module to File")),
                                     fileName);
    // Closes the progress display on every way out, including an exception thrown while messages
    // are processed.
    struct TProgressCloser {
        ~TProgressCloser()
        {
            if (ECalHost)
                ECalHost->CloseBackupProgress();
        }
    } closer;
    const bool split = chunks == 16;
    if (split && ECalHost)
        ECalHost->SetBackupProgress(0, chunks);
    std::vector<char> buffer(BackupChunkSize);
    std::uint32_t address = 0;
    for (int i = 0; i < chunks; ++i) {
        if (ECalHost)
            ECalHost->SetBackupProgress(i + 1, chunks);
        ProcessMessagesOrAbort();
        // In the two-part layout the first 8 chunks hold 0 to 0x7FFFF and the rest 0x100000 to
        // 0x17FFFF, so the user sets sit 0x80000 lower in the file than in memory. Set 0 ends
        // below the gap and keeps its offsets. The loop does not advance the address itself; it
        // counts on ReadMemory for that.
        if (split && i == 8)
            address = 0x100000;
        if (!FLink.ReadMemory(address, buffer.data(), BackupChunkSize)) {
            ShowError("AutoCal Module Read Error");
            return false;
        }
        if (file.write(buffer.data(), BackupChunkSize) != BackupChunkSize) {
            ShowError("QKM Write Error");
            return false;
        }
    }
    if (!file.commit()) {
        ShowError("QKM Write Error");
        return false;
    }
    return true;
}

// Checks the backup's headers and the channel's frequency span before adding a kit, then reads the
// standards of the one module port that faces the analyzer. A failure while reading leaves the new
// kit in place, so the caller has to remove it.
bool TECal::LoadRemoteCharacterization(int modelCode, const QString &serial, int orientation,
                                       const TRange *range)
{
    QFile file;
    const int opened = OpenRegularFile(
        MakeHomeFileName(BackupFolder(), PlainFileName(serial), QStringLiteral(".qkm"), false),
        file);
    std::uint8_t moduleHeader[ModuleHeaderSize];
    std::uint8_t setHeader[CharacterizationHeaderSize];
    std::int32_t position = 0;
    std::uint32_t regionSize = 0;
    const std::uint32_t base = ModelMemoryRegion(modelCode, 0, regionSize);
    // Evaluation order matters: the position moves to the set header only after the module header
    // has passed its check and the base is known to be nonzero.
    if (opened != 0 || !ReadCrcCheckedBlock(file, position, moduleHeader, ModuleHeaderSize) ||
        base == 0 ||
        !(position = std::int32_t(base),
          ReadCrcCheckedBlock(file, position, setHeader, CharacterizationHeaderSize))) {
        ShowError("QKM Error");
        return false;
    }
    const TCharacterizationHeader header = DecodeCharacterizationHeader(setHeader);
    // Channel frequencies are scaled by 1e6 to the header's unit. An empty channel is refused
    // before its first point is touched, and a header of unknown kind has a stop of 0, which
    // refuses any channel ending above zero.
    if (!range || range->PointCount() == 0 ||
        range->Point(0)->Frequency * 1e6 < CharStartFrequency(header) ||
        range->Point(range->PointCount() - 1)->Frequency * 1e6 > CharStopFrequency(header)) {
        ShowError("Frequency Range Exceeds the QKM Characterization");
        return false;
    }
    std::vector<double> list;
    TCalKits *kits = CalKitsModule ? CalKitsModule->Kits : nullptr;
    if (!BuildFrequencyList(header, list, regionSize) || !kits || orientation < 0 ||
        orientation > 1) {
        ShowError("QKM Error");
        return false;
    }
    std::array<int, 4> map{-1, -1, -1, -1};
    // Orientation 1, for instance, gives the map {-1, RemotePort, -1, -1} and flags 2, so the loop
    // below reads only p = 1.
    map[std::size_t(orientation)] = RemotePort;
    const int flags = 1 << orientation;
    TCalKit *kit = kits->AddModuleKit(ModelName(modelCode) + QStringLiteral(" No") + serial,
                                      modelCode == 2 || modelCode == 20 ? 75.0 : 50.0);
    // Collects status bits: 0 and 1 are accepted, while 2 or more ends the loop and counts as
    // failure.
    int result = 0;
    for (int p = 0; p < 4 && result < 2; ++p)
        if (flags & (1 << p))
            result |= ReadBackupOnePortStandards(file, modelCode, kit, 1 << p,
                                                 RemotePort != map[std::size_t(p)], list);
    if (result >= 2) {
        ShowError("QKM Error");
        return false;
    }
    return true;
}

int TECal::RemoteStateCount() const
{
    return ModelStandardCount(FModelCode);
}

double TECal::BaseCycleTime() const
{
    return BaseCycleTimeOf(FModelCode);
}

double TECal::GetMeasureCycleTime() const
{
    return BaseCycleTime() + ExtraCycleTime + CycleOverhead;
}

bool TECal::WriteRemoteRecord()
{
    if (!IsConnected() || FLink.Revision() < FirstRemoteRevision)
        return false;
    const std::uint32_t size = ModelMemorySize(FModelCode);
    const auto record = RemoteRecord(RemoteStateTime(FModelCode, ExtraCycleTime));
    // The record fills the last four bytes of memory. For an unknown model the size is 0 and this
    // wraps around, but the size test below then prevents the write.
    std::uint32_t address = size - 4;
    if (size < 4 || !FLink.WriteMemory(address, record.data(), 4)) {
        ShowError("QKM Write Error");
        return false;
    }
    return true;
}

// The new value must be stored before the record is written, since the record is computed from it.
// An unchanged value returns early and spares a write to module memory. The write's result is not
// used, so the setting also holds when no module is connected.
void TECal::SetExtraCycleTime(double seconds)
{
    const double value = std::clamp(seconds, MinExtraCycleTime, MaxExtraCycleTime);
    if (value == ExtraCycleTime)
        return;
    ExtraCycleTime = value;
    WriteRemoteRecord();
    Changed();
}

void TECal::SetMeasureCycleTime(double seconds)
{
    if (!IsConnected()) {
        ShowError("AutoCal Module not connected");
        return;
    }
    // Reverses GetMeasureCycleTime: 5 s on code 0 leaves 5 - 1.5 - 0.16 = 3.34 s extra. Requests
    // too short for the model end at the 0.3 s minimum, a 1.96 s cycle there.
    SetExtraCycleTime(seconds - BaseCycleTime() - CycleOverhead);
}

void TECal::SetAutoCycleTime()
{
    if (!IsConnected()) {
        ShowError("AutoCal Module not connected");
        return;
    }
    if (FLink.Revision() < FirstRemoteRevision) {
        ShowError("AutoCal Module does not support the Remote Mode");
        return;
    }
    const TRange *range = ECalHost ? ECalHost->GetActiveRange() : nullptr;
    // The bandwidth is a divisor below, so zero must not get through.
    if (!range || range->CommonIFBW <= 0)
        return;
    const double perPoint = 1.2 * DeviceSynthTime() + 1.2 / range->CommonIFBW;
    // With 3 states, 201 points and 1 ms per point this is 3 * (0.201 + 0.01) + 0.06 = 0.693 s. It
    // becomes the extra time, on top of the settle times.
    const double total = RemoteStateCount() * (range->PointCount() * perPoint + 0.01) + 0.06;
    SetExtraCycleTime(RoundToDigits(3, total));
}

void TECal::SetRemoteModel(int modelCode, int stateMs)
{
    // Must come first, because the state count and base cycle time below are looked up from this
    // code.
    FModelCode = modelCode;
    RemoteMode = true;
    // Reverses RemoteStateTime. For code 0 and 653 ms it gives 1.959 - 1.5 - 0.16 = 0.299, which
    // the clamp raises to 0.3, and that again yields 653 ms.
    SetExtraCycleTime(RemoteStateCount() * stateMs * 0.001 - BaseCycleTime() - CycleOverhead);
}

void TECal::SetSingleWindowMode(bool on)
{
    if (on == SingleWindowMode)
        return;
    SingleWindowMode = on;
    if (ECalHost) {
        const int layout = ECalHost->ChannelLayout();
        if (on && layout > 0)
            ECalHost->SetChannelLayout(0);
        else if (!on && layout < 3)
            ECalHost->SetChannelLayout(3);
    }
    Changed();
}

// Takes the mode from the host's current layout, where 0 means a single window, so a layout
// changed elsewhere is noticed. Without a host the mode is off.
bool TECal::SyncSingleWindowMode()
{
    SingleWindowMode = ECalHost && ECalHost->ChannelLayout() == 0;
    return SingleWindowMode;
}

void TECal::EnableRemoteMode()
{
    if (!IsConnected()) {
        ShowError("AutoCal Module not connected");
        return;
    }
    // Models without a backup layout could never be measured remotely.
    if (FLink.Revision() < FirstRemoteRevision || BackupChunkCount(FModelCode) == 0) {
        ShowError("AutoCal Module does not support the Remote Mode");
        return;
    }
    // The record is written before the backup so that the copy contains it, and the list entry
    // comes last, so a failed backup does not register the module.
    if (!WriteRemoteRecord())
        return;
    const QString serial = GetSerialNumber();
    if (!BackupModuleMemory(
            MakeHomeFileName(BackupFolder(), PlainFileName(serial), QStringLiteral(".qkm"), true)))
        return;
    // The list keeps every module registered earlier; only this module's
    // section is replaced, and the file is rewritten whole.
    try {
        TFastIni list(ListFileName());
        list.EraseSection(serial);
        list.WriteInteger(serial, QStringLiteral("ID"), FModelCode);
        list.UpdateFile();
    } catch (const EFOpenError &) {
        ShowError("QKM Write Error");
        return;
    } catch (const EFCreateError &) {
        ShowError("QKM Write Error");
        return;
    }
    RemoteMode = true;
    if (ECalHost)
        ECalHost->SetRemoteModuleMode(true);
    Changed();
}
