// A loopback client of the SCPI socket server that never blocks the main
// thread: while it waits it pumps the thread's events, as the program's
// event loop would serve the server.

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class TLoopbackClient
{
public:
    explicit TLoopbackClient(std::uint16_t port)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        Connected = ::connect(Fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::fcntl(Fd, F_SETFL, O_NONBLOCK);
    }
    ~TLoopbackClient() { Close(); }
    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    void Send(const std::string &text)
    {
        std::size_t at = 0;
        QElapsedTimer t;
        t.start();
        while (at < text.size() && t.elapsed() < 20000) {
            const ssize_t n = ::send(Fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n > 0)
                at += static_cast<std::size_t>(n);
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
    }
    // The next line, pumping meanwhile; empty after WaitMs or at the end
    // of the stream (then Ended is set).
    std::string Line()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < WaitMs) {
            const std::size_t lf = Buffer.find('\n');
            if (lf != std::string::npos) {
                std::string line = Buffer.substr(0, lf + 1);
                Buffer.erase(0, lf + 1);
                return line;
            }
            char b[65536];
            const ssize_t n = ::recv(Fd, b, sizeof b, 0);
            if (n > 0)
                Buffer.append(b, static_cast<std::size_t>(n));
            else if (n == 0) {
                Ended = true;
                return {};
            } else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return {};
    }
    std::string Query(const std::string &text)
    {
        Send(text);
        return Line();
    }
    int Fd = -1;
    int WaitMs = 5000;
    bool Connected = false;
    bool Ended = false;
    std::string Buffer;
};
