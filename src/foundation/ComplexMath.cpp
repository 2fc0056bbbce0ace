#include "ComplexMath.h"

#include "PolarInterpolator.h"

#include <algorithm>
#include <cstddef>
#include <numbers>

namespace
{

constexpr double Pi = std::numbers::pi;

// Stand-in for a divisor too close to zero: keeps a through-less network or a
// singular 2 x 2 matrix finite (just very large) instead of NaN.
constexpr TComplex NearZeroDivisor{1e-9, 0.0};

TComplex Polar(double magnitude, double phase)
{
    return {magnitude * std::cos(phase), magnitude * std::sin(phase)};
}

// A near-zero value has no trustworthy phase; treat it as phase 0.
double PhaseOrZero(TComplex z)
{
    return IsComplexZero(z) ? 0.0 : ComplexArg(z);
}

} // namespace

TComplex ComplexSqrt(TComplex z)
{
    const double w = std::sqrt((ComplexAbs(z) + std::fabs(z.Re)) / 2.0);
    if (w == 0.0)
        return {0.0, 0.0};
    if (z.Re >= 0.0)
        return {w, z.Im / (2.0 * w)};
    // Left half plane: w is the imaginary part, carrying the sign of Im; a
    // negative zero still counts as the upper edge of the cut.
    return {std::fabs(z.Im) / (2.0 * w), z.Im < 0.0 ? -w : w};
}

TComplex ComplexPower(TComplex z, double x)
{
    if (z.Im == 0.0 && z.Re > 0.0)
        return {std::pow(z.Re, x), 0.0};
    double phase = ComplexArg(z);
    // atan2 gives -pi just below the negative real axis; the principal
    // branch keeps that edge at +pi.
    if (phase == -Pi)
        phase = Pi;
    const double logAbs = std::log(ComplexAbs(z));
    return Polar(std::exp(x * logAbs), x * phase);
}

TComplex InterpolateComplexPolar(TComplex z0, TComplex z1, double t)
{
    return TPolarInterpolator(z0, z1).At(t);
}

TPolarInterpolator::TPolarInterpolator(TComplex z0, TComplex z1)
    : FZ0(z0), FZ1(z1), FLinear(IsComplexZero(z0) || IsComplexZero(z1))
{
    if (FLinear)
        return;
    FP0 = ComplexArg(z0);
    const double p1 = ComplexArg(z1);
    double d = p1 - FP0;
    // Go the shorter way round; a difference of exactly pi stays +pi.
    while (d > Pi)
        d -= 2.0 * Pi;
    while (d < -Pi)
        d += 2.0 * Pi;
    FD = d;
    FM0 = ComplexAbs(z0);
    FM1 = ComplexAbs(z1);
}

TComplex TPolarInterpolator::At(double t) const
{
    if (FLinear)
        return FZ0 + t * (FZ1 - FZ0);
    return Polar(FM0 + t * (FM1 - FM0), FP0 + t * FD);
}

void MultiplyMatrix2x2(const TMatrix2x2 &a, const TMatrix2x2 &b, TMatrix2x2 &result)
{
    const TMatrix2x2 product{{
        a.E[0] * b.E[0] + a.E[1] * b.E[2],
        a.E[0] * b.E[1] + a.E[1] * b.E[3],
        a.E[2] * b.E[0] + a.E[3] * b.E[2],
        a.E[2] * b.E[1] + a.E[3] * b.E[3],
    }};
    result = product;
}

void SubtractMatrix2x2(const TMatrix2x2 &a, const TMatrix2x2 &b, TMatrix2x2 &result)
{
    for (int i = 0; i < 4; ++i)
        result.E[i] = a.E[i] - b.E[i];
}

void InvertMatrix2x2(const TMatrix2x2 &a, TMatrix2x2 &result)
{
    TComplex det = a.E[0] * a.E[3] - a.E[1] * a.E[2];
    if (IsComplexZero(det))
        det = NearZeroDivisor;
    const TComplex inv = TComplex{1.0, 0.0} / det;
    const TMatrix2x2 inverse{{a.E[3] * inv, -a.E[1] * inv, -a.E[2] * inv, a.E[0] * inv}};
    result = inverse;
}

void SParamsToTParams(const TMatrix2x2 &s, TMatrix2x2 &t)
{
    const TComplex s11 = s.E[0];
    const TComplex s12 = s.E[1];
    const TComplex s22 = s.E[3];
    const TComplex s21 = IsComplexZero(s.E[2]) ? NearZeroDivisor : s.E[2];
    const TMatrix2x2 cascade{{
        TComplex{1.0, 0.0} / s21,
        -s22 / s21,
        s11 / s21,
        s12 - (s11 * s22) / s21,
    }};
    t = cascade;
}

void TParamsToSParams(const TMatrix2x2 &t, TMatrix2x2 &s)
{
    const TComplex t11 = IsComplexZero(t.E[0]) ? NearZeroDivisor : t.E[0];
    const TComplex t12 = t.E[1];
    const TComplex t21 = t.E[2];
    const TComplex t22 = t.E[3];
    const TMatrix2x2 scattering{{
        t21 / t11,
        t22 - (t21 * t12) / t11,
        TComplex{1.0, 0.0} / t11,
        -t12 / t11,
    }};
    s = scattering;
}

TComplex **AllocComplexMatrix(std::int32_t rows, std::int32_t cols)
{
    const std::size_t rowCount = rows > 0 ? static_cast<std::size_t>(rows) : 0;
    const std::size_t colCount = cols > 0 ? static_cast<std::size_t>(cols) : 0;
    // Row 0 always exists and always holds the block, even for an empty shape,
    // so FreeComplexMatrix never has to know the dimensions.
    TComplex **matrix = new TComplex *[rowCount > 0 ? rowCount : 1];
    try {
        matrix[0] = new TComplex[rowCount * colCount]();
    } catch (...) {
        delete[] matrix;
        throw;
    }
    for (std::size_t i = 1; i < rowCount; ++i)
        matrix[i] = matrix[0] + i * colCount;
    return matrix;
}

void FreeComplexMatrix(TComplex **matrix)
{
    if (matrix == nullptr)
        return;
    delete[] matrix[0];
    delete[] matrix;
}

void ComplexMinor(const TComplex *const *a, TComplex **result, std::int32_t row, std::int32_t col,
                  std::int32_t n)
{
    // A row or column outside the matrix would leave one row too many to copy.
    if (row < 0 || row >= n || col < 0 || col >= n)
        return;
    std::int32_t outRow = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (i == row)
            continue;
        std::int32_t outCol = 0;
        for (std::int32_t j = 0; j < n; ++j) {
            if (j == col)
                continue;
            result[outRow][outCol++] = a[i][j];
        }
        ++outRow;
    }
}

TComplex ComplexDeterminant(const TComplex *const *a, std::int32_t n)
{
    if (n <= 0)
        return {1.0, 0.0};
    if (n == 1)
        return a[0][0];
    TComplex **minor = AllocComplexMatrix(n - 1, n - 1);
    TComplex sum{0.0, 0.0};
    for (std::int32_t i = 0; i < n; ++i) {
        ComplexMinor(a, minor, 0, i, n);
        const TComplex term = a[0][i] * ComplexDeterminant(minor, n - 1);
        sum = i % 2 == 0 ? sum + term : sum - term;
    }
    FreeComplexMatrix(minor);
    return sum;
}

void InvertComplexMatrix(const TComplex *const *a, std::int32_t n, TComplex **result)
{
    if (n <= 0)
        return;
    // No near-zero rescue here: a singular system must show up as NaN rather
    // than as a huge but plausible-looking solution.
    const TComplex inv = TComplex{1.0, 0.0} / ComplexDeterminant(a, n);
    TComplex **minor = AllocComplexMatrix(n - 1, n - 1);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            ComplexMinor(a, minor, i, j, n);
            const TComplex cofactor = ComplexDeterminant(minor, n - 1) * inv;
            result[j][i] = (i + j) % 2 == 0 ? cofactor : -cofactor;
        }
    }
    FreeComplexMatrix(minor);
}

void ConjugateTranspose(const TComplex *const *a, std::int32_t rows, std::int32_t cols,
                        TComplex **result)
{
    for (std::int32_t i = 0; i < rows; ++i)
        for (std::int32_t j = 0; j < cols; ++j)
            result[j][i] = Conjugate(a[i][j]);
}

void MultiplyComplexMatrices(const TComplex *const *a, std::int32_t rows, std::int32_t inner,
                             const TComplex *const *b, std::int32_t cols, TComplex **result)
{
    for (std::int32_t i = 0; i < rows; ++i) {
        for (std::int32_t j = 0; j < cols; ++j) {
            TComplex sum{0.0, 0.0};
            for (std::int32_t k = 0; k < inner; ++k)
                sum = sum + a[i][k] * b[k][j];
            result[i][j] = sum;
        }
    }
}

void SqrtWithDelaySign(std::vector<TComplex> &data, const std::vector<double> &frequenciesMHz)
{
    for (TComplex &value : data)
        value = ComplexSqrt(value);
    ChooseRootSignByDelay(data, frequenciesMHz);
}

void ChooseRootSignByDelay(std::vector<TComplex> &data, const std::vector<double> &frequenciesMHz)
{
    const std::size_t n = data.size();
    // Without a frequency for every point there is no delay to judge the sign
    // by; leave the roots as they are rather than fix only part of the sweep.
    if (n < 2 || frequenciesMHz.size() < n)
        return;
    const double first = frequenciesMHz[0];
    const double last = frequenciesMHz[n - 1];
    const double tolerance = std::max(std::min(std::fabs(first), std::fabs(last)) * 1e-12, 1e-12);
    if (std::fabs(first - last) <= tolerance)
        return;

    // The sign of a root is free, so each point may turn by pi to continue
    // its predecessor's phase: unwrap in steps of pi, not 2 pi.
    std::vector<double> phase(n);
    phase[0] = PhaseOrZero(data[0]);
    for (std::size_t k = 1; k < n; ++k) {
        double d = PhaseOrZero(data[k]) - PhaseOrZero(data[k - 1]);
        while (d > Pi / 2.0)
            d -= Pi;
        while (d < -Pi / 2.0)
            d += Pi;
        phase[k] = phase[k - 1] + d;
    }

    // A delay's phase is a straight line through phase 0 at zero frequency;
    // the intercept of the fitted line tells which of the two signs that is.
    double sf = 0.0;
    double sff = 0.0;
    double sfp = 0.0;
    double sp = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double f = frequenciesMHz[k] * 1e6;
        sf += f;
        sff += f * f;
        sfp += f * phase[k];
        sp += phase[k];
    }
    const double count = static_cast<double>(n);
    const double slope = (sf * sp - count * sfp) / (sf * sf - count * sff);
    double intercept = (sp - slope * sf) / count;
    // A near-degenerate grid can make the intercept huge or infinite; fmod is
    // exact and turns those into a finite value or NaN, so the 2 pi steps
    // below always end quickly (NaN counts as "not near 0", like the fit).
    intercept = std::fmod(intercept, 2.0 * Pi);
    while (intercept > Pi)
        intercept -= 2.0 * Pi;
    while (intercept < -Pi)
        intercept += 2.0 * Pi;

    const double turn = std::fabs(intercept) < Pi / 2.0 ? 0.0 : Pi;
    for (std::size_t k = 0; k < n; ++k)
        data[k] = Polar(ComplexAbs(data[k]), phase[k] + turn);
}
