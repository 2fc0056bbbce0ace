#include "Kaiserwindowunit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// The series of I0 needs about e x / 2 terms before they fall away; this
// bound lets every finite argument the window can meet converge (they stay
// far below it), while a huge one still ends.
constexpr int MaxBesselTerms = 1000;

} // namespace

double Factorial(double x)
{
    double r = 1.0;
    while (x > 1.0) {
        r *= x;
        x -= 1.0;
    }
    return r;
}

double BesselI0(double x)
{
    if (!std::isfinite(x))
        return std::numeric_limits<double>::quiet_NaN();
    // t_k = (x/2)^k / k!, formed from the previous term.
    const double h = x / 2.0;
    double s = 1.0;
    double t = 1.0;
    for (int k = 1; k <= MaxBesselTerms; ++k) {
        t = t * h / k;
        const double t2 = t * t;
        s += t2;
        if (t2 <= 1e-20 * s)
            break;
    }
    return s;
}

double Sinc(double x)
{
    if (std::fabs(x) <= 1e-12)
        return 1.0;
    return std::sin(x) / x;
}

void TKaiserWindow::Prepare(int length, double beta)
{
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    if (Values.size() == n &&
        std::fabs(beta - Beta) <=
            std::max(1e-12, 1e-12 * std::min(std::fabs(beta), std::fabs(Beta))))
        return;
    Values.resize(n);
    Beta = beta;
    Sum = 0.0;
    if (n == 0)
        return;
    if (n == 1) {
        // The general formula divides 0 by 0 here; a single tap passes its
        // value unchanged.
        Values[0] = 1.0;
        Sum = 1.0;
        return;
    }
    const double h = static_cast<double>(length - 1) / 2.0;
    const double i0 = BesselI0(beta);
    // The window is symmetric, and i - h and its mirror are exact, so each
    // value is worked out once for both halves.
    for (std::size_t i = 0; i <= (n - 1) / 2; ++i) {
        const double x = static_cast<double>(i) - h;
        const double v = BesselI0(beta * std::sqrt(1.0 - x * x / (h * h))) / i0;
        Values[i] = v;
        Values[n - 1 - i] = v;
    }
    for (const double v : Values)
        Sum += v;
}
