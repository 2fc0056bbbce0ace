/*
 * Checks a running CRC-32 against zlib and a known check value, then reads guarded blocks back
 * from a buffer. AppendGuarded sets the layout the reading tests rely on: the block itself, then
 * its CRC in four bytes. The random data comes from fixed seeds, so a failing case fails the same
 * way on the next run.
 */
#include "Crc32.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

// Keeps the low 8 bits of each 32-bit draw. The standard fixes the output of mt19937 for a seed,
// so the bytes are the same on every platform.
std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto &b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

unsigned long ZlibCrc(const unsigned char *p, std::size_t n)
{
    // With Z_NULL zlib returns its starting value 0, so an empty block gives 0 whatever p holds.
    return crc32(0L, n ? p : Z_NULL, static_cast<uInt>(n));
}

void AppendGuarded(QByteArray &stream, const std::vector<unsigned char> &block)
{
    stream.append(reinterpret_cast<const char *>(block.data()), qsizetype(block.size()));
    const std::uint32_t c = Crc32(0, block.data(), std::uint32_t(block.size()));
    // Low byte first: 0xCBF43926 is stored as 26 39 F4 CB. The shifts make the order independent
    // of the machine's own byte order.
    for (int k = 0; k < 4; ++k)
        stream.append(static_cast<char>((c >> (8 * k)) & 0xFF));
}

} // namespace

TEST(Crc32, NullAndEmptyGiveZero)
{
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
    EXPECT_EQ(Crc32(0, nullptr, 100), 0u);
    // A null pointer gives 0 even in the middle of a chain; the CRC passed in is dropped, not
    // handed back.
    EXPECT_EQ(Crc32(0x12345678, nullptr, 100), 0u);
    const char byte = 'x';
    EXPECT_EQ(Crc32(0, &byte, 0), 0u);
}

TEST(Crc32, StandardCheckValue)
{
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
}

TEST(Crc32, MatchesZlibForEveryLengthAroundTheUnrolledStep)
{
    const auto data = RandomBytes(4096, 1);
    for (std::size_t n : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 4096})
        EXPECT_EQ(Crc32(0, data.data(), std::uint32_t(n)), ZlibCrc(data.data(), n)) << n;
}

TEST(Crc32, ChainingAtAnySplitGivesTheWholeCrc)
{
    const auto data = RandomBytes(40, 2);
    const std::uint32_t whole = Crc32(0, data.data(), 40);
    // At split 0 the second call does all the work from a start of 0. At 40 it gets a non-null
    // pointer and no bytes, and must return first unchanged.
    for (std::uint32_t split = 0; split <= 40; ++split) {
        const std::uint32_t first = Crc32(0, data.data(), split);
        EXPECT_EQ(Crc32(first, data.data() + split, 40 - split), whole) << split;
    }
}

TEST(Crc32, EverySingleBitFlipOfAGuardedStreamIsCaught)
{
    QByteArray stream;
    AppendGuarded(stream, RandomBytes(24, 3));
    auto passes = [](const QByteArray &s) {
        const auto size = std::uint32_t(s.size() - 4);
        std::uint32_t stored = 0;
        // The cast to unsigned char stops sign extension: a stored F4 held in a signed char would
        // otherwise widen to FFFFFFF4 and overwrite the higher bytes.
        for (int k = 0; k < 4; ++k)
            stored |= std::uint32_t(static_cast<unsigned char>(s[size + k])) << (8 * k);
        return Crc32(0, s.constData(), size) == stored;
    };
    ASSERT_TRUE(passes(stream));
    // The stream has 24 + 4 bytes, so 224 flips are tried; the last 32 hit the stored CRC instead
    // of the data.
    for (int bit = 0; bit < stream.size() * 8; ++bit) {
        QByteArray damaged = stream;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(passes(damaged)) << "bit " << bit;
    }
}

TEST(ReadCrcCheckedBlock, ReadsAChainOfBlocksWithOnePosition)
{
    const auto a = RandomBytes(10, 4);
    const auto b = RandomBytes(33, 5);
    QByteArray stream;
    AppendGuarded(stream, a);
    AppendGuarded(stream, b);
    QBuffer file(&stream);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    // The reader advances this one variable past block and CRC: 0 to 14, then 14 + 33 + 4 = 51.
    std::int32_t pos = 0;
    std::vector<unsigned char> bufA(10), bufB(33);
    EXPECT_TRUE(ReadCrcCheckedBlock(file, pos, bufA.data(), 10));
    EXPECT_TRUE(ReadCrcCheckedBlock(file, pos, bufB.data(), 33));
    EXPECT_EQ(pos, 10 + 33 + 2 * 4);
    EXPECT_EQ(bufA, a);
    EXPECT_EQ(bufB, b);

    // At the end of the file nothing more can be read; the position stays.
    EXPECT_FALSE(ReadCrcCheckedBlock(file, pos, bufA.data(), 10));
    EXPECT_EQ(pos, 10 + 33 + 2 * 4);
}

TEST(ReadCrcCheckedBlock, FailuresMoveThePositionAsFarAsWasRead)
{
    QByteArray stream;
    AppendGuarded(stream, RandomBytes(8, 6));
    std::vector<unsigned char> buf(16);
    QByteArray damaged = stream;
    damaged[0] = static_cast<char>(damaged[0] ^ 1);

    struct Case
    {
        QByteArray data;
        std::int32_t length;
        std::int32_t expectedPos;
    };
    // The intact stream is 12 bytes, 8 of block and 4 of CRC. A part that cannot be read whole
    // does not move the position, so two CRC bytes out of four leave it at 8.
    const Case cases[] = {
        {stream, 16, 0},                      // block longer than the file
        {stream.left(10), 8, 8},              // block read, CRC short
        {damaged, 8, 12},                     // bad CRC: past block and CRC
        {stream, -1, 0},                      // nonsense length
    };
    for (const Case &c : cases) {
        // QBuffer works on a non-const array that it does not own, so each case gets a copy that
        // outlives the buffer.
        QByteArray data = c.data;
        QBuffer file(&data);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::int32_t pos = 0;
        EXPECT_FALSE(ReadCrcCheckedBlock(file, pos, buf.data(), c.length));
        EXPECT_EQ(pos, c.expectedPos) << c.length;
    }
}
