// The libusb hot-plug thread: watches devices come and go on a libusb
// context of its own and reports every arrival (1) and removal (0), of any
// device, to one callback on that thread.

#pragma once

#include <atomic>
#include <functional>
#include <thread>

class THotPlugEventsThread
{
public:
    ~THotPlugEventsThread();
    // Starts the thread; true when it runs.
    bool hotPlugNotifyInit(std::function<void(int)> callback);
    // Ends the thread; it must not be called from the callback.
    void Stop();

private:
    void hotplugEventsThread();

    std::function<void(int)> hotPlugCallback;
    std::atomic<bool> _stop{false};
    std::thread _hLibUsbEvThread;
};
