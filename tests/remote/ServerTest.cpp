// The socket server with real sockets on 127.0.0.1; the test pumps the main
// thread's events while its clients wait, as the program's event loop does.

#include "DeviceFramework.h"
#include "Gpib.h"
#include "ListeningSocketHooks.h"
#include "LoopbackClient.h"
#include "ScpiFixture.h"
#include "TraceHost.h"

#include "FastIni.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace
{
void Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

using TSocket = TLoopbackClient;

template <class F> bool PumpServerUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        Pump();
    return done();
}

// Everything the server sends until it closes the connection, pumping
// meanwhile; Ended tells whether the end came (not a reset or the time-out).
std::string ReadToEnd(TSocket &client)
{
    QElapsedTimer t;
    t.start();
    while (!client.Ended && t.elapsed() < 60000) {
        char b[65536];
        const ssize_t n = ::recv(client.Fd, b, sizeof b, MSG_DONTWAIT);
        if (n > 0)
            client.Buffer.append(b, static_cast<std::size_t>(n));
        else if (n == 0)
            client.Ended = true;
        else if (errno == EAGAIN || errno == EINTR)
            Pump();
        else
            break;
    }
    return std::exchange(client.Buffer, {});
}

struct TServerFixture {
    TFakeHost Host;
    TGPIB Gpib;
    TDeviceFramework Server{Gpib, Host};
    TServerFixture()
    {
        Gpib.SetHost(&Host);
        Gpib.CreateStatusRegisters();
        EXPECT_TRUE(Server.Start(0));
    }
};

// Serves as many clients as there are seats.
bool FillTheHouse(TServerFixture &f, std::vector<std::unique_ptr<TSocket>> &house)
{
    const int seats = TDeviceFramework::DefaultMaxClients;
    for (int i = 0; i < seats; ++i)
        house.push_back(std::make_unique<TSocket>(f.Server.Port()));
    return PumpServerUntil([&] { return f.Server.ClientCount() == seats; });
}

} // namespace

TEST(Server, ClientsHaveTheirOwnConnections)
{
    TServerFixture f;
    TSocket a(f.Server.Port()), b(f.Server.Port());
    ASSERT_TRUE(a.Connected && b.Connected);
    EXPECT_EQ(a.Query("*IDN?\n"), "VORM,Fake,0,1.0\n");
    b.Send("FOO\n");
    EXPECT_EQ(b.Query("*STB?\n"), "4\n");
    EXPECT_EQ(a.Query("*STB?\n"), "0\n");
    // A summary of the shared model reaches both status bytes.
    EXPECT_EQ(a.Query("STAT:OPER:ENAB 16;:*OPC?\n"), "1\n");
    f.Gpib.UpdateOperationCondition(2);
    EXPECT_EQ(a.Query("*STB?\n"), "128\n");
    EXPECT_EQ(b.Query("*STB?\n"), "132\n");
}

TEST(Server, ClientLimitAndLeavingClients)
{
    TServerFixture f;
    std::vector<std::unique_ptr<TSocket>> clients;
    for (int i = 0; i < TDeviceFramework::DefaultMaxClients + 1; ++i)
        clients.push_back(std::make_unique<TSocket>(f.Server.Port()));
    ASSERT_TRUE(PumpServerUntil(
        [&] { return f.Server.ClientCount() == TDeviceFramework::DefaultMaxClients; }));
    EXPECT_EQ(clients.back()->Line(), "");
    EXPECT_TRUE(clients.back()->Ended); // the 33rd is closed at once
    EXPECT_EQ(clients.front()->Query("*OPC?\n"), "1\n");

    // Clients that leave while suspended in "*OPC?": one that ends its
    // sending side still gets the answer when the sweep ends, then the end
    // of the stream; one that resets is dropped at once, also after it had
    // ended its sending side.
    TSocket &ended = *clients[1], &endedThenReset = *clients[2], &reset = *clients[3];
    for (int i = 1; i <= 3; ++i) {
        f.Gpib.Connections()[static_cast<std::size_t>(i)]->SetOperationPending();
        clients[static_cast<std::size_t>(i)]->Send("*OPC?\n");
    }
    ASSERT_TRUE(PumpServerUntil([&] {
        const auto &c = f.Gpib.Connections();
        return c[1]->IsSuspended() && c[2]->IsSuspended() && c[3]->IsSuspended();
    }));
    ASSERT_EQ(::shutdown(ended.Fd, SHUT_WR), 0);
    ASSERT_EQ(::shutdown(endedThenReset.Fd, SHUT_WR), 0);
    const linger hard{1, 0};
    auto resetClient = [&](TSocket &client) {
        ::setsockopt(client.Fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        client.Close();
    };
    // The ends are already in the server's sockets: the reset is seen in the
    // same round or later.
    resetClient(reset);
    ASSERT_TRUE(PumpServerUntil(
        [&] { return f.Server.ClientCount() == TDeviceFramework::DefaultMaxClients - 1; }));
    resetClient(endedThenReset);
    ASSERT_TRUE(PumpServerUntil(
        [&] { return f.Server.ClientCount() == TDeviceFramework::DefaultMaxClients - 2; }));
    f.Gpib.UpdateLimitConditions(); // the sweep ends
    EXPECT_EQ(ReadToEnd(ended), "1\n");
    EXPECT_TRUE(ended.Ended);
    EXPECT_TRUE(PumpServerUntil(
        [&] { return f.Server.ClientCount() == TDeviceFramework::DefaultMaxClients - 3; }));
    EXPECT_EQ(clients[4]->Query("*OPC?\n"), "1\n");
}

// A burst of clients leaves and a newcomer connects at once, before the
// server has read the leavers' ends: after the server held and served as
// many as it has seats, or while all of them still wait in the listening
// queue. They leave without a word, after sending a query, or with a reset.
// A newcomer is refused only by a house of clients still there.
TEST(Server, ANewcomerIsServedAsABurstLeaves)
{
    TServerFixture f;
    const std::string identity = "VORM,Fake,0,1.0\n";
    const int seats = TDeviceFramework::DefaultMaxClients;
    enum TWay { Silently, AfterAQuery, ByReset };
    const char *const wayNames[] = {"silently", "after a query", "by reset"};
    for (const bool served : {true, false}) {
        for (const int leavers : {64, 200}) {
            for (const TWay way : {Silently, AfterAQuery, ByReset}) {
                SCOPED_TRACE(testing::Message() << leavers << " leave " << wayNames[way]
                                                << (served ? " once served" : " from the queue"));
                {
                    std::vector<std::unique_ptr<TSocket>> burst;
                    for (int i = 0; i < leavers; ++i) {
                        burst.push_back(std::make_unique<TSocket>(f.Server.Port()));
                        ASSERT_TRUE(burst.back()->Connected);
                        if (way != Silently)
                            burst.back()->Send("*IDN?\n");
                    }
                    if (served) {
                        // The held clients have their answers (a query) or
                        // their seats, the others are refused.
                        auto answered = [&] {
                            int count = 0;
                            for (auto &c : burst) {
                                char b[256];
                                const ssize_t n = ::recv(c->Fd, b, sizeof b, MSG_DONTWAIT);
                                if (n > 0)
                                    c->Buffer.append(b, static_cast<std::size_t>(n));
                                count += c->Buffer == identity;
                            }
                            return count;
                        };
                        ASSERT_TRUE(PumpServerUntil([&] {
                            return way == Silently ? f.Server.ClientCount() == seats
                                                   : answered() == seats;
                        }));
                    }
                    const linger hard{1, 0};
                    for (auto &c : burst)
                        if (way == ByReset)
                            ::setsockopt(c->Fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                }
                TSocket newcomer(f.Server.Port());
                ASSERT_TRUE(newcomer.Connected);
                // The leavers' queries run first; under the sanitizers on a
                // loaded machine that takes a while.
                newcomer.WaitMs = 60000;
                EXPECT_EQ(newcomer.Query("*IDN?\n"), identity);
                EXPECT_FALSE(newcomer.Ended) << "refused";
                newcomer.Close();
                ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 0; }));
            }
        }
    }

    // A house of live clients refuses the next at once.
    std::vector<std::unique_ptr<TSocket>> house;
    for (int i = 0; i < seats; ++i)
        house.push_back(std::make_unique<TSocket>(f.Server.Port()));
    ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == seats; }));
    {
        TSocket refused(f.Server.Port());
        EXPECT_EQ(refused.Line(), "");
        EXPECT_TRUE(refused.Ended);
    }

    // One of them ends its sending side while it waits for its sweep: the
    // next waits in the queue and is served once that one has its answer.
    f.Gpib.Connections().front()->SetOperationPending();
    house.front()->Send("*OPC?\n");
    ASSERT_TRUE(PumpServerUntil([&] { return f.Gpib.Connections().front()->IsSuspended(); }));
    ASSERT_EQ(::shutdown(house.front()->Fd, SHUT_WR), 0);
    TSocket next(f.Server.Port());
    next.Send("*IDN?\n");
    for (int i = 0; i < 50; ++i)
        Pump();
    char byte;
    const ssize_t n = ::recv(next.Fd, &byte, 1, MSG_DONTWAIT);
    EXPECT_TRUE(n < 0 && errno == EAGAIN) << "the newcomer was closed";
    f.Gpib.UpdateLimitConditions(); // the sweep ends
    EXPECT_EQ(ReadToEnd(*house.front()), "1\n");
    EXPECT_EQ(next.Line(), identity);
    EXPECT_EQ(house.back()->Query("*IDN?\n"), identity);
}

// A client ends its sending side while it waits for a sweep that may take
// hours: until its reply bounces it cannot be told from a peer that left. The
// next newcomer waits for its slot only briefly and is then refused as by a
// house of clients still there; those queued behind it are refused in turn.
// Once the sweep ends and that client has its answer, the next is served.
TEST(Server, ANewcomerWaitsOnlyBrieflyForAClientThatEndedItsSendingSide)
{
    TServerFixture f;
    std::vector<std::unique_ptr<TSocket>> house;
    ASSERT_TRUE(FillTheHouse(f, house));
    f.Gpib.Connections().front()->SetOperationPending();
    house.front()->Send("*OPC?\n");
    ASSERT_TRUE(PumpServerUntil([&] { return f.Gpib.Connections().front()->IsSuspended(); }));
    ASSERT_EQ(::shutdown(house.front()->Fd, SHUT_WR), 0);

    std::vector<std::unique_ptr<TSocket>> queue;
    for (int i = 0; i < 4; ++i) {
        queue.push_back(std::make_unique<TSocket>(f.Server.Port()));
        ASSERT_TRUE(queue.back()->Connected);
        queue.back()->Send("*IDN?\n");
    }
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // A bound for a loaded machine only: the wait is about a second.
        queue[i]->WaitMs = 10000;
        EXPECT_EQ(queue[i]->Line(), "") << "newcomer " << i;
        EXPECT_TRUE(queue[i]->Ended) << "newcomer " << i << " still waits";
    }

    f.Gpib.UpdateLimitConditions(); // the sweep ends
    EXPECT_EQ(ReadToEnd(*house.front()), "1\n");
    TSocket next(f.Server.Port());
    EXPECT_EQ(next.Query("*IDN?\n"), "VORM,Fake,0,1.0\n");
}

// The clients of a full house end their sending side one after another while
// each waits for its sweep, a stream of them that lasts many seconds. A
// newcomer waits about a second from when it was first held, not for each of
// them in turn; those queued behind it are refused with it, all while the
// stream goes on.
TEST(Server, ANewcomerWaitsNotForAStreamOfClientsThatEndTheirSendingSide)
{
    TServerFixture f;
    const int seats = TDeviceFramework::DefaultMaxClients;
    std::vector<std::unique_ptr<TSocket>> house;
    ASSERT_TRUE(FillTheHouse(f, house));
    for (int i = 0; i < seats; ++i) {
        f.Gpib.Connections()[static_cast<std::size_t>(i)]->SetOperationPending();
        house[static_cast<std::size_t>(i)]->Send("*OPC?\n");
    }
    ASSERT_TRUE(PumpServerUntil([&] {
        for (const auto *c : f.Gpib.Connections())
            if (!c->IsSuspended())
                return false;
        return true;
    }));

    std::vector<std::unique_ptr<TSocket>> queue;
    for (int i = 0; i < 6; ++i) {
        queue.push_back(std::make_unique<TSocket>(f.Server.Port()));
        ASSERT_TRUE(queue.back()->Connected);
        queue.back()->Send("*IDN?\n");
    }
    auto refused = [&] {
        std::size_t count = 0;
        for (auto &c : queue) {
            char b[256];
            const ssize_t n = ::recv(c->Fd, b, sizeof b, MSG_DONTWAIT);
            if (n > 0)
                c->Buffer.append(b, static_cast<std::size_t>(n));
            else if (n == 0)
                c->Ended = true;
            count += c->Ended;
        }
        return count;
    };
    // One client ends its sending side every 300 ms: each alone would hold
    // a newcomer for a second, the stream for nearly ten.
    int ended = 0;
    QElapsedTimer stream;
    stream.start();
    while (refused() < queue.size() && ended < seats) {
        if (stream.elapsed() >= ended * 300LL) {
            ASSERT_EQ(::shutdown(house[static_cast<std::size_t>(ended++)]->Fd, SHUT_WR), 0);
        }
        Pump();
    }
    EXPECT_EQ(refused(), queue.size())
        << "the newcomers still waited when the last client ended its sending side";
    EXPECT_LT(ended, seats);
    for (const auto &c : queue)
        EXPECT_EQ(c->Buffer, "");

    // A slot that frees serves the next at once.
    f.Gpib.UpdateLimitConditions(); // the sweeps end
    EXPECT_EQ(ReadToEnd(*house.front()), "1\n");
    TSocket next(f.Server.Port());
    EXPECT_EQ(next.Query("*IDN?\n"), "VORM,Fake,0,1.0\n");
}

TEST(Server, HugeMessagesAndClientsThatNeverRead)
{
    TServerFixture f;
    TSocket big(f.Server.Port()), idle(f.Server.Port()), other(f.Server.Port());
    big.Send(std::string(25'000'000, 'A'));
    EXPECT_EQ(big.Query("\nSYST:ERR?\n").substr(0, 5), "-110,");
    EXPECT_EQ(big.Query("*IDN?\n"), "VORM,Fake,0,1.0\n");

    // Replies pile up for a client that never reads; the others go on.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "*IDN?\n";
    idle.Send(many);
    EXPECT_EQ(other.Query("*OPC?\n"), "1\n");
}

// A client that floods queries without reading a reply, until the server no
// longer reads it either, then closes: it is dropped with what it queued, and
// its slot serves the next client.
TEST(Server, FloodingClientThatLeavesIsDropped)
{
    TServerFixture f;
    f.Server.SetConnectionBufferLimit(4096);
    TSocket flood(f.Server.Port());
    ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 1; }));
    std::string burst;
    for (int i = 0; i < 10000; ++i)
        burst += "*IDN?\n";
    // Sends until the socket stays full while the server is served.
    long long sent = 0;
    for (int refused = 0; refused < 200 && sent < 200'000'000;) {
        const ssize_t n = ::send(flood.Fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            refused = 0;
        } else {
            ++refused;
            Pump();
        }
    }
    EXPECT_GT(sent, 4096);
    flood.Close();
    EXPECT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 0; }));
    EXPECT_TRUE(f.Gpib.Connections().empty());
    TSocket next(f.Server.Port());
    EXPECT_EQ(next.Query("*IDN?\n"), "VORM,Fake,0,1.0\n");
}

namespace
{
// The lines that have reached a client by now, without serving the server
// meanwhile.
long LinesArrived(TSocket &client)
{
    char b[65536];
    ssize_t n;
    while ((n = ::recv(client.Fd, b, sizeof b, MSG_DONTWAIT)) > 0)
        client.Buffer.append(b, static_cast<std::size_t>(n));
    return std::count(client.Buffer.begin(), client.Buffer.end(), '\n');
}
} // namespace

// A long batch is served in turns: another client's query is answered while
// the batch is still being served, and the batch's replies all come, in
// order. The turns' clock moves a millisecond at each reading, so that a
// turn is a few commands.
TEST(Server, BatchesTakeTurnsWithOtherClients)
{
    for (const bool oneMessage : {false, true}) {
        SCOPED_TRACE(oneMessage ? "one message" : "lines");
        TServerFixture f;
        std::int64_t now = 0;
        f.Server.SetTurnClock([&now] { return now += 1'000'000; });
        TSocket bulk(f.Server.Port()), other(f.Server.Port());
        ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 2; }));
        constexpr int Count = 3000;
        std::string batch, want;
        for (int i = 0; i < Count; ++i) {
            const std::string n = std::to_string(i % 256);
            batch.append("*ESE ").append(n).append(";*ESE?").append(oneMessage ? ";" : "\n");
            want.append(n).append(oneMessage ? ";" : "\n");
        }
        batch.back() = '\n';
        want.back() = '\n';
        const long lines = oneMessage ? 1 : Count;
        bulk.Send(batch);
        EXPECT_EQ(other.Query("*OPC?\n"), "1\n");
        EXPECT_LT(LinesArrived(bulk), lines);
        std::string got;
        for (long i = 0; i < lines; ++i)
            got += bulk.Line();
        EXPECT_EQ(got, want);
    }
}

namespace
{
// The server's side of a loopback client's connection: the socket of this
// process bound to the server's port whose peer is the client.
int AcceptedSocketOf(const TSocket &client, std::uint16_t serverPort)
{
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    ::getsockname(client.Fd, reinterpret_cast<sockaddr *>(&mine), &length);
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t a = sizeof local, b = sizeof peer;
        if (fd != client.Fd && ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &a) == 0 &&
            ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &b) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == serverPort &&
            peer.sin_port == mine.sin_port)
            return fd;
    }
    return -1;
}
} // namespace

// Accepted sockets probe an idle peer, so one that vanished frees its slot.
TEST(Server, AcceptedSocketsKeepAlive)
{
    TServerFixture f;
    TSocket client(f.Server.Port());
    ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 1; }));
    const int fd = AcceptedSocketOf(client, f.Server.Port());
    ASSERT_GE(fd, 0);
    struct TOption {
        int Level, Name, Expected;
    };
    const TOption options[] = {
        {SOL_SOCKET, SO_KEEPALIVE, 1},
        {IPPROTO_TCP, TCP_KEEPIDLE, TDeviceFramework::KeepAliveIdle},
        {IPPROTO_TCP, TCP_KEEPINTVL, TDeviceFramework::KeepAliveInterval},
        {IPPROTO_TCP, TCP_KEEPCNT, TDeviceFramework::KeepAliveProbes},
        // No user time-out: a reply waits for a reader that is alive but
        // slow as long as its system answers; one that vanished ends when
        // the system gives up retransmitting.
        {IPPROTO_TCP, TCP_USER_TIMEOUT, 0},
    };
    for (const TOption &o : options) {
        int value = -1;
        socklen_t length = sizeof value;
        ASSERT_EQ(::getsockopt(fd, o.Level, o.Name, &value, &length), 0);
        EXPECT_EQ(value, o.Expected) << o.Name;
    }
    // Within about two minutes.
    EXPECT_LE(TDeviceFramework::KeepAliveIdle +
                  TDeviceFramework::KeepAliveInterval * TDeviceFramework::KeepAliveProbes,
              120);
}

// A scripted client (socat, "nc -N") sends its queries, ends its sending
// side and reads until the server closes: it gets every reply whole, however
// large, and then the end of the stream.
TEST(Server, HalfClosedClientGetsEveryReply)
{
    for (const int points : {1601, 20001, 100001}) {
        SCOPED_TRACE(points);
        TTraceHost host(points);
        ASSERT_EQ(host.GetRange(0)->PointCount(), points);
        host.SetS11([](int i) { return Polar(0.1 + 0.5 * (i % 7) / 7, 1.5 * (i % 240)); });
        TGPIB gpib;
        gpib.SetHost(&host);
        TDeviceFramework server(gpib, host);
        ASSERT_TRUE(server.Start(0));
        for (const int queries : {1, 3}) {
            TSocket client(server.Port());
            std::string text = "CALC1:DATA:FDAT?\n";
            for (int i = 1; i < queries; ++i)
                text += "*OPC?\nCALC1:DATA:FDAT?\n";
            client.Send(text);
            ASSERT_EQ(::shutdown(client.Fd, SHUT_WR), 0);
            const std::string all = ReadToEnd(client);
            EXPECT_TRUE(client.Ended) << "no orderly end after " << all.size() << " bytes";
            const std::size_t lf = all.find('\n');
            ASSERT_NE(lf, std::string::npos) << all.size() << " bytes";
            const std::string data = all.substr(0, lf + 1);
            EXPECT_EQ(std::count(data.begin(), data.end(), ','), 2 * points - 1);
            std::string want = data;
            for (int i = 1; i < queries; ++i)
                want += "1\n" + data;
            EXPECT_TRUE(all == want) << all.size() << " bytes, " << want.size() << " expected";
            EXPECT_TRUE(PumpServerUntil([&] { return server.ClientCount() == 0; }));
        }
    }
}

namespace
{
// The descriptors this process has open now.
int OpenDescriptors()
{
    int count = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (const dirent *e = ::readdir(d))
            count += e->d_name[0] != '.';
        ::closedir(d);
        --count; // the listing's own
    }
    return count;
}

// Changes this process's open-file soft limit for the time of a test.
struct TOpenFileLimit {
    rlimit Saved{};
    TOpenFileLimit() { ::getrlimit(RLIMIT_NOFILE, &Saved); }
    ~TOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &Saved); }
    static rlimit Now()
    {
        rlimit r{};
        ::getrlimit(RLIMIT_NOFILE, &r);
        return r;
    }
    static bool SetSoft(rlim_t soft)
    {
        rlimit r = Now();
        r.rlim_cur = std::min(soft, r.rlim_max);
        return ::setrlimit(RLIMIT_NOFILE, &r) == 0;
    }
};
} // namespace

// The open-file limit bounds the slots: the server raises its soft limit to
// the hard one when it starts, serves no more clients than leave descriptors
// for the program's files, and refuses at once a newcomer for whom no
// descriptor is left, instead of leaving it waiting while the listening
// socket wakes the main thread again and again.
TEST(Server, OpenFileLimitBoundsTheClients)
{
    TOpenFileLimit limit;
    const rlimit hard = TOpenFileLimit::Now();
    if (hard.rlim_max != RLIM_INFINITY && hard.rlim_max > 512) {
        ASSERT_TRUE(TOpenFileLimit::SetSoft(hard.rlim_max - 256));
    }
    TServerFixture f;
    EXPECT_EQ(TOpenFileLimit::Now().rlim_cur, hard.rlim_max);

    f.Server.SetMaxClients(5000);
    ASSERT_TRUE(TOpenFileLimit::SetSoft(
        static_cast<rlim_t>(OpenDescriptors() + TDeviceFramework::FileReserve + 8)));
    const int places = f.Server.ClientLimit();
    EXPECT_GE(places, 1);
    EXPECT_LE(places, 16);
    std::vector<std::unique_ptr<TSocket>> clients;
    for (int i = 0; i <= places; ++i)
        clients.push_back(std::make_unique<TSocket>(f.Server.Port()));
    ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == places; }));
    EXPECT_EQ(clients.back()->Line(), "");
    EXPECT_TRUE(clients.back()->Ended);
    EXPECT_EQ(clients.front()->Query("*OPC?\n"), "1\n");
    clients.resize(1);
    ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 1; }));

    // Every descriptor taken but the one the newcomer's own socket needs.
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ASSERT_FALSE(taken.empty());
    ::close(taken.back());
    taken.pop_back();
    TSocket newcomer(f.Server.Port());
    ASSERT_TRUE(newcomer.Connected);
    EXPECT_EQ(newcomer.Line(), "");
    EXPECT_TRUE(newcomer.Ended);
    EXPECT_EQ(clients.front()->Query("*OPC?\n"), "1\n");
    for (int fd : taken)
        ::close(fd);
    TSocket later(f.Server.Port());
    EXPECT_EQ(later.Query("*OPC?\n"), "1\n");
    EXPECT_EQ(f.Server.ClientCount(), 2);
}

// The slot limit comes from the settings file: the client over it is
// closed at once, and a slot that frees serves the next.
TEST(Server, SlotLimitFromTheSettings)
{
    TFakeHost host;
    TGPIB gpib;
    gpib.SetHost(&host);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Setup.dat"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString text = QStringLiteral(
            "[GPIBSetup]\r\nGPIBEnabled=1\r\nSocketPort=%1\r\nSocketMaxClients=2\r\n");
        f.write(text.arg(FreePort()).toUtf8());
    }
    gpib.SettingsFileName = file;
    gpib.LoadSettings();
    ASSERT_TRUE(gpib.GetEnabled());
    EXPECT_EQ(gpib.MaxClients(), 2);
    auto a = std::make_unique<TSocket>(gpib.SocketPort());
    TSocket b(gpib.SocketPort());
    ASSERT_TRUE(PumpServerUntil([&] { return gpib.Server()->ClientCount() == 2; }));
    TSocket third(gpib.SocketPort());
    EXPECT_EQ(third.Line(), "");
    EXPECT_TRUE(third.Ended);
    a.reset();
    ASSERT_TRUE(PumpServerUntil([&] { return gpib.Server()->ClientCount() == 1; }));
    TSocket fourth(gpib.SocketPort());
    EXPECT_EQ(fourth.Query("*OPC?\n"), "1\n");

    // Saved only when not the default.
    gpib.SaveSettings();
    EXPECT_EQ(TFastIni(file).ReadInteger(QStringLiteral("GPIBSetup"),
                                         QStringLiteral("SocketMaxClients"), 0),
              2);
    gpib.SetMaxClients(TDeviceFramework::DefaultMaxClients);
    gpib.SaveSettings();
    EXPECT_FALSE(TFastIni(file).ValueExists(QStringLiteral("GPIBSetup"),
                                            QStringLiteral("SocketMaxClients")));
}

TEST(Server, SwitchedByTheSettings)
{
    TFakeHost host;
    TGPIB gpib;
    gpib.SetHost(&host);
    const std::uint16_t port = FreePort();
    gpib.SetSocketPort(port);
    gpib.SetEnabled(true);
    ASSERT_TRUE(gpib.GetEnabled());
    TDeviceFramework *server = gpib.Server();
    gpib.SetEnabled(true); // nothing changes
    EXPECT_EQ(gpib.Server(), server);
    gpib.SetSocketPort(static_cast<std::uint16_t>(port + 1)); // ignored while on
    EXPECT_EQ(gpib.SocketPort(), port);
    TSocket client(port);
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    gpib.SetEnabled(false);
    EXPECT_EQ(client.Line(), "");
    EXPECT_TRUE(client.Ended);

    // A port in use: the server stays off.
    TGPIB second;
    second.SetHost(&host);
    gpib.SetEnabled(true);
    second.SetSocketPort(port);
    second.SetEnabled(true);
    EXPECT_FALSE(second.GetEnabled());
    EXPECT_EQ(second.Server(), nullptr);
}

namespace
{
TGPIB *SwitchedOffBy = nullptr;
// A remote command that switches the server off from inside its handler,
// then goes on using its connection.
void SwitchServerOff(TDeviceFunctions &d, const TScpiRow &, const TScpiCommand &)
{
    SwitchedOffBy->SetEnabled(false);
    d.AppendInt(1);
}
} // namespace

// Switching the server off closes every client: a connection suspended in a
// wait and one inside its own handler, which is freed only after the
// handler returns (its socket closes then).
TEST(Server, SwitchedOffWhileConnectionsWaitOrRun)
{
    TFakeHost host;
    TGPIB gpib;
    gpib.SetHost(&host);
    gpib.CreateStatusRegisters();
    gpib.SetSocketPort(FreePort());
    gpib.SetEnabled(true);
    ASSERT_TRUE(gpib.GetEnabled());
    TSocket waiting(gpib.SocketPort()), running(gpib.SocketPort());
    ASSERT_TRUE(PumpServerUntil([&] { return gpib.Connections().size() == 2; }));
    gpib.Connections()[0]->SetOperationPending();
    waiting.Send("*OPC?\n");
    ASSERT_TRUE(PumpServerUntil([&] { return gpib.Connections()[0]->IsSuspended(); }));

    SwitchedOffBy = &gpib;
    const TScpiRow *image = nullptr;
    for (const TScpiRow &row : ScpiRows)
        if (std::strcmp(row.Pattern, "HCOPy:IMAGe") == 0)
            image = &row;
    TDeviceFunctions::SetRowHandler(image, SwitchServerOff);
    running.Send("HCOP:IMAG NORM\n");
    EXPECT_TRUE(PumpServerUntil([&] { return !gpib.GetEnabled(); }));
    TDeviceFunctions::SetRowHandler(nullptr, nullptr);
    EXPECT_EQ(gpib.Server(), nullptr);
    EXPECT_TRUE(gpib.Connections().empty());
    EXPECT_EQ(running.Line(), "");
    EXPECT_TRUE(running.Ended);
    EXPECT_EQ(waiting.Line(), "");
    EXPECT_TRUE(waiting.Ended);
    gpib.UpdateLimitConditions(); // the sweep ends: nobody left to answer
}

// A client whose socket fails (reset by its peer) is dropped alone.
TEST(Server, SocketErrorClosesThatClientOnly)
{
    TServerFixture f;
    TSocket a(f.Server.Port()), broken(f.Server.Port()), b(f.Server.Port());
    ASSERT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 3; }));
    const linger reset{1, 0};
    ::setsockopt(broken.Fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    broken.Send("*IDN?\n*IDN?\n");
    broken.Close(); // sends a reset instead of an orderly end
    EXPECT_TRUE(PumpServerUntil([&] { return f.Server.ClientCount() == 2; }));
    EXPECT_EQ(a.Query("*IDN?\n"), "VORM,Fake,0,1.0\n");
    EXPECT_EQ(b.Query("*OPC?\n"), "1\n");
    EXPECT_TRUE(f.Server.Listening());
    TSocket later(f.Server.Port());
    EXPECT_EQ(later.Query("*OPC?\n"), "1\n");
}

// Before the program restarts itself the listening socket is closed so the
// successor can take the port; the clients stay. After a failed restart it
// is opened again.
TEST(Server, RestartHooksFreeAndRetakeThePort)
{
    TFakeHost host;
    TGPIB gpib;
    gpib.SetHost(&host);
    const std::uint16_t port = FreePort();
    gpib.SetSocketPort(port);
    gpib.SetEnabled(true);
    ASSERT_TRUE(gpib.GetEnabled());
    TSocket client(port);
    ASSERT_EQ(client.Query("*OPC?\n"), "1\n");

    auto successorListens = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        const bool ok =
            ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
        ::close(fd);
        return ok;
    };
    EXPECT_FALSE(successorListens());
    ASSERT_TRUE(CloseListeningSocketHook);
    CloseListeningSocketHook();
    EXPECT_TRUE(successorListens());
    EXPECT_EQ(client.Query("*OPC?\n"), "1\n");
    EXPECT_TRUE(gpib.GetEnabled());

    ReopenListeningSocketHook();
    EXPECT_FALSE(successorListens());
    TSocket after(port);
    EXPECT_EQ(after.Query("*IDN?\n"), "VORM,Fake,0,1.0\n");
}

// A real instrument client: PyVISA with its pure-Python backend over TCP.
TEST(Server, PyVisaClient)
{
    TServerFixture f;
    const char *script = R"(
import sys, pyvisa
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource('TCPIP0::127.0.0.1::%s::SOCKET' % sys.argv[1])
inst.read_termination = '\n'
inst.write_termination = '\n'
inst.timeout = 5000
print(inst.query('*IDN?'))
inst.write('*ESE 32;*SRE 255')
inst.write('NOSUCH')
print(inst.query('*ESR?;*SRE?;*STB?'))
print(inst.query('SYST:ERR?'))
print(inst.query('SYST:ERR?'))
print(inst.query('STAT:OPER:PTR?'))
inst.close()
)";
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromUtf8(script), QString::number(f.Server.Port())});
    QElapsedTimer t;
    t.start();
    while (python.state() != QProcess::NotRunning && t.elapsed() < 30000) {
        Pump();
        python.waitForFinished(1);
    }
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(out.toStdString(), "VORM,Fake,0,1.0\n"
                                 "32;191;68\n"
                                 "-110,\"Command header error\"\n"
                                 "0,\"No error\"\n"
                                 "-1\n");
}
