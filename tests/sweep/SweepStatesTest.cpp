// The sweep state machine over a recording link: starts, triggers, stops and
// aborts in every mode and source, the progress of a pass, the sweep-time
// statistics, power saving with its pause and temperature guard, standby,
// power-source blocks, exclusive measurements and the setter protocol.

#include "SweepFixture.h"

#include <cmath>
#include <limits>

namespace
{

// A connected, awake scanner with two channels in its scan list, a clock the
// test moves, and a log of the scanner's events.
class TStates : public TSweepModel
{
public:
    // The initializer list copies both global hooks before the body replaces them, so the
    // destructor can put back exactly what was there, even if that was another test's replacement.
    explicit TStates(int model = 2, bool demo = false)
        : TSweepModel(model), FClock(SweepClock), FSleep(DeviceRequestSleep)
    {
        Dev().DemoMode = demo;
        // The clock counts nanoseconds and reads Now through this, so time stands still until a
        // test calls Advance. The hook must not outlive the object.
        SweepClock = [this] { return Now; };
        // Waits between device requests become empty calls, so the tests need no real time for
        // them.
        DeviceRequestSleep = [](int) {};
        // Three points and two points give a scan list of two items, which is why the tests below
        // call ItemFinished twice to complete a pass.
        A = AddChannel({100.0, 200.0, 300.0});
        B = AddChannel({400.0, 500.0});
        Scanner->Connected = true;
        Scanner->Standby = false;
        Scanner->RebuildScanList();
        // Packets sent while the model was being set up are dropped, so a test compares just what
        // its own calls send.
        Link.Sent.clear();
        // Builds one handler per event name. The returned lambda holds its own copies of this and
        // of the pointer to the literal, so it stays valid after log goes out of scope. The
        // trailing space separates names, and the tests compare the joined string, which fixes the
        // order of events as well as their number.
        auto log = [this](const char *name) {
            return [this, name](void *) { Events += std::string(name) + " "; };
        };
        Scanner->OnBeforeStart = log("BeforeStart");
        Scanner->OnStateChange = log("StateChange");
        Scanner->OnSweepEnd = log("SweepEnd");
        Scanner->OnPowerSavePause = log("PowerSavePause");
        Scanner->OnSettingsChanged = log("Settings");
        Scanner->OnAfterSweep = log("AfterSweep");
    }
    // Restores the hooks before the base destructor destroys the scanner; the clock lambda refers
    // to this object and must not be callable afterwards.
    ~TStates()
    {
        SweepClock = FClock;
        DeviceRequestSleep = FSleep;
    }

    // What the main window does after a pass: restart in Continuous mode,
    // else go to Hold.
    void InstallMainWindowAfterSweep()
    {
        // Takes the place of the logging handler, so it has to log AfterSweep itself. Start runs
        // nested inside the scanner's end-of-pass call, and its events therefore follow AfterSweep
        // in the log.
        Scanner->OnAfterSweep = [this](void *) {
            Events += "AfterSweep ";
            if (Scanner->TriggerMode == TriggerContinuous)
                Scanner->Start(0);
            else
                Scanner->SetTriggerMode(TriggerHold);
        };
    }
    // Converts seconds to the clock's nanoseconds, cutting off any fraction: 0.75 adds
    // 750'000'000.
    void Advance(double seconds) { Now += static_cast<std::int64_t>(seconds * 1e9); }
    std::vector<std::uint16_t> SentKinds() const { return Kinds(Link.Sent); }
    std::vector<std::uint16_t> ItemKinds(int i) const
    {
        // Reads the commands from the scan list as it is now, so the expected packets follow a
        // rebuilt list. The index is not checked; i must be below the list's size.
        return Kinds(Scanner->ScanList[static_cast<std::size_t>(i)].Commands);
    }

    std::function<std::int64_t()> FClock;
    std::function<void(int)> FSleep;
    TRange *A, *B;
    std::int64_t Now = 1'000'000'000;
    std::string Events;
};

enum class TAct { Start, Trigger, Stop, Abort };
// What the link must have received after the action: no packets, the commands of scan item 0, or
// an external trigger packet followed by those commands.
enum class TSent { Nothing, Item0, TriggerAndItem0 };

// One row holds the state to force, the call to make and the expected result. The rows are filled
// by position, so a new field has to be added to every row in the same place.
struct TRow {
    const char *Name;
    std::int32_t State, Source, Mode;
    bool Exclusive, Standby, EmptyList;
    TAct Act;
    std::int32_t WantState;
    TSent Sent;
    int Resyncs;
    int BeforeStarts;
};

} // namespace

// Checks single calls against forced starting states. An EXT start sends item 0 at once and waits,
// while a BUS start sends nothing until Trigger. That is why stopping a waiting EXT sweep costs a
// resync and stopping a waiting BUS sweep does not. Abort resyncs but leaves the state alone,
// whereas Stop goes to Hold.
TEST(SweepStates, TableOfStatesAndEvents)
{
    const std::int32_t H = ScanHold, W = ScanWait, M = ScanMeas;
    const std::int32_t I = TriggerInt, E = TriggerExt, Bu = TriggerBus;
    const std::int32_t Ho = TriggerHold, Si = TriggerSingle, Co = TriggerContinuous;
    const TRow rows[] = {
        {"start INT continuous", H, I, Co, false, false, false, TAct::Start, M, TSent::Item0, 0, 1},
        {"start INT single", H, I, Si, false, false, false, TAct::Start, M, TSent::Item0, 0, 1},
        {"start INT hold", H, I, Ho, false, false, false, TAct::Start, H, TSent::Nothing, 0, 1},
        {"start BUS", H, Bu, Co, false, false, false, TAct::Start, W, TSent::Nothing, 0, 1},
        {"start EXT", H, E, Co, false, false, false, TAct::Start, W, TSent::TriggerAndItem0, 0, 1},
        {"start in standby", H, I, Co, false, true, false, TAct::Start, H, TSent::Nothing, 0, 0},
        {"start empty list", M, I, Co, false, false, true, TAct::Start, H, TSent::Nothing, 0, 1},
        {"start exclusive EXT hold", H, E, Ho, true, false, false, TAct::Start, M, TSent::Item0, 0,
         1},
        {"trigger BUS waiting", W, Bu, Co, false, false, false, TAct::Trigger, M, TSent::Item0, 0,
         0},
        {"trigger INT waiting", W, I, Si, false, false, false, TAct::Trigger, M, TSent::Item0, 0,
         0},
        {"trigger BUS measuring", M, Bu, Co, false, false, false, TAct::Trigger, M, TSent::Nothing,
         0, 0},
        {"trigger EXT waiting", W, E, Co, false, false, false, TAct::Trigger, W, TSent::Nothing, 0,
         0},
        {"trigger exclusive", W, Bu, Co, true, false, false, TAct::Trigger, W, TSent::Nothing, 0,
         0},
        {"trigger standby", W, Bu, Co, false, true, false, TAct::Trigger, W, TSent::Nothing, 0, 0},
        {"stop measuring", M, I, Co, false, false, false, TAct::Stop, H, TSent::Nothing, 1, 0},
        {"stop EXT waiting", W, E, Co, false, false, false, TAct::Stop, H, TSent::Nothing, 1, 0},
        {"stop BUS waiting", W, Bu, Co, false, false, false, TAct::Stop, H, TSent::Nothing, 0, 0},
        {"abort measuring", M, I, Co, false, false, false, TAct::Abort, M, TSent::Nothing, 1, 0},
        {"abort holding", H, I, Co, false, false, false, TAct::Abort, H, TSent::Nothing, 1, 0},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name);
        // A new model per row keeps packets, events and resync counts from carrying over.
        TStates m;
        TScanner &s = *m.Scanner;
        // The fields are written directly because the setters may stop, notify and restart, which
        // would disturb the forced state and the counts.
        s.State = row.State;
        s.TriggerSource = row.Source;
        s.TriggerMode = row.Mode;
        s.ExclusiveMode = row.Exclusive;
        s.Standby = row.Standby;
        if (row.EmptyList)
            s.ScanList.clear();
        switch (row.Act) {
        case TAct::Start:
            s.Start(0);
            break;
        case TAct::Trigger:
            s.Trigger();
            break;
        case TAct::Stop:
            s.Stop();
            break;
        case TAct::Abort:
            s.Abort();
            break;
        }
        EXPECT_EQ(s.State, row.WantState);
        std::vector<std::uint16_t> want;
        // The trigger packet is expected ahead of the item's commands; the comparison below is
        // sensitive to order.
        if (row.Sent == TSent::TriggerAndItem0)
            want.push_back(PacketExternalTrigger);
        if (row.Sent != TSent::Nothing) {
            const auto item = m.ItemKinds(0);
            want.insert(want.end(), item.begin(), item.end());
        }
        EXPECT_EQ(m.SentKinds(), want);
        EXPECT_EQ(m.Link.Resyncs, row.Resyncs);
        int beforeStarts = 0;
        // Counts occurrences by searching again from one character past the last hit. In
        // "BeforeStart BeforeStart " the hits are at 0 and 12, and the search from 13 ends the
        // loop.
        for (std::size_t at = 0; (at = m.Events.find("BeforeStart", at)) != std::string::npos; ++at)
            ++beforeStarts;
        EXPECT_EQ(beforeStarts, row.BeforeStarts);
    }
}

// Drives a two-item pass by hand: the first ItemFinished sends item 1, the second ends the pass
// and lets the installed handler decide between a restart and Hold.
TEST(SweepStates, PassesStepThroughTheItemsAndEndByMode)
{
    for (std::int32_t mode : {TriggerContinuous, TriggerSingle}) {
        SCOPED_TRACE(mode);
        TStates m;
        TScanner &s = *m.Scanner;
        s.TriggerMode = mode;
        m.InstallMainWindowAfterSweep();
        s.Start(0);
        EXPECT_EQ(s.CurrentItem, 0);
        m.Link.Sent.clear();
        s.ItemFinished();
        EXPECT_EQ(s.CurrentItem, 1);
        EXPECT_EQ(m.SentKinds(), m.ItemKinds(1));
        m.Link.Sent.clear();
        m.Events.clear();
        s.ItemFinished();
        // The first StateChange belongs to the end of the pass and the last one to the restart
        // made from within the AfterSweep handler.
        if (mode == TriggerContinuous) {
            // Straight back to item 0 after the end events.
            EXPECT_EQ(m.Events, "StateChange SweepEnd AfterSweep BeforeStart StateChange ");
            EXPECT_EQ(s.State, ScanMeas);
            EXPECT_EQ(s.CurrentItem, 0);
            EXPECT_EQ(m.SentKinds(), m.ItemKinds(0));
        } else {
            EXPECT_EQ(s.State, ScanHold);
            EXPECT_EQ(s.TriggerMode, TriggerHold);
            EXPECT_TRUE(m.Link.Sent.empty());
        }
    }
}

TEST(SweepStates, FirstReplyOfAnArmedSweepStartsItsStopwatch)
{
    TStates m;
    TScanner &s = *m.Scanner;
    s.TriggerSource = TriggerExt;
    s.MarkSweepTimeStale();
    // With the external source Start only arms the sweep. MeasurementArrived then moves it from
    // ScanWait to ScanMeas, and the sweep time must count from there: 0.5 s, not 5.5 s.
    s.Start(0);
    ASSERT_EQ(s.State, ScanWait);
    m.Advance(5.0); // the trigger comes late; that is not sweep time
    s.MeasurementArrived();
    EXPECT_EQ(s.State, ScanMeas);
    m.Advance(0.5);
    s.ItemFinished();
    s.ItemFinished();
    EXPECT_DOUBLE_EQ(s.SweepTimeMean, 0.5);
}

// After the statistics are marked stale, the second pass replaces the first figure instead of
// being averaged with it: 2.0 then 1.0 gives 1.0. The last value fits three parts old mean to one
// part new time, 0.75 * 1.0 + 0.25 * 4.0 = 1.75; a plain average of the last three times would be
// 2.0.
TEST(SweepStates, SweepTimeStatistics)
{
    TStates m;
    TScanner &s = *m.Scanner;
    s.TriggerMode = TriggerSingle;
    s.MarkSweepTimeStale();
    s.Start(0);
    const double times[] = {2.0, 1.0, 1.0, 4.0};
    const double means[] = {2.0, 1.0, 1.0, 1.75};
    // Start is called once, before the loop, so each OnSweepDone after the first must measure from
    // the previous one. Timed from Start, the second pass would read 3.0 s instead of 1.0 s.
    for (int k = 0; k < 4; ++k) {
        m.Advance(times[k]);
        s.OnSweepDone();
        EXPECT_DOUBLE_EQ(s.SweepTimeMean, means[k]) << k;
    }
    EXPECT_DOUBLE_EQ(s.SweepTimeMax, 4.0);
    EXPECT_DOUBLE_EQ(s.GetSweepTime(), 1.75);
    // Method 1 makes GetSweepTime report the maximum in place of the mean.
    s.SetSweepTimeMethod(1);
    EXPECT_DOUBLE_EQ(s.GetSweepTime(), 4.0);
}

TEST(SweepStates, PowerSavingPassEndsThroughThePause)
{
    // Pause is in milliseconds. The expected values equal (100 / Duty - 1) times the sweep time
    // moved up to a half-second step: 0.75 s counts as 1.0 s, times 1 gives 1000; 0.25 s counts as
    // 0.5 s, times 3 gives 1500. At 100 percent the factor is 0.
    struct TCase {
        double Duty, Sweep;
        std::int32_t Pause;
    } cases[] = {{50.0, 0.75, 1000}, {100.0, 0.75, 0}, {25.0, 0.25, 1500}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Duty);
        TStates m(11, true);
        TScanner &s = *m.Scanner;
        s.PowerSaving = true;
        s.DutyCycle = c.Duty;
        s.Start(0);
        m.Advance(c.Sweep);
        s.ItemFinished();
        m.Events.clear();
        // The last item raises the pause event alone and the state stays ScanMeas, even when the
        // pause length is 0. The pass ends when OnSweepDone is called, here by the test because
        // the handler merely logs.
        s.ItemFinished();
        EXPECT_EQ(s.PauseLength, c.Pause);
        EXPECT_EQ(m.Events, "PowerSavePause ");
        EXPECT_EQ(s.State, ScanMeas);
        s.OnSweepDone();
        EXPECT_EQ(s.State, ScanHold);
    }
}

TEST(SweepStates, HoldDuringThePauseEndsThePass)
{
    // Continuous, internal trigger, power saving: the main window pauses the
    // device after the pass and waits on its timer; Hold disarms the timer.
    TStates m(11, true);
    TScanner &s = *m.Scanner;
    s.PowerSaving = true;
    m.InstallMainWindowAfterSweep();
    s.OnPowerSavePause = [&](void *) { s.EnterPowerSavePause(); };
    s.Start(0);
    s.ItemFinished();
    s.ItemFinished();
    ASSERT_TRUE(s.PowerSavePaused);
    ASSERT_EQ(s.State, ScanMeas);
    m.Events.clear();
    m.Services.Calls.clear();
    // Settings is logged first, so the mode is already Hold when the AfterSweep handler looks at
    // it. If it still read Continuous, the handler would start another pass. No resync is
    // expected, since both items had finished before the pause.
    s.SetTriggerMode(TriggerHold);
    EXPECT_EQ(m.Services.Calls, "DisablePauseTimer ");
    EXPECT_EQ(s.State, ScanHold);
    EXPECT_EQ(m.Events, "Settings StateChange SweepEnd AfterSweep ");
    EXPECT_TRUE(s.PowerSavePaused);
    EXPECT_EQ(m.Link.Resyncs, 0);
}

TEST(SweepStates, PowerSavingStartsPauseAndResumes)
{
    TStates m(11, true);
    TScanner &s = *m.Scanner;
    // Continuous in HOLD: switching on only pauses; off leaves the pause
    // and starts.
    s.SetPowerSaving(true);
    EXPECT_TRUE(s.PowerSavePaused);
    EXPECT_EQ(s.State, ScanHold);
    s.SetPowerSaving(false);
    EXPECT_FALSE(s.PowerSavePaused);
    EXPECT_EQ(s.State, ScanMeas);

    // A bus-triggered start in power saving pauses until the trigger.
    s.Stop();
    // Written to the field because SetPowerSaving would enter the pause itself, and here the pause
    // has to come from Start.
    s.PowerSaving = true;
    s.TriggerSource = TriggerBus;
    s.Start(0);
    EXPECT_TRUE(s.PowerSavePaused);
    EXPECT_EQ(s.State, ScanWait);
    m.Link.Sent.clear();
    s.Trigger();
    EXPECT_FALSE(s.PowerSavePaused);
    EXPECT_EQ(s.State, ScanMeas);
    EXPECT_EQ(m.SentKinds(), m.ItemKinds(0));

    // Overheated: neither a start nor a trigger measures.
    s.Stop();
    // Overheating does not keep a BUS start from arming: the state still becomes ScanWait, but the
    // trigger that follows sends nothing. An internal start is held back too.
    s.Overheated = true;
    s.Start(0);
    EXPECT_EQ(s.State, ScanWait);
    m.Link.Sent.clear();
    s.Trigger();
    EXPECT_TRUE(m.Link.Sent.empty());
    s.TriggerSource = TriggerInt;
    s.Start(0);
    EXPECT_TRUE(m.Link.Sent.empty());
}

// The guard trips above 60.1 and lets go below about 59.9. Between the two the flag keeps its
// value, so 59.91 stays overheated, and readings wavering around one limit do not stop and start
// the sweep repeatedly.
TEST(SweepStates, TemperatureGuardWithHysteresis)
{
    struct TCase {
        bool Overheated;
        double T;
        bool Want;
    } cases[] = {
        {false, 60.1, false}, {false, 60.11, true}, {true, 59.91, true}, {true, 59.89, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.T);
        TStates m(11);
        TScanner &s = *m.Scanner;
        s.PowerSaving = true;
        s.Overheated = c.Overheated;
        s.Temperature = c.T;
        // An overheated scanner begins in Hold, as the guard would have left it, so that ScanMeas
        // afterwards can only come from a restart.
        s.State = c.Overheated ? ScanHold : ScanMeas;
        s.GuardTemperature();
        EXPECT_EQ(s.Overheated, c.Want);
        if (!c.Overheated && c.Want) {
            EXPECT_EQ(s.State, ScanHold);
            EXPECT_EQ(m.Link.Resyncs, 1);
        }
        if (c.Overheated && !c.Want) {
            EXPECT_EQ(s.State, ScanMeas); // started again
        }
    }
}

TEST(SweepStates, TemperatureGuardOnlyForPowerSavingModels)
{
    // PowerSaving is forced on and the temperature is far above the limit, so nothing but the
    // model can keep the guard from tripping.
    TStates m(4);
    m.Scanner->PowerSaving = true;
    m.Scanner->Temperature = 99;
    m.Scanner->GuardTemperature();
    EXPECT_FALSE(m.Scanner->Overheated);
}

TEST(SweepStates, StandbyStopsAndWakingMakesOneSweep)
{
    TStates m(4, true);
    TScanner &s = *m.Scanner;
    s.Start(0);
    s.SetStandby(true);
    EXPECT_TRUE(s.Standby);
    EXPECT_EQ(s.State, ScanHold);
    EXPECT_EQ(m.Link.Resyncs, 1);
    m.Link.Sent.clear();
    s.Start(0);
    EXPECT_TRUE(m.Link.Sent.empty());

    // Waking in Hold has to change the mode to Single, because a start in Hold would not measure.
    s.TriggerMode = TriggerHold;
    s.SetStandby(false);
    EXPECT_FALSE(s.Standby);
    EXPECT_EQ(s.TriggerMode, TriggerSingle);
    EXPECT_EQ(s.State, ScanMeas);
}

TEST(SweepStates, PowerSourceBlocksStartsAndTriggers)
{
    TStates m(9);
    TScanner &s = *m.Scanner;
    s.PowerSource = 1;
    s.PowerStatus = 0; // no mains
    ASSERT_TRUE(s.IsPowerBlocked());
    s.Start(0);
    // The blocked Start cannot bring the scanner to ScanWait, so the state is forced to test
    // Trigger by itself.
    s.State = ScanWait;
    s.TriggerSource = TriggerBus;
    s.Trigger();
    EXPECT_TRUE(m.Link.Sent.empty());
    // The empty log shows that a blocked start returns before BeforeStart is raised, unlike a
    // start with an empty scan list, which still raises it.
    EXPECT_EQ(m.Events, "");
}

// Exclusive mode overrides the reference without losing the setting: byte 2 of the packet is 0 on
// entry and goes back to the stored 1 on leaving. Neither change sends scan items.
TEST(SweepStates, ExclusiveModeResyncsAndTakesTheInternalReference)
{
    TStates m(4);
    TScanner &s = *m.Scanner;
    s.ReferenceSource = 1;
    s.Start(0);
    m.Link.Sent.clear();
    s.SetExclusiveMode(true);
    EXPECT_EQ(m.Link.Resyncs, 1);
    // An assertion that ends the test, because the next line indexes Sent[0].
    ASSERT_EQ(m.SentKinds(), std::vector<std::uint16_t>{PacketReferenceConfig});
    EXPECT_EQ(m.Link.Sent[0].Bytes[2], 0);
    m.Link.Sent.clear();
    s.SetExclusiveMode(false);
    ASSERT_EQ(m.SentKinds(), std::vector<std::uint16_t>{PacketReferenceConfig});
    EXPECT_EQ(m.Link.Sent[0].Bytes[2], 1);
}

// Every case begins in a running continuous sweep with the internal source. A resync marks a
// setter that interrupts the sweep. Settings without a resync marks a value stored while the sweep
// goes on, and an empty log marks a call that changes nothing, such as setting the same mode
// again. RF off differs in stopping before it notifies.
TEST(SweepStates, SettersStopStoreNotifyRestart)
{
    struct TCase {
        const char *Name;
        std::function<void(TScanner &)> Set;
        int Resyncs;
        std::int32_t State;
        const char *Events;
    } cases[] = {
        {"trigger source BUS", [](TScanner &s) { s.SetTriggerSource(TriggerBus); }, 1, ScanWait,
         "Settings BeforeStart StateChange "},
        {"trigger mode hold", [](TScanner &s) { s.SetTriggerMode(TriggerHold); }, 1, ScanHold,
         "Settings StateChange "},
        {"trigger event", [](TScanner &s) { s.SetTriggerEvent(1); }, 1, ScanMeas,
         "Settings StateChange BeforeStart StateChange "},
        {"trigger in polarity, source INT", [](TScanner &s) { s.SetTriggerInPolarity(1); }, 0,
         ScanMeas, "Settings "},
        {"bypass ripple", [](TScanner &s) { s.SetBypassRipple(true); }, 0, ScanMeas, "Settings "},
        {"RF off", [](TScanner &s) { s.SetRFOff(true); }, 1, ScanMeas,
         "StateChange Settings BeforeStart StateChange "},
        {"unchanged trigger mode", [](TScanner &s) { s.SetTriggerMode(TriggerContinuous); }, 0,
         ScanMeas, ""},
        {"link port while connected", [](TScanner &s) { s.SetLinkPort(7); }, 0, ScanMeas, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TStates m(4);
        m.Scanner->Start(0);
        m.Events.clear();
        c.Set(*m.Scanner);
        EXPECT_EQ(m.Link.Resyncs, c.Resyncs);
        EXPECT_EQ(m.Scanner->State, c.State);
        EXPECT_EQ(m.Events, c.Events);
    }
}

// Values are clamped to 0 through 100 and rounded; 1.23456789e-3 becomes 1.2346e-3.
TEST(SweepStates, TriggerDelayLimitsAndRounding)
{
    TStates m;
    TScanner &s = *m.Scanner;
    s.SetTriggerDelay(150);
    EXPECT_DOUBLE_EQ(s.TriggerDelay, 100.0);
    s.SetTriggerDelay(1.23456789e-3);
    EXPECT_DOUBLE_EQ(s.TriggerDelay, 1.2346e-3);
    // NaN compares false with both limits, so clamping alone would not catch it. The previous
    // delay has to stay.
    s.SetTriggerDelay(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(s.TriggerDelay, 1.2346e-3);
    s.SetTriggerDelay(-1);
    EXPECT_EQ(s.TriggerDelay, 0.0);
}

TEST(SweepStates, SharedConnectorsRefuseTheChange)
{
    QString jack;
    {
        // Model 11: the trigger output and input share a jack.
        TStates m(11);
        TScanner &s = *m.Scanner;
        // Set directly to create the occupied jack without going through the setter's own conflict
        // check.
        s.TriggerOutEnable = true;
        m.Events.clear();
        s.SetTriggerSource(TriggerExt);
        EXPECT_EQ(s.TriggerSource, TriggerInt);
        EXPECT_EQ(m.Events, "");
        // The second argument is the source being asked about, not the current one. On a conflict,
        // jack receives the name of the connector function that is in the way.
        EXPECT_TRUE(s.CheckTriggerSourceConflict(jack, TriggerExt));
        EXPECT_EQ(jack, "TRIG OUT");
        // Switching the output off is never refused; then EXT is free.
        s.SetTriggerOutEnable(false);
        s.SetTriggerSource(TriggerExt);
        EXPECT_EQ(s.TriggerSource, TriggerExt);
        EXPECT_TRUE(s.CheckTriggerOutConflict(jack));
        EXPECT_EQ(jack, "TRIG IN");
    }
    {
        // Model 8: the reference jacks too.
        TStates m(8);
        m.Scanner->ReferenceOutEnable = true;
        EXPECT_TRUE(m.Scanner->CheckReferenceSourceConflict(jack));
        EXPECT_EQ(jack, "REF OUT");
        // The setter refuses silently: the stored source remains 0.
        m.Scanner->SetReferenceSource(1);
        EXPECT_EQ(m.Scanner->ReferenceSource, 0);
    }
    {
        // Models without shared jacks never refuse.
        TStates m(4);
        m.Scanner->TriggerOutEnable = true;
        EXPECT_FALSE(m.Scanner->CheckTriggerSourceConflict(jack, TriggerExt));
    }
}

// Contrasts Start, which in Hold with the internal source does nothing, with StartPass, which
// measures at once, leaves any power-saving pause and still keeps the trigger mode at Hold.
TEST(SweepStates, APassAskedForInHoldRunsAtOnceAndLeavesHold)
{
    struct TCase {
        bool PowerSaving;
        std::int32_t Source;
        std::int32_t State; // after the pass is asked for
    };
    const TCase cases[] = {
        {false, TriggerInt, ScanMeas},
        {true, TriggerInt, ScanMeas},
        // The bus source waits for its trigger, as a plain start does.
        {false, TriggerBus, ScanWait},
    };
    for (const TCase &c : cases) {
        TStates m(11, true);
        TScanner &s = *m.Scanner;
        s.TriggerSource = c.Source;
        s.SetTriggerMode(TriggerHold);
        s.SetPowerSaving(c.PowerSaving);
        EXPECT_EQ(s.PowerSavePaused, c.PowerSaving);
        s.Start(0);
        EXPECT_EQ(s.State, c.Source == TriggerBus ? ScanWait : ScanHold) << "a start in Hold waits";
        // Returns the bus case from ScanWait to Hold, so the state checked next is the work of
        // StartPass and not left over from Start.
        s.Stop();
        s.StartPass();
        EXPECT_EQ(s.State, c.State) << c.PowerSaving << ' ' << c.Source;
        EXPECT_EQ(s.TriggerMode, TriggerHold);
        // The bus case is left out because its pass is still waiting for a trigger.
        if (c.Source == TriggerInt) {
            EXPECT_FALSE(s.PowerSavePaused) << c.PowerSaving;
        }
    }
}
