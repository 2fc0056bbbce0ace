#include "CurveFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void LinearFit(const std::vector<double> &x, const std::vector<double> &y, double &intercept,
               double &slope)
{
    // A short y only shortens the fit; the points beyond it do not exist.
    const std::size_t count = std::min(x.size(), y.size());
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double n = static_cast<double>(count);
    slope = (sxy - sx * sy / n) / (sxx - sx * sx / n);
    intercept = sy / n - slope * sx / n;
}

void QuadraticFit(const std::vector<double> &x, const std::vector<double> &y, double &a, double &b,
                  double &c)
{
    a = 0.0;
    b = 0.0;
    c = 0.0;
    if (x.size() != y.size() || x.size() < 3)
        return;

    if (x.size() == 3) {
        const double x1 = x[0], x2 = x[1], x3 = x[2];
        const double y1 = y[0], y2 = y[1], y3 = y[2];
        a = ((y3 - y1) * (x2 - x1) - (y2 - y1) * (x3 - x1)) /
            ((x3 * x3 - x1 * x1) * (x2 - x1) - (x2 * x2 - x1 * x1) * (x3 - x1));
        b = ((y2 - y1) - a * (x2 * x2 - x1 * x1)) / (x2 - x1);
        c = y1 - (a * x1 * x1 + b * x1);
        return;
    }

    // Normal equations with rows (S4, S3, S2), (S3, S2, S1), (S2, S1, n),
    // solved by Cramer's rule.
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    double t0 = 0.0, t1 = 0.0, t2 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        const double xx = xi * xi;
        s1 += xi;
        s2 += xx;
        s3 += xx * xi;
        s4 += xx * xx;
        t0 += y[i];
        t1 += xi * y[i];
        t2 += xx * y[i];
    }
    const double n = static_cast<double>(x.size());
    const double d = s4 * s2 - s3 * s3;
    const double e = s3 * s2 - s4 * s1;
    const double f = s3 * s1 - s2 * s2;
    const double g = n * d + s1 * e + s2 * f;
    a = (t2 * (s2 * n - s1 * s1) + t1 * (s2 * s1 - s3 * n) + t0 * f) / g;
    b = (t2 * (s2 * s1 - s3 * n) + t1 * (s4 * n - s2 * s2) + t0 * e) / g;
    c = (t2 * f + t1 * e + t0 * d) / g;
}

double InterpolateOnEvenGrid(const std::vector<double> &values, double x, double start, double stop)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    if (n == 1)
        return values[0];
    if (x <= start)
        return values[0];
    if (x >= stop)
        return values[n - 1];
    const double step = (stop - start) / static_cast<double>(n - 1);
    // Rounding can put an x just below stop onto the last grid index, and a
    // NaN anywhere gives a NaN index; clamp before converting so the lookup
    // stays inside the table (a NaN still comes out as NaN).
    double index = std::trunc((x - start) / step);
    if (!(index >= 0.0))
        index = 0.0;
    index = std::min(index, static_cast<double>(n - 2));
    const std::size_t i = static_cast<std::size_t>(index);
    return values[i] + (values[i + 1] - values[i]) * ((x - start) - index * step) / step;
}

bool SameValueRelative(double a, double b)
{
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-14, 1e-18);
    return std::fabs(a - b) <= tolerance;
}
