// The trace nodes of the CALCulate branch on the demo program: data arrays
// of the active and of a numbered trace against a known reflection, their
// refusals, conversion, delay and offset, data math, hold, statistics,
// smoothing and the analysis functions.

#include "AutoFixture.h"
#include "Formats.h"
#include "MarkersUnit.h"
#include "MemoryList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace
{

// The code is the low part of the result: 0x800402DC is 0x80040200 plus 0xDC, and 0xDC is 220.
const HRESULT ParameterError = Hr(0x800402DC); // 220

// A reflection whose magnitude and angle change from point to point.
TComplex Gamma(int i)
{
    // The angle is -170 degrees at point 0 and rises by 3 per point, while the magnitude starts at
    // 0.1 and rises by 0.01. Point 10 is thus 0.2 at -140 degrees. The SWR formula needs a
    // magnitude below 1, so these values serve up to point 89; point 90 would reach 1.
    const double a = (-170 + 3.0 * i) * std::numbers::pi / 180;
    const double m = 0.1 + 0.01 * i;
    return {m * std::cos(a), m * std::sin(a)};
}

// Every point's S11 of a channel, its traces recomputed.
void SetS11(TAutoHostFixture &host, int channel, TComplex (*valueOfPoint)(int))
{
    // The values go straight into the corrected data, with no sweep. The traces hold results
    // derived from them, so each trace of the channel is recalculated afterwards. The parameter is
    // a plain function pointer, so a lambda passed here cannot capture anything.
    TRange &r = *host.GetRange(channel);
    for (int i = 0; i < r.PointCount(); ++i)
        r.Point(i)->Corrected[0][0] = valueOfPoint(i);
    for (int t = 0; t < host.List(channel)->Count(); ++t)
        host.List(channel)->GetItem(t)->Recalculate();
}

// A value that is no array gives an empty vector after the result check, so callers that go on to
// index the numbers check the size first with ASSERT.
std::vector<double> Doubles(const TAutoCallResult &r)
{
    EXPECT_EQ(r.Hr, AutoResult::Ok);
    if (r.Value.Type() != TAutoType::Array)
        return {};
    EXPECT_EQ(r.Value.AsArray().Dims, 1);
    return r.Value.AsArray().Reals;
}

// The same numbers as a 1 x N two-dimensional array.
TAutoValue Row(const std::vector<double> &values)
{
    // Same numbers in the same order, only the shape differs: 51 complex points would give Count =
    // {1, 102}.
    auto a = std::make_shared<TAutoArray>();
    a->Dims = 2;
    a->Count[0] = 1;
    a->Count[1] = static_cast<std::uint32_t>(values.size());
    a->Reals = values;
    return TAutoValue::Array(std::move(a));
}

// Comparing the bytes lets a NaN equal itself, which == on doubles would not, and tells 0.0 from
// -0.0. The sizes are compared first so that memcmp stays inside both vectors.
bool BitEqual(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Each node comes from the one declared above it, so the order of the members is the order of the
// calls. Data belongs to the active trace, whichever that is when it is used.
struct TTraceNodes {
    TAutoRef Root = NewScpiRoot();
    TAutoRef Calc = Child(Root, "CALCulate");
    TAutoRef Sel = Child(Calc, "SELected");
    TAutoRef Data = Child(Sel, "DATA");
};

} // namespace

TEST(AutoTraceData, ComplexDataRoundTripAndFormattedClosedForms)
{
    // With two traces the second is the active one, so Data and the node of trace 2 below reach
    // the same trace in two ways.
    TAutoHostFixture host({2, 1, 1, 1});
    TTraceNodes n;
    const int points = static_cast<int>(host.List(0)->GetActive()->GetPointCount());
    ASSERT_GT(points, 2);
    std::vector<double> values;
    // Real and imaginary parts alternate, two numbers per point, which is the layout that SDATa
    // takes and returns.
    for (int i = 0; i < points; ++i)
        values.insert(values.end(), {Gamma(i).Re, Gamma(i).Im});

    // Written as a vector and as a single row, read back bit-equal through
    // the active trace and through its number.
    const TAutoRef byNumber = Child(Child(n.Calc, "TRACe", {TAutoValue::I4(2)}), "DATA");
    for (const TAutoValue &v : {TAutoValue::Reals(values), Row(values)}) {
        // An empty array is refused before each valid write, and the write after it must still
        // succeed.
        ASSERT_EQ(Put(n.Data, "SDATa", TAutoValue::Reals({})).Hr, ParameterError);
        ASSERT_EQ(Put(n.Data, "SDATa", v).Hr, AutoResult::Ok);
        EXPECT_TRUE(BitEqual(Doubles(Get(n.Data, "SDATa")), values));
        EXPECT_TRUE(BitEqual(Doubles(Get(byNumber, "SDATa")), values));
    }

    // The expected pair for one point, computed here independently of the program. Formats with a
    // single value have 0 as their second number.
    struct TCase {
        const char *Format;
        double (*First)(TComplex g);
        double (*Second)(TComplex g);
    };
    // At point 0, where the magnitude is 0.1 and the angle -170 degrees, MLOG gives -20, PHAS
    // gives -170 and SWR gives 1.1 / 0.9, about 1.222.
    const TCase cases[] = {
        {"MLOG", [](TComplex g) { return 20 * std::log10(std::hypot(g.Re, g.Im)); },
         [](TComplex) { return 0.0; }},
        {"PHAS", [](TComplex g) { return std::atan2(g.Im, g.Re) * 180 / std::numbers::pi; },
         [](TComplex) { return 0.0; }},
        {"SWR",
         [](TComplex g) {
             const double m = std::hypot(g.Re, g.Im);
             return (1 + m) / (1 - m);
         },
         [](TComplex) { return 0.0; }},
        // R and X of Z0 (1 + G) / (1 - G), Z0 = 50.
        {"SMIT",
         [](TComplex g) {
             // This is |1 - G| squared, the real denominator left after (1 + G) / (1 - G) is
             // multiplied above and below by the conjugate of 1 - G.
             const double d = (1 - g.Re) * (1 - g.Re) + g.Im * g.Im;
             return 50 * (1 - g.Re * g.Re - g.Im * g.Im) / d;
         },
         [](TComplex g) {
             const double d = (1 - g.Re) * (1 - g.Re) + g.Im * g.Im;
             return 50 * 2 * g.Im / d;
         }},
    };
    for (const TCase &c : cases) {
        ASSERT_EQ(Put(n.Sel, "FORMat", TAutoValue::Text(c.Format)).Hr, AutoResult::Ok);
        // The data are written again through the numbered node after the format has changed, so
        // the formatted values below come from a known input in the new format.
        ASSERT_EQ(Put(byNumber, "SDATa", TAutoValue::Reals(values)).Hr, AutoResult::Ok);
        const std::vector<double> v = Doubles(Get(n.Data, "FDATa"));
        // Two numbers per point in every format tried, so value i sits at 2 * i and its companion
        // at 2 * i + 1.
        ASSERT_EQ(v.size(), 2u * points) << c.Format;
        EXPECT_EQ(Doubles(Get(byNumber, "FDATa")), v) << c.Format;
        for (int i = 0; i < points; ++i) {
            const TComplex g = Gamma(i);
            // The tolerance is relative for large values and never falls below 1e-7: a phase of
            // -170 may be off by 1.7e-5, and a value near zero by 1e-7.
            EXPECT_NEAR(v[2 * i], c.First(g), 1e-7 * std::max(1.0, std::fabs(c.First(g))))
                << c.Format << " point " << i;
            EXPECT_NEAR(v[2 * i + 1], c.Second(g), 1e-7 * std::max(1.0, std::fabs(c.Second(g))))
                << c.Format << " point " << i;
        }
    }
}

// Refused puts change nothing, on the trace and on its memory.
TEST(AutoTraceData, RefusedPutsAndMissingMemory)
{
    TAutoHostFixture host({2, 1, 1, 1});
    SetS11(host, 0, Gamma);
    TTraceNodes n;
    const TAutoRef byNumber = Child(Child(n.Calc, "TRACe", {TAutoValue::I4(2)}), "DATA");
    const std::size_t points = host.List(0)->GetActive()->GetPointCount();
    // The reference for the whole test: the formatted data are compared with it after each refused
    // value.
    const std::vector<double> before = Doubles(Get(n.Data, "FDATa"));

    // Without a memory trace: two zeros to read, and no write.
    for (const TAutoRef &node : {n.Data, byNumber}) {
        for (const char *member : {"FMEMory", "SMEMory"}) {
            // Reading without a memory succeeds with one pair of zeros, while the write below
            // fails even though its length would fit the trace.
            EXPECT_EQ(Doubles(Get(node, member)), (std::vector<double>{0, 0})) << member;
            EXPECT_EQ(Put(node, member, TAutoValue::Reals(std::vector<double>(2 * points, 0.5))).Hr,
                      ParameterError)
                << member;
        }
    }

    // The total of 2 * points numbers is right, so the shape alone, two rows instead of one, has
    // to cause the refusal.
    auto square = std::make_shared<TAutoArray>();
    square->Dims = 2;
    square->Count[0] = 2;
    square->Count[1] = static_cast<std::uint32_t>(points);
    square->Reals.assign(2 * points, 0.5);
    // One point too few, one point too many, half a point missing, a single number, a text and the
    // two-row array.
    const TAutoValue bad[] = {
        TAutoValue::Reals(std::vector<double>(2 * points - 2, 0.5)),
        TAutoValue::Reals(std::vector<double>(2 * points + 2, 0.5)),
        TAutoValue::Reals(std::vector<double>(2 * points - 1, 0.5)),
        TAutoValue::R8(0.5),
        TAutoValue::Text("0.5,0.5"),
        TAutoValue::Array(square),
    };
    for (const TAutoValue &v : bad) {
        for (const TAutoRef &node : {n.Data, byNumber})
            for (const char *member : {"FDATa", "SDATa"})
                EXPECT_EQ(Put(node, member, v).Hr, ParameterError) << member;
        // Checked after each value and not just at the end, so a failure points at the value that
        // changed the trace.
        EXPECT_EQ(Doubles(Get(n.Data, "FDATa")), before);
    }

    // With a memory: its own length is the one that counts.
    ASSERT_EQ(Call(Child(n.Sel, "MATH"), "MEMorize").Hr, AutoResult::Ok);
    // MEMorize copies the data of the trace, so the complex and the formatted memory must equal
    // the trace's own arrays exactly.
    const std::vector<double> memory = Doubles(Get(n.Data, "SMEMory"));
    ASSERT_EQ(memory.size(), 2 * points);
    EXPECT_EQ(memory, Doubles(Get(n.Data, "SDATa")));
    EXPECT_EQ(Doubles(Get(n.Data, "FMEMory")), before);
    EXPECT_EQ(Put(n.Data, "SMEMory", TAutoValue::Reals(std::vector<double>(2 * points + 2, 0))).Hr,
              ParameterError);
    std::vector<double> written(2 * points, 0.25);
    // A NaN is accepted in the array and must be kept, which is why the check below compares bits:
    // with == the vectors would differ even if the trace stored them correctly.
    written[1] = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(Put(byNumber, "SMEMory", TAutoValue::Reals(written)).Hr, AutoResult::Ok);
    EXPECT_TRUE(BitEqual(Doubles(Get(n.Data, "SMEMory")), written));

    // A numbered trace past the list.
    ASSERT_EQ(Put(Child(n.Calc, "PARameter"), "COUNt", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    // The node was fetched while trace 2 still existed. It stays usable as an object, and the
    // number is checked again on each access, so both reading and writing now fail.
    EXPECT_EQ(Get(byNumber, "FDATa").Hr, Hr(0x800402CA));
    EXPECT_EQ(Put(byNumber, "SDATa", TAutoValue::Reals(written)).Hr, Hr(0x800402CA));
}

TEST(AutoTraceData, NodeFollowsTheActiveTraceAndStimulusAxis)
{
    TAutoHostFixture host({2, 1, 1, 1});
    TRange &r = *host.GetRange(1);
    // 201 points have 200 steps between them, so 1000 to 2000 MHz gives 5 MHz per step. The range
    // is set in MHz and the axis answers in Hz: point i lies at 1e9 + 5e6 * i.
    r.SetPointCount(201);
    r.SetStartFrequency(1000);
    r.SetStopFrequency(2000);
    r.Rebuild();
    TMeasurement &t = *host.List(1)->GetActive();
    // The trace is fitted to the rebuilt range before it is recalculated, since its number of
    // points has to match the new sweep.
    t.AdaptToRange();
    t.Recalculate();
    TTraceNodes n;
    const TAutoRef data2 =
        Child(Child(Child(n.Root, "CALCulate", {TAutoValue::I4(2)}), "SELected"), "DATA");
    const std::vector<double> x = Doubles(Get(data2, "XAXis"));
    ASSERT_EQ(x.size(), 201u);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], 1e9 + 5e6 * static_cast<double>(i), 1e-3) << i;

    // In group delay each stimulus lies between its point and the one before.
    ASSERT_EQ(Put(Child(Child(n.Root, "CALCulate", {TAutoValue::I4(2)}), "SELected"), "FORMat",
                  TAutoValue::Text("GDEL"))
                  .Hr,
              AutoResult::Ok);
    const std::vector<double> g = Doubles(Get(data2, "XAXis"));
    ASSERT_EQ(g.size(), 201u);
    // The first point has no predecessor and keeps its own frequency. The second lies at 1.0025
    // GHz, halfway between 1 and 1.005 GHz.
    EXPECT_DOUBLE_EQ(g[0], x[0]);
    for (std::size_t i = 1; i < g.size(); ++i)
        EXPECT_NEAR(g[i], (x[i - 1] + x[i]) / 2, 1e-3) << i;

    // An existing node reads whichever trace is active now.
    SetS11(host, 0, Gamma);
    // Different formats on the two traces make the same reflection read differently, so the answer
    // tells which trace was read.
    host.List(0)->GetItem(1)->SetFormat(FormatPhase);
    host.List(0)->SetActive(0);
    const std::vector<double> first = Doubles(Get(n.Data, "FDATa"));
    host.List(0)->SetActive(1);
    const std::vector<double> second = Doubles(Get(n.Data, "FDATa"));
    ASSERT_EQ(first.size(), second.size());
    // Point 0 has a magnitude of 0.1 and an angle of -170 degrees, so the first trace reads -20 dB
    // and the second -170.
    EXPECT_NEAR(first[0], 20 * std::log10(0.1), 1e-9);
    EXPECT_NEAR(second[0], -170, 1e-9);
}

TEST(AutoTraceSettings, ConversionDelayAndPhaseOffset)
{
    TAutoHostFixture host;
    TTraceNodes n;
    const TAutoRef conv = Child(n.Sel, "CONVersion");
    const TAutoRef corr = Child(n.Sel, "CORRection");
    struct TCase {
        const char *Text;
        HRESULT Hr;
        const char *Keyword;
    };
    // Short forms and full words are accepted in any case. The three refused texts follow
    // INVERSION and must leave INV standing; the last row shows that a valid word still works
    // after them.
    const TCase cases[] = {
        {"adm", AutoResult::Ok, "ADM"},       {"imp", AutoResult::Ok, "IMP"},
        {"Impedance", AutoResult::Ok, "IMP"}, {"INVERSION", AutoResult::Ok, "INV"},
        {"IMPX", Hr(0x80040268), "INV"},      {"Z", Hr(0x80040268), "INV"},
        {"", Hr(0x80040268), "INV"},          {"imp", AutoResult::Ok, "IMP"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(Put(conv, "FUNCtion", TAutoValue::Text(c.Text)).Hr, c.Hr) << c.Text;
        EXPECT_EQ(Get(conv, "FUNCtion").Value, TAutoValue::Text(c.Keyword)) << c.Text;
    }
    // The switch takes an integer as well: -1 counts as on and reads back as a Boolean true.
    ASSERT_EQ(Put(conv, "STATe", TAutoValue::I4(-1)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(conv, "STATe").Value, TAutoValue::Bool(true));
    EXPECT_TRUE(host.List(0)->GetActive()->ConversionOn);

    // A receiver has nothing to convert.
    host.List(0)->GetActive()->SetMeasModeByKeyword("A");
    // The get still succeeds in this case and answers with empty text instead of an error.
    EXPECT_EQ(Get(conv, "FUNCtion").Value, TAutoValue::Text(""));

    const TAutoRef delay = Child(corr, "EDELay");
    const TAutoRef offset = Child(corr, "OFFSet");
    // Node is a reference, so the nodes named in the table must outlive it; a temporary from Child
    // could not be used here.
    struct TNumber {
        const TAutoRef &Node;
        const char *Member;
        double Set, Read;
    };
    // A delay of 25 s is limited to 10 s. The NaN after it must leave that 10 in place, just as
    // the second NaN leaves the offset at -30.5.
    const TNumber numbers[] = {
        {delay, "TIME", 2e-9, 2e-9},
        {delay, "TIME", 25, 10},
        {delay, "TIME", std::nan(""), 10},
        {offset, "PHASe", -30.5, -30.5},
        {offset, "PHASe", std::nan(""), -30.5},
    };
    for (const TNumber &c : numbers) {
        // No number is refused and changes nothing.
        EXPECT_EQ(Put(c.Node, c.Member, TAutoValue::R8(c.Set)).Hr,
                  std::isnan(c.Set) ? AutoResult::Overflow : AutoResult::Ok)
            << c.Set;
        EXPECT_EQ(Get(c.Node, c.Member).Value, TAutoValue::R8(c.Read)) << c.Set;
    }
}

TEST(AutoTraceSettings, DataMathMemoryAndMaximumHold)
{
    TAutoHostFixture host;
    SetS11(host, 0, Gamma);
    TTraceNodes n;
    TMeasurement &t = *host.List(0)->GetActive();
    const TAutoRef math = Child(n.Sel, "MATH");
    // Deleting when there is no memory trace counts as success.
    EXPECT_EQ(Call(math, "DELete").Hr, AutoResult::Ok);
    ASSERT_EQ(Call(math, "MEMorize").Hr, AutoResult::Ok);
    // The data change between the two memorizes. With unchanged data, a second call that did
    // nothing would pass as well.
    SetS11(host, 0, [](int i) { return TComplex{0.5, 0.01 * i}; });
    // A second memorize replaces the memory with the current data.
    ASSERT_EQ(Call(math, "MEMorize").Hr, AutoResult::Ok);
    // Replaced and not added: the list still holds a single memory.
    EXPECT_EQ(t.Memories->Count(), 1);
    EXPECT_EQ(Doubles(Get(n.Data, "SMEMory")), Doubles(Get(n.Data, "SDATa")));

    struct TCase {
        const char *Text;
        HRESULT Hr;
        const char *Keyword;
    };
    // "ADDITION" is refused though it begins with the accepted "add", and MULT from the row before
    // stays in force.
    const TCase cases[] = {
        {"subtract", AutoResult::Ok, "SUBT"}, {"minus", Hr(0x80040268), "SUBT"},
        {"Divide", AutoResult::Ok, "DIV"},    {"mult", AutoResult::Ok, "MULT"},
        {"ADDITION", Hr(0x80040268), "MULT"}, {"add", AutoResult::Ok, "ADD"},
        {"normal", AutoResult::Ok, "NORM"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(Put(math, "FUNCtion", TAutoValue::Text(c.Text)).Hr, c.Hr) << c.Text;
        EXPECT_EQ(Get(math, "FUNCtion").Value, TAutoValue::Text(c.Keyword)) << c.Text;
    }
    // Back to an empty list, so deleting works with a memory as well as without one.
    ASSERT_EQ(Call(math, "DELete").Hr, AutoResult::Ok);
    EXPECT_EQ(t.Memories->Count(), 0);

    const TAutoRef hold = Child(n.Sel, "MAXHold");
    struct THold {
        int Before;
        bool Set;
        int After;
    };
    // The switch stands for maximum hold alone. Turning it off leaves a minimum hold running,
    // while turning it on replaces the minimum hold with the maximum one.
    const THold holds[] = {
        {HoldOff, true, HoldMax},  {HoldMax, true, HoldMax},  {HoldMax, false, HoldOff},
        {HoldOff, false, HoldOff}, {HoldMin, false, HoldMin}, {HoldMin, true, HoldMax},
    };
    for (const THold &h : holds) {
        // The starting state is set on the trace itself, because the node has no way to ask for a
        // minimum hold.
        t.SetHoldType(h.Before);
        EXPECT_EQ(Put(hold, "STATe", TAutoValue::Bool(h.Set)).Hr, AutoResult::Ok);
        EXPECT_EQ(t.HoldType, h.After) << h.Before << " " << h.Set;
        EXPECT_EQ(Get(hold, "STATe").Value, TAutoValue::Bool(h.After == HoldMax));
    }
}

TEST(AutoTraceSettings, StatisticsOverTheTraceAndBetweenMarkersAndSmoothing)
{
    TAutoHostFixture host;
    SetS11(host, 0, Gamma);
    TTraceNodes n;
    TMeasurement &t = *host.List(0)->GetActive();
    const TAutoRef stats = Child(n.Sel, "MSTatistics");
    const TAutoRef domain = Child(stats, "DOMain");
    const TAutoRef range = Child(domain, "MARKer");

    // Off on a fresh trace: the last values, none yet.
    EXPECT_EQ(Doubles(Get(stats, "DATA")), (std::vector<double>{0, 0, 0}));

    // The mean, sample deviation and peak-to-peak of the dB values.
    auto expected = [&](int first, int last) {
        // Both ends are included. The deviation divides by the count less one.
        std::vector<double> y;
        for (int i = first; i <= last; ++i)
            y.push_back(20 * std::log10(std::hypot(Gamma(i).Re, Gamma(i).Im)));
        // The peak-to-peak value returned below is simply last minus first, which holds because
        // the magnitude of Gamma rises from point to point. For points 10 to 30 it is 20 log10(0.4
        // / 0.2), about 6.02 dB.
        double mean = 0;
        for (double v : y)
            mean += v / static_cast<double>(y.size());
        double squares = 0;
        for (double v : y)
            squares += (v - mean) * (v - mean);
        return std::vector<double>{mean, std::sqrt(squares / static_cast<double>(y.size() - 1)),
                                   y.back() - y.front()};
    };
    // ASSERT_EQ leaves only this lambda and not the test, which is enough to keep the loop from
    // reading past a short result.
    auto near = [](const std::vector<double> &got, const std::vector<double> &want) {
        ASSERT_EQ(got.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-9) << k;
    };
    ASSERT_EQ(Put(stats, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(stats, "STATe").Value, TAutoValue::Bool(true));
    // The index of the last point, as the range given to expected includes both ends.
    const int last = static_cast<int>(t.GetPointCount()) - 1;
    near(Doubles(Get(stats, "DATA")), expected(0, last));

    // Markers 1 and 3 on points 10 and 30 bound the range.
    TMarkerList &markers = *t.Markers;
    // Indexes 0 to 2 in the list are markers 1 to 3 for the client.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(markers.AddMarker());
    const std::vector<double> x = Doubles(Get(n.Data, "XAXis"));
    markers.FindMarker(0)->SetArgumentSI(x[10]);
    // Marker 2 lies inside the range and bounds nothing. Mistaking it for an end would give the
    // statistics of points 10 to 20 or 20 to 30 instead.
    markers.FindMarker(1)->SetArgumentSI(x[20]);
    markers.FindMarker(2)->SetArgumentSI(x[30]);
    EXPECT_EQ(Put(domain, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    ASSERT_EQ(Put(range, "STARt", TAutoValue::I4(1)).Hr, AutoResult::Ok);
    ASSERT_EQ(Put(range, "STOP", TAutoValue::I4(3)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(range, "STARt").Value, TAutoValue::I4(1));
    EXPECT_EQ(Get(range, "STOP").Value, TAutoValue::I4(3));
    ASSERT_EQ(Put(domain, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(domain, "STATe").Value, TAutoValue::Bool(true));
    // 21 points now count, 10 to 30 with both ends, where the check before the markers covered the
    // whole trace.
    near(Doubles(Get(stats, "DATA")), expected(10, 30));

    // Statistics off: the last values stay.
    ASSERT_EQ(Put(stats, "STATe", TAutoValue::Bool(false)).Hr, AutoResult::Ok);
    // A flat trace of 0.5 would give a mean of about -6.02 dB and zero for the other two, so
    // statistics that were still running would show here.
    SetS11(host, 0, [](int) { return TComplex{0.5, 0}; });
    near(Doubles(Get(stats, "DATA")), expected(10, 30));

    // Without marker 3 the range switches itself off; numbers that name no
    // marker are taken as they are.
    markers.SetActiveMarker(2);
    markers.DeleteActiveMarker();
    EXPECT_EQ(Get(domain, "STATe").Value, TAutoValue::Bool(false));
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // Numbers outside the markers, negative ones included, read back unchanged. The lowest 32-bit
    // integer is the exception in this table and reads one higher.
    const std::pair<std::int32_t, std::int32_t> numbers[] = {
        {0, 0}, {-5, -5}, {16, 16}, {lowest, lowest + 1}};
    for (const auto &[set, read] : numbers) {
        EXPECT_EQ(Put(range, "STARt", TAutoValue::I4(set)).Hr, AutoResult::Ok);
        EXPECT_EQ(Get(range, "STARt").Value, TAutoValue::I4(read)) << set;
    }

    const TAutoRef smoothing = Child(n.Sel, "SMOothing");
    struct TAperture {
        double Set, Read;
    };
    // The aperture is limited to 0.01 to 20, so 50 reads 20 and 0 reads 0.01. The NaN is refused
    // and leaves the 2.5 written before it.
    const TAperture apertures[] = {{50, 20}, {0, 0.01}, {2.5, 2.5}, {std::nan(""), 2.5}};
    for (const TAperture &a : apertures) {
        EXPECT_EQ(Put(smoothing, "APERture", TAutoValue::R8(a.Set)).Hr,
                  std::isnan(a.Set) ? AutoResult::Overflow : AutoResult::Ok);
        EXPECT_EQ(Get(smoothing, "APERture").Value, TAutoValue::R8(a.Read)) << a.Set;
    }
    // 7 counts as on, like the -1 for the conversion switch, and reads back as true.
    ASSERT_EQ(Put(smoothing, "STATe", TAutoValue::I4(7)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(smoothing, "STATe").Value, TAutoValue::Bool(true));
}

TEST(AutoAnalysis, KeywordsTypeExecutionAndCoupling)
{
    TAutoHostFixture host({2, 1, 1, 1});
    // A single maximum at point 17.
    SetS11(host, 0, [](int i) { return TComplex{i == 17 ? 0.9 : 0.1 + 0.001 * i, 0}; });
    TTraceNodes n;
    const TAutoRef func = Child(n.Sel, "FUNCtion");
    const TAutoRef domain = Child(func, "DOMain");

    EXPECT_EQ(Get(func, "TYPE").Value, TAutoValue::Text("PTP"));
    // Nothing has been executed yet, so the result is an empty array and the number of points is
    // 0.
    EXPECT_EQ(Doubles(Get(func, "DATA")), std::vector<double>{});
    EXPECT_EQ(Get(func, "POINts").Value, TAutoValue::I4(0));

    struct TCase {
        const char *Text;
        HRESULT Hr;
        const char *Read;
    };
    const HRESULT ok = AutoResult::Ok, refused = Hr(0x80040268);
    // The rows run in sequence for each of the two members: "Negx" must leave BOTH, and "up" and
    // the empty text must leave NEG.
    const TCase cases[] = {{"negative", ok, "NEG"},   {"both", ok, "BOTH"},
                           {"Negx", refused, "BOTH"}, {"neg", ok, "NEG"},
                           {"up", refused, "NEG"},    {"", refused, "NEG"},
                           {"Positive", ok, "POS"}};
    for (const char *member : {"PPOLarity", "TTRansition"}) {
        for (const TCase &c : cases) {
            EXPECT_EQ(Put(func, member, TAutoValue::Text(c.Text)).Hr, c.Hr);
            EXPECT_EQ(Get(func, member).Value, TAutoValue::Text(c.Read)) << member << c.Text;
        }
    }

    ASSERT_EQ(Put(func, "TYPE", TAutoValue::Text("maximum")).Hr, AutoResult::Ok);
    // The type reads back as the client wrote it, not shortened to a keyword, unlike the polarity
    // settings above.
    EXPECT_EQ(Get(func, "TYPE").Value, TAutoValue::Text("maximum"));
    ASSERT_EQ(Call(func, "EXECute").Hr, AutoResult::Ok);
    EXPECT_EQ(Get(func, "POINts").Value, TAutoValue::I4(1));
    const std::vector<double> x = Doubles(Get(n.Data, "XAXis"));
    const std::vector<double> result = Doubles(Get(func, "DATA"));
    // One found point gives two numbers, the value and then its stimulus. The size is asserted
    // because both are indexed below.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NEAR(result[0], 20 * std::log10(0.9), 1e-9);
    EXPECT_NEAR(result[1], x[17], 1e-3);
    // A text of no function is refused and keeps the function.
    EXPECT_EQ(Put(func, "TYPE", TAutoValue::Text("xyz")).Hr, Hr(0x80040268));
    EXPECT_EQ(Get(func, "TYPE").Value, TAutoValue::Text("maximum"));
    ASSERT_EQ(Call(func, "EXECute").Hr, AutoResult::Ok);
    // Running the analysis again gives the same numbers, so the refused text has not changed the
    // function behind the name either.
    EXPECT_EQ(Doubles(Get(func, "DATA")), result);

    struct TNumber {
        const TAutoRef &Node;
        const char *Member;
        double Value;
    };
    // The range from point 5 to point 12 leaves out the peak at 17 on purpose.
    const TNumber numbers[] = {{func, "PEXCursion", 6},
                               {func, "TARGet", -12},
                               {domain, "STARt", x[5]},
                               {domain, "STOP", x[12]}};
    for (const TNumber &c : numbers) {
        ASSERT_EQ(Put(c.Node, c.Member, TAutoValue::R8(c.Value)).Hr, AutoResult::Ok);
        EXPECT_NEAR(Get(c.Node, c.Member).Value.AsR8(), c.Value, 1e-6) << c.Member;
    }
    ASSERT_EQ(Put(domain, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(domain, "STATe").Value, TAutoValue::Bool(true));
    ASSERT_EQ(Put(func, "TYPE", TAutoValue::Text("MAX")).Hr, AutoResult::Ok);
    ASSERT_EQ(Call(func, "EXECute").Hr, AutoResult::Ok);
    // Inside the range the magnitude rises up to its end, so the maximum moves from point 17 to
    // point 12.
    EXPECT_NEAR(Doubles(Get(func, "DATA"))[1], x[12], 1e-3);

    // Coupling hands the active trace's analysis range to every trace of the
    // channel; excursion and the other settings stay per trace.
    TMeasurement &other = *host.List(0)->GetItem(0);
    // The check of coupling means something only if this is not the active trace, because the
    // nodes write to the active one.
    ASSERT_NE(&other, host.List(0)->GetActive());
    EXPECT_EQ(Get(domain, "COUPle").Value, TAutoValue::Bool(false));
    EXPECT_FALSE(other.AnalysisRangeOn);
    ASSERT_EQ(Put(domain, "COUPle", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    EXPECT_EQ(Get(domain, "COUPle").Value, TAutoValue::Bool(true));
    EXPECT_TRUE(other.AnalysisRangeOn);
    // The stop was written before coupling was turned on, so switching it on must hand over the
    // existing range as well as its switch.
    EXPECT_NEAR(other.GetAnalysisStop(), x[12], 1e-3);
    // A start written while coupled has to reach the other trace at once, with no further call.
    ASSERT_EQ(Put(domain, "STARt", TAutoValue::R8(x[8])).Hr, AutoResult::Ok);
    ASSERT_EQ(Put(func, "PEXCursion", TAutoValue::R8(4.5)).Hr, AutoResult::Ok);
    EXPECT_NEAR(other.GetAnalysisStart(), x[8], 1e-3);
    EXPECT_NE(other.GetAnalysisPeakExcursion(), 4.5);
}
