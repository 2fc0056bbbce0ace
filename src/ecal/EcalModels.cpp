/*
 * Answers questions about a module model from a constant table indexed by model code, and unpacks
 * the fixed records read from module memory. Each lookup in that table goes through one
 * bounds-checked row fetch and falls back to a fixed value for an unknown code. The record
 * decoders build on the little-endian byte readers and check little beyond the characters of the
 * serial number. The start and stop frequency functions then work on an already decoded header. No
 * state is kept between calls.
 */
#include "EcalModels.h"

#include "Exceptions.h"

#include <cmath>
#include <cstring>

namespace
{

// A row's position in the table is its model code, the number found in module headers and in the
// list of registered modules, so rows must not be reordered and new ones belong at the end.
struct TModelRow {
    const char *Name;
    int Ports;
    bool Load2;
    bool Open2;
    int SettleMs;
    // Also the end of set 0, which runs from byte 128 up to this address.
    std::uint32_t InfoAddress;
    // Sets 1 to 3 lie back to back from here, each UserSize bytes long.
    std::uint32_t UserBase;
    std::uint32_t UserSize;
    std::uint32_t MemorySize;
    double Z0;
};

const TModelRow Models[ECalModelCount] = {
    {"QK901T", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK902T", 2, true, true, 2000, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK903T", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 75},
    {"QK311.1", 2, false, true, 500, 400000, 0x1F0000, 0x2AAAA, 0x3F0000, 50},
    {"QK412.2", 4, false, false, 2000, 1500000, 0x200000, 0x9554C, 0x3C0000, 50},
    {"QK904T", 4, false, true, 2000, 1500000, 0x200000, 0x9554C, 0x3C0000, 50},
    {"QK313.1", 2, true, true, 2000, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK313.2", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK412.1", 4, false, true, 2000, 1500000, 0x200000, 0x9554C, 0x3C0000, 50},
    {"QK414.1", 4, false, false, 500, 1500000, 0x200000, 0x9554C, 0x3C0000, 50},
    {"QKB315.1", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK315.1", 2, true, true, 2000, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK315.2", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK317.1", 2, true, true, 2000, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK317.2", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK311.2", 2, false, false, 500, 400000, 0x1F0000, 0x2AAAA, 0x3F0000, 50},
    {"QJ211.1", 2, false, false, 500, 800000, 0xE0000, 0x2AAAA, 0x1E0000, 50},
    {"QK319.1", 2, false, true, 500, 800000, 0xE0000, 0x55554, 0x1E0000, 50},
    {"QK319.2", 2, true, true, 500, 800000, 0xE0000, 0x55554, 0x1E0000, 50},
    {"QK321.1", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 50},
    {"QK321.2", 2, false, false, 500, 400000, 0x100000, 0x2AAAA, 0x180000, 75},
    {"QK323.2", 2, true, true, 500, 800000, 0xE0000, 0x55554, 0x1E0000, 50},
    {"QK323.1", 2, false, true, 500, 800000, 0xE0000, 0x55554, 0x1E0000, 50},
};

const TModelRow *Row(int code)
{
    return code >= 0 && code < ECalModelCount ? &Models[code] : nullptr;
}

const char *const Connectors[13] = {"Type-N50 -M-", "Type-N50 -F-", "3.5mm -M-",    "3.5mm -F-",
                                    "2.4mm -M-",    "2.4mm -F-",    "Type-N75 -M-", "Type-N75 -F-",
                                    "Type-F -M-",   "Type-F -F-",   "7/16 -M-",     "7/16 -F-",
                                    "APC-7"};

} // namespace

// Entry i here and entry i of SwitchWordIndex form one state, so both tables must be edited
// together. The value alone does not identify a state: 0x0009 stands at 0, 9 and 10, which differ
// only in their index words 0x0009, 0x000C and 0x0021.
const std::array<std::uint16_t, ECalStateCount> SwitchWordValue = {
    0x0009, 0x0012, 0x0024, 0x0040, 0x000C, 0x0021, 0x0080, 0x0900, 0x1200,
    0x0009, 0x0009, 0x4000, 0xC000, 0x0000, 0x0000, 0x0000, 0x0208, 0x1001,
    0x001B, 0x001C, 0x001D, 0x001E, 0x0019, 0x001A, 0x001F, 0x0020};
const std::array<std::uint16_t, ECalStateCount> SwitchWordIndex = {
    0x0009, 0x0012, 0x0024, 0x0000, 0x0009, 0x0009, 0x0000, 0x0900, 0x1200,
    0x000C, 0x0021, 0x0000, 0x0000, 0x4000, 0xC000, 0x0040, 0x0009, 0x0009,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000};

QString ModelName(int code)
{
    const TModelRow *row = Row(code);
    return row ? QString::fromLatin1(row->Name) : QString();
}

int ModelPortCount(int code)
{
    const TModelRow *row = Row(code);
    return row ? row->Ports : 4;
}

// An unknown code has no standard at all here, although ModelStandardCount still answers 3 for it.
bool ModelHasStandard(int code, int kind)
{
    const TModelRow *row = Row(code);
    if (!row)
        return false;
    switch (kind) {
    case 0:
    case 1:
    case 2:
        return true;
    case 3:
        return row->Load2;
    case 4:
        return row->Open2;
    default:
        return false;
    }
}

int ModelStandardCount(int code)
{
    const TModelRow *row = Row(code);
    // The flags count as 0 or 1: code 3 has only the second Open and gives 4, code 1 has both
    // extras and gives 5.
    return row ? 3 + int(row->Load2) + int(row->Open2) : 3;
}

int ModelSettleTime(int code)
{
    const TModelRow *row = Row(code);
    return row ? row->SettleMs : 0;
}

std::uint32_t ModelInfoAddress(int code)
{
    const TModelRow *row = Row(code);
    return row ? row->InfoAddress : 0;
}

std::uint32_t ModelMemoryRegion(int code, int set, std::uint32_t &size)
{
    // Cleared first, so a rejected code or set leaves no stale size with the caller.
    size = 0;
    const TModelRow *row = Row(code);
    if (!row || set < 0 || set > 3)
        return 0;
    if (set == 0) {
        // For code 0 this gives 400000 - 128 = 399872 bytes starting at 128.
        size = row->InfoAddress - 128;
        return 128;
    }
    size = row->UserSize;
    // Set 2 of code 0 starts at 0x100000 + 0x2AAAA = 0x12AAAA.
    return row->UserBase + std::uint32_t(set - 1) * row->UserSize;
}

std::uint32_t ModelMemorySize(int code)
{
    const TModelRow *row = Row(code);
    return row ? row->MemorySize : 0;
}

double ModelZ0(int code)
{
    const TModelRow *row = Row(code);
    return row ? row->Z0 : 50.0;
}

QString ConnectorName(int index)
{
    if (index < 0 || index > 12)
        throw EAbort(QStringLiteral("Parameter error"), 220);
    return QString::fromLatin1(Connectors[index]);
}

std::uint16_t ReadU16(const std::uint8_t *p)
{
    // Put together byte by byte, so neither the alignment of p nor the host's byte order matters:
    // 34 12 reads as 0x1234.
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::int16_t ReadI16(const std::uint8_t *p)
{
    return std::int16_t(ReadU16(p));
}
std::uint32_t ReadU32(const std::uint8_t *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::int32_t ReadI32(const std::uint8_t *p)
{
    return std::int32_t(ReadU32(p));
}
double ReadF64(const std::uint8_t *p)
{
    const std::uint64_t bits = std::uint64_t(ReadU32(p)) | (std::uint64_t(ReadU32(p + 4)) << 32);
    double value;
    // Copies the bit pattern unchanged; a numeric conversion would turn the bits into a different
    // value.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString ReadFieldText(const std::uint8_t *p, int size)
{
    int n = 0;
    // The size test comes first, so a text filling its whole field without a zero byte ends at the
    // field's edge.
    while (n < size && p[n] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char *>(p), n);
}

// The serial is taken from bytes 64 to 71 only if all eight are letters or digits; a single other
// byte leaves the default "00000000". The model code is passed on without a range check, so it may
// lie outside the model table.
TModuleHeader DecodeModuleHeader(const std::uint8_t *bytes)
{
    TModuleHeader header;
    bool usable = true;
    for (int i = 0; i < 8; ++i) {
        const char c = char(bytes[64 + i]);
        usable =
            usable && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    }
    if (usable)
        header.Serial = QString::fromLatin1(reinterpret_cast<const char *>(bytes + 64), 8);
    header.ModelCode = ReadU16(bytes + 72);
    return header;
}

TInfoBlock DecodeInfoBlock(const std::uint8_t *bytes)
{
    return {ReadF64(bytes + 22), ReadF64(bytes + 30), ReadI32(bytes + 38)};
}

void ClearCharacterizationHeader(TCharacterizationHeader &header)
{
    // Assigning a fresh value applies the member defaults, which keeps the connector types at -1,
    // where zeroing the bytes would make them 0, a valid connector index.
    header = {};
}

TCharacterizationHeader DecodeCharacterizationHeader(const std::uint8_t *bytes)
{
    TCharacterizationHeader h;
    h.Date = ReadFieldText(bytes, 12);
    h.Time = ReadFieldText(bytes + 12, 10);
    h.Location = ReadFieldText(bytes + 22, 20);
    h.Operator = ReadFieldText(bytes + 42, 20);
    h.Analyzer = ReadFieldText(bytes + 62, 20);
    h.Start = ReadF64(bytes + 82);
    h.Stop = ReadF64(bytes + 90);
    h.Points = ReadI32(bytes + 98);
    h.Temperature = ReadF64(bytes + 102);
    for (int i = 0; i < 4; ++i) {
        h.Connector[i] = ReadI16(bytes + 110 + 2 * i);
        h.Adapter[i] = ReadFieldText(bytes + 118 + 20 * i, 20);
    }
    h.Kind = ReadI16(bytes + 198);
    h.SubBandCount = ReadI16(bytes + 200);
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t *p = bytes + 202 + 18 * i;
        // Records are 18 bytes apart: a 2-byte count and two 8-byte frequencies. All five are
        // decoded whatever SubBandCount says, so readers must check that count themselves.
        h.SubBands[i] = {ReadI16(p), ReadF64(p + 2), ReadF64(p + 10)};
    }
    return h;
}

// Kind 1 has one band described by Start and Stop; kind 2 takes its limits from the sub-bands,
// which are expected in ascending order. Other kinds, or a sub-band count outside 1 to 5, give 0.
double CharStartFrequency(const TCharacterizationHeader &header)
{
    if (header.Kind == 1)
        return header.Start;
    if (header.Kind == 2 && header.SubBandCount >= 1 && header.SubBandCount <= 5)
        return header.SubBands[0].Start;
    return 0;
}

double CharStopFrequency(const TCharacterizationHeader &header)
{
    if (header.Kind == 1)
        return header.Stop;
    if (header.Kind == 2 && header.SubBandCount >= 1 && header.SubBandCount <= 5)
        return header.SubBands[header.SubBandCount - 1].Stop;
    return 0;
}

// The cap applies to set 0 only and can lower the stop but not raise it: for code 11 a header stop
// of 9e9 becomes 6.5e9, while 6e9 stays as it is.
double GetStopFrequency(const TCharacterizationHeader &header, int modelCode, int set)
{
    double stop = CharStopFrequency(header);
    if (set == 0) {
        if (modelCode == 11 || modelCode == 12)
            stop = std::min(stop, 6.5e9);
        else if (modelCode == 13 || modelCode == 14)
            stop = std::min(stop, 4.8e9);
    }
    return stop;
}
