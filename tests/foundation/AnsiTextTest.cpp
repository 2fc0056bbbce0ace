#include "AnsiText.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// The C library's own converter serves as the reference for the code page.
QString IconvFromCp1251(unsigned char byte, bool &ok)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ok = cd != iconv_t(-1);
    if (!ok)
        return {};
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char *inp = in;
    char *outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != std::size_t(-1);
    iconv_close(cd);
    return QString::fromUtf8(out, outp - out);
}

} // namespace

TEST(AnsiText, DecodesLikeTheSystemConverter)
{
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x98)
            continue; // unassigned in the code page
        bool ok = false;
        const QString expected = IconvFromCp1251(static_cast<unsigned char>(b), ok);
        ASSERT_TRUE(ok) << b;
        EXPECT_EQ(FromAnsiText(QByteArray(1, static_cast<char>(b))), expected) << b;
    }
}

TEST(AnsiText, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(ToAnsiText(FromAnsiText(all)), all);
}

TEST(AnsiText, EncodesCyrillicAndReplacesWhatItLacks)
{
    EXPECT_EQ(ToAnsiText(QStringLiteral("Калибровка 5 дБ")),
              QByteArray("\xCA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE0 5 \xE4\xC1"));
    // A Greek letter and a character outside the BMP each become one '?'.
    EXPECT_EQ(ToAnsiText(QString::fromUtf8("a\xCE\xA9\xF0\x9F\x98\x80z")), QByteArray("a??z"));
}

TEST(AnsiText, UnmarkedFilesAreDecodedLineByLine)
{
    const QString privet = QString::fromUtf8("Привет");
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        // One stray byte makes only its own line Windows-1251 (0xFF is 'я').
        {"Name=" + privet.toUtf8() + "\r\nX=\xFF\r\nY=" + privet.toUtf8(),
         "Name=" + privet + "\r\nX=" + QString::fromUtf8("я") + "\r\nY=" + privet},
        // A whole file in Windows-1251, with LF and lone CR breaks.
        {"a=\xCF\xF0\xE8\xE2\xE5\xF2\nb=\xFF\rc",
         "a=" + privet + "\nb=" + QString::fromUtf8("я") + "\rc"},
        // A UTF-8 sequence cut by a line break is no UTF-8 on either line.
        {"x\xD0\ny", "x" + QString::fromUtf8("Р") + "\ny"},
        {"", ""},
        {"\n", "\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DecodeTextFile(c.bytes), c.text) << c.bytes.toHex().toStdString();
        // The UTF-8 mark changes nothing where the rest is not UTF-8 whole:
        // a line another editor wrote in the 8-bit code page reads as the
        // same letters, not as replacement characters.
        EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF" + c.bytes), c.text)
            << "with the mark: " << c.bytes.toHex().toStdString();
    }
}
