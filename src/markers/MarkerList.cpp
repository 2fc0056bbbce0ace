// The marker list of a trace: adding and deleting markers, the reference
// marker, coupling with the channel's other traces, the update after a
// sweep, the statistics and flatness results, the bandwidth and RF filter
// settings, the read-out table's position and the state keys.

#include "MarkersUnit.h"

#include "ChannelRules.h"
#include "FastIni.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace
{

// Compares only the start of the text and ignores case, so "max" and "MAXimum" both match "MAX",
// while the shorter "MA" does not.
bool MatchesKeyword(const QString &text, const char *keyword)
{
    return text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

} // namespace

TMarkerList::TMarkerList(TMeasurement *trace) : TFContainer(trace), FTrace(trace) {}

TMeasureList *TMarkerList::GetMeasureList() const
{
    return FTrace->List();
}

TChannelWindowServices *TMarkerList::GetRangeView() const
{
    return FTrace->Window();
}

// The reference marker sits in the same container, so Count() can be one higher than this: markers
// 0 and 1 plus the reference give Count() 3 and a result of 2. As ordinary numbers run from 0
// without gaps, the result is also the next free number, which AddMarker relies on.
int TMarkerList::GetMarkerCount() const
{
    int n = 0;
    for (int k = 0; k < Count(); ++k)
        if (!GetItem(k)->IsReference())
            ++n;
    return n;
}

// Goes by Tag, not by place in the container: the reference may have been created between two
// ordinary markers, so place and number can differ. Returns null when no marker carries the
// number.
TMarker *TMarkerList::FindMarker(int number) const
{
    for (int k = 0; k < Count(); ++k)
        if (GetItem(k)->Tag == number)
            return GetItem(k);
    return nullptr;
}

// ActiveMarker may hold a number whose marker is gone, since SetActiveMarker and Load store it
// without looking for the marker. This resolves it for readers and falls back to 0, also on an
// empty list, so a 0 does not prove that marker 0 exists.
int TMarkerList::GetActiveMarkerNumber() const
{
    if (ActiveMarker >= 0 && ActiveMarker < GetMarkerCount())
        return ActiveMarker;
    if (ActiveMarker == TMarker::ReferenceNumber && EnableReference)
        return ActiveMarker;
    return 0;
}

// Makes no search: an ordinary number exists if it lies below the count, which holds only while
// the tags are gapless (see Renumber). The reference is judged by its flag alone, so the flag and
// the marker object have to change together.
bool TMarkerList::MarkerExists(int number) const
{
    if (number == TMarker::ReferenceNumber)
        return EnableReference;
    return number >= 0 && number < GetMarkerCount();
}

// With only the reference left the count is 0, and the result is 0 rather than -1.
int TMarkerList::LastOrdinaryNumber() const
{
    return std::max(GetMarkerCount() - 1, 0);
}

TMarker *TMarkerList::CreateMarker(int number)
{
    return TFObject::Create<TMarker>(this, number);
}

void TMarkerList::DeleteMarker(TMarker *marker)
{
    TFObject::Destroy(marker);
}

// Closes the gap a deletion leaves, in container order. Without it, deleting 1 out of 0, 1, 2
// would leave 0 and 2: MarkerExists(2) would answer no, and AddMarker would create a second marker
// 2.
void TMarkerList::Renumber()
{
    int n = 0;
    for (int k = 0; k < Count(); ++k) {
        TMarker *marker = GetItem(k);
        if (!marker->IsReference())
            marker->Tag = n++;
    }
}

// Switches off a range when one of its end numbers no longer exists; the numbers themselves stay
// as set. The test needs only the count and the reference flag, so it gives the same answer before
// and after Renumber.
void TMarkerList::CheckRanges()
{
    if (StatRange && (!MarkerExists(StatStart) || !MarkerExists(StatStop)))
        StatRange = false;
    if (Flatness && (!MarkerExists(FlatnessStart) || !MarkerExists(FlatnessStop)))
        Flatness = false;
}

// ---- notification ----

void TMarkerList::Changed()
{
    TChannelWindowServices *window = GetRangeView();
    window->RequestRepaint();
    window->FireChange(this);
}

// Results that depend on marker positions are refreshed first, so whoever reacts to the change
// event reads current figures. The two updates return at once when their own switch is off.
void TMarkerList::MarkersChanged()
{
    if (IsStatRangeValid())
        UpdateStatistics();
    if (IsFlatnessRangeValid())
        UpdateFlatness();
    if (TMeasureList *list = GetMeasureList())
        list->SyncCoupledMarkers();
    Changed();
}

// ---- markers ----

bool TMarkerList::AddMarker()
{
    // The first marker of an empty list puts the read-out table back to the default position that
    // Save and Load use. The test has to come before CreateMarker, which ends the empty state.
    if (Count() == 0) {
        XPosition = 50.0;
        YPosition = 0.0;
    }
    // The limit counts ordinary markers only; the reference does not use up a place.
    const int n = GetMarkerCount();
    if (n >= MaxMarkers)
        return false;
    CreateMarker(n);
    ActiveMarker = n;
    if (TMeasureList *list = GetMeasureList())
        list->SyncCoupledMarkers();
    Changed();
    return true;
}

// Looks up the stored ActiveMarker, not the resolved GetActiveMarkerNumber: if the stored number
// has no marker, nothing is deleted, instead of marker 0 going in its place.
void TMarkerList::DeleteActiveMarker()
{
    TMarker *active = Count() > 0 ? FindMarker(ActiveMarker) : nullptr;
    if (!active)
        return;
    // Kept because ActiveMarker changes below, while the coupled traces must be told the number
    // that was deleted.
    const int d = ActiveMarker;
    if (d == TMarker::ReferenceNumber) {
        SetEnableReference(false);
        ActiveMarker = LastOrdinaryNumber();
    } else {
        // From here on the pointer is dead. The marker before the deleted one becomes active:
        // deleting 2 out of 0 ... 3 activates 1. Deleting 0 leaves 0 active, which after Renumber
        // is the former marker 1.
        DeleteMarker(active);
        if (ActiveMarker > 0)
            --ActiveMarker;
    }
    CheckRanges();
    Renumber();
    if (TMeasureList *list = GetMeasureList())
        list->RemoveCoupledMarker(FTrace, d);
    RFFilterStats = IsPassbandValid();
    Changed();
}

// The number is stored without a check that such a marker exists; GetActiveMarkerNumber deals with
// that when it is read.
void TMarkerList::SetActiveMarker(int number)
{
    if (number == ActiveMarker)
        return;
    ActiveMarker = number;
    Changed();
}

void TMarkerList::SetEnableReference(bool on)
{
    if (on == EnableReference)
        return;
    // Set before the rest because MarkerExists reads this flag: CheckRanges below finds the ranges
    // that ended on the reference only once the flag is off.
    EnableReference = on;
    if (on) {
        // As in AddMarker: the first marker of any kind resets the table position.
        if (Count() == 0) {
            XPosition = 50.0;
            YPosition = 0.0;
        }
        CreateMarker(TMarker::ReferenceNumber);
        ActiveMarker = TMarker::ReferenceNumber;
    } else {
        if (TMarker *reference = GetReferenceMarker())
            DeleteMarker(reference);
        if (ActiveMarker == TMarker::ReferenceNumber)
            ActiveMarker = LastOrdinaryNumber();
        // Ranges that ended on the reference marker end with it.
        CheckRanges();
        // A removal needs its own call, since CopyFrom only adds and moves markers and would leave
        // the reference standing in another trace.
        if (TMeasureList *list = GetMeasureList())
            list->RemoveCoupledMarker(FTrace, TMarker::ReferenceNumber);
    }
    if (TMeasureList *list = GetMeasureList())
        list->SyncCoupledMarkers();
    RFFilterStats = IsPassbandValid();
    Changed();
}

void TMarkerList::SetEnableMemoryValue(bool on)
{
    if (on == EnableMemoryValue)
        return;
    EnableMemoryValue = on;
    Changed();
}

// ---- coupling ----

void TMarkerList::CopyFrom(const TMarkerList &other)
{
    // Markers on a time axis and on a frequency axis mean different things.
    if (FTrace->EnableTransform != other.FTrace->EnableTransform)
        return;
    // Done by hand rather than through SetEnableReference, which would also make the reference
    // active, start another synchronisation and notify the window.
    if (other.EnableReference && !EnableReference) {
        EnableReference = true;
        CreateMarker(TMarker::ReferenceNumber);
    }
    if (other.EnableReference) {
        TMarker *mine = GetReferenceMarker();
        const TMarker *theirs = other.GetReferenceMarker();
        if (mine && theirs)
            mine->CopyPosition(*theirs);
    }
    // Missing markers are added and surplus ones kept. With three markers there and one here, the
    // passes for 1 and 2 each create one, then take over the position.
    const int count = other.GetMarkerCount();
    for (int i = 0; i < count; ++i) {
        // One new marker per pass is enough: the passes before have already brought the count up
        // to at least i.
        if (GetMarkerCount() < i + 1)
            CreateMarker(GetMarkerCount());
        TMarker *mine = FindMarker(i);
        const TMarker *theirs = other.FindMarker(i);
        if (mine && theirs)
            mine->CopyPosition(*theirs);
    }
}

// Carries out in this list a deletion made in the source trace's list. It neither notifies the
// window nor passes the deletion on, so it cannot start another round through the coupled traces.
void TMarkerList::RemoveCoupledMarker(TMeasurement *source, int number)
{
    // Coupling has to be on, and both traces must be on the same kind of axis, the same condition
    // CopyFrom sets.
    const TMeasureList *list = GetMeasureList();
    if (!list || !list->MarkerCouple || source->EnableTransform != FTrace->EnableTransform)
        return;
    // This list may hold fewer markers than the source; a number it does not have is ignored.
    if (number != TMarker::ReferenceNumber && !(number >= 0 && number < GetMarkerCount()))
        return;
    if (number == TMarker::ReferenceNumber) {
        if (TMarker *reference = GetReferenceMarker())
            DeleteMarker(reference);
        EnableReference = false;
        if (ActiveMarker == TMarker::ReferenceNumber)
            ActiveMarker = LastOrdinaryNumber();
    } else {
        if (TMarker *marker = FindMarker(number))
            DeleteMarker(marker);
        // Each trace has its own active marker, so it moves only if the deleted one was active
        // here.
        if (ActiveMarker == number && ActiveMarker > 0)
            --ActiveMarker;
    }
    CheckRanges();
    Renumber();
    RFFilterStats = IsPassbandValid();
}

// The position is kept in the marker itself, the reference included, so renumbering in between
// does not mix them up. There is one level only: a second save overwrites the first before
// RestoreRelativePositions can bring it back.
void TMarkerList::SaveRelativePositions()
{
    for (int k = 0; k < Count(); ++k)
        GetItem(k)->SavedRelativeX = GetItem(k)->RelativeX;
}

void TMarkerList::RestoreRelativePositions()
{
    for (int k = 0; k < Count(); ++k)
        GetItem(k)->SetRelativeX(GetItem(k)->SavedRelativeX);
}

// ---- update and results ----

void TMarkerList::UpdateAll()
{
    // While this is set, UpdateStatistics works out the whole-trace figures once only, however
    // often it is called during the marker updates.
    FUpdating = true;
    // Cleared at the start of each pass, so that the first call calculates from the present trace.
    FWholeStatisticsDone = false;
    // Clears the flag on every way out, an exception included. Left set, it would make later calls
    // keep the old whole-trace figures.
    const auto reset = qScopeGuard([this] { FUpdating = false; });
    // The reference goes first, then the others by number, whatever their order in the container.
    if (EnableReference)
        if (TMarker *reference = GetReferenceMarker())
            reference->Update();
    const int n = GetMarkerCount();
    for (int i = 0; i < n; ++i)
        if (TMarker *marker = FindMarker(i))
            marker->Update();
    // After the markers, because both ranges take their ends from the markers' Argument.
    UpdateStatistics();
    UpdateFlatness();
}

// Gives the stimuli in rising order whichever marker stands further left: markers at 900 and 100
// give lo = 100 and hi = 900. If either marker is missing, lo and hi stay untouched.
bool TMarkerList::MarkerStimuli(int a, int b, double &lo, double &hi) const
{
    const TMarker *first = FindMarker(a);
    const TMarker *second = FindMarker(b);
    if (!first || !second)
        return false;
    lo = std::min(first->Argument, second->Argument);
    hi = std::max(first->Argument, second->Argument);
    return true;
}

// Covers either the stretch between two markers or the whole trace. If a marker of the range is
// missing, the previous results stay.
void TMarkerList::UpdateStatistics()
{
    if (!Statistics)
        return;
    TTraceStatistics s;
    if (StatRange) {
        double lo = 0;
        double hi = 0;
        if (!MarkerStimuli(StatStart, StatStop, lo, hi))
            return;
        s = FTrace->GetRangeStatistics(lo, hi, true);
    } else {
        // Only the whole-trace case may be skipped: marker moves do not change its extent, whereas
        // a range between markers moves with them.
        if (FUpdating && FWholeStatisticsDone)
            return;
        s = FTrace->GetTraceStatistics(true);
        // Outside UpdateAll this stores false, so a later call calculates afresh.
        FWholeStatisticsDone = FUpdating;
    }
    StatMean = s.Mean;
    StatStdDev = s.StdDev;
    StatPeakToPeak = s.Max - s.Min;
}

void TMarkerList::UpdateFlatness()
{
    if (!Flatness)
        return;
    double lo = 0;
    double hi = 0;
    if (!MarkerStimuli(FlatnessStart, FlatnessStop, lo, hi))
        return;
    const TFlatnessResult f = FTrace->GetFlatness(lo, hi);
    FlatnessRise = f.Rise;
    FlatnessAbove = f.Above;
    FlatnessBelow = f.Below;
    // Taken at the lower stimulus, which belongs to the FlatnessStop marker when that one stands
    // left of FlatnessStart.
    FlatnessStartValue = FTrace->InterpolateValue(lo);
}

// One marker used for both ends is no range. The StatRange switch is not looked at, so
// SetStatRange can ask before it turns the switch on.
bool TMarkerList::IsStatRangeValid() const
{
    return StatStart != StatStop && MarkerExists(StatStart) && MarkerExists(StatStop);
}

bool TMarkerList::IsFlatnessRangeValid() const
{
    return FlatnessStart != FlatnessStop && MarkerExists(FlatnessStart) &&
           MarkerExists(FlatnessStop);
}

// Includes the present switch, so assigning the result to RFFilterStats can turn it off but never
// on. Callers use this after a marker or a passband number has changed.
bool TMarkerList::IsPassbandValid() const
{
    return RFFilterStats && MarkerExists(PassbandStart) && MarkerExists(PassbandStop);
}

// Depends on the same switch as the passband, but missing stopband markers only make this false
// and leave the switch on.
bool TMarkerList::IsStopbandValid() const
{
    return RFFilterStats && MarkerExists(StopbandStart) && MarkerExists(StopbandStop);
}

// ---- statistics and flatness settings ----

void TMarkerList::SetStatistics(bool on)
{
    if (on == Statistics)
        return;
    Statistics = on;
    if (on)
        UpdateStatistics();
    Changed();
}

void TMarkerList::SetStatRange(bool on)
{
    if (on == StatRange)
        return;
    // A refused request is not an early return: it runs on to Changed, so listeners are told
    // although the switch stayed off.
    if (on && !IsStatRangeValid())
        on = false;
    StatRange = on;
    UpdateStatistics();
    Changed();
}

// The number is kept even if it ends the range; the statistics then fall back to the whole trace.
// The order of calls matters: going from 0 ... 1 to 1 ... 2 by setting the start first gives 1 ...
// 1 and switches the range off, while setting the stop first passes through 0 ... 2 and keeps it
// on.
void TMarkerList::SetStatStart(int number)
{
    if (number == StatStart)
        return;
    StatStart = number;
    if (!IsStatRangeValid())
        StatRange = false;
    UpdateStatistics();
    Changed();
}

// The rules of SetStatStart hold for this end too.
void TMarkerList::SetStatStop(int number)
{
    if (number == StatStop)
        return;
    StatStop = number;
    if (!IsStatRangeValid())
        StatRange = false;
    UpdateStatistics();
    Changed();
}

void TMarkerList::SetFlatness(bool on)
{
    if (on == Flatness)
        return;
    // Flatness has no whole-trace form to fall back on, so without two different existing markers
    // it stays off.
    if (on && !IsFlatnessRangeValid())
        on = false;
    Flatness = on;
    if (on)
        UpdateFlatness();
    Changed();
}

void TMarkerList::SetFlatnessStart(int number)
{
    if (number == FlatnessStart)
        return;
    FlatnessStart = number;
    // An end that is missing or equal to the other one switches flatness off altogether; its last
    // results then stay as they were.
    if (!IsFlatnessRangeValid())
        Flatness = false;
    if (Flatness)
        UpdateFlatness();
    Changed();
}

void TMarkerList::SetFlatnessStop(int number)
{
    if (number == FlatnessStop)
        return;
    FlatnessStop = number;
    if (!IsFlatnessRangeValid())
        Flatness = false;
    if (Flatness)
        UpdateFlatness();
    Changed();
}

// ---- bandwidth ----

void TMarkerList::SetBandwidthSearch(bool on)
{
    if (on == BandwidthSearch)
        return;
    BandwidthSearch = on;
    Changed();
}

void TMarkerList::SetBandwidthType(int type)
{
    if (type == BandwidthType)
        return;
    BandwidthType = type;
    Changed();
}

void TMarkerList::SetBandwidthRef(int reference)
{
    if (reference == BandwidthRef)
        return;
    BandwidthRef = reference;
    Changed();
}

void TMarkerList::SetBandwidthValue(double value)
{
    if (std::isnan(value) || SameValue(value, BandwidthValue))
        return;
    BandwidthValue = value;
    Changed();
}

// Only type 0 is BPAS; every other number reads as NOTC.
QString TMarkerList::GetBandwidthTypeKeyword() const
{
    return BandwidthType == 0 ? QStringLiteral("BPAS") : QStringLiteral("NOTC");
}

// Text that does not start with BPAS selects type 1, an unknown word included.
void TMarkerList::SetBandwidthTypeKeyword(const QString &text)
{
    SetBandwidthType(MatchesKeyword(text, "BPAS") ? 0 : 1);
}

// 0 is MAX and 2 is MIN; 1 and any number outside the three read as MARK.
QString TMarkerList::GetBandwidthRefKeyword() const
{
    if (BandwidthRef == 0)
        return QStringLiteral("MAX");
    if (BandwidthRef == 2)
        return QStringLiteral("MIN");
    return QStringLiteral("MARK");
}

// There is no error path: text that matches neither MAX nor MIN selects 1, the MARK setting.
void TMarkerList::SetBandwidthRefKeyword(const QString &text)
{
    if (MatchesKeyword(text, "MAX"))
        SetBandwidthRef(0);
    else if (MatchesKeyword(text, "MIN"))
        SetBandwidthRef(2);
    else
        SetBandwidthRef(1);
}

// ---- RF filter ----

void TMarkerList::SetRFFilterStats(bool on)
{
    if (on == RFFilterStats)
        return;
    // The markers are tested here directly because IsPassbandValid also asks for the switch, which
    // is still off when it is to be turned on.
    if (!on || (MarkerExists(PassbandStart) && MarkerExists(PassbandStop)))
        RFFilterStats = on;
    // The pages re-read the switch also when the request was refused.
    Changed();
}

void TMarkerList::SetPassbandStart(int number)
{
    if (number == PassbandStart)
        return;
    PassbandStart = number;
    // A passband end without a marker switches the filter results off; choosing an existing one
    // later does not switch them on again.
    RFFilterStats = IsPassbandValid();
    Changed();
}

void TMarkerList::SetPassbandStop(int number)
{
    if (number == PassbandStop)
        return;
    PassbandStop = number;
    RFFilterStats = IsPassbandValid();
    Changed();
}

// Unlike the passband setters, this leaves RFFilterStats alone; IsStopbandValid answers for the
// new number when asked.
void TMarkerList::SetStopbandStart(int number)
{
    if (number == StopbandStart)
        return;
    StopbandStart = number;
    Changed();
}

void TMarkerList::SetStopbandStop(int number)
{
    if (number == StopbandStop)
        return;
    StopbandStop = number;
    Changed();
}

// ---- read-out table ----

void TMarkerList::SetXPosition(double percent)
{
    if (std::isnan(percent))
        return;
    // Limited before the comparison, so asking for 120 when the table already stands at 100 counts
    // as no change.
    percent = EnsureRange(percent, 0.0, 100.0);
    if (SameValue(percent, XPosition))
        return;
    XPosition = percent;
    Changed();
}

void TMarkerList::SetYPosition(double percent)
{
    if (std::isnan(percent))
        return;
    percent = EnsureRange(percent, 0.0, 100.0);
    if (SameValue(percent, YPosition))
        return;
    YPosition = percent;
    Changed();
}

namespace
{

// Where a span of width inner starting at innerStart stands within a span
// of width outer starting at outerStart, in percent of the free room.
double PercentOfFreeRoom(int outerStart, int outerEnd, int innerStart, int innerEnd)
{
    // The room left once the inner span is taken off the outer one, reckoned in double so that the
    // integer differences cannot overflow.
    const double free =
        (static_cast<double>(outerEnd) - outerStart) - (static_cast<double>(innerEnd) - innerStart);
    // An inner span as wide as the outer one has no room to move; this also avoids dividing by
    // zero.
    if (free == 0)
        return 0;
    // An outer span 0 ... 400 and an inner one 50 ... 150 leave 300 free, and 50 / 300 gives about
    // 16.7 percent. An inner span wider than the outer works too: -50 ... 150 over 0 ... 100 gives
    // -50 / -100, which is 50 percent.
    return EnsureRange(100.0 * (static_cast<double>(innerStart) - outerStart) / free, 0.0, 100.0);
}

} // namespace

// Derived from the rectangle in ReadoutRect, not from XPosition, so the two can differ until
// StoreReadoutPosition takes the value over.
double TMarkerList::GetReadoutXPercent() const
{
    const TPlotRect p = GetRangeView()->SubViewPlotRect(FTrace);
    return PercentOfFreeRoom(p.Left, p.Right, ReadoutRect.Left, ReadoutRect.Right);
}

double TMarkerList::GetReadoutYPercent() const
{
    const TPlotRect p = GetRangeView()->SubViewPlotRect(FTrace);
    return PercentOfFreeRoom(p.Top, p.Bottom, ReadoutRect.Top, ReadoutRect.Bottom);
}

void TMarkerList::StoreReadoutPosition()
{
    const double x = GetReadoutXPercent();
    const double y = GetReadoutYPercent();
    if (SameValue(x, XPosition) && SameValue(y, YPosition))
        return;
    // Written directly, as SetXPosition and SetYPosition would each ask for a repaint and fire a
    // change of their own; this way both axes go out in one event.
    XPosition = x;
    YPosition = y;
    // The plot has drawn the table there already: no repaint.
    GetRangeView()->FireChange(this);
}

// ---- state ----

QString TMarkerList::MarkerSection(const QString &section, int number)
{
    // Number 3 under section "S" gives "SMarker3". Save, Load and NoteUnreadValues all build the
    // name here, so they agree on it.
    return section + QStringLiteral("Marker") + QString::number(number);
}

// The last argument of each write is the value at which the key may be left out, so it has to
// equal the default Load uses for that key. Changing only one of the two would make a saved state
// come back different.
void TMarkerList::Save(TCustomIniFile &ini, const QString &section) const
{
    auto writeInt = [&](const char *key, int value, int def) {
        WriteIntegerIfChanged(ini, section, QLatin1String(key), value, def);
    };
    auto writeBool = [&](const char *key, bool value, bool def) {
        WriteBoolIfChanged(ini, section, QLatin1String(key), value, def);
    };
    auto writeFloat = [&](const char *key, double value, double def) {
        WriteFloatIfChanged(ini, section, QLatin1String(key), value, def);
    };
    writeInt("ActiveMarker", ActiveMarker, 0);
    const int count = GetMarkerCount();
    writeInt("CountMarker", count, 0);
    // The section numbers are the marker numbers 0 ... count - 1. The reference is not in the
    // count and has a section of its own, written only while it is enabled.
    for (int i = 0; i < count; ++i)
        if (const TMarker *marker = FindMarker(i))
            marker->Save(ini, MarkerSection(section, i));
    writeBool("EnableMemoryValue", EnableMemoryValue, false);
    writeBool("EnableReference", EnableReference, false);
    if (EnableReference)
        if (const TMarker *reference = GetReferenceMarker())
            reference->Save(ini, MarkerSection(section, TMarker::ReferenceNumber));
    writeFloat("XPosition", XPosition, 50.0);
    writeFloat("YPosition", YPosition, 0.0);
    writeBool("Statistics", Statistics, false);
    writeBool("StatRange", StatRange, false);
    writeInt("StatStart", StatStart, 0);
    writeInt("StatStop", StatStop, 1);
    writeBool("Flatness", Flatness, false);
    writeInt("FlatnessStart", FlatnessStart, 0);
    writeInt("FlatnessStop", FlatnessStop, 1);
    writeBool("BandwidthSearch", BandwidthSearch, false);
    writeInt("BandwidthType", BandwidthType, 0);
    writeInt("BandwidthRef", BandwidthRef, 0);
    writeFloat("BandwidthValue", BandwidthValue, -3.0);
    writeBool("RFFilterStats", RFFilterStats, false);
    writeInt("PassbandStart", PassbandStart, 0);
    writeInt("PassbandStop", PassbandStop, 1);
    writeInt("StopbandStart", StopbandStart, 2);
    writeInt("StopbandStop", StopbandStop, 3);
}

// Replaces the markers and all settings by writing the fields directly: no notification, no
// synchronisation with coupled traces and no new results. Those are left to the caller and the
// next update.
void TMarkerList::Load(const TCustomIniFile &ini, const QString &section)
{
    auto readInt = [&](const char *key, int def) {
        return ini.ReadInteger(section, QLatin1String(key), def);
    };
    auto readBool = [&](const char *key, bool def) {
        return ini.ReadBool(section, QLatin1String(key), def);
    };
    // Positions that are not finite take their default, others are pulled
    // into the table's percent range.
    auto readPercent = [&](const char *key, double def) {
        const double v = ini.ReadFloat(section, QLatin1String(key), def);
        return std::isfinite(v) ? EnsureRange(v, 0.0, 100.0) : def;
    };

    // Runs until the container is empty, reference included; nothing of the old list is merged
    // with the loaded one.
    while (Count() > 0)
        DeleteMarker(GetItem(Count() - 1));
    EnableReference = false;
    ActiveMarker = 0;

    // Limits what a damaged file can ask for: a count of -3 creates no marker, and one above
    // MaxMarkers creates MaxMarkers.
    const int count = std::clamp(readInt("CountMarker", 0), 0, MaxMarkers);
    for (int i = 0; i < count; ++i)
        CreateMarker(i);
    EnableMemoryValue = readBool("EnableMemoryValue", false);
    EnableReference = readBool("EnableReference", false);
    if (EnableReference)
        CreateMarker(TMarker::ReferenceNumber);
    // FindMarker cannot return null here, as the loop above has created exactly these numbers. All
    // markers, the reference too, exist before the first one reads its section.
    for (int i = 0; i < count; ++i)
        FindMarker(i)->Load(ini, MarkerSection(section, i));
    if (TMarker *reference = GetReferenceMarker())
        reference->Load(ini, MarkerSection(section, TMarker::ReferenceNumber));

    XPosition = readPercent("XPosition", 50.0);
    YPosition = readPercent("YPosition", 0.0);
    // Switches and marker numbers are taken as they stand in the file. If a range names a missing
    // marker, UpdateStatistics and UpdateFlatness find no stimuli and leave their results alone.
    Statistics = readBool("Statistics", false);
    StatRange = readBool("StatRange", false);
    StatStart = readInt("StatStart", 0);
    StatStop = readInt("StatStop", 1);
    Flatness = readBool("Flatness", false);
    FlatnessStart = readInt("FlatnessStart", 0);
    FlatnessStop = readInt("FlatnessStop", 1);
    BandwidthSearch = readBool("BandwidthSearch", false);
    BandwidthType = readInt("BandwidthType", 0);
    BandwidthRef = readInt("BandwidthRef", 0);
    {
        // Unlike the positions, a finite value is not limited to a range; only one that is not
        // finite takes the default.
        const double v = ini.ReadFloat(section, QStringLiteral("BandwidthValue"), -3.0);
        BandwidthValue = std::isfinite(v) ? v : -3.0;
    }
    RFFilterStats = readBool("RFFilterStats", false);
    PassbandStart = readInt("PassbandStart", 0);
    PassbandStop = readInt("PassbandStop", 1);
    StopbandStart = readInt("StopbandStart", 2);
    StopbandStop = readInt("StopbandStop", 3);
    ActiveMarker = std::max(readInt("ActiveMarker", 0), 0);
}

// Follows Load key by key and in the same order, so a key added there belongs here as well. The
// flag tells whole numbers, with the switches among them (true), from floating-point ones (false).
void TMarkerList::NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                   QStringList &unread)
{
    NoteUnreadNumbersIn(ini, section, {"CountMarker", "EnableMemoryValue", "EnableReference"}, true,
                        unread);
    // The same limit as in Load, so only marker sections that Load would read are examined.
    const int count =
        std::clamp(ini.ReadInteger(section, QStringLiteral("CountMarker"), 0), 0, MaxMarkers);
    for (int i = 0; i < count; ++i)
        TMarker::NoteUnreadValues(ini, MarkerSection(section, i), unread);
    // The reference's section counts only when the switch is on, just as Load reads it only then.
    if (ini.ReadBool(section, QStringLiteral("EnableReference"), false))
        TMarker::NoteUnreadValues(ini, MarkerSection(section, TMarker::ReferenceNumber), unread);
    NoteUnreadNumbersIn(ini, section, {"XPosition", "YPosition"}, false, unread);
    NoteUnreadNumbersIn(ini, section,
                        {"Statistics", "StatRange", "StatStart", "StatStop", "Flatness",
                         "FlatnessStart", "FlatnessStop", "BandwidthSearch", "BandwidthType",
                         "BandwidthRef"},
                        true, unread);
    NoteUnreadNumberIn(ini, section, QStringLiteral("BandwidthValue"), false, unread);
    NoteUnreadNumbersIn(ini, section,
                        {"RFFilterStats", "PassbandStart", "PassbandStop", "StopbandStart",
                         "StopbandStop", "ActiveMarker"},
                        true, unread);
}
