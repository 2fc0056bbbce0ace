// The bridge over loopback with scripted devices: request-reply round trips
// of a vendor control transfer, and the throughput of the two bulk streams.

#include "BridgeProtocol.h"
#include "FakeUsbDevices.h"
#include "ZarAzizuz.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace
{

// Runs the bridge server in a thread over a fake device and drives it through a real socket. Each
// benchmark makes a TBench, connects, opens the device and puts the returned handle in its next
// request. The control benchmark then repeats Exchange, while the stream benchmarks use it once to
// start the stream and afterwards move raw bytes on the same socket. Once the server runs, device
// state is reached through the layer's Inspect and WaitUntil, because two threads share it.
class TBench
{
public:
    TBench()
    {
        Device = Layer.AddDevice(0x36BF, 0x0001);
        Layer.SetInReply(Device, 3, std::vector<std::uint8_t>(64, 0x42));
        std::string error;
        // Port 0 lets the system pick a free port, which Connect reads back from the server. If
        // listening fails, no thread starts, which is why the destructor tests joinable.
        if (Server.Listen("127.0.0.1", 0, error) == 0)
            Runner = std::thread([this] {
                std::string runError;
                Server.Run(runError);
            });
    }
    ~TBench()
    {
        // The stop request must come before the join, which waits for Run to return.
        Server.RequestStop();
        if (Runner.joinable())
            Runner.join();
    }

    int Connect()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(Server.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(s);
            return -1;
        }
        // Without this, TCP may hold back a small request to merge it with later data, and that
        // delay would be timed as part of the round trip.
        const int on = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return s;
    }

    TFakeUsbDeviceLayer Layer;
    TFakeDevice Device;
    // Declared after Layer, which it is built on, so it is also destroyed before it.
    TZarAzizuz Server{Layer};
    std::thread Runner;
};

bool SendAll(int s, const std::uint8_t *data, std::size_t count)
{
    while (count > 0) {
        // One send may take only part of the data: if 200000 of 1048576 bytes go out, the next
        // pass sends the remaining 848576. MSG_NOSIGNAL turns a closed connection into an error
        // return instead of a signal that ends the process.
        const ssize_t n = ::send(s, data, count, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        count -= std::size_t(n);
    }
    return true;
}

bool ReceiveAll(int s, std::uint8_t *data, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::recv(s, data, count, 0);
        // Zero means the peer closed the connection, so a partly filled buffer counts as failure.
        if (n <= 0)
            return false;
        data += n;
        count -= std::size_t(n);
    }
    return true;
}

// The reply size must match exactly what the server sends: a smaller one leaves bytes that the
// next read would take for its own, a larger one blocks.
bool Exchange(int s, const TMsgHeader &request, std::uint8_t *reply, std::size_t replySize)
{
    std::uint8_t bytes[Bridge::HeaderSize];
    WriteHeader(request, bytes);
    return SendAll(s, bytes, sizeof bytes) && ReceiveAll(s, reply, replySize);
}

int OpenDevice(int s)
{
    TMsgHeader open;
    open.command = Bridge::CmdOpen;
    std::uint8_t reply[Bridge::HeaderSize];
    if (!Exchange(s, open, reply, sizeof reply))
        return -1;
    return ReadHeader(reply).handle;
}

void BM_ControlRoundTrip(benchmark::State &state)
{
    TBench bench;
    const int s = bench.Connect();
    const int handle = s < 0 ? -1 : OpenDevice(s);
    if (handle < 0) {
        state.SkipWithError("no bridge");
        return;
    }
    TMsgHeader request;
    request.command = Bridge::CmdControl;
    request.param = 3;
    request.handle = handle;
    // Matches the 64 bytes scripted for request 3 in TBench, and the reply buffer has room for
    // them after the header.
    request.inLength = 64;
    std::uint8_t reply[Bridge::HeaderSize + 64];
    for (auto _ : state) {
        if (!Exchange(s, request, reply, sizeof reply)) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(s);
}
BENCHMARK(BM_ControlRoundTrip)->UseRealTime();

void BM_BulkInStream(benchmark::State &state)
{
    TBench bench;
    // Set before the stream is started, so the device has data from the first read on.
    bench.Layer.Inspect([&] { return bench.Device->EndlessBulkIn = true; });
    const int s = bench.Connect();
    const int handle = s < 0 ? -1 : OpenDevice(s);
    TMsgHeader start;
    start.command = Bridge::CmdInStream;
    start.handle = handle;
    start.wValue = std::uint16_t(state.range(0));
    std::uint8_t reply[Bridge::HeaderSize];
    if (handle < 0 || !Exchange(s, start, reply, sizeof reply)) {
        state.SkipWithError("no stream");
        return;
    }
    std::vector<std::uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        // An iteration is a full 1 MiB however the stream is cut into pieces, so 32 iterations
        // count as 32 MiB.
        if (!ReceiveAll(s, buffer.data(), buffer.size())) {
            state.SkipWithError("stream ended");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
    ::close(s);
}
BENCHMARK(BM_BulkInStream)->Arg(32)->Arg(256)->UseRealTime();

void BM_BulkOutStream(benchmark::State &state)
{
    TBench bench;
    const int s = bench.Connect();
    const int handle = s < 0 ? -1 : OpenDevice(s);
    TMsgHeader start;
    start.command = Bridge::CmdOutStream;
    start.handle = handle;
    start.wValue = 32;
    std::uint8_t reply[Bridge::HeaderSize];
    if (handle < 0 || !Exchange(s, start, reply, sizeof reply)) {
        state.SkipWithError("no stream");
        return;
    }
    const std::vector<std::uint8_t> block(1 << 20, 0x33);
    std::size_t total = 0;
    for (auto _ : state) {
        if (!SendAll(s, block.data(), block.size())) {
            state.SkipWithError("stream ended");
            break;
        }
        total += block.size();
        // Count a block as done once the device has it all.
        bench.Layer.WaitUntil([&] { return bench.Device->BulkOutData.size() >= total; });
        // Everything sent so far has arrived, so clearing loses nothing in flight. It keeps the
        // device's store from growing by 1 MiB per iteration, and total restarts at zero to match
        // the emptied store.
        bench.Layer.Inspect([&] {
            bench.Device->BulkOutData.clear();
            bench.Device->BulkOutPieces.clear();
            return 0;
        });
        total = 0;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block.size()));
    ::close(s);
}
BENCHMARK(BM_BulkOutStream)->UseRealTime();

} // namespace
