// Looking after a connection's client: whether it is still there, from a
// thread of its own while the connection's thread waits on the device, and
// how long a client whose machine vanished may keep its connection.

#pragma once

#include <functional>
#include <thread>

// A client whose machine vanished without closing its connection (no FIN, no
// reset) is noticed in one of two ways. While the connection is idle, TCP
// keepalive probes it after KeepAliveIdleS seconds without a word from it,
// every KeepAliveIntervalS, and the kernel ends the connection when
// KeepAliveProbes of them went unanswered. While the daemon waits for an
// answer (data sent and not acknowledged, or a probe of a shut window not
// answered), the server looks every PeerSilenceCheckMs and ends the
// connection once nothing has been heard from the peer for the silence limit
// (PeerSilent). A client that keeps answering the probes of its shut window,
// a reader that reads slowly or not at all for a while, is never silent.
constexpr int KeepAliveIdleS = 10;
constexpr int KeepAliveIntervalS = 2;
constexpr int KeepAliveProbes = 5;
constexpr unsigned DefaultPeerSilenceLimitMs = 20000;
constexpr int PeerSilenceCheckMs = 500;
// TCP probes a shut window at intervals that double up to two minutes; where
// the kernel can be told (Linux 6.15 and later) they stop growing at about
// this, well within the silence limit, so a reader that vanishes behind a
// shut window is noticed within the limit too.
constexpr int MaxProbeIntervalMs = 5000;

// Switches the probes on for the connection.
void SetPeerProbes(int socket);

// True when the connection waits for an answer from the client's machine and
// nothing has been heard from it for limitMs. False for a socket that is not
// TCP.
bool PeerSilent(int socket, unsigned limitMs);

// True when the client has closed its end or the connection failed. Does not
// wait; bytes the client sent are dropped (it has nothing more to say).
bool PeerGone(int socket);

// Calls gone() once, from a thread of its own, when the client on the socket
// goes away; until it is destroyed. gone() runs at most until the destructor
// returns.
class TPeerWatch
{
public:
    TPeerWatch(int socket, std::function<void()> gone);
    ~TPeerWatch();
    TPeerWatch(const TPeerWatch &) = delete;
    TPeerWatch &operator=(const TPeerWatch &) = delete;

    // False when no thread could be started to watch.
    bool Running() const { return _thread.joinable(); }

private:
    void Watch(int socket);

    int _wake = -1;
    std::function<void()> _gone;
    std::thread _thread;
};
