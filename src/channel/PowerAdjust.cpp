/*
 * Keeps a table of power corrections in dB over frequency and looks them up by index or by
 * interpolation. CreateForRange makes a table of zero corrections on a channel's grid, and Capture
 * refills one with measured minus set power. WriteStream and ReadStream carry the table as a
 * versioned binary blob closed by a CRC, and the two must agree on its layout byte for byte. The
 * temperature is not part of that blob.
 */
#include "CalRanges.h"

#include "AnsiText.h"
#include "ChannelRules.h"
#include "Crc32.h"
#include "Range.h"

#include <QBuffer>
#include <QIODevice>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{

static_assert(std::endian::native == std::endian::little, "the blob is little-endian");

// The header is the 20-byte date and then three 32-bit fields at offsets 20, 24 and 28: the
// version, a zero and the entry count. A table with one entry therefore has its record at 32 and
// its CRC at 48, 52 bytes in all.
constexpr qsizetype HeaderSize = 32;
constexpr qsizetype DateSize = 20;
constexpr qsizetype RecordSize = 16;
constexpr std::int32_t BlobVersion = 1;

// One stored entry of the blob.
struct AdjItem_v1 {
    double Frequency;
    double Correction;
};
static_assert(sizeof(AdjItem_v1) == RecordSize);

// Copying the bytes lets a value be read from an address that is not aligned for its type.
template <class T> T Load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void Append(QByteArray &bytes, T v)
{
    bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
}

} // namespace

std::function<QDateTime()> TPowerAdjust::Clock = [] { return QDateTime::currentDateTime(); };

void TPowerAdjust::Stamp()
{
    // The separators are fixed characters, not the regional ones, so a
    // stored table reads the same on every machine.
    Date = Clock().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
}

TOwned<TPowerAdjust> TPowerAdjust::CreateForRange(const TRange &range)
{
    TOwned<TPowerAdjust> table(TFObject::Create<TPowerAdjust>(nullptr));
    for (int i = 0; i < range.PointCount(); ++i)
        TFObject::Create<TPowerAdjPoint>(table.get(), range.Point(i)->Frequency, 0.0);
    table->HasData = true;
    table->Temperature = 0;
    table->Stamp();
    return table;
}

// An index outside the table gives 0 dB, which is also what makes CorrectionAt return 0 for an
// empty table.
double TPowerAdjust::Correction(int i) const
{
    return i >= 0 && i < Count() ? Point(i)->Correction : 0.0;
}

void TPowerAdjust::SetCorrection(int i, double db)
{
    if (i >= 0 && i < Count())
        Point(i)->Correction = db;
}

double TPowerAdjust::Frequency(int i) const
{
    return i >= 0 && i < Count() ? Point(i)->Frequency : 0.0;
}

void TPowerAdjust::Capture(const TRange &range, double temperature)
{
    TFContainer::Clear();
    HasData = true;
    Temperature = temperature;
    Stamp();
    for (int i = 0; i < range.PointCount(); ++i) {
        const TFPoint *p = range.Point(i);
        // The sign matters to users of the table: a point set to 0 dBm and measured at -0.5 stores
        // -0.5, and TRange::PointOutputPower subtracts it, asking for 0.5.
        TFObject::Create<TPowerAdjPoint>(this, p->Frequency,
                                         range.PointMeasuredPower(i) - p->Power);
    }
}

// Gives the lower index of the interval around f by bisection and needs frequencies in ascending
// order. Values outside the table get the first or last interval, and fewer than two points give
// 0.
int TPowerAdjust::FindInterval(double f) const
{
    const int n = Count();
    if (n < 2)
        return 0;
    if (Frequency(0) > f)
        return 0;
    if (f > Frequency(n - 1))
        return n - 2;
    int a = 0;
    int b = n - 1;
    while (b - a >= 2) {
        const int m = (a + b) / 2;
        if (f > Frequency(m))
            a = m;
        else
            b = m;
    }
    // Bisection leaves f on a grid point in the interval below it, and the steps here move it up.
    // With 100, 200, 300, 400 and f = 200 the search ends at a = 0, and the last loop moves on to
    // 1. The limit n - 2 keeps i + 1 a valid index, so f = 400 stays at 2.
    int i = a;
    if (!(f > Frequency(i))) {
        while (f < Frequency(i) && i > 0)
            --i;
        return i;
    }
    while (i < n - 2 && f >= Frequency(i + 1))
        ++i;
    return i;
}

// Outside the covered range the end value is held, not extrapolated. Inside, 1 dB at 100 and 3 dB
// at 200 give t = 0.5 and 2 dB at 150. Two equal neighbouring frequencies would divide by zero, so
// t is 0 and the lower point counts.
double TPowerAdjust::CorrectionAt(double f) const
{
    const int n = Count();
    if (n < 2 || Frequency(0) > f)
        return Correction(0);
    if (f > Frequency(n - 1))
        return Correction(n - 1);
    const int i = FindInterval(f);
    const double fa = Frequency(i);
    const double fb = Frequency(i + 1);
    const double t = SameValue(fa, fb) ? 0 : (f - fa) / (fb - fa);
    return Correction(i) + (Correction(i + 1) - Correction(i)) * t;
}

void TPowerAdjust::Clear()
{
    TFContainer::Clear();
    HasData = false;
    Temperature = 0;
}

void TPowerAdjust::WriteStream(QIODevice &stream)
{
    const std::int32_t n = Count();
    QByteArray blob = ToAnsiText(Date).left(DateSize);
    blob.append(DateSize - blob.size(), '\0');
    Append<std::int32_t>(blob, BlobVersion);
    Append<std::int32_t>(blob, 0);
    Append<std::int32_t>(blob, n);

    std::vector<AdjItem_v1> items;
    items.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        items.push_back({Frequency(i), Correction(i)});
    blob.append(reinterpret_cast<const char *>(items.data()),
                static_cast<qsizetype>(items.size()) * RecordSize);

    // The CRC covers header and records, so it has to be computed before it is appended itself.
    const std::uint32_t crc = Crc32(0, blob.constData(), static_cast<std::uint32_t>(blob.size()));
    Append<std::uint32_t>(blob, crc);
    stream.seek(0);
    stream.write(blob);
}

bool TPowerAdjust::ReadStream(QIODevice &stream)
{
    // Everything is checked before the table is touched: a blob that is cut
    // short, counts no entries, has another version, fails its CRC or
    // carries values that are no numbers leaves the table as it was.
    if (!stream.seek(0))
        return false;
    const QByteArray blob = stream.readAll();
    if (blob.size() < HeaderSize)
        return false;
    const char *data = blob.constData();
    const auto version = Load<std::int32_t>(data + DateSize);
    const auto n = Load<std::int32_t>(data + DateSize + 8);
    if (n <= 0 || version != BlobVersion)
        return false;
    // The size is computed in 64 bits because a large count times 16 overflows 32 bits. Comparing
    // it with the blob before the vector is allocated keeps a false count from asking for memory
    // the data cannot fill.
    const std::int64_t guarded = HeaderSize + std::int64_t{RecordSize} * n;
    if (blob.size() < guarded + 4)
        return false;
    const auto stored = Load<std::uint32_t>(data + guarded);
    if (Crc32(0, data, static_cast<std::uint32_t>(guarded)) != stored)
        return false;

    std::vector<AdjItem_v1> items(static_cast<std::size_t>(n));
    std::memcpy(items.data(), data + HeaderSize, items.size() * sizeof(AdjItem_v1));
    for (const AdjItem_v1 &item : items)
        if (!std::isfinite(item.Frequency) || !std::isfinite(item.Correction))
            return false;

    const QByteArray dateField(data, DateSize);
    // A date that fills its 20 bytes has no terminating zero, and then the whole field is taken.
    const qsizetype end = dateField.indexOf('\0');
    const QString date = FromAnsiText(end < 0 ? dateField : dateField.left(end));

    TFContainer::Clear();
    for (const AdjItem_v1 &item : items)
        TFObject::Create<TPowerAdjPoint>(this, item.Frequency, item.Correction);
    if (date.isEmpty())
        Stamp();
    else
        Date = date;
    HasData = true;
    return true;
}

bool TPowerAdjust::IsWholeBlob(const QByteArray &blob)
{
    // The blob counts its entries and ends with their CRC: a blob cut
    // anywhere inside is refused by the reader itself.
    QByteArray copy = blob;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TPowerAdjust scratch(nullptr);
    return scratch.ReadStream(buffer);
}
