// The calibration collection and kit branches of the automation tree on the
// running program in demo: a one-port calibration from written standards
// checked against the closed-form error model, the refusals that leave the
// calibration in force, measured standards, and the kit store's editing.

#include "AutoCalls.h"
#include "AutomationCorrectionValues.h"
#include "AutomationProgram.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "FastIni.h"
#include "RangeViewFrame.h"

#include <QString>
#include <complex>
#include <limits>
#include <string>

namespace
{

using TCx = std::complex<double>;

TAutoValue CalReals(std::vector<double> values)
{
    return TAutoValue::Reals(std::move(values));
}

// Entries in more follow the pair, which lets a test build an array that is too long.
TAutoValue CalPair(TAutoValue a, TAutoValue b, std::vector<TAutoValue> more = {})
{
    return VariantPair(std::move(a), std::move(b), std::move(more));
}

std::vector<double> CalArray(const TAutoCallResult &r)
{
    return RealsOf(r);
}

// Chosen error terms of point i.
struct TTerms {
    TCx Ed, Er, Es;
};
// The terms drift with the point index, so values assigned to the wrong point would not fit. Point
// 0 has Ed = 0.05-0.02j, Er = 0.9+0.1j and Es = 0.1+0.05j; at point 100, where t is 1, they are
// 0.15-0.02j, 0.85+0.12j and 0.1+0.02j.
TTerms TermsAt(int i)
{
    const double t = 0.01 * i;
    return {{0.05 + t * 0.1, -0.02}, {0.9 - t * 0.05, 0.1 + t * 0.02}, {0.1, 0.05 - t * 0.03}};
}
// What the analyzer would read for a true reflection g. With g = 0 the result is Ed alone; with g
// = 1 at point 0 it is about 1.041+0.146j.
TCx Measured(const TTerms &e, TCx g)
{
    return e.Ed + e.Er * g / (1.0 - e.Es * g);
}

class AutomationCalibration : public TAutomationProgramTest
{
protected:
    void SetUp() override
    {
        TAutomationProgramTest::SetUp();
        // Walks down the tree once and keeps the nodes for the helpers. A fatal check that fails
        // in SetUp keeps the test body from running on missing nodes.
        Corr = Child(Child(Root, "SENSe", {TAutoValue::I4(1)}), "CORRection");
        Coll = Child(Corr, "COLLect");
        ASSERT_TRUE(Coll);
        Kit = Child(Coll, "CKIT");
        ASSERT_TRUE(Kit);
    }
    void TearDown() override
    {
        // Lets go of the nodes before the base teardown, so that this fixture holds none of them
        // while the program goes down.
        Corr = Coll = Kit = TAutoRef();
        TAutomationProgramTest::TearDown();
    }

    // Looked up anew at each call and dereferenced unchecked: view 0 and its calibration have to
    // exist.
    TCalibr &Cal() { return *Form->GetView(0)->GetCalibration(); }
    int Points() { return Form->GetView(0)->GetRange()->PointCount(); }

    // The port is an argument of the property, so the call goes through Invoke with the port first
    // and the values last. The result code is returned instead of checked, because some tests
    // expect a refusal.
    HRESULT PutStandard(const char *name, std::vector<double> values, int port = 1)
    {
        return Invoke(*Child(Coll, "DATA").Get(), QString::fromLatin1(name), TAutoKind::Put,
                      {TAutoValue::I4(port), CalReals(std::move(values))})
            .Hr;
    }
    // Reads port 1; a standard that holds no data gives an empty vector.
    std::vector<double> Standard(const char *name)
    {
        return CalArray(Get(Child(Coll, "DATA"), name, {TAutoValue::I4(1)}));
    }
    // The written standard of reflection g under the chosen terms.
    std::vector<double> StandardOf(TCx g)
    {
        std::vector<double> out;
        // Each point adds its real part and then its imaginary part, so the vector has twice
        // Points() entries, the layout the DATA node takes.
        for (int i = 0; i < Points(); ++i) {
            const TCx m = Measured(TermsAt(i), g);
            out.push_back(m.real());
            out.push_back(m.imag());
        }
        return out;
    }
    // Every coefficient of the short, open and load zero: ideal standards.
    void IdealKit()
    {
        for (int std = 1; std <= 3; ++std) {
            const TAutoRef stan = Child(Kit, "STAN", {TAutoValue::I4(std)});
            // With these at zero the open and the short reflect exactly 1 and -1, the values
            // CalibrateOnePort writes its standards for.
            for (const char *m : {"C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3", "Delay", "LOSS"})
                ASSERT_EQ(Put(stan, m, TAutoValue::R8(0)).Hr, AutoResult::Ok) << m;
            ASSERT_EQ(Put(stan, "Z0", TAutoValue::R8(50)).Hr, AutoResult::Ok);
        }
        // The system impedance has to equal the Z0 given to the standards: the load then reflects
        // (50 - 50)/(50 + 50) = 0.
        ASSERT_EQ(Put(Child(Child(Corr, "IMPedance"), "INPut"), "MAGNitude", TAutoValue::R8(50)).Hr,
                  AutoResult::Ok);
    }
    std::string TypeOfTrace1() { return CorrectionTypeOfTrace1(Corr); }
    QString MethodType() { return Get(Child(Coll, "METHod"), "TYPE").Value.AsText(); }

    // SOLT1 from standards written under the chosen terms.
    void CalibrateOnePort()
    {
        // The fatal checks in this helper and in IdealKit return from the helper alone; the
        // calling test goes on and fails at its own expectations.
        IdealKit();
        ASSERT_EQ(Put(Child(Coll, "METHod"), "SOLT1", TAutoValue::I4(1)).Hr, AutoResult::Ok);
        EXPECT_EQ(MethodType(), "SOLT1");
        ASSERT_EQ(PutStandard("OPEN", StandardOf(1.0)), AutoResult::Ok);
        ASSERT_EQ(PutStandard("SHORt", StandardOf(-1.0)), AutoResult::Ok);
        ASSERT_EQ(PutStandard("LOAD", StandardOf(0.0)), AutoResult::Ok);
        // SAVE turns the three standards into the correction and leaves the method at NONE, so a
        // test that wants to save again has to choose a method again.
        ASSERT_EQ(Call(Coll, "SAVE").Hr, AutoResult::Ok);
    }

    TAutoRef Corr, Coll, Kit;
};

} // namespace

TEST_F(AutomationCalibration, OnePortCalibrationFollowsTheErrorModel)
{
    CalibrateOnePort();
    EXPECT_EQ(TypeOfTrace1(), "SOLT1,1,1");
    EXPECT_EQ(MethodType(), "NONE");

    // Waits for two sweeps, since the first to finish may have begun before SAVE and without the
    // new correction.
    ASSERT_TRUE(WaitForSweeps(2));
    const TAutoRef data = Child(Child(Root, "SENSe", {TAutoValue::I4(1)}), "DATA");
    const std::vector<double> raw = CalArray(Get(data, "RAWData", {TAutoValue::Text("S11")}));
    const std::vector<double> cor = CalArray(Get(data, "CORData", {TAutoValue::Text("S11")}));
    ASSERT_EQ(raw.size(), 2u * static_cast<std::size_t>(Points()));
    ASSERT_EQ(cor.size(), raw.size());
    // Solves the error model for the true reflection at each point of raw and compares it with
    // cor, using the same TermsAt the standards were made from.
    ExpectInverseOnePort(raw, cor, Points(), TermsAt);
}

// A SAVE that cannot compute fails and keeps the calibration in force, the
// standards and the method.
TEST_F(AutomationCalibration, SaveThatComputesNothingKeepsEverything)
{
    CalibrateOnePort();
    // Sets one of three methods and returns the keyword that METHod TYPE must then read. The
    // second goes straight to the calibration object; the third, a port pair, reads back as SOLT1
    // just like the first.
    const auto rechoose = [this](int which) {
        switch (which) {
        case 0:
            Put(Child(Coll, "METHod"), "SOLT1", TAutoValue::I4(1));
            return "SOLT1";
        case 1:
            Cal().SetCoefficientMethod(0, 1);
            return "RESPT";
        default:
            Put(Child(Coll, "METHod"), "ERESponse", CalPair(TAutoValue::I4(2), TAutoValue::I4(1)));
            return "SOLT1";
        }
    };
    for (int which = 0; which < 3; ++which) {
        // Clearing first leaves just the open and the short written below, from which none of the
        // three methods can compute a correction.
        ASSERT_EQ(Call(Coll, "CLEar").Hr, AutoResult::Ok);
        ASSERT_EQ(PutStandard("OPEN", StandardOf(1.0)), AutoResult::Ok);
        ASSERT_EQ(PutStandard("SHORt", StandardOf(-1.0)), AutoResult::Ok);
        const char *method = rechoose(which);
        SCOPED_TRACE(method);
        // The refused SAVE must leave four things alone: the correction in force, the chosen
        // method, the written standards and the correction type number.
        EXPECT_EQ(Call(Coll, "SAVE").Hr, AutoResult::FromCode(200));
        EXPECT_EQ(TypeOfTrace1(), "SOLT1,1,1");
        EXPECT_EQ(MethodType(), method);
        EXPECT_EQ(Standard("OPEN").size(), 2u * static_cast<std::size_t>(Points()));
        EXPECT_EQ(Cal().CorrType[0], 4);
    }
    // CLEar empties the standards and keeps the correction.
    ASSERT_EQ(Call(Coll, "CLEar").Hr, AutoResult::Ok);
    EXPECT_TRUE(Standard("OPEN").empty());
    EXPECT_EQ(TypeOfTrace1(), "SOLT1,1,1");
}

TEST_F(AutomationCalibration, MethodsAndStandardDataAreChecked)
{
    const TAutoRef method = Child(Coll, "METHod");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two codes tell the refusals apart. 222 answers a proper pair whose port combination is not
    // available, such as 1,2 or 2,3. 220 answers what is no usable pair at all: equal ports, NaN,
    // 1e300, which fits no port number, a third element, or a lone number.
    const struct {
        TAutoValue Pair;
        HRESULT Hr;
    } pairs[] = {
        {CalPair(TAutoValue::I4(1), TAutoValue::I4(2)), AutoResult::FromCode(222)},
        {CalPair(TAutoValue::I4(2), TAutoValue::I4(2)), AutoResult::FromCode(220)},
        {CalPair(TAutoValue::I4(2), TAutoValue::I4(3)), AutoResult::FromCode(222)},
        {CalPair(TAutoValue::R8(nan), TAutoValue::I4(1)), AutoResult::FromCode(220)},
        {CalPair(TAutoValue::I4(2), TAutoValue::R8(1e300)), AutoResult::FromCode(220)},
        {CalPair(TAutoValue::I4(2), TAutoValue::I4(1), {TAutoValue::I4(1)}),
         AutoResult::FromCode(220)},
        {TAutoValue::I4(2), AutoResult::FromCode(220)},
    };
    for (std::size_t k = 0; k < std::size(pairs); ++k) {
        EXPECT_EQ(Put(method, "ERESponse", pairs[k].Pair).Hr, pairs[k].Hr) << k;
        // Both entries still at 0 show that a refused pair changes nothing, and that the next case
        // starts from the same state.
        EXPECT_EQ(Cal().Method[0], 0) << k;
        EXPECT_EQ(Cal().Method[1], 0) << k;
    }
    // The one accepted pair is 2,1. It sets the first method entry and leaves the second at 0.
    ASSERT_EQ(Put(method, "ERESponse", CalPair(TAutoValue::I4(2), TAutoValue::I4(1))).Hr,
              AutoResult::Ok);
    EXPECT_EQ(Cal().Method[0], 4);
    EXPECT_EQ(Cal().Method[1], 0);
    EXPECT_EQ(MethodType(), "SOLT1");
    // Port 2 is turned down for the one-port methods, the full one as well as the two response
    // ones.
    for (const char *m : {"SOLT1"})
        EXPECT_EQ(Put(method, m, TAutoValue::I4(2)).Hr, AutoResult::FromCode(222));
    for (const char *m : {"OPEN", "SHORt"})
        EXPECT_EQ(Put(Child(method, "RESPonse"), m, TAutoValue::I4(2)).Hr,
                  AutoResult::FromCode(222));

    const std::size_t n = static_cast<std::size_t>(Points());
    EXPECT_TRUE(Standard("LOAD").empty());
    // A standard needs two doubles per point. With 201 points, 402 are stored as they are, 403 are
    // accepted and lose the last one, and 400, one point short, are refused with nothing stored.
    const struct {
        std::size_t Doubles;
        HRESULT Hr;
        std::size_t Stored;
    } sizes[] = {{2 * n, AutoResult::Ok, 2 * n},
                 {2 * n + 1, AutoResult::Ok, 2 * n},
                 {2 * n - 2, AutoResult::FromCode(222), 0}};
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.Doubles);
        // Without this the refused size would find the data of the case before it, and the
        // expected 0 could not be told from a leftover.
        ASSERT_EQ(Call(Coll, "CLEar").Hr, AutoResult::Ok);
        std::vector<double> values(c.Doubles);
        // A ramp makes the values differ, so a shifted or swapped entry would be noticed.
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = 0.001 * static_cast<double>(k);
        EXPECT_EQ(PutStandard("OPEN", values), c.Hr);
        const std::vector<double> stored = Standard("OPEN");
        // Fatal, because the loop below indexes values by the stored size.
        ASSERT_EQ(stored.size(), c.Stored);
        for (std::size_t k = 0; k < stored.size(); ++k)
            EXPECT_EQ(stored[k], values[k]);
    }
    EXPECT_EQ(PutStandard("LOAD", std::vector<double>(2 * n), 2), AutoResult::FromCode(222));
    EXPECT_EQ(Get(Child(Coll, "DATA"), "LOAD", {TAutoValue::I4(2)}).Hr, AutoResult::FromCode(222));
    const TAutoRef thru = Child(Child(Coll, "DATA"), "THRU");
    // The order of the two ports matters: 1,2 is refused, while 2,1 is accepted below for writing
    // and for reading back.
    EXPECT_EQ(Get(thru, "TRANsmission", {TAutoValue::I4(1), TAutoValue::I4(2)}).Hr,
              AutoResult::FromCode(222));
    ASSERT_EQ(Invoke(*thru.Get(), QStringLiteral("TRANsmission"), TAutoKind::Put,
                     {TAutoValue::I4(2), TAutoValue::I4(1), CalReals(std::vector<double>(2 * n))})
                  .Hr,
              AutoResult::Ok);
    EXPECT_EQ(CalArray(Get(thru, "TRANsmission", {TAutoValue::I4(2), TAutoValue::I4(1)})).size(),
              2 * n);
}

// The measurement runs from the event loop; a second one coming meanwhile
// measures nothing.
TEST_F(AutomationCalibration, AcquireMeasuresAStandard)
{
    const TAutoRef acquire = Child(Coll, "ACQuire");
    // A wrong port is answered at once in the call's own result; a measurement that starts hands
    // back a Pending instead.
    EXPECT_EQ(Put(acquire, "OPEN", TAutoValue::I4(2)).Hr, AutoResult::FromCode(222));
    TAutoCallResult r = Put(acquire, "OPEN", TAutoValue::I4(1));
    ASSERT_TRUE(r.Pending);
    // The result comes only while events are handled, so the test pumps them, for 30 s at most.
    ASSERT_TRUE(PumpUntil([&] { return r.Pending->Done(); }, 30000));
    EXPECT_EQ(r.Pending->Result().Hr, AutoResult::Ok);
    EXPECT_EQ(Standard("OPEN").size(), 2u * static_cast<std::size_t>(Points()));

    // Both calls are made with no events handled in between, so the second arrives while the first
    // is still under way. It ends with code 200, and its standard stays empty.
    TAutoCallResult a = Put(acquire, "LOAD", TAutoValue::I4(1));
    TAutoCallResult b = Put(acquire, "SHORt", TAutoValue::I4(1));
    ASSERT_TRUE(a.Pending && b.Pending);
    ASSERT_TRUE(PumpUntil([&] { return a.Pending->Done() && b.Pending->Done(); }, 30000));
    EXPECT_EQ(b.Pending->Result().Hr, AutoResult::FromCode(200));
    EXPECT_TRUE(Standard("SHORt").empty());
}

TEST_F(AutomationCalibration, KitStandardsAndSelection)
{
    // Standards are numbered 1 to 4; 0 and 5 are the nearest numbers outside.
    EXPECT_EQ(Get(Kit, "STAN", {TAutoValue::I4(0)}).Hr, AutoResult::FromCode(114));
    EXPECT_EQ(Get(Kit, "STAN", {TAutoValue::I4(5)}).Hr, AutoResult::FromCode(114));
    const TAutoRef open = Child(Kit, "STAN", {TAutoValue::I4(2)});
    // The tree counts standards from 1 and the kit from 0, so STAN 2 is Std(1).
    const TCalStd &std2 = *CalKitsModule->Kits->ActiveKit()->Std(1);

    ASSERT_EQ(Put(open, "C0", TAutoValue::R8(42.5)).Hr, AutoResult::Ok);
    // The tree carries C0 in units of 1e-15: 42.5 is stored as 4.25e-14 and read back as 42.5.
    EXPECT_DOUBLE_EQ(std2.C0, 4.25e-14);
    EXPECT_DOUBLE_EQ(Get(open, "C0").Value.AsR8(), 42.5);
    ASSERT_EQ(Put(open, "L0", TAutoValue::R8(1)).Hr, AutoResult::Ok);
    // Accepted, yet the stored value stays at 1e-12, that of the 1 written before: so small a step
    // does not change it.
    ASSERT_EQ(Put(open, "L0", TAutoValue::R8(1.0005)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(std2.L0, 1e-12);

    // Keywords match in any letter case and read back in their canonical spelling. "SHO" is
    // neither the short nor the long form, so it is refused and the type set before it stays.
    const struct {
        const char *Text;
        HRESULT Hr;
        const char *After;
    } types[] = {{"short", AutoResult::Ok, "SHORt"},
                 {"SHO", AutoResult::FromCode(216), "SHORt"},
                 {"LOAD", AutoResult::Ok, "LOAD"}};
    for (const auto &c : types) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Put(open, "TYPE", TAutoValue::Text(QString::fromLatin1(c.Text))).Hr, c.Hr);
        EXPECT_EQ(Get(open, "TYPE").Value.AsText(), c.After);
    }
    // The long form is understood, but the node reads back the short one. An unknown medium gets
    // code 104, not the 216 of an unknown type.
    ASSERT_EQ(Put(open, "MEDIa", TAutoValue::Text("waveguide")).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(open, "MEDIa").Value.AsText(), "WAVE");
    EXPECT_EQ(Put(open, "MEDIa", TAutoValue::Text("stripline")).Hr, AutoResult::FromCode(104));
    EXPECT_EQ(Get(open, "MEDIa").Value.AsText(), "WAVE");
    // Writing succeeds without effect: the value still reads 0.
    ASSERT_EQ(Put(open, "ARBitrary", TAutoValue::R8(5)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(open, "ARBitrary").Value.AsR8(), 0.0);
    ASSERT_EQ(Put(open, "LABel", TAutoValue::Text("My open")).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(open, "LABel").Value.AsText(), "My open");

    // RESet brings the built-in values back.
    ASSERT_EQ(Call(Kit, "RESet").Hr, AutoResult::Ok);
    // Fetched again instead of using std2, so the check does not depend on RESet keeping the same
    // object.
    const TCalStd &reset = *CalKitsModule->Kits->ActiveKit()->Std(1);
    EXPECT_EQ(reset.C0, reset.Default.C0);
    EXPECT_EQ(reset.StdType, reset.Default.StdType);
    EXPECT_EQ(Get(open, "TYPE").Value.AsText(), reset.TypeKeyword());

    // Only a kit that exists and has a name is chosen; an old node reads
    // the newly chosen kit.
    const int before = Get(Kit, "SELect").Value.AsI4();
    // Kits are counted from 1, so these are the two numbers just outside the list.
    for (int bad : {0, CalKitsModule->Kits->Count() + 1})
        EXPECT_EQ(Put(Kit, "SELect", TAutoValue::I4(bad)).Hr, AutoResult::FromCode(222)) << bad;
    EXPECT_EQ(Get(Kit, "SELect").Value.AsI4(), before);
    // Any kit but the current one will do; the test needs the first two to exist and to have
    // names.
    const int other = before == 1 ? 2 : 1;
    ASSERT_EQ(Put(Kit, "SELect", TAutoValue::I4(other)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(Kit, "SELect").Value.AsI4(), other);
    const TCalStd &now = *CalKitsModule->Kits->Kit(other - 1)->Std(1);
    // The open node was taken under the former kit and now has to show the new kit's C0, converted
    // to the tree's unit by dividing by 1e-15.
    EXPECT_DOUBLE_EQ(Get(open, "C0").Value.AsR8(), now.C0 / 1e-15);
    EXPECT_EQ(Get(Kit, "LABel").Value.AsText(), CalKitsModule->Kits->Kit(other - 1)->Name);
}

// A kit value its file could not read refuses SAVE with the kit, the
// standard and the key; the calibration in force, the standards and the
// method stay. With the value mended the same standards calibrate.
TEST_F(AutomationCalibration, SaveRefusesAKitValueThatCannotBeRead)
{
    CalibrateOnePort();
    // Kept to compare the address later: the same pointer after the refused SAVE means the error
    // terms were not replaced.
    const TCalRange *terms = Cal().GetCalRange();
    ASSERT_NE(terms, nullptr);
    TCalKit &kit = *CalKitsModule->Kits->ActiveKit();
    TFastIni ini{QString()};
    // The kit is written out, one value is spoiled and the kit is read back, so all but that value
    // return as they were. The letter inside 3.2SE-12 keeps it from being a number.
    kit.WriteIni(ini);
    ini.WriteString(QStringLiteral("Short"), QStringLiteral("L0"), QStringLiteral("3.2SE-12"));
    kit.ReadIni(ini);
    // The SAVE inside CalibrateOnePort reset the method, so it is chosen again and the standards
    // are written anew.
    ASSERT_EQ(Put(Child(Coll, "METHod"), "SOLT1", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    ASSERT_EQ(PutStandard("OPEN", StandardOf(1.0)), AutoResult::Ok);
    ASSERT_EQ(PutStandard("SHORt", StandardOf(-1.0)), AutoResult::Ok);
    ASSERT_EQ(PutStandard("LOAD", StandardOf(0.0)), AutoResult::Ok);
    const TAutoCallResult save = Call(Coll, "SAVE");
    EXPECT_EQ(save.Hr, AutoResult::FromCode(200));
    const QString why = save.Error().Description;
    // The message has to name the kit and quote section, key and text as they stood, so that a
    // user can find the entry.
    EXPECT_TRUE(why.contains(kit.Name) && why.contains(QStringLiteral("[Short] L0=3.2SE-12")))
        << why.toStdString();
    EXPECT_EQ(Cal().GetCalRange(), terms);
    EXPECT_EQ(TypeOfTrace1(), "SOLT1,1,1");
    EXPECT_EQ(MethodType(), "SOLT1");
    EXPECT_EQ(Standard("OPEN").size(), 2u * static_cast<std::size_t>(Points()));

    // Standard 1 is the one the section [Short] describes. Writing a number through the tree
    // replaces the unreadable text, and SAVE then succeeds with the standards already there.
    ASSERT_EQ(Put(Child(Kit, "STAN", {TAutoValue::I4(1)}), "L0", TAutoValue::R8(0)).Hr,
              AutoResult::Ok);
    EXPECT_EQ(Call(Coll, "SAVE").Hr, AutoResult::Ok);
    EXPECT_EQ(MethodType(), "NONE");
    // The kit belongs to the program's kit store, not to this test, so the edited values are
    // undone here.
    kit.RestoreBuiltIn();
}
