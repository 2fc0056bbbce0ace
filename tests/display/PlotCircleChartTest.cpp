// Smith and polar charts. Expected pixels come from the chart geometry
// worked out here: radius Rc = min(width, height) div 2 of the chart, the
// resistance circles crossing the axis at cx - 2 v Rc, the reactance arcs
// meeting the rim at 150, 120, 90, 60 and 30 degrees, polar rings at
// n Rc div 4 with 4, 8 and 16 spokes, and complex values placed at
// re / FS * Rc, each coordinate limited to the rim's square.

#include "CircleChart.h"
#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "PlotFixture.h"
#include "PlotMapping.h"
#include "TestNumbers.h"

#include <QImage>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace
{
} // namespace

TEST(CircleChart, PlacesValuesOnTheSquareAroundTheRim)
{
    // Chart 200 x 120 at (10, 20): Rc = 60, centre (110, 80); full scale 2.
    const TCircleChart chart(TPlotRect{10, 20, 210, 140}, 2);
    ASSERT_EQ(chart.Radius(), 60);
    const struct {
        double re, im;
        int x, y;
    } cases[] = {
        {0, 0, 110, 80}, {1, 0.5, 140, 65}, {-1.99, 0, 51, 80}, // -59.7 truncates to -59
        {5, 3, 170, 20}, {-7, 0.5, 50, 65}, {Inf, -Inf, 170, 140}, {1e300, 1, 170, 50},
    };
    for (const auto &c : cases) {
        const QPoint p = chart.Place(TComplex{c.re, c.im});
        EXPECT_EQ(p, QPoint(c.x, c.y)) << c.re << " " << c.im;
    }
    EXPECT_EQ(chart.Place(TComplex{NaN, 0}).y(), PlotGap);
    EXPECT_EQ(chart.Place(TComplex{0, NaN}).y(), PlotGap);
    // No scale, no place.
    EXPECT_FALSE(TCircleChart(TPlotRect{0, 0, 100, 100}, 0).HasScale());
    EXPECT_FALSE(TCircleChart(TPlotRect{0, 0, 100, 100}, NaN).HasScale());
}

// Polar curves go through the same column reduction as the rectangular
// ones: the picture must stay that of every point.
TEST(CircleChart, ReducedPolarCurvesEqualEveryPointDrawing)
{
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> unit(0, 1);
    const TCircleChart chart(TPlotRect{10, 10, 150, 110}, 1);
    for (int round = 0; round < 40; ++round) {
        const int n = 50 + static_cast<int>(unit(random) * 3000);
        std::vector<QPoint> all(static_cast<std::size_t>(n));
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            re += noise(random) * 0.02;
            im += noise(random) * 0.02;
            TComplex z = round % 2
                             ? TComplex{re, im}
                             : TComplex{noise(random) * (round % 4 + 1) * 0.3, noise(random) * 0.3};
            const double u = unit(random);
            if (u < 0.01)
                z = TComplex{noise(random) * 1e3, noise(random) * 1e3}; // far beyond the rim
            else if (u < 0.013)
                z = TComplex{u < 0.0115 ? Inf : -Inf, noise(random)};
            else if (u < 0.016 && round % 3 == 0)
                z = TComplex{NaN, 0};
            all[static_cast<std::size_t>(i)] = chart.Place(z);
        }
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

TEST(CircleChart, ArcsStayInsideTheirCircle)
{
    // Circles crossing the display circle (centre (100, 100), radius 60),
    // drawn clipped: none of their pixels lies outside it (a pixel of
    // rounding allowed), and the inside part is drawn. A circle around the
    // whole display circle has no part inside; one far larger than any
    // chart is drawn as its chord.
    const struct {
        int ax, ay, ar;
        bool drawn;
    } cases[] = {{150, 100, 40, true},  {50, 100, 40, true},  {100, 40, 30, true},
                 {100, 160, 30, true},  {160, 50, 50, true},  {40, 150, 50, true},
                 {100, 100, 80, false}, {100, 100, 30, true}, {100, -69870, 70000, true},
                 {300, 100, 100, false}};
    for (const auto &c : cases) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            TCanvas canvas(&image);
            canvas.Pen = TPen{0, 1, TPenStyle::Solid};
            DrawArcInCircle(canvas, 1, c.ax, c.ay, c.ar, 100, 100, 60);
        }
        int inked = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.pixel(x, y) != 0xFFFFFFFFu) {
                    ++inked;
                    EXPECT_LE(std::hypot(x - 100, y - 100), 62.5)
                        << c.ax << "," << c.ay << "," << c.ar << " at " << x << "," << y;
                }
        EXPECT_EQ(inked > 10, c.drawn) << c.ax << "," << c.ay << "," << c.ar;
    }
}

class PlotCircleTest : public PlotTraceTest
{
protected:
    // The trace in a circular format at a full scale, its points data.
    void Show(int format, double fullScale, const std::vector<TComplex> &data)
    {
        const int n = static_cast<int>(data.size());
        TRange *range = View->GetRange();
        range->SetPointCount(n);
        range->SetStartFrequency(100);
        range->SetStopFrequency(200);
        Trace->SetFormat(format);
        Trace->SetFullScale(fullScale);
        ASSERT_NEAR(Trace->GetFullScale(), fullScale, 1e-12);
        Trace->SetPartialData(data, 0, n);
        Plane->PaintPlot();
        const TPlotRect c = View->GetSubView(0).ChartRect;
        Rc = std::min(c.Right - c.Left, c.Bottom - c.Top) / 2;
        Cx = c.Left + (c.Right - c.Left) / 2;
        Cy = c.Top + (c.Bottom - c.Top) / 2;
    }

    // Some pixel of the colour within reach pixels of (x, y).
    bool Near(double x, double y, TColor colour, int reach = 1) const
    {
        const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (At(px + dx, py + dy) == colour)
                    return true;
        return false;
    }
    TColor Grid() const { return Properties->GetGridColor(); }

    int Rc = 0, Cx = 0, Cy = 0;
};

TEST_F(PlotCircleTest, SmithResistanceCirclesPoleLineAndUnitCircle)
{
    const std::vector<TComplex> flat(11, TComplex{0, 0});
    const struct {
        int format;
        double fullScale;
        bool negative;  // the circles of v = -1/6 and -1/3
        bool zoomedOut; // pole line and magnitude-1 circle
    } cases[] = {{FormatSmith, 1, true, false},
                 {FormatSadm, 1, true, false},
                 {FormatSmith, 2, false, true},
                 {FormatSlog, 2, false, true}};
    for (const auto &c : cases) {
        Show(c.format, c.fullScale, flat);
        ASSERT_GT(Rc, 60);
        const int s = c.format == FormatSadm ? -1 : 1;
        const double k = Rc / c.fullScale;
        const std::string what =
            "format " + std::to_string(c.format) + " scale " + std::to_string(c.fullScale);
        // Just above the axis (clear of it by a pixel), where the
        // resistance circles cross it; truncating the mirrored circles'
        // centres and radii moves them by up to two pixels.
        for (const double v : {1.0 / 3, 1.0 / 6, 0.0, -1.0 / 6, -1.0 / 3})
            if (v >= 0 || c.negative) {
                EXPECT_TRUE(Near(Cx - 2 * v * Rc * s, Cy - 2, Grid(), 2)) << what << " v " << v;
            }
        // Zoomed out, the circle of v = -1/6 would run small next to the
        // pole, its top at (cx + 5 Rc / 12, cy - Rc / 12).
        if (!c.negative) {
            EXPECT_FALSE(Near(Cx + s * 5 * Rc / 12.0, Cy - Rc / 12.0, Grid())) << what;
        }
        // Background between crossings, away from the arcs that touch the
        // axis at the pole.
        EXPECT_FALSE(Near(Cx - s * Rc / 6.0, Cy - 2, Grid())) << what;
        if (c.negative) {
            EXPECT_FALSE(Near(Cx + s * Rc / 6.0, Cy - 2, Grid())) << what;
        }
        // The rim on the axis.
        EXPECT_TRUE(Near(Cx - Rc, Cy, Grid())) << what;
        EXPECT_TRUE(Near(Cx + Rc, Cy, Grid())) << what;
        // The pole line and the magnitude-1 circle.
        EXPECT_EQ(Near(Cx + s * k, Cy - Rc / 3.0, Grid()), c.zoomedOut) << what;
        EXPECT_EQ(Near(Cx, Cy - Rc / 2.0, Grid()), c.zoomedOut) << what;
    }
}

TEST_F(PlotCircleTest, SmithReactanceArcsLeftOutWhenZoomedIn)
{
    // Arc j is the circle through the pole (cx + Rc / F, cy) and the rim at
    // 180 - 30 j degrees: radius d = Rc (t^2 / (2 cos phi) + cos phi / 2),
    // t = sin phi + 1 / F, phi = 90 - 30 j degrees. Its point nearest the
    // chart centre shows whether it is drawn.
    const std::vector<TComplex> flat(11, TComplex{0, 0});
    const struct {
        int j;
        double fullScale;
        bool drawn;
    } cases[] = {{4, 0.5, true}, {4, 0.1, false}, {5, 1.0, true}, {5, 0.3, false}};
    for (const auto &c : cases) {
        Show(FormatSmith, c.fullScale, flat);
        const double phi = std::numbers::pi / 2 - c.j * std::numbers::pi / 6;
        const double t = std::sin(phi) + 1 / c.fullScale;
        const double d = Rc * (t * t / (2 * std::cos(phi)) + std::cos(phi) / 2);
        const double ox = Cx + Rc / c.fullScale, oy = Cy - d;
        const double apart = std::hypot(ox - Cx, oy - Cy);
        const double qx = ox - d * (ox - Cx) / apart, qy = oy - d * (oy - Cy) / apart;
        ASSERT_GT(Rc - std::hypot(qx - Cx, qy - Cy), 4) << c.j << " " << c.fullScale;
        EXPECT_EQ(Near(qx, qy, Grid()), c.drawn) << "arc " << c.j << " scale " << c.fullScale;
    }
}

TEST_F(PlotCircleTest, PolarRingsSpokesAndPointsBeyondTheScale)
{
    // Centre, then far beyond the full scale up and right (the square's
    // corner), then back: the corner is drawn, the last point left out.
    Show(FormatPolar, 1, {TComplex{0, 0}, TComplex{5, 3}, TComplex{0, 0}});
    ASSERT_GT(Rc, 60);
    const auto polar = [&](double r, double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return std::pair(Cx + r * std::cos(a), Cy + r * std::sin(a));
    };
    const auto near = [&](std::pair<double, double> p) { return Near(p.first, p.second, Grid()); };
    for (int n = 1; n <= 3; ++n) {
        const int rn = n * Rc / 4;
        EXPECT_TRUE(near(polar(rn, 30))) << "ring " << n;
        EXPECT_FALSE(near(polar(rn + Rc / 8.0, 30))) << "between rings " << n;
    }
    const double r1 = Rc / 4, r2 = 2 * Rc / 4, r3 = 3 * Rc / 4;
    const struct {
        double degrees;
        double inner;
    } spokes[] = {{45, r1}, {135, r1}, {22.5, r2}, {67.5, r2}, {11.25, r3}, {33.75, r3}};
    for (const auto &s : spokes) {
        EXPECT_TRUE(near(polar(s.inner + Rc / 8.0, s.degrees))) << s.degrees;
        EXPECT_FALSE(near(polar(s.inner - 6, s.degrees))) << s.degrees;
    }
    // The full scale of 1 puts the magnitude-1 circle on the rim: no
    // other ring.
    EXPECT_TRUE(near(polar(Rc, 60)));
    EXPECT_EQ(At(Cx + Rc, Cy - Rc), Properties->GetMainColor(0));
    EXPECT_EQ(At(Cx + Rc / 2, Cy - Rc / 2), Properties->GetMainColor(0));

    // Full scale 2: the magnitude-1 circle at half the radius.
    Show(FormatPlin, 2, {TComplex{0, 0}, TComplex{0, 0}});
    EXPECT_TRUE(Near(Cx + (Rc / 2) * std::cos(1.0), Cy - (Rc / 2) * std::sin(1.0), Grid()));
    // No Smith grid and no rectangular grid on a polar chart.
    EXPECT_FALSE(Near(Cx - 2 * Rc / 3.0, Cy - 2, Grid()));
    const TPlotRect c = View->GetSubView(0).ChartRect;
    EXPECT_NE(At(c.Left + 3, c.Top + (c.Bottom - c.Top) / 10), Grid());
}
