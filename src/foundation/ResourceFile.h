// Line-by-line reading of a data table compiled into the program, without
// copying it: UTF-16 big-endian text (the translation table) with ReadLineW,
// 8-bit text (emulation data, firmware images) with ReadLineA. The two reads
// keep separate cursors.

#pragma once

#include <QByteArray>
#include <QString>

class TResourceFile
{
public:
    // A missing or empty resource gives a reader whose reads return 0 at once.
    explicit TResourceFile(const char *name);
    // Reads the given bytes (they must outlive the reader).
    TResourceFile(const unsigned char *data, qsizetype size);

    void Rewind();

    // The next line of UTF-16 big-endian text and its length in characters;
    // 0 at the end (line unchanged). A byte-order mark FE FF at the start of
    // a line is skipped; the whole run of CR and LF after a line is consumed,
    // so blank lines are never returned. An odd last byte is never read.
    int ReadLineW(QString &line);
    // The same for 8-bit text, without a byte-order mark.
    int ReadLineA(QByteArray &line);

private:
    const unsigned char *FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FPosA = 0; // next byte
    qsizetype FPosW = 0; // next 16-bit unit
};
