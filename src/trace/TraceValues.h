// Readers of a trace's displayed values and stimuli for loops over many
// points (searches, limit tests): each works out once what the per-point
// accessors decide at every call. Callers pass 0 <= i < the trace's point
// count.

#pragma once

#include "ComplexMath.h"
#include "Formats.h"
#include "Measurement.h"
#include "Range.h"

// The values as TMeasurement::GetValue gives them: in every format but the
// six whose scalar value is a magnitude, dB value, resistance or conductance
// the value is the real part as stored.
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

// The stimuli as TMeasurement::GetStimulus gives them: on a frequency sweep
// shown over frequency (in every format but group delay, whose stimuli lie
// between the points) each is the point's frequency.
class TTraceStimuli
{
public:
    explicit TTraceStimuli(const TMeasurement &trace)
        : FTrace(trace), FRange(*trace.GetRange()),
          FDirect(!trace.EnableTransform && trace.TraceFormat != FormatGDelay &&
                  FRange.SweepMode != SweepPow && !FRange.IsZeroSpan() &&
                  static_cast<int>(trace.GetPointCount()) <= FRange.PointCount())
    {
    }

    double operator()(int i) const
    {
        return FDirect ? FRange.Point(i)->Frequency : FTrace.GetStimulus(i);
    }

private:
    const TMeasurement &FTrace;
    const TRange &FRange;
    bool FDirect;
};
