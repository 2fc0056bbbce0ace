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

// Runs two searches from the same fraction and keeps what is found, the
// nearer by distance from the fraction when both find something and the
// second on a tie.
template <typename First, typename Second, typename Distance>
bool NearerOfTwo(double &fraction, First first, Second second, Distance distance)
{
    const double from = fraction;
    double a = from;
    double b = from;
    const bool foundA = first(a);
    const bool foundB = second(b);
    if (foundA && foundB)
        fraction = distance(from, a) < distance(from, b) ? a : b;
    else if (foundA)
        fraction = a;
    else if (foundB)
        fraction = b;
    return foundA || foundB;
}

double Apart(double p, double q)
{
    return std::fabs(p - q);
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

int TMeasurement::Extremum(int i, int sign, TWalk walk) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n < 2)
        return 0;
    const TValues v(*this);
    const double s = sign < 0 ? -1.0 : 1.0;
    const int step = walk == TWalk::Right ? 1 : -1;
    // i starts where the point before it along the walk exists.
    i = step > 0 ? std::clamp(i, 1, n - 1) : std::clamp(i, 0, n - 2);
    const int end = step > 0 ? n - 1 : 0;
    // A point counts after a strict rise into it and before a strict fall
    // (along the walk); on a flat top the last point of the top is taken.
    bool rising = s * v(i) > s * v(i - step);
    while (i != end) {
        if (rising) {
            if (s * v(i) > s * v(i + step))
                return i;
        } else if (s * v(i + step) > s * v(i)) {
            rising = true;
        }
        i += step;
    }
    return end;
}

int TMeasurement::NextExtremum(int i, int sign) const
{
    return Extremum(i, sign, TWalk::Right);
}

int TMeasurement::PrevExtremum(int i, int sign) const
{
    return Extremum(i, sign, TWalk::Left);
}

bool TMeasurement::FindPeakToward(TWalk walk, bool positive, double &fraction, double excursion,
                                  double start, double stop) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || !IsSearchRange(start, stop))
        return false;
    const TValues v(*this);
    const int sign = positive ? 1 : -1;
    const bool right = walk == TWalk::Right;
    const int step = right ? 1 : -1;
    const double from = FractionToStimulus(fraction);
    // The walk starts at the marker's stimulus, kept within the range, and
    // stops before the range's last point on its side, never a peak itself.
    const double x = right ? std::max(from, start) : std::min(from, stop);
    int i = Extremum(FindPointIndex(x) + (right ? 1 : 0), sign, walk);
    const int end = right ? std::min(n - 1, FindPointIndex(stop)) : FindPointIndex(start);
    while (step * i < step * end) {
        // A peak stands out from the nearest opposite extremum on both sides
        // (the trace's ends when there is none) by more than the excursion.
        const int before = PrevExtremum(i - 1, -sign);
        const int after = NextExtremum(i + 1, -sign);
        if (std::fabs(v(i) - v(before)) > excursion && std::fabs(v(after) - v(i)) > excursion) {
            fraction = StimulusToFraction(GetStimulus(i));
            return true;
        }
        i = Extremum(i + step, sign, walk);
    }
    return false;
}

bool TMeasurement::FindPeakRight(bool positive, double &fraction, double excursion, double start,
                                 double stop) const
{
    return FindPeakToward(TWalk::Right, positive, fraction, excursion, start, stop);
}

bool TMeasurement::FindPeakLeft(bool positive, double &fraction, double excursion, double start,
                                double stop) const
{
    return FindPeakToward(TWalk::Left, positive, fraction, excursion, start, stop);
}

bool TMeasurement::SearchPeakToward(TWalk walk, const TMarker &marker, double &fraction,
                                    double start, double stop) const
{
    const double e = marker.PeakExcursion;
    auto find = [&](bool positive, double &q) {
        return FindPeakToward(walk, positive, q, e, start, stop);
    };
    switch (marker.PeakPolarity) {
    case 0:
        return find(true, fraction);
    case 1:
        return find(false, fraction);
    case 2:
        // The nearer of the two peaks along the walk.
        return NearerOfTwo(
            fraction, [&](double &q) { return find(true, q); },
            [&](double &q) { return find(false, q); },
            [walk](double p, double q) { return walk == TWalk::Right ? q - p : p - q; });
    default:
        return false;
    }
}

bool TMeasurement::SearchPeakLeft(const TMarker &marker, double &fraction, double start,
                                  double stop) const
{
    return SearchPeakToward(TWalk::Left, marker, fraction, start, stop);
}

bool TMeasurement::SearchPeakRight(const TMarker &marker, double &fraction, double start,
                                   double stop) const
{
    return SearchPeakToward(TWalk::Right, marker, fraction, start, stop);
}

bool TMeasurement::SearchPeak(const TMarker &marker, double &fraction, double start,
                              double stop) const
{
    return NearerOfTwo(
        fraction, [&](double &q) { return SearchPeakLeft(marker, q, start, stop); },
        [&](double &q) { return SearchPeakRight(marker, q, start, stop); }, Apart);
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

bool TMeasurement::FindTargetToward(TWalk walk, int transition, double &x, double target,
                                    double start, double stop) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0 || std::isnan(x) || std::isnan(target))
        return false;
    const bool rising = IsRisingTransition(transition);
    const bool falling = IsFallingTransition(transition);
    if (!rising && !falling)
        return false;
    const TValues v(*this);
    const bool right = walk == TWalk::Right;
    const int step = right ? 1 : -1;
    // Transitions are judged along increasing stimulus: walking left, a
    // rising one is a fall along the walk.
    const bool up = right ? rising : falling;
    const bool down = right ? falling : rising;
    // The current point c walks on; it is a range end or point cIndex. The
    // walk ends at the range end on its side, which stands in for index
    // last: the point at or below the start walking left, the one after the
    // point at or below the stop walking right.
    const double end = right ? stop : start;
    double cx = right ? std::max(x, start) : std::min(x, stop);
    double cv = InterpolateValue(cx);
    int cIndex = -1;
    int i = FindPointIndex(cx) + (right ? 1 : 0);
    const int last = right ? FindPointIndex(stop) + 1 : FindPointIndex(start);
    // Walking right the walk needs a point before the stop end; walking left
    // c is compared with the start end even when no point lies between.
    if (right ? i >= last : i < last)
        return false;
    for (; step * i <= step * last; i += step) {
        const bool isPoint = i != last;
        const double nv = isPoint ? v(i) : InterpolateValue(end);
        if ((up && cv <= target && target < nv) || (down && cv >= target && target > nv)) {
            const double nx = isPoint ? GetStimulus(i) : end;
            if (cIndex >= 0)
                cx = GetStimulus(cIndex);
            x = right ? CrossingStimulus(cx, cv, nx, nv, target)
                      : CrossingStimulus(nx, nv, cx, cv, target);
            return true;
        }
        cv = nv;
        cIndex = isPoint ? i : -1;
        if (!isPoint)
            cx = end;
    }
    return false;
}

bool TMeasurement::FindTargetLeft(int transition, double &x, double target, double start,
                                  double stop) const
{
    return FindTargetToward(TWalk::Left, transition, x, target, start, stop);
}

bool TMeasurement::FindTargetRight(int transition, double &x, double target, double start,
                                   double stop) const
{
    return FindTargetToward(TWalk::Right, transition, x, target, start, stop);
}

bool TMeasurement::SearchTargetToward(TWalk walk, const TMarker &marker, double &fraction,
                                      double start, double stop) const
{
    double x = FractionToStimulus(fraction);
    if (!FindTargetToward(walk, marker.TargetTrans, x, marker.TargetValue, start, stop))
        return false;
    fraction = StimulusToFraction(x);
    return true;
}

bool TMeasurement::SearchTargetLeft(const TMarker &marker, double &fraction, double start,
                                    double stop) const
{
    return SearchTargetToward(TWalk::Left, marker, fraction, start, stop);
}

bool TMeasurement::SearchTargetRight(const TMarker &marker, double &fraction, double start,
                                     double stop) const
{
    return SearchTargetToward(TWalk::Right, marker, fraction, start, stop);
}

bool TMeasurement::SearchTarget(const TMarker &marker, double &fraction, double start,
                                double stop) const
{
    return NearerOfTwo(
        fraction, [&](double &q) { return SearchTargetLeft(marker, q, start, stop); },
        [&](double &q) { return SearchTargetRight(marker, q, start, stop); }, Apart);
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
