// The marker numerics of a trace: the conversions between a stimulus and a
// fraction of the displayed stimulus axis, the marker searches (maximum,
// minimum, peaks, target crossings), the bandwidth and notch searches, the
// statistics, the flatness and the RF filter statistics. All of them read
// the displayed values; none allocates, since they run for every tracking
// marker at every sweep end and for the marker table at every repaint.

#include "Measurement.h"

#include "ChannelRules.h"
#include "Formats.h"
#include "MarkersUnit.h"
#include "TraceValues.h"

#include <algorithm>
#include <cmath>

namespace
{

using TValues = TTraceValues;

// A search range must have some width.
bool IsSearchRange(double start, double stop)
{
    return start < stop && !SameValue(start, stop);
}

bool IsRisingTransition(int transition)
{
    return transition == 0 || transition == 2;
}

bool IsFallingTransition(int transition)
{
    return transition == 1 || transition == 2;
}

// The stimulus where the line from (x0, y0) to (x1, y1) meets target; the
// middle when the two values are one.
double CrossingStimulus(double x0, double y0, double x1, double y1, double target)
{
    if (SameValue(y0, y1))
        return (x0 + x1) / 2;
    return x0 + (target - y0) / (y1 - y0) * (x1 - x0);
}

} // namespace

// ---- the stimulus axis ----

namespace
{

// A logarithmic sweep shows a logarithmic axis; the time domain (only on a
// linear sweep) and every other sweep type, the power sweep included, a
// linear one.
bool IsLogAxis(const TMeasurement &trace)
{
    return trace.GetRange()->SweepMode == SweepLog && !trace.EnableTransform;
}

double ClampFraction(double f)
{
    if (std::isnan(f))
        return 0;
    return std::max(std::min(f, 1.0), 0.0);
}

} // namespace

double TMeasurement::StimulusToFraction(double x) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return 0.5;
    const double s0 = GetStimulus(0);
    const double sn = GetStimulus(n - 1);
    if (std::isnan(x))
        x = s0;
    x = std::max(std::min(x, sn), s0);
    if (IsLogAxis(*this)) {
        if (IsZeroValue(s0) || IsZeroValue(sn) || SameValue(s0, sn))
            return 0.0;
        return std::log(x / s0) / std::log(sn / s0);
    }
    if (IsZeroValue(sn - s0))
        return 0.5;
    return (x - s0) / (sn - s0);
}

double TMeasurement::FractionToStimulus(double fraction) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return 0;
    fraction = ClampFraction(fraction);
    const double s0 = GetStimulus(0);
    const double sn = GetStimulus(n - 1);
    if (IsLogAxis(*this)) {
        if (IsZeroValue(s0))
            return 0.0;
        return s0 * std::pow(sn / s0, fraction);
    }
    return s0 + (sn - s0) * fraction;
}

double TMeasurement::FractionToFrequency(double fraction) const
{
    const int n = std::min(static_cast<int>(GetPointCount()), FRange->PointCount());
    if (n == 0)
        return 0;
    fraction = ClampFraction(fraction);
    const double f0 = FRange->Point(0)->Frequency;
    const double fn = FRange->Point(n - 1)->Frequency;
    if (FRange->SweepMode == SweepLog) {
        // A logarithmic sweep never starts at 0 Hz; the test only keeps the
        // quotient finite.
        if (IsZeroValue(f0))
            return 0.0;
        return f0 * std::pow(fn / f0, fraction);
    }
    return f0 + (fn - f0) * fraction;
}

// ---- the search of a marker ----

bool TMeasurement::MarkerSearch(TMarker &marker, double start, double stop)
{
    // The one-sided searches start a little off the marker, so that they do
    // not find the peak or crossing the marker already stands on.
    constexpr double Offset = 0.0001;
    double p = marker.RelativeX;
    bool found = false;
    switch (marker.MarkerSearch) {
    case 0:
        found = SearchMaxMin(true, start, stop, p);
        break;
    case 1:
        found = SearchMaxMin(false, start, stop, p);
        break;
    case 2:
        found = SearchPeak(marker, p, start, stop);
        break;
    case 3:
        found = SearchMaxPeak(marker, p, start, stop);
        break;
    case 4:
        p -= Offset;
        found = SearchPeakLeft(marker, p, start, stop);
        break;
    case 5:
        p += Offset;
        found = SearchPeakRight(marker, p, start, stop);
        break;
    case 6:
        found = SearchTarget(marker, p, start, stop);
        break;
    case 7:
        p -= Offset;
        found = SearchTargetLeft(marker, p, start, stop);
        break;
    case 8:
        p += Offset;
        found = SearchTargetRight(marker, p, start, stop);
        break;
    default:
        // No search function: the marker counts as found where it stands.
        found = true;
        break;
    }
    if (!found)
        return false;
    marker.SetRelativeX(p);
    return true;
}

bool TMeasurement::SearchMaxMin(bool maximum, double start, double stop, double &fraction) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || !IsSearchRange(start, stop))
        return false;
    const TValues v(*this);
    const double sign = maximum ? 1.0 : -1.0;
    int i = FindPointIndex(start);
    if (GetStimulus(i) < start)
        ++i;
    const int last = FindPointIndex(stop);
    // Ties go to the lowest stimulus: only a strictly better value replaces
    // the best, and the range start, with its interpolated value, comes first.
    double best = sign * InterpolateValue(start);
    double bestStimulus = start;
    int bestIndex = -1;
    for (int j = i; j <= last; ++j) {
        const double y = sign * v(j);
        if (y > best) {
            best = y;
            bestIndex = j;
        }
    }
    if (bestIndex >= 0)
        bestStimulus = GetStimulus(bestIndex);
    if (sign * InterpolateValue(stop) > best)
        bestStimulus = stop;
    fraction = StimulusToFraction(bestStimulus);
    return true;
}

// ---- peaks ----

int TMeasurement::NextExtremum(int i, int sign) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n < 2)
        return 0;
    const TValues v(*this);
    const double s = sign < 0 ? -1.0 : 1.0;
    i = std::clamp(i, 1, n - 1);
    // A point counts after a strict rise into it and before a strict fall;
    // on a flat top the last point of the top is taken.
    bool rising = s * v(i) > s * v(i - 1);
    while (i < n - 1) {
        if (rising) {
            if (s * v(i) > s * v(i + 1))
                return i;
        } else if (s * v(i + 1) > s * v(i)) {
            rising = true;
        }
        ++i;
    }
    return n - 1;
}

int TMeasurement::PrevExtremum(int i, int sign) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n < 2)
        return 0;
    const TValues v(*this);
    const double s = sign < 0 ? -1.0 : 1.0;
    i = std::clamp(i, 0, n - 2);
    bool rising = s * v(i) > s * v(i + 1);
    while (i > 0) {
        if (rising) {
            if (s * v(i) > s * v(i - 1))
                return i;
        } else if (s * v(i - 1) > s * v(i)) {
            rising = true;
        }
        --i;
    }
    return 0;
}

bool TMeasurement::FindPeakRight(bool positive, double &fraction, double excursion, double start,
                                 double stop) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || !IsSearchRange(start, stop))
        return false;
    const TValues v(*this);
    const int sign = positive ? 1 : -1;
    const double x = std::max(FractionToStimulus(fraction), start);
    int i = NextExtremum(FindPointIndex(x) + 1, sign);
    const int last = std::min(n - 1, FindPointIndex(stop));
    while (i < last) {
        // A peak stands out from the nearest opposite extremum on both sides
        // (the trace's ends when there is none) by more than the excursion.
        const int left = PrevExtremum(i - 1, -sign);
        const int right = NextExtremum(i + 1, -sign);
        if (std::fabs(v(i) - v(left)) > excursion && std::fabs(v(right) - v(i)) > excursion) {
            fraction = StimulusToFraction(GetStimulus(i));
            return true;
        }
        i = NextExtremum(i + 1, sign);
    }
    return false;
}

bool TMeasurement::FindPeakLeft(bool positive, double &fraction, double excursion, double start,
                                double stop) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || !IsSearchRange(start, stop))
        return false;
    const TValues v(*this);
    const int sign = positive ? 1 : -1;
    const double x = std::min(FractionToStimulus(fraction), stop);
    int i = PrevExtremum(FindPointIndex(x), sign);
    const int first = FindPointIndex(start);
    while (i > first) {
        const int left = PrevExtremum(i - 1, -sign);
        const int right = NextExtremum(i + 1, -sign);
        if (std::fabs(v(i) - v(left)) > excursion && std::fabs(v(right) - v(i)) > excursion) {
            fraction = StimulusToFraction(GetStimulus(i));
            return true;
        }
        i = PrevExtremum(i - 1, sign);
    }
    return false;
}

bool TMeasurement::SearchPeakLeft(const TMarker &marker, double &fraction, double start,
                                  double stop) const
{
    const double e = marker.PeakExcursion;
    switch (marker.PeakPolarity) {
    case 0:
        return FindPeakLeft(true, fraction, e, start, stop);
    case 1:
        return FindPeakLeft(false, fraction, e, start, stop);
    case 2: {
        double up = fraction;
        double down = fraction;
        const bool foundUp = FindPeakLeft(true, up, e, start, stop);
        const bool foundDown = FindPeakLeft(false, down, e, start, stop);
        if (foundUp && foundDown)
            fraction = fraction - up < fraction - down ? up : down;
        else if (foundUp)
            fraction = up;
        else if (foundDown)
            fraction = down;
        return foundUp || foundDown;
    }
    default:
        return false;
    }
}

bool TMeasurement::SearchPeakRight(const TMarker &marker, double &fraction, double start,
                                   double stop) const
{
    const double e = marker.PeakExcursion;
    switch (marker.PeakPolarity) {
    case 0:
        return FindPeakRight(true, fraction, e, start, stop);
    case 1:
        return FindPeakRight(false, fraction, e, start, stop);
    case 2: {
        double up = fraction;
        double down = fraction;
        const bool foundUp = FindPeakRight(true, up, e, start, stop);
        const bool foundDown = FindPeakRight(false, down, e, start, stop);
        if (foundUp && foundDown)
            fraction = up - fraction < down - fraction ? up : down;
        else if (foundUp)
            fraction = up;
        else if (foundDown)
            fraction = down;
        return foundUp || foundDown;
    }
    default:
        return false;
    }
}

bool TMeasurement::SearchPeak(const TMarker &marker, double &fraction, double start,
                              double stop) const
{
    double left = fraction;
    double right = fraction;
    const bool foundLeft = SearchPeakLeft(marker, left, start, stop);
    const bool foundRight = SearchPeakRight(marker, right, start, stop);
    if (foundLeft && foundRight)
        fraction = std::fabs(fraction - left) < std::fabs(fraction - right) ? left : right;
    else if (foundLeft)
        fraction = left;
    else if (foundRight)
        fraction = right;
    return foundLeft || foundRight;
}

bool TMeasurement::SearchMaxPeak(const TMarker &marker, double &fraction, double start,
                                 double stop) const
{
    const int polarity = marker.PeakPolarity;
    auto pointValue = [this](double q) { return GetValue(FindPointIndex(FractionToStimulus(q))); };
    double q = 0;
    if (!SearchPeakRight(marker, q, start, stop))
        return false;
    double best = q;
    double bestValue = pointValue(q);
    // Peak by peak to the right; each step starts just past the last peak.
    for (;;) {
        const double previous = q;
        q += 0.0001;
        if (!SearchPeakRight(marker, q, start, stop) || !(q > previous))
            break;
        const double y = pointValue(q);
        const bool better = polarity == 0   ? y > bestValue
                            : polarity == 1 ? y < bestValue
                                            : std::fabs(y) > std::fabs(bestValue);
        if (better) {
            best = q;
            bestValue = y;
        }
    }
    fraction = best;
    return true;
}

// ---- target crossings ----

bool TMeasurement::FindTargetLeft(int transition, double &x, double target, double start,
                                  double stop) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || std::isnan(x) || std::isnan(target))
        return false;
    const bool rising = IsRisingTransition(transition);
    const bool falling = IsFallingTransition(transition);
    if (!rising && !falling)
        return false;
    const TValues v(*this);
    // The current point c walks left; it is a range end or point cIndex.
    double cx = std::min(x, stop);
    double cv = InterpolateValue(cx);
    int cIndex = -1;
    int i = FindPointIndex(cx);
    const int iStart = FindPointIndex(start);
    if (i < iStart)
        return false;
    for (; i >= iStart; --i) {
        const bool isPoint = i > iStart;
        const double rv = isPoint ? v(i) : InterpolateValue(start);
        if ((rising && rv < target && target <= cv) || (falling && rv > target && target >= cv)) {
            const double rx = isPoint ? GetStimulus(i) : start;
            if (cIndex >= 0)
                cx = GetStimulus(cIndex);
            x = CrossingStimulus(rx, rv, cx, cv, target);
            return true;
        }
        cv = rv;
        cIndex = isPoint ? i : -1;
        if (!isPoint)
            cx = start;
    }
    return false;
}

bool TMeasurement::FindTargetRight(int transition, double &x, double target, double start,
                                   double stop) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || std::isnan(x) || std::isnan(target))
        return false;
    const bool rising = IsRisingTransition(transition);
    const bool falling = IsFallingTransition(transition);
    if (!rising && !falling)
        return false;
    const TValues v(*this);
    double cx = std::max(x, start);
    double cv = InterpolateValue(cx);
    int cIndex = -1;
    int i = FindPointIndex(cx) + 1;
    const int iStop = FindPointIndex(stop);
    if (i > iStop)
        return false;
    // The points up to and including the one at or below the stop, then
    // the stop itself.
    for (; i <= iStop + 1; ++i) {
        const bool isPoint = i <= iStop;
        const double nv = isPoint ? v(i) : InterpolateValue(stop);
        if ((rising && cv <= target && target < nv) || (falling && cv >= target && target > nv)) {
            const double nx = isPoint ? GetStimulus(i) : stop;
            if (cIndex >= 0)
                cx = GetStimulus(cIndex);
            x = CrossingStimulus(cx, cv, nx, nv, target);
            return true;
        }
        cv = nv;
        cIndex = isPoint ? i : -1;
        if (!isPoint)
            cx = stop;
    }
    return false;
}

bool TMeasurement::SearchTargetLeft(const TMarker &marker, double &fraction, double start,
                                    double stop) const
{
    double x = FractionToStimulus(fraction);
    if (!FindTargetLeft(marker.TargetTrans, x, marker.TargetValue, start, stop))
        return false;
    fraction = StimulusToFraction(x);
    return true;
}

bool TMeasurement::SearchTargetRight(const TMarker &marker, double &fraction, double start,
                                     double stop) const
{
    double x = FractionToStimulus(fraction);
    if (!FindTargetRight(marker.TargetTrans, x, marker.TargetValue, start, stop))
        return false;
    fraction = StimulusToFraction(x);
    return true;
}

bool TMeasurement::SearchTarget(const TMarker &marker, double &fraction, double start,
                                double stop) const
{
    double left = fraction;
    double right = fraction;
    const bool foundLeft = SearchTargetLeft(marker, left, start, stop);
    const bool foundRight = SearchTargetRight(marker, right, start, stop);
    if (foundLeft && foundRight)
        fraction = std::fabs(fraction - left) < std::fabs(fraction - right) ? left : right;
    else if (foundLeft)
        fraction = left;
    else if (foundRight)
        fraction = right;
    return foundLeft || foundRight;
}

// ---- bandwidth ----

bool TMeasurement::RunBandwidthSearch(TBandwidthResult &result) const
{
    const TMarkerList &list = *Markers;
    const int n = static_cast<int>(GetPointCount());
    if (!list.BandwidthSearch || n == 0)
        return false;
    double x = 0;
    if (list.BandwidthRef == 1) {
        const TMarker *active = list.FindMarker(list.ActiveMarker);
        if (!active)
            return false;
        x = active->Argument;
    } else {
        double f = 0;
        if (!SearchMaxMin(list.BandwidthRef == 0, GetStimulus(0), GetStimulus(n - 1), f))
            return false;
        x = FractionToStimulus(f);
    }
    const bool found = list.BandwidthType == 0 ? BandwidthSearchAt(x, list.BandwidthValue, result)
                                               : NotchSearchAt(x, list.BandwidthValue, result);
    return found && !SameValue(result.Left, result.Right);
}

bool TMeasurement::BandwidthSearchAt(double x, double level, TBandwidthResult &result) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return false;
    const double s0 = GetStimulus(0);
    const double sn = GetStimulus(n - 1);
    result.CenterValue = InterpolateValue(x);
    const double t = result.CenterValue - std::fabs(level);
    double right = x;
    if (!FindTargetRight(1, right, t, s0, sn))
        return false;
    double left = x;
    if (!FindTargetLeft(0, left, t, s0, sn))
        return false;
    result.Left = left;
    result.Right = right;
    return true;
}

bool TMeasurement::NotchSearchAt(double x, double level, TBandwidthResult &result) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return false;
    const double s0 = GetStimulus(0);
    const double sn = GetStimulus(n - 1);
    const double span = sn - s0;
    result.CenterValue = InterpolateValue(x);
    const int reference = Markers->BandwidthRef;
    if (reference == 0 || (reference == 1 && level < 0)) {
        // The notch lies beside the centre, below its value: first to the
        // left of it, then to the right.
        const double t = result.CenterValue - std::fabs(level);
        double right = x;
        if (FindTargetLeft(0, right, t, s0, sn)) {
            double left = right - span * 1e-6;
            if (FindTargetLeft(1, left, t, s0, sn)) {
                result.Left = left;
                result.Right = right;
                return true;
            }
        }
        double left = x;
        if (!FindTargetRight(1, left, t, s0, sn))
            return false;
        right = left + span * 1e-6;
        if (!FindTargetRight(0, right, t, s0, sn))
            return false;
        result.Left = left;
        result.Right = right;
        return true;
    }
    // The centre lies in the notch.
    const double t = result.CenterValue + std::fabs(level);
    double left = x;
    if (!FindTargetLeft(1, left, t, s0, sn))
        return false;
    double right = x;
    if (!FindTargetRight(0, right, t, s0, sn))
        return false;
    result.Left = left;
    result.Right = right;
    return true;
}

// ---- statistics, flatness, filter ----

TTraceStatistics TMeasurement::GetRangeStatistics(double x1, double x2, bool wantStdDev) const
{
    TTraceStatistics r;
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || std::isnan(x1) || std::isnan(x2))
        return r;
    const TValues v(*this);
    x1 = std::max(x1, GetStimulus(0));
    x2 = std::min(x2, GetStimulus(n - 1));
    if (x1 > x2)
        std::swap(x1, x2);
    const double u = InterpolateValue(x1);
    const double w = InterpolateValue(x2);
    if (u < w) {
        r = {u, x1, w, x2, 0, 0};
    } else {
        r = {w, x2, u, x1, 0, 0};
    }
    int i1 = FindPointIndex(x1);
    int i2 = FindPointIndex(x2);
    if (TraceFormat == FormatGDelay) {
        if (i1 > 0 && GetStimulus(i1) > x1)
            --i1;
        if (i2 > 0 && GetStimulus(i2) > x2)
            --i2;
    }
    i2 = std::min(i2, n - 1);
    // The range ends enter with their interpolated values; a point that lies
    // on an end is that end and counts once.
    int lo = i1 + 1;
    int hi = i2;
    if (lo <= hi && SameValue(GetStimulus(lo), x1))
        ++lo;
    if (lo <= hi && SameValue(GetStimulus(hi), x2))
        --hi;
    int minIndex = -1;
    int maxIndex = -1;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
        const double y = v(j);
        if (y < r.Min) {
            r.Min = y;
            minIndex = j;
        }
        if (y > r.Max) {
            r.Max = y;
            maxIndex = j;
        }
        sum += y;
    }
    if (minIndex >= 0)
        r.MinStimulus = GetStimulus(minIndex);
    if (maxIndex >= 0)
        r.MaxStimulus = GetStimulus(maxIndex);
    const int m = std::max(hi - lo + 1, 0);
    r.Mean = (sum + u + w) / (m + 2);
    if (wantStdDev) {
        double squares = (u - r.Mean) * (u - r.Mean) + (w - r.Mean) * (w - r.Mean);
        for (int j = lo; j <= hi; ++j) {
            const double d = v(j) - r.Mean;
            squares += d * d;
        }
        r.StdDev = std::sqrt(squares / (m + 1));
    }
    return r;
}

TTraceStatistics TMeasurement::GetTraceStatistics(bool wantStdDev) const
{
    TTraceStatistics r;
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return r;
    const TValues v(*this);
    int minIndex = 0;
    int maxIndex = n - 1;
    if (!(v(0) < v(n - 1)))
        std::swap(minIndex, maxIndex);
    r.Min = v(minIndex);
    r.Max = v(maxIndex);
    double sum = 0;
    for (int j = 0; j < n; ++j) {
        const double y = v(j);
        if (y < r.Min) {
            r.Min = y;
            minIndex = j;
        }
        if (y > r.Max) {
            r.Max = y;
            maxIndex = j;
        }
        sum += y;
    }
    r.MinStimulus = GetStimulus(minIndex);
    r.MaxStimulus = GetStimulus(maxIndex);
    r.Mean = sum / n;
    if (wantStdDev && n > 1) {
        double squares = 0;
        for (int j = 0; j < n; ++j) {
            const double d = v(j) - r.Mean;
            squares += d * d;
        }
        r.StdDev = std::sqrt(squares / (n - 1));
    }
    return r;
}

TFlatnessResult TMeasurement::GetFlatness(double x1, double x2) const
{
    TFlatnessResult r;
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return r;
    const TValues v(*this);
    x1 = std::max(x1, GetStimulus(0));
    x2 = std::min(x2, GetStimulus(n - 1));
    const int i1 = FindPointIndex(x1);
    const int i2 = FindPointIndex(x2);
    if (i2 <= i1) {
        r.LineStart = r.LineEnd = r.DeviationValue = v(i2);
        r.DeviationStimulus = x2;
        return r;
    }
    // The reference line runs through the points at or below the two ends.
    const double s1 = GetStimulus(i1);
    const double s2 = GetStimulus(i2);
    const double v1 = v(i1);
    const double v2 = v(i2);
    const double slope = IsZeroValue(s2 - s1) ? 0.0 : (v2 - v1) / (s2 - s1);
    auto line = [&](double s) { return v2 + slope * (s - s2); };
    r.LineStart = line(s1);
    r.LineEnd = line(s2);
    r.Rise = r.LineEnd - r.LineStart;
    r.DeviationValue = r.LineStart;
    r.DeviationStimulus = x1;
    double largest = 0;
    for (int j = i1; j <= i2; ++j) {
        const double s = GetStimulus(j);
        const double y = v(j);
        const double l = line(s);
        const double d = std::fabs(y - l);
        if (d > largest) {
            largest = d;
            r.DeviationValue = y;
            r.DeviationStimulus = s;
        }
        if (l > y && d > r.Below)
            r.Below = d;
        if (l < y && d > r.Above)
            r.Above = d;
    }
    return r;
}

bool TMeasurement::FilterStatistics(double x1, double x2, double y1, double y2, bool stopbandValid,
                                    TFilterResult &result) const
{
    result = {};
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return true;
    const TValues v(*this);
    // The smallest and largest of the two interpolated band ends and the
    // points strictly inside the band.
    auto band = [&](double a, double b, double &lo, double &hi) {
        if (a > b)
            std::swap(a, b);
        const double va = InterpolateValue(a);
        const double vb = InterpolateValue(b);
        lo = std::min(va, vb);
        hi = std::max(va, vb);
        const int last = FindPointIndex(b);
        for (int j = FindPointIndex(a); j <= last; ++j) {
            const double s = GetStimulus(j);
            if (s > a && s < b) {
                lo = std::min(lo, v(j));
                hi = std::max(hi, v(j));
            }
        }
    };
    double lo = 0;
    double hi = 0;
    band(x1, x2, lo, hi);
    result.PassbandMin = lo;
    result.PassbandRipple = hi - lo;
    if (stopbandValid) {
        double stopLo = 0;
        double stopHi = 0;
        band(y1, y2, stopLo, stopHi);
        result.Stopband = stopHi - result.PassbandMin;
    }
    return true;
}
