// A TCP port of 127.0.0.1 that nobody listens on right now: the system's
// pick for a bound socket (0 when it gives none), and a port another
// program holds. Shared by the tests and the benchmarks that start servers
// of their own.

#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline std::uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A listening socket on a free port of every interface, as another program
// would hold it; closed at the end of the scope.
struct TTakenPort {
    int Fd = -1;
    std::uint16_t Port = 0;
    TTakenPort()
    {
        // Not handed down to a program the test starts, which would then
        // hold the port too.
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        socklen_t length = sizeof a;
        if (Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::listen(Fd, 1) == 0 &&
            ::getsockname(Fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            Port = ntohs(a.sin_port);
    }
    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    ~TTakenPort() { Close(); }
};
