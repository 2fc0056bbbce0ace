// The marker, limit-test and ripple-limit nodes on the demo program: marker
// switching, counting and the reference marker, a marker that is not on,
// positions, values and keyword settings, the bandwidth read-out of a
// resonance whose width is known, the table arrays with their refusals,
// the limit report against its interpolation and the ripple report. Every
// read is compared with its SCPI query on the same program.

#include "AutoFixture.h"
#include "LimitLine.h"
#include "MarkersUnit.h"
#include "ScpiFixture.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

namespace
{

// An SCPI error number is added to 0x80040200 to form the HRESULT: 0x800402CC less that base is
// 0xCC, which is 204. The two codes below follow the same sum, 0xD6 for 214 and 0xDC for 220.
constexpr HRESULT NotActive = static_cast<HRESULT>(0x800402CC); // 204
constexpr HRESULT BadTable = static_cast<HRESULT>(0x800402D6);  // 214
constexpr HRESULT NoArray = static_cast<HRESULT>(0x800402DC);   // 220

// Flattens an array value to doubles, whatever type its elements have, since each passes through
// ToR8. A value that is no array gives an empty list, the same as an empty array does, so a test
// that indexes the result has to assert its size first.
std::vector<double> RealsOf(const TAutoValue &v)
{
    std::vector<double> out;
    if (v.Type() != TAutoType::Array)
        return out;
    const TAutoArray &a = v.AsArray();
    for (std::size_t i = 0; i < a.Size(); ++i) {
        double d = 0;
        ToR8(a.At(i), d);
        out.push_back(d);
    }
    return out;
}

// Splits a comma-separated answer into numbers. The last item may still carry the newline of the
// answer, which stod ignores.
std::vector<double> ScpiList(const std::string &answer)
{
    std::vector<double> out;
    std::stringstream in(answer);
    std::string item;
    // Items made of blanks or a newline are skipped, because stod throws on them. An answer of
    // "\n" thus becomes an empty list, which is what an empty array is compared with.
    while (std::getline(in, item, ','))
        if (item.find_first_not_of(" \n") != std::string::npos)
            out.push_back(std::stod(item));
    return out;
}

// The program of channel 1 with one trace, a session of SCPI on the same
// host, and the CALCulate:SELected node.
class TNodes : public ::testing::Test
{
protected:
    // The session and the node tree work on one host, so a put through a node can be seen by a
    // query and the other way round. Every test gets a new fixture and starts from fresh program
    // state.
    TNodes() : Scpi(Host), Sel(Child(Child(NewScpiRoot(), "CALCulate"), "SELected")) {}

    // The argument counts markers from 1 as SCPI does, while TMarkerList counts from 0: Mk(3) is
    // the marker that GetActiveMarkerNumber reports as 2.
    TAutoRef Mk(int k) { return Child(Sel, "MARKer", {TAutoValue::I4(k)}); }
    // The trace is looked up on each call and not stored, so the helpers read its present state.
    TMeasurement &Trace() { return *Host.List(0)->GetItem(0); }
    TMarkerList &Markers() { return *Trace().Markers; }

    // A sweep of n points from f1 to f2 Hz with S11 = h(f).
    void Sweep(double f1, double f2, int n, const std::function<std::complex<double>(double)> &h)
    {
        // The range keeps frequencies in MHz, so 1e9 Hz is stored as 1000. The range is rebuilt
        // and the trace adapted to it before the data are sent, so that the trace has n points
        // when n pairs arrive.
        TRange &r = *Host.GetRange(0);
        r.SetPointCount(n);
        r.SetStartFrequency(f1 * 1e-6);
        r.SetStopFrequency(f2 * 1e-6);
        r.Rebuild();
        Trace().AdaptToRange();
        std::ostringstream d;
        // 17 significant digits carry a double through text unchanged, so the stored data equal
        // h(f) and the tests can use tight tolerances.
        d.precision(17);
        d << "CALC1:DATA:SDAT ";
        for (int i = 0; i < n; ++i) {
            // The grid includes both ends: i = 0 gives f1 and i = n - 1 gives f2. The divisor n -
            // 1 means that n must be at least 2.
            const std::complex<double> v = h(f1 + (f2 - f1) * i / (n - 1));
            d << (i ? "," : "") << v.real() << "," << v.imag();
        }
        // A command without a query answers with an empty string. Whether it was accepted shows
        // only in the error queue, which is read next.
        EXPECT_EQ(Scpi.Send(d.str()), "");
        EXPECT_EQ(Scpi.Errors(), std::vector<std::string>{});
        // In a helper a failed ASSERT returns from the helper alone; the calling test runs on.
        ASSERT_EQ(Trace().GetPointCount(), static_cast<std::size_t>(n));
    }

    // A get equals its SCPI query: the same number, text or numbers.
    void ExpectTwin(const TAutoRef &node, const char *member, const std::string &query)
    {
        // Names the member and the query in each failure below, since many calls share these
        // lines.
        SCOPED_TRACE(std::string(member) + " / " + query);
        const TAutoCallResult r = Get(node, member);
        ASSERT_EQ(r.Hr, AutoResult::Ok);
        // The query is sent after the get, so both must see the same state; a get that changed
        // something would show up as a difference here.
        std::string answer = Scpi.Send(query);
        // Newline and closing quote are taken off the end in any order, then one opening quote off
        // the front: "MAX" in quotes with a newline becomes plain MAX, which can be compared with
        // the text value.
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '"'))
            answer.pop_back();
        if (!answer.empty() && answer.front() == '"')
            answer.erase(0, 1);
        if (r.Value.Type() == TAutoType::Text) {
            EXPECT_EQ(r.Value.AsText().toStdString(), answer);
            return;
        }
        const std::vector<double> want = ScpiList(answer);
        std::vector<double> got = RealsOf(r.Value);
        // A single number or switch is compared as a list of one, so scalars and arrays share the
        // loop below.
        if (r.Value.Type() != TAutoType::Array) {
            double d = 0;
            ASSERT_EQ(ToR8(r.Value, d), AutoResult::Ok);
            got = {d};
        }
        // Stops here on a length mismatch, because the loop indexes both lists by the size of one.
        ASSERT_EQ(got.size(), want.size());
        // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-9 for a value
        // of 0.5, but 1 Hz for a frequency of 1e9 Hz.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, std::fabs(want[i]))) << i;
    }

    // Host has to stay the first member. Members are constructed in the order of declaration, and
    // Scpi is built from Host.
    TAutoHostFixture Host{{1, 1, 1, 1}, 1};
    TScpiSession Scpi;
    TAutoRef Sel;
};

} // namespace

TEST_F(TNodes, MarkersSwitchCountAndTheReference)
{
    // Marker 3 on makes markers 1 to 3 and leaves the third active.
    EXPECT_EQ(Put(Mk(3), "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // The count is 3, but the active number is 2 because the list numbers markers from 0.
    EXPECT_EQ(Markers().GetMarkerCount(), 3);
    EXPECT_EQ(Markers().GetActiveMarkerNumber(), 2);
    EXPECT_EQ(Get(Mk(3), "STATe").Value, TAutoValue::Bool(true));
    EXPECT_EQ(Get(Mk(4), "STATe").Value, TAutoValue::Bool(false));

    // Mk 16 is the reference marker: on, and the active one.
    EXPECT_EQ(Get(Mk(16), "STATe").Value, TAutoValue::Bool(false));
    EXPECT_EQ(Put(Mk(16), "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Markers().EnableReference);
    EXPECT_EQ(Markers().GetActiveMarkerNumber(), TMarker::ReferenceNumber);
    EXPECT_EQ(Get(Mk(16), "STATe").Value, TAutoValue::Bool(true));
    // The same switch is reached through the REFerence child of an ordinary marker, here marker 1.
    EXPECT_EQ(Get(Child(Mk(1), "REFerence"), "STATe").Value, TAutoValue::Bool(true));
    EXPECT_EQ(Markers().GetMarkerCount(), 3); // the reference is not counted

    // COUNt 0 while the reference is active: the first deletion switches
    // the reference off, so one ordinary marker stays.
    EXPECT_EQ(Put(Mk(1), "COUNt", TAutoValue::I4(0)).Hr, AutoResult::Ok);
    EXPECT_FALSE(Markers().EnableReference);
    EXPECT_EQ(Get(Mk(1), "COUNt").Value, TAutoValue::I4(1));

    // Counts are limited to 0 to 15, also at both ends of the 32-bit range. The smallest int is
    // written as a difference because 2147483648 alone does not fit an int. The rows run in order,
    // each from the count the one before left, and the last leaves the five markers that the next
    // step starts from.
    const struct {
        std::int32_t Put, Count;
    } counts[] = {{20, 15}, {0, 0}, {2147483647, 15}, {4, 4}, {-2147483647 - 1, 0}, {5, 5}};
    for (const auto &c : counts) {
        // The count belongs to the whole list. It is put and read through marker 7 although that
        // marker is off after several of the rows.
        EXPECT_EQ(Put(Mk(7), "COUNt", TAutoValue::I4(c.Put)).Hr, AutoResult::Ok) << c.Put;
        EXPECT_EQ(Get(Mk(7), "COUNt").Value, TAutoValue::I4(c.Count)) << c.Put;
    }

    // Marker 2 off with five markers leaves one; ACTivate of marker 6 makes
    // markers up to it and activates it.
    EXPECT_EQ(Put(Mk(2), "STATe", TAutoValue::Bool(false)).Hr, AutoResult::Ok);
    EXPECT_EQ(Markers().GetMarkerCount(), 1);
    EXPECT_EQ(Call(Mk(6), "ACTivate").Hr, AutoResult::Ok);
    EXPECT_EQ(Markers().GetMarkerCount(), 6);
    // Number 5 in the list is marker 6.
    EXPECT_EQ(Markers().GetActiveMarkerNumber(), 5);

    // Coupling is the trace list's.
    EXPECT_EQ(Put(Mk(1), "COUPle", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Host.List(0)->MarkerCouple);
    // Coupling and count are queried without a marker number, the state of marker 6 with one.
    ExpectTwin(Mk(1), "COUPle", "CALC1:MARK:COUP?");
    ExpectTwin(Mk(1), "COUNt", "CALC1:MARK:COUN?");
    ExpectTwin(Mk(6), "STATe", "CALC1:MARK6?");
}

// A member that addresses a marker that is not on fails and changes
// nothing; the getters of child nodes still make their nodes.
TEST_F(TNodes, AMarkerThatIsNotOnAnswersMarkerNotActive)
{
    // The rows below rest on this: with no marker on, neither the addressed marker nor an active
    // one exists.
    ASSERT_EQ(Markers().GetMarkerCount(), 0);
    // With the MARK reference the bandwidth search needs an active marker. With MAX it works
    // without one, as BandwidthOfAResonance shows, and the DATA row below would not be refused.
    Put(Child(Mk(1), "BWIDth"), "REFerence", TAutoValue::Text("MARK"));
    const TAutoRef f = Child(Mk(4), "FUNCtion");
    const TAutoRef bw = Child(Mk(4), "BWIDth");
    const TAutoRef domain = Child(f, "DOMain");
    // Making a child node does not look at the marker; the refusal comes when a member of the node
    // is used.
    ASSERT_TRUE(f && bw && domain);

    // Gets, puts and a method are mixed on purpose, as each kind has to refuse. An empty Value
    // stands for a call without arguments.
    const struct {
        TAutoRef Node;
        const char *Member;
        TAutoKind Kind;
        TAutoValue Value;
    } rows[] = {
        {Mk(4), "X", TAutoKind::Get, {}},
        {Mk(4), "X", TAutoKind::Put, TAutoValue::R8(1e9)},
        {Mk(4), "Y", TAutoKind::Get, {}},
        {Mk(4), "SET_", TAutoKind::Put, TAutoValue::Text("STAR")},
        {bw, "DATA", TAutoKind::Get, {}},
        {f, "EXECute", TAutoKind::Method, {}},
        {f, "TRACking", TAutoKind::Put, TAutoValue::Bool(true)},
        {f, "TYPE", TAutoKind::Get, {}},
        {f, "TARGet", TAutoKind::Put, TAutoValue::R8(-6)},
        {f, "PEXCursion", TAutoKind::Get, {}},
        {domain, "STARt", TAutoKind::Put, TAutoValue::R8(1e9)},
        {domain, "STATe", TAutoKind::Get, {}},
        {domain, "STOP", TAutoKind::Get, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Member);
        // Invoke is used directly since the kind of call differs from row to row. A put passes its
        // value as the one argument, gets and the method pass none.
        const TAutoCallResult r = Invoke(*row.Node.Get(), QString::fromLatin1(row.Member), row.Kind,
                                         row.Value.IsEmpty() ? std::vector<TAutoValue>{}
                                                             : std::vector<TAutoValue>{row.Value});
        EXPECT_EQ(r.Hr, NotActive);
        EXPECT_EQ(r.Error().Description, "Marker not active");
    }
    // None of the refused calls may have made a marker on the way, as STATe and ACTivate do.
    EXPECT_EQ(Markers().GetMarkerCount(), 0);
    EXPECT_FALSE(Markers().EnableReference);
    // DOMain's coupling is a stub that needs no marker.
    EXPECT_EQ(Get(domain, "COUPle").Value, TAutoValue::Bool(false));
    // The put is accepted, yet the value read next is still false.
    EXPECT_EQ(Put(domain, "COUPle", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(domain, "COUPle").Value, TAutoValue::Bool(false));
}

TEST_F(TNodes, PositionsValuesAndKeywordSettings)
{
    // 201 points over 2 GHz are 10 MHz apart, so 1.5 GHz falls exactly on point 50 and the value
    // there needs no interpolation.
    Sweep(1e9, 3e9, 201, [](double f) { return std::complex<double>(0.1 + f / 1e10, 0.2); });
    Put(Mk(2), "STATe", TAutoValue::Bool(true));
    EXPECT_EQ(Put(Mk(1), "X", TAutoValue::R8(1.5e9)).Hr, AutoResult::Ok);
    EXPECT_DOUBLE_EQ(Get(Mk(1), "X").Value.AsR8(), 1.5e9);
    EXPECT_DOUBLE_EQ(Markers().FindMarker(0)->Argument, 1500); // MHz inside
    // At 1.5 GHz the real part is 0.1 + 0.15 = 0.25 and the imaginary part 0.2. The squared
    // magnitude 0.1025 gives about -9.89 dB. In a format with one value per point the second
    // number of the pair is 0.
    const std::vector<double> y = RealsOf(Get(Mk(1), "Y").Value);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_NEAR(y[0], 20 * std::log10(std::abs(std::complex<double>(0.25, 0.2))), 1e-9);
    EXPECT_EQ(y[1], 0);
    ExpectTwin(Mk(1), "Y", "CALC1:MARK1:Y?");

    // Relative to the reference marker when that is on.
    Put(Mk(16), "STATe", TAutoValue::Bool(true));
    Put(Mk(16), "X", TAutoValue::R8(1.2e9));
    // With the reference at 1.2 GHz the marker at 1.5 GHz reads as 0.3 GHz. Its own place has not
    // moved.
    EXPECT_DOUBLE_EQ(Get(Mk(1), "X").Value.AsR8(), 0.3e9);
    ExpectTwin(Mk(1), "X", "CALC1:MARK1:X?");
    // Switched off again so that the positions used further down are absolute.
    Put(Mk(16), "STATe", TAutoValue::Bool(false));

    // On a Smith chart the format's pair.
    Put(Sel, "FORMat", TAutoValue::Text("SMIT"));
    ExpectTwin(Mk(1), "Y", "CALC1:MARK1:Y?");
    // The twin check would also pass with two lists of one number, so the size of the pair is
    // checked on its own.
    EXPECT_EQ(RealsOf(Get(Mk(1), "Y").Value).size(), 2u);

    // Keyword puts: a keyword in its short or long form, in any case; any
    // other text is refused and leaves the setting.
    const TAutoRef bw = Child(Mk(1), "BWIDth"), f = Child(Mk(1), "FUNCtion");
    const HRESULT refused = AutoResult::FromCode(104);
    // The rows depend on their order: after a refused put, Read is what the last accepted row of
    // that member left. The text "mini" is longer than the short form MIN and shorter than
    // MINimum, so it is neither and MAX stays.
    const struct {
        TAutoRef Node;
        const char *Member, *Text;
        HRESULT Hr;
        const char *Read, *Twin;
    } rows[] = {
        {bw, "REFerence", "maximum", AutoResult::Ok, "MAX", "CALC1:MARK:BWID:REF?"},
        {bw, "REFerence", "mini", refused, "MAX", "CALC1:MARK:BWID:REF?"},
        {bw, "REFerence", "peak", refused, "MAX", "CALC1:MARK:BWID:REF?"},
        {bw, "REFerence", "mark", AutoResult::Ok, "MARK", "CALC1:MARK:BWID:REF?"},
        {bw, "TYPE", "bpass", AutoResult::Ok, "BPAS", "CALC1:MARK:BWID:TYPE?"},
        {bw, "TYPE", "bp", refused, "BPAS", "CALC1:MARK:BWID:TYPE?"},
        {bw, "TYPE", "notch", AutoResult::Ok, "NOTC", "CALC1:MARK:BWID:TYPE?"},
        {f, "TYPE", "rtarget", AutoResult::Ok, "RTAR", "CALC1:MARK1:FUNC:TYPE?"},
        {f, "TYPE", "xyz", refused, "RTAR", "CALC1:MARK1:FUNC:TYPE?"},
        {f, "PPOLarity", "negative", AutoResult::Ok, "NEG", "CALC1:MARK1:FUNC:PPOL?"},
        {f, "PPOLarity", "", refused, "NEG", "CALC1:MARK1:FUNC:PPOL?"},
        {f, "TTRansition", "Both", AutoResult::Ok, "BOTH", "CALC1:MARK1:FUNC:TTR?"},
        {f, "TTRansition", "up", refused, "BOTH", "CALC1:MARK1:FUNC:TTR?"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.Member) + " " + row.Text);
        EXPECT_EQ(Put(row.Node, row.Member, TAutoValue::Text(row.Text)).Hr, row.Hr);
        // Whatever form and case was put, the short form in capitals is read back: "maximum" gives
        // MAX, "rtarget" gives RTAR.
        EXPECT_EQ(Get(row.Node, row.Member).Value, TAutoValue::Text(row.Read));
        ExpectTwin(row.Node, row.Member, row.Twin);
    }

    // SET_ runs a marker-to function by its keyword, and refuses others.
    Put(Sel, "FORMat", TAutoValue::Text("MLOG"));
    // The start frequency is queried after the refusal as well, to show that an unknown keyword
    // moves nothing.
    EXPECT_EQ(Put(Mk(1), "SET_", TAutoValue::Text("nothing")).Hr, refused);
    EXPECT_EQ(Scpi.Send("SENS1:FREQ:STAR?"), ScpiReal(1e9) + "\n");
    EXPECT_EQ(Put(Mk(1), "SET_", TAutoValue::Text("start")).Hr, AutoResult::Ok);
    // Marker 1 stands at 1.5 GHz, so its marker-to-start function moves the sweep start there from
    // 1 GHz.
    EXPECT_EQ(Scpi.Send("SENS1:FREQ:STAR?"), ScpiReal(1.5e9) + "\n");

    // Response settings cross in response units, stimuli in hertz.
    Put(f, "TARGet", TAutoValue::R8(-7.5));
    Put(f, "PEXCursion", TAutoValue::R8(2.5));
    Put(f, "TRACking", TAutoValue::Bool(true));
    Put(bw, "THReshold", TAutoValue::R8(-6));
    ExpectTwin(f, "TARGet", "CALC1:MARK1:FUNC:TARG?");
    ExpectTwin(f, "PEXCursion", "CALC1:MARK1:FUNC:PEXC?");
    ExpectTwin(f, "TRACking", "CALC1:MARK1:FUNC:TRAC?");
    EXPECT_DOUBLE_EQ(Get(f, "TARGet").Value.AsR8(), -7.5);
    ExpectTwin(bw, "THReshold", "CALC1:MARK1:BWID:THR?");
}

// The DOMain node acts on the active marker, whichever marker the FUNCtion
// node that made it addresses.
TEST_F(TNodes, SearchRangeOfTheActiveMarker)
{
    // Makes five markers with the fifth active. The next line then activates marker 2, number 1 in
    // the list, so the addressed marker and the active one differ.
    Put(Mk(5), "STATe", TAutoValue::Bool(true));
    Markers().SetActiveMarker(1);
    const TAutoRef domain = Child(Child(Mk(5), "FUNCtion"), "DOMain");
    EXPECT_EQ(Put(domain, "STARt", TAutoValue::R8(1.2e9)).Hr, AutoResult::Ok);
    EXPECT_EQ(Put(domain, "STOP", TAutoValue::R8(2.5e9)).Hr, AutoResult::Ok);
    EXPECT_EQ(Put(domain, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // Numbers from 0 again: 1 is marker 2 and 4 is marker 5. The bounds are held in MHz, so the
    // 1.2e9 that was put is found as 1200.
    const TMarker &active = *Markers().FindMarker(1), &fifth = *Markers().FindMarker(4);
    EXPECT_DOUBLE_EQ(active.SearchStart, 1200);
    EXPECT_DOUBLE_EQ(active.SearchStop, 2500);
    EXPECT_TRUE(active.SearchRangeOn);
    // Fails if the node wrote to the marker it was reached through.
    EXPECT_FALSE(fifth.SearchRangeOn);
    EXPECT_DOUBLE_EQ(Get(domain, "STARt").Value.AsR8(), 1.2e9);
    // The queries leave out the marker number, in line with a range that is taken from the active
    // marker.
    ExpectTwin(domain, "STOP", "CALC1:MARK:FUNC:DOM:STOP?");
    ExpectTwin(domain, "STATe", "CALC1:MARK:FUNC:DOM?");
}

// H(f) = 1 / (1 + j 2Q (f - f0) / f0) falls to half power at f0 -+ f0 / 2Q:
// bandwidth f0 / Q around f0, found within the point spacing.
TEST_F(TNodes, BandwidthOfAResonance)
{
    // The width to be found is 2 GHz / 20 = 100 MHz, with the edges at 1.95 and 2.05 GHz. The
    // sweep of 1001 points over 1 GHz has a spacing of 1 MHz.
    const double f0 = 2e9, q = 20, spacing = 1e6;
    Sweep(1.5e9, 2.5e9, 1001,
          [&](double f) { return 1.0 / std::complex<double>(1, 2 * q * (f - f0) / f0); });
    const TAutoRef bw = Child(Mk(1), "BWIDth");
    Put(bw, "REFerence", TAutoValue::Text("MAX"));
    Put(bw, "TYPE", TAutoValue::Text("BPAS"));
    // The exact half-power level, about -3.0103 dB, is used instead of -3, since the width f0 / Q
    // holds only at half power.
    Put(bw, "THReshold", TAutoValue::R8(-10 * std::log10(2.0)));
    // No marker is on yet. A search from the maximum finds its centre without one.
    Put(bw, "STATe", TAutoValue::Bool(true));
    EXPECT_EQ(Get(bw, "STATe").Value, TAutoValue::Bool(true));

    // The four numbers are width, centre, quality factor and the response at the centre, which is
    // 0 dB as H(f0) = 1.
    const std::vector<double> d = RealsOf(Get(bw, "DATA").Value);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_NEAR(d[0], f0 / q, spacing);
    EXPECT_NEAR(d[1], f0, spacing);
    // The quality factor is centre over width, so a width that is wrong by one spacing, 1 in 100
    // MHz, shifts it by about 1 percent: 20 * 1 / 100 = 0.2.
    EXPECT_NEAR(d[2], q, q * spacing / (f0 / q));
    EXPECT_NEAR(d[3], 0, 1e-9);
    ExpectTwin(bw, "DATA", "CALC1:MARK1:BWID:DATA?");

    // No crossing 30 dB down within the sweep: zeros and the centre value.
    Put(bw, "THReshold", TAutoValue::R8(-30));
    EXPECT_EQ(RealsOf(Get(bw, "DATA").Value), (std::vector<double>{0, 0, 0, d[3]}));

    // With the marker reference: the active marker is the centre.
    Put(bw, "THReshold", TAutoValue::R8(-10 * std::log10(2.0)));
    Put(bw, "REFerence", TAutoValue::Text("MARK"));
    // The marker is off although BWIDth hangs below marker 1, so the refusal comes first and the
    // same read succeeds once the marker is on.
    EXPECT_EQ(Get(bw, "DATA").Hr, NotActive);
    Put(Mk(1), "STATe", TAutoValue::Bool(true));
    // The marker has to sit on the peak for the same width to come out, as the threshold is
    // measured from its value.
    Put(Mk(1), "X", TAutoValue::R8(f0));
    const std::vector<double> m = RealsOf(Get(bw, "DATA").Value);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NEAR(m[0], f0 / q, spacing);
    ExpectTwin(bw, "DATA", "CALC1:MARK1:BWID:DATA?");
}

// Both tables: what is accepted is read back; every refusal leaves table
// and offsets as they were.
TEST_F(TNodes, TableArraysAndTheirRefusals)
{
    // Rows of the limit table hold five numbers and rows of the ripple table four. With the
    // leading count, valid arrays have 1 + 5n or 1 + 4n elements.
    const TAutoRef limit = Child(Sel, "LIMit"), ripple = Child(Sel, "RLIMit");
    const TAutoRef offset = Child(limit, "OFFSet");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> two(11, 0.0);
    // Makes an array of the given length whose rows are all zero, so that count and length can be
    // varied apart. The size must be at least 1 because the first element is written.
    auto withCount = [](double count, std::size_t size) {
        std::vector<double> v(size, 0.0);
        v[0] = count;
        return v;
    };

    // Counts and types are cut towards zero: 2.7 fits 11 elements and not 16, and -0.5 counts as
    // 0, while -1 is refused. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, which fits
    // the 6 elements, so the range must be checked before conversion. A bad type in the second
    // row, 3 for a limit or 2 for a ripple, refuses the whole table. A value that is no array has
    // its own code.
    const struct {
        bool Limit;
        TAutoValue Value;
        HRESULT Hr;
        std::vector<double> Read; // after an accepted put
    } rows[] = {
        {true,
         TAutoValue::Reals({1, 1, 1e9, 2e9, -3, -3}),
         AutoResult::Ok,
         {1, 1, 1e9, 2e9, -3, -3}},
        {true, TAutoValue::Reals(withCount(2.7, 11)), AutoResult::Ok, withCount(2, 11)},
        {true, TAutoValue::Reals({0}), AutoResult::Ok, {0}},
        {true, TAutoValue::Reals({}), BadTable, {}},
        {true, TAutoValue::Reals(withCount(2.7, 16)), BadTable, {}},
        {true, TAutoValue::Reals(withCount(-0.5, 1)), AutoResult::Ok, {0}},
        {true, TAutoValue::Reals({-1}), BadTable, {}},
        {true, TAutoValue::Reals({nan}), BadTable, {}},
        {true, TAutoValue::Reals(withCount(inf, 6)), BadTable, {}},
        {true, TAutoValue::Reals(withCount(4294967297.0, 6)), BadTable, {}},
        {true, TAutoValue::Reals({2, 1, 1e9, 2e9, -3, -3, 3, 1e9, 2e9, 0, 0}), BadTable, {}},
        {true, TAutoValue::Reals({1, nan, 1e9, 2e9, 0, 0}), BadTable, {}},
        {true,
         TAutoValue::Reals({1, -0.5, 1e9, 2e9, 0, 0}),
         AutoResult::Ok,
         {1, 0, 1e9, 2e9, 0, 0}},
        {true, TAutoValue::I4(0), NoArray, {}},
        {true, TAutoValue::Text("1,1,1e9,2e9,0,0"), NoArray, {}},
        {false, TAutoValue::Reals({1, 1, 1e9, 2e9, 0.5}), AutoResult::Ok, {1, 1, 1e9, 2e9, 0.5}},
        {false, TAutoValue::Reals({1.9, 1, 1e9, 2e9, 0.5}), AutoResult::Ok, {1, 1, 1e9, 2e9, 0.5}},
        {false, TAutoValue::Reals({2, 1, 1e9, 2e9, 0.5}), BadTable, {}},
        {false, TAutoValue::Reals({2, 1, 1e9, 2e9, 0.5, 2, 1e9, 2e9, 0.5}), BadTable, {}},
        {false, TAutoValue::Reals({0}), AutoResult::Ok, {0}},
        {false, TAutoValue::Reals({}), BadTable, {}},
        {false, TAutoValue::R8(1), NoArray, {}},
    };
    // Both tables start with one segment, so that a refused put has something to leave unchanged.
    Put(limit, "DATA", TAutoValue::Reals({1, 1, 1e9, 2e9, 0, 0}));
    Put(ripple, "DATA", TAutoValue::Reals({1, 1, 1e9, 2e9, 1}));
    for (const auto &row : rows) {
        const TAutoRef &node = row.Limit ? limit : ripple;
        SCOPED_TRACE(testing::Message() << (row.Limit ? "LIMit " : "RLIMit ")
                                        << testing::PrintToString(RealsOf(row.Value)));
        // The offsets are set anew for each row, because an accepted limit table clears them.
        // Without this, a refused put after an accepted one would find zeros and prove nothing.
        Put(offset, "STIMulus", TAutoValue::R8(1e6));
        Put(offset, "AMPLitude", TAutoValue::R8(0.5));
        // Read from the program rather than from the row before, since the two tables keep
        // separate contents.
        const std::vector<double> before = RealsOf(Get(node, "DATA").Value);
        const TAutoCallResult r = Put(node, "DATA", row.Value);
        EXPECT_EQ(r.Hr, row.Hr);
        if (r.Hr == AutoResult::Ok) {
            EXPECT_EQ(RealsOf(Get(node, "DATA").Value), row.Read);
            if (row.Limit) { // a new limit table starts without offsets
                EXPECT_EQ(Get(offset, "STIMulus").Value, TAutoValue::R8(0));
            }
        } else {
            EXPECT_EQ(RealsOf(Get(node, "DATA").Value), before);
            EXPECT_EQ(Get(offset, "STIMulus").Value, TAutoValue::R8(1e6));
            EXPECT_EQ(Get(offset, "AMPLitude").Value, TAutoValue::R8(0.5));
            if (r.Hr == BadTable) {
                EXPECT_EQ(r.Error().Description, "Invalid limit data");
            }
        }
        // Runs after refused rows too, so both interfaces must agree on the table that was kept.
        ExpectTwin(node, "DATA", row.Limit ? "CALC1:LIM:DATA?" : "CALC1:RLIM:DATA?");
    }
    ExpectTwin(offset, "STIMulus", "CALC1:LIM:OFFS:STIM?");
    ExpectTwin(offset, "AMPLitude", "CALC1:LIM:OFFS:AMPL?");
    // The last row was a ripple put, so the offset is still 1e6. No marker is on in this test; the
    // call answers Ok all the same and the offset stays.
    EXPECT_EQ(Call(offset, "MARKer").Hr, AutoResult::Ok);
    EXPECT_EQ(Get(offset, "STIMulus").Value, TAutoValue::R8(1e6));
}

// The per-point report against the interpolation of the offset segments;
// the failing points stay recorded after the test is switched off.
TEST_F(TNodes, LimitReportsAgainstTheirInterpolation)
{
    // A ramp from -20 dB at 1 GHz to 0 dB at 3 GHz, 101 points.
    Sweep(1e9, 3e9, 101, [](double f) { return std::pow(10.0, (f / 1e8 - 30) / 20); });
    const TAutoRef limit = Child(Sel, "LIMit"), report = Child(limit, "REPort");
    // Nothing is recorded before a limit test has run.
    EXPECT_EQ(RealsOf(Get(report, "DATA").Value), std::vector<double>{});
    EXPECT_EQ(Get(report, "POINts").Value, TAutoValue::I4(0));

    // An upper line rising across the ramp, a lower one at its end, an off
    // segment, and a later upper one overwriting part of the first.
    const std::vector<double> table = {4, 1,     1.2e9, 2.2e9, -20, -8, 0,     1e9,   3e9, 0,  0,
                                       2, 2.4e9, 2.8e9, -4,    -4,  1,  1.9e9, 2.1e9, -12, -12};
    // The table goes in first and the offsets after it, because a new limit table sets them back
    // to zero.
    ASSERT_EQ(Put(limit, "DATA", TAutoValue::Reals(table)).Hr, AutoResult::Ok);
    Put(Child(limit, "OFFSet"), "STIMulus", TAutoValue::R8(0.1e9));
    Put(Child(limit, "OFFSet"), "AMPLitude", TAutoValue::R8(1));
    EXPECT_EQ(Put(limit, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);

    const TMeasurement &t = Trace();
    // Four numbers for each point: stimulus, result, upper limit, lower limit. The result is -1
    // where no segment tests the point, 1 for a pass and 0 for a failure.
    std::vector<double> want(4 * 101, 0.0);
    for (int j = 0; j < 101; ++j) {
        want[4 * j] = 1e9 + 2e7 * j;
        want[4 * j + 1] = -1;
    }
    // Segments are applied in table order, so where two overlap the later one decides the result,
    // even if the earlier one failed there.
    for (int s = 0; s < 4; ++s) {
        // Skips the leading count, then five numbers for each segment before this one.
        const double *row = table.data() + 1 + 5 * s;
        const int code = static_cast<int>(row[0]);
        if (code == 0)
            continue;
        // The offsets shift the whole line: the first segment runs from 1.3 to 2.3 GHz and from
        // -19 to -7 dB.
        const double a0 = row[1] + 0.1e9, a1 = row[2] + 0.1e9, b0 = row[3] + 1, b1 = row[4] + 1;
        const int g = t.FindPointIndex(a0 / 1e6), h = t.FindPointIndex(a1 / 1e6);
        // The end point is left out: with 1.3 GHz at point 15 and 2.3 GHz at point 65, points 15
        // to 64 are tested.
        for (int j = g; j < h; ++j) {
            const double f = 1e9 + 2e7 * j, value = f / 1e8 - 30;
            // In the middle of the first segment, at 1.8 GHz, the line is at -19 + 12 * 0.5 = -13
            // dB. The ramp is at -12 dB there, above an upper line, so the point fails.
            const double limitValue = b0 + (b1 - b0) * (f - a0) / (a1 - a0);
            // A segment writes the column of its own kind and leaves the other. The fourth segment
            // replaces the upper limit at points 50 to 59 with -11 dB.
            want[4 * j + (code == 1 ? 2 : 3)] = limitValue;
            // The sign turns the comparison round for an upper line, and a value exactly on the
            // line passes.
            want[4 * j + 1] = (value - limitValue) * (code == 1 ? -1 : 1) >= 0 ? 1 : 0;
        }
    }
    const std::vector<double> all = RealsOf(Get(report, "ALL").Value);
    ASSERT_EQ(all.size(), want.size());
    std::vector<double> failing;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_NEAR(all[i], want[i], 1e-6 * std::max(1.0, std::fabs(want[i]))) << i;
        // Index 4j + 1 holds the result and the element before it the stimulus, so this collects
        // the frequencies of the failing points.
        if (i % 4 == 1 && want[i] == 0)
            failing.push_back(want[i - 1]);
    }
    // Guards the comparison below, which would hold trivially if no point failed.
    ASSERT_FALSE(failing.empty());
    EXPECT_EQ(Get(limit, "FAIL").Value, TAutoValue::Bool(true));
    const std::vector<double> data = RealsOf(Get(report, "DATA").Value);
    ASSERT_EQ(data.size(), failing.size());
    for (std::size_t k = 0; k < data.size(); ++k)
        EXPECT_NEAR(data[k], failing[k], 1) << k;
    ExpectTwin(report, "ALL", "CALC1:LIM:REP:ALL?");
    ExpectTwin(report, "DATA", "CALC1:LIM:REP?");
    ExpectTwin(limit, "FAIL", "CALC1:LIM:FAIL?");

    // Off: no failure, the recorded points kept.
    Put(limit, "STATe", TAutoValue::Bool(false));
    EXPECT_EQ(Get(limit, "FAIL").Value, TAutoValue::Bool(false));
    // Compared exactly, since the list was recorded before and must not be worked out again.
    EXPECT_EQ(RealsOf(Get(report, "DATA").Value), data);
    EXPECT_EQ(Get(report, "POINts").Value, TAutoValue::I4(static_cast<int>(data.size())));
    ExpectTwin(report, "POINts", "CALC1:LIM:REP:POIN?");
    ExpectTwin(limit, "STATe", "CALC1:LIM?");

    const TAutoRef display = Child(limit, "DISPlay");
    EXPECT_EQ(Put(display, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // The display switch is a flag of the trace, separate from the test itself, which is off by
    // now.
    EXPECT_TRUE(t.ShowLimit);
    ExpectTwin(display, "STATe", "CALC1:LIM:DISP?");
}

TEST_F(TNodes, RippleReportListsTheTestedSegments)
{
    // 0 dB with a 2 dB step at 2 GHz.
    Sweep(1e9, 3e9, 101, [](double f) { return std::pow(10.0, (f < 2e9 ? 0.0 : 2.0) / 20); });
    const TAutoRef ripple = Child(Sel, "RLIMit");
    ASSERT_EQ(Put(ripple, "DATA",
                  TAutoValue::Reals({3, 0, 1e9, 3e9, 0.1, 1, 1.5e9, 2.5e9, 1, 1, 1e9, 1.8e9, 0.5}))
                  .Hr,
              AutoResult::Ok);
    EXPECT_EQ(Put(ripple, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // A count comes first, then three numbers for each tested segment: its number in the table,
    // its ripple and its result. The first segment is of type 0 and is left out, so the count is 2
    // and the list has 1 + 2 * 3 = 7 numbers.
    const std::vector<double> report = RealsOf(Get(Child(ripple, "REPort"), "DATA").Value);
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(report[0], 2);
    EXPECT_EQ(report[1], 2);
    EXPECT_NEAR(report[2], 2, 1e-9);
    // Here 1 marks a failure, as 2 dB exceeds the permitted 1 dB. The limit report uses the
    // opposite sense, with 0 for a failing point.
    EXPECT_EQ(report[3], 1);
    // The segments keep their numbers from the table, counted from 1, although the first is not
    // listed.
    EXPECT_EQ(report[4], 3);
    EXPECT_NEAR(report[5], 0, 1e-9);
    EXPECT_EQ(report[6], 0);
    // One failing segment is enough for the whole test to fail, even though the other passes.
    EXPECT_EQ(Get(ripple, "FAIL").Value, TAutoValue::Bool(true));
    ExpectTwin(Child(ripple, "REPort"), "DATA", "CALC1:RLIM:REP?");
    ExpectTwin(ripple, "FAIL", "CALC1:RLIM:FAIL?");
    ExpectTwin(ripple, "STATe", "CALC1:RLIM?");
    Put(ripple, "STATe", TAutoValue::Bool(false));
    // Switching the test off clears the failure although the data still exceed the limit.
    EXPECT_EQ(Get(ripple, "FAIL").Value, TAutoValue::Bool(false));

    const TAutoRef display = Child(ripple, "DISPlay");
    EXPECT_EQ(Put(display, "LINE", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_TRUE(Trace().ShowRippleLimit);
    ExpectTwin(display, "LINE", "CALC1:RLIM:DISP:LINE?");
    // The selection reads 1 before anything has been put.
    EXPECT_EQ(Get(display, "SELect").Value, TAutoValue::I4(1));
    ExpectTwin(display, "SELect", "CALC1:RLIM:DISP:SEL?");
    EXPECT_EQ(Put(display, "SELect", TAutoValue::I4(3)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(display, "Value").Value, TAutoValue::Text(""));
    EXPECT_EQ(Put(display, "Value", TAutoValue::Text("ABS")).Hr, AutoResult::Ok);
}
