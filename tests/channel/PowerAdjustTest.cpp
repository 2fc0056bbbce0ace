/*
 * Exercises the power correction table: interpolation over frequency, access by index, capture
 * from a measured channel, and the binary blob it is stored in. Table builds a small table by
 * hand, Blob and Read carry it through an in-memory buffer, and Put and Resealed change single
 * fields of the bytes in between. Blob offsets are written as plain numbers, so a change of layout
 * has to be followed in the layout, date and rejection tests alike. The clock is a static member
 * shared by all tables, so tests that check a generated date hold a TFixedClock for their whole
 * body.
 */
#include "CalRanges.h"
#include "ChannelFixture.h"
#include "Crc32.h"
#include "Range.h"

#include <QBuffer>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{

// Pins "now" for the tables dated while a test runs.
struct TFixedClock {
    TFixedClock()
    {
        Saved = TPowerAdjust::Clock;
        TPowerAdjust::Clock = [] { return QDateTime(QDate(2024, 2, 1), QTime(3, 4)); };
    }
    // Puts the former clock back even when an ASSERT leaves the test early, so the fixed date does
    // not reach later tests.
    ~TFixedClock() { TPowerAdjust::Clock = Saved; }
    std::function<QDateTime()> Saved;
};

// The points are created with the table as their owner and so become its entries, in the order
// given. The table itself has no owner and is freed through the returned handle.
TOwned<TPowerAdjust> Table(const std::vector<std::pair<double, double>> &entries)
{
    TOwned<TPowerAdjust> t(TFObject::Create<TPowerAdjust>(nullptr));
    for (const auto &[f, c] : entries)
        TFObject::Create<TPowerAdjPoint>(t.get(), f, c);
    // A channel given a table with HasData false drops its own copy, as the capture test shows, so
    // a hand-built table needs the flag.
    t->HasData = true;
    return t;
}

QByteArray Blob(TPowerAdjust &table)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    table.WriteStream(buffer);
    return bytes;
}

// Takes the bytes by value because QBuffer needs a modifiable array to point at, while callers
// pass constant blobs and temporaries.
bool Read(TPowerAdjust &table, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return table.ReadStream(buffer);
}

// The type of v decides how many bytes are overwritten, so callers name or cast it to match the
// field. The offset plus that size must stay inside the array. Copying bytes also works where the
// offset is not aligned for T.
template <class T> void Put(QByteArray &b, int offset, T v)
{
    std::memcpy(b.data() + offset, &v, sizeof v);
}

// A blob with its CRC made right again after an edit.
QByteArray Resealed(QByteArray b)
{
    // The CRC is the last four bytes and covers everything before them.
    const int body = b.size() - 4;
    Put<std::uint32_t>(b, body, Crc32(0, b.constData(), static_cast<std::uint32_t>(body)));
    return b;
}

} // namespace

TEST(PowerAdjustInterpolation, HeldOutsideLinearInside)
{
    const auto t = Table({{100, 1}, {200, 3}, {400, -1}});
    struct Case {
        double f, correction;
        int interval;
    };
    // 150 lies halfway between 100 and 200, so its correction is 1 + (3 - 1) / 2 = 2; 300 gives 3
    // - 4 / 2 = 1. An inner entry such as 200 belongs to the interval it begins, but the last
    // entry stays in the interval before it, because three entries make only two intervals.
    for (const Case c : {Case{50, 1, 0}, Case{100, 1, 0}, Case{150, 2, 0}, Case{200, 3, 1},
                         Case{300, 1, 1}, Case{400, -1, 1}, Case{900, -1, 1}}) {
        EXPECT_DOUBLE_EQ(t->CorrectionAt(c.f), c.correction) << c.f;
        EXPECT_EQ(t->FindInterval(c.f), c.interval) << c.f;
    }
    EXPECT_EQ(Table({{100, 2.5}})->CorrectionAt(10), 2.5);
    EXPECT_EQ(Table({{100, 2.5}})->CorrectionAt(1000), 2.5);
    EXPECT_EQ(Table({{100, 2.5}})->FindInterval(1000), 0);
    EXPECT_EQ(Table({})->CorrectionAt(100), 0);
    // Two entries at one frequency: no division by zero.
    EXPECT_EQ(Table({{100, 1}, {100, 5}, {200, 5}})->CorrectionAt(100), 1);
}

TEST(PowerAdjustAccessors, BeyondTheTable)
{
    auto t = Table({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    // Indexes 0 to 4 exist. Outside them a read gives 0 and a write is dropped without adding an
    // entry.
    EXPECT_EQ(t->Correction(5), 0);
    EXPECT_EQ(t->Correction(-1), 0);
    EXPECT_EQ(t->Frequency(5), 0);
    t->SetCorrection(5, 9);
    t->SetCorrection(-1, 9);
    t->SetCorrection(4, 9);
    EXPECT_EQ(t->Correction(4), 9);
    EXPECT_EQ(t->Count(), 5);
    t->Temperature = 30;
    t->Clear();
    EXPECT_EQ(t->Count(), 0);
    EXPECT_FALSE(t->HasData);
    EXPECT_EQ(t->Temperature, 0);
}

TEST(PowerAdjustCapture, MeasuredMinusSetPower)
{
    const TFixedClock clock;
    TConnectedModel model(0);
    TRange *r = TFObject::Create<TRange>(model.Scanner);
    r->Clear();
    for (int i = 0; i < 2; ++i)
        r->AppendPoint(100.0 * (i + 1), -5.0, r->CommonIFBW, TPointSetup::Zeroed(),
                       100.0 * (i + 1));
    r->SetPointMeasuredPower(0, -6.5);
    r->SetPointMeasuredPower(1, -4);
    // The entry at 1 must vanish: Capture replaces the table instead of adding to it, so the count
    // becomes 2, not 3.
    auto t = Table({{1, 1}});
    t->Capture(*r, 31.5);
    ASSERT_EQ(t->Count(), 2);
    EXPECT_EQ(t->Frequency(1), 200);
    // Both points were set to -5, so the corrections are -6.5 - (-5) = -1.5 and -4 - (-5) = 1.
    EXPECT_EQ(t->Correction(0), -1.5);
    EXPECT_EQ(t->Correction(1), 1);
    EXPECT_EQ(t->Temperature, 31.5);
    EXPECT_EQ(t->Date, QStringLiteral("01/02/2024 03:04"));
    EXPECT_TRUE(t->HasData);

    const auto fresh = TPowerAdjust::CreateForRange(*r);
    ASSERT_EQ(fresh->Count(), 2);
    EXPECT_EQ(fresh->Frequency(0), 100);
    EXPECT_EQ(fresh->Correction(0), 0);
    EXPECT_TRUE(fresh->HasData);
    EXPECT_EQ(fresh->Date, QStringLiteral("01/02/2024 03:04"));

    // The channel's copy on its own points.
    r->InterpolatePowerAdjust(Table({{100, 2}, {300, 4}}).get());
    // The second point, at 200, lies halfway between 100 and 300 and gets (2 + 4) / 2 = 3, which
    // lowers its output power from -5 to -8.
    ASSERT_TRUE(r->PowerAdjustTable);
    EXPECT_EQ(r->PowerAdjustTable->Correction(1), 3);
    EXPECT_EQ(r->PointOutputPower(1), -8);
    auto empty = Table({{100, 2}});
    empty->HasData = false;
    r->InterpolatePowerAdjust(empty.get());
    EXPECT_FALSE(r->PowerAdjustTable);
    EXPECT_EQ(r->PointOutputPower(1), -5);
}

TEST(PowerAdjustBlob, LayoutAndRoundTrip)
{
    auto t = Table({{100, 0.5}, {200.25, -1.75}, {6000, 3}});
    t->Date = QStringLiteral("01/02/2024 03:04");
    const QByteArray blob = Blob(*t);
    // A 32-byte header, three records of 16 bytes and a 4-byte CRC: 32 + 48 + 4 = 84.
    ASSERT_EQ(blob.size(), 84);
    EXPECT_EQ(blob.left(16), QByteArray("01/02/2024 03:04"));
    EXPECT_EQ(blob.mid(16, 4), QByteArray(4, '\0'));
    std::int32_t version, reserved, n;
    double f1;
    std::uint32_t crc;
    auto read = [&blob](qsizetype offset, void *to, qsizetype size) {
        std::memcpy(to, QByteArrayView(blob).sliced(offset, size).data(), size_t(size));
    };
    read(20, &version, 4);
    read(24, &reserved, 4);
    read(28, &n, 4);
    // Records start at 32 with the frequency first, so the second frequency is at 32 + 16 = 48.
    read(48, &f1, 8);
    read(80, &crc, 4);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(f1, 200.25);
    EXPECT_EQ(crc, Crc32(0, blob.constData(), 80));

    auto back = TOwned<TPowerAdjust>(TFObject::Create<TPowerAdjust>(nullptr));
    back->Temperature = 12;
    ASSERT_TRUE(Read(*back, blob));
    ASSERT_EQ(back->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->Frequency(i), t->Frequency(i));
        EXPECT_EQ(back->Correction(i), t->Correction(i));
    }
    EXPECT_EQ(back->Date, t->Date);
    EXPECT_TRUE(back->HasData);
    EXPECT_EQ(back->Temperature, 12) << "not stored, left alone";
}

TEST(PowerAdjustBlob, DateField)
{
    const TFixedClock clock;
    auto t = Table({{100, 1}});
    t->Date = QStringLiteral("0123456789abcdefghijKLMN");
    QByteArray blob = Blob(*t);
    EXPECT_EQ(blob.size(), 52);
    auto back = TOwned<TPowerAdjust>(TFObject::Create<TPowerAdjust>(nullptr));
    ASSERT_TRUE(Read(*back, blob));
    EXPECT_EQ(back->Date, QStringLiteral("0123456789abcdefghij")) << "cut to 20, no terminator";

    // The CRC covers the date too, so without resealing the blob would be refused before its date
    // is looked at.
    std::memset(blob.data(), 0, 20);
    ASSERT_TRUE(Read(*back, Resealed(blob)));
    EXPECT_EQ(back->Date, QStringLiteral("01/02/2024 03:04")) << "an empty date is now";
}

TEST(PowerAdjustBlob, RejectedBlobsLeaveTheTable)
{
    auto source = Table({{100, 0.5}, {200, -1.5}});
    source->Date = QStringLiteral("01/02/2024 03:04");
    const QByteArray good = Blob(*source);
    // A flipped bit leaves the old CRC in place and so tests the CRC check; an edited field is
    // resealed, so that only the check of the field itself can refuse it.
    auto flipped = [&](int offset) {
        QByteArray b = good;
        b[offset] = static_cast<char>(b[offset] ^ 0x04);
        return b;
    };
    auto edited = [&](int offset, auto value) {
        QByteArray b = good;
        Put(b, offset, value);
        return Resealed(b);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QByteArray longCount = good;
    // Three records would need 84 bytes, but this blob of two has 68.
    Put<std::int32_t>(longCount, 28, 3); // claims a record the blob lacks

    struct Case {
        const char *what;
        QByteArray blob;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"31 bytes", good.left(31)},
        {"header only", good.left(32)},
        {"count 0", edited(28, std::int32_t{0})},
        {"negative count", edited(28, std::int32_t{-1})},
        {"version 2", edited(20, std::int32_t{2})},
        {"bit in the date", flipped(3)},
        {"bit in a record", flipped(40)},
        {"bit in the CRC", flipped(good.size() - 2)},
        {"CRC cut short", good.left(good.size() - 1)},
        {"count beyond the blob", longCount},
        {"huge count", edited(28, std::int32_t{0x7fffffff})},
        {"frequency not a number", edited(32, nan)},
        {"correction not a number", edited(56, nan)},
    };
    for (const Case &c : cases) {
        // The table starts with values the source does not have, so a blob that is refused only
        // after part of it was stored would show.
        auto t = Table({{1, 7}});
        t->Date = QStringLiteral("kept");
        EXPECT_FALSE(Read(*t, c.blob)) << c.what;
        ASSERT_EQ(t->Count(), 1) << c.what;
        EXPECT_EQ(t->Correction(0), 7) << c.what;
        EXPECT_EQ(t->Date, QStringLiteral("kept")) << c.what;
        EXPECT_TRUE(t->HasData) << c.what;
    }
    auto t = Table({});
    EXPECT_TRUE(Read(*t, good + QByteArray(8, 'x'))) << "bytes after the CRC are not read";
    EXPECT_EQ(t->Count(), 2);
}
