// The LMX2594 VCO calibration table: default lines, core choice, lookups,
// completeness and the EEPROM stream form.

#include "Crc32.h"
#include "Lmx2594unit.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{

QByteArray Save(const TVCO_CAL &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(table.SaveToStream(buffer));
    return buffer.data();
}

bool Load(TVCO_CAL &table, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return table.LoadFromStream(buffer);
}

// A calibrated-looking table: other codes, flags and limits than the defaults.
TVCO_CAL MakeCalibrated(std::uint32_t serial)
{
    TVCO_CAL table(serial);
    for (int n = 0; n < VcoCoreCount; ++n)
        for (int i = 0; i < table.GetEntryCount(n); ++i) {
            double f;
            table.GetEntry(n, i, f);
            table.SetCalibrated(n, true, f);
            table.SetCapCode(n, std::uint8_t((i * 7 + n) % 192), f);
            table.SetDacCode(n, std::uint16_t(100 + i + n), f);
        }
    table.SetCoreMaxFrequency(0, 8510.0);
    table.SetCoreMinFrequency(1, 8510.0);
    return table;
}

// Puts a record field into a stream and renews the CRC, as a writer that
// does not keep to the layout would.
QByteArray Patched(QByteArray bytes, int offset, const void *value, int size)
{
    std::memcpy(bytes.data() + offset, value, size);
    const std::uint32_t crc = Crc32(0, bytes.constData(), std::uint32_t(bytes.size() - 4));
    qToLittleEndian<quint32>(crc, bytes.data() + bytes.size() - 4);
    return bytes;
}

constexpr int Core1 = VcoStreamHeaderSize;

} // namespace

TEST(VcoCal, DefaultCoresFollowTheNominalLines)
{
    TVCO_CAL table(0);
    const int counts[] = {261, 321, 261, 281, 251, 271, 281};
    for (int n = 0; n < VcoCoreCount; ++n)
        EXPECT_EQ(table.GetEntryCount(n), counts[n]) << "core " << n + 1;
    EXPECT_EQ(table.GetCoreMinFrequency(3), 10800.0);
    EXPECT_EQ(table.GetCoreMaxFrequency(3), 11900.0);

    double f = -1;
    ASSERT_TRUE(table.GetEntry(0, 0, f));
    EXPECT_EQ(f, 7350.0) << "150 MHz below the core";
    ASSERT_TRUE(table.GetEntry(0, 260, f));
    EXPECT_EQ(f, 8650.0);
    ASSERT_TRUE(table.GetEntry(0, 400, f));
    EXPECT_EQ(f, 8650.0) << "limited to the last grid frequency";
    f = -1;
    EXPECT_FALSE(table.GetEntry(7, 0, f));
    EXPECT_FALSE(table.GetEntry(-1, 0, f));
    EXPECT_EQ(f, -1);
    EXPECT_EQ(table.GetEntryCount(7), 0);

    // Core 1 at its ends: 144 and 299 at 7500, 0 and 240 at 8500; the line
    // runs on to 166.1 and 307.85 at 7350, and to -21.6 (stored as 0) at 8650.
    EXPECT_EQ(table.GetCapCode(1, 7500.0), 144);
    EXPECT_EQ(table.GetDacCode(1, 7500.0), 299);
    EXPECT_EQ(table.GetCapCode(1, 8500.0), 0);
    EXPECT_EQ(table.GetDacCode(1, 8500.0), 240);
    EXPECT_EQ(table.GetCapCode(1, 7350.0), 166);
    EXPECT_EQ(table.GetDacCode(1, 7350.0), 308);
    EXPECT_EQ(table.GetCapCode(1, 8650.0), 0);
    // Core 7 at its lower end, and its extension above 191 limited.
    EXPECT_EQ(table.GetCapCode(7, 13900.0), 175);
    EXPECT_EQ(table.GetDacCode(7, 15000.0), 244);
    EXPECT_EQ(table.GetCapCode(7, 13750.0), 191);
}

TEST(VcoCal, CoreSelection)
{
    TVCO_CAL table(0);
    struct TCase {
        int Forced;
        double F;
        int Core;
    };
    const TCase cases[] = {
        {0, 8500.0, 1},
        {0, 8500.5, 2},
        {0, 7000.0, 7},
        {0, 16000.0, 7},
        {3, 16000.0, 3},
        {3, 7600.0, 3},
        {0, 7500.0, 1},
        {0, 9800.0, 2},
        {0, 9800.001, 3},
        {0, 15000.0, 7},
        {0, 8500.0 * (1 + 5e-13), 1}, // equal within the relative tolerance
        {0, std::nan(""), 7},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(table.SelectCore(c.Forced, c.F), c.Core) << c.Forced << ", " << c.F;

    // Moved limits move the choice.
    table.SetCoreMaxFrequency(0, 8400.0);
    table.SetCoreMinFrequency(1, 8400.0);
    EXPECT_EQ(table.SelectCore(0, 8450.0), 2);
}

TEST(VcoCal, LookupsInterpolateFromTheNearestEntry)
{
    TVCO_CAL table(0);
    // Core 1's entries at 8000 and 8005 (indexes 130, 131).
    table.SetDacCode(0, 300, 8001.0); // nearest to 8000
    table.SetDacCode(0, 310, 8004.0); // nearest to 8005
    table.SetCapCode(0, 100, 8000.0);
    table.SetCapCode(0, 90, 8005.0);

    EXPECT_EQ(table.GetDacCode(0, 8000.0), 300) << "exactly on the grid";
    EXPECT_EQ(table.GetDacCode(0, 8005.0), 310);
    EXPECT_EQ(table.GetDacCode(0, 8002.0), 304);
    // 8003 rounds to the entry at 8005 and runs on the line to 8010 (269).
    EXPECT_EQ(table.GetDacCode(0, 8003.0), 326);
    // 7998 rounds to 8000 and extrapolates the line to 8005 below it.
    EXPECT_EQ(table.GetDacCode(0, 7998.0), 296);
    // Truncated toward zero: 100 - 10 x 0.3 = 97, 100 - 10 x 0.42 = 95.8.
    EXPECT_EQ(table.GetCapCode(0, 8001.5), 97);
    EXPECT_EQ(table.GetCapCode(0, 8002.1), 95);

    // Limited to 0..191 as numbers.
    table.SetCapCode(0, 0, 8010.0);
    table.SetCapCode(0, 255, 8015.0);
    EXPECT_EQ(table.GetCapCode(0, 8015.0), 191); // a stored 255
    EXPECT_EQ(table.GetCapCode(0, 8011.0), 51);  // 0 + 255 x 1/5
    EXPECT_EQ(table.GetCapCode(0, 8008.0), 0);   // 0 - 255 x 2/5, extrapolated below 8010
}

TEST(VcoCal, CalibratedFlagsAndCompleteness)
{
    TVCO_CAL table(0);
    EXPECT_FALSE(table.IsComplete());
    for (int n = 0; n < VcoCoreCount; ++n)
        for (double f = table.GetCoreMinFrequency(n); f <= table.GetCoreMaxFrequency(n); f += 5)
            table.SetCalibrated(n, true, f);
    EXPECT_TRUE(table.IsComplete()) << "the extensions do not count";
    EXPECT_FALSE(table.IsCalibratedAt(1, 7400.0)) << "core 1's extension";
    EXPECT_TRUE(table.IsCalibratedAt(0, 8500.0));
    EXPECT_FALSE(table.IsCalibratedAt(2, 8400.0)) << "below core 2's range";

    table.SetCalibrated(0, false, 8500.0);
    EXPECT_FALSE(table.IsComplete()) << "both range ends are included";
    EXPECT_FALSE(table.IsCalibratedAt(0, 8500.0));
    table.SetCoreMaxFrequency(0, 8495.0);
    EXPECT_TRUE(table.IsComplete()) << "8500 now lies outside core 1's range";

    // Setters far outside the grid store into the nearest end entry.
    table.SetCalibrated(6, true, 1e9);
    EXPECT_TRUE(table.IsCalibratedAt(7, 15150.0));
    table.SetCalibrated(6, true, -1e9);
    EXPECT_TRUE(table.IsCalibratedAt(7, 13750.0));
}

TEST(VcoCal, StreamLayout)
{
    const QByteArray bytes = Save(TVCO_CAL(0));
    ASSERT_EQ(bytes.size(), 9334);
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("AA0172240000"));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 9330),
              Crc32(0, bytes.constData(), 9330));

    // Core 1's record right behind the header, core 7's at 6 + 6 x 1332.
    const char *core1 = bytes.constData() + Core1;
    const auto f64 = [](const char *p) {
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    };
    EXPECT_EQ(f64(core1 + 0), 7350.0);
    EXPECT_EQ(f64(core1 + 8), 8650.0);
    EXPECT_EQ(f64(core1 + 16), 7500.0);
    EXPECT_EQ(f64(core1 + 24), 8500.0);
    EXPECT_EQ(qFromLittleEndian<qint32>(core1 + 32), 261);
    EXPECT_EQ(qFromLittleEndian<qint32>(core1 + 36), 1);
    EXPECT_EQ(quint8(core1[40]), 166);                                 // cap code at 7350
    EXPECT_EQ(qFromLittleEndian<quint16>(core1 + 362), 308);           // DAC code at 7350
    EXPECT_EQ(qFromLittleEndian<quint16>(core1 + 362 + 2 * 130), 270); // at 8000
    EXPECT_EQ(core1[40 + 261], 0) << "unused entries are zero";
    EXPECT_EQ(core1[1006], 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(core1 + 1328), 0u);
    const char *core7 = bytes.constData() + Core1 + 6 * VcoCoreRecordSize;
    EXPECT_EQ(f64(core7 + 16), 13900.0);
    EXPECT_EQ(qFromLittleEndian<qint32>(core7 + 36), 7);
}

TEST(VcoCal, StreamRoundTripKeepsTheSerial)
{
    const TVCO_CAL source = MakeCalibrated(1234);
    const QByteArray bytes = Save(source);
    TVCO_CAL copy(77);
    ASSERT_TRUE(Load(copy, bytes));
    EXPECT_EQ(copy.Serial, 77u);
    EXPECT_EQ(Save(copy), bytes);
    EXPECT_TRUE(copy.IsComplete());
    EXPECT_EQ(copy.GetCoreMaxFrequency(0), 8510.0);
    EXPECT_EQ(copy.SelectCore(0, 8505.0), 1);
    EXPECT_EQ(copy.GetDacCode(2, 8355.0), source.GetDacCode(2, 8355.0));
}

// Every damaged stream is refused as a whole: the table keeps what it had.
TEST(VcoCal, DamagedStreamsLeaveTheTableAlone)
{
    const QByteArray good = Save(MakeCalibrated(5));
    const qint32 count323 = 323, count1 = 1, core0 = 0, core8 = 8;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int core4 = Core1 + 3 * VcoCoreRecordSize;

    const auto flipped = [&good](int pos) {
        QByteArray bytes = good;
        bytes[pos] = char(bytes[pos] ^ 0x10);
        return bytes;
    };
    QByteArray shortened = good.left(9000);
    shortened = Patched(shortened, 0, good.constData(), 0); // a correct CRC over fewer records

    struct TCase {
        const char *Name;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"one changed byte", flipped(5000)},
        {"header byte changed", flipped(2)},
        {"CRC byte changed", flipped(9333)},
        {"ends inside a record", shortened},
        {"one byte short of the CRC", Patched(good.left(9333), 0, good.constData(), 0)},
        {"empty", QByteArray()},
        {"count above the arrays", Patched(good, core4 + 32, &count323, 4)},
        {"count below two", Patched(good, core4 + 32, &count1, 4)},
        {"core number 0", Patched(good, core4 + 36, &core0, 4)},
        {"core number 8", Patched(good, core4 + 36, &core8, 4)},
        {"start not a number", Patched(good, core4 + 0, &nan, 8)},
        {"core maximum infinite", Patched(good, core4 + 24, &inf, 8)},
    };
    for (const TCase &c : cases) {
        TVCO_CAL table(0);
        table.SetDacCode(0, 999, 8000.0);
        const QByteArray before = Save(table);
        EXPECT_FALSE(Load(table, c.Bytes)) << c.Name;
        EXPECT_EQ(Save(table), before) << c.Name;
    }

    // A stream written by another tool may carry a sound record with limits
    // and counts of its own.
    const qint32 count300 = 300;
    TVCO_CAL table(0);
    EXPECT_TRUE(Load(table, Patched(good, core4 + 32, &count300, 4)));
    EXPECT_EQ(table.GetEntryCount(3), 300);
}

TEST(VcoCal, EnsureKeepsTheTableOfTheSameSerial)
{
    std::unique_ptr<TVCO_CAL> table;
    EnsureVcoTable(table, 11);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Serial, 11u);

    table->SetCalibrated(0, true, 8000.0);
    TVCO_CAL *kept = table.get();
    EnsureVcoTable(table, 11);
    EXPECT_EQ(table.get(), kept);
    EXPECT_TRUE(table->IsCalibratedAt(0, 8000.0));

    EnsureVcoTable(table, 12);
    EXPECT_EQ(table->Serial, 12u);
    EXPECT_FALSE(table->IsCalibratedAt(0, 8000.0)) << "a fresh default table";
}
