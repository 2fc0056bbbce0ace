// InterpolateComplexPolar between one pair of values at many t: the pair's
// magnitudes and phases are taken once instead of at every t (resampling a
// table onto 100001 points takes few pairs but many t). At(t) equals
// InterpolateComplexPolar(z0, z1, t) exactly.

#pragma once

#include "ComplexMath.h"

class TPolarInterpolator
{
public:
    TPolarInterpolator(TComplex z0, TComplex z1) : F0(PolarEnd(z0)), F1(PolarEnd(z1)) {}
    TComplex At(double t) const { return InterpolatePolarEnds(F0, F1, t); }

private:
    TPolarEnd F0, F1;
};
