// The link end to end over its real transports: the demo emulation, and the
// bridge client against a bridge on the loopback interface that plays one
// instrument (it echoes every command packet as the reply).

#include "BridgeProtocol.h"
#include "DemoUSBIO.h"
#include "LinkFakes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <list>

namespace
{

// Collects the replies the link delivers.
struct TReplySink {
    explicit TReplySink(TScannerThreads &link) : Link(link)
    {
        link.OnRepliesReady = [this](void *) { Link.TakeReplies(Replies); };
    }
    std::vector<int> Words() const
    {
        std::vector<int> words;
        for (const TReply &r : Replies)
            words.push_back(r.U16(0));
        return words;
    }
    TScannerThreads &Link;
    std::deque<TReply> Replies;
};

std::vector<int> Range(int first, int n)
{
    std::vector<int> v(n);
    for (int k = 0; k < n; ++k)
        v[k] = first + k;
    return v;
}

// A bridge with one instrument (device index 0, the ids of a running model 4)
// that answers every control message and echoes the command stream into the
// reply stream.
class TEchoBridge
{
public:
    TEchoBridge()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(FListen, 16);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        Port = ntohs(a.sin_port);
        FAccept = std::thread([this] { AcceptLoop(); });
    }
    ~TEchoBridge()
    {
        Hold(false);
        ::shutdown(FListen, SHUT_RDWR);
        FAccept.join();
        ShutAll();
        for (std::thread &t : FServers)
            t.join();
        for (int fd : FFds)
            ::close(fd);
        ::close(FListen);
    }

    // Ends every connection from the bridge's side.
    void ShutAll()
    {
        std::lock_guard<std::mutex> lock(FLock);
        for (int fd : FFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    // The control connection dies, and the instrument falls silent.
    void KillControl()
    {
        std::lock_guard<std::mutex> lock(FLock);
        FSilent = true;
        if (FControl >= 0)
            ::shutdown(FControl, SHUT_RDWR);
    }
    // While held, the bridge takes every request and answers none, as a
    // bridge whose process is stopped: its connections stay.
    void Hold(bool held)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FHeld = held;
        }
        FChanged.notify_all();
    }
    // Requests that came: subscriptions, and opens while held.
    int Subscriptions()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FSubscriptions;
    }
    int OpensWhileHeld()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FOpensWhileHeld;
    }
    // One of the link's connections ends from the bridge's side; the next
    // reader the link opens takes the replies.
    enum TConnection { Reader, Writer, Control };
    void EndConnection(TConnection which)
    {
        std::lock_guard<std::mutex> lock(FLock);
        const int fd = which == Reader ? FReader : which == Writer ? FWriter : FControl;
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        FReader = -1;
    }
    void Notify(std::uint16_t value)
    {
        std::lock_guard<std::mutex> lock(FLock);
        MsgHeader h;
        h.command = MsgConnectionChanged;
        h.wValue = value;
        SendHeader(FNotify, h);
    }
    bool WaitSubscribed()
    {
        std::unique_lock<std::mutex> lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(5), [this] { return FNotify >= 0; });
    }
    std::vector<int> ControlRequests()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FRequests;
    }

    std::uint16_t Port = 0;

private:
    static bool RecvAll(int fd, void *buffer, std::size_t n)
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
    static void SendHeader(int fd, const MsgHeader &h, const std::vector<unsigned char> &data = {})
    {
        std::vector<unsigned char> bytes(16);
        MsgHeader copy = h;
        copy.dataLength = static_cast<std::uint16_t>(data.size());
        copy.Encode(bytes.data());
        bytes.insert(bytes.end(), data.begin(), data.end());
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void AcceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> lock(FLock);
            FFds.push_back(fd);
            FServers.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd)
    {
        unsigned char raw[16];
        while (RecvAll(fd, raw, 16)) {
            const MsgHeader h = MsgHeader::Decode(raw);
            std::vector<unsigned char> data(h.dataLength);
            if (!RecvAll(fd, data.data(), data.size()))
                return;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FSubscriptions += h.command == MsgNotify;
                FOpensWhileHeld += FHeld && h.command == MsgOpen;
                FChanged.wait(lock, [this] { return !FHeld; });
            }
            MsgHeader r;
            r.command = static_cast<std::uint8_t>(h.command + 1);
            r.param = 1;
            std::vector<unsigned char> out;
            switch (h.command) {
            case MsgOpen: {
                std::lock_guard<std::mutex> lock(FLock);
                if (h.wValue == 1)
                    FControl = fd; // the link's own connection opens fresh
                r.handle = h.param == 0 ? 5 : -1;
                break;
            }
            case MsgDeviceId:
                out = {0x26, 0x22, 0x33, 0x00, 0x01, 0x01}; // model 4, loaded
                break;
            case MsgControl: {
                std::lock_guard<std::mutex> lock(FLock);
                FRequests.push_back(h.param);
                out.assign(h.inLength, 0);
                break;
            }
            case MsgOutPipe: {
                {
                    std::lock_guard<std::mutex> lock(FLock);
                    FWriter = fd;
                }
                SendHeader(fd, r);
                EchoStream(fd);
                return;
            }
            case MsgInPipe: {
                std::lock_guard<std::mutex> lock(FLock);
                FReader = fd;
                SendHeader(fd, r);
                FChanged.notify_all();
                continue;
            }
            case MsgNotify: {
                std::lock_guard<std::mutex> lock(FLock);
                FNotify = fd;
                SendHeader(fd, r);
                FChanged.notify_all();
                continue;
            }
            default:
                break;
            }
            SendHeader(fd, r, out);
        }
    }
    // Every command packet comes back as its reply; a sync packet with its
    // number where the model's replies carry it.
    void EchoStream(int fd)
    {
        unsigned char p[32];
        while (RecvAll(fd, p, 32)) {
            std::unique_lock<std::mutex> lock(FLock);
            FChanged.wait_for(lock, std::chrono::seconds(5), [this] { return FReader >= 0; });
            if (FSilent)
                continue;
            unsigned char reply[32];
            std::memcpy(reply, p, 32);
            if (p[0] == 0xFB && p[1] == 0xFF) {
                std::memset(reply + 2, 0, 30);
                reply[4] = p[2];
                reply[5] = p[3];
            }
            ::send(FReader, reply, 32, MSG_NOSIGNAL);
        }
    }

    int FListen;
    std::thread FAccept;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::list<std::thread> FServers;
    std::vector<int> FFds;
    int FControl = -1, FReader = -1, FWriter = -1, FNotify = -1;
    bool FSilent = false;
    bool FHeld = false;
    int FSubscriptions = 0, FOpensWhileHeld = 0;
    std::vector<int> FRequests;
};

// The model's device settings name the bridge.
void UseBridge(TSweepModel &m, const TEchoBridge &bridge)
{
    m.Dev().DemoMode = false;
    m.Dev().RemoteUSBEnable = true;
    m.Dev().RemoteUSBServerAddress = "127.0.0.1";
    m.Dev().RemoteUSBServerPort = bridge.Port;
}

// The bridge's first answer connects the link; both its streams are up once
// the replies of a first batch have come (they are taken from the sink).
::testing::AssertionResult LinkedWithReplies(TEchoBridge &bridge, TScannerThreads &link,
                                             TReplySink &sink)
{
    if (!bridge.WaitSubscribed())
        return ::testing::AssertionFailure() << "the hot-plug thread did not subscribe";
    if (!PumpUntil([&] { return link.IsConnected(); }))
        return ::testing::AssertionFailure() << "the link did not connect";
    link.Resync();
    link.Enqueue(PointPackets(10));
    if (!PumpUntil([&] { return sink.Replies.size() >= 10; }))
        return ::testing::AssertionFailure() << "no replies came";
    sink.Replies.clear();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(LinkEndToEnd, DemoEmulation)
{
    TSweepModel m(4);
    m.Dev().DemoMode = true;
    m.Dev().RemoteUSBEnable = true;
    DemoResetForTests();
    DemoSleep = [](int) {};
    {
        std::string events;
        TScannerThreads link;
        link.OnConnected = [&](void *) { events += "connected "; };
        link.OnDisconnected = [&](void *) { events += "disconnected "; };
        TReplySink sink(link);
        ASSERT_TRUE(link.Connect());
        ASSERT_TRUE(link.IsConnected());

        // The scanner resynchronises first: nothing before the sync reply
        // reaches it, and the sync reply itself does not either.
        link.Resync();
        link.Enqueue(PointPackets(100));
        ASSERT_TRUE(PumpUntil([&] { return sink.Replies.size() >= 100; }));
        EXPECT_EQ(sink.Words(), Range(0, 100));

        sink.Replies.clear();
        link.Resync();
        link.Enqueue(PointPackets(40, 500));
        ASSERT_TRUE(PumpUntil([&] { return sink.Replies.size() >= 40; }));
        EXPECT_EQ(sink.Words(), Range(500, 40));

        link.Disconnect();
        EXPECT_EQ(events, "connected disconnected ");
    }
    DemoSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

TEST(LinkEndToEnd, BridgeClient)
{
    TSweepModel m(4);
    TEchoBridge bridge;
    UseBridge(m, bridge);
    TScannerThreads link;
    TReplySink sink(link);
    ASSERT_TRUE(bridge.WaitSubscribed()) << "the hot-plug thread subscribes at once";
    // The bridge's first answer connects the link; its device list is taken
    // off the main thread.
    ASSERT_TRUE(PumpUntil([&] { return link.IsConnected(); }));

    link.Resync();
    link.Enqueue(PointPackets(300));
    ASSERT_TRUE(PumpUntil([&] { return sink.Replies.size() >= 300; }));
    EXPECT_EQ(sink.Words(), Range(0, 300));
    EXPECT_EQ(bridge.ControlRequests(), std::vector<int>{6});

    // Notices from the bridge: an arrival while connected and a removal
    // both start the calibration-module search.
    bridge.Notify(0x8000);
    ASSERT_TRUE(PumpUntil([&] { return m.Services.ModuleSearches == 1; }));
    bridge.Notify(0x8004);
    ASSERT_TRUE(PumpUntil([&] { return m.Services.ModuleSearches == 2; }));
    EXPECT_TRUE(link.IsConnected());
}

// One connection of the link ends at the bridge while the rest of the link
// stays: the link goes down, the end is reported, and the link is made again
// by itself, with streams that carry replies again. The writer's and the
// request connection's ends are found while nothing is written or asked.
TEST(LinkEndToEnd, AStreamConnectionThatEndsIsMadeAgain)
{
    for (const auto which : {TEchoBridge::Reader, TEchoBridge::Writer, TEchoBridge::Control}) {
        SCOPED_TRACE(which);
        TSweepModel m(4);
        TEchoBridge bridge;
        UseBridge(m, bridge);
        std::string events;
        TScannerThreads link;
        link.OnConnected = [&](void *) { events += "connected "; };
        link.OnDisconnected = [&](void *) { events += "disconnected "; };
        link.OnLinkClosed = [&](void *) { events += "closed "; };
        TReplySink sink(link);
        ASSERT_TRUE(LinkedWithReplies(bridge, link, sink));

        bridge.EndConnection(which);
        ASSERT_TRUE(
            PumpUntil([&] { return events.find("closed connected") != std::string::npos; }, 30000))
            << events;
        EXPECT_EQ(events, "connected disconnected closed connected ");
        sink.Replies.clear();
        link.Resync();
        link.Enqueue(PointPackets(20, 100));
        ASSERT_TRUE(PumpUntil([&] { return sink.Replies.size() >= 20; }));
        EXPECT_EQ(sink.Words(), Range(100, 20));
    }
}

// The link ends while its bridge holds its connections but answers nothing:
// the tries to link again ask the bridge from a thread, and no request of a
// try proper reaches the bridge (where the main thread would wait for its
// answer) until the bridge answers again; then the link comes back.
TEST(LinkEndToEnd, ATryToLinkAgainWaitsOnNoBridgeFromTheMainThread)
{
    TSweepModel m(4);
    TEchoBridge bridge;
    UseBridge(m, bridge);
    TScannerThreads link;
    TReplySink sink(link);
    ASSERT_TRUE(bridge.WaitSubscribed());
    ASSERT_TRUE(PumpUntil([&] { return link.IsConnected(); }));
    // Both streams are up once replies come.
    link.Resync();
    link.Enqueue(PointPackets(10));
    ASSERT_TRUE(PumpUntil([&] { return sink.Replies.size() >= 10; }));
    sink.Replies.clear();
    const int subscriptions = bridge.Subscriptions();

    bridge.Hold(true);
    bridge.EndConnection(TEchoBridge::Reader);
    // A second ask has begun: the first was given up unanswered.
    EXPECT_TRUE(PumpUntil([&] { return bridge.Subscriptions() >= subscriptions + 2; }, 60000));
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(bridge.OpensWhileHeld(), 0);

    bridge.Hold(false);
    ASSERT_TRUE(PumpUntil([&] { return link.IsConnected(); }, 60000));
    link.Resync();
    link.Enqueue(PointPackets(10, 40));
    ASSERT_TRUE(PumpUntil([&] { return sink.Replies.size() >= 10; }));
    EXPECT_EQ(sink.Words(), Range(40, 10));
}

// The bridge answers nothing while the link resynchronises: the request
// waits on a thread of the link's, the main thread goes on at once, and what
// was queued after the resynchronisation is held until the bridge has taken
// it; then only that comes back. When the request's connection ends
// instead, the link ends and is made again. The control: a bridge that
// answers (BridgeClient).
TEST(LinkEndToEnd, AResynchronisationWaitsOnNoBridgeFromTheMainThread)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the bridge answers later" : "the request's connection ends");
        TSweepModel m(4);
        TEchoBridge bridge;
        UseBridge(m, bridge);
        std::string events;
        TScannerThreads link;
        link.OnConnected = [&](void *) { events += "connected "; };
        link.OnLinkClosed = [&](void *) { events += "closed "; };
        TReplySink sink(link);
        ASSERT_TRUE(LinkedWithReplies(bridge, link, sink));

        bridge.Hold(true);
        link.Resync();
        link.Enqueue(PointPackets(20, 300));
        EXPECT_TRUE(link.IsConnected());
        EXPECT_TRUE(link.RequestPending());
        if (answered) {
            bridge.Hold(false);
            ASSERT_TRUE(PumpUntil([&] { return sink.Replies.size() >= 20; }));
            EXPECT_EQ(sink.Words(), Range(300, 20));
            EXPECT_FALSE(link.RequestPending());
            EXPECT_EQ(events, "connected ");
        } else {
            bridge.EndConnection(TEchoBridge::Control);
            ASSERT_TRUE(
                PumpUntil([&] { return events.find("closed") != std::string::npos; }, 30000))
                << events;
            bridge.Hold(false);
            ASSERT_TRUE(PumpUntil([&] { return link.IsConnected(); }, 60000)) << events;
            EXPECT_EQ(events, "connected closed connected ");
        }
    }
}

TEST(LinkEndToEnd, StoppingDoesNotHangWhenTheBridgeConnectionDied)
{
    TSweepModel m(4);
    TEchoBridge bridge;
    m.Dev().DemoMode = false;
    m.Dev().RemoteUSBEnable = true;
    m.Dev().RemoteUSBServerPort = bridge.Port;
    TScannerThreads link;
    ASSERT_TRUE(PumpUntil([&] { return link.IsConnected(); }));
    link.Resync();

    // The pipe aborts travel over the dead control connection and reach
    // nobody; the reader's stream stays open but silent.
    bridge.KillControl();
    std::promise<void> done;
    std::thread watchdog([&] {
        // Should the stop hang, the bridge drops every connection after a
        // while so that the test fails instead of hanging.
        if (done.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            bridge.ShutAll();
    });
    const auto start = std::chrono::steady_clock::now();
    link.Disconnect();
    const auto took = std::chrono::steady_clock::now() - start;
    done.set_value();
    watchdog.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_FALSE(link.IsConnected());
}
