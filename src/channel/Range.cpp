/*
 * Holds a sweep channel's stimulus, averaging, frequency-offset and fixture settings and keeps its
 * point list in step with them. A typical setter limits the new value, returns if nothing changed,
 * stores it, then calls Rebuild() or patches the existing points, and fires OnChange. Start, stop,
 * centre and span requests all end in StoreFrequencyRange or StorePowerRange, so a pair of limits
 * changes with one rebuild. Changes that make collected sweeps worthless also go through
 * ResetAccumulation, which fires OnRestart.
 */
#include "Range.h"

#include "ChannelRules.h"
#include "ChannelServices.h"
#include "DeviceLimits.h"
#include "Exceptions.h"
#include "SynthezT80.h"

TChannelServices *ChannelServices = nullptr;

TRange::TRange(TFObject *owner) : TFContainer(owner)
{
    SetDefaults();
    Rebuild();
}

void TRange::SetDefaults()
{
    MinFrequency = DeviceMinFrequency();
    MaxFrequency = DeviceMaxFrequency();
    StepFrequency = MinFrequency;
    OutputPower = DeviceDefaultPower();
    MinPower = DeviceMinPower();
    MaxPower = DeviceMaxPower();
    FixedFreq = (DeviceMinFrequency() + DeviceMaxFrequency()) / 2;
    Segments.assign(1, DefaultSegment());
    // Both ports get empty fixture sets at once, so data can be loaded into them without creating
    // them first. They are released in BeforeDestruction, which is why other methods still test
    // the pointers.
    for (int p = 0; p < 2; ++p) {
        DeembData[p] = std::make_unique<TFixtParam>();
        EmbData[p] = std::make_unique<TFixtParam>();
    }
}

// Copies settings member by member, so a setting added to the class must be added here as well.
// Averaging progress, the power correction table and the resampled fixture grids are not taken
// over; the points come from Rebuild() at the end, when the settings are in place.
TRange::TRange(TFObject *owner, const TRange &source) : TFContainer(owner)
{
    SAChannel = source.SAChannel;
    SASetting = source.SASetting;
    NPoints = source.NPoints;
    SweepMode = source.SweepMode;
    ReverseSweep = source.ReverseSweep;
    CommonIFBW = source.CommonIFBW;
    CommonDelay = source.CommonDelay;
    MinFrequency = source.MinFrequency;
    MaxFrequency = source.MaxFrequency;
    OutputPower = source.OutputPower;
    PowerSlope = source.PowerSlope;
    MinPower = source.MinPower;
    MaxPower = source.MaxPower;
    FixedFreq = source.FixedFreq;
    FOMState = source.FOMState;
    FOMOffset = source.FOMOffset;
    FOMMultiplier = source.FOMMultiplier;
    FOMDivider = source.FOMDivider;
    SegmentListIFBW = source.SegmentListIFBW;
    SegmentListPower = source.SegmentListPower;
    SegmentListDelay = source.SegmentListDelay;
    ZConvEnabled = source.ZConvEnabled;
    ZConvValue = source.ZConvValue;
    DeembFile = source.DeembFile;
    DeembEnabled = source.DeembEnabled;
    EmbFile = source.EmbFile;
    EmbEnabled = source.EmbEnabled;
    AverageEnabled = source.AverageEnabled;
    AverageFactor = source.AverageFactor;
    ExtSelectPort = source.ExtSelectPort;
    PortExtensionsEnabled = source.PortExtensionsEnabled;
    Extension = source.Extension;
    // Every port's own loss terms, whichever port the loss accessors address.
    ExtLoss1Enabled = source.ExtLoss1Enabled;
    ExtLoss1 = source.ExtLoss1;
    ExtFreq1 = source.ExtFreq1;
    ExtLoss2Enabled = source.ExtLoss2Enabled;
    ExtLoss2 = source.ExtLoss2;
    ExtFreq2 = source.ExtFreq2;
    ExtLossAtDC = source.ExtLossAtDC;
    FreqCenterPriority = source.FreqCenterPriority;
    PowerCenterPriority = source.PowerCenterPriority;
    ChannelNumber = source.ChannelNumber;
    StepFrequency = MinFrequency;
    Segments = source.Segments;
    // The fixture sets are copied by value into objects this range owns, so loading another file
    // into one range does not alter the other. A missing source set leaves an empty one.
    for (int p = 0; p < 2; ++p) {
        DeembData[p] = std::make_unique<TFixtParam>();
        EmbData[p] = std::make_unique<TFixtParam>();
        if (source.DeembData[p])
            *DeembData[p] = *source.DeembData[p];
        if (source.EmbData[p])
            *EmbData[p] = *source.EmbData[p];
    }
    Rebuild();
}

void TRange::Clear()
{
    FPoints.clear();
    TFContainer::Clear();
}

void TRange::BeforeDestruction()
{
    // The range is made inactive while its segments and fixture data still exist; they are
    // released afterwards.
    SetActive(false);
    Segments.clear();
    for (int p = 0; p < 2; ++p) {
        DeembData[p].reset();
        DeembGrid[p].reset();
    }
    for (int p = 0; p < 2; ++p) {
        EmbData[p].reset();
        EmbGrid[p].reset();
    }
    TFContainer::BeforeDestruction(); // the points, then leave the scanner
}

// Ends one level of a nested update. With UpdateLock at 2 the first call does nothing more and the
// second rebuilds and notifies once for the whole group, so each call needs its matching
// increment.
void TRange::EndUpdate()
{
    --UpdateLock;
    if (UpdateLock == 0) {
        Rebuild();
        FireEvent(OnChange, this);
    }
}

// Starts averaging and sweep progress from zero. The listeners are told last, so they find the
// counters already cleared.
void TRange::ResetAccumulation()
{
    PointPosition = 0;
    AverageCount = 0;
    LastPoint = 0;
    NewData = TNewData();
    FireEvent(OnRestart, this);
}

// The bandwidth test belongs here because PointTime and ZeroSpanDuration divide by CommonIFBW once
// this returns true.
bool TRange::IsZeroSpan() const
{
    return SameValue(MaxFrequency, MinFrequency) && CommonIFBW != 0 && SweepMode != SweepSegm &&
           SweepMode != SweepPow;
}

// The time in ms at which point i is finished, hence i + 1. A delay of 0.8 ms and a bandwidth of
// 1000 Hz give 0.8 + 1.2 = 2 ms per point plus the device overhead; point 0 lies at one such step
// and point 4 at five.
double TRange::PointTime(int i) const
{
    if (!IsZeroSpan())
        return 0;
    return (CommonDelay + 1200.0 / CommonIFBW + DevicePointOverhead()) * (i + 1);
}

double TRange::ZeroSpanDuration() const
{
    if (!IsZeroSpan())
        return 0;
    return (CommonDelay + 1200.0 / CommonIFBW + DevicePointOverhead()) * PointCount();
}

void TRange::SetZeroSpanDuration(double ms)
{
    if (std::isnan(ms))
        return; // no number: nothing to set
    if (!IsZeroSpan() || PointCount() < 1 || CommonIFBW == 0)
        return;
    // Solves the formula of ZeroSpanDuration for the delay. For 402 ms over 201 points at 1000 Hz,
    // 2 - 1.2 = 0.8 ms less the overhead remains. SetSweepDelay rounds and limits that, so a
    // duration too short for the bandwidth ends with a delay of 0.
    SetSweepDelay(ms / PointCount() - 1200.0 / CommonIFBW - DevicePointOverhead());
}

void TRange::SetAveraging(bool on)
{
    if (on == AverageEnabled)
        return;
    AverageEnabled = on;
    ResetAccumulation();
}

void TRange::SetAverageFactor(std::int32_t factor)
{
    factor = std::clamp(factor, 1, 999);
    if (factor == AverageFactor)
        return;
    AverageFactor = factor;
    // With averaging off the new factor is just stored, and the running sweep is not restarted.
    if (AverageEnabled)
        ResetAccumulation();
}

void TRange::SetAverageCount(std::int32_t count)
{
    AverageCount = std::clamp(count, 0, AverageFactor);
}

void TRange::SetSASetting(std::int32_t setting)
{
    // The setting is the number of variants ApplySAPointVariant cycles through; the lower limit of
    // 1 also keeps its modulus from dividing by zero.
    setting = std::clamp(setting, 1, 4);
    if (setting == SASetting)
        return;
    SASetting = setting;
    if (SAChannel)
        Rebuild();
}

// Spreads the variants over neighbouring points through the two low bits of k. With a setting of
// 4, points 0 to 3 use neither flag, LowerHeter, AltIF and both, and point 5 is like point 1. The
// flags stay set in the shared SynthT80 object, so ClearSAPointVariant must follow under the same
// channel and model conditions.
void TRange::ApplySAPointVariant(int i)
{
    const int model = ConnectedModelIndex();
    if (!SAChannel || (model != 16 && model != 17) || !SynthT80)
        return;
    SynthT80->SAIFSel = true;
    const int k = i % SASetting;
    SynthT80->LowerHeter = (k & 1) != 0;
    SynthT80->AltIF = (k & 2) != 0;
}

void TRange::ClearSAPointVariant()
{
    const int model = ConnectedModelIndex();
    if (!SAChannel || (model != 16 && model != 17) || !SynthT80)
        return;
    SynthT80->SAIFSel = false;
    SynthT80->LowerHeter = false;
    SynthT80->AltIF = false;
}

double TRange::PointOutputPower(int i) const
{
    double power = Point(i)->Power;
    if (!UserPowerCorrectionDisabled() && PowerAdjustTable && i >= 0 &&
        i < PowerAdjustTable->Count())
        power -= PowerAdjustTable->Point(i)->Correction;
    return power;
}

void TRange::UpdateFixtureFlags()
{
    // The flags are cleared before the early return, so offset mode switches conversion and
    // fixtures off whatever the enable settings say. Otherwise one port with a complete data set
    // is enough to set a flag for the channel.
    ZConvActive = DeembActive = EmbActive = 0;
    if (FOMState)
        return;
    const double z0 = SystemZ0();
    if (ZConvEnabled && (!SameValue(ZConvValue[0], z0) || !SameValue(ZConvValue[1], z0)))
        ZConvActive = 1;
    for (int p = 0; p < 2; ++p) {
        if (DeembEnabled[p] && DeembData[p] && DeembData[p]->ValidCount() != 0)
            DeembActive = 1;
        if (EmbEnabled[p] && EmbData[p] && EmbData[p]->ValidCount() != 0)
            EmbActive = 1;
    }
}

// ---------------------------------------------------------------------------
// Stimulus setters

void TRange::StoreFrequencyRange(double start, double stop)
{
    if (SameValue(start, MinFrequency) && SameValue(stop, MaxFrequency))
        return;
    MinFrequency = start;
    MaxFrequency = stop;
    Rebuild();
    FireEvent(OnChange, this);
}

// A start above the stop pulls the stop along. The span must then hold NPoints - 1 resolution
// steps, less half a step for rounding; if it does not, it collapses to zero at the stop. With a
// resolution of 0.001 and 201 points the limit is 0.1995, so a start of 999.9 with a stop of 1000
// stores 1000 for both.
void TRange::SetStartFrequency(double f)
{
    if (std::isnan(f))
        return; // no number: nothing to set
    const double r = DeviceFrequencyResolution(MaxFrequency);
    double s = std::min(std::max(f, DeviceMinFrequency()), DeviceMaxFrequency());
    double e = std::min(std::max(MaxFrequency, s), DeviceMaxFrequency());
    if (e - s < r * (NPoints - 1) - r / 2)
        s = e;
    FreqCenterPriority = false;
    StoreFrequencyRange(s, e);
}

void TRange::SetStopFrequency(double f)
{
    if (std::isnan(f))
        return; // no number: nothing to set
    const double r = DeviceFrequencyResolution(MaxFrequency);
    double e = std::max(std::min(f, DeviceMaxFrequency()), DeviceMinFrequency());
    double s = std::max(std::min(MinFrequency, e), DeviceMinFrequency());
    // Mirrors SetStartFrequency: a span too narrow for the points collapses onto the start, not
    // the stop.
    if (e - s < r * (NPoints - 1) - r / 2)
        e = s;
    FreqCenterPriority = false;
    StoreFrequencyRange(s, e);
}

void TRange::SetCenterFrequency(double c)
{
    if (std::isnan(c))
        return; // no number: nothing to set
    const double r = DeviceFrequencyResolution(MaxFrequency);
    FreqCenterPriority = true;
    c = std::min(std::max(c, DeviceMinFrequency()), DeviceMaxFrequency());
    // The centre wins and the span gives way. With device limits 100 and 900 and a span of 400, a
    // centre of 800 leaves 2 * 100 = 200, stored as 700 to 900.
    double w = std::min(MaxFrequency - MinFrequency,
                        2 * std::min(DeviceMaxFrequency() - c, c - DeviceMinFrequency()));
    if (w < r * (NPoints - 1) - r / 2)
        w = 0;
    StoreFrequencyRange(c - w / 2, c + w / 2);
}

void TRange::SetSpan(double w)
{
    if (std::isnan(w))
        return; // no number: nothing to set
    const double r = DeviceFrequencyResolution(MaxFrequency);
    FreqCenterPriority = true;
    // A span of exactly 0 is a valid request for a single frequency; other values below the
    // smallest usable span are raised to it.
    double m = r * (NPoints - 1);
    if (SameValue(w, 0))
        m = 0;
    w = std::min(std::max(w, m), DeviceMaxFrequency() - DeviceMinFrequency());
    if (std::isnan(w))
        w = m;
    // Here the span wins and the centre moves. With limits 100 and 900, a centre of 800 and a span
    // of 400, the centre becomes 700 and the range 500 to 900.
    const double c = std::min(std::max(CenterFrequency(), DeviceMinFrequency() + w / 2),
                              DeviceMaxFrequency() - w / 2);
    StoreFrequencyRange(c - w / 2, c + w / 2);
}

void TRange::SetPointCount(std::int32_t n)
{
    const double r = DeviceFrequencyResolution(MaxFrequency);
    int p = std::max(std::min(n, MaxPointCount()), MinPointCount());
    const double span = MaxFrequency - MinFrequency;
    // Points may not lie closer than the resolution, except at zero span, where they share one
    // frequency. A span of 0.1 at a resolution of 0.001 needs 0.2 for 201 points, so the count
    // drops to 100 steps + 1 = 101.
    if (!SameValue(span, 0) && r > 0 && span < r * (p - 1))
        p = std::max(ClampToInt(std::trunc(span / r + 0.5), 0, MaxPointCount() - 1) + 1,
                     MinPointCount());
    if (p == NPoints)
        return;
    NPoints = p;
    Rebuild();
    FireEvent(OnChange, this);
}

void TRange::SetSweepType(std::int32_t type)
{
    if (type == SweepMode)
        return;
    SweepMode = type;
    // A calibration sweep brings its own stimulus. The members are set directly, not through their
    // setters, so the whole change costs one rebuild and one OnChange.
    if (type == SweepCal) {
        MinFrequency = DeviceMinFrequency();
        MaxFrequency = DeviceMaxFrequency();
        const int model = ConnectedModelIndex();
        if (model >= 0 && model <= 17)
            NPoints = CalibrationGridSize();
        CommonIFBW = 100;
        OutputPower = 0;
        PowerSlope = 0;
    }
    Rebuild();
    FireEvent(OnChange, this);
}

void TRange::SetSweepTypeByName(const QString &text)
{
    struct TKeyword
    {
        const char *Name;
        std::int32_t Code;
    };
    static const TKeyword keywords[] = {
        {"LIN", SweepLin}, {"LOG", SweepLog}, {"SEGM", SweepSegm}, {"POW", SweepPow}, {"CAL", SweepCal}};
    for (const TKeyword &k : keywords) {
        // A keyword matches as a prefix, so "linear" and "Segment" are accepted. No keyword is the
        // start of another, so their order in the table does not matter.
        if (text.startsWith(QLatin1String(k.Name), Qt::CaseInsensitive)) {
            SetSweepType(k.Code);
            return;
        }
    }
    throw EAbort(QStringLiteral("Invalid sweep type specifier"), 206);
}

QString TRange::SweepTypeName() const
{
    switch (SweepMode) {
    case SweepLin: return QStringLiteral("LIN");
    case SweepLog: return QStringLiteral("LOG");
    case SweepCal: return QStringLiteral("CAL");
    case SweepSegm: return QStringLiteral("SEGM");
    case SweepPow: return QStringLiteral("POW");
    default: return QString();
    }
}

void TRange::SetReverseSweep(bool on)
{
    if (on == ReverseSweep)
        return;
    ReverseSweep = on;
    // Direction does not alter the points' stimulus, so there is no rebuild, but a sweep begun the
    // other way is restarted.
    FireEvent(OnChange, this);
    ResetAccumulation();
}

void TRange::SetIFBandwidth(std::int32_t hz)
{
    // The nearest allowed entry; on equal distance the smaller one.
    const int allowed = AllowedIFBandwidthCount();
    std::int32_t best = IFBandwidthTable[0];
    for (int i = 1; i < allowed; ++i) {
        // The distances are taken in 64 bits because a strongly negative request would overflow a
        // 32-bit difference.
        const std::int64_t entry = IFBandwidthTable[i];
        if (std::llabs(entry - hz) < std::llabs(std::int64_t(best) - hz))
            best = static_cast<std::int32_t>(entry);
    }
    if (best == CommonIFBW)
        return;
    CommonIFBW = best;
    // These are the modes in which the points share the common bandwidth. A segment list with its
    // own bandwidths keeps them.
    if (SweepMode == SweepLin || SweepMode == SweepLog ||
        (SweepMode == SweepSegm && !SegmentListIFBW))
        for (int i = 0; i < PointCount(); ++i)
            Point(i)->IFBW = best;
    AverageCount = 0;
    if (!BypassRipple())
        Rebuild();
    FireEvent(OnChange, this);
    ResetAccumulation();
}

void TRange::SetSweepDelay(double ms)
{
    const double d = EnsureRange(RoundToGrid(ms, 0.005), 0, 320);
    if (std::isnan(d) || d == CommonDelay)
        return;
    CommonDelay = d;
    Rebuild();
    FireEvent(OnChange, this);
}

// Rewrites the powers in place, which spares a rebuild. Frequencies are in MHz and the slope in dB
// per GHz, hence the 1000: at 0 dBm and a slope of 1, a point 2000 MHz above the start gets 2 dBm.
// Power sweeps and segment lists with their own powers are left alone.
void TRange::PatchPointPowers()
{
    if (SweepMode == SweepLin || SweepMode == SweepLog) {
        for (int i = 0; i < PointCount(); ++i)
            Point(i)->Power =
                OutputPower + (Point(i)->Frequency - MinFrequency) * PowerSlope / 1000;
    } else if (SweepMode == SweepSegm && !SegmentListPower) {
        for (int i = 0; i < PointCount(); ++i)
            Point(i)->Power = OutputPower;
    }
}

void TRange::SetOutputPower(double dbm)
{
    // The rounded value must stay the first argument of std::min and std::max. They return the
    // first one when a comparison with NaN fails, so a NaN reaches the test below instead of
    // turning into a limit.
    double p = std::max(std::min(RoundToGrid(dbm, 0.01), DeviceMaxPower()), DeviceMinPower());
    if (std::isnan(p) || SameValue(p, OutputPower))
        return;
    OutputPower = p;
    PatchPointPowers();
    FireEvent(OnChange, this);
    ResetAccumulation();
}

void TRange::SetPowerSlope(double dbPerGHz)
{
    double s = std::max(std::min(RoundToGrid(dbPerGHz, 0.05), 2.0), 0.0);
    const double span = MaxFrequency - MinFrequency;
    // Limits the slope so that the power at the stop frequency does not pass 3 dBm. From 0 dBm
    // over 3000 MHz the limit is 1, so a request for 2 is cut to 1. A zero span has nothing to
    // tilt and gets 0.
    const double limit = SameValue(span, 0) ? 0 : (3 - OutputPower) * 1000 / span;
    s = std::min(s, limit);
    if (std::isnan(s) || SameValue(s, PowerSlope))
        return;
    PowerSlope = s;
    if (SweepMode == SweepLin || SweepMode == SweepLog)
        PatchPointPowers();
    FireEvent(OnChange, this);
    ResetAccumulation();
}

void TRange::StorePowerRange(double start, double stop)
{
    if (std::isnan(start) || std::isnan(stop))
        return;
    if (SameValue(start, MinPower) && SameValue(stop, MaxPower))
        return;
    MinPower = start;
    MaxPower = stop;
    Rebuild();
    FireEvent(OnChange, this);
}

void TRange::SetPowerSweepStart(double dbm)
{
    if (std::isnan(dbm))
        return; // no number: nothing to set
    PowerCenterPriority = false;
    const double p = std::min(std::max(RoundToGrid(dbm, 0.05), DeviceMinPower()), DeviceMaxPower());
    // A start above the stop raises the stop with it. Unlike the frequency range, no smallest step
    // per point is enforced.
    const double stop = std::min(std::max(MaxPower, p), DeviceMaxPower());
    StorePowerRange(p, stop);
}

void TRange::SetPowerSweepStop(double dbm)
{
    if (std::isnan(dbm))
        return; // no number: nothing to set
    PowerCenterPriority = false;
    const double p = std::min(std::max(RoundToGrid(dbm, 0.05), DeviceMinPower()), DeviceMaxPower());
    const double start = std::max(std::min(MinPower, p), DeviceMinPower());
    StorePowerRange(start, p);
}

void TRange::SetPowerSweepCenter(double dbm)
{
    if (std::isnan(dbm))
        return; // no number: nothing to set
    PowerCenterPriority = true;
    const double c = std::min(std::max(RoundToGrid(dbm, 0.05), DeviceMinPower()), DeviceMaxPower());
    // As with frequencies, the span shrinks to keep the centre: limits of -50 and 10, a span of 30
    // and a centre of 0 give -10 to 10.
    const double w =
        std::min(MaxPower - MinPower, 2 * std::min(DeviceMaxPower() - c, c - DeviceMinPower()));
    StorePowerRange(c - w / 2, c + w / 2);
}

void TRange::SetPowerSweepSpan(double db)
{
    if (std::isnan(db))
        return; // no number: nothing to set
    PowerCenterPriority = true;
    const double w = std::min(RoundToGrid(db, 0.1), DeviceMaxPower() - DeviceMinPower());
    // The centre yields to the span: with limits -50 and 10, a centre of 0 and a span of 40, it
    // moves to -10 and the range is -30 to 10.
    const double c = std::min(std::max(PowerSweepCenter(), DeviceMinPower() + w / 2),
                              DeviceMaxPower() - w / 2);
    StorePowerRange(c - w / 2, c + w / 2);
}

void TRange::SetFixedFrequency(double f)
{
    f = std::min(std::max(f, DeviceMinFrequency()), DeviceMaxFrequency());
    if (std::isnan(f) || f == FixedFreq)
        return;
    FixedFreq = f;
    Rebuild();
    FireEvent(OnChange, this);
}

// Maps a sweep frequency to the one a port works at, with port 1 using index 1 and other values
// index 0. At 1000 MHz, a multiplier of 2, a divider of 1 and an offset of 10 give 2010. The
// product is formed in floating point, so the integer ratio loses nothing.
double TRange::OffsetFrequency(int port, double f) const
{
    if (!FOMState)
        return f;
    const std::size_t p = port == 1 ? 1 : 0;
    return EnsureRange(f * FOMMultiplier[p] / FOMDivider[p] + FOMOffset[p], DeviceMinFrequency(),
                       DeviceMaxFrequency());
}

double TRange::InverseOffsetFrequency(int port, double f) const
{
    if (!FOMState)
        return f;
    const std::size_t p = port == 1 ? 1 : 0;
    // Undoes OffsetFrequency: (2010 - 10) * 1 / 2 gives 1000 again, provided neither result was
    // cut at a device limit. A multiplier of 0 has no inverse, so just the offset is removed to
    // avoid the division.
    const double inverse = FOMMultiplier[p] == 0
                               ? f - FOMOffset[p]
                               : (f - FOMOffset[p]) * FOMDivider[p] / FOMMultiplier[p];
    return EnsureRange(inverse, DeviceMinFrequency(), DeviceMaxFrequency());
}

void TRange::SetFOMOffset(int port, double mhz)
{
    const std::size_t p = port == 1 ? 1 : 0;
    const double o = EnsureRange(mhz, -DeviceMaxFrequency(), DeviceMaxFrequency());
    if (std::isnan(o) || SameValue(o, FOMOffset[p]))
        return;
    FOMOffset[p] = o;
    // The offset shapes the points while offset mode is on. With it off the value is stored for
    // later, and OnChange still fires so that displays follow.
    if (FOMState)
        Rebuild();
    FireEvent(OnChange, this);
}

void TRange::SetFOMMultiplier(int port, std::int32_t m)
{
    const std::size_t p = port == 1 ? 1 : 0;
    // Negative multipliers let a port sweep downwards: -1 with an offset of 3000 maps 1000 to 2000
    // and 1200 to 1800.
    m = std::clamp(m, -1000, 1000);
    if (m == FOMMultiplier[p])
        return;
    FOMMultiplier[p] = m;
    if (FOMState)
        Rebuild();
    FireEvent(OnChange, this);
}

void TRange::SetFOMDivider(int port, std::int32_t d)
{
    const std::size_t p = port == 1 ? 1 : 0;
    // The lower limit of 1 protects the division in OffsetFrequency.
    d = std::clamp(d, 1, 1000);
    if (d == FOMDivider[p])
        return;
    FOMDivider[p] = d;
    if (FOMState)
        Rebuild();
    FireEvent(OnChange, this);
}

void TRange::SetFOMState(bool on)
{
    if (on != FOMState) {
        FOMState = on;
        Rebuild();
        FireEvent(OnChange, this);
    }
    // Runs even when offset mode was already on, so a repeated call clears switches set in the
    // meantime. Turning the mode off does not bring them back.
    if (on) {
        // Conversion and fixture networks do not work with offset ports.
        ZConvEnabled = false;
        DeembEnabled = {false, false};
        EmbEnabled = {false, false};
        UpdateFixtureFlags();
    }
}
