/*
 * Turns internal error codes into the number, text and status bit that a client sees, and brings
 * foreign codes into the range used for that. The hundreds of a code decide its class, which
 * supplies a default number and text together with the bit. A table then replaces number and text
 * for codes that have their own, but never the bit. The two functions are independent and keep no
 * state.
 */
#include "ScpiErrors.h"

namespace
{

// One exception to the class defaults. Code is the internal key and is positive; Number is what
// the client sees and may differ in sign, as 104 is sent as -104 while 101 stays 101.
struct TOwnEntry {
    int Code;
    int Number;
    const char *Text;
};

// The codes with a number and text of their own; the rest of each class
// takes the class entry below.
constexpr TOwnEntry OwnEntries[] = {
    {101, 101, "Unmatched quote"},
    {102, 102, "Unmatched bracket"},
    {103, 103, "Invalid value in numeric list"},
    {104, -104, "Data type error"},
    {105, -105, "GET not allowed"},
    {106, 106, "Numeric parameter overflow"},
    {107, 107, "Wrong units in numeric data"},
    {108, -108, "Parameter not allowed"},
    {109, -109, "Missing parameter"},
    {110, -110, "Command header error"},
    {114, -114, "Header suffix out of range"},
    {115, 115, "Input buffer is full"},
    {130, -130, "Suffix eror"},
    {201, 201, "Invalid channel index"},
    {202, 202, "Invalid trace index"},
    {203, 203, "Invalid marker index"},
    {204, 204, "Marker is not active"},
    {205, 205, "Invalid save type specifier"},
    {206, 206, "Invalid sweep type specifier"},
    {207, 207, "Invalid trigger source specifier"},
    {208, 208, "Invalid measurement parameter specifier"},
    {209, 209, "Invalid format specifier"},
    {210, 210, "Invalid data math specifier"},
    {211, -211, "Trigger ignored"},
    {213, -213, "Init ignored"},
    {214, 214, "Invalid limit data"},
    {215, 215, "Invalid segment data"},
    {216, 216, "Invalid standard type specifier"},
    {217, 217, "Invalid conversion specifier"},
    {218, 218, "Invalid gating shape specifier"},
    {219, 219, "Invalid gating type specifier"},
    {220, -220, "Parameter error"},
    {221, 221, "Invalid port index"},
    {222, -222, "Data out of range"},
    {224, -224, "Illegal parameter value"},
    {239, 239, "TRIG:SING interrupted"},
    {256, -256, "File name not found"},
    {302, 302, "Status reporting system error"},
    {310, -310, "System error"},
    {403, 403, "Query ignored"},
    {404, 404, "Query truncated"},
    {410, -410, "Query INTERRUPTED"},
    {420, -420, "Query UNTERMINATED"},
};

} // namespace

TScpiError TranslateScpiError(int code)
{
    std::uint8_t bit;
    int number;
    const char *text;
    if (code >= 100 && code <= 199) {
        bit = 0x20;
        number = -100;
        text = "Command error";
    } else if (code >= 300 && code <= 399) {
        bit = 0x08;
        number = -300;
        text = "Device-specific error";
    } else if (code >= 400 && code <= 499) {
        bit = 0x04;
        number = -400;
        text = "Query error";
    } else {
        // Takes 200..299 and also everything outside 100..499, so a code that was not normalized
        // still gets a valid result, as an execution error.
        bit = 0x10;
        number = -200;
        text = "Execution error";
    }
    // Code 104 finds its entry and yields -104 with bit 0x20. Code 150 has none and keeps the
    // class values, -100 and "Command error".
    for (const TOwnEntry &e : OwnEntries)
        if (e.Code == code)
            return {e.Number, e.Text, bit};
    return {number, text, bit};
}

// Returns a code in 100..499 whatever comes in, leaving codes already in that range as they are.
int NormalizeScpiErrorCode(int code)
{
    if (code >= 100 && code <= 499)
        return code;
    // Other codes are tried as an offset form: the low 16 bits less 512. So 732 becomes 220,
    // whatever the higher bits hold.
    const int low = (code & 0xFFFF) - 512;
    if (low >= 100 && low <= 499)
        return low;
    // What fits neither form becomes the general execution error; 600, for example, gives only 88
    // above.
    return 200;
}
