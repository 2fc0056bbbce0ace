#include "HotPlugNotifyLinux.h"

#include "BridgeProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <libusb.h>
#include <poll.h>
#include <sys/socket.h>

bool THotPlugNotify::registerSocket(SocketContext &context)
{
    std::lock_guard lock(clientSocketsMutex);
    if (_stopping)
        return false;
    clientSockets.push_back(&context);
    return true;
}

void THotPlugNotify::unregisterSocket(SocketContext &context)
{
    std::lock_guard lock(clientSocketsMutex);
    clientSockets.erase(std::remove(clientSockets.begin(), clientSockets.end(), &context),
                        clientSockets.end());
}

void THotPlugNotify::onUsbConnectionChanged(LibUsbIO &usb)
{
    // Lock order: the client list first, then the device layer.
    std::lock_guard lock(clientSocketsMutex);
    const std::vector<UsbIdFull> before = usb.connectedDevices();
    usb.renumerate();
    const std::vector<UsbIdFull> after = usb.connectedDevices();
    auto lacks = [](const std::vector<UsbIdFull> &list, const UsbIdFull &id) {
        return std::find(list.begin(), list.end(), id) == list.end();
    };
    for (const UsbIdFull &id : before) {
        if (lacks(after, id))
            notify(false);
    }
    for (const UsbIdFull &id : after) {
        if (lacks(before, id))
            notify(true);
    }
}

void THotPlugNotify::notify(bool arrived)
{
    bool queued = false;
    for (SocketContext *context : clientSockets) {
        if (context->notify) {
            context->notices.push_back(arrived ? 1 : 0);
            queued = true;
        }
    }
    if (queued)
        notifySocketWait.notify_all();
}

void THotPlugNotify::Subscribe(SocketContext &context)
{
    std::lock_guard lock(clientSocketsMutex);
    context.notify = true;
}

namespace
{

// A subscribed client sends nothing more; when it has closed its end, the
// connection is over. Stray bytes are dropped.
bool PeerGone(int socket)
{
    pollfd p{socket, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
        if (p.revents & (POLLERR | POLLNVAL))
            return true;
        std::uint8_t scrap[256];
        const ssize_t got = ::recv(socket, scrap, sizeof scrap, MSG_DONTWAIT);
        if (got == 0)
            return true;
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
    return false;
}

} // namespace

void THotPlugNotify::notifyForever(SocketContext &context, int peerCheckMs)
{
    for (;;) {
        int value = 0;
        {
            std::unique_lock lock(clientSocketsMutex);
            for (;;) {
                if (_stopping)
                    return;
                if (!context.notices.empty())
                    break;
                if (notifySocketWait.wait_for(lock, std::chrono::milliseconds(peerCheckMs)) ==
                        std::cv_status::timeout &&
                    context.notices.empty() && !_stopping) {
                    // Without this a client that went away would keep its
                    // thread until the next device event, which may never come.
                    lock.unlock();
                    const bool gone = PeerGone(context.socket);
                    lock.lock();
                    if (gone)
                        return;
                }
            }
            value = context.notices.front();
            context.notices.pop_front();
        }
        std::uint8_t message[Bridge::HeaderSize];
        WriteHeader(NoticeHeader(value), message);
        if (::send(context.socket, message, sizeof message, MSG_NOSIGNAL) !=
            ssize_t(sizeof message))
            return;
    }
}

void THotPlugNotify::Stop()
{
    std::lock_guard lock(clientSocketsMutex);
    _stopping = true;
    // Sockets are closed only by their own threads after they have left the
    // list, so every descriptor here is still theirs.
    for (SocketContext *context : clientSockets)
        ::shutdown(context->socket, SHUT_RDWR);
    notifySocketWait.notify_all();
}

bool THotPlugNotify::Stopping()
{
    std::lock_guard lock(clientSocketsMutex);
    return _stopping;
}

std::size_t THotPlugNotify::ConnectionCount()
{
    std::lock_guard lock(clientSocketsMutex);
    return clientSockets.size();
}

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
    if (_hLibUsbEvThread.joinable())
        return true;
    hotPlugCallback = std::move(callback);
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
        timeval tv{0, 100000};
        const int result = libusb_handle_events_timeout_completed(ctx, &tv, nullptr);
        if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
            break;
    }
    libusb_hotplug_deregister_callback(ctx, callbackHandle);
    libusb_exit(ctx);
}
