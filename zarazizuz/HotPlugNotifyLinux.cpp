#include "HotPlugNotifyLinux.h"

#include "BridgeProtocol.h"
#include "PeerWatch.h"

#include <algorithm>
#include <chrono>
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
        if (!context->notify)
            continue;
        if (context->notices.size() >= MaxQueuedNotices) {
            // A client this far behind reads nothing: its connection ends
            // rather than its queue growing for ever or notices being left
            // out unsaid. Its thread, blocked in a send, wakes up failing.
            context->notify = false;
            std::deque<int>().swap(context->notices);
            ::shutdown(context->socket, SHUT_RDWR);
        } else {
            context->notices.push_back(arrived ? 1 : 0);
        }
        queued = true;
    }
    if (queued)
        notifySocketWait.notify_all();
}

void THotPlugNotify::Subscribe(SocketContext &context)
{
    // Notices are small and few: a client that does not read should fill
    // its queue, which is bounded, soon, not megabytes of socket buffer first.
    (void)::setsockopt(context.socket, SOL_SOCKET, SO_SNDBUF, &NoticeSendBuffer,
                       sizeof NoticeSendBuffer);
    std::lock_guard lock(clientSocketsMutex);
    context.notify = true;
}

void THotPlugNotify::notifyForever(SocketContext &context, int peerCheckMs)
{
    for (;;) {
        int value = 0;
        {
            std::unique_lock lock(clientSocketsMutex);
            for (;;) {
                if (_stopping || !context.notify) // stopping, or dropped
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

void THotPlugNotify::EndSilentConnections(unsigned limitMs)
{
    std::lock_guard lock(clientSocketsMutex);
    // Sockets are closed only by their own threads after they have left the
    // list; the shutdown wakes the thread wherever it waits on its client.
    for (SocketContext *context : clientSockets) {
        context->silentLooks = PeerSilent(context->socket, limitMs) ? context->silentLooks + 1 : 0;
        if (context->silentLooks == 2)
            ::shutdown(context->socket, SHUT_RDWR);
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
