// Streams whose clients go away or are cancelled, over real sockets: the
// device's data must never go to a connection nobody reads any more.

#include "BridgeTestSupport.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <net/if.h>
#include <random>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Unit k of the device: 100 bytes of the value k.
std::vector<std::uint8_t> StreamUnit(std::uint8_t k)
{
    return std::vector<std::uint8_t>(100, k);
}

// Sends a whole request and receives a whole reply with system calls alone
// (the child of a fork may do nothing else).
bool RawExchange(int socket, const std::uint8_t *request, std::uint8_t *reply)
{
    for (std::size_t done = 0; done < Bridge::HeaderSize;) {
        const ssize_t n = ::send(socket, request + done, Bridge::HeaderSize - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    for (std::size_t done = 0; done < Bridge::HeaderSize;) {
        const ssize_t n = ::recv(socket, reply + done, Bridge::HeaderSize - done, 0);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// A reader in a process of its own: opens device 0, starts a bulk-IN stream
// and waits there to be killed.
class TReaderProcess
{
public:
    explicit TReaderProcess(std::uint16_t port)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        // Everything the child needs is made before the fork.
        std::uint8_t open[Bridge::HeaderSize];
        std::uint8_t stream[Bridge::HeaderSize];
        WriteHeader(Msg(Bridge::CmdOpen), open);
        WriteHeader(Msg(Bridge::CmdInStream, 0, 0, 32), stream);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const pid_t parent = ::getpid();
        _pid = ::fork();
        if (_pid == 0) {
            // It ends with the test process, however that ends.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit(1);
            ::close(ready[0]);
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            std::uint8_t reply[Bridge::HeaderSize];
            if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
                !RawExchange(s, open, reply))
                ::_exit(1);
            std::memcpy(stream + 4, reply + 4, 4); // the handle
            if (!RawExchange(s, stream, reply) || ::write(ready[1], "x", 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        char byte = 0;
        _started = _pid > 0 && ::poll(&p, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~TReaderProcess() { Kill(); }
    TReaderProcess(const TReaderProcess &) = delete;
    TReaderProcess &operator=(const TReaderProcess &) = delete;

    bool Started() const { return _started; }
    void Kill()
    {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        _pid = -1;
    }

private:
    pid_t _pid = -1;
    bool _started = false;
};

// Runs a step every 200 us on a thread of its own until stopped or the step
// fails: the device sending, or a writer writing.
class TTraffic
{
public:
    explicit TTraffic(std::function<bool()> step)
        : _thread([this, step = std::move(step)] {
              while (_busy && step())
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
          })
    {
    }
    ~TTraffic() { Stop(); }
    TTraffic(const TTraffic &) = delete;
    TTraffic &operator=(const TTraffic &) = delete;

    void Stop()
    {
        _busy = false;
        if (_thread.joinable())
            _thread.join();
    }

private:
    std::atomic<bool> _busy{true};
    std::thread _thread;
};

class BridgeStreams : public BridgeServerFixture
{
protected:
    void SetUp() override
    {
        A = Layer.AddDevice(0x36BF, 0x0011, 0x0203, 1, 1);
        StartServer();
    }

    // Opens device 0 and starts a stream of the command on it (a bulk-IN
    // stream reads blocks x 64 bytes at a time): the handle, or -1.
    int StartStream(TTestClient &client, std::uint8_t command, std::uint16_t blocks = 32)
    {
        const int handle = client.Open(0);
        const auto reply = client.Request(Msg(command, 0, handle, blocks));
        return handle >= 0 && reply && reply->param == 1 ? handle : -1;
    }
    std::size_t BulkInRequests()
    {
        return Layer.Inspect([&] { return A->BulkInRequests.size(); });
    }
    bool WaitBulkInRequests(std::size_t count)
    {
        return Layer.WaitUntil([&] { return A->BulkInRequests.size() >= count; });
    }
    bool WaitConnections(std::size_t count)
    {
        return Eventually([&] { return Server->ConnectionCount() == count; }, 2000);
    }
    void QuietDevice()
    {
        Layer.Inspect([&] {
            A->EndlessBulkIn = false;
            A->BulkInChunks.clear();
            return 0;
        });
    }
    // The device sends units 1, 2 and 3: true when the reader gets all of
    // them, in order.
    bool GetsEveryUnit(TTestClient &reader)
    {
        std::vector<std::uint8_t> units;
        for (std::uint8_t k = 1; k <= 3; ++k) {
            const std::vector<std::uint8_t> unit = StreamUnit(k);
            Layer.QueueBulkIn(A, unit);
            units.insert(units.end(), unit.begin(), unit.end());
        }
        const auto got = reader.Read(units.size());
        return got && *got == units;
    }

    // The device sends 2 KB.
    bool DeviceSends()
    {
        Layer.QueueBulkIn(A, Chunk);
        return true;
    }
    // Lets a stream run for a random while of up to 3 ms.
    void PauseAtRandom()
    {
        std::uniform_int_distribution<int> delayUs(0, 3000);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(Random)));
    }

    TFakeDevice A;
    const std::vector<std::uint8_t> Chunk = std::vector<std::uint8_t>(2048, 0x3C);
    std::mt19937 Random{5};
};

TEST_F(BridgeStreams, AReaderWhoseClientGoesLetsGoOfTheQuietDevice)
{
    enum class TGoing { Reset, Close, Killed };
    const struct {
        const char *Name;
        TGoing How;
    } cases[] = {{"reset", TGoing::Reset}, {"close", TGoing::Close}, {"killed", TGoing::Killed}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::size_t requests = BulkInRequests();
        if (c.How == TGoing::Killed) {
            TReaderProcess reader(Port());
            ASSERT_TRUE(reader.Started());
            ASSERT_TRUE(WaitBulkInRequests(requests + 1));
            reader.Kill();
        } else {
            TTestClient reader(Port());
            ASSERT_GE(StartStream(reader, Bridge::CmdInStream), 0);
            ASSERT_TRUE(WaitBulkInRequests(requests + 1));
            if (c.How == TGoing::Reset)
                reader.Reset();
            else
                reader.Close();
        }
        // Its connection, its thread and its reference on the device go,
        // though the device sends nothing.
        EXPECT_TRUE(WaitConnections(0));
        EXPECT_TRUE(Layer.WaitUntil([&] { return A->OpenCount == 0; }, 2000));

        TTestClient next(Port());
        ASSERT_GE(StartStream(next, Bridge::CmdInStream), 0);
        ASSERT_TRUE(GetsEveryUnit(next));
        next.Close();
        ASSERT_TRUE(WaitConnections(0));
    }
}

// A newer connection's stream on the device's endpoint ends the older
// one's: an older reader gets nothing more (the device's units go to the
// newer reader, every one of them), and an older writer relays nothing more
// of what its client still sends (only the newer writer's bytes follow).
TEST_F(BridgeStreams, ANewerStreamEndsTheOlderOneOnItsEndpoint)
{
    // The older reader is the one whose transfer waits on the device.
    {
        SCOPED_TRACE("bulk IN");
        const std::size_t requests = BulkInRequests();
        TTestClient older(Port());
        ASSERT_GE(StartStream(older, Bridge::CmdInStream), 0);
        ASSERT_TRUE(WaitBulkInRequests(requests + 1));
        TTestClient newer(Port());
        ASSERT_GE(StartStream(newer, Bridge::CmdInStream), 0);
        EXPECT_TRUE(older.EndsWithoutReply(5000));
        EXPECT_TRUE(GetsEveryUnit(newer));
        newer.Close();
        ASSERT_TRUE(WaitConnections(0));
        ASSERT_TRUE(WaitClosed(A));
    }
    {
        SCOPED_TRACE("bulk OUT");
        const std::vector<std::uint8_t> before(64, 0x11), stale(64, 0x22), fresh(64, 0x33);
        auto written = [&] { return Layer.Inspect([&] { return A->BulkOutData; }); };
        TTestClient older(Port());
        ASSERT_GE(StartStream(older, Bridge::CmdOutStream), 0);
        ASSERT_TRUE(older.SendRaw(before.data(), before.size()));
        ASSERT_TRUE(Layer.WaitUntil([&] { return A->BulkOutData.size() == before.size(); }));
        TTestClient newer(Port());
        ASSERT_GE(StartStream(newer, Bridge::CmdOutStream), 0);
        (void)older.SendRaw(stale.data(), stale.size());
        EXPECT_TRUE(older.EndsWithoutReply(5000));
        ASSERT_TRUE(newer.SendRaw(fresh.data(), fresh.size()));
        ASSERT_TRUE(
            Layer.WaitUntil([&] { return A->BulkOutData.size() >= before.size() + fresh.size(); }));
        std::vector<std::uint8_t> expected = before;
        expected.insert(expected.end(), fresh.begin(), fresh.end());
        EXPECT_EQ(written(), expected);
        newer.Close();
        ASSERT_TRUE(WaitConnections(0));
        ASSERT_TRUE(WaitClosed(A));
    }
}

TEST_F(BridgeStreams, ACancelAtAnyMomentEndsABusyStream)
{
    TTestClient control(Port());
    const int handle = control.Open(0);
    ASSERT_GE(handle, 0);
    const struct {
        const char *Name;
        std::uint8_t Command;
        std::uint16_t Endpoint;
    } cases[] = {{"bulk IN", Bridge::CmdInStream, 0}, {"bulk OUT", Bridge::CmdOutStream, 1}};
    for (const auto &c : cases) {
        const bool in = c.Command == Bridge::CmdInStream;
        auto transfers = [&] {
            return Layer.Inspect(
                [&] { return in ? A->BulkInRequests.size() : A->BulkOutPieces.size(); });
        };
        int running = 0;   // rounds whose stream did not end after its cancel
        int submitted = 0; // rounds with a transfer after the cancel was answered
        for (int round = 0; round < 60; ++round) {
            TTestClient stream(Port());
            ASSERT_EQ(StartStream(stream, c.Command), handle) << c.Name;
            std::atomic<bool> ended{false};
            std::thread reader([&] { ended = stream.ReadUntilClosed(30000); });
            TTraffic traffic(
                [&] { return in ? DeviceSends() : stream.SendRaw(Chunk.data(), Chunk.size()); });
            PauseAtRandom();
            const auto reply = control.Request(Msg(Bridge::CmdCancel, 0, handle, c.Endpoint));
            const std::size_t transfersAtReply = transfers();
            traffic.Stop(); // the device falls quiet, the writer stops
            if (!Eventually([&] { return ended.load(); }, 2000))
                ++running;
            stream.ShutDown();
            reader.join();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->param, 1);
            if (transfers() != transfersAtReply)
                ++submitted;
            QuietDevice();
            (void)WaitConnections(1);
        }
        EXPECT_EQ(running, 0) << c.Name << ": streams still running 2 s after their cancel";
        EXPECT_EQ(submitted, 0) << c.Name << ": transfers started after the cancel";
    }
}

TEST_F(BridgeStreams, ACancelWhileTheReaderWaitsToSendStartsNoMoreTransfers)
{
    // The device sends without pause and the client reads nothing: the
    // stream soon waits in its send, between two transfers, for good.
    Layer.Inspect([&] {
        A->EndlessBulkIn = true;
        return 0;
    });
    TTestClient control(Port());
    TTestClient reader(Port());
    const int handle = StartStream(reader, Bridge::CmdInStream, 256);
    ASSERT_GE(handle, 0);
    std::size_t seen = 0;
    bool waiting = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        waiting =
            seen > 0 && !Layer.WaitUntil([&] { return A->BulkInRequests.size() != seen; }, 200);
        seen = BulkInRequests();
    }
    ASSERT_TRUE(waiting);
    QuietDevice();

    auto cancel = control.Request(Msg(Bridge::CmdCancel, 0, handle, 0));
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->param, 1);
    // What the stream already read still arrives; then it ends.
    EXPECT_TRUE(reader.ReadUntilClosed(20000));
    EXPECT_EQ(BulkInRequests(), seen);
    EXPECT_TRUE(WaitClosed(A));
}

TEST_F(BridgeStreams, TheAnalyzersStopThenTheNextSweepLosesNoUnit)
{
    TTestClient control(Port());
    const int handle = control.Open(0);
    ASSERT_GE(handle, 0);
    int parked = 0; // rounds whose stopped reader stayed
    int lost = 0;   // rounds whose next reader missed a unit
    for (int round = 0; round < 60; ++round) {
        {
            TTestClient reader(Port());
            ASSERT_EQ(StartStream(reader, Bridge::CmdInStream), handle);
            std::thread drain([&] { (void)reader.ReadUntilClosed(30000); });
            TTraffic traffic([&] { return DeviceSends(); });
            PauseAtRandom();
            // The analyzer's stop: cancel from the control connection, then
            // close the reader's own connection.
            const auto cancel = control.Request(Msg(Bridge::CmdCancel, 0, handle, 0));
            reader.ShutDown();
            traffic.Stop();
            drain.join();
            ASSERT_TRUE(cancel);
        }
        if (!WaitConnections(1))
            ++parked;
        QuietDevice();

        TTestClient next(Port());
        ASSERT_EQ(StartStream(next, Bridge::CmdInStream), handle);
        if (!GetsEveryUnit(next))
            ++lost;
        next.Close();
        (void)WaitConnections(1);
    }
    EXPECT_EQ(parked, 0);
    EXPECT_EQ(lost, 0);
}

// A silence limit short enough for a test: how slowly a reader reads has
// nothing to do with its length.
constexpr unsigned TestSilenceLimitMs = 2000;

class BridgeSilence : public BridgeStreams
{
protected:
    // Each test starts the server itself, where it needs to.
    void SetUp() override { A = Layer.AddDevice(0x36BF, 0x0011, 0x0203, 1, 1); }
    void StartWithShortSilenceLimit()
    {
        TServerOptions options{200, 20};
        options.PeerSilenceLimitMs = TestSilenceLimitMs;
        StartServer(options);
        Layer.Inspect([&] {
            A->EndlessBulkIn = true; // the device answers every read at once
            return 0;
        });
    }
    static std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }
};

TEST_F(BridgeSilence, AReaderThatReadsSlowlyOrNotAtAllIsKept)
{
    StartWithShortSilenceLimit();
    const struct {
        const char *Name;
        std::size_t Bytes; // read every 50 ms
    } cases[] = {{"reads 64 bytes every 50 ms", 64}, {"reads nothing", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A small receive buffer shuts the window at once and keeps it shut
        // for seconds at a time; the reader's machine answers every probe.
        TTestClient reader(Port(), 4096);
        ASSERT_GE(StartStream(reader, Bridge::CmdInStream), 0);
        const auto start = std::chrono::steady_clock::now();
        bool served = true;
        while (served && Since(start).count() < 2 * TestSilenceLimitMs) {
            if (c.Bytes > 0) {
                ASSERT_TRUE(reader.Read(c.Bytes));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            served = Server->ConnectionCount() == 1;
        }
        EXPECT_TRUE(served) << "cut after " << Since(start).count() << " ms";
        // Its connection still carries the stream: more than its own small
        // receive buffer holds comes.
        EXPECT_TRUE(reader.Read(65536, 20000));
        reader.Close();
        ASSERT_TRUE(WaitConnections(0));
    }
}

// A network of the test's own, with its own loopback link, which the test
// can take down under a connection; only root may make one.
class TPrivateNetwork
{
public:
    TPrivateNetwork()
    {
        if (::geteuid() != 0) {
            _error = "needs root for a network of its own";
            return;
        }
        _home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (_home < 0 || ::unshare(CLONE_NEWNET) != 0) {
            _error = std::string("cannot make a network of its own: ") + std::strerror(errno);
            return;
        }
        _entered = true;
        if (!SetLink(true))
            _error = std::string("cannot bring its loopback link up: ") + std::strerror(errno);
    }
    ~TPrivateNetwork()
    {
        if (_entered && ::setns(_home, CLONE_NEWNET) != 0)
            ADD_FAILURE() << "cannot go back to the machine's network: " << std::strerror(errno);
        if (_home >= 0)
            ::close(_home);
    }
    TPrivateNetwork(const TPrivateNetwork &) = delete;
    TPrivateNetwork &operator=(const TPrivateNetwork &) = delete;

    // Empty when the network is there.
    const std::string &Error() const { return _error; }

    bool SetLink(bool up)
    {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strcpy(request.ifr_name, "lo");
        bool ok = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
        if (ok) {
            request.ifr_flags =
                short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
            ok = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
        }
        if (s >= 0)
            ::close(s);
        return ok;
    }

private:
    int _home = -1;
    bool _entered = false;
    std::string _error;
};

TEST_F(BridgeSilence, AReaderThatVanishesIsLetGoWithinTheBound)
{
    // Its link goes down without a FIN or a reset, while the stream's data
    // are on their way or while its window is shut. A shut window is probed
    // at least every 5 s where the kernel allows it, so the second one is
    // noticed at the first probe that goes unanswered.
    const struct {
        const char *Name;
        bool Reads;
        long long AtLeastMs; // its last word came just before the link went down
        long long AtMostMs;
    } cases[] = {{"data on their way", true, TestSilenceLimitMs - 500, TestSilenceLimitMs + 2000},
                 {"window shut", false, 0, TestSilenceLimitMs + 8000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPrivateNetwork network;
        if (!network.Error().empty())
            GTEST_SKIP() << network.Error();
        StartWithShortSilenceLimit();
        {
            TTestClient reader(Port(), c.Reads ? 0 : 4096);
            ASSERT_GE(StartStream(reader, Bridge::CmdInStream), 0);
            std::optional<std::thread> drain;
            if (c.Reads)
                drain.emplace([&] { (void)reader.ReadUntilClosed(60000); });
            // Served while its machine answers, for longer than the limit.
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * TestSilenceLimitMs / 2));
            EXPECT_EQ(Server->ConnectionCount(), 1u);

            ASSERT_TRUE(network.SetLink(false));
            const auto down = std::chrono::steady_clock::now();
            EXPECT_TRUE(Eventually([&] { return Server->ConnectionCount() == 0; }, 30000));
            const long long tookMs = Since(down).count();
            EXPECT_LE(tookMs, c.AtMostMs);
            EXPECT_GE(tookMs, c.AtLeastMs) << "let go before the limit";
            EXPECT_TRUE(WaitClosed(A));
            reader.ShutDown();
            if (drain)
                drain->join();
        }
        StopServer();
    }
}

} // namespace
