// The point-list rebuild: point frequencies, powers and bandwidths per sweep
// type, the calibration grids, the LX55 boundary points, and the per-point
// queries.

#include "ChannelFixture.h"
#include "Range.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Returns the frequencies in list order, unsorted, since some tests check the order itself.
std::vector<double> Frequencies(const TRange &r)
{
    std::vector<double> f;
    for (int i = 0; i < r.PointCount(); ++i)
        f.push_back(r.Point(i)->Frequency);
    return f;
}

} // namespace

TEST(PointListRebuild, LinearLogarithmicAndZeroSpan)
{
    TConnectedModel model(5); // 1 to 6000 MHz
    TRange *r = NewRange(model);
    ASSERT_EQ(r->PointCount(), 201) << "a new channel has its points";

    SetRange(*r, 100, 200);
    r->SetPointCount(3);
    // Three points over a span of 100 are 100 / 2 = 50 apart.
    EXPECT_EQ(Frequencies(*r), (std::vector<double>{100, 150, 200}));

    SetRange(*r, 10, 1000);
    r->SetSweepType(SweepLog);
    const std::vector<double> log = Frequencies(*r);
    // From 10 to 1000 in two equal ratios is a factor of 10 per point. The later points are
    // compared with a tolerance because they come out of floating-point powers; the first must be
    // exactly the start.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], 10);
    EXPECT_NEAR(log[1], 100, 1e-10);
    EXPECT_NEAR(log[2], 1000, 1e-10);

    r->SetSweepType(SweepLin);
    r->SetPointCount(101);
    r->SetSpan(0);
    ASSERT_EQ(r->PointCount(), 101);
    for (double f : Frequencies(*r))
        EXPECT_EQ(f, r->MinFrequency) << "every point of a zero span at the start";

    // The actual frequency is what the synthesizer can really set, so it may differ a little from
    // the scheduled one.
    for (int i = 0; i < r->PointCount(); ++i) {
        EXPECT_NEAR(r->PointActualFrequency(i), r->Point(i)->Frequency, 1e-4);
        EXPECT_EQ(r->Point(i)->IFBW, r->CommonIFBW);
    }
    // A rebuild also resets the receiver factors, one of 1.0 for each point.
    EXPECT_EQ(r->ReceiverFactors, std::vector<double>(101, 1.0));
}

TEST(PointListRebuild, PowerSlopeAndLimits)
{
    TConnectedModel model(16);
    TRange *r = NewRange(model);
    SetRange(*r, 1000, 3000);
    r->SetPointCount(3);
    r->SetOutputPower(-10);
    r->SetPowerSlope(1);
    r->Rebuild();
    ASSERT_EQ(r->PointCount(), 3);
    // The slope of 1 counts per 1000 MHz above the start: at 2000 the power is -10 + 1 = -9, at
    // 3000 it is -10 + 2 = -8.
    EXPECT_DOUBLE_EQ(r->Point(1)->Power, -9);
    EXPECT_DOUBLE_EQ(r->Point(2)->Power, -8);

    // Settings outside the device are pulled in by the rebuild itself.
    r->MaxFrequency = 99999;
    // Writing the field avoids the setter's limits. The rebuild must correct the stored setting as
    // well as the points, since other code reads the field.
    r->MinPower = -100;
    r->Rebuild();
    EXPECT_EQ(r->MaxFrequency, 26500);
    EXPECT_EQ(r->MinPower, -20);
    EXPECT_EQ(r->Point(2)->Frequency, 26500);
}

TEST(PointListRebuild, UpdateLockLeavesTheListAlone)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    int restarts = 0;
    r->OnRestart = [&](void *) { ++restarts; };
    r->BeginUpdate();
    r->SetPointCount(11);
    // Even a direct call does nothing under the lock. Together with the rebuild asked for by the
    // setter it ends as one restart at EndUpdate.
    r->Rebuild();
    EXPECT_EQ(r->PointCount(), 201);
    EXPECT_EQ(restarts, 0);
    r->EndUpdate();
    EXPECT_EQ(r->PointCount(), 11);
    EXPECT_EQ(restarts, 1);
}

TEST(PointListRebuild, PowerSweepStepsThePowerAtTheCwFrequency)
{
    TConnectedModel model(4); // -15 to 0 dBm
    TRange *r = NewRange(model);
    r->SetPointCount(4);
    r->SetFixedFrequency(1234.5);
    r->SetSweepType(SweepPow);
    ASSERT_EQ(r->PointCount(), 4);
    // Four points have three steps between them, so -15 to 0 goes in steps of 5.
    const double powers[] = {-15, -10, -5, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r->Point(i)->Frequency, 1234.5);
        EXPECT_DOUBLE_EQ(r->Point(i)->Power, powers[i]);
    }
    // The sweep now runs from -12 to 0 in steps of 12 / 3 = 4, which puts point 1 at -8. It must
    // still be there after the output power is set.
    r->SetPowerSweepStart(-12);
    EXPECT_DOUBLE_EQ(r->Point(0)->Power, -12);
    r->SetOutputPower(-7); // no effect on a power sweep
    EXPECT_DOUBLE_EQ(r->Point(1)->Power, -8);
}

TEST(PointListRebuild, CalibrationGrids)
{
    struct Case {
        int model, count;
        double first, last;
        int index;
        double atIndex;
    };
    // Each row gives the grid's size and ends and one point inside it. Several rows look at
    // neighbours where the grid changes its run, for model 1 even backwards, from 169 at index 42
    // to 168.50923 at 43. An error in the length of one run would shift every later index.
    const Case cases[] = {
        {0, 893, 85, 5400, 84, 168.56772},
        {0, 893, 85, 5400, 87, 168.75001},
        {0, 893, 85, 5400, 177, 339},
        {1, 847, 85, 14000, 42, 169},
        {1, 847, 85, 14000, 43, 168.50923},
        {1, 847, 85, 14000, 625, 9599.99999},
        {3, 897, 85, 16000, 847, 14040},
        {2, 536, 1, 500, 40, 5},
        {10, 1036, 1, 1000, 41, 6},
        {4, 771, 46.875, 18000, 63, 1500.00001832},
        {4, 771, 46.875, 18000, 64, 1523.4375},
        {4, 771, 46.875, 18000, 385, 9000},
        {6, 656, 1, 6000, 58, 46.87498},
        {7, 656, 1, 6000, 543, 4885},
        {8, 1174, 1, 18000, 660, 6000.000058},
        {9, 1174, 1, 18000, 661, 6023.4375},
        {12, 1038, 85, 15000, 46, 235.375006},
        {12, 1038, 85, 15000, 928, 12813},
        {12, 1038, 85, 15000, 1036, 14979.8148164},
        {16, 1420, 0.25, 26500, 6, 0.85},
        {16, 1420, 0.25, 26500, 558, 7499.9999998},
        {17, 1420, 0.25, 26500, 1398, 26475},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        r->SetSweepType(SweepCal);
        // Choosing the calibration sweep replaces the default 201 points with the size of the
        // model's grid.
        ASSERT_EQ(r->NPoints, c.count) << c.model;
        ASSERT_EQ(r->PointCount(), c.count) << c.model << ": every grid point has a set-up";
        EXPECT_EQ(r->Point(0)->Frequency, c.first) << c.model;
        EXPECT_EQ(r->Point(c.count - 1)->Frequency, c.last) << c.model;
        EXPECT_NEAR(r->Point(c.index)->Frequency, c.atIndex, 1e-9) << c.model << " " << c.index;
        if (c.model >= 16) {
            for (int i = 1399; i < 1420; ++i)
                EXPECT_EQ(r->Point(i)->Frequency, 26500) << "held at the device maximum";
        }
    }

    // A point count beyond the grid extends its last run, within the device.
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    r->SetSweepType(SweepCal);
    // The grid has 893 points and already ends at the device maximum, so the two extra points can
    // only repeat 5400.
    r->SetPointCount(895);
    EXPECT_EQ(r->Point(893)->Frequency, 5400);
}

TEST(PointListRebuild, T80GridTakesTheCalibratedCoreEdges)
{
    for (int m : {16, 17}) {
        TConnectedModel model(m);
        TVCO_CAL &table = *SynthT80->RfVcoCal;
        for (int n = 0; n < 7; ++n) {
            for (int i = 0; i < table.GetEntryCount(n); ++i) {
                double f;
                // Hands each entry back as calibrated with the frequency it already holds, until
                // the table counts as complete. Only the two core edges set below then differ from
                // the table's own values.
                table.GetEntry(n, i, f);
                table.SetCalibrated(n, true, f);
            }
        }
        ASSERT_TRUE(table.IsComplete());
        table.SetCoreMaxFrequency(4, 12990.5);
        table.SetCoreMaxFrequency(5, 14040.25);
        // The edges must be in the table before the sweep type is set, because that call builds
        // the grid from them.
        TRange *r = NewRange(model);
        r->SetSweepType(SweepCal);
        const bool own = m == 16; // only the V90K measures its edges
        // Points 835 and 836 lie on either side of a core edge, 1e-7 apart, and so do 888 and 889.
        // Model 16 moves both pairs to the edges in the table; model 17 keeps the fixed ones.
        EXPECT_EQ(r->Point(835)->Frequency, own ? 12990.5 : 13000.0);
        EXPECT_EQ(r->Point(836)->Frequency, own ? 12990.5 + 1e-7 : 13000.0000001);
        EXPECT_EQ(r->Point(888)->Frequency, own ? 14040.25 : 14050.0);
        EXPECT_EQ(r->Point(889)->Frequency, own ? 14040.25 + 1e-7 : 14050.0000001);
    }
}

TEST(PointListRebuild, Lx55CalibrationAddsTheVcoBoundaryPoints)
{
    TConnectedModel model(12);
    TRange *r = NewRange(model);
    r->SetSweepType(SweepCal);
    ASSERT_EQ(r->PointCount(), 1038);
    EXPECT_GT(r->Point(10)->Frequency, r->Point(11)->Frequency) << "the grid is not sorted";

    SynthLX55->LoVcoWindowsLoaded = true; // the default windows, as if measured
    for (int pass = 0; pass < 3; ++pass) {
        r->Rebuild();
        // Seven edges are checked below. A point at each and one a step under it make 14 more:
        // 1038 + 14 = 1052. NPoints stays at the grid's size, so the next rebuild starts from 1038
        // again and not from the longer list.
        ASSERT_EQ(r->PointCount(), 1052) << "the list does not grow from rebuild to rebuild";
        EXPECT_EQ(r->NPoints, 1038) << "the grid keeps its size";
    }
    const std::vector<double> f = Frequencies(*r);
    EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
    const double step = 7.63e-6; // the heterodyne step below 4800 MHz
    for (double edge : {2150.0, 3400.0, 4350.0}) {
        // The comparison is exact. The grid already holds these three edges, so adding them gives
        // each a second time, while the point one step lower is new.
        EXPECT_EQ(std::count(f.begin(), f.end(), edge), 2) << edge << ": grid point and edge";
        EXPECT_EQ(std::count(f.begin(), f.end(), edge - step), 1) << edge;
    }
    // Above 4800 MHz the step is three times as large: 3 * 7.63e-6 = 2.289e-5.
    for (double edge : {5150.0, 6600.0, 10150.0, 13100.0})
        EXPECT_EQ(std::count(f.begin(), f.end(), edge - 2.289e-5), 1) << edge;
    EXPECT_EQ(f.back(), 15000);

    SynthLX55->LoVcoWindowsLoaded = false;
    r->Rebuild();
    EXPECT_EQ(r->PointCount(), 1038);
}

TEST(PointListRebuild, SegmentSweep)
{
    TConnectedModel model(4); // -15 to 0 dBm
    TRange *r = NewRange(model);
    r->SetOutputPower(-3);
    r->SetSweepDelay(2);
    // The values are start, stop, points, bandwidth, delay and power. The three segments give 3 +
    // 1 + 5 = 9 points, and the one in the middle is a single point at its start.
    r->Segments = {TSegment{100, 200, 3, 1000, 0.5, -10}, TSegment{300, 300, 1, 30, 1.5, -12},
                   TSegment{400, 800, 5, 100, 2.5, -14}};
    r->SetSweepType(SweepSegm);
    EXPECT_EQ(Frequencies(*r), (std::vector<double>{100, 150, 200, 300, 400, 500, 600, 700, 800}));
    for (int i = 0; i < r->PointCount(); ++i) {
        EXPECT_EQ(r->Point(i)->Power, -3) << "the channel's power, no slope";
        EXPECT_EQ(r->Point(i)->IFBW, 10000);
        EXPECT_EQ(r->PointDelay(i), 2) << "the channel's delay";
    }

    // Each switch moves one quantity from the channel's common value to the segment's own. The
    // setters rebuild, so the points follow at once.
    r->SetSegmentListPower(true);
    r->SetSegmentListIFBW(true);
    r->SetSegmentListDelay(true);
    const double power[] = {-10, -10, -10, -12, -14, -14, -14, -14, -14};
    const int ifbw[] = {1000, 1000, 1000, 30, 100, 100, 100, 100, 100};
    const double delay[] = {0.5, 0.5, 0.5, 1.5, 2.5, 2.5, 2.5, 2.5, 2.5};
    ASSERT_EQ(r->PointCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(r->Point(i)->Power, power[i]) << i;
        EXPECT_EQ(r->Point(i)->IFBW, ifbw[i]) << i;
        EXPECT_EQ(r->PointDelay(i), delay[i]) << i;
    }
    EXPECT_EQ(r->PointDelay(9), 2) << "beyond the segments: the channel's delay";
}

TEST(PointListRebuild, PointsWithoutASetUpAreLeftOut)
{
    {
        TConnectedModel model(18); // no synthesizer board
        TRange *r = NewRange(model);
        EXPECT_EQ(r->PointCount(), 0);
        // The requested count is kept although no point could be set up; only PointCount tells how
        // many exist.
        EXPECT_EQ(r->NPoints, 201);
        EXPECT_TRUE(r->ReceiverFactors.empty());
    }
    // An LX55 whose signal must hit the heterodyne exactly: only some
    // points find fields; the others are missing, and those present keep
    // their own scheduled frequencies.
    TConnectedModel model(12);
    TRange *r = NewRange(model);
    SetRange(*r, 1000, 1100);
    r->SetPointCount(101);
    // 101 points from 1000 to 1100 are 1 MHz apart. The accuracy is written directly into the
    // synthesizer, so the channel has to be rebuilt by hand.
    SynthLX55->IfAccuracy = 1e-9;
    r->Rebuild();
    ASSERT_GT(r->PointCount(), 0);
    ASSERT_LT(r->PointCount(), 101);
    EXPECT_EQ(r->NPoints, 101);
    double previous = 0;
    // With points left out, an index no longer gives the place on the requested grid. Each point
    // must carry its own frequency, so the test checks that they rise and lie at whole MHz from
    // the start, not which ones are present.
    for (int i = 0; i < r->PointCount(); ++i) {
        const double f = r->Point(i)->Frequency;
        EXPECT_GT(f, previous);
        EXPECT_NEAR(f - 1000, std::round(f - 1000), 1e-9) << "on the 1 MHz grid";
        previous = f;
    }
    EXPECT_EQ(r->ReceiverFactors.size(), std::size_t(r->PointCount()));
}
