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
    const QByteArray head = FirstLine + "\r\n";
    // A file cut inside its first line is the program's too: nothing but
    // that line begins with it.
    const bool ours = text.startsWith(FirstLine + '\n') || text.startsWith(head) ||
                      (!text.isEmpty() && head.startsWith(text));
    if (!ours)
        return false;
    // The last line with its line end, as written or as an editor that
    // writes bare line feeds saves it; a cut within it, or within its line
    // end, is a cut.
    return !(text.endsWith('\n' + LastLine + "\r\n") || text.endsWith('\n' + LastLine + '\n'));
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
