// Transport throughput: emulated replies per second through the demo
// transport's writer/reader hand-over (pacing off), and vendor-request round
// trips per second of the bridge client against a minimal bridge on
// loopback.

#include "BridgeProtocol.h"
#include "DemoUSBIO.h"
#include "TcpUsbIO.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Both benchmarks run the transport under test on the timing thread and its counterpart on a
// second thread, which must finish before the function returns. The demo case writes one fixed
// packet per iteration while the reader drains replies, until a reply has 0xFF in byte 1; the stop
// packet sent after the loop is there to bring that about. The bridge case makes one blocking
// round trip per iteration over a loopback socket.
static void BM_DemoReplies(benchmark::State &state)
{
    DemoResetForTests();
    DemoSleep = [](int) {};
    TDemoUSBIO io;
    TUsbHandle h;
    io.Open(h, "0", true);
    TCmdRequest packet;
    packet.SetU16(0, 1);
    packet.Bytes[5] = 1 << 4;
    packet.SetU16(6, static_cast<std::uint16_t>(7 << 7 | 2 << 2));
    std::thread reader([&io] {
        unsigned char buffer[32];
        std::uint32_t got;
        while (io.BulkRead(0, buffer, 32, got) && buffer[1] != 0xFF) {
        }
    });
    for (auto _ : state)
        io.BulkWrite(0, packet.Bytes, 32);
    TCmdRequest stop;
    stop.SetU16(0, 0xFFFF);
    io.BulkWrite(0, stop.Bytes, 32);
    reader.join();
    state.SetItemsProcessed(state.iterations());
}
// Wall time is the measure because part of the work happens on the other thread, which the main
// thread's CPU time would miss.
BENCHMARK(BM_DemoReplies)->UseRealTime();

static void BM_BridgeVendorRequest(benchmark::State &state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener, 1);
    // The port was left 0 in the bind, so the system picked a free one; reading the address back
    // supplies the number the client connects to.
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    // The bridge: answers every request with a good reply of its kind.
    std::thread bridge([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        unsigned char in[16], out[16];
        for (;;) {
            std::size_t have = 0;
            // A stream socket may deliver a message in pieces, so reading goes on until all 16
            // bytes of the header are there.
            while (have < 16) {
                const ssize_t got = ::recv(fd, in + have, 16 - have, 0);
                if (got <= 0) {
                    ::close(fd);
                    return;
                }
                have += static_cast<std::size_t>(got);
            }
            MsgHeader reply;
            reply.command = static_cast<std::uint8_t>(MsgHeader::Decode(in).command + 1);
            reply.param = 1;
            reply.Encode(out);
            ::send(fd, out, 16, MSG_NOSIGNAL);
        }
    });
    TTCPUSBIO io("127.0.0.1", ntohs(a.sin_port));
    TUsbHandle h;
    io.Open(h, "0", true);
    for (auto _ : state)
        benchmark::DoNotOptimize(io.VendorRequest(h.Handle, 5, 0, 0, false, nullptr, 0));
    // Closing the client first makes the bridge's recv return 0, which ends its thread; joining
    // before that would wait forever.
    io.CloseSocket();
    bridge.join();
    ::close(listener);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgeVendorRequest)->UseRealTime();
