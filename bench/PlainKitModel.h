// The kit response model written out as a plain std::complex loop body: the
// floor the benchmarks hold the kit store's model against.

#pragma once

#include "CalKitsDM.h"

#include <cmath>
#include <complex>

using Complex = std::complex<double>;

struct TPlainStd {
    int Type;
    double C[4], L[4], Tau, ZOff, Loss;
};

inline Complex PlainResponse(const TPlainStd &s, double f, double z0)
{
    const double w = 6.283185307179586 * f;
    Complex gt;
    if (s.Type == 1) {
        const double x = w * (s.L[0] + f * (s.L[1] + f * (s.L[2] + f * s.L[3])));
        gt = -std::polar(1.0, -2 * std::atan2(x, z0));
    } else if (s.Type == 0) {
        const double b = w * (s.C[0] + f * (s.C[1] + f * (s.C[2] + f * s.C[3]))) * z0;
        gt = std::polar(1.0, -2 * std::atan2(b, 1.0));
    }
    const double sq = std::sqrt(f * 1e-9);
    const double al = s.Loss * s.Tau / (2 * s.ZOff) * sq;
    const double bl = w * s.Tau + al;
    const Complex zc = s.ZOff + Complex(1, -1) * (s.Loss / (2 * w) * sq);
    const Complex g1 = (zc - z0) / (zc + z0);
    const Complex e = std::exp(Complex(-2 * al, -2 * bl));
    return (g1 * (1.0 - e - g1 * gt) + e * gt) / (1.0 - g1 * (e * g1 + gt * (1.0 - e)));
}

// The parameters of a standard as the plain model takes them.
inline TPlainStd PlainStd(const TCalStd &s)
{
    return {
        s.StdType,   {s.C0, s.C1, s.C2, s.C3}, {s.L0, s.L1, s.L2, s.L3}, s.OffsetDelay, s.OffsetZ0,
        s.OffsetLoss};
}
