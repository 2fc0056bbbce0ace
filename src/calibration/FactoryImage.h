// The instrument's factory calibration image: where it lies in the EEPROM of
// each model, how its header and directory are laid out, and the records
// that follow it. The calibrator writes and reads the image
// (CalibratorFactoryImage.cpp); this unit only knows bytes.
//
// An image is a 9-byte header (0x55, board version, serial number), a
// directory (temperature, 20-byte date text, offset and size of each
// stream), the streams back to back, and the CRC-32 of all of it. The
// device identity block sits at 0xF7FC0; nothing of the image or its
// trailing blocks may reach into it, in any layout.

#pragma once

#include <QByteArray>
#include <array>
#include <complex>
#include <cstdint>

constexpr std::int64_t FactoryImageHeaderSize = 9;
constexpr std::uint8_t FactoryImageMagic = 0x55;
constexpr std::int64_t FactoryImageDateSize = 20;
// The EEPROM is written and read in pages of this size.
constexpr std::int64_t FactoryImagePageSize = 4096;
// The device identity block starts here; every image and block ends at or
// below it.
constexpr std::int64_t FactoryImageTopAddress = 0xF7FC0;

// The IF calibration record: magic, version 1, factor 2, factor 1, CRC-32.
constexpr std::int64_t IfCalRecordSize = 41;
// The LO VCO windows block: 0xBB, 1, the length 116, the stored windows.
constexpr std::uint8_t VcoBlockMarker = 0xAA;
constexpr std::uint8_t VcoWindowsBlockMarker = 0xBB;
constexpr std::int64_t VcoBlockHeaderSize = 6;

// What a stream of the image holds.
enum class TImageStream { Calibr, CalibrLow, PowerTable, T55Items, T80Items };

// The trailing blocks a layout writes after its image.
enum class TImageTrailer { None, IfRecord, Lx55Vco, T80Vco };

struct TFactoryImageLayout {
    char Name;
    std::int64_t Start;         // EEPROM address of the header
    std::int64_t DirectorySize; // 44 or 52
    int StreamCount;            // 2 or 3
    std::array<TImageStream, 3> Streams;
    // Where the image (checksum included) may end at most.
    std::int64_t WriterLimit;
    // Where the last stream may end at most, or, when ReaderLimitIsImageEnd,
    // the image with its checksum.
    std::int64_t ReaderLimit;
    bool ReaderLimitIsImageEnd;
    std::array<std::int64_t, 3> MinStreamSize;
    int PageWaitMs;
    TImageTrailer Trailer;

    std::int64_t Stream1Offset() const { return Start + FactoryImageHeaderSize + DirectorySize; }
};

// The layout of a model index; null outside 0..17. Layout B and C write the
// IF record only on model indexes 8, 9 and 7.
const TFactoryImageLayout *FactoryImageLayoutOf(int model);

// Whether an image of this many bytes (checksum included) may be written.
bool FactoryImageFits(const TFactoryImageLayout &layout, std::int64_t imageSize);

// Header, directory, streams and checksum. The date text is cut to 20
// bytes and zero-padded.
QByteArray BuildFactoryImage(const TFactoryImageLayout &layout, std::int32_t boardVersion,
                             std::uint32_t serial, double temperature, const QByteArray &date,
                             const std::array<QByteArray, 3> &streams);

// The header and directory as read from the EEPROM.
struct TFactoryImageDirectory {
    std::uint8_t Magic = 0;
    std::int32_t BoardVersion = 0;
    std::uint32_t Serial = 0;
    double Temperature = 0;
    QByteArray Date; // up to the first zero byte
    // Offsets and sizes as unsigned 32-bit values, held wide so that no sum
    // of them can overflow.
    std::array<std::int64_t, 3> Offset{};
    std::array<std::int64_t, 3> Size{};

    std::int64_t LastStreamEnd(const TFactoryImageLayout &layout) const
    {
        return Offset[layout.StreamCount - 1] + Size[layout.StreamCount - 1];
    }
};

// Parses header and directory (9 + DirectorySize bytes); false when the
// block is short.
bool ParseFactoryImageDirectory(const TFactoryImageLayout &layout, const QByteArray &block,
                                TFactoryImageDirectory &out);
// The reader's acceptance: stream 1 at the layout's address, the magic,
// every stream starting where the one before ends, each at least its
// minimum size, and the end within the reader limit.
bool IsFactoryImageDirectoryValid(const TFactoryImageLayout &layout,
                                  const TFactoryImageDirectory &directory);

QByteArray EncodeIfCalRecord(std::complex<double> factor2, std::complex<double> factor1);
// True for a record with the magic, version 1 and a matching CRC; the
// factors are set only then.
bool DecodeIfCalRecord(const QByteArray &record, std::complex<double> &factor2,
                       std::complex<double> &factor1);

// Both parts within 1e-12 of zero.
bool IsZeroIfFactor(std::complex<double> factor);
