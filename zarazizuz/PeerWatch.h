// Looking after a connection's client: whether it is still there, from a
// thread of its own while the connection's thread waits on the device, and
// how long a client whose machine vanished may keep its connection.

#pragma once

#include <functional>
#include <thread>

// A client whose machine vanished without closing its connection (no FIN, no
// reset) is noticed by TCP: keepalive probes after this many seconds without
// a word from it, repeated every interval; the connection fails once nothing
// was heard from the peer for the silence limit, whether it was idle or
// being sent data it never acknowledged.
constexpr int KeepAliveIdleS = 10;
constexpr int KeepAliveIntervalS = 2;
constexpr int KeepAliveProbes = 5;
constexpr unsigned DefaultPeerSilenceLimitMs = 20000;

// Switches those limits on for the connection.
void SetPeerSilenceLimit(int socket, unsigned limitMs);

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
