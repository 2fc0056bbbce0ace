// The calibration-module models and the module memory layout: everything
// the program knows about a model is a pure function of its code, and the
// fixed records of the module memory (module header, information block,
// characterization set header) decode from their bytes alone. All numbers
// in module memory are little-endian.

#pragma once

#include <QString>
#include <array>
#include <cstdint>

constexpr int ECalModelCount = 23;
constexpr int ECalStateCount = 26;

constexpr std::uint32_t ModuleHeaderSize = 124;
constexpr std::uint32_t InfoBlockSize = 76;
constexpr std::uint32_t CharacterizationHeaderSize = 298;

// The two words of each switch state (wValue, wIndex of the switch request).
extern const std::array<std::uint16_t, ECalStateCount> SwitchWordValue;
extern const std::array<std::uint16_t, ECalStateCount> SwitchWordIndex;

// Standard kinds: 0 Short, 1 Open, 2 Load, 3 second Load, 4 second Open.
QString ModelName(int code);
int ModelPortCount(int code);
bool ModelHasStandard(int code, int kind);
int ModelStandardCount(int code);
int ModelSettleTime(int code);
std::uint32_t ModelInfoAddress(int code);
// Base of characterization set 0..3 and its size; 0 and 0 for other sets
// and for codes outside the table.
std::uint32_t ModelMemoryRegion(int code, int set, std::uint32_t &size);
std::uint32_t ModelMemorySize(int code);
double ModelZ0(int code);

// Raises the abort "Parameter error" (220) outside 0..12.
QString ConnectorName(int index);

struct TModuleHeader {
    QString Serial = QStringLiteral("00000000"); // "00000000" unless all 8 are letters/digits
    int ModelCode = 0;
};
TModuleHeader DecodeModuleHeader(const std::uint8_t *bytes); // ModuleHeaderSize bytes

struct TInfoBlock {
    double GridStart = 0;
    double GridStop = 0;
    std::int32_t GridPoints = 0;
};
TInfoBlock DecodeInfoBlock(const std::uint8_t *bytes); // InfoBlockSize bytes

struct TSubBand {
    std::int16_t Points = 0;
    double Start = 0;
    double Stop = 0;
};

struct TCharacterizationHeader {
    QString Date, Time, Location, Operator, Analyzer;
    double Start = 0, Stop = 0;
    std::int32_t Points = 0;
    double Temperature = 0;
    std::array<std::int16_t, 4> Connector{-1, -1, -1, -1};
    std::array<QString, 4> Adapter;
    std::int16_t Kind = 0;
    std::int16_t SubBandCount = 0;
    std::array<TSubBand, 5> SubBands;
};
// A cleared header: all zero, the four connector types -1.
void ClearCharacterizationHeader(TCharacterizationHeader &header);
TCharacterizationHeader DecodeCharacterizationHeader(const std::uint8_t *bytes);

double CharStartFrequency(const TCharacterizationHeader &header);
double CharStopFrequency(const TCharacterizationHeader &header);
// The stop frequency with the cap of the factory set of some models.
double GetStopFrequency(const TCharacterizationHeader &header, int modelCode, int set);

// Little-endian readers of module memory.
std::uint16_t ReadU16(const std::uint8_t *p);
std::int16_t ReadI16(const std::uint8_t *p);
std::uint32_t ReadU32(const std::uint8_t *p);
std::int32_t ReadI32(const std::uint8_t *p);
double ReadF64(const std::uint8_t *p);
// A single-byte text ending at its first zero byte within size bytes.
QString ReadFieldText(const std::uint8_t *p, int size);
