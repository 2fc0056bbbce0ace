#include "Touchstone.h"

#include "TouchstoneWords.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace
{

constexpr std::array<const char *, 4> UnitKeywords = {"HZ", "KHZ", "MHZ", "GHZ"};
constexpr std::array<double, 4> UnitMultipliers = {1.0, 1e3, 1e6, 1e9};

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool EqualsUpper(std::string_view token, std::string_view keyword)
{
    if (token.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i])
            return false;
    }
    return true;
}

// 1 for the separators of data items, 2 for ',' (a decimal separator that
// sends the item the long way), 0 otherwise; a table because the reader asks
// once for every byte of a file that may hold a million numbers.
constexpr std::array<unsigned char, 256> CharClasses = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {' ', '\t', '!', '"', ':', ';', '|'})
        t[c] = 1;
    t[static_cast<unsigned char>(',')] = 2;
    return t;
}();

bool IsNumberSeparator(char c)
{
    return CharClasses[static_cast<unsigned char>(c)] == 1;
}

// The common form of a number (no '+' up front, '.' as separator) read from
// first on: where it ends, or null when it is not one. A digit or '.' up
// front keeps out "inf" and "nan"; the caller checks that the number ends
// where its token does, which keeps out hexadecimal and half numbers.
const char *ParsePlainNumber(const char *first, const char *last, double &value)
{
    const std::size_t lead = first < last && *first == '-' ? 1 : 0;
    if (first + lead == last || !((first[lead] >= '0' && first[lead] <= '9') || first[lead] == '.'))
        return nullptr;
    double v = 0;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ptr == first)
        return nullptr;
    if (res.ec == std::errc()) {
        value = v;
        return res.ptr;
    }
    // Too small to hold is zero; too large is no number.
    const std::string_view token(first, static_cast<std::size_t>(res.ptr - first));
    if (res.ec == std::errc::result_out_of_range && (token.find("e-") != std::string_view::npos ||
                                                     token.find("E-") != std::string_view::npos)) {
        value = lead ? -0.0 : 0.0;
        return res.ptr;
    }
    return nullptr;
}

// Sign, digits with at most one '.' or ',', at least one mantissa digit,
// then an optional exponent with digits. The grammar is checked here so that
// from_chars never sees "inf", "nan" or hexadecimal forms it would accept.
bool ParseNumberToken(std::string_view token, bool comma, double &value)
{
    if (token.empty() || token.size() > TouchstoneMaxLine)
        return false;
    if (token[0] != '+' && !comma) {
        double v = 0;
        const char *end = token.data() + token.size();
        if (ParsePlainNumber(token.data(), end, v) != end)
            return false;
        value = v;
        return true;
    }
    std::array<char, TouchstoneMaxLine + 1> buf;
    std::size_t n = 0;
    std::size_t i = 0;
    bool negative = false;
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        if (negative)
            buf[n++] = '-';
        ++i;
    }
    bool digits = false;
    bool separator = false;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            buf[n++] = c;
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
            buf[n++] = '.';
        } else {
            break;
        }
    }
    if (!digits)
        return false;
    bool negativeExponent = false;
    if (i < token.size()) {
        if (token[i] != 'e' && token[i] != 'E')
            return false;
        buf[n++] = 'e';
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            negativeExponent = token[i] == '-';
            buf[n++] = token[i];
            ++i;
        }
        if (i == token.size())
            return false;
        for (; i < token.size(); ++i) {
            if (token[i] < '0' || token[i] > '9')
                return false;
            buf[n++] = token[i];
        }
    }
    double v = 0;
    const auto res = std::from_chars(buf.data(), buf.data() + n, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is no number.
        if (!negativeExponent)
            return false;
        v = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != buf.data() + n) {
        return false;
    }
    value = v;
    return true;
}

bool SameFrequency(double a, double b)
{
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= tolerance;
}

void AppendChars(QByteArray &out, const char *first, const char *last)
{
    out.append(first, static_cast<qsizetype>(last - first));
}

} // namespace

QString TouchstoneUnitKeyword(int unit)
{
    if (unit < 0 || unit > 3)
        return {};
    return QString::fromLatin1(UnitKeywords[static_cast<std::size_t>(unit)]);
}

double TouchstoneUnitMultiplier(int unit)
{
    if (unit < 0 || unit > 3)
        return 0;
    return UnitMultipliers[static_cast<std::size_t>(unit)];
}

bool ReadTouchstoneLine(std::string_view text, std::size_t &pos, std::string_view &line)
{
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t first = pos;
        std::size_t last = end;
        pos = end < text.size() ? end + 1 : end;
        while (first < last && IsBlank(text[first]))
            ++first;
        while (last > first && IsBlank(text[last - 1]))
            --last;
        if (first == last || text[first] == '!')
            continue;
        line = text.substr(first, last - first);
        return true;
    }
    return false;
}

bool ParseTouchstoneOptionLine(std::string_view line, int &unit, int &format)
{
    std::array<std::string_view, 6> tokens;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        const std::size_t head = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (count == tokens.size())
            return false;
        tokens[count++] = line.substr(head, i - head);
    }
    if (count != tokens.size() || tokens[0] != "#" || !EqualsUpper(tokens[2], "S"))
        return false;
    int u = -1;
    for (int k = 0; k < 4; ++k)
        if (EqualsUpper(tokens[1], UnitKeywords[static_cast<std::size_t>(k)]))
            u = k;
    int f = -1;
    for (int k = 0; k < 3; ++k)
        if (EqualsUpper(tokens[3], TouchstoneFormatKeyword(k).toStdString()))
            f = k;
    if (u < 0 || f < 0)
        return false;
    unit = u;
    format = f;
    return true;
}

namespace
{

// ParseTouchstoneNumbers, also giving where it stopped: at the item that is
// not a number, else past the separators after the last number read (the
// line's end, a '!' or the item beyond max).
int ParseNumbersUpTo(std::string_view line, double *numbers, int max, std::size_t &stop)
{
    int count = 0;
    std::size_t i = 0;
    while (i < line.size() && count < max) {
        // '!' opens a comment: even a note made of numbers adds none.
        while (i < line.size() && IsNumberSeparator(line[i]) && line[i] != '!')
            ++i;
        if (i == line.size() || line[i] == '!')
            break;
        // Most tokens are plain numbers that end at a separator: read them in
        // one pass, and take the careful path only for the others.
        const char *end = line.data() + line.size();
        const char *plain = ParsePlainNumber(line.data() + i, end, numbers[count]);
        if (plain && (plain == end || IsNumberSeparator(*plain))) {
            i = static_cast<std::size_t>(plain - line.data());
            ++count;
            continue;
        }
        const std::size_t head = i;
        unsigned char seen = 0;
        while (i < line.size()) {
            const unsigned char c = CharClasses[static_cast<unsigned char>(line[i])];
            if (c == 1)
                break;
            seen |= c;
            ++i;
        }
        if (!ParseNumberToken(line.substr(head, i - head), seen != 0, numbers[count])) {
            stop = head;
            return count;
        }
        ++count;
    }
    while (i < line.size() && IsNumberSeparator(line[i]) && line[i] != '!')
        ++i;
    stop = i;
    return count;
}

} // namespace

int ParseTouchstoneNumbers(std::string_view line, double *numbers, int max)
{
    std::size_t stop = 0;
    return ParseNumbersUpTo(line, numbers, max, stop);
}

TComplex TouchstonePairToComplex(double x, double y, int format)
{
    if (format == 0)
        return {x, y};
    const double magnitude = format == 2 ? std::pow(10.0, x / 20.0) : x;
    const double angle = y / 180.0 * std::numbers::pi;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

namespace
{

// What the numbers of a data line are, by their count.
constexpr int OnePortCount = 3;
constexpr int TwoPortCount = 9;
constexpr int NoiseCount = 5;

// Counts every number of a line that held another count than expected, so
// that the refusal names the real count.
int CountNumbers(std::string_view line)
{
    std::array<double, TouchstoneMaxLine / 2 + 1> numbers;
    std::size_t stop = 0;
    return ParseNumbersUpTo(line, numbers.data(), static_cast<int>(numbers.size()), stop);
}

QString LineError(std::size_t lineNumber, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(lineNumber).arg(what);
}

QString ItemText(std::string_view line, std::size_t at)
{
    std::size_t end = at;
    while (end < line.size() && !IsNumberSeparator(line[end]))
        ++end;
    constexpr std::size_t Shown = 40;
    const std::string_view item = line.substr(at, std::min(end - at, Shown));
    return QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())) +
           (end - at > Shown ? QStringLiteral("...") : QString());
}

// ports: 1 or 2 as the caller knows it, 0 to take it from the count of the
// first data line.
bool ReadTouchstone(std::string_view text, int ports, TTouchstoneData &data, QString &error)
{
    auto fail = [&data, &error](const QString &why) {
        for (auto &v : data.S)
            v.clear();
        data.Frequencies.clear();
        error = why;
        return false;
    };
    for (auto &v : data.S)
        v.clear();
    data.Frequencies.clear();
    data.TwoPort = ports == 2;
    // Editors on the other system put a UTF-8 mark in front of the first
    // comment; it is not part of the text.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    std::size_t pos = 0;
    std::string_view line;
    if (!ReadTouchstoneLine(text, pos, line))
        return fail(QStringLiteral("The file has no option line."));
    int unit = 0;
    int format = 0;
    if (line.size() > TouchstoneMaxLine || !ParseTouchstoneOptionLine(line, unit, format)) {
        return fail(
            QStringLiteral("Invalid option line: \"%1\".")
                .arg(QString::fromUtf8(
                    line.data(), static_cast<qsizetype>(std::min<std::size_t>(line.size(), 80)))));
    }
    const double multiplier = UnitMultipliers[static_cast<std::size_t>(unit)];
    // Room for every line up front: large files would otherwise regrow five
    // vectors many times over.
    const auto lines = static_cast<std::size_t>(std::count(
                           text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), '\n')) +
                       1;
    data.Frequencies.reserve(lines);
    auto reserve = [&data, lines](int pairs) {
        for (int k = 0; k < pairs; ++k)
            data.S[k].reserve(lines);
    };
    if (ports != 0)
        reserve(ports == 2 ? 4 : 1);
    // The line numbers the user's editor shows, counted as the lines go by.
    std::size_t lineNumber = 1;
    std::size_t counted = 0;
    auto numberOf = [&](std::string_view l) {
        const auto at = static_cast<std::size_t>(l.data() - text.data());
        lineNumber += static_cast<std::size_t>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                       text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        counted = at;
        return lineNumber;
    };
    // A two-port file may end with a block of noise parameters (five numbers
    // a line); it starts at or below the last frequency of the network data.
    bool noise = false;
    std::array<double, TwoPortCount + 1> numbers;
    // The numbers of the last data line taken.
    std::array<double, TwoPortCount + 1> previous{};
    while (ReadTouchstoneLine(text, pos, line)) {
        if (line.size() > TouchstoneMaxLine) {
            return fail(
                LineError(numberOf(line),
                          QStringLiteral("longer than %1 characters.").arg(TouchstoneMaxLine)));
        }
        std::size_t stop = 0;
        // One more than the longest line, so a longer one shows.
        const int count = ParseNumbersUpTo(line, numbers.data(), TwoPortCount + 1, stop);
        const bool complete = stop == line.size() || line[stop] == '!';
        if (ports == 0 && (count == OnePortCount || count == TwoPortCount)) {
            ports = count == TwoPortCount ? 2 : 1;
            data.TwoPort = ports == 2;
            reserve(ports == 2 ? 4 : 1);
        }
        const int expected = ports == 2 ? TwoPortCount : OnePortCount;
        const double hz = count > 0 ? numbers[0] * multiplier : 0.0;
        if (!noise && ports == 2 && count == NoiseCount && complete && !data.Frequencies.empty() &&
            hz * 1e-6 <= data.Frequencies.back())
            noise = true;
        const int wanted = noise ? NoiseCount : expected;
        // Text after a whole line's numbers is a note; a line cut short or
        // holding an item that is no number cannot be read.
        if (count < wanted && !complete) {
            return fail(
                LineError(numberOf(line),
                          QStringLiteral("\"%1\" is not a number.").arg(ItemText(line, stop))));
        }
        if (count != wanted) {
            const QString kind = noise        ? QStringLiteral("a noise parameter line holds 5")
                                 : ports == 2 ? QStringLiteral("a two-port data line holds 9")
                                 : ports == 1 ? QStringLiteral("a one-port data line holds 3")
                                              : QStringLiteral("a data line holds 3 (one-port) "
                                                               "or 9 (two-port)");
            return fail(LineError(
                numberOf(line),
                QStringLiteral("%1 numbers, where %2.").arg(CountNumbers(line)).arg(kind)));
        }
        if (noise)
            continue;
        const double mhz = hz * 1e-6;
        if (!std::isfinite(hz))
            return fail(
                LineError(numberOf(line), QStringLiteral("the frequency is out of range.")));
        // Every user of a data set looks frequencies up by interval on a
        // rising list. A line that is not above the one before is a typing
        // slip or a damaged file: taking it, or leaving it out, would put
        // values at frequencies the file does not give them. Only the very
        // line before, given twice (as some exporters close a band), adds
        // nothing and is left out.
        if (!data.Frequencies.empty() &&
            (mhz < data.Frequencies.back() || SameFrequency(mhz, data.Frequencies.back()))) {
            if (std::equal(numbers.begin(), numbers.begin() + count, previous.begin()))
                continue;
            return fail(LineError(
                numberOf(line),
                QStringLiteral("the frequency %1 MHz is not above the line before's (%2 MHz).")
                    .arg(mhz, 0, 'g', 12)
                    .arg(data.Frequencies.back(), 0, 'g', 12)));
        }
        previous = numbers;
        const int pairs = ports == 2 ? 4 : 1;
        std::array<TComplex, 4> values;
        for (int k = 0; k < pairs; ++k) {
            const std::size_t at = static_cast<std::size_t>(1 + 2 * k);
            const TComplex v = TouchstonePairToComplex(numbers[at], numbers[at + 1], format);
            // A value that overflows (a dB figure of 1e300) cannot be meant.
            if (!std::isfinite(v.Re) || !std::isfinite(v.Im)) {
                return fail(
                    LineError(numberOf(line), QStringLiteral("the value of %1 is out of range.")
                                                  .arg(SParameterName(ports == 2 ? k : 0))));
            }
            values[static_cast<std::size_t>(k)] = v;
        }
        data.Frequencies.push_back(mhz);
        for (int k = 0; k < pairs; ++k)
            data.S[k].push_back(values[static_cast<std::size_t>(k)]);
    }
    if (data.Frequencies.size() < 2)
        return fail(QStringLiteral("The file holds fewer than 2 data points."));
    return true;
}

} // namespace

bool ReadTouchstoneText(std::string_view text, bool twoPort, TTouchstoneData &data, QString &error)
{
    return ReadTouchstone(text, twoPort ? 2 : 1, data, error);
}

bool ReadTouchstoneTextOfEitherKind(std::string_view text, TTouchstoneData &data, QString &error)
{
    return ReadTouchstone(text, 0, data, error);
}

QString TouchstoneColumnTitle(int parameter, int format, const QString &calKindName)
{
    QString title = SParameterName(parameter) + QStringLiteral(": ") + TouchstoneFormatName(format);
    if (!calKindName.isEmpty())
        title += QLatin1Char(' ') + calKindName;
    return title;
}

QByteArray TouchstoneHeader(const QString &identification, const QString &dateText,
                            const QStringList &columnTitles, int unit, int format, double z0,
                            bool calibrationInfo)
{
    QByteArray out;
    out += "! " + identification.toUtf8() + "\r\n";
    out += "! Date: " + dateText.toUtf8() + "\r\n";
    out += calibrationInfo ? "! Data: Format [Calibration Info]\r\n" : "! Data: Format\r\n";
    out += "! Frequency\t";
    for (const QString &title : columnTitles)
        out += '\t' + title.leftJustified(31, QLatin1Char(' ')).toUtf8();
    out += "\r\n";
    std::array<char, 64> z0Text;
    const auto res = std::to_chars(z0Text.data(), z0Text.data() + z0Text.size(), z0,
                                   std::chars_format::general, 6);
    out += "# " + TouchstoneUnitKeyword(unit).toLatin1() + " S " +
           TouchstoneFormatKeyword(format).toLatin1() + " R ";
    AppendChars(out, z0Text.data(), res.ptr);
    out += "\r\n";
    return out;
}

void AppendTouchstoneNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
        return;
    }
    std::array<char, 32> buf;
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 8);
    for (char *p = buf.data(); p != res.ptr; ++p)
        if (*p == 'e')
            *p = 'E';
    AppendChars(out, buf.data(), res.ptr);
}

void AppendTouchstoneDataLine(QByteArray &out, double frequency, const TComplex *values, int count,
                              int unit, int format)
{
    // The unit multiplier divides Hz, so MHz times 1e6, 1e3, 1 or 1e-3.
    static constexpr std::array<double, 4> FromMHz = {1e6, 1e3, 1.0, 1e-3};
    AppendTouchstoneNumber(out,
                           frequency * FromMHz[static_cast<std::size_t>(std::clamp(unit, 0, 3))]);
    auto put = [&out](double v) {
        out += '\t';
        // The sign test, not v < 0: -0 is written with its '-', so no blank.
        if (!std::signbit(v))
            out += ' ';
        AppendTouchstoneNumber(out, v);
    };
    for (int k = 0; k < count; ++k) {
        const TComplex z = values[k];
        if (format == 0) {
            put(z.Re);
            put(z.Im);
        } else {
            const double magnitude = ComplexAbs(z);
            put(format == 2 ? 20.0 * std::log10(magnitude) : magnitude);
            put(std::atan2(z.Im, z.Re) * 180.0 / std::numbers::pi);
        }
    }
    out += "\r\n";
}
