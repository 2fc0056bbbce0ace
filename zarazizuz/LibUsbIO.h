// The bridge's device access: the list of connected supported instruments,
// opening an instrument by its position in that list, sharing it between
// connections with a reference count, handle numbers, and the transfers.

#pragma once

#include "UsbDeviceLayer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TBulkStream;

// One endpoint's transfer object, and the turns of those who use it: one
// transfer at a time, the others wait.
struct TEndpointTransfer {
    std::mutex Mutex; // guards what follows, not the transfer object
    std::condition_variable Changed;
    bool Busy = false;                   // a transfer has the endpoint
    const TBulkStream *Runner = nullptr; // whose transfer it is; none outside a stream
    std::vector<TBulkStream *> Streams;  // the streams on this endpoint now
    std::unique_ptr<TUsbTransfer> Transfer;
};

// One open device. Shared by the connections that use it; the device is
// closed when the last of them lets go, so a transfer in flight never sees its
// device closed under it.
struct IoContext {
    std::unique_ptr<TUsbDevice> Device;
    // Guarded by the mutex of LibUsbIO (below).
    int RefCount = 0;
    std::map<std::uint8_t, std::shared_ptr<TEndpointTransfer>> Transfers;
    std::uint8_t BulkIn = 0;
    std::uint8_t BulkOut = 0;
    UsbIdFull Id;
    std::uintptr_t Key = 0;
    bool Present = true;

    ~IoContext();
};

class LibUsbIO
{
public:
    explicit LibUsbIO(TUsbDeviceLayer &layer);
    ~LibUsbIO();
    LibUsbIO(const LibUsbIO &) = delete;
    LibUsbIO &operator=(const LibUsbIO &) = delete;

    static bool isSupported(std::uint16_t vendorId, std::uint16_t productId);

    // Starts the stack and the hot-plug events (callback with 1 = arrival,
    // 0 = removal), then reads the device list.
    bool init(std::function<void(int)> hotPlugCallback);
    // Stops the hot-plug events, closes every device still open and releases
    // the stack. Nobody may use a device any more.
    void Shutdown();

    void renumerate();
    std::vector<UsbIdFull> connectedDevices();
    // The handle of the supported device at the position, or -1.
    int open(int position);
    // Releases one reference; false when the handle is not open.
    bool close(int handle);
    std::shared_ptr<IoContext> deviceInfo(int handle);
    bool deviceId(IoContext &device, std::uint16_t &vendorId, std::uint16_t &productId,
                  std::uint16_t &bcdDevice);
    bool isConnected(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t bcdDevice);
    // The device itself is still attached (the same appearance it was opened as).
    bool IsPresent(IoContext &device);

    // A control transfer; data holds at least max(length, the IN reply) bytes.
    // actualLength receives the bytes really moved. More than 4096 bytes are
    // refused.
    bool controlXfer(IoContext &device, std::uint8_t requestType, std::uint8_t request,
                     std::uint16_t value, std::uint16_t index, std::uint16_t length,
                     std::uint8_t *data, unsigned timeoutMs, int &actualLength);
    bool xfer(IoContext &device, std::uint8_t endpoint, std::uint8_t *data, int length,
              int &transferred, unsigned timeoutMs);
    // Stops every stream on the endpoint: none of them starts another
    // transfer, and the one in flight is out when this returns. A single
    // transfer in flight there is cancelled.
    bool cancelXfer(IoContext &device, std::uint8_t endpoint);
    // Stops every stream and cancels every transfer in flight on every open
    // device (shutdown).
    void CancelAll();

    int OpenDeviceCount();

private:
    friend class TBulkStream;

    std::shared_ptr<TEndpointTransfer> transfer(IoContext &device, std::uint8_t endpoint);
    bool Transfer(IoContext &device, std::uint8_t endpoint,
                  const std::function<bool(TUsbTransfer &)> &run);
    static bool Run(TEndpointTransfer &slot, const TBulkStream *stream,
                    const std::function<bool(TUsbTransfer &)> &run);
    // Cancels the transfer on the endpoint while it is one that must end
    // (stopped() tells, under the endpoint's lock held in lock) until it is
    // out.
    static void WaitTransferOut(TEndpointTransfer &slot, std::unique_lock<std::mutex> &lock,
                                const std::function<bool()> &stopped);

    TUsbDeviceLayer &_layer;
    bool _init = false;
    std::mutex _openedDevicesMutex;
    std::vector<TUsbDeviceEntry> _connectedDevices;
    std::map<int, std::shared_ptr<IoContext>> _openedDevices;
    int gHandleIndex = 0;
};

// A stream's run of transfers on one bulk endpoint. Once stopped, by a cancel
// of its endpoint or because its client went away, it starts no transfer any
// more: a stop that comes between two of its transfers is not lost.
class TBulkStream
{
public:
    // wake is called when the stream is stopped, to rouse its connection from
    // a wait outside the transfers (it must not call this layer).
    TBulkStream(LibUsbIO &usb, std::shared_ptr<IoContext> device, std::uint8_t endpoint,
                std::function<void()> wake = {});
    ~TBulkStream();
    TBulkStream(const TBulkStream &) = delete;
    TBulkStream &operator=(const TBulkStream &) = delete;

    // False when the endpoint cannot be used at all.
    bool Ready() const { return bool(_slot); }
    // One transfer in the stream's turn; false at once when stopped.
    bool Transfer(std::uint8_t *data, int length, int &transferred, unsigned timeoutMs);
    // Stops this stream alone; its transfer in flight is out when this
    // returns. Any thread.
    void Stop();
    // Stops every other stream on this endpoint: a newer connection now
    // streams to or from the device, and an older one relays nothing more
    // (its client's link was replaced, and what it still holds belongs to
    // that link). Their transfer in flight is out when this returns.
    void Supersede();

private:
    friend class LibUsbIO;
    // The caller holds the endpoint's lock.
    void MarkStopped();

    std::shared_ptr<IoContext> _device; // before the slot: it must outlive it
    std::shared_ptr<TEndpointTransfer> _slot;
    std::function<void()> _wake;
    bool _stopped = false; // guarded by the endpoint's lock
};
