/*
 * Turns the active channels into ready-made packet lists and runs the sweep over them. Each list
 * item pairs a channel with its packets, which the point builder for the connected model writes in
 * advance; StartItem and ArmExternalTrigger later queue them as they stand, so changed settings
 * take effect only after a rebuild. State changes go through SetState, which also disarms the
 * sweep watch on leaving measurement. Stop and Abort throw away what is in flight by a
 * resynchronisation, for which they must read the watch before disarming it.
 */
#include "ScannerUnit.h"

#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "MessageWaits.h"
#include "Range.h"
#include "ScannerLink.h"
#include "ScannerThreads.h"
#include "SweepServices.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

bool IsModelIn(int model, int low, int high)
{
    return model >= low && model <= high;
}

// Models with trigger inputs and outputs of their own.
bool HasTriggerHardware(int model)
{
    // Model 10 lies between the two spans and is left out.
    return IsModelIn(model, 5, 9) || IsModelIn(model, 11, 17);
}

// A configuration packet kept for the run: made at first use, cleared and
// rewritten at every later one.
TCmdRequest &FreshConfigPacket(std::vector<TCmdRequest> &slot, std::uint16_t type)
{
    if (slot.empty())
        slot.resize(1);
    // The whole packet is cleared because callers fill some bytes only under a condition; a byte
    // from the previous use would otherwise be sent again.
    slot[0] = TCmdRequest{};
    slot[0].SetU16(0, type);
    return slot[0];
}

} // namespace

TScanner::TScanner(TFObject *owner) : TFContainer(owner) {}

void TScanner::BeforeDestruction()
{
    // The items point at the children, which go next.
    ScanList.clear();
    SuspendedRanges.clear();
    WarmupRange = nullptr;
    TFContainer::BeforeDestruction();
}

void TScanner::Add(TFObject *child)
{
    TFContainer::Add(child);
}

void TScanner::Remove(TFObject *child)
{
    // An item must never outlive its channel: starting it would touch a
    // freed object.
    std::erase_if(ScanList, [child](const TScanItem &item) {
        // Only addresses are compared, as base pointers, since the child arrives as its base type.
        return static_cast<TFObject *>(item.Range) == child;
    });
    std::erase_if(SuspendedRanges,
                  [child](TRange *range) { return static_cast<TFObject *>(range) == child; });
    TFContainer::Remove(child);
}

void TScanner::RebuildScanList()
{
    Sweep().CancelRunningCalibration();
    // A 100001-point channel has megabytes of packets: the new lists reuse
    // the old ones' memory rather than have the system map and clear it again
    // on every settings change.
    std::vector<std::vector<TCmdRequest>> spare;
    spare.reserve(ScanList.size());
    for (TScanItem &item : ScanList)
        spare.push_back(std::move(item.Commands));
    ScanList.clear();
    PowerMeterSweep = false;
    for (int k = 0; k < Count(); ++k) {
        auto *range = dynamic_cast<TRange *>(Items(k));
        if (!range)
            continue;
        if (range->Active) {
            ScanList.push_back(TScanItem{range, {}});
            // Which old buffer an item receives does not matter: BuildItemCommands clears it
            // first, and clearing a vector keeps its capacity.
            if (!spare.empty()) {
                ScanList.back().Commands = std::move(spare.back());
                spare.pop_back();
            }
            BuildItemCommands(ScanList.back());
        }
        // Inactive channels count here too, so the meter can be connected for a channel that has
        // no item in the list.
        if (range->PowerMeterMode)
            PowerMeterSweep = true;
    }
    if (PowerMeterSweep)
        Sweep().PowerMeterConnect();
    else
        Sweep().PowerMeterDisconnect();
    MarkSweepTimeStale();
}

// Unlike RebuildScanList, this leaves a running calibration alone and does not mark the sweep time
// stale. On a model without power calibration packets the active channels still get items, but
// empty ones.
void TScanner::RebuildScanListForPowerCalibration()
{
    ScanList.clear();
    PowerMeterSweep = false;
    for (int k = 0; k < Count(); ++k) {
        auto *range = dynamic_cast<TRange *>(Items(k));
        if (!range)
            continue;
        if (range->Active) {
            ScanList.push_back(TScanItem{range, {}});
            BuildItemPowerCalCommands(ScanList.back());
        }
        if (range->PowerMeterMode)
            PowerMeterSweep = true;
    }
    if (PowerMeterSweep)
        Sweep().PowerMeterConnect();
    else
        Sweep().PowerMeterDisconnect();
}

void TScanner::BuildItemCommands(TScanItem &item)
{
    item.Commands.clear();
    if (!item.Range)
        return;
    const TRange &range = *item.Range;
    // Read once, so that all packets of the item follow the same model's layout. A model without a
    // case below leaves the item empty.
    const int model = ConnectedModelIndex();
    auto build = [&](int i, bool end) {
        switch (model) {
        case 0:
            BuildPointLX(item, i, end);
            break;
        case 1:
        case 3:
            BuildPointLX50(item, i, end);
            break;
        case 2:
        case 10:
            BuildPointTD10(item, i, end);
            break;
        case 4:
            BuildPointTD70(item, i, end, false);
            break;
        case 5:
        case 6:
        case 7:
            BuildPointTD25(item, i, end, false);
            break;
        case 8:
        case 9:
            BuildPointTDK70(item, i, end, false);
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            BuildPointLX55(item, i, end);
            break;
        case 16:
        case 17:
            BuildPointT80(item, i, end);
            break;
        default:
            break;
        }
    };
    const int n = range.PointCount();
    // These modes put a single point in the item and no end packet. A position outside 0..n-1
    // leaves the item empty.
    if (range.PowerMeterMode || range.StepMode) {
        // One point at a time; the reply decoder rebuilds for the next one.
        if (range.PointPosition >= 0 && range.PointPosition < n)
            build(range.PointPosition, false);
        return;
    }
    // One packet a point and the end packet; the settings packets that go
    // with changes are few.
    item.Commands.reserve(static_cast<std::size_t>(n) + 16);
    // An empty point list makes an empty item: the end packet needs a point
    // to be built from.
    int i = 0;
    for (int r = 0; r < n; ++r) {
        // With n = 5 a reverse sweep builds points 4, 3, 2, 1, 0.
        i = range.ReverseSweep ? n - 1 - r : r;
        build(i, false);
    }
    // The end packet is built from the point measured last, which i still holds: with n = 5 that
    // is point 4 forwards and point 0 in reverse.
    if (n > 0)
        build(i, true);
}

void TScanner::BuildItemPowerCalCommands(TScanItem &item)
{
    item.Commands.clear();
    if (!item.Range)
        return;
    const int model = ConnectedModelIndex();
    if (model != 4 && model != 6 && model != 7 && model != 8 && model != 9)
        return;
    const int n = item.Range->PointCount();
    // The loop makes one pass more than there are points, and that last pass builds the end packet
    // from the last point again: n = 3 gives points 0, 1, 2 and then 2 as the end. The order is
    // ascending even for a channel set to sweep in reverse.
    for (int r = 0; r <= n && n > 0; ++r) {
        const bool end = r == n;
        const int i = end ? n - 1 : r;
        if (model == 4)
            BuildPointTD70(item, i, end, true);
        else if (model == 8 || model == 9)
            BuildPointTDK70(item, i, end, true);
        else
            BuildPointTD25(item, i, end, true);
    }
}

// Begins one item of the list from its first point. An index past the list, a missing connection
// or a power-save pause that cannot be left means that nothing is queued and the state stays as it
// was.
void TScanner::StartItem(unsigned index)
{
    if (!Connected || index >= ScanList.size())
        return;
    if (PowerSavePaused && !LeavePowerSavePause())
        return;
    // A new pass replaces one whose end was still waiting for its pause.
    SweepEndPending = false;
    // When the scanner is measuring already, this fires no event, but the packets below are queued
    // all the same.
    SetState(ScanMeas);
    CurrentItem = static_cast<std::int32_t>(index);
    TScanItem &item = ScanList[index];
    item.Range->SetPointPosition(0);
    Enqueue(item.Commands);
    ArmSweepWatch();
}

// The trigger packet is queued ahead of the first item's packets. The state stays at waiting, and
// the sweep watch is not armed here.
void TScanner::ArmExternalTrigger()
{
    if (!Connected)
        return;
    SetState(ScanWait);
    const int model = ConnectedModelIndex();
    if (PowerSaving) {
        // The device sleeps until the trigger wakes it and then says so.
        if (!Overheated && IsModelIn(model, 11, 17) && Link)
            Link->VendorWrite(20, 0, 2, nullptr, 0);
        return;
    }
    TCmdRequest &p = FreshConfigPacket(ExternalTriggerPacket, PacketExternalTrigger);
    // Other models get the packet with these fields left at zero.
    if (HasTriggerHardware(model)) {
        p.Bytes[2] = static_cast<std::uint8_t>(TriggerEvent);
        p.Bytes[3] = static_cast<std::uint8_t>(TriggerInPolarity);
        p.Bytes[4] = static_cast<std::uint8_t>(TriggerInPosition);
        // Units of 100 ns, rounded half away from zero.
        const double steps = std::round(TriggerDelay / 1e-7);
        // Converting NaN or an out-of-range double to an integer is undefined, hence the zero and
        // the limits. A delay of 2.5 us gives 25 steps; a negative one travels in two's
        // complement, so -100 ns becomes 0xFFFFFFFF.
        const double limited =
            std::isnan(steps) ? 0.0 : std::clamp(steps, -2147483647.0, 2147483647.0);
        p.SetU32(6, static_cast<std::uint32_t>(static_cast<std::int32_t>(limited)));
    }
    Enqueue(ExternalTriggerPacket);
    CurrentItem = 0;
    if (ScanList.empty())
        return;
    ScanList[0].Range->SetPointPosition(0);
    Enqueue(ScanList[0].Commands);
}

// Adds a settings packet only where the bandwidth, delay or option word differs from the last
// call, or when forced. The remembered words belong to the scanner, not the item, so an item that
// starts with the settings the previous one ended on gets no packet unless the caller forces it.
void TScanner::AddSettingsPacket(TScanItem &item, bool force, std::uint16_t ifBandwidthCode,
                                 std::uint16_t delayCode, std::uint16_t optionWord,
                                 std::uint16_t lowPowerWord)
{
    const bool same = ifBandwidthCode == SettingsIfBandwidthCache &&
                      delayCode == SettingsDelayCache && optionWord == SettingsOptionCache;
    if (!same || force) {
        TCmdRequest p;
        p.SetU16(0, PacketItemSetup);
        p.SetU16(2, delayCode);
        p.SetU16(4, ifBandwidthCode);
        p.SetU16(6, optionWord);
        p.SetU16(8, lowPowerWord);
        item.Commands.push_back(p);
    }
    SettingsIfBandwidthCache = ifBandwidthCode;
    SettingsDelayCache = delayCode;
    SettingsOptionCache = optionWord;
}

// Packs a bandwidth into a word with the exponent in the high byte and the two-digit mantissa in
// the low one. 30000 Hz has e = 3 and m = 30, giving 0x031E; 9960 Hz has e = 2 and m = 99.6,
// rounded to 100, giving 0x0264.
std::uint16_t TScanner::IfBandwidthCode(std::int32_t hz)
{
    if (hz < 1)
        return 0;
    // The points of a channel nearly always share one bandwidth: the last
    // code of each thread spares a logarithm and a power per packet.
    thread_local std::int32_t lastHz = 0;
    thread_local std::uint16_t lastCode = 0;
    // The initial lastHz of 0 cannot match, because values below 1 have returned already.
    if (hz == lastHz)
        return lastCode;
    // Two significant digits: m x 10^e with m in 10..99 (100 after rounding).
    const int c =
        static_cast<int>(std::floor(std::log10(static_cast<double>(static_cast<float>(hz)))));
    const int e = c - 1;
    const double m = std::round(hz / std::pow(10.0, e));
    // The exponent is cut to one byte before the shift, so a negative one stays out of the
    // mantissa: 1 Hz has e = -1 and m = 10, giving 0xFF0A.
    lastCode =
        static_cast<std::uint16_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(e)) << 8 |
                                   (static_cast<unsigned>(m) & 0xFF));
    lastHz = hz;
    return lastCode;
}

void TScanner::SendReferenceConfig()
{
    if (!Connected)
        return;
    const int model = ConnectedModelIndex();
    TCmdRequest &p = FreshConfigPacket(ReferenceConfigPacket, PacketReferenceConfig);
    // An exclusive measurement always runs on the internal reference.
    p.Bytes[2] = ReferenceSource != 0 && !ExclusiveMode ? 1 : 0;
    // This tests the chosen source, not the one in effect: with an external source chosen,
    // exclusive mode clears byte 2 but byte 3 stays 0 as well.
    if (IsModelIn(model, 5, 9) && ReferenceSource == 0 && ReferenceOutEnable)
        p.Bytes[3] = 1;
    Enqueue(ReferenceConfigPacket);
}

std::uint8_t TScanner::GetTriggerOutMode() const
{
    const int model = ConnectedModelIndex();
    switch (model) {
    case 5:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return TriggerOutEnable ? 1 : 0;
    case 6:
    case 7:
    case 8:
    case 9:
    case 17:
        // These models use a separate code, 2, under external triggering. The result thus depends
        // on the trigger source, and SendTriggerConfig has to run again after the source changes
        // for the device to learn of it.
        if (TriggerSource == TriggerExt)
            return TriggerOutEnable ? 2 : 0;
        return TriggerOutEnable ? 1 : 0;
    default:
        return 0;
    }
}

void TScanner::SendTriggerConfig()
{
    if (!Connected || !HasTriggerHardware(ConnectedModelIndex()))
        return;
    TCmdRequest &p = FreshConfigPacket(TriggerConfigPacket, PacketTriggerConfig);
    p.Bytes[2] = GetTriggerOutMode();
    p.Bytes[3] = static_cast<std::uint8_t>(TriggerOutPolarity);
    p.Bytes[4] = static_cast<std::uint8_t>(TriggerOutPosition);
    Enqueue(TriggerConfigPacket);
}

void TScanner::Stop()
{
    // These three values are taken before the watch is disarmed, since they describe the sweep
    // that is being cut short.
    const bool watched = WatchArmed && State == ScanMeas;
    const std::int64_t heardAt = WatchHeardAt;
    const double expectedMs = watched ? ExpectedSweepRemainingMs() : 0;
    DisarmSweepWatch();
    // Waiting counts as running only for the external trigger, where ArmExternalTrigger has
    // already queued packets.
    const bool running = State == ScanMeas || (State == ScanWait && TriggerSource == TriggerExt);
    if (PowerSaving) {
        if (PowerSavePaused)
            return;
        if (running && Link)
            ResyncUnderWatch(watched, heardAt, expectedMs);
        if (TriggerMode == TriggerHold)
            EnterPowerSavePause();
        SetState(ScanHold);
        return;
    }
    if (running && Link)
        ResyncUnderWatch(watched, heardAt, expectedMs);
    SetState(ScanHold);
}

// Without power saving this resynchronises in whatever state the scanner is and leaves the state
// unchanged, unlike Stop. With power saving it resynchronises only a running sweep and goes to
// hold, without entering the pause.
void TScanner::Abort()
{
    const bool watched = WatchArmed && State == ScanMeas;
    const std::int64_t heardAt = WatchHeardAt;
    const double expectedMs = watched ? ExpectedSweepRemainingMs() : 0;
    // What was in flight is dropped: a restart arms the watch again.
    DisarmSweepWatch();
    if (!Connected)
        return;
    if (!PowerSaving) {
        if (Link)
            ResyncUnderWatch(watched, heardAt, expectedMs);
        return;
    }
    if (PowerSavePaused)
        return;
    if ((State == ScanMeas || (State == ScanWait && TriggerSource == TriggerExt)) && Link)
        ResyncUnderWatch(watched, heardAt, expectedMs);
    SetState(ScanHold);
}

void TScanner::SetState(std::int32_t state)
{
    // Done ahead of the early return, so the watch is disarmed even when the link is down or the
    // state does not change.
    if (state != ScanMeas)
        DisarmSweepWatch();
    if (!Connected || state == State)
        return;
    State = state;
    // A waiter's phase moves from 1 to 2 before the events fire, so the awaited state counts as
    // reached even if a handler changes it again at once.
    if (StateWaitPhase == 1 && state == AwaitedState)
        StateWaitPhase = 2;
    FireEvent(OnStateChange, this);
    FireEvent(OnStateNotify, this);
}

void TScanner::Enqueue(const std::vector<TCmdRequest> &packets)
{
    // Without a link the packets are dropped silently.
    if (Link)
        Link->Enqueue(packets);
}

double TScanner::GetSweepTime() const
{
    return SweepTimeMethod == 0 ? SweepTimeMean : SweepTimeMax;
}

void TScanner::SetDisplaySweepTime(bool flag)
{
    if (flag == DysplaySweepTime)
        return;
    DysplaySweepTime = flag;
    FireEvent(OnSettingsChanged, this);
}

void TScanner::SetSweepTimeMethod(std::int32_t method)
{
    if (method == SweepTimeMethod)
        return;
    SweepTimeMethod = method;
    FireEvent(OnSettingsChanged, this);
}

QString TScanner::GetDeviceSerialText() const
{
    char text[16];
    // Pads to eight digits, so 1234 reads 00001234. The buffer also holds the ten digits of the
    // largest 32-bit value.
    std::snprintf(text, sizeof text, "%08lu", static_cast<unsigned long>(SerialNumber));
    return QString::fromLatin1(text);
}

void TScanner::SetSerialNumber(std::uint32_t serial)
{
    if (!Connected)
        return;
    // The cap keeps the serial text at eight digits.
    SerialNumber = std::min<std::uint32_t>(serial, 99999999u);
    FireEvent(OnSettingsChanged, this);
}
