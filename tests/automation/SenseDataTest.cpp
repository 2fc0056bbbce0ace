// The array members of SENSe on the demo program: point data raw and
// corrected after a sweep, the point frequencies, and the segment table
// read and written as one flat array that is checked whole before the
// table changes.

#include "AutoFixture.h"
#include "DemoSweep.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "FPoint.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>

namespace
{

// NaN is not equal to itself, so expected arrays that hold it go through ExpectSame and not
// through a plain comparison of vectors.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Unpacks the result of a get and checks its form on the way: success, one dimension, lower bound
// 0, elements of type R8. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value, so a failed get is reported and then yields an empty list.
std::vector<double> RealsOf(const TAutoCallResult &r)
{
    EXPECT_EQ(r.Hr, AutoResult::Ok);
    if (r.Value.Type() != TAutoType::Array)
        return {};
    const TAutoArray &a = r.Value.AsArray();
    EXPECT_EQ(a.Dims, 1);
    EXPECT_EQ(a.Lower[0], 0);
    EXPECT_EQ(a.Element, TAutoType::R8);
    return a.Reals;
}

// NaN equals NaN here: the arrays keep what the points hold.
void ExpectSame(const std::vector<double> &got, const std::vector<double> &want)
{
    // The values are compared exactly, without a tolerance, as the array should hold the stored
    // doubles themselves.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << i;
        } else {
            EXPECT_EQ(got[i], want[i]) << i;
        }
    }
}

// The first channel of the demo program with 201 points.
class SenseData : public ::testing::Test
{
protected:
    // The nodes are addressed with channel 1 while the host counts from 0, so both they and
    // Range() mean the same channel.
    SenseData()
    {
        Data = Child(Child(NewScpiRoot(), "SENSe", {TAutoValue::I4(1)}), "DATA");
        Segment = Child(Child(NewScpiRoot(), "SENSe", {TAutoValue::I4(1)}), "SEGMent");
        Range().SetPointCount(201);
    }
    TRange &Range() { return *Host.GetRange(0); }

    // Builds the expected array straight from the points, real and imaginary part in turn, so 201
    // points give 402 numbers. The parameter is a plain function pointer, so the lambdas passed in
    // must not capture anything.
    std::vector<double> Pairs(TComplex (*pick)(const TFPoint &))
    {
        std::vector<double> out;
        for (int i = 0; i < Range().PointCount(); ++i) {
            const TComplex v = pick(*Range().Point(i));
            out.push_back(v.Re);
            out.push_back(v.Im);
        }
        return out;
    }

    // The selector is an argument of the get, which makes CORData and RAWData properties with a
    // parameter.
    TAutoCallResult Cor(const char *selector)
    {
        return Get(Data, "CORData", {TAutoValue::Text(selector)});
    }
    TAutoCallResult Raw(const char *selector)
    {
        return Get(Data, "RAWData", {TAutoValue::Text(selector)});
    }

    // Host is declared before the nodes, so it exists when the constructor body makes them.
    TAutoHostFixture Host;
    TAutoRef Data, Segment;
};

} // namespace

TEST_F(SenseData, PointDataOfASweepBySelector)
{
    // Without a sweep the comparisons below would have no measured data to work on, so the test
    // stops if it fails.
    ASSERT_TRUE(SweepFirstChannelOnce(Host, 201));
    // One measured point made NaN: it stays NaN in the array.
    Range().StorePointRatios({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}, {NaN, NaN}},
                             3, 1);

    // The first index is the port that receives and the second the one that drives: S21 is
    // Corrected[1][0].
    const auto s11 = [](const TFPoint &p) { return p.Corrected[0][0]; };
    const auto s21 = [](const TFPoint &p) { return p.Corrected[1][0]; };
    const auto s12 = [](const TFPoint &p) { return p.Corrected[0][1]; };
    const auto s22 = [](const TFPoint &p) { return p.Corrected[1][1]; };
    const auto a = [](const TFPoint &p) { return p.ReceiverA; };
    // The selector R reads the member named ReceiverB.
    const auto r = [](const TFPoint &p) { return p.ReceiverB; };
    const auto power = [](const TFPoint &p) { return TComplex{p.MeasuredPower, 0}; };
    // Case is ignored and so is what follows the part that identifies the data: "s12x" is read as
    // S12, "Amplitude" as A and "Ref" as R.
    const struct {
        const char *Selector;
        TComplex (*Pick)(const TFPoint &);
    } cases[] = {{"S11", s11},  {"s11", s11}, {"S11 ", s11}, {"S21", s21},
                 {"s12x", s12}, {"S22", s22}, {"A", a},      {"Amplitude", a},
                 {"R", r},      {"Ref", r},   {"pow", power}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Selector);
        const std::vector<double> got = RealsOf(Cor(c.Selector));
        EXPECT_EQ(got.size(), 402u);
        ExpectSame(got, Pairs(c.Pick));
    }
    // Point 3 was the one made NaN, and its real part is element 2 * 3 = 6.
    EXPECT_TRUE(std::isnan(RealsOf(Cor("S11"))[6]));
    // Until a power-meter sweep stores readings the powers are -100.
    const std::vector<double> pow = RealsOf(Raw("POW"));
    EXPECT_EQ(pow[0], -100);
    EXPECT_EQ(pow[1], 0);
    ExpectSame(RealsOf(Raw("a")), Pairs(a));
    ExpectSame(RealsOf(Raw("R")), Pairs(r));

    // The point frequencies in Hz.
    const std::vector<double> f = RealsOf(
        Get(Child(Child(NewScpiRoot(), "SENSe", {TAutoValue::I4(1)}), "FREQuency"), "DATA"));
    ASSERT_EQ(f.size(), 201u);
    // Exact equality holds if the node converts MHz to Hz with the same single multiplication.
    for (int i = 0; i < 201; ++i)
        EXPECT_EQ(f[static_cast<std::size_t>(i)], Range().Point(i)->Frequency * 1e6) << i;

    // S1 is too short for an S-parameter, and S21 is known to CORData but refused by RAWData,
    // which takes S11.
    for (const auto &[member, selector] : {std::pair{"CORData", "S1"}, std::pair{"RAWData", "S21"},
                                           std::pair{"RAWData", "X"}, std::pair{"CORData", ""}}) {
        const TAutoCallResult bad = Get(Data, member, {TAutoValue::Text(selector)});
        EXPECT_EQ(bad.Hr, AutoResult::FromCode(219)) << member << " " << selector;
        EXPECT_EQ(bad.Error().Description, "Invalid Data Type specifier");
    }
}

TEST_F(SenseData, RawS11IsTheQuotientOfTheReadingsAndNaNWhereRIsZero)
{
    // The square of 1e300 overflows a double, so a quotient formed through the squared magnitude
    // of R would fail. The true result for that pair is 0.4 + 1.2i. The last pair tests the other
    // end, where the square of 1e-300 underflows to zero although R is not zero.
    const double big = 1e300;
    const std::vector<TComplex> readingsA = {{1, 2}, {3, -4}, {-5, 0.5},  {1, 1}, {2, 3},
                                             {1, 0}, {1, 1},  {big, big}, {7, 7}, {1, 1}};
    const std::vector<TComplex> readingsR = {{0.5, 0.25}, {0.1, -3},   {-2, 2},  {0, 0},
                                             {0, 1e-3},   {NaN, 1},    {1, NaN}, {big, -big / 2},
                                             {3, -3},     {-1e-300, 0}};
    const auto n = static_cast<std::int32_t>(readingsA.size());
    // The R readings are passed first and the A readings second; they fill the points from 0 on.
    Range().StorePointReadings(readingsR, readingsA, 0, n);
    const std::vector<double> got = RealsOf(Raw("S11"));
    ASSERT_EQ(got.size(), 402u);
    for (std::size_t i = 0; i < readingsA.size(); ++i) {
        SCOPED_TRACE(i);
        const TComplex &r = readingsR[i];
        const double re = got[2 * i], im = got[2 * i + 1];
        // A NaN in either part of R or an R of exactly zero makes both parts NaN. A zero real part
        // alone does not: (2 + 3i) / 0.001i is 3000 - 2000i.
        if (std::isnan(r.Re) || std::isnan(r.Im) || (r.Re == 0 && r.Im == 0)) {
            EXPECT_TRUE(std::isnan(re) && std::isnan(im));
            continue;
        }
        const std::complex<double> want = std::complex<double>(readingsA[i].Re, readingsA[i].Im) /
                                          std::complex<double>(r.Re, r.Im);
        // The tolerance is taken from the magnitude of the whole quotient, so a part that nearly
        // cancels is not held to its own small size.
        EXPECT_NEAR(re, want.real(), 1e-14 * std::abs(want));
        EXPECT_NEAR(im, want.imag(), 1e-14 * std::abs(want));
    }
}

TEST_F(SenseData, SegmentArrayReadsWritesAndReadsBackEqual)
{
    Device->ModelIndex = 7; // a source power range of its own (-40 to 0 dBm)
    const std::vector<double> first = RealsOf(Get(Segment, "DATA"));
    // Seven header elements and one segment of three cells: start, stop and points. In the header
    // the second element selects start and stop (0) or centre and span (1), the next four switch
    // the optional columns, and the last is the number of segments.
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(std::vector<double>(first.begin(), first.begin() + 7),
              (std::vector<double>{5, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(first[7], Range().SegmentStart(0) * 1e6);
    EXPECT_EQ(first[9], Range().SegmentPoints(0));

    // Three segments with own bandwidths, powers and delays, in centre and
    // span, with the ignored sweep-time column.
    const std::vector<double> table = {5,    1,     1,     1,  1,     1,     3,  200e6, 100e6, 11,
                                       1000, -5,    1e-3,  99, 400e6, 100e6, 21, 3000,  -6,    2e-3,
                                       99,   700e6, 200e6, 31, 1000,  -7,    0,  99};
    ASSERT_EQ(Put(Segment, "DATA", TAutoValue::Reals(table)).Hr, AutoResult::Ok);
    ASSERT_EQ(Range().SegmentCount(), 3);
    const std::vector<double> read = RealsOf(Get(Segment, "DATA"));
    // Reading gives start and stop whatever was written: centre 200 MHz with span 100 MHz becomes
    // 150 to 250 MHz. The time column is dropped and its switch reads 0, which leaves 7 + 3 * 6 =
    // 25 elements.
    const std::vector<double> want = {5,    0,     1,     1,    1,     0,     3,  150e6, 250e6,
                                      11,   1000,  -5,    1e-3, 350e6, 450e6, 21, 3000,  -6,
                                      2e-3, 600e6, 800e6, 31,   1000,  -7,    0};
    ASSERT_EQ(read.size(), want.size());
    // A small relative tolerance covers the rounding from centre and span and from the change of
    // units.
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(read[i], want[i], std::abs(want[i]) * 1e-12) << i;

    // Written back as read, and as a one-row two-dimensional array.
    ASSERT_EQ(Put(Segment, "DATA", TAutoValue::Reals(read)).Hr, AutoResult::Ok);
    EXPECT_EQ(RealsOf(Get(Segment, "DATA")), read);
    // The same numbers as a table of one row and ten columns must be taken like a flat array.
    auto row = std::make_shared<TAutoArray>();
    row->Dims = 2;
    row->Count[0] = 1;
    row->Count[1] = static_cast<std::uint32_t>(first.size());
    row->Reals = first;
    ASSERT_EQ(Put(Segment, "DATA", TAutoValue::Array(row)).Hr, AutoResult::Ok);
    EXPECT_EQ(Range().SegmentCount(), 1);
    // The column switches come from the header of each table, so the bandwidths of the three
    // segments do not stay on.
    EXPECT_FALSE(Range().SegmentListIFBW);
}

TEST_F(SenseData, ARefusedSegmentArrayChangesNothing)
{
    // With the bandwidth column alone a segment has four cells, and 7 + 2 * 4 = 15 elements in
    // all.
    const std::vector<double> table = {5,     0,  1,    0,     0,     0,  2,   100e6,
                                       200e6, 11, 1000, 300e6, 400e6, 21, 3000};
    ASSERT_EQ(Put(Segment, "DATA", TAutoValue::Reals(table)).Hr, AutoResult::Ok);
    const std::vector<double> before = RealsOf(Get(Segment, "DATA"));

    // Puts the header together from the four column switches and the number of segments, then
    // appends the cells. The number is not checked against the cells, so a case can make them
    // disagree.
    const auto rows = [](double n, std::vector<double> flags, std::vector<double> cells) {
        std::vector<double> v = {5, 0};
        v.insert(v.end(), flags.begin(), flags.end());
        v.push_back(n);
        v.insert(v.end(), cells.begin(), cells.end());
        return v;
    };
    // Each segment stays within the limit of the device, but three of them add up to 1.8 times
    // that limit, so the sum has to be checked.
    const double pointsPerRow = MaxPointCount() * 0.6;
    // The cases are built to fail for one reason where possible: the 202 segments come with the
    // matching 606 cells, so their number alone refuses them. 3e9 and -3e9 lie outside the range
    // of a 32-bit int, about 2.1e9 either way, and must be caught before conversion.
    const struct {
        const char *What;
        TAutoValue Value;
        HRESULT Hr;
    } cases[] = {
        {"seven elements", TAutoValue::Reals({5, 0, 0, 0, 0, 0, 1}), AutoResult::FromCode(215)},
        {"no segment", TAutoValue::Reals(rows(0, {0, 1, 1, 0}, {1})), AutoResult::FromCode(215)},
        {"202 segments", TAutoValue::Reals(rows(202, {0, 0, 0, 0}, std::vector<double>(606, 1e8))),
         AutoResult::FromCode(215)},
        {"a wrong count", TAutoValue::Reals(rows(1, {0, 0, 0, 0}, {1e8, 2e8})),
         AutoResult::FromCode(215)},
        {"the time column missing", TAutoValue::Reals(rows(1, {0, 0, 0, 1}, {1e8, 2e8, 11})),
         AutoResult::FromCode(215)},
        {"NaN", TAutoValue::Reals(rows(1, {0, 0, 0, 0}, {1e8, NaN, 11})),
         AutoResult::FromCode(215)},
        {"points beyond an int", TAutoValue::Reals(rows(1, {0, 0, 0, 0}, {1e8, 2e8, 3e9})),
         AutoResult::FromCode(215)},
        {"a bandwidth beyond an int",
         TAutoValue::Reals(rows(1, {1, 0, 0, 0}, {1e8, 2e8, 11, -3e9})), AutoResult::FromCode(215)},
        {"more points than the device has",
         TAutoValue::Reals(
             rows(3, {0, 0, 0, 0},
                  {1e8, 2e8, pointsPerRow, 3e8, 4e8, pointsPerRow, 5e8, 6e8, pointsPerRow})),
         AutoResult::FromCode(215)},
        {"no array", TAutoValue::R8(5), AutoResult::FromCode(220)},
        {"a text that is no number", TAutoValue::Array(std::make_shared<TAutoArray>([] {
             // Elements of type Variant are converted one by one. The text in the last place
             // cannot become a number, and this failure has its own code, not the 215 of a bad
             // table.
             TAutoArray a;
             a.Element = TAutoType::Variant;
             a.Count[0] = 8;
             a.Items.assign(8, TAutoValue::I4(0));
             a.Items[7] = TAutoValue::Text("many");
             return a;
         }())),
         AutoResult::FromCode(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const TAutoCallResult r = Put(Segment, "DATA", c.Value);
        EXPECT_EQ(r.Hr, c.Hr);
        EXPECT_EQ(r.Error().Interface, "ISCPI_SENSe_SEGMent");
        if (c.Hr == AutoResult::FromCode(215)) {
            EXPECT_EQ(r.Error().Description, "Invalid segment data");
        }
        // Checked after each case against the table from the start of the test, so a partial
        // change by one refused put would show at once.
        EXPECT_EQ(RealsOf(Get(Segment, "DATA")), before);
    }
}
