// Reply decoding: the replies the reader collected are taken in one short
// hold of its lock, then decoded here on the main thread one by one —
// temperature reports, power-save wake-up notices, measurement points and
// item ends — and the channel publishes the whole batch with one data
// refresh, so that channel windows redraw once per batch and not per point.
//
// Reply packet (32 bytes, little endian; the reader has already widened the
// replies of models 2 and 10 to this layout):
//   0  u16  0xFFF4 temperature, 0xFFF1 wake-up notice, 0xFFFF item end;
//           below 0xFF00 a measurement point and the low part of its index
//   2  u16  the point index divided by 16128 (0 for models 2 and 10)
//   4  ...  temperature: s16 in 1/256 degree, most significant byte first,
//           then the lock status (models 5-9); notice: its code;
//           point: receiver 1 (re, im) and receiver 2 (re, im) as float32

#include "ChannelServices.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "Range.h"
#include "ScannerThreads.h"
#include "ScannerUnit.h"
#include "SweepServices.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr std::uint16_t ReplyWakeupNotice = 0xFFF1;

bool IsModelIn(int model, int low, int high)
{
    return model >= low && model <= high;
}

// Zero, empty or nonsense readings would reach a logarithm and a division;
// a tiny non-zero value stands in for them.
TComplex RepairedReading(float re, float im)
{
    double r = re, i = im;
    if (!std::isfinite(r) || !std::isfinite(i))
        r = i = 0;
    if (std::hypot(r, i) <= 1e-12) {
        r = 1e-9;
        i = 1e-9;
    }
    if (std::fabs(i) <= 1e-12)
        i = 1e-9;
    return {r, i};
}

double LevelDb(const TComplex &c)
{
    return 20 * std::log10(std::hypot(c.Re, c.Im));
}

} // namespace

int TScanner::ReplyPointIndex(const TReply &reply, int modelIndex)
{
    const std::uint16_t low = reply.U16(0);
    if (modelIndex == 2 || modelIndex == 10)
        return low;
    // Bits 14 and 15 of the low word are not part of the index.
    return reply.U16(2) * PointIndexModulus + (low & 0x3FFF);
}

void TScanner::OnRepliesReady(void *)
{
    if (!Connected)
        return;
    // The batch is empty between calls, whatever happens while it is decoded.
    struct TBatchGuard {
        std::vector<TReply> &Batch;
        ~TBatchGuard() { Batch.clear(); }
    } guard{ReplyBatch};
    if (FThreads)
        FThreads->TakeReplies(ReplyBatch);
    if (ReplyBatch.empty())
        return;

    bool itemEnd = false;
    // By index and by copy: a callee may run the event loop, and nothing of
    // the batch may be held across that.
    for (std::size_t k = 0; k < ReplyBatch.size() && Connected; ++k) {
        const TReply reply = ReplyBatch[k];
        if (DecodeReply(reply) < 0)
            itemEnd = true;
        // An overheated device is stopped: what else came in this batch is
        // from a sweep that no longer runs.
        if (PowerSaving && Overheated)
            return;
    }
    ReplyBatch.clear();

    if (CurrentItem < 0 || static_cast<std::size_t>(CurrentItem) >= ScanList.size())
        return;
    TRange *range = ScanList[static_cast<std::size_t>(CurrentItem)].Range;
    // The capture channel's items neither advance nor end the sweep.
    if (!range || range->SAChannel)
        return;
    FireEvent(range->OnDataRefreshed, this);
    if (itemEnd) {
        range->SweepDone();
        ItemFinished();
    }
}

std::int32_t TScanner::DecodeReply(const TReply &reply)
{
    const std::uint16_t kind = reply.Type();
    const int model = ConnectedModelIndex();

    if (kind == PacketTemperature) {
        TemperatureKnown = true;
        const auto raw = static_cast<std::int16_t>(reply.Bytes[4] << 8 | reply.Bytes[5]);
        const double t = raw / 256.0;
        Temperature = (TemperatureCount * Temperature + t) / (TemperatureCount + 1);
        if (TemperatureCount < TemperatureLimitCount)
            ++TemperatureCount;
        LockDetected = IsModelIn(model, 5, 9) ? reply.Bytes[6] != 0 : true;
        if (IsModelIn(model, 11, 17) && PowerSaving)
            GuardTemperature();
        FireEvent(OnSettingsChanged, this);
        return 0;
    }

    if (kind == ReplyWakeupNotice) {
        if (!IsModelIn(model, 11, 17) || !PowerSaving)
            return 0;
        const std::uint8_t code = reply.Bytes[4];
        if (code == 1) {
            if (PowerSavePaused)
                LeavePowerSavePause();
        } else if (code == 2) {
            // Woken by the external trigger: the sweep runs now; the state
            // stays WAIT until its first measurement arrives.
            if (PowerSavePaused && LeavePowerSavePause() && !ScanList.empty() &&
                ScanList[0].Range) {
                CurrentItem = 0;
                ScanList[0].Range->SetPointPosition(0);
                Enqueue(ScanList[0].Commands);
            }
        }
        return 0;
    }

    if (CurrentItem < 0 || static_cast<std::size_t>(CurrentItem) >= ScanList.size())
        return 0;
    TRange *range = ScanList[static_cast<std::size_t>(CurrentItem)].Range;
    if (!range || (kind >= PacketPointLimit && kind != PacketItemEnd))
        return 0;

    if (kind == PacketItemEnd) {
        std::copy(std::begin(LevelMax), std::end(LevelMax), std::begin(LevelMaxBefore));
        std::fill(std::begin(LevelMax), std::end(LevelMax), -100.0);
        if (LevelMaxBefore[0] < 0.1 && LevelMaxBefore[1] < 0.1 && Overload) {
            Overload = false;
            FireEvent(OnSettingsChanged, this);
        }
        // A VCO calibration pass is over: the core limits follow the entries
        // it calibrated.
        if (IsModelIn(model, 11, 17) && range->ServiceMode)
            range->AdjustVcoCoreBoundaries();
        return -1;
    }

    // A reply that names a point the channel does not have is stale (the list
    // was rebuilt under it) or misframed; it must not be used for anything.
    const int index = ReplyPointIndex(reply, model);
    if (index < 0 || index >= range->PointCount())
        return 0;

    if (IsModelIn(model, 11, 17) && range->ServiceMode) {
        // VCO calibration point lists: bytes 4-7 are the point's lock answer.
        range->SetPointPosition(index);
        range->StoreVcoCalibrationResult(
            index, {reply.Bytes[4], reply.Bytes[5], reply.Bytes[6], reply.Bytes[7]});
        return 0;
    }
    if (range->Rebuilding || !range->Active)
        return 1;

    MeasurementArrived();

    if (range->SAChannel) {
        Sweep().AddCaptureReply(index, reply);
        return 1;
    }

    TComplex a = RepairedReading(reply.F32(4), reply.F32(8));
    TComplex b = RepairedReading(reply.F32(12), reply.F32(16));
    if (ReadingHook)
        ReadingHook(range, index, a, b);
    LevelMax[0] = std::max(LevelMax[0], LevelDb(a));
    LevelMax[1] = std::max(LevelMax[1], LevelDb(b));
    if ((LevelMax[0] > 0.1 || LevelMax[1] > 0.1) && !Overload) {
        Overload = true;
        FireEvent(OnSettingsChanged, this);
    }

    range->ProcessPointReading(index, a, b);

    if (range->PowerMeterMode) {
        bool finished = false;
        range->MeasurePowerMeterPoint(finished);
        // Reading the meter runs the event loop: the link, the meter or the
        // scan list may be gone by now.
        if (!Connected || PowerMeterClosing())
            return 0;
        if (CurrentItem < 0 || static_cast<std::size_t>(CurrentItem) >= ScanList.size())
            return 0;
        TScanItem &item = ScanList[static_cast<std::size_t>(CurrentItem)];
        if (item.Range != range)
            return 0;
        BuildItemCommands(item);
        if (finished)
            return -1;
        Enqueue(item.Commands);
        return 1;
    }
    if (range->StepMode)
        return range->StepNextPoint() ? -1 : 1;
    return 1;
}
