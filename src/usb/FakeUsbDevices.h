// Scripted USB devices for the tests and benchmarks of the bridge and the
// native transport: devices that can be plugged in and pulled out, control
// replies by request code, a bulk-OUT sink and a bulk-IN source, and a record
// of what was done to them.
// Hot-plug callbacks run on the thread that plugs or pulls.

#pragma once

#include "UsbDeviceLayer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct TFakeControlRecord {
    std::uint8_t RequestType = 0;
    std::uint8_t Request = 0;
    std::uint16_t Value = 0;
    std::uint16_t Index = 0;
    std::vector<std::uint8_t> Data; // OUT data
};

// One scripted device. Fields are guarded by the layer's lock; use the
// layer's functions to change them while the server runs.
struct TFakeUsbDeviceState {
    UsbIdFull Id;
    std::uintptr_t Key = 0;
    bool Plugged = false;
    bool OpenFails = false; // held by another program
    int OpenCount = 0;      // open objects now
    int TimesOpened = 0;
    std::uint8_t BulkIn = 0x85;
    std::uint8_t BulkOut = 0x06;

    // Control IN replies by request code: a reply shorter than asked for is a
    // short transfer. A code without a reply stalls.
    std::map<std::uint8_t, std::vector<std::uint8_t>> InReplies;
    std::vector<TFakeControlRecord> Controls;
    // When set, answers every control transfer instead of InReplies (runs
    // under the layer's lock; it must not call the layer). For IN it fills
    // data and sets actualLength; false stalls. Transfers it answers are
    // not recorded in Controls.
    std::function<bool(const TFakeControlRecord &request, std::uint8_t *data, std::uint16_t length,
                       int &actualLength)>
        ControlHandler;

    std::vector<std::uint8_t> BulkOutData;
    // The most bytes of BulkOutData the device holds before a bulk-OUT
    // transfer waits for room, as an instrument's full buffer holds its host
    // back (0: no bound). Whoever takes the bytes notifies the layer.
    std::size_t BulkOutRoom = 0;
    std::vector<int> BulkOutPieces;
    std::deque<std::vector<std::uint8_t>> BulkInChunks;
    std::vector<int> BulkInRequests; // lengths asked for
    // Without queued chunks a read fails at once instead of waiting.
    bool FailBulkInWhenEmpty = false;
    // Every read returns its full length at once (throughput runs).
    bool EndlessBulkIn = false;
    // The next this many bulk transfers on the endpoint fail, as a passing
    // USB error would; a read already waiting fails at once.
    int FailBulkOut = 0;
    int FailBulkIn = 0;
    // Where the latest failed bulk-OUT transfer broke the stream: the size
    // of BulkOutData then (-1: none since it was last cleared). What came
    // before belongs to a stream that is gone.
    std::ptrdiff_t BulkOutBreak = -1;

    // Transfers in flight per endpoint now, and the most ever seen at once.
    std::map<std::uint8_t, int> InFlight;
    int MaxInFlightPerEndpoint = 0;

    std::vector<std::uint8_t> ClearedHalts; // endpoints, in order
};

using TFakeDevice = std::shared_ptr<TFakeUsbDeviceState>;

class TFakeUsbDeviceLayer : public TUsbDeviceLayer
{
public:
    bool Init() override;
    void Exit() override;
    std::optional<std::vector<TUsbDeviceEntry>> Enumerate() override;
    std::unique_ptr<TUsbDevice> Open(const TUsbDeviceEntry &entry) override;
    bool StartHotPlug(std::function<void(int)> callback) override;
    void StopHotPlug() override;

    // A device plugged in before the server starts (no hot-plug event).
    TFakeDevice AddDevice(std::uint16_t vendorId, std::uint16_t productId,
                          std::uint16_t bcdDevice = 0x0100, std::uint8_t bus = 1,
                          std::uint8_t port = 1);
    // Plugging and pulling raise hot-plug events. Pulling fails the
    // device's transfers; plugging back in is a new appearance (new key).
    void Plug(const TFakeDevice &device);
    void Unplug(const TFakeDevice &device);
    // Changes the identity, as a device re-enumerating after its firmware
    // download does (a removal and an arrival in one event).
    void Reenumerate(const TFakeDevice &device, std::uint16_t productId);

    void SetInReply(const TFakeDevice &device, std::uint8_t request,
                    std::vector<std::uint8_t> bytes);
    void QueueBulkIn(const TFakeDevice &device, std::vector<std::uint8_t> bytes);
    void SetOpenFails(const TFakeDevice &device, bool fails);
    // The device's next bulk transfer in that direction fails once.
    void FailNextBulk(const TFakeDevice &device, bool in);

    // Runs a look at the devices under the lock.
    template <typename F> auto Inspect(F f)
    {
        std::lock_guard lock(_mutex);
        return f();
    }
    // Waits until the condition (checked under the lock) holds; false when
    // the time ran out.
    template <typename F> bool WaitUntil(F condition, int timeoutMs = 5000)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }

    bool Initialised();
    bool HotPlugRunning();

private:
    friend class TFakeUsbDevice;
    friend class TFakeUsbTransfer;

    void RaiseHotPlug(int arrived);

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<TFakeDevice> _devices; // in the order the stack lists them
    std::uintptr_t _nextKey = 1;
    bool _init = false;
    std::function<void(int)> _hotPlug;
};
