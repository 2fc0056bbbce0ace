/*
 * Checks the channel's settings and what follows from them: defaults per model, copying, events,
 * zero-span timing, averaging, summary flags and the point lists used for power calibration. A
 * test first connects a model by number and then creates a channel in that model's scanner,
 * because the defaults and limits come from the connected model. Setters limit their value and,
 * where the sweep is affected, rebuild the points and fire the events; tests that write fields
 * directly skip this and call the update method themselves where one is needed. TEventLog records
 * the events so that their order can be compared as well as their number.
 */
#include "ChannelFixture.h"
#include "ChannelServices.h"
#include "DeviceLimits.h"
#include "Exceptions.h"
#include "Range.h"
#include "SynthezT80.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Counts the channel's events in the order they come.
struct TEventLog
{
    // Replaces the range's handlers with ones that hold this object's address, so the log must
    // neither move nor be copied, and must live as long as the range can fire.
    explicit TEventLog(TRange &range)
    {
        range.OnChange = [this](void *) { Events.push_back("Change"); };
        range.OnRestart = [this](void *) { Events.push_back("Restart"); };
    }
    int Count(const char *name) const { return int(std::count(Events.begin(), Events.end(), name)); }
    std::vector<std::string> Events;
};

// Points at the given frequencies, as a rebuild would leave them.
void AddPoints(TRange &range, int count)
{
    // Adds evenly spaced points from the minimum to the maximum frequency behind those the range
    // already has; nothing is cleared first. A single point goes to the minimum, since dividing by
    // count - 1 would divide by zero.
    for (int i = 0; i < count; ++i) {
        const double f = range.MinFrequency +
                         (count > 1 ? (range.MaxFrequency - range.MinFrequency) * i / (count - 1) : 0);
        range.AppendPoint(f, range.OutputPower, range.CommonIFBW, TPointSetup::Zeroed(), f);
    }
}

} // namespace

TEST(ChannelDefaults, EveryFieldStartsAtTheModelsDefault)
{
    struct Case
    {
        int model;
        double minF, maxF, minP, defP, maxP;
    };
    const Case cases[] = {
        {0, 85, 5400, 0, 0, 0},        {2, 1, 500, 0, 0, 0},     {4, 46.875, 18000, -15, 0, 0},
        {5, 1, 6000, -39, -5, -3},     {12, 85, 15000, 0, 0, 0}, {16, 0.25, 26500, -20, -3, 0},
        {17, 0.25, 26500, -25, -3, 0},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        EXPECT_EQ(r->MinFrequency, c.minF) << c.model;
        EXPECT_EQ(r->MaxFrequency, c.maxF) << c.model;
        // The step starts at the minimum frequency and the fixed frequency in the middle of the
        // range, for model 0 at (85 + 5400) / 2 = 2742.5.
        EXPECT_EQ(r->StepFrequency, c.minF);
        EXPECT_EQ(r->FixedFreq, (c.minF + c.maxF) / 2);
        EXPECT_EQ(r->OutputPower, c.defP);
        EXPECT_EQ(r->MinPower, c.minP);
        EXPECT_EQ(r->MaxPower, c.maxP);
        EXPECT_EQ(r->NPoints, 201);
        EXPECT_EQ(r->CommonIFBW, 10000);
        EXPECT_EQ(r->SweepMode, SweepLin);
        ASSERT_EQ(r->Segments.size(), 1u);
        // The one default segment has no width: it starts and stops at the device minimum.
        EXPECT_EQ(r->Segments[0].Start, c.minF);
        EXPECT_EQ(r->Segments[0].Stop, c.minF);
        EXPECT_EQ(r->Segments[0].Power, c.defP);
        EXPECT_EQ(r->ZConvValue[0], 50);
        EXPECT_EQ(r->ZConvValue[1], 50);
        EXPECT_EQ(r->AverageFactor, 10);
        EXPECT_EQ(r->ExtFreq1[1], 1000);
        EXPECT_TRUE(r->ChannelCorrectionActive);
        EXPECT_EQ(r->SASetting, 1);
        EXPECT_TRUE(r->DeembData[0] && r->EmbData[1]);
        EXPECT_EQ(model.Scanner->Count(), 1);
        EXPECT_EQ(model.Scanner->Items(0), r);
        TFObject::Destroy(r);
        EXPECT_EQ(model.Scanner->Count(), 0) << "a range leaves the scanner when freed";
    }
}

TEST(ChannelDefaults, DeviceLimitsWithoutABoard)
{
    TConnectedModel model(18);
    EXPECT_EQ(DeviceMinFrequency(), 0);
    EXPECT_EQ(DeviceMaxFrequency(), 0);
    EXPECT_EQ(DeviceFrequencyResolution(100), 0);
    EXPECT_EQ(DeviceSynthTime(), 1e-4);
    EXPECT_EQ(DeviceSynthFrequency(0), 0);
    EXPECT_EQ(DeviceMaxIFBandwidth(), 30000);
    TRange *r = NewRange(model);
    // With both device limits at 0, the only value a frequency can be limited to is 0.
    r->SetStartFrequency(100);
    EXPECT_EQ(r->MinFrequency, 0) << "every frequency setter stores 0";
}

TEST(ChannelCopy, ACopyMeasuresWhatTheSourceMeasures)
{
    TConnectedModel model(12);
    TRange *source = NewRange(model);
    source->SetStartFrequency(1000);
    source->SetStopFrequency(2000);
    source->SetIFBandwidth(1000);
    source->ExtSelectPort = 1;
    source->ExtLoss1 = {1.5, 2.5};
    source->ExtFreq2 = {100, 200};
    source->ExtLossAtDC = {0.1, 0.2};
    source->ChannelNumber = 3;
    // The average count, the active flag and the event handlers belong to the running channel, not
    // to its settings, so the copy must start without them.
    source->AverageCount = 5;
    source->Active = true;
    source->Segments.push_back(TSegment{3000, 4000, 11, 100, 1, 0});

    TRange *copy = TFObject::Create<TRange>(model.Scanner, *source);
    EXPECT_EQ(copy->MinFrequency, 1000);
    EXPECT_EQ(copy->MaxFrequency, 2000);
    EXPECT_EQ(copy->StepFrequency, 1000);
    EXPECT_EQ(copy->CommonIFBW, 1000);
    EXPECT_EQ(copy->ExtLoss1, source->ExtLoss1);
    EXPECT_EQ(copy->ExtFreq2, source->ExtFreq2);
    EXPECT_EQ(copy->ExtLossAtDC, source->ExtLossAtDC);
    EXPECT_EQ(copy->ChannelNumber, 3);
    // The default segment plus the one added above.
    ASSERT_EQ(copy->Segments.size(), 2u);
    EXPECT_EQ(copy->Segments[1].Points, 11);
    EXPECT_EQ(copy->AverageCount, 0);
    EXPECT_FALSE(copy->Active);
    EXPECT_FALSE(copy->OnChange);
    EXPECT_EQ(model.Scanner->Count(), 2);
}

TEST(ChannelEvents, UpdateLockDefersTheRebuildToTheLastEndUpdate)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    TEventLog log(*r);

    // Outside a lock each effective setter call rebuilds at once.
    r->SetStartFrequency(100);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"Restart", "Change"}))
        << "rebuild (restart) first, then the change";

    log.Events.clear();
    // Locks nest, so only the second EndUpdate releases this one. While locked, both stop edits
    // still fire their Change at once; the rebuild they ask for is done a single time at the end,
    // as one Restart followed by one more Change.
    r->BeginUpdate();
    r->BeginUpdate();
    r->SetStopFrequency(200);
    r->SetStopFrequency(300);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"Change", "Change"})) << "no rebuild yet";
    r->EndUpdate();
    EXPECT_EQ(log.Count("Restart"), 0);
    r->EndUpdate();
    EXPECT_EQ(log.Events, (std::vector<std::string>{"Change", "Change", "Restart", "Change"}));

    log.Events.clear();
    // 300 is the current stop and 10 the default averaging factor. A setter given the stored value
    // fires nothing.
    r->SetStopFrequency(300); // unchanged
    r->SetAverageFactor(10);
    EXPECT_TRUE(log.Events.empty());
}

TEST(ChannelZeroSpan, TimingAndItsConditions)
{
    TConnectedModel model(4);
    TRange *r = NewRange(model);
    r->SetCenterFrequency(1000);
    r->SetSpan(0);
    ASSERT_EQ(r->PointCount(), 201) << "the rebuild makes every point";
    ASSERT_TRUE(r->IsZeroSpan());
    // Each of the 201 points takes 0.12 + 0.09 = 0.21, so the sweep takes 42.21.
    EXPECT_NEAR(r->ZeroSpanDuration(), (0.12 + 0.09) * 201, 1e-9);
    EXPECT_NEAR(r->PointTime(0), 0.21, 1e-12);

    // The duration is reached by changing the delay: 142.71 over 201 points is 0.71 each, and 0.71
    // - 0.21 leaves a delay of 0.5.
    r->SetZeroSpanDuration(201 * (0.12 + 0.09) + 201 * 0.5);
    EXPECT_NEAR(r->CommonDelay, 0.5, 1e-12);

    // The fields are written directly, without a rebuild, to show that the zero-span test looks at
    // the present settings. A segment sweep, a power sweep or a bandwidth of 0 each rules it out,
    // even though the span is still 0.
    r->SweepMode = SweepSegm;
    EXPECT_FALSE(r->IsZeroSpan());
    EXPECT_EQ(r->ZeroSpanDuration(), 0);
    r->SweepMode = SweepPow;
    EXPECT_FALSE(r->IsZeroSpan());
    r->SweepMode = SweepLin;
    r->CommonIFBW = 0;
    EXPECT_FALSE(r->IsZeroSpan());
}

TEST(ChannelAveraging, FactorAndCountClamps)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    TEventLog log(*r);
    r->SetAverageFactor(0);
    EXPECT_EQ(r->AverageFactor, 1);
    r->SetAverageFactor(5000);
    EXPECT_EQ(r->AverageFactor, 999);
    EXPECT_EQ(log.Count("Restart"), 0) << "averaging is off";
    // Only from here on does a new factor restart the sweep. The calls before it are limited to 1
    // and 999 and stored silently.
    r->SetAveraging(true);
    EXPECT_EQ(log.Count("Restart"), 1);
    r->SetAverageFactor(999);
    EXPECT_EQ(log.Count("Restart"), 1) << "the same factor does not restart";
    r->SetAverageFactor(20);
    EXPECT_EQ(log.Count("Restart"), 2);
    // The count cannot pass the factor, now 20, nor fall below 0.
    r->SetAverageCount(50);
    EXPECT_EQ(r->AverageCount, 20);
    r->SetAverageCount(-3);
    EXPECT_EQ(r->AverageCount, 0);
    EXPECT_EQ(log.Count("Change"), 0) << "averaging switches fire no change";
}

TEST(ChannelFixtureFlags, SummaryFlags)
{
    TConnectedModel model(0);
    TRange *r = NewRange(model);
    r->ZConvEnabled = true;
    r->UpdateFixtureFlags();
    EXPECT_EQ(r->ZConvActive, 0) << "both ports at the system impedance";
    // One port away from 50 is enough to make the conversion active, but the flag changes only
    // when UpdateFixtureFlags runs.
    r->ZConvValue[1] = 75;
    r->UpdateFixtureFlags();
    EXPECT_EQ(r->ZConvActive, 1);

    r->DeembEnabled[0] = true;
    r->UpdateFixtureFlags();
    EXPECT_EQ(r->DeembActive, 0) << "no data loaded";
    // Data counts as loaded once there are frequencies with all four parameters, here two values
    // for each.
    r->DeembData[0]->Frequencies = {1, 2};
    r->DeembData[0]->S11 = r->DeembData[0]->S21 = r->DeembData[0]->S12 = r->DeembData[0]->S22 =
        {TComplex{0, 0}, TComplex{0, 0}};
    r->UpdateFixtureFlags();
    EXPECT_EQ(r->DeembActive, 1);

    // FOMState turns the summary flags off although the settings and data that raised them are
    // still there.
    r->FOMState = true;
    r->UpdateFixtureFlags();
    EXPECT_EQ(r->ZConvActive + r->DeembActive + r->EmbActive, 0);
}

TEST(ChannelSAVariants, CycleTheT80IfChoicesPerPoint)
{
    TConnectedModel model(16);
    TRange *r = NewRange(model);
    r->SAChannel = true;
    r->SetSASetting(4);
    // The point index is reduced modulo the setting. Bit 0 of the result selects LowerHeter and
    // bit 1 selects AltIF, so index 2 gives AltIF alone. The choice is stored in the shared
    // SynthT80 object and stays there until it is cleared or another point is applied.
    r->ApplySAPointVariant(7); // 7 mod 4 = 3: both bits
    EXPECT_TRUE(SynthT80->SAIFSel);
    EXPECT_TRUE(SynthT80->LowerHeter);
    EXPECT_TRUE(SynthT80->AltIF);
    r->ApplySAPointVariant(2);
    EXPECT_FALSE(SynthT80->LowerHeter);
    EXPECT_TRUE(SynthT80->AltIF);
    r->ClearSAPointVariant();
    EXPECT_FALSE(SynthT80->SAIFSel || SynthT80->LowerHeter || SynthT80->AltIF);
    r->SetSASetting(9);
    EXPECT_EQ(r->SASetting, 4);
}

TEST(ChannelPower, OutputPowerOfAPointFollowsThePowerAdjustTable)
{
    TConnectedModel model(16);
    TRange *r = NewRange(model);
    AddPoints(*r, 3);
    r->PowerAdjustTable.reset(TFObject::Create<TPowerAdjust>(nullptr));
    // Entries belong to points by index, not by frequency. Interpolated by frequency, a table of
    // one entry would hold its 1.5 everywhere and lower point 2 as well.
    TFObject::Create<TPowerAdjPoint>(r->PowerAdjustTable.get(), 1.0, 1.5);
    EXPECT_EQ(r->PointOutputPower(0), r->Point(0)->Power - 1.5);
    EXPECT_EQ(r->PointOutputPower(2), r->Point(2)->Power) << "beyond the table";
}

TEST(ChannelPowerCalibrationLists, RepeatedAndDwellPoints)
{
    struct Case
    {
        int model;
        bool dwell;
        int repeat;
    };
    for (const Case c : {Case{4, false, 44}, Case{5, true, 6}, Case{6, true, 6}, Case{7, true, 1}}) {
        TConnectedModel model(c.model);
        TRange *source = NewRange(model);
        source->SetPointCount(3);
        source->SetOutputPower(-7);
        TRange *target = NewRange(model);
        // A bandwidth unlike the source's, so that the later check proves it is taken over.
        target->SetIFBandwidth(100);
        int restarts = 0;
        // Set after the target's own setters, so only restarts caused by the build are counted.
        target->OnRestart = [&](void *) { ++restarts; };
        if (c.dwell)
            target->BuildDwellPoints(*source);
        else
            target->BuildRepeatedPoints(*source);
        ASSERT_EQ(target->PointCount(), 3 * c.repeat) << c.model;
        EXPECT_EQ(target->NPoints, 3 * c.repeat);
        EXPECT_EQ(target->CommonIFBW, source->CommonIFBW);
        for (int i = 0; i < target->PointCount(); ++i) {
            const TFPoint *p = target->Point(i);
            // Integer division maps each run of repeated points to its source point: with 44
            // repeats, points 44 to 87 all belong to source point 1.
            const TFPoint *from = source->Point(i / c.repeat);
            EXPECT_EQ(p->Frequency, from->Frequency);
            EXPECT_EQ(p->ActualFrequency, from->ActualFrequency);
            // A dwell list keeps the source's power, -7 here, while a repeated list sets every
            // point to 0.
            EXPECT_EQ(p->Power, c.dwell ? from->Power : 0.0);
            EXPECT_EQ(p->IFBW, source->CommonIFBW);
        }
        EXPECT_EQ(target->ReceiverFactors.size(), std::size_t(3 * c.repeat));
        EXPECT_EQ(restarts, 0) << "no rebuild follows";
    }
}
