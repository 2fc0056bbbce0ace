// Hot-plug notices: the list of live connections and the notice queues of the
// subscribed ones. The thread that watches devices come and go is the device
// layer's.

#pragma once

#include "BridgeProtocol.h"
#include "LibUsbIO.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    // What its socket has not taken yet, in order: the reply to the
    // subscription, then the notices. Guarded by clientSocketsMutex.
    std::vector<std::uint8_t> unsent;
    // When the socket last took some of them.
    std::chrono::steady_clock::time_point lastTaken;
    // Looks in a row that found the client's machine silent; guarded by
    // clientSocketsMutex.
    int silentLooks = 0;
};

// A subscribed connection is dropped (its connection closed) when more than
// this many notices wait for it beyond what its socket's buffers hold and its
// socket has taken none of them for MaxNoticeStall: a client this far behind
// takes nothing off its socket. One that reads is given the time to catch up,
// also when a burst of events finds it waiting for the processor.
constexpr std::size_t MaxQueuedNotices = 1024;
constexpr std::chrono::milliseconds MaxNoticeStall{1000};
// ... and when more than this many wait in any case, which bounds its queue.
constexpr std::size_t MaxUnsentNotices = 16 * MaxQueuedNotices;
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

    // Marks the connection as subscribed and hands it the reply to send:
    // the notices of every event from now on follow the reply. False when
    // the connection failed.
    bool Subscribe(SocketContext &context, const TMsgHeader &reply);

    // Sends what the connection's socket could not take at once, until a
    // send fails, the client goes away or falls too far behind, or the
    // server stops. The client is looked at every peerCheckMs.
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
    // These run under clientSocketsMutex.
    void notify(bool arrived);
    // Gives the socket as much of the unsent bytes as it takes without
    // waiting; false when the connection failed.
    static bool Flush(SocketContext &context);
    void Drop(SocketContext &context);

    std::mutex clientSocketsMutex;
    std::condition_variable notifySocketWait;
    std::vector<SocketContext *> clientSockets;
    bool _stopping = false;
};
