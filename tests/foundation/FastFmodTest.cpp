#include "FastFmod.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{

// Bit-equal, so that a -0.0 for +0.0 or a differently rounded remainder
// counts as a difference; two NaNs count as equal.
void ExpectSameAsLibrary(double x, double m)
{
    const double want = std::fmod(x, m), got = FastFmod(x, m);
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << x << " mod " << m;
        return;
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(want), std::bit_cast<std::uint64_t>(got))
        << std::hexfloat << x << " mod " << m << ": " << want << " vs " << got;
}

TEST(FastFmod, EdgeCasesMatchTheLibrary)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] = {
        {0.0, 50.0},
        {-0.0, 50.0},
        {150.0, 50.0},
        {149.99999999999997, 50.0},
        {150.00000000000003, 50.0},
        {0.1 * 3, 0.1},
        {7000.3, 0.1},
        {-7.5, 2.0},
        {7.5, -2.0},
        {inf, 2.0},
        {7.5, inf},
        {7.5, 0.0},
        {nan, 2.0},
        {7.5, nan},
        {1e300, 1e-300},
        {1e-310, 3e-310},
        {9.0e15, 0.7},
        {4.0e15, 0.5},
    };
    for (const auto &c : cases)
        ExpectSameAsLibrary(c[0], c[1]);
}

// The sweep set-up's arguments: frequencies in MHz against half references
// and steps, including points right at and next to a multiple, where the
// quotient rounds to the neighbouring integer.
TEST(FastFmod, RandomAndNearMultipleArgumentsMatchTheLibrary)
{
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> frequency(0.0, 110000.0), divisor(1e-3, 200.0);
    std::uniform_int_distribution<int> multiple(0, 100000);
    for (int i = 0; i < 200000; ++i) {
        const double m = divisor(random);
        ExpectSameAsLibrary(frequency(random), m);
        const double onMultiple = multiple(random) * m;
        ExpectSameAsLibrary(onMultiple, m);
        ExpectSameAsLibrary(std::nextafter(onMultiple, 0.0), m);
        ExpectSameAsLibrary(std::nextafter(onMultiple, 1e300), m);
        if (HasFailure())
            return;
    }
}

} // namespace
