/*
 * Reads numbers from text, rounds them for display and writes them back as text, and converts
 * between a delay and a length. Parsing and printing go through std::from_chars and std::to_chars,
 * so the decimal sign does not depend on the locale. ParseFloat checks the syntax itself before it
 * converts, and ParseNumberList calls it for each item. FormatDigits and FormatComplexDigits round
 * with RoundToDigits first and then cut a fixed text to width. Bad input raises EConvertError in
 * ParseFloat, ends the list in ParseNumberList and gives false in TryParseInt32.
 */
#include "Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

// Exact powers of ten where the double format holds them exactly.
double Pow10(double e)
{
    static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // The index cast drops a fraction, so e must be whole; the callers pass floored exponents.
    // 1e22 is the last power of ten a double holds exactly.
    if (e >= 0 && e <= 22)
        return exact[static_cast<int>(e)];
    return std::pow(10.0, e);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Accepts [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits] and
// nothing else. Returns the position of the exponent sign or mark, or
// npos-like -1 when there is none, through expAt.
bool IsDecimalNumber(const std::string &s, std::size_t &expAt)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    expAt = std::string::npos;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < n && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // The count covers both sides of the point, so "5." and ".5" pass while "." and an empty text
    // fail.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        // This is the place of the mark itself; a sign of the exponent, if there is one, stands at
        // expAt + 1, where ParseFloat looks for it.
        expAt = i;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < n && IsDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

[[noreturn]] void RaiseNotANumber(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

std::string FixedText(double value, int decimals)
{
    // Room for the largest double in fixed form plus the decimals.
    std::array<char, 400> buf;
    // The widest result has a sign, 309 integer digits, a point and 40 decimals, 351 characters in
    // all. Callers must keep decimals within 40, because res.ec is not looked at.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                             decimals);
    return std::string(buf.data(), res.ptr);
}

// Cuts a fixed text to keep characters, but never inside the integer part:
// a value too wide for the requested digits keeps all its integer digits.
std::string KeepDigits(const std::string &text, int keep)
{
    std::size_t cut = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    const std::size_t point = text.find('.');
    // Cutting exactly at the point drops the point too: "1234.500" with keep 3 gives "1234", not
    // "123".
    if (point != std::string::npos && cut < point)
        cut = point;
    return text.substr(0, cut);
}

} // namespace

double ParseFloat(const QString &text)
{
    std::string s = text.trimmed().toStdString();
    // A comma counts as the decimal sign, so "1,5" reads as 1.5. A thousands comma is not
    // understood: "1,234.5" ends up with two points and is refused.
    for (char &c : s)
        if (c == ',')
            c = '.';
    std::size_t expAt;
    if (!IsDecimalNumber(s, expAt))
        RaiseNotANumber(text);
    // std::from_chars takes a leading minus but no plus, so the plus is stepped over. The syntax
    // check has already ruled out an empty text.
    const char *first = s.data();
    if (*first == '+')
        ++first;
    double value = 0;
    auto res = std::from_chars(first, s.data() + s.size(), value, std::chars_format::general);
    // The syntax check demands a digit after the mark, so expAt + 1 is inside the text. "-1e-400"
    // gives -0.0, while "1e400" raises.
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is no number.
        if (expAt != std::string::npos && s[expAt + 1] == '-')
            return s[0] == '-' ? -0.0 : 0.0;
        RaiseNotANumber(text);
    }
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        RaiseNotANumber(text);
    return value;
}

void ParseNumberList(const QString &text, std::vector<double> &list)
{
    list.clear();
    // The comma is not among the separators, since ParseFloat reads it as a decimal sign: "1,5;2"
    // gives 1.5 and 2.
    auto isSeparator = [](QChar c) {
        switch (c.unicode()) {
        case ' ':
        case '\t':
        case ';':
        case ':':
        case '|':
        case '!':
        case '"':
        case '\r':
        case '\n':
            return true;
        default:
            return false;
        }
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Only blanks and line ends are skipped here. Other separators in a row, as in "1;;2",
        // produce an empty item, which the length test further down drops.
        while (i < n && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        const qsizetype head = i;
        // A quote opens a part that runs to the matching quote; separators
        // inside it do not split the item (and the quotes stay in it).
        QChar quote;
        while (i < n) {
            const QChar c = text[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                ++i;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                ++i;
                continue;
            }
            if (isSeparator(c))
                break;
            ++i;
        }
        if (i > head) {
            try {
                list.push_back(ParseFloat(text.mid(head, i - head)));
            } catch (const EConvertError &) {
                // The first item that is no number ends the reading without an error, and the
                // numbers before it stay: "1 2 x 4" leaves 1 and 2.
                return;
            }
        }
        ++i; // past the separator
    }
}

// Moves value by n steps and snaps it to a multiple of the step used. Beyond one step from zero,
// the step grows to a tenth of the value's decade if that is larger: 1234 with n 1 and step 1 uses
// 100, and 1334 snaps to 1300. The step must be positive, or a value of zero could reach the
// division by zero or the logarithm.
void StepValue(double &value, int n, double step)
{
    double used = step;
    if (value > step || value < -step) {
        const double e = std::floor(std::log10(std::fabs(value))) - 1;
        used = std::max(step, Pow10(e));
    }
    value = std::floor((value + n * used) / used + 0.5) * used;
}

// Rounds to n significant digits, with halves going up. 0.012345 at 3 digits has e = -4, so it is
// scaled by 1e4 to 123.45, floored to 123 and becomes 0.0123; 12345 has e = 2 and becomes 12300.
double RoundToDigits(int n, double value)
{
    // Zero has no logarithm, so it and values next to it leave before the exponent is taken.
    if (std::fabs(value) <= 1e-47)
        return 0;
    if (!std::isfinite(value))
        return value;
    // The exponent is kept as a double, so no digit count can overflow it.
    const double e = std::floor(std::log10(std::fabs(value))) - double(n) + 1;
    // Dividing by an exact power of ten rounds better than multiplying by an
    // inexact negative one (0.0123 rather than 0.012300000000000002).
    if (e < 0) {
        const double inv = Pow10(-e);
        if (std::isinf(inv)) // more digits asked than a double holds
            return value;
        return std::floor(value * inv + 0.5) / inv;
    }
    const double s = Pow10(e);
    if (std::isinf(s)) // fewer than no digits: nothing is left
        return 0;
    return std::floor(value / s + 0.5) * s;
}

QString FormatDigits(int n, const QString &unit, double value)
{
    const double rounded = RoundToDigits(n, value);
    std::string text = FixedText(rounded, 9);
    // A blank takes the place of the minus sign, so positive and negative numbers line up.
    if (text[0] != '-')
        text.insert(text.begin(), ' ');
    // The width covers the sign place, the point and n digits, with leading zeros counted as
    // digits. 12.3456 at n = 3 is rounded to " 12.300000000" and cut to " 12.3".
    QString result = QString::fromStdString(KeepDigits(text, n + 2));
    if (!unit.isEmpty())
        result += QLatin1Char(' ') + unit;
    return result;
}

// The sign of the imaginary part goes into the joining text and its magnitude follows, so that
// part has no sign place and keeps n + 1 characters. At n = 3, 1.5 and -0.25 give " 1.50 - j0.25".
// The unit is added once, after both parts.
QString FormatComplexDigits(int n, const QString &unit, double re, double im)
{
    QString result = FormatDigits(n, QString(), re);
    const double roundedIm = RoundToDigits(n, im);
    result += im < 0 ? QStringLiteral(" - j") : QStringLiteral(" + j");
    QString imText =
        QString::fromStdString(KeepDigits(FixedText(im < 0 ? -roundedIm : roundedIm, 9), n + 1));
    if (!unit.isEmpty())
        imText += QLatin1Char(' ') + unit;
    return result + imText;
}

QByteArray FloatToAnsiExp(double value, int precision, char decimalSeparator)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QByteArrayLiteral("-INF") : QByteArrayLiteral("INF");
    // Precision counts significant digits, one of them before the point, hence the precision - 1
    // below. 1234.5 at 3 gives "1.23E+03". The upper limit also keeps the text within the buffer.
    precision = std::clamp(precision, 1, 40);
    std::array<char, 80> buf;
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                             std::chars_format::scientific, precision - 1);
    QByteArray text(buf.data(), res.ptr - buf.data());
    text.replace('e', 'E');
    if (decimalSeparator != '.')
        text.replace('.', decimalSeparator);
    return text;
}

QString FormatFixed(double value, int decimals)
{
    // The clamp keeps the text within the buffer of FixedText.
    return QString::fromStdString(FixedText(value, std::clamp(decimals, 0, 40)));
}

QString FormatUpToDecimals(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    QString text = FormatFixed(value, decimals);
    // Without this test a whole number such as "100" would lose its own zeros. With a point,
    // "2.500" becomes "2.5" and "3.000" becomes "3".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A small negative value can round to nothing: -0.0004 at 3 decimals is "-0.000", trimmed to
    // "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

namespace
{

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool ParseHex32(QStringView digits, std::uint32_t &value)
{
    // Eight digits fill the 32 bits; a ninth would push the first one out. On failure value stays
    // as it was.
    if (digits.isEmpty() || digits.size() > 8)
        return false;
    std::uint32_t v = 0;
    for (QChar c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        v = v << 4 | std::uint32_t(d);
    }
    value = v;
    return true;
}

} // namespace

// Takes decimal with an optional sign, "0x" hex without a sign and "$" hex with an optional sign.
// Blanks are not trimmed and make it fail. The result is written only on success.
bool TryParseInt32(const QString &text, int &value)
{
    QStringView s(text);
    std::uint32_t bits = 0;
    // A bare "0x" is too short for this branch and fails in the decimal loop at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        if (!ParseHex32(s.mid(2), bits))
            return false;
        // Hex digits give the bit pattern, so "0xFFFFFFFF" is -1.
        value = static_cast<int>(bits);
        return true;
    }
    bool negative = false;
    if (!s.isEmpty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s = s.mid(1);
    }
    if (!s.isEmpty() && s[0] == '$') {
        if (!ParseHex32(s.mid(1), bits))
            return false;
        // Negating as unsigned wraps instead of overflowing: "-$1" becomes 0xFFFFFFFF, which is
        // -1.
        value = static_cast<int>(negative ? 0u - bits : bits);
        return true;
    }
    if (s.isEmpty())
        return false;
    std::int64_t v = 0;
    for (QChar c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c.unicode() - '0');
        // One more than INT32_MAX is let through for the sake of "-2147483648"; without a minus
        // the later test refuses it. Leaving at once also keeps v from overflowing on long texts.
        if (v > std::int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

QString FormatFloatGeneral(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    std::array<char, 64> buf;
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 prints as "0.3".
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
    std::string text(buf.data(), res.ptr);
    // "1e-07" becomes "1E-7": upper-case mark, no '+', no leading zeros.
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        std::string sign;
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            if (exponent[0] == '-')
                sign = "-";
            exponent.erase(0, 1);
        }
        // The cap of size - 1 leaves the last digit standing even if all of them are zeros.
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        text = mantissa + "E" + sign + exponent;
    }
    if (text == "-0")
        text = "0";
    return QString::fromStdString(text);
}

QString FormatGeneralDigits(double value, int digits)
{
    if (!std::isfinite(value))
        return FormatFloatGeneral(value);
    digits = std::clamp(digits, 1, 17);
    // Negative zero compares equal as well, so it prints without a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Rounding first decides the exponent: 999999.9995 at 9 digits is 1E6.
    std::array<char, 64> buf;
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                             std::chars_format::scientific, digits - 1);
    std::string text(buf.data(), res.ptr);
    const std::size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    auto trim = [](std::string s) {
        if (s.find('.') != std::string::npos) {
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.')
                s.pop_back();
        }
        return s;
    };
    // Here digits - 1 - exponent decimals give the asked number of significant digits: 12.5 at 4
    // digits is "12.50", trimmed to "12.5". 1234.5 at 3 digits has exponent 3, too large for this
    // form, and becomes "1.23E03".
    if (exponent < digits && std::fabs(value) >= 1e-5) {
        res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                            std::max(0, digits - 1 - exponent));
        return QString::fromStdString(trim(std::string(buf.data(), res.ptr)));
    }
    char mark[16];
    // The exponent has at least two digits here, unlike in FormatFloatGeneral.
    std::snprintf(mark, sizeof mark, "E%s%02d", exponent < 0 ? "-" : "", std::abs(exponent));
    return QString::fromStdString(trim(text.substr(0, e)) + mark);
}

// Permittivity must be above zero, since its root is the divisor. A value of 4 halves the length:
// a delay of 1e-9 gives about 0.1499.
double DelayToLength(double permittivity, double delay)
{
    return delay * 299792458.0 / std::sqrt(permittivity);
}

// Undoes DelayToLength up to rounding, given the same permittivity.
double LengthToDelay(double permittivity, double length)
{
    return std::sqrt(permittivity) * length / 299792458.0;
}
