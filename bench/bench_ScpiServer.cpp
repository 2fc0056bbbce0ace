// The SCPI socket server over loopback: the "*IDN?" round trip of one
// client, 16 clients at once, each in its own thread, and a client querying
// while another one's batch of 100,000 "*IDN?" (as many lines, or one
// message) is served. The floor is a plain blocking echo server (a thread
// per client, TCP_NODELAY) measured in the same run with the same clients:
// it answers each line with itself.
//
// The SCPI server runs in a thread of its own with a Qt event loop, as the
// program's main thread runs it, and answers "*IDN?" with the program's own
// identification text.
//
// Counters: idn/echo (median round trips, alternated); for 16 clients the
// total rate, the slowest client's rate and its share of an even split
// (slowest share, 1 is fair); behind a batch the slowest round trip of the
// other client (other wait ms) and the batch's time.

#include "DeviceDM.h"
#include "DeviceFramework.h"
#include "Gpib.h"
#include "ScpiHost.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr int Clients = 16;
constexpr auto ClientRun = std::chrono::milliseconds(1500);

class TBenchHost : public TScpiHost
{
public:
    int ChannelCount() const override { return 1; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int) const override { return nullptr; }
    int TraceCount(int) const override { return 1; }
    std::string Identification() const override
    {
        return Device ? Device->GetIdentification().toStdString() : std::string();
    }
};

void Nodelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    Nodelay(fd);
    return fd;
}

// A blocking client: one query, then its reply line.
class TClient
{
public:
    explicit TClient(std::uint16_t port) : Fd(Connect(port)) {}
    ~TClient()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    bool Query()
    {
        static const char text[] = "*IDN?\n";
        if (::send(Fd, text, sizeof text - 1, MSG_NOSIGNAL) != sizeof text - 1)
            return false;
        for (;;) {
            if (const char *lf = static_cast<const char *>(std::memchr(Buffer, '\n', Fill))) {
                const std::size_t used = static_cast<std::size_t>(lf - Buffer) + 1;
                std::memmove(Buffer, Buffer + used, Fill - used);
                Fill -= used;
                return true;
            }
            if (Fill == sizeof Buffer)
                return false;
            const ssize_t n = ::recv(Fd, Buffer + Fill, sizeof Buffer - Fill, 0);
            if (n <= 0)
                return false;
            Fill += static_cast<std::size_t>(n);
        }
    }
    int Fd;

private:
    char Buffer[4096];
    std::size_t Fill = 0;
};

// The floor: accepts on a blocking socket and echoes each client's bytes
// back from a thread of its own.
class TEchoServer
{
public:
    TEchoServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(FListen, 64);
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &length);
        Port = ntohs(a.sin_port);
        FAcceptor = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return; // shut down
                Nodelay(fd);
                FThreads.emplace_back([fd] {
                    char b[4096];
                    ssize_t n;
                    while ((n = ::recv(fd, b, sizeof b, 0)) > 0)
                        if (::send(fd, b, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
                            break;
                    ::close(fd);
                });
            }
        });
    }
    ~TEchoServer()
    {
        ::shutdown(FListen, SHUT_RDWR);
        FAcceptor.join();
        ::close(FListen);
        for (auto &t : FThreads)
            t.join(); // each ends when its client has closed
    }
    std::uint16_t Port = 0;

private:
    int FListen = -1;
    std::thread FAcceptor;
    std::vector<std::thread> FThreads;
};

// The SCPI server in its own event-loop thread.
class TScpiServerThread
{
public:
    TScpiServerThread()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "bench_ScpiServer";
            static char *argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        std::promise<std::uint16_t> started;
        auto port = started.get_future();
        FThread.reset(QThread::create([this, &started] {
            QTemporaryDir home;
            qputenv("XDG_DATA_HOME", home.path().toUtf8());
            TDevice device;
            device.ModelIndex = 2;
            Device = &device;
            TBenchHost host;
            TGPIB gpib;
            gpib.SetHost(&host);
            gpib.CreateStatusRegisters();
            TDeviceFramework server(gpib, host);
            QEventLoop loop;
            FLoop = &loop;
            started.set_value(server.Start(0) ? server.Port() : 0);
            loop.exec();
            Device = nullptr;
        }));
        FThread->start();
        Port = port.get();
    }
    ~TScpiServerThread()
    {
        QMetaObject::invokeMethod(
            FLoop, [loop = FLoop] { loop->quit(); }, Qt::QueuedConnection);
        FThread->wait();
    }
    std::uint16_t Port = 0;

private:
    std::unique_ptr<QThread> FThread;
    QEventLoop *FLoop = nullptr;
};

TEchoServer &Echo()
{
    static TEchoServer server;
    return server;
}

TScpiServerThread &Scpi()
{
    static TScpiServerThread server;
    return server;
}

void RoundTrip(benchmark::State &state, std::uint16_t port)
{
    TClient client(port);
    if (client.Fd < 0 || !client.Query()) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state)
        if (!client.Query()) {
            state.SkipWithError("connection lost");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}

// The two round trips alternated query by query, so that the load of a
// shared machine falls on both alike; reports the medians and their ratio.
void BM_IdnAgainstEcho(benchmark::State &state)
{
    TClient echo(Echo().Port), scpi(Scpi().Port);
    if (echo.Fd < 0 || scpi.Fd < 0 || !echo.Query() || !scpi.Query()) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<double> echoTimes, scpiTimes;
    auto timed = [](TClient &client, std::vector<double> &times) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = client.Query();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        return ok;
    };
    for (auto _ : state)
        if (!timed(echo, echoTimes) || !timed(scpi, scpiTimes)) {
            state.SkipWithError("connection lost");
            return;
        }
    auto median = [](std::vector<double> &v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double e = median(echoTimes), i = median(scpiTimes);
    state.counters["echo us"] = e;
    state.counters["idn us"] = i;
    state.counters["idn/echo"] = i / e;
}

// Each client queries from its own thread for the same wall time; reports
// the total rate and the slowest client's rate against the fastest's.
void ManyClients(benchmark::State &state, std::uint16_t port)
{
    std::vector<double> rates(Clients);
    for (auto _ : state) {
        std::vector<std::unique_ptr<TClient>> clients;
        for (int i = 0; i < Clients; ++i)
            clients.push_back(std::make_unique<TClient>(port));
        std::atomic<int> ready{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < Clients; ++i)
            threads.emplace_back([&, i] {
                TClient &c = *clients[static_cast<std::size_t>(i)];
                ready.fetch_add(1);
                while (ready.load() < Clients)
                    std::this_thread::yield();
                long count = 0;
                const auto start = std::chrono::steady_clock::now();
                auto now = start;
                while (now - start < ClientRun) {
                    if (!c.Query()) {
                        failed = true;
                        break;
                    }
                    ++count;
                    now = std::chrono::steady_clock::now();
                }
                rates[static_cast<std::size_t>(i)] =
                    static_cast<double>(count) / std::chrono::duration<double>(now - start).count();
            });
        for (auto &t : threads)
            t.join();
        if (failed) {
            state.SkipWithError("a client lost its connection");
            return;
        }
    }
    const auto [slowest, fastest] = std::minmax_element(rates.begin(), rates.end());
    double total = 0;
    for (double r : rates)
        total += r;
    state.counters["queries/s"] = total;
    state.counters["slowest q/s"] = *slowest;
    state.counters["fastest/slowest"] = *slowest > 0 ? *fastest / *slowest : 0;
    state.counters["slowest share"] = total > 0 ? *slowest * Clients / total : 0;
}

constexpr int Batch = 100000;

// One client sends a batch and reads its replies from a thread of its own;
// meanwhile another client queries, one query after the other, until the
// batch is answered.
void WaitBehindBatch(benchmark::State &state, std::uint16_t port, bool oneMessage)
{
    std::string batch;
    for (int i = 0; i < Batch; ++i)
        batch += oneMessage ? (i == 0 ? "*IDN?" : ";*IDN?") : "*IDN?\n";
    if (oneMessage)
        batch += '\n';
    const long lines = oneMessage ? 1 : Batch;
    double slowest = 0, batchMs = 0;
    long queries = 0;
    for (auto _ : state) {
        TClient bulk(port), other(port);
        if (bulk.Fd < 0 || !other.Query()) {
            state.SkipWithError("no server");
            return;
        }
        std::atomic<bool> answered{false};
        std::thread reader([&] {
            std::vector<char> b(1 << 16);
            long seen = 0;
            while (seen < lines) {
                const ssize_t n = ::recv(bulk.Fd, b.data(), b.size(), 0);
                if (n <= 0)
                    break;
                seen += std::count(b.data(), b.data() + n, '\n');
            }
            answered = true;
        });
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < batch.size();) {
            const ssize_t n = ::send(bulk.Fd, batch.data() + at, batch.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        while (!answered) {
            const auto q = std::chrono::steady_clock::now();
            if (!other.Query())
                break;
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - q)
                                            .count());
            ++queries;
        }
        reader.join();
        batchMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    state.counters["other wait ms"] = slowest;
    state.counters["other queries"] = static_cast<double>(queries);
    state.counters["batch ms"] = batchMs;
}

void BM_EchoRoundTrip(benchmark::State &state)
{
    RoundTrip(state, Echo().Port);
}
void BM_IdnRoundTrip(benchmark::State &state)
{
    RoundTrip(state, Scpi().Port);
}
void BM_EchoSixteenClients(benchmark::State &state)
{
    ManyClients(state, Echo().Port);
}
void BM_IdnSixteenClients(benchmark::State &state)
{
    ManyClients(state, Scpi().Port);
}
void BM_EchoBehindBatch(benchmark::State &state)
{
    WaitBehindBatch(state, Echo().Port, state.range(0) != 0);
}
void BM_IdnBehindBatch(benchmark::State &state)
{
    WaitBehindBatch(state, Scpi().Port, state.range(0) != 0);
}

} // namespace

BENCHMARK(BM_EchoRoundTrip)->UseRealTime();
BENCHMARK(BM_IdnRoundTrip)->UseRealTime();
BENCHMARK(BM_IdnAgainstEcho)->UseRealTime();
BENCHMARK(BM_EchoSixteenClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdnSixteenClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Argument 0: the batch as 100,000 lines; 1: as one message.
BENCHMARK(BM_EchoBehindBatch)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdnBehindBatch)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
