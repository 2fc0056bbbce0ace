#include "Lmx2594unit.h"

#include "Crc32.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The nominal core ranges and the default codes at their ends: capacitor
// code falling and DAC code falling over each core.
struct TCoreDefaults {
    double Lower, Upper;
    double CapLower, CapUpper;
    double DacLower, DacUpper;
};

constexpr TCoreDefaults CoreDefaults[VcoCoreCount] = {
    {7500, 8500, 144, 0, 299, 240},    {8500, 9800, 154, 10, 356, 247},
    {9800, 10800, 155, 10, 360, 247},  {10800, 11900, 140, 0, 383, 244},
    {11900, 12850, 150, 3, 205, 146},  {12850, 13900, 155, 6, 242, 163},
    {13900, 15000, 175, 19, 323, 244},
};

constexpr double GridStep = 5.0;
constexpr double CoreExtension = 150.0;
constexpr int MaxCapCode = 191;

// The relative equality of the core ranges and the grid.
bool SameFrequency(double a, double b)
{
    const double eps = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= eps;
}

// trunc(x) as an int, kept inside the int range; not a number gives 0. The
// lookups extrapolate, and a loaded table may hold any finite limits, so the
// conversion must never overflow.
int TruncToInt(double x)
{
    if (!(x > -2147483648.0))
        return x < 0 ? INT32_MIN : 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(x);
}

// trunc((f - start) / 5 + 0.5), limited to 0..hi.
int GridIndex(double f, double start, int hi)
{
    return std::clamp(TruncToInt((f - start) / GridStep + 0.5), 0, std::max(hi, 0));
}

double GridFrequency(const TVCO_DATA &d, int i)
{
    const double g = d.StartFrequency + GridStep * i;
    return std::min(std::max(g, d.StartFrequency), d.EndFrequency);
}

// The line through the entry nearest to f and the one above it, truncated
// toward zero; f may lie up to half a step below the first entry, where the
// line is extrapolated.
template <typename TCode> double InterpolateCode(const TVCO_DATA &d, const TCode *codes, double f)
{
    const int i = GridIndex(f, d.StartFrequency, d.EntryCount - 2);
    const double gi = GridFrequency(d, i), gj = GridFrequency(d, i + 1);
    if (SameFrequency(gi, gj))
        return codes[i];
    return std::trunc(codes[i] + (double(codes[i + 1]) - codes[i]) * (f - gi) / (gj - gi));
}

bool ValidCore(int n)
{
    return n >= 0 && n < VcoCoreCount;
}

// Little-endian scalars of the EEPROM form.
void PutU32(char *p, std::uint32_t v)
{
    qToLittleEndian<quint32>(v, p);
}
void PutU16(char *p, std::uint16_t v)
{
    qToLittleEndian<quint16>(v, p);
}
void PutF64(char *p, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint64>(bits, p);
}
std::uint32_t GetU32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}
double GetF64(const char *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Core record offsets.
constexpr int RecStart = 0, RecEnd = 8, RecMin = 16, RecMax = 24, RecCount = 32, RecCore = 36,
              RecCaps = 40, RecDacs = 362, RecCalibrated = 1006, RecReserved = 1328;

void EncodeCore(const TVCO_DATA &d, char *rec)
{
    PutF64(rec + RecStart, d.StartFrequency);
    PutF64(rec + RecEnd, d.EndFrequency);
    PutF64(rec + RecMin, d.CoreMinFrequency);
    PutF64(rec + RecMax, d.CoreMaxFrequency);
    PutU32(rec + RecCount, static_cast<std::uint32_t>(d.EntryCount));
    PutU32(rec + RecCore, static_cast<std::uint32_t>(d.CoreNumber));
    std::memcpy(rec + RecCaps, d.CapCodes, VcoEntryCapacity);
    for (int i = 0; i < VcoEntryCapacity; ++i)
        PutU16(rec + RecDacs + 2 * i, d.DacCodes[i]);
    std::memcpy(rec + RecCalibrated, d.Calibrated, VcoEntryCapacity);
    PutU32(rec + RecReserved, 0);
}

// False for a record SaveToStream never writes: such a count or core number
// would send the lookups outside the arrays.
bool DecodeCore(const char *rec, TVCO_DATA &d)
{
    d.StartFrequency = GetF64(rec + RecStart);
    d.EndFrequency = GetF64(rec + RecEnd);
    d.CoreMinFrequency = GetF64(rec + RecMin);
    d.CoreMaxFrequency = GetF64(rec + RecMax);
    d.EntryCount = static_cast<std::int32_t>(GetU32(rec + RecCount));
    d.CoreNumber = static_cast<std::int32_t>(GetU32(rec + RecCore));
    std::memcpy(d.CapCodes, rec + RecCaps, VcoEntryCapacity);
    for (int i = 0; i < VcoEntryCapacity; ++i)
        d.DacCodes[i] = qFromLittleEndian<quint16>(rec + RecDacs + 2 * i);
    std::memcpy(d.Calibrated, rec + RecCalibrated, VcoEntryCapacity);
    return d.EntryCount >= 2 && d.EntryCount <= VcoEntryCapacity && d.CoreNumber >= 1 &&
           d.CoreNumber <= VcoCoreCount && std::isfinite(d.StartFrequency) &&
           std::isfinite(d.EndFrequency) && std::isfinite(d.CoreMinFrequency) &&
           std::isfinite(d.CoreMaxFrequency);
}

} // namespace

TVCO_CAL::TVCO_CAL(std::uint32_t serial) : Serial(serial)
{
    for (int n = 0; n < VcoCoreCount; ++n) {
        const TCoreDefaults &c = CoreDefaults[n];
        TVCO_DATA &d = FCores[n];
        d.StartFrequency = c.Lower - CoreExtension;
        d.EndFrequency = c.Upper + CoreExtension;
        d.CoreMinFrequency = c.Lower;
        d.CoreMaxFrequency = c.Upper;
        d.EntryCount = static_cast<int>((d.EndFrequency - d.StartFrequency) / GridStep + 1.5);
        d.CoreNumber = n + 1;
        for (int i = 0; i < d.EntryCount; ++i) {
            // The same straight lines run on into the 150 MHz extensions.
            const double x = (d.StartFrequency + GridStep * i - c.Lower) / (c.Upper - c.Lower);
            const int cap = static_cast<int>(c.CapLower - (c.CapLower - c.CapUpper) * x + 0.5);
            d.CapCodes[i] = static_cast<std::uint8_t>(std::clamp(cap, 0, MaxCapCode));
            d.DacCodes[i] =
                static_cast<std::uint16_t>(c.DacLower + (c.DacUpper - c.DacLower) * x + 0.5);
            d.Calibrated[i] = 0;
        }
    }
}

int TVCO_CAL::SelectCore(int forcedCore, double f) const
{
    if (forcedCore >= 1)
        return std::min(forcedCore, VcoCoreCount);
    for (int n = 0; n < VcoCoreCount; ++n) {
        const TVCO_DATA &d = FCores[n];
        if (d.CoreMinFrequency <= f &&
            (f < d.CoreMaxFrequency || SameFrequency(f, d.CoreMaxFrequency)))
            return n + 1;
    }
    return VcoCoreCount;
}

bool TVCO_CAL::IsCalibratedAt(int forcedCore, double f) const
{
    const TVCO_DATA &d = FCores[SelectCore(forcedCore, f) - 1];
    return d.Calibrated[GridIndex(f, d.StartFrequency, d.EntryCount - 1)] != 0;
}

std::uint16_t TVCO_CAL::GetDacCode(int forcedCore, double f) const
{
    // Not limited: the word keeps the low 16 bits of the number.
    const TVCO_DATA &d = FCores[SelectCore(forcedCore, f) - 1];
    return static_cast<std::uint16_t>(TruncToInt(InterpolateCode(d, d.DacCodes, f)));
}

std::uint8_t TVCO_CAL::GetCapCode(int forcedCore, double f) const
{
    const TVCO_DATA &d = FCores[SelectCore(forcedCore, f) - 1];
    return static_cast<std::uint8_t>(
        std::clamp(TruncToInt(InterpolateCode(d, d.CapCodes, f)), 0, MaxCapCode));
}

void TVCO_CAL::SetCalibrated(int n, bool flag, double f)
{
    if (!ValidCore(n))
        return;
    TVCO_DATA &d = FCores[n];
    d.Calibrated[GridIndex(f, d.StartFrequency, d.EntryCount - 1)] = flag ? 1 : 0;
}

void TVCO_CAL::SetDacCode(int n, std::uint16_t code, double f)
{
    if (!ValidCore(n))
        return;
    TVCO_DATA &d = FCores[n];
    d.DacCodes[GridIndex(f, d.StartFrequency, d.EntryCount - 1)] = code;
}

void TVCO_CAL::SetCapCode(int n, std::uint8_t code, double f)
{
    if (!ValidCore(n))
        return;
    TVCO_DATA &d = FCores[n];
    d.CapCodes[GridIndex(f, d.StartFrequency, d.EntryCount - 1)] = code;
}

double TVCO_CAL::GetCoreMinFrequency(int n) const
{
    return ValidCore(n) ? FCores[n].CoreMinFrequency : 0.0;
}

double TVCO_CAL::GetCoreMaxFrequency(int n) const
{
    return ValidCore(n) ? FCores[n].CoreMaxFrequency : 0.0;
}

void TVCO_CAL::SetCoreMinFrequency(int n, double f)
{
    if (ValidCore(n))
        FCores[n].CoreMinFrequency = f;
}

void TVCO_CAL::SetCoreMaxFrequency(int n, double f)
{
    if (ValidCore(n))
        FCores[n].CoreMaxFrequency = f;
}

int TVCO_CAL::GetEntryCount(int n) const
{
    return ValidCore(n) ? FCores[n].EntryCount : 0;
}

bool TVCO_CAL::GetEntry(int n, int i, double &f) const
{
    if (!ValidCore(n))
        return false;
    f = GridFrequency(FCores[n], i);
    return true;
}

bool TVCO_CAL::IsComplete() const
{
    for (const TVCO_DATA &d : FCores)
        for (int i = 0; i < d.EntryCount; ++i) {
            const double g = GridFrequency(d, i);
            if (g >= d.CoreMinFrequency && g <= d.CoreMaxFrequency && !d.Calibrated[i])
                return false;
        }
    return true;
}

bool TVCO_CAL::SaveToStream(QIODevice &stream) const
{
    if (!stream.isOpen() || !stream.isWritable() || !stream.isReadable() ||
        !stream.seek(VcoStreamHeaderSize))
        return false;
    char rec[VcoCoreRecordSize];
    for (const TVCO_DATA &d : FCores) {
        EncodeCore(d, rec);
        if (stream.write(rec, VcoCoreRecordSize) != VcoCoreRecordSize)
            return false;
    }
    char header[VcoStreamHeaderSize] = {char(VcoStreamMarker), char(VcoStreamVersion)};
    PutU32(header + 2, static_cast<std::uint32_t>(stream.size()));
    if (!stream.seek(0) || stream.write(header, VcoStreamHeaderSize) != VcoStreamHeaderSize ||
        !stream.seek(0))
        return false;
    const QByteArray all = stream.readAll();
    char crc[4];
    PutU32(crc, Crc32(Crc32(0, nullptr, 0), all.constData(), std::uint32_t(all.size())));
    return stream.seek(all.size()) && stream.write(crc, 4) == 4;
}

bool TVCO_CAL::LoadFromStream(QIODevice &stream)
{
    if (!stream.isOpen() || !stream.isReadable() || !stream.seek(0))
        return false;
    const QByteArray data = stream.readAll();
    // All seven records must lie before the CRC: a shorter stream would
    // replace some cores and keep others.
    if (data.size() < VcoStreamSize)
        return false;
    const char *p = data.constData();
    const std::uint32_t bodySize = std::uint32_t(data.size() - 4);
    if (Crc32(Crc32(0, nullptr, 0), p, bodySize) != GetU32(p + bodySize))
        return false;
    // The header is the caller's: it has tested the marker and taken the
    // length from it.
    std::array<TVCO_DATA, VcoCoreCount> loaded;
    for (int n = 0; n < VcoCoreCount; ++n)
        if (!DecodeCore(p + VcoStreamHeaderSize + n * VcoCoreRecordSize, loaded[n]))
            return false;
    FCores = loaded;
    return true;
}

void EnsureVcoTable(std::unique_ptr<TVCO_CAL> &table, std::uint32_t serial)
{
    if (table && table->Serial != serial)
        table.reset();
    if (!table)
        table = std::make_unique<TVCO_CAL>(serial);
}

// ---------------------------------------------------------------------------
// Register arithmetic

namespace
{

constexpr int DividerValues[18] = {2,  4,  6,  8,   12,  16,  24,  32,  48,
                                   64, 72, 96, 128, 192, 256, 384, 512, 768};

// One row of the output-divider choice: lower < t <= upper.
struct TDividerRow {
    double Lower, Upper;
    int Code;
};

// The lower bounds are 7500 / D, so the VCO never runs below its lowest
// core; the upper bounds let the VCO reach 15000 MHz behind the dividers
// up to 6 and keep it at or below 11500 MHz from 8 on. The first row also
// excludes its upper bound: 7500 MHz and above drive the output directly.
constexpr TDividerRow Row(int code, double upperVco)
{
    return {7500.0 / DividerValues[code], upperVco / DividerValues[code], code};
}
constexpr TDividerRow Lx55Rows[] = {
    Row(0, 15000.0),  Row(1, 15000.0),  Row(2, 15000.0),  Row(3, 11500.0),
    Row(4, 11500.0),  Row(5, 11500.0),  Row(6, 11500.0),  Row(7, 11500.0),
    Row(8, 11500.0),  Row(9, 11500.0),  Row(10, 11500.0), Row(11, 11500.0),
    Row(12, 11500.0), Row(13, 11500.0), Row(14, 11500.0), Row(15, 11500.0),
};
// T80's third row uses the divider 8 over the range of LX55's divider 6
// (the row above takes everything beyond 1875 MHz, so the VCO stays within
// 15000 MHz), and two more rows reach down to 7500 / 768 MHz.
constexpr TDividerRow T80Rows[] = {
    Row(0, 15000.0),  Row(1, 15000.0),  {1250.0, 2500.0, 3}, Row(3, 11500.0),  Row(4, 11500.0),
    Row(5, 11500.0),  Row(6, 11500.0),  Row(7, 11500.0),     Row(8, 11500.0),  Row(9, 11500.0),
    Row(10, 11500.0), Row(11, 11500.0), Row(12, 11500.0),    Row(13, 11500.0), Row(14, 11500.0),
    Row(15, 11500.0), Row(16, 11500.0), Row(17, 11500.0),
};

constexpr double FracScale = 4294967295.0;

// PLL_N and PLL_NUM of the ratio q = fVco / fPfd. A ratio outside the 16-bit
// N (never asked for on the boards' ranges) gives a record that fails its
// check instead of an undefined conversion.
void SetFeedback(Lmx2594Fields &rec, double q)
{
    if (!(q >= 0.0) || q >= 65536.0) {
        rec.PLL_N = q >= 65536.0 ? 0xFFFF : 0;
        rec.PLL_NUM = 0;
    } else {
        const double whole = std::floor(q);
        rec.PLL_N = static_cast<std::uint16_t>(whole);
        rec.PLL_NUM = static_cast<std::uint32_t>((q - whole) * FracScale + 0.5);
    }
    rec.PLL_DEN = 0xFFFFFFFFu;
}

double PfdFrequency(const TLmx2594Chip &chip, int r)
{
    return chip.ReferenceFrequency / 2 * chip.Options.MULT / r;
}

void SetVcoCodes(Lmx2594Fields &rec, const TLmx2594Chip &chip, int forcedCore, double fVco)
{
    rec.VCO_SEL = static_cast<std::uint8_t>(chip.VcoCal.SelectCore(forcedCore, fVco));
    rec.VCO_DACISET = chip.VcoCal.GetDacCode(forcedCore, fVco);
    rec.VCO_CAPCTRL = chip.VcoCal.GetCapCode(forcedCore, fVco);
}

} // namespace

int Lmx2594Divider(int chdiv, TLmx2594Variant variant)
{
    const int last = variant == TLmx2594Variant::LX55 ? 15 : 17;
    return chdiv >= 0 && chdiv <= last ? DividerValues[chdiv] : 0;
}

bool Lmx2594SelectDivider(double t, TLmx2594Variant variant, int &divider, int &chdiv)
{
    const bool lx55 = variant == TLmx2594Variant::LX55;
    const TDividerRow *rows = lx55 ? Lx55Rows : T80Rows;
    const int count = lx55 ? int(std::size(Lx55Rows)) : int(std::size(T80Rows));
    for (int k = 0; k < count; ++k) {
        const TDividerRow &row = rows[k];
        if (row.Lower < t && (k == 0 ? t < row.Upper : t <= row.Upper)) {
            divider = DividerValues[row.Code];
            chdiv = row.Code;
            return true;
        }
    }
    return false;
}

Lmx2594Fields Lmx2594OutputRecord(const TLmx2594Chip &chip, double t, int forcedCore, int r)
{
    Lmx2594Fields rec;
    int divider = 1, chdiv = 0;
    if (t >= 7500.0 || forcedCore >= 1) {
        rec.OUTA_MUX = rec.OUTB_MUX = Lmx2594MuxVco;
    } else {
        rec.OUTA_MUX = rec.OUTB_MUX = Lmx2594MuxDivider;
        // Without a row the record keeps the divider 1 and fails its check.
        if (!Lmx2594SelectDivider(t, chip.Variant, divider, chdiv))
            divider = 1, chdiv = 0;
    }
    rec.CHDIV = static_cast<std::uint8_t>(chdiv);
    rec.CHDIV_DIV2 = chdiv >= 1 ? 1 : 0;

    const double fVco = divider * t;
    SetVcoCodes(rec, chip, forcedCore, fVco);
    SetFeedback(rec, fVco / PfdFrequency(chip, r));

    rec.PLL_R_PRE = 2;
    rec.PLL_R = static_cast<std::uint8_t>(r);
    rec.MULT = 7;
    rec.CPG = chip.Options.CPG;
    rec.PFD_DLY_SEL = fVco <= 10000.0 ? 3 : 4;
    return rec;
}

Lmx2594Fields Lmx2594SysrefRecord(const TLmx2594Chip &chip, double f, double b, double &fVco,
                                  std::uint16_t &s)
{
    // The divider code is worked out in doubles: a wanted frequency near 0
    // or not a number must not overflow an integer.
    const double k = std::floor(b / f + 0.5);
    double code = std::trunc((k - 4) / 2);
    code = code >= 0.0 ? std::min(code, 2047.0) : 0.0; // also catches not-a-number
    s = static_cast<std::uint16_t>(code);
    fVco = 8 * (2.0 * s + 4) * f;

    Lmx2594Fields rec;
    SetVcoCodes(rec, chip, 0, fVco);
    SetFeedback(rec, fVco / PfdFrequency(chip, 3));
    rec.PLL_R_PRE = 2;
    rec.PLL_R = 3;
    rec.MULT = 7;
    rec.CHDIV = 0;
    rec.CHDIV_DIV2 = 1;
    rec.OUTA_MUX = rec.OUTB_MUX = Lmx2594MuxVco;
    rec.CPG = chip.Options.CPG;
    rec.PFD_DLY_SEL = 4;
    return rec;
}

double Lmx2594RecordFrequency(const Lmx2594Fields &fields, double reference,
                              TLmx2594Variant variant, int multiplier)
{
    const double fPfd = reference / fields.PLL_R_PRE * fields.MULT / fields.PLL_R;
    double f = (fields.PLL_N + double(fields.PLL_NUM) / double(fields.PLL_DEN)) * fPfd;
    bool direct;
    if (variant == TLmx2594Variant::T80) {
        if (fields.MultiplierFlag == 1)
            f *= multiplier;
        direct = fields.OUTA_MUX == Lmx2594MuxVco || fields.OUTB_MUX == Lmx2594MuxVco;
    } else {
        direct = fields.OUTA_MUX != 0;
    }
    if (direct)
        return f;
    const int divider = Lmx2594Divider(fields.CHDIV, variant);
    return divider ? f / divider : 0.0;
}
