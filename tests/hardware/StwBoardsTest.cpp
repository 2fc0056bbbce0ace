// The boards TD70, TD25 and TDK70: their values at creation, what depends on
// the connected model, the measure-delay setter, TDK70's band control word,
// and over each board's whole range: every point's records fit the packet
// and give the frequency back within the board's resolution.

#include "StwTestSupport.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

using namespace StwTest;

// FitsPacket compares a record's modulus for equality, so a TD70 record with any other modulus
// fails the sweep. One fraction step of this board is 38.4 / 2097150 = 1.83105e-5.
constexpr std::int32_t Mod70 = 2097150;
// The largest value 21 bits can hold, expected in the computed records of both TD25 and TDK70.
// Word 2 at creation, 0x101FFFFE, carries 2097150 in its low 21 bits, so this constant applies to
// computed fields and not to the default words.
constexpr std::int32_t Mod25 = 2097151;

// Every default word carries its own number in bits 31..27.
void ExpectNumberedWords(const TStw81200Registers &words)
{
    // The shift leaves the top five bits, for example 0x44000003 >> 27 = 8 for the last word. A
    // word stored in the wrong slot therefore shows up with its index.
    for (std::uint32_t k = 0; k < words.size(); ++k)
        EXPECT_EQ(words[k] >> 27, k) << "word " << k;
}

TEST(SynthTD70, CreationValues)
{
    const TSynthTD70 board;
    // (6000 - 38.4) / (38.4 / 2097150) is 325582537.5, rounded up: the edge
    // lies half a fraction step above 6000
    EXPECT_NEAR(board.MultiplierEdge, 6000.0000091553, 5e-11);
    // The same edge built from its whole number of steps. EXPECT_DOUBLE_EQ leaves room for a few
    // units in the last place, as the order of the floating-point operations may differ from the
    // board's.
    EXPECT_DOUBLE_EQ(board.MultiplierEdge, 325582538 * (38.4 / 2097150) + 38.4);
    EXPECT_EQ(board.GetIfFrequency(0), 0.3490909091);
    EXPECT_NEAR(board.GetIfFrequency(0) * 1e6, 349090.9091, 1e-6);
    EXPECT_EQ(board.MeasureDelay, 100);
    EXPECT_EQ(board.BackScanDelay, 1000);
    EXPECT_EQ(board.MinFrequency, 46.875);
    EXPECT_EQ(board.MaxFrequency, 18000.0);
    EXPECT_EQ(board.ConstantCode, 1720);
    EXPECT_EQ(board.UpCode, 3600);
    EXPECT_EQ(board.DownCode, 1720);
    EXPECT_EQ(board.LevelControl, TSynthTD70::TLevelControl::rbStandartCalibration);
    EXPECT_FALSE(board.SignalCalculator.IsHeterodyne);
    EXPECT_TRUE(board.HeterodyneCalculator.IsHeterodyne);

    TStw81200Registers signal{}, het{};
    board.GetSignalRegisters(signal);
    board.GetHeterodyneRegisters(het);
    // The two default sets differ in two words only: bit 24 of word 1, and bits 25..23 of word 4,
    // which are 0 for the signal and 7 for the heterodyne.
    EXPECT_EQ(signal,
              (TStw81200Registers{0x0320004E, 0x09040000, 0x101FFFFE, 0x18000001, 0x20078B0D,
                                  0x28000000, 0x3400009A, 0x39800000, 0x44000003}));
    EXPECT_EQ(het, (TStw81200Registers{0x0320004E, 0x08040000, 0x101FFFFE, 0x18000001, 0x23878B0D,
                                       0x28000000, 0x3400009A, 0x39800000, 0x44000003}));
    ExpectNumberedWords(signal);
    ExpectNumberedWords(het);
    // The low 21 bits of word 2 hold the modulus, here 0x1FFFFE = 2097150.
    EXPECT_EQ(signal[2] & 0x1FFFFF, std::uint32_t(Mod70));
}

TEST(SynthTD70, ToleranceChangesAtTheMultiplierEdge)
{
    const TSynthTD70 board;
    // Up to and including the edge the tolerance is one fraction step, 1.83105e-5, rounded up.
    // Above it the tolerance is three steps, 5.49316e-5, also rounded up.
    EXPECT_EQ(board.GetFrequencyTolerance(6000.0), 1.832e-05);
    EXPECT_EQ(board.GetFrequencyTolerance(board.MultiplierEdge), 1.832e-05);
    EXPECT_EQ(board.GetFrequencyTolerance(std::nextafter(board.MultiplierEdge, 1e9)), 5.494e-05);
    // 6000.00001 is already past the edge, which lies only 0.0000091553 above 6000.
    EXPECT_EQ(board.GetFrequencyTolerance(6000.00001), 5.494e-05);

    Stw81200Fields fields;
    // ModeB has to switch at the very same double as the tolerance. If the two disagreed, the
    // sweep below would measure points next to the edge against the wrong limit.
    ASSERT_TRUE(board.CalcSignalFields(fields, board.MultiplierEdge));
    EXPECT_EQ(fields.ModeB, 0);
    ASSERT_TRUE(board.CalcSignalFields(fields, std::nextafter(board.MultiplierEdge, 1e9)));
    EXPECT_EQ(fields.ModeB, 1);
}

TEST(SynthTD25, WhatTheConnectedModelDecides)
{
    struct TCase {
        int Model; // -1: no registry
        double If2;
        int Delay;
    };
    // The IF of type 2 and the delay depend on the model separately: models 5 and 6 share the IF
    // 0.34103410341, while 6 and 7 share the delay 80. Model 6 is the case that tells the two
    // rules apart.
    const TCase cases[] = {
        {-1, 0.343347639458, 85},
        {5, 0.34103410341, 85},
        {6, 0.34103410341, 80},
        {7, 0.343347639458, 80},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Model);
        // A pointer, so that the case without a registry can leave it empty. It is declared before
        // the board, so the model is in place when the board is created and is released only after
        // the board is gone.
        std::unique_ptr<TConnectedModel> model;
        if (c.Model >= 0)
            model = std::make_unique<TConnectedModel>(c.Model);
        const TSynthTD25 board;
        EXPECT_EQ(board.GetIfFrequency(2), c.If2);
        EXPECT_EQ(board.GetMeasureDelay(), c.Delay);
    }

    const TConnectedModel model(7);
    const TSynthTD25 board;
    EXPECT_EQ(board.GetIfFrequency(0), 0.342979635584);
    EXPECT_EQ(board.GetIfFrequency(1), 0.32032032);
    // Type 3 gives the same IF as type 0. The reference frequency likewise answers 40.0 for the
    // types -1 and 3 on either side of the range.
    EXPECT_EQ(board.GetIfFrequency(3), 0.342979635584);
    EXPECT_EQ(board.GetReferenceFrequency(1), 35.0);
    EXPECT_EQ(board.GetReferenceFrequency(2), 40.029556325504);
    EXPECT_EQ(board.GetReferenceFrequency(-1), 40.0);
    EXPECT_EQ(board.GetReferenceFrequency(3), 40.0);
}

TEST(SynthTD25, CreationValues)
{
    const TSynthTD25 board;
    EXPECT_EQ(board.MinFrequency, 1.0);
    EXPECT_EQ(board.MaxFrequency, 6000.0);
    EXPECT_EQ(board.SwitchFrequency, 46.875);
    EXPECT_EQ(board.AttenuatorCode, 0);
    EXPECT_EQ(board.AttenuatorMode, TSynthTD25::TAttenuatorMode::rbStandartCalibration);
    EXPECT_FALSE(board.cbAttenuator10dB);
    EXPECT_FALSE(board.OnMeasureDelayChange);
    // The limits follow from the largest reference: 40.029556325504 / 2097151 = 1.90876e-5 per
    // step, rounded up to 1.9088e-05. Up to 46.875 the output is 1/64 of the synthesizer
    // frequency, so the step shrinks to 2.98244e-7. The switch frequency itself belongs to the
    // lower stretch.
    EXPECT_EQ(board.GetFrequencyTolerance(46.875), 2.99e-07);
    EXPECT_EQ(board.GetFrequencyTolerance(std::nextafter(46.875, 1e9)), 1.9088e-05);

    TStw81200Registers signal{}, het{};
    board.GetSignalRegisters(signal);
    board.GetHeterodyneRegisters(het);
    // Signal and heterodyne differ only in bits 25..23 of word 4, which are 3 for the signal and 0
    // for the heterodyne.
    EXPECT_EQ(signal,
              (TStw81200Registers{0x0320004E, 0x09040000, 0x101FFFFE, 0x18000001, 0x21C32B0D,
                                  0x28000000, 0x340000A0, 0x39800000, 0x44000001}));
    EXPECT_EQ(het, (TStw81200Registers{0x0320004E, 0x09040000, 0x101FFFFE, 0x18000001, 0x20432B0D,
                                       0x28000000, 0x340000A0, 0x39800000, 0x44000001}));
    ExpectNumberedWords(signal);
    ExpectNumberedWords(het);
}

TEST(SynthTDK70, CreationValues)
{
    const TSynthTDK70 board;
    EXPECT_EQ(board.MeasureDelay, 80);
    EXPECT_EQ(board.SwitchDelay, 100);
    EXPECT_EQ(board.MinFrequency, 1.0);
    EXPECT_EQ(board.MaxFrequency, 18000.0);
    EXPECT_EQ(board.MultiplierEdge, 6000.0);
    EXPECT_EQ(board.ConstantCode, 1728);
    EXPECT_EQ(board.UpCode, 3600);
    EXPECT_EQ(board.DownCode, 504);
    EXPECT_EQ(board.LevelControl, TSynthTDK70::TLevelControl::rbStandartCalibration);
    EXPECT_EQ(board.GetIfFrequency(2), 0.343347639458);
    EXPECT_EQ(board.GetReferenceFrequency(2), 40.029556325504);

    // One set serves both synthesizers, so the numbering check on the signal words covers the
    // heterodyne words too.
    const TStw81200Registers expected{0x0320004E, 0x09040000, 0x101FFFFE, 0x18000001, 0x20432B0D,
                                      0x28000000, 0x340000A0, 0x39800000, 0x44000001};
    TStw81200Registers signal{}, het{};
    board.GetSignalRegisters(signal);
    board.GetHeterodyneRegisters(het);
    EXPECT_EQ(signal, expected);
    EXPECT_EQ(het, expected);
    ExpectNumberedWords(signal);

    struct TCase {
        double F;
        double Tolerance;
    };
    // Three stretches with both edges inclusive: 1/64 of a step up to 46.875, one step up to 6000,
    // and three steps above, 3 x 1.90876e-5 = 5.72628e-5 rounded up to 5.727e-05. The edge here is
    // exactly 6000, not half a step higher as on TD70.
    for (const TCase &c :
         {TCase{46.8, 2.99e-07}, TCase{46.875, 2.99e-07}, TCase{46.876, 1.9088e-05},
          TCase{6000.0, 1.9088e-05}, TCase{6000.001, 5.727e-05}})
        EXPECT_EQ(board.GetFrequencyTolerance(c.F), c.Tolerance) << c.F;
}

TEST(SynthTDK70, BandControlWord)
{
    TSynthTDK70 board;
    struct TCase {
        double F;
        std::uint32_t Word;
    };
    // Bits 25..23 hold 1 from 3000, 2 from 4000, 3 from 5000 to 6000 inclusive, and 0 outside. The
    // outer edges forgive rounding errors of a few 1e-9, but 2999 and 6000.001 are plainly
    // outside.
    const TCase cases[] = {
        {2999.0, 0x20432B0D},        {3000.0 - 2e-9, 0x20C32B0D}, // counts as 3000
        {3000.0, 0x20C32B0D},        {3999.999, 0x20C32B0D},      {4000.0, 0x21432B0D},
        {4999.999, 0x21432B0D},      {5000.0, 0x21C32B0D},        {6000.0, 0x21C32B0D},
        {6000.0 + 5e-9, 0x21C32B0D}, // counts as 6000
        {6000.001, 0x20432B0D},      {12000.0, 0x20432B0D},       {1.0, 0x20432B0D},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(board.GetBandControlWord(c.F), c.Word) << std::to_string(c.F);

    // Only bits 25..23 of a band word reach word 4.
    board.BandWords[0] = 0xFFFFFFFF;
    // 3500 lies in the band served by BandWords[0]. With all ones there, the three band bits
    // become 7 and the rest of word 4 keeps its default 0x20432B0D.
    EXPECT_EQ(board.GetBandControlWord(3500.0), 0x23C32B0Du);
}

// Runs the setter through the rules every board shares: an unchanged value
// does nothing (compared before clamping), the value is clamped to 0..327600,
// and each store tells the subscriber with the board as sender.
void CheckMeasureDelaySetter(void *board, int initial, const std::function<void(int)> &set,
                             const std::function<int()> &stored, TBoardNotify &event)
{
    int told = 0;
    // The parameter event is a reference to the board's own field, so this assignment subscribes
    // to the board itself.
    event = [&](void *sender) {
        EXPECT_EQ(sender, board);
        ++told;
    };
    struct TStep {
        int Value;
        int Stored;
        int Told;
    };
    // The steps build on each other, so their order matters. The second 400000 differs from the
    // stored 327600 and is stored and told again, whereas 327600 equals it and is ignored. The
    // first step needs initial to be the delay the board really has.
    const TStep steps[] = {
        {initial, initial, 0}, {400000, 327600, 1}, {400000, 327600, 2},
        {327600, 327600, 2},   {-5, 0, 3},          {0, 0, 3},
        {250, 250, 4},
    };
    for (const TStep &s : steps) {
        set(s.Value);
        EXPECT_EQ(stored(), s.Stored) << "after " << s.Value;
        EXPECT_EQ(told, s.Told) << "after " << s.Value;
    }
    // The handler refers to the local counter told, so it must be removed before this function
    // returns; a later change of the delay would otherwise call it with a dead reference.
    event = nullptr;
}

TEST(SynthTDK70, SetMeasureDelay)
{
    TSynthTDK70 board;
    CheckMeasureDelaySetter(
        &board, 80, [&](int us) { board.SetMeasureDelay(us); }, [&] { return board.MeasureDelay; },
        board.OnMeasureDelayChange);
}

TEST(SynthTD25, SetMeasureDelayWorksOnTheDelayOfTheConnectedModel)
{
    {
        const TConnectedModel model(5);
        TSynthTD25 board;
        CheckMeasureDelaySetter(
            &board, 85, [&](int us) { board.SetMeasureDelay(us); },
            [&] { return board.GetMeasureDelay(); }, board.OnMeasureDelayChange);
        // With model 5 the setter works on MeasureDelay, and the second field must keep its
        // creation value.
        EXPECT_EQ(board.MeasureDelay2, 80);
    }
    // For models 6 and 7 the roles are swapped. The stored value is read straight from
    // MeasureDelay2, which shows which field the setter wrote.
    for (int modelIndex : {6, 7}) {
        const TConnectedModel model(modelIndex);
        TSynthTD25 board;
        CheckMeasureDelaySetter(
            &board, 80, [&](int us) { board.SetMeasureDelay(us); },
            [&] { return board.MeasureDelay2; }, board.OnMeasureDelayChange);
        EXPECT_EQ(board.MeasureDelay, 85);
    }
    // With model 4 the setter changes neither field and tells nobody, even for values that would
    // have been clamped.
    const TConnectedModel model(4);
    TSynthTD25 board;
    int told = 0;
    board.OnMeasureDelayChange = [&](void *) { ++told; };
    board.SetMeasureDelay(400000);
    board.SetMeasureDelay(-5);
    EXPECT_EQ(board.MeasureDelay, 85);
    EXPECT_EQ(board.MeasureDelay2, 80);
    EXPECT_EQ(told, 0);
}

// The divider-exponent edges 6000 / 2^k of a synthesizer frequency t, as
// output frequencies f = t x scale.
std::vector<double> DividerEdges(double scale)
{
    std::vector<double> edges;
    // Yields 6000, 3000, 1500 and so on down to 46.875, eight values. Halving is exact in binary
    // floating point, so the last one equals 6000.0 / 128 and is not lost to rounding.
    for (double t = 6000.0; t >= 6000.0 / 128; t /= 2)
        edges.push_back(t * scale);
    return edges;
}

std::vector<double> Joined(std::vector<double> a, const std::vector<double> &b)
{
    // The first list is taken by value, so the caller's vector stays as it was.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SynthTD70, EveryPointOfTheRangeSetsUp)
{
    const TSynthTD70 board;
    const double ifFrequency = board.GetIfFrequency(0);
    // Scale 3 gives the edges for outputs at three times the synthesizer frequency, such as 9000
    // for t = 3000. Edges that fall outside the board's range are dropped by SweepFrequencies.
    auto edges = Joined(DividerEdges(1.0), DividerEdges(3.0));
    edges.push_back(board.MultiplierEdge);
    for (double f : SweepFrequencies(board.MinFrequency, board.MaxFrequency, edges)) {
        Stw81200Fields signal, het;
        ASSERT_TRUE(board.CalcSignalFields(signal, f)) << std::to_string(f) << ' ' << signal;
        ASSERT_TRUE(FitsPacket(signal, Mod70)) << std::to_string(f);
        const double fs = board.FieldsToFrequency(signal);
        ASSERT_LT(std::fabs(fs - f), board.GetFrequencyTolerance(f)) << std::to_string(f);

        // The heterodyne is placed one IF above the frequency the signal really reached, not above
        // the requested f, so the signal's rounding error does not enter the IF.
        const double fH = fs + ifFrequency;
        ASSERT_TRUE(board.CalcHeterodyneFieldsFromSignal(het, signal, fH)) << std::to_string(f);
        ASSERT_TRUE(FitsPacket(het, Mod70)) << std::to_string(f);
        // The second way to the heterodyne record overwrites the first, so each result has to be
        // checked before the next call.
        ASSERT_TRUE(board.CalcHeterodyneFields(het, fH, fs)) << std::to_string(f) << ' ' << het;
        ASSERT_TRUE(FitsPacket(het, Mod70)) << std::to_string(f);
    }
}

// The reference and IF types the channel model chooses: (IF type, reference
// type) is (0, 0), (1, 0) or (2, 2).
struct TTypes {
    // The order is IF type first, but the boards' calculation calls take the reference type first.
    // Passing the members in the order of this struct would swap them.
    int IfType;
    int RefType;
};
constexpr TTypes ChosenTypes[] = {{0, 0}, {1, 0}, {2, 2}};

template <class TBoard>
void CheckEveryPoint(const TBoard &board, const std::vector<double> &edges, TTypes types)
{
    SCOPED_TRACE("IF type " + std::to_string(types.IfType) + ", reference type " +
                 std::to_string(types.RefType));
    const double ifFrequency = board.GetIfFrequency(types.IfType);
    // A failed ASSERT leaves only this function, so the callers still go on with the next pair of
    // types.
    for (double f : SweepFrequencies(board.MinFrequency, board.MaxFrequency, edges)) {
        Stw81200Fields signal, het;
        ASSERT_TRUE(board.CalcSignalFields(types.RefType, types.IfType, signal, f))
            << std::to_string(f) << ' ' << signal;
        ASSERT_TRUE(FitsPacket(signal, Mod25)) << std::to_string(f);
        const double fs = board.FieldsToFrequency(types.RefType, signal);
        ASSERT_LT(std::fabs(fs - f), board.GetFrequencyTolerance(f)) << std::to_string(f);

        const double fH = fs + ifFrequency;
        ASSERT_TRUE(
            board.CalcHeterodyneFieldsFromSignal(types.RefType, types.IfType, het, signal, fH))
            << std::to_string(f) << ' ' << het;
        ASSERT_TRUE(FitsPacket(het, Mod25)) << std::to_string(f);
        ASSERT_TRUE(board.CalcHeterodyneFields(types.RefType, types.IfType, het, fH))
            << std::to_string(f) << ' ' << het;
        ASSERT_TRUE(FitsPacket(het, Mod25)) << std::to_string(f);
    }
}

TEST(SynthTD25, EveryPointOfTheRangeSetsUp)
{
    // Scale 1/64 covers the stretch up to 46.875, for instance 3000 / 64 = 46.875 itself.
    const auto edges = Joined(DividerEdges(1.0), DividerEdges(1.0 / 64));
    {
        // The inner block ends this model before model 7 is installed, so each scope restores the
        // registry pointer it found.
        const TConnectedModel model(5); // type 0 with the fixed IF
        const TSynthTD25 board;
        CheckEveryPoint(board, edges, {0, 0});
    }
    const TConnectedModel model(7);
    const TSynthTD25 board;
    for (TTypes types : ChosenTypes)
        CheckEveryPoint(board, edges, types);
}

TEST(SynthTDK70, EveryPointOfTheRangeSetsUp)
{
    const TSynthTDK70 board;
    // TDK70 has all three stretches, 1/64, direct and times three, and so needs the edges of each.
    const auto edges = Joined(Joined(DividerEdges(1.0), DividerEdges(1.0 / 64)), DividerEdges(3.0));
    for (TTypes types : ChosenTypes)
        CheckEveryPoint(board, edges, types);
}

} // namespace
