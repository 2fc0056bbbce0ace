// The trace's processing chain: the fetch of the measured parameter with
// phase offset, electrical delay and data math; the dispatch of the time
// domain; the full, per-point and after-stimulus-change passes; the data-math
// setting; the data accessors and writers of remote control.

#include "Measurement.h"

#include "ChannelRules.h"
#include "ChannelServices.h"
#include "Exceptions.h"
#include "Formats.h"
#include "LanguageDM.h"
#include "MemoryList.h"
#include "TraceServices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr double TwoPi = 2 * std::numbers::pi;

// The text only has to begin with the keyword, so "divide" matches DIV while "DI" does not.
bool MatchesKeyword(const QString &text, const char *keyword)
{
    return text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

} // namespace

// Both terms are worked out here once, so a pass over many points does not repeat the sine and
// cosine. An offset or delay within its threshold of zero leaves its flag unset by this
// constructor.
TStage1Terms::TStage1Terms(double phaseOffset, double electricalDelay)
{
    if (std::fabs(phaseOffset) > 1e-12) {
        // A positive offset turns the phase down.
        const double theta = -phaseOffset * std::numbers::pi / 180;
        Rotate = true;
        Rotation = {std::cos(theta), std::sin(theta)};
    }
    if (std::fabs(electricalDelay) > 1e-15) {
        Delay = true;
        // The factor is radians per MHz for a delay in seconds: 1e-9 s at 1000 MHz comes to 2 pi,
        // one full turn.
        DelayFactor = TwoPi * 1e6 * electricalDelay;
    }
}

TComplex ApplyDataMath(int math, TComplex v, TComplex m)
{
    switch (math) {
    case MathDiv:
        // A zero memory value gives 0 + 0j instead of a division by zero.
        return IsComplexZero(m) ? TComplex{0, 0} : v / m;
    case MathMult:
        return v * m;
    case MathSubt:
        return v - m;
    case MathAdd:
        return v + m;
    default:
        return v;
    }
}

// What stays the same for every point of a pass, worked out once.
struct TMeasurement::TFetchContext {
    bool RFOff = false;
    TStage1Terms Terms;
    const TComplex *Memory = nullptr;
    int Math = MathNorm;
};

// The context borrows a plain pointer into the active memory's data, so it must not outlive a
// change to that memory; the callers here build a new one for each pass or point. Memory stays
// null when data math is off or the memory does not fit, and FetchWith then skips the math.
TMeasurement::TFetchContext TMeasurement::MakeFetchContext() const
{
    TFetchContext c;
    c.RFOff = SweepRFOff();
    c.Terms = TStage1Terms(PhaseOffset, ElectricalDelay);
    if (DataMath != MathNorm && HasCompatibleMemory()) {
        c.Memory = Memories->GetActive()->RawData().data();
        c.Math = DataMath;
    }
    return c;
}

// Does no range check of its own: i must lie below WorkingCount(), which FetchPoint tests and the
// loop in Recalculate keeps to. That bound also covers the memory array, since a compatible memory
// has exactly PointCount() entries.
void TMeasurement::FetchWith(const TFetchContext &c, int i)
{
    const TFPoint *p = FRange->Point(i);
    TComplex v{0, 0};
    switch (MeasMode) {
    case MeasS11:
        v = c.RFOff ? p->ReceiverA : p->Corrected[0][0];
        break;
    case MeasS21:
        v = p->Corrected[1][0];
        break;
    case MeasA:
    case MeasB: // a point keeps the A and R readings only
        v = p->ReceiverA;
        break;
    case MeasPower:
        // Decibels become a linear power, which the log magnitude format turns back with a factor
        // of 10, not 20: -20 gives 0.01, and 10 * log10(0.01) is -20 again.
        v = {std::pow(10.0, p->MeasuredPower / 10), 0};
        break;
    case MeasR:
        v = p->ReceiverB;
        break;
    case MeasS12:
        v = p->Corrected[0][1];
        break;
    case MeasS22:
        v = p->Corrected[1][1];
        break;
    default:
        break; // an unknown parameter has no source: 0 + 0j
    }
    // Phase offset and delay act on the measured value before the memory joins in, so they do not
    // turn the memory's value here.
    v = c.Terms.Apply(v, p->Frequency);
    if (c.Memory)
        v = ApplyDataMath(c.Math, v, c.Memory[i]);
    Stage1[static_cast<std::size_t>(i)] = v;
}

// The channel's point count can change before AdaptToRange resizes the arrays. Taking the smaller
// of the two keeps the passes inside both.
int TMeasurement::WorkingCount() const
{
    return std::min(PointCount(), static_cast<int>(Stage1.size()));
}

// Returns true when it has already run the full pass, so the caller must not repeat that work. The
// nested call from Recalculate ends at once, because SetDataMath stores MathNorm before it
// recalculates.
bool TMeasurement::FallBackToNorm()
{
    if (DataMath == MathNorm || HasCompatibleMemory())
        return false;
    // The memory no longer fits the channel: data math ends for good, with
    // one full pass and one notification.
    SetDataMath(MathNorm);
    return true;
}

void TMeasurement::FetchPoint(int i)
{
    if (i < 0 || i >= WorkingCount())
        return;
    if (FallBackToNorm())
        return; // the full pass has fetched every point already
    FetchWith(MakeFetchContext(), i);
}

// Tells whether memory entry i was taken at the same stimulus as channel point i, as far as the
// sweep mode allows a check. Linear and log sweeps compare count and limits, segment sweeps
// compare every segment, and other modes need only the same mode and number of values.
bool TMeasurement::HasCompatibleMemory() const
{
    const TMemoryTrace *memory = Memories->GetActive();
    if (!memory || !memory->IsValid())
        return false;
    const TMemoStimulus &s = memory->Range()->Stimulus;
    if (s.SweepMode != FRange->SweepMode)
        return false;
    // Data math reads memory entry i for every channel point i.
    if (static_cast<int>(memory->RawData().size()) != PointCount())
        return false;
    switch (FRange->SweepMode) {
    case SweepLin:
    case SweepLog:
        return s.NPoints == FRange->NPoints && SameValue(s.MinFrequency, FRange->MinFrequency) &&
               SameValue(s.MaxFrequency, FRange->MaxFrequency);
    case SweepSegm: {
        const std::vector<TSegment> &segments = memory->Range()->Segments;
        if (static_cast<int>(segments.size()) != FRange->SegmentCount())
            return false;
        for (int g = 0; g < FRange->SegmentCount(); ++g) {
            const TSegment &m = segments[static_cast<std::size_t>(g)];
            if (!SameValue(m.Start, FRange->SegmentStart(g)) ||
                !SameValue(m.Stop, FRange->SegmentStop(g)) || m.Points != FRange->SegmentPoints(g))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

// Leaves its result in TimeDomain in every case, even with both stages off, so Recalculate can go
// on from one array. Stage1 is only the source.
void TMeasurement::TimeDomainStage()
{
    if (EnableGating && EnableTransform) {
        // Gating comes first and its output is then transformed in place; the transform must read
        // the gated values, not Stage1.
        GateSweep(Stage1, TimeDomain);
        TransformSweep(TimeDomain, TimeDomain);
    } else if (EnableGating) {
        GateSweep(Stage1, TimeDomain);
    } else if (EnableTransform) {
        TransformSweep(Stage1, TimeDomain);
    } else {
        std::copy(Stage1.begin(), Stage1.end(), TimeDomain.begin());
    }
}

// Each step reads what the one before it left, so the order matters: fetch, time domain,
// conversion and format, smoothing and hold, then markers and tests on the finished values.
void TMeasurement::Recalculate()
{
    if (FallBackToNorm())
        return; // that pass did everything below
    const int n = WorkingCount();
    const TFetchContext context = MakeFetchContext();
    for (int i = 0; i < n; ++i)
        FetchWith(context, i);
    TimeDomainStage();
    // Conversion overwrites the array it is given. Passing TimeDomain keeps the fetched values in
    // Stage1 unconverted.
    ConvertAndFormatAll(TimeDomain);
    SmoothAndHoldAll();
    StoreHoldBuffer();
    Memories->RecalculateAll();
    NewData.FirstNewPoint = 0;
    NewData.NewPointCount = n;
    EvaluateMarkersAndTests();
    RequestRepaint();
}

// Brings in the one point the sweep has just measured, without a pass over the rest unless
// FetchPoint has to drop the data math.
void TMeasurement::UpdatePoint()
{
    const int i = FRange->LastPoint;
    const int n = WorkingCount();
    if (i < 0 || i >= n)
        return; // a point the arrays do not hold yet: AdaptToRange follows
    FetchPoint(i);
    // Such traces are completed by the end of the sweep.
    if (!DefersToSweepEnd()) {
        // With conversion on, entry i of Stage1 is overwritten by its converted value. The fetch
        // above has to come first, or a second update of the point would convert it twice.
        ConvertAndFormatPoint(i, Stage1);
        SmoothAndHoldPoint(i, Processed);
        // The group delay's first value arrives with the second point.
        if (!FRange->ReverseSweep && i == 1)
            SmoothAndHoldPoint(0, Processed);
    }
    FWindow->SetLastUpdatedPoint(i);
    // The count runs from the first point not yet taken: with FirstNewPoint 5 and i = 7 it is 3.
    if (NewData.SweepComplete == 0)
        NewData.NewPointCount = i - NewData.FirstNewPoint + 1;
}

// Limits and array sizes are settled before Recalculate, which uses both.
void TMeasurement::AdaptToRange()
{
    if (TimeDomainAllowed()) {
        const double minTime = GetMinTime();
        const double maxTime = GetMaxTime();
        TransformStart = std::max(TransformStart, minTime);
        TransformStop = std::min(TransformStop, maxTime);
        GatingStart = std::max(GatingStart, minTime);
        GatingStop = std::min(GatingStop, maxTime);
    } else {
        EnableTransform = false;
        EnableGating = false;
    }
    const std::size_t n = static_cast<std::size_t>(PointCount());
    if (Processed.size() != n || Stage1.size() != n)
        ResizeWorkingArrays(n);
    // Must be set before the pass below, which runs the hold stage.
    HoldRestart = true;
    Recalculate();
    // Recalculate has just reported all points as new; the reset has to follow it to discard that
    // report.
    NewData = TNewData{};
}

// ---- data math ----

int TMeasurement::GetDataMath() const
{
    // Answers MathNorm as soon as the memory stops fitting, even before a pass has changed
    // DataMath itself. The name and keyword getters below read DataMath directly.
    return HasCompatibleMemory() ? DataMath : MathNorm;
}

// Ignores a number outside the range. A valid operation without a compatible memory becomes
// MathNorm, so the caller may end up with a different setting than it asked for, and no error is
// raised.
void TMeasurement::SetDataMath(int math)
{
    if (math < MathDiv || math > MathNorm)
        return;
    if (!HasCompatibleMemory())
        math = MathNorm;
    if (math == DataMath)
        return;
    // Stored before the pass, because the fetch reads it and FallBackToNorm relies on it to stop
    // the recursion.
    DataMath = math;
    Recalculate();
    FireChange();
}

// The table is indexed by the data math constant, so its order must follow theirs. MathNorm has no
// entry and gives an empty string.
QString TMeasurement::GetDataMathName() const
{
    static const char *const names[] = {"D/M", "D*M", "D-M", "D+M"};
    if (DataMath < MathDiv || DataMath > MathAdd)
        return {};
    return Translate(QLatin1String(names[DataMath]));
}

QString TMeasurement::GetDataMathKeyword() const
{
    static const char *const keywords[] = {"DIV", "MULT", "SUBT", "ADD", "NORM"};
    if (DataMath < MathDiv || DataMath > MathNorm)
        return {};
    return QLatin1String(keywords[DataMath]);
}

// Text that begins with none of the keywords throws and leaves the setting as it was.
void TMeasurement::SetDataMathByKeyword(const QString &text)
{
    static const std::pair<const char *, int> keywords[] = {{"NORM", MathNorm},
                                                            {"DIV", MathDiv},
                                                            {"MULT", MathMult},
                                                            {"SUBT", MathSubt},
                                                            {"ADD", MathAdd}};
    for (const auto &[keyword, math] : keywords) {
        if (MatchesKeyword(text, keyword)) {
            SetDataMath(math);
            return;
        }
    }
    throw EAbort(QStringLiteral("Invalid data math specifier"), 210);
}

// ---- data access of remote control ----

TComplex TMeasurement::GetStageComplex(int i) const
{
    // With either time domain stage on, the values come from its output; otherwise from the
    // fetched array. An index outside the array reads as 0 + 0j.
    const std::vector<TComplex> &a = EnableTransform || EnableGating ? TimeDomain : Stage1;
    if (i < 0 || i >= static_cast<int>(a.size()))
        return {0, 0};
    return a[static_cast<std::size_t>(i)];
}

TComplex TMeasurement::GetFormattedComplex(int i) const
{
    const std::vector<TComplex> &a = ShowsHold() ? HoldBuffer : Processed;
    if (i < 0 || i >= static_cast<int>(a.size()))
        return {0, 0};
    TComplex v = a[static_cast<std::size_t>(i)];
    // Group delay is stored in nanoseconds: a stored 5 is returned as 5e-9.
    if (TraceFormat == FormatGDelay)
        v = {v.Re / 1e9, v.Im / 1e9}; // seconds at the API
    return v;
}

// Replaces the trace's complex values and runs the later stages on them. The size is checked
// before anything is written, so a wrong length changes nothing. The next Recalculate fetches from
// the channel again and overwrites these values.
void TMeasurement::SetComplexData(const std::vector<TComplex> &data)
{
    const int n = PointCount();
    if (static_cast<int>(data.size()) != n || static_cast<int>(Stage1.size()) != n)
        throw EAbort(QStringLiteral("Parameter error"), 220);
    // With transform or gating on the values are time-domain data already.
    const bool timeDomain = EnableTransform || EnableGating;
    std::copy(data.begin(), data.end(), TimeDomain.begin());
    // Stage1 is left alone when the values belong to the time domain, as it holds the data before
    // that stage.
    if (!timeDomain)
        std::copy(data.begin(), data.end(), Stage1.begin());
    ConvertAndFormatAll(TimeDomain);
    SmoothAndHoldAll();
    EvaluateMarkersAndTests();
    RequestRepaint();
}

// Writes straight into the processed values, past conversion, format and smoothing; only markers
// and tests are evaluated again.
void TMeasurement::SetFormattedData(const std::vector<TComplex> &data)
{
    const int n = PointCount();
    if (static_cast<int>(data.size()) != n || static_cast<int>(Processed.size()) != n)
        throw EAbort(QStringLiteral("Parameter error"), 220);
    for (int i = 0; i < n; ++i) {
        const TComplex v = data[static_cast<std::size_t>(i)];
        // The reverse of the scaling in GetFormattedComplex: 2e-9 s is stored as 2, and the
        // imaginary part is dropped.
        Processed[static_cast<std::size_t>(i)] =
            TraceFormat == FormatGDelay ? TComplex{v.Re * 1e9, 0} : v;
    }
    EvaluateMarkersAndTests();
    RequestRepaint();
}

// Reading consumes the report: the caller gets a copy and the next report starts after it. With
// 201 points, taking 0 to 49 moves the start to 50, and reaching 201 wraps it to 0. A completed
// sweep also restarts at 0 and clears its flag, so it is reported once.
TNewData TMeasurement::TakeDataUpdate()
{
    const TNewData taken = NewData;
    NewData.FirstNewPoint += NewData.NewPointCount;
    if (NewData.FirstNewPoint == PointCount())
        NewData.FirstNewPoint = 0;
    NewData.NewPointCount = 0;
    if (NewData.SweepComplete == 1) {
        NewData.FirstNewPoint = 0;
        NewData.SweepComplete = 0;
    }
    return taken;
}
