// Hot-plug notices: the list of live connections and the notice queues of the
// subscribed ones. The thread that watches devices come and go is the device
// layer's.

#pragma once

#include "LibUsbIO.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

// One client connection.
struct SocketContext {
    int socket = -1;
    // The device references this connection holds (handle -> count); only
    // the connection's own thread touches them.
    std::map<int, int> Handles;
    // Guarded by clientSocketsMutex. Cleared again when the connection is
    // dropped for falling too far behind.
    bool notify = false;
    std::deque<int> notices; // 1 = arrival, 0 = removal
    // Looks in a row that found the client's machine silent; guarded by
    // clientSocketsMutex.
    int silentLooks = 0;
};

// A subscribed connection with this many notices waiting to be sent (its
// socket's buffers full besides) is dropped: its connection is closed.
constexpr std::size_t MaxQueuedNotices = 1024;
// The send buffer of a subscribed connection, in bytes (1024 notices).
constexpr int NoticeSendBuffer = 16384;

class THotPlugNotify
{
public:
    // False once the server is stopping: the connection must end at once.
    bool registerSocket(SocketContext &context);
    void unregisterSocket(SocketContext &context);

    // Called for every hot-plug event: rebuilds the device list and queues
    // one notice per difference for every subscribed connection.
    void onUsbConnectionChanged(LibUsbIO &usb);

    // Marks the connection as subscribed: it receives the notices queued
    // from now on.
    void Subscribe(SocketContext &context);

    // Sends the connection's notices until a send fails, the client goes
    // away or falls too far behind, or the server stops. The client is
    // looked at every peerCheckMs.
    void notifyForever(SocketContext &context, int peerCheckMs);

    // Ends every connection whose client's machine has been silent for the
    // limit, found so at two looks in a row (one might see the answer to a
    // probe still on its way).
    void EndSilentConnections(unsigned limitMs);

    // Wakes every connection: sockets are shut down (their threads see the
    // end of the stream) and notice waits return.
    void Stop();
    bool Stopping();
    std::size_t ConnectionCount();

private:
    void notify(bool arrived);

    std::mutex clientSocketsMutex;
    std::condition_variable notifySocketWait;
    std::vector<SocketContext *> clientSockets;
    bool _stopping = false;
};
