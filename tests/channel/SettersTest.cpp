/*
 * Checks how a channel's stimulus setters turn a request into the stored value: limited to the
 * model's range, rounded to a step, or refused with an exception. The tests connect a model first,
 * because the limits come from it, then create a range, call a setter and read the public fields.
 * Many steps start from the state the previous one left, so their order matters. Some fields are
 * written directly to reach a state that the setters would alter.
 */
#include "ChannelFixture.h"
#include "ChannelServices.h"
#include "Exceptions.h"
#include "Range.h"

#include <cmath>

namespace {

} // namespace

TEST(StimulusSetters, FrequencyLimitsAndCollapse)
{
    TConnectedModel model(0); // 85 to 5400 MHz, resolution 7.63e-6 MHz
    TRange *r = NewRange(model);
    r->SetStartFrequency(10);
    EXPECT_EQ(r->MinFrequency, 85);
    r->SetStopFrequency(6000);
    EXPECT_EQ(r->MaxFrequency, 5400);

    SetRange(*r, 100, 1000);
    r->SetStartFrequency(2000);
    EXPECT_EQ(r->MinFrequency, 2000) << "the stop moved up, then the start met it";
    EXPECT_EQ(r->MaxFrequency, 2000);
    // The request is first raised to the lower limit of 85, which is below the start of 2000, so
    // the start is pulled down with it.
    r->SetStopFrequency(50);
    EXPECT_EQ(r->MinFrequency, 85);
    EXPECT_EQ(r->MaxFrequency, 85);

    SetRange(*r, 1000, 1000);
    // 199.5 steps of 7.63e-6 MHz are about 0.001522 MHz. A span of 0.0015 falls short and
    // collapses; 0.0016 stays open.
    r->SetStopFrequency(1000.0015);
    EXPECT_EQ(r->MaxFrequency, 1000) << "a span under 199.5 steps collapses";
    r->SetStopFrequency(1000.0016);
    EXPECT_EQ(r->MaxFrequency, 1000.0016);

    SetRange(*r, 100, 1100);
    // The span of 1000 does not fit around 200: the lower side has room for 115 down to 85, and
    // the upper side is cut to the same 115, giving 315.
    r->SetCenterFrequency(200);
    EXPECT_DOUBLE_EQ(r->MinFrequency, 85);
    EXPECT_DOUBLE_EQ(r->MaxFrequency, 315);
    EXPECT_TRUE(r->FreqCenterPriority);
    r->SetStartFrequency(85); // unchanged, yet the priority goes back
    EXPECT_FALSE(r->FreqCenterPriority);

    // 0.001 MHz is less than 200 steps, so the span is raised to 200 * 7.63e-6 = 0.001526. Zero is
    // accepted as it is, while a negative span gets the same minimum.
    r->SetSpan(0.001);
    EXPECT_NEAR(r->Span(), 7.63e-6 * 200, 1e-12);
    r->SetSpan(0);
    EXPECT_EQ(r->Span(), 0);
    r->SetSpan(-5);
    EXPECT_NEAR(r->Span(), 7.63e-6 * 200, 1e-12);
    r->SetSpan(1e9);
    EXPECT_EQ(r->MinFrequency, 85);
    EXPECT_EQ(r->MaxFrequency, 5400);
    r->SetStartFrequency(NAN);
    EXPECT_EQ(r->MinFrequency, 85);
}

TEST(StimulusSetters, PointCounts)
{
    struct Case
    {
        int model;
        double span;
        int request, stored;
    };
    // The span bounds the count: 0.001 / 7.63e-6 is 131.06, so 131 whole steps and 132 points. A
    // zero span has no such bound and keeps 201. Otherwise the count is held between 2 and the
    // model's maximum.
    const Case cases[] = {
        {0, 0.001, 201, 132}, {0, 0, 201, 201},         {0, 100, 1, 2},
        {0, 100, 200000, 100001}, {2, 100, 200000, 16001}, {10, 100, 20000, 16001},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        r->SetStartFrequency(r->MinFrequency + 1);
        r->SetStopFrequency(r->MinFrequency + c.span);
        // With the default 201 points the first stop request has just collapsed the span. Writing
        // NPoints directly lowers the minimum span, and the second request then holds.
        if (c.span > 0 && c.span < 0.01) { // tiny spans need fewer points to stay open
            r->NPoints = 2;
            r->SetStopFrequency(r->MinFrequency + c.span);
        }
        r->SetPointCount(c.request);
        EXPECT_EQ(r->NPoints, c.stored) << c.model << " " << c.span << " " << c.request;
    }
}

TEST(StimulusSetters, SweepTypes)
{
    TConnectedModel model(12);
    TRange *r = NewRange(model);
    r->SetOutputPower(-10); // fixed at 0 on this model anyway
    r->SetSweepType(SweepCal);
    EXPECT_EQ(r->MinFrequency, 85);
    EXPECT_EQ(r->MaxFrequency, 15000);
    EXPECT_EQ(r->NPoints, 1038);
    EXPECT_EQ(r->CommonIFBW, 100);
    EXPECT_EQ(r->OutputPower, 0);
    EXPECT_EQ(r->PowerSlope, 0);
    // A count other than the 1038 that CAL sets, so that applying the CAL settings a second time
    // would show.
    r->NPoints = 1000;
    r->SetSweepType(SweepCal);
    EXPECT_EQ(r->NPoints, 1000) << "selecting CAL again changes nothing";
    // Leaving CAL does not bring back the settings from before it.
    r->SetSweepType(SweepLin);
    EXPECT_EQ(r->NPoints, 1000);
    EXPECT_EQ(r->CommonIFBW, 100);

    struct Name
    {
        const char *text;
        int code;
    };
    // Case does not matter, and a keyword is accepted in full or in a fixed short form; a cut such
    // as LI or SEG is refused below.
    for (const Name n : {Name{"linear", SweepLin}, Name{"Power", SweepPow}, Name{"CAL", SweepCal},
                         Name{"Segment", SweepSegm}, Name{"LOGarithmic", SweepLog}}) {
        r->SetSweepTypeByName(QString::fromLatin1(n.text));
        EXPECT_EQ(r->SweepMode, n.code) << n.text;
        EXPECT_EQ(r->SweepTypeName().size() > 0, true);
    }
    for (const char *bad : {"LI", "SEG", "CW", ""}) {
        try {
            r->SetSweepTypeByName(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid sweep type specifier"));
            EXPECT_EQ(e.Code(), 206);
        }
    }
    EXPECT_EQ(r->SweepMode, SweepLog) << "a bad name changes nothing";
    // A code without a sweep type gives an empty name instead of an exception.
    r->SweepMode = 2;
    EXPECT_EQ(r->SweepTypeName(), QString());
}

TEST(StimulusSetters, IFBandwidthTable)
{
    struct Case
    {
        int model, request, stored;
    };
    // The nearest table value wins, and a tie goes to the lower one: 20 lies midway between 10 and
    // 30 and gives 10, as 200000 gives 100000. Zero and below store 0, and large requests stop at
    // the model's widest filter.
    const Case cases[] = {
        {0, 20, 10},          {0, 25, 30},          {0, 0, 0},          {0, -7, 0},
        {0, 1000000, 30000},  {12, 1000000, 300000}, {12, 200000, 100000}, {5, 1000000, 100000},
        {18, 300000, 30000},
    };
    for (const Case &c : cases) {
        TConnectedModel model(c.model);
        TRange *r = NewRange(model);
        r->SetIFBandwidth(c.request);
        EXPECT_EQ(r->CommonIFBW, c.stored) << c.model << " " << c.request;
    }
}

TEST(StimulusSetters, PowerSlopeDelayAndPowerSweep)
{
    {
        TConnectedModel model(5); // -39 to -3 dBm
        TRange *r = NewRange(model);
        struct Case
        {
            double request, stored;
        };
        // Power is limited to the model's range and rounded to 0.01 dB, so -4.994 becomes -4.99
        // and -4.996 becomes -5.
        for (const Case c : {Case{-50, -39}, Case{0, -3}, Case{-4.994, -4.99}, Case{-4.996, -5}}) {
            r->SetOutputPower(c.request);
            EXPECT_DOUBLE_EQ(r->OutputPower, c.stored) << c.request;
        }
    }
    {
        TConnectedModel model(0);
        TRange *r = NewRange(model);
        SetRange(*r, 85, 5085);
        // The span is 5 GHz, so a slope of 1 would add 5 dB at the stop. From a start power of 0
        // dBm there is room for 3 dB, and 3 / 5 = 0.6.
        r->SetPowerSlope(1);
        EXPECT_DOUBLE_EQ(r->PowerSlope, 0.6) << "the stop power is held at 3 dBm";
        r->SetSpan(0);
        r->SetPowerSlope(1);
        EXPECT_EQ(r->PowerSlope, 0) << "a zero span forces slope 0";

        r->SetSweepDelay(400);
        EXPECT_EQ(r->CommonDelay, 320);
        r->SetSweepDelay(0.0123);
        EXPECT_DOUBLE_EQ(r->CommonDelay, 0.01);
        r->SetSweepDelay(-1);
        EXPECT_EQ(r->CommonDelay, 0);
    }
    {
        TConnectedModel model(4); // -15 to 0 dBm
        TRange *r = NewRange(model);
        ASSERT_EQ(r->MinPower, -15);
        ASSERT_EQ(r->MaxPower, 0);
        // The centre of -7.5 stays and half the span goes to each side: -7.5 + 2 and -7.5 - 2. A
        // negative span is legal and sweeps downwards, with MinPower above MaxPower.
        r->SetPowerSweepSpan(-4);
        EXPECT_DOUBLE_EQ(r->MinPower, -5.5);
        EXPECT_DOUBLE_EQ(r->MaxPower, -9.5);
        r->SetPowerSweepStart(-20);
        EXPECT_EQ(r->MinPower, -15);
        EXPECT_FALSE(r->PowerCenterPriority);
        r->SetPowerSweepStop(-10);
        EXPECT_EQ(r->MaxPower, -10);
        // The span is now 5, but above -1 there is room for 1 dB, so both sides are cut to 1.
        r->SetPowerSweepCenter(-1);
        EXPECT_DOUBLE_EQ(r->MinPower, -2);
        EXPECT_DOUBLE_EQ(r->MaxPower, 0);
        EXPECT_TRUE(r->PowerCenterPriority);
    }
}

TEST(StimulusSetters, PatchedPointsFollowPowerAndBandwidth)
{
    TConnectedModel model(16); // -20 to 0 dBm
    TRange *r = NewRange(model);
    SetRange(*r, 1000, 3000);
    r->SetPointCount(3); // points at 1000, 2000 and 3000 MHz
    ASSERT_EQ(r->PointCount(), 3);
    r->SetOutputPower(-10);
    r->SetPowerSlope(1); // 1 dB per GHz
    // Slope counts from the start frequency: the last point is 2000 MHz above it and gets -10 + 2
    // = -8 dBm.
    EXPECT_DOUBLE_EQ(r->Point(2)->Power, -10 + 2000 * 1.0 / 1000);
    r->SetIFBandwidth(1000);
    // The rebuild clears the points; patched values are checked before it.
    EXPECT_EQ(r->CommonIFBW, 1000);
}

TEST(StimulusSetters, FrequencyOffsetMode)
{
    TConnectedModel model(16);
    TRange *r = NewRange(model);
    r->SetFOMMultiplier(0, 2);
    r->SetFOMOffset(0, 100);
    EXPECT_EQ(r->OffsetFrequency(0, 1000), 1000) << "mode off";
    r->SetFOMState(true);
    // 1000 * 2 + 100 = 2100; the inverse takes off the offset before dividing by the multiplier.
    EXPECT_DOUBLE_EQ(r->OffsetFrequency(0, 1000), 2100);
    EXPECT_DOUBLE_EQ(r->InverseOffsetFrequency(0, 2100), 1000);
    r->SetFOMMultiplier(0, 0);
    EXPECT_DOUBLE_EQ(r->OffsetFrequency(0, 5000), 100);
    // With a multiplier of 0 the inverse cannot divide, so it takes off the offset alone: 5000 -
    // 100.
    EXPECT_DOUBLE_EQ(r->InverseOffsetFrequency(0, 5000), 4900);
    r->SetFOMMultiplier(1, 5000);
    EXPECT_EQ(r->FOMMultiplier[1], 1000);
    r->SetFOMDivider(1, 0);
    EXPECT_EQ(r->FOMDivider[1], 1);
    r->SetFOMOffset(1, 1e9);
    EXPECT_EQ(r->FOMOffset[1], 26500);

    int changes = 0;
    // The counter is attached after the setters above, so it sees nothing but the repeated
    // SetFOMState call.
    r->OnChange = [&](void *) { ++changes; };
    r->ZConvEnabled = true;
    r->EmbEnabled[1] = true;
    r->SetFOMState(true); // already on: switches fixtures off, no change event
    EXPECT_FALSE(r->ZConvEnabled);
    EXPECT_FALSE(r->EmbEnabled[1]);
    EXPECT_EQ(changes, 0);
}
