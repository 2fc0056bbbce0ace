#include "PeerWatch.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace
{

// The option that bounds the retransmission and probe intervals; newer than
// the C library's headers.
#ifdef TCP_RTO_MAX_MS
constexpr int RtoMaxOption = TCP_RTO_MAX_MS;
#else
constexpr int RtoMaxOption = 44;
#endif

} // namespace

void SetPeerProbes(int socket)
{
    const int on = 1;
    (void)::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleS, sizeof KeepAliveIdleS);
    (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalS,
                       sizeof KeepAliveIntervalS);
    (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
    // Older kernels refuse it and keep their own bound.
    (void)::setsockopt(socket, IPPROTO_TCP, RtoMaxOption, &MaxProbeIntervalMs,
                       sizeof MaxProbeIntervalMs);
    // No TCP_USER_TIMEOUT: with it the kernel also ends a connection whose
    // window stayed shut that long, though the peer answered every probe.
}

bool PeerSilent(int socket, unsigned limitMs)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_last_ack_recv) + sizeof info.tcpi_last_ack_recv)
        return false;
    // Every answer of the peer, to data or to a probe, is an acknowledgement;
    // a peer that merely has nothing to acknowledge is not waited for.
    const bool waiting = info.tcpi_unacked > 0 || info.tcpi_probes > 0;
    return waiting && info.tcpi_last_ack_recv >= limitMs;
}

bool PeerGone(int socket)
{
    pollfd p{socket, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
        if (p.revents & (POLLERR | POLLNVAL))
            return true;
        std::uint8_t scrap[256];
        const ssize_t got = ::recv(socket, scrap, sizeof scrap, MSG_DONTWAIT);
        if (got == 0)
            return true;
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
    return false;
}

TPeerWatch::TPeerWatch(int socket, std::function<void()> gone) : _gone(std::move(gone))
{
    _wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_wake < 0)
        return;
    try {
        _thread = std::thread([this, socket] { Watch(socket); });
    } catch (const std::system_error &) {
        // Running() tells the owner.
    }
}

TPeerWatch::~TPeerWatch()
{
    if (_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(_wake, &one, sizeof one);
        _thread.join();
    }
    if (_wake >= 0)
        ::close(_wake);
}

void TPeerWatch::Watch(int socket)
{
    for (;;) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents && PeerGone(socket)) {
            _gone();
            return;
        }
    }
}
