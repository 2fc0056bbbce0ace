// The limit line and the ripple limit line: editing, evaluation and their
// INI keys.

#include "LimitLine.h"

#include "ChannelRules.h"
#include "FastIni.h"
#include "Measurement.h"
#include "SettingsWriters.h"
#include "TraceServices.h"
#include "TraceValues.h"

#include <algorithm>
#include <cmath>

namespace
{

QString Key(const char *name, int i)
{
    return QLatin1String(name) + QString::number(i);
}

// Tables come from files and states anywhere: the count is pulled into
// 0 ... MaxLimitSegments and a number that is not finite takes its default.
int ReadCount(const TCustomIniFile &ini, const QString &section, const char *key)
{
    return std::clamp(ini.ReadInteger(section, QLatin1String(key), 0), 0, MaxLimitSegments);
}

double ReadFinite(const TCustomIniFile &ini, const QString &section, const QString &key)
{
    const double v = ini.ReadFloat(section, key, 0);
    return std::isfinite(v) ? v : 0;
}

void WriteFloat(TCustomIniFile &ini, const QString &section, const QString &key, double v)
{
    WriteFloatIfChanged(ini, section, key, v, 0);
}

void WriteInt(TCustomIniFile &ini, const QString &section, const QString &key, int v)
{
    WriteIntegerIfChanged(ini, section, key, v, 0);
}

void NotifyWindow(TMeasurement *trace, void *sender)
{
    TChannelWindowServices *window = trace->Window();
    window->RequestRepaint();
    window->FireChange(sender);
}

} // namespace

// ---- limit line ----

double TLimitLine::ClampValue(double v) const
{
    return EnsureRange(v, FTrace->GetRefValueMin(), FTrace->GetRefValueMax());
}

void TLimitLine::SetBegArgument(int i, double x)
{
    if (std::isnan(x) || !HasSegment(i))
        return;
    TLimitSegment &s = Seg(i);
    if (x > s.EndArgument)
        s.EndArgument = x;
    s.BegArgument = x;
    Evaluate();
    Changed();
}

void TLimitLine::SetEndArgument(int i, double x)
{
    if (std::isnan(x) || !HasSegment(i))
        return;
    TLimitSegment &s = Seg(i);
    if (x < s.BegArgument)
        s.BegArgument = x;
    s.EndArgument = x;
    Evaluate();
    Changed();
}

void TLimitLine::SetBegValue(int i, double v)
{
    if (std::isnan(v) || !HasSegment(i))
        return;
    Seg(i).BegValue = ClampValue(v);
    Evaluate();
    Changed();
}

void TLimitLine::SetEndValue(int i, double v)
{
    if (std::isnan(v) || !HasSegment(i))
        return;
    Seg(i).EndValue = ClampValue(v);
    Evaluate();
    Changed();
}

void TLimitLine::SetLimitType(int i, int type)
{
    if (!HasSegment(i))
        return;
    Seg(i).LimitType = type;
    Evaluate();
    Changed();
}

void TLimitLine::SetStimulusOffset(double x)
{
    if (std::isnan(x) || SameValue(x, StimulusOffset))
        return;
    StimulusOffset = x;
    Evaluate();
    Changed();
}

void TLimitLine::SetResponseOffset(double y)
{
    if (std::isnan(y) || SameValue(y, ResponseOffset))
        return;
    ResponseOffset = y;
    Evaluate();
    Changed();
}

void TLimitLine::InsertSegment(int i)
{
    TLimitSegment s;
    if (Segments.empty()) {
        s.BegArgument = s.EndArgument = FTrace->GetStimulus(0);
        Segments.push_back(s);
    } else {
        i = std::clamp(i, 0, SegmentCount() - 1);
        s.BegArgument = Seg(i).BegArgument;
        s.EndArgument = Seg(i).EndArgument;
        Segments.insert(Segments.begin() + i + 1, s);
    }
    Changed();
}

void TLimitLine::DeleteSegment(int i)
{
    if (!HasSegment(i))
        return;
    Segments.erase(Segments.begin() + i);
    Changed();
}

void TLimitLine::Clear()
{
    StimulusOffset = 0;
    ResponseOffset = 0;
    Segments.clear();
    FailedPoints.clear();
    Changed();
}

void TLimitLine::Evaluate()
{
    FailedPoints.clear();
    if (Segments.empty())
        return;
    const int n = static_cast<int>(FTrace->GetPointCount());
    const TTraceValues value(*FTrace);
    const TTraceStimuli stimulus(*FTrace);
    for (int j = 0; j < n; ++j) {
        const double x = stimulus(j);
        const double y = value(j);
        // A value that is no finite number (a division by a zero memory, an
        // overflow) cannot be shown to keep the limit: it fails wherever it
        // is tested, instead of passing every comparison unnoticed.
        const bool finite = std::isfinite(y);
        for (const TLimitSegment &s : Segments) {
            if (s.LimitType != LimitMin && s.LimitType != LimitMax)
                continue; // other types never fail a point
            const double x0 = s.BegArgument + StimulusOffset;
            if (!(x0 <= x && x <= s.EndArgument + StimulusOffset))
                continue;
            bool fails = !finite;
            if (!fails) {
                const double d = s.EndArgument - s.BegArgument;
                double limit = s.BegValue + ResponseOffset;
                if (std::fabs(d) > 1e-12)
                    limit += (x - x0) / d * (s.EndValue - s.BegValue);
                fails = s.LimitType == LimitMin ? y < limit : y > limit;
            }
            if (fails) {
                FailedPoints.push_back(static_cast<std::uint32_t>(j));
                break;
            }
        }
    }
}

bool TLimitLine::IsPassed() const
{
    return !FTrace->LimitTest || FailedPoints.empty();
}

void TLimitLine::Changed()
{
    NotifyWindow(FTrace, this);
}

void TLimitLine::Save(TCustomIniFile &ini, const QString &section) const
{
    WriteFloat(ini, section, QStringLiteral("RelativeArgument"), StimulusOffset);
    WriteFloat(ini, section, QStringLiteral("RelativeValue"), ResponseOffset);
    WriteInt(ini, section, QStringLiteral("SegmentCount"), SegmentCount());
    for (int i = 0; i < SegmentCount(); ++i) {
        const TLimitSegment &s = Seg(i);
        WriteFloat(ini, section, Key("BegArgument", i), s.BegArgument);
        WriteFloat(ini, section, Key("EndArgument", i), s.EndArgument);
        WriteFloat(ini, section, Key("BegValue", i), s.BegValue);
        WriteFloat(ini, section, Key("EndValue", i), s.EndValue);
        WriteInt(ini, section, Key("LimitType", i), s.LimitType);
    }
}

void TLimitLine::Load(const TCustomIniFile &ini, const QString &section)
{
    // Segments are kept as read: begin above end, values beyond the
    // format's range and unknown types are the table's own business; the
    // evaluation copes with each of them.
    const double stimulusOffset = ReadFinite(ini, section, QStringLiteral("RelativeArgument"));
    const double responseOffset = ReadFinite(ini, section, QStringLiteral("RelativeValue"));
    const int count = ReadCount(ini, section, "SegmentCount");
    std::vector<TLimitSegment> table;
    for (int i = 0; i < count; ++i) {
        TLimitSegment s;
        s.BegArgument = ReadFinite(ini, section, Key("BegArgument", i));
        s.EndArgument = ReadFinite(ini, section, Key("EndArgument", i));
        s.BegValue = ReadFinite(ini, section, Key("BegValue", i));
        s.EndValue = ReadFinite(ini, section, Key("EndValue", i));
        s.LimitType = ini.ReadInteger(section, Key("LimitType", i), 0);
        table.push_back(s);
    }
    StimulusOffset = stimulusOffset;
    ResponseOffset = responseOffset;
    Segments.swap(table);
}

// ---- ripple line ----

void TRippleLine::SetBegArgument(int i, double x)
{
    if (std::isnan(x) || !HasSegment(i))
        return;
    TRippleSegment &s = Seg(i);
    if (x > s.EndArgument)
        s.EndArgument = x;
    s.BegArgument = x;
    Evaluate();
    Changed();
}

void TRippleLine::SetEndArgument(int i, double x)
{
    if (std::isnan(x) || !HasSegment(i))
        return;
    TRippleSegment &s = Seg(i);
    if (x < s.BegArgument)
        s.BegArgument = x;
    s.EndArgument = x;
    Evaluate();
    Changed();
}

void TRippleLine::SetRippleLimit(int i, double r)
{
    if (std::isnan(r) || !HasSegment(i))
        return;
    Seg(i).RippleLimit = EnsureRange(r, FTrace->GetRefValueMin(), FTrace->GetRefValueMax());
    Evaluate();
    Changed();
}

void TRippleLine::SetRippleType(int i, int type)
{
    if (!HasSegment(i))
        return;
    Seg(i).RippleType = type;
    Evaluate();
    Changed();
}

void TRippleLine::InsertSegment(int i)
{
    TRippleSegment s;
    if (Segments.empty()) {
        s.BegArgument = s.EndArgument = FTrace->GetStimulus(0);
        Segments.push_back(s);
    } else {
        i = std::clamp(i, 0, SegmentCount() - 1);
        s.BegArgument = Seg(i).BegArgument;
        s.EndArgument = Seg(i).EndArgument;
        Segments.insert(Segments.begin() + i + 1, s);
    }
    Changed();
}

void TRippleLine::DeleteSegment(int i)
{
    if (!HasSegment(i))
        return;
    Segments.erase(Segments.begin() + i);
    Changed();
}

void TRippleLine::Clear()
{
    Segments.clear();
    FailedPoints.clear();
    Changed();
}

void TRippleLine::EvaluateSegment(TRippleSegment &s)
{
    s.MeanValue = s.MinValue = s.MaxValue = 0;
    if (FTrace->GetPointCount() == 0)
        return;
    const TTraceValues value(*FTrace);
    const double beg = s.BegArgument;
    const double end = s.EndArgument;
    // The scan runs from the point at or below the begin to the point at or
    // below the end. A trace's stimuli never decrease along its points (the
    // point search relies on that too), so the points inside the interval
    // are the scan without the points below the begin at its start and
    // those above the end at its finish; only those edges read stimuli, and
    // the passes below read values alone.
    int first = FTrace->FindPointIndex(beg);
    int last = FTrace->FindPointIndex(end);
    while (first <= last && !(FTrace->GetStimulus(first) >= beg))
        ++first;
    while (last >= first && !(FTrace->GetStimulus(last) <= end))
        --last;
    // A value that is no finite number would make the mean, and with it
    // every point's verdict, meaningless: it stays out of the figures and
    // fails on its own in the second pass.
    double sum = 0;
    double lo = 0;
    double hi = 0;
    int count = 0;
    for (int j = first; j <= last; ++j) {
        const double y = value(j);
        if (!std::isfinite(y))
            continue;
        if (count == 0) {
            lo = hi = y;
        } else {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        sum += y;
        ++count;
    }
    if (count > 0) {
        s.MeanValue = sum / count;
        s.MinValue = lo;
        s.MaxValue = hi;
    }
    const double mean = s.MeanValue;
    const double half = s.RippleLimit / 2;
    for (int j = first; j <= last; ++j) {
        const double y = value(j);
        if (!std::isfinite(y) || std::fabs(y - mean) > half)
            FailedPoints.push_back(static_cast<std::uint32_t>(j));
    }
}

void TRippleLine::Evaluate()
{
    FailedPoints.clear();
    for (TRippleSegment &s : Segments) {
        if (s.RippleType == RippleOn)
            EvaluateSegment(s);
    }
}

bool TRippleLine::IsPassed() const
{
    return !FTrace->RippleTest || FailedPoints.empty();
}

void TRippleLine::Changed()
{
    NotifyWindow(FTrace, this);
}

void TRippleLine::Save(TCustomIniFile &ini, const QString &section) const
{
    WriteInt(ini, section, QStringLiteral("RippleSegmentCount"), SegmentCount());
    for (int i = 0; i < SegmentCount(); ++i) {
        const TRippleSegment &s = Seg(i);
        WriteFloat(ini, section, Key("RippleBegArgument", i), s.BegArgument);
        WriteFloat(ini, section, Key("RippleEndArgument", i), s.EndArgument);
        WriteFloat(ini, section, Key("RippleLimit", i), s.RippleLimit);
        WriteInt(ini, section, Key("RippleType", i), s.RippleType);
    }
}

void TRippleLine::Load(const TCustomIniFile &ini, const QString &section)
{
    const int count = ReadCount(ini, section, "RippleSegmentCount");
    std::vector<TRippleSegment> table;
    for (int i = 0; i < count; ++i) {
        TRippleSegment s;
        s.BegArgument = ReadFinite(ini, section, Key("RippleBegArgument", i));
        s.EndArgument = ReadFinite(ini, section, Key("RippleEndArgument", i));
        s.RippleLimit = ReadFinite(ini, section, Key("RippleLimit", i));
        s.RippleType = ini.ReadInteger(section, Key("RippleType", i), 0);
        table.push_back(s);
    }
    Segments.swap(table);
}
