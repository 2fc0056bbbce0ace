/*
 * Plays USB devices in memory: transfers move bytes between the caller and a shared device state
 * instead of hardware. The layer, its open devices and their transfers share that state, and the
 * layer's one mutex and condition variable serve them all. Opening copies the device's current key
 * into the device object and on into its transfers; plugging in again or re-enumerating gives a
 * new key, so old transfers fail from then on while newly opened ones work. Devices and transfers
 * keep a reference to the layer and must not outlive it.
 */
#include "FakeUsbDevices.h"

#include <algorithm>
#include <cstring>
#include <thread>

class TFakeUsbTransfer : public TUsbTransfer
{
public:
    TFakeUsbTransfer(TFakeUsbDeviceLayer &layer, TFakeDevice device, std::uintptr_t key,
                     std::uint8_t endpoint)
        : _layer(layer), _device(std::move(device)), _key(key), _endpoint(endpoint)
    {
    }

    bool Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                 std::uint16_t index, std::uint8_t *data, std::uint16_t length, unsigned,
                 int &actualLength) override
    {
        actualLength = 0;
        // Tested before anything else, so an oversized request is neither recorded nor counted as
        // in flight.
        if (length > UsbMaxControlData)
            return false;
        // Must come before the Alive test, because it takes the lock that guards the device state
        // and holds it until return.
        TFlight flight(*this);
        if (!Alive())
            return false;
        TFakeControlRecord record{requestType, request, value, index, {}};
        if (_device->ControlHandler) {
            // Bit 7 clear means OUT, the only direction in which data holds something to record;
            // for IN the handler fills it.
            if (!(requestType & 0x80))
                record.Data.assign(data, data + length);
            const bool done = _device->ControlHandler(record, data, length, actualLength);
            // Keeps the handler's count within the caller's buffer: 70 reported for a length of 64
            // becomes 64.
            actualLength = std::clamp(actualLength, 0, int(length));
            _layer._changed.notify_all();
            return done;
        }
        if (!(requestType & 0x80)) {
            record.Data.assign(data, data + length);
            _device->Controls.push_back(std::move(record));
            actualLength = length;
            _layer._changed.notify_all();
            return true;
        }
        // Recorded before the reply is looked up, so a request that stalls still appears in
        // Controls.
        _device->Controls.push_back(record);
        const auto reply = _device->InReplies.find(request);
        if (reply == _device->InReplies.end())
            return false; // stall
        // A 4-byte reply to a 64-byte request gives 4; an 18-byte reply to an 8-byte request is
        // cut to 8. The stored reply stays whole for the next request.
        actualLength = int(std::min<std::size_t>(reply->second.size(), length));
        if (actualLength > 0)
            std::memcpy(data, reply->second.data(), std::size_t(actualLength));
        _layer._changed.notify_all();
        return true;
    }

    bool Bulk(std::uint8_t *data, int length, int &actualLength, unsigned timeoutMs) override
    {
        actualLength = 0;
        TFlight flight(*this);
        if (!Alive())
            return false;
        // The failure is used up before any byte is taken, so the break mark is the stream size
        // without this transfer.
        if (!(_endpoint & 0x80) && _device->FailBulkOut > 0) {
            --_device->FailBulkOut;
            _device->BulkOutBreak = std::ptrdiff_t(_device->BulkOutData.size());
            _layer._changed.notify_all();
            return false;
        }
        if (!(_endpoint & 0x80)) {
            // A device with a bounded buffer takes the bytes as room comes,
            // in whole 32-byte packets, so that a transfer cut short leaves
            // none half taken.
            while (_device->BulkOutRoom > 0 && length - actualLength > 0) {
                const std::size_t left = std::size_t(length - actualLength);
                auto free = [&] {
                    const std::size_t held = _device->BulkOutData.size();
                    // Guards the unsigned subtraction: a device holding more than its bound has no
                    // room rather than a huge amount.
                    return held < _device->BulkOutRoom ? _device->BulkOutRoom - held : 0;
                };
                // The wait releases the lock, so the state may have changed when it returns and is
                // tested again below. The time-out starts afresh for each piece, not once for the
                // whole transfer.
                const bool room = flight.Lock.owns_lock() &&
                                  _layer._changed.wait_for(
                                      flight.Lock, std::chrono::milliseconds(timeoutMs), [&] {
                                          return _cancelled || !Alive() ||
                                                 free() >= std::min<std::size_t>(32, left);
                                      });
                // actualLength keeps the pieces already taken, so a transfer that fails here still
                // tells how far it came.
                if (!room || _cancelled || !Alive())
                    return false;
                // With 100 bytes left and 70 free, 70 / 32 * 32 takes 64; with 36 left and 40 free
                // it then takes 32, and the last 4 go as a short piece. The wait above made sure
                // of 32 free bytes, or of all that is left, so a piece is not empty.
                const int part = int(left < 32 ? left : std::min(left, free() / 32 * 32));
                _device->BulkOutData.insert(_device->BulkOutData.end(), data + actualLength,
                                            data + actualLength + part);
                _device->BulkOutPieces.push_back(part);
                actualLength += part;
                _layer._changed.notify_all();
            }
            // With a bound the loop has stored everything. A zero-length transfer leaves no entry
            // in BulkOutPieces here, while without a bound it is recorded as a piece of 0.
            if (_device->BulkOutRoom > 0)
                return true;
            _device->BulkOutData.insert(_device->BulkOutData.end(), data, data + length);
            _device->BulkOutPieces.push_back(length);
            actualLength = length;
            _layer._changed.notify_all();
            return true;
        }
        // Recorded ahead of any wait, so a read that times out or fails is listed too.
        _device->BulkInRequests.push_back(length);
        _layer._changed.notify_all();
        // Endless mode answers before the failure counter and the queue are looked at, and leaves
        // both as they are.
        if (_device->EndlessBulkIn) {
            std::memset(data, 0x5A, std::size_t(length));
            actualLength = length;
            return true;
        }
        // The wait ends on data as well as on every reason to fail; the tests below sort out which
        // one it was.
        const bool ready =
            flight.Lock.owns_lock() &&
            _layer._changed.wait_for(flight.Lock, std::chrono::milliseconds(timeoutMs), [&] {
                return _cancelled || !Alive() || !_device->BulkInChunks.empty() ||
                       _device->FailBulkInWhenEmpty || _device->FailBulkIn > 0;
            });
        // A requested failure wins over queued data, which stays for the next read.
        if (ready && _device->FailBulkIn > 0) {
            --_device->FailBulkIn;
            _layer._changed.notify_all();
            return false;
        }
        // FailBulkInWhenEmpty ends up here, as a wait that was ready with nothing queued.
        if (!ready || _cancelled || !Alive() || _device->BulkInChunks.empty())
            return false;
        std::vector<std::uint8_t> &chunk = _device->BulkInChunks.front();
        actualLength = int(std::min<std::size_t>(chunk.size(), std::size_t(length)));
        if (actualLength > 0)
            std::memcpy(data, chunk.data(), std::size_t(actualLength));
        // The unread rest stays at the front: a 512-byte chunk read 200 at a time gives 200, 200
        // and 112. One read does not join two chunks, and an empty chunk is a successful read of 0
        // bytes.
        chunk.erase(chunk.begin(), chunk.begin() + actualLength);
        if (chunk.empty())
            _device->BulkInChunks.pop_front();
        return true;
    }

    bool Cancel() override
    {
        std::lock_guard lock(_layer._mutex);
        // A cancel between transfers is refused, and TFlight clears the flag at each start, so it
        // cannot carry over to the next transfer. Only the bulk waits look at the flag; a control
        // transfer runs to its end.
        if (!_inFlight)
            return false;
        _cancelled = true;
        _layer._changed.notify_all();
        return true;
    }

private:
    // Marks the transfer in flight for its lifetime, holding the layer's
    // lock except while it waits.
    struct TFlight {
        explicit TFlight(TFakeUsbTransfer &t) : Owner(t), Lock(t._layer._mutex)
        {
            Owner._inFlight = true;
            Owner._cancelled = false;
            // The count lives in the shared device state, so transfers of different objects on the
            // same endpoint add up and an overlap shows as 2 or more.
            int &count = Owner._device->InFlight[Owner._endpoint];
            ++count;
            Owner._device->MaxInFlightPerEndpoint =
                std::max(Owner._device->MaxInFlightPerEndpoint, count);
            // Let another thread try to overlap this transfer.
            Lock.unlock();
            std::this_thread::yield();
            Lock.lock();
        }
        // The body runs before the Lock member is destroyed, so the count and the flag are still
        // changed under the lock.
        ~TFlight()
        {
            --Owner._device->InFlight[Owner._endpoint];
            Owner._inFlight = false;
        }
        TFakeUsbTransfer &Owner;
        std::unique_lock<std::mutex> Lock;
    };

    // Both tests are needed: after a pull and a new plug-in Plugged is true again, but the key has
    // gone from, say, 1 to 2, and the old transfer stays dead. The caller must hold the lock.
    bool Alive() const { return _device->Plugged && _device->Key == _key; }

    TFakeUsbDeviceLayer &_layer;
    TFakeDevice _device;
    std::uintptr_t _key;
    std::uint8_t _endpoint;
    bool _inFlight = false;  // guarded by the layer's lock
    bool _cancelled = false; // guarded by the layer's lock
};

class TFakeUsbDevice : public TUsbDevice
{
public:
    TFakeUsbDevice(TFakeUsbDeviceLayer &layer, TFakeDevice device, std::uintptr_t key)
        : _layer(layer), _device(std::move(device)), _key(key)
    {
    }
    ~TFakeUsbDevice() override
    {
        // Takes the layer's lock, so a device object must not be destroyed inside Inspect or a
        // WaitUntil condition, which already hold it. The decrement pairs with the increment in
        // Open.
        std::lock_guard lock(_layer._mutex);
        --_device->OpenCount;
        _layer._changed.notify_all();
    }
    std::uintptr_t Key() const override { return _key; }
    std::uint8_t BulkInEndpoint() const override { return _device->BulkIn; }
    std::uint8_t BulkOutEndpoint() const override { return _device->BulkOut; }
    bool ReadIds(std::uint16_t &vendorId, std::uint16_t &productId,
                 std::uint16_t &bcdDevice) override
    {
        // Reads the shared state without testing the key, so after Reenumerate an older device
        // object reports the new product ID.
        std::lock_guard lock(_layer._mutex);
        vendorId = _device->Id.VendorId;
        productId = _device->Id.ProductId;
        bcdDevice = _device->Id.BcdDevice;
        return true;
    }
    std::unique_ptr<TUsbTransfer> NewTransfer(std::uint8_t endpoint) override
    {
        // Passes on the key from the time of opening, not the state's present one, so a transfer
        // made after a replug on an old device object fails as well.
        return std::make_unique<TFakeUsbTransfer>(_layer, _device, _key, endpoint);
    }
    bool ClearHalt(std::uint8_t endpoint) override
    {
        std::lock_guard lock(_layer._mutex);
        if (!_device->Plugged || _device->Key != _key)
            return false;
        _device->ClearedHalts.push_back(endpoint);
        _layer._changed.notify_all();
        return true;
    }

private:
    TFakeUsbDeviceLayer &_layer;
    TFakeDevice _device;
    std::uintptr_t _key;
};

bool TFakeUsbDeviceLayer::Init()
{
    std::lock_guard lock(_mutex);
    _init = true;
    return true;
}

void TFakeUsbDeviceLayer::Exit()
{
    // Comes before the lock, because StopHotPlug takes the same mutex, which cannot be locked
    // twice by one thread.
    StopHotPlug();
    std::lock_guard lock(_mutex);
    _init = false;
}

std::optional<std::vector<TUsbDeviceEntry>> TFakeUsbDeviceLayer::Enumerate()
{
    std::lock_guard lock(_mutex);
    std::vector<TUsbDeviceEntry> entries;
    for (const TFakeDevice &device : _devices) {
        // Pulled devices stay in the list and are only skipped here, so plugging one back in keeps
        // its place.
        if (device->Plugged)
            entries.push_back({device->Id, device->Key});
    }
    return entries;
}

std::unique_ptr<TUsbDevice> TFakeUsbDeviceLayer::Open(const TUsbDeviceEntry &entry)
{
    std::lock_guard lock(_mutex);
    for (const TFakeDevice &device : _devices) {
        // The key must match too: an entry listed before a replug or re-enumeration no longer
        // opens.
        if (device->Plugged && device->Id == entry.Id && device->Key == entry.Key &&
            !device->OpenFails) {
            ++device->OpenCount;
            ++device->TimesOpened;
            return std::make_unique<TFakeUsbDevice>(*this, device, device->Key);
        }
    }
    return nullptr;
}

bool TFakeUsbDeviceLayer::StartHotPlug(std::function<void(int)> callback)
{
    std::lock_guard lock(_mutex);
    _hotPlug = std::move(callback);
    return true;
}

void TFakeUsbDeviceLayer::StopHotPlug()
{
    std::lock_guard lock(_mutex);
    _hotPlug = nullptr;
}

TFakeDevice TFakeUsbDeviceLayer::AddDevice(std::uint16_t vendorId, std::uint16_t productId,
                                           std::uint16_t bcdDevice, std::uint8_t bus,
                                           std::uint8_t port)
{
    auto device = std::make_shared<TFakeUsbDeviceState>();
    device->Id = {vendorId, productId, bcdDevice, bus, port};
    std::lock_guard lock(_mutex);
    // Keys count up from 1 and are not reused, so each appearance of a device can be told from its
    // earlier ones.
    device->Key = _nextKey++;
    device->Plugged = true;
    _devices.push_back(device);
    return device;
}

// Calls a copy of the callback, so StopHotPlug can return while a call on another thread is still
// running. The caller must have released the lock first.
void TFakeUsbDeviceLayer::RaiseHotPlug(int arrived)
{
    std::function<void(int)> callback;
    {
        std::lock_guard lock(_mutex);
        callback = _hotPlug;
    }
    // Outside the lock: the callback reads the device list.
    if (callback)
        callback(arrived);
}

void TFakeUsbDeviceLayer::Plug(const TFakeDevice &device)
{
    {
        std::lock_guard lock(_mutex);
        device->Key = _nextKey++;
        device->Plugged = true;
        // A device that was only pulled is still listed; adding it again would make Enumerate
        // return it twice.
        if (std::find(_devices.begin(), _devices.end(), device) == _devices.end())
            _devices.push_back(device);
        _changed.notify_all();
    }
    RaiseHotPlug(1);
}

void TFakeUsbDeviceLayer::Unplug(const TFakeDevice &device)
{
    {
        std::lock_guard lock(_mutex);
        // Wakes waiting bulk transfers, which then fail; the key stays until Plug hands out a new
        // one.
        device->Plugged = false;
        _changed.notify_all();
    }
    RaiseHotPlug(0);
}

void TFakeUsbDeviceLayer::Reenumerate(const TFakeDevice &device, std::uint16_t productId)
{
    {
        std::lock_guard lock(_mutex);
        device->Id.ProductId = productId;
        // The new key alone makes open transfers fail, since Plugged does not change here.
        device->Key = _nextKey++;
        _changed.notify_all();
    }
    RaiseHotPlug(1);
}

void TFakeUsbDeviceLayer::SetInReply(const TFakeDevice &device, std::uint8_t request,
                                     std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(_mutex);
    device->InReplies[request] = std::move(bytes);
}

void TFakeUsbDeviceLayer::QueueBulkIn(const TFakeDevice &device, std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(_mutex);
    device->BulkInChunks.push_back(std::move(bytes));
    _changed.notify_all();
}

void TFakeUsbDeviceLayer::SetOpenFails(const TFakeDevice &device, bool fails)
{
    std::lock_guard lock(_mutex);
    device->OpenFails = fails;
}

void TFakeUsbDeviceLayer::FailNextBulk(const TFakeDevice &device, bool in)
{
    std::lock_guard lock(_mutex);
    // The conditional yields the chosen counter itself, not a copy. Requests add up: two calls
    // fail the next two transfers.
    ++(in ? device->FailBulkIn : device->FailBulkOut);
    _changed.notify_all();
}

bool TFakeUsbDeviceLayer::Initialised()
{
    std::lock_guard lock(_mutex);
    return _init;
}

bool TFakeUsbDeviceLayer::HotPlugRunning()
{
    std::lock_guard lock(_mutex);
    return bool(_hotPlug);
}
