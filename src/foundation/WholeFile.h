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
// its first line, or of the byte-order mark) but do not end with its last
// line. The mark alone is empty text, as an editor saves an empty file.
bool IsCutShort(const QByteArray &bytes);

// Whether the text of a line, without the blanks around it, is one of the
// two framing lines.
bool IsWholeFileMark(const QString &line);

// The reason a file that IsCutShort is refused with.
QString CutShortReason();
