// The raw-capture channel of model indexes 16 and 17: a private channel whose
// points say where to capture, swept alone while capture mode is on. The
// receiver samples that arrive for its points are collected into records of
// a fixed length, one record per point, oldest first, for the remote
// interface to take.
//
// Capture reply body: byte 4 the payload length in bytes, bytes 6-29 up to
// six little-endian sample words. A sample word holds two signed 16-bit
// values, the first in the low half.
//
// AddReply may run on another thread than TakeRecord; the record queue is
// guarded by a mutex.

#pragma once

#include "FStorage.h"
#include "Packets.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TRange;
class TScanner;

struct TAdcRecord {
    // The capture channel's point whose samples the record holds.
    std::int32_t PointIndex = 0;
    std::vector<std::uint32_t> Samples;
};

class TSAChannel : public TFObject
{
public:
    static constexpr std::int32_t MinRecordSize = 8;
    static constexpr std::int32_t MaxRecordSize = 32700;

    // The capture range joins the scanner's children.
    explicit TSAChannel(TScanner *scanner);

    void SetActive(bool on);
    bool IsActive() const { return Active; }
    // A capture reply for point index of the capture range.
    void AddReply(std::int32_t index, const TReply &reply);
    // The oldest complete record, waiting up to timeout ms for one; null on
    // timeout, when the program closes or when the records are cleared
    // meanwhile.
    std::unique_ptr<TAdcRecord> TakeRecord(std::int32_t timeout);
    // Frees every record and aborts a waiting TakeRecord.
    void ClearRecords();
    // Rounded up to a multiple of 8, then limited to 8..32700.
    void SetRecordSize(std::int32_t samples);
    std::int32_t RecordSize() const;
    // Limited to 0..1.
    void SetReceiver(std::int32_t receiver);
    std::uint32_t Receiver() const { return FReceiver; }
    void ResetSourcePort() { SourcePort = 0; }
    // The capture range's stimulus back to its defaults.
    void Preset();
    void SetSourceFixedState(bool on);
    void SetSourceFixedFrequency(double mhz);
    // receiverFixed: the receiver works at x MHz; otherwise the source
    // follows the fixed-source settings.
    void ApplySourceSettings(bool receiverFixed, double x);

    TRange *Range() const { return FRange; }
    // Records waiting, complete or not.
    std::size_t RecordCount() const;
    // Whether TakeRecord(0) would hand out a record now.
    bool HasCompleteRecord() const;
    // How often the records were cleared: a waiter that sees it change knows
    // its wait was cut short.
    std::uint64_t ClearCount() const;

    std::int32_t SourcePort = 0;
    bool SourceFixedState = false;
    double SourceFixedFrequency = 0.0; // MHz

protected:
    ~TSAChannel() override;

private:
    bool OldestComplete() const;
    std::unique_ptr<TAdcRecord> PopOldest();

    TScanner *FScanner;
    TRange *FRange = nullptr;
    bool Active = false;
    std::int32_t FRecordSize = MinRecordSize;
    std::uint32_t FReceiver = 0;
    bool FTakeAbort = false;
    std::uint64_t FClears = 0;
    std::deque<std::unique_ptr<TAdcRecord>> FRecords;
    mutable std::mutex FMutex;
    std::condition_variable FRecordsChanged;
};

// The capture channel the sweep services hand replies to; null when the
// model has none.
extern TSAChannel *CaptureChannel;
