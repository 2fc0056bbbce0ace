#include "NativeUsbIO.h"

#include "LibUsbDeviceLayer.h"
#include "SupportedDevices.h"
#include "UsbDeviceLayer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace
{

constexpr std::uint8_t ControlEndpoint = 0x00;
constexpr std::uint8_t BulkInEndpoint = 0x85;
constexpr std::uint8_t BulkOutEndpoint = 0x06;
constexpr unsigned ControlTimeoutMs = 10000;
// A bulk transfer waits until data moves or its pipe is aborted: the reader
// thread has no bound of its own, and the link ends it by an abort.
constexpr unsigned EndlessTimeoutMs = 2147483647;
// The EZ-USB loader's request that writes program memory at the address in
// the value field.
constexpr std::uint8_t AnchorLoadRequest = 0xA0;

std::uint8_t PipeEndpoint(int pipe)
{
    return pipe == OutPipeIndex() ? BulkOutEndpoint : BulkInEndpoint;
}

bool SameAppearance(const TUsbDeviceEntry &a, const TUsbDeviceEntry &b)
{
    return a.Id == b.Id && a.Key == b.Key;
}

// The supported devices, in the order the stack lists them.
std::optional<std::vector<TUsbDeviceEntry>> SupportedEntries(TUsbDeviceLayer &layer)
{
    auto all = layer.Enumerate();
    if (!all)
        return std::nullopt;
    std::vector<TUsbDeviceEntry> supported;
    for (const TUsbDeviceEntry &entry : *all) {
        if (IsSupportedUsbDevice(entry.Id.VendorId, entry.Id.ProductId))
            supported.push_back(entry);
    }
    return supported;
}

// One endpoint's reusable transfer object; Busy keeps a second transfer off
// it while one is in flight. An abort cancels without taking Busy: the
// transfer to end holds it.
struct TEndpointSlot {
    std::mutex Busy;
    std::unique_ptr<TUsbTransfer> Transfer;
};

// One opened device, shared by every handle open on it. The handles and the
// transfers in flight hold it, so a device closed by one thread while another
// still waits in a transfer stays open until that transfer has returned.
struct TOpenDevice {
    ~TOpenDevice()
    {
        // The transfer objects go before the device they belong to.
        Transfers.clear();
        Device.reset();
    }
    std::unique_ptr<TUsbDevice> Device;
    TUsbDeviceEntry Entry;
    // Guarded by the registry's lock.
    std::map<std::uint8_t, std::shared_ptr<TEndpointSlot>> Transfers;
};

class TNativeUsbRegistry
{
public:
    ~TNativeUsbRegistry() { UseLayer(nullptr); }

    std::int32_t Open(int index)
    {
        std::lock_guard lock(_mutex);
        TUsbDeviceLayer *layer = ReadyLayer();
        if (!layer)
            return -1;
        const auto entries = SupportedEntries(*layer);
        if (!entries || index < 0 || std::size_t(index) >= entries->size())
            return -1;
        const TUsbDeviceEntry &entry = (*entries)[std::size_t(index)];
        std::shared_ptr<TOpenDevice> device;
        for (const auto &[handle, open] : _handles) {
            if (SameAppearance(open->Entry, entry)) {
                device = open;
                break;
            }
        }
        if (!device) {
            std::unique_ptr<TUsbDevice> opened = layer->Open(entry);
            if (!opened)
                return -1;
            device = std::make_shared<TOpenDevice>();
            device->Device = std::move(opened);
            device->Entry = entry;
        }
        const std::int32_t handle = NewHandle();
        _handles.emplace(handle, std::move(device));
        return handle;
    }

    void Close(std::int32_t handle)
    {
        std::shared_ptr<TOpenDevice> released;
        {
            std::lock_guard lock(_mutex);
            auto it = _handles.find(handle);
            if (it == _handles.end())
                return;
            released = std::move(it->second);
            _handles.erase(it);
        }
        // The device closes here when this was its last reference, outside
        // the lock, or later with the last transfer still running on it.
    }

    std::shared_ptr<TOpenDevice> Find(std::int32_t handle)
    {
        std::lock_guard lock(_mutex);
        auto it = _handles.find(handle);
        return it == _handles.end() ? nullptr : it->second;
    }

    bool IsPresent(std::int32_t handle)
    {
        std::lock_guard lock(_mutex);
        auto it = _handles.find(handle);
        if (it == _handles.end() || !_layer)
            return false;
        const auto entries = SupportedEntries(*_layer);
        return entries &&
               std::any_of(entries->begin(), entries->end(), [&](const TUsbDeviceEntry &entry) {
                   return SameAppearance(entry, it->second->Entry);
               });
    }

    // Runs one transfer on the endpoint of the handle's device.
    template <typename Run> bool Transfer(std::int32_t handle, std::uint8_t endpoint, Run run)
    {
        std::shared_ptr<TOpenDevice> device;
        std::shared_ptr<TEndpointSlot> slot;
        {
            std::lock_guard lock(_mutex);
            auto it = _handles.find(handle);
            if (it == _handles.end())
                return false;
            device = it->second;
            std::shared_ptr<TEndpointSlot> &existing = device->Transfers[endpoint];
            if (!existing) {
                auto created = std::make_shared<TEndpointSlot>();
                created->Transfer = device->Device->NewTransfer(endpoint);
                if (!created->Transfer) {
                    device->Transfers.erase(endpoint);
                    return false;
                }
                existing = std::move(created);
            }
            slot = existing;
        }
        std::lock_guard busy(slot->Busy);
        return run(*slot->Transfer);
    }

    bool Cancel(std::int32_t handle, std::uint8_t endpoint)
    {
        std::shared_ptr<TOpenDevice> device;
        std::shared_ptr<TEndpointSlot> slot;
        {
            std::lock_guard lock(_mutex);
            auto it = _handles.find(handle);
            if (it == _handles.end())
                return false;
            device = it->second;
            auto found = device->Transfers.find(endpoint);
            if (found != device->Transfers.end())
                slot = found->second;
        }
        // Nothing in flight is no failure: the pipe is quiet either way.
        if (slot)
            (void)slot->Transfer->Cancel();
        return true;
    }

    std::optional<std::vector<TUsbDeviceEntry>> Supported()
    {
        std::lock_guard lock(_mutex);
        TUsbDeviceLayer *layer = ReadyLayer();
        if (!layer)
            return std::nullopt;
        return SupportedEntries(*layer);
    }

    bool StartHotPlug(std::function<void(bool)> callback)
    {
        TUsbDeviceLayer *layer = nullptr;
        {
            std::lock_guard lock(_mutex);
            layer = ReadyLayer();
        }
        if (!layer)
            return false;
        std::lock_guard lock(_hotPlugMutex);
        _hotPlugCallback = std::move(callback);
        if (_hotPlugLayer)
            return true;
        // Watch first, then list: a device arriving in between is either in
        // the list or reported by its event.
        if (!layer->StartHotPlug([this](int) { OnHotPlugEvent(); })) {
            _hotPlugCallback = nullptr;
            return false;
        }
        _hotPlugLayer = layer;
        _known = SupportedEntries(*layer).value_or(std::vector<TUsbDeviceEntry>{});
        return true;
    }

    void StopHotPlug()
    {
        TUsbDeviceLayer *layer = nullptr;
        {
            std::lock_guard lock(_hotPlugMutex);
            layer = _hotPlugLayer;
            _hotPlugLayer = nullptr;
            _hotPlugCallback = nullptr;
        }
        // Outside the lock: the libusb layer waits for its thread, which may
        // be waiting for the lock in OnHotPlugEvent.
        if (layer)
            layer->StopHotPlug();
    }

    void UseLayer(TUsbDeviceLayer *layer)
    {
        StopHotPlug();
        std::map<std::int32_t, std::shared_ptr<TOpenDevice>> handles;
        std::unique_ptr<TLibUsbDeviceLayer> own;
        TUsbDeviceLayer *previous = nullptr;
        {
            std::lock_guard lock(_mutex);
            handles.swap(_handles);
            own = std::move(_ownLayer);
            if (_layerReady)
                previous = _layer;
            _layer = layer;
            _layerReady = false;
        }
        // The devices close before the stack they belong to goes.
        handles.clear();
        if (previous)
            previous->Exit();
        own.reset();
    }

private:
    // The layer, made and started on first use; under the lock.
    TUsbDeviceLayer *ReadyLayer()
    {
        if (!_layer) {
            _ownLayer = std::make_unique<TLibUsbDeviceLayer>();
            _layer = _ownLayer.get();
        }
        if (!_layerReady)
            _layerReady = _layer->Init();
        return _layerReady ? _layer : nullptr;
    }

    // Under the lock.
    std::int32_t NewHandle()
    {
        while (_handles.count(_nextHandle))
            _nextHandle = _nextHandle == INT32_MAX ? 1 : _nextHandle + 1;
        const std::int32_t handle = _nextHandle;
        _nextHandle = _nextHandle == INT32_MAX ? 1 : _nextHandle + 1;
        return handle;
    }

    void OnHotPlugEvent()
    {
        std::vector<bool> events;
        std::function<void(bool)> callback;
        {
            std::lock_guard lock(_hotPlugMutex);
            if (!_hotPlugLayer)
                return;
            auto now = SupportedEntries(*_hotPlugLayer);
            if (!now)
                return;
            auto lacks = [](const std::vector<TUsbDeviceEntry> &list,
                            const TUsbDeviceEntry &entry) {
                return std::none_of(list.begin(), list.end(), [&](const TUsbDeviceEntry &e) {
                    return SameAppearance(e, entry);
                });
            };
            for (const TUsbDeviceEntry &entry : _known) {
                if (lacks(*now, entry))
                    events.push_back(false);
            }
            for (const TUsbDeviceEntry &entry : *now) {
                if (lacks(_known, entry))
                    events.push_back(true);
            }
            _known = std::move(*now);
            callback = _hotPlugCallback;
        }
        // Outside the lock, so that the callback may look at the devices.
        if (callback) {
            for (const bool arrived : events)
                callback(arrived);
        }
    }

    std::mutex _mutex;
    TUsbDeviceLayer *_layer = nullptr;
    std::unique_ptr<TLibUsbDeviceLayer> _ownLayer;
    bool _layerReady = false;
    // One entry per open handle; several handles may share one device.
    std::map<std::int32_t, std::shared_ptr<TOpenDevice>> _handles;
    std::int32_t _nextHandle = 1;

    // Lock order: _hotPlugMutex before the layer's own locks; never
    // together with _mutex.
    std::mutex _hotPlugMutex;
    TUsbDeviceLayer *_hotPlugLayer = nullptr;
    std::function<void(bool)> _hotPlugCallback;
    std::vector<TUsbDeviceEntry> _known;
};

TNativeUsbRegistry &Registry()
{
    static TNativeUsbRegistry registry;
    return registry;
}

// The device number, written in decimal; none for anything else.
std::optional<int> DeviceIndex(const char *deviceName)
{
    if (!deviceName)
        return std::nullopt;
    const char *end = deviceName + std::strlen(deviceName);
    int index = 0;
    const auto [last, error] = std::from_chars(deviceName, end, index);
    if (error != std::errc() || last != end || last == deviceName || index < 0)
        return std::nullopt;
    return index;
}

QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool TNativeUSBIO::Open(TUsbHandle &handle, const char *deviceName, bool)
{
    handle.Handle = -1;
    const std::optional<int> index = DeviceIndex(deviceName);
    if (!index)
        return false;
    handle.Handle = Registry().Open(*index);
    return handle.Handle != -1;
}

void TNativeUSBIO::Close(TUsbHandle &handle)
{
    // The caller's variable keeps its value; a second Close of it finds the
    // handle gone and does nothing.
    Registry().Close(handle.Handle);
}

bool TNativeUSBIO::CheckDevice(std::int32_t handle)
{
    return Registry().IsPresent(handle);
}

bool TNativeUSBIO::BulkWrite(std::int32_t handle, const void *data, std::uint32_t count)
{
    if (count > std::uint32_t(INT_MAX) || (count > 0 && !data))
        return false;
    // The layer's transfer takes a writable buffer, also for OUT.
    std::vector<std::uint8_t> bytes(count);
    if (count > 0)
        std::memcpy(bytes.data(), data, count);
    int written = 0;
    const bool done = Registry().Transfer(handle, BulkOutEndpoint, [&](TUsbTransfer &transfer) {
        return transfer.Bulk(bytes.data(), int(count), written, EndlessTimeoutMs);
    });
    return done && written == int(count);
}

bool TNativeUSBIO::BulkRead(std::int32_t handle, void *buffer, std::uint32_t size,
                            std::uint32_t &received)
{
    received = 0;
    if (size > 0 && !buffer)
        return false;
    const int length = int(std::min<std::uint32_t>(size, std::uint32_t(INT_MAX)));
    int got = 0;
    const bool done = Registry().Transfer(handle, BulkInEndpoint, [&](TUsbTransfer &transfer) {
        return transfer.Bulk(static_cast<std::uint8_t *>(buffer), length, got, EndlessTimeoutMs);
    });
    received = std::uint32_t(std::clamp(got, 0, length));
    return done;
}

bool TNativeUSBIO::VendorRequest(std::int32_t handle, std::uint8_t request, std::uint16_t value,
                                 std::uint16_t index, bool deviceToHost, void *buffer,
                                 std::uint16_t length, std::uint32_t *received)
{
    if (received)
        *received = 0;
    if (length > 0 && !buffer)
        return false;
    const std::uint8_t requestType = deviceToHost ? 0xC0 : 0x40;
    int moved = 0;
    const bool done = Registry().Transfer(handle, ControlEndpoint, [&](TUsbTransfer &transfer) {
        return transfer.Control(requestType, request, value, index,
                                static_cast<std::uint8_t *>(buffer), length, ControlTimeoutMs,
                                moved);
    });
    // The count of what really moved is reported after a failure too.
    if (received)
        *received = std::uint32_t(std::clamp(moved, 0, int(length)));
    return done;
}

bool TNativeUSBIO::AbortPipe(std::int32_t handle, int pipe)
{
    return Registry().Cancel(handle, PipeEndpoint(pipe));
}

bool TNativeUSBIO::ResetPipe(std::int32_t handle, int pipe)
{
    const std::shared_ptr<TOpenDevice> device = Registry().Find(handle);
    return device && device->Device->ClearHalt(PipeEndpoint(pipe));
}

bool TNativeUSBIO::GetDeviceIDs(std::int32_t handle, std::uint16_t &vendorId,
                                std::uint16_t &productId, std::uint16_t &release)
{
    const std::shared_ptr<TOpenDevice> device = Registry().Find(handle);
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t bcdDevice = 0;
    if (!device || !device->Device->ReadIds(vendor, product, bcdDevice))
        return false;
    vendorId = vendor;
    productId = product;
    release = bcdDevice;
    return true;
}

bool TNativeUSBIO::DownloadFirmware(std::int32_t handle, const void *data, std::uint32_t count,
                                    std::uint16_t address)
{
    // The bytes must fit the controller's 64 KiB address space from the load
    // address on: a wrapped address would overwrite the start of the program.
    if ((count > 0 && !data) || std::uint32_t(address) + count > 0x10000)
        return false;
    if (!Registry().Find(handle))
        return false;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    std::vector<std::uint8_t> chunk;
    for (std::uint32_t offset = 0; offset < count;) {
        const std::uint32_t length =
            std::min<std::uint32_t>(count - offset, std::uint32_t(UsbMaxControlData));
        chunk.assign(bytes + offset, bytes + offset + length);
        int moved = 0;
        const bool done = Registry().Transfer(handle, ControlEndpoint, [&](TUsbTransfer &transfer) {
            return transfer.Control(0x40, AnchorLoadRequest, std::uint16_t(address + offset), 0,
                                    chunk.data(), std::uint16_t(length), ControlTimeoutMs, moved);
        });
        if (!done || moved != int(length))
            return false;
        offset += length;
    }
    return true;
}

QStringList NativeUsbHardwareIds()
{
    QStringList ids;
    const auto entries = Registry().Supported();
    if (!entries)
        return ids;
    for (const TUsbDeviceEntry &entry : *entries) {
        ids.append(
            QStringLiteral("VID_%1&PID_%2&REV_%3")
                .arg(Hex4(entry.Id.VendorId), Hex4(entry.Id.ProductId), Hex4(entry.Id.BcdDevice)));
    }
    return ids;
}

bool StartNativeUsbHotPlug(std::function<void(bool arrived)> callback)
{
    return Registry().StartHotPlug(std::move(callback));
}

void StopNativeUsbHotPlug()
{
    Registry().StopHotPlug();
}

void SetNativeUsbLayerForTests(TUsbDeviceLayer *layer)
{
    Registry().UseLayer(layer);
}
