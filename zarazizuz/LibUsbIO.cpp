#include "LibUsbIO.h"

#include "SupportedDevices.h"

#include <algorithm>

IoContext::~IoContext()
{
    // Transfer objects go before the device they belong to.
    Transfers.clear();
    Device.reset();
}

LibUsbIO::LibUsbIO(TUsbDeviceLayer &layer) : _layer(layer) {}

LibUsbIO::~LibUsbIO()
{
    Shutdown();
}

bool LibUsbIO::isSupported(std::uint16_t vendorId, std::uint16_t productId)
{
    return IsSupportedUsbDevice(vendorId, productId);
}

bool LibUsbIO::init(std::function<void(int)> hotPlugCallback)
{
    if (_init)
        return true;
    if (!_layer.Init())
        return false;
    // Watch first, then list: a device arriving in between is not lost.
    (void)_layer.StartHotPlug(std::move(hotPlugCallback));
    _init = true;
    renumerate();
    return true;
}

void LibUsbIO::Shutdown()
{
    if (!_init)
        return;
    _layer.StopHotPlug();
    std::map<int, std::shared_ptr<IoContext>> devices;
    {
        std::lock_guard lock(_openedDevicesMutex);
        devices.swap(_openedDevices);
        _connectedDevices.clear();
    }
    devices.clear();
    _layer.Exit();
    _init = false;
}

void LibUsbIO::renumerate()
{
    std::lock_guard lock(_openedDevicesMutex);
    auto list = _layer.Enumerate();
    if (!list)
        return;
    _connectedDevices.clear();
    for (const TUsbDeviceEntry &entry : *list) {
        if (isSupported(entry.Id.VendorId, entry.Id.ProductId))
            _connectedDevices.push_back(entry);
    }
    for (auto &opened : _openedDevices) {
        IoContext &device = *opened.second;
        const bool listed = std::any_of(
            _connectedDevices.begin(), _connectedDevices.end(),
            [&](const TUsbDeviceEntry &e) { return e.Id == device.Id && e.Key == device.Key; });
        if (!listed)
            device.Present = false;
    }
}

std::vector<UsbIdFull> LibUsbIO::connectedDevices()
{
    std::lock_guard lock(_openedDevicesMutex);
    std::vector<UsbIdFull> ids;
    ids.reserve(_connectedDevices.size());
    for (const TUsbDeviceEntry &entry : _connectedDevices)
        ids.push_back(entry.Id);
    return ids;
}

int LibUsbIO::open(int position)
{
    std::lock_guard lock(_openedDevicesMutex);
    if (position < 0)
        return -1;
    for (std::size_t n = std::size_t(position); n < _connectedDevices.size(); ++n) {
        const TUsbDeviceEntry &entry = _connectedDevices[n];
        // Only an entry of this very appearance of the device is shared: one
        // that was unplugged, even if it came back at the same port, is dead.
        for (auto &[handle, device] : _openedDevices) {
            if (device->Present && device->Id == entry.Id && device->Key == entry.Key) {
                ++device->RefCount;
                return handle;
            }
        }
        std::unique_ptr<TUsbDevice> opened = _layer.Open(entry);
        if (!opened)
            continue; // held by another program, say: the next one may do
        auto context = std::make_shared<IoContext>();
        context->BulkIn = opened->BulkInEndpoint();
        context->BulkOut = opened->BulkOutEndpoint();
        context->Device = std::move(opened);
        context->RefCount = 1;
        context->Id = entry.Id;
        context->Key = entry.Key;
        const int handle = gHandleIndex++;
        _openedDevices.emplace(handle, std::move(context));
        return handle;
    }
    return -1;
}

bool LibUsbIO::close(int handle)
{
    std::shared_ptr<IoContext> released;
    {
        std::lock_guard lock(_openedDevicesMutex);
        auto it = _openedDevices.find(handle);
        if (it == _openedDevices.end())
            return false;
        if (it->second->RefCount > 0)
            --it->second->RefCount;
        if (it->second->RefCount == 0) {
            released = std::move(it->second);
            _openedDevices.erase(it);
        }
    }
    // The device closes here, or later with the last transfer that still
    // uses it, outside the lock either way.
    return true;
}

std::shared_ptr<IoContext> LibUsbIO::deviceInfo(int handle)
{
    std::lock_guard lock(_openedDevicesMutex);
    auto it = _openedDevices.find(handle);
    return it == _openedDevices.end() ? nullptr : it->second;
}

bool LibUsbIO::deviceId(IoContext &device, std::uint16_t &vendorId, std::uint16_t &productId,
                        std::uint16_t &bcdDevice)
{
    return device.Device && device.Device->ReadIds(vendorId, productId, bcdDevice);
}

bool LibUsbIO::isConnected(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t bcdDevice)
{
    std::lock_guard lock(_openedDevicesMutex);
    return std::any_of(_connectedDevices.begin(), _connectedDevices.end(),
                       [&](const TUsbDeviceEntry &e) {
                           return e.Id.VendorId == vendorId && e.Id.ProductId == productId &&
                                  e.Id.BcdDevice == bcdDevice;
                       });
}

bool LibUsbIO::IsPresent(IoContext &device)
{
    std::lock_guard lock(_openedDevicesMutex);
    return device.Present;
}

std::shared_ptr<TEndpointTransfer> LibUsbIO::transfer(IoContext &device, std::uint8_t endpoint)
{
    std::lock_guard lock(_openedDevicesMutex);
    std::shared_ptr<TEndpointTransfer> &slot = device.Transfers[endpoint];
    if (!slot) {
        auto created = std::make_shared<TEndpointTransfer>();
        created->Transfer = device.Device->NewTransfer(endpoint);
        if (!created->Transfer) {
            device.Transfers.erase(endpoint);
            return nullptr;
        }
        slot = std::move(created);
    }
    return slot;
}

bool LibUsbIO::Transfer(IoContext &device, std::uint8_t endpoint,
                        const std::function<bool(TUsbTransfer &)> &run)
{
    if (!device.Device)
        return false;
    std::shared_ptr<TEndpointTransfer> slot = transfer(device, endpoint);
    if (!slot)
        return false;
    // Two connections may drive the same endpoint (two control connections
    // to one device): they take turns on its one transfer object.
    std::lock_guard busy(slot->Busy);
    return run(*slot->Transfer);
}

bool LibUsbIO::controlXfer(IoContext &device, std::uint8_t requestType, std::uint8_t request,
                           std::uint16_t value, std::uint16_t index, std::uint16_t length,
                           std::uint8_t *data, unsigned timeoutMs, int &actualLength)
{
    actualLength = 0;
    if (length > UsbMaxControlData)
        return false;
    return Transfer(device, 0, [&](TUsbTransfer &t) {
        return t.Control(requestType, request, value, index, data, length, timeoutMs, actualLength);
    });
}

bool LibUsbIO::xfer(IoContext &device, std::uint8_t endpoint, std::uint8_t *data, int length,
                    int &transferred, unsigned timeoutMs)
{
    transferred = 0;
    if (length < 0)
        return false;
    return Transfer(device, endpoint,
                    [&](TUsbTransfer &t) { return t.Bulk(data, length, transferred, timeoutMs); });
}

bool LibUsbIO::cancelXfer(IoContext &device, std::uint8_t endpoint)
{
    if (!device.Device)
        return false;
    std::shared_ptr<TEndpointTransfer> slot = transfer(device, endpoint);
    // Deliberately without the endpoint's lock: the transfer to end holds it.
    return slot && slot->Transfer->Cancel();
}

void LibUsbIO::CancelAll()
{
    std::lock_guard lock(_openedDevicesMutex);
    for (auto &[handle, device] : _openedDevices) {
        for (auto &[endpoint, slot] : device->Transfers)
            (void)slot->Transfer->Cancel();
    }
}

int LibUsbIO::OpenDeviceCount()
{
    std::lock_guard lock(_openedDevicesMutex);
    return int(_openedDevices.size());
}
