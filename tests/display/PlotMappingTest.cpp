// Pixel mapping and thick-line figures of the plot. Expected rows and
// columns are worked out by hand from the mapping rules (truncation after
// adding 0.5, the data width kept inside the chart, one pixel outside for
// values beyond it) and from the offset lists of each width.

#include "PlotMapping.h"
#include "TestNumbers.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace
{

TPlotRect Chart(int l, int t, int r, int b)
{
    return TPlotRect{l, t, r, b};
}
} // namespace

TEST(PlotMapping, ValueRows)
{
    // Chart rows 20..220, top value 0, 100 units over the chart.
    struct Case {
        int pen;
        double value;
        int row;
        int unclamped;
    } cases[] = {
        {1, 0, 20, 20},           // k = 199/100
        {1, -50, 120, 120},       // 99.5 + 0.5
        {1, -100, 219, 219},      // bottom edge less the pen
        {1, 10, 19, 1},           // above the top: one pixel outside
        {1, -200, 221, 418},      // below the bottom: one pixel outside
        {4, -50, 119, 119},       // k = 196/100, offset 4 div 4
        {3, -60, 138, 138},       // k = 197/100, offset 3 div 4 = 0
        {1, Inf, 19, -(1 << 20)}, // the coordinate limit
        {1, -Inf, 221, 1 << 20},
    };
    for (const Case &c : cases) {
        const TPlotMapping map(Chart(10, 20, 110, 220), psLin, 1, 2, 0, 100, c.pen);
        EXPECT_EQ(map.ValueToY(c.value), c.row) << c.pen << " " << c.value;
        EXPECT_EQ(map.ValueToYUnclamped(c.value), c.unclamped) << c.pen << " " << c.value;
    }
    const TPlotMapping map(Chart(10, 20, 110, 220), psLin, 1, 2, 0, 100, 1);
    EXPECT_EQ(map.ValueToY(NaN), PlotGap);
    EXPECT_EQ(map.ValueToYUnclamped(NaN), PlotGap);
    EXPECT_EQ(map.ValueToYUnclamped(-1e300), 1 << 20);
}

TEST(PlotMapping, FullScaleMustBePositiveAndFinite)
{
    for (double scale : {0.0, -10.0, Inf, NaN})
        EXPECT_FALSE(TPlotMapping(Chart(0, 0, 100, 100), psLin, 1, 2, 0, scale, 1).HasValueScale())
            << scale;
    EXPECT_FALSE(TPlotMapping(Chart(0, 0, 100, 100), psLin, 1, 2, NaN, 10, 1).HasValueScale());
    EXPECT_TRUE(TPlotMapping(Chart(0, 0, 100, 100), psLin, 1, 2, 0, 1e-9, 1).HasValueScale());
    // An inverted chart keeps its rows in order instead of tripping the limit.
    const TPlotMapping inverted(Chart(0, 50, 100, 10), psLin, 1, 2, 0, 10, 1);
    EXPECT_EQ(inverted.ValueToY(-5), 49);
}

TEST(PlotMapping, StimulusColumns)
{
    struct Case {
        int sweep;
        double s0, sN, s;
        int x;
    } cases[] = {
        {psLin, 100, 200, 150, 60},   // k = 1
        {psLin, 100, 200, 100.4, 10}, // 0.4 + 0.5 truncates to 0
        {psLin, 100, 200, 100.6, 11},
        {psLin, 100, 200, 99, 10},   // before the first stimulus
        {psLin, 100, 200, 250, 110}, // after the last
        {psSegm, 100, 200, 175, 85},
        {psPow, -10, 10, 0, 60},
        {psCal, 100, 200, 125, 35},
        {psLin, 100, 100, 100, 10}, // no span: k = 0
        {psLin, 100, 100, 150, 110},
        {psLog, 1, 1000, 10, 43}, // log10(10) * 100/3 + 0.5
        {psLog, 1, 1000, 100, 77},
        {psLog, 0, 1000, 100, 10},  // a log axis from 0 puts all at
                                    // the left
        {psLog, -1, 1000, 100, 10}, // and so does a negative start
        {psLog, 1000, 1, 100, 10},  // and a start above the stop
        {2, 100, 200, 150, 10},     // no such sweep type
        {psLin, 100, 200, NaN, 10},
    };
    for (const Case &c : cases) {
        const TPlotMapping map(Chart(10, 0, 110, 100), c.sweep, c.s0, c.sN, 0, 10, 1);
        EXPECT_EQ(map.StimulusToX(c.s), c.x) << c.sweep << " " << c.s0 << " " << c.sN << " " << c.s;
    }
}

TEST(PlotMapping, TraceAndMemoryPoints)
{
    const TPlotRect chart = Chart(0, 0, 100, 100);
    std::vector<QPoint> points(8);

    // All points at one stimulus are spread by index, without the 0.5.
    const TPlotMapping same(chart, psLin, 5, 5, 0, 10, 1);
    const std::vector<double> fives(5, 5.0), zeros(5, 0.0);
    ASSERT_EQ(MapTracePoints(same, fives, zeros, points), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(points[i].x(), 25 * i);
    // One point: at the left edge, not 0/0.
    ASSERT_EQ(MapTracePoints(same, std::span(fives).first(1), zeros, points), 1);
    EXPECT_EQ(points[0], QPoint(0, 0));

    // A trace's columns are not limited; a memory's are.
    const TPlotMapping lin(chart, psLin, 100, 200, 0, 10, 1);
    const std::vector<double> wide = {50, 100, 150, 250};
    const std::vector<double> values = {0, -5, NaN, 20};
    ASSERT_EQ(MapTracePoints(lin, wide, values, points), 4);
    EXPECT_EQ(points[0], QPoint(-49, 0)); // -49.5 truncates toward zero
    EXPECT_EQ(points[1], QPoint(0, 50));
    EXPECT_EQ(points[2], QPoint(50, PlotGap));
    EXPECT_EQ(points[3], QPoint(150, -1));
    ASSERT_EQ(MapMemoryPoints(lin, wide, values, points), 4);
    EXPECT_EQ(points[0].x(), 0);
    EXPECT_EQ(points[3].x(), 100);

    // LOG memory: below the start the left edge, at or past the stop the
    // right one.
    const TPlotMapping log(chart, psLog, 1, 100, 0, 10, 1);
    const std::vector<double> logStimuli = {0.5, 10, 100, 1000};
    ASSERT_EQ(MapMemoryPoints(log, logStimuli, zeros, points), 4);
    EXPECT_EQ(points[0].x(), 0);
    EXPECT_EQ(points[1].x(), 50);
    EXPECT_EQ(points[2].x(), 100);
    EXPECT_EQ(points[3].x(), 100);

    // Huge stimuli stay within the coordinate limit.
    const std::vector<double> huge = {100, 1e300};
    ASSERT_EQ(MapTracePoints(lin, huge, zeros, points), 2);
    EXPECT_EQ(points[1].x(), 1 << 20);

    // The buffer bounds the count.
    std::vector<QPoint> two(2);
    EXPECT_EQ(MapTracePoints(lin, wide, values, two), 2);
}

// Whole ranges are mapped in a tight loop; each point lands exactly where
// the per-point functions (checked by hand above) put it, for wild values
// and stimuli, odd charts and every axis kind.
TEST(PlotMapping, RangesMapLikeSinglePoints)
{
    struct TCase {
        TPlotRect Chart;
        int Sweep;
        double S0, SN, Top, FullScale;
        int Pen;
    };
    const TCase cases[] = {
        {Chart(80, 60, 940, 500), psLin, 100, 10100, 0, 100, 1},
        {Chart(80, 60, 940, 500), psSegm, 100, 10100, -20, 0.5, 4},
        {Chart(3, 5, 40, 9), psCal, -5, 5, 1e6, 1e-9, 3},
        {Chart(0, 0, 100, 100), psPow, -30, 10, 1e300, 1e300, 2},
        {Chart(10, 50, 10, 40), psLin, 100, 200, 0, 10, 1}, // inside out
        {Chart(0, 0, 100, 100), psLog, 1, 1e4, 0, 10, 1},
        {Chart(0, 0, 100, 100), psLin, 7, 7, 0, 10, 1}, // spread by index
        {Chart(0, 0, 100, 1), psLin, 0, 1, 0, 10, 2},   // no height for the pen
    };
    std::mt19937 random(5);
    for (const TCase &c : cases) {
        const TPlotMapping map(c.Chart, c.Sweep, c.S0, c.SN, c.Top, c.FullScale, c.Pen);
        std::uniform_real_distribution<double> stimulus(c.S0 - (c.SN - c.S0), c.SN * 2 + 1);
        std::uniform_real_distribution<double> value(c.Top - 2 * c.FullScale, c.Top + c.FullScale);
        std::vector<double> stimuli(400), values(400);
        for (std::size_t k = 0; k < stimuli.size(); ++k) {
            stimuli[k] = stimulus(random);
            values[k] = value(random);
        }
        const double wild[] = {NaN, Inf, -Inf, 1e300, -1e300, c.S0, c.SN, c.Top, 0};
        for (std::size_t k = 0; k < std::size(wild); ++k) {
            stimuli[k] = wild[k];
            values[k + 10] = wild[k];
            values[k + 20] = c.Top - c.FullScale * (static_cast<double>(k) / 4);
        }
        const int first = 17, total = 1000;
        std::vector<QPoint> trace(stimuli.size()), memory(stimuli.size());
        ASSERT_EQ(MapTracePoints(map, first, total, stimuli, values, trace), 400);
        ASSERT_EQ(MapMemoryPoints(map, first, total, stimuli, values, memory), 400);
        for (std::size_t k = 0; k < stimuli.size(); ++k) {
            const int i = first + static_cast<int>(k);
            const int y = map.ValueToY(values[k]);
            EXPECT_EQ(trace[k], QPoint(map.TracePointX(i, total, stimuli[k]), y))
                << "case " << &c - cases << " point " << k;
            EXPECT_EQ(memory[k], QPoint(map.MemoryPointX(i, total, stimuli[k]), y))
                << "case " << &c - cases << " point " << k;
        }
    }
}

namespace
{
// The box around every pixel that differs from the background, and how
// many they are.
struct TInk {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1, Count = 0;
    bool operator==(const TInk &) const = default;
};

TInk InkOf(const QImage &image)
{
    TInk ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFFu) {
                ink.Left = std::min(ink.Left, x);
                ink.Top = std::min(ink.Top, y);
                ink.Right = std::max(ink.Right, x);
                ink.Bottom = std::max(ink.Bottom, y);
                ++ink.Count;
            }
    return ink;
}

std::ostream &operator<<(std::ostream &out, const TInk &ink)
{
    return out << "(" << ink.Left << "," << ink.Top << ")-(" << ink.Right << "," << ink.Bottom
               << ") n=" << ink.Count;
}

QImage Blank()
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}
} // namespace

TEST(PlotPrimitives, WidthsGrowAsTheirOffsetsSay)
{
    // A horizontal line 20,20 -> 30,20 (end pixel left out: 20..29).
    struct Case {
        int width;
        TInk line, polyline;
    } cases[] = {
        {0, {}, {}},
        {1, {20, 20, 29, 20, 10}, {20, 20, 29, 20, 10}},
        {2, {20, 20, 30, 21, 22}, {20, 20, 30, 21, 22}},
        // Width 3 lines are centred; polylines grow right and down.
        {3, {19, 19, 30, 21, 36}, {20, 20, 31, 22, 36}},
        {4, {19, 19, 31, 22, 52}, {20, 20, 32, 23, 52}},
        {5, {}, {}},
    };
    for (const Case &c : cases) {
        QImage line = Blank(), poly = Blank();
        {
            TCanvas canvas(&line);
            canvas.Pen.Width = 7;
            DrawThickLine(canvas, c.width, 20, 20, 30, 20);
            EXPECT_EQ(canvas.Pen.Width, 7);
        }
        std::vector<QPoint> points = {{20, 20}, {30, 20}};
        {
            TCanvas canvas(&poly);
            DrawThickPolyline(canvas, c.width, points);
        }
        EXPECT_EQ(InkOf(line), c.line) << "line width " << c.width;
        EXPECT_EQ(InkOf(poly), c.polyline) << "polyline width " << c.width;
    }
}

TEST(PlotPrimitives, PolylineShiftsInPlaceAndBreaksAtGaps)
{
    QImage image = Blank();
    std::vector<QPoint> points = {{10, 10}, {20, 10}, {30, PlotGap}, {40, 30}, {50, 30}};
    {
        TCanvas canvas(&image);
        DrawThickPolyline(canvas, 2, points);
    }
    // Left shifted by the last offset of width 2, the gap untouched.
    EXPECT_EQ(points[0], QPoint(11, 10));
    EXPECT_EQ(points[2], QPoint(30, PlotGap));
    // Nothing joins the two runs across the gap.
    for (int x = 22; x < 40; ++x)
        for (int y = 0; y < 60; ++y)
            EXPECT_EQ(image.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    EXPECT_NE(image.pixel(45, 31), 0xFFFFFFFFu);
}

TEST(PlotPrimitives, FramesNestInsideAndOutside)
{
    struct Case {
        int width;
        int outer, inner; // first and last inked offset from the corner 10,10
    } cases[] = {{1, 0, 0}, {2, 0, 1}, {3, -1, 1}, {4, -1, 2}};
    for (const Case &c : cases) {
        QImage image = Blank();
        {
            TCanvas canvas(&image);
            canvas.Brush.Style = TBrushStyle::Solid;
            canvas.Brush.Color = 0x0000FF;
            DrawThickFrame(canvas, c.width, 10, 10, 40, 40);
            EXPECT_EQ(canvas.Brush.Style, TBrushStyle::Clear);
        }
        // Along the diagonal: every offset from outer to inner inked, the
        // next one inside clear (the brush filled nothing).
        for (int d = c.outer; d <= c.inner; ++d)
            EXPECT_NE(image.pixel(10 + d, 25), 0xFFFFFFFFu) << c.width << " " << d;
        EXPECT_EQ(image.pixel(10 + c.inner + 1, 25), 0xFFFFFFFFu) << c.width;
        EXPECT_EQ(image.pixel(10 + c.outer - 1, 25), 0xFFFFFFFFu) << c.width;
        // Right edge: the rectangle covers up to Right - 1.
        EXPECT_NE(image.pixel(39 - c.outer, 25), 0xFFFFFFFFu) << c.width;
        EXPECT_EQ(image.pixel(40 - c.outer, 25), 0xFFFFFFFFu) << c.width;
    }
}

// Reducing every pixel column to its first, lowest, highest and last point
// must leave the picture of every point as it is, for each width, with
// the curve's end pixel left out as before.
TEST(PlotPrimitives, ReducedCurvesEqualEveryPointDrawing)
{
    std::mt19937 random(34);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> unit(0, 1);
    const TPlotMapping map(Chart(10, 10, 150, 110), psLin, 0, 1, 5, 10, 1);
    for (int round = 0; round < 40; ++round) {
        const int n = 50 + static_cast<int>(unit(random) * 3000);
        std::vector<double> stimuli(static_cast<std::size_t>(n)), values(stimuli.size());
        double walk = 0;
        for (int i = 0; i < n; ++i) {
            stimuli[static_cast<std::size_t>(i)] = static_cast<double>(i) / (n - 1);
            walk += noise(random) * 0.2;
            double v = round % 2 ? walk : noise(random) * (round % 4 + 1);
            const double u = unit(random);
            if (u < 0.01)
                v = noise(random) * 1e3; // spikes, also far outside the chart
            else if (u < 0.013)
                v = u < 0.0115 ? Inf : -Inf;
            else if (u < 0.016 && round % 3 == 0)
                v = NaN;
            values[static_cast<std::size_t>(i)] = v;
        }
        std::vector<QPoint> all(stimuli.size());
        MapTracePoints(map, stimuli, values, all);
        std::vector<QPoint> reduced = all;
        const int kept = ReduceColumns(reduced);
        ASSERT_LE(kept, n);
        for (int width = 1; width <= 4; ++width) {
            QImage every(170, 130, QImage::Format_RGB32), fewer(170, 130, QImage::Format_RGB32);
            every.fill(Qt::white);
            fewer.fill(Qt::white);
            std::vector<QPoint> a = all, b(reduced.begin(), reduced.begin() + kept);
            {
                TCanvas canvas(&every);
                DrawThickPolyline(canvas, width, a);
            }
            {
                TCanvas canvas(&fewer);
                DrawThickPolyline(canvas, width, b);
            }
            ASSERT_TRUE(every == fewer) << "round " << round << " width " << width;
        }
    }
}
