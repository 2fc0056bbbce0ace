// The SCPI vocabulary as data: one row per command pattern, in the order in
// which the parser tries them. The rows themselves are generated at build
// time from ScpiCommands.txt (see tablegen/), which is checked there: a bad
// line, a duplicate pattern or an unknown handler family fails the build.

#pragma once

#include "ScpiHandlerIds.h"

#include <cstdint>

// Unit codes of numbers; 18 ends a list of further units.
enum TScpiUnit : std::uint8_t {
    UnitNone = 0,
    UnitV = 1,
    UnitA = 2,
    UnitOhm = 3,
    UnitW = 4,
    UnitDbw = 5,
    UnitDbm = 6,
    UnitJ = 7,
    UnitF = 8,
    UnitH = 9,
    UnitHz = 10,
    UnitS = 11,
    UnitK = 12,
    UnitCel = 13,
    UnitFar = 14,
    UnitDb = 15,
    UnitU = 16,
    UnitDeg = 17,
    UnitEnd = 18,
};

// Parameter kinds of descriptors and of parsed values.
enum TScpiKind : std::uint8_t {
    KindAbsent = 0,
    KindNumber = 1,
    KindBoolean = 2,
    KindChoice = 3,
    KindQuoted = 4,   // parsed values only
    KindUnquoted = 5, // parsed values only; a string descriptor has kind 4
    KindList = 7,
};

// The number records: the unit a bare number takes and the unit suffixes
// accepted besides it.
enum TScpiNumberRecord : std::uint8_t {
    NumPlain, // N
    NumHz,    // N(Hz)
    NumS,     // N(s)
    NumOhm,   // N(Ohm)
    NumDb,    // N(dB)
    NumF,     // N(F)
    NumH,     // N(H)
    NumDeg,   // N(deg)
    NumDbm,   // N(dBm)
    NumX,     // N(x): stimulus-like values
    NumY,     // N(y): response-like values
    NumRecordCount
};

struct TScpiNumberRecordData {
    TScpiUnit Unit;
    TScpiUnit Further[8]; // ended by UnitEnd
    std::int8_t DefaultExponent;
};

extern const TScpiNumberRecordData ScpiNumberRecords[NumRecordCount];

enum TScpiListRecord : std::uint8_t {
    ListAny,  // L: fractions and negatives, no range
    ListByte, // L8: whole numbers 0..255
};

struct TScpiListRecordData {
    std::uint8_t Flags; // 1 fractions, 2 negatives, 4 range check
    std::int32_t Minimum;
    std::int32_t Maximum;
};

extern const TScpiListRecordData ScpiListRecords[2];

struct TScpiDescriptor {
    std::uint8_t Flags = 0; // bit 0: may be left out
    TScpiKind Kind = KindAbsent;
    std::uint8_t Number = 0;         // number record (kind number, or a choice's fallback)
    std::uint8_t List = 0;           // list record (kind list)
    const char *Choices = nullptr;   // alternatives of a choice, '|'-separated
    TScpiKind Fallback = KindAbsent; // a choice's fallback kind
    bool BooleanHasDefault = false;  // boolean record
    bool BooleanDefault = false;
};

// How the rows' handlers work: one handler per family, told apart by the
// row's argument. Rows whose handler family is not wired yet share the
// stand-in Later, which refuses with -200.
enum class TScpiFamily : std::uint8_t {
    Later,     // not wired yet: reports 200
    ErrorNext, // the error queue's next entry
    Fixed,     // answers the row's text argument
    Refuse,    // reports the row's code argument
    Wait,      // argument 0 "*WAI", 1 "*OPC?"
    Common,    // the common commands, TScpiCommon
    Status,    // the STATus registers: register * 10 + TScpiStatusOp; 99 preset
    // The families below take a TScpiHandler as argument.
    Stimulus,   // a channel's stimulus, averaging, IF bandwidth, segments, power
    Trigger,    // trigger, initiate, abort and the sweep control of a channel
    Data,       // point data, the packet dump and the capture channel
    System,     // SYSTem, FORMat and OUTPut
    Service,    // SERVice
    TraceData,  // traces, formats, trace data, processing, analysis functions
    Marker,     // the markers of a channel's active trace
    Limit,      // limit and ripple-limit tests
    TimeDomain, // time-domain transform, gating and the fixture simulator
    Correction, // user calibration, error terms, calibration data, factory correction
    CalKit,     // calibration kits and the system impedance
    Extension,  // port extensions and cable correction
    Display,    // DISPlay and HCOPy: windows, scales, colours, printing
    File,       // MMEMory: files by name, folders, transfers
    ECal,       // the electronic calibration module
};

// The common commands by the row's argument.
enum TScpiCommon : int {
    CommonCls = 0,
    CommonEseSet,
    CommonEseQuery,
    CommonEsrQuery,
    CommonIdn,
    CommonOpc,
    CommonRst,
    CommonSreSet,
    CommonSreQuery,
    CommonStbQuery,
    CommonTrg,
};

// The STATus rows: the register (argument / 10: 0 operation, 1
// questionable, 2 questionable limit, 3 questionable ripple limit, 4 limit
// of a channel, 5 ripple limit of a channel) and the operation (argument %
// 10).
enum TScpiStatusOp : int {
    StatusEventQuery = 0,
    StatusConditionQuery,
    StatusEnable,
    StatusEnableQuery,
    StatusNegative,
    StatusNegativeQuery,
    StatusPositive,
    StatusPositiveQuery,
};
constexpr int StatusPreset = 99;

// What the numeric suffixes of a row select, in checking order.
enum class TScpiRole : std::uint8_t {
    Channel, // 1..channels in use, else 201
    Trace,   // 1..traces of the selected channel, else 202
    Marker,  // 1..16, else 203
    Port2,   // 1..2, else 114
    Port4,   // 1..4, else 114
    Any,     // handed to the handler unchecked
};

// The form of a row's answer; Unknown only on rows of the stand-in family,
// which wiring the family fills in.
enum class TScpiAnswer : std::uint8_t {
    None,
    Boolean,
    Integer,
    Real,
    Text,
    RealList,
    Data, // a data block in the connection's format
    ByteList,
    Block, // a raw definite-length block
    Unknown,
};

struct TScpiRow {
    const char *Pattern;
    std::uint16_t Length;
    char First; // first character of the pattern, for a quick reject
    bool Query;
    std::uint8_t ParamCount;
    TScpiDescriptor Params[4];
    TScpiFamily Family;
    int Argument;
    const char *Text; // text argument (Fixed)
    std::uint8_t SuffixCount;
    TScpiRole Roles[3];
    TScpiAnswer Answer;
    std::uint8_t CodeCount;
    std::int16_t Codes[8]; // what the handler may report besides parser codes
};
