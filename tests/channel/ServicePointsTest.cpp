// The calibrator's service point lists and the VCO calibration bookkeeping:
// the lists' sizes and set-ups per model, the decoding of the instrument's
// VCO status word into the board's table, and the core limits derived from
// the calibrated entries.

#include "ChannelFixture.h"
#include "ChannelServices.h"
#include "Range.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <array>
#include <cstdint>
#include <tuple>

namespace
{

// Index of the first point at frequency f, -1 when there is none.
int FindPoint(const TRange &r, double f)
{
    // Frequencies are compared exactly, so f must be a value the list was built from, such as one
    // read with GetEntry; a recomputed value could differ in its last bit and give -1.
    for (int i = 0; i < r.PointCount(); ++i)
        if (r.Point(i)->Frequency == f)
            return i;
    return -1;
}

} // namespace

TEST(ServicePoints, SynthListSweepsTheSecondIf)
{
    TConnectedModel model(16);
    TFakeServices services;
    TRange *r = NewRange(model);
    r->BuildSynthServicePoints();

    // 20100 points are 201 groups of 100. Group g starts at point 100 * g and belongs to the
    // second IF 600 + 5 * g, so group 1 has 605 and group 200 has 1600.
    ASSERT_EQ(r->PointCount(), 20100);
    EXPECT_EQ(r->NPoints, 20100);
    EXPECT_EQ(r->CommonIFBW, 10000);
    EXPECT_FALSE(r->Rebuilding);
    // Building the list leaves the shared synthesizer at the last group's second IF, so a later
    // computation has to select its own IF first.
    EXPECT_DOUBLE_EQ(SynthT80->InterpolatorBase, 1600);
    for (int j = 0; j < 100; ++j) {
        // Both ends of the sweep are included: the step is 0.4 / 99, about 0.00404, and j = 99
        // lands on 9.8. The last group repeats the frequencies of the first.
        EXPECT_DOUBLE_EQ(r->Point(j)->Frequency, 9.4 + 0.4 * j / 99);
        EXPECT_DOUBLE_EQ(r->Point(20000 + j)->Frequency, r->Point(j)->Frequency);
    }
    EXPECT_NEAR(r->Point(1)->Frequency, 9.40404, 1e-5);
    EXPECT_DOUBLE_EQ(r->Point(99)->Frequency, 9.8);

    // Each group carries the set-up of its own second IF.
    const std::array<std::pair<int, double>, 3> groups{{{0, 600}, {1, 605}, {200, 1600}}};
    for (const auto &[group, if2] : groups) {
        // ComputePointSetup takes the second IF from the synthesizer's state and not from an
        // argument, so it must be set before the expected set-up is computed.
        SynthT80->SetIf2Frequency(if2);
        const TFPoint *p = r->Point(group * 100 + 37);
        TPointSetup expected;
        double actual = 0;
        ASSERT_TRUE(r->ComputePointSetup(p->Frequency, actual, expected, 10000));
        EXPECT_EQ(p->Setup.SignalLmx.SYSREF_DIV, expected.SignalLmx.SYSREF_DIV) << if2;
        EXPECT_EQ(p->Setup.SignalLmx.PLL_N, expected.SignalLmx.PLL_N) << if2;
        EXPECT_EQ(p->Setup.SignalLmx.PLL_NUM, expected.SignalLmx.PLL_NUM) << if2;
    }
    // The counter-check: point 20037 has the frequency of point 37 but was set up for 1600.
    // Recomputing it at 600 must give other dividers, otherwise the comparisons above would pass
    // even if the second IF had no effect.
    SynthT80->SetIf2Frequency(600);
    TPointSetup other;
    double actual = 0;
    ASSERT_TRUE(r->ComputePointSetup(r->Point(20037)->Frequency, actual, other, 10000));
    // The three fields are compared as one tuple, so a difference in a single one is enough.
    EXPECT_NE(std::tie(r->Point(20037)->Setup.SignalLmx.SYSREF_DIV,
                       r->Point(20037)->Setup.SignalLmx.PLL_N,
                       r->Point(20037)->Setup.SignalLmx.PLL_NUM),
              std::tie(other.SignalLmx.SYSREF_DIV, other.SignalLmx.PLL_N, other.SignalLmx.PLL_NUM));
}

TEST(ServicePoints, ReceiverListPerModel)
{
    struct TCase {
        int Model;
        int Points;
        // Kept apart from Points because models 0, 5 and 6 report 60 in NPoints while their list
        // stays empty.
        std::int32_t NPoints;
        double Frequency;
    };
    const TCase cases[] = {
        {5, 0, 60, 2.6},  {6, 0, 60, 2.6},    {7, 60, 60, 2.6},
        {8, 60, 60, 2.6}, {16, 120, 120, 20}, {0, 0, 60, 2.6},
    };
    for (const TCase &c : cases) {
        TConnectedModel model(c.Model);
        TFakeServices services;
        TRange *r = NewRange(model);
        r->BuildReceiverServicePoints();
        ASSERT_EQ(r->PointCount(), c.Points) << c.Model;
        EXPECT_EQ(r->NPoints, c.NPoints) << c.Model;
        EXPECT_EQ(r->CommonIFBW, 100);
        // Start and stop are both at the service frequency, so the list is a zero-span sweep that
        // repeats one frequency.
        EXPECT_DOUBLE_EQ(r->MinFrequency, c.Frequency);
        EXPECT_DOUBLE_EQ(r->MaxFrequency, c.Frequency);
        for (int i = 0; i < c.Points; ++i) {
            EXPECT_DOUBLE_EQ(r->Point(i)->Frequency, c.Frequency);
            // The first half of the list measures with IfSelect 0 and the second with 1: the
            // change comes at point 30 of 60 and at point 60 of 120.
            EXPECT_EQ(r->Point(i)->Setup.IfSelect, i < c.Points / 2 ? 0 : 1) << c.Model << ' ' << i;
            EXPECT_EQ(r->Point(i)->Setup.RefSelect, 0);
        }
    }
}

TEST(ServicePoints, VcoListForcesTheEntrysCore)
{
    struct TCase {
        int Model;
        bool RfTable;
    };
    // Model 16 has separate RF and LO tables, which the flag chooses between; model 11 is checked
    // against its single table.
    for (const TCase c : {TCase{11, true}, TCase{16, true}, TCase{16, false}}) {
        TConnectedModel model(c.Model);
        TFakeServices services;
        TRange *r = NewRange(model);
        r->BuildVcoCalibrationPoints(c.RfTable);
        const TVCO_CAL &table = c.Model == 11 ? *SynthLX55->VcoCal
                                : c.RfTable   ? *SynthT80->RfVcoCal
                                              : *SynthT80->LoVcoCal;
        ASSERT_GT(r->PointCount(), 0) << c.Model;
        EXPECT_EQ(r->NPoints, r->PointCount());
        int total = 0;
        for (int n = 0; n < VcoCoreCount; ++n)
            total += table.GetEntryCount(n);
        // The entries of the seven cores added up are an upper bound, not the exact size: the list
        // may hold fewer points than the table has entries.
        EXPECT_LE(r->PointCount(), total);

        // The first point is core 0's first entry, the last core 6's last,
        // each with its core forced on the synthesizer under calibration.
        double first = 0, last = 0;
        ASSERT_TRUE(table.GetEntry(0, 0, first));
        ASSERT_TRUE(table.GetEntry(6, table.GetEntryCount(6) - 1, last));
        const TFPoint *p0 = r->Point(0);
        const TFPoint *pn = r->Point(r->PointCount() - 1);
        EXPECT_DOUBLE_EQ(p0->Frequency, first);
        EXPECT_DOUBLE_EQ(pn->Frequency, last);
        // The LO table belongs to the heterodyne synthesizer, so its forced core is found in
        // HeterodyneLmx; in the other cases it is in SignalLmx. VCO_SEL counts from 1 where
        // GetEntry counts from 0, hence 1 for core 0 and 7 for core 6.
        const bool lo = c.Model == 16 && !c.RfTable;
        EXPECT_EQ(lo ? p0->Setup.HeterodyneLmx.VCO_SEL : p0->Setup.SignalLmx.VCO_SEL, 1);
        EXPECT_EQ(lo ? pn->Setup.HeterodyneLmx.VCO_SEL : pn->Setup.SignalLmx.VCO_SEL, 7);
    }

    // A model without a VCO table to calibrate gets an empty list and a point count of zero.
    TConnectedModel model(7);
    TFakeServices services;
    TRange *r = NewRange(model);
    r->BuildVcoCalibrationPoints(true);
    EXPECT_EQ(r->PointCount(), 0);
    EXPECT_EQ(r->NPoints, 0);
}

TEST(ServicePoints, StoreVcoResultDecodesTheStatusWord)
{
    TConnectedModel model(16);
    TFakeServices services;
    TRange *r = NewRange(model);
    r->BuildVcoCalibrationPoints(true);
    // This flag sends the results to the RF table; the end of the test clears it to reach the LO
    // table.
    r->VcoCalibrationMode = true;
    TVCO_CAL &rf = *SynthT80->RfVcoCal;
    TVCO_CAL &lo = *SynthT80->LoVcoCal;
    double f = 0;
    // GetEntry counts cores from 0, so index 1 is the core that the status word calls VCO 2. The
    // reads below use the number from the status word.
    ASSERT_TRUE(rf.GetEntry(1, 40, f));
    const int p = FindPoint(*r, f);
    ASSERT_GE(p, 0);
    const std::uint8_t cap0 = rf.GetCapCode(2, f);
    const std::uint16_t dac0 = rf.GetDacCode(2, f);

    // VCO 0 and indexes outside the list change nothing.
    r->StoreVcoCalibrationResult(p, {0x50, 0x10, 0x34, 0x01});
    // Both words are valid ones for VCO 2, so the index alone is the reason to refuse them;
    // PointCount() is the first index past the end.
    r->StoreVcoCalibrationResult(-1, {0x50, 0x12, 0x34, 0x01});
    r->StoreVcoCalibrationResult(r->PointCount(), {0x50, 0x12, 0x34, 0x01});
    for (int n = 1; n <= 7; ++n)
        EXPECT_FALSE(rf.IsCalibratedAt(n, f)) << n;
    EXPECT_EQ(rf.GetCapCode(2, f), cap0);
    EXPECT_EQ(rf.GetDacCode(2, f), dac0);

    // Byte 0 is the capacitor code. Byte 1 holds the VCO in bits 0 to 2 and the state in bits 3
    // and 4: 0x12 is VCO 2 in state 2, locked, and 0x1A is VCO 2 in state 3. Byte 2 and bit 0 of
    // byte 3 form the 9-bit DAC code, so 0x34 with 0x01 gives 256 + 52 = 308.
    struct TCase {
        std::array<std::uint8_t, 4> Status;
        bool Calibrated;
        int Cap;
        int Dac;
    };
    const TCase cases[] = {
        {{0x50, 0x12, 0x34, 0x01}, true, 80, 308},  // VCO 2 locked, DAC bit 8 set
        {{0x11, 0x1A, 0x00, 0x00}, false, 80, 308}, // tuning voltage high: codes stay
        {{0x96, 0xF2, 0x05, 0xFE}, true, 150, 5},   // unused bits ignored
        {{0x01, 0x02, 0x01, 0x01}, false, 150, 5},  // tuning voltage low
        {{0x22, 0x12, 0xFF, 0x01}, true, 34, 511},
        {{0x01, 0x0A, 0x01, 0x01}, false, 34, 511}, // invalid state
    };
    // The rows build on one another. A state other than locked clears the calibrated mark but
    // leaves the codes of the last locked row, so the fourth row still expects 150 and 5.
    for (const TCase &c : cases) {
        r->StoreVcoCalibrationResult(p, c.Status);
        EXPECT_EQ(rf.IsCalibratedAt(2, f), c.Calibrated) << int(c.Status[1]);
        EXPECT_EQ(rf.GetCapCode(2, f), c.Cap) << int(c.Status[1]);
        EXPECT_EQ(rf.GetDacCode(2, f), c.Dac) << int(c.Status[1]);
        EXPECT_FALSE(lo.IsCalibratedAt(2, f));
    }

    // Without the RF selection the LO table takes the answer.
    r->VcoCalibrationMode = false;
    // The last row left the RF entry uncalibrated, so a result stored in the wrong table would
    // show in the final check.
    r->StoreVcoCalibrationResult(p, {0x50, 0x12, 0x34, 0x01});
    EXPECT_TRUE(lo.IsCalibratedAt(2, f));
    EXPECT_EQ(lo.GetCapCode(2, f), 80);
    EXPECT_FALSE(rf.IsCalibratedAt(2, f));
}

TEST(ServicePoints, StoreVcoResultOnOtherModelsIsIgnored)
{
    TConnectedModel model(7);
    TFakeServices services;
    TRange *r = NewRange(model);
    // With a real point at index 0 the index is valid, which leaves the model as the reason for
    // ignoring the result.
    r->AppendPoint(8000.0, 0.0, 1000, TPointSetup::Zeroed(), 8000.0);
    r->StoreVcoCalibrationResult(0, {0x50, 0x12, 0x34, 0x01});
    r->AdjustVcoCoreBoundaries();
    EXPECT_FALSE(SynthT80->RfVcoCal->IsCalibratedAt(2, 8000));
    EXPECT_FALSE(SynthLX55->VcoCal->IsCalibratedAt(2, 8000));
}

TEST(ServicePoints, CoreBoundariesFollowCalibratedEntries)
{
    TConnectedModel model(16);
    TFakeServices services;
    TRange *r = NewRange(model);
    r->VcoCalibrationMode = true;
    TVCO_CAL &t = *SynthT80->RfVcoCal;
    std::array<double, VcoCoreCount> min{}, max{};
    for (int n = 0; n < VcoCoreCount; ++n) {
        // The limits before adjustment are kept, since several of them must come through both
        // calls unchanged.
        min[n] = t.GetCoreMinFrequency(n);
        max[n] = t.GetCoreMaxFrequency(n);
    }
    auto entry = [&t](int n, int i) {
        double f = 0;
        EXPECT_TRUE(t.GetEntry(n, i, f));
        return f;
    };
    // The mark makes an entry count for the limits; the capacitor code decides between candidates
    // where two neighbouring cores meet.
    auto calibrate = [&t](int n, double f, int cap) {
        t.SetCalibrated(n, true, f);
        t.SetCapCode(n, static_cast<std::uint8_t>(cap), f);
    };

    // Nothing calibrated: every limit stays.
    r->AdjustVcoCoreBoundaries();
    for (int n = 0; n < VcoCoreCount; ++n) {
        EXPECT_DOUBLE_EQ(t.GetCoreMinFrequency(n), min[n]);
        EXPECT_DOUBLE_EQ(t.GetCoreMaxFrequency(n), max[n]);
    }

    // Core 0 starts at its first calibrated entry; core 6 ends at its last.
    calibrate(0, entry(0, 5), 191);
    // Entry 9 lies above entry 5 and must not move the lower limit, whatever its code. Core 6
    // mirrors this with a lower entry that must not move the upper limit.
    calibrate(0, entry(0, 9), 100);
    const int last6 = t.GetEntryCount(6) - 1;
    calibrate(6, entry(6, last6 - 4), 250);
    calibrate(6, entry(6, last6 - 9), 100);

    // Cores 1 and 2 balance best at core 1's fourth entry from the top:
    // |cap1 - (191 - cap2)| is 41, 1, 31 at the 3rd, 4th and 5th.
    const int last1 = t.GetEntryCount(1) - 1;
    const std::array<std::pair<int, int>, 3> caps{{{100, 50}, {100, 90}, {100, 60}}};
    for (int j = 0; j < 3; ++j) {
        // j = 0, 1, 2 are the third, fourth and fifth entries from the top. Core 2 is calibrated
        // at core 1's frequencies because a boundary needs a frequency that both cores reach.
        const double f = entry(1, last1 - 2 - j);
        calibrate(1, f, caps[j].first);
        calibrate(2, f, caps[j].second);
    }
    // Cores 3 and 4: the only candidate is calibrated in core 3 alone, so
    // the pair keeps its limits.
    const double f34 = entry(3, t.GetEntryCount(3) - 3);
    calibrate(3, f34, 100);

    r->AdjustVcoCoreBoundaries();
    EXPECT_DOUBLE_EQ(t.GetCoreMinFrequency(0), entry(0, 5));
    EXPECT_DOUBLE_EQ(t.GetCoreMaxFrequency(6), entry(6, last6 - 4));
    // The upper limit of core 1 and the lower limit of core 2 become the same frequency, so the
    // pair meets without a gap or an overlap.
    EXPECT_DOUBLE_EQ(t.GetCoreMaxFrequency(1), entry(1, last1 - 3));
    EXPECT_DOUBLE_EQ(t.GetCoreMinFrequency(2), entry(1, last1 - 3));
    EXPECT_DOUBLE_EQ(t.GetCoreMaxFrequency(0), max[0]);
    EXPECT_DOUBLE_EQ(t.GetCoreMaxFrequency(3), max[3]);
    EXPECT_DOUBLE_EQ(t.GetCoreMinFrequency(4), min[4]);
    EXPECT_DOUBLE_EQ(t.GetCoreMaxFrequency(5), max[5]);
    EXPECT_DOUBLE_EQ(t.GetCoreMinFrequency(6), min[6]);
    // The LO table was not touched.
    EXPECT_DOUBLE_EQ(SynthT80->LoVcoCal->GetCoreMinFrequency(0), min[0]);
}
