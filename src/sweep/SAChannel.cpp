/*
 * Collects raw receiver samples into fixed-length records and hands them out oldest first, while a
 * private range replaces the scanner's own ranges. Switching capture on suspends those ranges and
 * starts the private one; replies then reach AddReply, which fills the newest record, and
 * TakeRecord waits for the front one to fill. The queue, record size, abort flag and clear count
 * share one mutex, and a condition variable wakes waiters after each reply or clear. The remaining
 * setters steer the private range's source and receiver frequencies.
 */
#include "SAChannel.h"

#include "FastIni.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "ScannerUnit.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>

TSAChannel *CaptureChannel = nullptr;

namespace
{
constexpr int ReplyPayloadAt = 6;
constexpr int ReplyMaxWords = 6;
// How long one wait lasts before the message loop is pumped again.
constexpr std::chrono::milliseconds WaitSlice(10);
} // namespace

TSAChannel::TSAChannel(TScanner *scanner) : TFObject(nullptr), FScanner(scanner)
{
    ClearRecords();
    FRange = TFObject::Create<TRange>(scanner);
    // BuildPointT80 tests this flag to put the record size and receiver into the raw-capture
    // packet.
    FRange->SAChannel = true;
    FRange->OnSweepComplete = [](void *) {};
    FRange->OnRestart = [](void *) {};
}

TSAChannel::~TSAChannel()
{
    // Another channel may have been registered since, so the global is reset only if it still
    // points here.
    if (CaptureChannel == this)
        CaptureChannel = nullptr;
    FRange->OnRestart = nullptr;
    FRange->OnSweepComplete = nullptr;
    TFObject::Destroy(FRange);
    std::lock_guard lock(FMutex);
    FRecords.clear();
}

void TSAChannel::SetActive(bool on)
{
    if (on == Active)
        return;
    Active = on;
    // The sweep stops before the queue is emptied and the range list changes; item 0 is started
    // only once the list has been rebuilt.
    FScanner->Stop();
    ClearRecords();
    if (on) {
        FScanner->SuspendRanges();
        FRange->SetActive(true);
        FScanner->RebuildScanList();
        FScanner->StartItem(0);
    } else {
        FRange->SetActive(false);
        FScanner->ResumeRanges();
        FScanner->RebuildScanList();
    }
}

void TSAChannel::AddReply(std::int32_t index, const TReply &reply)
{
    // Whole words only: a length of 24 gives 6, while 28 gives 7 and the entire reply is dropped.
    const int n = reply.Bytes[4] / 4;
    if (n > ReplyMaxWords)
        return;
    {
        std::lock_guard lock(FMutex);
        const auto size = static_cast<std::size_t>(FRecordSize);
        // A reply for another point means the previous one gets no more samples. Its record is
        // padded with zeros to full length, since a short record at the front would hold up all
        // those behind it.
        if (!FRecords.empty() && FRecords.back()->PointIndex != index &&
            FRecords.back()->Samples.size() < size)
            FRecords.back()->Samples.resize(size, 0);
        if (FRecords.empty() || FRecords.back()->PointIndex != index) {
            auto record = std::make_unique<TAdcRecord>();
            record->PointIndex = index;
            record->Samples.reserve(size);
            FRecords.push_back(std::move(record));
        }
        std::vector<std::uint32_t> &samples = FRecords.back()->Samples;
        // The size may have been lowered below what the record already holds, and the unsigned
        // difference would then wrap. With size 8 and six-word replies, the second reply adds 2
        // words and its other 4 are dropped.
        const std::size_t room = size > samples.size() ? size - samples.size() : 0;
        const std::size_t count = std::min(static_cast<std::size_t>(n), room);
        for (std::size_t k = 0; k < count; ++k)
            samples.push_back(reply.U32(ReplyPayloadAt + 4 * static_cast<int>(k)));
    }
    FRecordsChanged.notify_all();
}

// The caller must hold FMutex, which is not recursive.
bool TSAChannel::OldestComplete() const
{
    return !FRecords.empty() &&
           FRecords.front()->Samples.size() >= static_cast<std::size_t>(FRecordSize);
}

bool TSAChannel::HasCompleteRecord() const
{
    std::lock_guard lock(FMutex);
    return OldestComplete();
}

std::uint64_t TSAChannel::ClearCount() const
{
    std::lock_guard lock(FMutex);
    return FClears;
}

// Needs FMutex held and a non-empty queue; the caller becomes the record's owner.
std::unique_ptr<TAdcRecord> TSAChannel::PopOldest()
{
    std::unique_ptr<TAdcRecord> record = std::move(FRecords.front());
    FRecords.pop_front();
    return record;
}

std::unique_ptr<TAdcRecord> TSAChannel::TakeRecord(std::int32_t timeout)
{
    using namespace std::chrono;
    std::unique_lock lock(FMutex);
    // Forgets clears made before this call, so only one that happens during the wait aborts it.
    FTakeAbort = false;
    if (OldestComplete())
        return PopOldest();

    const auto start = steady_clock::now();
    QCoreApplication *app = QCoreApplication::instance();
    // Only the application's own thread may pump its message loop; on other threads the wait
    // slices just bound how late ProgramClosing is noticed.
    const bool pump = app && QThread::currentThread() == app->thread();
    for (;;) {
        if (OldestComplete())
            return PopOldest();
        if (ProgramClosing || FTakeAbort)
            return nullptr;
        const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
        const auto remaining = static_cast<std::int64_t>(timeout) - elapsed;
        // A timeout of 0 ends here without waiting; 25 ms is waited in slices of about 10, 10 and
        // 5.
        if (remaining < 1)
            return nullptr;
        FRecordsChanged.wait_for(lock, std::min(milliseconds(remaining), WaitSlice));
        if (pump) {
            // The replies that fill the records are decoded by the message
            // loop of this thread.
            lock.unlock();
            QCoreApplication::processEvents();
            lock.lock();
        }
    }
}

void TSAChannel::ClearRecords()
{
    {
        std::lock_guard lock(FMutex);
        while (!FRecords.empty())
            FRecords.pop_front();
        FTakeAbort = true;
        ++FClears;
    }
    FRecordsChanged.notify_all();
}

void TSAChannel::SetRecordSize(std::int32_t samples)
{
    // The 64-bit sum cannot overflow. For example, 9 becomes 16, while 32699 rounds to 32704 and
    // is cut to 32700, the one result that is not a multiple of 8.
    const std::int64_t rounded = (static_cast<std::int64_t>(samples) + 7) / 8 * 8;
    const auto size =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, MinRecordSize, MaxRecordSize));
    std::lock_guard lock(FMutex);
    if (size != FRecordSize)
        FRecordSize = size;
}

std::int32_t TSAChannel::RecordSize() const
{
    std::lock_guard lock(FMutex);
    return FRecordSize;
}

void TSAChannel::SetReceiver(std::int32_t receiver)
{
    const auto value = static_cast<std::uint32_t>(std::clamp(receiver, 0, 1));
    if (value != FReceiver)
        FReceiver = value;
}

void TSAChannel::Preset()
{
    TFastIni ini(QString{});
    FRange->BeginUpdate();
    FRange->ReadSettings(ini, QString{});
    FRange->EndUpdate();
}

void TSAChannel::SetSourceFixedState(bool on)
{
    SourceFixedState = on;
    ApplySourceSettings(false, 0);
}

void TSAChannel::SetSourceFixedFrequency(double mhz)
{
    SourceFixedFrequency = mhz;
    ApplySourceSettings(false, 0);
}

// Index 0 is the source and index 1 the receiver. A multiplier of 0 leaves just the offset, fixing
// that side's frequency; offset 0 with multiplier 1 lets it follow the sweep. Both branches write
// all four values, so nothing remains from the previous mode.
void TSAChannel::ApplySourceSettings(bool receiverFixed, double x)
{
    FRange->BeginUpdate();
    if (receiverFixed) {
        FRange->SetFOMState(true);
        FRange->SetFOMOffset(0, 0);
        FRange->SetFOMMultiplier(0, 1);
        FRange->SetFOMOffset(1, x);
        FRange->SetFOMMultiplier(1, 0);
    } else {
        FRange->SetFOMState(SourceFixedState);
        FRange->SetFOMOffset(0, SourceFixedFrequency);
        FRange->SetFOMMultiplier(0, 0);
        FRange->SetFOMOffset(1, 0);
        FRange->SetFOMMultiplier(1, 1);
    }
    FRange->EndUpdate();
}

std::size_t TSAChannel::RecordCount() const
{
    std::lock_guard lock(FMutex);
    return FRecords.size();
}
