// The LMX2594 arithmetic as the two boards use it, with their default VCO
// tables: divider choice, VCO core and codes, feedback ratio, the T80
// multipliers and low-core rerun, the SYSREF path and the inverse.

#include "LmxTestSupport.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <gtest/gtest.h>

TEST(Lmx2594, Lx55At1000MHzTakesTheDivider8OnCore1)
{
    TSynthLX55 board;
    Lmx2594Fields r;
    ASSERT_TRUE(board.CalcSignalFields(r, 0, 1000.0));
    EXPECT_EQ(r.CHDIV, 3);
    EXPECT_EQ(r.CHDIV_DIV2, 1);
    EXPECT_EQ(r.OUTA_MUX, 0);
    EXPECT_EQ(r.OUTB_MUX, 0);
    EXPECT_EQ(r.VCO_SEL, 1);           // fVCO 8000
    EXPECT_EQ(r.PLL_N, 71);            // 8000 / 112 = 71 3/7
    EXPECT_EQ(r.PLL_NUM, 1840700269u); // 3/7 x 4294967295 = 1840700269.29
    EXPECT_EQ(r.PLL_DEN, 0xFFFFFFFFu);
    EXPECT_EQ(r.VCO_DACISET, 270);
    EXPECT_EQ(r.VCO_CAPCTRL, 72);
    EXPECT_EQ(r.PFD_DLY_SEL, 3);
    EXPECT_EQ(r.PLL_R_PRE, 2);
    EXPECT_EQ(r.PLL_R, 2);
    EXPECT_EQ(r.MULT, 7);
    EXPECT_EQ(r.CPG, 3);
    EXPECT_EQ(r.SYSREF_DIV, 623);
    EXPECT_EQ(r.SYSREF_EN, 0);
    EXPECT_EQ(r.SYSREF_DIV_PRE, 4);
    EXPECT_EQ(r.MultiplierFlag, 0);
    // The fixed bytes and words as the packets carry them.
    EXPECT_EQ(r.FixedByte1, 1);
    EXPECT_EQ(r.FixedByte2, 0);
    EXPECT_EQ(r.FixedByte3, 1);
    EXPECT_EQ(r.FixedByte4, 1);
    EXPECT_EQ(r.FixedByte5, 0);
    EXPECT_EQ(r.FixedWord1, 0);
    EXPECT_EQ(r.FixedWord2, 0);
    // The rounded fraction lies 0.2857 / 4294967295 low: x 112 / 8 = 9.31e-10 MHz.
    EXPECT_NEAR(1000.0 - board.FieldsToSignalFrequency(r), 9.31e-10, 0.01e-10);
}

// The divider choice of both boards: rows overlap, the first wins, T80 takes
// 8 where LX55 takes 6 and has two more rows at the bottom.
TEST(Lmx2594, DividerChoiceByBoard)
{
    struct TCase {
        double F;
        int Lx55Chdiv, Lx55Mux, Lx55Core; // core -1: the check fails
        int T80Chdiv, T80Core;
    };
    const TCase cases[] = {
        {1500.0, 2, 0, 2, 3, 5}, // LX55 6 x 1500 = 9000, T80 8 x 1500 = 12000
        {1300.0, 2, 0, 1, 3, 3}, // the third row before the fourth: 7800 / 10400
        {1000.0, 3, 0, 1, 3, 1}, // the fourth row
        {7500.0, 0, 1, 1, 0, 1}, // direct
        {7499.9, 0, 0, 7, 0, 7}, // divider 2, VCO 14999.8
        {3750.0, 1, 0, 7, 1, 7}, // divider 4, VCO 15000 on core 7
        {20.0, 15, 0, 1, 15, 1}, // 384 x 20 = 7680
        {15.0, 0, 0, -1, 16, 1}, // below LX55's rows; T80: 512 x 15 = 7680
        {12.0, 0, 0, -1, 17, 2}, // T80: 768 x 12 = 9216
    };
    TSynthLX55 lx55;
    TSynthT80 t80;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.F);
        Lmx2594Fields r;
        const bool ok = lx55.CalcSignalFields(r, 0, c.F);
        EXPECT_EQ(r.CHDIV, c.Lx55Chdiv);
        EXPECT_EQ(r.OUTA_MUX, c.Lx55Mux);
        EXPECT_EQ(r.OUTB_MUX, c.Lx55Mux);
        EXPECT_EQ(ok, c.Lx55Core > 0);
        if (c.Lx55Core > 0)
            EXPECT_EQ(r.VCO_SEL, c.Lx55Core);
        else
            EXPECT_NE(lx55.FieldsToSignalFrequency(r), c.F) << "the record is still written";

        EXPECT_TRUE(t80.CalcSignalFields(r, 0, c.F));
        EXPECT_EQ(r.CHDIV, c.T80Chdiv);
        EXPECT_EQ(r.VCO_SEL, c.T80Core);
        EXPECT_EQ(r.PLL_R, c.T80Core <= 2 ? 3 : 2);
        EXPECT_NEAR(t80.FieldsToSignalFrequency(r), c.F, 5e-7);
    }
}

TEST(Lmx2594, PhaseDetectorDelayFollowsTheVco)
{
    TSynthLX55 board;
    Lmx2594Fields r;
    ASSERT_TRUE(board.CalcSignalFields(r, 0, 10000.0));
    EXPECT_EQ(r.PFD_DLY_SEL, 3) << "10000 is not above 10000";
    ASSERT_TRUE(board.CalcSignalFields(r, 0, 10000.5));
    EXPECT_EQ(r.PFD_DLY_SEL, 4);
}

TEST(Lmx2594, ForcedCoreDrivesTheOutputDirectly)
{
    TSynthLX55 lx55;
    Lmx2594Fields r;
    // The VCO calibration lists ask for core frequencies with the core forced,
    // also in the extensions beyond the core's range.
    ASSERT_TRUE(lx55.CalcSignalFields(r, 2, 8400.0));
    EXPECT_EQ(r.VCO_SEL, 2);
    EXPECT_EQ(r.OUTA_MUX, 1);
    EXPECT_EQ(r.CHDIV, 0);
    EXPECT_EQ(r.VCO_CAPCTRL, lx55.VcoCal->GetCapCode(2, 8400.0));

    TSynthT80 t80;
    // No doubler and no rerun with a forced core, even above the x2 edge or
    // on a low core.
    ASSERT_TRUE(t80.CalcSignalFields(r, 7, 15100.0));
    EXPECT_EQ(r.MultiplierFlag, 0);
    EXPECT_NEAR(LmxTest::VcoOf(r), 15100.0, 1e-7);
    ASSERT_TRUE(t80.CalcSignalFields(r, 1, 8000.0));
    EXPECT_EQ(r.PLL_R, 2);
    EXPECT_EQ(r.VCO_SEL, 1);
}

TEST(Lmx2594, T80SignalDoublesAboveTheX2Edge)
{
    TSynthT80 board;
    Lmx2594Fields r;
    ASSERT_TRUE(board.CalcSignalFields(r, 0, 20000.0));
    EXPECT_EQ(r.MultiplierFlag, 1);
    EXPECT_EQ(r.VCO_SEL, 3); // t = 10000
    EXPECT_EQ(r.PLL_R, 2);
    EXPECT_EQ(r.PLL_N, 89);
    EXPECT_EQ(r.PFD_DLY_SEL, 3);
    EXPECT_EQ(r.OUTA_MUX, 1) << "output A stays on behind the doubler";
    EXPECT_EQ(r.OUTB_MUX, 1);
    EXPECT_NEAR(board.FieldsToSignalFrequency(r), 20000.0, 1e-7);
    EXPECT_NEAR(board.FieldsToHeterodyneFrequency(r), 30000.0, 1e-6) << "x3 for a heterodyne";

    ASSERT_TRUE(board.CalcSignalFields(r, 0, 15000.0));
    EXPECT_EQ(r.MultiplierFlag, 0) << "15000 is not above the edge";
    EXPECT_EQ(r.VCO_SEL, 7);
}

TEST(Lmx2594, T80LowCoresRunAgainWithTheSlowerPhaseDetector)
{
    TSynthT80 board;
    Lmx2594Fields r;
    ASSERT_TRUE(board.CalcSignalFields(r, 0, 9000.0));
    EXPECT_EQ(r.VCO_SEL, 2);
    EXPECT_EQ(r.PLL_R, 3);
    EXPECT_EQ(r.PLL_N, 120); // 9000 / 74.666 = 120.5
    EXPECT_EQ(r.OUTA_MUX, 3) << "output A off without the doubler";
    EXPECT_EQ(r.OUTB_MUX, 1);
    EXPECT_NEAR(board.FieldsToSignalFrequency(r), 9000.0, 5e-8);

    // LX55 never reruns.
    TSynthLX55 lx55;
    ASSERT_TRUE(lx55.CalcSignalFields(r, 0, 9000.0));
    EXPECT_EQ(r.PLL_R, 2);
    EXPECT_EQ(r.OUTA_MUX, 1);
}

TEST(Lmx2594, T80HeterodyneTriplesMoreThanTheEdgeAboveTheFirstIf)
{
    TSynthT80 board;
    const double if1 = board.IfFrequency;
    Lmx2594Fields r;
    ASSERT_TRUE(board.CalcHeterodyneFields(r, 0, 15000.0 + if1));
    EXPECT_EQ(r.MultiplierFlag, 0) << "exactly the edge above the IF";
    EXPECT_EQ(r.OUTA_MUX, 1) << "heterodyne records keep output A";

    const double fH = 20000.0 + board.AlternativeIfFrequency; // the first IF decides
    ASSERT_TRUE(board.CalcHeterodyneFields(r, 0, fH));
    EXPECT_EQ(r.MultiplierFlag, 1);
    EXPECT_NEAR(LmxTest::VcoOf(r), fH / 3 * 2, 1e-6) << "t = fH / 3 behind the divider 2";
    EXPECT_NEAR(board.FieldsToHeterodyneFrequency(r), fH, 1e-7);
}

TEST(Lmx2594, T80SysrefPath)
{
    struct TCase {
        double F;
        int S;
        double Vco;
    };
    const TCase cases[] = {{1.0, 503, 8080.0}, {0.25, 2018, 8080.0}, {9.9, 49, 8078.4}};
    TSynthT80 board;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.F);
        Lmx2594Fields r;
        ASSERT_TRUE(board.CalcSysrefFields(r, c.F));
        EXPECT_EQ(r.SYSREF_DIV, c.S);
        EXPECT_EQ(r.SYSREF_EN, 1);
        EXPECT_EQ(r.SYSREF_DIV_PRE, 4);
        EXPECT_EQ(r.OUTB_MUX, 2);
        EXPECT_EQ(r.OUTA_MUX, 3);
        EXPECT_EQ(r.VCO_SEL, 1);
        EXPECT_EQ(r.PLL_R, 3);
        EXPECT_EQ(r.PLL_N, 108);
        EXPECT_EQ(r.CHDIV, 0);
        EXPECT_EQ(r.CHDIV_DIV2, 1);
        EXPECT_EQ(r.PFD_DLY_SEL, 4);
        EXPECT_EQ(r.MultiplierFlag, 0);
        EXPECT_NEAR(LmxTest::VcoOf(r), c.Vco, 5e-7);
        EXPECT_NEAR(LmxTest::VcoOf(r) / (8 * (2 * c.S + 4)), c.F, 1e-9);
    }

    // The channel model's name for it, and the second IF it follows.
    Lmx2594Fields a, b;
    ASSERT_TRUE(board.CalcIf2DividerFields(a, 1.0));
    board.SetIf2Frequency(1600.0);
    ASSERT_TRUE(board.CalcIf2DividerFields(b, 1.0));
    EXPECT_EQ(a.SYSREF_DIV, 503);
    EXPECT_EQ(b.SYSREF_DIV, 798); // k 1600, s (1600 - 4) / 2
    EXPECT_NEAR(LmxTest::VcoOf(b), 12800.0, 5e-7);
}

TEST(Lmx2594, InverseOfDividedRecordsAndUnknownCodes)
{
    TSynthLX55 lx55;
    TSynthT80 t80;
    Lmx2594Fields r;
    r.PLL_N = 100; // 11200 MHz on the VCO with R 2
    r.PLL_NUM = 0;
    r.OUTA_MUX = r.OUTB_MUX = 0;
    r.CHDIV = 15;
    EXPECT_DOUBLE_EQ(lx55.FieldsToSignalFrequency(r), 11200.0 / 384);
    r.CHDIV = 17;
    EXPECT_EQ(lx55.FieldsToSignalFrequency(r), 0.0) << "LX55 knows codes 0..15";
    EXPECT_DOUBLE_EQ(t80.FieldsToSignalFrequency(r), 11200.0 / 768);
    r.CHDIV = 18;
    EXPECT_EQ(t80.FieldsToSignalFrequency(r), 0.0);

    // LX55 takes any non-zero output A as direct; T80 needs a VCO selection
    // on A or B.
    r.OUTA_MUX = 3;
    r.CHDIV = 0;
    EXPECT_DOUBLE_EQ(lx55.FieldsToSignalFrequency(r), 11200.0);
    EXPECT_DOUBLE_EQ(t80.FieldsToSignalFrequency(r), 5600.0);
    r.OUTB_MUX = 1;
    EXPECT_DOUBLE_EQ(t80.FieldsToSignalFrequency(r), 11200.0);
}

TEST(Lmx2594, NonPositiveAndNonNumberFrequenciesFail)
{
    TSynthLX55 lx55;
    TSynthT80 t80;
    for (const double f : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(f);
        Lmx2594Fields r;
        EXPECT_FALSE(lx55.CalcSignalFields(r, 0, f));
        EXPECT_LE(r.VCO_CAPCTRL, 191);
        EXPECT_FALSE(t80.CalcSignalFields(r, 0, f));
        EXPECT_FALSE(t80.CalcHeterodyneFields(r, 0, f));
        EXPECT_FALSE(t80.CalcSysrefFields(r, f));
        EXPECT_EQ(r.SYSREF_EN, 0) << "no SYSREF settings on failure";
    }
}
