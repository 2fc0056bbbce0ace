/*
 * Checks complex arithmetic, 2x2 and n x n matrices, S/T parameter conversion and the sign choice
 * for square roots taken over a frequency sweep. Expected values come from hand-worked numbers,
 * from std::complex as an independent reference, or from undoing an operation and comparing with
 * the start. The 2x2 type keeps its elements row by row in E, while the larger matrices are row
 * pointers that a holder allocates and frees. The degenerate inputs matter as much as the ordinary
 * ones: some must give NaN, some large finite numbers, and some must leave the data unchanged.
 */
#include "ComplexMath.h"
#include "TestNumbers.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

::testing::AssertionResult Near(TComplex actual, TComplex expected, double tolerance = 1e-12)
{
    // The tolerance is absolute for expected magnitudes up to 1 and relative above, so 1e9 is
    // allowed an error of 1e-3 at the default. A NaN in either part fails, because comparisons
    // with NaN are false.
    const double scale = std::max(1.0, std::hypot(expected.Re, expected.Im));
    if (std::fabs(actual.Re - expected.Re) <= tolerance * scale &&
        std::fabs(actual.Im - expected.Im) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.Re << ", " << actual.Im << ") vs expected (" << expected.Re << ", "
           << expected.Im << ")";
}

bool BothNaN(TComplex z)
{
    return std::isnan(z.Re) && std::isnan(z.Im);
}

TComplex FromStd(std::complex<double> z)
{
    return {z.real(), z.imag()};
}

std::complex<double> ToStd(TComplex z)
{
    return {z.Re, z.Im};
}

// Owns an n x n (or rows x cols) matrix for the duration of a test.
struct TMatrixHolder {
    // Rows of the matrix; the holder owns it and frees it in the destructor.
    TComplex **M;
    TMatrixHolder(int rows, int cols) : M(AllocComplexMatrix(rows, cols)) {}
    TMatrixHolder(const std::vector<std::vector<TComplex>> &values)
        : M(AllocComplexMatrix(static_cast<int>(values.size()),
                               static_cast<int>(values.empty() ? 0 : values[0].size())))
    {
        // The column count was taken from the first row, so no later row may be longer or this
        // would write past the allocation.
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t j = 0; j < values[i].size(); ++j)
                M[i][j] = values[i][j];
    }
    ~TMatrixHolder() { FreeComplexMatrix(M); }
    // A copy would free the same matrix a second time.
    TMatrixHolder(const TMatrixHolder &) = delete;
    TMatrixHolder &operator=(const TMatrixHolder &) = delete;
};

// Elements run row by row: 11, 12, 21, 22.
const TMatrix2x2 Identity{{{1, 0}, {0, 0}, {0, 0}, {1, 0}}};

// A tolerance of 0 demands equal values, which the tests of overwritten operands use.
void ExpectMatrixNear(const TMatrix2x2 &actual, const TMatrix2x2 &expected, double tol = 1e-12)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(actual.E[i], expected.E[i], tol)) << "element " << i;
}

} // namespace

TEST(ComplexMathTest, DivisionUsesSmithsMethodWithoutOverflow)
{
    struct TCase {
        TComplex Num, Den, Expected;
    };
    // First row by Smith's method: the ratio 3/4 = 0.75 gives the denominator 4 + 3 * 0.75 = 6.25,
    // then (0.75 + 2) / 6.25 = 0.44 and (2 * 0.75 - 1) / 6.25 = 0.08. Squaring 1e300 would give
    // 1e600, far beyond the range of a double.
    const TCase cases[] = {
        {{1, 2}, {3, 4}, {0.44, 0.08}},                // |d| >= |c| branch
        {{1, 2}, {4, 3}, {0.4, 0.2}},                  // |d| < |c| branch
        {{6, -4}, {2, 0}, {3, -2}},                    // real divisor
        {{6, -4}, {0, 2}, {-2, -3}},                   // imaginary divisor
        {{1e300, 1e300}, {1e300, 1e300}, {1, 0}},      // c^2 + d^2 would overflow
        {{1e-300, 1e-300}, {1e-300, -1e-300}, {0, 1}}, // ... or underflow
    };
    for (const TCase &c : cases) {
        const TComplex q = c.Num / c.Den;
        EXPECT_TRUE(Near(q, c.Expected))
            << c.Num.Re << "," << c.Num.Im << " / " << c.Den.Re << "," << c.Den.Im;
    }
}

TEST(ComplexMathTest, DivisionWithoutMeaningfulQuotientIsNaNInBothParts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Zeros of either sign, a NaN in one part only and a doubly infinite divisor must all spoil
    // both parts, so that a caller may test either one.
    const TComplex divisors[] = {{0, 0}, {-0.0, 0}, {0, -0.0}, {NaN, 1}, {1, NaN}, {inf, inf}};
    for (const TComplex d : divisors)
        EXPECT_TRUE(BothNaN(TComplex{1, 1} / d)) << d.Re << "," << d.Im;
    EXPECT_TRUE(BothNaN(TComplex{NaN, 0} / TComplex{2, 1}));
}

TEST(ComplexMathTest, MagnitudeScalesAndNearZeroBoundaryIsInclusive)
{
    // A 3-4-5 triangle at extreme scales: the plain squares, about 1e401 and 1e-399, would
    // overflow to infinity or vanish to 0.
    EXPECT_DOUBLE_EQ(ComplexAbs({3e200, -4e200}), 5e200);
    EXPECT_DOUBLE_EQ(ComplexAbs({3e-200, 4e-200}), 5e-200);

    // The limit applies to each part and not to the magnitude, which is about 1.41e-12 here and
    // still counts as zero.
    EXPECT_TRUE(IsComplexZero({1e-12, -1e-12}));
    EXPECT_TRUE(IsComplexZero({0, -0.0}));
    EXPECT_FALSE(IsComplexZero({1.1e-12, 0}));
    EXPECT_FALSE(IsComplexZero({0, -1.1e-12}));
    EXPECT_FALSE(IsComplexZero({NaN, 0}));
}

TEST(ComplexMathTest, SqrtIsThePrincipalRoot)
{
    struct TCase {
        TComplex Z, Root;
    };
    // The real part of the root is never negative. On the negative real axis the root is +2i even
    // when the imaginary part is -0.0, where std::sqrt would return -2i.
    const TCase cases[] = {
        {{4, 0}, {2, 0}}, {{-4, 0}, {0, 2}},        {{-4, -0.0}, {0, 2}}, {{0, 0}, {0, 0}},
        {{3, 4}, {2, 1}}, {{3, -4}, {2, -1}},       {{-3, 4}, {1, 2}},    {{-3, -4}, {1, -2}},
        {{0, 2}, {1, 1}}, {{1e300, 0}, {1e150, 0}},
    };
    for (const TCase &c : cases) {
        const TComplex r = ComplexSqrt(c.Z);
        EXPECT_TRUE(Near(r, c.Root)) << c.Z.Re << "," << c.Z.Im;
        // Near cannot tell -0.0 from 0.0, so the sign bit is looked at separately.
        EXPECT_FALSE(std::signbit(r.Im) && r.Im == 0.0) << "negative zero imaginary part";
    }
}

TEST(ComplexMathTest, InterpolateComplexPolar)
{
    const double deg = Pi / 180.0;
    struct TCase {
        const char *Name;
        TComplex Z0, Z1;
        double T;
        TComplex Expected;
    };
    // Magnitude and angle are blended separately: from 1 to 2i the midpoint has magnitude 1.5 at
    // 45 degrees. From 179 to -179 degrees the way is 2 degrees through 180, not 358 back. An end
    // point near zero has no useful angle, so those rows expect a straight blend of both parts.
    const TCase cases[] = {
        {"half turn keeps +pi", {1, 0}, {-1, 0}, 0.5, {0, 1}},
        {"quarter turn, magnitude blends",
         {1, 0},
         {0, 2},
         0.5,
         {1.5 / std::sqrt(2.0), 1.5 / std::sqrt(2.0)}},
        {"wraps the short way across 180 deg",
         {std::cos(179 * deg), std::sin(179 * deg)},
         {3 * std::cos(-179 * deg), 3 * std::sin(-179 * deg)},
         0.5,
         {-2, 0}},
        {"zero start is linear", {0, 0}, {2, 4}, 0.25, {0.5, 1}},
        {"near-zero start is linear", {1e-13, 0}, {0, 2}, 0.5, {0.5e-13, 1}},
        {"near-zero end is linear", {2, 2}, {0, 1e-12}, 0.5, {1, 1 + 0.5e-12}},
        {"t = 0 gives z0", {3, -1}, {-2, 5}, 0.0, {3, -1}},
        {"t = 1 gives z1", {3, -1}, {-2, 5}, 1.0, {-2, 5}},
    };
    for (const TCase &c : cases)
        EXPECT_TRUE(Near(InterpolateComplexPolar(c.Z0, c.Z1, c.T), c.Expected)) << c.Name;
}

TEST(ComplexMathTest, InvertMatrix2x2)
{
    TMatrix2x2 inv;
    InvertMatrix2x2(Identity, inv);
    ExpectMatrixNear(inv, Identity);

    // det = (1+i)(4-i) - 2*3 = -1 + 3i.
    const TMatrix2x2 a{{{1, 1}, {2, 0}, {3, 0}, {4, -1}}};
    InvertMatrix2x2(a, inv);
    TMatrix2x2 product, residual;
    // Multiplying back checks the inverse without a second formula; the difference from the
    // identity must vanish.
    MultiplyMatrix2x2(a, inv, product);
    SubtractMatrix2x2(product, Identity, residual);
    ExpectMatrixNear(residual, TMatrix2x2{});

    // Singular: the adjugate over the 1e-9 stand-in, large but finite.
    InvertMatrix2x2(TMatrix2x2{{{1, 0}, {2, 0}, {2, 0}, {4, 0}}}, inv);
    ExpectMatrixNear(inv, TMatrix2x2{{{4e9, 0}, {-2e9, 0}, {-2e9, 0}, {1e9, 0}}});

    // Result may be the input itself.
    TMatrix2x2 inPlace = a;
    InvertMatrix2x2(inPlace, inPlace);
    InvertMatrix2x2(a, inv);
    // Compared with tolerance 0: writing over the input must not change a single element of the
    // result.
    ExpectMatrixNear(inPlace, inv, 0.0);
}

TEST(ComplexMathTest, SAndTConversionsRoundTripAndThroughIsIdentity)
{
    TMatrix2x2 t, s;
    // An ideal through connection has no reflection and unit transmission both ways.
    SParamsToTParams(TMatrix2x2{{{0, 0}, {1, 0}, {1, 0}, {0, 0}}}, t);
    ExpectMatrixNear(t, Identity);

    const TMatrix2x2 networks[] = {
        {{{0.1, -0.2}, {0.7, 0.3}, {0.6, -0.5}, {-0.3, 0.05}}},
        {{{0.9, 0.1}, {1e-3, 0}, {0, 2e-6}, {0.2, 0.2}}}, // weak transmission
        {{{-0.5, 0.5}, {2.0, -1.0}, {-1e5, 3e5}, {0, 0}}},
    };
    // The conversion divides by S21, so a small S21 produces large terms that partly cancel on the
    // way back; hence the looser 1e-9.
    for (const TMatrix2x2 &original : networks) {
        SParamsToTParams(original, t);
        TParamsToSParams(t, s);
        ExpectMatrixNear(s, original, 1e-9);
    }
}

TEST(ComplexMathTest, NearZeroDivisorInConversionsGivesLargeFiniteTerms)
{
    TMatrix2x2 t;
    // S21 = 1e-13 counts as zero and 1e-9 takes its place: 1 / 1e-9 = 1e9, -0.2 / 1e-9 = -2e8, 0.5
    // / 1e-9 = 5e8, and 0.1 - 0.5 * 0.2 / 1e-9 = 0.1 - 1e8.
    SParamsToTParams(TMatrix2x2{{{0.5, 0}, {0.1, 0}, {1e-13, 0}, {0.2, 0}}}, t);
    ExpectMatrixNear(t, TMatrix2x2{{{1e9, 0}, {-2e8, 0}, {5e8, 0}, {0.1 - 1e8, 0}}});

    TMatrix2x2 s;
    // The way back divides by the first T element, which is 0 here, so S21 becomes 1 / 1e-9 = 1e9.
    TParamsToSParams(TMatrix2x2{{{0, 0}, {1, 0}, {1, 0}, {0, 0}}}, s);
    EXPECT_TRUE(Near(s.E[2], {1e9, 0}));
    for (const TComplex &e : s.E)
        EXPECT_TRUE(std::isfinite(e.Re) && std::isfinite(e.Im));
}

TEST(ComplexMathTest, CascadeOfTMatricesMatchesSignalFlowConnection)
{
    // Two non-reciprocal, mismatched networks, so that swapping the order of
    // the product or mixing up S12 and S21 shows.
    using C = std::complex<double>;
    const C a11(0.2, 0.1), a12(0.3, -0.4), a21(0.8, 0.2), a22(-0.1, 0.3);
    const C b11(0.4, -0.2), b12(0.5, 0.1), b21(0.6, -0.3), b22(0.05, 0.25);
    // Port 2 of A into port 1 of B, with the multiple reflections between them.
    const C loop = 1.0 - a22 * b11;
    // A's own reflection plus the wave that passes A, is reflected by B and returns through A;
    // dividing by loop sums the endless bounces between the two.
    const C c11 = a11 + a12 * a21 * b11 / loop;
    const C c12 = a12 * b12 / loop;
    const C c21 = a21 * b21 / loop;
    const C c22 = b22 + b21 * b12 * a22 / loop;

    const TMatrix2x2 sa{{FromStd(a11), FromStd(a12), FromStd(a21), FromStd(a22)}};
    const TMatrix2x2 sb{{FromStd(b11), FromStd(b12), FromStd(b21), FromStd(b22)}};
    TMatrix2x2 ta, tb, tc, sc;
    SParamsToTParams(sa, ta);
    SParamsToTParams(sb, tb);
    // The order follows the signal: A, whose port 1 faces outward, is the left factor.
    MultiplyMatrix2x2(ta, tb, tc);
    TParamsToSParams(tc, sc);
    ExpectMatrixNear(sc, TMatrix2x2{{FromStd(c11), FromStd(c12), FromStd(c21), FromStd(c22)}});

    // The product may overwrite its left operand.
    MultiplyMatrix2x2(ta, tb, ta);
    ExpectMatrixNear(ta, tc, 0.0);
}

TEST(ComplexMathTest, AllocComplexMatrixIsZeroedRowAfterRow)
{
    TMatrixHolder m(3, 4);
    for (int i = 0; i < 3; ++i) {
        // The rows lie in one block without gaps, so M[0] reaches all 12 elements.
        EXPECT_EQ(m.M[i], m.M[0] + 4 * i);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(m.M[i][j].Re, 0.0);
            EXPECT_EQ(m.M[i][j].Im, 0.0);
        }
    }
    // Empty shapes are still freeable (the sanitizer checks the frees).
    const int shapes[][2] = {{0, 0}, {0, 3}, {3, 0}, {-1, 2}, {2, -7}};
    for (const auto &shape : shapes)
        FreeComplexMatrix(AllocComplexMatrix(shape[0], shape[1]));
    FreeComplexMatrix(nullptr);
}

TEST(ComplexMathTest, MinorKeepsOrderOfRemainingRowsAndColumns)
{
    TMatrixHolder a(
        {{{11, 0}, {12, 0}, {13, 0}}, {{21, 0}, {22, 0}, {23, 0}}, {{31, 0}, {32, 0}, {33, 0}}});
    TMatrixHolder minor(2, 2);
    // Row 1 and column 0, counted from 0, are dropped. The entries spell their own place counted
    // from 1, so 12 is row 1, column 2, and a wrong pick shows in the number.
    ComplexMinor(a.M, minor.M, 1, 0, 3);
    EXPECT_EQ(minor.M[0][0].Re, 12);
    EXPECT_EQ(minor.M[0][1].Re, 13);
    EXPECT_EQ(minor.M[1][0].Re, 32);
    EXPECT_EQ(minor.M[1][1].Re, 33);
}

TEST(ComplexMathTest, DeterminantMatchesRuleOfSarrusAndPermutationSigns)
{
    // Rows pick columns 1, 2, 0, a cycle of three made of two swaps, so the sign is +1. The matrix
    // after it needs a single swap and gives -1.
    TMatrixHolder even(
        {{{0, 0}, {1, 0}, {0, 0}}, {{0, 0}, {0, 0}, {1, 0}}, {{1, 0}, {0, 0}, {0, 0}}});
    EXPECT_TRUE(Near(ComplexDeterminant(even.M, 3), {1, 0}));
    TMatrixHolder odd(
        {{{0, 0}, {1, 0}, {0, 0}}, {{1, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {1, 0}}});
    EXPECT_TRUE(Near(ComplexDeterminant(odd.M, 3), {-1, 0}));

    const std::vector<std::vector<TComplex>> values{
        {{1, 2}, {-0.5, 1}, {3, 0}}, {{0, -1}, {2, 2}, {1, -0.5}}, {{-2, 0.25}, {0.5, 0}, {1, 1}}};
    TMatrixHolder a(values);
    // Reads the source values and not the allocated matrix, so the reference stays independent of
    // what the determinant does with its argument.
    auto v = [&](int i, int j) { return ToStd(values[i][j]); };
    const std::complex<double> sarrus = v(0, 0) * v(1, 1) * v(2, 2) + v(0, 1) * v(1, 2) * v(2, 0) +
                                        v(0, 2) * v(1, 0) * v(2, 1) - v(0, 2) * v(1, 1) * v(2, 0) -
                                        v(0, 0) * v(1, 2) * v(2, 1) - v(0, 1) * v(1, 0) * v(2, 2);
    EXPECT_TRUE(Near(ComplexDeterminant(a.M, 3), FromStd(sarrus)));
    EXPECT_TRUE(Near(ComplexDeterminant(a.M, 1), values[0][0]));
}

TEST(ComplexMathTest, InvertComplexMatrix)
{
    TMatrixHolder a({{{1, 2}, {-0.5, 1}, {3, 0}},
                     {{0, -1}, {2, 2}, {1, -0.5}},
                     {{-2, 0.25}, {0.5, 0}, {1, 1}}});
    TMatrixHolder inv(3, 3), product(3, 3);
    InvertComplexMatrix(a.M, 3, inv.M);
    // The arguments are the left matrix with its rows and columns, then the right matrix with its
    // columns; the inverse stands on the left.
    MultiplyComplexMatrices(inv.M, 3, 3, a.M, 3, product.M);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(Near(product.M[i][j], {i == j ? 1.0 : 0.0, 0})) << i << "," << j;

    // Row 2 = 2 x row 0: exactly singular, no rescue.
    TMatrixHolder singular(
        {{{1, 1}, {2, 0}, {0, 3}}, {{4, 0}, {0, 5}, {6, 0}}, {{2, 2}, {4, 0}, {0, 6}}});
    // Unlike the 2x2 function, which puts 1e-9 in place of a zero determinant, the general
    // inversion reports a singular matrix as NaN in all elements.
    InvertComplexMatrix(singular.M, 3, inv.M);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(BothNaN(inv.M[i][j])) << i << "," << j;

    // For an ordinary 2x2 matrix the general routine must agree with the dedicated one.
    const TMatrix2x2 small{{{1, 1}, {2, 0}, {3, 0}, {4, -1}}};
    TMatrixHolder a2({{small.E[0], small.E[1]}, {small.E[2], small.E[3]}});
    TMatrixHolder inv2(2, 2);
    InvertComplexMatrix(a2.M, 2, inv2.M);
    TMatrix2x2 expected;
    InvertMatrix2x2(small, expected);
    ExpectMatrixNear(TMatrix2x2{{inv2.M[0][0], inv2.M[0][1], inv2.M[1][0], inv2.M[1][1]}},
                     expected);
}

TEST(ComplexMathTest, ConjugateTransposeAndProductOfUnequalShapes)
{
    // The unequal shape exposes swapped row and column counts, which a square matrix would hide.
    TMatrixHolder a({{{1, 1}, {2, 0}, {0, 0}}, {{0, 0}, {0, 1}, {3, 0}}}); // 2 x 3
    TMatrixHolder aH(3, 2);
    ConjugateTranspose(a.M, 2, 3, aH.M);
    const TComplex expectedH[3][2] = {{{1, -1}, {0, 0}}, {{2, 0}, {0, -1}}, {{0, 0}, {3, 0}}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_TRUE(Near(aH.M[i][j], expectedH[i][j], 0.0)) << i << "," << j;

    TMatrixHolder v({{{1, 0}}, {{0, 1}}}); // 2 x 1
    TMatrixHolder product(3, 1);
    MultiplyComplexMatrices(aH.M, 3, 2, v.M, 1, product.M);
    // Row 1 shows the conjugation at work: 2 * 1 + (-i) * i = 3, where a plain transpose would
    // give 2 + i * i = 1.
    EXPECT_TRUE(Near(product.M[0][0], {1, -1}));
    EXPECT_TRUE(Near(product.M[1][0], {3, 0}));
    EXPECT_TRUE(Near(product.M[2][0], {0, 3}));
}

// A line with a 1 ns delay over 100 MHz ... 3 GHz, with a slowly falling
// magnitude: the phase moves 0.31 rad per point, well within a quarter turn.
class ComplexMathRootSignTest : public ::testing::Test
{
protected:
    // In seconds; the frequencies are in MHz, hence the factor 1e6 in the phase.
    static constexpr double Delay = 1e-9;
    std::vector<double> FrequenciesMHz;
    std::vector<TComplex> Transmission;

    void SetUp() override
    {
        // 59 points from 100 to 3000 MHz. A step of 50 MHz turns the phase by 2 * Pi * 50e6 * 1e-9
        // = 0.314 rad, small enough to tell a smooth step from a jump by pi.
        for (int k = 0; k <= 58; ++k) {
            const double f = 100.0 + 50.0 * k;
            FrequenciesMHz.push_back(f);
            const double magnitude = 0.9 - 0.002 * k;
            const double phase = -2 * Pi * f * 1e6 * Delay;
            Transmission.push_back({magnitude * std::cos(phase), magnitude * std::sin(phase)});
        }
    }

    static TComplex Rotate(TComplex z, double phase)
    {
        // The factor has magnitude 1, so only the angle changes.
        return z * TComplex{std::cos(phase), std::sin(phase)};
    }

    void ExpectSet(const std::vector<TComplex> &actual, const std::vector<TComplex> &expected)
    {
        // Stops this helper on unequal sizes, before the loop could index past the shorter set.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < actual.size(); ++k)
            EXPECT_TRUE(Near(actual[k], expected[k], 1e-9)) << "point " << k;
    }
};

TEST_F(ComplexMathRootSignTest, SqrtOfSquaredDelayRecoversTheDelay)
{
    // Squaring loses the sign. The phase runs through almost three full turns over the sweep, so
    // principal roots alone would come out negated on many points; the sign choice has to recover
    // them.
    std::vector<TComplex> data;
    for (const TComplex &t : Transmission)
        data.push_back(t * t);
    SqrtWithDelaySign(data, FrequenciesMHz);
    ExpectSet(data, Transmission);
}

TEST_F(ComplexMathRootSignTest, AlternatingSignsBecomeContinuousAndInterceptDecidesTurn)
{
    // The fitted line meets zero frequency at `offset`; within a quarter turn
    // of 0 it stays, otherwise the whole set turns by pi.
    const double offsets[] = {0.0, 1.2, -1.2, 2.0, -2.0, Pi};
    for (const double offset : offsets) {
        std::vector<TComplex> data;
        std::vector<TComplex> expected;
        // 1.2 is below Pi / 2 = 1.571 and stays, while 2.0 becomes 2.0 + Pi, the same angle as
        // -1.14. For an offset of Pi the sum is a full turn, which gives the original line.
        const double kept = std::fabs(offset) < Pi / 2 ? offset : offset + Pi;
        for (std::size_t k = 0; k < Transmission.size(); ++k) {
            const TComplex t = Rotate(Transmission[k], offset);
            // Negating every other point puts a jump of pi between all neighbours.
            data.push_back(k % 2 == 0 ? t : -t);
            expected.push_back(Rotate(Transmission[k], kept));
        }
        ChooseRootSignByDelay(data, FrequenciesMHz);
        SCOPED_TRACE(offset);
        ExpectSet(data, expected);
    }
}

TEST_F(ComplexMathRootSignTest, SetsWithoutAUsableFrequencySpanStayUntouched)
{
    // Signs that would be changed if the frequencies were usable, so an unchanged set proves that
    // nothing was done.
    std::vector<TComplex> alternating;
    for (std::size_t k = 0; k < 4; ++k)
        alternating.push_back(k % 2 == 0 ? Transmission[k] : -Transmission[k]);
    struct TCase {
        const char *Name;
        std::vector<TComplex> Data;
        std::vector<double> FrequenciesMHz;
    };
    // A line fit needs a span between first and last frequency and a frequency for each value.
    // 5e-13 is a relative difference still taken as equal; the last row has three frequencies for
    // four values.
    const TCase cases[] = {
        {"single value", {-Transmission[0]}, {100}},
        {"first equals last", alternating, {100, 200, 300, 100}},
        {"first equals last within tolerance", alternating, {100, 200, 300, 100 * (1 + 5e-13)}},
        {"too few frequencies", alternating, {100, 150, 200}},
    };
    for (const TCase &c : cases) {
        std::vector<TComplex> data = c.Data;
        ChooseRootSignByDelay(data, c.FrequenciesMHz);
        for (std::size_t k = 0; k < data.size(); ++k) {
            // Exact comparison: the values must not even be recomputed with rounding.
            EXPECT_EQ(data[k].Re, c.Data[k].Re) << c.Name << " point " << k;
            EXPECT_EQ(data[k].Im, c.Data[k].Im) << c.Name << " point " << k;
        }
    }
}

TEST_F(ComplexMathRootSignTest, DegenerateFitEndsWithoutHanging)
{
    // Frequencies a hair apart (but beyond the equality tolerance) make the
    // fit's denominator round to exactly 0, so the intercept is infinite; the
    // reduction into [-pi, pi] must still finish, and the magnitudes stay.
    std::vector<double> frequencies{100.0, 100.0, 100.0 * (1 + 1e-8)};
    std::vector<TComplex> data{{0.5, 0.1}, {-0.4, 0.3}, {0.1, -0.6}};
    const std::vector<TComplex> before = data;
    ChooseRootSignByDelay(data, frequencies);
    // Only magnitudes are compared, because choosing a sign leaves them alone and an infinite
    // intercept settles no particular sign.
    for (std::size_t k = 0; k < data.size(); ++k)
        EXPECT_NEAR(ComplexAbs(data[k]), ComplexAbs(before[k]), 1e-12);
}
