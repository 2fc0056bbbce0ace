/*
 * Runs the TCP client that carries USB requests to a bridge against a small server on the loopback
 * interface. A test hands that server a handler playing the bridge's side: it reads 16-byte
 * headers with their data and sends scripted replies, some of them broken on purpose. The handler
 * runs on the server's own thread and often writes into the test's variables, so the test reads
 * these only after the reply sent behind them has arrived. The server's destructor joins that
 * thread, so a handler that waits for the client to go needs the client closed first. The
 * connection time-out test uses a bare listener instead, since it needs a peer that accepts
 * nothing.
 */
#include "BridgeProtocol.h"
#include "TcpUsbIO.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A bridge on 127.0.0.1 that serves one connection with a scripted handler.
class TFakeBridge
{
public:
    // The socket listens before the constructor returns, so a client may connect at once, even if
    // the thread has not reached accept yet. The thread starts last, when the listener and Port
    // are set.
    explicit TFakeBridge(std::function<void(int fd)> handler)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
        // which. Tests therefore never compete for a fixed port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(FListen, 1);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        Port = ntohs(a.sin_port);
        // The handler is copied into the thread's function, because the constructor's argument is
        // gone before the thread ends.
        FThread = std::thread([this, handler] {
            const int fd = ::accept(FListen, nullptr, nullptr);
            // Reached when the destructor shuts the listener down before a client came.
            if (fd < 0)
                return;
            handler(fd);
            ::close(fd);
        });
    }
    // The shutdown wakes an accept that still waits, so a bridge nobody connected to can be
    // destroyed. It does not wake a handler blocked on its own connection; that one ends when the
    // client closes.
    ~TFakeBridge()
    {
        ::shutdown(FListen, SHUT_RDWR);
        // Joined before the listener is closed, so the thread cannot call accept on a descriptor
        // number that has been given to something else.
        FThread.join();
        ::close(FListen);
    }

    std::uint16_t Port = 0;

private:
    int FListen;
    std::thread FThread;
};

// TCP may deliver a message in pieces, so this repeats recv until n bytes are in. It returns false
// if the peer closes or an error comes first. With n = 0 it returns true without touching the
// socket, which a request without data relies on.
bool RecvAll(int fd, void *buffer, std::size_t n)
{
    auto *p = static_cast<unsigned char *>(buffer);
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads one request; its data (if any) lands in data.
MsgHeader ReadRequest(int fd, std::vector<unsigned char> *data = nullptr)
{
    unsigned char raw[16] = {};
    // A connection that ends before a whole header yields this filler header, so a handler that
    // goes on just sees a command it does not expect.
    if (!RecvAll(fd, raw, 16))
        return MsgHeader{0, 0xFF};
    const MsgHeader h = MsgHeader::Decode(raw);
    std::vector<unsigned char> bytes(h.dataLength);
    // The data must be taken off the stream even if the caller does not want it, or the next call
    // would read it as a header.
    RecvAll(fd, bytes.data(), bytes.size());
    if (data)
        *data = bytes;
    return h;
}

// With chunk 0 everything goes out in one call. Otherwise the bytes go in pieces with a 1 ms pause
// after each, so the client has to put a reply together from several reads. MSG_NOSIGNAL turns a
// write to a closed client into an error instead of a signal that would end the test program.
void Send(int fd, const std::vector<unsigned char> &bytes, std::size_t chunk = 0)
{
    if (chunk == 0)
        chunk = bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        ::send(fd, bytes.data() + at, std::min(chunk, bytes.size() - at), MSG_NOSIGNAL);
        if (chunk < bytes.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Builds a 16-byte header followed by the data: nine data bytes make a 25-byte reply. The status
// travels in param, and the length field has 16 bits, so data may be at most 65535 bytes long.
std::vector<unsigned char> Reply(std::uint8_t command, std::uint8_t status, std::int32_t handle = 0,
                                 const std::vector<unsigned char> &data = {},
                                 std::uint16_t wValue = 0)
{
    MsgHeader h;
    h.command = command;
    h.param = status;
    h.handle = handle;
    h.wValue = wValue;
    h.dataLength = static_cast<std::uint16_t>(data.size());
    // Sized once and filled in place: GCC 12 at -O2/-O3 wrongly warns that
    // appending to the 16-byte header with insert() copies out of bounds.
    std::vector<unsigned char> bytes(16 + data.size());
    h.Encode(bytes.data());
    std::copy(data.begin(), data.end(), bytes.begin() + 16);
    return bytes;
}

// Answers the Open every test starts with.
void ServeOpen(int fd, MsgHeader *seen = nullptr, std::int32_t handle = 7)
{
    const MsgHeader h = ReadRequest(fd);
    // Stored before the reply goes out, so the test may read it as soon as Open has returned.
    if (seen)
        *seen = h;
    Send(fd, Reply(MsgOpenReply, 0, handle));
}

TTCPUSBIO Client(const TFakeBridge &bridge)
{
    return TTCPUSBIO("127.0.0.1", bridge.Port);
}

} // namespace

TEST(BridgeClient, OpenSendsTheDeviceIndexAndTakesTheHandle)
{
    struct Case
    {
        const char *name;
        bool fresh;
        std::int32_t bridgeHandle;
        std::uint8_t index;
    };
    // A name that is no number asks for index 0, and the fresh flag travels in wValue. The handle
    // is passed through as the bridge sent it.
    const Case cases[] = {{"3", true, 7, 3}, {"abc", false, 9, 0}, {"0", true, -1, 0}};
    for (const Case &c : cases) {
        MsgHeader seen;
        TFakeBridge bridge([&](int fd) { ServeOpen(fd, &seen, c.bridgeHandle); });
        TTCPUSBIO io("127.0.0.1", bridge.Port);
        TUsbHandle handle;
        EXPECT_TRUE(io.Open(handle, c.name, c.fresh));
        EXPECT_EQ(handle.Handle, c.bridgeHandle); // -1: no such device, yet a true result
        EXPECT_EQ(seen.command, MsgOpen);
        EXPECT_EQ(seen.param, c.index);
        EXPECT_EQ(seen.wValue, c.fresh ? 1 : 0);
        io.CloseSocket();
    }
}

TEST(BridgeClient, VendorRequestsBothWays)
{
    MsgHeader out, in;
    std::vector<unsigned char> outData;
    TFakeBridge bridge([&](int fd) {
        ServeOpen(fd);
        out = ReadRequest(fd, &outData);
        // Control replies report success as status 1, whereas the open reply carries 0 there and
        // puts its result in the handle.
        Send(fd, Reply(MsgControlReply, 1));
        in = ReadRequest(fd);
        // Nine bytes of data, arriving one byte at a time.
        Send(fd, Reply(MsgControlReply, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 1);
        ReadRequest(fd);
        // Three little-endian words: 0x26, 0x22 is the vendor 0x2226, then 0x0014 and 0x0101.
        Send(fd, Reply(MsgDeviceIdReply, 1, 0, {0x26, 0x22, 0x14, 0x00, 0x01, 0x01}));
    });
    TTCPUSBIO io = Client(bridge);
    TUsbHandle handle;
    ASSERT_TRUE(io.Open(handle, "0", true));

    unsigned char payload[3] = {0xA, 0xB, 0xC};
    // A value no transfer here produces, so an unwanted write to the count would show.
    std::uint32_t count = 1234;
    EXPECT_TRUE(io.VendorRequest(handle.Handle, 8, 0x400, 3, false, payload, 3, &count));
    EXPECT_EQ(count, 1234u) << "host to device leaves the count alone";
    EXPECT_EQ(out.param, 8);
    EXPECT_EQ(out.handle, 7);
    EXPECT_EQ(out.wValue, 0x400);
    EXPECT_EQ(out.wIndex, 3);
    EXPECT_EQ(out.dataLength, 3);
    EXPECT_EQ(outData, (std::vector<unsigned char>{0xA, 0xB, 0xC}));

    unsigned char buffer[9] = {};
    EXPECT_TRUE(io.VendorRequest(handle.Handle, 0x20, 1, 2, true, buffer, 9, &count));
    EXPECT_EQ(count, 9u);
    // A read announces the wanted size in inLength; dataLength stays 0 because no data follows the
    // request's header.
    EXPECT_EQ(in.inLength, 9);
    EXPECT_EQ(in.dataLength, 0);
    EXPECT_EQ(buffer[8], 9);

    std::uint16_t vid = 0, pid = 0, rev = 0;
    EXPECT_TRUE(io.GetDeviceIDs(handle.Handle, vid, pid, rev));
    EXPECT_EQ(vid, 0x2226);
    EXPECT_EQ(pid, 0x0014);
    EXPECT_EQ(rev, 0x0101);
    io.CloseSocket();
}

TEST(BridgeClient, MisframedOrMissingRepliesCloseTheConnection)
{
    using TServe = std::function<void(int)>;
    // Makes a bare header whose magic can be chosen too, which Reply does not allow.
    auto header = [](std::uint16_t magic, std::uint8_t command, std::uint8_t status) {
        MsgHeader h;
        h.magic = magic;
        h.command = command;
        h.param = status;
        std::vector<unsigned char> b(16);
        h.Encode(b.data());
        return b;
    };
    const TServe serves[] = {
        [&](int fd) { ReadRequest(fd); Send(fd, header(0x1234, MsgControlReply, 1)); },  // magic
        [&](int fd) { ReadRequest(fd); Send(fd, header(BridgeMagic, 21, 1)); },            // command
        [&](int fd) { ReadRequest(fd); Send(fd, header(BridgeMagic, MsgCancelReply, 1)); }, // wrong reply
        [&](int fd) { ReadRequest(fd); Send(fd, Reply(MsgControlReply, 0)); },              // status 0
        [&](int fd) { // a bare header followed at once by more bytes than it announces
            ReadRequest(fd);
            auto bytes = Reply(MsgControlReply, 1);
            // 16 bytes of header announcing no data, then 8 more: the surplus would be taken for
            // the start of the next reply if the connection were kept.
            bytes.resize(24, 0);
            Send(fd, bytes);
        },
        [&](int fd) { ReadRequest(fd); },                                        // reset, no reply
        [&](int fd) { ReadRequest(fd); std::this_thread::sleep_for(std::chrono::milliseconds(600)); }, // stall
    };
    int n = 0;
    for (const TServe &serve : serves) {
        TFakeBridge bridge([&](int fd) {
            ServeOpen(fd);
            serve(fd);
        });
        TTCPUSBIO io = Client(bridge);
        // Well below the 600 ms stall of the last case, so that case ends by the client's time-out
        // and not by the bridge closing.
        io.ReplyTimeoutMs = 200;
        TUsbHandle handle;
        ASSERT_TRUE(io.Open(handle, "0", true));
        unsigned char data[6] = {};
        // After a bad reply the client can no longer tell where the next one starts, so a failed
        // request has to drop the connection as well.
        EXPECT_FALSE(io.VendorRequest(handle.Handle, 1, 0, 0, true, data, 6)) << "case " << n;
        EXPECT_FALSE(io.IsConnected()) << "case " << n;
        // Everything but Open now fails at once without reconnecting.
        std::uint16_t v, p, r;
        EXPECT_FALSE(io.GetDeviceIDs(handle.Handle, v, p, r));
        EXPECT_FALSE(io.AbortPipe(handle.Handle, 0));
        // These two return true even without a connection, so their result does not tell whether
        // the bridge is there.
        EXPECT_TRUE(io.CheckDevice(handle.Handle));
        EXPECT_TRUE(io.ResetPipe(handle.Handle, 0));
        ++n;
    }
}

TEST(BridgeClient, ReadStreamReturnsWholePackets)
{
    TFakeBridge bridge([&](int fd) {
        ServeOpen(fd);
        const MsgHeader h = ReadRequest(fd);
        // The packet size is expected in wValue; any other value is answered with status 0, which
        // fails StartReadStream in the test.
        Send(fd, Reply(MsgInPipeReply, h.wValue == 32 ? 1 : 0));
        std::vector<unsigned char> packet(32, 0x5A);
        // The packet comes as 20 bytes, a pause and 12 bytes, so the client must wait for the rest
        // and not hand out a partial packet.
        Send(fd, std::vector<unsigned char>(packet.begin(), packet.begin() + 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Send(fd, std::vector<unsigned char>(packet.begin() + 20, packet.end()));
        // After that the client closes; the bridge sees the end of the stream.
        unsigned char extra;
        // recv gives 0 only for an orderly close with nothing left to read; a farewell message
        // would give 1 and a reset -1.
        EXPECT_EQ(::recv(fd, &extra, 1, 0), 0) << "closing a stream sends nothing";
    });
    TTCPUSBIO io = Client(bridge);
    TUsbHandle handle;
    ASSERT_TRUE(io.Open(handle, "0", false));
    unsigned char buffer[1024];
    std::uint32_t got = 0;
    EXPECT_FALSE(io.BulkRead(handle.Handle, buffer, sizeof buffer, got)) << "not a stream yet";
    ASSERT_TRUE(io.StartReadStream(handle.Handle, 32));
    // Room must be a whole number of packets: 48 is not a multiple of 32, 1024 is. The refused
    // call must also leave the stream untouched, since the next read still gets the full packet.
    EXPECT_FALSE(io.BulkRead(handle.Handle, buffer, 48, got)) << "1.5 packets of room";
    EXPECT_TRUE(io.BulkRead(handle.Handle, buffer, sizeof buffer, got));
    // One packet is returned although the buffer has room for 32: the read does not wait to fill
    // it.
    EXPECT_EQ(got, 32u);
    io.Close(handle);
    EXPECT_FALSE(io.IsConnected());
}

TEST(BridgeClient, HotPlugNoticesAndAWakeFromAnotherThread)
{
    TFakeBridge bridge([&](int fd) {
        const MsgHeader h = ReadRequest(fd);
        Send(fd, Reply(MsgNotifyReply, h.command == MsgNotify ? 1 : 0));
        // Both notices follow straight behind the reply and may reach the client together with it,
        // so it must keep them for the later waits.
        Send(fd, Reply(MsgConnectionChanged, 0, 0, {}, BridgeDeviceArrived));
        Send(fd, Reply(MsgConnectionChanged, 0, 0, {}, BridgeDeviceRemoved));
        // Keeps the connection open, so the third wait below really has nothing to read and ends
        // by the local close alone.
        unsigned char byte;
        ::recv(fd, &byte, 1, 0); // until the client goes
    });
    TTCPUSBIO io = Client(bridge);
    ASSERT_TRUE(io.Connect());
    ASSERT_TRUE(io.SubscribeHotPlug());
    std::uint16_t value = 0;
    EXPECT_TRUE(io.WaitHotPlugEvent(value));
    EXPECT_EQ(value, BridgeDeviceArrived);
    EXPECT_TRUE(io.WaitHotPlugEvent(value));
    EXPECT_EQ(value, BridgeDeviceRemoved);

    // Nothing more comes: a close from another thread ends the wait.
    std::thread closer([&] {
        // Gives the main thread time to enter the wait before the socket is closed under it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        io.CloseSocket();
    });
    EXPECT_FALSE(io.WaitHotPlugEvent(value));
    closer.join();
}

TEST(BridgeClient, NoBridgeNoConnection)
{
    // Find a free port and leave it closed.
    std::uint16_t port;
    {
        TFakeBridge probe([](int) {});
        // Once the block ends the listener is closed, so a connection to this port is refused.
        port = probe.Port;
        TTCPUSBIO poke("127.0.0.1", port);
        poke.Connect(); // let the probe's accept return
    }
    TTCPUSBIO io("127.0.0.1", port);
    TUsbHandle handle;
    EXPECT_FALSE(io.Open(handle, "0", true));
    EXPECT_FALSE(io.IsConnected());
    // Names under .invalid are reserved and do not resolve, so this try fails at the name look-up,
    // before the port matters.
    TTCPUSBIO bad("no.such.host.invalid", port);
    EXPECT_FALSE(bad.Connect());
}

// A bridge whose machine does not answer at all: its listener's queue is
// full, so further connection requests go unanswered. A try is given up at
// its bound, and a close from another thread (a program that ends) ends a
// try at once, however long its bound.
TEST(BridgeClient, AnUnansweredConnectionEndsAtItsBoundOrOnAClose)
{
    // TFakeBridge would not do here: its accept would empty the queue that has to stay full.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because the connects that get no answer would otherwise hang the test
        // itself.
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr *>(&a), sizeof a);
    }

    TTCPUSBIO bounded("127.0.0.1", ntohs(a.sin_port));
    bounded.ConnectTimeoutMs = 200;
    EXPECT_FALSE(bounded.Connect());
    EXPECT_FALSE(bounded.IsConnected());

    TTCPUSBIO io("127.0.0.1", ntohs(a.sin_port));
    // Ten minutes, far beyond the 60 s loop below, so an attempt that ends within the loop was
    // ended by the close and not by its own bound.
    io.ConnectTimeoutMs = 600000;
    std::promise<bool> result;
    std::future<bool> connected = result.get_future();
    std::thread attempt([&] { result.set_value(io.Connect()); });
    // Until the attempt has begun and the close reached it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A single close could come before Connect has a socket to lose, so it is repeated every 10 ms
    // until the attempt reports its result.
    do
        io.CloseSocket();
    while (connected.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until);
    // Asked again without waiting, since the loop also ends when its time is up.
    const bool ended = connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!ended) {
        // Nothing else would end it: the listener goes, and the test fails.
        ::shutdown(listener, SHUT_RDWR);
    }
    attempt.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(connected.get());
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

// A write stream carries nothing back, so between two writes only a look
// finds that the bridge ended it, closed or reset; a stream the bridge still
// holds is never taken as ended.
TEST(BridgeClient, AWriteStreamThatTheBridgeEndsIsSeenEndedBeforeTheNextWrite)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        // Holds the bridge's end open until the test has seen the stream alive; without it the
        // first ConnectionEnded check would race with the close.
        std::promise<void> end;
        std::future<void> ending = end.get_future();
        TFakeBridge bridge([&](int fd) {
            ServeOpen(fd);
            const MsgHeader h = ReadRequest(fd);
            Send(fd, Reply(MsgOutPipeReply, h.command == MsgOutPipe ? 1 : 0));
            ending.wait();
            if (reset) {
                // Lingering with a time of zero makes the close that follows the handler send a
                // reset instead of an orderly end.
                const linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
        });
        TTCPUSBIO io = Client(bridge);
        TUsbHandle handle;
        ASSERT_TRUE(io.Open(handle, "0", false));
        ASSERT_TRUE(io.StartWriteStream(handle.Handle, 32));
        const unsigned char packet[32] = {};
        EXPECT_TRUE(io.BulkWrite(handle.Handle, packet, sizeof packet));
        EXPECT_FALSE(io.ConnectionEnded()) << "the bridge holds the stream";
        end.set_value();
        // The end needs a moment to arrive, so the test polls, with a limit that keeps a failure
        // from hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!io.ConnectionEnded() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(io.ConnectionEnded());
        io.CloseSocket();
        EXPECT_TRUE(io.ConnectionEnded()) << "closed here";
    }
}
