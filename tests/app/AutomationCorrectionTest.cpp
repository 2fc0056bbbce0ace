// The SENSe:CORRection branch of the automation tree on the running program
// in demo: user correction, the correction type of a trace, port
// extensions, the automatic port extension, the system impedance and the
// cable compensation of the distance display.

#include "AutoCalls.h"
#include "AutomationProgram.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "RangeViewFrame.h"

#include <QString>
#include <string>

namespace
{

// Keeps the correction node of channel 1. The tests set a value through the tree and then compare
// it with both the program's own field and the value read back, which shows unit changes and
// clamping separately.
class AutomationCorrection : public TAutomationProgramTest
{
protected:
    void SetUp() override
    {
        TAutomationProgramTest::SetUp();
        Corr = Child(Child(Root, "SENSe", {TAutoValue::I4(1)}), "CORRection");
        ASSERT_TRUE(Corr);
    }
    void TearDown() override
    {
        Corr = TAutoRef();
        TAutomationProgramTest::TearDown();
    }

    TCalibr &Cal(int channel = 0) { return *Form->GetView(channel)->GetCalibration(); }
    TRange &ChannelOf(int channel = 0) { return *Form->GetView(channel)->GetRange(); }

    // The correction type of trace tr as "KEYWORD,receiver,source".
    std::string TypeOf(const TAutoRef &corr, int tr)
    {
        // The shape of the answer is checked as well: a zero-based array of three variants.
        // Anything else gives an empty string, so the caller's comparison fails instead of an item
        // being read that is not there.
        const TAutoCallResult r = Get(corr, "TYPE", {TAutoValue::I4(tr)});
        EXPECT_EQ(r.Hr, AutoResult::Ok);
        if (r.Value.Type() != TAutoType::Array)
            return {};
        const TAutoArray &a = r.Value.AsArray();
        EXPECT_EQ(a.Element, TAutoType::Variant);
        EXPECT_EQ(a.Lower[0], 0);
        if (a.Items.size() != 3)
            return {};
        return (a.Items[0].AsText() + ',' + QString::number(a.Items[1].AsI4()) + ',' +
                QString::number(a.Items[2].AsI4()))
            .toStdString();
    }

    TAutoRef Corr;
};

// Goes through ToR8, so a test compares the number without fixing which numeric type the property
// answers with.
double R8Of(const TAutoCallResult &r)
{
    EXPECT_EQ(r.Hr, AutoResult::Ok);
    double d = 0;
    ToR8(r.Value, d);
    return d;
}

} // namespace

TEST_F(AutomationCorrection, StateAndTypeOfTraces)
{
    // S21 receives at port 2 from source port 1. The type comes from the source port, so
    // CorrType[0] = 2 reads as RESPO,2,1.
    Form->GetView(0)->MeasureList->GetItem(0)->SetMeasModeByKeyword(QStringLiteral("S21"));
    Cal().CorrType[0] = 2; // response open at port 1
    EXPECT_EQ(TypeOf(Corr, 1), "RESPO,2,1");
    EXPECT_EQ(Get(Corr, "TYPE").Hr, AutoResult::Ok); // trace 1 when left out
    const int traces = Form->GetView(0)->MeasureList->Count();
    // Trace numbers run from 1 to the trace count; the values just outside both ends are refused
    // with 202.
    for (int bad : {0, traces + 1})
        EXPECT_EQ(Get(Corr, "TYPE", {TAutoValue::I4(bad)}).Hr, AutoResult::FromCode(202)) << bad;

    // Switched off: no trace is corrected, whatever its channel's
    // calibration.
    Cal().CorrType[1] = 4;
    ASSERT_EQ(Put(Corr, "STATe", TAutoValue::Bool(false)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Calibrator->UserCorrectionDisabled);
    EXPECT_EQ(Get(Corr, "STATe").Value, TAutoValue::Bool(false));
    // Only the keyword and its comma are compared, since the ports that follow depend on what the
    // trace measures.
    for (int tr = 1; tr <= traces; ++tr)
        EXPECT_EQ(TypeOf(Corr, tr).substr(0, 5), "NONE,") << tr;
    ASSERT_EQ(Put(Corr, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // Switching off leaves CorrType as it was, so switching on again brings back the former type
    // without a new calibration.
    EXPECT_EQ(TypeOf(Corr, 1), "RESPO,2,1");
}

TEST_F(AutomationCorrection, PortExtensionsOfTheChannel)
{
    const TAutoRef ext = Child(Corr, "EXTension");
    ASSERT_EQ(Put(ext, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(ChannelOf().PortExtensionsEnabled);

    const TAutoRef port2 = Child(ext, "PORT", {TAutoValue::I4(2)});
    ASSERT_EQ(Put(port2, "TIME", TAutoValue::R8(1e-9)).Hr, AutoResult::Ok);
    // Port 2 of the tree is index 1 in the channel. The delay is stored unscaled, unlike the
    // frequency further down.
    EXPECT_DOUBLE_EQ(ChannelOf().PortExtension(1), 1e-9);
    EXPECT_DOUBLE_EQ(R8Of(Get(port2, "TIME")), 1e-9);

    // Port 3 is made; only its delay refuses it, the loss model is the
    // selected port's.
    const TAutoRef port3 = Child(ext, "PORT", {TAutoValue::I4(3)});
    ASSERT_TRUE(port3);
    EXPECT_EQ(Get(port3, "TIME").Hr, AutoResult::FromCode(200));
    EXPECT_EQ(Put(port3, "TIME", TAutoValue::R8(1e-9)).Hr, AutoResult::FromCode(200));
    // The first element is the loss-term number and the second the value to store.
    const std::vector<TAutoValue> first{TAutoValue::I4(1), TAutoValue::R8(0.5)};
    ASSERT_EQ(Invoke(*port3.Get(), QStringLiteral("LOSS"), TAutoKind::Put, first).Hr,
              AutoResult::Ok);
    EXPECT_DOUBLE_EQ(ChannelOf().SelectedExtLoss1(), 0.5);
    EXPECT_DOUBLE_EQ(R8Of(Get(port3, "LOSS", {TAutoValue::I4(1)})), 0.5);

    const std::vector<TAutoValue> freq{TAutoValue::I4(1), TAutoValue::R8(2e9)};
    ASSERT_EQ(Invoke(*port2.Get(), QStringLiteral("FREQuency"), TAutoKind::Put, freq).Hr,
              AutoResult::Ok);
    // The channel keeps the frequency a million times smaller than the tree: 2e9 is stored as 2000
    // and reads back as 2e9.
    EXPECT_DOUBLE_EQ(ChannelOf().SelectedExtFreq1(), 2000);
    EXPECT_DOUBLE_EQ(R8Of(Get(port2, "FREQuency", {TAutoValue::I4(1)})), 2e9);

    // The index of INCLude is a loss term, not a port, so 2 enables the second loss.
    const TAutoRef include2 = Child(port2, "INCLude", {TAutoValue::I4(2)});
    ASSERT_EQ(Put(include2, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(ChannelOf().SelectedExtLoss2Enabled());

    // Loss-term numbers other than 1 and 2, refused before anything changes.
    for (const char *member : {"LOSS", "FREQuency"})
        for (int term : {0, 3}) {
            SCOPED_TRACE(std::string(member) + " " + std::to_string(term));
            EXPECT_EQ(Get(port2, member, {TAutoValue::I4(term)}).Hr, AutoResult::FromCode(222));
            // The offered 7 differs from both stored values, so the checks after the loop would
            // show it if a refused put had written anything.
            EXPECT_EQ(Invoke(*port2.Get(), QString::fromLatin1(member), TAutoKind::Put,
                             {TAutoValue::I4(term), TAutoValue::R8(7)})
                          .Hr,
                      AutoResult::FromCode(222));
        }
    EXPECT_DOUBLE_EQ(ChannelOf().SelectedExtLoss1(), 0.5);
    EXPECT_DOUBLE_EQ(ChannelOf().SelectedExtFreq1(), 2000);
    const TAutoRef include3 = Child(port2, "INCLude", {TAutoValue::I4(3)});
    EXPECT_EQ(Get(include3, "STATe").Hr, AutoResult::FromCode(222));
    EXPECT_EQ(Put(include3, "STATe", TAutoValue::Bool(false)).Hr, AutoResult::FromCode(222));
}

TEST_F(AutomationCorrection, AutomaticPortExtensionSettings)
{
    const TAutoRef aut = Child(Child(Corr, "EXTension"), "AUTO");
    // The rows build on each other: a refused text must leave the setting of the row before. Case
    // does not matter and cspn reads back as CSPN, but the name must be complete, so USP and USPNX
    // are both refused with 104.
    const struct {
        const char *Text;
        HRESULT Hr;
        const char *After;
    } configs[] = {
        {"USPN", AutoResult::Ok, "USPN"},           {"cspn", AutoResult::Ok, "CSPN"},
        {"USP", AutoResult::FromCode(104), "CSPN"}, {"USPNX", AutoResult::FromCode(104), "CSPN"},
        {"AMKR", AutoResult::Ok, "AMKR"},           {"", AutoResult::FromCode(104), "AMKR"}};
    for (const auto &c : configs) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Put(aut, "CONFig", TAutoValue::Text(QString::fromLatin1(c.Text))).Hr, c.Hr);
        EXPECT_EQ(Get(aut, "CONFig").Value, TAutoValue::Text(QString::fromLatin1(c.After)));
    }
    ASSERT_EQ(Put(aut, "STARt", TAutoValue::R8(1.5e9)).Hr, AutoResult::Ok);
    // The start frequency is scaled like that of the port extension: 1.5e9 is kept as 1500.
    EXPECT_DOUBLE_EQ(Calibrator->AutoExtUserStart, 1500);
    EXPECT_DOUBLE_EQ(R8Of(Get(aut, "STARt")), 1.5e9);
    ASSERT_EQ(Put(aut, "LOSS", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    ASSERT_EQ(Put(aut, "DCOFfset", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Calibrator->AutoExtIncludeLoss);
    EXPECT_TRUE(Calibrator->AutoExtAdjMismatch);
}

// The measurement runs from the event loop; the call comes back once it
// did, and a second measuring request meanwhile measures nothing.
TEST_F(AutomationCorrection, AutomaticPortExtensionMeasures)
{
    const TAutoRef measure = Child(Child(Child(Corr, "EXTension"), "AUTO"), "MEASure");
    TAutoCallResult r = Call(measure, "OPEN");
    ASSERT_TRUE(r.Pending);
    // The measurement needs the event loop, so the test pumps it while waiting, for 30000 at most.
    // Blocking here would keep the sweep from ever finishing.
    ASSERT_TRUE(PumpUntil([&] { return r.Pending->Done(); }, 30000));
    EXPECT_EQ(r.Pending->Result().Hr, AutoResult::Ok);
    EXPECT_TRUE(Calibrator->HasAutoExtensionOpen());

    TAutoCallResult a = Call(measure, "SHORt");
    // Both calls are made before the loop is pumped, so the second is certain to find the first
    // unfinished. Waiting for a in between would let b measure normally.
    TAutoCallResult b = Call(measure, "SHORt");
    ASSERT_TRUE(a.Pending && b.Pending);
    ASSERT_TRUE(PumpUntil([&] { return a.Pending->Done() && b.Pending->Done(); }, 30000));
    // The second comes while the first sweeps: it measures nothing.
    EXPECT_EQ(b.Pending->Result().Hr, AutoResult::FromCode(200));
}

TEST_F(AutomationCorrection, ImpedanceReceiverAndCable)
{
    const TAutoRef z = Child(Child(Corr, "IMPedance"), "INPut");
    const struct {
        double Put, Stored;
    } impedances[] = {{75, 75}, {0, 0.001}, {20000, 10000}, {50, 50}};
    for (const auto &c : impedances) {
        SCOPED_TRACE(c.Put);
        ASSERT_EQ(Put(z, "MAGNitude", TAutoValue::R8(c.Put)).Hr, AutoResult::Ok);
        EXPECT_DOUBLE_EQ(CalKitsModule->SystemZ0, c.Stored);
        EXPECT_DOUBLE_EQ(R8Of(Get(z, "MAGNitude")), c.Stored);
    }

    const TAutoRef receiver = Child(Corr, "RECeiver", {TAutoValue::I4(5)});
    ASSERT_TRUE(receiver);
    // The node is made even for receiver 5 and takes both puts, but the state goes on reading
    // false.
    EXPECT_EQ(Put(receiver, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(receiver, "STATe").Value, TAutoValue::Bool(false));
    EXPECT_EQ(Put(Child(receiver, "COLLect"), "ACQuire", TAutoValue::I4(3)).Hr, AutoResult::Ok);

    const TAutoRef dist = Child(Child(Corr, "TRANsform"), "DISTance");
    const struct {
        const char *Member;
        double Put, Read;
    } cables[] = {{"RVELocity", 2, 1.0},    {"RVELocity", 0.66, 0.66}, {"LOSS", 2000, 1000},
                  {"LOSS", 3.5, 3.5},       {"FREQuency", 2e9, 2e9},   {"FREQuency", 0, 1000},
                  {"FREQuency", 2e12, 1e10}};
    for (const auto &c : cables) {
        SCOPED_TRACE(std::string(c.Member) + " " + std::to_string(c.Put));
        ASSERT_EQ(Put(dist, c.Member, TAutoValue::R8(c.Put)).Hr, AutoResult::Ok);
        EXPECT_DOUBLE_EQ(R8Of(Get(dist, c.Member)), c.Read);
    }
    ASSERT_EQ(Put(dist, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(dist, "STATe").Value, TAutoValue::Bool(true));
}
