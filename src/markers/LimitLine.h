// The limit line and the ripple limit line of a trace.
//
// The limit line is a table of straight segments in the trace's stimulus /
// response plane, each a lower limit, an upper limit or off, shifted as a
// whole by a stimulus and a response offset. The ripple line is a table of
// stimulus intervals, each with an allowed peak-to-peak ripple around the
// interval's mean. Both keep the points the last evaluation found failing;
// the trace decides when they evaluate and whether their verdict counts.
//
// Stimuli are in the units of the trace's stimulus accessor (MHz on a
// frequency sweep), values in the display units of its current format; the
// tables store plain numbers and do not follow a change of format.
//
// Segment indices are the caller's to check (0 <= i < SegmentCount), as the
// editors and the remote front ends do before they call.

#pragma once

#include "FStorage.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TCustomIniFile;
class TMeasurement;

// Segment types of the limit line.
enum : int { LimitOff = 0, LimitMin = 1, LimitMax = 2 };
// The segment type the ripple line tests.
enum : int { RippleOff = 0, RippleOn = 1 };

// Tables read from a file or a state hold at most this many segments.
constexpr int MaxLimitSegments = 10000;

struct TLimitSegment {
    double BegArgument = 0;
    double EndArgument = 0;
    double BegValue = 0;
    double EndValue = 0;
    std::int32_t LimitType = LimitOff;
};

struct TRippleSegment {
    double BegArgument = 0;
    double EndArgument = 0;
    // Results of the last evaluation in which the segment was tested; 0
    // before that and while the interval holds no point.
    double MeanValue = 0;
    double MinValue = 0;
    double MaxValue = 0;
    double RippleLimit = 0;
    std::int32_t RippleType = RippleOff;
};

// What the two lines share: a table of segments with a begin and an end
// stimulus each, and the points the last evaluation found failing.
template <class TSegment> class TSegmentTable
{
public:
    int SegmentCount() const { return static_cast<int>(Segments.size()); }
    double GetBegArgument(int i) const { return Seg(i).BegArgument; }
    double GetEndArgument(int i) const { return Seg(i).EndArgument; }

    int GetFailCount() const { return static_cast<int>(FailedPoints.size()); }
    int GetFailPoint(int k) const { return static_cast<int>(FailedPoints[std::size_t(k)]); }

    std::vector<TSegment> Segments;
    std::vector<std::uint32_t> FailedPoints;

protected:
    // An index outside the table (from a page or a remote client) reads a
    // default segment; the setters check it and change nothing.
    bool HasSegment(int i) const { return i >= 0 && i < int(Segments.size()); }
    const TSegment &Seg(int i) const
    {
        static const TSegment none{};
        return HasSegment(i) ? Segments[std::size_t(i)] : none;
    }
    TSegment &Seg(int i) { return Segments[std::size_t(i)]; }
};

class TLimitLine : public TFObject, public TSegmentTable<TLimitSegment>
{
public:
    TLimitLine(TFObject *owner, TMeasurement *trace) : TFObject(owner), FTrace(trace) {}

    void Initialize() override {}

    TMeasurement *Trace() const { return FTrace; }

    double GetBegValue(int i) const { return Seg(i).BegValue; }
    double GetEndValue(int i) const { return Seg(i).EndValue; }
    double GetOffsetBegArgument(int i) const { return Seg(i).BegArgument + StimulusOffset; }
    double GetOffsetEndArgument(int i) const { return Seg(i).EndArgument + StimulusOffset; }
    double GetOffsetBegValue(int i) const { return Seg(i).BegValue + ResponseOffset; }
    double GetOffsetEndValue(int i) const { return Seg(i).EndValue + ResponseOffset; }
    int GetLimitType(int i) const { return Seg(i).LimitType; }

    // The setters evaluate and notify. A value that is not a number is
    // ignored, as the trace's own setters do.
    void SetBegArgument(int i, double x);
    void SetEndArgument(int i, double x);
    // Values are pulled into the reference range of the trace's format.
    void SetBegValue(int i, double v);
    void SetEndValue(int i, double v);
    void SetLimitType(int i, int type);
    // An offset equal to the current one (within 1e-12 relative) changes
    // nothing.
    void SetStimulusOffset(double x);
    void SetResponseOffset(double y);

    // A new segment after segment i (i limited to the last), with its
    // stimuli, values 0 and type off; on an empty table a zero-width segment
    // at the trace's first stimulus. Notifies, does not evaluate.
    void InsertSegment(int i);
    void DeleteSegment(int i);
    void Clear();

    void Evaluate();
    bool IsPassed() const;

    void Save(TCustomIniFile &ini, const QString &section) const;
    // Replaces offsets and table from the section (the failing points stay).
    // A value that is no number reads as 0.
    void Load(const TCustomIniFile &ini, const QString &section);
    // The offsets and table values of the section that are there but are no
    // numbers of their kind, as "BegValue0=-1O", in the order Load reads
    // them; a loader that must not take them for 0 refuses the section.
    static QStringList UnreadValues(const TCustomIniFile &ini, const QString &section);
    // Why the section holds fewer segments than its count promises: the
    // first key of a segment none of whose keys is there, as "SegmentCount=2
    // promises BegArgument1, which is missing"; empty when each has one.
    // Save writes each segment's type, so a table file without any key of
    // a segment is not whole.
    static QString MissingKey(const TCustomIniFile &ini, const QString &section);

    // Repaint request and change event of the trace's channel window.
    void Changed();

    double StimulusOffset = 0;
    double ResponseOffset = 0;

private:
    double ClampValue(double v) const;
    void EvaluateAndNotify();

    TMeasurement *FTrace;
};

class TRippleLine : public TFObject, public TSegmentTable<TRippleSegment>
{
public:
    TRippleLine(TFObject *owner, TMeasurement *trace) : TFObject(owner), FTrace(trace) {}

    void Initialize() override {}

    TMeasurement *Trace() const { return FTrace; }

    double GetRippleLimit(int i) const { return Seg(i).RippleLimit; }
    int GetRippleType(int i) const { return Seg(i).RippleType; }
    double GetMeanValue(int i) const { return Seg(i).MeanValue; }
    double GetMinValue(int i) const { return Seg(i).MinValue; }
    double GetMaxValue(int i) const { return Seg(i).MaxValue; }

    void SetBegArgument(int i, double x);
    void SetEndArgument(int i, double x);
    void SetRippleLimit(int i, double r);
    void SetRippleType(int i, int type);

    void InsertSegment(int i);
    void DeleteSegment(int i);
    void Clear();

    void Evaluate();
    bool IsPassed() const;

    void Save(TCustomIniFile &ini, const QString &section) const;
    void Load(const TCustomIniFile &ini, const QString &section);
    // As TLimitLine::UnreadValues and MissingKey, for the ripple table.
    static QStringList UnreadValues(const TCustomIniFile &ini, const QString &section);
    static QString MissingKey(const TCustomIniFile &ini, const QString &section);

    void Changed();

private:
    void EvaluateSegment(TRippleSegment &segment);
    void EvaluateAndNotify();

    TMeasurement *FTrace;
};
