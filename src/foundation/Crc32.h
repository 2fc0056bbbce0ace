// The reflected CRC-32 of IEEE 802.3 and zlib, with zlib's calling convention
// (pass the running CRC; 0 starts a new one), and the reader of CRC-guarded
// blocks: a block's bytes directly followed by the CRC-32 of exactly those
// bytes, 4 bytes little-endian.

#pragma once

#include <cstdint>

class QIODevice;

// CRC of length bytes at data, continuing crc. Null data returns 0, which is
// also the start value: Crc32(Crc32(0, a, n), b, m) is the CRC of a then b.
std::uint32_t Crc32(std::uint32_t crc, const void *data, std::uint32_t length);

// Reads length bytes at position into buffer, then the 4-byte CRC after
// them, and says whether the CRC matches. The position advances past what
// was read (block, then CRC), so a chain of guarded blocks reads with one
// position variable; a failed seek or a short block read leaves it as it was.
// Never throws.
bool ReadCrcCheckedBlock(QIODevice &file, std::int32_t &position, void *buffer,
                         std::int32_t length);
