// A time gate applied in the frequency domain: the sweep is convolved with
// the spectrum of a smooth time gate (a Kaiser-tapered sinc, shifted to the
// gate centre), and the result is divided by the same gate's response to a
// flat sweep, which takes out the roll-off at both ends of the sweep. The
// gate's two spectra are kept until the gate changes.
//
// Width and centre are fractions of the alias-free time range 1 / df.

#pragma once

#include "ComplexMath.h"
#include "Kaiserwindowunit.h"

#include <vector>

class TFreqTimeGate
{
public:
    TFreqTimeGate() = default;

    // Prepares Response and Normalizer for n points, FFT order m and kernel
    // half-length l (2 l - 1 taps), unless these and width, center and beta
    // equal the last preparation's. Callers pass l >= 1 and n + l - 1 <=
    // 2^m; other values leave both spectra empty.
    void Apply(int n, int m, int l, double width, double center, double beta);
    // Entry i (< 2^m) of Response and of Normalizer, unchecked.
    TComplex GetFirstResult(int i) const { return Response[static_cast<std::size_t>(i)]; }
    TComplex GetSecondResult(int i) const { return Normalizer[static_cast<std::size_t>(i)]; }

    // The FFT of the kernel shifted to the gate centre.
    std::vector<TComplex> Response;
    // The reciprocals of 2^m times the unshifted kernel's circular response
    // to a flat sweep of n points (NaN where that response is exactly zero).
    std::vector<TComplex> Normalizer;
    int KernelHalfLength = 0;
    int FftOrder = 0;
    int PointCount = 0;
    double Width = 0.0;
    double Center = 0.0;
    double Beta = 0.0;
    TKaiserWindow Window;

private:
    // Running sums of the taps, for the normaliser.
    std::vector<long double> FTapSums;
};
