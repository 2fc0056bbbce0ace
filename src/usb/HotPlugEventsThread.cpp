/*
 * Runs a worker thread that pumps libusb events and hands them to a stored callback. The callback
 * is stored before the thread starts and is not replaced until Stop has joined it, so the thread
 * can read it without a lock. Start and Stop themselves share no lock and belong on one
 * controlling thread.
 */
#include "HotPlugEventsThread.h"

#include <libusb.h>
#include <system_error>

THotPlugEventsThread::~THotPlugEventsThread()
{
    Stop();
}

namespace
{

int LIBUSB_CALL hotplug_callback(libusb_context *, libusb_device *, libusb_hotplug_event event,
                                 void *userData)
{
    auto &callback = *static_cast<std::function<void(int)> *>(userData);
    callback(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? 1 : 0);
    return 0; // stay registered
}

} // namespace

bool THotPlugEventsThread::hotPlugNotifyInit(std::function<void(int)> callback)
{
    // A second start keeps the first callback and ignores the new one until Stop has been called.
    if (_hLibUsbEvThread.joinable())
        return true;
    hotPlugCallback = std::move(callback);
    // Without this a start after Stop would leave the event loop at once.
    _stop = false;
    try {
        _hLibUsbEvThread = std::thread([this] { hotplugEventsThread(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void THotPlugEventsThread::Stop()
{
    _stop = true;
    if (_hLibUsbEvThread.joinable())
        _hLibUsbEvThread.join();
}

void THotPlugEventsThread::hotplugEventsThread()
{
    libusb_context *ctx = nullptr;
    if (libusb_init(&ctx) != 0)
        return;
    libusb_set_option(ctx, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_NONE);
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        libusb_exit(ctx);
        return;
    }
    libusb_hotplug_callback_handle callbackHandle = 0;
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    if (libusb_hotplug_register_callback(ctx, libusb_hotplug_event(events), libusb_hotplug_flag(0),
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, hotplug_callback,
                                         &hotPlugCallback, &callbackHandle) != LIBUSB_SUCCESS) {
        libusb_exit(ctx);
        return;
    }
    // The short time-out lets the thread see a stop request.
    while (!_stop) {
        // Waits at most 100000 microseconds, so Stop is noticed after about a tenth of a second
        // when the bus is quiet.
        timeval tv{0, 100000};
        const int result = libusb_handle_events_timeout_completed(ctx, &tv, nullptr);
        if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
            break;
    }
    libusb_hotplug_deregister_callback(ctx, callbackHandle);
    libusb_exit(ctx);
}
