/*
 * Runs small tables of hand-worked cases through two curve fits, a table lookup and a relative
 * comparison of doubles. The fits hand their results back through reference arguments, so each
 * case sets those variables up first and compares them afterwards. The name or the input values
 * streamed after a check tell which row failed.
 */
#include "CurveFit.h"
#include "TestNumbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
}

TEST(CurveFitTest, LinearFit)
{
    struct TCase {
        const char *Name;
        std::vector<double> X, Y;
        double Intercept, Slope;
    };
    // For the least squares row the slope is 4.5 / 5 = 0.9 and the intercept 1.25 - 0.9 * 1.5 =
    // -0.1. When the lengths differ, only the points that have both an x and a y count.
    const TCase cases[] = {
        {"exact line", {0, 1, 2}, {1, 3, 5}, 1, 2},
        // Centred sums: Sxy = 4.5, Sxx = 5 around (1.5, 1.25).
        {"least squares", {0, 1, 2, 3}, {0, 1, 1, 3}, -0.1, 0.9},
        {"extra y ignored", {0, 1, 2}, {1, 3, 5, 100}, 1, 2},
        {"short y shortens the fit", {0, 1, 2, 3}, {1, 3, 5}, 1, 2},
    };
    for (const TCase &c : cases) {
        double intercept = 0, slope = 0;
        LinearFit(c.X, c.Y, intercept, slope);
        EXPECT_NEAR(intercept, c.Intercept, 1e-12) << c.Name;
        EXPECT_NEAR(slope, c.Slope, 1e-12) << c.Name;
    }

    double intercept = 0, slope = 0;
    // With all x equal, Sxx is 0 and no finite slope exists. The fit reports this only through the
    // value, so a caller has to test for it.
    LinearFit({2, 2, 2}, {1, 2, 3}, intercept, slope);
    EXPECT_FALSE(std::isfinite(slope));
}

TEST(CurveFitTest, QuadraticFit)
{
    struct TCase {
        const char *Name;
        std::vector<double> X, Y;
        double A, B, C;
    };
    // From the normal equations c = -3.4a, so -7a = 1, which gives a = -1/7 and c = 17/35. Fewer
    // than three points or unequal lengths give three zeros; unlike LinearFit, nothing is
    // shortened to fit.
    const TCase cases[] = {
        {"three points", {0, 1, 2}, {1, 2, 5}, 1, 0, 1},
        {"three points off the origin", {1, 2, 4}, {-0.5, 2.5, 20.5}, 2, -3, 0.5},
        {"four points on a parabola", {-1, 0, 1, 2}, {2, 1, 2, 5}, 1, 0, 1},
        {"five points on a parabola", {-1, 0, 1, 2, 3.5}, {5.5, 0.5, -0.5, 2.5, 14.5}, 2, -3, 0.5},
        // Normal equations 34a + 10c = 0, 10b = 0, 10a + 5c = 1.
        {"least squares", {-2, -1, 0, 1, 2}, {0, 0, 1, 0, 0}, -1.0 / 7, 0, 17.0 / 35},
        {"two points", {0, 1}, {1, 2}, 0, 0, 0},
        {"no points", {}, {}, 0, 0, 0},
        {"lengths differ", {0, 1, 2, 3}, {1, 2, 5}, 0, 0, 0},
    };
    for (const TCase &c : cases) {
        // Starting at 99 shows that the zeros of the refused cases are really written, not left
        // over.
        double a = 99, b = 99, cc = 99;
        QuadraticFit(c.X, c.Y, a, b, cc);
        EXPECT_NEAR(a, c.A, 1e-12) << c.Name;
        EXPECT_NEAR(b, c.B, 1e-12) << c.Name;
        EXPECT_NEAR(cc, c.C, 1e-12) << c.Name;
    }
}

TEST(CurveFitTest, InterpolateOnEvenGrid)
{
    const std::vector<double> table{10, 20, 30};
    struct TCase {
        double X, Expected;
    };
    // Three entries over 100 to 300 lie 100 apart, so 275 gives 20 + 0.75 * 10 = 27.5. Outside the
    // range the nearest end value holds.
    const TCase cases[] = {{50, 10},    {100, 10}, {150, 15}, {200, 20},
                           {275, 27.5}, {300, 30}, {400, 30}};
    for (const TCase &c : cases)
        EXPECT_NEAR(InterpolateOnEvenGrid(table, c.X, 100, 300), c.Expected, 1e-12) << c.X;

    EXPECT_EQ(InterpolateOnEvenGrid({7}, 150, 100, 300), 7);
    EXPECT_EQ(InterpolateOnEvenGrid({}, 150, 100, 300), 0);
    // NaN has to come out as NaN, not be clamped to one of the ends.
    EXPECT_TRUE(std::isnan(InterpolateOnEvenGrid(table, NaN, 100, 300)));

    // Just below stop on a grid step of 1/3, (x - start) / step rounds up to
    // 3, the last index; the lookup must stay on the last interval.
    const double x = std::nextafter(1.0, 0.0);
    EXPECT_NEAR(InterpolateOnEvenGrid({0, 1, 2, 3}, x, 0, 1), 3, 1e-12);
}

TEST(CurveFitTest, SameValueRelative)
{
    struct TCase {
        double A, B;
        bool Same;
    };
    // The rows place the relative limit between 5e-15 and 1e-13, and the limit against zero
    // between 1e-19 and 1e-17. The third row swaps the arguments of the second, as the order must
    // not matter.
    const TCase cases[] = {
        {1.0, 1.0 + 1e-15, true}, {1.0, 1.0 + 1e-13, false}, {1.0 + 1e-13, 1.0, false},
        {0, 1e-19, true},         {0, 1e-17, false},         {-1e6, -1e6 * (1 + 5e-15), true},
        {1, -1, false},           {NaN, NaN, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SameValueRelative(c.A, c.B), c.Same) << c.A << " vs " << c.B;
}
