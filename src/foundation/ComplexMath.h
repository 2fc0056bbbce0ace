// Complex values and the small complex matrix toolkit of the correction paths:
// interpolation between two values, 2 x 2 matrices with the scattering (S) <->
// cascade (T) conversions used to embed and de-embed fixtures, n x n matrices
// for the tiny least-squares systems of the calibration, and the square root of
// a frequency sweep with a sign that stays continuous across frequency.

#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Real part then imaginary part; arrays and records of complex values store
// exactly these 16 bytes per value.
struct TComplex {
    double Re;
    double Im;
};
static_assert(sizeof(TComplex) == 16, "complex values are stored as two doubles");

// Both parts within 1e-12 of zero: such a value is too small to divide by or
// to take a phase from.
inline bool IsComplexZero(TComplex z)
{
    return std::fabs(z.Re) <= 1e-12 && std::fabs(z.Im) <= 1e-12;
}

// hypot scales internally, so huge or tiny parts neither overflow nor underflow.
inline double ComplexAbs(TComplex z)
{
    return std::hypot(z.Re, z.Im);
}

inline double ComplexArg(TComplex z)
{
    return std::atan2(z.Im, z.Re);
}

inline TComplex Conjugate(TComplex z)
{
    return {z.Re, -z.Im};
}

inline TComplex operator+(TComplex a, TComplex b)
{
    return {a.Re + b.Re, a.Im + b.Im};
}

inline TComplex operator-(TComplex a, TComplex b)
{
    return {a.Re - b.Re, a.Im - b.Im};
}

inline TComplex operator-(TComplex a)
{
    return {-a.Re, -a.Im};
}

inline TComplex operator*(TComplex a, TComplex b)
{
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

// Scaling by a real factor touches each part once, so an infinite part never
// meets a zero and turns into NaN the way a full complex product would.
inline TComplex operator*(double s, TComplex z)
{
    return {s * z.Re, s * z.Im};
}

inline TComplex operator*(TComplex z, double s)
{
    return {z.Re * s, z.Im * s};
}

// Smith's division: dividing through by the larger part of the divisor keeps
// intermediate values in range where the textbook c^2 + d^2 would overflow.
// Anything that cannot give a meaningful quotient (a NaN or exactly zero
// divisor, a vanished denominator) yields NaN in both parts, never infinities.
inline TComplex operator/(TComplex num, TComplex den)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const double a = num.Re;
    const double b = num.Im;
    const double c = den.Re;
    const double d = den.Im;
    if (std::isnan(c) || std::isnan(d))
        return {NaN, NaN};
    if (std::fabs(d) < std::fabs(c)) {
        const double r = d / c;
        const double scale = c + r * d;
        if (scale == 0.0 || std::isnan(scale))
            return {NaN, NaN};
        return {(a + b * r) / scale, (b - a * r) / scale};
    }
    if (d == 0.0)
        return {NaN, NaN};
    const double r = c / d;
    const double scale = d + r * c;
    if (scale == 0.0 || std::isnan(scale))
        return {NaN, NaN};
    return {(a * r + b) / scale, (b * r - a) / scale};
}

// Principal square root: real part not negative, and on the negative real
// axis (either sign of zero imaginary part) the root with a non-negative
// imaginary part.
TComplex ComplexSqrt(TComplex z);

// exp(x Log z) with the principal logarithm (phase in (-pi, pi]); a positive
// real z takes the real power, so its result stays exactly real.
TComplex ComplexPower(TComplex z, double x);

// exp(j phi): the point of the unit circle at phase phi.
inline TComplex ExpJ(double phi)
{
    return {std::cos(phi), std::sin(phi)};
}

// Between z0 (t = 0) and z1 (t = 1) along magnitude and the shorter phase arc;
// straight-line when either end is near zero and so has no usable phase.
TComplex InterpolateComplexPolar(TComplex z0, TComplex z1, double t);

// An end of that interpolation with its magnitude and phase taken once, for
// resampling a table whose points each serve many interpolations; the
// results are those of InterpolateComplexPolar, bit for bit.
struct TPolarEnd {
    TComplex Z;
    bool NearZero = true; // no usable phase: Abs and Arg are not taken
    double Abs = 0;
    double Arg = 0;
};
TPolarEnd PolarEnd(TComplex z);
TComplex InterpolatePolarEnds(const TPolarEnd &z0, const TPolarEnd &z1, double t);

// Elements in row order 11, 12, 21, 22. An S matrix holds S11, S12, S21, S22.
struct TMatrix2x2 {
    TComplex E[4];
};

// The 2 x 2 operations allocate nothing and tolerate result being one of the
// inputs (they build the result locally before storing it).
void MultiplyMatrix2x2(const TMatrix2x2 &a, const TMatrix2x2 &b, TMatrix2x2 &result);
void SubtractMatrix2x2(const TMatrix2x2 &a, const TMatrix2x2 &b, TMatrix2x2 &result);
// A near-zero determinant is replaced by 1e-9, giving large but finite terms.
void InvertMatrix2x2(const TMatrix2x2 &a, TMatrix2x2 &result);
// T is defined by (a1, b1) = T (b2, a2), so cascading networks multiplies
// their T matrices. A near-zero S21 (respectively T11) is replaced by 1e-9.
void SParamsToTParams(const TMatrix2x2 &s, TMatrix2x2 &t);
void TParamsToSParams(const TMatrix2x2 &t, TMatrix2x2 &s);

// n x n matrices: row pointers into one zeroed block of rows x cols values,
// row after row. Free with FreeComplexMatrix; an empty shape (a count <= 0)
// still returns a matrix that FreeComplexMatrix accepts, and so does nullptr.
TComplex **AllocComplexMatrix(std::int32_t rows, std::int32_t cols);
void FreeComplexMatrix(TComplex **matrix);

// In the matrix operations below the result must not be one of the inputs.

// a (n x n) without row `row` and column `col`, into result ((n-1) x (n-1)).
void ComplexMinor(const TComplex *const *a, TComplex **result, std::int32_t row, std::int32_t col,
                  std::int32_t n);
// Cofactor expansion, n! products: meant for the 3 x 3 systems of the
// calibration. An empty matrix (n <= 0) has determinant 1.
TComplex ComplexDeterminant(const TComplex *const *a, std::int32_t n);
// Adjugate over determinant; a singular matrix gives NaN in every element.
void InvertComplexMatrix(const TComplex *const *a, std::int32_t n, TComplex **result);
// result (cols x rows) [j][i] = conjugate of a[i][j].
void ConjugateTranspose(const TComplex *const *a, std::int32_t rows, std::int32_t cols,
                        TComplex **result);
// result (rows x cols) = a (rows x inner) times b (inner x cols).
void MultiplyComplexMatrices(const TComplex *const *a, std::int32_t rows, std::int32_t inner,
                             const TComplex *const *b, std::int32_t cols, TComplex **result);

// Replaces each value by a square root, then picks the signs with
// ChooseRootSignByDelay. frequenciesMHz runs parallel to data.
void SqrtWithDelaySign(std::vector<TComplex> &data, const std::vector<double> &frequenciesMHz);
// Flips values by pi where needed so that the phase runs on continuously over
// the sweep and its straight-line fit over frequency meets zero frequency
// within pi/2 of phase 0. Magnitudes are kept.
void ChooseRootSignByDelay(std::vector<TComplex> &data, const std::vector<double> &frequenciesMHz);
