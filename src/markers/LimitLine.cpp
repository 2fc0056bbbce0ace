// The limit line and the ripple limit line: editing, evaluation and their
// INI keys.

#include "LimitLine.h"

#include "ChannelRules.h"
#include "FastIni.h"
#include "Measurement.h"
#include "SettingsWriters.h"
#include "TraceServices.h"
#include "TraceValues.h"
#include "UnreadValues.h"

#include <algorithm>
#include <array>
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

// The two lines keep their tables alike: segments in a vector, edited by an
// index the caller may have got wrong, with a begin and an end stimulus each.

template <class TSegment> TSegment *SegmentAt(std::vector<TSegment> &table, int i)
{
    return i >= 0 && i < int(table.size()) ? &table[std::size_t(i)] : nullptr;
}

// A begin moved past the end drags the end along (and the other way round),
// so that a segment never turns round.
template <class TSegment> bool MoveBegArgument(std::vector<TSegment> &table, int i, double x)
{
    TSegment *s = SegmentAt(table, i);
    if (std::isnan(x) || !s)
        return false;
    if (x > s->EndArgument)
        s->EndArgument = x;
    s->BegArgument = x;
    return true;
}

template <class TSegment> bool MoveEndArgument(std::vector<TSegment> &table, int i, double x)
{
    TSegment *s = SegmentAt(table, i);
    if (std::isnan(x) || !s)
        return false;
    if (x < s->BegArgument)
        s->BegArgument = x;
    s->EndArgument = x;
    return true;
}

template <class TSegment, class TValue>
bool AssignField(std::vector<TSegment> &table, int i, TValue TSegment::*field, TValue v)
{
    TSegment *s = SegmentAt(table, i);
    if (!s)
        return false;
    s->*field = v;
    return true;
}

// A new segment after segment i (i limited to the last) over its stimuli; on
// an empty table a zero-width segment at the trace's first stimulus.
template <class TSegment>
void InsertSegmentAfter(std::vector<TSegment> &table, int i, TMeasurement *trace)
{
    TSegment s;
    if (table.empty()) {
        s.BegArgument = s.EndArgument = trace->GetStimulus(0);
        table.push_back(s);
    } else {
        i = std::clamp(i, 0, int(table.size()) - 1);
        s.BegArgument = table[std::size_t(i)].BegArgument;
        s.EndArgument = table[std::size_t(i)].EndArgument;
        table.insert(table.begin() + i + 1, s);
    }
}

template <class TSegment> bool EraseSegment(std::vector<TSegment> &table, int i)
{
    if (!SegmentAt(table, i))
        return false;
    table.erase(table.begin() + i);
    return true;
}

// The INI keys of a table: its count, each segment's numbers (key = name and
// index) and its type, in the order they are written.
template <class TSegment, std::size_t FloatCount> struct TTableKeys {
    const char *CountKey;
    std::array<std::pair<const char *, double TSegment::*>, FloatCount> Floats;
    const char *TypeKey;
    std::int32_t TSegment::*Type;
};

const TTableKeys<TLimitSegment, 4> LimitKeys{"SegmentCount",
                                             {{{"BegArgument", &TLimitSegment::BegArgument},
                                               {"EndArgument", &TLimitSegment::EndArgument},
                                               {"BegValue", &TLimitSegment::BegValue},
                                               {"EndValue", &TLimitSegment::EndValue}}},
                                             "LimitType",
                                             &TLimitSegment::LimitType};

const TTableKeys<TRippleSegment, 3> RippleKeys{
    "RippleSegmentCount",
    {{{"RippleBegArgument", &TRippleSegment::BegArgument},
      {"RippleEndArgument", &TRippleSegment::EndArgument},
      {"RippleLimit", &TRippleSegment::RippleLimit}}},
    "RippleType",
    &TRippleSegment::RippleType};

template <class TSegment, std::size_t N>
void SaveTable(TCustomIniFile &ini, const QString &section, const TTableKeys<TSegment, N> &keys,
               const std::vector<TSegment> &table)
{
    WriteInt(ini, section, QLatin1String(keys.CountKey), int(table.size()));
    for (int i = 0; i < int(table.size()); ++i) {
        const TSegment &s = table[std::size_t(i)];
        for (const auto &[name, field] : keys.Floats)
            WriteFloat(ini, section, Key(name, i), s.*field);
        // Written at 0 too: a segment of zeros still has a key, and is told
        // from one a file cut short lost (MissingTableKey).
        ini.WriteInteger(section, Key(keys.TypeKey, i), s.*keys.Type);
    }
}

// Segments are kept as read: begin above end, values beyond the format's
// range and unknown types are the table's own business; the evaluation copes
// with each of them.
template <class TSegment, std::size_t N>
std::vector<TSegment> LoadTable(const TCustomIniFile &ini, const QString &section,
                                const TTableKeys<TSegment, N> &keys)
{
    const int count = ReadCount(ini, section, keys.CountKey);
    std::vector<TSegment> table;
    for (int i = 0; i < count; ++i) {
        TSegment s;
        for (const auto &[name, field] : keys.Floats)
            s.*field = ReadFinite(ini, section, Key(name, i));
        s.*keys.Type = ini.ReadInteger(section, Key(keys.TypeKey, i), 0);
        table.push_back(s);
    }
    return table;
}

// The keys of a table that are there but are no numbers of their kind, as
// "BegValue0=-1O", in the order LoadTable reads them.
template <class TSegment, std::size_t N>
QStringList UnreadTableValues(const TCustomIniFile &ini, const QString &section,
                              const TTableKeys<TSegment, N> &keys)
{
    QStringList unread;
    NoteUnreadNumber(ini, section, QLatin1String(keys.CountKey), true, unread);
    const int count = ReadCount(ini, section, keys.CountKey);
    for (int i = 0; i < count; ++i) {
        for (const auto &[name, field] : keys.Floats)
            NoteUnreadNumber(ini, section, Key(name, i), false, unread);
        NoteUnreadNumber(ini, section, Key(keys.TypeKey, i), true, unread);
    }
    return unread;
}

// Why a section holds fewer segments than its count promises: a segment
// none of whose keys is there, as "SegmentCount=2 promises BegArgument1,
// which is missing"; empty when each has one. Keys at 0 are not written,
// but the type always is, so only a file cut short (or a count typed too
// high) leaves a segment without a key; read, it would give zeros, and the
// test would judge against a line the file does not hold.
template <class TSegment, std::size_t N>
QString MissingTableKey(const TCustomIniFile &ini, const QString &section,
                        const TTableKeys<TSegment, N> &keys)
{
    const int count = ReadCount(ini, section, keys.CountKey);
    for (int i = 0; i < count; ++i) {
        QStringList names;
        for (const auto &[name, field] : keys.Floats)
            names << Key(name, i);
        names << Key(keys.TypeKey, i);
        if (std::any_of(names.cbegin(), names.cend(),
                        [&](const QString &name) { return ini.ValueExists(section, name); }))
            continue;
        return QStringLiteral("%1=%2 promises %3, which is missing")
            .arg(QLatin1String(keys.CountKey),
                 ini.ReadString(section, QLatin1String(keys.CountKey), QString()), names.first());
    }
    return QString();
}

} // namespace

// ---- limit line ----

double TLimitLine::ClampValue(double v) const
{
    return EnsureRange(v, FTrace->GetRefValueMin(), FTrace->GetRefValueMax());
}

void TLimitLine::EvaluateAndNotify()
{
    Evaluate();
    Changed();
}

void TLimitLine::SetBegArgument(int i, double x)
{
    if (MoveBegArgument(Segments, i, x))
        EvaluateAndNotify();
}

void TLimitLine::SetEndArgument(int i, double x)
{
    if (MoveEndArgument(Segments, i, x))
        EvaluateAndNotify();
}

void TLimitLine::SetBegValue(int i, double v)
{
    if (!std::isnan(v) && AssignField(Segments, i, &TLimitSegment::BegValue, ClampValue(v)))
        EvaluateAndNotify();
}

void TLimitLine::SetEndValue(int i, double v)
{
    if (!std::isnan(v) && AssignField(Segments, i, &TLimitSegment::EndValue, ClampValue(v)))
        EvaluateAndNotify();
}

void TLimitLine::SetLimitType(int i, int type)
{
    if (AssignField(Segments, i, &TLimitSegment::LimitType, std::int32_t(type)))
        EvaluateAndNotify();
}

void TLimitLine::SetStimulusOffset(double x)
{
    if (std::isnan(x) || SameValue(x, StimulusOffset))
        return;
    StimulusOffset = x;
    EvaluateAndNotify();
}

void TLimitLine::SetResponseOffset(double y)
{
    if (std::isnan(y) || SameValue(y, ResponseOffset))
        return;
    ResponseOffset = y;
    EvaluateAndNotify();
}

void TLimitLine::InsertSegment(int i)
{
    InsertSegmentAfter(Segments, i, FTrace);
    Changed();
}

void TLimitLine::DeleteSegment(int i)
{
    if (EraseSegment(Segments, i))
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
    SaveTable(ini, section, LimitKeys, Segments);
}

QStringList TLimitLine::UnreadValues(const TCustomIniFile &ini, const QString &section)
{
    QStringList unread;
    for (const char *key : {"RelativeArgument", "RelativeValue"})
        NoteUnreadNumber(ini, section, QLatin1String(key), false, unread);
    return unread + UnreadTableValues(ini, section, LimitKeys);
}

QString TLimitLine::MissingKey(const TCustomIniFile &ini, const QString &section)
{
    return MissingTableKey(ini, section, LimitKeys);
}

void TLimitLine::Load(const TCustomIniFile &ini, const QString &section)
{
    const double stimulusOffset = ReadFinite(ini, section, QStringLiteral("RelativeArgument"));
    const double responseOffset = ReadFinite(ini, section, QStringLiteral("RelativeValue"));
    std::vector<TLimitSegment> table = LoadTable(ini, section, LimitKeys);
    StimulusOffset = stimulusOffset;
    ResponseOffset = responseOffset;
    Segments.swap(table);
}

// ---- ripple line ----

void TRippleLine::EvaluateAndNotify()
{
    Evaluate();
    Changed();
}

void TRippleLine::SetBegArgument(int i, double x)
{
    if (MoveBegArgument(Segments, i, x))
        EvaluateAndNotify();
}

void TRippleLine::SetEndArgument(int i, double x)
{
    if (MoveEndArgument(Segments, i, x))
        EvaluateAndNotify();
}

void TRippleLine::SetRippleLimit(int i, double r)
{
    if (std::isnan(r))
        return;
    const double limit = EnsureRange(r, FTrace->GetRefValueMin(), FTrace->GetRefValueMax());
    if (AssignField(Segments, i, &TRippleSegment::RippleLimit, limit))
        EvaluateAndNotify();
}

void TRippleLine::SetRippleType(int i, int type)
{
    if (AssignField(Segments, i, &TRippleSegment::RippleType, std::int32_t(type)))
        EvaluateAndNotify();
}

void TRippleLine::InsertSegment(int i)
{
    InsertSegmentAfter(Segments, i, FTrace);
    Changed();
}

void TRippleLine::DeleteSegment(int i)
{
    if (EraseSegment(Segments, i))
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
    SaveTable(ini, section, RippleKeys, Segments);
}

QStringList TRippleLine::UnreadValues(const TCustomIniFile &ini, const QString &section)
{
    return UnreadTableValues(ini, section, RippleKeys);
}

QString TRippleLine::MissingKey(const TCustomIniFile &ini, const QString &section)
{
    return MissingTableKey(ini, section, RippleKeys);
}

void TRippleLine::Load(const TCustomIniFile &ini, const QString &section)
{
    Segments = LoadTable(ini, section, RippleKeys);
}
