/*
 * Turns libusb's asynchronous transfers into blocking calls, and lists, opens and closes real
 * devices. The calling thread submits a transfer and then pumps libusb events itself until that
 * transfer is finished, while another thread may cancel it. The layer owns the context, a device
 * object its handle and claimed interface, and a transfer object its libusb transfer. Transfers
 * borrow the handle and devices the context, so transfers must go before their device, and devices
 * before Exit.
 */
#include "LibUsbDeviceLayer.h"

#include <algorithm>
#include <cstring>
#include <libusb.h>
#include <mutex>

namespace
{

// Runs on whichever thread is pumping the context, perhaps one that waits for another transfer.
// libusb also calls it after a time-out, stall or cancel, so the flag means finished, not
// succeeded.
void LIBUSB_CALL libUsbXferCallback(libusb_transfer *transfer)
{
    *static_cast<int *>(transfer->user_data) = 1;
}

class TLibUsbTransfer : public TUsbTransfer
{
public:
    TLibUsbTransfer(libusb_context *ctx, libusb_device_handle *handle, std::uint8_t endpoint,
                    libusb_transfer *transfer)
        : _ctx(ctx), _handle(handle), _endpoint(endpoint), _transfer(transfer)
    {
    }
    // libusb must not still be using the transfer here, so no call may be running on another
    // thread.
    ~TLibUsbTransfer() override { libusb_free_transfer(_transfer); }

    bool Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                 std::uint16_t index, std::uint8_t *data, std::uint16_t length, unsigned timeoutMs,
                 int &actualLength) override
    {
        actualLength = 0;
        // Keeps the data within the fixed _setup buffer.
        if (length > UsbMaxControlData)
            return false;
        libusb_fill_control_setup(_setup, requestType, request, value, index, length);
        const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
        // Setup packet and data share one buffer, the data behind the 8 setup bytes: 64 OUT bytes
        // go to offsets 8 to 71.
        if (!in && length > 0)
            std::memcpy(_setup + LIBUSB_CONTROL_SETUP_SIZE, data, length);
        if (!SubmitAndWait([&] {
                libusb_fill_control_transfer(_transfer, _handle, _setup, libUsbXferCallback,
                                             &_completed, timeoutMs);
            }))
            return false;
        // For a control transfer libusb counts the data bytes only, without the setup packet.
        actualLength = std::min<int>(_transfer->actual_length, length);
        // Only what the device really sent goes back: the rest of the buffer
        // still holds an earlier transfer's bytes.
        if (in && actualLength > 0)
            std::memcpy(data, _setup + LIBUSB_CONTROL_SETUP_SIZE, std::size_t(actualLength));
        return true;
    }

    bool Bulk(std::uint8_t *data, int length, int &actualLength, unsigned timeoutMs) override
    {
        actualLength = 0;
        // libusb works directly in the caller's buffer, which must stay valid until the wait ends.
        // On failure actualLength stays 0, even if part of the data moved before a time-out.
        if (!SubmitAndWait([&] {
                libusb_fill_bulk_transfer(_transfer, _handle, _endpoint, data, length,
                                          libUsbXferCallback, &_completed, timeoutMs);
            }))
            return false;
        actualLength = _transfer->actual_length;
        return true;
    }

    bool Cancel() override
    {
        std::lock_guard lock(_submitMutex);
        // This only asks for the cancel; the thread in SubmitAndWait returns once the callback has
        // run. False means that libusb had no such transfer in flight.
        return libusb_cancel_transfer(_transfer) != LIBUSB_ERROR_NOT_FOUND;
    }

private:
    template <typename Fill> bool SubmitAndWait(Fill fill)
    {
        {
            // Filling and submitting never overlap a cancel from another thread.
            std::lock_guard lock(_submitMutex);
            // Must be reset before the submit, since another thread pumping events may run the
            // callback right after it.
            _completed = 0;
            fill();
            if (libusb_submit_transfer(_transfer) != LIBUSB_SUCCESS)
                return false;
        }
        bool failed = false;
        while (!_completed) {
            // Handing over the flag lets libusb return when another thread has already finished
            // this transfer, instead of waiting for a further event.
            const int result = libusb_handle_events_completed(_ctx, &_completed);
            if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED && !failed) {
                // The transfer object is reused, so it must be back from
                // libusb before this returns.
                failed = true;
                // Can lock _submitMutex because the block above has released it. The loop then
                // goes on until the cancelled transfer is reported back, and failed keeps the
                // cancel from being repeated.
                Cancel();
            }
        }
        // A time-out, stall or cancel ends the loop too, but leaves another status.
        return !failed && _transfer->status == LIBUSB_TRANSFER_COMPLETED;
    }

    libusb_context *_ctx;
    libusb_device_handle *_handle;
    std::uint8_t _endpoint;
    libusb_transfer *_transfer;
    std::mutex _submitMutex;
    int _completed = 0;
    std::uint8_t _setup[LIBUSB_CONTROL_SETUP_SIZE + UsbMaxControlData] = {};
};

class TLibUsbDevice : public TUsbDevice
{
public:
    TLibUsbDevice(libusb_context *ctx, libusb_device_handle *handle, std::uintptr_t key,
                  std::uint8_t bulkIn, std::uint8_t bulkOut)
        : _ctx(ctx), _handle(handle), _key(key), _bulkIn(bulkIn), _bulkOut(bulkOut)
    {
    }
    ~TLibUsbDevice() override
    {
        // Undoes the claim made in Open, and needs the handle still open.
        libusb_release_interface(_handle, 0);
        libusb_close(_handle);
    }
    std::uintptr_t Key() const override { return _key; }
    std::uint8_t BulkInEndpoint() const override { return _bulkIn; }
    std::uint8_t BulkOutEndpoint() const override { return _bulkOut; }

    bool ReadIds(std::uint16_t &vendorId, std::uint16_t &productId,
                 std::uint16_t &bcdDevice) override
    {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(libusb_get_device(_handle), &descriptor) != 0)
            return false;
        vendorId = descriptor.idVendor;
        productId = descriptor.idProduct;
        bcdDevice = descriptor.bcdDevice;
        return true;
    }

    std::unique_ptr<TUsbTransfer> NewTransfer(std::uint8_t endpoint) override
    {
        // The argument counts isochronous packets, which control and bulk transfers do not use.
        // The new TLibUsbTransfer takes ownership and frees it.
        libusb_transfer *transfer = libusb_alloc_transfer(0);
        if (!transfer)
            return nullptr;
        return std::make_unique<TLibUsbTransfer>(_ctx, _handle, endpoint, transfer);
    }

    bool ClearHalt(std::uint8_t endpoint) override
    {
        return libusb_clear_halt(_handle, endpoint) == LIBUSB_SUCCESS;
    }

private:
    libusb_context *_ctx;
    libusb_device_handle *_handle;
    std::uintptr_t _key;
    std::uint8_t _bulkIn;
    std::uint8_t _bulkOut;
};

UsbIdFull IdOf(libusb_device *device, const libusb_device_descriptor &descriptor)
{
    UsbIdFull id;
    id.VendorId = descriptor.idVendor;
    id.ProductId = descriptor.idProduct;
    id.BcdDevice = descriptor.bcdDevice;
    // Bus and port help to tell apart two devices with the same vendor, product and release
    // numbers.
    id.BusNumber = libusb_get_bus_number(device);
    id.PortNumber = libusb_get_port_number(device);
    return id;
}

// The first IN and the first OUT endpoint of the first interface's first
// alternate setting; false when one of them is missing.
bool FindEndpoints(libusb_device *device, std::uint8_t &bulkIn, std::uint8_t &bulkOut)
{
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 || !config)
        return false;
    bool haveIn = false;
    bool haveOut = false;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface_descriptor &setting = config->interface[0].altsetting[0];
        for (int i = 0; i < setting.bNumEndpoints; ++i) {
            const std::uint8_t address = setting.endpoint[i].bEndpointAddress;
            // Bit 7 of the address gives the direction: 0x85 is IN, 0x06 is OUT. Later endpoints
            // of a direction already found are passed over.
            if ((address & LIBUSB_ENDPOINT_IN) && !haveIn) {
                bulkIn = address;
                haveIn = true;
            } else if (!(address & LIBUSB_ENDPOINT_IN) && !haveOut) {
                bulkOut = address;
                haveOut = true;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return haveIn && haveOut;
}

} // namespace

TLibUsbDeviceLayer::~TLibUsbDeviceLayer()
{
    Exit();
}

bool TLibUsbDeviceLayer::Init()
{
    // A non-null _ctx marks the layer as initialised, which is why a failed start sets it back to
    // null.
    if (_ctx)
        return true;
    if (libusb_init(&_ctx) != 0) {
        _ctx = nullptr;
        return false;
    }
    libusb_set_option(_ctx, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_NONE);
    return true;
}

void TLibUsbDeviceLayer::Exit()
{
    // Joins the hot-plug thread, so Exit must not be called from the hot-plug callback.
    StopHotPlug();
    if (_ctx) {
        libusb_exit(_ctx);
        _ctx = nullptr;
    }
}

std::optional<std::vector<TUsbDeviceEntry>> TLibUsbDeviceLayer::Enumerate()
{
    if (!_ctx)
        return std::nullopt;
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(_ctx, &list);
    if (count < 0)
        return std::nullopt;
    std::vector<TUsbDeviceEntry> entries;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read is left out; the others are still listed.
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0)
            continue;
        // The key is the address of the device object. Freeing the list drops its reference, so
        // the key serves only for comparison and must not be turned back into a pointer.
        entries.push_back({IdOf(list[i], descriptor), std::uintptr_t(list[i])});
    }
    libusb_free_device_list(list, 1);
    return entries;
}

std::unique_ptr<TUsbDevice> TLibUsbDeviceLayer::Open(const TUsbDeviceEntry &entry)
{
    if (!_ctx)
        return nullptr;
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(_ctx, &list);
    if (count < 0)
        return nullptr;
    std::unique_ptr<TUsbDevice> opened;
    for (ssize_t i = 0; i < count && !opened; ++i) {
        libusb_device_descriptor descriptor{};
        // Only the identity is compared; the opened device gets its key from this fresh list, not
        // from the entry.
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0 ||
            !(IdOf(list[i], descriptor) == entry.Id))
            continue;
        std::uint8_t bulkIn = 0;
        std::uint8_t bulkOut = 0;
        if (!FindEndpoints(list[i], bulkIn, bulkOut))
            continue;
        libusb_device_handle *handle = nullptr;
        if (libusb_open(list[i], &handle) != 0)
            continue;
        if (libusb_claim_interface(handle, 0) != 0) {
            // No TLibUsbDevice owns the handle yet, so it has to be closed here before the next
            // match is tried.
            libusb_close(handle);
            continue;
        }
        // The open handle keeps the device object alive, so its address
        // stays unique while the device is open.
        opened =
            std::make_unique<TLibUsbDevice>(_ctx, handle, std::uintptr_t(list[i]), bulkIn, bulkOut);
    }
    // The 1 also drops the list's reference to each device, including those passed over.
    libusb_free_device_list(list, 1);
    return opened;
}

bool TLibUsbDeviceLayer::StartHotPlug(std::function<void(int)> callback)
{
    // While the thread runs, a further start returns true and leaves the earlier callback in
    // place.
    return _hotPlug.hotPlugNotifyInit(std::move(callback));
}

void TLibUsbDeviceLayer::StopHotPlug()
{
    _hotPlug.Stop();
}
