#include "CircleChart.h"

#include "PlotMapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

TCircleChart::TCircleChart(const TPlotRect &chart, double fullScale)
    : FRadius(std::max(0, std::min(chart.Right - chart.Left, chart.Bottom - chart.Top) / 2)),
      FCenterX(chart.Left + (chart.Right - chart.Left) / 2),
      FCenterY(chart.Top + (chart.Bottom - chart.Top) / 2), FFullScale(fullScale),
      FHasScale(std::isfinite(fullScale) && fullScale > 0)
{
}

QPoint TCircleChart::Place(TComplex z) const
{
    if (std::isnan(z.Re) || std::isnan(z.Im) || !FHasScale)
        return QPoint(FCenterX, PlotGap);
    // Limited in double before the conversion: a value far beyond the full
    // scale (or infinite) lands on the square around the rim instead of
    // overflowing the int.
    const double r = FRadius;
    const double dx = std::clamp(z.Re / FFullScale * r, -r, r);
    const double dy = std::clamp(z.Im / FFullScale * r, -r, r);
    return QPoint(FCenterX + static_cast<int>(dx), FCenterY - static_cast<int>(dy));
}

void DrawCircle(TCanvas &canvas, int width, int cx, int cy, int r)
{
    if (r < 0)
        return;
    DrawThickArc(canvas, width, cx - r, cy - r, cx + r + 1, cy + r + 1, cx - r, cy, cx - r, cy);
}

namespace
{
// Squared distances of plot coordinates reach 2^42; doubles hold them
// exactly.
double Square(double x)
{
    return x * x;
}

// The canvas arc of a larger circle than this is drawn as its chord: the
// arc is then nearly straight across any chart.
constexpr int LargestArcRadius = 32767;
} // namespace

void DrawArcInCircle(TCanvas &canvas, int width, int ax, int ay, int ar, int bx, int by, int br)
{
    if (ar < 0 || br < 0)
        return;
    if (ax == bx && ay == by && ar == br)
        return;
    // In double: the coordinates of a zoomed-out chart reach the plot's
    // coordinate limit, and their sums must not overflow.
    const double axd = ax, ayd = ay, ard = ar, bxd = bx, byd = by, brd = br;
    if (!(axd - ard <= bxd + brd && bxd - brd <= axd + ard && ayd - ard <= byd + brd &&
          byd - brd <= ayd + ard))
        return;
    // Wholly inside the square inscribed in B: the whole circle.
    const double q = std::trunc(brd / std::numbers::sqrt2);
    if (axd - ard >= bxd - q && axd + ard <= bxd + q && ayd - ard >= byd - q &&
        ayd + ard <= byd + q) {
        DrawCircle(canvas, width, ax, ay, ar);
        return;
    }
    // The crossings, as t = tan(half the angle) on the circle whose centre
    // lies further left.
    double ox, oy, rho, r, dx, dy;
    if (bx < ax) {
        ox = bxd, oy = byd, rho = brd, r = ard, dx = bxd - axd, dy = byd - ayd;
    } else {
        ox = axd, oy = ayd, rho = ard, r = brd, dx = axd - bxd, dy = ayd - byd;
    }
    const double d2 = dx * dx + dy * dy;
    const double a = rho * rho + d2 - r * r - 2 * rho * dx;
    const double b = 4 * rho * dy;
    const double c = rho * rho + d2 - r * r + 2 * rho * dx;
    const double disc = b * b - 4 * a * c;
    const double centreDistance2 = Square(axd - bxd) + Square(ayd - byd);
    if (disc > 0 && !PlotEqual(a, 0)) {
        const double root = std::sqrt(disc);
        const auto crossing = [&](double t) {
            const double u = 1 + t * t;
            return QPoint(PlotCoordinate(ox + rho * (1 - t * t) / u),
                          PlotCoordinate(oy + 2 * rho * t / u));
        };
        QPoint p1 = crossing((-b - root) / (2 * a));
        QPoint p2 = crossing((-b + root) / (2 * a));
        if (p1 == p2 && !(centreDistance2 < brd * brd))
            return;
        // The canvas runs counter-clockwise from p1 to p2: the points are
        // ordered so that this is the part of A facing B's centre.
        const int ddx = std::abs(p1.x() - p2.x()), ddy = std::abs(p1.y() - p2.y());
        const bool swap = ddy < ddx ? (ay < by && p2.x() < p1.x()) || (by < ay && p1.x() < p2.x())
                                    : (ax < bx && p1.y() < p2.y()) || (bx < ax && p2.y() < p1.y());
        if (swap)
            std::swap(p1, p2);
        if (ar < LargestArcRadius)
            DrawThickArc(canvas, width, ax - ar, ay - ar, ax + ar + 1, ay + ar + 1, p1.x(), p1.y(),
                         p2.x(), p2.y());
        else
            DrawThickLine(canvas, width, p1.x(), p1.y(), p2.x(), p2.y());
        return;
    }
    if (centreDistance2 <= brd * brd && ar < br)
        DrawCircle(canvas, width, ax, ay, ar);
}

void DrawSegmentInCircle(TCanvas &canvas, int width, int x1, int y1, int x2, int y2, int cx, int cy,
                         int r)
{
    const double r2 = Square(r);
    const auto inside = [&](double x, double y) { return Square(x - cx) + Square(y - cy) < r2; };
    const bool in1 = inside(x1, y1), in2 = inside(x2, y2);
    if (in1 && in2) {
        DrawThickLine(canvas, width, x1, y1, x2, y2);
        return;
    }
    // The line through the ends as P1 + u (P2 - P1): its crossings with the
    // circle. This covers vertical segments as well.
    const double ux = double(x2) - x1, uy = double(y2) - y1;
    const double qa = ux * ux + uy * uy;
    if (qa <= 0)
        return;
    const double px = double(x1) - cx, py = double(y1) - cy;
    const double qb = 2 * (px * ux + py * uy);
    const double qc = px * px + py * py - r2;
    const double disc = qb * qb - 4 * qa * qc;
    if (!(disc > 0))
        return;
    const double root = std::sqrt(disc);
    const auto at = [&](double u) {
        return QPoint(PlotCoordinate(x1 + u * ux), PlotCoordinate(y1 + u * uy));
    };
    const QPoint c1 = at((-qb - root) / (2 * qa)), c2 = at((-qb + root) / (2 * qa));
    // A crossing is between the ends when it is no further from either end
    // than the ends are from each other.
    const double length2 = qa;
    const auto between = [&](const QPoint &c) {
        return Square(c.x() - x1) + Square(c.y() - y1) <= length2 &&
               Square(c.x() - x2) + Square(c.y() - y2) <= length2;
    };
    QPoint a(x1, y1), b(x2, y2);
    if (!in1 && !in2) {
        if (!between(c1) || !between(c2))
            return;
        a = c1;
        b = c2;
    } else if (!in1) {
        // c1 lies on the side of the first end.
        if (!between(c1))
            return;
        a = c1;
    } else {
        if (!between(c2))
            return;
        b = c2;
    }
    DrawThickLine(canvas, width, a.x(), a.y(), b.x(), b.y());
}

void DrawSmithGridLines(TCanvas &canvas, int width, const TCircleChart &chart, bool admittance)
{
    const int rc = chart.Radius(), cx = chart.CenterX(), cy = chart.CenterY();
    if (rc <= 0)
        return;
    const double full = chart.FullScale();
    // A full scale that is tiny, or not a number, is drawn as the smallest
    // one; an infinite one puts every circle through the centre.
    const double f = full > 0.001 ? full : 0.001;
    const double k = rc / f;
    const int s = admittance ? -1 : 1;
    const int xo = PlotCoordinate(cx + s * k);
    const auto clipped = [&](double x, double y, double radius) {
        DrawArcInCircle(canvas, width, PlotCoordinate(x), PlotCoordinate(y), PlotCoordinate(radius),
                        cx, cy, rc);
    };

    DrawSegmentInCircle(canvas, width, xo, cy - rc, xo, cy + rc, cx, cy, rc);

    // Resistance circles through the pole, crossing the axis at fixed
    // sixths of the diameter whatever the full scale.
    static const double resistances[] = {1.0, 0.5, 1.0 / 3, 1.0 / 6, 0, -1.0 / 6, -1.0 / 3};
    for (const double v : resistances) {
        const double d = rc * v + k / 2;
        if (d < rc / 6)
            continue;
        clipped(cx + s * (d - 2 * v * rc), cy, d);
        if (f > 1)
            clipped(xo + s * d, cy, d);
    }

    // Reactance arcs through the pole and the rim at 150, 120, 90, 60 and
    // 30 degrees; the last two, nearly straight on a zoomed-in chart, are
    // left out there and kept moderate on a zoomed-out one.
    for (int j = 1; j <= 5; ++j) {
        const double phi = std::numbers::pi / 2 - j * std::numbers::pi / 6;
        const double t = std::sin(phi) + 1 / f;
        double d = rc * (t * t / (2 * std::cos(phi)) + std::cos(phi) / 2);
        if (j == 4) {
            if (f < 0.3)
                continue;
            if (f > 2)
                d = rc * 0.1111111 * (7 / ((f - 2.92) * (f - 2.92) + 7) + 3);
        } else if (j == 5) {
            if (f < 0.6)
                continue;
            if (f > 1.45)
                d = rc * (0.228866 / ((f - 1.45) * (f - 1.45) + 2) + 0.1666666);
        }
        clipped(xo, cy - d, d);
        clipped(xo, cy + d, d);
    }

    if (f > 1) {
        clipped(cx + 2 * s * k, cy, k);
        DrawCircle(canvas, width, cx, cy, PlotCoordinate(k));
    }
    DrawThickLine(canvas, width, cx - rc, cy, cx + rc, cy);
    DrawCircle(canvas, width, cx, cy, rc);
}

void DrawPolarGridLines(TCanvas &canvas, int width, const TCircleChart &chart)
{
    const int rc = chart.Radius(), cx = chart.CenterX(), cy = chart.CenterY();
    if (rc <= 0)
        return;
    for (int n = 1; n <= 3; ++n) {
        const int spokes = 4 << (n - 1);
        const int rn = n * rc / 4;
        DrawCircle(canvas, width, cx, cy, rn);
        for (int m = 0; m < spokes; ++m) {
            const double theta = (m + 0.5) * 2 * std::numbers::pi / spokes;
            const double c = std::cos(theta), s = std::sin(theta);
            DrawThickLine(canvas, width, PlotCoordinate(cx + rn * c), PlotCoordinate(cy + rn * s),
                          PlotCoordinate(cx + rc * c), PlotCoordinate(cy + rc * s));
        }
    }
    DrawThickLine(canvas, width, cx, cy - rc, cx, cy + rc);
    DrawThickLine(canvas, width, cx - rc, cy, cx + rc, cy);
    // The magnitude-1 circle, inside the rim only when the full scale is
    // above 1; a full scale that is not a positive number has none.
    const double full = chart.FullScale();
    if (full > 0 && std::isfinite(full)) {
        const int ru = PlotCoordinate(rc / full);
        if (ru < rc)
            DrawCircle(canvas, width, cx, cy, ru);
    }
    DrawCircle(canvas, width, cx, cy, rc);
}
