// The lines that frame the state and kit files the program writes, so that
// a copy of one that stopped part way (a full medium, a copy broken off, an
// editor that saved half) is told from the whole file.
//
// A store that is read back whole or not at all cannot tell a file that
// ends early from one that holds fewer keys: every key has a default. The
// program's own writes are whole (written aside, then renamed), so the file
// it writes begins with a comment line of its own and ends with another;
// a file that begins with the first but lacks the last is cut short. Files
// written by hand or by earlier versions carry neither line and are read
// as before. Both are comments: every reader of the store passes over them.

#pragma once

#include <QByteArray>
#include <QString>

// The store's rendered text (TFastIni::Render: a byte-order mark, then the
// sections) with the first line after the mark and the last at its end.
QByteArray MarkAsWhole(const QByteArray &rendered);

// Whether the bytes begin as a file MarkAsWhole framed (or are a part of
// its first line, or of the byte-order mark) but lack its last line, with
// its line end. The mark alone is empty text, as an editor saves an empty
// file.
bool IsCutShort(const QByteArray &bytes);

// For bytes that begin as a file MarkAsWhole framed and hold its last
// line: the line (from 1, as the store counts lines) of the first text
// after that line other than blanks and line ends, which are left to the
// file; 0 where there is none, or the file is not framed or is cut short.
int LineOfTextAfterEnd(const QByteArray &bytes);

// Whether the text of a line, without the blanks around it, is one of the
// two framing lines.
bool IsWholeFileMark(const QString &line);

// The reason a file that IsCutShort is refused with.
QString CutShortReason();

// The reason a file with text after its last line (LineOfTextAfterEnd) is
// refused with: not cut short, but not the file the program wrote either.
QString TextAfterEndReason();
