// The automation module members on a connected module: a one-port
// calibration of the channel through SOLT1 gives the error box that made
// the measurements, and a successful orientation switches automatic
// orientation off. The members finish from the event loop.

#include "AutoCalls.h"
#include "AutoDispatch.h"
#include "AutoHost.h"
#include "EventPump.h"
#include "ProcedureFixture.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

#include <gtest/gtest.h>

namespace
{

// The channel windows as the automation members reach them: the one
// channel of the rig.
class TRigScpiHost : public TScpiHost
{
public:
    explicit TRigScpiHost(TProcedureHost &rig) : FRig(rig) {}
    int ChannelCount() const override { return 1; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int channel) const override { return channel == 0 ? FRig.Channel : nullptr; }
    int TraceCount(int) const override { return 1; }

private:
    TProcedureHost &FRig;
};

class EcalAutomationTest : public EcalProcedureTest
{
protected:
    void SetUp() override
    {
        EcalProcedureTest::SetUp();
        AutomationHost = &ScpiHost;
        ECal = Cal.get();
        const TAutoInterface &f = *FindInterface("ISCPI_SENSe_CORRection_COLLect_ECAL");
        Node = TAutoRef(f.Create());
        const int channel[] = {0};
        Node->SetIndices(channel, 1);
    }
    void TearDown() override
    {
        Node = TAutoRef();
        ECal = nullptr;
        AutomationHost = nullptr;
        EcalProcedureTest::TearDown();
    }
    // Runs a member that finishes from the event loop; its result.
    HRESULT Finished(const TAutoCallResult &r)
    {
        if (!r.Pending)
            return r.Hr;
        EXPECT_TRUE(PumpUntil([&] { return r.Pending->Done(); }, 30000));
        return r.Pending->Result().Hr;
    }

    TRigScpiHost ScpiHost{Host};
    TAutoRef Node;
};

} // namespace

TEST_F(EcalAutomationTest, Solt1CalibratesThePortWithTheModule)
{
    TRange *channel = UserChannel(9, 100, 1700);
    ConnectWithSet(0, 0, 50e6, 2e9, 9, 20);
    Cal->SetAutoOrientation(false);

    EXPECT_EQ(Invoke(*Node.Get(), QStringLiteral("SOLT1"), TAutoKind::Put, {TAutoValue::I4(3)}).Hr,
              AutoResult::FromCode(220));
    EXPECT_TRUE(Host.Measured.empty());
    ASSERT_EQ(
        Finished(Invoke(*Node.Get(), QStringLiteral("SOLT1"), TAutoKind::Put, {TAutoValue::I4(1)})),
        AutoResult::Ok);
    EXPECT_EQ(Host.Measured, (std::vector<int>{1, 2, 3}));
    ASSERT_NE(ChannelCal.GetCalRange(), nullptr);
    EXPECT_EQ(ChannelCal.CorrType[0], 4);
    const TCalRange &terms = *ChannelCal.GetCalRange();
    ASSERT_EQ(terms.Count(), 9);
    for (int i = 0; i < 9; ++i) {
        const double f = channel->Point(i)->Frequency;
        ExpectNear(terms.Point(i)->ED[0], TProcedureHost::Directivity(f), 1e-9, "e00");
        ExpectNear(terms.Point(i)->ES[0], TProcedureHost::SourceMatch(f), 1e-9, "e11");
        ExpectNear(terms.Point(i)->ER[0], TProcedureHost::Tracking(f), 1e-9, "e10e01");
    }

    // The module gone: nothing measured, the calibration stays.
    Layer.Unplug(Module);
    Host.Measured.clear();
    EXPECT_EQ(
        Finished(Invoke(*Node.Get(), QStringLiteral("SOLT1"), TAutoKind::Put, {TAutoValue::I4(1)})),
        AutoResult::FromCode(200));
    EXPECT_TRUE(Host.Measured.empty());
    EXPECT_EQ(ChannelCal.CorrType[0], 4);
}

TEST_F(EcalAutomationTest, FoundOrientationSwitchesAutomaticOrientationOff)
{
    UserChannel(11, 100, 1100);
    TModuleImage image(0);
    image.Header("QM123456");
    auto m = Connect(image);
    const TAutoCallResult made =
        Invoke(*Node.Get(), QStringLiteral("ORIentation"), TAutoKind::Get, {});
    ASSERT_EQ(made.Value.Type(), TAutoType::Node);
    const TAutoRef orientation = made.Value.AsNode();
    const auto execute = [&] {
        return Finished(
            Invoke(*orientation.Get(), QStringLiteral("EXECute"), TAutoKind::Method, {}));
    };
    // Both module ports change alike: no orientation, the switch stays.
    Cal->SetAutoOrientation(true);
    Host.LevelOfState = {{0, 20.0}, {4, 8.0}, {5, 8.0}};
    EXPECT_EQ(execute(), AutoResult::FromCode(200));
    EXPECT_TRUE(Cal->AutoOrientation());
    // Module port 2 on analyzer port 1.
    Host.LevelOfState = {{0, 20.0}, {4, 19.8}, {5, 8.0}};
    EXPECT_EQ(execute(), AutoResult::Ok);
    EXPECT_EQ(Cal->GetPortPath(0), 1);
    EXPECT_FALSE(Cal->AutoOrientation());
    EXPECT_FALSE(
        Invoke(*orientation.Get(), QStringLiteral("STATe"), TAutoKind::Get, {}).Value.AsBool());
}
