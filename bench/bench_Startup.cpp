// Start-up and idle memory of the built program in demo mode, against the
// least Qt widget program started in the same run (the floor).
//
// Start: from the process start to the end of the first demo sweep, less the
// program's own 110 ms of start timers (the delayed creation and the start
// timer) and less the paced sweep itself (the time the emulation waits per
// point, reported by the program), against the floor's start to shown.
// Memory: the resident size after 5 s of sweeping against the floor's after
// 5 s, and the growth from 5 s to VORM_BENCH_IDLE_SECONDS (default 60).
//
// The connection sequence also waits 300 ms for the instrument after its
// resynchronisation, in demo mode too; start_ratio_settled leaves that wait
// out as well.
//
// Counters: floor_ms, vorm_ms, vorm_net_ms, start_ratio (net / floor),
// start_ratio_settled,
// floor_rss_kb, rss_5s_kb, rss_late_kb, rss_ratio, rss_growth_kb.
//
// Start to first answer: from the process start to the first "*IDN?" reply
// of a client that connects as soon as the SCPI port listens, against the
// least Qt widget program answering on a socket (the floor). The client then
// queries back to back until the first demo sweep is done, through the
// instrument's connection: the slowest of those replies tells how long the
// connection held the server up (the floor's slowest over as many queries
// beside it).
//
// Counters: floor_idn_ms, vorm_idn_ms, idn_ratio, floor_slowest_ms,
// slowest_reply_ms, replies.

#include "FreePort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

long RssKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Reads the merged output until the pattern appears; the first capture (or
// the whole match) is returned, empty on a time-out.
QString WaitFor(QProcess &p, QString &log, const QRegularExpression &pattern, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    p.waitForStarted(ms);
    while (Clock::now() < until && p.state() == QProcess::Running) {
        const QRegularExpressionMatch m = pattern.match(log);
        if (m.hasMatch())
            return m.lastCapturedIndex() >= 1 ? m.captured(1) : m.captured(0);
        p.waitForReadyRead(5);
        log += QString::fromUtf8(p.readAll());
    }
    const QRegularExpressionMatch m = pattern.match(log);
    return m.hasMatch() ? (m.lastCapturedIndex() >= 1 ? m.captured(1) : m.captured(0)) : QString();
}

void Stop(QProcess &p)
{
    // A process that has already ended has no id: kill(0) would reach this
    // whole process group.
    if (p.state() == QProcess::Running && p.processId() > 0)
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
}

QProcessEnvironment Environment(const QString &data)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorm.lifecycle.info=true"));
    return env;
}

// A program of the benchmark: its data folder and its output merged.
void Prepare(QProcess &p, const QString &data)
{
    p.setProcessEnvironment(Environment(data));
    p.setProcessChannelMode(QProcess::MergedChannels);
}

// The program's settings in the data folder: demo mode.
void DemoSettings(const QString &data)
{
    QDir().mkpath(data + QStringLiteral("/VORM/System"));
    QFile setup(data + QStringLiteral("/VORM/System/Setup.dat"));
    setup.open(QIODevice::WriteOnly);
    setup.write("[Common]\r\nDemoMode=1\r\n");
}

void BM_StartToFirstDemoSweep(benchmark::State &state)
{
    const int idle = qEnvironmentVariableIsSet("VORM_BENCH_IDLE_SECONDS")
                         ? qEnvironmentVariableIntValue("VORM_BENCH_IDLE_SECONDS")
                         : 60;
    for (auto _ : state) {
        QTemporaryDir data;
        DemoSettings(data.path());

        QProcess floor;
        Prepare(floor, data.path());
        QString floorLog;
        auto t0 = Clock::now();
        floor.start(QStringLiteral(VORM_FLOOR_EXE), {});
        if (WaitFor(floor, floorLog, QRegularExpression(QStringLiteral("shown")), 30000)
                .isEmpty()) {
            state.SkipWithError("the floor program did not show its window");
            return;
        }
        const double floorMs = MsSince(t0);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const long floorRss = RssKb(floor.processId());
        Stop(floor);

        QProcess vorm;
        Prepare(vorm, data.path());
        QString log;
        t0 = Clock::now();
        vorm.start(QStringLiteral(VORM_EXE), {});
        const QString sweep = WaitFor(
            vorm, log, QRegularExpression(QStringLiteral("sweep done in ([0-9.]+) ms")), 60000);
        if (sweep.isEmpty()) {
            Stop(vorm);
            state.SkipWithError("VORM completed no demo sweep");
            return;
        }
        const double vormMs = MsSince(t0);
        const double netMs = vormMs - 110 - sweep.toDouble();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const long rss5 = RssKb(vorm.processId());
        std::this_thread::sleep_for(std::chrono::seconds(std::max(0, idle - 5)));
        const long rssLate = RssKb(vorm.processId());
        Stop(vorm);

        state.SetIterationTime(vormMs / 1000);
        state.counters["floor_ms"] = floorMs;
        state.counters["vorm_ms"] = vormMs;
        state.counters["vorm_net_ms"] = netMs;
        state.counters["start_ratio"] = netMs / floorMs;
        state.counters["start_ratio_settled"] = (netMs - 300) / floorMs;
        state.counters["floor_rss_kb"] = static_cast<double>(floorRss);
        state.counters["rss_5s_kb"] = static_cast<double>(rss5);
        state.counters["rss_late_kb"] = static_cast<double>(rssLate);
        state.counters["rss_ratio"] = static_cast<double>(rss5) / static_cast<double>(floorRss);
        state.counters["rss_growth_kb"] = static_cast<double>(rssLate - rss5);
    }
}

// Connects again and again until the process listens on the port; -1 when
// it ends or does not listen within ms.
int ConnectWhenListening(QProcess &p, std::uint16_t port, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    p.waitForStarted(ms);
    while (Clock::now() < until && p.state() == QProcess::Running) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// One "*IDN?" and its reply line; false without a reply within 30 s.
bool Query(int fd)
{
    static const char text[] = "*IDN?\n";
    if (::send(fd, text, sizeof text - 1, MSG_NOSIGNAL) != sizeof text - 1)
        return false;
    char b[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0)
            return false;
        if (b[n - 1] == '\n')
            return true;
    }
}

void BM_StartToFirstIdn(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir data;
        DemoSettings(data.path());

        QProcess floor;
        Prepare(floor, data.path());
        const std::uint16_t floorPort = FreePort();
        auto t0 = Clock::now();
        floor.start(QStringLiteral(VORM_FLOOR_SOCKET_EXE), {QString::number(floorPort)});
        int fd = ConnectWhenListening(floor, floorPort, 30000);
        if (fd < 0 || !Query(fd)) {
            Stop(floor);
            state.SkipWithError("the floor program did not answer");
            return;
        }
        const double floorMs = MsSince(t0);

        QProcess vorm;
        Prepare(vorm, data.path());
        const std::uint16_t port = FreePort();
        QString log;
        t0 = Clock::now();
        vorm.start(QStringLiteral(VORM_EXE), {QStringLiteral("/EnableSocket:%1").arg(port)});
        const int vormFd = ConnectWhenListening(vorm, port, 60000);
        if (vormFd < 0 || !Query(vormFd)) {
            ::close(fd);
            Stop(floor);
            Stop(vorm);
            state.SkipWithError("VORM did not answer");
            return;
        }
        const double vormMs = MsSince(t0);

        double slowest = 0;
        long replies = 0;
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!log.contains(QStringLiteral("sweep done")) && Clock::now() < until) {
            const auto q0 = Clock::now();
            if (!Query(vormFd))
                break;
            slowest = std::max(slowest, MsSince(q0));
            ++replies;
            if (vorm.waitForReadyRead(0))
                log += QString::fromUtf8(vorm.readAll());
        }
        double floorSlowest = 0;
        for (long i = 0; i < replies; ++i) {
            const auto q0 = Clock::now();
            if (!Query(fd))
                break;
            floorSlowest = std::max(floorSlowest, MsSince(q0));
        }
        ::close(vormFd);
        ::close(fd);
        Stop(vorm);
        Stop(floor);

        state.SetIterationTime(vormMs / 1000);
        state.counters["floor_idn_ms"] = floorMs;
        state.counters["vorm_idn_ms"] = vormMs;
        state.counters["idn_ratio"] = vormMs / floorMs;
        state.counters["floor_slowest_ms"] = floorSlowest;
        state.counters["slowest_reply_ms"] = slowest;
        state.counters["replies"] = static_cast<double>(replies);
    }
}

} // namespace

BENCHMARK(BM_StartToFirstIdn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstDemoSweep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
