// The 32-byte packets exchanged with the instrument, little endian, bytes
// numbered from 0. One definition serves the sweep engine, which packs
// command packets, and the demo emulation, which decodes them and answers.
//
// Command packet (TCmdRequest), u16 at 0 is the type:
// - below 0xFF00: a measurement point (the low part of its index); the u16
//   at 30 holds the high part for every model but 2 and 10;
// - 0xFFFB synchronisation (sync number at 2), 0xFFF4 temperature request,
//   0xFFFC set-up of a scan item (settling delay in 5 us units at 2, IF
//   bandwidth code at 4: low byte mantissa, high byte decimal exponent),
//   0xFFFF end of a scan item.

#pragma once

#include <cstdint>
#include <cstring>

constexpr std::uint16_t PacketSync = 0xFFFB;
constexpr std::uint16_t PacketTemperature = 0xFFF4;
constexpr std::uint16_t PacketItemSetup = 0xFFFC;
constexpr std::uint16_t PacketItemEnd = 0xFFFF;
constexpr std::uint16_t PacketPointLimit = 0xFF00; // types below are points

struct TPacket32
{
    std::uint8_t Bytes[32] = {};

    std::uint16_t U16(int at) const { return std::uint16_t(Bytes[at] | Bytes[at + 1] << 8); }
    std::uint32_t U32(int at) const
    {
        return std::uint32_t(Bytes[at]) | std::uint32_t(Bytes[at + 1]) << 8 |
               std::uint32_t(Bytes[at + 2]) << 16 | std::uint32_t(Bytes[at + 3]) << 24;
    }
    void SetU16(int at, std::uint16_t v)
    {
        Bytes[at] = std::uint8_t(v);
        Bytes[at + 1] = std::uint8_t(v >> 8);
    }
    void SetU32(int at, std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            Bytes[at + k] = std::uint8_t(v >> (8 * k));
    }
    void SetF32(int at, float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        SetU32(at, bits);
    }
    float F32(int at) const
    {
        const std::uint32_t bits = U32(at);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::uint16_t Type() const { return U16(0); }
};

using TCmdRequest = TPacket32;
using TReply = TPacket32;
static_assert(sizeof(TPacket32) == 32);

// Models 2 and 10 carry no high point index: their reply values start at
// offset 2, every other model's at 4.
inline int ReplyValueOffset(int modelIndex) { return modelIndex == 2 || modelIndex == 10 ? 2 : 4; }
