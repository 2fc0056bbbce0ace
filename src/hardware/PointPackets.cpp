/*
 * Moves one measurement point's synthesizer setting between a chip record, a small bit structure
 * and a command packet. On the sending side an Of function turns the calculator's record into
 * point bits and the matching Put function merges them into the packet; the Get function recovers
 * them at the other end. The model index selects the layout, and Put and Get must be given the
 * same one. Fields that share a byte with other data are masked in, so bits already in the packet
 * survive, and the packet type and the word at 30 are left alone.
 */
#include "PointPackets.h"

#include "Lmx2594unit.h"
#include "Rffc507x.h"
#include "Stw81200.h"

// Model 10 belongs with models 0-3, not with its numeric neighbours. An index outside 0-17 gives
// None. The Put and Get functions do not reject a model of another family, so the caller has to
// pick the right pair.
TPointFamily PointFamilyOf(int modelIndex)
{
    switch (modelIndex) {
    case 0: case 1: case 2: case 3: case 10: return TPointFamily::Rffc507x;
    case 11: case 12: case 13: case 14: case 15: return TPointFamily::Lmx2594LX55;
    case 16: case 17: return TPointFamily::Lmx2594T80;
    case 4: case 5: case 6: case 7: case 8: case 9: return TPointFamily::Stw81200;
    default: return TPointFamily::None;
    }
}

void PutRffcPoint(TCmdRequest &p, const TRffcPointBits &b, int modelIndex)
{
    p.Bytes[5] = static_cast<std::uint8_t>((p.Bytes[5] & ~0x70) | (b.R & 7) << 4);
    // For example N 100, divider exponent 3 and prescaler code 2 give 0x3200 + 0x30 + 0x08 =
    // 0x3238. Bits 0-1 keep what the packet held.
    p.SetU16(6, static_cast<std::uint16_t>((b.N & 0x1FF) << 7 | (b.DividerExp & 7) << 4 |
                                           (b.PrescalerCode & 3) << 2 | (p.U16(6) & 3)));
    // The fraction skips byte 10: 0x123456 puts 0x1234 at 8 and 0x56 in byte 11.
    p.SetU16(8, static_cast<std::uint16_t>(b.Fraction >> 8));
    p.Bytes[11] = static_cast<std::uint8_t>(b.Fraction & 0xFF);
    if (modelIndex == 1 || modelIndex == 3)
        p.Bytes[22] = b.Path;
}

TRffcPointBits GetRffcPoint(const TCmdRequest &p, int modelIndex)
{
    TRffcPointBits b;
    b.R = (p.Bytes[5] >> 4) & 7;
    const std::uint16_t w = p.U16(6);
    b.N = w >> 7;
    b.PrescalerCode = (w >> 2) & 3;
    b.DividerExp = (w >> 4) & 7;
    b.Fraction = std::uint32_t(p.U16(8)) << 8 | p.Bytes[11];
    // For the other models Path stays 0, as byte 22 is not theirs to read.
    if (modelIndex == 1 || modelIndex == 3)
        b.Path = p.Bytes[22];
    return b;
}

void PutLmxPoint(TCmdRequest &p, const TLmxPointBits &b, int modelIndex)
{
    if (PointFamilyOf(modelIndex) == TPointFamily::Lmx2594T80) {
        // N is split because byte 5 has room for seven bits: N 200 (0xC8) sets bit 7 here and
        // leaves 0x48, stored as 0x90 in byte 5. Bits of N above the eighth are dropped.
        p.Bytes[3] = static_cast<std::uint8_t>((p.Bytes[3] & 0x0F) | (b.R & 7) << 4 | (b.N & 0x80));
        p.Bytes[5] = static_cast<std::uint8_t>((p.Bytes[5] & 1) | (b.N & 0x7F) << 1);
        p.SetU16(6, static_cast<std::uint16_t>(b.Num >> 16));
        p.SetU16(8, static_cast<std::uint16_t>(b.Num));
        p.Bytes[11] = static_cast<std::uint8_t>((p.Bytes[11] & 0xE0) | (b.ChDiv & 0x1F));
        p.Bytes[12] = static_cast<std::uint8_t>((p.Bytes[12] & 0x3F) | (b.SelectA & 3) << 6);
        p.Bytes[13] = static_cast<std::uint8_t>((p.Bytes[13] & 0x3F) | (b.SelectB & 3) << 6);
        p.Bytes[15] = static_cast<std::uint8_t>((p.Bytes[15] & 0x7F) | (b.Doubler ? 0x80 : 0));
        return;
    }
    p.Bytes[3] = static_cast<std::uint8_t>((p.Bytes[3] & 0x0F) | (b.PreR & 0xF) << 4);
    p.Bytes[5] = static_cast<std::uint8_t>((p.Bytes[5] & 1) | (b.R & 0x7F) << 1);
    p.SetU16(6, static_cast<std::uint16_t>(b.N));
    // Two 16-bit writes put the high word first while each word stays little endian; a single
    // SetU32 would swap the halves.
    p.SetU16(8, static_cast<std::uint16_t>(b.Den >> 16));
    p.SetU16(10, static_cast<std::uint16_t>(b.Den));
    p.SetU16(12, static_cast<std::uint16_t>(b.Num >> 16));
    p.SetU16(14, static_cast<std::uint16_t>(b.Num));
    p.Bytes[17] = static_cast<std::uint8_t>((p.Bytes[17] & 0xE0) | (b.ChDiv & 0x1F));
    p.Bytes[18] = static_cast<std::uint8_t>((p.Bytes[18] & 0x3F) | (b.SelectA & 3) << 6);
    p.Bytes[19] = static_cast<std::uint8_t>((p.Bytes[19] & 0x3F) | (b.SelectB & 3) << 6);
}

TLmxPointBits GetLmxPoint(const TCmdRequest &p, int modelIndex)
{
    TLmxPointBits b;
    if (PointFamilyOf(modelIndex) == TPointFamily::Lmx2594T80) {
        // This layout carries neither PreR nor Den, so both are filled in with constants and
        // whatever the sender had in them is not recovered.
        b.PreR = 2;
        b.R = (p.Bytes[3] >> 4) & 7;
        b.N = std::uint32_t(p.Bytes[5] >> 1) | (p.Bytes[3] & 0x80);
        b.Num = std::uint32_t(p.U16(6)) << 16 | p.U16(8);
        b.Den = 0xFFFFFFFFu;
        b.ChDiv = p.Bytes[11] & 0x1F;
        b.SelectA = p.Bytes[12] >> 6;
        b.SelectB = p.Bytes[13] >> 6;
        b.Doubler = (p.Bytes[15] & 0x80) != 0;
        return b;
    }
    b.PreR = p.Bytes[3] >> 4;
    b.R = p.Bytes[5] >> 1;
    b.N = p.U16(6);
    b.Den = std::uint32_t(p.U16(8)) << 16 | p.U16(10);
    b.Num = std::uint32_t(p.U16(12)) << 16 | p.U16(14);
    b.ChDiv = p.Bytes[17] & 0x1F;
    b.SelectA = p.Bytes[18] >> 6;
    b.SelectB = p.Bytes[19] >> 6;
    return b;
}

void PutStwPoint(TCmdRequest &p, const TStwPointBits &b, int modelIndex)
{
    // The mask keeps bits 17-31, which lie in bytes 4 and 5.
    p.SetU32(2, (p.U32(2) & ~0x1FFFFu) | (b.N & 0x1FFFF));
    // Divider exponent 3 with fraction 5 gives 0x600005; byte 9, the top of this word, is
    // preserved.
    p.SetU32(6, (p.U32(6) & 0xFF000000u) | (b.DividerExp & 7) << 21 | (b.Fraction & 0x1FFFFF));
    p.SetU32(10, (p.U32(10) & ~0x1FFFFFu) | (b.Modulus & 0x1FFFFF));
    if (modelIndex == 4) {
        p.Bytes[28] = static_cast<std::uint8_t>((p.Bytes[28] & ~1) | (b.X3 ? 1 : 0));
    } else if (modelIndex >= 5 && modelIndex <= 7) {
        // TD25: the signal's x64 flag in bit 7 of byte 26 (byte 27 carries the
        // heterodyne's).
        p.Bytes[26] = static_cast<std::uint8_t>((p.Bytes[26] & 0x7F) | (b.X64 ? 0x80 : 0));
    } else {
        // Both flags are cleared before either is set, so a packet used again carries no stale
        // flag.
        p.Bytes[28] = static_cast<std::uint8_t>((p.Bytes[28] & ~5) | (b.X3 ? 4 : 0) | (b.X64 ? 1 : 0));
    }
}

TStwPointBits GetStwPoint(const TCmdRequest &p, int modelIndex)
{
    TStwPointBits b;
    b.N = p.U32(2) & 0x1FFFF;
    const std::uint32_t word = p.U32(6);
    b.Fraction = word & 0x1FFFFF;
    b.DividerExp = (word >> 21) & 7;
    b.Modulus = p.U32(10) & 0x1FFFFF;
    if (modelIndex == 4) {
        b.X3 = (p.Bytes[28] & 1) != 0;
    } else if (modelIndex >= 5 && modelIndex <= 7) {
        b.X64 = (p.Bytes[26] & 0x80) != 0;
    } else {
        b.X3 = (p.Bytes[28] & 4) != 0;
        b.X64 = !b.X3 && (p.Bytes[28] & 1) != 0; // x3 wins, as the decoder reads it
    }
    return b;
}

TRffcPointBits RffcPointBitsOf(const Rffc507xFields &f)
{
    TRffcPointBits b;
    b.R = f.R;
    b.N = f.N;
    // A record that names no prescaler (a zeroed set-up) sends code 0.
    b.PrescalerCode = f.Prescaler == 2 ? 1 : f.Prescaler == 4 ? 2 : 0;
    b.DividerExp = f.DividerExp;
    b.Fraction = std::uint32_t(f.FracHigh) << 8 | std::uint32_t(f.FracLow);
    b.Path = static_cast<std::uint8_t>(f.PathCode);
    return b;
}

TLmxPointBits LmxPointBitsOf(const Lmx2594Fields &f)
{
    TLmxPointBits b;
    b.PreR = f.PLL_R_PRE;
    b.R = f.PLL_R;
    b.N = f.PLL_N;
    b.Num = f.PLL_NUM;
    b.Den = f.PLL_DEN;
    b.ChDiv = f.CHDIV;
    b.SelectA = f.OUTA_MUX;
    b.SelectB = f.OUTB_MUX;
    // Only the value 1 counts as doubled. PutLmxPoint sends this flag for the T80 layout alone.
    b.Doubler = f.MultiplierFlag == 1;
    return b;
}

TStwPointBits StwPointBitsOf(const Stw81200Fields &f, int modelIndex)
{
    TStwPointBits b;
    b.N = static_cast<std::uint32_t>(f.N);
    b.Fraction = static_cast<std::uint32_t>(f.Fraction);
    b.DividerExp = static_cast<std::uint32_t>(f.DividerExp);
    b.Modulus = static_cast<std::uint32_t>(f.Modulus);
    // TD70 records its x3 decision in both band flags, TD25 its x64 decision,
    // TDK70 x64 in the first and x3 in the second.
    if (modelIndex == 4) {
        b.X3 = f.ModeB != 0;
    } else if (modelIndex >= 5 && modelIndex <= 7) {
        b.X64 = f.ModeA != 0;
    } else {
        b.X64 = f.ModeA != 0;
        b.X3 = f.ModeB != 0;
    }
    return b;
}
