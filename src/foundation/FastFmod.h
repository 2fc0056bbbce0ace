// std::fmod for the hot loops of the sweep set-up: the same result, bit for
// bit, without the library's long division in the common case.

#pragma once

#include <cmath>
#include <cstdint>

// x - n*m with n = floor(x/m) is exactly the remainder when n is the true
// quotient: the remainder is representable, and fma rounds the exact value
// once, so it comes out unchanged. When x/m rounded up to the next integer,
// the result is negative and the library takes over, as it does for zero
// (whose sign it keeps), negative, huge or non-finite arguments.
inline double FastFmod(double x, double m)
{
    if (x > 0 && m > 0 && x < m * 4503599627370496.0) { // 2^52
        // The quotient is positive and below 2^53: truncation is its floor,
        // and needs no library call where the target has no rounding
        // instruction.
        const double n = static_cast<double>(static_cast<std::int64_t>(x / m));
        const double r = std::fma(-n, m, x);
        if (r >= 0 && r < m)
            return r;
    }
    return std::fmod(x, m);
}
