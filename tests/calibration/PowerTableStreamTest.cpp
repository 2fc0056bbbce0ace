// The power-table stream: its layout, round trips for every model that has
// one, and every stream that must be refused without touching the table.

#include "CalibratorFixture.h"

#include <QBuffer>
#include <QtEndian>
#include <cstddef>
#include <cstring>
#include <zlib.h>

namespace
{

// The byte layouts the instruments' EEPROM holds.
static_assert(offsetof(TT55PowerCalPoint, HighUpCode) == 0x11);
static_assert(offsetof(TT55PowerCalPoint, HighDownCode) == 0x16);
static_assert(offsetof(TT55PowerCalPoint, LowCode) == 27);
static_assert(offsetof(TT55PowerCalPoint, LowUpCode) == 0x20);
static_assert(offsetof(TT55PowerCalPoint, LowDownCode) == 0x25);
static_assert(offsetof(TT55PowerCalPoint, LowDownReceiver) == 38);
static_assert(offsetof(TT80PowerCalPoint, MafcWord) == 16);
static_assert(offsetof(TT80PowerCalPoint, Level) == 18);
static_assert(offsetof(TT80PowerCalPoint, Code) == 150);
static_assert(offsetof(T70PowerItem, Receiver) == 216);
static_assert(offsetof(T70PowerItem, Code) == 424);
static_assert(offsetof(T25v2PowerItem, AttenuatorCode) == 24);

// Items whose bytes are all distinct from one item to the next.
template <class TItem> std::vector<TItem> SampleItems(int count)
{
    // The bytes of item i start at i·13 + 1 and rise by 7, modulo 256, so byte 40 of item 0 is 281
    // − 256 = 25. Neighbouring items differ by 13 in each patterned byte, which exposes swapped or
    // shifted items in a memcmp.
    std::vector<TItem> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto *bytes = reinterpret_cast<std::uint8_t *>(&items[static_cast<std::size_t>(i)]);
        for (std::size_t b = 0; b < sizeof(TItem); ++b)
            bytes[b] = static_cast<std::uint8_t>(b * 7 + i * 13 + 1);
        // Set after the byte loop, which would otherwise overwrite it. The frequencies become 100,
        // 200, 300 and so on: ordinary rising numbers instead of a random bit pattern.
        items[static_cast<std::size_t>(i)].Frequency = 100.0 * (i + 1);
    }
    return items;
}

// The bytes come back as they were written, and an empty array means that nothing was written.
// Which table goes out depends on the model selected at the time of the call.
QByteArray Written(const TCalibrator &calibrator)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    calibrator.WritePowerTable(buffer);
    return buffer.data();
}

// Each call gets a fresh buffer positioned at its start, so the calibrator sees exactly the given
// bytes and their end. The result is ReadPowerTable's own verdict.
bool Read(TCalibrator &calibrator, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return calibrator.ReadPowerTable(buffer);
}

// Calls zlib directly, so the expected checksum does not come from the writer under test. Callers
// pass the size less 4, because the CRC field does not cover itself.
std::uint32_t ZlibCrc(const QByteArray &bytes, qsizetype length)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), static_cast<uInt>(length)));
}

// Makes an edited stream's checksum match again, so that a refusal must come from some other
// check. The stream needs at least the four bytes of the CRC field.
void SetCrc(QByteArray &stream)
{
    qToLittleEndian<std::uint32_t>(ZlibCrc(stream, stream.size() - 4),
                                   stream.data() + stream.size() - 4);
}

// The caller must select the model first and pass the tables that belong to it, since writer and
// reader both pick their table by the current model. A failed ASSERT leaves this helper but not
// the calling test, which goes on with the next model.
template <class TItem>
void ExpectRoundTrip(TCalibrator &writer, TPowerTable<TItem> &source, TCalibrator &reader,
                     TPowerTable<TItem> &target, int model)
{
    const std::vector<TItem> items = SampleItems<TItem>(3);
    source.Assign(items);
    writer.PowerCalTemperature = 31.25;
    writer.PowerCalDateText = "07/06/2024 10:15";
    const QByteArray stream = Written(writer);

    // The header is 4 bytes of version, 8 of temperature, 20 of date and 4 of item count, 36
    // together. Three items of 376 bytes, for example, give 36 + 1128 + 4 = 1168.
    ASSERT_EQ(stream.size(), 36 + 3 * qsizetype(sizeof(TItem)) + 4) << model;
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(stream.constData()), 1);
    EXPECT_EQ(qFromLittleEndian<double>(stream.constData() + 4), 31.25);
    // The 16 characters are padded with four zero bytes. The explicit length 20 is needed because
    // a QByteArray built from the literal alone would end at the first zero.
    EXPECT_EQ(stream.mid(12, 20), QByteArray("07/06/2024 10:15\0\0\0\0", 20));
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(stream.constData() + 32), 3);
    EXPECT_EQ(std::memcmp(stream.constData() + 36, items.data(), 3 * sizeof(TItem)), 0);
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(stream.constData() + stream.size() - 4),
              ZlibCrc(stream, stream.size() - 4));

    ASSERT_TRUE(Read(reader, stream)) << model;
    // Must stop on a wrong count, since the memcmp below reads three whole items from the target.
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(std::memcmp(target.Items().data(), items.data(), 3 * sizeof(TItem)), 0);
    EXPECT_EQ(reader.PowerCalTemperature, 31.25);
    EXPECT_EQ(reader.PowerCalDateText, "07/06/2024 10:15");
}

TEST_F(TCalibratorTest, StreamRoundTripsTheTableOfEachModelFamily)
{
    TCalibrator writer;
    TCalibrator reader;
    // Neither calibrator is told its model; SetModel switches it for both, so it has to precede
    // each round trip.
    SetModel(4);
    ExpectRoundTrip(writer, writer.TD70PowerTable, reader, reader.TD70PowerTable, 4);
    SetModel(6);
    ExpectRoundTrip(writer, writer.TD25PowerTable, reader, reader.TD25PowerTable, 6);
    SetModel(7);
    ExpectRoundTrip(writer, writer.T25v2PowerTable, reader, reader.T25v2PowerTable, 7);
    SetModel(9);
    ExpectRoundTrip(writer, writer.T70PowerTable, reader, reader.T70PowerTable, 9);

    // An empty table is a stream of header and CRC; reading it empties the
    // table.
    writer.T70PowerTable.Clear();
    const QByteArray empty = Written(writer);
    EXPECT_EQ(empty.size(), 40);
    EXPECT_TRUE(Read(reader, empty));
    EXPECT_TRUE(reader.T70PowerTable.Empty());

    // A date of 20 characters or more fills the field without a terminator.
    writer.PowerCalDateText = "0123456789ABCDEFGHIJKLMN";
    EXPECT_EQ(Written(writer).mid(12, 20), QByteArray("0123456789ABCDEFGHIJ"));
    // Without a terminator in the field the reader has to stop after 20 bytes by itself; running
    // on would take the item count into the text.
    EXPECT_TRUE(Read(reader, Written(writer)));
    EXPECT_EQ(reader.PowerCalDateText, "0123456789ABCDEFGHIJ");

    // Models without a stream table write nothing.
    for (int model : {0, 3, 10, 11, 15, 16, 17}) {
        // The writer was given items for models 4, 6 and 7 above, so the empty output is due to
        // the selected model and not to a lack of data.
        SetModel(model);
        EXPECT_TRUE(Written(writer).isEmpty()) << model;
    }
}

TEST_F(TCalibratorTest, RefusedStreamsLeaveTableTemperatureAndDate)
{
    // Make(4) selects the model and so has to come before Written below, which would otherwise not
    // write the TD70 table.
    TCalibrator &calibrator = Make(4);
    TCalibrator writer;
    writer.TD70PowerTable.Assign(SampleItems<TD70PowerItem>(2));
    const QByteArray good = Written(writer);

    // Works on a copy of the good stream. Offset 0 is the version and 32 the item count; with the
    // CRC redone, the patched value itself has to be what gets the stream refused.
    const auto patched = [&good](int offset, std::int32_t value, bool fixCrc) {
        QByteArray stream = good;
        qToLittleEndian<std::int32_t>(value, stream.data() + offset);
        if (fixCrc)
            SetCrc(stream);
        return stream;
    };
    QByteArray flippedItem = good;
    // Byte 40 lies four bytes into the first item. The CRC is left as it was, so the checksum is
    // what gives the change away.
    flippedItem[40] = static_cast<char>(flippedItem[40] ^ 1);
    QByteArray flippedCrc = good;
    flippedCrc[flippedCrc.size() - 1] = static_cast<char>(flippedCrc[flippedCrc.size() - 1] ^ 0x80);
    QByteArray longer = good;
    // One more item's worth of bytes goes in ahead of the CRC while the count stays 2. The stream
    // is then 1168 bytes long where its count calls for 36 + 752 + 4 = 792.
    longer.insert(longer.size() - 4, QByteArray(376, '\x5A'));
    SetCrc(longer);
    struct Case {
        const char *Name;
        QByteArray Stream;
    };
    // The wrapping count 536870914 is 2^29 + 2, and 2^29 · 376 is a multiple of 2^32. In 32 bits
    // the size therefore comes out as 792, the true length of this stream, so the size check has
    // to be done in wider arithmetic.
    const Case cases[] = {
        {"version 2", patched(0, 2, true)},
        {"version 0", patched(0, 0, true)},
        {"negative count", patched(32, -1, true)},
        {"count one short", patched(32, 1, true)},
        {"count one over", patched(32, 3, true)},
        // 36 + (1 + 2^29)·376 + 4 wraps to the size of this stream in 32 bits.
        {"count that wraps", patched(32, 536870914, true)},
        {"extra item behind the count", longer},
        {"item byte changed", flippedItem},
        {"crc changed", flippedCrc},
        {"truncated", good.left(good.size() - 1)},
        {"header only", good.left(36)},
        {"short header", good.left(20)},
        {"nothing", QByteArray()},
    };
    const std::vector<TD70PowerItem> before = SampleItems<TD70PowerItem>(5);
    for (const Case &c : cases) {
        // The state is set anew for each case, so one case cannot disturb the next. Five items
        // against the two in the stream make even a partial load show up in the count.
        calibrator.TD70PowerTable.Assign(before);
        calibrator.PowerCalTemperature = 22.5;
        calibrator.PowerCalDateText = "01/02/2023 04:05";
        EXPECT_FALSE(Read(calibrator, c.Stream)) << c.Name;
        ASSERT_EQ(calibrator.TD70PowerTable.Count(), 5) << c.Name;
        EXPECT_EQ(std::memcmp(calibrator.TD70PowerTable.Items().data(), before.data(),
                              5 * sizeof(TD70PowerItem)),
                  0)
            << c.Name;
        EXPECT_EQ(calibrator.PowerCalTemperature, 22.5) << c.Name;
        EXPECT_EQ(calibrator.PowerCalDateText, "01/02/2023 04:05") << c.Name;
    }
    // The same stream is taken once sound again.
    EXPECT_TRUE(Read(calibrator, good));
    EXPECT_EQ(calibrator.TD70PowerTable.Count(), 2);
}

TEST_F(TCalibratorTest, StreamOnAModelWithoutStreamTableOnlyClearsTheDate)
{
    TCalibrator writer;
    // The stream has to be written while model 4 is selected; Make(11) below then changes the
    // model for the reading.
    SetModel(4);
    writer.TD70PowerTable.Assign(SampleItems<TD70PowerItem>(2));
    writer.PowerCalTemperature = 40;
    const QByteArray stream = Written(writer);

    TCalibrator &calibrator = Make(11);
    calibrator.T55PowerTable.Assign(SampleItems<TT55PowerCalPoint>(50));
    calibrator.PowerCalDateText = "kept";
    calibrator.PowerCalTemperature = 25;
    QByteArray wrongVersion = stream;
    // Byte 0 is the low byte of the version, which becomes 7. The CRC is not redone, so it no
    // longer matches either, and the refusal must come before the date is cleared.
    wrongVersion[0] = 7;
    EXPECT_FALSE(Read(calibrator, wrongVersion));
    EXPECT_EQ(calibrator.PowerCalDateText, "kept");

    // A sound stream is accepted even though model 11 has nowhere to put its items. Neither the
    // T55 table nor the TD70 table it was written from may change, and the 40 degrees in it are
    // not taken over.
    EXPECT_TRUE(Read(calibrator, stream));
    EXPECT_TRUE(calibrator.PowerCalDateText.isEmpty());
    EXPECT_EQ(calibrator.PowerCalTemperature, 25);
    EXPECT_EQ(calibrator.T55PowerTable.Count(), 50);
    EXPECT_TRUE(calibrator.TD70PowerTable.Empty());
}

} // namespace
