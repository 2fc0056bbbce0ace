// The calibration stream and ".cal" files: the byte layout (read back by
// Python's struct and zlib), what a reader refuses, and the file rules.

#include "CalibrFilling.h"
#include "CalibrFixture.h"
#include "Exceptions.h"
#include "SynthezLX55.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <zlib.h>

namespace
{

// A stream built here, apart from the writer: header fields, n records at
// frequencies f0 + i (MHz), the first checksum by zlib and no trailer.
QByteArray HandStream(std::int32_t n, double f0, std::int32_t sweepMode)
{
    // The header is 82 bytes: date at 0, label at 20, two doubles at 40 and 48, then 32-bit
    // integers from 56, two spare bytes at 76 and the record count at 78. Zero filling ends the
    // short texts and leaves the unset fields at 0.
    QByteArray s(82, '\0');
    std::memcpy(s.data(), "01/02/2025 03:04", 16);
    std::memcpy(s.data() + 20, "Hand", 4);
    std::memcpy(s.data() + 64, &sweepMode, 4);
    const std::int32_t type = 2;
    std::memcpy(s.data() + 68, &type, 4);
    // The count sits at offset 78, which is not aligned for a 32-bit integer, so the fields are
    // copied as bytes rather than written through a cast pointer.
    std::memcpy(s.data() + 78, &n, 4);
    // A record is 17 doubles, 136 bytes. Only the frequency is set; the terms stay 0.
    QByteArray record(136, '\0');
    // A zero or negative n adds no records, yet the stream still gets a correct checksum. A reader
    // that refuses it does so because of the count.
    for (std::int32_t i = 0; i < n; ++i) {
        const double f = f0 + i;
        std::memcpy(record.data(), &f, 8);
        s.append(record);
    }
    // The checksum covers the header and all records, so it is taken before its own four bytes are
    // appended.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(s.constData()), static_cast<uInt>(s.size())));
    s.append(reinterpret_cast<const char *>(&crc), 4);
    return s;
}

class TCalibrStreamTest : public TCalibrTest
{
};

// The format starts with '<', which turns off padding, so the two spare bytes before the count are
// spelled out as 2x. The second checksum covers everything before it, including the first checksum
// and the integer 3.
TEST_F(TCalibrStreamTest, LayoutIsReadByAnIndependentParser)
{
    // Python unpacks the stream by the published layout and checks both
    // checksums with zlib; it prints what it found.
    const QString script = QStringLiteral(R"(
import sys, struct, zlib
s = sys.stdin.buffer.read()
date, label, f1, f2, ifbw, pts, mode, c0, c1, n = struct.unpack_from('<20s20sddiiiii2xi', s, 0)
end = 82 + 136 * n
assert struct.unpack_from('<I', s, end)[0] == zlib.crc32(s[:end])
if mode != 3:
    assert struct.unpack_from('<i', s, end + 4)[0] == 3
    assert struct.unpack_from('<I', s, end + 8)[0] == zlib.crc32(s[:end + 8])
    assert len(s) == end + 12
else:
    assert len(s) == end + 4
rec = struct.unpack_from('<17d', s, 82 + 136 * 7)
print(len(s), date.rstrip(b'\0').decode('cp1251'), label.hex(), f1, f2, ifbw, pts, mode, c0, c1, n,
      ' '.join(repr(v) for v in rec))
)");
    // Mode 3 ends after the first checksum; mode 0 adds an eight-byte trailer. Both endings are
    // run through the same checks.
    for (int mode : {0, 3}) {
        TCalibr cal;
        Fill(cal, 201, mode);
        // Cyrillic letters show that the date is stored in the single-byte cp1251 code page, not
        // as UTF-8.
        cal.DateText = QStringLiteral("Дата-1");
        // The label field holds 20 bytes, so the text is cut after T and fills the field with no
        // ending zero.
        cal.KitLabel = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZab"); // 28 characters
        QByteArray stream;
        ASSERT_TRUE(cal.WriteToStream(stream));
        // 82 + 201 * 136 = 27418 bytes of header and records. Four more for the checksum give
        // 27422, and the trailer's eight give 27430.
        EXPECT_EQ(stream.size(), mode == 3 ? 27422 : 27430);
        EXPECT_TRUE(cal.Coefficients.empty());

        QString out, err;
        if (!RunPython(script, stream, out, err)) {
            ADD_FAILURE() << err.toStdString();
            // A failed run is recorded and the loop goes on, so the other sweep mode is still
            // tested.
            continue;
        }
        const QStringList w = out.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Neither the date nor the hexadecimal label contains a space, so splitting gives 11
        // header words and 17 record words.
        ASSERT_EQ(w.size(), 11 + 17) << out.toStdString();
        EXPECT_EQ(w[0].toInt(), stream.size());
        EXPECT_EQ(w[1], QStringLiteral("Дата-1"));
        EXPECT_EQ(w[2], QString::fromLatin1(QByteArray("ABCDEFGHIJKLMNOPQRST").toHex()));
        EXPECT_EQ(w[3].toDouble(), 100.0);
        EXPECT_EQ(w[4].toDouble(), 2100.0);
        EXPECT_EQ(w[5].toInt(), 1000);
        EXPECT_EQ(w[6].toInt(), 201);
        EXPECT_EQ(w[7].toInt(), mode);
        EXPECT_EQ(w[8].toInt(), 2);
        EXPECT_EQ(w[9].toInt(), 4);
        EXPECT_EQ(w[10].toInt(), 201);
        // Record 7: frequency, then ER, ED, ES, ET, each entry 0 then 1.
        const double expected[17] = {170,      7.01,  -7,           7.135,  -7.125, 7.02,
                                     1e-9 * 7, 7.145, 1e-9 * 7.125, 7.03,   2.5,    7.155,
                                     2.5,      -7,    7.04,         -7.125, 7.165};
        // Exact equality is right here: the stream holds the doubles bit for bit, and Python's
        // repr prints enough digits to restore them.
        for (int k = 0; k < 17; ++k)
            EXPECT_EQ(w[11 + k].toDouble(), expected[k]) << "field " << k;

        TCalibr back;
        int changes = 0;
        // The counter shows that one successful read tells its listener once, not once per field
        // or record.
        back.OnChange = [&](void *) { ++changes; };
        ASSERT_TRUE(back.ReadFromStream(stream));
        EXPECT_EQ(changes, 1);
        ExpectSameTerms(cal, back);
        // The reader has to stop at the field's 20 bytes, since this label leaves no zero to end
        // it.
        EXPECT_EQ(back.KitLabel, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        EXPECT_EQ(back.DateText, QStringLiteral("Дата-1"));
        EXPECT_EQ(back.CorrType[0], 2);
        EXPECT_EQ(back.CorrType[1], 4);
        EXPECT_EQ(back.Header.SweepMode, mode);
        EXPECT_EQ(back.Frequencies.size(), 201u);
        EXPECT_TRUE(back.Coefficients.empty());
    }
}

// A CRC-32 detects every single-bit change, so each flip in the covered bytes or in the checksum
// itself must be refused. The trailer is written but not checked on reading.
TEST_F(TCalibrStreamTest, FlippedHeaderAndRecordBitsAreRefusedTrailerBitsAreNot)
{
    TCalibr cal;
    Fill(cal, 3, 0);
    QByteArray stream;
    ASSERT_TRUE(cal.WriteToStream(stream));
    // 82 + 3 * 136 = 490. The first checksum fills bytes 490 to 493 and the trailer bytes 494 to
    // 501.
    const qsizetype firstCrc = 82 + 3 * 136;
    ASSERT_EQ(stream.size(), firstCrc + 12);

    TCalibr target;
    Fill(target, 2, 0);
    for (qsizetype byte = 0; byte < stream.size(); ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            if (byte == 76 || byte == 77)
                continue; // the spare bytes are covered by the checksum too, tested below
            QByteArray flipped = stream;
            flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
            // The same target is used throughout: refused streams leave it alone, and accepted
            // ones replace its contents.
            const bool taken = target.ReadFromStream(flipped);
            if (byte < firstCrc + 4)
                ASSERT_FALSE(taken) << "byte " << byte << " bit " << bit;
            else
                ASSERT_TRUE(taken) << "byte " << byte << " bit " << bit;
        }
    QByteArray spare = stream;
    spare[76] = 1;
    EXPECT_FALSE(target.ReadFromStream(spare));
}

TEST_F(TCalibrStreamTest, RefusedStreamsChangeNothing)
{
    // The reader takes its limit on points from the device, so the test sets it before trying
    // counts around it.
    Device->MaxPoints = 16001;
    const QByteArray atMax = HandStream(16001, 1.0, 0);
    // Adding the index to NaN keeps it NaN, so both records are bad. The checksum is still
    // correct, which leaves the frequency as the reason to refuse.
    const QByteArray nan = [] {
        QByteArray s = HandStream(2, std::nan(""), 0);
        return s;
    }();
    // Apart from the empty and shortened ones, these streams carry valid checksums, so each
    // reaches the check it is named after. Dropping one byte from atMax leaves three of the
    // checksum's four.
    const struct {
        const char *what;
        QByteArray stream;
    } refused[] = {
        {"empty", QByteArray()},
        {"81 bytes", HandStream(1, 1.0, 0).left(81)},
        {"no records", HandStream(0, 1.0, 0)},
        {"negative count", HandStream(-1, 1.0, 0)},
        {"one above the maximum", HandStream(16002, 1.0, 0)},
        {"one byte short of the checksum", atMax.left(atMax.size() - 1)},
        {"a frequency that is not a number", nan},
        {"an infinite frequency", HandStream(2, HUGE_VAL, 0)},
    };
    TCalibr cal;
    Fill(cal, 5, 0);
    int changes = 0;
    cal.OnChange = [&](void *) { ++changes; };
    for (const auto &c : refused) {
        EXPECT_FALSE(cal.ReadFromStream(c.stream)) << c.what;
        // Five points and the old label after each refusal show that the stream is checked before
        // anything in the object is replaced.
        EXPECT_EQ(cal.CalRange->Count(), 5) << c.what;
        EXPECT_EQ(cal.KitLabel, QStringLiteral("Kit label")) << c.what;
    }
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(cal.ReadFromStream(atMax));
    EXPECT_EQ(cal.CalRange->Count(), 16001);
    EXPECT_EQ(cal.KitLabel, QStringLiteral("Hand"));
    // Frequencies start at 1 MHz and rise by 1, so the last index, 16000, lies at 16001 MHz.
    EXPECT_EQ(cal.CalRange->Point(16000)->Frequency, 16001.0);
    EXPECT_EQ(changes, 1);

    // Model 5 measures up to 100001 points.
    Device->MaxPoints = 100001;
    EXPECT_TRUE(cal.ReadFromStream(HandStream(100001, 1.0, 0)));
    EXPECT_FALSE(cal.ReadFromStream(HandStream(100002, 1.0, 0)));
}

TEST_F(TCalibrStreamTest, AnEmptyDateIsTheTimeOfReading)
{
    // Blanking the date alters bytes under the checksum, so it is computed again over 82 + 2 * 136
    // = 354 bytes and put back at offset 354. Without that the stream would be refused.
    QByteArray s = HandStream(2, 1.0, 0);
    std::memset(s.data(), 0, 20);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(s.constData()), 82 + 2 * 136));
    std::memcpy(s.data() + 82 + 2 * 136, &crc, 4);
    TCalibr cal;
    ASSERT_TRUE(cal.ReadFromStream(s));
    EXPECT_EQ(cal.DateText, QStringLiteral("04/03/2026 05:06"));
}

// WriteToStream reports false for a calibration without points but still fills the array with a
// header, a zero count and a valid checksum: 82 + 4 = 86 bytes in mode 3, and 94 with the trailer.
TEST_F(TCalibrStreamTest, WithoutPointsNothingIsSaved)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.cal"));
    for (int mode : {0, 3}) {
        TCalibr cal;
        cal.Header.SweepMode = mode;
        QByteArray stream;
        EXPECT_FALSE(cal.WriteToStream(stream));
        EXPECT_EQ(stream.size(), mode == 3 ? 86 : 94);
        // Starting from -1 makes sure that the 0 checked below was really read from the stream.
        std::int32_t count = -1;
        std::memcpy(&count, stream.constData() + 78, 4);
        EXPECT_EQ(count, 0);
        std::uint32_t crc = 0;
        std::memcpy(&crc, stream.constData() + 82, 4);
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(stream.constData()), 82), crc);
        EXPECT_FALSE(cal.SaveToFile(name));
        EXPECT_FALSE(QFile::exists(name));
    }
    // An existing file must survive a refused save, so the refusal has to come before the file is
    // opened for writing or replaced.
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TCalibr empty;
    EXPECT_FALSE(empty.SaveToFile(name));
    QFile check(name);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
}

TEST_F(TCalibrStreamTest, FilesRoundTripAndOddFilesChangeNothing)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.cal"));
    TCalibr cal;
    Fill(cal, 11, 0);
    ASSERT_TRUE(cal.SaveToFile(name));
    EXPECT_EQ(QFileInfo(name).size(), 94 + 11 * 136);
    // Hidden files are listed too, so a temporary file left behind by the save would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.cal")});

    TCalibr back;
    EXPECT_FALSE(back.LoadFromFile(dir.filePath(QStringLiteral("missing.cal"))));
    // A file that does not exist gives false, and a new object still has no terms afterwards.
    EXPECT_EQ(back.CalRange, nullptr);
    ASSERT_TRUE(back.LoadFromFile(name));
    ExpectSameTerms(cal, back);

    // A valid stream followed by more bytes than any stream has is not read.
    QByteArray big;
    Fill(cal, 2, 0);
    ASSERT_TRUE(cal.WriteToStream(big));
    // The appended zeros alone are as long as the limit, so together with the valid stream the
    // file exceeds it.
    big.append(QByteArray(qsizetype(CalStreamMaxSize), '\0'));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(big);
    file.close();
    EXPECT_FALSE(back.LoadFromFile(name));
    EXPECT_EQ(back.CalRange->Count(), 11);
    // Cut to exactly the limit, the same bytes are accepted, so the limit itself is still an
    // allowed size.
    big.truncate(qsizetype(CalStreamMaxSize));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(big);
    file.close();
    EXPECT_TRUE(back.LoadFromFile(name)); // trailing bytes are ignored
    EXPECT_EQ(back.CalRange->Count(), 2);

    // A path that cannot be created throws, unlike a calibration without points, for which
    // SaveToFile returns false.
    EXPECT_THROW(cal.SaveToFile(dir.filePath(QStringLiteral("no/such/folder.cal"))), EFCreateError);
}

TEST_F(TCalibrStreamTest, FactoryStreamsTellTheModelAndTheX3Edge)
{
    TCalibr cal;
    SetModel(5);
    // The flag is shared and outlives a read, so it is cleared first to prove that the read set
    // it.
    Model3CalibrationSeen = false;
    ASSERT_TRUE(cal.ReadFromStream(HandStream(897, 1.0, 3)));
    EXPECT_TRUE(Model3CalibrationSeen);
    // On model 5, 897 points set the flag and 896 clear it. On model 3, 896 points set it as well.
    ASSERT_TRUE(cal.ReadFromStream(HandStream(896, 1.0, 3)));
    EXPECT_FALSE(Model3CalibrationSeen);
    SetModel(3);
    ASSERT_TRUE(cal.ReadFromStream(HandStream(896, 1.0, 3)));
    EXPECT_TRUE(Model3CalibrationSeen);
    // Outside the factory sweep mode the flag is left as it is.
    SetModel(5);
    ASSERT_TRUE(cal.ReadFromStream(HandStream(10, 1.0, 0)));
    EXPECT_TRUE(Model3CalibrationSeen);

    // Point 515 at 4810 MHz: f0 + 515 = 4810.
    const struct {
        int model;
        int count;
        double f0;
        int mode;
        // The edge becomes 5000 only when all conditions meet: model 11 or 15, mode 3, and a point
        // 515 at 4810 MHz. A count of 515 ends at index 514, and a start of 4295.5 puts the point
        // at 4810.5, so both keep 4800.
        double edge;
    } cases[] = {
        {11, 1038, 4295.0, 3, 5000.0}, {15, 1038, 4295.0, 3, 5000.0}, {10, 1038, 4295.0, 3, 4800.0},
        {16, 1038, 4295.0, 3, 4800.0}, {11, 515, 4295.0, 3, 4800.0},  {11, 1038, 4295.5, 3, 4800.0},
        {11, 1038, 4295.0, 0, 4800.0},
    };
    for (const auto &c : cases) {
        // The edge is put back before each case, since a match would otherwise carry its 5000 into
        // the next one.
        SynthLX55->MultiplierX3Edge = 4800.0;
        SetModel(c.model);
        ASSERT_TRUE(cal.ReadFromStream(HandStream(c.count, c.f0, c.mode)));
        EXPECT_EQ(SynthLX55->MultiplierX3Edge, c.edge) << c.model << " " << c.count << " " << c.f0;
    }
}

} // namespace
