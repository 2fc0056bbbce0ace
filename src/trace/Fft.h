// The radix-2 complex FFT of the time-domain features, in place, with one
// table of twiddle factors for the whole program that is kept while the
// transform size stays the same.
//
// Neither direction scales: a forward and an inverse transform in a row give
// N times the input, and every caller divides where it needs to. The twiddle
// table is shared without a lock, so FFTs run on the main thread only.

#pragma once

#include "ComplexMath.h"

#include <vector>

// W[k] = exp(-j pi / 2^k), k = 0..31, each part the exact value rounded to
// double (W[0] and W[1] hold exact zeros).
extern const TComplex FftRootTable[32];

// The twiddles of the last transform size N: N/2 entries exp(-j 2 pi i / N).
extern std::vector<TComplex> FftTwiddles;

// The largest order Fft accepts: 2^30 values already fill 16 GiB.
constexpr int FftMaxOrder = 30;

// Resizes FftTwiddles to n entries for a transform of size 2n and fills them
// by products with the root table (no sine or cosine calls). n is a power of
// two; n < 1 empties the table.
void FftPrepareTwiddles(int n);

// Transforms the 2^m values of data in place; inverse selects exp(+j...).
// An order outside 1..FftMaxOrder leaves data as it is (one value is its own
// transform).
void Fft(TComplex *data, int m, bool inverse);
