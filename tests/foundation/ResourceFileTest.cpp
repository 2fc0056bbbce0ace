/*
 * Feeds byte arrays and compiled-in resources to TResourceFile. Its two readers return the length
 * of the next line that is not empty, or 0 when none is left, each from a cursor of its own.
 */
#include "ResourceFile.h"

#include <gtest/gtest.h>

TEST(ResourceFile, ReadsUtf16LinesSkippingMarksAndBlankLines)
{
    // High byte first: after the mark FE FF come A, B, CR, LF, CR, LF, C. The last line counts
    // although no line end follows it.
    const unsigned char data[] = {0xFE, 0xFF, 0, 'A', 0, 'B', 0, 13, 0, 10, 0, 13, 0, 10, 0, 'C'};
    TResourceFile res(data, sizeof data);
    QString line = QStringLiteral("untouched");
    EXPECT_EQ(res.ReadLineW(line), 2);
    EXPECT_EQ(line, QStringLiteral("AB"));
    EXPECT_EQ(res.ReadLineW(line), 1);
    EXPECT_EQ(line, QStringLiteral("C"));
    // At the end the caller's string keeps the text of the last line.
    EXPECT_EQ(res.ReadLineW(line), 0);
    EXPECT_EQ(line, QStringLiteral("C"));

    // The 8-bit cursor is separate: it starts from the beginning.
    QByteArray bytes;
    EXPECT_EQ(res.ReadLineA(bytes), 7); // up to the byte 13 of the first CR
    // The length is given because the literal holds zero bytes.
    EXPECT_EQ(bytes, QByteArray("\xFE\xFF\0A\0B\0", 7));

    res.Rewind();
    EXPECT_EQ(res.ReadLineW(line), 2);
    EXPECT_EQ(line, QStringLiteral("AB"));
}

TEST(ResourceFile, Utf16CharactersAndAnOddLastByte)
{
    // 0x041A is one character; the single byte left at the end makes no character and no line.
    const unsigned char data[] = {0x04, 0x1A, 0x00, 0x3D, 0x00, '\n', 0x00}; // "К=" LF, stray byte
    TResourceFile res(data, sizeof data);
    QString line;
    EXPECT_EQ(res.ReadLineW(line), 2);
    EXPECT_EQ(line, QString::fromUtf8("К="));
    EXPECT_EQ(res.ReadLineW(line), 0);
}

TEST(ResourceFile, EightBitLines)
{
    const unsigned char data[] = {'a', 'b', '\r', '\n', '\n', 'c', 'd', 'e'};
    TResourceFile res(data, sizeof data);
    QByteArray line;
    EXPECT_EQ(res.ReadLineA(line), 2);
    EXPECT_EQ(line, QByteArray("ab"));
    EXPECT_EQ(res.ReadLineA(line), 3);
    EXPECT_EQ(line, QByteArray("cde"));
    EXPECT_EQ(res.ReadLineA(line), 0);
}

TEST(ResourceFile, MissingResourceReadsNothing)
{
    TResourceFile res("NoSuchResource");
    QString w;
    QByteArray a;
    EXPECT_EQ(res.ReadLineW(w), 0);
    EXPECT_EQ(res.ReadLineA(a), 0);
}

TEST(ResourceFile, TheTranslationTableIsCompiledIn)
{
    TResourceFile res("Translation_RU");
    QString line;
    ASSERT_GT(res.ReadLineW(line), 0);
    EXPECT_EQ(line, QString::fromUtf8("\"Default\"=\"По умолчанию\""));
}
