// What an internal failure code becomes in a client's error queue.
//
// The parser, the connection and the command handlers fail with small
// positive internal codes, and the model's EAbort carries the same codes.
// Each code maps to the number the client reads (negative for the errors the
// SCPI standard defines, positive for our own), its text, and the standard
// event status bit of its class.

#pragma once

#include <cstdint>

struct TScpiError {
    int Number;
    const char *Text;
    std::uint8_t EventBit; // 0x20 command, 0x10 execution, 0x08 device, 0x04 query
};

// Every integer has an entry: codes without one of their own take the generic
// entry of their class.
TScpiError TranslateScpiError(int code);

// The code a failure is reported with: 100..499 unchanged, the automation
// form (code + 512 in the low 16 bits) taken back, anything else 200.
int NormalizeScpiErrorCode(int code);

// Internal codes with a fixed meaning in the parser and the connection.
namespace ScpiCode
{
constexpr int UnmatchedQuote = 101;
constexpr int UnmatchedBracket = 102;
constexpr int InvalidListValue = 103;
constexpr int DataType = 104;
constexpr int Overflow = 106;
constexpr int WrongUnits = 107;
constexpr int ParameterNotAllowed = 108;
constexpr int MissingParameter = 109;
constexpr int HeaderError = 110;
constexpr int SuffixRange = 114;
constexpr int SuffixError = 130;
constexpr int ListElementMissing = 177;
constexpr int TooManySuffixes = 195;
constexpr int EndOfMessage = 199;
constexpr int Execution = 200;
constexpr int InvalidChannel = 201;
constexpr int InvalidTrace = 202;
constexpr int InvalidMarker = 203;
constexpr int MarkerNotActive = 204;
constexpr int InvalidSpecifier = 205;
constexpr int InvalidLimitData = 214;
constexpr int TriggerIgnored = 211;
constexpr int InvalidSegmentData = 215;
constexpr int ParameterError = 220;
constexpr int DataOutOfRange = 222;
constexpr int IllegalParameterValue = 224;
constexpr int FileNameNotFound = 256;
constexpr int TriggerInterrupted = 239;
constexpr int StatusReporting = 302;
constexpr int QueryIgnored = 403;
constexpr int QueryTruncated = 404;
constexpr int QueryInterrupted = 410;
} // namespace ScpiCode
