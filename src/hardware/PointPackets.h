// Where a measurement-point packet carries the signal synthesizer's setting,
// per chip family. The sweep engine packs a point's record with the Put
// functions; the demo emulation reads the same bits back with the Get
// functions, so both sides share one layout.
//
// RFFC507x (models 0-3, 10): R in bits 4-6 of byte 5; the u16 at 6 holds N
//   in bits 7-15, the prescaler code (1 for 2, 2 for 4) in bits 2-3 and the
//   divider exponent in bits 4-6; the 24-bit fraction is (u16 at 8) x 256 +
//   byte 11; models 1 and 3 carry the path code in byte 22.
// LMX2594 on LX55 (models 11-15): PLL_R_PRE in bits 4-7 of byte 3, PLL_R in
//   bits 1-7 of byte 5, PLL_N the u16 at 6, PLL_DEN the u32 at 8 (high word
//   first), PLL_NUM the u32 at 12 (likewise), CHDIV in bits 0-4 of byte 17,
//   the output selections in bits 6-7 of bytes 18 and 19.
// LMX2594 on T80 (models 16-17): PLL_R in bits 4-6 of byte 3, PLL_N bits 0-6
//   in bits 1-7 of byte 5 and bit 7 in bit 7 of byte 3, PLL_NUM the u32 at 6
//   (high word first), CHDIV in bits 0-4 of byte 11, the output selections
//   in bits 6-7 of bytes 12 and 13, the doubler in bit 7 of byte 15.
// STW81200 (models 4-9): N in bits 0-16 of the u32 at 2; the fraction in
//   bits 0-20 and the divider exponent in bits 21-23 of the u32 at 6; the
//   modulus in bits 0-20 of the u32 at 10; the signal's x3 and x64 flags:
//   model 4 x3 in bit 0 of byte 28; models 5-7 x64 in bit 7 of byte 26;
//   models 8-9 x3 in bit 2 and x64 in bit 0 of byte 28.

#pragma once

#include "Packets.h"

#include <cstdint>

struct Rffc507xFields;
struct Lmx2594Fields;
struct Stw81200Fields;

struct TRffcPointBits
{
    int R = 0, N = 0, PrescalerCode = 0, DividerExp = 0;
    std::uint32_t Fraction = 0; // 24 bits
    std::uint8_t Path = 0;      // models 1 and 3
};

struct TLmxPointBits
{
    int PreR = 0, R = 0, ChDiv = 0, SelectA = 0, SelectB = 0;
    std::uint32_t N = 0, Num = 0, Den = 0; // Den: LX55 only (T80 uses 2^32 - 1)
    bool Doubler = false;                  // T80 only
};

struct TStwPointBits
{
    std::uint32_t N = 0, Fraction = 0, DividerExp = 0, Modulus = 0;
    bool X3 = false, X64 = false;
};

// Which family a model's signal synthesizer belongs to.
enum class TPointFamily { None, Rffc507x, Lmx2594LX55, Lmx2594T80, Stw81200 };
TPointFamily PointFamilyOf(int modelIndex);

void PutRffcPoint(TCmdRequest &p, const TRffcPointBits &bits, int modelIndex);
TRffcPointBits GetRffcPoint(const TCmdRequest &p, int modelIndex);
void PutLmxPoint(TCmdRequest &p, const TLmxPointBits &bits, int modelIndex);
TLmxPointBits GetLmxPoint(const TCmdRequest &p, int modelIndex);
void PutStwPoint(TCmdRequest &p, const TStwPointBits &bits, int modelIndex);
TStwPointBits GetStwPoint(const TCmdRequest &p, int modelIndex);

// A board record in the packet bits of its family.
TRffcPointBits RffcPointBitsOf(const Rffc507xFields &fields);
TLmxPointBits LmxPointBitsOf(const Lmx2594Fields &fields);
TStwPointBits StwPointBitsOf(const Stw81200Fields &fields, int modelIndex);
