/*
 * Cuts a program message into commands, matches each command's header against the patterns in
 * ScpiRows, and decodes its parameters into ScpiParam values that the reader functions at the end
 * convert. ScpiParseNextCommand finds the next command and hands it to ScpiMatchCommand, which
 * picks a row by header and lets DecodeParameters call one decoder per descriptor.
 * TScpiParserState carries the header prefix and the header memo from command to command, so the
 * commands of a message must be parsed in order with the same state. Numbers stay as decimal
 * mantissa and exponent until a reader asks for a double or an integer. Decoded texts point into
 * the message, which must outlive them.
 */
#include "ScpiParser.h"

#include "ScpiErrors.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

inline bool IsBlank(char c)
{
    // Control characters, including tab, line feed and NUL, count as blanks. The cast keeps bytes
    // above 127 from turning negative where char is signed and so passing as blanks.
    return static_cast<unsigned char>(c) <= 32;
}
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}
inline char Upper(char c)
{
    return IsLower(c) ? static_cast<char>(c - 32) : c;
}

// The header as the prefix followed by the command's header, read in place.
struct THeader {
    const char *Prefix;
    std::size_t PrefixLength;
    const char *Text;
    // Counts the prefix as well, so Text holds Size - PrefixLength characters. At() does not check
    // its index; callers compare with Size first.
    std::size_t Size;
    char At(std::size_t k) const { return k < PrefixLength ? Prefix[k] : Text[k - PrefixLength]; }
};

// One pattern against the header; 0 with the suffixes, or 110, 130, 195.
int MatchHeader(const TScpiRow &row, const THeader &h, unsigned suffixes[3])
{
    // Walks pattern index j and header index k together. Capitals must be present, a lower-case
    // run may be left out as a whole, '[' and ']' enclose an optional part, and '#' takes a
    // numeric suffix. With the pattern MEASure, MEAS and MEASURE match, but MEASU fails: its U
    // begins the long form, which must then be completed.
    const char *p = row.Pattern;
    const std::size_t n = row.Length;
    std::size_t j = 0, k = 0, optionalK = 0;
    bool optional = false, longBegun = false;
    int taken = 0;
    suffixes[0] = suffixes[1] = suffixes[2] = 1;
    // Gives up an optional part: the pattern moves on to its ']' and the header goes back to where
    // it stood at the '['. The ']' itself is left for the main loop, which clears optional there.
    auto skipOptional = [&] {
        while (j < n && p[j] != ']')
            ++j;
        k = optionalK;
        longBegun = false;
    };
    while (j < n) {
        const char c = p[j];
        if (c == '[') {
            optional = true;
            optionalK = k;
            ++j;
            continue;
        }
        if (c == ']') {
            optional = false;
            ++j;
            continue;
        }
        if (c == '#') {
            if (taken == 3)
                return ScpiCode::TooManySuffixes;
            std::uint64_t v = 0;
            bool digits = false;
            while (k < h.Size && IsDigit(h.At(k))) {
                v = v * 10 + static_cast<unsigned>(h.At(k) - '0');
                // Checked after each digit so that a long run of digits cannot wrap the 64-bit
                // value and come out as a small valid suffix.
                if (v > 0xFFFFFFFFu)
                    return ScpiCode::SuffixError;
                digits = true;
                ++k;
            }
            // Written suffixes run from 1 to 99. A '#' without digits in the header yields 1, so
            // leaving the suffix out and writing 1 give the same result.
            if (digits && (v == 0 || v > 99))
                return ScpiCode::SuffixError;
            suffixes[taken++] = digits ? static_cast<unsigned>(v) : 1;
            ++j;
            continue;
        }
        if (c == ':')
            longBegun = false;
        if (k < h.Size && Upper(c) == Upper(h.At(k))) {
            if (IsLower(c))
                longBegun = true;
            ++j;
            ++k;
            continue;
        }
        // A mismatch on a lower-case letter is the short form only if no letter of the long tail
        // has matched yet; then the whole tail is skipped and the same header character is tried
        // against what follows it.
        if (IsLower(c)) {
            if (longBegun) {
                if (!optional)
                    return ScpiCode::HeaderError;
                skipOptional();
                continue;
            }
            while (j < n && IsLower(p[j]))
                ++j;
            continue;
        }
        if (!optional)
            return ScpiCode::HeaderError;
        skipOptional();
    }
    // The pattern is used up, so header characters left over mean a longer header than this row
    // describes.
    return k == h.Size ? 0 : ScpiCode::HeaderError;
}

// A choice alternative against a whole text: short form or the full long
// form, in any letter case.
bool MatchKeyword(const char *p, std::size_t n, const char *t, std::size_t size)
{
    // Uses the short and long form rule of MatchHeader, without optional parts or suffixes. For
    // MINimum, "min" and "MINIMUM" match, while "mini" fails because a long form once begun must
    // be complete.
    std::size_t j = 0, k = 0;
    bool longBegun = false;
    while (j < n) {
        const char c = p[j];
        if (k < size && Upper(c) == Upper(t[k])) {
            if (IsLower(c))
                longBegun = true;
            ++j;
            ++k;
            continue;
        }
        if (IsLower(c) && !longBegun) {
            while (j < n && IsLower(p[j]))
                ++j;
            continue;
        }
        return false;
    }
    return k == size;
}

// Text must be in capitals, because MatchUnit folds only the received text. Exponent is the power
// of ten that leads to the base unit. The same letter can scale differently from unit to unit, so
// each combination has its own entry: MV carries -3, MHZ carries 6.
struct TUnitSuffix {
    const char *Text;
    TScpiUnit Unit;
    std::int8_t Exponent;
};

// Searched in this order; the first full match wins.
constexpr TUnitSuffix UnitSuffixes[] = {
    {"NV", UnitV, -9},     {"UV", UnitV, -6},    {"MV", UnitV, -3},    {"V", UnitV, 0},
    {"KV", UnitV, 3},      {"MAV", UnitV, 6},    {"NA", UnitA, -9},    {"UA", UnitA, -6},
    {"MA", UnitA, -3},     {"A", UnitA, 0},      {"UR", UnitOhm, -6},  {"UOHM", UnitOhm, -6},
    {"R", UnitOhm, 0},     {"OHM", UnitOhm, 0},  {"KR", UnitOhm, 3},   {"KOHM", UnitOhm, 3},
    {"MR", UnitOhm, 6},    {"MAR", UnitOhm, 6},  {"MOHM", UnitOhm, 6}, {"MAOHM", UnitOhm, 6},
    {"GR", UnitOhm, 9},    {"GOHM", UnitOhm, 9}, {"NW", UnitW, -9},    {"UW", UnitW, -6},
    {"MW", UnitW, -3},     {"W", UnitW, 0},      {"KW", UnitW, 3},     {"MAW", UnitW, 6},
    {"GW", UnitW, 9},      {"DB", UnitDb, 0},    {"DBW", UnitDbw, 0},  {"DBM", UnitDbm, 0},
    {"DBMW", UnitDbm, 0},  {"UJ", UnitJ, -6},    {"MJ", UnitJ, -3},    {"J", UnitJ, 0},
    {"KJ", UnitJ, 3},      {"PF", UnitF, -12},   {"NF", UnitF, -9},    {"UF", UnitF, -6},
    {"MF", UnitF, -3},     {"F", UnitF, 0},      {"UH", UnitH, -6},    {"MH", UnitH, -3},
    {"H", UnitH, 0},       {"HZ", UnitHz, 0},    {"KHZ", UnitHz, 3},   {"MHZ", UnitHz, 6},
    {"MAHZ", UnitHz, 6},   {"GHZ", UnitHz, 9},   {"FS", UnitS, -15},   {"PS", UnitS, -12},
    {"NS", UnitS, -9},     {"US", UnitS, -6},    {"MS", UnitS, -3},    {"S", UnitS, 0},
    {"K", UnitK, 0},       {"CEL", UnitCel, 0},  {"FAR", UnitFar, 0},  {"PU", UnitU, -12},
    {"NU", UnitU, -9},     {"UU", UnitU, -6},    {"MU", UnitU, -3},    {"U", UnitU, 0},
    {"KU", UnitU, 3},      {"MAU", UnitU, 6},    {"GU", UnitU, 9},     {"UDEG", UnitDeg, -6},
    {"MDEG", UnitDeg, -3}, {"DEG", UnitDeg, 0},  {"KDEG", UnitDeg, 3}, {"MADEG", UnitDeg, 6},
};

// The unit text against one suffix: case-insensitive, blanks skipped.
bool MatchUnit(const char *suffix, const char *t, std::size_t size)
{
    std::size_t k = 0;
    for (; *suffix; ++suffix) {
        // Blanks are skipped before each letter, so "m V" matches MV as well. The whole text has
        // to be used up, which keeps "MV" from being taken for a shorter suffix.
        while (k < size && IsBlank(t[k]))
            ++k;
        if (k == size || Upper(t[k]) != *suffix)
            return false;
        ++k;
    }
    while (k < size && IsBlank(t[k]))
        ++k;
    return k == size;
}

// A signed decimal exponent into the value's exponent fields.
void StoreExponent(ScpiParam &v, long e)
{
    // The exponent is stored as magnitude and sign: bit 1 of NumberFlags takes its sign, and bit
    // 0, the sign of the value, is preserved. NumberFlags must therefore hold the value's sign
    // before this is called.
    v.Exponent = static_cast<std::uint8_t>(e < 0 ? -e : e);
    v.NumberFlags = static_cast<std::uint8_t>((v.NumberFlags & 1) | (e < 0 ? 2 : 0));
}

long SignedExponent(const ScpiParam &v)
{
    return (v.NumberFlags & 2) ? -long(v.Exponent) : long(v.Exponent);
}

// Number with unit on a text of given length, by the number record.
int DecodeNumber(const char *t, std::size_t size, std::uint8_t record, ScpiParam &v)
{
    // Reads either '#' with B, Q or H and digits of that base, or a decimal number with optional
    // fraction and exponent; then it normalises the result and applies a unit. For "12.50e3" the
    // mantissa is 1250 with two fraction digits, so the exponent is 3 - 2 = 1, and stripping the
    // zero leaves 125 with exponent 2. The output is written only on success.
    std::size_t k = 0;
    while (k < size && IsBlank(t[k]))
        ++k;
    std::uint64_t mantissa = 0;
    long exponent = 0;
    bool negative = false;
    if (k < size && t[k] == '#') {
        ++k;
        if (k == size)
            return ScpiCode::DataType;
        const char b = Upper(t[k]);
        const unsigned base = b == 'B' ? 2 : b == 'Q' ? 8 : b == 'H' ? 16 : 0;
        if (base == 0)
            return ScpiCode::DataType;
        ++k;
        bool digits = false;
        while (k < size) {
            const char c = Upper(t[k]);
            unsigned d;
            if (IsDigit(c))
                d = static_cast<unsigned>(c - '0');
            else if (c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                break;
            // A digit too large for the base ends the number and is then read as unit text: in
            // "#B12" the 2 is looked up as a unit and fails with WrongUnits.
            if (d >= base)
                break;
            // Tests the limit before multiplying, since unsigned arithmetic would wrap without
            // notice.
            if (mantissa > (UINT64_MAX - d) / base)
                return ScpiCode::Overflow;
            mantissa = mantissa * base + d;
            digits = true;
            ++k;
        }
        if (!digits)
            return ScpiCode::DataType;
    } else {
        if (k < size && (t[k] == '+' || t[k] == '-')) {
            negative = t[k] == '-';
            ++k;
        }
        bool digits = false;
        long dropped = 0, fraction = 0;
        while (k < size && IsDigit(t[k])) {
            const unsigned d = static_cast<unsigned>(t[k] - '0');
            // An integer digit that no longer fits the mantissa is left out but counted, and the
            // count is added to the exponent so that the magnitude stays right. A fraction digit
            // that does not fit is just ignored, as it only adds precision.
            if (mantissa > (UINT64_MAX - d) / 10)
                ++dropped;
            else
                mantissa = mantissa * 10 + d;
            digits = true;
            ++k;
        }
        if (k < size && t[k] == '.') {
            ++k;
            while (k < size && IsDigit(t[k])) {
                const unsigned d = static_cast<unsigned>(t[k] - '0');
                if (mantissa <= (UINT64_MAX - d) / 10) {
                    mantissa = mantissa * 10 + d;
                    ++fraction;
                }
                digits = true;
                ++k;
            }
        }
        if (!digits)
            return ScpiCode::DataType;
        // Looks ahead past blanks for the exponent with a separate index, so k stays where it is
        // when no E follows. No entry of UnitSuffixes begins with E, so an E here cannot be the
        // start of a unit.
        std::size_t e = k;
        while (e < size && IsBlank(t[e]))
            ++e;
        long written = 0;
        if (e < size && (t[e] == 'E' || t[e] == 'e')) {
            ++e;
            bool minus = false;
            if (e < size && (t[e] == '+' || t[e] == '-')) {
                minus = t[e] == '-';
                ++e;
            }
            if (e == size || !IsDigit(t[e]))
                return ScpiCode::DataType;
            while (e < size && IsDigit(t[e])) {
                written = written * 10 + (t[e] - '0');
                if (written > 0x7FFFFFFF)
                    return ScpiCode::Overflow;
                ++e;
            }
            if (minus)
                written = -written;
            k = e;
        }
        exponent = written - fraction + dropped;
    }
    // Removing trailing zeros gives equal values one form before the exponent range is checked:
    // 10e43 becomes 1 with exponent 44 and overflows just like 1e44. The test for zero is needed
    // because a zero mantissa would keep this loop running forever.
    while (mantissa != 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0)
        exponent = 0;
    if (exponent > 43)
        return ScpiCode::Overflow;
    // Too small a value becomes zero instead of an error, while too large a value is refused.
    if (exponent < -43) {
        mantissa = 0;
        exponent = 0;
    }
    while (k < size && IsBlank(t[k]))
        ++k;

    const TScpiNumberRecordData &rec = ScpiNumberRecords[record];
    TScpiUnit unit = rec.Unit;
    // Without unit text the record supplies both unit and scale. With a written unit the suffix's
    // exponent replaces the record's default: "5 mV" gives mantissa 5 and exponent -3.
    if (k == size) {
        exponent += rec.DefaultExponent;
    } else {
        const TUnitSuffix *found = nullptr;
        for (const TUnitSuffix &s : UnitSuffixes)
            if (MatchUnit(s.Text, t + k, size - k)) {
                found = &s;
                break;
            }
        if (!found)
            return ScpiCode::WrongUnits;
        // A suffix passes if it belongs to the record's own unit or to one of at most eight
        // further units; UnitEnd closes a shorter list.
        bool accepted = found->Unit == rec.Unit && rec.Unit != UnitNone;
        for (int i = 0; !accepted && i < 8 && rec.Further[i] != UnitEnd; ++i)
            accepted = rec.Further[i] == found->Unit;
        if (!accepted)
            return ScpiCode::WrongUnits;
        unit = found->Unit;
        exponent += found->Exponent;
        if (exponent >= 44)
            return ScpiCode::Overflow;
        if (exponent < -43 || mantissa == 0) {
            mantissa = 0;
            exponent = 0;
        }
    }
    v.Kind = KindNumber;
    v.Mantissa = mantissa;
    // Has to come before StoreExponent, which keeps bit 0 and adds the sign of the exponent.
    v.NumberFlags = negative ? 1 : 0;
    StoreExponent(v, exponent);
    v.Unit = unit;
    return 0;
}

int DecodeBoolean(const char *t, std::size_t size, const TScpiDescriptor &d, ScpiParam &v)
{
    v.Kind = KindBoolean;
    // An empty text takes the descriptor's default, so a boolean parameter that is left out can
    // still receive a value. Without a default it fails, and DecodeParameters then decides whether
    // it was optional.
    if (size == 0) {
        if (!d.BooleanHasDefault)
            return ScpiCode::DataType;
        v.Boolean = d.BooleanDefault;
        return 0;
    }
    if (size == 2 && Upper(t[0]) == 'O' && Upper(t[1]) == 'N') {
        v.Boolean = true;
        return 0;
    }
    if (size == 3 && Upper(t[0]) == 'O' && Upper(t[1]) == 'F' && Upper(t[2]) == 'F') {
        v.Boolean = false;
        return 0;
    }
    // Decoded into a local value so that number fields do not end up in the boolean parameter.
    ScpiParam n;
    double x;
    if (DecodeNumber(t, size, NumPlain, n) != 0 || ScpiNumberToDouble(n, x) != 0)
        return ScpiCode::DataType;
    v.Kind = KindBoolean;
    // The number is rounded before the test, halves away from zero: 0.4 is false, 0.5 and -0.5 are
    // true.
    v.Boolean = std::round(x) != 0;
    return 0;
}

int DecodeString(const char *t, std::size_t size, ScpiParam &v)
{
    if (size == 0)
        return ScpiCode::DataType;
    const char q = t[0];
    if (q != '"' && q != '\'') {
        v.Kind = KindUnquoted;
        v.Text = t;
        v.Length = static_cast<std::uint32_t>(size);
        v.Quote = 0;
        return 0;
    }
    std::size_t k = 1;
    for (;;) {
        if (k >= size)
            return ScpiCode::UnmatchedQuote;
        if (t[k] == q) {
            // A doubled quote stands for one quote character inside the string and does not end
            // it. Both characters stay in Text: 'a''b' gives a''b with Length 4, and Quote tells
            // the reader which character is doubled.
            if (k + 1 < size && t[k + 1] == q) {
                k += 2;
                continue;
            }
            break;
        }
        ++k;
    }
    // The closing quote must be the last character; text after it makes the parameter invalid.
    if (k + 1 != size)
        return ScpiCode::DataType;
    v.Kind = KindQuoted;
    v.Text = t + 1;
    v.Length = static_cast<std::uint32_t>(k - 1);
    v.Quote = q;
    return 0;
}

// Checks a list's elements by its record; the value is the list text.
int DecodeList(const char *t, std::size_t size, std::uint8_t record, ScpiParam &v)
{
    // Only validates; ScpiGetListItem reads the elements again from the stored text. In the
    // record's Flags, bit 0 permits negative exponents, bit 1 permits negative values, and bit 2
    // turns on the Minimum and Maximum check, which applies to both ends of a range.
    const TScpiListRecordData &rec = ScpiListRecords[record];
    if (size == 0)
        return ScpiCode::DataType;
    std::size_t k = 0;
    for (;;) {
        std::size_t e = k;
        while (e < size && t[e] != ',')
            ++e;
        // One element: a number, or two around one ':'.
        std::size_t a = k;
        int parts = 0;
        // The comparison includes e so that an empty part after a final ':' is still decoded and
        // fails: "1:" is refused rather than read as 1.
        while (a <= e) {
            std::size_t b = a;
            while (b < e && t[b] != ':')
                ++b;
            if (++parts > 2)
                return ScpiCode::DataType;
            ScpiParam n;
            if (DecodeNumber(t + a, b - a, NumPlain, n) != 0)
                return ScpiCode::DataType;
            // Trailing zeros were stripped by DecodeNumber, so 2.0 is judged like 2 and does not
            // count as a fraction. Zero is exempt from both sign checks.
            if ((rec.Flags & 1) == 0 && (n.NumberFlags & 2) && n.Mantissa != 0)
                return ScpiCode::InvalidListValue;
            if ((rec.Flags & 2) == 0 && (n.NumberFlags & 1) && n.Mantissa != 0)
                return ScpiCode::InvalidListValue;
            if (rec.Flags & 4) {
                double x;
                ScpiNumberToDouble(n, x);
                if (x < rec.Minimum || x > rec.Maximum)
                    return ScpiCode::InvalidListValue;
            }
            a = b + 1;
        }
        if (e == size)
            break;
        k = e + 1;
        if (k == size)
            return ScpiCode::DataType; // a separator at the end
    }
    v.Kind = KindList;
    v.Text = t;
    v.Length = static_cast<std::uint32_t>(size);
    return 0;
}

int DecodeChoice(const char *t, std::size_t size, const TScpiDescriptor &d, ScpiParam &v)
{
    if (size == 0)
        return ScpiCode::HeaderError; // no record of the table has a default
    // Keywords are tried before the numeric fallback. After a fallback the parameter's Kind is
    // KindNumber, so readers have to look at Kind rather than assume a choice.
    if (const int index = ScpiChoiceIndex(d.Choices, t, size); index >= 0) {
        v.Kind = KindChoice;
        v.Choice = static_cast<std::uint8_t>(index);
        v.Choices = d.Choices;
        return 0;
    }
    if (d.Fallback == KindAbsent)
        return ScpiCode::DataType;
    const int code = DecodeNumber(t, size, d.Number, v);
    // Caps the failure at HeaderError, the value from which ScpiMatchCommand starts when it looks
    // for the smallest code.
    return code == 0 ? 0 : std::min(code, int(ScpiCode::HeaderError));
}

// Cuts the next parameter at p: to the next ',' outside quotes and
// brackets (consumed), without the blanks around it.
int CutParameter(const char *&p, const char *end, const char *&start, std::size_t &size)
{
    // At the end of the text this succeeds with size 0, which is how parameters left out at the
    // end reach their decoders. For "1 , (2,3)" the first call yields "1" and leaves p after the
    // comma; the second yields "(2,3)".
    while (p < end && IsBlank(*p))
        ++p;
    start = p;
    char quote = 0;
    int depth = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote) {
                if (p + 1 < end && p[1] == quote)
                    ++p;
                else
                    quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '(')
            ++depth;
        else if (c == ')') {
            if (depth == 0)
                return ScpiCode::UnmatchedBracket;
            --depth;
        } else if (c == ',' && depth == 0)
            break;
    }
    if (quote)
        return ScpiCode::UnmatchedQuote;
    if (depth)
        return ScpiCode::UnmatchedBracket;
    const char *stop = p;
    if (p < end)
        ++p; // the ','
    while (stop > start && IsBlank(stop[-1]))
        --stop;
    size = static_cast<std::size_t>(stop - start);
    return 0;
}

int CountParameters(const char *t, const char *end)
{
    // Counts separators outside quotes and brackets: 1,(2,3),"a,b" gives 3, and blank text gives
    // 0. Counting stops at 5, one more than a command can hold. Unbalanced quotes and brackets are
    // not reported here; CutParameter does that.
    const char *k = t;
    while (k < end && IsBlank(*k))
        ++k;
    if (k == end)
        return 0;
    int count = 1, depth = 0;
    char quote = 0;
    for (; k < end && count <= 4; ++k) {
        const char c = *k;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth)
                --depth;
        } else if (c == ',' && depth == 0) {
            ++count;
        }
    }
    return count;
}

int DecodeParameters(const TScpiRow &row, const char *p, const char *end, int count,
                     ScpiParam params[4])
{
    const int d = row.ParamCount;
    // Becomes the position after the last mandatory parameter. If an optional one precedes a
    // mandatory one, m covers both, so the optional one can be left empty but its comma must be
    // written.
    int m = 0;
    for (int i = 0; i < d; ++i)
        if ((row.Params[i].Flags & 1) == 0)
            m = i + 1;
    if (count < m)
        return ScpiCode::MissingParameter;
    // More values than descriptors are accepted only if the last descriptor is a list, because the
    // commas of a list without brackets were counted as separators.
    if (count > d && !(d > 0 && row.Params[d - 1].Kind == KindList))
        return ScpiCode::ParameterNotAllowed;
    // Clears what an earlier command or an earlier candidate row left behind, since the same array
    // is decoded into again when several rows accept a header.
    for (int i = 0; i < 4; ++i)
        params[i] = ScpiParam{};
    for (int i = 0; i < d; ++i) {
        const TScpiDescriptor &desc = row.Params[i];
        const char *start;
        std::size_t size;
        int code;
        while (p < end && IsBlank(*p))
            ++p;
        if (desc.Kind == KindList && i == d - 1 && (p == end || *p != '(')) {
            // The last list takes the rest of the text, commas included.
            start = p;
            const char *stop = end;
            while (stop > start && IsBlank(stop[-1]))
                --stop;
            size = static_cast<std::size_t>(stop - start);
            p = end;
        } else {
            code = CutParameter(p, end, start, size);
            if (code)
                return code;
        }
        ScpiParam &v = params[i];
        switch (desc.Kind) {
        case KindNumber:
            code = DecodeNumber(start, size, desc.Number, v);
            break;
        case KindBoolean:
            code = DecodeBoolean(start, size, desc, v);
            break;
        case KindChoice:
            code = DecodeChoice(start, size, desc, v);
            break;
        case KindQuoted:
            code = DecodeString(start, size, v);
            break;
        case KindList:
            // A list in brackets is decoded without them. A list without brackets is possible only
            // in last place, as its commas would otherwise be indistinguishable from parameter
            // separators.
            if (size > 2 && start[0] == '(' && start[size - 1] == ')')
                code = DecodeList(start + 1, size - 2, desc.List, v);
            else if (i == d - 1)
                code = DecodeList(start, size, desc.List, v);
            else
                code = ScpiCode::DataType;
            break;
        default:
            code = ScpiCode::DataType;
            break;
        }
        if (code) {
            // An empty optional parameter is reset to KindAbsent, because a decoder may have set
            // Kind before it failed. The decoder runs first so that a boolean default takes
            // effect.
            if (size == 0 && (desc.Flags & 1)) {
                v = ScpiParam{};
                continue;
            }
            return code;
        }
    }
    return 0;
}

// Rows by the first character of their pattern, in table order, so a header
// is only tried against the rows of its root keyword's first letter.
struct TRowIndex {
    std::uint16_t Start[128];
    std::uint16_t Count[128];
    std::uint16_t Rows[ScpiRowCount];
    TRowIndex()
    {
        // Start and Count describe one slice of Rows per character. Scanning the table in order
        // for each character keeps the row order within a slice, and that order decides which of
        // several matching rows wins. Lookups use a capital letter, so First has to hold one.
        int n = 0;
        for (int c = 0; c < 128; ++c) {
            Start[c] = static_cast<std::uint16_t>(n);
            for (int r = 0; r < ScpiRowCount; ++r)
                if (ScpiRows[r].First == c)
                    Rows[n++] = static_cast<std::uint16_t>(r);
            Count[c] = static_cast<std::uint16_t>(n - Start[c]);
        }
    }
};

const TRowIndex &RowIndex()
{
    // Built on first use and shared by all callers; C++ guarantees that a local static is
    // initialised once even if threads arrive together.
    static const TRowIndex index;
    return index;
}

} // namespace

int ScpiParseNextCommand(const char *&cursor, const char *end, bool first, TScpiParserState &state,
                         TScpiCommand &command)
{
    // Also steps over the ';' at which the previous call stopped, and over empty commands such as
    // ";;".
    while (cursor < end && (*cursor == ';' || IsBlank(*cursor)))
        ++cursor;
    const char *start = cursor;
    char quote = 0;
    while (cursor < end) {
        const char c = *cursor;
        if (quote) {
            // A doubled quote closes and reopens the string at once, so it needs no case of its
            // own to find a ';' outside quotes.
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            break;
        }
        ++cursor;
    }
    if (cursor == start)
        return ScpiCode::EndOfMessage;
    // The cursor has already moved past this command, so after an error the caller can go on with
    // the next one.
    return ScpiMatchCommand(start, static_cast<std::size_t>(cursor - start), first, state, command);
}

int ScpiMatchCommand(const char *text, std::size_t length, bool first, TScpiParserState &state,
                     TScpiCommand &command)
{
    const char *end = text + length;
    bool absolute = false;
    if (text < end && *text == ':') {
        absolute = true;
        ++text;
    }
    // Must happen before THeader takes the prefix's pointer and length. A leading ':' or the first
    // command of a message starts again from the root.
    if (absolute || first)
        state.Prefix.clear();
    const bool common = text < end && *text == '*';
    const char *headerEnd = text;
    while (headerEnd < end && !IsBlank(*headerEnd))
        ++headerEnd;
    // A common command, starting with '*', is matched without the prefix and, through accept,
    // leaves the prefix as it is for the command after it.
    THeader header{state.Prefix.data(), common ? 0 : state.Prefix.size(), text, 0};
    header.Size = header.PrefixLength + static_cast<std::size_t>(headerEnd - text);
    if (header.Size == 0)
        return ScpiCode::HeaderError;
    const int count = CountParameters(headerEnd, end);

    // After a match the prefix becomes the header up to its last ':',
    // unless the command continued a prefix.
    auto accept = [&](int r, const unsigned suffixes[3]) {
        command.Row = r;
        for (int s = 0; s < 3; ++s)
            command.Suffixes[s] = suffixes[s];
        if (!common && (absolute || first || state.Prefix.empty())) {
            // The prefix was empty for this header: it lies in text alone.
            std::size_t last = header.Size;
            while (last > 0 && header.At(last - 1) != ':')
                --last;
            // Keeps the last ':' in the prefix. After SENS:VOLT:RANG it is "SENS:VOLT:", so a
            // following NPLC is matched as SENS:VOLT:NPLC. This runs only after the parameters
            // have decoded, so a refused command does not set a prefix.
            state.Prefix.assign(header.Text, last);
        }
        return 0;
    };

    // The key is the full header as written, prefix included, because the same relative text means
    // different commands under different prefixes. Letter case is kept, so "volt" and "VOLT" get
    // separate entries. Using the state's string lets its buffer be used again.
    state.Key.assign(header.Prefix, header.PrefixLength);
    state.Key.append(text, static_cast<std::size_t>(headerEnd - text));
    if (const auto memo = state.Memo.find(state.Key); memo != state.Memo.end()) {
        const TScpiHeaderMemo &m = memo->second;
        // Headers that no row accepts are remembered too, with Row -1, so repeating a wrong header
        // also avoids the search.
        if (m.Row < 0)
            return ScpiCode::HeaderError;
        const int code = DecodeParameters(ScpiRows[m.Row], headerEnd, end, count, command.Params);
        return code == 0 ? accept(m.Row, m.Suffixes) : code;
    }

    const char lead = Upper(header.At(0));
    // The index arrays have 128 entries, so a lead byte beyond ASCII must be turned away before it
    // is used as a subscript.
    if (static_cast<unsigned char>(lead) >= 128)
        return ScpiCode::HeaderError;
    const TRowIndex &index = RowIndex();
    int best = ScpiCode::HeaderError;
    const int from = index.Start[static_cast<unsigned char>(lead)];
    const int to = from + index.Count[static_cast<unsigned char>(lead)];
    // Which rows accept the header (two are enough to know it is not one).
    TScpiHeaderMemo memo{-1, {1, 1, 1}};
    int matches = 0;
    for (int i = from; i < to && matches < 2; ++i) {
        unsigned suffixes[3];
        if (MatchHeader(ScpiRows[index.Rows[i]], header, suffixes) != 0)
            continue;
        if (matches++ == 0) {
            memo.Row = index.Rows[i];
            for (int s = 0; s < 3; ++s)
                memo.Suffixes[s] = suffixes[s];
        }
    }
    // A header accepted by several rows is not stored, because its row depends on the parameters
    // and can differ from one command to the next.
    if (matches < 2) {
        // Emptying the whole memo at 1024 entries bounds its memory when a connection keeps
        // sending new headers; entries are simply found again when needed.
        if (state.Memo.size() >= 1024)
            state.Memo.clear();
        state.Memo.emplace(state.Key, memo);
        if (memo.Row < 0)
            return ScpiCode::HeaderError;
        const int code =
            DecodeParameters(ScpiRows[memo.Row], headerEnd, end, count, command.Params);
        return code == 0 ? accept(memo.Row, memo.Suffixes) : code;
    }
    // Several rows accept the header: the first whose parameters pass wins,
    // otherwise the smallest code of those that failed.
    for (int i = from; i < to; ++i) {
        const int r = index.Rows[i];
        unsigned suffixes[3];
        int code = MatchHeader(ScpiRows[r], header, suffixes);
        if (code == 0)
            code = DecodeParameters(ScpiRows[r], headerEnd, end, count, command.Params);
        if (code == 0)
            return accept(r, suffixes);
        if (code < best)
            best = code;
    }
    return best;
}

int ScpiGetParamKind(const ScpiParam &p, TScpiKind &kind, std::uint8_t &signFlags)
{
    kind = p.Kind;
    // NumberFlags has a meaning only for numbers, so other kinds report 0.
    signFlags = p.Kind == KindNumber ? p.NumberFlags : 0;
    return 0;
}

int ScpiGetParamUnit(const ScpiParam &p, TScpiUnit &unit)
{
    if (p.Kind != KindNumber)
        return ScpiCode::DataType;
    unit = p.Unit;
    return 0;
}

int ScpiChoiceIndex(const char *choices, const char *text, std::size_t size)
{
    // For "MINimum|MAXimum" the text "max" gives 1. The list must not be null; an empty one gives
    // -1.
    const char *alt = choices;
    for (int index = 0; *alt; ++index) {
        const char *e = std::strchr(alt, '|');
        const std::size_t n = e ? static_cast<std::size_t>(e - alt) : std::strlen(alt);
        if (MatchKeyword(alt, n, text, size))
            return index;
        if (!e)
            break;
        alt = e + 1;
    }
    return -1;
}

int ScpiGetChoiceIndex(const ScpiParam &p, int &index)
{
    if (p.Kind != KindChoice)
        return ScpiCode::DataType;
    index = p.Choice;
    return 0;
}

int ScpiGetChoiceText(const ScpiParam &p, std::string &text, std::size_t max)
{
    if (p.Kind != KindChoice || !p.Choices)
        return ScpiCode::DataType;
    // Steps over as many '|' as the stored index says. The result keeps the pattern's mixed case,
    // for example "MAXimum", rather than the text that was received.
    const char *alt = p.Choices;
    for (int i = 0; i < p.Choice; ++i) {
        alt = std::strchr(alt, '|');
        if (!alt)
            return ScpiCode::DataType;
        ++alt;
    }
    const char *e = std::strchr(alt, '|');
    std::size_t n = e ? static_cast<std::size_t>(e - alt) : std::strlen(alt);
    text.assign(alt, std::min(n, max));
    return 0;
}

int ScpiGetBoolean(const ScpiParam &p, bool &value)
{
    if (p.Kind != KindBoolean)
        return ScpiCode::DataType;
    value = p.Boolean;
    return 0;
}

int ScpiGetUnsigned(const ScpiParam &p, std::uint32_t &value)
{
    if (p.Kind != KindNumber)
        return ScpiCode::DataType;
    // Works on the magnitude alone; ScpiGetInteger applies the sign. A negative exponent divides
    // and cuts off the fraction, so 1.9 gives 1.
    std::uint64_t v = p.Mantissa;
    if (v > 0xFFFFFFFFu)
        return ScpiCode::Overflow;
    if (p.NumberFlags & 2) {
        for (int i = 0; i < p.Exponent; ++i)
            v /= 10;
    } else {
        for (int i = 0; i < p.Exponent; ++i) {
            v *= 10;
            // Checked after every step: a value within 32 bits times ten always fits in 64 bits,
            // so the product cannot wrap before it is tested.
            if (v > 0xFFFFFFFFu)
                return ScpiCode::Overflow;
        }
    }
    value = static_cast<std::uint32_t>(v);
    return 0;
}

int ScpiGetInteger(const ScpiParam &p, std::int32_t &value)
{
    std::uint32_t magnitude;
    if (const int code = ScpiGetUnsigned(p, magnitude))
        return code;
    // Tested before the cast so that both the conversion and the negation stay within the range of
    // a 32-bit integer.
    if (magnitude > 2147483647u)
        return ScpiCode::Overflow;
    value = (p.NumberFlags & 1) ? -static_cast<std::int32_t>(magnitude)
                                : static_cast<std::int32_t>(magnitude);
    return 0;
}

int ScpiNumberToDouble(const ScpiParam &p, double &value)
{
    if (p.Kind != KindNumber)
        return ScpiCode::DataType;
    // The decimal digits and exponent are handed to the correctly rounding
    // reader instead of being multiplied up factor by factor.
    char text[48];
    // Writes mantissa and exponent as text, so 125 with exponent -1 becomes "125e-1" and is read
    // as 12.5. A 64-bit mantissa has at most 20 digits, which leaves room for the 'e' and the
    // exponent. to_chars adds no terminator, so r.ptr marks the end.
    auto r = std::to_chars(text, text + 24, p.Mantissa);
    *r.ptr++ = 'e';
    r = std::to_chars(r.ptr, text + sizeof text, SignedExponent(p));
    double x = 0;
    std::from_chars(text, r.ptr, x);
    value = (p.NumberFlags & 1) ? -x : x;
    return 0;
}

int ScpiGetString(const ScpiParam &p, const char *&text, std::uint32_t &length, char &quote)
{
    if (p.Kind != KindQuoted && p.Kind != KindUnquoted && p.Kind != KindList)
        return ScpiCode::DataType;
    // The text is handed out as received, without a terminator and with quotes still doubled. The
    // quote character is 0 for unquoted text and lists.
    text = p.Text;
    length = p.Length;
    quote = p.Quote;
    return 0;
}

int ScpiGetListItem(const ScpiParam &p, int n, double &value, double &end, bool &hasEnd)
{
    if (p.Kind != KindList)
        return ScpiCode::DataType;
    const char *t = p.Text;
    const char *stop = t + p.Length;
    // Elements are found by counting commas from the start on every call. In "3:7,9", element 0
    // gives 3 with end 7, and element 1 gives 9 without an end.
    for (int i = 0; i < n; ++i) {
        while (t < stop && *t != ',')
            ++t;
        if (t == stop)
            return ScpiCode::ListElementMissing;
        ++t;
    }
    const char *e = t;
    while (e < stop && *e != ',')
        ++e;
    const char *colon = t;
    while (colon < e && *colon != ':')
        ++colon;
    ScpiParam a;
    if (DecodeNumber(t, static_cast<std::size_t>(colon - t), NumPlain, a) != 0)
        return ScpiCode::ListElementMissing;
    ScpiNumberToDouble(a, value);
    // The end output is written only for a range, so callers must look at hasEnd before using it.
    hasEnd = colon < e;
    if (hasEnd) {
        ScpiParam b;
        if (DecodeNumber(colon + 1, static_cast<std::size_t>(e - colon - 1), NumPlain, b) != 0)
            return ScpiCode::ListElementMissing;
        ScpiNumberToDouble(b, end);
    }
    return 0;
}

double GetNumberParameter(const ScpiParam &p)
{
    if (p.Kind == KindChoice) {
        // Only the MINimum|MAXimum records fall back to numbers.
        return p.Choice == 0 ? -1e100 : 1e100;
    }
    double x = 0;
    if (ScpiNumberToDouble(p, x) != 0)
        return 0;
    // The value is already in watts, whatever prefix was sent, so multiplying by 1000 gives
    // milliwatts: 1 W becomes 30 dBm. Zero and negative power have no logarithm and yield -1e100,
    // the same value as MINimum.
    if (p.Unit == UnitW)
        return x > 0 ? 10 * std::log10(1000 * x) : -1e100;
    if (p.Unit == UnitDbw)
        return x + 30;
    return x;
}

int GetNumberListParameter(const ScpiParam &p, std::vector<double> &list)
{
    list.clear();
    if (p.Kind != KindList)
        return 0;
    for (int i = 0;; ++i) {
        double v, e;
        bool range;
        // Running past the last element also ends the loop, as ScpiGetListItem then returns an
        // error. "1,2,5:8,9" yields 1 and 2.
        if (ScpiGetListItem(p, i, v, e, range) != 0 || range)
            break;
        list.push_back(v);
    }
    return static_cast<int>(list.size());
}

int ReadNumberList(const char *text, std::size_t length, std::vector<double> &list)
{
    list.clear();
    const char *t = text;
    const char *end = text + length;
    for (;;) {
        while (t < end && IsBlank(*t))
            ++t;
        const char *s = t;
        // std::from_chars does not accept a leading '+', so it is skipped here. It stays in place
        // before a '-', so that "+-5" is refused instead of being read as -5.
        if (s < end && *s == '+' && s + 1 < end && *(s + 1) != '-')
            ++s;
        double x;
        const auto r = std::from_chars(s, end, x);
        // std::from_chars also reads "inf" and "nan"; the finite test makes them end the list like
        // any other text that is not a number.
        if (r.ec != std::errc() || !std::isfinite(x))
            break;
        list.push_back(x);
        t = r.ptr;
        while (t < end && IsBlank(*t))
            ++t;
        // Anything but a comma after a number ends the reading, with that number kept: "1,2 V,3"
        // gives 1 and 2. A comma at the end adds nothing.
        if (t == end || *t != ',')
            break;
        ++t;
    }
    return static_cast<int>(list.size());
}
