// Opening a file for reading only when it is a regular file.
//
// Names that come from remote clients or file pages may name a FIFO, a
// device or a folder. The file is opened without blocking (a FIFO without a
// writer would otherwise hold the open forever) and the opened descriptor
// is checked, so nothing put in the name's place after a check is read.

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What stands in a failed open's place when the name is there but is not a
// regular file (a FIFO, a device, a socket).
constexpr int NotRegularFileError = -1;

// 0 with file open for reading on the regular file at path; otherwise the
// failure: the system's errno (ENOENT for no file there, EISDIR for a
// folder) or NotRegularFileError, with file closed.
int OpenRegularFile(const QString &path, QFile &file);

// The whole content of the regular file at path (at most maxBytes + 1
// bytes when maxBytes >= 0, so that a caller sees an oversized file); the
// result of OpenRegularFile, or EIO when the read fails.
int ReadRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes = -1);

// Whether a store may replace what stands at path: 0 when nothing is there
// (or nothing can be seen: the write then says why it fails), or a regular
// file (links followed) of this user's that its mode lets the user write. Otherwise what keeps the
// store away: EISDIR for a folder, NotRegularFileError for a FIFO, device or dangling link, EACCES
// for a file made read-only or another user's (a store renames its new
// file over the old one, which the folder would allow: the file's own
// mode and owner are what the user set to keep it).
int ReplaceableFileError(const QString &path);

// The reason of a failure code in the system's words ("No such file or
// directory", "Is a directory", "Not a regular file").
QString RegularFileErrorText(int code);
