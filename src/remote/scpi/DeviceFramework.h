// The SCPI socket server: a raw TCP listening socket (messages end at line
// feeds, no other framing) whose clients each get their own connection.
//
// Sockets are non-blocking and watched by notifiers on the main thread, so
// every connection is only touched there. At most MaxClients are served; one
// more is accepted and closed at once. A client whose connection stops
// reading (its input buffer is full) is not read until it has room again:
// TCP holds the rest back.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TGPIB;
class TScpiHost;

class TDeviceFramework
{
public:
    static constexpr int MaxClients = 32;

    TDeviceFramework(TGPIB &owner, TScpiHost &host);
    ~TDeviceFramework();
    TDeviceFramework(const TDeviceFramework &) = delete;
    TDeviceFramework &operator=(const TDeviceFramework &) = delete;

    // Listens on every IPv4 interface (port 0: a free port, see Port()).
    bool Start(std::uint16_t port);
    // Closes the listening socket; clients stay.
    void Close();
    // Closes the listening socket and every client.
    void Shutdown();
    bool Listening() const { return FListenFd >= 0; }
    std::uint16_t Port() const { return FPort; }
    int ClientCount() const;

private:
    struct TClientSocket;
    void OnAccept();
    void Disconnect(TClientSocket *client);
    static void FreeWhenIdle(std::shared_ptr<TClientSocket> client);

    TGPIB &FOwner;
    TScpiHost &FHost;
    int FListenFd = -1;
    std::uint16_t FPort = 0;
    struct TNotifier;
    std::unique_ptr<TNotifier> FAcceptNotifier;
    std::vector<std::unique_ptr<TClientSocket>> FClients;
};
