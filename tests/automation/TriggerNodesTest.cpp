// The TRIGger and OUTPut branches on a sweeping demo instrument: the
// keyword settings and their refusals, the software triggers, and the
// suspended waits for a sweep end or a sweep state, several at a time.

#include "SweepingHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

struct TTriggerTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(Host.Sweeper()->IsConnected()); }
    void TearDown() override { ProgramClosing = false; }

    // Continuous with the given source, waiting for its trigger.
    void WaitForTrigger(const char *source)
    {
        ASSERT_EQ(Put(Seq, "SOURce", TAutoValue::Text(source)).Hr, AutoResult::Ok);
        S.SetTriggerMode(TriggerContinuous);
        ASSERT_TRUE(PumpUntil([this] { return S.State == ScanWait; }));
    }

    static std::string Description(const TAutoCallResult &r)
    {
        return r.Error().Description.toStdString();
    }

    TSweepingHost Host;
    TScanner &S = *Host.Sweeper();
    TAutoRef Seq = NodeAt({"TRIGger", "SEQuence"});
};

// A call that finishes later: its result once done, in order of finishing.
struct TWatched {
    TWatched(TAutoCallResult r, std::vector<std::string> &order, std::string name,
             const TScanner &s)
        : Call(std::move(r))
    {
        const auto done = [this, &order, name, &s](const TAutoCallResult &result) {
            order.push_back(name);
            StateAtEnd = s.GetStateText().toStdString();
            Hr = result.Hr;
            Text = result.Error().Description.toStdString();
        };
        if (Call.Pending)
            Call.Pending->SetOnDone(done);
        else if (Call.Hr == AutoResult::Ok)
            done(Call);
    }
    ~TWatched()
    {
        if (Call.Pending)
            Call.Pending->SetOnDone(nullptr);
    }
    TWatched(const TWatched &) = delete;
    TWatched &operator=(const TWatched &) = delete;
    bool Done() const { return !Call.Pending || Call.Pending->Done(); }

    TAutoCallResult Call;
    HRESULT Hr = 1;
    std::string Text, StateAtEnd;
};

} // namespace

TEST_F(TTriggerTest, SettingsGoThroughTheSweepEngineAndRefuseWhatItRefuses)
{
    const TAutoRef ext = NodeAt({"TRIGger", "SEQuence", "EXTernal"});
    const TAutoRef out = NodeAt({"TRIGger", "OUTPut"});
    struct TCase {
        const TAutoRef *Node;
        const char *Member;
        TAutoValue Value;
        int Code; // 0: accepted
        TAutoValue Reads;
    };
    const TCase cases[] = {
        {&Seq, "SOURce", TAutoValue::Text("bus"), 0, TAutoValue::Text("BUS")},
        {&Seq, "SOURce", TAutoValue::Text("MAN"), 205, TAutoValue::Text("BUS")},
        {&Seq, "SOURce", TAutoValue::Text("internal"), 0, TAutoValue::Text("INT")},
        {&Seq, "POINt", TAutoValue::I4(5), 0, TAutoValue::Bool(true)},
        {&Seq, "POINt", TAutoValue::I4(0), 0, TAutoValue::Bool(false)},
        {&ext, "SLOPe", TAutoValue::Text("low"), 0, TAutoValue::Text("LOW")},
        {&ext, "SLOPe", TAutoValue::Text("up"), 104, TAutoValue::Text("LOW")},
        {&ext, "POSition", TAutoValue::Text("bset"), 0, TAutoValue::Text("BSET")},
        {&ext, "POSition", TAutoValue::Text("BS"), 104, TAutoValue::Text("BSET")},
        {&ext, "Delay", TAutoValue::R8(150), 0, TAutoValue::R8(100)},
        {&ext, "Delay", TAutoValue::R8(-1), 0, TAutoValue::R8(0)},
        {&out, "FUNCtion", TAutoValue::Text("eswp"), 0, TAutoValue::Text("ESWP")},
        {&out, "FUNCtion", TAutoValue::Text("E"), 104, TAutoValue::Text("ESWP")},
        {&out, "POLarity", TAutoValue::Text("positive"), 0, TAutoValue::Text("POS")},
        {&out, "POLarity", TAutoValue::Text("LOW"), 205, TAutoValue::Text("POS")},
        {&out, "STATe", TAutoValue::I4(-1), 0, TAutoValue::Bool(true)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Member) + " row " + std::to_string(&c - cases));
        EXPECT_EQ(Put(*c.Node, c.Member, c.Value).Hr,
                  c.Code ? AutoResult::FromCode(c.Code) : AutoResult::Ok);
        EXPECT_EQ(Get(*c.Node, c.Member).Value, c.Reads);
    }
    // No number is no delay: refused, the delay kept.
    EXPECT_EQ(Put(ext, "Delay", TAutoValue::R8(std::nan(""))).Hr, AutoResult::Overflow);
    EXPECT_EQ(Get(ext, "Delay").Value, TAutoValue::R8(0));

    // Delays go in steps of 100 ns.
    ASSERT_EQ(Put(ext, "Delay", TAutoValue::R8(6e-8)).Hr, AutoResult::Ok);
    EXPECT_NEAR(Get(ext, "Delay").Value.AsR8(), 1e-7, 1e-15);

    // This model shares the trigger output's jack with the trigger input:
    // while one is in use the other is refused without an error.
    EXPECT_EQ(Put(Seq, "SOURce", TAutoValue::Text("EXT")).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(Seq, "SOURce").Value, TAutoValue::Text("INT"));
    ASSERT_EQ(Put(out, "STATe", TAutoValue::Bool(false)).Hr, AutoResult::Ok);
    ASSERT_EQ(Put(Seq, "SOURce", TAutoValue::Text("EXT")).Hr, AutoResult::Ok);
    EXPECT_EQ(Put(out, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(out, "STATe").Value, TAutoValue::Bool(false));

    // A model without a trigger input knows no EXT; BUS works everywhere.
    ASSERT_EQ(Put(Seq, "SOURce", TAutoValue::Text("INT")).Hr, AutoResult::Ok);
    const int model = Device->ModelIndex;
    Device->ModelIndex = 0;
    EXPECT_EQ(Put(Seq, "SOURce", TAutoValue::Text("ext")).Hr, AutoResult::FromCode(205));
    EXPECT_EQ(Put(Seq, "SOURce", TAutoValue::Text("bus")).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(Seq, "SOURce").Value, TAutoValue::Text("BUS"));
    Device->ModelIndex = model;

    // The RF switch; the power level then reads off.
    const TAutoRef rf = NodeAt({"OUTPut"});
    ASSERT_EQ(Put(rf, "STATe", TAutoValue::Bool(false)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(rf, "STATe").Value, TAutoValue::Bool(false));
    EXPECT_EQ(S.GetPowerLevelText(), "ROFF");
    ASSERT_EQ(Put(rf, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_NE(S.GetPowerLevelText(), "ROFF");
}

TEST_F(TTriggerTest, SoftwareTriggersNeedTheTriggerWaitAndNoExternalSource)
{
    // Hold: nothing waits for a trigger.
    for (const char *member : {"IMMediate", "SINGle"}) {
        const TAutoCallResult r = Call(Seq, member);
        EXPECT_EQ(r.Hr, AutoResult::FromCode(211)) << member;
        EXPECT_EQ(Description(r), "Trigger system is not in the trigger wait state") << member;
        EXPECT_FALSE(r.Pending);
    }
    WaitForTrigger("EXT");
    for (const char *member : {"IMMediate", "SINGle"}) {
        const TAutoCallResult r = Call(Seq, member);
        EXPECT_EQ(r.Hr, AutoResult::FromCode(211)) << member;
        EXPECT_EQ(Description(r), "Invalid trigger source") << member;
    }
    EXPECT_EQ(AutoCalls::PendingCount(), 0);

    // BUS: one sweep, and the call returns before it ends.
    WaitForTrigger("BUS");
    const int sweeps = Host.Sweeps;
    ASSERT_EQ(Call(Seq, "IMMediate").Hr, AutoResult::Ok);
    EXPECT_EQ(Host.Sweeps, sweeps);
    ASSERT_TRUE(PumpUntil([this] { return S.State == ScanMeas; }));
    EXPECT_EQ(Get(Seq, "STATe").Value, TAutoValue::Text("MEAS"));
    ASSERT_TRUE(PumpUntil([this] { return S.State == ScanWait; }));
    EXPECT_EQ(Host.Sweeps, sweeps + 1);
}

TEST_F(TTriggerTest, SingleEndsWithItsSweepAndWaitsEndInTheirOwnOrder)
{
    WaitForTrigger("BUS");
    std::vector<std::string> order;
    const int sweeps = Host.Sweeps;
    // The trigger starts the sweep at once; the state is MEAS before the
    // call returns.
    TWatched single(Invoke(*Seq.Get(), "SINGle", TAutoKind::Method, {}, 1), order, "SINGle", S);
    ASSERT_EQ(single.Call.Hr, AutoResult::Ok);
    ASSERT_TRUE(single.Call.Pending);
    // A second client's wait for the measurement neither ends nor replaces
    // the first: it ends first, the single trigger at the sweep's end.
    TWatched meas(Invoke(*Seq.Get(), "WAIT", TAutoKind::Method, {TAutoValue::Text("MEASURE")}, 2),
                  order, "MEAS", S);
    ASSERT_EQ(meas.Call.Hr, AutoResult::Ok);
    EXPECT_FALSE(single.Done());
    ASSERT_TRUE(PumpUntil([&] { return single.Done(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"MEAS", "SINGle"}));
    EXPECT_EQ(single.Hr, AutoResult::Ok);
    EXPECT_EQ(meas.StateAtEnd, "MEAS");
    EXPECT_EQ(meas.Hr, AutoResult::Ok);
    // Continuous mode: the call ends as the pass ends, in HOLD, and the
    // engine moves on to the next trigger wait.
    EXPECT_EQ(single.StateAtEnd, "HOLD");
    EXPECT_EQ(Host.Sweeps, sweeps + 1);
    EXPECT_EQ(AutoCalls::PendingCount(), 0);
}

TEST_F(TTriggerTest, WaitMatchesItsStateByItsKeyword)
{
    struct TCase {
        const char *Value;
        HRESULT Hr;
        bool Pending;
    };
    const TCase cases[] = {
        {"hold", AutoResult::Ok, true},
        {"Hold", AutoResult::Ok, true},
        {"Holding", AutoResult::FromCode(104), false},
        {"NOTREADY", AutoResult::FromCode(104), false},
        {"HOL", AutoResult::FromCode(104), false},
        {"", AutoResult::FromCode(104), false},
        {"wait", AutoResult::Ok, false}, // the state that holds: at once
        {"MEASURE", AutoResult::Ok, true},
    };
    WaitForTrigger("BUS");
    std::vector<std::string> order;
    std::vector<std::unique_ptr<TWatched>> waits;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        auto w = std::make_unique<TWatched>(Call(Seq, "WAIT", {TAutoValue::Text(c.Value)}), order,
                                            c.Value, S);
        EXPECT_EQ(w->Call.Hr, c.Hr);
        EXPECT_EQ(static_cast<bool>(w->Call.Pending), c.Pending);
        waits.push_back(std::move(w));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"wait"}));
    ASSERT_EQ(Call(Seq, "IMMediate").Hr, AutoResult::Ok);
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"wait", "MEASURE", "hold", "Hold"}));
    for (const auto &w : waits) {
        if (w->Call.Pending) {
            EXPECT_EQ(w->Hr, AutoResult::Ok);
        }
    }
}

// A wait ended otherwise than by its state is no success. Each way has a
// host of its own: a closing program also stops the emulated instrument, so
// a reply still on its way (the connection's own packets, on a slow
// machine) then fails the link, and nothing after it may need the link.
TEST_F(TTriggerTest, AWaitEndsFinalizedWhenTheProgramCloses)
{
    TAutoCallResult r = Call(Seq, "WAIT", {TAutoValue::Text("MEAS")});
    ASSERT_TRUE(r.Pending);
    AutoCalls::Close();
    ASSERT_TRUE(r.Pending->Done());
    EXPECT_EQ(r.Pending->Result().Hr, AutoResult::FromCode(0));
    EXPECT_EQ(r.Pending->Result().Error().Description, "Finalized");
    r = Call(Seq, "WAIT", {TAutoValue::Text("MEAS")});
    ASSERT_TRUE(r.Pending);
    ProgramClosing = true;
    ASSERT_TRUE(PumpUntil([&] { return r.Pending->Done(); }, 5000));
    EXPECT_EQ(r.Pending->Result().Hr, AutoResult::FromCode(0));
}

TEST_F(TTriggerTest, AWaitWhoseCallerLeftTellsNoOne)
{
    // The call is dropped, and the state coming later tells no one.
    const TAutoCallResult r =
        Invoke(*Seq.Get(), "WAIT", TAutoKind::Method, {TAutoValue::Text("MEAS")}, 7);
    ASSERT_TRUE(r.Pending);
    AutoCalls::CallerGone(7);
    EXPECT_TRUE(r.Pending->Dropped());
    S.SetTriggerMode(TriggerContinuous);
    ASSERT_TRUE(PumpUntil([this] { return S.State == ScanMeas; }));
    EXPECT_FALSE(r.Pending->Done());
}

// The bus's triggers without an instrument: every one is refused (211) and
// the trigger mode stays; INITiate's CONTinuous stays a setting.
TEST_F(TTriggerTest, EveryTriggerIsRefusedWithoutAnInstrument)
{
    WaitForTrigger("BUS");
    S.SetTriggerMode(TriggerHold);
    Host.Module->Disconnect();
    ASSERT_FALSE(S.IsConnected());
    const TAutoRef common = NodeAt({"IEEE4882"}), initiate = NodeAt({"INITiate"});
    const struct {
        TAutoRef Node;
        const char *Member;
    } triggers[] = {{common, "TRG"}, {initiate, "IMMediate"}, {Seq, "IMMediate"}, {Seq, "SINGle"}};
    for (const auto &t : triggers) {
        const TAutoCallResult r = Call(t.Node, t.Member);
        EXPECT_EQ(r.Hr, AutoResult::FromCode(211)) << t.Member;
        EXPECT_EQ(S.TriggerMode, TriggerHold) << t.Member;
    }
    EXPECT_EQ(Put(initiate, "CONTinuous", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(S.TriggerMode, TriggerContinuous);
    EXPECT_EQ(AutoCalls::PendingCount(), 0);
}

TEST_F(TTriggerTest, ASingleTriggerWhoseLinkDropsFails)
{
    // The sweep never ended.
    WaitForTrigger("BUS");
    const TAutoCallResult r = Call(Seq, "SINGle");
    ASSERT_TRUE(r.Pending);
    Host.Module->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return r.Pending->Done(); }, 5000));
    EXPECT_EQ(r.Pending->Result().Hr, AutoResult::FromCode(200));
    EXPECT_EQ(r.Pending->Result().Error().Description, "Execution error");
    // Without a link no state comes: a wait for another state fails at once.
    const char *other = S.State == ScanHold ? "MEAS" : "HOLD";
    EXPECT_EQ(Call(Seq, "WAIT", {TAutoValue::Text(other)}).Hr, AutoResult::FromCode(200));
    EXPECT_EQ(AutoCalls::PendingCount(), 0);
}
