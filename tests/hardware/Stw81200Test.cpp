// The STW81200 arithmetic as the three boards apply it: the back computation,
// the band and divider decisions, the truncated fraction, the zero-fraction
// rule of TD25 and TDK70, and the heterodyne set-ups.

#include "StwTestSupport.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

constexpr std::int32_t Mod70 = 2097150;
constexpr std::int32_t Mod25 = 2097151;

TEST(Stw81200OutputFrequency, FollowsTheDivisionRatio)
{
    struct TCase {
        Stw81200Fields Fields;
        double Expected;
    };
    const TCase cases[] = {
        // 156 + 524287 / 2097150 of 38.4, the TD70 signal at 6000
        {{1, 156, 524287, Mod70, 0, 0, 0, 0}, 5999.9999908447},
        // half a step more reaches 156.25 exactly
        {{1, 156, 524287, Mod70, 0, 1, 0, 0}, 6000.0},
        {{1, 156, 524287, Mod70, 2, 0, 0, 0}, 1499.9999977112},
        {{2, 156, 524287, Mod70, 0, 0, 0, 0}, 2999.9999954224},
        // the band flags belong to the boards
        {{1, 156, 524287, Mod70, 0, 0, 1, 1}, 5999.9999908447},
        // a record that never came from a calculation divides by nothing
        {{0, 156, 524287, Mod70, 0, 0, 0, 0}, 5999.9999908447},
        {{1, 156, 524287, 0, 0, 1, 0, 0}, 38.4 * 156},
        {{}, 0.0},
    };
    for (const TCase &c : cases)
        EXPECT_NEAR(Stw81200OutputFrequency(38.4, c.Fields), c.Expected, 5e-11) << c.Fields;
}

class Stw81200Boards : public testing::Test
{
protected:
    bool Signal(const std::string &board, int refType, double f, Stw81200Fields &out) const
    {
        if (board == "TD70")
            return TD70.CalcSignalFields(out, f);
        if (board == "TD25")
            return TD25.CalcSignalFields(refType, 0, out, f);
        return TDK70.CalcSignalFields(refType, 0, out, f);
    }
    double Back(const std::string &board, int refType, const Stw81200Fields &fields) const
    {
        if (board == "TD70")
            return TD70.FieldsToFrequency(fields);
        if (board == "TD25")
            return TD25.FieldsToFrequency(refType, fields);
        return TDK70.FieldsToFrequency(refType, fields);
    }

    TSynthTD70 TD70;
    TSynthTD25 TD25; // no registry: model 0, the IF follows the type
    TSynthTDK70 TDK70;
};

TEST_F(Stw81200Boards, SignalFieldsAndTheirFrequency)
{
    struct TCase {
        const char *Board;
        int RefType;
        double F;
        Stw81200Fields Fields;
        double Back;
        bool Ok;
    };
    const TCase cases[] = {
        // TD70: 6000 stays below the x3 edge; the fraction 524287.5 is truncated
        {"TD70", 0, 6000.0, {1, 156, 524287, Mod70, 0, 0, 0, 0}, 5999.9999908447, true},
        // log2(4) is exact: divider 4, VCO at 6000
        {"TD70", 0, 1500.0, {1, 156, 524287, Mod70, 2, 0, 0, 0}, 1499.9999977112, true},
        {"TD70", 0, 6000.00001, {1, 104, 349525, Mod70, 1, 0, 1, 1}, 6000.0, true},
        // below 6000/128 the divider stays at 64; TD70 keeps a zero fraction
        {"TD70", 0, 45.0, {1, 75, 0, Mod70, 6, 0, 0, 0}, 45.0, true},
        // VCO 6000 = 150 x 40 is lowered by the zero-fraction rule
        {"TD25", 0, 3000.0, {1, 149, 2097150, Mod25, 1, 0, 0, 0}, 2999.9999904633, true},
        // not x64 (strict), divider limited to 64, VCO 3000 lowered
        {"TD25", 0, 46.875, {1, 74, 2097150, Mod25, 6, 0, 0, 0}, 46.8749997020, true},
        {"TD25", 0, 46.8, {1, 149, 1593834, Mod25, 1, 0, 1, 1}, 46.7999998868, true},
        {"TD25", 2, 100.0, {1, 79, 1973274, Mod25, 5, 0, 0, 0}, 99.9999997744, true},
        // the 35 MHz reference: lowering by more than one of its steps costs
        // two steps, too many at divider 1; the record is still handed out
        {"TD25", 1, 3010.0, {1, 85, 2097149, Mod25, 0, 0, 0, 0}, 3010.0 - 3.3378617e-05, false},
        {"TDK70", 0, 3000.0, {1, 149, 2097150, Mod25, 1, 0, 0, 0}, 2999.9999904633, true},
        {"TDK70", 0, 6000.0, {1, 149, 2097150, Mod25, 0, 0, 0, 0}, 5999.9999809265, true},
        {"TDK70", 0, 6000.001, {1, 100, 34, Mod25, 1, 0, 0, 1}, 6000.0009727483, true},
        {"TDK70", 0, 46.8, {1, 149, 1593834, Mod25, 1, 0, 1, 0}, 46.7999998868, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Board) + " at " + std::to_string(c.F));
        Stw81200Fields out;
        EXPECT_EQ(Signal(c.Board, c.RefType, c.F, out), c.Ok);
        EXPECT_EQ(out, c.Fields);
        EXPECT_NEAR(Back(c.Board, c.RefType, out), c.Back, 5e-10);
    }
}

TEST_F(Stw81200Boards, TD70HeterodyneThresholdMovesWithTheReceiverTolerance)
{
    // IF + x3 edge + half the tolerance at fR: 6000.3491092 for fR 6000,
    // 6000.3491275 for fR 7000 (above the edge, where the tolerance is wider).
    const double fH = 6000.34912;
    Stw81200Fields low, high;
    EXPECT_TRUE(TD70.CalcHeterodyneFields(low, fH, 6000.0));
    EXPECT_EQ(low.DividerExp, 1);
    EXPECT_EQ(low.ModeA + low.ModeB, 0) << "a heterodyne never carries the x3 flag";
    EXPECT_NEAR(TD70.FieldsToFrequency(low), fH / 3, 2e-5);

    EXPECT_TRUE(TD70.CalcHeterodyneFields(high, fH, 7000.0));
    EXPECT_EQ(high.DividerExp, 0);
    EXPECT_NEAR(TD70.FieldsToFrequency(high), fH, 2e-5);
}

TEST_F(Stw81200Boards, HeterodyneFieldsOfTheirOwn)
{
    // TDK70 above IF + 6000 runs at a third without the x3 flag; its record
    // converts back to the third, which is what is checked.
    Stw81200Fields out;
    EXPECT_TRUE(TDK70.CalcHeterodyneFields(0, 0, out, 6000.5));
    EXPECT_EQ(out, (Stw81200Fields{1, 100, 17476, Mod25, 1, 0, 0, 0}));
    EXPECT_NEAR(TDK70.FieldsToFrequency(0, out), 2000.1666642030, 5e-10);

    // TD25 below IF + 46.875 is x64, and its divider top is 6000 + IF: 64 x
    // 46.876 = 3000.064 still takes divider 2 (with a top of 6000 it would not).
    EXPECT_TRUE(TD25.CalcHeterodyneFields(0, 0, out, 46.876));
    EXPECT_EQ(out, (Stw81200Fields{1, 150, 6710, Mod25, 1, 0, 1, 1}));
    EXPECT_NEAR(TD25.FieldsToFrequency(0, out), 46.8759998684, 5e-10);

    // the heterodyne has no zero-fraction rule: 6000 = 150 x 40 is kept
    EXPECT_TRUE(TDK70.CalcHeterodyneFields(0, 0, out, 6000.0));
    EXPECT_EQ(out, (Stw81200Fields{1, 150, 0, Mod25, 0, 0, 0, 0}));
}

TEST_F(Stw81200Boards, HeterodyneFollowingTheSignal)
{
    Stw81200Fields signal, het;

    // TD70 signal on the x3 path: the heterodyne runs at a third of fH with
    // the signal's divider and no flags.
    ASSERT_TRUE(TD70.CalcSignalFields(signal, 9000.0));
    ASSERT_EQ(signal.ModeB, 1);
    double fH = TD70.FieldsToFrequency(signal) + TD70.GetIfFrequency(0);
    EXPECT_TRUE(TD70.CalcHeterodyneFieldsFromSignal(het, signal, fH));
    EXPECT_EQ(het.DividerExp, signal.DividerExp);
    EXPECT_EQ(het.ModeA + het.ModeB, 0);
    EXPECT_NEAR(TD70.FieldsToFrequency(het), fH / 3, 1e-5);

    // TD25 off the low band keeps the signal's divider (1 at 3000) where a
    // heterodyne of its own would choose 0 at 3000.34.
    ASSERT_TRUE(TD25.CalcSignalFields(0, 0, signal, 3000.0));
    fH = TD25.FieldsToFrequency(0, signal) + TD25.GetIfFrequency(0);
    EXPECT_TRUE(TD25.CalcHeterodyneFieldsFromSignal(0, 0, het, signal, fH));
    EXPECT_EQ(het.DividerExp, 1);
    EXPECT_TRUE(TD25.CalcHeterodyneFields(0, 0, het, fH));
    EXPECT_EQ(het.DividerExp, 0);

    // On the low band the divider is chosen again (top 6000 + IF): the
    // signal at 46.71875 runs at 2990 with divider 2, the heterodyne at
    // 64 x 47.06 = 3011.95 with divider 1.
    ASSERT_TRUE(TD25.CalcSignalFields(0, 0, signal, 46.71875));
    ASSERT_EQ(signal.DividerExp, 1);
    fH = TD25.FieldsToFrequency(0, signal) + TD25.GetIfFrequency(0);
    EXPECT_TRUE(TD25.CalcHeterodyneFieldsFromSignal(0, 0, het, signal, fH));
    EXPECT_EQ(het.DividerExp, 0);
    EXPECT_EQ(het.ModeA, 1);
    EXPECT_EQ(het.ModeB, 1);
    EXPECT_NEAR(TD25.FieldsToFrequency(0, het), fH, 1e-5);

    // TDK70 x3 signal: a third of fH, signal's divider, ModeB cleared.
    ASSERT_TRUE(TDK70.CalcSignalFields(0, 0, signal, 12000.0));
    ASSERT_EQ(signal.ModeB, 1);
    fH = TDK70.FieldsToFrequency(0, signal) + TDK70.GetIfFrequency(0);
    EXPECT_TRUE(TDK70.CalcHeterodyneFieldsFromSignal(0, 0, het, signal, fH));
    EXPECT_EQ(het.DividerExp, signal.DividerExp);
    EXPECT_EQ(het.ModeA + het.ModeB, 0);
    EXPECT_NEAR(TDK70.FieldsToFrequency(0, het), fH / 3, 3e-5);

    // TDK70 x64 signal: the heterodyne is x64 as well, with ModeA only.
    ASSERT_TRUE(TDK70.CalcSignalFields(0, 0, signal, 10.0));
    fH = TDK70.FieldsToFrequency(0, signal) + TDK70.GetIfFrequency(0);
    EXPECT_TRUE(TDK70.CalcHeterodyneFieldsFromSignal(0, 0, het, signal, fH));
    EXPECT_EQ(het.ModeA, 1);
    EXPECT_EQ(het.ModeB, 0);
    EXPECT_NEAR(TDK70.FieldsToFrequency(0, het), fH, 3e-5);
}

TEST_F(Stw81200Boards, OnlyTheHeterodyneCalculatorFollowsASignal)
{
    Stw81200Fields signal;
    ASSERT_TRUE(TD25.CalcSignalFields(0, 0, signal, 1000.0));
    const Stw81200Fields untouched{7, 7, 7, 7, 7, 1, 1, 1};
    for (const Stw81200Calculator *calculator :
         {&TD70.SignalCalculator, &TD25.SignalCalculator, &TDK70.SignalCalculator}) {
        Stw81200Fields out = untouched;
        EXPECT_FALSE(calculator->CalculateFromSignal(out, signal, 1000.34, 0, 0));
        EXPECT_EQ(out, untouched);
    }
}

TEST_F(Stw81200Boards, ParametersAreReadAtEveryCall)
{
    Stw81200Fields before, after;
    ASSERT_TRUE(TD25.CalcSignalFields(0, 0, before, 1000.0));
    TD25.ReferenceFrequency[0] = 50.0;
    ASSERT_TRUE(TD25.CalcSignalFields(0, 0, after, 1000.0));
    // VCO 4000 is 100 x 40 and 80 x 50; both are lowered below the multiple
    EXPECT_EQ(before.N, 99);
    EXPECT_EQ(after.N, 79);
    EXPECT_NEAR(TD25.FieldsToFrequency(0, after), 1000.0, 1.9088e-05);
}

} // namespace
