// The sweep's overrun watch: the expected times, and the scanner's side of it
// (arming with each item, progress with each point, the periodic look).

#include "SweepWatch.h"

#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "FPoint.h"
#include "Range.h"
#include "ScannerLink.h"
#include "ScannerUnit.h"

#include <QTimer>
#include <algorithm>

double ExpectedPointMs(const TRange &range, int i)
{
    if (i < 0 || i >= range.PointCount())
        return 0;
    // A bandwidth below 1 Hz is none the instrument has: the slowest it has
    // stands in, so that the estimate errs long.
    const std::int32_t ifbw = std::max<std::int32_t>(range.Point(i)->IFBW, 1);
    return std::max(range.PointDelay(i), 0.0) + 1200.0 / ifbw + DevicePointOverhead();
}

double ExpectedRemainingMs(const TRange &range, int done)
{
    const int n = range.PointCount();
    double total = 0;
    for (int r = std::max(done, 0); r < n; ++r)
        total += ExpectedPointMs(range, range.ReverseSweep ? n - 1 - r : r);
    return total;
}

double SweepOverrunAllowanceMs(double expectedMs)
{
    return SweepOverrunFactor * std::max(expectedMs, 0.0) + SweepOverrunFloorMs;
}

// ------------------------------------------------------------ the scanner

namespace
{

void SayTakenAsLost(double silentMs, double expectedMs)
{
    qWarning("Instrument link: nothing came for %.1f s of a sweep whose remaining points need "
             "%.1f s; the link is taken as lost",
             silentMs / 1000.0, expectedMs / 1000.0);
}

} // namespace

bool TScanner::SweepWatchApplies() const
{
    // Only the bridge's link can hang with its connections up (a bridge
    // process stopped while its machine answers); a USB instrument that goes
    // silent is left to its own removal, as it always was, so a sweep longer
    // than any estimate is never cut there.
    if (!Connected || !Device || Device->DemoMode || !Device->RemoteUSBEnable)
        return false;
    if (CurrentItem < 0 || static_cast<std::size_t>(CurrentItem) >= ScanList.size())
        return false;
    const TRange *range = ScanList[static_cast<std::size_t>(CurrentItem)].Range;
    // A point at a time (power meter, single steps) waits on the program or
    // the user between points; the capture channel's replies are no points.
    if (!range || range->StepMode || range->PowerMeterMode || range->SAChannel)
        return false;
    // With a trigger for every point the instrument waits between points.
    return !(TriggerSource == TriggerExt && TriggerEvent == 1);
}

void TScanner::ArmSweepWatch()
{
    if (!SweepWatchApplies()) {
        DisarmSweepWatch();
        return;
    }
    WatchArmed = true;
    WatchPointsDone = 0;
    WatchHeardAt = SweepClock();
    WatchBytesSeen = Link ? Link->BytesReceived() : 0;
    if (!FWatchTimer) {
        FWatchTimer = std::make_unique<QTimer>();
        FWatchTimer->setInterval(SweepWatchIntervalMs);
        const std::shared_ptr<bool> alive = FAlive;
        QObject::connect(FWatchTimer.get(), &QTimer::timeout, [this, alive] {
            if (!*alive)
                return;
            try {
                CheckSweepOverrun();
            } catch (const std::exception &e) {
                qWarning("Sweep watch: %s", e.what());
            } catch (...) {
                qWarning("Sweep watch: unknown error");
            }
        });
    }
    if (!FWatchTimer->isActive())
        FWatchTimer->start();
}

void TScanner::DisarmSweepWatch()
{
    // The timer stops at its next look: a fast continuous sweep arms and
    // disarms at every pass, and should not reschedule a timer each time.
    WatchArmed = false;
}

void TScanner::SweepPointHeard()
{
    if (!WatchArmed)
        return;
    ++WatchPointsDone;
    WatchHeardAt = SweepClock();
}

double TScanner::ExpectedSweepRemainingMs() const
{
    if (CurrentItem < 0 || static_cast<std::size_t>(CurrentItem) >= ScanList.size())
        return 0;
    const auto current = static_cast<std::size_t>(CurrentItem);
    const TRange *range = ScanList[current].Range;
    if (!range)
        return 0;
    double remaining = ExpectedRemainingMs(*range, WatchPointsDone);
    // An instrument measured slower than the estimate before, with the same
    // settings, is given its own pace.
    if (!SweepTimeReset && SweepTimeMax > 0) {
        double pass = 0;
        for (const TScanItem &item : ScanList)
            if (item.Range)
                pass += ExpectedRemainingMs(*item.Range, 0);
        if (pass > 0 && SweepTimeMax * 1000.0 > pass)
            remaining *= SweepTimeMax * 1000.0 / pass;
    }
    return remaining;
}

void TScanner::ResyncUnderWatch(bool watched, std::int64_t heardAt, double expectedMs)
{
    Link->Resync();
    if (!watched || !Link || !Link->RequestPending() || !FWatchTimer)
        return;
    // The stop itself may be what the hung link holds: whatever waited for
    // the sweep (a client's *OPC?) is then freed no later than the sweep's
    // own watch would have freed it.
    WatchOnRequest = true;
    WatchRequestHeardAt = heardAt;
    WatchRequestExpectedMs = expectedMs;
    WatchRequestBytes = Link->BytesReceived();
    if (!FWatchTimer->isActive())
        FWatchTimer->start();
}

bool TScanner::CheckRequestOverrun()
{
    if (!WatchOnRequest)
        return false;
    if (!Connected || !Link || !Link->RequestPending()) {
        WatchOnRequest = false;
        return false;
    }
    const std::int64_t now = SweepClock();
    const std::uint64_t bytes = Link->BytesReceived();
    if (bytes != WatchRequestBytes) {
        WatchRequestBytes = bytes;
        WatchRequestHeardAt = now;
        return false;
    }
    const double silentMs = static_cast<double>(now - WatchRequestHeardAt) * 1e-6;
    if (silentMs <= SweepOverrunFloorMs ||
        silentMs <= SweepOverrunAllowanceMs(WatchRequestExpectedMs))
        return false;
    WatchOnRequest = false;
    DisarmSweepWatch();
    SayTakenAsLost(silentMs, WatchRequestExpectedMs);
    Link->TakeAsLost();
    return true;
}

bool TScanner::CheckSweepOverrun()
{
    if (CheckRequestOverrun())
        return true;
    if (!WatchArmed) {
        if (FWatchTimer && !WatchOnRequest)
            FWatchTimer->stop();
        return false;
    }
    if (!SweepWatchApplies() || State != ScanMeas) {
        DisarmSweepWatch();
        return false;
    }
    const std::int64_t now = SweepClock();
    // Data that reached the link but waits for the program (which was busy)
    // shows an instrument at work.
    const std::uint64_t bytes = Link ? Link->BytesReceived() : 0;
    if (bytes != WatchBytesSeen) {
        WatchBytesSeen = bytes;
        WatchHeardAt = now;
        return false;
    }
    const double silentMs = static_cast<double>(now - WatchHeardAt) * 1e-6;
    if (silentMs <= SweepOverrunFloorMs)
        return false;
    const double expectedMs = ExpectedSweepRemainingMs();
    if (silentMs <= SweepOverrunAllowanceMs(expectedMs))
        return false;
    DisarmSweepWatch();
    SayTakenAsLost(silentMs, expectedMs);
    if (Link)
        Link->TakeAsLost();
    return true;
}
