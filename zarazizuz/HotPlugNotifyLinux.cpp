#include "HotPlugNotifyLinux.h"

#include "BridgeProtocol.h"
#include "PeerWatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
    std::uint8_t message[Bridge::HeaderSize];
    WriteHeader(NoticeHeader(arrived ? 1 : 0), message);
    bool waiting = false;
    for (SocketContext *context : clientSockets) {
        if (!context->notify)
            continue;
        // Straight into the socket, whose buffers hold thousands of notices;
        // what waits here waits for the client to take them off it.
        context->unsent.insert(context->unsent.end(), message, message + sizeof message);
        if (!Flush(*context)) {
            Drop(*context);
            continue;
        }
        const std::size_t behind = context->unsent.size() / sizeof message;
        if (behind > MaxUnsentNotices ||
            (behind > MaxQueuedNotices &&
             std::chrono::steady_clock::now() - context->lastTaken >= MaxNoticeStall)) {
            // A client this far behind reads nothing: its connection ends
            // rather than its queue growing for ever or notices being left
            // out unsaid.
            Drop(*context);
            continue;
        }
        if (behind > 0)
            waiting = true;
    }
    // Their threads wait for the sockets to take the rest.
    if (waiting)
        notifySocketWait.notify_all();
}

bool THotPlugNotify::Flush(SocketContext &context)
{
    std::size_t sent = 0;
    while (sent < context.unsent.size()) {
        const ssize_t n = ::send(context.socket, context.unsent.data() + sent,
                                 context.unsent.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            context.lastTaken = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        break;
    }
    context.unsent.erase(context.unsent.begin(), context.unsent.begin() + std::ptrdiff_t(sent));
    return true;
}

void THotPlugNotify::Drop(SocketContext &context)
{
    context.notify = false;
    std::vector<std::uint8_t>().swap(context.unsent);
    // Its thread, waiting on the socket, wakes up and ends.
    ::shutdown(context.socket, SHUT_RDWR);
}

bool THotPlugNotify::Subscribe(SocketContext &context, const TMsgHeader &reply)
{
    // Notices are small and few: a client that does not read should fill
    // its queue, which is bounded, soon, not megabytes of socket buffer first.
    (void)::setsockopt(context.socket, SOL_SOCKET, SO_SNDBUF, &NoticeSendBuffer,
                       sizeof NoticeSendBuffer);
    std::uint8_t message[Bridge::HeaderSize];
    WriteHeader(reply, message);
    std::lock_guard lock(clientSocketsMutex);
    context.notify = true;
    context.unsent.assign(message, message + sizeof message);
    if (!Flush(context))
        return false;
    // The reply has left at once. Notices of a burst that find earlier ones
    // still unacknowledged go together, rather than a packet each, whose
    // overhead would fill the buffers on both ends after a few hundred.
    const int off = 0;
    (void)::setsockopt(context.socket, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
    return true;
}

void THotPlugNotify::notifyForever(SocketContext &context, int peerCheckMs)
{
    std::unique_lock lock(clientSocketsMutex);
    for (;;) {
        if (_stopping || !context.notify) // stopping, or dropped
            return;
        if (context.unsent.empty()) {
            if (notifySocketWait.wait_for(lock, std::chrono::milliseconds(peerCheckMs)) ==
                    std::cv_status::timeout &&
                context.unsent.empty() && context.notify && !_stopping) {
                // Without this a client that went away would keep its
                // thread until the next device event, which may never come.
                lock.unlock();
                const bool gone = PeerGone(context.socket);
                lock.lock();
                if (gone)
                    return;
            }
            continue;
        }
        // The socket is full: wait until it takes more, the client goes,
        // or a drop or a stop shuts the socket down.
        lock.unlock();
        pollfd p{context.socket, POLLOUT | POLLIN, 0};
        const int ready = ::poll(&p, 1, peerCheckMs);
        const bool gone = ready > 0 && (p.revents & ~POLLOUT) != 0 && PeerGone(context.socket);
        lock.lock();
        if (gone || (ready < 0 && errno != EINTR) || !Flush(context))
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
