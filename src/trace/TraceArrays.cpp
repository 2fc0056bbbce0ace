/*
 * Flattens the points of a trace or a memory into a caller's vector of doubles, and pairs such a
 * list back into complex values. Each filling function first sizes the vector to the point count,
 * then overwrites every element in point order, so nothing of its earlier contents remains. No
 * state is kept between calls: the values are read through the getters each time.
 */
#include "TraceArrays.h"

#include "Measurement.h"
#include "MemoryList.h"

namespace
{

// Takes the pointer by reference, so each call leaves it two doubles further on; the caller's
// resize must already have made room for the pair.
inline void PutPair(double *&o, double a, double b)
{
    *o++ = a;
    *o++ = b;
}

} // namespace

void FormattedTraceData(const TMeasurement &t, std::vector<double> &out)
{
    const int n = static_cast<int>(t.GetPointCount());
    out.resize(2 * static_cast<std::size_t>(n));
    double *o = out.data();
    if (t.IsPolarOrSmithFormat()) {
        for (int i = 0; i < n; ++i) {
            const auto [a, b] = t.FormatComplexValue(t.GetComplex(i));
            PutPair(o, a, b);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const TComplex v = t.GetFormattedComplex(i);
            PutPair(o, v.Re, v.Im);
        }
    }
}

void FormattedMemoryData(const TMeasurement &t, const TMemoryTrace &m, std::vector<double> &out)
{
    const int n = m.GetPointCount();
    out.resize(2 * static_cast<std::size_t>(n));
    double *o = out.data();
    // The format is asked of the trace, not of the memory whose points are read.
    const bool polar = t.IsPolarOrSmithFormat();
    for (int i = 0; i < n; ++i) {
        if (polar) {
            const auto [a, b] = t.FormatComplexValue(m.GetComplex(i));
            PutPair(o, a, b);
        } else {
            const TComplex v = m.GetFormattedComplex(i);
            PutPair(o, v.Re, v.Im);
        }
    }
}

void ComplexTraceData(const TMeasurement &t, std::vector<double> &out)
{
    const int n = static_cast<int>(t.GetPointCount());
    out.resize(2 * static_cast<std::size_t>(n));
    double *o = out.data();
    for (int i = 0; i < n; ++i) {
        const TComplex v = t.GetStageComplex(i);
        PutPair(o, v.Re, v.Im);
    }
}

void ComplexMemoryData(const TMemoryTrace &m, std::vector<double> &out)
{
    const int n = m.GetPointCount();
    out.resize(2 * static_cast<std::size_t>(n));
    double *o = out.data();
    for (int i = 0; i < n; ++i) {
        const TComplex v = m.GetTimeOrRawValue(i);
        PutPair(o, v.Re, v.Im);
    }
}

void StimulusAxisData(const TMeasurement &t, std::vector<double> &out)
{
    const int n = static_cast<int>(t.GetPointCount());
    out.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = t.DisplayToStimulus(t.GetStimulus(i));
}

TMemoryTrace *ActiveMemoryOf(const TMeasurement &t)
{
    // The list pointer is tested before Count, as it may be null.
    return t.Memories && t.Memories->Count() > 0 ? t.Memories->GetActive() : nullptr;
}

std::vector<TComplex> ComplexPairs(const std::vector<double> &list)
{
    // Integer division bounds the loop: five reals give two values, and the highest index read is
    // 3.
    std::vector<TComplex> v(list.size() / 2);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = {list[2 * i], list[2 * i + 1]};
    return v;
}
