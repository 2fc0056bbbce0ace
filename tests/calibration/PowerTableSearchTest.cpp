// Where a frequency falls in a power table: the rules on a small table, and
// the bisection against the plain walk on many random tables.

#include "PowerTableSearch.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace
{

const std::vector<double> Table = {100.0, 200.0, 300.0};

TEST(PowerTableSearch, BracketTakesTheFirstItemAboveOrTheLastPair)
{
    struct Case {
        double F;
        int Index;
    };
    for (const Case &c : {Case{50, 1}, Case{100, 1}, Case{150, 1}, Case{199.9, 1}, Case{200, 2},
                          Case{250, 2}, Case{300, 2}, Case{1e6, 2}}) {
        EXPECT_EQ(BracketIndexLinear(Table, c.F), c.Index) << c.F;
        EXPECT_EQ(BracketIndex(Table, true, c.F), c.Index) << c.F;
    }
    // Two items: always the one pair.
    EXPECT_EQ(BracketIndex(std::vector<double>{1.0, 2.0}, true, 5.0), 1);
    // Within the tolerance an item stops the search although it is below f.
    EXPECT_EQ(BracketIndexOrEqual(Table, true, 200.0, 1e-18), 1);
    EXPECT_EQ(BracketIndexOrEqual(Table, true, 200.5, 1e-18), 2);
    EXPECT_EQ(BracketIndexOrEqual(Table, true, 200.5, 1.0), 1);
}

TEST(PowerTableSearch, IntervalPrefersTheUpperItemThenTheLowerThenBetween)
{
    struct Case {
        double F;
        int Index;
        TIntervalMatch Match;
    };
    const Case cases[] = {
        {100.0, 1, TIntervalMatch::Lower},
        {150.0, 1, TIntervalMatch::Between},
        {200.0, 1, TIntervalMatch::Upper},
        {250.0, 2, TIntervalMatch::Between},
        {300.0, 2, TIntervalMatch::Upper},
        {99.0, 0, TIntervalMatch::None},
        {301.0, 0, TIntervalMatch::None},
        // Relative tolerance: 1e-12 of the smaller frequency.
        {200.0 * (1 + 0.9e-12), 1, TIntervalMatch::Upper},
        {200.0 * (1 - 0.9e-12), 1, TIntervalMatch::Upper},
        {200.0 * (1 + 1.1e-12), 2, TIntervalMatch::Between},
    };
    for (const Case &c : cases) {
        const TIntervalHit hit = FindInterval(Table, true, TFrequencyEquality::Relative, c.F);
        EXPECT_EQ(hit.Match, c.Match) << c.F;
        if (c.Match != TIntervalMatch::None) {
            EXPECT_EQ(hit.Index, c.Index) << c.F;
        }
    }
    // The absolute rule of the T80 tables is 1e-18: 200 + 1e-13 is no longer
    // item 1.
    EXPECT_EQ(FindInterval(Table, true, TFrequencyEquality::Absolute, 200.0 + 1e-13).Match,
              TIntervalMatch::Between);
    // Near zero the relative rule has a floor of 1e-12.
    const std::vector<double> low = {0.0, 1.0};
    EXPECT_EQ(FindInterval(low, true, TFrequencyEquality::Relative, 0.9e-12).Match,
              TIntervalMatch::Lower);
}

// Random tables that ascend with repeated frequencies and neighbours closer
// than the tolerances, and frequencies on, next to, between and outside the
// items; the bisection must answer exactly as the walk.
TEST(PowerTableSearch, BisectionAnswersAsTheWalkOnRandomTables)
{
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nudges[] = {0,        1e-19,   -1e-19,   5e-13, -5e-13, 0.9e-12,
                             -0.9e-12, 1.1e-12, -1.1e-12, 1e-9,  -1e-9,  1e-3};
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        const int n = 2 + static_cast<int>(unit(random) * 60);
        std::vector<double> freqs(static_cast<std::size_t>(n));
        double f = round % 3 == 0 ? unit(random) * 1e-11 : unit(random) * 1000;
        for (double &x : freqs) {
            x = f;
            const double step = unit(random);
            if (step < 0.15)
                f += 0; // the same frequency again
            else if (step < 0.3)
                f += f * 1e-12 * unit(random) + 1e-13 * unit(random);
            else
                f += unit(random) * 100;
        }
        for (int probe = 0; probe < 60; ++probe) {
            const double base = freqs[static_cast<std::size_t>(unit(random) * n)];
            double q = base;
            const int kind = probe % 4;
            if (kind == 0)
                q = base + nudges[static_cast<std::size_t>(unit(random) * std::size(nudges))];
            else if (kind == 1)
                q = base * (1 + nudges[static_cast<std::size_t>(unit(random) * std::size(nudges))]);
            else if (kind == 2)
                q = freqs.front() + (freqs.back() - freqs.front()) * (unit(random) * 1.2 - 0.1);
            for (TFrequencyEquality rule :
                 {TFrequencyEquality::Relative, TFrequencyEquality::Absolute}) {
                const TIntervalHit walk = FindIntervalLinear(freqs, rule, q);
                const TIntervalHit fast = FindInterval(freqs, true, rule, q);
                ASSERT_EQ(fast.Match, walk.Match) << round << ' ' << q;
                ASSERT_EQ(fast.Index, walk.Index) << round << ' ' << q;
            }
            ASSERT_EQ(BracketIndex(freqs, true, q), BracketIndexLinear(freqs, q));
            for (double tolerance : {1e-18, 1e-12, 1e-3})
                ASSERT_EQ(BracketIndexOrEqual(freqs, true, q, tolerance),
                          BracketIndexOrEqualLinear(freqs, q, tolerance));
            ++compared;
        }
    }
    // Frequencies that are no numbers or infinite.
    const std::vector<double> freqs = {1.0, 2.0, 2.0, 3.0};
    for (double q :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(BracketIndex(freqs, true, q), BracketIndexLinear(freqs, q));
        EXPECT_EQ(BracketIndexOrEqual(freqs, true, q, 1e-18),
                  BracketIndexOrEqualLinear(freqs, q, 1e-18));
        EXPECT_EQ(FindInterval(freqs, true, TFrequencyEquality::Relative, q).Match,
                  FindIntervalLinear(freqs, TFrequencyEquality::Relative, q).Match);
    }
    EXPECT_EQ(compared, 300 * 60);
}

} // namespace
