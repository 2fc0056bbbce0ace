// The displayed values of a trace as TMeasurement::GetValue gives them, read
// without the per-call checks: searches and limit tests walk many points,
// and in every format but the six whose scalar value is a magnitude, dB
// value, resistance or conductance the value is the real part as stored.
// Callers pass 0 <= i < the trace's point count.

#pragma once

#include "ComplexMath.h"
#include "Formats.h"
#include "Measurement.h"

class TTraceValues
{
public:
    explicit TTraceValues(const TMeasurement &trace)
        : FTrace(trace), FData(trace.GetDisplayedData().data()), FPlain(IsPlain(trace.TraceFormat))
    {
    }

    double operator()(int i) const
    {
        const TComplex v = FData[i];
        if (FPlain)
            return IsComplexZero(v) ? 1e-10 : v.Re;
        return FTrace.FormatComplexValue(v).first;
    }

private:
    static bool IsPlain(int format)
    {
        switch (format) {
        case FormatSlin:
        case FormatSlog:
        case FormatSmith:
        case FormatSadm:
        case FormatPlin:
        case FormatPlog:
            return false;
        default:
            return true;
        }
    }

    const TMeasurement &FTrace;
    const TComplex *FData;
    bool FPlain;
};
