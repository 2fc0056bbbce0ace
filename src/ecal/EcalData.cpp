// Reading a characterization set: the frequency list from the set header,
// the standard data blocks behind it, and their way into the module
// pseudo-kit (one-port standards and the thru) or into the check-state data.

#include "CalKitsDM.h"
#include "Crc32.h"
#include "EcalSweep.h"
#include "Ecalunit.h"
#include "LanguageDM.h"
#include "MessageWaits.h"
#include "Range.h"

#include <QIODevice>
#include <array>
#include <cmath>

namespace
{

// The set header and its CRC come first in a set's memory.
constexpr std::uint64_t SetHeaderBytes = CharacterizationHeaderSize + 4;

// Bits 0 to 3 name single module ports, so pair bits start above them and run from 0x10 for pair 0
// to 0x200 for pair 5.
constexpr int FirstPairBit = 0x10;

// Module ports of pair index 0..5, the port nearer A first.
constexpr int PairPorts[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// The kit slot that receives module standard code 0..4.
constexpr int KitSlotOfCode[5] = {0, 1, 2, 5, 4};

// The slot that KitSlotOfCode leaves free, so the thru overwrites no one-port standard.
constexpr int KitThruSlot = 3;

// Bytes from one block to the next for n points: 4 for the level bounds, 6 per point, and 4 that
// follow the data the decoder uses. For 201 points this is 1214.
std::uint64_t BlockStride(std::uint64_t n)
{
    return 6 * n + 8;
}

// The port index of a single port bit, -1 for anything else.
int PortOfBit(int portBit)
{
    for (int p = 0; p < 4; ++p)
        if (portBit == 1 << p)
            return p;
    return -1;
}

// The pair index of a single pair bit: 0x40 gives 2, the pair of ports 0 and 3. Port bits and
// combined bits give -1.
int PairOfBit(int pairBit)
{
    for (int t = 0; t < 6; ++t)
        if (pairBit == FirstPairBit << t)
            return t;
    return -1;
}

// Reads a little-endian 24-bit two's complement number. Subtracting 0x1000000 extends the sign:
// bytes FF FF FF make 0xFFFFFF, which becomes -1.
std::int32_t ReadI24(const std::uint8_t *p)
{
    std::int32_t v = std::int32_t(p[0]) | (std::int32_t(p[1]) << 8) | (std::int32_t(p[2]) << 16);
    if (v & 0x800000)
        v -= 0x1000000;
    return v;
}

// Appends evenly spaced points including both ends: 1 to 3 with 3 points gives 1, 2, 3. At least
// two points are needed because the step divides by points - 1. A failure can leave some points in
// the list, which BuildFrequencyList then clears.
bool AppendBand(std::vector<double> &list, double start, double stop, std::int64_t points)
{
    if (points < 2 || !std::isfinite(start) || !std::isfinite(stop))
        return false;
    for (std::int64_t i = 0; i < points; ++i) {
        const double f = start + double(i) * (stop - start) / double(points - 1);
        // Bounds near the ends of the double range overflow in between.
        if (!std::isfinite(f))
            return false;
        list.push_back(f);
    }
    return true;
}

} // namespace

// Turns a level in dB and a phase in radians into a complex value; -20 dB gives a magnitude of
// 0.1. The exponent is limited to what a double can hold, so a huge level gives 1e308 instead of
// infinity, and minus infinity, the logarithm of zero, gives 0.
TComplex PolarFromLevel(double levelDb, double phase)
{
    const double x = levelDb / 20.0;
    const double magnitude = x < -308 ? 0.0 : x >= 308 ? 1e308 : std::pow(10.0, x);
    return {magnitude * std::cos(phase), magnitude * std::sin(phase)};
}

// Kind 1 is a single band and kind 2 is one to five sub-bands joined in order; other kinds are
// refused. The list is empty whenever the result is false.
bool TECal::BuildFrequencyList(const TCharacterizationHeader &header, std::vector<double> &list,
                               std::uint64_t regionSize)
{
    list.clear();
    // The counts come from the module: the whole list must fit one data
    // block inside the set's memory before anything is sized from them.
    std::int64_t total = 0;
    if (header.Kind == 1) {
        total = header.Points;
    } else if (header.Kind == 2 && header.SubBandCount >= 1 && header.SubBandCount <= 5) {
        for (int s = 0; s < header.SubBandCount; ++s)
            total += header.SubBands[std::size_t(s)].Points;
    } else {
        return false;
    }
    // The lower limit is tested first, so a negative total never reaches the unsigned conversion.
    if (total < 2 || SetHeaderBytes + BlockStride(std::uint64_t(total)) > regionSize)
        return false;
    list.reserve(std::size_t(total));
    bool usable = true;
    if (header.Kind == 1)
        usable = AppendBand(list, header.Start, header.Stop, header.Points);
    else
        for (int s = 0; s < header.SubBandCount && usable; ++s) {
            const TSubBand &band = header.SubBands[std::size_t(s)];
            usable = AppendBand(list, band.Start, band.Stop, band.Points);
        }
    if (!usable)
        list.clear();
    return usable;
}

// Expects 6 * n + 4 bytes: two 16-bit level bounds in hundredths of a dB, then a 24-bit level and
// a 24-bit phase per point. Level codes spread over the bounds around their middle: with -40 and 0
// dB, code 0 is -20 dB and 8388607 is almost 0 dB. Phase codes of plus or minus 8388607 are plus
// or minus pi.
void TECal::DecodeStandardBlock(const std::uint8_t *bytes, std::size_t n, TSxData &data)
{
    const double lower = ReadI16(bytes) / 100.0;
    const double upper = ReadI16(bytes + 2) / 100.0;
    const double middle = (lower + upper) / 2.0;
    const double scale = (upper - lower) / 16777215.0;
    data.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t *record = bytes + 4 + 6 * k;
        const double level = ReadI24(record) * scale + middle;
        const double phase = ReadI24(record + 3) * M_PI / 8388607.0;
        data[k] = PolarFromLevel(level, phase);
    }
}

// Two-port models keep the ports of one standard side by side: port 1, code 2 is 1 + 4 = 5. Other
// models reserve five blocks per port: port 2, code 4 is 10 + 3 = 13, and code 3 has no block
// there. An unknown port or a standard the model lacks gives -1.
int TECal::OnePortBlockIndex(int modelCode, int portBit, int code)
{
    const int p = PortOfBit(portBit);
    if (p < 0 || p >= ModelPortCount(modelCode) || code < 0 || code > 4 ||
        !ModelHasStandard(modelCode, code))
        return -1;
    if (ModelPortCount(modelCode) == 2) {
        static constexpr int Offset[5] = {0, 2, 4, 14, 16};
        return p + Offset[code];
    }
    static constexpr int Offset[5] = {0, 1, 2, -1, 3};
    return Offset[code] < 0 ? -1 : 5 * p + Offset[code];
}

// First of the four consecutive blocks of a thru. A two-port model has one pair, in blocks 6 to 9.
// Otherwise the pairs follow the 20 one-port blocks, so pair 5 takes 40 to 43, just below the
// check blocks.
int TECal::ThruBlockIndex(int modelCode, int pairBit)
{
    const int t = PairOfBit(pairBit);
    if (t < 0)
        return -1;
    if (ModelPortCount(modelCode) == 2)
        return t == 0 ? 6 : -1;
    return 20 + 4 * t;
}

// The check blocks form a square of port count by port count, so they cover 10 to 13 on a two-port
// model and 44 to 59 on a four-port one.
int TECal::CheckBlockBase(int modelCode)
{
    return ModelPortCount(modelCode) == 2 ? 10 : 44;
}

// The order of the two ports does not matter. Equal ports give 0, which is also the pair of ports
// 0 and 1, so the result means something only for two different ports.
int TECal::PairIndex(int p, int q)
{
    static constexpr int Table[4][4] = {{0, 0, 1, 2}, {0, 0, 3, 4}, {1, 3, 0, 5}, {2, 4, 5, 0}};
    if (p < 0 || p > 3 || q < 0 || q > 3)
        return -1;
    return Table[p][q];
}

void TECal::ShowProgress(const char *text)
{
    if (ECalHost)
        ECalHost->ShowECalState(false, Translate(QString::fromLatin1(text)));
}

void TECal::ShowError(const char *text)
{
    if (ECalHost)
        ECalHost->ShowECalState(true, Translate(QString::fromLatin1(text)));
    StatusTimer();
}

// Returns 0 when the list and header are usable, 1 for a reading error and 2 when the active
// channel reaches outside the characterized range. The error is already on display when it returns
// nonzero, so callers just leave.
int TECal::ReadCommonStart(std::vector<double> &list, TCharacterizationHeader &header)
{
    ShowProgress("Reading AutoCal Module...");
    ProcessMessagesOrAbort();
    QString serial;
    int code = 0;
    std::uint32_t regionSize = 0;
    const std::uint32_t address = SetRegion(FSet, regionSize);
    if (!ReadModuleHeader(serial, code) || address == 0 || !ReadSetHeader(FSet, header)) {
        ShowError("AutoCal Module Reading Error");
        return 1;
    }
    const TRange *range = ECalHost ? ECalHost->GetActiveRange() : nullptr;
    const double start = CharStartFrequency(header);
    const double stop = GetStopFrequency(header, FModelCode, FSet);
    // A channel without points cannot lie inside any characterization.
    if (!range || range->PointCount() == 0 || range->Point(0)->Frequency * 1e6 + 100 < start ||
        range->Point(range->PointCount() - 1)->Frequency * 1e6 - 100 > stop) {
        ShowError("Frequency Range Exceeds QKM Characterization Range");
        return 2;
    }
    if (!BuildFrequencyList(header, list, regionSize)) {
        ShowError("AutoCal Module Reading Error");
        return 1;
    }
    return 0;
}

// Loads the standards of the wired module ports into the pseudo-kit, plus the thru between them
// when two analyzer ports are given. The port paths must be valid beforehand, since they serve as
// array indexes and shift counts.
bool TECal::ReadModuleData(int analyzerPortA, int analyzerPortB)
{
    std::vector<double> list;
    TCharacterizationHeader header;
    if (ReadCommonStart(list, header) != 0)
        return false;

    std::array<int, 4> map{-1, -1, -1, -1};
    int flags = 0;
    if (analyzerPortA == analyzerPortB) {
        const int m = GetPortPath(analyzerPortA);
        map[std::size_t(m)] = analyzerPortA;
        flags = 1 << m;
    } else {
        // map leads from module port to analyzer port, and flags collects what to read. With
        // analyzer port 0 on module port 2 and port 1 on module port 0, map is {1, -1, 0, -1} and
        // flags is 0x01 | 0x04 | 0x20 = 0x25.
        const int mB = GetPortPath(analyzerPortB);
        const int mA = GetPortPath(analyzerPortA);
        map[std::size_t(mB)] = analyzerPortB;
        map[std::size_t(mA)] = analyzerPortA;
        flags = (1 << mB) | (1 << mA);
        const int pair = PairIndex(mA, mB);
        if (pair >= 0)
            flags |= FirstPairBit << pair;
    }

    TCalKits *kits = CalKitsModule ? CalKitsModule->Kits : nullptr;
    if (!kits) {
        ShowError("AutoCal Module Reading Error");
        return false;
    }
    // A failure further down leaves this kit in place, partly filled; removing it is the caller's
    // task, which CalibrateSolt1 does with a guard.
    TCalKit *kit = kits->AddModuleKit(GetModelName() + QStringLiteral(" No") + GetSerialNumber(),
                                      ModelZ0(FModelCode));
    const int lowerPort = std::min(analyzerPortA, analyzerPortB);
    // Results are combined as bits: 1 means read without thermal compensation and is acceptable, 2
    // means failed and ends both loops. The lower analyzer port fills the first-port data of a
    // standard; a lone port counts as the lower one, even if it is port 1.
    int result = 0;
    for (int p = 0; p < 4 && result < 2; ++p)
        if (flags & (1 << p))
            result |= ReadOnePortStandards(kit, 1 << p, header.Temperature, list,
                                           map[std::size_t(p)] != lowerPort);
    for (int t = 0; t < 6 && result < 2; ++t)
        if (flags & (FirstPairBit << t))
            result |= ReadThruStandard(kit, FirstPairBit << t, header.Temperature,
                                       map[std::size_t(PairPorts[t][0])],
                                       map[std::size_t(PairPorts[t][1])], list);
    // The value is not used; a module whose temperature cannot be read fails the whole operation.
    double temperature = 0;
    if (!GetTemperature(temperature))
        result |= 2;
    if (result >= 2) {
        ShowError("AutoCal Module Reading Error");
        return false;
    }
    if (ECalHost)
        ECalHost->HideECalState();
    return true;
}

bool TECal::ReadCheckData(int analyzerPort, std::vector<double> &list)
{
    TCharacterizationHeader header;
    if (ReadCommonStart(list, header) != 0)
        return false;
    const int m = GetPortPath(analyzerPort);
    const int q = ModelPortCount(FModelCode);
    const int result =
        ReadStandardBlock(CheckBlockBase(FModelCode) + m + m * q, list, header.Temperature,
                          CheckData[std::size_t(m)][std::size_t(m)]);
    if (result >= 2) {
        ShowError("AutoCal Module Reading Error");
        return false;
    }
    if (ECalHost)
        ECalHost->HideECalState();
    return true;
}

// Returns 0 for data with thermal compensation, 1 for valid data without it, whether switched off
// or not possible, and 2 for an abort or a failed read. Only 2 is an error.
int TECal::ReadStandardBlock(int block, const std::vector<double> &list, double temperature,
                             TSxData &data)
{
    ProcessMessagesOrAbort();
    if (AbortRequested)
        return 2;
    const std::uint64_t n = list.size();
    std::uint32_t regionSize = 0;
    const std::uint32_t base = SetRegion(FSet, regionSize);
    // The block must lie inside the set's memory.
    if (base == 0 || block < 0 ||
        SetHeaderBytes + (std::uint64_t(block) + 1) * BlockStride(n) > regionSize)
        return 2;
    data.resize(n);
    std::vector<std::uint8_t> bytes(6 * n + 4);
    std::uint32_t address =
        std::uint32_t(base + SetHeaderBytes + std::uint64_t(block) * BlockStride(n));
    if (!FLink.ReadBlock(address, bytes.data(), std::uint32_t(bytes.size())))
        return 2;
    DecodeStandardBlock(bytes.data(), n, data);
    if (ThermalCompensation && ApplyThermalCompensation(block, list, temperature, data))
        return 0;
    return 1;
}

int TECal::ReadOnePortStandards(TCalKit *kit, int portBit, double temperature,
                                const std::vector<double> &list, bool secondPort)
{
    return ReadOnePortBlocks(FModelCode, kit, portBit, secondPort, list,
                             [&](int block, TSxData &data) {
                                 return ReadStandardBlock(block, list, temperature, data);
                             });
}

// The walk over the standards, shared by module and backup file; only the read callback differs.
// It stops at the first result above 1, and standards stored before that stay in the kit.
int TECal::ReadOnePortBlocks(int modelCode, TCalKit *kit, int portBit, bool secondPort,
                             const std::vector<double> &list,
                             const std::function<int(int block, TSxData &data)> &read)
{
    int result = 0;
    TSxData data;
    for (int code = 0; code <= 4; ++code) {
        if (!ModelHasStandard(modelCode, code))
            continue;
        const int block = OnePortBlockIndex(modelCode, portBit, code);
        if (block < 0)
            return 2;
        result = read(block, data);
        if (result > 1)
            return result;
        StoreOnePortStandard(kit, KitSlotOfCode[code], secondPort, list, data);
    }
    return result;
}

int TECal::ReadThruStandard(TCalKit *kit, int pairBit, double temperature, int analyzerPortOfFirst,
                            int analyzerPortOfSecond, const std::vector<double> &list)
{
    // Also catches two analyzer ports set to the same module port: PairIndex then gives pair 0,
    // and at least one of its ports has no analyzer port in the map.
    if (analyzerPortOfFirst < 0 || analyzerPortOfSecond < 0)
        return 2;
    const int h = ThruBlockIndex(FModelCode, pairBit);
    if (h < 0)
        return 2;
    std::array<TSxData, 4> b;
    int result = 0;
    for (int i = 0; i < 4; ++i) {
        result |= ReadStandardBlock(h + i, list, temperature, b[std::size_t(i)]);
        if (result >= 2)
            return result;
    }
    // The blocks hold S11, S21, S12 and S22 as seen from the pair's first module port. If that
    // port is wired to the higher analyzer port, the two sides trade places, which reverses the
    // order of the four.
    if (analyzerPortOfFirst < analyzerPortOfSecond)
        StoreThruStandard(kit, KitThruSlot, list, b[0], b[1], b[2], b[3]);
    else
        StoreThruStandard(kit, KitThruSlot, list, b[3], b[2], b[1], b[0]);
    return result;
}

// A missing kit or slot is passed over silently, so callers get no sign that nothing was stored.
void TECal::StoreOnePortStandard(TCalKit *kit, int index, bool secondPort,
                                 const std::vector<double> &list, const TSxData &data)
{
    if (!kit || index < 0 || index >= kit->Count())
        return;
    TCalStd *standard = kit->Std(index);
    standard->SetOffsetZ0(ModelZ0(FModelCode));
    standard->SetOnePortData(list, secondPort, data);
}

void TECal::StoreThruStandard(TCalKit *kit, int index, const std::vector<double> &list,
                              const TSxData &s11, const TSxData &s21, const TSxData &s12,
                              const TSxData &s22)
{
    if (!kit || index < 0 || index >= kit->Count())
        return;
    TCalStd *standard = kit->Std(index);
    standard->SetOffsetZ0(ModelZ0(FModelCode));
    standard->SetTwoPortData(list, s11, s21, s12, s22);
}

// Counterpart of ReadStandardBlock for a backup file, in which data sits at the same offsets as in
// module memory. It returns 0 or 2 and applies no thermal compensation.
int TECal::ReadBackupStandardBlock(QIODevice &file, int modelCode, int block,
                                   const std::vector<double> &list, TSxData &data)
{
    const std::uint64_t n = list.size();
    data.resize(n);
    std::uint32_t regionSize = 0;
    const std::uint32_t base = ModelMemoryRegion(modelCode, 0, regionSize);
    // Like module memory, the block must lie inside the set; and in the file.
    const std::uint64_t end = SetHeaderBytes + (std::uint64_t(block) + 1) * BlockStride(n);
    if (base == 0 || block < 0 || end > regionSize ||
        std::uint64_t(base) + end > std::uint64_t(file.size()))
        return 2;
    std::vector<std::uint8_t> bytes(6 * n + 4);
    auto position = std::int32_t(base + SetHeaderBytes + std::uint64_t(block) * BlockStride(n));
    if (!ReadCrcCheckedBlock(file, position, bytes.data(), std::int32_t(bytes.size())))
        return 2;
    DecodeStandardBlock(bytes.data(), n, data);
    return 0;
}

int TECal::ReadBackupOnePortStandards(QIODevice &file, int modelCode, TCalKit *kit, int portBit,
                                      bool secondPort, const std::vector<double> &list)
{
    return ReadOnePortBlocks(modelCode, kit, portBit, secondPort, list,
                             [&](int block, TSxData &data) {
                                 return ReadBackupStandardBlock(file, modelCode, block, list, data);
                             });
}
