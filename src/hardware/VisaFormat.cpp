/*
 * Writes and scans instrument text by a small set of printf-like directives, using to_chars and
 * from_chars so that the locale plays no part. Both public functions walk the format once. The
 * scanner keeps a second position in the reply, which its helpers move forward as they consume
 * text.
 */
#include "VisaFormat.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace
{

// Lists the characters itself because std::isspace depends on the locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void SkipSpace(std::string_view text, std::size_t &at)
{
    while (at < text.size() && IsSpace(text[at]))
        ++at;
}

// A number as scanf reads it, but through from_chars: an optional sign
// (from_chars takes no '+'), then the digits.
template <class T> bool ScanNumber(std::string_view text, std::size_t &at, T &value)
{
    SkipSpace(text, at);
    std::size_t start = at;
    bool negative = false;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
        negative = text[start] == '-';
        ++start;
    }
    // Refuses a second sign: from_chars accepts a minus of its own, so "+-5" would otherwise pass
    // as -5.
    if (start < text.size() && (text[start] == '+' || text[start] == '-'))
        return false;
    T parsed{};
    const char *first = text.data() + start;
    const char *last = text.data() + text.size();
    std::from_chars_result r;
    if constexpr (std::is_same_v<T, double>)
        r = std::from_chars(first, last, parsed, std::chars_format::general);
    else
        r = std::from_chars(first, last, parsed, 10);
    // Also refuses a number too large for T. The digits are read before the sign is applied, so
    // the most negative long is refused as well.
    if (r.ec != std::errc() || r.ptr == first)
        return false;
    value = negative ? -parsed : parsed;
    at = std::size_t(r.ptr - text.data());
    return true;
}

} // namespace

bool VisaFormatText(std::string_view format, const std::vector<double> &values, std::string &out)
{
    out.clear();
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (format.substr(i, 2) == "%%") {
            out += '%';
            ++i;
        } else if (format.substr(i, 3) == "%le" && next < values.size()) {
            char buffer[64];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, values[next++],
                                         std::chars_format::scientific, 6);
            if (r.ec != std::errc())
                return false;
            out.append(buffer, r.ptr);
            i += 2;
        } else {
            // Reached for an unknown directive and for a "%le" with no value left. Surplus values
            // are ignored.
            return false;
        }
    }
    return true;
}

bool VisaScanText(std::string_view reply, std::string_view format, std::vector<TVisaValue> &values)
{
    values.clear();
    std::size_t at = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (IsSpace(c)) {
            // White space in the format also matches none at all in the reply.
            SkipSpace(reply, at);
            continue;
        }
        if (c != '%') {
            if (at >= reply.size() || reply[at] != c)
                return false;
            ++at;
            continue;
        }
        const std::string_view rest = format.substr(i);
        if (rest.substr(0, 3) == "%*T") {
            // Moves to the end, so a later directive that needs a character fails.
            at = reply.size();
            i += 2;
        } else if (rest.substr(0, 3) == "%ld") {
            long v = 0;
            if (!ScanNumber(reply, at, v))
                return false;
            values.emplace_back(v);
            i += 2;
        } else if (rest.substr(0, 3) == "%le") {
            double v = 0;
            if (!ScanNumber(reply, at, v))
                return false;
            values.emplace_back(v);
            i += 2;
        } else {
            // "%N[^c]": a width of 1 to 4 digits, then one excluded character.
            std::size_t j = 1;
            // For "%255[^,]" the digits leave j at 4, the excluded comma is at j + 2 and the
            // bracket at j + 3; adding 7 to i, plus the loop's own step, lands behind it.
            std::size_t width = 0;
            while (j < rest.size() && j <= 4 && std::isdigit(static_cast<unsigned char>(rest[j])))
                width = width * 10 + std::size_t(rest[j++] - '0');
            if (width == 0 || j + 3 >= rest.size() || rest.substr(j, 2) != "[^" ||
                rest[j + 3] != ']')
                return false;
            const char stop = rest[j + 2];
            const std::size_t start = at;
            // The excluded character stays unread, so the format has to name it next, as in
            // "%255[^,],%le".
            while (at < reply.size() && reply[at] != stop && at - start < width)
                ++at;
            if (at == start)
                return false; // scanf's %[ needs at least one character
            values.emplace_back(std::string(reply.substr(start, at - start)));
            i += j + 3;
        }
    }
    // Text left over in the reply is not an error.
    return true;
}
