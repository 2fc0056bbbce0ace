// The per-point hardware set-up: which synthesizer frequencies each model
// family asks its board for, and which members of the record it fills. The
// boards' own arithmetic is the oracle for the field sets: a set-up is right
// when it holds the fields the board gives for the frequency the rules name.

#include "ChannelFixture.h"
#include "ChannelServices.h"
#include "Range.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <cstring>
#include <tuple>

namespace
{

// Compares raw bytes, padding included, so a member counts as untouched only if every byte of it
// is zero. A single non-zero bit anywhere, even a negative zero, makes it count as filled.
template <class T> bool IsZero(const T &member)
{
    // The memset clears any padding too, which plain initialization does not promise, so the byte
    // comparison has a fully defined right-hand side.
    T zero;
    std::memset(static_cast<void *>(&zero), 0, sizeof zero);
    return std::memcmp(&member, &zero, sizeof zero) == 0;
}

// Bundles the result of one set-up call with its two output arguments. Check Ok before relying on
// Actual or Setup, as a failed call also returns one of these.
struct TSetup {
    bool Ok = false;
    double Actual = 0;
    TPointSetup Setup{};
};

// Runs the per-point arithmetic alone, without rebuilding the point list, so a test can change the
// range's fields and see the effect at once. The bandwidth is in Hz, while ApplyRippleShift takes
// it in MHz: the default 10000 here corresponds to 0.01 there.
TSetup Compute(const TRange &r, double f, double ifbw = 10000)
{
    TSetup s;
    s.Ok = r.ComputePointSetup(f, s.Actual, s.Setup, ifbw);
    return s;
}

} // namespace

TEST(PointSetup, EachFamilyFillsOnlyItsOwnMembers)
{
    // One bit per synthesizer record, so that a case can name its whole expected set in one
    // number. Model 12 mixes two chip types: HetR | SigL is 2 + 32 = 34.
    enum Member { SigR = 1, HetR = 2, OffR = 4, SigS = 8, HetS = 16, SigL = 32, HetL = 64 };
    struct Case {
        int model;
        double f;
        int members;
    };
    const Case cases[] = {
        {0, 1000, SigR | HetR},       {1, 7000, SigR | HetR},        {3, 15000, SigR | HetR},
        {2, 300, SigR | HetR | OffR}, {10, 700, SigR | HetR | OffR}, {4, 10000, SigS | HetS},
        {5, 3000, SigS | HetS},       {7, 3000, SigS | HetS},        {9, 12000, SigS | HetS},
        {12, 9000, HetR | SigL},      {16, 20000, SigL | HetL},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        const TSetup s = Compute(*r, c.f);
        ASSERT_TRUE(s.Ok) << c.model;
        const TPointSetup &p = s.Setup;
        // Equality with the negated bit tests both directions: a named member must hold something,
        // and one that is not named must stay zero. For mask 34 the signal RFFC record has to be
        // empty (34 & 1 is 0) and the heterodyne one filled (34 & 2 is 2).
        EXPECT_EQ(IsZero(p.SignalRffc), !(c.members & SigR)) << c.model;
        EXPECT_EQ(IsZero(p.HeterodyneRffc), !(c.members & HetR)) << c.model;
        EXPECT_EQ(IsZero(p.OffsetRffc), !(c.members & OffR)) << c.model;
        EXPECT_EQ(IsZero(p.SignalStw), !(c.members & SigS)) << c.model;
        EXPECT_EQ(IsZero(p.HeterodyneStw), !(c.members & HetS)) << c.model;
        EXPECT_EQ(IsZero(p.SignalLmx), !(c.members & SigL)) << c.model;
        EXPECT_EQ(IsZero(p.HeterodyneLmx), !(c.members & HetL)) << c.model;
        EXPECT_EQ(p.AuxFlag, 0);
        // The synthesizers move in steps, so the reached frequency may miss the request slightly;
        // up to 500 Hz is accepted here.
        EXPECT_NEAR(s.Actual, c.f, 5e-4) << c.model;
    }

    // Without a board every set-up fails, and a rebuild leaves failed points out, so the list ends
    // up empty rather than filled with blank points.
    TConnectedModel none(18);
    TRange *r = NewRange(none);
    EXPECT_FALSE(Compute(*r, 1000).Ok) << "no board, no set-up";
    EXPECT_EQ(r->PointCount(), 0);
}

// Checks the chain of calculation: the signal fields come first, the frequency they really produce
// is read back, and the heterodyne is derived from that. Deriving it from the request instead
// would let the signal's rounding error leak into the IF.
TEST(PointSetup, RffcFamiliesFollowTheSignalTheyReallyGet)
{
    {
        TConnectedModel model(0);
        TRange *r = NewRange(model);
        // An uneven frequency, so that the requested and the produced signal can differ and the
        // test can tell which of them the heterodyne follows.
        const TSetup s = Compute(*r, 1000.003);
        ASSERT_TRUE(s.Ok);
        const double fs = SynthLX->FieldsToFrequency(s.Setup.SignalRffc);
        EXPECT_EQ(s.Actual, fs);
        Rffc507xFields expected;
        SynthLX->CalcHeterodyneFields(expected, fs + 0.1822738665);
        EXPECT_EQ(s.Setup.HeterodyneRffc, expected) << "one IF above the produced signal";
    }
    {
        // LX50 above 4800 MHz: the IF of the doubled band, and the heterodyne
        // calculation gets the receiver frequency.
        TConnectedModel model(1);
        TRange *r = NewRange(model);
        const TSetup s = Compute(*r, 7000);
        ASSERT_TRUE(s.Ok);
        const double fs = SynthLX50->FieldsToFrequency(s.Setup.SignalRffc);
        Rffc507xFields expected;
        SynthLX50->CalcHeterodyneFields(expected, fs + 0.24112892177, fs);
        EXPECT_EQ(s.Setup.HeterodyneRffc, expected);
    }
    {
        // Frequency offset: the signal at 2F + 100, the heterodyne at the
        // receiver port's frequency of the inverse.
        TConnectedModel model(0);
        TRange *r = NewRange(model);
        r->FOMState = true;
        // Index 0 describes the signal port and index 1 the receiver port. For a stimulus of 1000
        // the signal is 2 x 1000 + 100 = 2100; undoing that gives 1000 again, and the receiver
        // offset makes it 1050, so the heterodyne is asked for about 1050.182.
        r->FOMMultiplier[0] = 2;
        r->FOMOffset[0] = 100;
        r->FOMOffset[1] = 50;
        const TSetup s = Compute(*r, 1000);
        ASSERT_TRUE(s.Ok);
        Rffc507xFields signal, heterodyne;
        SynthLX->CalcSignalFields(signal, 2100);
        EXPECT_EQ(s.Setup.SignalRffc, signal);
        const double fs = SynthLX->FieldsToFrequency(signal);
        SynthLX->CalcHeterodyneFields(heterodyne, (fs - 100) / 2 + 50 + 0.1822738665);
        EXPECT_EQ(s.Setup.HeterodyneRffc, heterodyne);
    }
}

// A point closer than W to a critical multiple is moved to exactly W from it, on the side where it
// already lies; a point exactly on the multiple goes up. The shift is 1.25 times the bandwidth,
// here 1.25 x 0.01 = 0.0125 MHz.
TEST(PointSetup, RippleShiftKeepsPointsOffHalfTheReference)
{
    TFakeServices services;
    struct Case {
        int model;
        double f;
        double shifted; // with IF bandwidth 10000 Hz: W = 0.0125 MHz
    };
    // 95.995 lies 0.005 below 96 and goes down to 95.9875, while 96.02 is already 0.02 away and
    // stays. 4800.01 and 9599.995 are within W of 4800 and 9600 and still come back unchanged, as
    // does model 4 at exactly 96.
    const Case cases[] = {
        {0, 96.0, 96.0125},       {0, 95.995, 95.9875},   {0, 96.02, 96.02},
        {0, 1008.005, 1008.0125}, {1, 96.0, 96.0125},     {3, 4800.01, 4800.01},
        {1, 9599.995, 9599.995},  {1, 4816.0, 4816.0125}, {4, 96.0, 96.0},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        EXPECT_NEAR(r->ApplyRippleShift(c.f, 0.01), c.shifted, 1e-9) << c.model << " " << c.f;
        services.Bypass = true;
        EXPECT_EQ(r->ApplyRippleShift(c.f, 0.01), c.f) << "bypassed";
        // The bypass has to be off again before the sweep mode changes; otherwise it alone would
        // explain an unshifted result and the CAL check would prove nothing.
        services.Bypass = false;
        r->SweepMode = SweepCal;
        EXPECT_EQ(r->ApplyRippleShift(c.f, 0.01), c.f) << "CAL sweeps stay on their grid";
        r->SweepMode = SweepLin;
    }

    // The checks above call the shift directly; this one shows that the set-up applies it as well,
    // before the signal fields are calculated.
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    const TSetup s = Compute(*r, 96.0, 10000);
    Rffc507xFields expected;
    SynthLX->CalcSignalFields(expected, 96.0125);
    EXPECT_EQ(s.Setup.SignalRffc, expected) << "the signal is set to the shifted frequency";
}

// At a listed frequency the offset synthesizer moves up by 2 MHz and the signal has to move with
// it, since the stimulus is their difference. Model 2 uses the same board object but has no spur
// entries, so 55.86 leaves it alone.
TEST(PointSetup, SpurTableMovesTheTd15OffsetSynthesizer)
{
    TFakeServices services;
    struct Case {
        int model;
        double f;
        bool spur;
    };
    // The pair 961.63 and 961.64 brackets the edge of an entry: 0.01 MHz further on, the offset is
    // no longer moved.
    const Case cases[] = {
        {10, 55.86, true},   {10, 55.90, false}, {10, 961.63, true},
        {10, 961.64, false}, {10, 420.46, true}, {2, 55.86, false},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        const TSetup s = Compute(*r, c.f);
        ASSERT_TRUE(s.Ok);
        EXPECT_EQ(s.Setup.SpurFlag, c.spur ? 1 : 0) << c.model << " " << c.f;
        Rffc507xFields offset;
        SynthTD10->CalcOffsetFields(offset, SynthTD10->OffsetFrequency + (c.spur ? 2.0 : 0.0));
        EXPECT_EQ(s.Setup.OffsetRffc, offset) << c.f;
        // The stimulus is the difference of the signal and the offset.
        const double oa = SynthTD10->FieldsToFrequency(s.Setup.OffsetRffc);
        EXPECT_DOUBLE_EQ(s.Actual, SynthTD10->FieldsToFrequency(s.Setup.SignalRffc) - oa);
        EXPECT_NEAR(s.Actual, c.f, 1e-4);
    }
    TConnectedModel model(10);
    bool flag = true;
    // The function returns the offset frequency to use, 3366.4 + 2 = 3368.4 on a hit, and reports
    // the hit through the flag.
    EXPECT_EQ(TRange::ApplySpurTable(flag, 55.86, 3366.4, 0.01), 3368.4);
    EXPECT_TRUE(flag);
    services.Bypass = true;
    EXPECT_EQ(TRange::ApplySpurTable(flag, 55.86, 3366.4, 0.01), 3366.4);
    // The flag came in as true, so this shows that it is written on a miss too; a caller need not
    // clear it first.
    EXPECT_FALSE(flag);
}

// The order is reversed in this family: the heterodyne is set first, and the signal is then placed
// one IF below the frequency the heterodyne really reaches. The heterodyne's rounding is thus
// absorbed by the signal and the IF stays close to its nominal value.
TEST(PointSetup, Lx55SignalFollowsTheHeterodyneReached)
{
    TConnectedModel model(12);
    TRange *r = NewRange(model);
    const double ifreq = 3.1875;
    for (double f : {1000.0, 4800.0, 6000.123, 14000.0}) {
        const TSetup s = Compute(*r, f);
        ASSERT_TRUE(s.Ok) << f;
        Rffc507xFields heterodyne;
        SynthLX55->CalcHeterodyneFields(heterodyne, f + ifreq, f);
        EXPECT_EQ(s.Setup.HeterodyneRffc, heterodyne) << f;
        // Above 4800 MHz the received heterodyne is three times what the fields give; 4800 itself
        // still uses a factor of 1. For 6000.123 the target is 6003.3105, so the synthesizer runs
        // near 2001.1.
        const double ha = SynthLX55->FieldsToHeterodyneFrequency(heterodyne) * (f > 4800 ? 3 : 1);
        Lmx2594Fields signal;
        SynthLX55->CalcSignalFields(signal, 0, ha - ifreq);
        EXPECT_TRUE(SameLmx(s.Setup.SignalLmx, signal)) << f;
        EXPECT_EQ(s.Actual, SynthLX55->FieldsToSignalFrequency(signal));
        EXPECT_EQ(s.Setup.IfSelect, 0);
        // This helper gives the frequency asked of the signal synthesizer, not the one its fields
        // produce, which is what Actual holds. Near 14000 adjacent doubles are further apart than
        // 1e-12, so the match there has to be exact.
        EXPECT_NEAR(TRange::SynthLX55ActualFrequency(f), ha - ifreq, 1e-12) << f;
    }
}

TEST(PointSetup, T80IfChoicesAndLowerHeterodyne)
{
    TConnectedModel model(16);
    TRange *r = NewRange(model);
    {
        // Below 10 MHz the signal comes from the second IF.
        const TSetup s = Compute(*r, 5.0);
        ASSERT_TRUE(s.Ok);
        Lmx2594Fields expected;
        ASSERT_TRUE(SynthT80->CalcIf2DividerFields(expected, 5.0));
        EXPECT_TRUE(SameLmx(s.Setup.SignalLmx, expected));
        EXPECT_EQ(s.Actual, 5.0);
    }
    // The normal and the alternative IF in MHz, 0.3 apart. The heterodyne sits one of these above
    // the stimulus, or below it when the lower position is chosen and possible.
    const double o = 14.659217877, alt = 14.959217877;
    struct Case {
        bool sa, lower, altIf;
        double f, heterodyne;
    };
    // Moving below needs a stimulus of at least 2 x o + 10, about 39.318; at that limit the
    // heterodyne is o + 10, about 24.659. With SAChannel set, 1.0 is subtracted, or 1.3 for the
    // alternative IF. Below the stimulus that correction changes sign: 1000 - 14.959 + 1.3 is
    // about 986.341.
    const Case cases[] = {
        {false, false, false, 1000, 1000 + o},
        {false, true, false, 1000, 1000 - o},
        {false, true, false, 2 * o + 9.9, 2 * o + 9.9 + o}, // too low to move below
        {false, true, false, 2 * o + 10, o + 10},
        {true, false, false, 1000, 1000 + o - 1.0},
        {true, false, true, 1000, 1000 + alt - 1.3},
        {true, true, true, 1000, 1000 - alt - 1.3 + 2.6},
    };
    for (const Case &c : cases) {
        // One switch belongs to the range and two to the board object, and both are reused by
        // every case. All three must be set on each pass, or a case would inherit the choices of
        // the one before.
        r->SAChannel = c.sa;
        SynthT80->LowerHeter = c.lower;
        SynthT80->AltIF = c.altIf;
        const TSetup s = Compute(*r, c.f);
        ASSERT_TRUE(s.Ok);
        Lmx2594Fields expected;
        SynthT80->CalcHeterodyneFields(expected, 0, c.heterodyne);
        EXPECT_TRUE(SameLmx(s.Setup.HeterodyneLmx, expected))
            << c.sa << c.lower << c.altIf << " " << c.f;
        EXPECT_EQ(s.Actual, c.f) << "the requested stimulus itself";
        EXPECT_EQ(s.Setup.IfSelect, c.altIf ? 1 : 0);
    }
}

TEST(PointSetup, ReferenceAndIfSelection)
{
    struct Case {
        int model;
        double f;
        int ifSelect, refSelect;
    };
    // Reference 2 is taken at multiples of half the reference: 100 is 5 x 20, but 110 is 5.5 x 20
    // and keeps reference 0. For model 9 the tripled reference is 120 MHz: 9000 is 75 x 120 and
    // 9060 is 151 x 60, while 8010 is 133.5 x 60 and stays on 0.
    const Case cases[] = {
        {7, 1.03, 1, 0},                    // 3 x IF0 = 1.0289
        {7, 1.54, 0, 0},                    // 4.5 x IF0 matches, but 2.222222 - 2 x IF0 lies near
        {7, 2.22, 0, 0},                    // 6.5 x IF0 matches, but 2.222222 lies near
        {7, 1.2, 1, 0},                     // 3.5 x IF0 = 1.2004
        {7, 100, 2, 2},                     // a multiple of half the 40 MHz reference
        {7, 110, 0, 0},     {5, 100, 0, 0}, // models 5 and 6 have no selection
        {5, 187.48, 0, 0}, // where following the signal gives other heterodyne fields
        {9, 100, 2, 2},     {9, 9000, 2, 2}, // a multiple of the tripled reference
        {9, 9060.01, 2, 2},                  // near a multiple of half of it
        {9, 8010, 0, 0},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        const TSetup s = Compute(*r, c.f);
        ASSERT_TRUE(s.Ok) << c.model << " " << c.f;
        EXPECT_EQ(s.Setup.IfSelect, c.ifSelect) << c.model << " " << c.f;
        EXPECT_EQ(s.Setup.RefSelect, c.refSelect) << c.model << " " << c.f;
        Stw81200Fields signal, heterodyne;
        double fs;
        if (c.model == 9) {
            SynthTDK70->CalcSignalFields(c.refSelect, c.ifSelect, signal, c.f);
            fs = SynthTDK70->FieldsToFrequency(c.refSelect, signal);
            // The heterodyne is calculated with the signal's fields as input, so that it follows
            // the same divider decision. The reference and IF indexes must be the same in all
            // these calls, because they change both the fields and the frequency read back from
            // them.
            SynthTDK70->CalcHeterodyneFieldsFromSignal(c.refSelect, c.ifSelect, heterodyne, signal,
                                                       fs + SynthTDK70->GetIfFrequency(c.ifSelect));
        } else {
            SynthTD25->CalcSignalFields(c.refSelect, c.ifSelect, signal, c.f);
            fs = SynthTD25->FieldsToFrequency(c.refSelect, signal);
            SynthTD25->CalcHeterodyneFieldsFromSignal(c.refSelect, c.ifSelect, heterodyne, signal,
                                                      fs + SynthTD25->GetIfFrequency(c.ifSelect));
        }
        EXPECT_EQ(s.Setup.SignalStw, signal) << c.model << " " << c.f;
        EXPECT_EQ(s.Setup.HeterodyneStw, heterodyne) << c.model << " " << c.f;
        EXPECT_EQ(s.Actual, fs);
    }
}

// Model 8 keeps reference 0 where model 9 would change to another one, and avoids the multiples by
// moving the signal a single step instead.
TEST(PointSetup, Tdk70NudgesTripledSignalsOffTheReference)
{
    TConnectedModel model(8);
    TRange *r = NewRange(model);
    // 8000 MHz is a multiple of half the 40 MHz reference: the signal is
    // asked one step (5.727e-5 MHz) higher. 8019.99999 lies just below the
    // next multiple and is asked a step below it.
    struct Case {
        double f, asked;
    };
    // 8019.99999 is only 1e-5 below 8020, less than one step, so it is pushed down to about
    // 8019.999943. 8010 is 10 MHz from the nearest multiple on either side and is asked as it
    // stands.
    for (const Case c :
         {Case{8000, 8000 + 5.727e-5}, Case{8019.99999, 8020 - 5.727e-5}, Case{8010, 8010}}) {
        const TSetup s = Compute(*r, c.f);
        ASSERT_TRUE(s.Ok);
        // The expected fields below are built for reference 0, so comparing them makes sense only
        // if the set-up chose it as well.
        ASSERT_EQ(s.Setup.RefSelect, 0);
        Stw81200Fields expected;
        SynthTDK70->CalcSignalFields(0, 0, expected, c.asked);
        EXPECT_EQ(s.Setup.SignalStw, expected) << c.f;
    }
    Stw81200Fields plain, nudged;
    SynthTDK70->CalcSignalFields(0, 0, plain, 8000);
    SynthTDK70->CalcSignalFields(0, 0, nudged, 8000 + 5.727e-5);
    // Guards the loop above: if both frequencies gave the same fields, the 8000 case would pass
    // even without a nudge.
    EXPECT_NE(plain, nudged) << "the nudge is one synthesizer step";
}

TEST(PointSetup, StwHeterodyneWithFrequencyOffset)
{
    // With the offset mode on, the heterodyne is calculated on its own
    // rather than following the signal's divider decision.
    {
        TConnectedModel model(5);
        TRange *r = NewRange(model);
        r->FOMState = true; // offset 0, factor 1: the same frequencies
        // 187.48 is where following the signal gives different heterodyne fields, so this
        // frequency can tell the two ways of calculating apart even though the offset changes
        // nothing.
        const TSetup s = Compute(*r, 187.48);
        ASSERT_TRUE(s.Ok);
        Stw81200Fields heterodyne;
        SynthTD25->CalcHeterodyneFields(0, 0, heterodyne, s.Actual + 0.34103410341);
        EXPECT_EQ(s.Setup.HeterodyneStw, heterodyne);
    }
    TConnectedModel model(4);
    TRange *r = NewRange(model);
    r->FOMState = true;
    r->FOMMultiplier[0] = 3;
    const TSetup s = Compute(*r, 2000);
    ASSERT_TRUE(s.Ok);
    Stw81200Fields signal, heterodyne;
    SynthTD70->CalcSignalFields(signal, 6000);
    EXPECT_EQ(s.Setup.SignalStw, signal);
    const double fs = SynthTD70->FieldsToFrequency(signal);
    // The multiplier of 3 is undone on the signal really produced, not on the nominal 6000, giving
    // a receiver frequency near 2000. It goes in twice: with the IF added as the target, about
    // 2000.349, and alone as the receiver frequency.
    const double receiver = fs / 3;
    SynthTD70->CalcHeterodyneFields(heterodyne, receiver + 0.3490909091, receiver);
    EXPECT_EQ(s.Setup.HeterodyneStw, heterodyne);
}
