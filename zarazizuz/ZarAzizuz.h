// The bridge server: listens on one TCP address, serves every connection in a
// thread of its own, and carries the requests out on the USB devices.

#pragma once

#include "BridgeProtocol.h"
#include "HotPlugNotifyLinux.h"
#include "LibUsbIO.h"
#include "PeerWatch.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

struct TListenAddress {
    std::string Address = "127.0.0.1";
    std::uint16_t Port = 3315;
};

extern const char *const UsageText;

// Reads "-ip ADDRESS[:PORT]" from the command line (a later one wins, other
// arguments are ignored); false with a message for a missing value, an
// address that is not dotted IPv4 or a port outside 1 to 65535.
bool ParseCommandLine(int argc, const char *const *argv, TListenAddress &where, std::string &error);

struct TServerOptions {
    // Once a request has begun, all of it must arrive within this time.
    // Between requests a connection may stay idle for as long as it likes.
    int RequestTimeoutMs = 10000;
    // How often a notice connection looks whether its client is still there.
    int PeerCheckMs = 1000;
    // How long a client's machine may stay silent while the daemon waits
    // for its answer before the connection is taken for vanished.
    unsigned PeerSilenceLimitMs = DefaultPeerSilenceLimitMs;
};

class TZarAzizuz
{
public:
    explicit TZarAzizuz(TUsbDeviceLayer &layer, TServerOptions options = {});
    ~TZarAzizuz();
    TZarAzizuz(const TZarAzizuz &) = delete;
    TZarAzizuz &operator=(const TZarAzizuz &) = delete;

    // Binds and listens (port 0 picks a free port), then starts the USB
    // layer. 0 when ready; otherwise the exit status and a message: 1 when
    // the socket cannot be set up, -1 when the USB layer cannot.
    int Listen(const std::string &address, std::uint16_t port, std::string &error);
    std::uint16_t Port() const { return _port; }

    // Accepts clients until RequestStop, then ends every connection, waits
    // for their threads and releases the devices and the USB layer. 0 after
    // a stop; 1 with a message when accepting failed for good.
    int Run(std::string &error);

    // Safe to call from a signal handler and from any thread.
    void RequestStop();

    // Starts the USB layer without listening, for serving connections
    // handed in from outside (ClientThread).
    bool StartUsb();
    // Serves one connection until it ends; closes the socket.
    void ClientThread(int socket);
    // Ends every connection being served (as RequestStop does for Run).
    void StopConnections();

    LibUsbIO &Usb() { return _usb; }
    std::size_t ConnectionCount() { return _notices.ConnectionCount(); }

private:
    struct TConnection {
        std::thread Thread;
        bool Done = false; // guarded by _connectionsMutex
    };

    void Serve(SocketContext &context, std::uint8_t *buffer);
    bool ReceiveRequest(int socket, std::uint8_t *buffer, TMsgHeader &header);
    // Sends the reply to command 14 or 16, then runs the stream until it ends.
    void RunStream(SocketContext &context, std::uint8_t *buffer, const TMsgHeader &request,
                   const TMsgHeader &reply);
    void StreamOut(int socket, std::uint8_t *buffer, TBulkStream &stream);
    void StreamIn(int socket, std::uint8_t *buffer, TBulkStream &stream, unsigned unit);
    bool Holds(const SocketContext &context, int handle) const;
    void StartConnection(int socket);
    void ReapConnections();
    void Shutdown();
    void CloseListener();
    bool WaitForStop(int timeoutMs);

    TServerOptions _options;
    LibUsbIO _usb;
    THotPlugNotify _notices;
    int gListener = -1;
    std::uint16_t _port = 0;
    int _wake[2] = {-1, -1};
    std::atomic<bool> _stopping{false};
    std::mutex _connectionsMutex;
    std::condition_variable _connectionEnded;
    std::list<TConnection> _connections; // changed only by the thread running Run
};
