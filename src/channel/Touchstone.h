// The Touchstone text format (".s1p", ".s2p") as the program reads and
// writes it. Everything here works on 8-bit text and never on the process
// locale: '.' is the decimal separator written, and '.' or ',' is read.

#pragma once

#include "ComplexMath.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <string_view>
#include <vector>

// Lines longer than this are not data: a long comment is still skipped, any
// other long line is treated as malformed.
constexpr std::size_t TouchstoneMaxLine = 639;

// Frequency unit codes 0..3: "HZ", "KHZ", "MHZ", "GHZ"; empty otherwise.
QString TouchstoneUnitKeyword(int unit);
// Hz per unit of the code; 0 for other codes.
double TouchstoneUnitMultiplier(int unit);

// The next line of text from pos that is not empty and does not start with
// '!' after trimming characters up to code 32 at both ends; false at the end.
// pos moves past the line end (LF; a CR before it is trimmed).
bool ReadTouchstoneLine(std::string_view text, std::size_t &pos, std::string_view &line);

// The option line: exactly six tokens split by spaces and tabs, "#", a unit
// keyword, "S", a format keyword and two tokens not examined (normally "R"
// and the reference impedance). Keywords are case-insensitive. On success
// gives the unit and format codes.
bool ParseTouchstoneOptionLine(std::string_view line, int &unit, int &format);

// The numbers at the head of line: items split at tab, space and ! " : ; |,
// each a decimal number with '.' or ',' as separator. Stops at the first item
// that is not a number, at a '!' (the rest is a comment), or after max
// numbers; returns how many were read.
int ParseTouchstoneNumbers(std::string_view line, double *numbers, int max);

// One value pair of a data line in format code 0 (RI), 1 (MA) or 2 (DB).
TComplex TouchstonePairToComplex(double x, double y, int format);

struct TTouchstoneData {
    std::vector<double> Frequencies; // MHz
    std::vector<TComplex> S[4];      // S11, S21, S12, S22 (one-port: S11 only)
    bool TwoPort = false;
};

// A whole file's bytes read as a one-port (3 numbers a data line) or
// two-port (9 numbers a data line) file; a two-port file may end with a
// block of noise parameter lines (5 numbers, starting at or below the last
// network frequency), which is checked and left out. A line repeating the
// frequency before it is left out. Every other data line must be read whole:
// a line with another count, an item that is not a number, or a frequency or
// value out of range makes the file unreadable. False with the reason in
// error, and data empty, when the option line is missing or malformed, a
// data line cannot be read, a frequency is lower than the one before it, or
// fewer than two points remain. A data line's reason starts "line N: " (N
// counting every line of the file from 1), so the caller can put the file's
// name in front.
bool ReadTouchstoneText(std::string_view text, bool twoPort, TTouchstoneData &data, QString &error);

// The same, one-port or two-port as the first data line's count says
// (3 or 9 numbers); data.TwoPort tells which.
bool ReadTouchstoneTextOfEitherKind(std::string_view text, TTouchstoneData &data, QString &error);

// The title of a column: "S11: Re/Im", with " " + calKindName appended when
// calKindName is not empty.
QString TouchstoneColumnTitle(int parameter, int format, const QString &calKindName);

// The four comment lines and the option line, each ended by CR LF. The
// third line promises calibration kinds in the titles ("Data: Format
// [Calibration Info]") unless calibrationInfo is false ("Data: Format").
QByteArray TouchstoneHeader(const QString &identification, const QString &dateText,
                            const QStringList &columnTitles, int unit, int format, double z0,
                            bool calibrationInfo = true);

// Appends one data line: the frequency (MHz, written in the unit) and each
// value as a pair in the format, every number after a tab and, when not
// negative, a space; ended by CR LF.
void AppendTouchstoneDataLine(QByteArray &out, double frequency, const TComplex *values, int count,
                              int unit, int format);

// The exponent form with nine significant digits, as FloatToAnsiExp(value, 9),
// appended without allocating: "-2.50000000E-01".
void AppendTouchstoneNumber(QByteArray &out, double value);
