// The T80 board: the spur rule that picks the IF, the two chips with their
// own tables and options, and the whole range point by point as the channel
// model sets it up.

#include "SynthezT80.h"
#include "LmxTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

// The exact comparisons pin start values that the later tests rely on: the normal IF for the spur
// table, the 0.25 to 26500 range for the sweep, and the default options and tables of the two
// chips.
TEST(SynthT80, ValuesAtCreation)
{
    TSynthT80 board;
    EXPECT_EQ(board.GetIfFrequency(false), 14.659217877);
    EXPECT_EQ(board.GetIfFrequency(true), 14.959217877);
    EXPECT_EQ(board.GetMinFrequency(), 0.25);
    EXPECT_EQ(board.MaxFrequency, 26500.0);
    // The tolerance steps just past 15000: the boundary itself still gets 5e-8 and 15000.1 already
    // gets 1e-7. The sweep below uses this value as its error bound.
    EXPECT_EQ(board.GetFrequencyTolerance(15000.0), 5e-8);
    EXPECT_EQ(board.GetFrequencyTolerance(15000.1), 1e-7);
    EXPECT_EQ(board.MeasureDelay, 25);
    EXPECT_EQ(board.BackScanDelay, 100);
    EXPECT_EQ(board.SwitchDelay, 100);
    EXPECT_EQ(board.InterpolatorBase, 1010.0);
    EXPECT_EQ(board.RfOutAPower, 15);
    EXPECT_EQ(board.LoOutAPower, 0);
    EXPECT_EQ(board.DacMafc, 4095);
    EXPECT_EQ(board.DacMaam, 4095);
    EXPECT_EQ(board.SignalLevelControl, TT80SignalLevelControl::StandartCalibrationRF);
    EXPECT_EQ(board.HeterodyneLevelControl, TT80HeterodyneLevelControl::StandartCalibrationLO);
    EXPECT_EQ(board.GetSignalOptions().MASH_ORD, 3);
    EXPECT_EQ(board.GetHeterodyneOptions().Flag5, 1);
    // Fatal on failure, because the next lines dereference both tables. They must be two objects,
    // or calibrating one chip would change the codes of the other.
    ASSERT_TRUE(board.RfVcoCal && board.LoVcoCal);
    EXPECT_NE(board.RfVcoCal.get(), board.LoVcoCal.get());
    EXPECT_EQ(board.RfVcoCal->Serial, 0u);
}

TEST(SynthT80, AlternativeIfNearInterpolatorSpurs)
{
    struct TCase {
        double F;
        int Alt;
    };
    // Cases sit on both sides of the rule's limits. 7.33 is near IF1 / 2 = 7.3296, 22.0 near 3/2 x
    // IF1 = 21.9888 and 102.6 near 7 x IF1 = 102.6145. Around IF1 itself, 14.8 is 0.1408 off and
    // still counts, while 14.81 is 0.1508 off and does not.
    const TCase cases[] = {
        {0.5, 1},   {0.9, 1},          {1.0, 0},    {5.0, 0},   {7.33, 1},
        {13.2, 0},  {14.659217877, 1}, {14.8, 1},   {14.81, 0}, {22.0, 1},
        {102.6, 1}, {161.3, 0},        {1000.0, 0}, {19.55, 1}, // near 4/3 x IF1 = 19.5456 within
                                                                // 0.05
        {19.6, 0},  {2.44, 1}, // near IF1 / 6 = 2.4432 within 0.025
        {2.47, 0},
    };
    TSynthT80 board;
    for (const TCase &c : cases)
        EXPECT_EQ(board.UseAlternativeIf(c.F), c.Alt) << c.F;

    // AltIF forces the alternative even at 1000, where the rule alone gave 0.
    board.AltIF = true;
    EXPECT_EQ(board.UseAlternativeIf(1000.0), 1);
    board.SAIFSel = true;
    EXPECT_EQ(board.UseAlternativeIf(1000.0), 1);
    // With SAIFSel still set the spur rule is out of play: 0.5 and 7.33 gave 1 above and now give
    // 0, following AltIF alone.
    board.AltIF = false;
    for (const double f : {0.5, 7.33, 14.659217877, 1000.0})
        EXPECT_EQ(board.UseAlternativeIf(f), 0) << "the spectrum monitor decides, at " << f;
}

TEST(SynthT80, EachChipUsesItsOwnTableAndOptions)
{
    TSynthT80 board;
    // Core 1 at 8000 MHz: 1000 MHz behind the divider 8.
    board.LoVcoCal->SetDacCode(0, 400, 8000.0);
    // Lookups run on a line between entries 5 MHz apart, so both ends hold 400 and the result
    // stays 400 even if the computed VCO frequency is a hair off 8000.
    board.LoVcoCal->SetDacCode(0, 400, 8005.0);
    board.GetSignalOptions().CPG = 5;
    Lmx2594Fields sig, het;
    ASSERT_TRUE(board.CalcSignalFields(sig, 0, 1000.0));
    ASSERT_TRUE(board.CalcHeterodyneFields(het, 0, 1000.0));
    // 270 is the default table's code at 8000, so the change to the LO table did not reach the
    // signal chip.
    EXPECT_EQ(sig.VCO_DACISET, 270);
    EXPECT_EQ(het.VCO_DACISET, 400);
    EXPECT_EQ(sig.CPG, 5);
    EXPECT_EQ(het.CPG, 3);

    // Another serial replaces the LO table with a fresh default one, so the 400 set above is gone
    // and the next calculation gives 270 again.
    board.EnsureLoVcoCalibration(99);
    EXPECT_EQ(board.LoVcoCal->Serial, 99u);
    EXPECT_EQ(board.RfVcoCal->Serial, 0u);
    ASSERT_TRUE(board.CalcHeterodyneFields(het, 0, 1000.0));
    EXPECT_EQ(het.VCO_DACISET, 270);
}

// Every point of the range as the channel model sets it up: the signal
// (SYSREF path below 10 MHz), and the heterodyne one IF above the receiver
// with the IF the spur rule picks, with the other IF, and below the receiver.
TEST(SynthT80, WholeRangeStaysInThePacketsAndComesBack)
{
    TSynthT80 board;
    std::vector<double> edges = LmxTest::DividerEdges();
    // Extra points where the calculation changes branch: the SYSREF limit, the tolerance step seen
    // from both chips, multiples of core 1's ends 7500 and 8500, and the first receiver frequency
    // that gets a target below it.
    for (const double e : {10.0, 15000.0, 15000.0 + board.IfFrequency, 2 * 7500.0, 2 * 8500.0,
                           3 * 7500.0, 2 * board.IfFrequency + 10.0})
        edges.push_back(e);
    int failures = 0;
    const auto report = [&failures](bool good, double f, const char *what, const Lmx2594Fields &r,
                                    double off, const testing::AssertionResult &fits) {
        // A good point leaves the counter alone. Failures 1 to 10 are printed; the 11th only
        // raises the counter, which ends the sweep at its next point.
        if (good || ++failures > 10)
            return;
        ADD_FAILURE() << what << " at " << f << ": " << r << ", off " << off << ", "
                      << fits.message();
    };
    for (const double f : LmxTest::Sweep(board.GetMinFrequency(), board.MaxFrequency, edges)) {
        if (failures > 10)
            break;
        Lmx2594Fields sig;
        if (f < 10.0) {
            const bool ok = board.CalcSysrefFields(sig, f);
            // The SYSREF output is the VCO divided by 8 x (2 x SYSREF_DIV + 4): with SYSREF_DIV =
            // 100 the divisor is 1632, so a VCO at 8160 gives 5 MHz.
            const double out = LmxTest::VcoOf(sig) / (8 * (2 * sig.SYSREF_DIV + 4));
            const auto fits = LmxTest::FitsT80Packet(sig);
            report(ok && fits && sig.SYSREF_EN == 1 &&
                       std::fabs(out - f) < board.GetFrequencyTolerance(f),
                   f, "SYSREF", sig, out - f, fits);
        } else {
            const bool ok = board.CalcSignalFields(sig, 0, f);
            const double out = board.FieldsToSignalFrequency(sig);
            const auto fits = LmxTest::FitsT80Packet(sig);
            report(ok && fits && std::fabs(out - f) < board.GetFrequencyTolerance(f), f, "signal",
                   sig, out - f, fits);
        }

        const int alt = board.UseAlternativeIf(f);
        std::vector<double> targets = {f + board.GetIfFrequency(alt),
                                       f + board.GetIfFrequency(!alt)};
        // The guard keeps this lower target at IfFrequency + 10 or above.
        if (2 * board.IfFrequency + 10.0 <= f)
            targets.push_back(f - board.IfFrequency);
        for (const double fH : targets) {
            Lmx2594Fields het;
            const bool ok = board.CalcHeterodyneFields(het, 0, fH);
            const double out = board.FieldsToHeterodyneFrequency(het);
            const auto fits = LmxTest::FitsT80Packet(het);
            // The bound is taken at the heterodyne's own frequency: a receiver at 14990 puts it
            // near 15004.66, where 1e-7 already applies.
            report(ok && fits && std::fabs(out - fH) < board.GetFrequencyTolerance(fH), fH,
                   "heterodyne", het, out - fH, fits);
        }
    }
}
