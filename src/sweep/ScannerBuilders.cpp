// The command builders: one per synthesizer family, each turning one point
// of a channel (or the end of its item) into packets. A point packet carries
// the point's precomputed set-up (TPointSetup) merged with the board's
// current register words; ahead of it go, when their contents change, the
// board initialisation packets, the family's auxiliary and raw-capture
// packets and the settings packet. The first point of every item forces
// them, so an item never depends on the items built before it (apart from
// the T80 divider-code cache, which the instrument's own settling needs).
//
// The signal synthesizer's field bits go through the Put functions of
// PointPackets.h, which the demo emulation reads back with their Get twins.

#include "ScannerUnit.h"

#include "ChannelRules.h"
#include "DeviceLimits.h"
#include "PointPackets.h"
#include "Range.h"
#include "SweepServices.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <algorithm>
#include <cmath>

namespace
{

// The words of the RFFC507x and STW81200 initialisation packets.
constexpr int RffcInitWords[7] = {1, 2, 3, 4, 5, 7, 8};

bool IsFirstPoint(const TRange &range, int i)
{
    const int n = range.PointCount();
    return (i == 0 && !range.ReverseSweep) || (i == n - 1 && range.ReverseSweep);
}

// Delays travel in 5 us steps. The per-point delay is set on the 0.005 ms
// grid, where the plain quotient can fall a hair below the whole step count
// (0.145 / 0.005 = 28.999...), which would lose a step.
std::uint16_t PointDelaySteps(double ms)
{
    double steps = std::trunc(ms / 0.005 + 1e-6);
    if (!(steps >= 0))
        steps = 0;
    steps = std::min(steps, 1e9);
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(steps));
}

std::uint16_t BoardDelaySteps(std::int32_t us)
{
    return static_cast<std::uint16_t>(us / 5);
}

// Measure delay plus the point's delay, added as 16-bit values.
std::uint16_t DelayCode(std::int32_t measureUs, const TRange &range, int i)
{
    return static_cast<std::uint16_t>(BoardDelaySteps(measureUs) +
                                      PointDelaySteps(range.PointDelay(i)));
}

std::uint16_t Low16(std::uint32_t word)
{
    return static_cast<std::uint16_t>(word);
}

std::uint8_t PrescalerCode(const Rffc507xFields &f)
{
    return f.Prescaler == 2 ? 1 : f.Prescaler == 4 ? 2 : 0;
}

// The ten bytes of an RFFC507x synthesizer at byte at: word 0, word 6 with
// the reference divider, the divider word, the fraction.
void PutRffcGroup(TCmdRequest &p, int at, const Rffc507xFields &f, const TRffc507xRegisters &w,
                  std::uint16_t word6Mask)
{
    p.SetU16(at, Low16(w[0]));
    p.SetU16(at + 2, static_cast<std::uint16_t>((Low16(w[6]) & word6Mask) | (f.R & 7) << 12));
    p.SetU16(at + 4, static_cast<std::uint16_t>((f.N & 0x1FF) << 7 | (f.DividerExp & 7) << 4 |
                                                PrescalerCode(f) << 2));
    p.SetU16(at + 6, static_cast<std::uint16_t>(f.FracHigh));
    p.Bytes[at + 8] = 0;
    p.Bytes[at + 9] = static_cast<std::uint8_t>(f.FracLow);
}

// The signal synthesizer of the RFFC507x families at bytes 2-11: the board's
// words around the record's field bits.
void PutRffcSignal(TCmdRequest &p, const Rffc507xFields &f, const TRffc507xRegisters &w, int model,
                   std::uint8_t path)
{
    p.SetU16(2, Low16(w[0]));
    p.SetU16(4, static_cast<std::uint16_t>(Low16(w[6]) & 0x8FFF));
    TRffcPointBits bits = RffcPointBitsOf(f);
    bits.Path = path;
    PutRffcPoint(p, bits, model);
}

TCmdRequest RffcInitPacket(const TRffc507xRegisters &signal, const TRffc507xRegisters &heterodyne,
                           bool rfOff)
{
    TCmdRequest p;
    p.SetU16(0, PacketBoardInit);
    for (int k = 0; k < 7; ++k) {
        p.SetU16(2 + 2 * k, Low16(signal[RffcInitWords[k]]));
        p.SetU16(16 + 2 * k, Low16(heterodyne[RffcInitWords[k]]));
    }
    p.Bytes[30] = rfOff ? 0 : 1;
    p.Bytes[31] = 1; // the heterodyne is never powered down
    return p;
}

// One STW81200 initialisation packet: which = 1 signal, 2 heterodyne.
TCmdRequest StwInitPacket(std::uint16_t which, const TStw81200Registers &w, bool off,
                          std::uint32_t word4)
{
    TCmdRequest p;
    p.SetU16(0, PacketBoardInit);
    p.SetU16(2, which);
    p.SetU32(4, off ? (w[3] | 1u << 25) : (w[3] & ~(1u << 25)));
    p.SetU32(8, word4);
    p.SetU32(12, w[5]);
    p.SetU32(16, w[6]);
    p.SetU32(20, w[7]);
    p.SetU32(24, w[8]);
    return p;
}

// The board initialisation packet of an RFFC507x family, from its
// synthesizers' current words.
template <class TSynth> TCmdRequest RffcInitPacket(TSynth &synth, bool rfOff)
{
    TRffc507xRegisters ws, wh;
    synth.GetSignalRegisters(ws);
    synth.GetHeterodyneRegisters(wh);
    return RffcInitPacket(ws, wh, rfOff);
}

// The two STW81200 initialisation packets of a family, signal then
// heterodyne; the signal's word 4 is bandWord where the board keeps its band
// selection there, else the synthesizer's own.
template <class TSynth>
void AddStwInitPackets(TScanItem &item, TSynth &synth, bool rfOff,
                       const std::uint32_t *bandWord = nullptr)
{
    TStw81200Registers ws, wh;
    synth.GetSignalRegisters(ws);
    synth.GetHeterodyneRegisters(wh);
    item.Commands.push_back(StwInitPacket(1, ws, rfOff, bandWord ? *bandWord : ws[4]));
    item.Commands.push_back(StwInitPacket(2, wh, false, wh[4]));
}

// The board's measure delay plus the point's; the item's end waits at least
// the back-scan delay.
template <class TSynth>
std::uint16_t MeasureDelayCode(const TSynth &synth, const TRange &range, int i, bool end)
{
    std::uint16_t delay = DelayCode(synth.MeasureDelay, range, i);
    if (end)
        delay = std::max(delay, BoardDelaySteps(synth.BackScanDelay));
    return delay;
}

// The three words of an STW81200 at byte at, without the record's N,
// fraction and modulus (the divider exponent of the modulus word included);
// div64Bits: bit 24 of the fraction word marks the direct band, bit 24 of
// the modulus word the x64 band.
void PutStwBoardBits(TCmdRequest &p, int at, const Stw81200Fields &s, const TStw81200Registers &w,
                     bool heterodyne, bool div64Bits)
{
    std::uint32_t w1 = w[1] & 0xFF000000u;
    std::uint32_t w2 = (w[2] & 0xFF000000u) | std::uint32_t(s.DividerExp & 7) << 21;
    if (div64Bits) {
        const bool div64 = s.ModeA != 0;
        w1 = div64 ? (w1 & ~(1u << 24)) : (w1 | 1u << 24);
        w2 = div64 ? (w2 | 1u << 24) : (w2 & ~(1u << 24));
    }
    p.SetU32(at, w[0] & (heterodyne ? 0xFFFF0000u : 0xFFFE0000u));
    p.SetU32(at + 4, w1);
    p.SetU32(at + 8, w2);
}

// The heterodyne's group at byte 14 (the signal goes through PutStwPoint).
void PutStwHeterodyne(TCmdRequest &p, const Stw81200Fields &s, const TStw81200Registers &w,
                      bool div64Bits)
{
    PutStwBoardBits(p, 14, s, w, true, div64Bits);
    p.SetU32(14, p.U32(14) | (std::uint32_t(s.N) & 0x1FFFF));
    p.SetU32(18, p.U32(18) | std::uint32_t(s.DividerExp & 7) << 21 |
                     (std::uint32_t(s.Fraction) & 0x1FFFFF));
    p.SetU32(22, p.U32(22) | (std::uint32_t(s.Modulus) & 0x1FFFFF));
}

void PutStwSignal(TCmdRequest &p, const Stw81200Fields &s, const TStw81200Registers &w,
                  bool div64Bits, int model, bool x64)
{
    PutStwBoardBits(p, 2, s, w, false, div64Bits);
    TStwPointBits bits = StwPointBitsOf(s, model);
    bits.X64 = x64;
    PutStwPoint(p, bits, model);
}

// The LMX2594 option bytes of a board in the 16-bit form of the packets.
std::uint16_t OptionWord(const Lmx2594Options &o)
{
    return static_cast<std::uint16_t>((o.MULT & 0xF) << 8 | (o.OUT_ISET & 3) << 6 |
                                      (o.MASH_ORD & 3) << 4 | (o.Flag4 & 1) << 3 |
                                      (o.Flag5 & 1) << 2 | (o.Flag6 & 1) << 1 | (o.Flag7 & 1));
}

void SetCalibrationFlags(Lmx2594Options &o, bool service)
{
    o.Flag4 = o.Flag5 = service ? 0 : 1;
}

std::uint8_t ShiftedCap(std::uint8_t cap, std::int32_t shift)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t(cap) + shift, 0, 191));
}

std::uint8_t MashByte(const Lmx2594Fields &l)
{
    return static_cast<std::uint8_t>((l.CPG & 7) | (l.PFD_DLY_SEL & 0x1F) << 3);
}

// The T80 layout of bytes 2-11 (also the heterodyne's, shifted by 16), the
// field bits excepted.
void PutT80Body(TCmdRequest &p, int at, const Lmx2594Fields &l, std::uint8_t cap)
{
    p.Bytes[at] = cap;
    p.Bytes[at + 1] = static_cast<std::uint8_t>((l.VCO_SEL & 7) | 8);
    p.SetU16(at + 2, static_cast<std::uint16_t>(l.VCO_DACISET & 0x1FF));
    p.Bytes[at + 8] = MashByte(l);
    p.Bytes[at + 9] = static_cast<std::uint8_t>((l.CHDIV_DIV2 & 1) << 5);
}

// The LX55 layout of bytes 2-16, the field bits excepted.
void PutLx55Body(TCmdRequest &p, const Lmx2594Fields &l, std::uint8_t cap)
{
    p.Bytes[2] = cap;
    p.Bytes[3] = static_cast<std::uint8_t>((l.VCO_SEL & 7) | 8);
    p.SetU16(4, static_cast<std::uint16_t>(l.VCO_DACISET & 0x1FF));
    p.Bytes[16] = MashByte(l);
}

// Proximity classes of the TD25 synthesizers: near 970 and 3886 MHz, near
// 1242, 2485 and 4970 MHz, elsewhere.
int Td25ProximityClass(double f)
{
    if (std::fabs(f - 970) < 10)
        return 0;
    if (std::fabs(f - 1242) < 10 || std::fabs(f - 2485) < 10)
        return 1;
    if (std::fabs(f - 3886) < 10)
        return 0;
    if (std::fabs(f - 4970) < 43)
        return 1;
    return 2;
}

std::uint8_t T80HeterodynePowerCode(double f)
{
    // A value within 1e-18 of a boundary counts as the boundary.
    constexpr double Tol = 1e-18;
    if (f <= 6000 + Tol)
        return 0;
    if (f <= 10600 + Tol)
        return 6;
    if (f <= 15000 + Tol)
        return 8;
    if (f <= 24000 + Tol)
        return 16;
    return 31;
}

TCmdRequest AuxiliaryPacket()
{
    TCmdRequest p;
    p.SetU16(0, PacketAuxiliary);
    return p;
}

} // namespace

void TScanner::InitPointPacket(TCmdRequest &packet, int i, bool end)
{
    packet = TCmdRequest{};
    if (end) {
        packet.SetU16(0, PacketItemEnd);
        return;
    }
    packet.SetU16(0, static_cast<std::uint16_t>(i % PointIndexModulus));
    packet.SetU16(30, static_cast<std::uint16_t>(i / PointIndexModulus));
}

bool TScanner::InFrequencyWindow(double low, double high, double f)
{
    return (f >= low || SameValue(f, low)) && (f <= high || SameValue(f, high));
}

// --- RFFC507x families ---------------------------------------------------

void TScanner::PackLxFields(const TPointSetup &setup, TCmdRequest &packet)
{
    TRffc507xRegisters ws, wh;
    SynthLX->GetSignalRegisters(ws);
    SynthLX->GetHeterodyneRegisters(wh);
    PutRffcSignal(packet, setup.SignalRffc, ws, 0, 0);
    PutRffcGroup(packet, 12, setup.HeterodyneRffc, wh, 0x8FFF);
}

void TScanner::PackLx50Fields(const TPointSetup &setup, TCmdRequest &packet)
{
    TRffc507xRegisters ws, wh;
    SynthLX50->GetSignalRegisters(ws);
    SynthLX50->GetHeterodyneRegisters(wh);
    // Low power takes the direct band's level down.
    std::uint8_t level = static_cast<std::uint8_t>(setup.SignalRffc.PathCode);
    if (LowPower && SynthLX50->FieldsToFrequency(setup.SignalRffc) <= SynthLX50->MultiplierX2Edge)
        level = 45;
    PutRffcSignal(packet, setup.SignalRffc, ws, ConnectedModelIndex(), level);
    PutRffcGroup(packet, 12, setup.HeterodyneRffc, wh, 0x8FFF);
}

void TScanner::PackTd10Fields(const TPointSetup &setup, TCmdRequest &packet)
{
    TRffc507xRegisters ws, wh;
    SynthTD10->GetSignalRegisters(ws);
    SynthTD10->GetHeterodyneRegisters(wh);
    PutRffcSignal(packet, setup.SignalRffc, ws, ConnectedModelIndex(), 0);
    PutRffcGroup(packet, 12, setup.HeterodyneRffc, wh, 0x8FFF);
}

void TScanner::PackTd10OffsetFields(const TPointSetup &setup, TCmdRequest &packet)
{
    TRffc507xRegisters wo;
    SynthTD10->GetOffsetRegisters(wo);
    for (int k = 0; k < 7; ++k)
        packet.SetU16(2 + 2 * k, Low16(wo[RffcInitWords[k]]));
    PutRffcGroup(packet, 16, setup.OffsetRffc, wo, 0x8FFF);
}

// The RFFC507x families build a point alike: the board initialisation at
// the item's first point, the family's own packets (extras, which also gives
// the settings packet's option and low-power words), the settings, the point.
template <class TSynth, class TExtras>
void TScanner::BuildRffcPoint(TScanItem &item, int i, bool end, TSynth *synth,
                              void (TScanner::*pack)(const TPointSetup &, TCmdRequest &),
                              TExtras extras)
{
    if (!synth || !item.Range)
        return;
    const TRange &range = *item.Range;
    const TFPoint &point = *range.Point(i);
    TCmdRequest p;
    InitPointPacket(p, i, end);
    (this->*pack)(point.Setup, p);
    const bool first = IsFirstPoint(range, i);
    if (first)
        item.Commands.push_back(RffcInitPacket(*synth, RFOff));
    const std::pair<int, int> words = extras(point, first);
    AddSettingsPacket(
        item, first, IfBandwidthCode(point.IFBW), MeasureDelayCode(*synth, range, i, end),
        static_cast<std::uint16_t>(words.first), static_cast<std::uint16_t>(words.second));
    item.Commands.push_back(p);
}

void TScanner::BuildPointLX(TScanItem &item, int i, bool end)
{
    BuildRffcPoint(item, i, end, SynthLX, &TScanner::PackLxFields, [this](const TFPoint &, bool) {
        return std::pair<int, int>(0, LowPower ? 1 : 0);
    });
}

void TScanner::BuildPointLX50(TScanItem &item, int i, bool end)
{
    BuildRffcPoint(item, i, end, SynthLX50, &TScanner::PackLx50Fields,
                   [](const TFPoint &point, bool) {
                       const bool multiplierBand = SynthLX50->MultiplierX2Edge < point.Frequency &&
                                                   point.Frequency <= SynthLX50->MultiplierX3Edge;
                       return std::pair<int, int>(multiplierBand ? 1 : 0, 0);
                   });
}

void TScanner::BuildPointTD10(TScanItem &item, int i, bool end)
{
    BuildRffcPoint(item, i, end, SynthTD10, &TScanner::PackTd10Fields,
                   [this, &item](const TFPoint &point, bool first) {
                       // The offset synthesizer moves only where a point dodges a spur.
                       if (first || point.Setup.SpurFlag != SpurFlagCache) {
                           SpurFlagCache = point.Setup.SpurFlag;
                           TCmdRequest aux = AuxiliaryPacket();
                           PackTd10OffsetFields(point.Setup, aux);
                           item.Commands.push_back(aux);
                       }
                       return std::pair<int, int>(0, 0);
                   });
}

// --- STW81200 families -----------------------------------------------------

std::uint16_t TScanner::Td70PowerCode(const TRange &range, int i) const
{
    std::uint16_t code = static_cast<std::uint16_t>(SynthTD70->ConstantCode);
    if (SynthTD70->LevelControl == TSynthTD70::TLevelControl::rbConstantCode)
        return code;
    Sweep().NearestPowerStepModelA(code, range.Point(i)->ActualFrequency, LowPower ? -15.0 : 0.0);
    return code;
}

std::uint16_t TScanner::Tdk70PowerCode(const TRange &range, int i) const
{
    std::uint16_t code = static_cast<std::uint16_t>(SynthTDK70->ConstantCode);
    if (SynthTDK70->LevelControl == TSynthTDK70::TLevelControl::rbConstantCode)
        return code;
    Sweep().NearestPowerStepModelB(code, range.Point(i)->ActualFrequency,
                                   range.PointOutputPower(i));
    return code;
}

std::uint16_t TScanner::Td25PowerCode(const TRange &range, int i) const
{
    using TMode = TSynthTD25::TAttenuatorMode;
    const int model = ConnectedModelIndex();
    const unsigned w = model == 7 ? 0x7F : 0x1F;
    // F set: the 10 dB attenuator is out of the path.
    unsigned f = model == 7 ? 0x80 : 0x20;
    const unsigned c = static_cast<unsigned>(SynthTD25->AttenuatorCode) & 0xFF;
    const int n = range.PointCount();
    const int h = std::max(1, n / 20);
    const bool oddBlock = (i / h) % 2 != 0;
    const TMode mode = SynthTD25->AttenuatorMode;
    if ((mode == TMode::rbConstantCode || mode == TMode::rbAttMeandr || mode == TMode::rbAttRamp) &&
        SynthTD25->cbAttenuator10dB)
        f = 0;
    switch (mode) {
    case TMode::rbConstantCode:
        return static_cast<std::uint16_t>((c & w) | f);
    case TMode::rbAttMeandr:
        return static_cast<std::uint16_t>((oddBlock ? 0 : w) | f);
    case TMode::rbAttRamp: {
        const double half = n / 2.0;
        const double ramp = std::floor(std::fmod(i + n / 4.0, half) * w / half);
        return static_cast<std::uint16_t>(static_cast<unsigned>(ramp) | f);
    }
    case TMode::rb10dBMeandr:
        return static_cast<std::uint16_t>(oddBlock ? ((c & w) | f) : (c & w));
    case TMode::rbStandartCalibration:
        break;
    }
    if (model == 5)
        return LowPower ? 63 : 32;
    std::uint16_t code = model == 7 ? 128 : 32;
    const double actual = range.Point(i)->ActualFrequency;
    if (model == 7)
        Sweep().SourcePowerWordModelD(code, actual, range.PointOutputPower(i));
    else
        Sweep().SourcePowerWordModelC(code, actual, range.PointOutputPower(i));
    return code;
}

void TScanner::PackTd70Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint16_t code)
{
    TStw81200Registers ws, wh;
    SynthTD70->GetSignalRegisters(ws);
    SynthTD70->GetHeterodyneRegisters(wh);
    // The x3 flag of byte 28 comes with the signal's bits.
    PutStwSignal(packet, setup.SignalStw, ws, false, 4, false);
    PutStwHeterodyne(packet, setup.HeterodyneStw, wh, false);
    packet.SetU16(26, static_cast<std::uint16_t>(code & 0xFFF));
}

void TScanner::PackTdk70Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint16_t code)
{
    TStw81200Registers ws, wh;
    SynthTDK70->GetSignalRegisters(ws);
    SynthTDK70->GetHeterodyneRegisters(wh);
    const int model = ConnectedModelIndex();
    // The signal's x64 stage is only switched in while the signal is on.
    PutStwSignal(packet, setup.SignalStw, ws, true, model, setup.SignalStw.ModeA != 0 && !RFOff);
    PutStwHeterodyne(packet, setup.HeterodyneStw, wh, true);
    packet.SetU16(26, static_cast<std::uint16_t>(code & 0xFFF));
    if (setup.HeterodyneStw.ModeA != 0)
        packet.Bytes[28] |= 2;
}

void TScanner::PackTd25Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint16_t code)
{
    TStw81200Registers ws, wh;
    SynthTD25->GetSignalRegisters(ws);
    SynthTD25->GetHeterodyneRegisters(wh);
    const int model = ConnectedModelIndex();
    PutStwSignal(packet, setup.SignalStw, ws, true, model, setup.SignalStw.ModeA != 0 && !RFOff);
    PutStwHeterodyne(packet, setup.HeterodyneStw, wh, true);
    const std::uint8_t heterodyneX64 = setup.HeterodyneStw.ModeA != 0 ? 0x80 : 0;
    if (model == 7) {
        packet.Bytes[26] |= static_cast<std::uint8_t>((code >> 2) & 0x20);
        packet.Bytes[27] = static_cast<std::uint8_t>(heterodyneX64 | (code & 0x7F));
    } else {
        packet.Bytes[26] |= static_cast<std::uint8_t>(code & 0x3F);
        packet.Bytes[27] = heterodyneX64;
    }
}

// The reference selection of the TDK70 and TD25 boards travels in an
// auxiliary packet, sent when it changes.
void TScanner::AddRefSelectPacket(TScanItem &item, std::int32_t refSelect)
{
    RefSelectCache = refSelect;
    TCmdRequest aux = AuxiliaryPacket();
    aux.Bytes[2] = static_cast<std::uint8_t>(refSelect);
    item.Commands.push_back(aux);
}

void TScanner::BuildPointTD70(TScanItem &item, int i, bool end, bool powerCalibration)
{
    if (!SynthTD70 || !item.Range)
        return;
    const TRange &range = *item.Range;
    const TFPoint &point = *range.Point(i);
    TCmdRequest p;
    InitPointPacket(p, i, end);
    const std::uint16_t code =
        powerCalibration ? Sweep().SourcePowerWordModelA(i) : Td70PowerCode(range, i);
    PackTd70Fields(point.Setup, p, code);
    const bool first = IsFirstPoint(range, i);
    if (first)
        AddStwInitPackets(item, *SynthTD70, RFOff);
    const std::uint16_t delay = MeasureDelayCode(*SynthTD70, range, i, end);
    AddSettingsPacket(item, first, IfBandwidthCode(point.IFBW), delay, point.Setup.AuxFlag ? 1 : 0,
                      0);
    item.Commands.push_back(p);
}

void TScanner::BuildPointTDK70(TScanItem &item, int i, bool end, bool powerCalibration)
{
    if (!SynthTDK70 || !item.Range)
        return;
    const TRange &range = *item.Range;
    const TFPoint &point = *range.Point(i);
    TCmdRequest p;
    InitPointPacket(p, i, end);
    const std::uint16_t code =
        powerCalibration ? Sweep().SourcePowerWordModelB(i, point.Power) : Tdk70PowerCode(range, i);
    PackTdk70Fields(point.Setup, p, code);
    const bool first = IsFirstPoint(range, i);
    // The third synthesizer's band word goes with the signal's set-up.
    const std::uint32_t band = SynthTDK70->GetBandControlWord(point.Frequency);
    const bool bandChanged = band != BandWordCache;
    BandWordCache = band;
    if (first || bandChanged)
        AddStwInitPackets(item, *SynthTDK70, RFOff, &band);
    if (first || point.Setup.RefSelect != RefSelectCache)
        AddRefSelectPacket(item, point.Setup.RefSelect);
    std::uint16_t delay = DelayCode(SynthTDK70->MeasureDelay, range, i);
    if (first)
        delay = static_cast<std::uint16_t>(delay + BoardDelaySteps(SynthTDK70->SwitchDelay));
    AddSettingsPacket(item, first, IfBandwidthCode(point.IFBW), delay,
                      static_cast<std::uint16_t>(point.Setup.IfSelect), 0);
    item.Commands.push_back(p);
}

void TScanner::BuildPointTD25(TScanItem &item, int i, bool end, bool powerCalibration)
{
    if (!SynthTD25 || !item.Range)
        return;
    const TRange &range = *item.Range;
    const TFPoint &point = *range.Point(i);
    const int model = ConnectedModelIndex();
    TCmdRequest p;
    InitPointPacket(p, i, end);
    const std::uint16_t code =
        powerCalibration ? Sweep().AttenuatorCodeModelC(i) : Td25PowerCode(range, i);
    PackTd25Fields(point.Setup, p, code);
    // Near the listed frequencies the synthesizers need their set-up again;
    // a change of class restarts everything as a first point does.
    const int proximity = Td25ProximityClass(point.Frequency);
    const bool first = IsFirstPoint(range, i) || proximity != Td25ClassCache;
    Td25ClassCache = proximity;
    if (first)
        AddStwInitPackets(item, *SynthTD25, RFOff);
    if (model == 7 && (first || point.Setup.RefSelect != RefSelectCache))
        AddRefSelectPacket(item, point.Setup.RefSelect);
    const std::uint16_t delay = DelayCode(SynthTD25->GetMeasureDelay(), range, i);
    const std::uint16_t option = model == 7 ? static_cast<std::uint16_t>(point.Setup.IfSelect)
                                            : std::uint16_t(point.Setup.AuxFlag);
    AddSettingsPacket(item, first, IfBandwidthCode(point.IFBW), delay, option, 0);
    item.Commands.push_back(p);
}

// --- LMX2594 families -----------------------------------------------------

std::uint8_t TScanner::Lx55PowerCode(const TRange &range, int i) const
{
    if (range.LoCalibrationMode)
        return 0;
    const std::uint8_t constant = LowPower ? SynthLX55->OutBPower : SynthLX55->OutAPower;
    if (SynthLX55->LevelControl == TLx55LevelControl::ConstantCode)
        return constant;
    int code = 0;
    if (range.PowerCalibrationRange) {
        const std::uint8_t *tableItem = nullptr;
        switch (range.PowerCalibrationPhase) {
        case 0:
            code = constant;
            break;
        case 1:
            tableItem = Sweep().PowerTableItem(i);
            code = tableItem ? tableItem[LowPower ? 0x20 : 0x11] : 0;
            break;
        case 2:
            tableItem = Sweep().PowerTableItem(i);
            code = tableItem ? tableItem[LowPower ? 0x25 : 0x16] : 0;
            break;
        default:
            code = 0;
            break;
        }
    } else if (Sweep().IsPowerCalibrationMissing()) {
        code = constant;
    } else {
        code = Sweep().PowerTableByteAt(range.Point(i)->Frequency, LowPower);
    }
    return static_cast<std::uint8_t>(std::clamp(code, 0, 31));
}

void TScanner::PackLx55Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint8_t code)
{
    const int model = ConnectedModelIndex();
    const Lmx2594Fields &l = setup.SignalLmx;
    // Models 13-15 have their two outputs the other way round.
    const bool swapped = model >= 13 && model <= 15;
    const bool outputAOff = swapped ? !LowPower : LowPower;
    PutLx55Body(packet, l, ShiftedCap(l.VCO_CAPCTRL, SynthLX55->CapShift));
    packet.Bytes[17] =
        static_cast<std::uint8_t>((l.CHDIV_DIV2 & 1) << 5 | (outputAOff ? 0x40 : 0x80));
    packet.Bytes[18] = static_cast<std::uint8_t>(code & 0x3F);
    packet.Bytes[19] = static_cast<std::uint8_t>(code & 0x3F);
    TLmxPointBits bits = LmxPointBitsOf(l);
    bits.SelectA = outputAOff ? Lmx2594MuxOff : l.OUTA_MUX;
    bits.SelectB = outputAOff ? l.OUTB_MUX : Lmx2594MuxOff;
    bits.Doubler = false;
    PutLmxPoint(packet, bits, model);

    TRffc507xRegisters wh;
    SynthLX55->GetHeterodyneRegisters(wh);
    PutRffcGroup(packet, 20, setup.HeterodyneRffc, wh, 0x7FFF);
}

void TScanner::PackV90KFields(const TPointSetup &setup, TCmdRequest &packet, std::uint8_t code,
                              std::uint16_t wordA, std::uint16_t wordB, double actualFrequency)
{
    const int model = ConnectedModelIndex();
    const Lmx2594Fields &l = setup.SignalLmx;
    const double edge = SynthT80->MultiplierX2Edge;
    PutT80Body(packet, 2, l, ShiftedCap(l.VCO_CAPCTRL, SynthT80->RfCapShift));
    if (actualFrequency <= edge)
        packet.Bytes[11] |= 0x40;
    if (actualFrequency > edge)
        packet.Bytes[11] |= 0x80;
    packet.Bytes[12] = static_cast<std::uint8_t>(code & 0x3F);
    packet.Bytes[13] = static_cast<std::uint8_t>(code & 0x3F);
    // The doubler flag itself travels in bit 15 through the field bits.
    if (model == 16 && l.MultiplierFlag != 0)
        packet.SetU16(14, static_cast<std::uint16_t>(wordA & 0xFFF));
    else
        packet.SetU16(14,
                      static_cast<std::uint16_t>((l.SYSREF_DIV & 0x7FF) | (l.SYSREF_EN & 1) << 11 |
                                                 (l.SYSREF_DIV_PRE & 7) << 12));
    packet.SetU16(16, static_cast<std::uint16_t>(wordB & 0xFFF));
    PutLmxPoint(packet, LmxPointBitsOf(l), model);
}

void TScanner::PackTM95Fields(const TPointSetup &setup, TCmdRequest &packet, std::uint8_t code)
{
    const Lmx2594Fields &h = setup.HeterodyneLmx;
    PutT80Body(packet, 18, h, ShiftedCap(h.VCO_CAPCTRL, SynthT80->LoCapShift));
    packet.Bytes[19] |= static_cast<std::uint8_t>((h.PLL_R & 7) << 4 | (h.PLL_N & 0x80));
    packet.SetU16(20, static_cast<std::uint16_t>(packet.U16(20) | (h.PLL_N & 0x7F) << 9));
    packet.SetU16(22, static_cast<std::uint16_t>(h.PLL_NUM >> 16));
    packet.SetU16(24, static_cast<std::uint16_t>(h.PLL_NUM));
    // Bits 6 and 7 would power the heterodyne's outputs down.
    packet.Bytes[27] |= static_cast<std::uint8_t>(h.CHDIV & 0x1F);
    packet.Bytes[28] = static_cast<std::uint8_t>((code & 0x3F) | (h.OUTA_MUX & 3) << 6);
    packet.Bytes[29] = static_cast<std::uint8_t>((code & 0x3F) | (h.OUTB_MUX & 3) << 6);
}

void TScanner::PackVcoCalFields(const TPointSetup &setup, const TRange &range, TCmdRequest &packet)
{
    const int model = ConnectedModelIndex();
    const bool t80 = model == 16 || model == 17;
    const Lmx2594Fields &l =
        t80 && !range.VcoCalibrationMode ? setup.HeterodyneLmx : setup.SignalLmx;
    // The calibration wants the table's own codes: no shift, no limit.
    TLmxPointBits bits = LmxPointBitsOf(l);
    bits.Doubler = false;
    if (t80) {
        PutT80Body(packet, 2, l, l.VCO_CAPCTRL);
        PutLmxPoint(packet, bits, model);
        packet.Bytes[12] = static_cast<std::uint8_t>((l.OUTA_MUX & 3) << 6);
        packet.Bytes[13] = static_cast<std::uint8_t>((l.OUTB_MUX & 3) << 6);
    } else {
        PutLx55Body(packet, l, l.VCO_CAPCTRL);
        bits.ChDiv = 0;
        bits.SelectA = bits.SelectB = 0;
        PutLmxPoint(packet, bits, model);
    }
}

void TScanner::BuildPointLX55(TScanItem &item, int i, bool end)
{
    if (!SynthLX55 || !item.Range)
        return;
    const TRange &range = *item.Range;
    const TFPoint &point = *range.Point(i);
    const bool service = range.ServiceMode;
    Lmx2594Options &options = SynthLX55->GetSignalOptions();
    SetCalibrationFlags(options, service);
    TCmdRequest p;
    InitPointPacket(p, i, end);
    if (service)
        PackVcoCalFields(point.Setup, range, p);
    else
        PackLx55Fields(point.Setup, p, Lx55PowerCode(range, i));

    // Inside a measured VCO window the heterodyne runs on another VCO band:
    // its word 5 changes, which takes an initialisation packet.
    TRffc507xRegisters wh;
    SynthLX55->GetHeterodyneRegisters(wh);
    std::uint32_t wanted = 0xFF06;
    if (SynthLX55->LoVcoWindowsLoaded) {
        static constexpr std::uint8_t BandOfWindow[TT55LoVcoSetup::WindowCount] = {0, 1, 2, 2,
                                                                                   2, 1, 2};
        for (int k = 0; k < TT55LoVcoSetup::WindowCount; ++k) {
            const TT55LoVcoSetup::TWindow &window = SynthLX55->LoVcoWindows.Windows[k];
            if (InFrequencyWindow(window.Lower, window.Upper, point.Frequency)) {
                wanted = 0x7F06;
                p.Bytes[24] = static_cast<std::uint8_t>((p.Bytes[24] & ~3) | BandOfWindow[k]);
                break;
            }
        }
    }
    const bool vcoRule = wh[5] != wanted;
    wh[5] = wanted;
    const bool first = IsFirstPoint(range, i);
    if (!end && (first || vcoRule)) {
        TCmdRequest init;
        init.SetU16(0, PacketBoardInit);
        init.SetU16(2, OptionWord(options));
        for (int k = 0; k < 7; ++k)
            init.SetU16(4 + 2 * k, Low16(wh[RffcInitWords[k]]));
        init.Bytes[18] = RFOff ? 0 : 1;
        init.Bytes[19] = 1;
        item.Commands.push_back(init);
    }
    if (service) {
        // The instrument reports each calibration point itself; the
        // auxiliary packet opens and closes the run.
        if (i == 0 || end) {
            TCmdRequest aux = AuxiliaryPacket();
            aux.Bytes[2] = end ? 0 : 1;
            item.Commands.push_back(aux);
        }
    } else {
        const std::uint16_t delay = MeasureDelayCode(*SynthLX55, range, i, end);
        AddSettingsPacket(item, first || vcoRule, IfBandwidthCode(point.IFBW), delay,
                          static_cast<std::uint16_t>(point.Setup.IfSelect), 0);
    }
    item.Commands.push_back(p);
}

void TScanner::BuildPointT80(TScanItem &item, int i, bool end)
{
    if (!SynthT80 || !item.Range)
        return;
    const TRange &range = *item.Range;
    const TFPoint &point = *range.Point(i);
    const int model = ConnectedModelIndex();
    const bool service = range.ServiceMode;
    SetCalibrationFlags(SynthT80->GetSignalOptions(), service);
    SetCalibrationFlags(SynthT80->GetHeterodyneOptions(), service);
    TCmdRequest p;
    InitPointPacket(p, i, end);
    if (service) {
        PackVcoCalFields(point.Setup, range, p);
    } else {
        int wordA = std::clamp<int>(SynthT80->DacMafc, 0, 4095);
        int wordB = std::clamp<int>(SynthT80->DacMaam, 0, 4095);
        if (range.PowerCalibrationRange) {
            if (model == 16 && range.PowerCalibrationPhase == 1)
                wordA = Sweep().PowerTableWord(i);
        } else if (!Sweep().IsPowerCalibrationMissing()) {
            std::uint16_t b = static_cast<std::uint16_t>(wordB);
            std::uint16_t a = static_cast<std::uint16_t>(wordA);
            Sweep().PowerTableLookupModelF(b, a, point.ActualFrequency, range.PointOutputPower(i));
            wordB = b;
            if (model == 16)
                wordA = a;
        }
        wordA = std::clamp(wordA, 0, 4095);
        wordB = std::clamp(wordB, 0, 4095);
        PackV90KFields(point.Setup, p, 15, static_cast<std::uint16_t>(wordA),
                       static_cast<std::uint16_t>(wordB), point.ActualFrequency);
        PackTM95Fields(point.Setup, p, T80HeterodynePowerCode(point.ActualFrequency));
    }
    const bool first = IsFirstPoint(range, i);
    if (first && !end) {
        TCmdRequest init;
        init.SetU16(0, PacketBoardInit);
        init.SetU16(2, OptionWord(SynthT80->GetSignalOptions()));
        init.SetU16(4, OptionWord(SynthT80->GetHeterodyneOptions()));
        init.Bytes[6] = RFOff ? 0 : 1;
        init.Bytes[7] = 1;
        item.Commands.push_back(init);
    }
    if (service && (i == 0 || end)) {
        TCmdRequest aux = AuxiliaryPacket();
        aux.Bytes[2] = range.VcoCalibrationMode ? 1 : 2;
        aux.Bytes[3] = end ? 0 : 1;
        item.Commands.push_back(aux);
    }
    if (first && !end) {
        TCmdRequest raw;
        raw.SetU16(0, PacketRawCapture);
        if (range.SAChannel) {
            raw.SetU32(2, static_cast<std::uint32_t>(Sweep().RawCaptureRecordSize()));
            raw.Bytes[6] = 1;
            raw.Bytes[7] = Sweep().RawCaptureReceiver();
        }
        item.Commands.push_back(raw);
    }
    if (!service) {
        const double edge = SynthT80->MultiplierX2Edge;
        std::uint16_t delay = DelayCode(SynthT80->MeasureDelay, range, i);
        // A new channel divider and the change-over to the doubled band
        // both need the synthesizer to settle longer.
        if (point.Setup.SignalLmx.CHDIV != DividerCodeCache) {
            DividerCodeCache = point.Setup.SignalLmx.CHDIV;
            delay = static_cast<std::uint16_t>(delay + BoardDelaySteps(SynthT80->BackScanDelay));
        }
        if (i >= 2 && range.Point(i - 1)->Frequency <= edge && point.Frequency > edge)
            delay = static_cast<std::uint16_t>(delay + BoardDelaySteps(SynthT80->SwitchDelay));
        if (end)
            delay = std::max(delay, BoardDelaySteps(SynthT80->BackScanDelay));
        AddSettingsPacket(item, first, IfBandwidthCode(point.IFBW), delay,
                          static_cast<std::uint16_t>(point.Setup.IfSelect), 0);
    }
    item.Commands.push_back(p);
}
