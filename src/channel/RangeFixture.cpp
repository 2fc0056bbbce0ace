// The channel's own corrections of one point's corrected matrix: port
// extension, impedance conversion, embedding and de-embedding. The point
// path calls them in this order after copying the measured matrix.
//
// None of them is in place yet: each leaves the corrected matrix as the
// measured one, which is exactly what they do while their functions are
// switched off (the defaults of every channel).

#include "Range.h"

void TRange::ApplyPortExtension(int /*i*/) {}

void TRange::ApplyImpedanceConversion(int /*i*/) {}

void TRange::ApplyFixture(int /*i*/) {}
