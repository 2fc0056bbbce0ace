// The formatted I/O of the VISA-shaped layer's own backends (sockets and the
// kernel's usbtmc devices): the few directives the power meters use, written
// and read without regard to the process locale, so a meter's "1.5E-03"
// means the same on every machine.
//
// Writing: "%le" (a double in C exponent notation, 1.000000e+09) and "%%".
// Reading: "%ld" (a decimal integer), "%le" (a decimal number), "%N[^c]"
// (at most N characters up to c), "%*T" (the rest of the reply, discarded);
// white space in the format matches any white space, other characters
// themselves. Anything else is refused.

#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

using TVisaValue = std::variant<long, double, std::string>;

// The text of format with each "%le" replaced by the next value; false for
// another directive or too few values.
bool VisaFormatText(std::string_view format, const std::vector<double> &values, std::string &out);

// Scans reply by format into values, one per converting directive, in order.
// False at the first directive that does not match; values then holds those
// converted before it.
bool VisaScanText(std::string_view reply, std::string_view format, std::vector<TVisaValue> &values);
