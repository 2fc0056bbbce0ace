// The native USB transport: reaches an instrument on this machine's USB
// through libusb, without the bridge. It stands in for the EZ-USB driver
// transport: devices are addressed by their index among the supported
// devices present ("0", "1", ...), interface 0 is claimed, vendor control
// transfers go out as request types 0x40/0xC0 with a 10 s time-out, and the
// bulk pipes are endpoints 0x06 (OUT) and 0x85 (IN), driven asynchronously
// so that aborting a pipe cancels the transfer in flight. Every thread opens
// the device through its own object; the objects of one process share the
// underlying device handle.

#pragma once

#include "AbstractUsbIO.h"

#include <QStringList>
#include <functional>

class TUsbDeviceLayer;

class TNativeUSBIO : public TAbstractUSBIO
{
public:
    bool Open(TUsbHandle &handle, const char *deviceName, bool fresh) override;
    void Close(TUsbHandle &handle) override;
    bool CheckDevice(std::int32_t handle) override;
    bool BulkWrite(std::int32_t handle, const void *data, std::uint32_t count) override;
    bool BulkRead(std::int32_t handle, void *buffer, std::uint32_t size,
                  std::uint32_t &received) override;
    bool VendorRequest(std::int32_t handle, std::uint8_t request, std::uint16_t value,
                       std::uint16_t index, bool deviceToHost, void *buffer, std::uint16_t length,
                       std::uint32_t *received = nullptr) override;
    bool AbortPipe(std::int32_t handle, int pipe) override;
    bool ResetPipe(std::int32_t handle, int pipe) override;
    bool FlushPipe(std::int32_t, int) override { return true; }
    bool GetDeviceIDs(std::int32_t handle, std::uint16_t &vendorId, std::uint16_t &productId,
                      std::uint16_t &release) override;
    bool StartWriteStream(std::int32_t, std::int32_t) override { return true; }
    bool StartReadStream(std::int32_t, std::int32_t) override { return true; }
    void SetHandles(std::int32_t, std::int32_t) override {}
    bool DownloadFirmware(std::int32_t handle, const void *data, std::uint32_t count,
                          std::uint16_t address) override;
};

// The hardware ids of the supported USB devices present, in index order, as
// "VID_vvvv&PID_pppp&REV_rrrr" (upper-case hexadecimal); empty when the
// device list cannot be read.
QStringList NativeUsbHardwareIds();

// Device arrival (true) and removal (false) of supported devices, reported
// from libusb's hot-plug events on a thread of their own until stopped.
// False when hot-plug events are not available.
// The callback runs on that thread; it must not start or stop the events.
bool StartNativeUsbHotPlug(std::function<void(bool arrived)> callback);
void StopNativeUsbHotPlug();

// Puts a device layer of the caller's in place of the libusb one (nullptr
// goes back to libusb, made again on first use). Hot-plug events stop and
// every device still open is closed first; no transfer may be running.
void SetNativeUsbLayerForTests(TUsbDeviceLayer *layer);
