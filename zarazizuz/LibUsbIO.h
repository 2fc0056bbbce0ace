// The bridge's device access: the list of connected supported instruments,
// opening an instrument by its position in that list, sharing it between
// connections with a reference count, handle numbers, and the transfers.

#pragma once

#include "UsbDeviceLayer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// One endpoint's transfer object and the lock that keeps a second transfer
// off the endpoint while one is in flight.
struct TEndpointTransfer {
    std::mutex Busy;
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
    bool cancelXfer(IoContext &device, std::uint8_t endpoint);
    // Cancels every transfer in flight on every open device (shutdown).
    void CancelAll();

    int OpenDeviceCount();

private:
    std::shared_ptr<TEndpointTransfer> transfer(IoContext &device, std::uint8_t endpoint);
    bool Transfer(IoContext &device, std::uint8_t endpoint,
                  const std::function<bool(TUsbTransfer &)> &run);

    TUsbDeviceLayer &_layer;
    bool _init = false;
    std::mutex _openedDevicesMutex;
    std::vector<TUsbDeviceEntry> _connectedDevices;
    std::map<int, std::shared_ptr<IoContext>> _openedDevices;
    int gHandleIndex = 0;
};
