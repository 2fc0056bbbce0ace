#include "BusProbe.h"

#include <QByteArrayList>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

enum class TProbe { NoConnection, Answered, Silent };

using TClock = std::chrono::steady_clock;

// The socket address of a "unix:" bus address (a path, an abstract name, or
// the runtime folder's bus); false for other kinds and for names that do not
// fit.
bool UnixAddress(const QByteArray &address, sockaddr_un &out, socklen_t &length)
{
    if (!address.startsWith("unix:"))
        return false;
    QByteArray path;
    bool abstract = false;
    for (const QByteArray &pair : address.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = pair.left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        if (key == "path" || key == "abstract") {
            path = value;
            abstract = key == "abstract";
        } else if (key == "runtime" && value == "yes") {
            path = qgetenv("XDG_RUNTIME_DIR") + "/bus";
            abstract = false;
        }
    }
    const std::size_t size = static_cast<std::size_t>(path.size());
    if (path.isEmpty() || size + 1 > sizeof out.sun_path)
        return false;
    out = {};
    out.sun_family = AF_UNIX;
    // An abstract name follows a nul byte and has none of its own.
    std::memcpy(out.sun_path + (abstract ? 1 : 0), path.constData(), size);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + 1);
    return true;
}

// The time left until then, in whole milliseconds for poll(2).
int MsUntil(TClock::time_point until)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - TClock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

TProbe Probe(const sockaddr_un &address, socklen_t length, TClock::time_point until)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return TProbe::NoConnection;
    TProbe result = TProbe::Silent;
    auto connectOnce = [&] {
        return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 ? 0 : errno;
    };
    // EAGAIN: the daemon's queue is full, it takes no one for now.
    int error = connectOnce();
    while (error == EAGAIN && MsUntil(until) > 0) {
        ::poll(nullptr, 0, 10);
        error = connectOnce();
    }
    if (error != 0) {
        result = error == EAGAIN ? TProbe::Silent : TProbe::NoConnection;
    } else {
        // The nul byte every connection starts with, and an authentication
        // without a mechanism: a bus answers with the mechanisms it takes.
        static const char Hello[] = "\0AUTH\r\n";
        if (::send(fd, Hello, sizeof Hello - 1, MSG_NOSIGNAL) < 0)
            result = TProbe::Answered; // it hung up: the library says why
        while (result == TProbe::Silent) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, MsUntil(until));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                result = TProbe::Answered;
            else if (ready == 0)
                break;
        }
    }
    ::close(fd);
    return result;
}

} // namespace

bool BusSilent(const QByteArray &addresses, int waitMs)
{
    const auto until = TClock::now() + std::chrono::milliseconds(waitMs);
    for (const QByteArray &address : addresses.split(';')) {
        if (address.isEmpty())
            continue;
        sockaddr_un socketAddress{};
        socklen_t length = 0;
        if (!UnixAddress(address, socketAddress, length))
            return false;
        // As the library does, the next address is tried where one takes no
        // connection.
        switch (Probe(socketAddress, length, until)) {
        case TProbe::NoConnection:
            continue;
        case TProbe::Answered:
            return false;
        case TProbe::Silent:
            return true;
        }
    }
    return false;
}

QByteArray SessionBusAddresses()
{
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty())
        return given;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime + "/bus")))
        return "unix:runtime=yes";
    return {};
}
