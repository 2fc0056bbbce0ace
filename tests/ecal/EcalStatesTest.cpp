// Switch states by name and the confidence check.

#include "Exceptions.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "ProcedureFixture.h"
#include "TraceServices.h"

#include <gtest/gtest.h>

namespace
{

// Stands in for the channel window, giving the trace list the range its traces belong to.
class TWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    TRange *Range = nullptr;
};

class EcalStatesTest : public EcalProcedureTest
{
protected:
    // The traces go first, because their window points at a channel that belongs to the base
    // fixture. In tests that never call MakeTraces the pointer is still null here.
    void TearDown() override
    {
        TFObject::Destroy(Traces);
        EcalProcedureTest::TearDown();
    }
    // Passes only if f throws EAbort with code 220 and this message. An exception of another type
    // is not caught and fails the test by itself.
    template <typename F> void ExpectParameterError(F f)
    {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 220);
            EXPECT_EQ(e.Message(), "Parameter error");
        }
    }
    // A channel window with traces of these parameters.
    void MakeTraces(std::initializer_list<int> parameters)
    {
        // Host.Channel must exist by now, so tests call UserChannel before MakeTraces.
        Window.Range = Host.Channel;
        Traces = TFObject::Create<TMeasureList>(nullptr, &Window);
        for (int p : parameters)
            Traces->AddMeasurement(p, 0);
        Host.Traces = Traces;
    }
    using TSwitches = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
    // Returns a copy of the switch log, taken inside Look, so the caller can compare it after the
    // module has moved on.
    TSwitches Switches(const std::shared_ptr<TModuleState> &m)
    {
        return Look([&] { return m->Switches; });
    }

    TWindow Window;
    TMeasureList *Traces = nullptr;
};

TEST_F(EcalStatesTest, StandardNamesPerStateAndPort)
{
    TModuleImage image(5); // a 4-port model that has most states
    image.Header("QM123456");
    Connect(image);
    struct Case {
        int State;
        const char *Names[4];
    } cases[] = {{0, {"SHOR", "SHOR", "SHOR", "SHOR"}},    {4, {"LOAD", "SHOR", "SHOR", "SHOR"}},
                 {10, {"SHOR", "SHOR", "SHOR", "LOAD"}},   {6, {"CHK", "CHK", "CHK", "CHK"}},
                 {3, {"UNKN", "UNKN", "UNKN", "UNKN"}},    {14, {"UNKN", "UNKN", "UNKN", "UNKN"}},
                 {8, {"OPEN2", "OPEN2", "OPEN2", "OPEN2"}}};
    for (const Case &c : cases) {
        // States 4 and 10 differ by port: the load is on the first or the last port while the
        // others are shorted. The thru states 3 and 14 have no one-port standard and read as UNKN
        // on every port.
        ASSERT_TRUE(Cal->SelectState(c.State)) << c.State;
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(Cal->GetStandardName(p), c.Names[p]) << c.State << " " << p;
    }
    // Ports count from 0, so 4 is the first one past the end of a 4-port module.
    ExpectParameterError([&] { Cal->GetStandardName(4); });
    ExpectParameterError([&] { Cal->GetStandardName(-1); });
    EXPECT_EQ(TECal::StateName(21), "Load1 A Open1 B");
    // A number outside the table of states gives an empty name rather than an error.
    EXPECT_EQ(TECal::StateName(26), "");
}

TEST_F(EcalStatesTest, StatesSelectedByName)
{
    TModuleImage image(1); // second load 7, second open 8
    image.Header("QM123456");
    Connect(image);
    // Case does not matter and text after the name is ignored, so "Open2xyz" selects the second
    // open. "load2" also begins with "load", so the numbered names have to be matched before the
    // plain ones.
    struct Case {
        const char *Name;
        int State;
    } cases[] = {{"load2", 7}, {"SHORT", 0}, {"Open2xyz", 8},
                 {"OPEN", 1},  {"Load", 2},  {"shor", 0}};
    for (const Case &c : cases) {
        Cal->SetStandardByName(1, QString::fromLatin1(c.Name));
        EXPECT_EQ(Cal->CurrentState(), c.State) << c.Name;
    }
    // The last case left state 0. The rejected calls below must not move the switch away from it,
    // whether the name or the port is wrong.
    const int before = Cal->CurrentState();
    ExpectParameterError([&] { Cal->SetStandardByName(0, QStringLiteral("THRU")); });
    ExpectParameterError([&] { Cal->SetStandardByName(4, QStringLiteral("LOAD")); });
    EXPECT_EQ(Cal->CurrentState(), before);
    // A state the model lacks is not switched, and no error is raised.
    Cal->SetSwitchState(0, 2); // thru A-C
    EXPECT_EQ(Cal->CurrentState(), before);
    Cal->SetSwitchState(1, 1); // equal ports: thru A-B
    EXPECT_EQ(Cal->CurrentState(), 3);
    ExpectParameterError([&] { Cal->SetSwitchState(0, 4); });
}

TEST_F(EcalStatesTest, ThruStatesOfPortPairs)
{
    TModuleImage image(5);
    image.Header("QM123456");
    Connect(image);
    // The table is symmetric, so the order of the ports does not matter: (0, 2) and (2, 0) both
    // give 11. Equal ports fall back to state 3, the thru between the first two.
    const int expected[4][4] = {{3, 3, 11, 12}, {3, 3, 13, 14}, {11, 13, 3, 15}, {12, 14, 15, 3}};
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) {
            Cal->SetSwitchState(p, q);
            EXPECT_EQ(Cal->CurrentState(), expected[p][q]) << p << q;
        }
}

TEST_F(EcalStatesTest, ConfidenceCheckLaysTheCheckStateOverS11Traces)
{
    UserChannel(9, 100, 1700);
    auto m = ConnectWithSet(1, 0, 50e6, 2e9, 9, 20);
    // With automatic orientation off, the orientation passed to the check is used as it stands.
    Cal->SetAutoOrientation(false);
    MakeTraces({MeasS11, MeasS21, MeasS11});
    // An old memory on the first trace is replaced.
    ASSERT_TRUE(Traces->GetItem(0)->Memories->MemoryFromFixtParam(TFixtParam{}));
    EXPECT_TRUE(Cal->ConfidenceCheck(0, 0, 0));
    EXPECT_EQ(Cal->CurrentState(), 6);
    // Only the S11 traces get the check data and switch to showing data and memory; the S21 trace
    // between them stays as it was.
    for (int t : {0, 2}) {
        TMeasurement *trace = Traces->GetItem(t);
        ASSERT_EQ(trace->Memories->Count(), 1) << t;
        EXPECT_EQ(trace->TraceDisplay, DisplayDataMemory);
        const TMemoryTrace *memory = trace->Memories->GetActive();
        // The memory has one value per channel point, not per characterization point. Both counts
        // are 9, but the frequencies differ, hence the interpolation below.
        ASSERT_EQ(memory->RawData().size(), 9u);
        // Check block S(A,A) = 10 at the characterization frequencies
        // 50 MHz + k * 243.75 MHz; channel point 0 (100 MHz) lies between
        // the first two (the data set interpolates in polar form).
        const double t0 = (100.0 - 50.0) / 243.75;
        const TComplex a = ValueOf(10, 0), b = ValueOf(10, 1);
        // t0 is 50 / 243.75, about 0.205 of the way from the first characterization point to the
        // second.
        ExpectClose(memory->RawData()[0], InterpolateComplexPolar(a, b, t0));
    }
    // A list that holds a memory takes no second one.
    EXPECT_FALSE(Traces->GetItem(0)->Memories->MemoryFromFixtParam(TFixtParam{}));
    EXPECT_EQ(Traces->GetItem(1)->Memories->Count(), 0);
    EXPECT_EQ(Traces->GetItem(1)->TraceDisplay, DisplayData);
    EXPECT_EQ(Sweep.Log.back(), "Start 0");

    // Again, in state 6 already: nothing is switched, no settling wait.
    const auto switches = Switches(m).size();
    Waits.clear();
    EXPECT_TRUE(Cal->ConfidenceCheck(0, 0, 0));
    EXPECT_EQ(Switches(m).size(), switches);
    EXPECT_TRUE(Waits.empty());
    // Still one memory: the second check replaced the first one's instead of adding to it.
    EXPECT_EQ(Traces->GetItem(0)->Memories->Count(), 1);
}

TEST_F(EcalStatesTest, AFailedCheckLeavesTheMemoriesAlone)
{
    UserChannel(9, 100, 1700);
    ConnectWithSet(0, 0, 50e6, 2e9, 9, 12);
    MakeTraces({MeasS11});
    TMemoryList &memories = *Traces->GetItem(0)->Memories;
    // No module port answers the orientation.
    Host.LevelOfState = {{0, 20.0}, {4, 20.0}, {5, 20.0}};
    EXPECT_FALSE(Cal->ConfidenceCheck(0, 0, 0));
    EXPECT_EQ(Host.Texts.last(), "Auto-Orientation Error");
    EXPECT_EQ(memories.Count(), 0);
    EXPECT_EQ(Sweep.Log.back(), "Start 0");
    // Model 16 has no state 6: the switch fails after the reading.
    Layer.Unplug(Module);
    Cal->StartSearch();
    ConnectWithSet(16, 0, 50e6, 2e9, 9, 12);
    Cal->SetAutoOrientation(false);
    // An empty log makes the "Start 0" below belong to this check: the sweep is started again
    // after a failure too.
    Sweep.Log.clear();
    EXPECT_FALSE(Cal->ConfidenceCheck(0, 0, 0));
    EXPECT_NE(Cal->CurrentState(), 6);
    EXPECT_EQ(memories.Count(), 0);
    EXPECT_EQ(Sweep.Log.back(), "Start 0");
}

} // namespace
