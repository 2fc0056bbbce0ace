// The seam between our programs and the USB stack: everything the bridge and
// the native transport ask of a USB device goes through these few calls. The
// programs plug in the libusb implementation; the tests plug in scripted
// devices, so the whole server and the transport can be driven without
// hardware.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The largest data stage of a control transfer the layer carries.
constexpr int UsbMaxControlData = 4096;

// The identity of one connected device. Two identities are equal when all
// five fields are.
struct UsbIdFull {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::uint16_t BcdDevice = 0;
    std::uint8_t BusNumber = 0;
    std::uint8_t PortNumber = 0;
    bool operator==(const UsbIdFull &) const = default;
};

// One device as the stack lists it. The key tells apart two appearances of
// the same identity (a device unplugged and plugged in again at the same
// port): it stays the same while the device stays attached, and a device that
// is still open never shares its key with another one.
struct TUsbDeviceEntry {
    UsbIdFull Id;
    std::uintptr_t Key = 0;
};

// One reusable transfer object of one endpoint of an open device. At most one
// transfer is in flight on it; Cancel may be called from any thread and ends
// the transfer in flight, whose call then returns false.
class TUsbTransfer
{
public:
    virtual ~TUsbTransfer() = default;
    // A control transfer on endpoint 0 with at most UsbMaxControlData bytes;
    // actualLength receives the bytes really moved (for IN: the bytes written
    // into data).
    virtual bool Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::uint8_t *data, std::uint16_t length,
                         unsigned timeoutMs, int &actualLength) = 0;
    virtual bool Bulk(std::uint8_t *data, int length, int &actualLength, unsigned timeoutMs) = 0;
    // False when no transfer was in flight.
    virtual bool Cancel() = 0;
};

// An open device with interface 0 claimed; destroying it releases the
// interface and closes the device. Its transfer objects must be gone first.
class TUsbDevice
{
public:
    virtual ~TUsbDevice() = default;
    virtual std::uintptr_t Key() const = 0;
    virtual std::uint8_t BulkInEndpoint() const = 0;
    virtual std::uint8_t BulkOutEndpoint() const = 0;
    // The vendor id, product id and bcdDevice of the device descriptor.
    virtual bool ReadIds(std::uint16_t &vendorId, std::uint16_t &productId,
                         std::uint16_t &bcdDevice) = 0;
    virtual std::unique_ptr<TUsbTransfer> NewTransfer(std::uint8_t endpoint) = 0;
    // Clears a halt (stall) of the endpoint and resets its data toggle.
    virtual bool ClearHalt(std::uint8_t endpoint) = 0;
};

class TUsbDeviceLayer
{
public:
    virtual ~TUsbDeviceLayer() = default;
    virtual bool Init() = 0;
    // Releases the stack; every device and the hot-plug thread are gone by then.
    virtual void Exit() = 0;
    // Every attached device, supported or not; none when the list cannot be read.
    virtual std::optional<std::vector<TUsbDeviceEntry>> Enumerate() = 0;
    // Opens the device of the entry and claims interface 0; none on failure.
    virtual std::unique_ptr<TUsbDevice> Open(const TUsbDeviceEntry &entry) = 0;
    // Calls the callback (1 = arrival, 0 = removal) for every hot-plug event
    // until StopHotPlug; true when the events are watched.
    virtual bool StartHotPlug(std::function<void(int)> callback) = 0;
    virtual void StopHotPlug() = 0;
};
