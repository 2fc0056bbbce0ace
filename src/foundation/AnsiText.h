// The 8-bit code page of the program's binary formats and of text files
// without a byte-order mark: Windows-1251, so that calibration streams,
// EEPROM images and reports exchanged with existing instruments keep their
// meaning.

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text in Windows-1251; characters the code page lacks become '?'.
QByteArray ToAnsiText(const QString &text);

// Windows-1251 bytes as text.
QString FromAnsiText(const QByteArray &bytes);

// A text file's bytes as text: by its byte-order mark (UTF-16 little or big
// endian; the mark is dropped), else as UTF-8 when the text (after a UTF-8
// mark, if any) is valid UTF-8 whole, else line by line: a line that is
// valid UTF-8 as UTF-8, any other line in Windows-1251. Line breaks are kept.
QString DecodeTextFile(const QByteArray &bytes);

// The lines of a text split at CR LF, CR or LF (the breaks are dropped).
QStringList SplitLines(const QString &text);
