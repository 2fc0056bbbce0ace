/*
 * Translates limit and ripple tables between flat number lists in client units and the line
 * objects of a trace, reports the test results, and edits or searches markers. A client's list
 * goes through SegmentsOfList first; SetLimitTable and SetRippleTable need the count it returns,
 * since they index the list without checks of their own. The lines work in display units, so
 * TMeasurement converts numbers on the way in and back on the way out. The state lives in the
 * trace's LimitLine, RippleLine and Markers.
 */
#include "TraceTestTables.h"

#include "LimitLine.h"
#include "MarkersUnit.h"
#include "Measurement.h"

#include <algorithm>
#include <cmath>

namespace TraceTestTables
{

namespace
{

// Type codes on the interface (0 off, 1 upper, 2 lower) and in the table
// (0 off, 1 lower, 2 upper) swap upper and lower.
int LimitTypeOfCode(int code)
{
    return code == 1 ? LimitMax : code == 2 ? LimitMin : LimitOff;
}

int CodeOfLimitType(int type)
{
    return type == LimitMax ? 1 : type == LimitMin ? 2 : 0;
}

// Skips the leading count: with width 5, segment 1 begins at index 6. k must be below the checked
// count.
const double *Segment(const std::vector<double> &list, long long k, std::size_t width)
{
    return list.data() + 1 + static_cast<std::size_t>(k) * width;
}

} // namespace

long long SegmentsOfList(const std::vector<double> &list, std::size_t width, int maxCode)
{
    // A value that is no number or infinite makes no segment: the whole
    // list is refused before a table changes, so a client's NaN never
    // reaches a limit line as a start or a level.
    if (list.empty() ||
        !std::all_of(list.begin(), list.end(), [](double v) { return std::isfinite(v); }))
        return -1;
    const double n = std::trunc(list[0]);
    // Compared as doubles, so a huge count cannot overflow an integer before the limit check
    // below. With width 5, 11 values match a count of 2, and a first value of 2.7 also counts as
    // 2. A list holding just 0 is valid and empties the table.
    if (!(n >= 0) || n * static_cast<double>(width) + 1 != static_cast<double>(list.size()))
        return -1;
    // More segments than a table file may hold are refused as well: every
    // segment setter evaluates the line again.
    if (n > MaxLimitSegments)
        return -1;
    const auto count = static_cast<long long>(n);
    for (long long i = 0; i < count; ++i) {
        // Codes are cut to whole numbers just as the setters do, so the code checked is the code
        // stored: with maxCode 2, 2.9 passes as 2 and 3 is refused.
        const double code = std::trunc(Segment(list, i, width)[0]);
        if (!(code >= 0 && code <= maxCode))
            return -1;
    }
    return count;
}

void SetLimitTable(TMeasurement &t, const std::vector<double> &list, long long count)
{
    TLimitLine &line = *t.LimitLine;
    line.Clear();
    for (long long k = 0; k < count; ++k) {
        const int i = static_cast<int>(k);
        const double *s = Segment(list, k, LimitWidth);
        // Passes the index of the last existing segment, or 0 for an empty line: 0, 0, 1, 2 and so
        // on. The setters below write to index k, so they rely on the new segment having become
        // the last one.
        line.InsertSegment(std::max(0, line.SegmentCount() - 1));
        line.SetLimitType(i, LimitTypeOfCode(static_cast<int>(std::trunc(s[0]))));
        line.SetBegArgument(i, t.StimulusToDisplay(s[1]));
        line.SetEndArgument(i, t.StimulusToDisplay(s[2]));
        line.SetBegValue(i, t.ResponseToDisplay(s[3]));
        line.SetEndValue(i, t.ResponseToDisplay(s[4]));
    }
}

void SetRippleTable(TMeasurement &t, const std::vector<double> &list, long long count)
{
    TRippleLine &line = *t.RippleLine;
    line.Clear();
    for (long long k = 0; k < count; ++k) {
        const int i = static_cast<int>(k);
        const double *s = Segment(list, k, RippleWidth);
        line.InsertSegment(std::max(0, line.SegmentCount() - 1));
        line.SetRippleType(i, static_cast<int>(std::trunc(s[0])));
        line.SetBegArgument(i, t.StimulusToDisplay(s[1]));
        line.SetEndArgument(i, t.StimulusToDisplay(s[2]));
        line.SetRippleLimit(i, t.ResponseToDisplay(s[3]));
    }
}

void LimitTableList(const TMeasurement &t, std::vector<double> &out)
{
    const TLimitLine &line = *t.LimitLine;
    out.assign(1, line.SegmentCount());
    for (int i = 0; i < line.SegmentCount(); ++i)
        out.insert(out.end(), {double(CodeOfLimitType(line.GetLimitType(i))),
                               t.DisplayToStimulus(line.GetBegArgument(i)),
                               t.DisplayToStimulus(line.GetEndArgument(i)),
                               t.DisplayToResponse(line.GetBegValue(i)),
                               t.DisplayToResponse(line.GetEndValue(i))});
}

void RippleTableList(const TMeasurement &t, std::vector<double> &out)
{
    const TRippleLine &line = *t.RippleLine;
    out.assign(1, line.SegmentCount());
    for (int i = 0; i < line.SegmentCount(); ++i)
        out.insert(out.end(), {line.GetRippleType(i) != 0 ? 1.0 : 0.0,
                               t.DisplayToStimulus(line.GetBegArgument(i)),
                               t.DisplayToStimulus(line.GetEndArgument(i)),
                               t.DisplayToResponse(line.GetRippleLimit(i))});
}

void LimitReportAll(const TMeasurement &t, std::vector<double> &out)
{
    const int n = static_cast<int>(t.GetPointCount());
    out.assign(4 * static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        out[4 * static_cast<std::size_t>(i)] = t.DisplayToStimulus(t.GetStimulus(i));
        out[4 * static_cast<std::size_t>(i) + 1] = -1;
    }
    const TLimitLine &line = *t.LimitLine;
    for (int s = 0; s < line.SegmentCount(); ++s) {
        const int type = line.GetLimitType(s);
        if (type == LimitOff)
            continue;
        const double x0 = line.GetOffsetBegArgument(s), x1 = line.GetOffsetEndArgument(s);
        const double y0 = line.GetOffsetBegValue(s), y1 = line.GetOffsetEndValue(s);
        // The end point is left out: indexes 10 and 20 test points 10 to 19. Equal begin and end
        // arguments give equal indexes, so the loop does not run and nothing is divided by zero.
        const int b = t.FindPointIndex(x0), e = t.FindPointIndex(x1);
        for (int i = std::max(b, 0); i < e && i < n; ++i) {
            // Linear between the segment's ends: from -10 at 100 to -20 at 200, stimulus 150 has
            // the limit -15. The comparison below is made in display units, and a value equal to
            // the limit is within.
            const double limit = y0 + (t.GetStimulus(i) - x0) / (x1 - x0) * (y1 - y0);
            const double value = t.GetValue(i);
            double *record = out.data() + 4 * static_cast<std::size_t>(i);
            if (type == LimitMax) {
                record[2] = t.DisplayToResponse(limit);
                record[1] = value <= limit ? 1 : 0;
            } else {
                record[3] = t.DisplayToResponse(limit);
                record[1] = value >= limit ? 1 : 0;
            }
        }
    }
}

void LimitFailList(const TMeasurement &t, std::vector<double> &out)
{
    const TLimitLine &line = *t.LimitLine;
    // A negative count would become a huge size in the cast.
    out.resize(static_cast<std::size_t>(std::max(0, line.GetFailCount())));
    for (int k = 0; k < line.GetFailCount(); ++k)
        out[static_cast<std::size_t>(k)] = t.DisplayToStimulus(t.GetStimulus(line.GetFailPoint(k)));
}

void RippleReportList(const TMeasurement &t, std::vector<double> &out)
{
    const TRippleLine &line = *t.RippleLine;
    out.assign(1, 0.0);
    for (int i = 0; i < line.SegmentCount(); ++i) {
        if (line.GetRippleType(i) != RippleOn)
            continue;
        // A ripple equal to the limit passes. Segment numbers count the untested ones too: if 1
        // and 3 are tested, out holds 2, then three values for segment 1 and three for segment 3.
        const double ripple = line.GetMaxValue(i) - line.GetMinValue(i);
        out.insert(out.end(), {double(i + 1), t.DisplayToResponse(ripple),
                               line.GetRippleLimit(i) < ripple ? 1.0 : 0.0});
        out[0] += 1;
    }
}

namespace
{

// Adds ordinary markers until there are count of them (at most 15).
void GrowTo(TMarkerList &list, int count)
{
    while (list.GetMarkerCount() < count)
        if (!list.AddMarker())
            break;
}

} // namespace

void SwitchMarker(TMarkerList &list, int number, bool on)
{
    if (number == TMarker::ReferenceNumber) {
        list.SetEnableReference(on);
        return;
    }
    if (on) {
        GrowTo(list, number + 1);
        return;
    }
    // Stops when a deletion changes nothing.
    while (list.GetMarkerCount() > number) {
        // Deleting an active reference marker changes EnableReference but not the count, so both
        // are compared. Such a step counts as progress, and the loop goes on to the ordinary
        // markers.
        const int before = list.GetMarkerCount();
        const bool reference = list.EnableReference;
        list.DeleteActiveMarker();
        if (list.GetMarkerCount() == before && list.EnableReference == reference)
            break;
    }
}

void SetMarkerCount(TMarkerList &list, int count)
{
    // Clamped first: the list holds at most 15, and a huge count must not
    // turn into as many refused calls.
    count = std::clamp(count, 0, TMarkerList::MaxMarkers);
    // The number of deletions is fixed before the loop: going from 5 to 3 makes two. If the first
    // one switches off an active reference marker, 4 ordinary markers remain.
    if (list.GetMarkerCount() < count)
        GrowTo(list, count);
    else
        for (int k = list.GetMarkerCount() - count; k > 0 && list.GetMarkerCount() > 0; --k)
            list.DeleteActiveMarker();
}

bool BandwidthData(const TMeasurement &t, int number, std::vector<double> &out)
{
    const TMarkerList &list = *t.Markers;
    const int n = static_cast<int>(t.GetPointCount());
    double x = 0;
    // Setting 1 starts the search at the active marker; number is only checked for existence.
    // Otherwise it starts at an extreme of the whole trace, and x stays 0 when there are no points
    // or none is found.
    if (list.BandwidthRef == 1) {
        const TMarker *active = list.GetActiveMarker();
        if (!list.MarkerExists(number) || !active)
            return false;
        x = active->Argument;
    } else if (n > 0) {
        double fraction = 0;
        if (t.SearchMaxMin(list.BandwidthRef == 0, t.GetStimulus(0), t.GetStimulus(n - 1),
                           fraction))
            x = t.FractionToStimulus(fraction);
    }
    TBandwidthResult r;
    const bool found = list.BandwidthType == 0 ? t.BandwidthSearchAt(x, list.BandwidthValue, r)
                                               : t.NotchSearchAt(x, list.BandwidthValue, r);
    // These stay 0 when the search finds nothing, and the function still returns true; false is
    // kept for missing markers. Edges at 90 and 110 give bandwidth 20, centre 100 and Q 5, while a
    // zero bandwidth gives Q 0.
    double bandwidth = 0, centre = 0, q = 0;
    if (found) {
        bandwidth = r.Right - r.Left;
        centre = (r.Right + r.Left) / 2;
        q = bandwidth != 0 ? centre / bandwidth : 0;
    }
    out = {t.DisplayToStimulus(bandwidth), t.DisplayToStimulus(centre), q,
           t.DisplayToResponse(r.CenterValue)};
    return true;
}

} // namespace TraceTestTables
