// The SCPI socket server: a raw TCP listening socket (messages end at line
// feeds, no other framing) whose clients each get their own connection.
//
// Sockets are non-blocking and watched by notifiers on the main thread, so
// every connection is only touched there. At most MaxClients() are served;
// one more is accepted and closed at once. A client whose connection stops
// reading (its input buffer is full) is not read until it has room again:
// TCP holds the rest back. A client that ends its sending side (a script
// that half-closes after its queries) is no longer read; the messages it
// sent before run, every reply goes, and then its socket closes. A client
// whose socket fails (a reset, a failed send) is dropped at once with what
// it has queued, even while it is not read.
//
// Each client takes a descriptor. Starting raises the process's open-file
// soft limit to its hard one, and the slots are bounded by that limit less
// the descriptors the program held when the server started and FileReserve
// kept for its files. A newcomer for whom no descriptor is left is refused at
// once (a spare descriptor makes room to take it off the queue), so that the
// listening socket does not wake the main thread again and again.
//
// The limit can also fall while clients are served (an administrator's
// prlimit). The event loop waits on every client's socket at once, and the
// system refuses that wait outright when it holds more descriptors than the
// limit allows: nothing would be served again, not even a signal. So the
// server looks at the limit every LimitCheckMs and as newcomers arrive, and
// closes the clients beyond it, saying so once on standard error: first
// those with nothing to do, the idlest first, so that a client waiting for
// its sweep or reading a long reply is kept where the limit allows.
//
// A newcomer is refused at once only when the slots are held by clients
// still there. A slot whose peer has gone is freed before a newcomer is
// counted against it, and a connection whose peer left while it waited in
// the queue takes none: the newcomer may arrive before the leavers' ends
// have been read. A client that ended its sending side cannot be told from a
// peer that left without reading until its reply bounces, so a newcomer waits
// for such a client's slot, the queue behind it too, but for HoldMs at most
// from the first time a newcomer waited for that client: a client that stays
// (one reading slowly or never, one waiting for a sweep of hours) would hold
// the queue as long. Nor does a newcomer wait longer than HoldMs from when it
// was first held, however many clients end their sending side meanwhile. The
// newcomer is then refused, and the clients that ended their sending side by
// then hold no other. At a full house one newcomer is looked at in a turn of
// the event loop.
//
// Accepted sockets send TCP keep-alive probes, so an idle peer that vanished
// without closing frees its slot within about two minutes. A reply waits
// for a reader that is alive but slow as long as its system answers; to a
// peer that vanished it ends when the system gives up retransmitting.
//
// Clients take turns: a connection that has worked for TurnNanoseconds
// stops between two commands and waits in line; the next in line goes on
// each time the event loop has run once more, so a long batch of one client
// holds up neither the other clients nor the window by more than a turn.

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TGPIB;
class TScpiHost;

class TDeviceFramework
{
public:
    static constexpr int DefaultMaxClients = 32;
    // Keep-alive: first probe after KeepAliveIdle s of silence, then every
    // KeepAliveInterval s; KeepAliveProbes unanswered ones drop the peer.
    static constexpr int KeepAliveIdle = 60;
    static constexpr int KeepAliveInterval = 10;
    static constexpr int KeepAliveProbes = 6;
    // Descriptors kept for the program's files beyond those open at start.
    static constexpr int FileReserve = 64;
    // The longest a client works before the others get their turn.
    static constexpr std::int64_t TurnNanoseconds = 2'000'000;
    // How often the open-file limit is looked at.
    static constexpr int LimitCheckMs = 1000;
    // The longest a newcomer waits at a full house for a client that ended
    // its sending side.
    static constexpr int HoldMs = 1000;

    TDeviceFramework(TGPIB &owner, TScpiHost &host);
    ~TDeviceFramework();
    TDeviceFramework(const TDeviceFramework &) = delete;
    TDeviceFramework &operator=(const TDeviceFramework &) = delete;

    // Listens on every IPv4 interface (port 0: a free port, see Port()).
    // False when the port cannot be had; StartError() then tells why.
    bool Start(std::uint16_t port);
    // The system's error number of the last failed Start (0 after one that
    // listens).
    int StartError() const { return FStartError; }
    // Closes the listening socket; clients stay.
    void Close();
    // Closes the listening socket and every client.
    void Shutdown();
    bool Listening() const { return FListenFd >= 0; }
    std::uint16_t Port() const { return FPort; }
    int ClientCount() const;
    // The slot limit (at least 1); clients already served stay.
    void SetMaxClients(int count) { FMaxClients = count < 1 ? 1 : count; }
    int MaxClients() const { return FMaxClients; }
    // The clients served at most now: MaxClients() within what the open-file
    // limit leaves (at least 1).
    int ClientLimit() const;
    // Closes the clients the open-file limit in force leaves no room for,
    // those without work first and the idlest of them first; the number
    // closed.
    int KeepWithinOpenFileLimit();
    // The input and reply limit of the connections accepted from now on;
    // tests make it small to reach a full buffer quickly.
    void SetConnectionBufferLimit(std::size_t bytes) { FBufferLimit = bytes; }
    // The clock of the turns, in nanoseconds (a steady clock by default);
    // tests give one that moves with each reading.
    void SetTurnClock(std::function<std::int64_t()> clock);

private:
    struct TClientSocket;
    void OnAccept();
    bool RefuseNewcomer();
    int OpenFileRoom() const;
    bool Full() const;
    struct TLook {
        int Freed = 0; // slots of gone peers freed
        // How much longer a newcomer may wait for a client that stays and
        // ended its sending side.
        int HoldMs = 0;
    };
    TLook DropGoneClients();
    void PauseAccepting();
    void ResumeAccepting();
    void Disconnect(TClientSocket *client);
    void CloseFinishedClients();
    static void FreeWhenIdle(std::shared_ptr<TClientSocket> client);
    void QueueTurn(TClientSocket *client);
    void NextTurn();

    TGPIB &FOwner;
    TScpiHost &FHost;
    int FListenFd = -1;
    int FSpareFd = -1;
    int FOtherDescriptors = 0; // open at start, besides the clients
    std::uint16_t FPort = 0;
    int FStartError = 0;
    int FMaxClients = DefaultMaxClients;
    std::uint64_t FActivity = 0; // stamps the clients' last reads and writes
    std::size_t FBufferLimit;
    struct TNotifier;
    std::unique_ptr<TNotifier> FAcceptNotifier;
    bool FAcceptPaused = false; // newcomers wait in the queue for a slot
    int FHeldFd = -1;           // the first of them, taken off the queue
    std::optional<std::chrono::steady_clock::time_point> FHeldSince; // when it was first held
    struct TTurns;
    std::unique_ptr<TTurns> FTurns;
    struct TLimitWatch;
    std::unique_ptr<TLimitWatch> FLimitWatch;
    std::vector<std::unique_ptr<TClientSocket>> FClients;
};
