/*
 * Checks that the RFFC507x calculator turns a wanted frequency into divider fields and that the
 * inverse brings them back close enough. A small hand-made LX55 board hands the calculator a view
 * of pointers and callbacks, so a test can change a board value and see the effect at the next
 * call. Golden records pin exact fields, a sweep covers the range, and odd or impossible targets
 * go through TSynthLX. The tolerance decides the returned verdict, while the record is written
 * either way.
 */
#include "Rffc507x.h"
#include "RffcTestSupport.h"
#include "SynthezLX.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace RffcTest;

namespace
{

// The heterodyne side of an LX55 board as the calculator sees it: 64 MHz
// reference, R 2, IF 3.1875 MHz (3.375 with the alternative IF), x3 edge
// 4800 MHz, tolerance 2.289e-5 MHz above the edge and 7.63e-6 below.
struct TLx55Heterodyne {
    // Calculator is the last member, so the values whose addresses MakeView takes are already
    // initialised. The view holds this, so a copied board would still answer from the old object.
    TLx55Heterodyne() : Calculator(MakeView(), true) {}

    double ReferenceFrequency = 64.0;
    double IfFrequency = 3.1875;
    double AlternativeIfFrequency = 3.375;
    bool AlternativeIf = false;
    double MultiplierX3Edge = 4800.0;
    // When set, replaces the tolerance, to show where the check lies.
    double ToleranceOverride = 0;
    // Mutable because the tolerance is asked through a const pointer and a const method.
    mutable double LastToleranceAsk = 0;

    double GetIfFrequency(double) const
    {
        return AlternativeIf ? AlternativeIfFrequency : IfFrequency;
    }
    double GetFrequencyTolerance(double f) const
    {
        LastToleranceAsk = f;
        if (ToleranceOverride > 0)
            return ToleranceOverride;
        // Strict comparison: exactly 4800 MHz still gets the narrow 7.63e-6.
        return f > MultiplierX3Edge ? 2.289e-5 : 7.63e-6;
    }
    double FieldsToHeterodyneFrequency(const Rffc507xFields &fields) const
    {
        return Rffc507xFieldsToFrequency(fields, ReferenceFrequency,
                                         TRffc507xVariant::Lx55Heterodyne);
    }

    TRffc507xBoardView MakeView() const
    {
        TRffc507xBoardView view;
        view.Owner = this;
        view.Variant = TRffc507xVariant::Lx55Heterodyne;
        view.R = 2;
        view.ReferenceFrequency = &ReferenceFrequency;
        view.MultiplierX3Edge = &MultiplierX3Edge;
        // The lambdas capture nothing; the board comes back through the first argument, the Owner
        // stored above.
        view.GetIfFrequency = [](const void *b, double f) {
            return static_cast<const TLx55Heterodyne *>(b)->GetIfFrequency(f);
        };
        view.GetFrequencyTolerance = [](const void *b, double f) {
            return static_cast<const TLx55Heterodyne *>(b)->GetFrequencyTolerance(f);
        };
        return view;
    }

    const Rffc507xCalculator Calculator;
};

} // namespace

TEST(Rffc507xLx55Heterodyne, GoldenRecords)
{
    // The chip is set to a third of the heterodyne above IF + x3 edge; its
    // inverse sits half a 2^-17 MHz step (7.63e-6 / 2^(n+1)) above the exact
    // 32 MHz-PFD value of the record.
    struct TCase {
        double FHet;
        Rffc507xFields Expected;
        double Target;
    };
    const TCase cases[] = {
        // 4012.75 MHz VCO, ratio 31.349609375.
        {1003.1875, {2, 31, 2, 4, 22912, 0, 0}, 1003.1875},
        // Target 2001.0625, VCO 4002.125, ratio 31.2666015625.
        {6003.1875, {2, 31, 1, 4, 17472, 0, 1}, 2001.0625},
        // Exactly IF + edge is not divided; ratio 37.52490234375.
        {4803.1875, {2, 37, 0, 4, 34400, 0, 0}, 4803.1875},
    };
    TLx55Heterodyne board;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FHet);
        Rffc507xFields out;
        // The third argument is the tuned frequency, the heterodyne less the IF: 6003.1875 gives
        // 6000.
        EXPECT_TRUE(board.Calculator.Calculate(out, c.FHet, c.FHet - board.IfFrequency));
        EXPECT_EQ(out, c.Expected);
        // With DividerExp 2 this is 7.63e-6 / 8 = 9.5375e-7 MHz; with 0 it is 3.815e-6.
        const double halfStep = 7.63e-6 / std::ldexp(1.0, c.Expected.DividerExp + 1);
        EXPECT_NEAR(board.FieldsToHeterodyneFrequency(out), c.Target + halfStep, 1e-10);
    }
}

TEST(Rffc507xLx55Heterodyne, ChecksWithTheBoardToleranceAtTheUndividedFrequency)
{
    TLx55Heterodyne board;
    Rffc507xFields out;
    board.Calculator.Calculate(out, 6003.1875, 6000.0);
    // The synthesizer itself is set to 2001.0625 MHz; asking there would give the narrow tolerance
    // instead of 2.289e-5.
    EXPECT_EQ(board.LastToleranceAsk, 6003.1875);

    // 1003.1875 MHz comes out 7.63e-6 / 8 = 9.5375e-7 MHz high; the check is strict.
    board.ToleranceOverride = 9.53e-7;
    // 9.53e-7 and 9.54e-7 lie just either side of the error, so a small shift in the result would
    // break one of the two verdicts.
    EXPECT_FALSE(board.Calculator.Calculate(out, 1003.1875, 1000.0));
    EXPECT_EQ(out, (Rffc507xFields{2, 31, 2, 4, 22912, 0, 0}))
        << "a failed record is still written";
    board.ToleranceOverride = 9.54e-7;
    EXPECT_TRUE(board.Calculator.Calculate(out, 1003.1875, 1000.0));
}

TEST(Rffc507xLx55Heterodyne, ReadsTheEdgeAndTheIfAtEveryCall)
{
    TLx55Heterodyne board;
    Rffc507xFields out;
    board.Calculator.Calculate(out, 4803.3, 4800.1);
    // 4803.3 lies above 3.1875 + 4800 = 4803.1875, so the divided path is taken.
    EXPECT_EQ(out.PathCode, 1);
    board.AlternativeIf = true; // 4803.3 is now below 3.375 + 4800
    board.Calculator.Calculate(out, 4803.3, 4800.1);
    EXPECT_EQ(out.PathCode, 0);

    board.AlternativeIf = false;
    board.MultiplierX3Edge = 5000.0; // as the factory tables may set it
    // 4903.1875 is below 3.1875 + 5000, so the target is no longer divided by three.
    EXPECT_TRUE(board.Calculator.Calculate(out, 4903.1875, 4900.0));
    EXPECT_EQ(out.PathCode, 0);
    EXPECT_EQ(out.DividerExp, 0);
}

TEST(Rffc507xLx55Heterodyne, WholeRangeFitsThePacketAndComesBack)
{
    TLx55Heterodyne board;
    TFailureBudget budget;
    Rffc507xFields out;
    // f is the tuned frequency. 4800 is an inner edge because adding the IF lands exactly on the
    // 4803.1875 switch, with a neighbour on each side.
    for (const double f : SweepFrequencies(85.0, 15000.0, {4800.0})) {
        const double fHet = f + board.IfFrequency;
        const bool ok = board.Calculator.Calculate(out, fHet, f);
        const bool divided = fHet > 4803.1875;
        const double target = divided ? fHet / 3 : fHet;
        // The tolerance widens above 4800 but division starts above 4803.1875, so between the two
        // an undivided target has the wide tolerance.
        const double tolerance = fHet > 4800.0 ? 2.289e-5 : 7.63e-6;
        const double error = board.FieldsToHeterodyneFrequency(out) - target;
        budget.Check(
            ok && FitsPacket(out) && out.R == 2 && out.PathCode == (divided ? 1 : 0) &&
                std::fabs(error) < tolerance,
            [&](std::ostream &os) { os << fHet << " MHz: " << out << " off by " << error; });
        if (budget.Spent())
            break;
    }
}

TEST(Rffc507xCalculator, TargetsNoBoardAsksForStillGiveAFittingRecord)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    struct TCase {
        double F;
        bool Impossible; // must answer false
    };
    const TCase cases[] = {{0.0, true}, {-1.0, true},    {NaN, true},      {Inf, true},
                           {1e6, true}, {1e-300, false}, {10800.0, false}, {20000.0, false}};
    TSynthLX board;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.F);
        // Starting values that do not fit the packet, such as N 999 above 511, make an untouched
        // record fail the check below.
        Rffc507xFields out{9, 999, 99, 9, -1, -1, 9};
        const bool signalOk = board.CalcSignalFields(out, c.F);
        EXPECT_TRUE(FitsPacket(out));
        Rffc507xFields het{9, 999, 99, 9, -1, -1, 9};
        const bool heterodyneOk = board.CalcHeterodyneFields(het, c.F);
        EXPECT_TRUE(FitsPacket(het));
        // For the other targets either verdict is accepted; just the fit of the record is
        // required.
        if (c.Impossible) {
            EXPECT_FALSE(signalOk);
            EXPECT_FALSE(heterodyneOk);
        }
    }
}

TEST(Rffc507xCalculator, AFailedCheckStillWritesTheRecordAndFieldsCountAtTheNextCall)
{
    TSynthLX board;
    Rffc507xFields out;
    // 1000.1822738665 MHz comes out 1.8e-9 MHz low.
    board.HeterodyneTolerance = 1e-9;
    EXPECT_FALSE(board.CalcHeterodyneFields(out, 1000.1822738665));
    EXPECT_EQ(out, (Rffc507xFields{1, 31, 2, 4, 16757, 76, 0}));
    board.HeterodyneTolerance = 1e-5;
    EXPECT_TRUE(board.CalcHeterodyneFields(out, 1000.1822738665));

    // A doubled reference halves the ratio.
    board.ReferenceFrequency = 64.0;
    // 1000 MHz runs the VCO at 4000: 4000 / (4 x 64) = 15.625, and 0.625 x 65536 = 40960.
    EXPECT_TRUE(board.CalcSignalFields(out, 1000.0));
    EXPECT_EQ(out, (Rffc507xFields{1, 15, 2, 4, 40960, 0, 0}));
}

TEST(Rffc507xFieldsToFrequency, FormsOfTheVariants)
{
    // 37.5 x 4 x 32 = 4800 MHz at the synthesizer. Lx and Td10 ignore the doubler code, while Lx50
    // multiplies by 2 or 3 according to the path.
    const Rffc507xFields doubled{1, 37, 0, 4, 32768, 0, Rffc507xPathDoubler};
    const Rffc507xFields tripled{1, 37, 0, 4, 32768, 0, Rffc507xPathTripler};
    const Rffc507xFields lx55{2, 31, 2, 4, 22912, 0, 1};
    EXPECT_EQ(Rffc507xFieldsToFrequency(doubled, 32.0, TRffc507xVariant::Lx), 4800.0);
    EXPECT_EQ(Rffc507xFieldsToFrequency(doubled, 32.0, TRffc507xVariant::Td10), 4800.0);
    EXPECT_EQ(Rffc507xFieldsToFrequency(doubled, 32.0, TRffc507xVariant::Lx50), 9600.0);
    EXPECT_EQ(Rffc507xFieldsToFrequency(tripled, 32.0, TRffc507xVariant::Lx50), 14400.0);
    EXPECT_NEAR(Rffc507xFieldsToFrequency(lx55, 64.0, TRffc507xVariant::Lx55Heterodyne),
                1003.1875 + 7.63e-6 / 8, 1e-10)
        << "the path code is the caller's business";
}
