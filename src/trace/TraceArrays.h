// A trace's data as flat arrays of doubles, as remote clients read and write
// them: complex values interleaved (element 2i the real part or first
// displayed number of point i, 2i + 1 the second), stimuli one per point in
// client units. The SCPI data commands and the automation data members share
// these, so both answer the same numbers.

#pragma once

#include "ComplexMath.h"

#include <vector>

class TMeasurement;
class TMemoryTrace;

// Formatted values: the displayed pair in a Smith or polar format, else the
// formatted complex value (group delay in seconds).
void FormattedTraceData(const TMeasurement &t, std::vector<double> &out);
// The same for a memory trace, formatted with the trace's settings.
void FormattedMemoryData(const TMeasurement &t, const TMemoryTrace &m, std::vector<double> &out);
// The complex values before formatting.
void ComplexTraceData(const TMeasurement &t, std::vector<double> &out);
void ComplexMemoryData(const TMemoryTrace &m, std::vector<double> &out);
// The stimulus of every point in client units.
void StimulusAxisData(const TMeasurement &t, std::vector<double> &out);
// The active memory trace, or null while the trace has none.
TMemoryTrace *ActiveMemoryOf(const TMeasurement &t);
// The reals of a list paired into complex values (a last odd one is dropped).
std::vector<TComplex> ComplexPairs(const std::vector<double> &list);
