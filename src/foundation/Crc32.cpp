#include "Crc32.h"

#include <QIODevice>
#include <array>
#include <cstdint>

namespace {

// The generator polynomial, written as the exponents of its terms; each
// exponent e sets bit 31 - e of the reflected form.
constexpr std::uint32_t ReflectedPolynomial()
{
    constexpr int exponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};
    std::uint32_t p = 0;
    for (int e : exponents)
        p |= 1u << (31 - e);
    return p;
}

constexpr std::array<std::uint32_t, 256> BuildCrc32Table()
{
    std::array<std::uint32_t, 256> table{};
    const std::uint32_t p = ReflectedPolynomial();
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ p : c >> 1;
        table[n] = c;
    }
    return table;
}

// Built by the compiler, so there is no first-use race and no flag.
constexpr std::array<std::uint32_t, 256> Crc32Table = BuildCrc32Table();
static_assert(ReflectedPolynomial() == 0xEDB88320u);

inline std::uint32_t Step(std::uint32_t c, std::uint8_t b)
{
    return Crc32Table[(c ^ b) & 0xFFu] ^ (c >> 8);
}

} // namespace

std::uint32_t Crc32(std::uint32_t crc, const void *data, std::uint32_t length)
{
    if (!data)
        return 0;
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::uint32_t c = ~crc;
    // Eight bytes per round for long blocks: the EEPROM images and
    // calibration streams are checked on every load and store.
    while (length >= 8) {
        c = Step(c, p[0]);
        c = Step(c, p[1]);
        c = Step(c, p[2]);
        c = Step(c, p[3]);
        c = Step(c, p[4]);
        c = Step(c, p[5]);
        c = Step(c, p[6]);
        c = Step(c, p[7]);
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        c = Step(c, *p++);
    return ~c;
}

bool ReadCrcCheckedBlock(QIODevice &file, std::int32_t &position, void *buffer,
                         std::int32_t length)
{
    if (position < 0 || length < 0 || (length > 0 && !buffer) ||
        length > INT32_MAX - 4 - position) // the new position must stay representable
        return false;
    if (!file.seek(position))
        return false;
    if (length > 0 && file.read(static_cast<char *>(buffer), length) != length)
        return false;
    position += length;
    unsigned char stored[4];
    if (file.read(reinterpret_cast<char *>(stored), 4) != 4)
        return false;
    position += 4;
    const std::uint32_t value = std::uint32_t(stored[0]) | std::uint32_t(stored[1]) << 8 |
                                std::uint32_t(stored[2]) << 16 | std::uint32_t(stored[3]) << 24;
    return Crc32(0, buffer, static_cast<std::uint32_t>(length)) == value;
}
