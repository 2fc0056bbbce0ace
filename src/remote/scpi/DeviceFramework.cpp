#include "DeviceFramework.h"

#include "DeviceFunctions.h"
#include "FreedMemory.h"
#include "Gpib.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace
{
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Failures of accept that leave the newcomer waiting in the queue.
bool OutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The program uses no select(), so its descriptors may go beyond 1024: the
// soft limit goes up to the hard one.
void RaiseOpenFileLimit()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max)
        return;
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0 && r.rlim_max == RLIM_INFINITY) {
        // A soft limit may not pass the kernel's ceiling (fs.nr_open):
        // its default then.
        raised.rlim_cur = 1048576;
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
}

// The descriptors open in this process; 0 where the system does not list them.
int OpenDescriptors()
{
    DIR *d = ::opendir("/proc/self/fd");
    if (!d)
        return 0;
    int count = -1; // the listing's own
    while (const dirent *e = ::readdir(d))
        count += e->d_name[0] != '.';
    ::closedir(d);
    return std::max(count, 0);
}

int OpenSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// A connection just taken off the queue whose peer has already gone: it
// reset or hung up, or it ended its sending side without a byte to run.
bool PeerGone(int fd)
{
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    int waiting = 0;
    return (p.revents & POLLRDHUP) && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}
} // namespace

struct TDeviceFramework::TNotifier {
    QSocketNotifier Notifier;
    // Ends the wait of a newcomer held back at a full house.
    QTimer HoldEnd;
    TNotifier(int fd, QSocketNotifier::Type type) : Notifier(fd, type)
    {
        HoldEnd.setSingleShot(true);
    }
};

// The clients waiting for their next turn, in line, and the timer that
// gives the first of them its turn once the event loop has run.
struct TDeviceFramework::TTurns {
    std::function<std::int64_t()> Clock = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    std::deque<TClientSocket *> Waiting;
    QTimer Next;
    // Closes the clients whose peer ended its sending side once they have
    // nothing left to do, after the connections' code has returned.
    QTimer Finish;
};

// Looks at the open-file limit now and then, for it can fall at any time.
struct TDeviceFramework::TLimitWatch {
    QTimer Timer;
};

// One accepted client: its socket, its notifiers and its connection.
struct TDeviceFramework::TClientSocket final : TScpiClient {
    TDeviceFramework &Server;
    int Fd;
    bool Gone = false;
    bool Ended = false;     // the socket failed (reset, send error): drop at once
    bool InputDone = false; // the peer ended its sending side
    // When a newcomer first waited for this client's slot, after its end.
    std::optional<std::chrono::steady_clock::time_point> EndSeen;
    long LastRead = 0;
    std::uint64_t LastActive = 0; // the server's activity stamp of its last read or write
    std::int64_t TurnStart = 0;
    QSocketNotifier ReadNotifier;
    QSocketNotifier WriteNotifier;
    // Watches a socket that is no longer read for its failure.
    QSocketNotifier ErrorNotifier;
    std::unique_ptr<TDeviceFunctions> Connection;

    TClientSocket(TDeviceFramework &server, int fd, TScpiHost &host, std::size_t bufferLimit)
        : Server(server), Fd(fd), ReadNotifier(fd, QSocketNotifier::Read),
          WriteNotifier(fd, QSocketNotifier::Write), ErrorNotifier(fd, QSocketNotifier::Exception)
    {
        WriteNotifier.setEnabled(false);
        ErrorNotifier.setEnabled(false);
        Connection = std::make_unique<TDeviceFunctions>(*this, host, bufferLimit);
    }
    ~TClientSocket() override
    {
        ReadNotifier.setEnabled(false);
        WriteNotifier.setEnabled(false);
        ErrorNotifier.setEnabled(false);
        const bool large = Connection->BufferBytes() >= LargeFreedBytes;
        Connection.reset();
        ::close(Fd);
        if (large)
            ReleaseFreedMemory();
    }

    long Read(char *buffer, long max) override
    {
        if (Gone || InputDone || max <= 0)
            return 0;
        const ssize_t n = ::recv(Fd, buffer, static_cast<std::size_t>(max), MSG_DONTWAIT);
        if (n <= 0) {
            if (n == 0)
                InputDone = true;
            else if (!WouldBlock(errno))
                Ended = true;
            return 0;
        }
        LastRead += n;
        LastActive = ++Server.FActivity;
        return static_cast<long>(n);
    }
    // A send that fails for another reason than a full socket means the
    // peer is gone (reset, or closed with replies unread): the write
    // notifier, which fires at once on a failed socket, drops the client
    // once the connection's code has returned.
    long Write(const char *data, long length) override
    {
        if (Gone || length <= 0)
            return 0;
        const ssize_t n =
            ::send(Fd, data, static_cast<std::size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && !WouldBlock(errno))
            Ended = true;
        if (n > 0)
            LastActive = ++Server.FActivity;
        if (n < length && !Gone)
            WriteNotifier.setEnabled(true); // the rest goes when the socket has room
        return n < 0 ? 0 : static_cast<long>(n);
    }
    // A client that is gone may outlive the server (FreeWhenIdle): it no
    // longer asks it.
    void BeginTurn() override
    {
        if (!Gone)
            TurnStart = Server.FTurns->Clock();
    }
    bool TurnOver() override
    {
        if (Gone || Server.FTurns->Clock() - TurnStart < TurnNanoseconds)
            return false;
        Server.QueueTurn(this);
        return true;
    }
    void WorkDone() override
    {
        if (!Gone && InputDone && !Server.FTurns->Finish.isActive())
            Server.FTurns->Finish.start();
    }
};

TDeviceFramework::TDeviceFramework(TGPIB &owner, TScpiHost &host)
    : FOwner(owner), FHost(host), FBufferLimit(TDeviceFunctions::BufferLimit),
      FTurns(std::make_unique<TTurns>()), FLimitWatch(std::make_unique<TLimitWatch>())
{
    FLimitWatch->Timer.setInterval(LimitCheckMs);
    QObject::connect(&FLimitWatch->Timer, &QTimer::timeout, [this] { KeepWithinOpenFileLimit(); });
    FTurns->Next.setSingleShot(true);
    FTurns->Next.setInterval(0);
    QObject::connect(&FTurns->Next, &QTimer::timeout, [this] { NextTurn(); });
    FTurns->Finish.setSingleShot(true);
    FTurns->Finish.setInterval(0);
    QObject::connect(&FTurns->Finish, &QTimer::timeout, [this] { CloseFinishedClients(); });
}

void TDeviceFramework::SetTurnClock(std::function<std::int64_t()> clock)
{
    FTurns->Clock = std::move(clock);
}

void TDeviceFramework::QueueTurn(TClientSocket *client)
{
    FTurns->Waiting.push_back(client);
    if (!FTurns->Next.isActive())
        FTurns->Next.start();
}

void TDeviceFramework::NextTurn()
{
    if (FTurns->Waiting.empty())
        return;
    TClientSocket *client = FTurns->Waiting.front();
    FTurns->Waiting.pop_front();
    // The others in line go on after the event loop has run again.
    if (!FTurns->Waiting.empty())
        FTurns->Next.start();
    client->Connection->Resume();
}

TDeviceFramework::~TDeviceFramework()
{
    Shutdown();
}

bool TDeviceFramework::Start(std::uint16_t port)
{
    Close();
    RaiseOpenFileLimit();
    FStartError = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FStartError = errno;
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        FStartError = errno;
        ::close(fd);
        return false;
    }
    FListenFd = fd;
    FPort = ntohs(address.sin_port);
    FSpareFd = OpenSpare();
    FOtherDescriptors = OpenDescriptors() - static_cast<int>(FClients.size());
    FAcceptNotifier = std::make_unique<TNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(&FAcceptNotifier->Notifier, &QSocketNotifier::activated,
                     [this] { OnAccept(); });
    // The held newcomer is looked at again when its wait is over, whatever
    // the clients it waited for do.
    QObject::connect(&FAcceptNotifier->HoldEnd, &QTimer::timeout, [this] { ResumeAccepting(); });
    FLimitWatch->Timer.start();
    return true;
}

void TDeviceFramework::Close()
{
    FAcceptNotifier.reset();
    FAcceptPaused = false;
    if (FHeldFd >= 0)
        ::close(FHeldFd);
    FHeldFd = -1;
    FHeldSince.reset();
    if (FListenFd >= 0)
        ::close(FListenFd);
    FListenFd = -1;
    if (FSpareFd >= 0)
        ::close(FSpareFd);
    FSpareFd = -1;
}

void TDeviceFramework::Shutdown()
{
    FLimitWatch->Timer.stop();
    Close();
    while (!FClients.empty())
        Disconnect(FClients.back().get());
}

int TDeviceFramework::ClientCount() const
{
    return static_cast<int>(FClients.size());
}

// The clients the open-file limit in force leaves room for (at least 1).
int TDeviceFramework::OpenFileRoom() const
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return INT_MAX;
    const long long room = static_cast<long long>(r.rlim_cur) - FOtherDescriptors - FileReserve;
    return static_cast<int>(std::clamp<long long>(room, 1, INT_MAX));
}

int TDeviceFramework::ClientLimit() const
{
    return std::min(FMaxClients, OpenFileRoom());
}

// Only the open-file limit closes clients: a lower slot limit keeps those
// already served. The clients with nothing to do go first, the idlest of
// them first: the last read or write says nothing of a client waiting for
// its sweep or of a reader who paused in the middle of a long reply. A
// client with work goes only when the limit leaves no other choice, and one
// in the middle of a reply last.
int TDeviceFramework::KeepWithinOpenFileLimit()
{
    const int room = OpenFileRoom();
    const int count = static_cast<int>(FClients.size());
    if (count <= room)
        return 0;
    std::vector<TClientSocket *> idlest;
    idlest.reserve(FClients.size());
    for (const auto &c : FClients)
        idlest.push_back(c.get());
    auto work = [](const TClientSocket *c) {
        const TDeviceFunctions &f = *c->Connection;
        return !f.HasWork() ? 0 : f.ReplyUnderway() ? 2 : 1;
    };
    const auto closing = idlest.begin() + (count - room);
    std::nth_element(idlest.begin(), closing, idlest.end(),
                     [&work](const TClientSocket *a, const TClientSocket *b) {
                         const int wa = work(a), wb = work(b);
                         return wa != wb ? wa < wb : a->LastActive < b->LastActive;
                     });
    idlest.erase(closing, idlest.end());
    for (TClientSocket *c : idlest)
        Disconnect(c);
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    std::fprintf(stderr,
                 "VORM: the open-file limit fell to %llu: closed the %d idlest of %d SCPI "
                 "clients\n",
                 static_cast<unsigned long long>(r.rlim_cur), count - room, count);
    std::fflush(stderr);
    return count - room;
}

// Frees the slots of clients whose peers have gone, before a newcomer is
// counted against them: a reset or hang-up, or an end of stream with nothing
// left to run or send. The leavers' notifiers may not have run yet. Tells
// too how long a newcomer may still wait for a client that stays and has
// ended its sending side: it goes once its work is done (or its reply
// bounces), for it cannot be told from a peer that sent its queries and left
// without reading. Such a client holds newcomers for HoldMs from the first
// look that found it so, no longer.
TDeviceFramework::TLook TDeviceFramework::DropGoneClients()
{
    TLook look;
    const auto now = std::chrono::steady_clock::now();
    std::vector<pollfd> sockets;
    sockets.reserve(FClients.size());
    for (const auto &c : FClients)
        sockets.push_back({c->Fd, POLLIN | POLLRDHUP, 0});
    if (sockets.empty() || ::poll(sockets.data(), sockets.size(), 0) < 0)
        return look;
    std::vector<TClientSocket *> gone;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        TClientSocket *c = FClients[i].get();
        const short events = sockets[i].revents;
        const bool ended = c->InputDone || (events & POLLRDHUP);
        int waiting = 0;
        if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            gone.push_back(c);
        } else if (ended && ::ioctl(c->Fd, FIONREAD, &waiting) == 0 && waiting == 0 &&
                   !c->Connection->HasWork()) {
            gone.push_back(c);
        } else if (ended) {
            if (!c->EndSeen)
                c->EndSeen = now;
            const auto left = *c->EndSeen + std::chrono::milliseconds(HoldMs) - now;
            look.HoldMs = std::max(
                look.HoldMs,
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
    }
    for (TClientSocket *c : gone)
        Disconnect(c);
    look.Freed = static_cast<int>(gone.size());
    return look;
}

bool TDeviceFramework::Full() const
{
    return static_cast<int>(FClients.size()) >= ClientLimit();
}

void TDeviceFramework::PauseAccepting()
{
    FAcceptPaused = true;
    FAcceptNotifier->Notifier.setEnabled(false);
}

void TDeviceFramework::ResumeAccepting()
{
    if (!FAcceptPaused || !FAcceptNotifier)
        return;
    FAcceptPaused = false;
    QSocketNotifier &accepting = FAcceptNotifier->Notifier;
    accepting.setEnabled(true);
    // The newcomer held back is no longer in the queue, which may be empty:
    // it is looked at after the code that freed the slot has returned.
    if (FHeldFd >= 0)
        QTimer::singleShot(0, &accepting, [this] { OnAccept(); });
}

// Takes the first newcomer off the queue and closes it, in the room its
// spare descriptor leaves; true when one was refused. Without that room
// accepting pauses for a while instead.
bool TDeviceFramework::RefuseNewcomer()
{
    if (FSpareFd < 0)
        FSpareFd = OpenSpare(); // lost to another opening at the last refusal
    if (FSpareFd >= 0) {
        ::close(FSpareFd);
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        FSpareFd = OpenSpare();
        if (fd >= 0)
            return true;
        if (WouldBlock(error))
            return false; // nobody waits any more
    }
    QSocketNotifier &accepting = FAcceptNotifier->Notifier;
    accepting.setEnabled(false);
    QTimer::singleShot(100, &accepting, [&accepting] { accepting.setEnabled(true); });
    return false;
}

// A newcomer is refused only when the slots are held by clients that are
// still there. Leavers may still be in the queue ahead of it, their peers
// gone before they were taken off: such a connection takes no slot. At a
// full house the look for leavers comes after the newcomer was taken off the
// queue, so that it sees every client that left before the newcomer came.
void TDeviceFramework::OnAccept()
{
    KeepWithinOpenFileLimit();
    for (;;) {
        int fd = std::exchange(FHeldFd, -1);
        // When the newcomer looked at was first held; none for one just
        // taken off the queue (none is held then).
        const auto heldSince = std::exchange(FHeldSince, std::nullopt);
        if (fd < 0) {
            fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (OutOfResources(errno) && RefuseNewcomer())
                    continue;
                return; // EAGAIN: no more waiting; other failures: the client is gone
            }
        }
        if (PeerGone(fd)) {
            ::close(fd);
            continue;
        }
        if (Full()) {
            const TLook look = DropGoneClients();
            if (Full()) {
                // A slot may go free as a client that ended its sending side
                // is done: the newcomer waits for one, the others in the
                // queue behind it, until a slot frees or the wait is over.
                // The wait is HoldMs from when it was first held at most,
                // however many clients end their sending side meanwhile.
                const auto now = std::chrono::steady_clock::now();
                const auto ownEnd = heldSince.value_or(now) + std::chrono::milliseconds(HoldMs);
                const int wait = std::min(
                    look.HoldMs,
                    static_cast<int>(
                        std::chrono::ceil<std::chrono::milliseconds>(ownEnd - now).count()));
                if (wait > 0) {
                    FHeldFd = fd;
                    FHeldSince = heldSince.value_or(now);
                    PauseAccepting();
                    FAcceptNotifier->HoldEnd.start(wait);
                } else {
                    ::close(fd);
                    // The clients that held it hold no other newcomer, those
                    // that ended their sending side during its wait too: so
                    // the queue behind it moves on, however they come and go.
                    for (const auto &c : FClients)
                        if (c->EndSeen)
                            c->EndSeen = now - std::chrono::milliseconds(HoldMs);
                }
                // One newcomer a turn of the event loop: a flood neither
                // holds up the clients served nor looks at them more often.
                return;
            }
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdle, sizeof KeepAliveIdle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveInterval, sizeof KeepAliveInterval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
        // No user time-out: it would also end a reply that waits for a
        // reader who is alive but slow (its system answers the window
        // probes), and it would stretch the keep-alive's end of an idle
        // vanished peer to its own length. A reply to a peer that vanished
        // ends when the system gives up retransmitting.
        auto client = std::make_unique<TClientSocket>(*this, fd, FHost, FBufferLimit);
        TClientSocket *c = client.get();
        c->LastActive = ++FActivity;
        FClients.push_back(std::move(client));
        FOwner.AddConnection(c->Connection.get());
        QObject::connect(&c->ReadNotifier, &QSocketNotifier::activated, [this, c] {
            // The connection reads what has arrived; a read that meets a
            // socket error closes this client only.
            c->LastRead = 0;
            c->Connection->Receive();
            if (c->Gone)
                return;
            if (c->LastRead == 0 && !c->Ended && !c->InputDone) {
                // The connection read nothing: the socket may hold only its
                // end or an error, or the connection has no room for what
                // is there.
                pollfd p{c->Fd, POLLIN | POLLRDHUP, 0};
                int waiting = 0;
                if (::poll(&p, 1, 0) < 0)
                    return;
                if (p.revents & (POLLHUP | POLLERR))
                    c->Ended = true;
                else if ((p.revents & POLLRDHUP) && ::ioctl(c->Fd, FIONREAD, &waiting) == 0 &&
                         waiting == 0)
                    c->InputDone = true;
                else if (!(p.revents & POLLIN))
                    return; // nothing there after all
            }
            if (c->Ended) {
                Disconnect(c);
                return;
            }
            if (c->InputDone) {
                // The peer sends no more but may still read: the messages
                // already received run and every reply goes before the
                // socket closes. Only its failure is watched from now on.
                c->ReadNotifier.setEnabled(false);
                c->ErrorNotifier.setEnabled(true);
                c->WorkDone();
                return;
            }
            if (c->LastRead == 0) {
                // The connection has no room now: stop watching until it has
                // worked through what it holds, instead of spinning.
                c->ReadNotifier.setEnabled(false);
                QTimer::singleShot(5, &c->ReadNotifier, [c] {
                    if (!c->Gone && !c->InputDone) {
                        c->ReadNotifier.setEnabled(true);
                    }
                });
            }
        });
        QObject::connect(&c->ErrorNotifier, &QSocketNotifier::activated, [this, c] {
            pollfd p{c->Fd, POLLPRI, 0};
            if (::poll(&p, 1, 0) < 0)
                return;
            if (p.revents & (POLLHUP | POLLERR)) {
                Disconnect(c);
            } else if (p.revents & POLLPRI) {
                // Urgent data means nothing here: dropped, so that it is
                // not reported again.
                char urgent;
                [[maybe_unused]] const ssize_t n =
                    ::recv(c->Fd, &urgent, 1, MSG_OOB | MSG_DONTWAIT);
            }
        });
        QObject::connect(&c->WriteNotifier, &QSocketNotifier::activated, [this, c] {
            c->WriteNotifier.setEnabled(false);
            if (!c->Ended)
                c->Connection->SendPending();
            if (c->Ended)
                Disconnect(c);
        });
    }
}

void TDeviceFramework::Disconnect(TClientSocket *client)
{
    auto at = std::find_if(FClients.begin(), FClients.end(),
                           [client](const auto &c) { return c.get() == client; });
    if (at == FClients.end())
        return;
    std::unique_ptr<TClientSocket> owned = std::move(*at);
    FClients.erase(at);
    auto &waiting = FTurns->Waiting;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), client), waiting.end());
    FOwner.RemoveConnection(owned->Connection.get());
    ResumeAccepting();
    owned->Gone = true;
    owned->ReadNotifier.setEnabled(false);
    owned->WriteNotifier.setEnabled(false);
    owned->Connection->Close();
    if (owned->Connection->IsBusy())
        FreeWhenIdle(std::shared_ptr<TClientSocket>(std::move(owned)));
}

void TDeviceFramework::CloseFinishedClients()
{
    // From the back: a client closed here leaves the ones before it in place.
    for (std::size_t i = FClients.size(); i-- > 0;) {
        TClientSocket *c = FClients[i].get();
        if (c->InputDone && !c->Connection->HasWork())
            Disconnect(c);
    }
}

// A connection closed inside its own handler (or while another handler
// pumps events) is freed after that returns; the check holds no reference to
// the server, which may be gone by then.
void TDeviceFramework::FreeWhenIdle(std::shared_ptr<TClientSocket> client)
{
    QTimer::singleShot(1, [client] {
        if (client->Connection->IsBusy())
            FreeWhenIdle(client);
    });
}
