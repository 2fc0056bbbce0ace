// Numbers as the user types them and as the program shows and stores them:
// locale-free parsing ('.' and ',' both accepted as decimal separator),
// rounding to significant digits, field stepping, and fixed text forms.
// Nothing here depends on the process locale.

#pragma once

#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <vector>

// A decimal number: optional sign, digits with '.' or ',' as the decimal
// separator, optional exponent; blanks around it are allowed. Anything else
// ("inf", "nan", hexadecimal, two separators, out of range) raises
// EConvertError.
double ParseFloat(const QString &text);

// Empties list, then appends the numbers of text in order. Items are split at
// blanks, tabs, line breaks and ; : | ! " (not at ',', which is a decimal
// separator: "1,5 2,5" reads 1.5 and 2.5). Stops quietly at the first item
// that is not a number, keeping what was read before it.
void ParseNumberList(const QString &text, std::vector<double> &list);

// Moves value by n steps and snaps it to the step grid. Values larger than
// the step move by at least a tenth of their order of magnitude, so 1234
// stepped by 1 goes to 1300.
void StepValue(double &value, int n, double step);

// value rounded to n significant digits; 0 for |value| <= 1e-47.
double RoundToDigits(int n, double value);

// value with n significant digits: a blank or '-' in front, then the digits,
// then " unit" when unit is not empty. The integer part is never cut.
QString FormatDigits(int n, const QString &unit, double value);

// The real part as FormatDigits, then " + j" or " - j", then the magnitude
// of the imaginary part with n significant digits and " unit" if any.
QString FormatComplexDigits(int n, const QString &unit, double re, double im);

// Exponent form for the 8-bit file writers: "1.50000000E+00" for 1.5 with
// precision 9 ('-' only for negatives, at least two exponent digits), with
// the given decimal separator.
QByteArray FloatToAnsiExp(double value, int precision, char decimalSeparator = '.');

// Fixed-point text with exactly decimals digits after a '.', no blank for
// positive values; independent of the process locale.
QString FormatFixed(double value, int decimals);

// "###0.##" with decimals '#' places: rounded to that many decimals,
// without trailing zeros or a trailing point, and without a sign on a value
// that rounds to zero; "NAN", "INF" and "-INF" for the non-finite values.
QString FormatUpToDecimals(double value, int decimals);

// A signed 32-bit integer: decimal with an optional sign, or hexadecimal
// after '$' (optionally signed) or after a leading "0x"/"0X"; hexadecimal
// takes up to eight digits, read as the 32-bit pattern ("$FFFFFFFF" is -1).
// False for anything else, overflow included; value is then untouched.
bool TryParseInt32(const QString &text, int &value);

// The general float format of the settings files: at most 15 significant
// digits, no trailing zeros, '.' as separator, and exponent form such as
// "1E-7" or "1.5E20" for magnitudes below 1e-4 or from 1e15 on.
QString FormatFloatGeneral(double value);

// The general format with digits significant digits (1..17): fixed notation
// while the integer part has at most digits digits and the magnitude is at
// least 0.00001, else a mantissa, 'E', '-' for a negative exponent and at
// least two exponent digits ("2E-07"); trailing zeros and an unneeded '.'
// are dropped, '.' is the separator.
QString FormatGeneralDigits(double value, int digits);

// The physical length (m) of an electrical delay (s) in a medium of the
// given relative permittivity, and back. No range checks: a permittivity of
// 0 gives an infinite length.
double DelayToLength(double permittivity, double delay);
double LengthToDelay(double permittivity, double length);
