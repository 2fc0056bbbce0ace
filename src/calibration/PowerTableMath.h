// Small arithmetic shared by the power-table look-ups.

#pragma once

#include <cmath>

// The position t of f on the line from f0 to f1 (0 at f0, 1 at f1, beyond
// the ends outside 0..1). Two items of one frequency (the T80 grid clamps its
// last items to the device maximum) give no line: t is then 0, so the lower
// item's values stand instead of a NaN that would end up in a DAC word.
inline double InterpolationFraction(double f, double f0, double f1)
{
    const double t = (f - f0) / (f1 - f0);
    return std::isfinite(t) ? t : 0.0;
}
