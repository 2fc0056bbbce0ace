/*
 * Keeps the list of attached supported devices and the devices opened from it, and runs control
 * and bulk transfers on them. open() turns a list position into a counted handle, and deviceInfo()
 * turns the handle into the shared IoContext that transfers work on. Each endpoint in use has one
 * TEndpointTransfer, which Run() lends to one caller at a time, be it a single transfer or a
 * TBulkStream. _openedDevicesMutex guards the lists and the transfer maps, a slot's Mutex its turn
 * and its streams; CancelAll() holds both, the list's mutex first, so nothing may take them the
 * other way round.
 */
#include "LibUsbIO.h"

#include "SupportedDevices.h"

#include <algorithm>
#include <chrono>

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

// Once started, a further call returns true and its callback is dropped. Whatever StartHotPlug
// returns, the list is still read.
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
    // Events stop before the lists are emptied, since a late renumerate() would fill the list
    // again.
    _layer.StopHotPlug();
    std::map<int, std::shared_ptr<IoContext>> devices;
    {
        std::lock_guard lock(_openedDevicesMutex);
        // Swapped out so that the devices are destroyed after the lock is released, yet before the
        // layer exits.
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
    // A failed enumeration keeps the old list and the Present marks; clearing them would make
    // every device look unplugged.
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
        // Nothing sets this back to true, so a device that was unplugged and returns needs a new
        // open() and gets a new handle.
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
    // The position is where the search starts. With three devices listed, open(1) tries entry 1,
    // then 2, but not 0; a position past the end gives -1.
    for (std::size_t n = std::size_t(position); n < _connectedDevices.size(); ++n) {
        const TUsbDeviceEntry &entry = _connectedDevices[n];
        // Only an entry of this very appearance of the device is shared: one
        // that was unplugged, even if it came back at the same port, is dead.
        for (auto &[handle, device] : _openedDevices) {
            if (device->Present && device->Id == entry.Id && device->Key == entry.Key) {
                // Two opens of one entry return the same handle with a count of 2, and it takes
                // two close() calls to release it.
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
        // Handles count up from 0 and are not reused after a close, so a stale one finds no device
        // instead of somebody else's.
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

// The returned pointer keeps the device open even if another thread closes the handle meanwhile.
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

// Compares ids alone against the list of the last renumerate(), so any attached unit with these
// ids counts; IsPresent() asks about one particular opened device.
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
    // The lookup inserts an empty slot when there is none. It must be filled or erased before the
    // lock goes, because CancelAll() dereferences every slot in the map. Callers have checked that
    // device.Device is set.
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
    // The null stream leaves Runner empty, which is how cancelXfer() tells a single transfer from
    // a stream's.
    return slot && Run(*slot, nullptr, run);
}

bool LibUsbIO::Run(TEndpointTransfer &slot, const TBulkStream *stream,
                   const std::function<bool(TUsbTransfer &)> &run)
{
    {
        // Two connections may drive the same endpoint (two control
        // connections to one device, two readers): they take turns on its
        // one transfer object. A stream stopped while it waits for its turn
        // leaves at once.
        std::unique_lock lock(slot.Mutex);
        slot.Changed.wait(lock, [&] { return !slot.Busy || (stream && stream->_stopped); });
        if (stream && stream->_stopped)
            return false;
        slot.Busy = true;
        slot.Runner = stream;
    }
    // Runs without the slot's mutex: Busy alone holds the turn, so a cancel can take the mutex
    // while the transfer blocks.
    const bool done = run(*slot.Transfer);
    {
        std::lock_guard lock(slot.Mutex);
        slot.Busy = false;
        slot.Runner = nullptr;
    }
    // Wakes all, since callers waiting for their turn and those in WaitTransferOut() share this
    // condition.
    slot.Changed.notify_all();
    return done;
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

// The wait releases the lock for up to 1 ms a round, which lets Run() clear Busy. stopped() is
// asked again each time, so a transfer that has meanwhile taken the turn and need not end is left
// alone.
void LibUsbIO::WaitTransferOut(TEndpointTransfer &slot, std::unique_lock<std::mutex> &lock,
                               const std::function<bool()> &stopped)
{
    // Between a stream's look at its mark and the submission of its
    // transfer, a cancel finds nothing in flight: it is tried again until
    // the transfer is back.
    while (slot.Busy && stopped()) {
        (void)slot.Transfer->Cancel();
        slot.Changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

bool LibUsbIO::cancelXfer(IoContext &device, std::uint8_t endpoint)
{
    if (!device.Device)
        return false;
    std::shared_ptr<TEndpointTransfer> slot = transfer(device, endpoint);
    if (!slot)
        return false;
    std::unique_lock lock(slot->Mutex);
    // Noted before the wait below, which releases the lock and so lets streams leave the list.
    const bool streams = !slot->Streams.empty();
    for (TBulkStream *stream : slot->Streams)
        stream->MarkStopped();
    // A single transfer gets one cancel, whose result is returned without waiting for the transfer
    // to come out.
    if (slot->Busy && !slot->Runner)
        return slot->Transfer->Cancel();
    WaitTransferOut(*slot, lock, [&] { return slot->Runner && slot->Runner->_stopped; });
    // True if the endpoint had streams, even idle ones; false if there was nothing to stop.
    return streams;
}

// Marks the streams before cancelling, so that those waiting for a turn leave Run() instead of
// starting the next transfer. Unlike cancelXfer(), it does not wait for transfers to come out.
void LibUsbIO::CancelAll()
{
    std::lock_guard lock(_openedDevicesMutex);
    for (auto &[handle, device] : _openedDevices) {
        for (auto &[endpoint, slot] : device->Transfers) {
            std::unique_lock endpointLock(slot->Mutex);
            for (TBulkStream *stream : slot->Streams)
                stream->MarkStopped();
            (void)slot->Transfer->Cancel();
        }
    }
}

int LibUsbIO::OpenDeviceCount()
{
    std::lock_guard lock(_openedDevicesMutex);
    return int(_openedDevices.size());
}

TBulkStream::TBulkStream(LibUsbIO &usb, std::shared_ptr<IoContext> device, std::uint8_t endpoint,
                         std::function<void()> wake)
    : _device(std::move(device)), _wake(std::move(wake))
{
    // Without a device or a transfer object _slot stays null: Ready() is false and the other
    // public methods do nothing.
    if (!_device || !_device->Device)
        return;
    _slot = usb.transfer(*_device, endpoint);
    if (_slot) {
        std::lock_guard lock(_slot->Mutex);
        _slot->Streams.push_back(this);
    }
}

TBulkStream::~TBulkStream()
{
    if (!_slot)
        return;
    // Leaves the list under the lock, so that a cancel going through Streams does not meet a
    // destroyed stream.
    std::lock_guard lock(_slot->Mutex);
    auto &streams = _slot->Streams;
    streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
}

bool TBulkStream::Transfer(std::uint8_t *data, int length, int &transferred, unsigned timeoutMs)
{
    transferred = 0;
    if (!_slot || length < 0)
        return false;
    return LibUsbIO::Run(*_slot, this, [&](TUsbTransfer &t) {
        return t.Bulk(data, length, transferred, timeoutMs);
    });
}

void TBulkStream::Stop()
{
    if (!_slot)
        return;
    std::unique_lock lock(_slot->Mutex);
    MarkStopped();
    // If the stream is idle or still waiting for its turn, Runner is another or none and this
    // returns at once.
    LibUsbIO::WaitTransferOut(*_slot, lock, [&] { return _slot->Runner == this; });
}

void TBulkStream::Supersede()
{
    if (!_slot)
        return;
    std::unique_lock lock(_slot->Mutex);
    for (TBulkStream *other : _slot->Streams)
        if (other != this)
            other->MarkStopped();
    // Waits only for a stopped stream's transfer; a single transfer has no Runner and is left to
    // finish. If A is streaming when B calls this, A is marked and cancelled, and B can then take
    // the turn.
    LibUsbIO::WaitTransferOut(*_slot, lock, [&] {
        return _slot->Runner && _slot->Runner != this && _slot->Runner->_stopped;
    });
}

void TBulkStream::MarkStopped()
{
    // Repeated stops are harmless: _wake runs once at most. It runs under the endpoint's lock, so
    // a callback that entered this layer could deadlock.
    if (_stopped)
        return;
    _stopped = true;
    if (_wake)
        _wake();
    // Rouses a stream waiting in Run(), which then finds _stopped set and gives up its place.
    _slot->Changed.notify_all();
}
