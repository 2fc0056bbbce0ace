// A bridge server on a loopback port over scripted devices, and a plain
// socket client that speaks the framed messages to it.

#pragma once

#include "BridgeProtocol.h"
#include "FakeUsbDevices.h"
#include "ZarAzizuz.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

inline TMsgHeader Msg(std::uint8_t command, std::uint8_t param = 0, std::int32_t handle = 0,
                      std::uint16_t wValue = 0, std::uint16_t wIndex = 0,
                      std::uint16_t inLength = 0, std::uint16_t dataLength = 0)
{
    TMsgHeader h;
    h.command = command;
    h.param = param;
    h.handle = handle;
    h.wValue = wValue;
    h.wIndex = wIndex;
    h.inLength = inLength;
    h.dataLength = dataLength;
    return h;
}

class TTestClient
{
public:
    // A receive buffer size other than 0 is set before connecting, so that
    // a client that does not read is seen as one at once.
    explicit TTestClient(std::uint16_t port, int receiveBuffer = 0)
    {
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected =
            ::connect(_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~TTestClient() { Close(); }
    TTestClient(const TTestClient &) = delete;
    TTestClient &operator=(const TTestClient &) = delete;

    bool Connected() const { return _connected; }
    void Close()
    {
        if (_socket >= 0)
            ::close(_socket);
        _socket = -1;
    }
    // Closes with a reset instead of an orderly close.
    void Reset()
    {
        const linger abort{1, 0};
        ::setsockopt(_socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }
    // Ends the connection both ways but keeps the descriptor, as the
    // analyzer does to wake its own threads; safe while another thread reads.
    void ShutDown() { ::shutdown(_socket, SHUT_RDWR); }

    bool SendRaw(const std::uint8_t *data, std::size_t count)
    {
        std::size_t sent = 0;
        while (sent < count) {
            const ssize_t n = ::send(_socket, data + sent, count - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return true;
    }
    bool Send(const TMsgHeader &header, const std::vector<std::uint8_t> &data = {})
    {
        std::vector<std::uint8_t> bytes(Bridge::HeaderSize);
        WriteHeader(header, bytes.data());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return SendRaw(bytes.data(), bytes.size());
    }

    // Exactly count bytes, or none when the connection ends or time runs out.
    std::optional<std::vector<std::uint8_t>> Read(std::size_t count, int timeoutMs = 5000)
    {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{_socket, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return std::nullopt;
            const ssize_t n = ::recv(_socket, bytes.data() + got, count - got, 0);
            if (n <= 0)
                return std::nullopt;
            got += std::size_t(n);
        }
        return bytes;
    }

    // A reply: its header, and its data in data.
    std::optional<TMsgHeader> Reply(std::vector<std::uint8_t> *data = nullptr)
    {
        const auto head = Read(Bridge::HeaderSize);
        if (!head)
            return std::nullopt;
        const TMsgHeader header = ReadHeader(head->data());
        std::vector<std::uint8_t> body;
        if (header.dataLength) {
            auto more = Read(header.dataLength);
            if (!more)
                return std::nullopt;
            body = std::move(*more);
        }
        if (data)
            *data = std::move(body);
        return header;
    }

    std::optional<TMsgHeader> Request(const TMsgHeader &header,
                                      const std::vector<std::uint8_t> &data = {},
                                      std::vector<std::uint8_t> *replyData = nullptr)
    {
        if (!Send(header, data))
            return std::nullopt;
        return Reply(replyData);
    }

    int Open(int index)
    {
        const auto reply = Request(Msg(Bridge::CmdOpen, std::uint8_t(index)));
        return reply ? reply->handle : -2;
    }

    // True when the server ends the connection within the time without
    // sending anything more.
    bool EndsWithoutReply(int timeoutMs = 5000)
    {
        pollfd p{_socket, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        std::uint8_t byte = 0;
        return ::recv(_socket, &byte, 1, 0) <= 0;
    }

    // Reads and drops everything until the server ends the connection: true
    // when it does within the time.
    bool ReadUntilClosed(int timeoutMs)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<std::uint8_t> scrap(16384);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{_socket, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return false;
            if (::recv(_socket, scrap.data(), scrap.size(), 0) <= 0)
                return true;
        }
    }

    // True when nothing at all arrives (and the connection stays) for the time.
    bool StaysQuiet(int timeoutMs)
    {
        pollfd p{_socket, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 0;
    }

private:
    int _socket = -1;
    bool _connected = false;
};

// A socket listening on a free loopback port; -1 when none can be had.
inline int LoopbackListener(std::uint16_t &port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// Waits for a condition the test cannot be told about directly.
template <typename F> bool Eventually(F condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class BridgeServerFixture : public ::testing::Test
{
protected:
    void StartServer(TServerOptions options = {200, 20})
    {
        Server = std::make_unique<TZarAzizuz>(Layer, options);
        std::string error;
        ASSERT_EQ(Server->Listen("127.0.0.1", 0, error), 0) << error;
        ASSERT_NE(Server->Port(), 0);
        Runner = std::thread([this] {
            std::string error;
            RunStatus = Server->Run(error);
        });
    }
    void StopServer()
    {
        if (!Runner.joinable())
            return;
        Server->RequestStop();
        Runner.join();
    }
    void TearDown() override
    {
        StopServer();
        Server.reset();
    }
    std::uint16_t Port() const { return Server->Port(); }
    int OpenCount(const TFakeDevice &device)
    {
        return Layer.Inspect([&] { return device->OpenCount; });
    }
    bool WaitClosed(const TFakeDevice &device)
    {
        return Layer.WaitUntil([&] { return device->OpenCount == 0; });
    }

    TFakeUsbDeviceLayer Layer;
    std::unique_ptr<TZarAzizuz> Server;
    std::thread Runner;
    int RunStatus = -100;
};
