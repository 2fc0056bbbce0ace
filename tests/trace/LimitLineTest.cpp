// The limit line and the ripple limit line of a trace: which points fail,
// the figures of the ripple intervals, the editing rules and when the trace
// evaluates them.

#include "MarkerFixture.h"

#include "LimitLine.h"
#include "TestNumbers.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{

std::vector<int> Failed(const TLimitLine &line)
{
    std::vector<int> points;
    for (int k = 0; k < line.GetFailCount(); ++k)
        points.push_back(line.GetFailPoint(k));
    return points;
}

std::vector<int> Failed(const TRippleLine &line)
{
    std::vector<int> points;
    for (int k = 0; k < line.GetFailCount(); ++k)
        points.push_back(line.GetFailPoint(k));
    return points;
}

std::vector<int> Span(int first, int last)
{
    std::vector<int> points;
    for (int i = first; i <= last; ++i)
        points.push_back(i);
    return points;
}

// 201 points at 100, 101, ..., 300 MHz, log magnitude; the limit test on.
class LimitTest : public ::testing::Test
{
protected:
    LimitTest() { T.Trace->LimitTest = true; }

    TLimitLine &Line() { return *T.Trace->LimitLine; }
    // Appends a segment with the given fields through the editing calls.
    void Add(double beg, double end, double begValue, double endValue, int type)
    {
        TLimitLine &line = Line();
        line.InsertSegment(line.SegmentCount());
        const int i = line.SegmentCount() - 1;
        line.SetEndArgument(i, end);
        line.SetBegArgument(i, beg);
        line.SetBegValue(i, begValue);
        line.SetEndValue(i, endValue);
        line.SetLimitType(i, type);
    }

    TValueTrace T{201, 100, 300};
};

} // namespace

TEST_F(LimitTest, OffsetSegmentCoversAndInterpolates)
{
    // 100 ... 200, -3 ... -5, lower limit, shifted by 10 MHz and 1 dB: it
    // covers 110 ... 210 inclusive, and its limit at 160 MHz is exactly -3.
    Add(100, 200, -3, -5, LimitMin);
    Line().SetStimulusOffset(10);
    Line().SetResponseOffset(1);
    T.Set([](double) { return -100.0; });
    EXPECT_EQ(Failed(Line()), Span(10, 110));
    EXPECT_FALSE(Line().IsPassed());

    struct {
        double value;
        bool fails;
    } const cases[] = {{-3.0, false}, {-3.0001, true}, {-2.9, false},
                       {NaN, true},   {Inf, true},     {-Inf, true}};
    for (const auto &c : cases) {
        T.Set([&](double x) { return x == 160 ? c.value : 0.0; });
        EXPECT_EQ(Failed(Line()), c.fails ? std::vector<int>{60} : std::vector<int>{}) << c.value;
        EXPECT_EQ(Line().IsPassed(), !c.fails) << c.value;
    }
}

TEST_F(LimitTest, UpperLimitsSharedEdgesAndUntestedTypes)
{
    Add(120, 130, 1, 1, LimitMax);
    Add(130, 140, 1, 0, LimitMax);   // shares the point at 130
    Add(150, 160, 0, 0, LimitOff);   // kept, never tested
    Add(170, 180, 0, 0, 3);          // drawn, never tested
    Add(190, 190, -5, 99, LimitMax); // zero width: only 190, against -5
    // Begin above end, as a table file may hold it: covers no point.
    Line().Segments.push_back({200, 195, 100, 100, LimitMin});
    struct {
        double x;
        double value;
        bool fails;
    } const cases[] = {
        {130, 1.5, true},  {130, 1.0, false}, {125, Inf, true}, {125, -Inf, true},
        {125, NaN, true},  {155, NaN, false}, {175, 50, false}, {119, NaN, false},
        {190, -4.9, true}, {190, -5, false},  {191, 50, false},
    };
    for (const auto &c : cases) {
        T.Set([&](double x) { return x == c.x ? c.value : -20.0; });
        const std::vector<int> expected =
            c.fails ? std::vector<int>{static_cast<int>(c.x) - 100} : std::vector<int>{};
        EXPECT_EQ(Failed(Line()), expected) << c.x << " " << c.value;
    }
}

TEST_F(LimitTest, EditingRulesAndNotifications)
{
    TLimitLine &line = Line();
    line.InsertSegment(5); // empty table: zero width at the first stimulus
    ASSERT_EQ(line.SegmentCount(), 1);
    EXPECT_EQ(line.GetBegArgument(0), 100);
    EXPECT_EQ(line.GetEndArgument(0), 100);

    line.SetEndArgument(0, 150);
    line.SetBegArgument(0, 170); // above the end: drags the end along
    EXPECT_EQ(line.GetEndArgument(0), 170);
    line.SetEndArgument(0, 120); // below the begin: drags the begin along
    EXPECT_EQ(line.GetBegArgument(0), 120);
    line.SetEndArgument(0, 140);

    // Values are pulled into the log-magnitude reference range.
    line.SetBegValue(0, 1e9);
    EXPECT_EQ(line.GetBegValue(0), T.Trace->GetRefValueMax());
    line.SetEndValue(0, -1e9);
    EXPECT_EQ(line.GetEndValue(0), T.Trace->GetRefValueMin());
    line.SetBegValue(0, NaN);
    EXPECT_EQ(line.GetBegValue(0), T.Trace->GetRefValueMax());

    line.InsertSegment(99); // past the end: copies the last one's stimuli
    ASSERT_EQ(line.SegmentCount(), 2);
    EXPECT_EQ(line.GetBegArgument(1), 120);
    EXPECT_EQ(line.GetEndArgument(1), 140);
    EXPECT_EQ(line.GetBegValue(1), 0);
    EXPECT_EQ(line.GetLimitType(1), LimitOff);

    // Each change asks for a repaint and names the line as sender; an
    // offset equal to the current one within 1e-12 changes nothing.
    line.SetStimulusOffset(5);
    const int repaints = T.Channel.Window.Repaints;
    const std::size_t events = T.Channel.Window.Senders.size();
    EXPECT_EQ(T.Channel.Window.Senders.back(), &line);
    line.SetStimulusOffset(5 + 1e-13);
    EXPECT_EQ(line.StimulusOffset, 5);
    EXPECT_EQ(T.Channel.Window.Repaints, repaints);
    EXPECT_EQ(T.Channel.Window.Senders.size(), events);

    // An index outside the table changes nothing and reads a default.
    const int before = T.Channel.Window.Repaints;
    for (int i : {-1, 2}) {
        line.SetBegArgument(i, 1);
        line.SetEndArgument(i, 1);
        line.SetBegValue(i, 1);
        line.SetEndValue(i, 1);
        line.SetLimitType(i, LimitMax);
        EXPECT_EQ(line.GetBegArgument(i), 0);
        EXPECT_EQ(line.GetLimitType(i), LimitOff);
        line.DeleteSegment(i);
    }
    EXPECT_EQ(line.SegmentCount(), 2);
    EXPECT_EQ(T.Channel.Window.Repaints, before);

    line.Clear();
    EXPECT_EQ(line.SegmentCount(), 0);
    EXPECT_EQ(line.StimulusOffset, 0);
    line.DeleteSegment(0); // empty: nothing
}

TEST_F(LimitTest, VerdictFollowsTheTraceSwitchAndEvaluations)
{
    T.Trace->LimitTest = false;
    Add(100, 300, -10, -10, LimitMin);
    T.Set([](double) { return -20.0; });
    // With the test off the data replacement does not evaluate; the setters
    // do, but the verdict is still a pass.
    EXPECT_TRUE(Line().IsPassed());
    Line().SetLimitType(0, LimitMin);
    EXPECT_EQ(Line().GetFailCount(), 201);
    EXPECT_TRUE(Line().IsPassed());

    T.Trace->SetLimitTest(true);
    EXPECT_FALSE(Line().IsPassed());
    // Deleting the failing segment leaves the verdict until the next run.
    Line().DeleteSegment(0);
    EXPECT_FALSE(Line().IsPassed());
    T.Trace->EndOfSweep();
    EXPECT_TRUE(Line().IsPassed());
}

namespace
{

class RippleTest : public ::testing::Test
{
protected:
    RippleTest() { T.Trace->RippleTest = true; }

    TRippleLine &Line() { return *T.Trace->RippleLine; }
    void Add(double beg, double end, double limit, int type = RippleOn)
    {
        TRippleLine &line = Line();
        line.InsertSegment(line.SegmentCount());
        const int i = line.SegmentCount() - 1;
        line.SetEndArgument(i, end);
        line.SetBegArgument(i, beg);
        line.SetRippleLimit(i, limit);
        line.SetRippleType(i, type);
    }

    // Values 1, 2, 3, 6 at 110 ... 113 MHz, 100 elsewhere.
    TValueTrace T{201, 100, 300};
    void SetExample(double fourth = 6)
    {
        T.Set([&](double x) {
            if (x >= 110 && x <= 113)
                return x == 113 ? fourth : x - 109;
            return 100.0;
        });
    }
};

} // namespace

TEST_F(RippleTest, ExampleInterval)
{
    Add(110, 113, 6);
    SetExample();
    EXPECT_EQ(Line().GetMeanValue(0), 3);
    EXPECT_EQ(Line().GetMinValue(0), 1);
    EXPECT_EQ(Line().GetMaxValue(0), 6);
    struct {
        double limit;
        std::vector<int> failed;
    } const cases[] = {{6, {}}, {5.9, {13}}, {3.9, {10, 13}}, {-1, {10, 11, 12, 13}}};
    for (const auto &c : cases) {
        Line().SetRippleLimit(0, c.limit);
        EXPECT_EQ(Failed(Line()), c.failed) << c.limit;
        EXPECT_EQ(Line().IsPassed(), c.failed.empty()) << c.limit;
    }
}

TEST_F(RippleTest, NonFiniteValuesFailAndStayOutOfTheFigures)
{
    Add(110, 113, 6);
    for (double bad : {NaN, Inf, -Inf}) {
        SetExample(bad);
        EXPECT_EQ(Line().GetMeanValue(0), 2) << bad;
        EXPECT_EQ(Line().GetMinValue(0), 1) << bad;
        EXPECT_EQ(Line().GetMaxValue(0), 3) << bad;
        EXPECT_EQ(Failed(Line()), std::vector<int>{13}) << bad;
    }
}

TEST_F(RippleTest, IntervalEdgesEmptyIntervalsAndUntestedSegments)
{
    // Begin between two points: the scan starts at the point below (value
    // 100), which is not inside and takes no part.
    Add(109.5, 113, 6);
    // Between two points: no point, figures 0, nothing fails.
    Add(120.25, 120.75, 0);
    // Not tested: keeps its figures of 0 and fails nothing.
    Add(100, 300, 0, RippleOff);
    // Overlapping the first: the point with 6 is recorded twice.
    Add(112, 113, 0);
    // Begin above end, as a table file may hold it: holds no point.
    Line().Segments.push_back(Line().Segments[3]);
    std::swap(Line().Segments[4].BegArgument, Line().Segments[4].EndArgument);
    SetExample();
    EXPECT_EQ(Line().GetMeanValue(0), 3);
    EXPECT_EQ(Line().GetMinValue(0), 1);
    for (int i : {1, 2, 4}) {
        EXPECT_EQ(Line().GetMeanValue(i), 0) << i;
        EXPECT_EQ(Line().GetMinValue(i), 0) << i;
        EXPECT_EQ(Line().GetMaxValue(i), 0) << i;
    }
    EXPECT_EQ(Failed(Line()), (std::vector<int>{12, 13}));
    Line().SetRippleLimit(3, 3);
    EXPECT_TRUE(Line().IsPassed());

    // A type other than 1 stops the test; the segment keeps its figures.
    Line().SetRippleType(0, 2);
    EXPECT_EQ(Line().GetMeanValue(0), 3);
    T.Trace->RippleTest = false;
    Line().SetRippleLimit(3, 0);
    EXPECT_EQ(Line().GetFailCount(), 2);
    EXPECT_TRUE(Line().IsPassed());
}

TEST_F(RippleTest, EditingRules)
{
    TRippleLine &line = Line();
    line.InsertSegment(0);
    EXPECT_EQ(line.GetBegArgument(0), 100);
    line.SetEndArgument(0, 150);
    line.SetBegArgument(0, 160);
    EXPECT_EQ(line.GetEndArgument(0), 160);
    line.SetRippleLimit(0, 1e9);
    EXPECT_EQ(line.GetRippleLimit(0), T.Trace->GetRefValueMax());
    line.InsertSegment(-3);
    ASSERT_EQ(line.SegmentCount(), 2);
    EXPECT_EQ(line.GetBegArgument(1), 160);
    EXPECT_EQ(line.GetRippleLimit(1), 0);
    EXPECT_EQ(T.Channel.Window.Senders.back(), &line);
    for (int i : {-1, 2}) { // outside the table: nothing changes
        line.SetBegArgument(i, 1);
        line.SetEndArgument(i, 1);
        line.SetRippleLimit(i, 1);
        line.SetRippleType(i, 1);
        EXPECT_EQ(line.GetRippleLimit(i), 0);
    }
    EXPECT_EQ(line.GetBegArgument(0), 160);
    line.DeleteSegment(1);
    line.Clear();
    EXPECT_EQ(line.SegmentCount(), 0);
}
