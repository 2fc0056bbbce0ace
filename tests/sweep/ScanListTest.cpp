/*
 * Checks how the scanner turns channels into packets and how it starts, stops and arms them.
 * RebuildScanList makes one item for each active channel and fills its Commands from the channel's
 * points; StartItem then queues those commands on the link, provided the scanner is connected. The
 * link only records, so the tests compare packets byte by byte and count resynchronisations and
 * control requests. Later tests cover the reference and trigger packets, power saving, change
 * notices and the ownership of channels.
 */
#include "ScannerDM.h"
#include "SweepFixture.h"
#include "SynthezTD70.h"

#include <vector>

using Kind = std::vector<std::uint16_t>;

TEST(ScanList, IfBandwidthCodesCarryTwoDigitsAndAnExponent)
{
    // The low byte holds the digits and the high byte a signed power of ten: 300000 is 30 * 10^4,
    // or 0x041E, and 1 is 10 * 10^-1, or 0xFF0A. 995 rounds to 100 * 10^1, and the 100 stays as it
    // is instead of becoming 10 with a higher exponent. Zero and negative widths give 0.
    const std::pair<std::int32_t, std::uint16_t> cases[] = {
        {-5, 0},      {0, 0},        {1, 0xFF0A},     {3, 0xFF1E},      {10, 0x000A},
        {30, 0x001E}, {100, 0x010A}, {10000, 0x030A}, {300000, 0x041E}, {1000000, 0x050A},
        {15, 0x000F}, {995, 0x0164},
    };
    for (const auto &[hz, code] : cases)
        EXPECT_EQ(TScanner::IfBandwidthCode(hz), code) << hz;
}

TEST(ScanList, PointIndexesAboveTheModulusTravelInTwoWords)
{
    TCmdRequest p;
    // The filler shows that InitPointPacket clears the packet itself. 16130 is 1 * 16128 + 2, so 2
    // goes into the first word and 1 into the last; an end packet has 0xFFFF in front and no index
    // at all.
    std::memset(p.Bytes, 0xEE, 32);
    TScanner::InitPointPacket(p, 16130, false);
    EXPECT_EQ(p.U16(0), 2);
    EXPECT_EQ(p.U16(30), 1);
    for (int b = 2; b < 30; ++b)
        EXPECT_EQ(p.Bytes[b], 0) << b;
    TScanner::InitPointPacket(p, 16130, true);
    EXPECT_EQ(p.U16(0), 0xFFFF);
    EXPECT_EQ(p.U16(30), 0);
}

TEST(ScanList, TwoPointForwardSweepOnTd70)
{
    TSweepModel m(4);
    m.AddChannel({100, 200});
    m.Scanner->RebuildScanList();
    ASSERT_EQ(m.Scanner->ScanList.size(), 1u);
    const auto &c = m.Scanner->ScanList[0].Commands;
    // Kinds gives 0 for a point packet whatever its index, so the two zeros are points 0 and 1.
    // The second 0xFFFC sets the back-scan delay and stands just before the end packet.
    EXPECT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFD, 0xFFFC, 0, 0, 0xFFFC, 0xFFFF}));
    EXPECT_EQ(c[0].U16(2), 1) << "signal first";
    EXPECT_EQ(c[1].U16(2), 2);
    // Measure delay 100 us, back-scan delay 1000 us, both in 5 us steps.
    EXPECT_EQ(c[2].U16(2), 20);
    EXPECT_EQ(c[2].U16(4), 0x030A);
    EXPECT_EQ(c[3].U16(0), 0);
    EXPECT_EQ(c[4].U16(0), 1);
    // 1000 us / 5 us = 200 steps.
    EXPECT_EQ(c[5].U16(2), 200);
    EXPECT_EQ(BytesOf(c[6], 2, 31), BytesOf(c[4], 2, 31)) << "the end carries the last point";
}

TEST(ScanList, ReversedSweepRunsBackwardsAndEndsOnPointZero)
{
    TSweepModel m(4);
    TPointSetup setup{};
    TRange *r = m.AddChannel({100, 200, 300}, setup);
    // This value marks point 0, so the last check can tell whose settings the end packet carries;
    // the mask there keeps the low 17 bits, where N is found.
    r->Point(0)->Setup.SignalStw.N = 77;
    r->ReverseSweep = true;
    m.Scanner->RebuildScanList();
    std::vector<int> indexes;
    const auto &c = m.Scanner->ScanList[0].Commands;
    for (const TCmdRequest &p : c)
        if (p.Type() < PacketPointLimit)
            indexes.push_back(p.U16(0));
    EXPECT_EQ(indexes, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Kinds(c).front(), 0xFFFD) << "point 2 is the first in time";
    EXPECT_EQ(c.back().Type(), 0xFFFF);
    EXPECT_EQ(c.back().U32(2) & 0x1FFFF, 77u);
}

TEST(ScanList, RebuildTakesActiveChannelsAndWatchesThePowerMeter)
{
    TSweepModel m(0);
    TRange *a = m.AddChannel({100, 200});
    TRange *b = m.AddChannel({300});
    TRange *c = m.AddChannel({400, 500});
    b->Active = false;
    b->PowerMeterMode = true;
    TRange *empty = m.AddChannel({});
    // Cleared by hand so that the rebuild is seen to set it again.
    m.Scanner->SweepTimeReset = false;
    m.Scanner->RebuildScanList();
    ASSERT_EQ(m.Scanner->ScanList.size(), 3u);
    EXPECT_EQ(m.Scanner->ScanList[0].Range, a);
    EXPECT_EQ(m.Scanner->ScanList[1].Range, c);
    EXPECT_EQ(m.Scanner->ScanList[2].Range, empty);
    // A channel without points still keeps its place in the list.
    EXPECT_TRUE(m.Scanner->ScanList[2].Commands.empty()) << "no point, no packet";
    EXPECT_TRUE(m.Scanner->PowerMeterSweep) << "an inactive power-meter channel still counts";
    EXPECT_EQ(m.Services.MeterConnected, 1);
    EXPECT_EQ(m.Services.Cancels, 1);
    EXPECT_TRUE(m.Scanner->SweepTimeReset);

    b->PowerMeterMode = false;
    m.Scanner->RebuildScanList();
    EXPECT_EQ(m.Services.MeterConnected, 0);

    // A channel that goes away takes its item along.
    TFObject::Destroy(a);
    ASSERT_EQ(m.Scanner->ScanList.size(), 2u);
    EXPECT_EQ(m.Scanner->ScanList[0].Range, c);
}

TEST(ScanList, PowerMeterAndStepItemsHoldOnePointAndNoEnd)
{
    TSweepModel m(0);
    TRange *r = m.AddChannel({100, 200, 300});
    r->PowerMeterMode = true;
    // Only the point at this position is built, here point 1, after its settings packet. There is
    // no back-scan delay and no end packet.
    r->PointPosition = 1;
    m.Scanner->RebuildScanList();
    EXPECT_EQ(Kinds(m.Scanner->ScanList[0].Commands), (Kind{0xFFFC, 0}));
    EXPECT_EQ(m.Scanner->ScanList[0].Commands.back().U16(0), 1);

    r->PowerMeterMode = false;
    r->StepMode = true;
    r->PointPosition = 3; // beyond the list: nothing to measure
    m.Scanner->RebuildScanList();
    EXPECT_TRUE(m.Scanner->ScanList[0].Commands.empty());
}

TEST(ScanList, SettingsPacketOnlyWhenItsValuesChange)
{
    TSweepModel m(4);
    TRange *r = m.AddChannel({100, 200, 300});
    // The wider bandwidth of the last point needs a second settings packet before it, and the
    // back-scan delay a third after it. Points 0 and 1 share the first.
    r->Point(2)->IFBW = 300000;
    m.Scanner->RebuildScanList();
    const auto &c = m.Scanner->ScanList[0].Commands;
    EXPECT_EQ(Kinds(c), (Kind{0xFFFD, 0xFFFD, 0xFFFC, 0, 0, 0xFFFC, 0, 0xFFFC, 0xFFFF}));
    EXPECT_EQ(c[5].U16(4), 0x041E);

    // The same item again gives the same packets, caches or not.
    const std::vector<TCmdRequest> before = c;
    m.Scanner->RebuildScanList();
    ASSERT_EQ(m.Scanner->ScanList[0].Commands.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(BytesOf(m.Scanner->ScanList[0].Commands[k], 0, 31), BytesOf(before[k], 0, 31));
}

TEST(ScanList, PointDelayOnTheGridKeepsEveryStep)
{
    TSweepModel m(4);
    TRange *r = m.AddChannel({100});
    // Dividing this product by the step can land just below 29 in floating point, and plain
    // truncation would then lose a step. The expected 49 steps are the base delay of 20 plus these
    // 29.
    r->CommonDelay = 29 * 0.005; // 0.145 ms as the setter stores it
    m.Scanner->RebuildScanList();
    EXPECT_EQ(m.Scanner->ScanList[0].Commands[2].U16(2), 20 + 29);
}

TEST(ScanList, StartItemQueuesTheItemOnlyWhenConnected)
{
    TSweepModel m(4);
    TRange *r = m.AddChannel({100, 200});
    m.AddChannel({300});
    m.Scanner->RebuildScanList();
    // Moved off zero so that the later start of item 0 is seen to reset it.
    r->PointPosition = 1;
    m.Scanner->StartItem(0);
    EXPECT_TRUE(m.Link.Sent.empty());
    EXPECT_EQ(m.Scanner->State, ScanHold);

    m.Scanner->Connected = true;
    // Two channels make items 0 and 1, so 2 is the first index past the end.
    m.Scanner->StartItem(2);
    EXPECT_TRUE(m.Link.Sent.empty()) << "no such item";
    int changes = 0;
    m.Scanner->OnStateChange = [&](void *) { ++changes; };
    m.Scanner->StartItem(1);
    EXPECT_EQ(m.Scanner->State, ScanMeas);
    EXPECT_EQ(m.Scanner->CurrentItem, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.Link.Sent.size(), m.Scanner->ScanList[1].Commands.size());
    m.Scanner->StartItem(0);
    EXPECT_EQ(r->PointPosition, 0);
    EXPECT_EQ(changes, 1) << "MEAS again is no change";
}

TEST(ScanList, StopAndAbortResynchroniseOnlyWhatRuns)
{
    // Without power saving, Abort resynchronises in each state tried and leaves the state alone.
    // With power saving it does so only while measuring, and ends in ScanHold. Stop resynchronises
    // while measuring or waiting for an external trigger, but not while waiting for the bus
    // trigger, and it also ends in ScanHold. A paused device is left untouched by both.
    struct Case {
        bool powerSaving, paused;
        std::int32_t state, source;
        bool abort;
        int resyncs;
        std::int32_t stateAfter;
    };
    const Case cases[] = {
        {false, false, ScanHold, TriggerInt, true, 1, ScanHold},  // abort always resyncs
        {false, false, ScanWait, TriggerInt, true, 1, ScanWait},  // and leaves the state
        {false, false, ScanHold, TriggerInt, false, 0, ScanHold}, // stop in HOLD: nothing
        {false, false, ScanMeas, TriggerInt, false, 1, ScanHold},
        {false, false, ScanWait, TriggerExt, false, 1, ScanHold},
        {false, false, ScanWait, TriggerBus, false, 0, ScanHold},
        {true, true, ScanMeas, TriggerInt, false, 0, ScanMeas}, // paused: nothing at all
        {true, true, ScanMeas, TriggerInt, true, 0, ScanMeas},
        {true, false, ScanMeas, TriggerInt, true, 1, ScanHold},
        {true, false, ScanWait, TriggerInt, true, 0, ScanHold},
    };
    for (const Case &c : cases) {
        TSweepModel m(4);
        TScanner &s = *m.Scanner;
        s.Connected = true;
        s.PowerSaving = c.powerSaving;
        s.PowerSavePaused = c.paused;
        s.State = c.state;
        s.TriggerSource = c.source;
        if (c.abort)
            s.Abort();
        else
            s.Stop();
        // The difference of the pointers is the row number, which works because c is a reference
        // into the array.
        EXPECT_EQ(m.Link.Resyncs, c.resyncs) << &c - cases;
        EXPECT_EQ(s.State, c.stateAfter) << &c - cases;
    }

    TSweepModel m(4);
    m.Scanner->State = ScanMeas;
    m.Scanner->Abort();
    EXPECT_EQ(m.Link.Resyncs, 0) << "abort without a connection does nothing";
}

TEST(ScanList, StopInHoldModeWithPowerSavingPausesTheDemoDevice)
{
    TSweepModel m(12);
    m.Dev().DemoMode = true;
    TScanner &s = *m.Scanner;
    s.Connected = true;
    s.Standby = false;
    s.PowerSaving = true;
    // With the hold trigger mode and power saving on, Stop goes on from the resynchronisation to
    // pausing the device.
    s.TriggerMode = TriggerHold;
    s.State = ScanMeas;
    s.Stop();
    EXPECT_EQ(m.Link.Resyncs, 1);
    EXPECT_TRUE(s.PowerSavePaused);
    EXPECT_EQ(s.State, ScanHold);

    // Starting an item leaves the pause first.
    m.AddChannel({1000});
    s.RebuildScanList();
    s.StartItem(0);
    EXPECT_FALSE(s.PowerSavePaused);
    EXPECT_EQ(s.State, ScanMeas);
}

TEST(ScanList, ReferenceConfiguration)
{
    // Byte 2 is 1 for source 1, unless exclusive mode is set. Byte 3 enables the output and is 1
    // only in the row with model 7 and source 0: source 1 suppresses it, and so do models 4 and 12
    // even when it is requested.
    struct Case {
        int model;
        std::int32_t source;
        bool exclusive, outEnable;
        int byte2, byte3;
    };
    const Case cases[] = {
        {4, 1, false, false, 1, 0}, {4, 1, true, false, 0, 0}, {7, 0, false, true, 0, 1},
        {7, 1, false, true, 1, 0},  {4, 0, false, true, 0, 0}, {12, 0, false, true, 0, 0},
    };
    for (const Case &c : cases) {
        TSweepModel m(c.model);
        m.Scanner->ReferenceSource = c.source;
        m.Scanner->ExclusiveMode = c.exclusive;
        m.Scanner->ReferenceOutEnable = c.outEnable;
        // Sent once without a connection, where nothing may be queued, and again with one.
        m.Scanner->SendReferenceConfig();
        EXPECT_TRUE(m.Link.Sent.empty()) << "not connected";
        m.Scanner->Connected = true;
        m.Scanner->SendReferenceConfig();
        ASSERT_EQ(m.Link.Sent.size(), 1u);
        const TCmdRequest &p = m.Link.Sent[0];
        EXPECT_EQ(p.U16(0), 0xFFF5);
        EXPECT_EQ(p.Bytes[2], c.byte2) << &c - cases;
        EXPECT_EQ(p.Bytes[3], c.byte3) << &c - cases;
        EXPECT_EQ(BytesOf(p, 4, 31), std::vector<int>(28, 0));
    }
}

TEST(ScanList, TriggerOutputModeAndConfiguration)
{
    // Mode 0 has two meanings for the sender: models 17 and 8 with the output disabled still get a
    // packet that carries 0, while models 4 and 10 get no packet even when it is enabled.
    struct Case {
        int model;
        std::int32_t source;
        bool enable;
        int mode;
    };
    const Case cases[] = {
        {5, TriggerExt, true, 1},   {16, TriggerExt, true, 1}, {6, TriggerExt, true, 2},
        {17, TriggerExt, false, 0}, {9, TriggerInt, true, 1},  {8, TriggerBus, false, 0},
        {4, TriggerInt, true, 0},   {10, TriggerInt, true, 0},
    };
    for (const Case &c : cases) {
        TSweepModel m(c.model);
        m.Scanner->Connected = true;
        m.Scanner->TriggerSource = c.source;
        m.Scanner->TriggerOutEnable = c.enable;
        // Only the low byte travels, so 0x101 arrives as 1.
        m.Scanner->TriggerOutPolarity = 0x101;
        m.Scanner->TriggerOutPosition = 2;
        EXPECT_EQ(m.Scanner->GetTriggerOutMode(), c.mode) << c.model;
        m.Scanner->SendTriggerConfig();
        const bool sent = c.model != 4 && c.model != 10;
        ASSERT_EQ(m.Link.Sent.size(), sent ? 1u : 0u) << c.model;
        if (sent) {
            EXPECT_EQ(m.Link.Sent[0].U16(0), 0xFFF7);
            EXPECT_EQ(BytesOf(m.Link.Sent[0], 2, 5), (std::vector<int>{c.mode, 1, 2, 0}));
        }
    }
}

TEST(ScanList, ExternalTriggerPacketThenItemZero)
{
    TSweepModel m(7);
    TScanner &s = *m.Scanner;
    m.AddChannel({100, 200});
    s.RebuildScanList();
    s.Connected = true;
    s.TriggerEvent = 1;
    s.TriggerInPolarity = 1;
    s.TriggerInPosition = 0x102;
    s.TriggerDelay = -2.5e-7; // -2.5 steps of 100 ns, half away from zero
    // An index far outside the list, to show that arming goes back to item 0.
    s.CurrentItem = 5;
    s.ArmExternalTrigger();
    EXPECT_EQ(s.State, ScanWait);
    // The trigger packet comes first and the commands of item 0 follow it.
    ASSERT_EQ(m.Link.Sent.size(), 1 + s.ScanList[0].Commands.size());
    const TCmdRequest &p = m.Link.Sent[0];
    EXPECT_EQ(p.U16(0), 0xFFF3);
    EXPECT_EQ(BytesOf(p, 2, 5), (std::vector<int>{1, 1, 2, 0}));
    EXPECT_EQ(static_cast<std::int32_t>(p.U32(6)), -3);
    EXPECT_EQ(s.CurrentItem, 0);

    // 1e9 s would be 1e16 steps of 100 ns, so the field is held at the largest signed 32-bit
    // value.
    s.TriggerDelay = 1e9; // far beyond the field
    m.Link.Sent.clear();
    s.ArmExternalTrigger();
    EXPECT_EQ(m.Link.Sent[0].U32(6), 2147483647u);
}

TEST(ScanList, ExternalTriggerOnOlderModelsAndWithPowerSaving)
{
    {
        TSweepModel m(4);
        m.Scanner->Connected = true;
        m.Scanner->TriggerEvent = 1;
        // The event and the delay are set, yet on model 4 the rest of the trigger packet stays
        // zero.
        m.Scanner->TriggerDelay = 1e-3;
        m.Scanner->ArmExternalTrigger();
        ASSERT_EQ(m.Link.Sent.size(), 1u) << "an empty list queues only the trigger";
        EXPECT_EQ(m.Link.Sent[0].U16(0), 0xFFF3);
        EXPECT_EQ(BytesOf(m.Link.Sent[0], 2, 31), std::vector<int>(30, 0));
    }

    TSweepModel p(12);
    p.Scanner->Connected = true;
    p.Scanner->PowerSaving = true;
    p.Scanner->ArmExternalTrigger();
    // With power saving on, model 12 is armed by a control request instead of a packet.
    EXPECT_TRUE(p.Link.Sent.empty());
    ASSERT_EQ(p.Link.Requests.size(), 1u);
    EXPECT_EQ(p.Link.Requests[0].Request, 20);
    EXPECT_EQ(p.Link.Requests[0].Value, 0);
    EXPECT_EQ(p.Link.Requests[0].Index, 2);
    EXPECT_EQ(p.Link.Requests[0].Length, 0);
    p.Scanner->Overheated = true;
    p.Scanner->ArmExternalTrigger();
    EXPECT_EQ(p.Link.Requests.size(), 1u) << "an overheated device is not armed";
}

TEST(ScanList, SweepTimeSettingsNotifyOnChangeOnly)
{
    TSweepModel m(0);
    TScanner &s = *m.Scanner;
    int notices = 0;
    s.OnSettingsChanged = [&](void *sender) {
        EXPECT_EQ(sender, &s);
        ++notices;
    };
    // Both calls pass the values already in force, so they must stay silent; the two calls further
    // down each change something and give one notice apiece.
    s.SetDisplaySweepTime(false);
    s.SetSweepTimeMethod(0);
    EXPECT_EQ(notices, 0);
    s.SweepTimeMean = 0.5;
    s.SweepTimeMax = 0.8;
    // Method 0 returns the mean and method 1 the maximum.
    EXPECT_EQ(s.GetSweepTime(), 0.5);
    s.SetSweepTimeMethod(1);
    s.SetDisplaySweepTime(true);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(s.GetSweepTime(), 0.8);
    EXPECT_TRUE(s.DysplaySweepTime);
}

TEST(ScanList, SerialNumberTextAndLimit)
{
    TSweepModel m(0);
    TScanner &s = *m.Scanner;
    s.SetSerialNumber(1234);
    EXPECT_EQ(s.SerialNumber, 0u) << "only while connected";
    s.Connected = true;
    // One more than eight digits can show, so it is held at 99999999. Shorter numbers are padded
    // with zeros to eight digits.
    s.SetSerialNumber(100000000);
    EXPECT_EQ(s.SerialNumber, 99999999u);
    s.SetSerialNumber(1234);
    EXPECT_EQ(s.GetDeviceSerialText(), "00001234");
}

TEST(ScannerModule, OwnsTheScannerAndItsChannels)
{
    TSweepModel m(0);
    {
        TScannerModule module;
        ASSERT_NE(module.Scanner, nullptr);
        // The scanner owns this channel, so the test must not destroy it as well: it goes when the
        // module leaves the scope.
        TRange *r = TFObject::Create<TRange>(module.Scanner);
        r->Clear();
        r->AppendPoint(100.0, 0.0, 1000, TPointSetup{}, 100.0);
        r->Active = true;
        module.Scanner->RebuildScanList();
        EXPECT_EQ(module.Scanner->ScanList.size(), 1u);
    } // frees the channel with the scanner
}
