/*
 * Keeps frozen copies of a trace's measured points and shows them beside the live trace. A memory
 * runs its snapshot through the stages Stage1, TimeDomain, Formatted and Processed, each filled
 * from the one before, and the readers take their values from these arrays. Phase offset, delay,
 * gate and Beta are the memory's own, copied when it is made; the transform switch and window, the
 * format and the smoothing come from the live trace, so a change of those there needs a
 * recalculation here. The list makes a memory on request while it is empty, loads several from a
 * state file, and keeps the active index, the tags and the trace's display mode in step.
 */
#include "MemoryList.h"

#include "ChannelRules.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "FixtParam.h"
#include "Formats.h"
#include "Measurement.h"
#include "Range.h"
#include "SettingsWriters.h"
#include "TraceServices.h"
#include "UnreadValues.h"

#include <QBuffer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{

// Callback behind TTimeDomainSource::Frequency. The cast is unchecked, so Points of the same
// source must be a TMemoRange, as MakeTimeDomainSource sets it. The result is in MHz: the
// transform code multiplies it by 1e6.
double SnapshotFrequency(const void *snapshot, int i)
{
    return static_cast<const TMemoRange *>(snapshot)->PointFrequency(i);
}

// Appends the value's bytes in host order. The type fixes the size in the stored record, so
// callers name it: AppendLE<float> adds 4 bytes, while a deduced double would add 8 and shift
// whatever follows.
template <class T> void AppendLE(QByteArray &out, T v)
{
    static_assert(std::endian::native == std::endian::little, "records are little-endian");
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out.append(bytes, sizeof v);
}

} // namespace

// ---- the memory trace ----

TMemoryTrace::TMemoryTrace(TMemoryList *owner, TMeasurement *trace)
    : TFObject(owner), MeasMode(trace->MeasMode), PhaseOffset(trace->PhaseOffset),
      ElectricalDelay(trace->ElectricalDelay), Smoothing(trace->Smoothing),
      SmoAperture(trace->SmoAperture), Beta(trace->Beta), EnableGating(trace->EnableGating),
      GatingStart(trace->GatingStart), GatingStop(trace->GatingStop), GatingType(trace->GatingType),
      GatingShape(trace->GatingShape), FTrace(trace)
{
    // The snapshot has no owner, so the destructor has to destroy it. It must exist before
    // ResizeArrays, which takes the length from it, and Recalculate, which reads its points.
    FRange = TFObject::Create<TMemoRange>(nullptr, MeasMode, *trace->GetRange());
    ResizeArrays();
    Recalculate();
}

TMemoryTrace::~TMemoryTrace()
{
    TFObject::Destroy(FRange);
}

void TMemoryTrace::ResizeArrays()
{
    const std::size_t n = static_cast<std::size_t>(FRange->Count());
    // Entries that survive a resize keep their old values and only added ones become zero, so a
    // Recalculate has to follow before the arrays match a new snapshot.
    for (std::vector<TComplex> *a : {&Stage1, &TimeDomain, &Formatted, &Processed})
        a->resize(n, TComplex{0, 0});
}

void TMemoryTrace::RequestRepaint() const
{
    if (TChannelWindowServices *window = FTrace->Window())
        window->RequestRepaint();
}

// Gating and transform divide by the frequency step, which exists only for a linear sweep with a
// span above zero. The transform switch is the trace's, the gating switch the memory's own, so a
// memory can become invalid when the trace switches its transform on.
bool TMemoryTrace::IsValid() const
{
    if (!FTrace->EnableTransform && !EnableGating)
        return true;
    const TMemoStimulus &s = FRange->Stimulus;
    return s.SweepMode == SweepLin && !SameValue(s.MaxFrequency - s.MinFrequency, 0);
}

void TMemoryTrace::Recalculate()
{
    // An invalid memory keeps what its arrays held before; for a newly built one that is zeros,
    // which GetComplex reports as unmeasured.
    if (!IsValid())
        return;
    FetchStage();
    TimeDomainStage();
    ConvertAndFormat();
    Smooth();
}

// Applies phase offset and electrical delay on the way into Stage1 and leaves the snapshot
// untouched, so repeated recalculations do not add the terms up.
void TMemoryTrace::FetchStage()
{
    const TStage1Terms terms(PhaseOffset, ElectricalDelay);
    const int n = std::min(FRange->Count(), static_cast<int>(Stage1.size()));
    for (int i = 0; i < n; ++i)
        Stage1[static_cast<std::size_t>(i)] =
            terms.Apply(FRange->Point(i)->Value, FRange->PointFrequency(i));
}

// Describes the snapshot so that the trace's own gate and transform routines can work on it.
// Window, gate and work buffers are the memory's, so its prepared tables do not displace the
// trace's. The chirp spectrum and the step buffers still belong to the trace, as do the transform
// window, response type and reflection setting, so the two must not be calculated at the same
// time.
TTimeDomainSource TMemoryTrace::MakeTimeDomainSource()
{
    TTimeDomainSource s;
    s.StartMHz = FRange->Stimulus.MinFrequency;
    s.StopMHz = FRange->Stimulus.MaxFrequency;
    s.PointCount = FRange->Count();
    s.Frequency = &SnapshotFrequency;
    s.Points = FRange;
    s.Beta = Beta;
    s.GatingStart = GatingStart;
    s.GatingStop = GatingStop;
    s.GatingType = GatingType;
    s.GatingShape = GatingShape;
    s.Window = &Window;
    s.Gate = &Gate;
    s.WindowedSweep = &WindowedSweep;
    s.GateWork = &GateWork;
    return s;
}

void TMemoryTrace::TimeDomainStage()
{
    const bool transform = FTrace->EnableTransform;
    if (!EnableGating && !transform) {
        TimeDomain = Stage1;
        return;
    }
    const TTimeDomainSource source = MakeTimeDomainSource();
    if (EnableGating) {
        // Gating comes first because it works on a frequency sweep, which the transform then turns
        // into time samples. The transform may run in place: it copies the weighted input to
        // WindowedSweep before it writes any output.
        FTrace->GateSweep(source, Stage1, TimeDomain);
        if (transform)
            FTrace->TransformSweep(source, TimeDomain, TimeDomain);
    } else {
        FTrace->TransformSweep(source, Stage1, TimeDomain);
    }
}

void TMemoryTrace::ConvertAndFormat()
{
    // The time-domain stages keep the length of their input; a snapshot
    // too short for them leaves it too.
    TimeDomain.resize(Stage1.size());
    FTrace->ConvertAndFormatMemory(MeasMode, *FRange, TimeDomain, Formatted);
}

void TMemoryTrace::Smooth()
{
    const std::size_t n = std::min(Formatted.size(), Processed.size());
    if (!FTrace->Smoothing) {
        std::copy(Formatted.begin(), Formatted.begin() + static_cast<std::ptrdiff_t>(n),
                  Processed.begin());
        return;
    }
    // The trace's aperture: the memory's own only serves the export.
    const int m = SmoothingHalfWidth(Formatted.size(), FTrace->SmoAperture);
    FSmoother.Smooth(Formatted.data(), Formatted.size(), Processed.data(), n, m);
}

// ---- value access ----

double TMemoryTrace::GetStimulus(int i) const
{
    const int n = GetPointCount();
    if (i < 0 || i >= n || i >= FRange->Count())
        return 0;
    // With the transform on, the axis is the trace's transform window spread evenly over the
    // samples: from 0 to 10 with 11 samples, sample 3 lies at 3.
    if (FTrace->EnableTransform)
        return FTrace->TransformSampleInUnits(i, TimeDomain.size());
    // Group delay is a difference between neighbours, so its value belongs midway between them:
    // points at 100 and 102 MHz put sample 1 at 101. Sample 0 has no left neighbour and stays at
    // its own frequency.
    if (FTrace->TraceFormat == FormatGDelay)
        return i < 1 ? FRange->PointFrequency(0)
                     : (FRange->PointFrequency(i - 1) + FRange->PointFrequency(i)) / 2;
    return FRange->Point(i)->Stimulus;
}

double TMemoryTrace::GetValue(int i) const
{
    if (i < 0 || i >= GetPointCount())
        return 0;
    return Processed[static_cast<std::size_t>(i)].Re;
}

// An exact zero comes back as the unmeasured value, the same as an index out of range, so a caller
// cannot tell the two apart.
TComplex TMemoryTrace::GetComplex(int i) const
{
    if (i < 0 || i >= GetPointCount())
        return UnmeasuredValue;
    const TComplex v = Processed[static_cast<std::size_t>(i)];
    return IsComplexZero(v) ? UnmeasuredValue : v;
}

// Needs ascending stimuli. Whenever lo moves, its stimulus is below x; whenever hi moves, its
// stimulus is at or above x. The loop ends with the two adjacent. For 10, 20, 30, 40, 50 and x =
// 30 it returns 1, the point before the exact hit, which FindPointIndex then corrects.
int TMemoryTrace::BisectPointIndex(int lo, int hi, double x) const
{
    // Written as a loop: the depth of the halving is log2 of the points.
    while (hi - lo >= 2) {
        const int mid = (lo + hi) / 2;
        if (GetStimulus(mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Gives the left end of the segment that holds x: 0 below the first point, n - 1 above the last.
// An x exactly on the last point gives n - 2, so that a right neighbour remains for the
// interpolation.
int TMemoryTrace::FindPointIndex(double x) const
{
    const int n = std::min(GetPointCount(), FRange->Count());
    if (n < 2)
        return 0;
    if (GetStimulus(0) > x)
        return 0;
    if (x > GetStimulus(n - 1))
        return n - 1;
    int i = BisectPointIndex(0, n - 1, x);
    if (x > GetStimulus(i)) {
        // Steps onto an exact hit, from 1 to 2 in the case of x = 30 among 10, 20, 30, 40, 50.
        // Among equal stimuli it goes on to the last of them, but not beyond n - 2.
        while (i < n - 2 && GetStimulus(i + 1) <= x)
            ++i;
    } else if (x < GetStimulus(i)) {
        while (i > 0) {
            --i;
            if (GetStimulus(i) <= x)
                break;
        }
    }
    return i == n - 1 ? n - 2 : i;
}

double TMemoryTrace::InterpolateValue(double x) const
{
    const int n = std::min(GetPointCount(), FRange->Count());
    if (n == 0)
        return 0;
    // Below the first point the index is 0 and x - s1 is negative, so the line through the first
    // two points is extended to x.
    int i = FindPointIndex(x);
    const double s1 = GetStimulus(i);
    const double y1 = GetValue(i);
    if (i < n - 1)
        ++i;
    const double s2 = GetStimulus(i);
    const double y2 = GetValue(i);
    // Above the last point both ends are the last point: its value.
    double y = std::fabs(s2 - s1) <= 1e-12 ? y1 : y1 + (x - s1) / (s2 - s1) * (y2 - y1);
    // Brings the phase into the range above -180 up to and including 180, which an extended line
    // can leave: 190 becomes -170, and -540 becomes -180 and then 180. A value that is not finite
    // is passed on, as fmod would turn an infinity into NaN.
    if (FTrace->TraceFormat == FormatPhase && std::isfinite(y)) {
        y = std::fmod(y, 360.0);
        if (y > 180)
            y -= 360;
        if (y <= -180)
            y += 360;
    }
    return y;
}

// Interpolates the real and imaginary parts separately, not magnitude and phase. The ends come
// from GetComplex, so an end that is exactly zero enters as the unmeasured value.
TComplex TMemoryTrace::InterpolateComplex(double x) const
{
    const int n = std::min(GetPointCount(), FRange->Count());
    if (n == 0)
        return UnmeasuredValue;
    int i = FindPointIndex(x);
    const double s1 = GetStimulus(i);
    const TComplex y1 = GetComplex(i);
    if (i < n - 1)
        ++i;
    const double s2 = GetStimulus(i);
    const TComplex y2 = GetComplex(i);
    if (std::fabs(s2 - s1) <= 1e-12)
        return y1;
    const double t = (x - s1) / (s2 - s1);
    return {y1.Re + t * (y2.Re - y1.Re), y1.Im + t * (y2.Im - y1.Im)};
}

// With transform or gating off this is Stage1, where FetchStage has already applied phase offset
// and delay, not the snapshot's stored value.
TComplex TMemoryTrace::GetTimeOrRawValue(int i) const
{
    const std::vector<TComplex> &a = FTrace->EnableTransform || EnableGating ? TimeDomain : Stage1;
    if (i < 0 || i >= static_cast<int>(a.size()))
        return {0, 0};
    return a[static_cast<std::size_t>(i)];
}

TComplex TMemoryTrace::GetFormattedComplex(int i) const
{
    if (i < 0 || i >= GetPointCount())
        return {0, 0};
    const TComplex v = Processed[static_cast<std::size_t>(i)];
    // Group delay is held in nanoseconds: a stored 2.5 leaves as 2.5e-9. SetFormattedData makes
    // the opposite conversion.
    if (FTrace->TraceFormat == FormatGDelay)
        return {v.Re / 1e9, v.Im / 1e9}; // seconds at the API
    return v;
}

void TMemoryTrace::SetComplexData(const std::vector<TComplex> &data)
{
    // Both lengths are checked before anything is written, so a refused call leaves the memory as
    // it was.
    const std::size_t n = static_cast<std::size_t>(FRange->Count());
    if (data.size() != n || Stage1.size() != n)
        throw EAbort(QStringLiteral("Parameter error"), 220);
    // With transform or gating on the values are time-domain data already,
    // which the next pass replaces; otherwise they become the snapshot.
    const bool timeDomain = FTrace->EnableTransform || EnableGating;
    for (std::size_t i = 0; i < n; ++i) {
        TimeDomain[i] = data[i];
        if (!timeDomain) {
            FRange->Point(static_cast<int>(i))->Value = data[i];
            Stage1[i] = data[i];
        }
    }
    // The chain is entered after the time-domain stage: a full Recalculate would rebuild
    // TimeDomain from Stage1 and lose the values just written.
    ConvertAndFormat();
    Smooth();
    RequestRepaint();
}

// Writes the last array alone, past formatting and smoothing, so the values last until the next
// recalculation. For group delay the input is in seconds and its imaginary part is dropped: 2.5e-9
// is stored as 2.5.
void TMemoryTrace::SetFormattedData(const std::vector<TComplex> &data)
{
    const std::size_t n = static_cast<std::size_t>(FRange->Count());
    if (data.size() != n || Processed.size() != n)
        throw EAbort(QStringLiteral("Parameter error"), 220);
    const bool delay = FTrace->TraceFormat == FormatGDelay;
    for (std::size_t i = 0; i < n; ++i)
        Processed[i] = delay ? TComplex{data[i].Re * 1e9, 0} : data[i];
    RequestRepaint();
}

// ---- filling ----

void TMemoryTrace::FillFromDataSet(const TFixtParam &set)
{
    // With no valid entry in the set, the memory keeps the values it was built with.
    if (set.ValidCount() < 1)
        return;
    for (int i = 0; i < FRange->Count(); ++i) {
        TMemoPoint *point = FRange->Point(i);
        // The set is interpolated onto the snapshot's own frequencies, so the point count and grid
        // do not depend on the file.
        const double f = FRange->PointFrequency(i);
        TComplex s11{}, s21{}, s12{}, s22{};
        set.Interpolate(f, s11, s21, s12, s22);
        point->Stimulus = f;
        switch (MeasMode) {
        case MeasS11:
            point->Value = s11;
            break;
        case MeasS21:
            point->Value = s21;
            break;
        case MeasS12:
            point->Value = s12;
            break;
        case MeasS22:
            point->Value = s22;
            break;
        case MeasA:
        case MeasPower:
        case MeasR:
            // The set has no parameter for these modes, so they get a constant level: 20
            // log10(1e-8) = -160 dB.
            point->Value = {1e-8, 0};
            break;
        default:
            break;
        }
    }
    Recalculate();
}

// The extension alone selects the reader, in upper or lower case; any name that does not end in
// .s1p is read as a two-port file. The snapshot changes only after a successful load.
bool TMemoryTrace::LoadTouchstone(const QString &fileName)
{
    TFixtParam set;
    const bool ok = fileName.toUpper().endsWith(QLatin1String(".S1P")) ? set.LoadOnePort(fileName)
                                                                       : set.LoadTwoPort(fileName);
    if (ok)
        FillFromDataSet(set);
    return ok;
}

// ---- state ----

QByteArray TMemoryTrace::RawDataRecords() const
{
    // Each point takes 16 bytes: the stimulus as a double, then the level in dB and the phase in
    // radians as floats. A value of 0 + 0.1i is stored as -20 and about 1.5708.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(FRange->Count()) * 16);
    for (int i = 0; i < FRange->Count(); ++i) {
        const TMemoPoint *p = FRange->Point(i);
        TComplex z = p->Value;
        // A zero (or a value that means nothing) has no finite level: it is
        // kept as the unmeasured value, so every record reads back finite.
        if (IsComplexZero(z) || !std::isfinite(z.Re) || !std::isfinite(z.Im))
            z = UnmeasuredValue;
        AppendLE<double>(out, std::isfinite(p->Stimulus) ? p->Stimulus : 0.0);
        AppendLE<float>(out, static_cast<float>(20 * std::log10(ComplexAbs(z))));
        AppendLE<float>(out, static_cast<float>(std::atan2(z.Im, z.Re)));
    }
    return out;
}

void TMemoryTrace::SaveToIni(TCustomIniFile &ini, const QString &section) const
{
    // The last argument of these calls repeats the default that LoadFromIni uses for a missing
    // key. The two lists have to stay equal, or a setting could read back changed.
    WriteIntegerIfChanged(ini, section, QStringLiteral("Tag"), Tag, 0);
    WriteIntegerIfChanged(ini, section, QStringLiteral("MeasMode"), MeasMode, 0);
    WriteFloatIfChanged(ini, section, QStringLiteral("PhaseOffset"), PhaseOffset, 0.0);
    WriteFloatIfChanged(ini, section, QStringLiteral("ElectricalDelay"), ElectricalDelay, 0.0);
    WriteBoolIfChanged(ini, section, QStringLiteral("Smoothing"), Smoothing, false);
    WriteFloatIfChanged(ini, section, QStringLiteral("SmoAperture"), SmoAperture, 1.0);
    WriteFloatIfChanged(ini, section, QStringLiteral("Beta"), Beta, 6.0);
    WriteBoolIfChanged(ini, section, QStringLiteral("EnableGating"), EnableGating, false);
    WriteFloatIfChanged(ini, section, QStringLiteral("GatingStart"), GatingStart, -1e-8);
    WriteFloatIfChanged(ini, section, QStringLiteral("GatingStop"), GatingStop, 1e-8);
    WriteIntegerIfChanged(ini, section, QStringLiteral("GatingType"), GatingType, 0);
    WriteIntegerIfChanged(ini, section, QStringLiteral("GatingShape"), GatingShape, 1);
    FRange->WriteSettings(ini, section);
    // Written unconditionally: a missing key reads back as version 1, and the records would then
    // be taken for that layout.
    ini.WriteInteger(section, QStringLiteral("TracePointVersion"), 2);
    QByteArray records = RawDataRecords();
    // The buffer works on the array itself and does not copy it, so records must live until the
    // stream is written.
    QBuffer stream(&records);
    stream.open(QIODevice::ReadOnly);
    ini.WriteBinaryStream(section, QStringLiteral("RawData"), stream);
}

void TMemoryTrace::LoadFromIni(const TCustomIniFile &ini, const QString &section)
{
    // A state file comes from outside: a number that is not finite takes
    // its default, and values are pulled into the ranges the trace's own
    // setters keep, so no later stage indexes a table with them.
    auto readFloat = [&](const char *key, double def) {
        const double v = ini.ReadFloat(section, QLatin1String(key), def);
        return std::isfinite(v) ? v : def;
    };
    auto readInt = [&](const char *key, int def, int lo, int hi) {
        const int v = ini.ReadInteger(section, QLatin1String(key), def);
        // An integer out of range falls back to its default instead of the nearest limit: a gate
        // shape of 7 becomes 1, not 3. The aperture and Beta are clamped instead, so an aperture
        // of 50 becomes 20.
        return v >= lo && v <= hi ? v : def;
    };
    Tag = ini.ReadInteger(section, QStringLiteral("Tag"), 0);
    MeasMode = ini.ReadInteger(section, QStringLiteral("MeasMode"), 0);
    PhaseOffset = readFloat("PhaseOffset", 0.0);
    ElectricalDelay = readFloat("ElectricalDelay", 0.0);
    Smoothing = ini.ReadBool(section, QStringLiteral("Smoothing"), false);
    SmoAperture = EnsureRange(readFloat("SmoAperture", 1.0), 0.01, 20.0);
    Beta = EnsureRange(readFloat("Beta", 6.0), 0.0, 13.0);
    EnableGating = ini.ReadBool(section, QStringLiteral("EnableGating"), false);
    GatingStart = readFloat("GatingStart", -1e-8);
    GatingStop = readFloat("GatingStop", 1e-8);
    GatingType = readInt("GatingType", 0, 0, 1);
    GatingShape = readInt("GatingShape", 1, 0, 3);
    FRange->ReadSettings(ini, section);
    const int version = ini.ReadInteger(section, QStringLiteral("TracePointVersion"), 1);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ini.ReadBinaryStream(section, QStringLiteral("RawData"), stream);
    FRange->LoadStream(stream, version);
    // The loaded stream can change the number of points, so the arrays are resized after it and
    // before the stages run.
    ResizeArrays();
    Recalculate();
}

// Checks the stored text without building a memory. Its keys follow those of LoadFromIni, so a key
// added there belongs here too. The flag is true for integers and switches, false for
// floating-point numbers.
void TMemoryTrace::NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                    QStringList &unread)
{
    NoteUnreadNumbersIn(ini, section, {"Tag", "MeasMode"}, true, unread);
    NoteUnreadNumbersIn(ini, section, {"PhaseOffset", "ElectricalDelay"}, false, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("Smoothing"), true, unread);
    NoteUnreadNumbersIn(ini, section, {"SmoAperture", "Beta"}, false, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("EnableGating"), true, unread);
    NoteUnreadNumbersIn(ini, section, {"GatingStart", "GatingStop"}, false, unread);
    NoteUnreadNumbersIn(ini, section, {"GatingType", "GatingShape"}, true, unread);
    TMemoRange::NoteUnreadValues(ini, section, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("TracePointVersion"), true, unread);
    // The data block is judged by the same version number, with the same default, that LoadFromIni
    // passes to LoadStream.
    const int format = ini.ReadInteger(section, QStringLiteral("TracePointVersion"), 1);
    NoteUnreadBlock(
        ini, section, QStringLiteral("RawData"), QStringLiteral("the memory's data"),
        [format](const QByteArray &raw) { return TMemoRange::IsWholeStream(raw, format); }, unread);
}

// ---- the memory list ----

TMemoryTrace *TMemoryList::GetActive() const
{
    if (Count() == 0)
        return nullptr;
    // The index is clamped for this lookup without being changed: with two memories, an
    // ActiveIndex of 3 selects item 1.
    return GetItem(std::clamp(ActiveIndex, 0, Count() - 1));
}

// Needed after a change of the trace's transform, format or smoothing, because memories read those
// settings while they recalculate.
void TMemoryList::RecalculateAll()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Recalculate();
}

// Makes each tag equal to the position in the list; DeleteActive derives the next active index
// from it.
void TMemoryList::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Tag = i;
}

void TMemoryList::Notify()
{
    if (TChannelWindowServices *window = FTrace ? FTrace->Window() : nullptr) {
        window->RequestRepaint();
        window->FireChange(this);
    }
}

// Leaves the display modes that need a memory once none remains; other modes stay as they are.
// FTrace must not be null here.
void TMemoryList::ShowDataOnly()
{
    if (FTrace->TraceDisplay == DisplayMemory || FTrace->TraceDisplay == DisplayDataMemory)
        FTrace->SetTraceDisplay(DisplayData);
}

void TMemoryList::BeforeDestruction()
{
    // Set before the base class acts, so that a Clear during destruction empties the container but
    // no longer touches the trace or its window.
    FDestroying = true;
    TFContainer::BeforeDestruction();
}

// Refuses with null when a memory already exists or there is no trace. The new memory starts as a
// copy of the trace's sweep. Nothing is announced here: the callers notify once its contents are
// final.
TMemoryTrace *TMemoryList::MakeMemory()
{
    if (Count() > 0 || !FTrace)
        return nullptr;
    TMemoryTrace *memory = TFObject::Create<TMemoryTrace>(this, FTrace);
    ActiveIndex = Count() - 1;
    if (FTrace->TraceDisplay == DisplayData)
        FTrace->SetTraceDisplay(DisplayDataMemory);
    Renumber();
    return memory;
}

bool TMemoryList::DataToMemory()
{
    if (!MakeMemory())
        return false;
    Notify();
    return true;
}

bool TMemoryList::MemoryFromFixtParam(const TFixtParam &set)
{
    TMemoryTrace *memory = MakeMemory();
    if (!memory)
        return false;
    // The copy of the sweep made by MakeMemory supplies the frequency grid, and the set then
    // replaces the values on it.
    memory->FillFromDataSet(set);
    Notify();
    return true;
}

bool TMemoryList::LoadMemory(const QString &fileName)
{
    TMemoryTrace *memory = MakeMemory();
    if (!memory)
        return false;
    if (memory->LoadTouchstone(fileName)) {
        Notify();
        return true;
    }
    // Takes back a failed load, including the switch to the combined display that MakeMemory may
    // have made. No notification is sent on this path.
    TFObject::Destroy(memory);
    ActiveIndex = 0;
    if (Count() == 0)
        ShowDataOnly();
    return false;
}

void TMemoryList::DeleteActive()
{
    TMemoryTrace *active = GetActive();
    if (!active)
        return;
    // The tag is read first because the pointer is dead after Destroy. The memory before the
    // deleted one becomes active: deleting tag 2 selects 1, deleting tag 0 keeps 0.
    const int tag = active->Tag;
    TFObject::Destroy(active);
    ActiveIndex = tag <= 0 ? 0 : tag - 1;
    if (Count() == 0)
        ShowDataOnly();
    // Closes the gap in the tags before the window is told.
    Renumber();
    Notify();
}

void TMemoryList::Clear()
{
    TFContainer::Clear();
    if (FDestroying)
        return;
    ActiveIndex = 0;
    if (FTrace)
        ShowDataOnly();
    Notify();
}

// Each memory gets its own section, named by the list's section, MemoryTrace and the index with no
// separator. Loading expects the indices to run from 0 without a gap.
void TMemoryList::SaveToIni(TCustomIniFile &ini, const QString &section) const
{
    WriteIntegerIfChanged(ini, section, QStringLiteral("TraceCount"), Count(), 0);
    WriteIntegerIfChanged(ini, section, QStringLiteral("ActiveMemory"), ActiveIndex, 0);
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SaveToIni(ini, section + QStringLiteral("MemoryTrace") + QString::number(i));
}

void TMemoryList::LoadFromIni(const TCustomIniFile &ini, const QString &section)
{
    // Emptied without the display switch and notification of Clear: the
    // trace reads its display after its memories and tells the window.
    TFContainer::Clear();
    const int stored = ini.ReadInteger(section, QStringLiteral("TraceCount"), 0);
    // A negative count loads nothing and a huge one stops at the limit. This path does not go
    // through MakeMemory, so the list can hold more than one memory afterwards.
    const int n = std::clamp(stored, 0, MaxStoredMemories);
    for (int i = 0; i < n; ++i) {
        const QString memorySection = section + QStringLiteral("MemoryTrace") + QString::number(i);
        // A count that names more memories than the file holds ends at the
        // first one missing, so no memory is made from nothing.
        if (!ini.SectionExists(memorySection))
            break;
        // The memory first copies the trace's present state, then LoadFromIni overwrites its
        // settings; a missing key takes the fixed default, not the trace's value.
        TMemoryTrace *memory = TFObject::Create<TMemoryTrace>(this, FTrace);
        memory->LoadFromIni(ini, memorySection);
    }
    const int active = ini.ReadInteger(section, QStringLiteral("ActiveMemory"), 0);
    // Clamped against the memories actually made, which can be fewer than the stored count.
    ActiveIndex = Count() == 0 ? 0 : std::clamp(active, 0, Count() - 1);
}

void TMemoryList::NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                   QStringList &unread)
{
    NoteUnreadNumberIn(ini, section, QStringLiteral("TraceCount"), true, unread);
    const int n =
        std::clamp(ini.ReadInteger(section, QStringLiteral("TraceCount"), 0), 0, MaxStoredMemories);
    for (int i = 0; i < n; ++i) {
        const QString memorySection = section + QStringLiteral("MemoryTrace") + QString::number(i);
        // Stops where LoadFromIni stops, so sections that are not loaded are not reported either.
        if (!ini.SectionExists(memorySection))
            break;
        TMemoryTrace::NoteUnreadValues(ini, memorySection, unread);
    }
    NoteUnreadNumberIn(ini, section, QStringLiteral("ActiveMemory"), true, unread);
}
