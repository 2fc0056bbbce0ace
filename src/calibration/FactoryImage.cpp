/*
 * Turns a factory calibration into EEPROM bytes and back without touching the device itself. The
 * model index selects a constant layout, and its addresses, stream count, limits and minimum sizes
 * drive the other image functions. For writing, the size has to be checked against the layout
 * before the image is built, because the builder narrows offsets to 32 bits unchecked. For
 * reading, parsing and judging the directory are separate steps, so parsed values mean nothing
 * until they have been accepted. The IF factors travel in a block of their own with its own
 * checksum.
 */
#include "FactoryImage.h"

#include "Crc32.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace
{

using S = TImageStream;

// Layouts A, E and F sit above the first 4 KB and address their streams
// by EEPROM address; B, C and D start at 0. Images that reach the identity
// block would overwrite it (and be overwritten by it), so every layout
// stops below it; layout A keeps its older, lower limit for the last
// stream.
constexpr TFactoryImageLayout LayoutA{'A',
                                      4096,
                                      44,
                                      2,
                                      {S::Calibr, S::CalibrLow, S::Calibr},
                                      0x40000,
                                      0x40000,
                                      false,
                                      {82, 82, 0},
                                      10,
                                      TImageTrailer::None};
// The values are positional, in the field order of TFactoryImageLayout. Three streams need 28 + 3
// * 8 = 52 directory bytes, so stream 1 starts at 0 + 9 + 52 = 61.
constexpr TFactoryImageLayout LayoutB{'B',
                                      0,
                                      52,
                                      3,
                                      {S::Calibr, S::CalibrLow, S::PowerTable},
                                      FactoryImageTopAddress,
                                      FactoryImageTopAddress,
                                      true,
                                      {82, 82, 36},
                                      10,
                                      TImageTrailer::None};
// With two streams the directory takes 28 + 2 * 8 = 44 bytes and stream 1 starts at 53. The third
// entry of Streams only fills the array, as the loops here stop at StreamCount.
constexpr TFactoryImageLayout LayoutC{'C',
                                      0,
                                      44,
                                      2,
                                      {S::Calibr, S::PowerTable, S::Calibr},
                                      FactoryImageTopAddress,
                                      FactoryImageTopAddress,
                                      true,
                                      {82, 36, 0},
                                      10,
                                      TImageTrailer::None};
constexpr TFactoryImageLayout LayoutD{'D',
                                      0,
                                      44,
                                      2,
                                      {S::Calibr, S::CalibrLow, S::Calibr},
                                      FactoryImageTopAddress,
                                      FactoryImageTopAddress,
                                      true,
                                      {82, 82, 0},
                                      20,
                                      TImageTrailer::None};
// Stream 1 lies at 4096 + 9 + 52 = 4157. The third minimum size is 0, so an empty third stream is
// accepted on reading.
constexpr TFactoryImageLayout LayoutE{'E',
                                      4096,
                                      52,
                                      3,
                                      {S::Calibr, S::CalibrLow, S::T55Items},
                                      FactoryImageTopAddress,
                                      FactoryImageTopAddress,
                                      true,
                                      {82, 82, 0},
                                      20,
                                      TImageTrailer::Lx55Vco};
constexpr TFactoryImageLayout LayoutF{'F',
                                      4096,
                                      44,
                                      2,
                                      {S::Calibr, S::T80Items, S::Calibr},
                                      FactoryImageTopAddress,
                                      FactoryImageTopAddress,
                                      true,
                                      {82, 0, 0},
                                      50,
                                      TImageTrailer::T80Vco};

// Models 8 and 9 (B) and 7 (C) also keep the IF factors behind the image.
constexpr TFactoryImageLayout WithIfRecord(TFactoryImageLayout layout)
{
    // The layout arrives by value, so the constant it was copied from keeps its own trailer.
    layout.Trailer = TImageTrailer::IfRecord;
    return layout;
}
constexpr TFactoryImageLayout LayoutBIf = WithIfRecord(LayoutB);
constexpr TFactoryImageLayout LayoutCIf = WithIfRecord(LayoutC);

// The fields behind the one-byte magic sit at odd addresses; qToLittleEndian has no alignment
// demands on its destination, which a plain integer store would have.
void PutI32(char *p, std::int32_t v)
{
    qToLittleEndian<std::int32_t>(v, p);
}

} // namespace

// The result points at a constant of static storage, so it stays valid and must not be freed.
// Models 8 and 9 differ from 4, and 7 from 6, only in the trailer.
const TFactoryImageLayout *FactoryImageLayoutOf(int model)
{
    switch (model) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 10:
        return &LayoutA;
    case 4:
        return &LayoutB;
    case 8:
    case 9:
        return &LayoutBIf;
    case 5:
        return &LayoutD;
    case 6:
        return &LayoutC;
    case 7:
        return &LayoutCIf;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return &LayoutE;
    case 16:
    case 17:
        return &LayoutF;
    default:
        return nullptr;
    }
}

bool FactoryImageFits(const TFactoryImageLayout &layout, std::int64_t imageSize)
{
    // An image ending exactly at the limit still fits, since the limit is the first address it may
    // not use. Layout A thus takes at most 0x40000 - 4096 = 258048 bytes.
    return imageSize >= 0 && layout.Start + imageSize <= layout.WriterLimit;
}

QByteArray BuildFactoryImage(const TFactoryImageLayout &layout, std::int32_t boardVersion,
                             std::uint32_t serial, double temperature, const QByteArray &date,
                             const std::array<QByteArray, 3> &streams)
{
    QByteArray image(qsizetype(FactoryImageHeaderSize + layout.DirectorySize), '\0');
    char *p = image.data();
    p[0] = char(FactoryImageMagic);
    PutI32(p + 1, boardVersion);
    qToLittleEndian<std::uint32_t>(serial, p + 5);
    char *dir = p + FactoryImageHeaderSize;
    qToLittleEndian<double>(temperature, dir);
    // A date of 20 bytes or more fills the field without a terminating zero, which the parser has
    // to allow for.
    std::memcpy(dir + 8, date.constData(),
                std::size_t(std::min<qsizetype>(date.size(), FactoryImageDateSize)));
    // The caller has checked the size against the layout's limit, which
    // keeps every offset far inside 32 bits.
    std::int64_t offset = layout.Stream1Offset();
    // Offsets are EEPROM addresses, not positions in this array. In layout B, streams of 100, 90
    // and 40 bytes get the offsets 61, 161 and 251.
    for (int k = 0; k < layout.StreamCount; ++k) {
        PutI32(dir + 28 + 8 * k, std::int32_t(offset));
        PutI32(dir + 32 + 8 * k, std::int32_t(streams[std::size_t(k)].size()));
        offset += streams[std::size_t(k)].size();
    }
    // The streams must follow in directory order with no gap, or the offsets just written would
    // point at the wrong bytes.
    for (int k = 0; k < layout.StreamCount; ++k)
        image.append(streams[std::size_t(k)]);
    char crc[4];
    // Computed once the last stream is in place, so that header, directory and streams are all
    // covered. The four bytes it adds appear in no directory entry.
    qToLittleEndian<std::uint32_t>(Crc32(0, image.constData(), std::uint32_t(image.size())), crc);
    image.append(crc, 4);
    return image;
}

bool ParseFactoryImageDirectory(const TFactoryImageLayout &layout, const QByteArray &block,
                                TFactoryImageDirectory &out)
{
    // Only the length is checked here; the contents are left to IsFactoryImageDirectoryValid.
    if (block.size() < FactoryImageHeaderSize + layout.DirectorySize)
        return false;
    const char *p = block.constData();
    out.Magic = std::uint8_t(p[0]);
    out.BoardVersion = qFromLittleEndian<std::int32_t>(p + 1);
    out.Serial = qFromLittleEndian<std::uint32_t>(p + 5);
    const char *dir = p + FactoryImageHeaderSize;
    out.Temperature = qFromLittleEndian<double>(dir);
    const QByteArray date(dir + 8, qsizetype(FactoryImageDateSize));
    const qsizetype end = date.indexOf('\0');
    out.Date = end < 0 ? date : date.left(end);
    // All three entries are cleared so that a reused result keeps no third stream from an earlier
    // layout.
    for (int k = 0; k < 3; ++k) {
        out.Offset[std::size_t(k)] = 0;
        out.Size[std::size_t(k)] = 0;
    }
    for (int k = 0; k < layout.StreamCount; ++k) {
        // Read as unsigned, a word of 0xFFFFFFFF becomes 4294967295 rather than -1, so the end
        // limit rejects it instead of a negative size shrinking the sum.
        out.Offset[std::size_t(k)] = qFromLittleEndian<std::uint32_t>(dir + 28 + 8 * k);
        out.Size[std::size_t(k)] = qFromLittleEndian<std::uint32_t>(dir + 32 + 8 * k);
    }
    return true;
}

bool IsFactoryImageDirectoryValid(const TFactoryImageLayout &layout,
                                  const TFactoryImageDirectory &directory)
{
    if (directory.Offset[0] != layout.Stream1Offset() || directory.Magic != FactoryImageMagic)
        return false;
    for (int k = 0; k < layout.StreamCount; ++k) {
        const std::size_t i = std::size_t(k);
        if (directory.Size[i] < layout.MinStreamSize[i])
            return false;
        // Equality rules out gaps as well as overlaps, so the end of the last stream is the end of
        // them all.
        if (k > 0 && directory.Offset[i] != directory.Offset[i - 1] + directory.Size[i - 1])
            return false;
    }
    // The directory ends with the last stream, so the checksum's 4 bytes are added where the limit
    // counts them. In layout F the last stream may therefore end at 0xF7FBC at most, while in
    // layout A it may reach 0x40000 itself.
    const std::int64_t end =
        directory.LastStreamEnd(layout) + (layout.ReaderLimitIsImageEnd ? 4 : 0);
    return end <= layout.ReaderLimit;
}

// Factor 2 is stored before factor 1, and DecodeIfCalRecord relies on that order. Marker, version
// and four doubles make 1 + 4 + 32 = 37 bytes, which the checksum covers; its own 4 bytes complete
// the 41.
QByteArray EncodeIfCalRecord(std::complex<double> factor2, std::complex<double> factor1)
{
    QByteArray record(qsizetype(IfCalRecordSize), '\0');
    char *p = record.data();
    p[0] = char(FactoryImageMagic);
    PutI32(p + 1, 1);
    qToLittleEndian<double>(factor2.real(), p + 5);
    qToLittleEndian<double>(factor2.imag(), p + 13);
    qToLittleEndian<double>(factor1.real(), p + 21);
    qToLittleEndian<double>(factor1.imag(), p + 29);
    qToLittleEndian<std::uint32_t>(Crc32(0, p, 37), p + 37);
    return record;
}

bool DecodeIfCalRecord(const QByteArray &record, std::complex<double> &factor2,
                       std::complex<double> &factor1)
{
    // A longer block passes, and only its first 41 bytes are looked at.
    if (record.size() < IfCalRecordSize)
        return false;
    const char *p = record.constData();
    if (std::uint8_t(p[0]) != FactoryImageMagic || qFromLittleEndian<std::int32_t>(p + 1) != 1 ||
        Crc32(0, p, 37) != qFromLittleEndian<std::uint32_t>(p + 37))
        return false;
    factor2 = {qFromLittleEndian<double>(p + 5), qFromLittleEndian<double>(p + 13)};
    factor1 = {qFromLittleEndian<double>(p + 21), qFromLittleEndian<double>(p + 29)};
    return true;
}

// A part that is not a number fails the comparison, so such a factor does not count as zero.
bool IsZeroIfFactor(std::complex<double> factor)
{
    return std::fabs(factor.real()) <= 1e-12 && std::fabs(factor.imag()) <= 1e-12;
}
