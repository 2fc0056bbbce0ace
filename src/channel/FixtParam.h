// An S-parameter data set: a frequency list (MHz) and the S11, S21, S12,
// S22 vectors of a one- or two-port network, as read from a Touchstone file.

#pragma once

#include "ComplexMath.h"

#include <vector>

class TFixtParam
{
public:
    std::vector<double> Frequencies; // MHz
    std::vector<TComplex> S11, S21, S12, S22;
    bool TwoPort = false;

    // The number of points when every vector has that many entries, else 0.
    int ValidCount() const;
};
