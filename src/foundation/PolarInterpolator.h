// InterpolateComplexPolar between one pair of values at many t: the pair's
// magnitudes and phases are taken once instead of at every t (resampling a
// table onto 100001 points takes few pairs but many t). At(t) equals
// InterpolateComplexPolar(z0, z1, t) exactly; that function is made of it.

#pragma once

#include "ComplexMath.h"

class TPolarInterpolator
{
public:
    TPolarInterpolator(TComplex z0, TComplex z1);
    TComplex At(double t) const;

private:
    TComplex FZ0, FZ1;
    bool FLinear;
    double FM0 = 0, FM1 = 0, FP0 = 0, FD = 0;
};
