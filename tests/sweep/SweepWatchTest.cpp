// The sweep's overrun watch over a recording link and a clock the test
// moves: the expected time of a channel's points, when the clock runs (only
// while the instrument sweeps), how progress restarts it, and that a sweep
// silent beyond its allowance takes the link as lost, once.

#include "SweepWatch.h"
#include "SweepFixture.h"

namespace
{

// A connected, awake scanner (model 2: 0.164 ms per point of its own) with
// one channel of three points at 10 kHz, 0.284 ms each.
class TWatched : public TSweepModel
{
public:
    TWatched() : TSweepModel(2), FClock(SweepClock), FSleep(DeviceRequestSleep)
    {
        Dev().DemoMode = false;
        Dev().RemoteUSBEnable = true;
        SweepClock = [this] { return Now; };
        DeviceRequestSleep = [](int) {};
        A = AddChannel({100.0, 200.0, 300.0});
        Scanner->Connected = true;
        Scanner->Standby = false;
        Scanner->RebuildScanList();
    }
    ~TWatched()
    {
        SweepClock = FClock;
        DeviceRequestSleep = FSleep;
    }
    void Advance(double seconds) { Now += static_cast<std::int64_t>(seconds * 1e9); }
    // Advances the clock and looks once: whether the link was taken as lost.
    bool LostAfter(double seconds)
    {
        Advance(seconds);
        Scanner->CheckSweepOverrun();
        return Link.Lost > 0;
    }

    std::function<std::int64_t()> FClock;
    std::function<void(int)> FSleep;
    TRange *A;
    std::int64_t Now = 1'000'000'000;
};

constexpr double PointOverheadMs = 0.164; // model 2

} // namespace

TEST(SweepWatch, ExpectedTimeOfAChannelsPoints)
{
    TWatched m;
    TRange &r = *m.A;
    struct TCase {
        const char *Name;
        std::function<void(TRange &)> Set;
        int Done;
        double Ms;
    } cases[] = {
        {"three points at 10 kHz", [](TRange &) {}, 0, 3 * (0.12 + PointOverheadMs)},
        {"the last one left", [](TRange &) {}, 2, 0.12 + PointOverheadMs},
        {"all done", [](TRange &) {}, 3, 0},
        {"a delay of 2 ms at 100 Hz",
         [](TRange &x) {
             x.CommonDelay = 2;
             for (int i = 0; i < 3; ++i)
                 x.Point(i)->IFBW = 100;
         },
         0, 3 * (2 + 12 + PointOverheadMs)},
        {"no bandwidth errs long, as 1 Hz", [](TRange &x) { x.Point(1)->IFBW = 0; }, 1,
         1200 + PointOverheadMs + 0.12 + PointOverheadMs},
        // Segments with their own delays and bandwidths: 5 ms at 1 kHz twice,
        // then 50 ms at 10 Hz.
        {"segments, the slow one last",
         [](TRange &x) {
             x.SweepMode = SweepSegm;
             x.SegmentListDelay = true;
             x.Segments = {TSegment{100, 200, 2, 1000, 5, 0}, TSegment{300, 300, 1, 10, 50, 0}};
             x.Point(0)->IFBW = x.Point(1)->IFBW = 1000;
             x.Point(2)->IFBW = 10;
         },
         2, 50 + 120 + PointOverheadMs},
        {"segments swept in reverse: the slow one first",
         [](TRange &x) {
             x.SweepMode = SweepSegm;
             x.SegmentListDelay = true;
             x.Segments = {TSegment{100, 200, 2, 1000, 5, 0}, TSegment{300, 300, 1, 10, 50, 0}};
             x.Point(0)->IFBW = x.Point(1)->IFBW = 1000;
             x.Point(2)->IFBW = 10;
             x.ReverseSweep = true;
         },
         1, 2 * (5 + 1.2 + PointOverheadMs)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        r.CommonDelay = 0;
        r.SweepMode = SweepLin;
        r.SegmentListDelay = false;
        r.Segments.clear();
        r.ReverseSweep = false;
        for (int i = 0; i < 3; ++i)
            r.Point(i)->IFBW = 10000;
        c.Set(r);
        EXPECT_NEAR(ExpectedRemainingMs(r, c.Done), c.Ms, 1e-9);
    }
    EXPECT_DOUBLE_EQ(SweepOverrunAllowanceMs(1000), 12000);
}

// A sweep that gets nothing ends when its allowance is over, not before:
// twice its expected time plus 10 s. Only once.
TEST(SweepWatch, ASilentSweepTakesTheLinkAsLostAtItsAllowance)
{
    struct TCase {
        const char *Name;
        std::int32_t Ifbw;
        double AllowedS;
    } cases[] = {
        {"a short sweep: the fixed part", 10000, 10.0 + 2 * 3 * (0.12 + PointOverheadMs) / 1000},
        // 3 x 1.2 s at 1 Hz: longer than the fixed part, and never cut inside.
        {"a sweep longer than the fixed part", 1, 10.0 + 2 * 3 * (1200 + PointOverheadMs) / 1000},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TWatched m;
        for (int i = 0; i < 3; ++i)
            m.A->Point(i)->IFBW = c.Ifbw;
        m.Scanner->Start(0);
        ASSERT_TRUE(m.Scanner->SweepWatchArmed());
        EXPECT_FALSE(m.LostAfter(c.AllowedS - 0.05));
        EXPECT_TRUE(m.LostAfter(0.1));
        EXPECT_FALSE(m.Scanner->SweepWatchArmed());
        m.LostAfter(3600);
        EXPECT_EQ(m.Link.Lost, 1);
    }
}

// Each point and each batch the link hears restarts the clock, with the
// points still to come.
TEST(SweepWatch, ProgressRestartsTheClock)
{
    TWatched m;
    TScanner &s = *m.Scanner;
    for (int i = 0; i < 3; ++i)
        m.A->Point(i)->IFBW = 1; // 1.2 s a point
    s.Start(0);
    m.Advance(14.0);
    s.DecodeReply(PointReply(0, 1, 0));
    // Two points left: 10 + 2 x 2.4 s from here.
    EXPECT_FALSE(m.LostAfter(14.7));
    // Data the program has not taken yet count as heard too.
    m.Link.Bytes += 32;
    EXPECT_FALSE(m.LostAfter(0.1));
    EXPECT_FALSE(m.LostAfter(14.7));
    EXPECT_TRUE(m.LostAfter(0.2));
}

// An instrument that took longer than the estimate before, at the same
// settings, is given its own pace; one whose settings changed is not.
TEST(SweepWatch, TheInstrumentsMeasuredPaceWidensTheAllowance)
{
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale);
        TWatched m;
        TScanner &s = *m.Scanner;
        s.SweepTimeMax = 30.0; // s, against an estimate of 0.852 ms
        s.SweepTimeReset = stale;
        s.Start(0);
        if (stale) {
            EXPECT_TRUE(m.LostAfter(10.1));
            continue;
        }
        // 10 + 2 x 30 s.
        EXPECT_FALSE(m.LostAfter(69.9));
        EXPECT_TRUE(m.LostAfter(0.2));
    }
}

// The clock runs only while the instrument sweeps: a wait for a trigger,
// Hold, a point-by-point trigger, demo mode, the end of a pass and the
// power-saving pause after it are never cut.
TEST(SweepWatch, WaitsAndPausesAreNotSweepTime)
{
    struct TCase {
        const char *Name;
        std::function<void(TWatched &)> Run;
    } cases[] = {
        {"a bus trigger awaited",
         [](TWatched &m) {
             m.Scanner->TriggerSource = TriggerBus;
             m.Scanner->Start(0);
         }},
        {"an external trigger awaited",
         [](TWatched &m) {
             m.Scanner->TriggerSource = TriggerExt;
             m.Scanner->Start(0);
         }},
        {"a trigger for every point",
         [](TWatched &m) {
             m.Scanner->TriggerSource = TriggerExt;
             m.Scanner->TriggerEvent = 1;
             m.Scanner->Start(0);
             m.Scanner->DecodeReply(PointReply(0, 1, 0));
         }},
        {"Hold",
         [](TWatched &m) {
             m.Scanner->TriggerMode = TriggerHold;
             m.Scanner->Start(0);
         }},
        {"stopped",
         [](TWatched &m) {
             m.Scanner->Start(0);
             m.Scanner->Stop();
         }},
        {"demo mode",
         [](TWatched &m) {
             m.Dev().DemoMode = true;
             m.Scanner->Start(0);
         }},
        {"a USB instrument, not one behind a bridge",
         [](TWatched &m) {
             m.Dev().RemoteUSBEnable = false;
             m.Scanner->Start(0);
         }},
        {"the pass ended",
         [](TWatched &m) {
             m.Scanner->TriggerMode = TriggerSingle;
             m.Scanner->Start(0);
             m.Scanner->ItemFinished();
         }},
        {"the power-saving pause after a pass",
         [](TWatched &m) {
             m.Scanner->PowerSaving = true;
             m.Scanner->Start(0);
             m.Scanner->ItemFinished();
             ASSERT_TRUE(m.Scanner->SweepEndPending);
         }},
        {"a point at a time",
         [](TWatched &m) {
             m.A->StepMode = true;
             m.Scanner->Start(0);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TWatched m;
        c.Run(m);
        EXPECT_FALSE(m.Scanner->SweepWatchArmed());
        EXPECT_FALSE(m.LostAfter(3600));
    }

    // The control: an external trigger that fires starts the clock with the
    // sweep's first data, so an hour of waiting before it does not count.
    TWatched m;
    m.Scanner->TriggerSource = TriggerExt;
    m.Scanner->Start(0);
    EXPECT_FALSE(m.LostAfter(3600));
    m.Scanner->DecodeReply(PointReply(0, 1, 0));
    EXPECT_TRUE(m.Scanner->SweepWatchArmed());
    EXPECT_FALSE(m.LostAfter(10.0));
    EXPECT_TRUE(m.LostAfter(0.1));
}
