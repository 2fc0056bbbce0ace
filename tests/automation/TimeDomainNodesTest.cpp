// The time-domain and fixture-simulator nodes on the demo program: the
// transform's range in seconds, metres and feet against the closed form,
// its keyword writes, window and width, the gate, and per port the
// impedance conversion and the networks loaded from the client's files
// (a matched attenuator's closed form, refused names, failing files).

#include "AutoFixture.h"
#include "HomeFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace
{

// Metres per second. Multiplied by the velocity factor it turns seconds into metres, and a further
// division by 0.3048 gives feet: with a factor of 0.66, 1 ns is about 0.198 m or 0.649 ft.
constexpr double LightSpeed = 299792458.0;
constexpr double FootInMetres = 0.3048;

// Wraps a keyword as the text value a client would send, so the tables below can hold plain C
// strings.
TAutoValue Word(const char *s)
{
    return TAutoValue::Text(QString::fromUtf8(s));
}

// EXPECT is used because gtest's ASSERT macros need a void function. A value of another type
// becomes NaN, which equals nothing, so the caller's EXPECT_EQ or EXPECT_NEAR fails too instead of
// comparing a made-up number.
double TdReal(const TAutoCallResult &r)
{
    EXPECT_EQ(r.Hr, AutoResult::Ok);
    return r.Value.Type() == TAutoType::R8 ? r.Value.AsR8() : std::nan("");
}

// The "?" stands for a value that is not text. It matches no keyword expected here and differs
// from the empty string, which several tests accept as a real answer.
QString TdText(const TAutoCallResult &r)
{
    EXPECT_EQ(r.Hr, AutoResult::Ok);
    return r.Value.Type() == TAutoType::Text ? r.Value.AsText() : QStringLiteral("?");
}

// Members are initialised in the order they are declared and each node is fetched from one above
// it, so reordering them would use a node before it exists. The tests declare the host first, so
// these references are released before the host is destroyed.
struct TTimeDomainNodes {
    TAutoRef Root = NewScpiRoot();
    TAutoRef Calc = Child(Root, "CALCulate");
    TAutoRef Sel = Child(Calc, "SELected");
    TAutoRef Transform = Child(Sel, "TRANsform");
    TAutoRef Time = Child(Transform, "TIME");
    TAutoRef Distance = Child(Transform, "DISTance");
    TAutoRef Gate = Child(Child(Child(Sel, "FILTer"), "GATE"), "TIME");
};

} // namespace

TEST(AutoTimeDomain, RangeCrossesInTheTracesDistanceUnit)
{
    TAutoHostFixture host;
    // A factor other than 1 makes a conversion that forgets the velocity miss the expected metres
    // and feet.
    host.Window(0).Velocity = 0.66;
    TTimeDomainNodes n;
    // A live reference, not a copy: the comparisons below see what the nodes have just written to
    // the trace.
    const TMeasurement &t = *host.List(0)->GetActive();
    // A start time well inside what the sweep resolves.
    ASSERT_EQ(Put(n.Time, "STARt", TAutoValue::R8(0)).Hr, AutoResult::Ok);
    // A quarter of the stop time keeps the new start below the stop, so the write has no reason to
    // move the other end.
    const double start = t.TransformStop / 4;
    // The tolerances below are multiples of the start, so a start of zero would leave no room for
    // rounding.
    ASSERT_GT(start, 0);

    struct TCase {
        const char *Unit;   // as the client writes it
        const char *Answer; // as the get answers
        double Scale;       // interface units per second
    };
    // FEET must stay last, because the refusals after the loop expect that unit to be still in
    // force.
    const TCase cases[] = {
        {"sec", "SEC", 1.0},
        {"Meters", "MET", LightSpeed * 0.66},
        {"FEET", "FEET", LightSpeed * 0.66 / FootInMetres},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Unit);
        // Written through DISTance and read back through TIME, which shows that both nodes share
        // one unit.
        ASSERT_EQ(Put(n.Distance, "UNIT", Word(c.Unit)).Hr, AutoResult::Ok);
        EXPECT_EQ(TdText(Get(n.Time, "UNIT")), QLatin1String(c.Answer));
        ASSERT_EQ(Put(n.Time, "STARt", TAutoValue::R8(start * c.Scale)).Hr, AutoResult::Ok);
        // Read after the start was written and compared with the trace's own stop in seconds, so
        // the check holds even if the write had adjusted the stop.
        const double stop = TdReal(Get(n.Time, "STOP"));
        EXPECT_NEAR(stop, t.TransformStop * c.Scale, std::abs(stop) * 1e-12);
        // The trace keeps seconds whatever the unit: the value sent was start times Scale, and
        // what is stored must be the plain start again.
        EXPECT_NEAR(t.TransformStart, start, start * 1e-9);
        EXPECT_NEAR(TdReal(Get(n.Time, "STARt")), start * c.Scale, start * c.Scale * 1e-9);
        // DISTance reads and writes the same range.
        EXPECT_EQ(TdReal(Get(n.Distance, "MINimum")), TdReal(Get(n.Time, "STARt")));
        // Exact equality is right here, since both nodes read the same stored value through the
        // same unit and nothing is written in between.
        EXPECT_EQ(TdReal(Get(n.Distance, "MAXimum")), stop);
        EXPECT_EQ(TdReal(Get(n.Distance, "CENTer")), TdReal(Get(n.Time, "CENTer")));
        EXPECT_EQ(TdReal(Get(n.Distance, "SPAN")), TdReal(Get(n.Time, "SPAN")));
        // The other direction: a write through DISTance must show up in TIME. The next round
        // writes the full start again, so the halved value does not carry over into its checks.
        ASSERT_EQ(Put(n.Distance, "MINimum", TAutoValue::R8(start * c.Scale / 2)).Hr,
                  AutoResult::Ok);
        EXPECT_NEAR(TdReal(Get(n.Time, "STARt")), start * c.Scale / 2, start * c.Scale * 1e-9);
    }

    // A word that is no unit fails on both nodes and keeps the unit.
    for (const TAutoRef &node : {n.Time, n.Distance})
        for (const char *word : {"yards", "FEETX"}) {
            // "FEETX" begins with a valid word, so a match on the prefix alone would accept it.
            // The unit is read after each refusal to show that it is still FEET.
            EXPECT_EQ(Put(node, "UNIT", Word(word)).Hr, AutoResult::FromCode(104));
            EXPECT_EQ(TdText(Get(node, "UNIT")), QLatin1String("FEET"));
        }
}

TEST(AutoTimeDomain, KeywordsWindowAndWidth)
{
    TAutoHostFixture host;
    TTimeDomainNodes n;
    const TMeasurement &t = *host.List(0)->GetActive();

    // Window keywords and Beta: what each write leaves behind.
    struct TWindowCase {
        // The member also selects the node in the loop below: KWINdow belongs to TRANsform and
        // KBESsel to TIME.
        const char *Member;
        TAutoValue Value;
        HRESULT Hr;
        double Beta;
        const char *Window;
    };
    const HRESULT refused = AutoResult::FromCode(104);
    // The rows build on each other, so their order matters. A refused word must leave the 6 and
    // NORM of the row before. Beta is limited to 0 to 13, so 20 reads 13 and -1 reads 0, and
    // 6.00049 reads exactly 6. The keyword follows Beta: 3.5 belongs to no named window and reads
    // as empty text.
    const TWindowCase windows[] = {
        {"KWINdow", Word("max"), AutoResult::Ok, 13, "MAX"},
        {"KWINdow", Word("Normal"), AutoResult::Ok, 6, "NORM"},
        {"KWINdow", Word("yards"), refused, 6, "NORM"}, // no keyword: nothing changes
        {"KWINdow", Word("MAXX"), refused, 6, "NORM"},
        {"KBESsel", TAutoValue::R8(3.5), AutoResult::Ok, 3.5, ""},
        {"KBESsel", TAutoValue::R8(20), AutoResult::Ok, 13, "MAX"},
        {"KBESsel", TAutoValue::R8(6.00049), AutoResult::Ok, 6, "NORM"},
        {"KBESsel", TAutoValue::R8(-1), AutoResult::Ok, 0, "MIN"},
    };
    for (const TWindowCase &c : windows) {
        SCOPED_TRACE(c.Member);
        // strcmp compares the characters; == on two C strings would compare their addresses.
        const TAutoRef &node = std::strcmp(c.Member, "KWINdow") == 0 ? n.Transform : n.Time;
        // ASSERT ends the test at the first wrong result, because the later rows rely on the state
        // this one leaves.
        ASSERT_EQ(Put(node, c.Member, c.Value).Hr, c.Hr);
        EXPECT_EQ(TdReal(Get(n.Time, "KBESsel")), c.Beta);
        EXPECT_EQ(TdText(Get(n.Transform, "KWINdow")), QLatin1String(c.Window));
    }

    // Response keywords: a low-pass step stays a step, band-pass stays
    // band-pass, unknown words are refused and change nothing.
    struct TResponseCase {
        const char *Member;
        const char *Value;
        HRESULT Hr;
        const char *Type;
        const char *Stimulus;
    };
    const HRESULT ok = AutoResult::Ok;
    // Again one running sequence. Asking for a step also makes the type low-pass, and an impulse
    // fits both types: it keeps LPAS in the third row and BPAS in the fifth. "STEPX" shows that a
    // valid beginning is not enough.
    const TResponseCase responses[] = {
        {"STIMulus", "step", ok, "LPAS", "STEP"},
        {"TYPE", "LPAS", ok, "LPAS", "STEP"},
        {"STIMulus", "Impulse", ok, "LPAS", "IMP"},
        {"TYPE", "bpass", ok, "BPAS", "IMP"},
        {"STIMulus", "IMP", ok, "BPAS", "IMP"},
        {"TYPE", "yards", refused, "BPAS", "IMP"},
        {"STIMulus", "yards", refused, "BPAS", "IMP"},
        {"STIMulus", "STEPX", refused, "BPAS", "IMP"},
    };
    for (const TResponseCase &c : responses) {
        SCOPED_TRACE(std::string(c.Member) + " " + c.Value);
        ASSERT_EQ(Put(n.Time, c.Member, Word(c.Value)).Hr, c.Hr);
        // Both settings are read after each write, since writing one of them may change the other,
        // as the first row does.
        EXPECT_EQ(TdText(Get(n.Time, "TYPE")), QLatin1String(c.Type));
        EXPECT_EQ(TdText(Get(n.Time, "STIMulus")), QLatin1String(c.Stimulus));
    }

    // Impulse width and rise time are one quantity, in seconds.
    const TAutoRef impulse = Child(n.Time, "IMPulse");
    const TAutoRef step = Child(n.Time, "STEP");
    const double width = TdReal(Get(impulse, "WIDTh"));
    EXPECT_EQ(width, t.GetImpulseWidth());
    EXPECT_EQ(TdReal(Get(step, "RTIMe")), width);
    // The result is compared with the trace's own width and not with 1.5 times the old one. The
    // EXPECT_NE below shows that the write had an effect at all.
    ASSERT_EQ(Put(step, "RTIMe", TAutoValue::R8(width * 1.5)).Hr, AutoResult::Ok);
    EXPECT_EQ(TdReal(Get(impulse, "WIDTh")), t.GetImpulseWidth());
    EXPECT_NE(t.GetImpulseWidth(), width);

    // Reflection type: any case accepted, the keyword as it reads too; other
    // words refused with no change.
    const TAutoRef reflection = Child(n.Time, "REFLection");
    // Type 1 is set first so that the refused word is tried away from 0. A refusal that reset the
    // type to 0 would then be noticed.
    ASSERT_EQ(Put(reflection, "TYPE", Word("oway")).Hr, AutoResult::Ok);
    EXPECT_EQ(t.ReflectionType, 1);
    EXPECT_EQ(Put(reflection, "TYPE", Word("X")).Hr, refused);
    EXPECT_EQ(t.ReflectionType, 1);
    ASSERT_EQ(Put(reflection, "TYPE", Word("RTRip")).Hr, AutoResult::Ok);
    EXPECT_EQ(t.ReflectionType, 0);

    // The switch, and the low-pass grid made harmonic.
    ASSERT_EQ(Put(n.Time, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(n.Time, "STATe").Value, TAutoValue::Bool(true));
    // On a harmonic grid point k lies at (k + 1) times the first frequency, so the last of N
    // points lies at N times it: with 201 points, at 201 f0.
    ASSERT_EQ(Call(n.Time, "LPFRequency").Hr, AutoResult::Ok);
    const TRange &r = *host.GetRange(0);
    // Read after LPFRequency, because that call may move the first point as well as the last.
    const double f0 = r.Point(0)->Frequency;
    EXPECT_NEAR(r.Point(r.PointCount() - 1)->Frequency, f0 * r.PointCount(),
                f0 * r.PointCount() * 1e-9);
}

TEST(AutoTimeDomain, GateOfTheActiveTrace)
{
    // Two traces in channel 1, because index 1 is made active further down.
    TAutoHostFixture host({2, 1, 1, 1});
    // With a factor of 1 the metre case reduces to 0.3 / LightSpeed, about 1.0007 ns.
    host.Window(0).Velocity = 1.0;
    TTimeDomainNodes n;
    TMeasurement &t = *host.List(0)->GetActive();

    struct TCentreCase {
        const char *Unit;
        double Value;
        double Seconds;
    };
    // The unit is set on DISTance, yet it also rules the numbers the gate node takes and returns.
    const TCentreCase centres[] = {{"SEC", 2e-9, 2e-9}, {"MET", 0.3, 0.3 / LightSpeed}};
    for (const TCentreCase &c : centres) {
        SCOPED_TRACE(c.Unit);
        ASSERT_EQ(Put(n.Distance, "UNIT", Word(c.Unit)).Hr, AutoResult::Ok);
        // The span goes first and is noted, so that the write of the centre can be shown to leave
        // it alone.
        ASSERT_EQ(Put(n.Gate, "SPAN", TAutoValue::R8(c.Value)).Hr, AutoResult::Ok);
        const double span = t.GetGatingSpan();
        EXPECT_NEAR(span, c.Seconds, c.Seconds * 1e-9);
        ASSERT_EQ(Put(n.Gate, "CENTer", TAutoValue::R8(c.Value)).Hr, AutoResult::Ok);
        EXPECT_NEAR(TdReal(Get(n.Gate, "CENTer")), c.Value, c.Value * 1e-9);
        EXPECT_NEAR(t.GetGatingCenter(), c.Seconds, c.Seconds * 1e-9);
        EXPECT_NEAR(t.GetGatingSpan(), span, span * 1e-9);
        // The same number serves as span and centre, so the start is half of it: 2 ns around 2 ns
        // begins at 1 ns, and 0.3 m around 0.3 m at 0.15 m.
        EXPECT_NEAR(TdReal(Get(n.Gate, "STARt")),
                    TdReal(Get(n.Gate, "CENTer")) - TdReal(Get(n.Gate, "SPAN")) / 2,
                    c.Value * 1e-6);
    }

    struct TKeywordCase {
        const char *Member;
        const char *Value;
        HRESULT Hr;
        const char *Answer;
    };
    // Each refused row expects the answer of the accepted row before it. "maximum" is taken in
    // full while "Wideband" is refused, so a longer spelling does not pass just because it starts
    // with a keyword.
    const TKeywordCase keywords[] = {
        {"SHAPe", "wide", AutoResult::Ok, "WIDE"},
        {"SHAPe", "MIN", AutoResult::Ok, "MIN"},
        {"SHAPe", "Wideband", AutoResult::FromCode(104), "MIN"},
        {"SHAPe", "X", AutoResult::FromCode(104), "MIN"},
        {"SHAPe", "maximum", AutoResult::Ok, "MAX"},
        {"TYPE", "notch", AutoResult::Ok, "NOTC"},
        {"TYPE", "X", AutoResult::FromCode(104), "NOTC"},
    };
    for (const TKeywordCase &c : keywords) {
        SCOPED_TRACE(std::string(c.Member) + " " + c.Value);
        EXPECT_EQ(Put(n.Gate, c.Member, Word(c.Value)).Hr, c.Hr);
        EXPECT_EQ(TdText(Get(n.Gate, c.Member)), QLatin1String(c.Answer));
    }

    // A second TIME node sees the same gate; S11 gates, S21 stays off.
    const TAutoRef other = Child(Child(Child(n.Sel, "FILTer"), "GATE"), "TIME");
    // Walking the path again yields a different object, so the switch seen through it must come
    // from the trace and not from the node.
    ASSERT_NE(other.Get(), n.Gate.Get());
    ASSERT_EQ(Put(n.Gate, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(other, "STATe").Value, TAutoValue::Bool(true));
    // Indexes count from 0, so this is the second trace. The existing nodes are kept and must
    // follow whatever is active now.
    host.List(0)->ActiveMeasurement = 1;
    host.List(0)->GetActive()->SetMeasMode(MeasS21);
    // The put reports success although gating stays off on a transmission trace, so a client has
    // to read the switch back to know.
    ASSERT_EQ(Put(other, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(n.Gate, "STATe").Value, TAutoValue::Bool(false));
}

namespace
{

// Returns copies, so a result stays as a snapshot when the range is recomputed later.
std::vector<TComplex> CorrectedS11(const TRange &r)
{
    std::vector<TComplex> s;
    for (int i = 0; i < r.PointCount(); ++i)
        s.push_back(r.Point(i)->Corrected[0][0]);
    return s;
}

} // namespace

TEST(AutoFixtureSim, PortsImpedanceAndSwitches)
{
    TAutoHostFixture host;
    TTimeDomainNodes n;
    const TAutoRef sended = Child(Child(n.Calc, "FSIMulator"), "SENDed");
    const TAutoRef zconv = Child(sended, "ZCONversion");
    for (const char *branch : {"DEEMbed", "PMCircuit"}) {
        const TAutoRef node = Child(sended, branch);
        // The valid ports are 1 and 2. These values lie just above, just below and on the negative
        // side.
        for (int bad : {3, 0, -1}) {
            const int before = AutoServer::ActiveObjects();
            EXPECT_EQ(Get(node, "PORT", {TAutoValue::I4(bad)}).Hr, Hr(0x80040272)) << branch << bad;
            // A refused port must not leave a counted node behind, or the server's object count
            // would never return to its former value.
            EXPECT_EQ(AutoServer::ActiveObjects(), before);
        }
        // Without a file the switch stays off.
        const TAutoRef port = Child(node, "PORT");
        // PORT without an argument means the first port, and the node holds it as index 0 although
        // clients count from 1.
        ASSERT_EQ(port->Index(1), 0);
        ASSERT_EQ(Put(port, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
        EXPECT_EQ(Get(port, "STATe").Value, TAutoValue::Bool(false));
        EXPECT_EQ(TdText(Get(Child(port, "USER"), "FILename")), QString());
    }
    EXPECT_EQ(Get(zconv, "PORT", {TAutoValue::I4(3)}).Hr, Hr(0x80040272));

    TRange &r = *host.GetRange(0);
    ASSERT_EQ(Put(zconv, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(r.ZConvEnabled);
    EXPECT_EQ(Get(zconv, "STATe").Value, TAutoValue::Bool(true));
    const TAutoRef z0 = Child(Child(zconv, "PORT", {TAutoValue::I4(2)}), "Z0");
    // Pairs of the value written and the value read, limited to 0.001 to 10000 ohms. The -5
    // follows 75, so reading 0.001 proves that it was limited and not ignored.
    const double stored[][2] = {{0, 0.001}, {1e6, 10000}, {75, 75}, {-5, 0.001}};
    for (const auto &c : stored) {
        ASSERT_EQ(Put(z0, "R", TAutoValue::R8(c[0])).Hr, AutoResult::Ok);
        EXPECT_EQ(TdReal(Get(z0, "R")), c[1]) << c[0];
        // The client's port 2 is index 1 of the range. Port 1 must keep its 50, which is checked
        // after the loop.
        EXPECT_EQ(r.ZConversionValue(1), c[1]);
    }
    EXPECT_EQ(r.ZConversionValue(0), 50.0);

    // Nodes of channel 2 keep to channel 2 whichever channel is active.
    const TAutoRef calc2 = Child(n.Root, "CALCulate", {TAutoValue::I4(2)});
    const TAutoRef z2 = Child(
        Child(Child(Child(Child(calc2, "FSIMulator"), "SENDed"), "ZCONversion"), "PORT"), "Z0");
    const TAutoRef unit2 = Child(Child(Child(calc2, "SELected"), "TRANsform"), "DISTance");
    // Channel 1 is made active on purpose: a node that took the active channel instead of its own
    // number would write there, and the last two checks would fail.
    host.SetActiveView(0);
    ASSERT_EQ(Put(z2, "R", TAutoValue::R8(60)).Hr, AutoResult::Ok);
    ASSERT_EQ(Put(unit2, "UNIT", Word("FEET")).Hr, AutoResult::Ok);
    EXPECT_EQ(host.GetRange(1)->ZConversionValue(0), 60.0);
    EXPECT_EQ(host.List(1)->GetActive()->MetricSystem, 2);
    EXPECT_EQ(r.ZConversionValue(0), 50.0);
    EXPECT_EQ(host.List(0)->GetActive()->MetricSystem, 0);
}

TEST(AutoFixtureSim, NetworkFilesFromTheClient)
{
    TAutoHostFixture host;
    TTimeDomainNodes n;
    TRange &r = *host.GetRange(0);
    const QString folder = GetFixtureSimFolder(true);
    // With a = 0.5 the factors are 1 / 0.25 = 4 and 0.25. The wave crosses the attenuator on its
    // way in and again on its way out, hence the square.
    const double a = 0.5;
    ASSERT_FALSE(WriteMatchedAttenuator(r, folder, QStringLiteral("atten.s2p"), a, r.PointCount())
                     .isEmpty());
    ASSERT_FALSE(WriteMatchedAttenuator(r, folder, QStringLiteral("short.s2p"), a, 1).isEmpty());
    // The link has an ordinary name inside the folder but leads outside it, so looking at the name
    // alone would not be enough to refuse it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), folder + QStringLiteral("/out.s2p")));
    // Opening a named pipe for reading waits until somebody writes, so a put that simply opened
    // the file would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.s2p")).constData(), 0600),
              0);

    // Raw readings with a reflection that changes from point to point.
    for (int i = 0; i < r.PointCount(); ++i)
        r.SetPointMeasuredValue(0, 0, TComplex{0.1 + 0.01 * i, -0.2 + 0.005 * i}, i);
    // The corrected data derive from the raw readings, so they are renewed before the reference
    // copy is taken.
    r.RecomputeCorrectedData();
    const std::vector<TComplex> bare = CorrectedS11(r);

    // De-embedding the attenuator divides S11 by a², embedding multiplies.
    struct TCase {
        const char *Branch;
        double Factor;
    };
    // Both rounds compare with the same bare data, which works because each one ends by unloading
    // its network. An S11 of 0.1 - 0.2i becomes 0.4 - 0.8i in the first round and 0.025 - 0.05i in
    // the second.
    for (const TCase &c : {TCase{"DEEMbed", 1 / (a * a)}, TCase{"PMCircuit", a * a}}) {
        SCOPED_TRACE(c.Branch);
        const TAutoRef port = Child(Child(Child(Child(n.Calc, "FSIMulator"), "SENDed"), c.Branch),
                                    "PORT", {TAutoValue::I4(1)});
        const TAutoRef user = Child(port, "USER");
        // The name is given without its extension and reads back with ".s2p". Loading also turns
        // the port's switch on without a separate write.
        ASSERT_EQ(Put(user, "FILename", Word("atten")).Hr, AutoResult::Ok);
        EXPECT_EQ(TdText(Get(user, "FILename")), QLatin1String("atten.s2p"));
        EXPECT_EQ(Get(port, "STATe").Value, TAutoValue::Bool(true));
        const std::vector<TComplex> loaded = CorrectedS11(r);
        for (std::size_t i = 0; i < bare.size(); ++i) {
            EXPECT_NEAR(loaded[i].Re, bare[i].Re * c.Factor, 1e-9) << i;
            EXPECT_NEAR(loaded[i].Im, bare[i].Im * c.Factor, 1e-9) << i;
        }

        // Refused names change nothing.
        for (const char *refused :
             {"../x", "/etc/passwd", "out", "pipe", "missing", "FixtureSim"}) {
            // "out" and "pipe" reach the link and the pipe made above, because the extension is
            // added to them as well.
            EXPECT_EQ(Put(user, "FILename", Word(refused)).Hr, AutoResult::FromCode(256))
                << refused;
            EXPECT_EQ(TdText(Get(user, "FILename")), QLatin1String("atten.s2p"));
            EXPECT_EQ(Get(port, "STATe").Value, TAutoValue::Bool(true));
        }
        // Exact equality with the copy taken after loading: the refusals must not have touched the
        // network in force.
        const std::vector<TComplex> after = CorrectedS11(r);
        for (std::size_t i = 0; i < bare.size(); ++i)
            EXPECT_EQ(after[i].Re, loaded[i].Re) << i;

        // A name with a folder inside the home folder loads too.
        const QString relative = QStringLiteral("FixtureSim/atten.s2p");
        ASSERT_EQ(Put(user, "FILename", TAutoValue::Text(relative)).Hr, AutoResult::Ok);
        EXPECT_EQ(Get(port, "STATe").Value, TAutoValue::Bool(true));

        // A file with one point fails, naming it and why, as the SCPI
        // command does; the network in force stays.
        const TAutoCallResult shortFile = Put(user, "FILename", Word("short"));
        // The code differs from the 256 of a refused name, so a client can tell a file that was
        // found but could not be used.
        EXPECT_EQ(shortFile.Hr, AutoResult::FromCode(200));
        EXPECT_EQ(shortFile.Error().Description,
                  QStringLiteral("Execution error;FixtureSim/short.s2p: The file holds fewer "
                                 "than 2 data points."));
        // The name still carries its folder, since the last successful load was made with the
        // relative name.
        EXPECT_EQ(TdText(Get(user, "FILename")), relative);
        EXPECT_EQ(Get(port, "STATe").Value, TAutoValue::Bool(true));
        EXPECT_EQ(CorrectedS11(r)[3].Re, loaded[3].Re);

        // Empty text unloads and succeeds.
        ASSERT_EQ(Put(user, "FILename", Word("atten")).Hr, AutoResult::Ok);
        // The name, the switch and the data all return to the bare state, which the next branch
        // needs as its starting point.
        ASSERT_EQ(Put(user, "FILename", Word("")).Hr, AutoResult::Ok);
        EXPECT_EQ(TdText(Get(user, "FILename")), QString());
        EXPECT_EQ(Get(port, "STATe").Value, TAutoValue::Bool(false));
        EXPECT_EQ(CorrectedS11(r)[3].Re, bare[3].Re);
    }
}
