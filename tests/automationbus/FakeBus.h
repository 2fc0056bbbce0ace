// A message bus that goes silent on purpose, at the point a test picks: it
// answers the first word of the authentication and no more; or it finishes
// the authentication and never answers the first call; or it takes
// connections and never says a word (on a TCP port too); or it passes its
// first connection on to a real bus and holds every later one silent (a
// daemon stopped just after a probe). It serves on a thread of its own.

#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TFakeBus
{
public:
    enum TMode { AnswersTheFirstWord, SilentAfterTheAuthentication, NeverAnswers, PassesTheFirst };

    // realAddress: where PassesTheFirst passes its first connection ("unix:path=" only).
    // socketPath: where it listens, instead of a temporary folder of its own.
    explicit TFakeBus(TMode mode, bool tcp = false, const QByteArray &realAddress = {},
                      const QString &socketPath = {})
        : FMode(mode)
    {
        // "unix:path=<path>[,guid=...]"
        FRealPath = realAddress.mid(static_cast<qsizetype>(std::strlen("unix:path=")));
        FRealPath.truncate(FRealPath.indexOf(',') < 0 ? FRealPath.size() : FRealPath.indexOf(','));
        if (tcp) {
            FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof a;
            if (::bind(FListen, reinterpret_cast<sockaddr *>(&a), size) != 0 ||
                ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &size) != 0)
                return;
            Address = "tcp:host=127.0.0.1,port=" + QByteArray::number(ntohs(a.sin_port));
        } else {
            FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const QByteArray path = QFile::encodeName(
                socketPath.isEmpty() ? FDir.filePath(QStringLiteral("bus")) : socketPath);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            if (static_cast<std::size_t>(path.size()) >= sizeof a.sun_path)
                return;
            std::memcpy(a.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
            if (::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
                return;
            Address = "unix:path=" + path;
        }
        if (::listen(FListen, 64) != 0 || ::pipe2(FStop, O_CLOEXEC) != 0) {
            Address.clear();
            return;
        }
        FThread = std::thread([this] { Serve(); });
    }
    ~TFakeBus()
    {
        if (FThread.joinable()) {
            [[maybe_unused]] const ssize_t n = ::write(FStop[1], "x", 1);
            FThread.join();
        }
        for (const int fd : {FListen, FStop[0], FStop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    TFakeBus(const TFakeBus &) = delete;
    TFakeBus &operator=(const TFakeBus &) = delete;

    bool Ok() const { return !Address.isEmpty(); }
    // The connections taken so far.
    int Connections() const { return FConnections; }

    QByteArray Address;

private:
    struct TPeer {
        int Fd = -1;
        int Relay = -1; // the real bus's side of a passed connection
        std::string In;
        bool Answered = false;
        bool Begun = false;
    };

    void Serve()
    {
        std::vector<TPeer> peers;
        for (;;) {
            std::vector<pollfd> watch{{FStop[0], POLLIN, 0}};
            // A listener that never answers does not even take connections:
            // the system's queue holds them.
            if (FMode != NeverAnswers)
                watch.push_back({FListen, POLLIN, 0});
            for (const TPeer &p : peers) {
                watch.push_back({p.Fd, POLLIN, 0});
                if (p.Relay >= 0)
                    watch.push_back({p.Relay, POLLIN, 0});
            }
            if (::poll(watch.data(), watch.size(), -1) < 0)
                continue;
            if (watch[0].revents)
                break;
            std::size_t at = 1;
            if (FMode != NeverAnswers && watch[at++].revents) {
                const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    TPeer peer;
                    peer.Fd = fd;
                    if (FMode == PassesTheFirst && FConnections == 0)
                        peer.Relay = ConnectToRealBus();
                    ++FConnections;
                    peers.push_back(peer);
                }
            }
            std::vector<TPeer> kept;
            for (TPeer &p : peers) {
                bool open = true;
                if (at < watch.size() && watch[at++].revents)
                    open = Read(p);
                if (p.Relay >= 0 && at < watch.size() && watch[at++].revents)
                    open = open && Pass(p.Relay, p.Fd);
                if (open) {
                    kept.push_back(p);
                } else {
                    ::close(p.Fd);
                    if (p.Relay >= 0)
                        ::close(p.Relay);
                }
            }
            peers = std::move(kept);
        }
        for (const TPeer &p : peers) {
            ::close(p.Fd);
            if (p.Relay >= 0)
                ::close(p.Relay);
        }
    }

    int ConnectToRealBus() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, FRealPath.constData(),
                    std::min(sizeof a.sun_path - 1, static_cast<std::size_t>(FRealPath.size())));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Copies what arrived from one side to the other; false at the end.
    static bool Pass(int from, int to)
    {
        char b[65536];
        const ssize_t n = ::recv(from, b, sizeof b, 0);
        return n > 0 && ::send(to, b, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
    }

    // Reads what the client sent and answers as the mode says; false at the end.
    bool Read(TPeer &p)
    {
        if (p.Relay >= 0)
            return Pass(p.Fd, p.Relay);
        char b[4096];
        const ssize_t n = ::recv(p.Fd, b, sizeof b, 0);
        if (n <= 0)
            return false;
        if (p.Begun || FMode == PassesTheFirst)
            return true; // the first call and all after it, or a later connection, unanswered
        p.In.append(b, static_cast<std::size_t>(n));
        for (std::size_t end; (end = p.In.find("\r\n")) != std::string::npos;) {
            std::string line = p.In.substr(0, end);
            p.In.erase(0, end + 2);
            if (!line.empty() && line[0] == '\0')
                line.erase(0, 1);
            std::string answer;
            if (FMode == AnswersTheFirstWord) {
                // Another mechanism offered, then silence.
                if (!p.Answered)
                    answer = "REJECTED EXTERNAL DBUS_COOKIE_SHA1 ANONYMOUS\r\n";
            } else if (line.rfind("AUTH", 0) == 0) {
                answer = "OK 0123456789abcdef0123456789abcdef\r\n";
            } else if (line == "NEGOTIATE_UNIX_FD") {
                answer = "AGREE_UNIX_FD\r\n";
            } else if (line == "BEGIN") {
                p.Begun = true;
                return true;
            }
            p.Answered = true;
            if (!answer.empty() && ::send(p.Fd, answer.data(), answer.size(), MSG_NOSIGNAL) !=
                                       static_cast<ssize_t>(answer.size()))
                return false;
        }
        return true;
    }

    TMode FMode;
    QByteArray FRealPath;
    QTemporaryDir FDir;
    int FListen = -1;
    int FStop[2] = {-1, -1};
    std::atomic<int> FConnections{0};
    std::thread FThread;
};
