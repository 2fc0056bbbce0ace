// The LMX2594 wideband synthesizer: the record of one chip setting, the
// option bytes a board keeps per chip, the arithmetic that turns a wanted
// output frequency into a record and back, and the chip's VCO calibration
// table as the instruments keep it in their EEPROM.
//
// Two boards carry the chip: LX55 (one LMX2594 for the signal) and T80 (one
// for the signal, one for the heterodyne). They differ in a few rules (the
// divider column, the multipliers, the low-core rerun), so the arithmetic
// here takes the board variant and the board composes the steps. Frequencies
// are in MHz throughout. Nothing here allocates: the calculation runs for
// every point of every channel when a point list is rebuilt.

#pragma once

#include <array>
#include <cstdint>
#include <memory>

class QIODevice;

// One setting of the chip, field names as the chip's register fields. The
// fixed members carry values the sweep engine packs unchanged.
struct Lmx2594Fields {
    std::uint16_t PLL_N = 0;
    std::uint32_t PLL_NUM = 0;
    std::uint32_t PLL_DEN = 0xFFFFFFFFu;
    std::uint8_t PLL_R_PRE = 2;
    std::uint8_t PLL_R = 2;
    std::uint8_t MULT = 7;
    std::uint8_t CHDIV = 0;
    std::uint8_t CHDIV_DIV2 = 0;
    std::uint8_t CPG = 0;
    std::uint8_t PFD_DLY_SEL = 0;
    std::uint8_t FixedByte1 = 1;
    std::uint8_t OUTA_MUX = 0;
    std::uint8_t FixedByte2 = 0;
    std::uint8_t FixedByte3 = 1;
    std::uint8_t OUTB_MUX = 0;
    std::uint8_t FixedByte4 = 1;
    std::uint8_t VCO_SEL = 1;
    std::uint8_t FixedByte5 = 0;
    std::uint16_t VCO_DACISET = 0;
    std::uint8_t VCO_CAPCTRL = 0;
    std::uint16_t SYSREF_DIV = 623;
    std::uint8_t SYSREF_EN = 0;
    std::uint8_t SYSREF_DIV_PRE = 4;
    // T80: the signal feeds the x2 doubler, or the heterodyne the x3 multiplier.
    std::uint8_t MultiplierFlag = 0;
    std::uint16_t FixedWord1 = 0;
    std::uint16_t FixedWord2 = 0;
};

// The eight option bytes a board keeps per chip; the sweep engine sends them
// in the configuration packet and switches Flag4 and Flag5 per scan item.
struct Lmx2594Options {
    std::uint8_t CPG = 3;  // copied into every record
    std::uint8_t MULT = 7; // reference multiplier of the phase detector
    std::uint8_t OUT_ISET = 0;
    std::uint8_t MASH_ORD = 3;
    std::uint8_t Flag4 = 1; // 0 while a VCO calibration list runs
    std::uint8_t Flag5 = 1;
    std::uint8_t Flag6 = 0;
    std::uint8_t Flag7 = 0;
};

enum class TLmx2594Variant { LX55, T80 };

// Output values OUTA_MUX / OUTB_MUX.
constexpr std::uint8_t Lmx2594MuxDivider = 0;
constexpr std::uint8_t Lmx2594MuxVco = 1;
constexpr std::uint8_t Lmx2594MuxSysref = 2;
constexpr std::uint8_t Lmx2594MuxOff = 3;

constexpr int VcoCoreCount = 7;
constexpr int VcoEntryCapacity = 322;
// The EEPROM form of a table: header, seven core records, CRC-32.
constexpr int VcoStreamHeaderSize = 6;
constexpr int VcoCoreRecordSize = 1332;
constexpr int VcoStreamBodySize = VcoStreamHeaderSize + VcoCoreCount * VcoCoreRecordSize; // 9330
constexpr int VcoStreamSize = VcoStreamBodySize + 4;                                      // 9334
constexpr std::uint8_t VcoStreamMarker = 0xAA;
constexpr std::uint8_t VcoStreamVersion = 1;

// The table of one VCO core on a 5 MHz grid.
struct TVCO_DATA {
    double StartFrequency = 0;   // nominal lower limit - 150
    double EndFrequency = 0;     // nominal upper limit + 150
    double CoreMinFrequency = 0; // range used for core selection
    double CoreMaxFrequency = 0;
    std::int32_t EntryCount = 0;
    std::int32_t CoreNumber = 0; // 1..7, the value of VCO_SEL
    std::uint8_t CapCodes[VcoEntryCapacity] = {};
    std::uint16_t DacCodes[VcoEntryCapacity] = {};
    std::uint8_t Calibrated[VcoEntryCapacity] = {};
};

// The VCO calibration table of one chip: seven core tables, core 1 first
// (index n = core - 1), made for the instrument with serial number Serial.
// forcedCore 0 chooses the core by frequency, 1..7 uses that core.
class TVCO_CAL
{
public:
    // The straight-line default codes of every core, nothing calibrated.
    explicit TVCO_CAL(std::uint32_t serial);

    int SelectCore(int forcedCore, double f) const;
    bool IsCalibratedAt(int forcedCore, double f) const;
    std::uint16_t GetDacCode(int forcedCore, double f) const;
    std::uint8_t GetCapCode(int forcedCore, double f) const;

    // Store into the entry of core table n nearest to f.
    void SetCalibrated(int n, bool flag, double f);
    void SetDacCode(int n, std::uint16_t code, double f);
    void SetCapCode(int n, std::uint8_t code, double f);

    double GetCoreMinFrequency(int n) const;
    double GetCoreMaxFrequency(int n) const;
    void SetCoreMinFrequency(int n, double f);
    void SetCoreMaxFrequency(int n, double f);

    // 0 for n outside 0..6.
    int GetEntryCount(int n) const;
    // The grid frequency of entry i; false, f untouched, for n outside 0..6.
    bool GetEntry(int n, int i, double &f) const;

    // Every entry inside every core's range is calibrated.
    bool IsComplete() const;

    // Writes the EEPROM form into an empty stream open for reading and
    // writing (9334 bytes); false when the stream refuses.
    bool SaveToStream(QIODevice &stream) const;
    // Reads the EEPROM form from the start of the stream. The whole stream is
    // checked first (CRC, size, every record's count, core number and
    // frequencies); a stream that fails leaves the table as it was.
    bool LoadFromStream(QIODevice &stream);

    std::uint32_t Serial = 0;

private:
    std::array<TVCO_DATA, VcoCoreCount> FCores;
};

// The ensure operation of the boards: a table made for another serial is
// dropped, and a missing table is made afresh with default contents.
void EnsureVcoTable(std::unique_ptr<TVCO_CAL> &table, std::uint32_t serial);

// What the output calculation reads of its board and chip.
struct TLmx2594Chip {
    TLmx2594Variant Variant;
    double ReferenceFrequency;
    const Lmx2594Options &Options;
    const TVCO_CAL &VcoCal;
};

// The channel divider of a CHDIV code: 2..768, or 0 for a code the variant
// does not use (LX55 0..15, T80 0..17).
int Lmx2594Divider(int chdiv, TLmx2594Variant variant);

// The first row of the variant's divider table that holds t (below 7500);
// false when none does.
bool Lmx2594SelectDivider(double t, TLmx2594Variant variant, int &divider, int &chdiv);

// The record for an output target t with reference post-divider r: output
// path, VCO core and codes, feedback ratio, fixed values. MultiplierFlag is 0;
// the board sets it and checks the result.
Lmx2594Fields Lmx2594OutputRecord(const TLmx2594Chip &chip, double t, int forcedCore, int r);

// The SYSREF record for an output f with interpolator base b: fVco and the
// SYSREF divider code s come back for the board's check and its SYSREF
// settings; the record itself drives both outputs from the VCO.
Lmx2594Fields Lmx2594SysrefRecord(const TLmx2594Chip &chip, double f, double b, double &fVco,
                                  std::uint16_t &s);

// The frequency a record produces. multiplier (2 or 3) applies on T80 when
// the record's MultiplierFlag is set; LX55 passes 1.
double Lmx2594RecordFrequency(const Lmx2594Fields &fields, double reference,
                              TLmx2594Variant variant, int multiplier);

// |fOut - f| < accuracy, strictly; a difference that is not a number fails.
inline bool Lmx2594Accepts(double fOut, double f, double accuracy)
{
    const double d = fOut - f;
    return (d < 0 ? -d : d) < accuracy;
}
