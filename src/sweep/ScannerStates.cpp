// The sweep state machine: starting, triggering, stepping from item to item
// and ending a pass, exclusive measurements, standby, power saving with its
// temperature guard, the sweep-time statistics, and the setters, which all
// follow one pattern: an unchanged value does nothing; otherwise stop (or
// abort), store, rebuild or resend what depends on it, notify, restart.

#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "Range.h"
#include "ScannerLink.h"
#include "ScannerUnit.h"
#include "SweepServices.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// Decides when the device measures, waits or rests. Start and StartPass meet in StartFrom, which
// weighs standby, power, exclusive mode, trigger source and mode; MeasurementArrived then marks
// the pass as measuring, ItemFinished moves through ScanList, and OnSweepDone closes the pass.
// Under power saving ItemFinished only announces a pause and leaves SweepEndPending set, so
// OnSweepDone has to be called afterwards. SweepStopwatch, Overheated and PowerSavePaused are
// shared by these steps. Setters for trigger and reference connectors ask the conflict checks at
// the end first and leave everything as it was when a jack is taken.
std::function<std::int64_t()> SweepClock = [] {
    // The steady clock never runs backwards, so a change of the system time cannot make a sweep
    // time negative.
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
};

namespace
{

bool IsModelIn(int model, int low, int high)
{
    return model >= low && model <= high;
}

// Models whose trigger and reference connectors are shared: 6-9 and 17
// share between trigger output, trigger input and the reference jacks;
// 11-16 have fewer jacks and share less.
bool SharesAllJacks(int model)
{
    return IsModelIn(model, 6, 9) || model == 17;
}

bool SharesSomeJacks(int model)
{
    return IsModelIn(model, 11, 16);
}

} // namespace

void TScanner::StartSweepTimer()
{
    SweepStopwatch = SweepClock();
}

double TScanner::SweepElapsed() const
{
    // Subtracting as integers before converting keeps the full resolution: 2,500,000,000 ns of
    // difference becomes 2.5 s.
    return static_cast<double>(SweepClock() - SweepStopwatch) * 1e-9;
}

void TScanner::Start(std::int32_t index)
{
    StartFrom(index, false);
}

void TScanner::StartPass()
{
    StartFrom(0, true);
}

// evenInHold matters in one place only, the Hold case of the default branch. Everywhere else a
// start from Start and one from StartPass behave alike.
void TScanner::StartFrom(std::int32_t index, bool evenInHold)
{
    if (Standby || IsPowerBlocked())
        return;
    // The event comes before the list is looked at, so a handler that changes ScanList still
    // affects this start.
    FireEvent(OnBeforeStart, this);
    if (ScanList.empty()) {
        SetState(ScanHold);
        return;
    }
    // Normally the stopwatch runs on from the end of the previous pass. It is restarted here only
    // when that span would mislead: after a reset of the statistics, or when a power-saving pause
    // lies in between. A start at a later item leaves it alone, since the pass is already under
    // way.
    if (index == 0 && (SweepTimeReset || PowerSaving))
        StartSweepTimer();
    // Clamped before the cast: -1 would otherwise become a huge unsigned item number.
    const auto item = static_cast<unsigned>(std::max(index, 0));
    if (ExclusiveMode) {
        // A private measurement runs now, whatever the trigger settings say.
        if (PowerSavePaused)
            LeavePowerSavePause();
        StartItem(item);
        return;
    }
    switch (TriggerSource) {
    case TriggerBus:
        if (PowerSaving)
            EnterPowerSavePause();
        SetState(ScanWait);
        break;
    case TriggerExt:
        if (PowerSaving)
            EnterPowerSavePause();
        ArmExternalTrigger();
        break;
    default:
        // In Hold a plain Start ends here without measuring. An overheated device starts nothing
        // in either case; GuardTemperature asks for a new start once it has cooled.
        if (TriggerMode != TriggerHold) {
            if (!(PowerSaving && Overheated))
                StartItem(item);
        } else if (evenInHold && !(PowerSaving && Overheated)) {
            // Hold pauses a power-saving device; the pass asked for wakes it.
            if (PowerSavePaused)
                LeavePowerSavePause();
            StartItem(item);
        }
        break;
    }
}

// Releases a pass that waits in ScanWait. External triggering is left out because there the start
// shows itself through the first data, in MeasurementArrived.
void TScanner::Trigger()
{
    // A link that went away leaves the state it had: without an instrument
    // a trigger starts nothing, as at a start without one.
    if (!Connected || Standby || IsPowerBlocked() || ExclusiveMode || State != ScanWait ||
        TriggerSource == TriggerExt)
        return;
    // Timed from the trigger, so the wait for it does not count as sweep time.
    StartSweepTimer();
    // A trigger that comes while overheated is dropped, not remembered; the state is not changed
    // here.
    if (!(PowerSaving && Overheated))
        StartItem(0);
}

void TScanner::MeasurementArrived()
{
    // After a wait for its trigger the sweep runs from its first data on.
    const bool triggered = State == ScanWait;
    if (triggered)
        StartSweepTimer();
    // The previous state had to be read above, since this overwrites it. Data that follows finds
    // ScanMeas and so does not restart the stopwatch.
    SetState(ScanMeas);
    if (triggered && !WatchArmed)
        ArmSweepWatch();
    SweepPointHeard();
}

void TScanner::ItemFinished()
{
    // Adding one to the index, rather than taking one from the size, keeps an empty list from
    // wrapping around to a huge bound.
    if (CurrentItem >= 0 && static_cast<std::size_t>(CurrentItem) + 1 < ScanList.size()) {
        StartItem(static_cast<unsigned>(CurrentItem + 1));
        return;
    }
    // The instrument is done; a pause or the end of the pass follows.
    DisarmSweepWatch();
    if (!PowerSaving) {
        PauseLength = 0;
        OnSweepDone();
        return;
    }
    // The pause is derived from the time this pass took, in seconds, so the stopwatch must not be
    // restarted before this line.
    PauseLength = PowerSavePauseMs(SweepElapsed() + 0.25);
    // The main window takes the pause and then ends the pass.
    SweepEndPending = true;
    FireEvent(OnPowerSavePause, this);
}

void TScanner::OnSweepDone()
{
    // Cleared before the events below: a handler that switches to Hold runs SetTriggerMode, which
    // would otherwise end the same pass a second time.
    SweepEndPending = false;
    const double t = SweepElapsed();
    // With power saving on this happens at every pass, so mean and maximum then describe the last
    // pass alone.
    if (SweepTimeReset || PowerSaving) {
        SweepTimeReset = false;
        SweepTimeCount = 0;
        SweepTimeMax = t;
        SweepTimeMean = t;
    }
    // Running mean, weighted by the count. Passes of 3.0, 2.0 and 2.3 s after a reset give 3.0,
    // then 2.0 (the 2.5 computed here is replaced below), then (2 * 2.0 + 2.3) / 3 = 2.1.
    SweepTimeMean = (SweepTimeCount * SweepTimeMean + t) / (SweepTimeCount + 1);
    // The first pass after a reset carries the settling of the new
    // settings; the second replaces it.
    if (SweepTimeCount == 1)
        SweepTimeMean = t;
    // The count stops at 10, so from then on each new pass weighs 1/11 and the mean keeps
    // following slow changes.
    if (SweepTimeCount < 10)
        ++SweepTimeCount;
    SweepTimeMax = std::max(SweepTimeMax, t);
    // The next pass is measured from this end to its own end, so the gap before its start is
    // included.
    if (!PowerSaving)
        StartSweepTimer();
    // Set before the events, so that a handler which starts the next pass does not have its new
    // state overwritten.
    SetState(ScanHold);
    FireEvent(OnSweepEnd, this);
    FireEvent(OnAfterSweep, this);
}

// Resends the commands of the item being measured, and only if its range is in step mode; for any
// other item, or an index outside the list, nothing is sent.
void TScanner::ReprogramCurrentItem()
{
    if (CurrentItem < 0 || static_cast<std::size_t>(CurrentItem) >= ScanList.size())
        return;
    TScanItem &item = ScanList[static_cast<std::size_t>(CurrentItem)];
    if (!item.Range || !item.Range->StepMode)
        return;
    BuildItemCommands(item);
    Enqueue(item.Commands);
}

void TScanner::SetExclusiveMode(bool on)
{
    if (on == ExclusiveMode)
        return;
    ExclusiveMode = on;
    if ((State == ScanMeas || (State == ScanWait && TriggerSource == TriggerExt)) && Link) {
        // The watch's values are read before it is disarmed and handed to ResyncUnderWatch, which
        // gets zero as the expected time if no watch was running.
        const bool watched = WatchArmed && State == ScanMeas;
        const std::int64_t heardAt = WatchHeardAt;
        const double expectedMs = watched ? ExpectedSweepRemainingMs() : 0;
        // What was in flight is dropped: the next start arms the watch.
        DisarmSweepWatch();
        ResyncUnderWatch(watched, heardAt, expectedMs);
    }
    // An exclusive measurement runs on the internal reference.
    if (ReferenceSource == 1)
        SendReferenceConfig();
}

void TScanner::SetStandby(bool on)
{
    if (on == Standby)
        return;
    if (!on) {
        // StartFrom gives up while Standby is set, so the device is woken before any start is
        // asked for. This setter does not assign Standby itself.
        SetDeviceStandby(false);
        // Waking up in Hold still makes one sweep.
        if (TriggerMode == TriggerHold)
            SetTriggerMode(TriggerSingle);
        else
            Start(0);
        return;
    }
    Stop();
    SetDeviceStandby(true);
}

void TScanner::SetPowerSaving(bool on)
{
    if (on == PowerSaving)
        return;
    // Stored even in standby, where nothing else is done; the start on waking then goes by the new
    // value.
    PowerSaving = on;
    FireEvent(OnSettingsChanged, this);
    if (Standby)
        return;
    switch (TriggerMode) {
    case TriggerHold:
        if (on)
            EnterPowerSavePause();
        else if (LeavePowerSavePause())
            Start(0);
        break;
    case TriggerSingle:
        Stop();
        Start(0);
        break;
    default:
        if (on) {
            // An idle device only enters its pause. One that measures or waits is stopped and
            // started again, so that StartFrom applies power saving to it.
            if (State == ScanHold) {
                EnterPowerSavePause();
            } else {
                Stop();
                Start(0);
            }
        } else {
            // GuardTemperature returns early once power saving is off and could no longer clear
            // the flag.
            Overheated = false;
            if (State == ScanHold) {
                if (LeavePowerSavePause())
                    Start(0);
            } else {
                Stop();
                LeavePowerSavePause();
                Start(0);
            }
        }
        break;
    }
}

void TScanner::GuardTemperature()
{
    if (!PowerSaving || !IsModelIn(ConnectedModelIndex(), 11, 17))
        return;
    const double t = GetTemperature();
    // The band lies evenly around the limit. With a limit of 60 and a hysteresis of 4, the device
    // stops above 62 and resumes below 58; between them nothing changes, which prevents rapid
    // switching.
    const double half = Hysteresis / 2;
    if (!Overheated && t > TemperatureLimit + half) {
        // Set before Stop, so that a start asked for meanwhile already finds the device blocked.
        Overheated = true;
        Stop();
        if (!PowerSavePaused)
            EnterPowerSavePause();
    } else if (Overheated && t < TemperatureLimit - half) {
        Overheated = false;
        Start(0);
    }
}

// ------------------------------------------------------------------ setters

void TScanner::Restart()
{
    Start(0);
}

void TScanner::SetTriggerMode(std::int32_t mode)
{
    if (mode == TriggerMode)
        return;
    // Stored first, because Restart leads to StartFrom, which reads the mode to decide whether to
    // measure.
    TriggerMode = mode;
    FireEvent(OnSettingsChanged, this);
    if (mode != TriggerHold)
        MarkSweepTimeStale();
    Sweep().DisablePauseTimer();
    // With its pause timer gone, a pass that waited for the end of its pause
    // would never end: Stop leaves a paused device alone, and nothing starts
    // in Hold. End it now, so the state and the sweep-end events come.
    if (mode == TriggerHold && SweepEndPending)
        OnSweepDone();
    Stop();
    if (mode != TriggerHold)
        Restart();
}

void TScanner::SetTriggerSource(std::int32_t source)
{
    if (source == TriggerSource)
        return;
    QString connector;
    // A refusal is silent: the connector's name is not passed on and no event is fired. Callers
    // that want to tell the user must ask the check themselves.
    if (CheckTriggerSourceConflict(connector, source))
        return;
    // Aborted while TriggerSource still names the old source, which is the one the pass was
    // started with.
    Abort();
    TriggerSource = source;
    FireEvent(OnSettingsChanged, this);
    Restart();
}

void TScanner::SetTriggerEvent(std::int32_t event)
{
    if (event == TriggerEvent)
        return;
    TriggerEvent = event;
    FireEvent(OnSettingsChanged, this);
    if (TriggerMode != TriggerHold) {
        Stop();
        Restart();
    }
}

void TScanner::SetTriggerInPolarity(std::int32_t polarity)
{
    if (polarity == TriggerInPolarity)
        return;
    TriggerInPolarity = polarity;
    FireEvent(OnSettingsChanged, this);
    if (TriggerSource == TriggerExt) {
        Stop();
        Restart();
    }
}

void TScanner::SetTriggerInPosition(std::int32_t position)
{
    if (position == TriggerInPosition)
        return;
    TriggerInPosition = position;
    FireEvent(OnSettingsChanged, this);
    if (TriggerSource == TriggerExt) {
        Stop();
        Restart();
    }
}

void TScanner::SetTriggerDelay(double seconds)
{
    // NaN passes through the clamp and equals nothing, so without this test it would be stored as
    // the delay.
    if (std::isnan(seconds))
        return;
    // The device counts the delay in steps of 100 ns.
    const double limited = std::clamp(seconds, 0.0, 100.0);
    // Rounds to the nearest step: 2.6e-7 s gives floor(2.6 + 0.5) = 3 steps, 3e-7 s. Comparing the
    // rounded value lets a change too small to matter count as none.
    const double rounded = std::floor(limited / 1e-7 + 0.5) * 1e-7;
    if (rounded == TriggerDelay)
        return;
    TriggerDelay = rounded;
    FireEvent(OnSettingsChanged, this);
    if (TriggerSource == TriggerExt) {
        Stop();
        Restart();
    }
}

void TScanner::SetTriggerOutEnable(bool on)
{
    if (on == TriggerOutEnable)
        return;
    QString connector;
    if (CheckTriggerOutConflict(connector))
        return;
    TriggerOutEnable = on;
    FireEvent(OnSettingsChanged, this);
    Stop();
    SendTriggerConfig();
    Restart();
}

void TScanner::SetTriggerOutPolarity(std::int32_t polarity)
{
    if (polarity == TriggerOutPolarity)
        return;
    TriggerOutPolarity = polarity;
    FireEvent(OnSettingsChanged, this);
    Stop();
    SendTriggerConfig();
    Restart();
}

void TScanner::SetTriggerOutPosition(std::int32_t position)
{
    if (position == TriggerOutPosition)
        return;
    TriggerOutPosition = position;
    FireEvent(OnSettingsChanged, this);
    Stop();
    SendTriggerConfig();
    Restart();
}

void TScanner::SetReferenceSource(std::int32_t source)
{
    if (source == ReferenceSource)
        return;
    QString connector;
    if (CheckReferenceSourceConflict(connector))
        return;
    ReferenceSource = source;
    FireEvent(OnSettingsChanged, this);
    Stop();
    SendReferenceConfig();
    Restart();
}

void TScanner::SetReferenceOutEnable(bool on)
{
    if (on == ReferenceOutEnable)
        return;
    QString connector;
    if (CheckReferenceOutConflict(connector))
        return;
    ReferenceOutEnable = on;
    FireEvent(OnSettingsChanged, this);
    Stop();
    SendReferenceConfig();
    Restart();
}

void TScanner::SetLowPower(bool on)
{
    if (on == LowPower)
        return;
    Stop();
    LowPower = on;
    // Scan items refer to their ranges, so the ranges are renewed before the list is rebuilt from
    // them.
    ReinitRanges();
    RebuildScanList();
    FireEvent(OnSettingsChanged, this);
    Restart();
}

void TScanner::SetRFOff(bool on)
{
    if (on == RFOff)
        return;
    Stop();
    RFOff = on;
    RebuildScanList();
    FireEvent(OnSettingsChanged, this);
    Restart();
}

// Sends nothing to the device and neither stops nor restarts, so a running sweep carries on.
void TScanner::SetBypassRipple(bool on)
{
    if (on == BypassRipple)
        return;
    BypassRipple = on;
    FireEvent(OnSettingsChanged, this);
}

void TScanner::SetLinkAddress(const QString &address)
{
    // The link's address, port and role are fixed while connected; a change asked for then is
    // ignored without notice.
    if (Connected || address == Address)
        return;
    Address = address;
    FireEvent(OnSettingsChanged, this);
}

void TScanner::SetLinkPort(std::int32_t port)
{
    if (Connected || port == Port)
        return;
    Port = port;
    FireEvent(OnSettingsChanged, this);
}

void TScanner::SetLinkIsServer(bool on)
{
    if (Connected || on == IsServer)
        return;
    IsServer = on;
    FireEvent(OnSettingsChanged, this);
}

// ---------------------------------------------------------- shared jacks

bool TScanner::CheckTriggerSourceConflict(QString &connector, std::int32_t requested) const
{
    const int model = ConnectedModelIndex();
    if (!TriggerOutEnable)
        return false;
    // Only a move to or from the external source can conflict. With trigger output on, model 8
    // refuses both directions, while model 12 refuses only the move to external. The connector is
    // written only when the result is true.
    const bool toExt = TriggerSource != TriggerExt && requested == TriggerExt;
    const bool fromExt = TriggerSource == TriggerExt && requested != TriggerExt;
    if ((SharesAllJacks(model) && (toExt || fromExt)) || (SharesSomeJacks(model) && toExt)) {
        connector = "TRIG OUT";
        return true;
    }
    return false;
}

bool TScanner::CheckTriggerOutConflict(QString &connector) const
{
    const int model = ConnectedModelIndex();
    // Switching the output off is always allowed, and without external triggering it can always be
    // switched on.
    if (TriggerOutEnable || TriggerSource != TriggerExt)
        return false;
    // On these models at most one of three uses can be active: trigger output together with
    // external trigger, reference input, or reference output. The two reference checks below keep
    // the same rule from their side.
    if (SharesAllJacks(model)) {
        if (ReferenceSource == 1)
            connector = "REF IN";
        else if (ReferenceOutEnable)
            connector = "REF OUT";
        else
            return false;
        return true;
    }
    if (SharesSomeJacks(model)) {
        connector = "TRIG IN";
        return true;
    }
    return false;
}

bool TScanner::CheckReferenceSourceConflict(QString &connector) const
{
    const int model = ConnectedModelIndex();
    // Only leaving source 0 is checked; going back to it frees a jack and cannot conflict.
    if (ReferenceSource != 0)
        return false;
    if (SharesAllJacks(model)) {
        if (TriggerOutEnable && TriggerSource == TriggerExt)
            connector = "TRIG OUT";
        else if (ReferenceOutEnable)
            connector = "REF OUT";
        else
            return false;
        return true;
    }
    // Here the trigger settings play no part: reference input and output exclude only each other.
    if (SharesSomeJacks(model) && ReferenceOutEnable) {
        connector = "REF OUT";
        return true;
    }
    return false;
}

bool TScanner::CheckReferenceOutConflict(QString &connector) const
{
    const int model = ConnectedModelIndex();
    // As with the trigger output, only switching on is checked. On model 12 with reference source
    // 1 it is refused with REF IN.
    if (ReferenceOutEnable)
        return false;
    if (SharesAllJacks(model)) {
        if (TriggerOutEnable && TriggerSource == TriggerExt)
            connector = "TRIG OUT";
        else if (ReferenceSource == 1)
            connector = "REF IN";
        else
            return false;
        return true;
    }
    if (SharesSomeJacks(model) && ReferenceSource == 1) {
        connector = "REF IN";
        return true;
    }
    return false;
}
