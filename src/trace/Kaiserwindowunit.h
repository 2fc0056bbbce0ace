// The Kaiser window of the time-domain transform and gate, with the small
// functions it is made of: the factorial, the modified Bessel function I0
// and the sinc.

#pragma once

#include <vector>

// x (x - 1) (x - 2) ... while the factor stays above 1; 1 for every x <= 1.
double Factorial(double x);
// The power series of the modified Bessel function of order 0, summed until a
// term no longer counts (t^2 <= 1e-20 s). A non-finite x gives NaN.
double BesselI0(double x);
// sin(x) / x, and 1 within 1e-12 of zero.
double Sinc(double x);

class TKaiserWindow
{
public:
    TKaiserWindow() = default;

    // Fills the window of the given length and shape, unless the window
    // already has them. A length below 1 empties it; a length of 1 is the
    // single value 1.
    void Prepare(int length, double beta);
    // Entry i of the last preparation, unchecked (0 <= i < length).
    double GetValue(int i) const { return Values[static_cast<std::size_t>(i)]; }

    std::vector<double> Values;
    double Beta = 0.0;
    // The sum of Values, which the transform divides by.
    double Sum = 1.0;
};
