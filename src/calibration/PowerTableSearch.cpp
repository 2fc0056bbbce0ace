#include "PowerTableSearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

int BracketIndexLinear(std::span<const double> freqs, double f)
{
    const int n = static_cast<int>(freqs.size());
    for (int i = 1; i <= n - 2; ++i)
        if (freqs[i] > f)
            return i;
    return n - 1;
}

int BracketIndex(std::span<const double> freqs, bool ascending, double f)
{
    if (!ascending)
        return BracketIndexLinear(freqs, f);
    const int n = static_cast<int>(freqs.size());
    const auto first = freqs.begin() + 1;
    const auto last = freqs.begin() + (n - 1);
    return static_cast<int>(std::upper_bound(first, last, f) - freqs.begin());
}

int BracketIndexOrEqualLinear(std::span<const double> freqs, double f, double tolerance)
{
    const int n = static_cast<int>(freqs.size());
    for (int i = 1; i <= n - 2; ++i)
        if (freqs[i] > f || std::fabs(freqs[i] - f) <= tolerance)
            return i;
    return n - 1;
}

int BracketIndexOrEqual(std::span<const double> freqs, bool ascending, double f, double tolerance)
{
    if (!ascending)
        return BracketIndexOrEqualLinear(freqs, f, tolerance);
    // On a table that never descends the stop condition is false up to some
    // item and true from there on (|x − f| shrinks as x climbs towards f), so
    // its first true item is a partition point.
    const int n = static_cast<int>(freqs.size());
    const auto first = freqs.begin() + 1;
    const auto last = freqs.begin() + (n - 1);
    return static_cast<int>(std::partition_point(first, last,
                                                 [f, tolerance](double x) {
                                                     return !(x > f ||
                                                              std::fabs(x - f) <= tolerance);
                                                 }) -
                            freqs.begin());
}

bool SameFrequency(TFrequencyEquality rule, double a, double b)
{
    const double d = std::fabs(a - b);
    if (rule == TFrequencyEquality::Absolute)
        return d <= 1e-18;
    return d <= std::max(1e-12 * std::min(std::fabs(a), std::fabs(b)), 1e-12);
}

namespace
{

bool Answers(std::span<const double> freqs, TFrequencyEquality rule, double f, int i,
             TIntervalHit &hit)
{
    if (SameFrequency(rule, f, freqs[i]))
        hit = {i, TIntervalMatch::Upper};
    else if (SameFrequency(rule, f, freqs[i - 1]))
        hit = {i, TIntervalMatch::Lower};
    else if (freqs[i - 1] < f && f < freqs[i])
        hit = {i, TIntervalMatch::Between};
    else
        return false;
    return true;
}

} // namespace

TIntervalHit FindIntervalLinear(std::span<const double> freqs, TFrequencyEquality rule, double f)
{
    const int n = static_cast<int>(freqs.size());
    TIntervalHit hit;
    for (int i = 1; i < n; ++i)
        if (Answers(freqs, rule, f, i, hit))
            return hit;
    return {};
}

TIntervalHit FindInterval(std::span<const double> freqs, bool ascending, TFrequencyEquality rule,
                          double f)
{
    if (!ascending)
        return FindIntervalLinear(freqs, rule, f);
    // A finite table never matches an infinite or undefined frequency.
    if (!std::isfinite(f))
        return {};
    // No item further than the tolerance from f can answer, and the
    // tolerance is at most tolerance(f). Items below f − margin (where the
    // walk could not stop) are skipped by bisection, and the walk ends where
    // item i−1 lies above f + margin (no later pair can answer). The margin
    // is twice the largest tolerance plus a few units of rounding.
    const double tolerance =
        rule == TFrequencyEquality::Absolute ? 1e-18 : std::max(1e-12 * std::fabs(f), 1e-12);
    const double margin = 2 * tolerance + 4 * DBL_EPSILON * std::fabs(f);
    const int n = static_cast<int>(freqs.size());
    const int start =
        static_cast<int>(std::lower_bound(freqs.begin(), freqs.end(), f - margin) - freqs.begin());
    const double high = f + margin;
    TIntervalHit hit;
    for (int i = std::max(start, 1); i < n && !(freqs[i - 1] > high); ++i)
        if (Answers(freqs, rule, f, i, hit))
            return hit;
    return {};
}
