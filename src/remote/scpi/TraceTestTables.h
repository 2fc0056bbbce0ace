// The limit and ripple tables of a trace as number lists in client units,
// their reports, and the marker-list operations the remote front ends (the
// SCPI commands and the automation tree) share, so that both answer the
// same numbers and refuse the same input.

#pragma once

#include <cstddef>
#include <vector>

class TMarkerList;
class TMeasurement;

namespace TraceTestTables
{

// Values per segment in a limit (type, begin, end, begin value, end value)
// and in a ripple list (type, begin, end, limit).
constexpr std::size_t LimitWidth = 5;
constexpr std::size_t RippleWidth = 4;
// Highest type code of a limit (0 off, 1 upper, 2 lower) and a ripple
// segment (0 off, 1 tested).
constexpr int LimitMaxCode = 2;
constexpr int RippleMaxCode = 1;

// The segment count of a table list of width values per segment, when the
// list is well formed: a finite first value >= 0 whose truncation S gives
// exactly S * width + 1 values, at most the table's segment limit, and
// every type code a number within 0..maxCode. -1 otherwise. A list is
// checked whole before any table changes.
long long SegmentsOfList(const std::vector<double> &list, std::size_t width, int maxCode);

// Replace the trace's table by a list SegmentsOfList accepted with count.
void SetLimitTable(TMeasurement &t, const std::vector<double> &list, long long count);
void SetRippleTable(TMeasurement &t, const std::vector<double> &list, long long count);

// The tables as lists: the segment count, then each segment's values.
void LimitTableList(const TMeasurement &t, std::vector<double> &out);
void RippleTableList(const TMeasurement &t, std::vector<double> &out);

// Per point its stimulus, the result (-1 untested, 1 within, 0 beyond the
// limit) and the upper and lower limit there.
void LimitReportAll(const TMeasurement &t, std::vector<double> &out);
// The stimuli of the points the last evaluation found failing.
void LimitFailList(const TMeasurement &t, std::vector<double> &out);
// The tested segments: their count, then per segment its number (from 1
// over the whole table), its ripple and 1 when it failed.
void RippleReportList(const TMeasurement &t, std::vector<double> &out);

// Marker switching by marker number (0..14 ordinary, 15 the reference):
// on adds the missing markers up to it, each new one becoming the active
// one; off deletes the active marker until fewer ordinary markers than
// number + 1 remain.
void SwitchMarker(TMarkerList &list, int number, bool on);
// Adds or deletes markers until count ordinary markers are on; count is
// clamped to 0..15 first. Deleting the reference marker while it is the
// active one switches it off and counts as one deletion.
void SetMarkerCount(TMarkerList &list, int count);

// The bandwidth search of the list's settings: bandwidth, centre, Q and the
// value at the centre, in client units. With the marker reference the
// marker of number and an active marker must be on, else false.
bool BandwidthData(const TMeasurement &t, int number, std::vector<double> &out);

} // namespace TraceTestTables
