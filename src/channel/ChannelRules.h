// The small numeric rules every part of the channel model shares.

#pragma once

#include <algorithm>
#include <cmath>

// Two values are equal when they differ by at most 1e-12 relative to the
// smaller magnitude (and at least 1e-12 absolute): spans, impedances and
// interpolation nodes are compared this way.
inline bool SameValue(double a, double b)
{
    return std::fabs(a - b) <= std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
}

inline bool IsZeroValue(double a) { return std::fabs(a) <= 1e-12; }

// x on the grid q, halves up; the division runs in extended precision so that
// values land exactly on their grid. A value that is not a number stays so.
inline double RoundToGrid(double x, double q)
{
    return static_cast<double>(std::floor(static_cast<long double>(x) / q + 0.5L) * q);
}

// lo when x < lo, else hi when x > hi, else x (NaN stays NaN).
inline double EnsureRange(double x, double lo, double hi)
{
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

// A double from outside as an int within [lo, hi]: clamped while still a
// double, so no value (NaN, huge) reaches an undefined conversion. NaN gives lo.
inline int ClampToInt(double x, int lo, int hi)
{
    if (!(x >= lo))
        return lo;
    if (x > hi)
        return hi;
    return static_cast<int>(x);
}
