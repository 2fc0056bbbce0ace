// A client's byte stream is outside input: whatever arrives, the server must
// answer or hang up without touching memory it does not own, and must give
// back every device reference the connection took.
//
// The input is played as one connection through a socket pair into the
// server's connection code, with two scripted devices behind it.

#include "BridgeProtocol.h"
#include "FakeUsbDevices.h"
#include "ZarAzizuz.h"

#include <cstdlib>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    // The header rules alone, on every 16-byte window.
    for (std::size_t at = 0; at + Bridge::HeaderSize <= size && at < 256; ++at) {
        const TMsgHeader header = ReadHeader(data + at);
        if (CheckRequest(header) != TRequestCheck::Disconnect &&
            (header.dataLength > Bridge::MaxRequestData ||
             (header.command == Bridge::CmdControl &&
              (header.inLength > Bridge::MaxControlData ||
               header.dataLength > Bridge::MaxControlData))))
            std::abort();
    }

    TFakeUsbDeviceLayer layer;
    const TFakeDevice first = layer.AddDevice(0x36BF, 0x0001, 0x0100, 1, 1);
    const TFakeDevice second = layer.AddDevice(0x0547, 0x1002, 0x0100, 1, 2);
    layer.SetInReply(first, 3, std::vector<std::uint8_t>(40, 0xA5));
    layer.Inspect([&] {
        // Streams end instead of waiting for device data that never comes.
        first->FailBulkInWhenEmpty = second->FailBulkInWhenEmpty = true;
        first->BulkInChunks.push_back(std::vector<std::uint8_t>(100, 1));
        return 0;
    });
    {
        TServerOptions options;
        options.RequestTimeoutMs = 50;
        options.PeerCheckMs = 1;
        TZarAzizuz server(layer, options);
        if (!server.StartUsb())
            std::abort();
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return 0;
        std::thread connection([&] { server.ClientThread(pair[1]); });
        std::thread drain([&] {
            unsigned char scrap[4096];
            while (::recv(pair[0], scrap, sizeof scrap, 0) > 0) {
            }
        });
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(pair[0], data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += std::size_t(n);
        }
        // The end of the input is the client hanging up.
        ::shutdown(pair[0], SHUT_WR);
        connection.join();
        ::shutdown(pair[0], SHUT_RDWR);
        drain.join();
        ::close(pair[0]);
        if (server.Usb().OpenDeviceCount() != 0)
            std::abort(); // a reference outlived its connection
    }
    return 0;
}
