#include "WholeFile.h"

namespace
{

const QByteArray Bom("\xEF\xBB\xBF");
// The first line says what the last one is for, for a user who edits the
// file: taking the first line out makes it a file written by hand.
const QByteArray FirstLine("; Written by VORM: the file is whole only while it ends with the line "
                           "\"; End of file\".");
const QByteArray LastLine("; End of file");

QByteArray WithoutBom(const QByteArray &bytes)
{
    return bytes.startsWith(Bom) ? bytes.mid(Bom.size()) : bytes;
}

// Whether the text (without the mark) begins as a file MarkAsWhole framed,
// or as a part of its first line.
bool Framed(const QByteArray &text)
{
    const QByteArray head = FirstLine + "\r\n";
    // A file cut inside its first line is the program's too: nothing but
    // that line begins with it.
    return text.startsWith(FirstLine + '\n') || text.startsWith(head) ||
           (!text.isEmpty() && head.startsWith(text));
}

// The end of the framed text's last line, with its line end: the offset
// just past it, and its line (from 1, each of CR LF, LF and CR ending a
// line, as the store counts them). False where there is none: the line,
// blanks aside, not there after the first, or cut within it or within its
// line end (a line feed, alone or after a carriage return, ends it whole).
bool FindLastLine(const QByteArray &text, qsizetype &after, int &line)
{
    int number = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        ++number;
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end == text.size())
            return false;
        qsizetype next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        if (number > 1 && text.mid(start, end - start).trimmed() == LastLine &&
            text[next - 1] == '\n') {
            after = next;
            line = number;
            return true;
        }
        start = next;
    }
    return false;
}

} // namespace

QByteArray MarkAsWhole(const QByteArray &rendered)
{
    return Bom + FirstLine + "\r\n" + WithoutBom(rendered) + LastLine + "\r\n";
}

bool IsCutShort(const QByteArray &bytes)
{
    // Part of a byte-order mark is no text at all: a file cut within it.
    if (!bytes.isEmpty() && bytes.size() < Bom.size() && Bom.startsWith(bytes))
        return true;
    const QByteArray text = WithoutBom(bytes);
    qsizetype after = 0;
    int line = 0;
    return Framed(text) && !FindLastLine(text, after, line);
}

int LineOfTextAfterEnd(const QByteArray &bytes)
{
    const QByteArray text = WithoutBom(bytes);
    qsizetype at = 0;
    int line = 0;
    if (!Framed(text) || !FindLastLine(text, at, line))
        return 0;
    // Blank lines and blanks after the last line (an editor's, or a copy
    // padded with them) leave the file whole.
    ++line;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n' || (c == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')))
            ++line;
        else if (c != '\r' && c != ' ' && c != '\t')
            return line;
    }
    return 0;
}

bool IsWholeFileMark(const QString &line)
{
    const QString text = line.trimmed();
    return text == QString::fromUtf8(FirstLine) || text == QString::fromUtf8(LastLine);
}

QString CutShortReason()
{
    return QStringLiteral("cut short: the line \"; End of file\" that ends the file as the "
                          "program writes it is missing");
}

QString TextAfterEndReason()
{
    return QStringLiteral("text after the line that ends the file");
}
