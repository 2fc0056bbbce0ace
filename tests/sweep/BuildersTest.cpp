// Golden packets of the family builders. Board words and records are set by
// the tests, and every expected byte is worked out by hand from the packet
// layouts.

#include "SweepFixture.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <vector>

using Kind = std::vector<std::uint16_t>;
using Bytes = std::vector<int>;

namespace
{

// Each call rebuilds the list, so a setting changed just before it shows in the packets returned.
// The reference points into the scanner's own list and is good for reading only until the next
// rebuild, so a test that needs a packet after that has to copy it. at() throws when item k does
// not exist.
const std::vector<TCmdRequest> &ItemOf(TSweepModel &m, std::size_t k = 0)
{
    m.Scanner->RebuildScanList();
    return m.Scanner->ScanList.at(k).Commands;
}

// The fraction comes in two parts because the packets carry it so: fracHigh as a whole 16-bit
// word, fracLow in the upper byte of the next one. 0xABCD and 0xEF give the bytes CD AB 00 EF. The
// prescaler is passed as its value, 2 or 4, and the builder turns it into an exponent.
Rffc507xFields Rffc(int r, int n, int divExp, int prescaler, int fracHigh, int fracLow,
                    int path = 0)
{
    Rffc507xFields f;
    f.R = r;
    f.N = n;
    f.DividerExp = divExp;
    f.Prescaler = prescaler;
    f.FracHigh = fracHigh;
    f.FracLow = fracLow;
    f.PathCode = path;
    return f;
}

// R is fixed at 1, and no range is checked. The two modes choose the signal path: on the TDK70
// board modeA selects the x64 stage and modeB the tripler, as the flag bytes expected there show.
Stw81200Fields Stw(int n, int frac, int mod, int divExp, int modeA, int modeB)
{
    Stw81200Fields f;
    f.R = 1;
    f.N = n;
    f.Fraction = frac;
    f.Modulus = mod;
    f.DividerExp = divExp;
    f.ModeA = static_cast<std::uint8_t>(modeA);
    f.ModeB = static_cast<std::uint8_t>(modeB);
    return f;
}

} // namespace

TEST(BuildersLX, OnePointItemRepeatsTheInitialisationBeforeItsEnd)
{
    TSweepModel m(0);
    // Apart from 0x7FFF, the last hex digit of each word in both tables is its index, so a word
    // sent from the wrong place shows at once. Word 6 has extra bits set to show which of them the
    // builder keeps when it puts R in.
    SynthLX->SignalRegisters = {0xA000, 0x1101, 0x1102, 0x1103, 0x1104,
                                0x1105, 0xF0F6, 0x1107, 0x1108, 0x1109};
    SynthLX->HeterodyneRegisters = {0xB000, 0x2201, 0x2202, 0x2203, 0x2204,
                                    0x2205, 0x7FFF, 0x2207, 0x2208, 0x2209};
    SynthLX->HeterodyneWord7 = 0x2207;
    TPointSetup s{};
    // All fields differ between the two synthesizers, so exchanged halves or fields cannot give
    // the same bytes.
    s.SignalRffc = Rffc(1, 0x155, 3, 2, 0xABCD, 0xEF);
    s.HeterodyneRffc = Rffc(1, 0x0AA, 1, 4, 0x1234, 0x56);
    m.AddChannel({1000}, s);
    m.Scanner->LowPower = true;
    const auto &c = ItemOf(m);
    // Kinds gives 0 for a point packet whatever its index, while Type() holds the index itself.
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFC, 0, 0xFFFD, 0xFFFC, 0xFFFF}));

    // Words 1 to 5, 7 and 8 of each table travel here. Words 0 and 6 go with the point packet
    // instead, and word 9 is in neither. Byte 30 is the signal's on flag, which the last check of
    // this test sees cleared.
    EXPECT_EQ(BytesOf(c[0], 0, 31),
              (Bytes{0xFD, 0xFF, 0x01, 0x11, 0x02, 0x11, 0x03, 0x11, 0x04, 0x11, 0x05,
                     0x11, 0x07, 0x11, 0x08, 0x11, 0x01, 0x22, 0x02, 0x22, 0x03, 0x22,
                     0x04, 0x22, 0x05, 0x22, 0x07, 0x22, 0x08, 0x22, 0x01, 0x01}));
    // Measure delay 130 us = 26 steps; the end at least the back-scan's 200.
    EXPECT_EQ(BytesOf(c[1], 0, 11), (Bytes{0xFC, 0xFF, 26, 0, 0x0A, 0x03, 0, 0, 1, 0, 0, 0}));
    // Word 6 keeps all bits but 12 to 14, which take R: 0xF0F6 with R = 1 gives 0x90F6. The next
    // word packs N << 7, the divider exponent << 4 and the prescaler's exponent << 2: 0xAA80 +
    // 0x30 + 0x04 = 0xAAB4. The heterodyne half follows the same pattern from byte 12, where
    // 0x5500 + 0x10 + 0x08 = 0x5518.
    EXPECT_EQ(BytesOf(c[2], 0, 31),
              (Bytes{0,    0,    0x00, 0xA0, 0xF6, 0x90, 0xB4, 0xAA, 0xCD, 0xAB, 0,
                     0xEF, 0x00, 0xB0, 0xFF, 0x1F, 0x18, 0x55, 0x34, 0x12, 0,    0x56,
                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0}));
    // A step is 5 us, so the end waits 1 ms, where the single point needs only its 26 steps.
    EXPECT_EQ(c[4].U16(2), 200);
    EXPECT_EQ(c[4].U16(8), 1) << "every settings packet carries low power";
    // The end repeats the settings of the item's last point, here also its first; only the type
    // word differs.
    EXPECT_EQ(BytesOf(c[5], 2, 31), BytesOf(c[2], 2, 31));

    m.Scanner->RFOff = true;
    EXPECT_EQ(ItemOf(m)[0].Bytes[30], 0) << "the signal switched off";
}

TEST(BuildersLX50, LevelCodeAndMultiplierBand)
{
    TSweepModel m(1);
    TPointSetup low{};
    // The last argument, the path code, is what byte 22 of the point packet carries. 46 and 50
    // make the direct and the doubled point easy to tell apart.
    low.SignalRffc = Rffc(1, 60, 0, 2, 0, 0, 46); // 32 x 60 x 2 = 3840 MHz, direct
    TPointSetup doubled{};
    doubled.SignalRffc = Rffc(1, 90, 0, 2, 0, 0, 50); // 5760 x 2 = 11520 MHz
    TRange *r = m.AddChannel({3840, 6000}, low);
    // AddChannel gives the same setup to both points, so the second one is replaced afterwards.
    r->Point(1)->Setup = doubled;
    // A copy and not a reference, because c takes a second build further down.
    auto c = ItemOf(m);
    // The settings packet comes again before the second point because its multiplier word changes
    // from 0 to 1, and once more before the end.
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFC, 0, 0xFFFC, 0, 0xFFFC, 0xFFFF}));
    EXPECT_EQ(c[2].Bytes[22], 46);
    EXPECT_EQ(c[1].U16(6), 0) << "3840 MHz lies below the multiplier band";
    EXPECT_EQ(c[3].U16(6), 1) << "6000 MHz lies inside it";
    EXPECT_EQ(c[4].Bytes[22], 50);
    EXPECT_EQ(c[1].U16(8), 0);

    m.Scanner->LowPower = true;
    c = ItemOf(m);
    EXPECT_EQ(c[2].Bytes[22], 45) << "low power in the direct band";
    EXPECT_EQ(c[4].Bytes[22], 50);
    EXPECT_EQ(c[1].U16(8), 0) << "LX50 sends no low-power word";
}

// The offset synthesizer has its own 0xFFFA packet. It is sent at the start and again on entering
// and on leaving the flagged point, so only a change of the flag between neighbouring points costs
// a packet.
TEST(BuildersTD10, OffsetSynthesizerFollowsTheSpurFlag)
{
    TSweepModel m(10);
    SynthTD10->OffsetRegisters = {0xC000, 0x3301, 0x3302, 0x3303, 0x3304,
                                  0x3305, 0x0000, 0x3307, 0x3308, 0x3309};
    TPointSetup s{};
    s.OffsetRffc = Rffc(2, 0x100, 0, 4, 0x0001, 0x02);
    TRange *r = m.AddChannel({100, 200, 300}, s);
    // Only the middle point is flagged, which gives one change into the spur setting and one out
    // of it.
    r->Point(1)->Setup.SpurFlag = 1;
    const auto &c = ItemOf(m);
    EXPECT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFA, 0xFFFC, 0, 0xFFFA, 0, 0xFFFA, 0, 0xFFFC, 0xFFFF}));
    // The table words come first, with word 0 moved behind word 8, then the computed ones. R = 2
    // in bits 12 to 14 of an empty word 6 gives 0x2000. N and the prescaler give 0x100 << 7 plus 2
    // << 2, which is 0x8008. The fraction follows as 0x0001 and 0x0200.
    EXPECT_EQ(BytesOf(c[1], 0, 31),
              (Bytes{0xFA, 0xFF, 0x01, 0x33, 0x02, 0x33, 0x03, 0x33, 0x04, 0x33, 0x05,
                     0x33, 0x07, 0x33, 0x08, 0x33, 0x00, 0xC0, 0x00, 0x20, 0x08, 0x80,
                     0x01, 0x00, 0x00, 0x02, 0,    0,    0,    0,    0,    0}));
}

TEST(BuildersTD70, GoldenPointAndInitialisationPackets)
{
    TSweepModel m(4);
    SynthTD70->LevelControl = TSynthTD70::TLevelControl::rbConstantCode;
    // Wider than the 12 bits sent, so the point packet must show 0xABC.
    SynthTD70->ConstantCode = 0x1ABC;
    TPointSetup s{};
    // The signal and heterodyne values differ in N, fraction, divider exponent and modes; only the
    // modulus is shared.
    s.SignalStw = Stw(0x1ABCD, 0x12345, 0x1FFFFE, 2, 1, 1);
    s.HeterodyneStw = Stw(0x0F0F0, 0x54321, 0x1FFFFE, 5, 0, 0);
    s.AuxFlag = 1;
    m.AddChannel({10000, 10001}, s);
    m.Scanner->RFOff = true;
    const auto &c = ItemOf(m);
    // Each synthesizer has its own initialisation packet, told apart by the number in bytes 2 and
    // 3: 1 for the signal, 2 for the heterodyne. The second point shares the first one's setup and
    // needs no settings packet of its own.
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFD, 0xFFFC, 0, 0, 0xFFFC, 0xFFFF}));
    // With the output off, the word at byte 4 is 0x1A000001. The heterodyne's stays at 0x18000001,
    // so bit 25 is what tells the two apart.
    EXPECT_EQ(BytesOf(c[0], 0, 31),
              (Bytes{0xFD, 0xFF, 1,    0,    0x01, 0x00, 0x00, 0x1A, 0x0D, 0x8B, 0x07,
                     0x20, 0x00, 0x00, 0x00, 0x28, 0x9A, 0x00, 0x00, 0x34, 0x00, 0x00,
                     0x80, 0x39, 0x03, 0x00, 0x00, 0x44, 0,    0,    0,    0}));
    EXPECT_EQ(c[1].U16(2), 2);
    EXPECT_EQ(c[1].U32(4), 0x18000001u) << "the heterodyne is never switched off";
    EXPECT_EQ(c[1].U32(8), 0x23878B0Du);
    EXPECT_EQ(c[2].U16(6), 1) << "the auxiliary flag";
    const TCmdRequest &p = c[3];
    // N fills the low bits of the first word of each synthesizer, here 0x1ABCD below the fixed
    // 0x03200000.
    EXPECT_EQ(p.U32(2), 0x0321ABCDu);
    // The divider exponent stands at bit 21 in both the fraction and the modulus word. 2 << 21 is
    // 0x400000, which with 0x12345 and the upper bits gives 0x09412345. For the heterodyne 5 << 21
    // is 0xA00000, hence 0x08A54321. Bit 24 is set only for the signal, whose modes are 1.
    EXPECT_EQ(p.U32(6), 0x09412345u);
    EXPECT_EQ(p.U32(10), 0x105FFFFEu);
    EXPECT_EQ(p.U32(14), 0x0320F0F0u);
    EXPECT_EQ(p.U32(18), 0x08A54321u);
    EXPECT_EQ(p.U32(22), 0x10BFFFFEu);
    EXPECT_EQ(p.U16(26), 0xABC);
    EXPECT_EQ(p.Bytes[28], 1) << "tripled";
    EXPECT_EQ(BytesOf(p, 29, 31), (Bytes{0, 0, 0}));
}

TEST(BuildersTD70, SourceCodeFromTheFactoryTableOrTheBoard)
{
    TSweepModel m(4);
    // Set first although the table is in use, so that a builder taking the board's code by mistake
    // would give 1720 and not 0x234.
    SynthTD70->ConstantCode = 1720;
    m.Services.StepCode = 0x1234;
    TRange *r = m.AddChannel({5000});
    // Differs from the nominal 5000 to show that the lookup is asked for the actual frequency.
    r->Point(0)->ActualFrequency = 5000.5;
    m.Scanner->LowPower = true;
    EXPECT_EQ(ItemOf(m)[3].U16(26), 0x234) << "the table's code, low 12 bits";
    // The count belongs to the single rebuild above, so it has to be checked before the list is
    // built again.
    ASSERT_EQ(m.Services.Asked.size(), 2u) << "the point and the end built from it";
    EXPECT_EQ(m.Services.Asked[0].Frequency, 5000.5);
    EXPECT_EQ(m.Services.Asked[0].Level, -15.0);

    SynthTD70->LevelControl = TSynthTD70::TLevelControl::rbConstantCode;
    EXPECT_EQ(ItemOf(m)[3].U16(26), 1720) << "the board's code whatever the table holds";
}

// Four points, each differing from the one before in one respect more, show which change sends
// which packet. A new band word repeats both initialisations, a new reference selection sends
// 0xFFFA, and a new delay or IF selection sends 0xFFFC.
TEST(BuildersTDK70, BandWordReferenceSelectionAndSwitchDelay)
{
    TSweepModel m(8);
    TPointSetup s{};
    s.SignalStw = Stw(0x100, 0x10, 0x1FFFFF, 1, 1, 0);
    s.HeterodyneStw = Stw(0x200, 0x20, 0x1FFFFF, 0, 0, 0);
    TRange *r = m.AddChannel({30, 2000, 3500, 3600}, s);
    // Point 1 swaps the roles: the heterodyne goes to x64 while the signal leaves it for the
    // tripler.
    r->Point(1)->Setup.HeterodyneStw.ModeA = 1;
    r->Point(1)->Setup.SignalStw.ModeA = 0;
    r->Point(1)->Setup.SignalStw.ModeB = 1;
    r->Point(3)->Setup.RefSelect = 2;
    r->Point(3)->Setup.IfSelect = 1;
    const auto &c = ItemOf(m);
    // Indexes used below: 4, 6, 9 and 12 are the points, 7 and 8 the initialisation repeated for
    // the band change between 2000 and 3500 MHz, 10 and 11 the packets for the new reference and
    // IF selection of the last point. No settings packet precedes the end.
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFD, 0xFFFA, 0xFFFC, 0, 0xFFFC, 0, 0xFFFD, 0xFFFD, 0,
                              0xFFFA, 0xFFFC, 0, 0xFFFF}));
    const TCmdRequest &p0 = c[4];
    // The divider exponent stands at bit 21 as on the TD70: 1 << 21 is 0x200000, which makes
    // 0x08200010 of the fraction 0x10 and 0x113FFFFF of the full 21-bit modulus.
    EXPECT_EQ(p0.U32(2), 0x03200100u);
    EXPECT_EQ(p0.U32(6), 0x08200010u) << "x64 band: bit 24 of the fraction word clear";
    EXPECT_EQ(p0.U32(10), 0x113FFFFFu) << "and set in the modulus word";
    EXPECT_EQ(p0.U32(14), 0x03200200u);
    EXPECT_EQ(p0.U32(18), 0x09000020u);
    EXPECT_EQ(p0.U32(22), 0x101FFFFFu);
    EXPECT_EQ(p0.Bytes[28], 1);
    // Bit 0 stands for the signal's x64 stage, bit 1 for the heterodyne's and bit 2 for the
    // tripler.
    EXPECT_EQ(c[6].Bytes[28], 4 | 2) << "tripled signal, heterodyne x64";
    // 80 us measure + 100 us switch delay on the first point.
    EXPECT_EQ(c[3].U16(2), 16 + 20);
    EXPECT_EQ(c[0].U32(8), SynthTDK70->GetBandControlWord(30));
    EXPECT_EQ(c[7].U32(8), SynthTDK70->GetBandControlWord(3500));
    EXPECT_NE(SynthTDK70->GetBandControlWord(3500), SynthTDK70->GetBandControlWord(2000));
    // The heterodyne's packet is repeated together with the signal's, but its word comes straight
    // from the board's table and not from the band.
    EXPECT_EQ(c[8].U32(8), SynthTDK70->HeterodyneRegisters[4]);
    // The delay drops from 36 steps to 16, which is why point 1 has a settings packet at all.
    EXPECT_EQ(c[5].U16(2), 16) << "no switch delay after the first point";
    EXPECT_EQ(c[10].Bytes[2], 2);
    EXPECT_EQ(c[11].U16(6), 1);
    EXPECT_EQ(c[11].U16(2), 16) << "and no end rule";

    m.Scanner->RFOff = true;
    EXPECT_EQ(ItemOf(m)[4].Bytes[28], 0) << "the x64 stage stays off with the signal";
}

TEST(BuildersTD25, Model7AttenuatorSquareWave)
{
    TSweepModel m(7);
    SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbAttMeandr;
    // With 100 points each half of the wave lasts 5 points, so points 0 to 4 carry 0x7F, 5 to 9
    // carry 0 and 10 to 14 carry 0x7F again.
    std::vector<double> f(100, 2000.0);
    m.AddChannel(f);
    std::vector<TCmdRequest> points;
    // Keeps the point packets only, so that the index below is the point's index, free of the
    // packets in between.
    for (const TCmdRequest &p : ItemOf(m))
        if (p.Type() < PacketPointLimit)
            points.push_back(p);
    ASSERT_EQ(points.size(), 100u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(points[i].Bytes[27], (i / 5) % 2 ? 0 : 0x7F) << i;
        EXPECT_EQ(points[i].Bytes[26], 0x20) << i;
    }
    SynthTD25->cbAttenuator10dB = true;
    EXPECT_EQ(ItemOf(m)[4].Bytes[26], 0) << "the 10 dB attenuator in the path";
}

TEST(BuildersTD25, SourceCodesByMode)
{
    using TMode = TSynthTD25::TAttenuatorMode;
    // The models place the code differently, so code and bit5 are compared with other bytes for
    // model 7 than for 5 and 6. n is the number of points, which the ramp and square-wave modes
    // need along with i.
    struct Case {
        int model;
        TMode mode;
        bool lowPower, tenDb;
        int i, n;
        int code; // what the packet carries: byte 26 & 0x3F (models 5, 6) or byte 27 & 0x7F
        int bit5; // model 7: bit 5 of byte 26
    };
    const Case cases[] = {
        {5, TMode::rbStandartCalibration, false, false, 0, 4, 32, 0},
        {5, TMode::rbStandartCalibration, true, false, 0, 4, 63, 0},
        {6, TMode::rbConstantCode, false, false, 0, 4, 0x25, 0}, // (0xA5 & 0x1F) | 0x20
        {6, TMode::rbConstantCode, false, true, 0, 4, 0x05, 0},  // 10 dB in: F cleared
        {7, TMode::rbConstantCode, false, false, 0, 4, 0x25, 0x20},
        {7, TMode::rbAttRamp, false, false, 1, 40, 69, 0x20},      // fmod(11, 20) x 127 / 20
        {7, TMode::rb10dBMeandr, false, false, 2, 40, 0x25, 0x20}, // q = 1: F set...
        {7, TMode::rb10dBMeandr, false, false, 0, 40, 0x25, 0},    // ...q = 0: F clear
        {7, TMode::rbStandartCalibration, false, false, 0, 4, 0x44, 0x20}, // the table's 0xC4
    };
    for (const Case &c : cases) {
        TSweepModel m(c.model);
        SynthTD25->AttenuatorMode = c.mode;
        // Has bits above what any model sends: model 7 keeps the low 7 bits, 0x25, and model 6 the
        // low 5, with bit 5 then set or cleared by the 10 dB attenuator.
        SynthTD25->AttenuatorCode = 0x1A5;
        SynthTD25->cbAttenuator10dB = c.tenDb;
        m.Scanner->LowPower = c.lowPower;
        m.Services.StepCode = 0xC4;
        TRange *r = m.AddChannel(std::vector<double>(static_cast<std::size_t>(c.n), 2000.0));
        // Asked directly only to print the raw code beside a failure; the checks read the packet.
        const std::uint16_t code = m.Scanner->Td25PowerCode(*r, c.i);
        m.Scanner->RebuildScanList();
        TCmdRequest p;
        // Type() holds the point's index, which finds point i wherever it stands between the other
        // packets. Without a match p would stay a default packet.
        for (const TCmdRequest &q : m.Scanner->ScanList[0].Commands)
            if (q.Type() == c.i)
                p = q;
        const int index = static_cast<int>(&c - cases);
        if (c.model == 7) {
            EXPECT_EQ(p.Bytes[27] & 0x7F, c.code) << index << " code " << code;
            EXPECT_EQ(p.Bytes[26] & 0x20, c.bit5) << index;
        } else {
            EXPECT_EQ(p.Bytes[26] & 0x3F, c.code) << index << " code " << code;
        }
    }
}

// A point near certain frequencies belongs to a class, and the initialisation is repeated when the
// class differs from the previous point's. 975 and 978 MHz share one, so 978 follows without new
// packets. 980 MHz leaves it and 4930 MHz changes it again, each time with two initialisation
// packets and one settings packet.
TEST(BuildersTD25, ProximityClassChangesResendTheInitialisation)
{
    TSweepModel m(5);
    // 980 MHz lies just outside the 970 MHz class.
    m.AddChannel({500, 975, 978, 980, 4930});
    EXPECT_EQ(Kinds(ItemOf(m)),
              (Kind{0xFFFD, 0xFFFD, 0xFFFC, 0, 0xFFFD, 0xFFFD, 0xFFFC, 0, 0, 0xFFFD, 0xFFFD, 0xFFFC,
                    0, 0xFFFD, 0xFFFD, 0xFFFC, 0, 0xFFFF}));
}

TEST(BuildersTD25, X64FlagsAndPowerCalibrationItems)
{
    {
        // Model 5 has no power calibration steps: the item is there, but holds no commands.
        TSweepModel five(5);
        five.AddChannel({10, 11});
        five.Scanner->RebuildScanListForPowerCalibration();
        ASSERT_EQ(five.Scanner->ScanList.size(), 1u);
        EXPECT_TRUE(five.Scanner->ScanList[0].Commands.empty());
    }
    TSweepModel m(6);
    TPointSetup s{};
    s.SignalStw = Stw(0x40, 0, 0x1FFFFF, 0, 1, 1);
    s.HeterodyneStw = Stw(0x41, 0, 0x1FFFFF, 0, 1, 1);
    m.AddChannel({10, 11, 12}, s);
    // Copied because the calibration rebuild below replaces the list.
    const TCmdRequest p = ItemOf(m)[3];
    EXPECT_EQ(p.Bytes[26], 0x80 | 32) << "signal x64 with the standard code";
    EXPECT_EQ(p.Bytes[27], 0x80) << "heterodyne x64";

    m.Scanner->RebuildScanListForPowerCalibration();
    // Three points step through the codes 0, 1 and 2, and the end repeats the last one, which
    // makes four entries.
    std::vector<int> codes;
    for (const TCmdRequest &q : m.Scanner->ScanList[0].Commands)
        if (q.Type() < PacketPointLimit || q.Type() == PacketItemEnd)
            codes.push_back(q.Bytes[26] & 0x3F);
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 2})) << "the calibration's attenuator steps";
}

TEST(BuildersTD70, PowerCalibrationItemsStepTheSource)
{
    TSweepModel m(4);
    TRange *r = m.AddChannel({100, 200});
    // Left switched on to show that the calibration ignores it: the codes still rise from 0x500.
    r->ReverseSweep = true; // power calibrations never reverse
    m.Scanner->RebuildScanListForPowerCalibration();
    std::vector<int> codes;
    for (const TCmdRequest &q : m.Scanner->ScanList[0].Commands)
        if (q.Type() < PacketPointLimit || q.Type() == PacketItemEnd)
            codes.push_back(q.U16(26));
    EXPECT_EQ(codes, (std::vector<int>{0x500, 0x501, 0x501}));
    EXPECT_EQ(m.Services.Cancels, 0);
}

namespace
{

// The capacitor code 185 is chosen close to the upper limit, so that a positive CapShift runs into
// it. The distinct digits of N and the numerator make their byte order visible in the packets.
Lmx2594Fields Lx55Signal()
{
    Lmx2594Fields l;
    l.VCO_CAPCTRL = 185;
    l.VCO_SEL = 5;
    l.PLL_R_PRE = 2;
    l.VCO_DACISET = 0x1AB;
    l.PLL_R = 3;
    l.PLL_N = 0x1234;
    l.PLL_DEN = 0xFFFFFFFF;
    l.PLL_NUM = 0x89ABCDEF;
    l.CPG = 3;
    l.PFD_DLY_SEL = 4;
    l.CHDIV = 5;
    l.CHDIV_DIV2 = 1;
    l.OUTA_MUX = 0;
    l.OUTB_MUX = 1;
    return l;
}

// Starts from default options, so nothing a model left behind remains. Flag4 and Flag5 are not set
// here, since the builder writes them itself for each item.
void SetLx55Options(Lmx2594Options &o)
{
    o = Lmx2594Options{};
    o.MULT = 7;
    o.OUT_ISET = 0;
    o.MASH_ORD = 3;
    o.Flag6 = 1;
    o.Flag7 = 0;
}

} // namespace

TEST(BuildersLX55, GoldenPointAndInitialisationPackets)
{
    TPointSetup s{};
    s.SignalLmx = Lx55Signal();
    s.HeterodyneRffc = Rffc(1, 100, 1, 2, 0x8000, 0x12);
    s.IfSelect = 1;
    {
        // Models 13-15 have their outputs the other way round.
        TSweepModel swapped(13);
        SynthLX55->LevelControl = TLx55LevelControl::ConstantCode;
        SynthLX55->OutAPower = 7;
        swapped.AddChannel({1000}, s);
        EXPECT_EQ(BytesOf(ItemOf(swapped)[2], 17, 19), (Bytes{0x65, 0xC7, 0x47}));
    }
    TSweepModel m(11);
    // 185 + 10 is 195 and the code stops at 191, which is the 0xBF in byte 2 of the point packet.
    SynthLX55->CapShift = 10;
    SynthLX55->LevelControl = TLx55LevelControl::ConstantCode;
    SynthLX55->OutAPower = 7;
    SynthLX55->OutBPower = 9;
    SetLx55Options(SynthLX55->SignalOptions);
    SynthLX55->SignalOptions.Flag4 = 0; // set again for the item
    m.AddChannel({1000}, s);
    const auto &c = ItemOf(m);
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFC, 0, 0xFFFC, 0xFFFF}))
        << "no initialisation with the end";
    // Bytes 2 and 3 are the option word 0x073E: MULT 7 << 8, MASH_ORD 3 << 4, the two calibration
    // flags as 0x0C, and Flag6 as bit 1. The 0x0C proves that Flag4, cleared above, was set again.
    EXPECT_EQ(BytesOf(c[0], 0, 31),
              (Bytes{0xFD, 0xFF, 0x3E, 0x07, 0x00, 0x10, 0x02, 0x4D, 0xBF, 0xEC, 0x28,
                     0x00, 0x06, 0xFF, 0x00, 0xB4, 0x80, 0x2A, 0x01, 0x01, 0,    0,
                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0}));
    // The 32-bit numerator 0x89ABCDEF goes out high word first, each word low byte first: AB 89 EF
    // CD. Byte 16 is CPG 3 plus PFD_DLY_SEL 4 << 3, so 0x23. The low bits of bytes 18 and 19 both
    // hold the power code 7. The heterodyne's N word is 0x3200 + 0x10 + 0x04 = 0x3214, in bytes 24
    // and 25.
    EXPECT_EQ(BytesOf(c[2], 0, 31),
              (Bytes{0,    0,    0xBF, 0x2D, 0xAB, 0x07, 0x34, 0x12, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xAB, 0x89, 0xEF, 0xCD, 0x23, 0xA5, 0x07, 0xC7, 0x83, 0xFF,
                     0x68, 0x30, 0x14, 0x32, 0x00, 0x80, 0x00, 0x12, 0,    0}));
    // 125 us measure delay; no back-scan delay on this board.
    EXPECT_EQ(BytesOf(c[1], 2, 7), (Bytes{25, 0, 0x0A, 0x03, 1, 0}));

    // Low power swaps the outputs and takes the low-power constant code.
    m.Scanner->LowPower = true;
    // Byte 17 becomes 0x65, as on the swapped model above, and both output bytes carry 9 from
    // OutBPower in place of 7.
    const TCmdRequest p = ItemOf(m)[2];
    EXPECT_EQ(BytesOf(p, 17, 19), (Bytes{0x65, 0xC9, 0x49}));
}

TEST(BuildersLX55, OutputPowerCodes)
{
    // Stands for one calibration record. The offsets set are those read in phase 1 (0x11) and
    // phase 2 (0x16), and the same two moved up by 0x0F for low power (0x20 and 0x25). The 40 lies
    // above the limit of 31 on purpose. The array is declared outside the loop because
    // Services.Item only points to it.
    std::uint8_t item[42] = {};
    item[0x11] = 12;
    item[0x16] = 13;
    item[0x20] = 40;
    item[0x25] = 14;
    struct Case {
        bool calRange;
        int phase;
        bool lowPower, missing, loCal;
        int code;
    };
    const Case cases[] = {
        {false, 0, false, true, false, 3},   // no table: the constant code
        {false, 0, false, false, false, 31}, // the table's 50, limited
        {true, 1, false, false, false, 12},  {true, 1, true, false, false, 31},
        {true, 2, false, false, false, 13},  {true, 2, true, false, false, 14},
        {true, 0, true, false, false, 4},    {true, 3, false, false, false, 0},
        {false, 0, false, false, true, 0}, // LO calibration
    };
    for (const Case &c : cases) {
        TSweepModel m(12);
        SynthLX55->OutAPower = 3;
        SynthLX55->OutBPower = 4;
        m.Services.Item = item;
        m.Services.TableMissing = c.missing;
        m.Services.TableByte = 50;
        m.Scanner->LowPower = c.lowPower;
        TRange *r = m.AddChannel({1000});
        r->PowerCalibrationRange = c.calRange;
        r->PowerCalibrationPhase = c.phase;
        r->LoCalibrationMode = c.loCal;
        EXPECT_EQ(ItemOf(m)[2].Bytes[18] & 0x3F, c.code) << &c - cases;
    }
}

// The heterodyne's initialisation depends on the VCO window of the point, so it is repeated
// together with the settings packet when the window changes. The last two points need the same one
// and follow each other directly.
TEST(BuildersLX55, VcoWindowsResendTheHeterodyneSetUp)
{
    TSweepModel m(12);
    SynthLX55->LoVcoWindowsLoaded = true;
    m.AddChannel({2000, 2200, 2250, 4400, 11000});
    const auto &c = ItemOf(m);
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFC, 0, 0xFFFD, 0xFFFC, 0, 0xFFFD, 0xFFFC, 0, 0xFFFD,
                              0xFFFC, 0, 0, 0xFFFF}));
    // The first and the later windows differ in bit 15 of this word. The low two bits of byte 24,
    // which the N word leaves free, carry the window's code in the point packet.
    EXPECT_EQ(c[0].U16(12), 0xFF06);
    EXPECT_EQ(c[3].U16(12), 0x7F06);
    EXPECT_EQ(c[9].U16(12), 0x7F06);
    EXPECT_EQ(c[5].Bytes[24] & 3, 0) << "window 1";
    EXPECT_EQ(c[11].Bytes[24] & 3, 2) << "window 3";
    EXPECT_EQ(c[12].Bytes[24] & 3, 0);
    // The changed bit goes into the packet only. Writing it back would alter the starting word of
    // the next build.
    EXPECT_EQ(SynthLX55->HeterodyneRegisters[5], 0xFF06u) << "the board keeps its word";

    SynthLX55->LoVcoWindowsLoaded = false;
    // Without loaded windows the same five points need one initialisation for the whole item.
    EXPECT_EQ(Kinds(ItemOf(m)), (Kind{0xFFFD, 0xFFFC, 0, 0, 0, 0, 0, 0xFFFF}));
}

TEST(BuildersLX55, ServiceModeRunsTheVcoCalibrationList)
{
    TSweepModel m(11);
    SetLx55Options(SynthLX55->SignalOptions);
    SynthLX55->CapShift = 10;
    TPointSetup s{};
    s.SignalLmx = Lx55Signal();
    TRange *r = m.AddChannel({7000, 7005}, s);
    r->ServiceMode = true;
    const auto &c = ItemOf(m);
    // The points stand between two 0xFFFA packets, whose byte 2 is 1 at the start and 0 at the
    // end, and there is no settings packet.
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFA, 0, 0, 0xFFFA, 0xFFFF}));
    EXPECT_EQ(SynthLX55->SignalOptions.Flag4, 0);
    EXPECT_EQ(SynthLX55->SignalOptions.Flag5, 0);
    // The usual 0x073E without the 0x0C of Flag4 and Flag5.
    EXPECT_EQ(c[0].U16(2), 0x0732) << "calibration flags cleared in the option word";
    EXPECT_EQ(c[1].Bytes[2], 1);
    EXPECT_EQ(c[4].Bytes[2], 0);
    // The capacitor code is the record's own 185, with CapShift left out, and the bytes from 17 on
    // stay zero: no output or heterodyne settings are sent.
    EXPECT_EQ(BytesOf(c[2], 2, 31),
              (Bytes{185,  0x2D, 0xAB, 0x07, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xAB, 0x89, 0xEF, 0xCD, 0x23, 0,    0,    0,    0,    0,
                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0}));

    r->ServiceMode = false;
    // Called only for the rebuild, which is what sets the two flags again.
    ItemOf(m);
    EXPECT_EQ(SynthLX55->SignalOptions.Flag4, 1);
    EXPECT_EQ(SynthLX55->SignalOptions.Flag5, 1);
}

namespace
{

// The capacitor codes 10 and 190 lie near the two ends of the range, so that a shift in either
// direction meets a limit. Signal and heterodyne values differ in most fields to show which half a
// byte comes from.
TPointSetup T80Setup()
{
    TPointSetup s{};
    Lmx2594Fields &l = s.SignalLmx;
    l.VCO_CAPCTRL = 10;
    l.VCO_SEL = 3;
    l.PLL_R = 2;
    l.PLL_N = 0xC5;
    l.VCO_DACISET = 0x123;
    l.PLL_NUM = 0x01020304;
    l.CPG = 3;
    l.PFD_DLY_SEL = 3;
    l.CHDIV = 2;
    l.CHDIV_DIV2 = 1;
    l.OUTA_MUX = 1;
    l.OUTB_MUX = 0;
    l.MultiplierFlag = 1;
    Lmx2594Fields &h = s.HeterodyneLmx;
    h.VCO_CAPCTRL = 190;
    h.VCO_SEL = 7;
    h.PLL_R = 3;
    h.PLL_N = 0x7F;
    h.VCO_DACISET = 0x1FF;
    h.PLL_NUM = 0xAABBCCDD;
    h.CPG = 3;
    h.PFD_DLY_SEL = 4;
    h.CHDIV = 0x11;
    h.CHDIV_DIV2 = 1;
    h.OUTA_MUX = 1;
    h.OUTB_MUX = 1;
    return s;
}

} // namespace

TEST(BuildersT80, GoldenPointPacket)
{
    {
        // Model 17 sends the SYSREF settings in place of DAC word A.
        TSweepModel other(17);
        other.AddChannel({20000}, T80Setup());
        EXPECT_EQ(ItemOf(other)[3].U16(14), 0xC26F);
    }
    TSweepModel m(16);
    // Both shifts overrun: 10 - 20 stops at 0 (byte 2) and 190 + 5 at 191 (0xBF in byte 18).
    SynthT80->RfCapShift = -20;
    SynthT80->LoCapShift = 5;
    SynthT80->DacMafc = 0x0ABC;
    SynthT80->DacMaam = 0x0DEF;
    m.AddChannel({20000}, T80Setup());
    const auto &c = ItemOf(m);
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFF8, 0xFFFC, 0, 0xFFFC, 0xFFFF}));
    // Byte 3 joins VCO_SEL 3, the ninth bit of VCO_DACISET as 0x08, PLL_R 2 << 4 and the
    // multiplier flag as 0x80, giving 0xAB. The heterodyne's byte 19 has no multiplier bit: 7 +
    // 0x08 + 0x30 = 0x3F. Both numerators go out high word first.
    EXPECT_EQ(BytesOf(c[3], 0, 31),
              (Bytes{0,    0,    0x00, 0xAB, 0x23, 0x8B, 0x02, 0x01, 0x04, 0x03, 0x1B,
                     0xA2, 0x4F, 0x0F, 0xBC, 0x8A, 0xEF, 0x0D, 0xBF, 0x3F, 0xFF, 0xFF,
                     0xBB, 0xAA, 0xDD, 0xCC, 0x23, 0x31, 0x50, 0x50, 0,    0}));
}

TEST(BuildersT80, PowerCodesAndDacWords)
{
    struct Case {
        int model;
        double actual;
        bool calRange, missing;
        int phase;
        int hetCode, wordA, wordB;
    };
    // The heterodyne code follows the actual frequency, and a limit belongs to the band below it:
    // 6000.0 gives 0 and 6000.1 gives 6, 24000.0 gives 16 and 24000.5 gives 31. The DAC words come
    // from the board when the table is missing or in a calibration range, where phase 1 puts 0x100
    // in word A.
    const Case cases[] = {
        {16, 6000.0, false, true, 0, 0, 0x0ABC, 0x0DEF},
        {16, 6000.1, false, false, 0, 6, 0xFFF, 0x222}, // the lookup's word A limited
        {17, 10600.0, false, false, 0, 6, -1, 0x222},   // model 17 keeps word A's place
        {16, 15000.0, true, false, 1, 8, 0x100, 0x0DEF},
        {16, 24000.0, true, false, 2, 16, 0x0ABC, 0x0DEF},
        {16, 24000.5, false, true, 0, 31, 0x0ABC, 0x0DEF},
    };
    for (const Case &c : cases) {
        TSweepModel m(c.model);
        SynthT80->DacMafc = 0x0ABC;
        SynthT80->DacMaam = 0x0DEF;
        m.Services.TableMissing = c.missing;
        // Told apart from masking: the limit gives 0xFFF, a mask would leave 0x111.
        m.Services.LookupA = 0x1111; // limited to 12 bits
        m.Services.LookupB = 0x222;
        TPointSetup s = T80Setup();
        TRange *r = m.AddChannel({c.actual}, s);
        r->PowerCalibrationRange = c.calRange;
        r->PowerCalibrationPhase = c.phase;
        const TCmdRequest p = ItemOf(m)[3];
        const int index = static_cast<int>(&c - cases);
        EXPECT_EQ(p.Bytes[28] & 0x3F, c.hetCode) << index;
        EXPECT_EQ(p.Bytes[12] & 0x3F, 15) << index;
        // -1 marks a row where word A is not compared, because model 17 sends other settings in
        // its place.
        if (c.wordA >= 0) {
            EXPECT_EQ(p.U16(14) & 0xFFF, c.wordA) << index;
        }
        EXPECT_EQ(p.U16(16), c.wordB) << index;
    }
}

TEST(BuildersT80, DelayFollowsTheDividerAndTheBandChange)
{
    TSweepModel m(16);
    SynthT80->SwitchDelay = 50;
    Lmx2594Options &o = SynthT80->SignalOptions;
    o.MULT = 7;
    o.OUT_ISET = 2;
    o.MASH_ORD = 1;
    o.Flag4 = o.Flag5 = 0; // the item sets them again
    o.Flag6 = 0;
    o.Flag7 = 1;
    TPointSetup s = T80Setup();
    // The first two points have divider 0 and the last has 1, so a single divider change falls
    // inside the item.
    s.SignalLmx.CHDIV = 0;
    TRange *r = m.AddChannel({14000, 14500, 16000}, s);
    r->Point(2)->Setup.SignalLmx.CHDIV = 1;
    r->SAChannel = true;
    m.Services.RecordSize = 4096;
    m.Services.Receiver = 1;
    const auto &c = ItemOf(m);
    // 14500 MHz needs nothing new. 16000 MHz changes the divider and the band, so its longer delay
    // needs a settings packet, and the end returns to a different delay with another.
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFF8, 0xFFFC, 0, 0, 0xFFFC, 0, 0xFFFC, 0xFFFF}));
    EXPECT_EQ(BytesOf(c[1], 0, 8), (Bytes{0xF8, 0xFF, 0x00, 0x10, 0, 0, 1, 1, 0}));
    // Measure 25 us = 5 steps; back-scan 100 us = 20; switch 50 us = 10.
    EXPECT_EQ(c[2].U16(2), 5);
    // Both extra waits apply at once: the divider change adds the back-scan's 20 steps, the band
    // change another 10.
    EXPECT_EQ(c[5].U16(2), 5 + 20 + 10);
    EXPECT_EQ(c[7].U16(2), 20);
    EXPECT_EQ(m.Scanner->DividerCodeCache, 1);
    // MULT 7 << 8, OUT_ISET 2 << 6, MASH_ORD 1 << 4, the two calibration flags as 0x0C and Flag7
    // as bit 0 make 0x079D.
    EXPECT_EQ(c[0].U16(2), 0x079D);
    EXPECT_EQ(BytesOf(c[0], 6, 7), (Bytes{1, 1}));

    // The divider cache outlives the item: the last point left divider 1
    // behind, so point 0 (divider 0) settles longer the next time.
    const auto &again = ItemOf(m);
    EXPECT_EQ(again[2].U16(2), 5 + 20);
}

TEST(BuildersT80, ServiceModeCalibratesTheChosenSynthesizer)
{
    TSweepModel m(17);
    TPointSetup s = T80Setup();
    TRange *r = m.AddChannel({8000, 8005}, s);
    r->ServiceMode = true;
    // Selects which synthesizer is calibrated; the choice travels as 2 in byte 2 of the 0xFFFA
    // packets, with start or stop in byte 3.
    r->VcoCalibrationMode = false; // the heterodyne
    const auto &c = ItemOf(m);
    ASSERT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFA, 0xFFF8, 0, 0, 0xFFFA, 0xFFFF}));
    EXPECT_EQ(BytesOf(c[1], 2, 3), (Bytes{2, 1}));
    EXPECT_EQ(BytesOf(c[5], 2, 3), (Bytes{2, 0}));
    // The calibration flags are cleared for both synthesizers, not only for the one being
    // calibrated.
    EXPECT_EQ(SynthT80->SignalOptions.Flag4, 0);
    EXPECT_EQ(SynthT80->HeterodyneOptions.Flag5, 0);
    // The heterodyne's fields move to byte 2, where the signal's stand in a normal point. The
    // capacitor code is 190 without any shift, and the output bytes drop from 0x50 to 0x40, so
    // their power code is 0 and not the 16 used at 20000 MHz.
    EXPECT_EQ(
        BytesOf(c[3], 2, 31),
        (Bytes{190, 0x3F, 0xFF, 0xFF, 0xBB, 0xAA, 0xDD, 0xCC, 0x23, 0x31, 0x40, 0x40, 0, 0, 0,
               0,   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0}));
}
