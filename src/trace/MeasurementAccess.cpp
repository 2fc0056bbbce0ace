// The trace's formats and scales, its value access, its unit texts and the
// conversions between display units and the API units of remote control.

#include "Measurement.h"

#include "ChannelRules.h"
#include "ChannelServices.h"
#include "Exceptions.h"
#include "Formats.h"
#include "LanguageDM.h"
#include "TraceServices.h"
#include "UnitsDM.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

// Uses the language module's word when the module is loaded and the English text otherwise, so
// unit texts exist without a translation.
QString Word(TCommonWord word, const char *english)
{
    return LangModule ? LangModule->Words[word] : QString::fromUtf8(english);
}

// Tests only the start of the text, in either case, so a longer spelling such as "mlogarithmic"
// also matches MLOG.
bool MatchesKeyword(const QString &text, const char *keyword)
{
    return text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

// An estimated point index from a double that may be anything: NaN gives 0,
// values beyond the list stop just outside it, so the refinement that
// follows clamps them.
int EstimateIndex(double v, int n)
{
    // Must come before the comparisons: NaN fails both of them and would reach the cast, where
    // converting it to int is undefined.
    if (std::isnan(v))
        return 0;
    if (v < -1)
        return -1;
    // With n = 201, an estimate of 1e12 stops at 201. Both limits keep the cast below within the
    // range of int.
    if (v > n)
        return n;
    return static_cast<int>(std::trunc(v));
}

} // namespace

// At least 1, because the scale methods divide by this count.
int TMeasurement::Divisions() const
{
    return std::max(FWindow->Divisions(), 1);
}

// Scale, reference and limits are stored per format, so the setters below write to the entry of
// the format in use, and a change of format brings that format's own settings into effect.
TFormat *TMeasurement::CurrentFormat() const
{
    return Formats->GetItem(TraceFormat);
}

QString TMeasurement::GetFormatKeyword() const
{
    return TFormatList::Keyword(TraceFormat);
}

QString TMeasurement::GetFormatName() const
{
    const QString name = TFormatList::Name(TraceFormat);
    return name.isEmpty() ? name : Translate(name);
}

// Tries the table first and then the two distance keywords, which also switch the transform on.
// Text that matches nothing throws before the trace is changed.
void TMeasurement::SetFormatByKeyword(const QString &text)
{
    // The first matching prefix wins, so a keyword that begins with another one would have to
    // stand before it. RLOS selects the same format as MLOG.
    static const std::pair<const char *, int> keywords[] = {
        {"MLOG", 0},  {"SWR", 4},   {"PHAS", 1},  {"UPH", 2},  {"GDEL", 3},  {"MLIN", 7},
        {"REAL", 5},  {"IMAG", 6},  {"SLOG", 9},  {"SLIN", 8}, {"SCOM", 10}, {"SMIT", 11},
        {"SADM", 12}, {"PLOG", 14}, {"PLIN", 13}, {"POL", 15}, {"RLOS", 0},  {"CLOS", 17}};
    for (const auto &[keyword, format] : keywords) {
        if (MatchesKeyword(text, keyword)) {
            SetFormat(format);
            return;
        }
    }
    // The distance formats of older instruments: a format on the time axis.
    if (MatchesKeyword(text, "DSWR")) {
        SetFormat(FormatSwr);
        SetTransformEnabled(true);
        return;
    }
    if (MatchesKeyword(text, "DRLO")) {
        SetFormat(FormatMlog);
        SetTransformEnabled(true);
        return;
    }
    throw EAbort(QStringLiteral("Invalid format specifier"), 209);
}

// ---- scale ----

double TMeasurement::GetScaleDiv() const
{
    return CurrentFormat()->ScaleDiv;
}

void TMeasurement::SetScaleDiv(double scale)
{
    // NaN would pass through the max and min below unchanged, because every comparison with it is
    // false, and would be stored as the scale.
    if (std::isnan(scale))
        return;
    TFormat *f = CurrentFormat();
    // The upper bound lets the whole grid span no more than the format's limits: limits of -500
    // and 500 with 10 divisions allow at most 100 per division. It is applied last, so it wins
    // over the lower bound of 0.001.
    scale = std::min(std::max(scale, 0.001), (f->UpperLimit - f->LowerLimit) / Divisions());
    // An unchanged scale returns here, so Changed is called only for a real change.
    if (SameValue(scale, f->ScaleDiv))
        return;
    f->ScaleDiv = scale;
    Changed();
}

double TMeasurement::GetRefValue() const
{
    return CurrentFormat()->RefValue;
}

void TMeasurement::SetRefValue(double value)
{
    if (std::isnan(value))
        return;
    TFormat *f = CurrentFormat();
    // The limits belong to the current format, so the same request can be cut differently in
    // another format.
    value = EnsureRange(value, f->LowerLimit, f->UpperLimit);
    if (SameValue(value, f->RefValue))
        return;
    f->RefValue = value;
    Changed();
}

int TMeasurement::GetRefPosition() const
{
    return CurrentFormat()->RefPosition;
}

void TMeasurement::SetRefPosition(int position)
{
    TFormat *f = CurrentFormat();
    // The position is a whole number of grid lines, and both edges of the grid, 0 and Divisions(),
    // are allowed.
    position = std::clamp(position, 0, Divisions());
    if (position == f->RefPosition)
        return;
    f->RefPosition = position;
    Changed();
}

double TMeasurement::GetRefValueMax() const
{
    return CurrentFormat()->UpperLimit;
}

double TMeasurement::GetRefValueMin() const
{
    return CurrentFormat()->LowerLimit;
}

// The reference position counts downwards from the top line: with reference 0, 10 per division and
// position 5, the top line is 50. Position 0 puts the reference itself at the top.
double TMeasurement::GetTopValue() const
{
    const TFormat *f = CurrentFormat();
    return f->RefValue + f->ScaleDiv * f->RefPosition;
}

double TMeasurement::GetFullScale() const
{
    return GetScaleDiv() * Divisions();
}

// Goes through SetScaleDiv, so the limits and the NaN check apply here too, and the resulting full
// scale can differ from the one asked for.
void TMeasurement::SetFullScale(double fullScale)
{
    SetScaleDiv(fullScale / Divisions());
}

// Polar and Smith formats are scaled by their full scale, the others by one division.
// SetScaleDivDisplay makes the same choice, so a value read here can be written back.
double TMeasurement::GetScaleDivDisplay() const
{
    return IsPolarOrSmithFormat() ? GetFullScale() : GetScaleDiv();
}

void TMeasurement::SetScaleDivDisplay(double value)
{
    if (IsPolarOrSmithFormat())
        SetFullScale(value);
    else
        SetScaleDiv(value);
}

// Picks a round span that covers the values, sets the scale from it and then centres the trace.
// Values from -32 to -3 on 10 divisions give range 31.9, d = 10, k = 5 and a span of 50, so 5 per
// division.
void TMeasurement::AutoScale()
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return;
    // The start values lose to any ordinary reading. NaN fails the comparison inside min and max
    // and is passed over; if all values are NaN, hi stays below lo and the range comes out
    // negative.
    double lo = 1e9;
    double hi = -1e9;
    for (int i = 0; i < n; ++i) {
        const double v = GetValue(i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The extra tenth leaves some room above and below the trace.
    const double range = (hi - lo) * 1.1;
    // A flat trace, and one whose values are not numbers, keeps its scale.
    if (!(range > 0.001) || !std::isfinite(range))
        return;
    // The decade of the range: 31.9 gives 10, and r is then 3.19, between 1 and 10.
    const double d = std::pow(10.0, std::floor(std::log10(range)));
    const double r = range / d;
    // Rounds r up to the next of 1, 2, 5 and 10, so 3.19 becomes 5 and 7 becomes 10.
    const double k = r > 5 ? 10 : r > 2 ? 5 : r > 1 ? 2 : 1;
    const double span = k * d;
    // Adding 0.5 before floor rounds to the nearest multiple of d: -32 with d = 10 gives -30. The
    // lower end may thus lie above the smallest value; AutoReference places the trace afterwards.
    const double a = std::floor(lo / d + 0.5) * d;
    const double bottom = std::floor(a / d + 0.5) * d;
    const double top = std::floor((a + span) / d + 0.5) * d;
    SetScaleDiv((top - bottom) / Divisions());
    // Has to follow SetScaleDiv, since it reads the scale back, including any limit applied to it.
    AutoReference();
}

// Moves the reference value so that the middle of the trace lies near the middle of the grid;
// scale and reference position stay as they are.
void TMeasurement::AutoReference()
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return;
    double lo = 1e9;
    double hi = -1e9;
    for (int i = 0; i < n; ++i) {
        const double v = GetValue(i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double mid = (hi + lo) / 2;
    const double s = GetScaleDiv();
    // Rounds the middle to a whole number of divisions so that grid lines keep round values: -17.5
    // at 5 per division becomes -15.
    const double t = std::floor(mid / s + 0.5) * s;
    // Allows for a reference line away from the centre: with t = -15, 5 per division and position
    // 8 of 10, the reference becomes -30, and the centre, three divisions higher, shows -15.
    SetRefValue(t - (GetRefPosition() - Divisions() / 2) * s);
    // SetRefValue returns early when the value is unchanged, so the repaint is requested here in
    // either case.
    RequestRepaint();
}

// ---- value access ----

double TMeasurement::GetStimulus(int i) const
{
    const int n = static_cast<int>(GetPointCount());
    if (i < 0 || i >= n)
        return 0;
    // Tested first because time-domain samples are independent of the channel's sweep. ReadStimuli
    // repeats this order of cases and has to be changed together with it.
    if (EnableTransform)
        return TransformSampleInUnits(i, TimeDomain.size());
    if (i >= FRange->PointCount())
        return 0;
    if (IsPowerSweep())
        return FRange->Point(i)->Power;
    // Zero span gives each point a time. Counting from i + 1 puts the last point at the full
    // duration: 4 points in 2 s lie at 0.5, 1, 1.5 and 2 s.
    if (FRange->IsZeroSpan())
        return (i + 1) * FRange->ZeroSpanDuration() / FRange->PointCount();
    // A group delay point lies midway between its own frequency and the one before: 10 and 20 MHz
    // give 15 MHz. Point 0 has no predecessor and keeps its own frequency.
    if (TraceFormat == FormatGDelay && i > 0)
        return (FRange->Point(i - 1)->Frequency + FRange->Point(i)->Frequency) / 2;
    return FRange->Point(i)->Frequency;
}

double TMeasurement::GetValue(int i) const
{
    if (i < 0 || i >= static_cast<int>(GetPointCount()))
        return 0;
    const std::size_t k = static_cast<std::size_t>(i);
    // The hold buffer may be shorter than the trace; points beyond its end come from the processed
    // data.
    if (ShowsHold() && k < HoldBuffer.size())
        return FormatComplexValue(HoldBuffer[k]).first;
    return FormatComplexValue(Processed[k]).first;
}

// Reads the processed data even while a hold is shown, unlike GetValue. An exact zero is replaced
// by 1e-10, so a later logarithm or division does not meet zero.
TComplex TMeasurement::GetComplex(int i) const
{
    if (i < 0 || i >= static_cast<int>(GetPointCount()))
        return {0, 0};
    const TComplex v = Processed[static_cast<std::size_t>(i)];
    return IsComplexZero(v) ? TComplex{1e-10, 0} : v;
}

// Returns the index of the last point at or below x, for stimuli in ascending order. The sweep
// mode supplies an estimate, and a walk along the real stimuli corrects it. An x before the first
// point gives 0, one after the last gives n - 1.
int TMeasurement::FindPointIndex(double x) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return 0;
    const double s0 = GetStimulus(0);
    const double sn = GetStimulus(n - 1);
    if (s0 > x)
        return 0;
    if (sn < x)
        return n - 1;
    int k = 0;
    // Time-domain samples lie evenly in time whatever the frequency grid.
    switch (EnableTransform ? SweepLin : FRange->SweepMode) {
    case SweepLin:
    case SweepCal:
        if (SameValue(sn - s0, 0.0))
            return 0;
        // From 100 to 200 with 11 points, x = 155 gives 5.5 and so index 5.
        k = EstimateIndex((x - s0) / (sn - s0) * (n - 1), n);
        break;
    case SweepLog:
        // Points are evenly spaced in the logarithm. Rounding can turn an exact hit into 0.999 and
        // so into the index below, which the walk at the end puts right. Equal ends would divide
        // by zero.
        if (SameValue(s0, sn))
            k = 0;
        else
            k = EstimateIndex(std::log(x / s0) / std::log(sn / s0) * (n - 1), n);
        break;
    case SweepSegm: {
        const int count = FRange->SegmentCount();
        if (count == 0)
            break;
        if (FRange->SegmentStart(0) > x)
            return 0;
        if (FRange->SegmentStop(count - 1) < x)
            return n - 1;
        // Counts the points of the segments before g, which is the trace index of the first point
        // of segment g.
        int sum = 0;
        int found = -1;
        for (int g = 0; g < count; ++g) {
            const double start = FRange->SegmentStart(g);
            const double stop = FRange->SegmentStop(g);
            // SameValue lets an x that misses a segment edge only by rounding still count as
            // inside.
            if (SameValue(x, start) || SameValue(x, stop) || (x > start && x < stop)) {
                found = g;
                break;
            }
            sum += FRange->SegmentPoints(g);
            // In a gap between segments the answer is the last point of the lower one. The sum
            // already includes that segment: after 5 points, index 4. The clamp covers a trace
            // with fewer points than the segments list.
            if (g + 1 < count && x > stop && x < FRange->SegmentStart(g + 1))
                return std::clamp(sum - 1, 0, n - 1);
        }
        if (found < 0)
            break;
        const double start = FRange->SegmentStart(found);
        const double stop = FRange->SegmentStop(found);
        // A segment of one single frequency has no width to divide by, so its first point is
        // taken. Otherwise the position inside the segment is added to sum: 5 points before and
        // 0.55 of the way through 11 points give 5 + 5 = 10.
        if (SameValue(start, stop))
            k = sum;
        else
            k = EstimateIndex((x - start) / (stop - start) * (FRange->SegmentPoints(found) - 1),
                              n) +
                sum;
        break;
    }
    default:
        // Other modes, power sweeps among them, start at point 0 and leave the search to the walk
        // below.
        k = 0;
        break;
    }
    // Also ends the search for a one-point trace, where n - 2 is -1, so the walk can rely on a
    // point k + 1.
    if (k > n - 2)
        return n - 1;
    if (k < 0)
        return 0;
    // Uneven spacing, rounding or group delay midpoints can put the estimate some points off. The
    // walk moves up while the next point is still at or below x, or down while the current one is
    // above it.
    if (GetStimulus(k) < x) {
        while (k < n - 2 && GetStimulus(k + 1) <= x)
            ++k;
    } else {
        while (k > 0 && GetStimulus(k) > x)
            --k;
    }
    return k;
}

double TMeasurement::InterpolateValue(double x) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return 0;
    // Below the first stimulus this is 0, so the line through the first two points is extended to
    // the left. Beyond the last stimulus both indices are the last point and its value is
    // returned.
    const int a = FindPointIndex(x);
    const int b = a < n - 1 ? a + 1 : a;
    const double x0 = GetStimulus(a);
    const double x1 = GetStimulus(b);
    const double y0 = GetValue(a);
    const double y1 = GetValue(b);
    double y = SameValue(x1 - x0, 0.0) ? y0 : y0 + (x - x0) / (x1 - x0) * (y1 - y0);
    // Brings a wrapped phase back into the range above -180 up to and including 180, so 190
    // becomes -170 and -180 becomes 180. Infinity is left out because fmod would turn it into NaN.
    if (TraceFormat == FormatPhase && std::isfinite(y)) {
        // fmod is exact, so a value far out (written by remote control)
        // lands on the same angle without a long loop.
        if (std::fabs(y) > 720)
            y = std::fmod(y, 360.0);
        while (y > 180)
            y -= 360;
        while (y <= -180)
            y += 360;
    }
    return y;
}

// Interpolates real and imaginary part separately, along a straight line in the complex plane:
// halfway between 1 and j lies 0.5 + 0.5j, with magnitude 0.707, not 1.
TComplex TMeasurement::InterpolateComplex(double x) const
{
    const int n = static_cast<int>(GetPointCount());
    if (n == 0)
        return {0, 0};
    const int a = FindPointIndex(x);
    const int b = a < n - 1 ? a + 1 : a;
    const double x0 = GetStimulus(a);
    const double x1 = GetStimulus(b);
    const TComplex y0 = GetComplex(a);
    const TComplex y1 = GetComplex(b);
    if (SameValue(x1 - x0, 0.0))
        return y0;
    const double t = (x - x0) / (x1 - x0);
    return {y0.Re + t * (y1.Re - y0.Re), y0.Im + t * (y1.Im - y0.Im)};
}

std::span<const TComplex> TMeasurement::GetDisplayedData() const
{
    // A span covers one buffer as a whole, so a hold of another length is not used at all here,
    // whereas GetValue decides point by point.
    if (ShowsHold() && HoldBuffer.size() == Processed.size())
        return HoldBuffer;
    return Processed;
}

std::span<const double> TMeasurement::GetValueArray() const
{
    // The cache is refilled at each call and the span points into it, so a later call overwrites
    // or moves what an earlier one returned.
    FValueCache.resize(GetPointCount());
    ReadValues(0, FValueCache);
    return FValueCache;
}

std::span<const double> TMeasurement::GetStimulusArray() const
{
    FStimulusCache.resize(GetPointCount());
    ReadStimuli(0, FStimulusCache);
    return FStimulusCache;
}

// The part of first .. first + count - 1 that lies in 0 .. n - 1, as offsets
// into the caller's buffer; everything else there reads 0.
static std::pair<std::size_t, std::size_t> InsideOf(int first, std::size_t count, int n,
                                                    std::span<double> out)
{
    // Worked out in 64 bits, since negating the smallest int would overflow. With first = -2, five
    // entries and n = 2, lo is 2 and hi is 4, so entries 0, 1 and 4 read 0.
    const std::int64_t lo = std::clamp<std::int64_t>(-std::int64_t{first}, 0, std::int64_t(count));
    // The lower bound lo keeps hi from falling below it when the request misses the list: first =
    // 10 with n = 2 gives 0 and 0, and the whole buffer is zeroed.
    const std::int64_t hi =
        std::clamp<std::int64_t>(std::int64_t{n} - first, lo, std::int64_t(count));
    std::fill(out.begin(), out.begin() + lo, 0.0);
    std::fill(out.begin() + hi, out.end(), 0.0);
    return {static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
}

void TMeasurement::ReadValues(int first, std::span<double> out) const
{
    const int n = static_cast<int>(GetPointCount());
    const auto [lo, hi] = InsideOf(first, out.size(), n, out);
    // GetValue takes a point from the hold buffer while a hold is shown and
    // the buffer reaches it, otherwise from the processed values.
    const std::size_t held = ShowsHold() ? HoldBuffer.size() : 0;
    // Asked once for the whole block. For such formats the real part is already the displayed
    // value, which saves a FormatComplexValue call per point; both ways must give what GetValue
    // gives.
    const bool stored = FormatKeepsStoredValue();
    for (std::size_t j = lo; j < hi; ++j) {
        const auto k = static_cast<std::size_t>(first + static_cast<int>(j));
        const TComplex v = k < held ? HoldBuffer[k] : Processed[k];
        if (stored)
            out[j] = IsComplexZero(v) ? 1e-10 : v.Re;
        else
            out[j] = FormatComplexValue(v).first;
    }
}

// When true, the stimuli come from the channel range alone, apart from the number of points. A new
// case in ReadStimuli that depends on a trace setting has to be added here.
bool TMeasurement::HasChannelStimuli() const
{
    // The two cases of ReadStimuli below that depend on the trace.
    return !EnableTransform && TraceFormat != FormatGDelay;
}

void TMeasurement::ReadStimuli(int first, std::span<double> out) const
{
    const int n = static_cast<int>(GetPointCount());
    // Without a transform, points beyond the channel's read 0 as well.
    const int limit = EnableTransform ? n : std::min(n, FRange->PointCount());
    // Entries outside the limit are zeroed here, so the loops below touch only indices that exist.
    const auto [lo, hi] = InsideOf(first, out.size(), limit, out);
    const auto index = [first](std::size_t j) { return first + static_cast<int>(j); };
    // The same expressions as GetStimulus, with what is alike for every
    // point worked out once.
    if (EnableTransform) {
        for (std::size_t j = lo; j < hi; ++j)
            out[j] = TransformSampleInUnits(index(j), TimeDomain.size());
    } else if (IsPowerSweep()) {
        for (std::size_t j = lo; j < hi; ++j)
            out[j] = FRange->Point(index(j))->Power;
    } else if (FRange->IsZeroSpan()) {
        const double duration = FRange->ZeroSpanDuration();
        const int count = FRange->PointCount();
        for (std::size_t j = lo; j < hi; ++j)
            out[j] = (index(j) + 1) * duration / count;
    } else if (TraceFormat == FormatGDelay) {
        for (std::size_t j = lo; j < hi; ++j) {
            const int i = index(j);
            out[j] = i > 0 ? (FRange->Point(i - 1)->Frequency + FRange->Point(i)->Frequency) / 2
                           : FRange->Point(i)->Frequency;
        }
    } else {
        for (std::size_t j = lo; j < hi; ++j)
            out[j] = FRange->Point(index(j))->Frequency;
    }
}

// ---- texts and units ----

bool TMeasurement::IsPowerSweep() const
{
    return FRange->SweepMode == SweepPow;
}

QString TMeasurement::FormatStimulusText(int digits, double value) const
{
    // The value arrives in display units and the unit lists expect base units: 100 on a frequency
    // axis becomes 1e8. Without the unit tables that converted number is returned bare.
    const double v = DisplayToStimulus(value);
    if (!Units)
        return QString::number(v);
    const TMeasureUnits *list = &Units->FrequencyUnits;
    if (IsPowerSweep())
        list = &Units->DBmUnits;
    else if (EnableTransform)
        list = MetricSystem == 1   ? &Units->MetricLengthUnits
               : MetricSystem == 2 ? &Units->ImperialLengthUnits
                                   : &Units->TimeUnits;
    else if (FRange->IsZeroSpan())
        list = &Units->TimeUnits;
    return TUnits::FormatValue(digits, *list, v);
}

namespace
{

// Receiver traces show absolute power only while the receivers are
// corrected by a factory calibration and a power table.
bool AbsolutePowerCalibrated()
{
    return !IsReceiverCorrectionDisabled() && !IsPowerCalibrationMissing() &&
           !IsFactoryCalibrationEmpty(0);
}

} // namespace

QString TMeasurement::FormatResponseText(int digits, double value) const
{
    const double v = DisplayToResponse(value);
    if (!Units)
        return QString::number(v);
    // Stays in force for whatever no case below claims. The conversion case tests a range of
    // formats and so relies on real, imaginary and linear magnitude being numbered next to each
    // other.
    const TMeasureUnits *list = &Units->PlainUnits;
    const bool receiver = MeasMode == MeasA || MeasMode == MeasR;
    // Tested before the plain logarithmic case, which would otherwise label absolute power in dB
    // instead of dBm. Power measurements need no receiver calibration for this.
    if (((receiver && AbsolutePowerCalibrated()) || MeasMode == MeasPower) &&
        (TraceFormat == FormatMlog || TraceFormat == FormatMlin))
        list = TraceFormat == FormatMlog ? &Units->DBmUnits : &Units->MilliwattUnits;
    else if (TraceFormat == FormatMlog)
        list = &Units->DecibelUnits;
    else if (TraceFormat == FormatPhase || TraceFormat == FormatUPhase)
        list = &Units->AngleUnits;
    else if (TraceFormat == FormatGDelay)
        list = &Units->TimeUnits;
    else if (ConversionOn && TraceFormat >= FormatReal && TraceFormat <= FormatMlin &&
             (ConversionType == ConvImpedance || ConversionType == ConvAdmittance))
        list = ConversionType == ConvImpedance ? &Units->ResistanceUnits : &Units->ConductanceUnits;
    return TUnits::FormatValue(digits, *list, v);
}

QString TMeasurement::GetResponseUnit() const
{
    const bool receiver = MeasMode == MeasA || MeasMode == MeasR;
    const bool absolute = receiver && AbsolutePowerCalibrated() && FactoryCalRange() != nullptr;
    // Has to precede the switch, which would return dB for the logarithmic magnitude.
    if ((absolute || MeasMode == MeasPower) &&
        (TraceFormat == FormatMlog || TraceFormat == FormatMlin))
        return TraceFormat == FormatMlog ? Word(cwDBm, "dBm") : Word(cwMW, "mW");
    switch (TraceFormat) {
    case FormatMlog:
    case FormatSlog:
    case FormatPlog:
    case FormatCableLoss:
        return Word(cwDB, "dB");
    case FormatPhase:
    case FormatUPhase:
        return QStringLiteral("\u00B0");
    // Nanoseconds, matching ResponseToDisplay, which multiplies group delay by 1e9.
    case FormatGDelay:
        return Word(cwNs, "ns");
    case FormatReal:
    case FormatImag:
    case FormatMlin:
        if (ConversionOn && ConversionType == ConvImpedance)
            return Word(cwOhm, "Ohm");
        if (ConversionOn && ConversionType == ConvAdmittance)
            return Word(cwS, "S");
        return {};
    default:
        return {};
    }
}

// Names the unit on the API side of DisplayToStimulus, hence Hz and s although the display side
// works in MHz, ns or ms.
QString TMeasurement::GetStimulusUnit() const
{
    if (IsPowerSweep())
        return Word(cwDBm, "dBm");
    if (EnableTransform) {
        if (MetricSystem == 1)
            return Word(cwM, "m");
        if (MetricSystem == 2)
            return Word(cwFt, "ft");
        return Word(cwSec, "s");
    }
    if (FRange->IsZeroSpan())
        return Word(cwSec, "s");
    return Translate(QStringLiteral("Hz"));
}

QString TMeasurement::GetComplexColumnName(int format, int part)
{
    QString word;
    switch (format) {
    case FormatSlin:
    case FormatPlin:
        word = part == 0 ? QStringLiteral(" ") : QStringLiteral("\u00B0");
        break;
    case FormatSlog:
    case FormatPlog:
        word = part == 0 ? Word(cwDB, "dB") : QStringLiteral("\u00B0");
        break;
    case FormatScom:
    case FormatPolar:
        word = Translate(part == 0 ? QStringLiteral("Real") : QStringLiteral("Imag"));
        break;
    case FormatSmith:
        word = part == 0 ? QStringLiteral("R") : QStringLiteral("jX");
        break;
    case FormatSadm:
        word = part == 0 ? QStringLiteral("G") : QStringLiteral("jB");
        break;
    default:
        break;
    }
    // Cuts the word to four characters, so a long translation cannot widen the column. A format
    // without two named parts gives empty brackets.
    return QLatin1Char('(') + word.left(4) + QLatin1Char(')');
}

// The stimulus of a power sweep is the point's power in dBm on both sides.
double TMeasurement::DisplayToStimulus(double x) const
{
    // Turns ns into s, so 5 becomes 5e-9; lengths pass unchanged. Further down, zero span turns ms
    // into s and frequencies go from MHz to Hz: 250 gives 0.25 and 1.5 gives 1.5e6.
    if (EnableTransform && MetricSystem == 0)
        return x / 1e9;
    if (EnableTransform && (MetricSystem == 1 || MetricSystem == 2))
        return x;
    if (FRange->IsZeroSpan())
        return x * 0.001;
    if (IsPowerSweep())
        return x;
    return x * 1e6;
}

// The inverse of DisplayToStimulus. Cases, their order and factors must agree, or a value would
// change on its way there and back.
double TMeasurement::StimulusToDisplay(double x) const
{
    if (EnableTransform && MetricSystem == 0)
        return x * 1e9;
    if (EnableTransform && (MetricSystem == 1 || MetricSystem == 2))
        return x;
    if (FRange->IsZeroSpan())
        return x * 1000;
    if (IsPowerSweep())
        return x;
    return x / 1e6;
}

// Does not look at EnableTransform, so time values convert the same way while the transform is
// off. Only MetricSystem 0 means time; otherwise the value is a length and passes unchanged.
double TMeasurement::DisplayToTime(double x) const
{
    return MetricSystem == 0 ? x / 1e9 : x;
}

double TMeasurement::TimeToDisplay(double x) const
{
    return MetricSystem == 0 ? x * 1e9 : x;
}

// Only group delay differs between the two sides: 5 ns on the display is 5e-9 s. ResponseToDisplay
// undoes this with the same test.
double TMeasurement::DisplayToResponse(double x) const
{
    return TraceFormat == FormatGDelay ? x / 1e9 : x;
}

double TMeasurement::ResponseToDisplay(double x) const
{
    return TraceFormat == FormatGDelay ? x * 1e9 : x;
}
