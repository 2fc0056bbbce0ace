// The error-term and calibration-module branches of the automation tree on
// the running program in demo: a one-port calibration built from written
// error terms and checked against the closed-form error model, the argument
// checks that leave the term records as they were, and the module members
// without a module connected. Each get answers what its SCPI query answers.

#include "AutoCalls.h"
#include "AutomationCorrectionValues.h"
#include "AutomationProgram.h"
#include "AutomationTwin.h"
#include "Calibr.h"
#include "Ecalunit.h"
#include "RangeViewFrame.h"

#include <cmath>
#include <complex>
#include <string>

namespace
{

using TCoefCx = std::complex<double>;

TAutoValue CoefText(const char *text)
{
    return TAutoValue::Text(QString::fromLatin1(text));
}

// The receiver port comes first in the pair, so CoefPair(2, 1) names the path into port 2 from
// source port 1. Swapping the two changes the expected answer in the tests below.
TAutoValue CoefPair(int receiver, int source)
{
    return VariantPair(TAutoValue::I4(receiver), TAutoValue::I4(source));
}

// The error terms written for point i.
struct TCoefTerms {
    // CoefTermsAt fills this by position, so the order Ed, Er, Es must match its braces.
    // ExpectInverseOnePort reads the same three members by name.
    TCoefCx Ed, Er, Es;
};
TCoefTerms CoefTermsAt(int i)
{
    // The terms drift with the point, so a value stored at the wrong point shows up as a mismatch.
    // At i = 100, t is 1 and the terms are Ed = 0.14 - 0.03j, Er = 0.75 + 0.21j and Es = 0.07 +
    // 0.02j.
    const double t = 0.01 * i;
    return {{0.04 + t * 0.1, -0.03}, {0.8 - t * 0.05, 0.2 + t * 0.01}, {0.07, 0.04 - t * 0.02}};
}

// Holds the correction and coefficient nodes of channel 1 together with a twin that puts SCPI
// queries to the same host. A test writes through the nodes, then looks at the result three ways:
// by reading the node back, by asking the twin, and directly in the calibration object.
class AutomationCoefficient : public TAutomationProgramTest
{
protected:
    void SetUp() override
    {
        // The base class has to come first, since Child starts from the Root it provides.
        TAutomationProgramTest::SetUp();
        Corr = Child(Child(Root, "SENSe", {TAutoValue::I4(1)}), "CORRection");
        Coef = Child(Corr, "COEFficient");
        // A failure here ends SetUp and googletest skips the test body, so no test runs on an
        // empty node. TearDown still runs and copes with a Twin that was not made.
        ASSERT_TRUE(Coef);
        Twin = std::make_unique<TAutomationTwin>(*AutomationHost);
    }
    void TearDown() override
    {
        // Built on the automation host and its tree, the twin and the node references are let go
        // before the base class takes the program down.
        Twin.reset();
        Corr = Coef = TAutoRef();
        TAutomationProgramTest::TearDown();
    }

    // Channel 1 of the tree is view 0 here. Calibration and range are looked up on each call, so
    // no test holds on to an old pointer.
    TCalibr &Cal() { return *Form->GetView(0)->GetCalibration(); }
    int Points() { return Form->GetView(0)->GetRange()->PointCount(); }

    std::string Query(const std::string &query) { return Twin->Query(query); }

    TAutoCallResult GetTerm(const char *name, int receiver, int source)
    {
        return Get(Coef, "DATA",
                   {CoefText(name), TAutoValue::I4(receiver), TAutoValue::I4(source)});
    }
    // The new value travels as the last argument, behind the name and the two ports that index the
    // property. Only the result code comes back, which lets the refusal tests compare it directly.
    HRESULT PutTerm(const char *name, int receiver, int source, std::vector<double> values)
    {
        return Invoke(*Coef.Get(), QStringLiteral("DATA"), TAutoKind::Put,
                      {CoefText(name), TAutoValue::I4(receiver), TAutoValue::I4(source),
                       TAutoValue::Reals(std::move(values))})
            .Hr;
    }
    // One term of every point, as real and imaginary part in turn.
    std::vector<double> TermArray(TCoefCx TCoefTerms::*term)
    {
        // The member pointer picks Ed, Er or Es. Point i ends up at elements 2i and 2i + 1, the
        // layout DATA takes and returns, so the result has twice as many numbers as there are
        // points.
        std::vector<double> out;
        for (int i = 0; i < Points(); ++i) {
            const TCoefCx v = CoefTermsAt(i).*term;
            out.push_back(v.real());
            out.push_back(v.imag());
        }
        return out;
    }
    std::string TypeOfTrace1() { return CorrectionTypeOfTrace1(Corr); }

    TAutoRef Corr, Coef;
    std::unique_ptr<TAutomationTwin> Twin;
};

// The SCPI list of an array's numbers.
std::vector<double> CoefScpiNumbers(const std::string &answer)
{
    std::vector<double> out;
    // Empty parts are dropped, so an empty answer gives an empty list, not a single zero, and the
    // size checks of the callers catch it.
    for (const QString &item : QString::fromStdString(answer).split(',', Qt::SkipEmptyParts))
        out.push_back(item.toDouble());
    return out;
}

} // namespace

TEST_F(AutomationCoefficient, WrittenTermsBecomeTheOnePortCorrection)
{
    // No calibration yet: no points to read.
    EXPECT_TRUE(RealsOf(GetTerm("ER", 1, 1)).empty());

    // The order is method, terms, SAVE: the method says which terms SAVE needs, and only SAVE
    // turns the written terms into the correction of the trace. The term names are written in
    // mixed case on purpose, as either case has to be accepted.
    ASSERT_EQ(Put(Child(Coef, "METHod"), "SOLT1", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    ASSERT_EQ(PutTerm("ed", 1, 1, TermArray(&TCoefTerms::Ed)), AutoResult::Ok);
    ASSERT_EQ(PutTerm("ES", 1, 1, TermArray(&TCoefTerms::Es)), AutoResult::Ok);
    ASSERT_EQ(PutTerm("ER", 1, 1, TermArray(&TCoefTerms::Er)), AutoResult::Ok);
    ASSERT_EQ(Call(Coef, "SAVE").Hr, AutoResult::Ok);
    EXPECT_EQ(TypeOfTrace1(), "SOLT1,1,1");
    // SAVE ends the entry: the chosen method returns to 0 and the mark that ER was supplied is
    // cleared, while the terms themselves stay readable below.
    EXPECT_EQ(Cal().Method[0], 0);
    EXPECT_FALSE(Cal().CoefficientSupplied[csER]);

    const std::size_t n = 2u * static_cast<std::size_t>(Points());
    const struct {
        const char *Name;
        TCoefCx TCoefTerms::*Term;
    } terms[] = {{"ER", &TCoefTerms::Er}, {"ED", &TCoefTerms::Ed}, {"es", &TCoefTerms::Es}};
    for (const auto &t : terms) {
        SCOPED_TRACE(t.Name);
        const std::vector<double> want = TermArray(t.Term);
        const std::vector<double> got = RealsOf(GetTerm(t.Name, 1, 1));
        ASSERT_EQ(got.size(), n);
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-12) << k;
        // The same term is asked for over SCPI. The bound is relative to the value and wider than
        // the one above, because these numbers have passed through text.
        const std::vector<double> twin =
            CoefScpiNumbers(Query(std::string("SENS1:CORR:COEF? ") + t.Name + ",1,1"));
        ASSERT_EQ(twin.size(), n);
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_NEAR(twin[k], got[k], 1e-9 * (1 + std::abs(got[k]))) << k;
    }
    // Port 2's transmission tracking stays the identity; the load match is
    // not kept.
    const std::vector<double> et = RealsOf(GetTerm("ET", 2, 1));
    const std::vector<double> el = RealsOf(GetTerm("EL", 2, 1));
    ASSERT_EQ(et.size(), n);
    ASSERT_EQ(el.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
        // Even elements are real parts and odd ones imaginary, so the identity reads 1, 0, 1, 0
        // and so on. Exact comparison is right because no arithmetic touches these values.
        EXPECT_EQ(et[k], k % 2 == 0 ? 1.0 : 0.0) << k;
        EXPECT_EQ(el[k], 0.0) << k;
    }

    // The correction inverts the one-port model of the raw data.
    ASSERT_TRUE(WaitForSweeps(2));
    const TAutoRef data = Child(Child(Root, "SENSe", {TAutoValue::I4(1)}), "DATA");
    const std::vector<double> raw = RealsOf(Get(data, "RAWData", {CoefText("S11")}));
    const std::vector<double> cor = RealsOf(Get(data, "CORData", {CoefText("S11")}));
    ASSERT_EQ(raw.size(), n);
    ASSERT_EQ(cor.size(), n);
    // The model is m = Ed + Er g / (1 - Es g), with m raw and g corrected; solved for g it is (m -
    // Ed) / (Er + Es (m - Ed)). A raw value equal to Ed must therefore come out as 0.
    ExpectInverseOnePort(raw, cor, Points(), CoefTermsAt);
}

// Refused arguments leave the term records as they were.
TEST_F(AutomationCoefficient, NamesPortsAndValuesAreChecked)
{
    const int points = Points();
    // This accepted write is the baseline: one record per point, with 0.5 in each part of ER. The
    // refusals below must leave both the count and that value alone.
    ASSERT_EQ(PutTerm("ER", 1, 1, std::vector<double>(2 * points, 0.5)), AutoResult::Ok);
    ASSERT_EQ(Cal().Coefficients.size(), static_cast<std::size_t>(points));
    const struct {
        const char *Name;
        int Receiver, Source;
        HRESULT Get, Put;
    } cases[] = {
        {"ER", 1, 2, AutoResult::FromCode(220), AutoResult::FromCode(220)},
        {"ED", 2, 1, AutoResult::FromCode(220), AutoResult::FromCode(220)},
        {"ET", 1, 1, AutoResult::FromCode(220), AutoResult::FromCode(220)},
        {"EX", 2, 2, AutoResult::FromCode(220), AutoResult::FromCode(220)},
        {"XX", 1, 1, AutoResult::Ok, AutoResult::FromCode(104)},
        {"ERR", 3, 3, AutoResult::FromCode(222), AutoResult::FromCode(104)},
        {"ER", 3, 3, AutoResult::FromCode(222), AutoResult::FromCode(222)},
        {"ET", 3, 1, AutoResult::FromCode(222), AutoResult::FromCode(222)},
        {"ES", 0, 0, AutoResult::FromCode(222), AutoResult::FromCode(222)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name << ' ' << c.Receiver << ' ' << c.Source);
        EXPECT_EQ(GetTerm(c.Name, c.Receiver, c.Source).Hr, c.Get);
        // The put offers a single value pair. If it were stored, the record count would drop to
        // one, as the sizes at the end of this test show, so the count check alone reveals a
        // partial write.
        EXPECT_EQ(PutTerm(c.Name, c.Receiver, c.Source, {1, 2}), c.Put);
        EXPECT_EQ(Cal().Coefficients.size(), static_cast<std::size_t>(points));
        EXPECT_EQ(Cal().Coefficients[0].Terms[0][0].Re, 0.5);
    }
    // Not an array of numbers.
    EXPECT_EQ(Invoke(*Coef.Get(), QStringLiteral("DATA"), TAutoKind::Put,
                     {CoefText("ER"), TAutoValue::I4(1), TAutoValue::I4(1), TAutoValue::I4(3)})
                  .Hr,
              AutoResult::FromCode(220));
    EXPECT_EQ(Cal().Coefficients.size(), static_cast<std::size_t>(points));
    // A number that is no number or infinite, anywhere in the terms.
    const double ed = Cal().Coefficients[1].Terms[1][0].Re;
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        std::vector<double> values(2 * points, 0.25);
        // Element 3 is the imaginary part of point 1. Everything before it is valid, so the test
        // fails if values are stored while they are still being checked: element 2 would then put
        // 0.25 into the record compared with ed.
        values[3] = bad;
        EXPECT_EQ(PutTerm("ED", 1, 1, values), AutoResult::FromCode(222)) << bad;
        EXPECT_EQ(Cal().Coefficients.size(), static_cast<std::size_t>(points));
        EXPECT_EQ(Cal().Coefficients[0].Terms[0][0].Re, 0.5);
        EXPECT_EQ(Cal().Coefficients[1].Terms[1][0].Re, ed);
        EXPECT_FALSE(Cal().CoefficientSupplied[csED]) << bad;
    }

    // One record per value pair, at most one per point.
    const struct {
        std::size_t Doubles, Records;
    } sizes[] = {{2u * points + 6, static_cast<std::size_t>(points)}, {7, 3}, {0, 0}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(s.Doubles);
        ASSERT_EQ(PutTerm("ED", 1, 1, std::vector<double>(s.Doubles, 0.25)), AutoResult::Ok);
        ASSERT_EQ(Cal().Coefficients.size(), s.Records);
        for (std::size_t i = 0; i < s.Records; ++i)
            EXPECT_EQ(Cal().Coefficients[i].Frequency,
                      Form->GetView(0)->GetRange()->Point(static_cast<int>(i))->Frequency);
    }
}

TEST_F(AutomationCoefficient, MethodsChooseWhatSaveInstalls)
{
    const TAutoRef method = Child(Coef, "METHod");
    const TAutoRef response = Child(method, "RESPonse");
    const std::vector<double> ones(2 * static_cast<std::size_t>(Points()), 1.0);

    // The thru: receiver port 2 from source port 1 only.
    const struct {
        TAutoValue Value;
        // Existing ports in the wrong direction give 222; a pair of equal ports, or a plain number
        // in place of a pair, gives 220.
        HRESULT Hr;
    } thrus[] = {{CoefPair(1, 2), AutoResult::FromCode(222)},
                 {CoefPair(2, 2), AutoResult::FromCode(220)},
                 {TAutoValue::I4(2), AutoResult::FromCode(220)}};
    for (const auto &t : thrus)
        EXPECT_EQ(Put(response, "THRU", t.Value).Hr, t.Hr);
    EXPECT_EQ(Cal().Method[1], 0);
    ASSERT_EQ(Put(response, "THRU", CoefPair(2, 1)).Hr, AutoResult::Ok);
    EXPECT_EQ(Cal().Method[1], 1);
    // Port 2 is index 1 in the calibration's arrays. Choosing the thru selects that index, and
    // SAVE below moves the method into CorrType and sets both method and selection back to 0.
    EXPECT_EQ(Cal().SelectedPort, 1);
    ASSERT_EQ(PutTerm("ET", 2, 1, ones), AutoResult::Ok);
    ASSERT_EQ(Call(Coef, "SAVE").Hr, AutoResult::Ok);
    EXPECT_EQ(Cal().CorrType[1], 1);
    EXPECT_EQ(Cal().Method[1], 0);
    EXPECT_EQ(Cal().SelectedPort, 0);

    for (const char *m : {"OPEN", "SHORt"})
        EXPECT_EQ(Put(response, m, TAutoValue::I4(2)).Hr, AutoResult::FromCode(222)) << m;
    EXPECT_EQ(Put(method, "SOLT1", TAutoValue::I4(2)).Hr, AutoResult::FromCode(222));
    // SOLT2 is accepted but chooses nothing: the method of port 1 stays 0.
    EXPECT_EQ(Put(method, "SOLT2", CoefPair(1, 2)).Hr, AutoResult::Ok);
    EXPECT_EQ(Cal().Method[0], 0);

    // A full one-port without its source match leaves port 1 uncorrected.
    ASSERT_EQ(Put(method, "SOLT1", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    ASSERT_EQ(PutTerm("ER", 1, 1, ones), AutoResult::Ok);
    ASSERT_EQ(PutTerm("ED", 1, 1, ones), AutoResult::Ok);
    // SAVE answers Ok even though ES was never written, so its result does not tell whether a
    // correction was installed. CorrType does.
    ASSERT_EQ(Call(Coef, "SAVE").Hr, AutoResult::Ok);
    EXPECT_EQ(Cal().CorrType[0], 0);

    // The response open takes the tracking alone.
    ASSERT_EQ(Put(response, "OPEN", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    EXPECT_EQ(Cal().Method[0], 2);
    // ER is written anew for this method, since the first test finds the supplied mark cleared
    // after SAVE. With OPEN chosen, method 2 goes straight into CorrType.
    ASSERT_EQ(PutTerm("ER", 1, 1, ones), AutoResult::Ok);
    ASSERT_EQ(Call(Coef, "SAVE").Hr, AutoResult::Ok);
    EXPECT_EQ(Cal().CorrType[0], 2);

    ASSERT_EQ(Put(method, "ERESponse", CoefPair(2, 1)).Hr, AutoResult::Ok);
    EXPECT_EQ(Cal().Method[0], 5);
    EXPECT_EQ(Cal().Method[1], 5);
}

// The enhanced response chooses the same methods from SCPI and from the
// bus: a one-path two-port of written terms, a full one-port of measured
// standards at the source port.
TEST_F(AutomationCoefficient, EnhancedResponseIsTheSameFromEitherFrontEnd)
{
    const struct {
        const char *Branch;
        int Method0, Method1, Selected;
        const char *Type;
    } branches[] = {{"COEFficient", 5, 5, 1, "1PATH"}, {"COLLect", 4, 0, 0, "SOLT1"}};
    // The same ERES 2,1 means method 5 at both ports under COEFficient, but method 4 at port 1
    // alone under COLLect.
    for (const auto &b : branches) {
        SCOPED_TRACE(b.Branch);
        const auto expectChosen = [&] {
            EXPECT_EQ(Cal().Method[0], b.Method0);
            EXPECT_EQ(Cal().Method[1], b.Method1);
            EXPECT_EQ(Cal().SelectedPort, b.Selected);
            EXPECT_EQ(Query("SENS1:CORR:COLL:METH:TYPE?"), b.Type);
        };
        // Both methods are cleared before each front end is tried. Without this the second check
        // could pass on what the first one left behind.
        Cal().SetCoefficientMethod(1, 0);
        Cal().SetCoefficientMethod(0, 0);
        Query(std::string("SENS1:CORR:") + b.Branch + ":METH:ERES 2,1");
        // The answer to the command itself is not looked at, so the error queue is asked whether
        // it was accepted.
        EXPECT_EQ(Query("SYST:ERR?"), "0,\"No error\"");
        expectChosen();
        Cal().SetCoefficientMethod(1, 0);
        Cal().SetCoefficientMethod(0, 0);
        ASSERT_EQ(Put(Child(Child(Corr, b.Branch), "METHod"), "ERESponse", CoefPair(2, 1)).Hr,
                  AutoResult::Ok);
        expectChosen();
    }
}

// The module settings answer without a module connected; what needs the
// module fails with 200 and changes nothing.
TEST_F(AutomationCoefficient, ModuleMembersWithoutAModule)
{
    ASSERT_NE(ECal, nullptr);
    // The expected 200 answers below hold only while no module is connected, so the test stops
    // here otherwise.
    ASSERT_FALSE(ECal->IsConnected());
    const TAutoRef ecal = Child(Child(Corr, "COLLect"), "ECAL");
    ASSERT_TRUE(ecal);
    EXPECT_EQ(Get(ecal, "INFormation").Hr, AutoResult::FromCode(200));

    const auto path = [&](int port) { return Get(ecal, "PATH", {TAutoValue::I4(port)}); };
    const auto setPath = [&](int port, int value) {
        return Invoke(*ecal.Get(), QStringLiteral("PATH"), TAutoKind::Put,
                      {TAutoValue::I4(port), TAutoValue::I4(value)})
            .Hr;
    };
    // Path values are clamped into 1..2, so 9 reads back as 2 and -5 as 1. The port number is not
    // clamped: 0 and 3 are refused with 220.
    ASSERT_EQ(setPath(1, 9), AutoResult::Ok);
    EXPECT_EQ(path(1).Value.AsI4(), 2);
    EXPECT_EQ(Query("SENS:CORR:COLL:ECAL:PATH? 1"), "2");
    ASSERT_EQ(setPath(2, -5), AutoResult::Ok);
    EXPECT_EQ(path(2).Value.AsI4(), 1);
    for (int bad : {0, 3}) {
        EXPECT_EQ(path(bad).Hr, AutoResult::FromCode(220)) << bad;
        EXPECT_EQ(setPath(bad, 1), AutoResult::FromCode(220)) << bad;
    }

    const struct {
        const char *Value;
        HRESULT Hr;
        // What must be read after the put. Refused rows repeat the value of the row before, so the
        // order of the rows matters. Lower-case char1 is refused, unlike the lower-case term names
        // above.
        const char *After;
    } sets[] = {{"CHAR2", AutoResult::Ok, "CHAR2"},
                {"CHAR4", AutoResult::FromCode(220), "CHAR2"},
                {"char1", AutoResult::FromCode(220), "CHAR2"},
                {"CHAR0", AutoResult::Ok, "CHAR0"}};
    for (const auto &s : sets) {
        SCOPED_TRACE(s.Value);
        EXPECT_EQ(Put(ecal, "UCHar", CoefText(s.Value)).Hr, s.Hr);
        EXPECT_EQ(Get(ecal, "UCHar").Value.AsText(), s.After);
        EXPECT_EQ(Query("SENS:CORR:COLL:ECAL:UCH?"), s.After);
    }

    const TAutoRef orientation = Child(ecal, "ORIentation");
    // True comes last, and the end of the test relies on it: the failed orientation run must leave
    // the setting on.
    for (bool on : {false, true}) {
        ASSERT_EQ(Put(orientation, "STATe", TAutoValue::Bool(on)).Hr, AutoResult::Ok);
        EXPECT_EQ(Get(orientation, "STATe").Value.AsBool(), on);
        EXPECT_EQ(Query("SENS:CORR:COLL:ECAL:ORI:STAT?"), on ? "1" : "0");
    }
    const TAutoRef userThru = Child(ecal, "UTHRu");
    // The put is accepted, yet the state still reads false.
    ASSERT_EQ(Put(userThru, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_FALSE(Get(userThru, "STATe").Value.AsBool());

    // Analyzer ports outside 1..2 are refused at once; the module calls
    // run from the event loop and report that nothing was done.
    EXPECT_EQ(Put(ecal, "SOLT1", TAutoValue::I4(3)).Hr, AutoResult::FromCode(220));
    EXPECT_EQ(Put(ecal, "SOLT1", TAutoValue::I4(0)).Hr, AutoResult::FromCode(220));
    const int typeBefore = Cal().CorrType[0];
    // All three are started before the event loop runs. Their outcome is therefore read from
    // Pending once it is done, not from the result the call returns at once.
    TAutoCallResult calls[] = {Put(ecal, "SOLT1", TAutoValue::I4(1)), Call(orientation, "EXECute"),
                               Call(Child(ecal, "CHECK"), "EXECute")};
    for (TAutoCallResult &r : calls) {
        ASSERT_TRUE(r.Pending);
        ASSERT_TRUE(PumpUntil([&] { return r.Pending->Done(); }, 30000));
        EXPECT_EQ(r.Pending->Result().Hr, AutoResult::FromCode(200));
    }
    EXPECT_EQ(Cal().CorrType[0], typeBefore);
    EXPECT_TRUE(Get(orientation, "STATe").Value.AsBool());
    EXPECT_EQ(Put(ecal, "SOLT2", CoefPair(1, 2)).Hr, AutoResult::Ok);
}
