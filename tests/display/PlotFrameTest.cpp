// The plot frame: the layout of the panes, the grid step, and what a paint
// leaves in the back buffer. Expected rows and columns come from the layout
// and chart rules (margins of CharWidth and LineHeight, grid rows at
// T + i (B - T) div Divisions, value rows by the value mapping), worked out
// here from the frame's measured font metrics.

#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "ViewFixture.h"

#include <QImage>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

TEST(PlotLayout, PanesOfEveryLayout)
{
    using R = TPlotRect;
    struct Case {
        int layout;
        bool maximized;
        int active;
        R plot;
        std::array<R, 4> panes;
    } cases[] = {
        // 300 pixels high, one 15-pixel caption line: the first pane ends
        // at (284 - 17) / 2, the split measured from the paint-box top.
        {1, false, 0, {0, 17, 400, 284}, {R{0, 17, 400, 133}, R{0, 133, 400, 284}, R{}, R{}}},
        {0, false, 0, {0, 2, 400, 284}, {R{0, 2, 400, 284}, R{}, R{}, R{}}},
        {2, false, 0, {0, 2, 400, 284}, {R{0, 2, 200, 284}, R{200, 2, 400, 284}, R{}, R{}}},
        {3,
         false,
         0,
         {0, 2, 400, 284},
         {R{0, 2, 400, 94}, R{0, 94, 400, 188}, R{0, 188, 400, 284}, R{}}},
        {4,
         false,
         0,
         {0, 2, 401, 284},
         {R{0, 2, 200, 141}, R{200, 2, 401, 141}, R{0, 141, 200, 284}, R{200, 141, 401, 284}}},
        {5,
         false,
         0,
         {0, 2, 400, 284},
         {R{0, 2, 400, 70}, R{0, 70, 400, 140}, R{0, 140, 400, 210}, R{0, 210, 400, 284}}},
        {4, true, 2, {0, 2, 400, 284}, {R{}, R{}, R{0, 2, 400, 284}, R{}}},
        {9, false, 0, {0, 2, 400, 284}, {R{}, R{}, R{}, R{}}},
        // Caption lines pushing the top past the splits: rows stay inside
        // the plot rectangle and never turn inside out.
        {5,
         false,
         0,
         {0, 40, 400, 60},
         {R{0, 40, 400, 40}, R{0, 40, 400, 40}, R{0, 40, 400, 40}, R{0, 40, 400, 60}}},
        {1, false, 0, {0, 50, 400, 30}, {R{0, 50, 400, 50}, R{0, 50, 400, 50}, R{}, R{}}},
    };
    for (const Case &c : cases) {
        std::array<R, 4> panes{};
        TDrawingPlane::LayoutSubViews(c.layout, c.maximized, c.active, c.plot, panes);
        for (int i = 0; i < 4; ++i) {
            const R &got = panes[static_cast<std::size_t>(i)];
            const R &want = c.panes[static_cast<std::size_t>(i)];
            EXPECT_TRUE(got.Left == want.Left && got.Top == want.Top && got.Right == want.Right &&
                        got.Bottom == want.Bottom)
                << "layout " << c.layout << " pane " << i << ": " << got.Left << "," << got.Top
                << "," << got.Right << "," << got.Bottom;
        }
    }
}

TEST(PlotLayout, GridStep)
{
    const struct {
        double a, b, step;
    } cases[] = {
        {0, 100, 10},   {150, 0, 20},           {0, 450, 50},
        {0, 600, 100},  {0, 1000, 100},         {5, 5, 0},
        {1, 1.5, 0.05}, {100, 100.002, 0.0002}, {0, std::numeric_limits<double>::infinity(), 0}};
    for (const auto &c : cases)
        EXPECT_NEAR(TDrawingPlane::GridStep(c.a, c.b), c.step, c.step * 1e-12) << c.a << " " << c.b;
}

class PlotPaintTest : public TViewTest
{
protected:
    void SetUp() override
    {
        TViewTest::SetUp();
        Properties->SetFontSize(11);
        Plane = View->GetDrawingPlane();
        View->resize(400, 300);
        Plane->setGeometry(0, 0, 400, 300);
        Trace = View->GetSubView(0).GetTrace(0);
    }

    // n points from 100 to 200 MHz, the trace in the real format scaled
    // 0.1 per division with 0 in the middle row: top value 0.5, full
    // scale 1.
    void Fill(int n, double value)
    {
        TRange *range = View->GetRange();
        range->SetPointCount(n);
        range->SetStartFrequency(100);
        range->SetStopFrequency(200);
        Trace->SetFormat(FormatReal);
        Trace->SetScaleDiv(0.1);
        Trace->SetRefValue(0);
        Trace->SetRefPosition(5);
        Trace->SetPartialData(std::vector<TComplex>(static_cast<std::size_t>(n), {value, 0}), 0, n);
    }

    TColor At(int x, int y) const { return FromQColor(Plane->BackBuffer().pixelColor(x, y)); }

    // The chart rectangle the margins give pane 0 with one trace.
    TPlotRect ExpectedChart() const
    {
        const TPlotRect &v = View->GetSubView(0).ViewRect;
        return TPlotRect{v.Left + 2 * Plane->CharWidth + 2 + Plane->ScaleMargin,
                         v.Top + Plane->LineHeight + 1, v.Right - 2 * Plane->CharWidth - 2,
                         v.Bottom - Plane->LineHeight - 1};
    }

    // The value mapping: k = (B - T - P) / full scale, truncation after
    // adding 0.5, the pen width div 4 below the top, limited to one pixel
    // outside the chart.
    static int Row(const TPlotRect &c, double value, int pen)
    {
        const double k = (c.Bottom - c.Top - pen) / 1.0;
        const int y = static_cast<int>(std::trunc((0.5 - value) * k + 0.5)) + c.Top + pen / 4;
        return std::clamp(y, c.Top - 1, c.Bottom + 1);
    }

    TDrawingPlane *Plane = nullptr;
    TMeasurement *Trace = nullptr;
};

TEST_F(PlotPaintTest, FrameGridAndFlatCurve)
{
    Fill(11, 0.23);
    Plane->PaintPlot();
    ASSERT_EQ(Plane->BackBuffer().size(), QSize(400, 300));
    EXPECT_EQ(Plane->PlotRect.Top, 2);
    EXPECT_EQ(Plane->PlotRect.Bottom, 300 - Plane->LineHeight - 1);
    const TPlotRect c = View->GetSubView(0).ChartRect;
    const TPlotRect want = ExpectedChart();
    ASSERT_EQ(std::tie(c.Left, c.Top, c.Right, c.Bottom),
              std::tie(want.Left, want.Top, want.Right, want.Bottom));
    const TPlotRect s = View->GetSubView(0).StripRect;
    EXPECT_EQ(std::tie(s.Left, s.Top, s.Right, s.Bottom),
              std::make_tuple(c.Left, c.Bottom + 1, c.Right, c.Bottom + Plane->LineHeight));

    const TColor grid = Properties->GetGridColor();
    const TColor trace = Properties->GetMainColor(0);
    // Grid rows 1..9 across the chart; the frame one pixel outside.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(At(c.Left + 3, c.Top + i * (c.Bottom - c.Top) / 10), grid) << i;
    EXPECT_EQ(At(c.Left - 1, c.Top + 5), grid);
    EXPECT_EQ(At(c.Right, c.Top + 5), grid);
    // One window: the border in the grid colour.
    EXPECT_EQ(At(1, 150), grid);
    // Stimulus grid at multiples of 10 MHz: 110 .. 190, nine lines.
    for (int f = 110; f < 200; f += 10) {
        const int x =
            static_cast<int>(std::trunc((f - 100) * (c.Right - c.Left) / 100.0 + 0.5)) + c.Left;
        EXPECT_EQ(At(x, c.Top + 3), grid) << f;
    }
    // The flat curve on its row, from the left edge to just before the right.
    const int row = Row(c, 0.23, 1);
    for (int x = c.Left; x < c.Right; x += 7)
        EXPECT_EQ(At(x, row), trace) << x;
    EXPECT_NE(At(c.Left + 3, row - 1), trace);
    EXPECT_NE(At(c.Left + 3, row + 1), trace);
}

TEST_F(PlotPaintTest, ValuesBeyondTheChartAndOnePointTraces)
{
    const struct {
        int points;
        double value;
        int pen;
    } cases[] = {
        {11, 50, 1},   {11, std::numeric_limits<double>::infinity(), 2},
        {1, 0.1, 1},   {1, -0.3, 3},
        {11, -0.2, 4}, {2, 0.4, 2},
    };
    for (const auto &c : cases) {
        Properties->SetDataWidth(c.pen);
        Fill(c.points, c.value);
        Plane->PaintPlot();
        const TPlotRect chart = View->GetSubView(0).ChartRect;
        // The polyline grows down from the mapped row by the width; a
        // one-point trace spans the chart at its value. A value above the
        // chart lies on the frame's row, which the frame paints over.
        const int row = Row(chart, c.value, c.pen);
        for (int dy = 0; dy < c.pen; ++dy) {
            const int y = row + dy;
            const TColor want =
                y == chart.Top - 1 ? Properties->GetGridColor() : Properties->GetMainColor(0);
            EXPECT_EQ(At(chart.Left + 20, y), want)
                << c.points << " " << c.value << " width " << c.pen << " dy " << dy;
        }
        EXPECT_NE(At(chart.Left + 20, row + c.pen), Properties->GetMainColor(0))
            << c.points << " " << c.value << " width " << c.pen;
    }
}

TEST_F(PlotPaintTest, BorderOfTheActiveWindow)
{
    Fill(11, 0);
    const struct {
        int windows, active;
        TColor (TViewProperties::*colour)() const;
    } cases[] = {{1, 0, &TViewProperties::GetGridColor},
                 {2, 0, &TViewProperties::GetFontColor},
                 {2, 1, &TViewProperties::GetGridColor}};
    for (const auto &c : cases) {
        Display.Windows = c.windows;
        Display.ActiveView = c.active;
        Plane->PaintPlot();
        EXPECT_EQ(At(1, 100), (Properties.get()->*c.colour)()) << c.windows << " " << c.active;
        EXPECT_EQ(At(398, 100), (Properties.get()->*c.colour)());
    }
}

TEST_F(PlotPaintTest, NoStripAndEmptyScales)
{
    Fill(11, 0);
    Display.NoStrip = true;
    Plane->PaintPlot();
    const TPlotRect c = View->GetSubView(0).ChartRect;
    EXPECT_EQ(c.Bottom, View->GetSubView(0).ViewRect.Bottom - 1);
    const TPlotRect s = View->GetSubView(0).StripRect;
    EXPECT_EQ(s.Left | s.Top | s.Right | s.Bottom, 0);
}

TEST_F(PlotPaintTest, TinyPanesEndInsideTheirBounds)
{
    Fill(101, 0.1);
    for (int layout : {0, 4, 5})
        for (int w = 1; w <= 60; w += 7)
            for (int h = 1; h <= 40; h += 3) {
                View->SetTraceLayout(layout);
                Plane->setGeometry(0, 0, w, h);
                Plane->PaintPlot();
                EXPECT_EQ(Plane->BackBuffer().size(), QSize(w, h));
                for (int i = 0; i < 4; ++i) {
                    const TPlotRect &r = View->GetSubView(i).ViewRect;
                    EXPECT_LE(r.Top, r.Bottom) << w << "x" << h << " pane " << i;
                    const TPlotRect &c = View->GetSubView(i).ChartRect;
                    EXPECT_LE(c.Left, c.Right);
                    EXPECT_LE(c.Top, c.Bottom);
                }
            }
}

TEST(PlotLabels, ValueAndStimulusTexts)
{
    const struct {
        double value;
        int minDecimals, maxDecimals;
        const char *text;
    } cases[] = {{-10, 1, 3, "-10.0"}, {0.1234, 1, 3, "0.123"},
                 {2.5, 1, 3, "2.5"},   {-0.0001, 1, 3, "0.0"},
                 {100, 0, 6, "100"},   {1.25, 0, 6, "1.25"},
                 {1e-7, 0, 6, "0"},    {3133.3333333, 0, 6, "3133.333333"}};
    for (const auto &c : cases)
        EXPECT_EQ(TDrawingPlane::FormatLabel(c.value, c.minDecimals, c.maxDecimals),
                  QString::fromLatin1(c.text))
            << c.value;
}

TEST_F(PlotPaintTest, LabelsStripAndPositionMark)
{
    Fill(11, 0);
    View->GetRange()->PointPosition = -1;
    Plane->PaintPlot();
    const TPlotRect c = View->GetSubView(0).ChartRect;
    const TPlotRect s = View->GetSubView(0).StripRect;
    const TColor font = Properties->GetFontColor();
    // Every grid row has ink of a value label in the column left of the
    // chart, within half a line of the row.
    const int half = Plane->LineHeight / 2 + 1;
    for (int i = 0; i <= 10; ++i) {
        const int row = c.Top + i * (c.Bottom - c.Top) / 10;
        bool inked = false;
        for (int y = row - half; y <= row + half; ++y)
            for (int x = c.Left - Plane->ScaleMargin - Plane->CharWidth + 1; x < c.Left - 1; ++x)
                inked = inked || At(x, y) == font;
        EXPECT_TRUE(inked) << "value label " << i;
    }
    // The strip is filled in the axis colour, the labels on it.
    EXPECT_EQ(At(s.Left, s.Bottom - 1), Properties->GetXAxisColor());
    bool labelled = false;
    for (int y = s.Top; y < s.Bottom; ++y)
        for (int x = s.Left; x < s.Right; ++x)
            labelled = labelled || At(x, y) == font;
    EXPECT_TRUE(labelled);
    // No point being measured: the mark points down at the middle.
    const int middle = c.Left + (c.Right - c.Left) / 2;
    EXPECT_EQ(At(middle, c.Bottom - 1), font);
    const int h = (Plane->LineHeight - 1) / 2;
    EXPECT_EQ(At(middle, c.Bottom - 1 - h), font);

    // The mark follows the point being measured: point 2 of 100..200 MHz.
    View->GetRange()->PointPosition = 2;
    Plane->PaintPlot();
    const int x5 = static_cast<int>(std::trunc(20 * (c.Right - c.Left) / 100.0 + 0.5)) + c.Left;
    EXPECT_EQ(At(x5, c.Bottom - 1), font);
}

// A one-point sweep has no stimulus range to place its measured point on:
// the position mark sits at the middle of the chart.
TEST_F(PlotPaintTest, PositionMarkOfAOnePointSweepSitsInTheMiddle)
{
    Fill(1, 0.3);
    View->GetRange()->PointPosition = 0;
    Plane->PaintPlot();
    const TPlotRect c = View->GetSubView(0).ChartRect;
    const TColor font = Properties->GetFontColor();
    const int middle = c.Left + (c.Right - c.Left) / 2;
    const int h = (Plane->LineHeight - 1) / 2;
    EXPECT_EQ(At(middle, c.Bottom - 1), font);
    EXPECT_EQ(At(middle, c.Bottom - 1 - h), font);
}

TEST_F(PlotPaintTest, FixedGridGivesTenEqualDivisions)
{
    Fill(11, 0.45);
    Display.Fixed = true;
    View->GetRange()->SetStopFrequency(173.3); // no round step would fall on these
    Plane->PaintPlot();
    const TPlotRect c = View->GetSubView(0).ChartRect;
    const TColor grid = Properties->GetGridColor();
    int lines = 0;
    for (int x = c.Left + 1; x < c.Right - 1; ++x)
        lines += At(x, c.Top + 3) == grid;
    EXPECT_EQ(lines, 9);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(At(static_cast<int>(std::trunc(i * (c.Right - c.Left) / 10.0 + 0.5 + c.Left)),
                     c.Top + 3),
                  grid)
            << i;
}

// A channel set by its centre marks the centre frequency with a dotted line
// in the grid colour, where the trace's own stimulus axis puts it. Group
// delay stimuli end half a step before the channel's stop, so the line
// stands apart from the middle one of the ten equal divisions.
TEST_F(PlotPaintTest, DottedCentreLineFollowsTheTraceAxis)
{
    Fill(11, 0.45);
    View->GetRange()->SetCenterFrequency(150);
    ASSERT_TRUE(View->GetRange()->FreqCenterPriority);
    Trace->SetFormat(FormatGDelay);
    ASSERT_EQ(Trace->GetStimulus(10), 195);
    Plane->PaintPlot();
    const TPlotRect c = View->GetSubView(0).ChartRect;
    const TColor grid = Properties->GetGridColor();
    const TColor background = Properties->GetBackgroundColor();
    const int width = c.Right - c.Left;
    const int centre = static_cast<int>(std::trunc(50.0 / 95 * width + 0.5)) + c.Left;
    const int middle = static_cast<int>(std::trunc(5 * width / 10.0 + 0.5 + c.Left));
    ASSERT_GT(centre, middle + 3);
    // Dots of three pixels and gaps of three, from the bottom up; grid
    // rows, the curve and the position mark near the bottom are skipped.
    const auto gridRow = [&](int y) {
        for (int i = 1; i < 10; ++i)
            if (y == c.Top + i * (c.Bottom - c.Top) / 10)
                return true;
        return false;
    };
    int dots = 0, gaps = 0;
    for (int k = 12; c.Bottom - k > c.Top; ++k) {
        const int y = c.Bottom - k;
        if (gridRow(y) || At(centre, y) == Properties->GetMainColor(0))
            continue;
        const bool dot = k % 6 < 3;
        EXPECT_EQ(At(centre, y), dot ? grid : background) << "row " << y;
        (dot ? dots : gaps) += 1;
        // The equal divisions stay solid lines.
        EXPECT_EQ(At(middle, y), grid) << "row " << y;
    }
    EXPECT_GT(dots, 20);
    EXPECT_GT(gaps, 20);
}

// LOG labels: the start at the left, the stop at the right, and decade
// multiples between them only where they keep more than a tenth of the
// chart width from their neighbours.
TEST_F(PlotPaintTest, LogLabelsKeepATenthApart)
{
    Fill(201, 0);
    TRange *range = View->GetRange();
    range->SetSweepType(SweepLog);
    range->SetStartFrequency(50);
    range->SetStopFrequency(3000);
    Trace->SetPartialData(std::vector<TComplex>(201, {0, 0}), 0, 201);
    range->PointPosition = -1;
    Plane->PaintPlot();
    const TPlotRect c = View->GetSubView(0).ChartRect;
    const TPlotRect s = View->GetSubView(0).StripRect;
    const TColor font = Properties->GetFontColor();
    // Inked column runs of the strip (glyphs of one label are closer than
    // 6 pixels); the position mark stays above the strip.
    std::vector<std::pair<int, int>> labels;
    for (int x = s.Left; x < s.Right; ++x) {
        bool inked = false;
        for (int y = s.Top; y < s.Bottom; ++y)
            inked = inked || At(x, y) == font;
        if (!inked)
            continue;
        if (!labels.empty() && x - labels.back().second < 6)
            labels.back().second = x;
        else
            labels.emplace_back(x, x);
    }
    ASSERT_GE(labels.size(), 3u);
    EXPECT_LT(labels.front().first, s.Left + 3);
    EXPECT_GT(labels.back().second, s.Right - 4);
    const int gap = (c.Right - c.Left) / 10;
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_GT(labels[i].first - labels[i - 1].second, gap) << i;
}

// The curve caches: the sweep delivers random runs of points, and after
// each run the painted window must equal one painted with every cache
// dropped. Short sweeps and long ones (many points per chart column, whose
// runs a change splits or joins), rectangular and circular charts, and a
// smoothed trace, a group delay, a max hold and a time-domain transform.
class CachedPaintTest : public PlotPaintTest
{
protected:
    void SetUp() override
    {
        PlotPaintTest::SetUp();
        View->SetTraceCount(4);
        View->resize(700, 500);
        Plane->setGeometry(0, 0, 700, 500);
        View->TraceLayout = 4;
    }

    // A sweep of n points, every trace sized to it, all read once.
    void Sweep(int n)
    {
        TRange *range = View->GetRange();
        range->SetStartFrequency(100);
        range->SetStopFrequency(200);
        range->SetPointCount(n);
        ASSERT_EQ(range->PointCount(), n);
        for (int k = 0; k < 4; ++k) {
            TraceNumber(k)->AdaptToRange();
            ASSERT_EQ(TraceNumber(k)->GetPointCount(), n);
        }
        Count = n;
        Deliver(0, n);
    }

    // New readings for points start..start+count-1, published as a sweep
    // does.
    void Deliver(int start, int count)
    {
        TRange *range = View->GetRange();
        for (int i = start; i < start + count; ++i) {
            const double phase = 0.05 * i + Noise(Random);
            // Now and then a reading that is no number: the curves break there.
            const double nan = Gaps(Random) == 0 ? std::nan("") : 0;
            const TComplex v{(0.5 + Noise(Random)) * std::cos(phase) + nan,
                             (0.5 + Noise(Random)) * std::sin(phase)};
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    range->SetPointCorrectedValue(r, c, v, i);
        }
        range->NotifyPointsUpdated(start, count, start + count == Count);
    }

    TMeasurement *TraceNumber(int k) { return View->MeasureList->GetItem(k); }

    // Random runs of 1..longest points from where the last one ended.
    void CompareBatches(int batches, int longest)
    {
        std::uniform_int_distribution<int> runLength(1, longest);
        int start = 0;
        for (int batch = 0; batch < batches; ++batch) {
            const int count = std::min(runLength(Random), Count - start);
            Deliver(start, count);
            start = (start + count) % Count;
            Plane->PaintPlot();
            const QImage cached = Plane->BackBuffer().copy();
            Plane->DropCaches();
            Plane->PaintPlot();
            ASSERT_EQ(cached, Plane->BackBuffer()) << "batch " << batch << " ending at " << start;
        }
    }

    int Count = 0;
    std::mt19937 Random{34};
    std::normal_distribution<double> Noise{0, 0.2};
    std::uniform_int_distribution<int> Gaps{0, 60};
};

TEST_F(CachedPaintTest, MixedTracesEqualColdPaints)
{
    Sweep(1201);
    TMeasurement *smoothed = TraceNumber(0);
    smoothed->Memories->DataToMemory();
    smoothed->SetTraceDisplay(DisplayDataMemory);
    smoothed->SetSmoothingAperture(3);
    smoothed->SetSmoothing(true);
    TraceNumber(1)->SetFormat(FormatGDelay);
    TraceNumber(2)->SetHoldType(HoldMax);
    TraceNumber(3)->SetTransformEnabled(true);
    CompareBatches(80, 60);
}

TEST_F(CachedPaintTest, LongSweepsEqualColdPaints)
{
    const struct {
        int Points;
        int Format;
    } cases[] = {
        {20001, FormatMlog}, {20001, FormatSmith}, {20001, FormatPolar},
        {1201, FormatSmith}, {2, FormatMlog},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Points << " points, format " << c.Format);
        for (int k = 0; k < 4; ++k)
            TraceNumber(k)->SetFormat(c.Format);
        // One trace shows its memory as well: the memory curve stays.
        TraceNumber(1)->Memories->DataToMemory();
        TraceNumber(1)->SetTraceDisplay(DisplayDataMemory);
        Sweep(c.Points);
        CompareBatches(30, std::min(c.Points, 300));
        if (HasFatalFailure())
            return;
    }
}

// A published batch repaints with the curves kept: the points mapped anew
// are the batch and the column runs around it (a few hundred here), where
// a paint from scratch maps the four sweeps.
TEST_F(CachedPaintTest, BatchMapsWhatChanged)
{
    const int n = 20001, batch = 64;
    Sweep(n);
    Plane->PaintPlot();
    for (const int start : {0, 5000, n - batch - 1}) {
        const std::int64_t before = Plane->MappedPointCount();
        Deliver(start, batch);
        Plane->PaintPlot();
        EXPECT_LT(Plane->MappedPointCount() - before, n / 10) << start;
    }
}

// Curves changed without a per-point report are drawn anew after any repaint
// request (the throttled second of a burst too) and after the window shows
// again.
TEST_F(PlotPaintTest, RequestsAndShowingDropTheCaches)
{
    std::uint32_t now = 1000;
    View->TickClock = [&] { return now; };
    const struct {
        const char *Name;
        std::function<void()> Trigger;
    } cases[] = {
        {"request", [&] { View->RequestRepaint(); }},
        {"throttled request",
         [&] {
             View->RequestRepaint();
             ASSERT_TRUE(View->IsRepaintPending());
         }},
        {"show",
         [&] {
             Plane->hide();
             Plane->show();
         }},
    };
    double level = 0.1;
    for (const auto &c : cases) {
        Fill(501, level);
        now += 1000;
        View->RequestRepaint();
        Plane->PaintPlot();
        level += 0.1;
        for (int i = 0; i < 501; ++i)
            View->GetRange()->SetPointCorrectedValue(0, 0, {level, 0}, i);
        Trace->Recalculate();
        c.Trigger();
        Plane->PaintPlot();
        const QImage afterTrigger = Plane->BackBuffer().copy();
        Plane->DropCaches();
        Plane->PaintPlot();
        EXPECT_EQ(afterTrigger, Plane->BackBuffer()) << c.Name;
        EXPECT_EQ(At(ExpectedChart().Left + 5, Row(ExpectedChart(), level, 1)),
                  Properties->GetMainColor(0))
            << c.Name;
    }
}

// A memory far beyond the chart (and its stimuli beyond the trace's) stays
// inside the chart's columns and within one row of its edges: painting it
// changes no pixel outside that box.
TEST_F(PlotPaintTest, MemoryCurvesStayInsideTheChart)
{
    for (const double value : {3.0, -3.0, std::numeric_limits<double>::infinity()}) {
        Fill(101, value);
        Trace->Memories->DataToMemory();
        View->GetRange()->SetStartFrequency(120);
        View->GetRange()->SetStopFrequency(180);
        Trace->SetTraceDisplay(DisplayOff);
        Plane->PaintPlot();
        const QImage without = Plane->BackBuffer().copy();
        const TPlotRect off = Trace->DisplayRect;
        Trace->SetTraceDisplay(DisplayMemory);
        Plane->PaintPlot();
        const QImage &with = Plane->BackBuffer();
        const TPlotRect c = View->GetSubView(0).ChartRect;
        // The annotation line names the display ("Off", then "Mem").
        const TPlotRect mem = Trace->DisplayRect;
        const auto inText = [](const TPlotRect &r, int x, int y) {
            return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        };
        int changed = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                if (with.pixel(x, y) == without.pixel(x, y) || inText(off, x, y) ||
                    inText(mem, x, y))
                    continue;
                ++changed;
                EXPECT_TRUE(x >= c.Left && x <= c.Right && y >= c.Top - 1 && y <= c.Bottom + 1)
                    << value << " at " << x << "," << y;
            }
        EXPECT_GT(changed, 0) << value;
    }
}
