// The SCPI parser: takes one command of a program message at a time, finds
// its row in the command table, and decodes the numeric suffixes of the
// header and the parameters by the row's descriptors. It never allocates
// per command and never changes program state; failures are internal codes
// (ScpiErrors.h).

#pragma once

#include "ScpiTable.h"
#include "ScpiTableRows.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// A decoded parameter. Text pointers refer to the message text and are valid
// while the command's handler runs.
struct ScpiParam {
    TScpiKind Kind = KindAbsent;
    // number
    std::uint64_t Mantissa = 0;
    std::uint8_t Exponent = 0;    // magnitude, at most 43
    std::uint8_t NumberFlags = 0; // bit 0 negative value, bit 1 negative exponent
    TScpiUnit Unit = UnitNone;
    // boolean and choice
    bool Boolean = false;
    std::uint8_t Choice = 0;
    const char *Choices = nullptr; // the row's alternatives, for the choice text
    // quoted and unquoted strings, lists
    const char *Text = nullptr;
    std::uint32_t Length = 0;
    char Quote = 0;
};

struct TScpiCommand {
    int Row = -1;
    unsigned Suffixes[3] = {1, 1, 1};
    ScpiParam Params[4];
};

// A header text seen before: the one row whose header accepts it (-1: none)
// and its suffixes.
struct TScpiHeaderMemo {
    int Row;
    unsigned Suffixes[3];
};

// What the parser keeps between the commands of one message: the header
// prefix that relative commands continue from. One per connection.
//
// Test programs send the same headers over and over; the connection also
// remembers which row each header text it has seen belongs to, so a repeated
// header costs one look-up instead of a walk over the table. Only headers
// that exactly one row accepts are remembered, so the result is the same as
// the walk's.
struct TScpiParserState {
    std::string Prefix;
    std::string Key;
    std::unordered_map<std::string, TScpiHeaderMemo> Memo;
};

// Takes the next command at cursor (the message ends at end), matches and
// decodes it and moves the cursor past it. 0, 199 at the end of the message,
// or an internal error code.
int ScpiParseNextCommand(const char *&cursor, const char *end, bool first, TScpiParserState &state,
                         TScpiCommand &command);

// Matches one command (without its ';').
int ScpiMatchCommand(const char *text, std::size_t length, bool first, TScpiParserState &state,
                     TScpiCommand &command);

// The index of the alternative of choices ('|'-separated, short form in
// capitals) that text is, in its short or its whole long form and any
// letter case, as a choice parameter is matched; -1 for none.
int ScpiChoiceIndex(const char *choices, const char *text, std::size_t size);

// Readers: 0 or an internal code, 104 for a value of another kind.
int ScpiGetParamKind(const ScpiParam &p, TScpiKind &kind, std::uint8_t &signFlags);
int ScpiGetParamUnit(const ScpiParam &p, TScpiUnit &unit);
int ScpiGetChoiceIndex(const ScpiParam &p, int &index);
// Copies the chosen alternative's pattern text, at most max characters.
int ScpiGetChoiceText(const ScpiParam &p, std::string &text, std::size_t max);
int ScpiGetBoolean(const ScpiParam &p, bool &value);
int ScpiGetUnsigned(const ScpiParam &p, std::uint32_t &value);
int ScpiGetInteger(const ScpiParam &p, std::int32_t &value);
// The number in the base unit of its kind, correctly rounded.
int ScpiNumberToDouble(const ScpiParam &p, double &value);
// Text of a quoted string (kind 4), unquoted text (5) or list (7).
int ScpiGetString(const ScpiParam &p, const char *&text, std::uint32_t &length, char &quote);
// Element n (0-based) of a list: a number, and the range end after ':' when
// the element is a pair (hasEnd). 177 when the list is shorter.
int ScpiGetListItem(const ScpiParam &p, int n, double &value, double &end, bool &hasEnd);

// A number for a setter: MINimum -1e100, MAXimum +1e100, the W family in
// dBm, dBW plus 30. 0 for a value that is not a number or choice.
double GetNumberParameter(const ScpiParam &p);

// Clears list and appends the list's numbers, stopping at the first range
// element or unreadable element. The count of numbers read.
int GetNumberListParameter(const ScpiParam &p, std::vector<double> &list);

// Reads comma-separated numbers from text without the process locale until
// the first text that is not a number; the count read.
int ReadNumberList(const char *text, std::size_t length, std::vector<double> &list);
