// "SENSe:DATA:CORRdata? S11" of a 100001-point channel (200002 reals) and
// "CALCulate:DATA:SDATa?" and "FDATa?" of its 100001-point trace to a
// loopback client, from the query to the last byte of the reply: as a REAL
// block and as ASCII. The floor of the ASCII form is a plain std::to_chars
// loop over the same values ("%+.9E" digits), measured in the same run; the
// counters report the ASCII query, and the connection's formatting alone,
// against it.
//
// The channel holds the point data a sweep leaves (corrected S11 of a
// reflection with noise); the server runs in a thread of its own with a Qt
// event loop, as the program's main thread runs it.

#include "DeviceDM.h"
#include "DeviceFramework.h"
#include "DeviceFunctions.h"
#include "FStorage.h"
#include "Gpib.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "ScpiHost.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int Points = 100001;

class TFilledChannel : public TFContainer
{
public:
    TFilledChannel() : TFContainer(nullptr) {}
};

// The channel window of the trace: its channel, nothing drawn.
class TBenchWindow : public TChannelWindowServices
{
public:
    TRange *Range = nullptr;
    TRange *GetRange() const override { return Range; }
};

// A channel after a sweep: S11 of a mismatched line with receiver noise,
// and a trace showing it in log magnitude.
class TDataHost : public TScpiHost
{
public:
    TDataHost()
    {
        FDevice.ModelIndex = 4;
        FDevice.MaxPoints = Points;
        Device = &FDevice;
        CreateSynthBoards();
        FOwner = TFObject::Create<TFilledChannel>();
        FRange = TFObject::Create<TRange>(FOwner);
        FRange->SetStartFrequency(100);
        FRange->SetStopFrequency(6000);
        FRange->SetPointCount(Points);
        std::mt19937 noise(7);
        std::normal_distribution<double> n(0, 1e-3);
        for (int i = 0; i < FRange->PointCount(); ++i) {
            const double phase = -2 * M_PI * FRange->Point(i)->Frequency * 2e-3;
            FRange->SetPointCorrectedValue(
                0, 0, {0.3 * std::cos(phase) + n(noise), 0.3 * std::sin(phase) + n(noise)}, i);
        }
        FWindow.Range = FRange;
        FList = TFObject::Create<TMeasureList>(nullptr, &FWindow);
        FList->AddMeasurement(MeasS11, 0);
        FList->GetItem(0)->Recalculate();
    }
    ~TDataHost() override
    {
        TFObject::Destroy(FList);
        TFObject::Destroy(FOwner);
        DestroySynthBoards();
        Device = nullptr;
    }
    int ChannelCount() const override { return 1; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int) const override { return FRange; }
    int TraceCount(int) const override { return 1; }
    TMeasureList *GetMeasureList(int) const override { return FList; }

    // The reals "SDATa?" (stage values) or "FDATa?" (formatted values) send.
    std::vector<double> TraceValues(bool formatted) const
    {
        const TMeasurement &t = *FList->GetItem(0);
        std::vector<double> v;
        for (int i = 0; i < static_cast<int>(t.GetPointCount()); ++i) {
            const TComplex c = formatted ? t.GetFormattedComplex(i) : t.GetStageComplex(i);
            v.push_back(c.Re);
            v.push_back(c.Im);
        }
        return v;
    }

    std::vector<double> Values() const
    {
        std::vector<double> v;
        for (int i = 0; i < FRange->PointCount(); ++i) {
            v.push_back(FRange->Point(i)->Corrected[0][0].Re);
            v.push_back(FRange->Point(i)->Corrected[0][0].Im);
        }
        return v;
    }

private:
    TDevice FDevice;
    TFilledChannel *FOwner = nullptr;
    TRange *FRange = nullptr;
    TBenchWindow FWindow;
    TMeasureList *FList = nullptr;
};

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
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Sends a message and reads its reply: a block by its announced length, any
// other reply to its line feed.
bool Query(int fd, const std::string &message, std::string &reply)
{
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size()))
        return false;
    reply.clear();
    std::size_t want = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        reply.append(buffer, static_cast<std::size_t>(n));
        if (want == 0 && reply.size() >= 10 && reply[0] == '#' && reply[1] == '8')
            want = 10 + std::stoul(reply.substr(2, 8)) + 1;
        if (want ? reply.size() >= want : reply.back() == '\n')
            return true;
    }
}

// The SCPI server and its host in their own event-loop thread.
class TServerThread
{
public:
    TServerThread()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "bench_ScpiData";
            static char *argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        std::promise<std::uint16_t> started;
        auto port = started.get_future();
        FThread.reset(QThread::create([this, &started] {
            TDataHost host;
            Values = host.Values();
            Sdata = host.TraceValues(false);
            Fdata = host.TraceValues(true);
            TGPIB gpib;
            gpib.SetHost(&host);
            gpib.CreateStatusRegisters();
            TDeviceFramework server(gpib, host);
            QEventLoop loop;
            FLoop = &loop;
            started.set_value(server.Start(0) ? server.Port() : 0);
            loop.exec();
        }));
        FThread->start();
        Port = port.get();
    }
    ~TServerThread()
    {
        QMetaObject::invokeMethod(
            FLoop, [loop = FLoop] { loop->quit(); }, Qt::QueuedConnection);
        FThread->wait();
    }
    std::uint16_t Port = 0;
    std::vector<double> Values, Sdata, Fdata;

private:
    std::unique_ptr<QThread> FThread;
    QEventLoop *FLoop = nullptr;
};

TServerThread &Server()
{
    static TServerThread server;
    return server;
}

// The floor: the same values through std::to_chars, each "%+.9E" with a
// comma, into one text.
double ToCharsMs(const std::vector<double> &values, std::string &text)
{
    const auto start = std::chrono::steady_clock::now();
    text.resize(values.size() * 18);
    char *p = text.data();
    for (double v : values) {
        if (v >= 0)
            *p++ = '+';
        p = std::to_chars(p, p + 24, v, std::chars_format::scientific, 9).ptr;
        *p++ = ',';
    }
    text.resize(static_cast<std::size_t>(p - text.data()));
    benchmark::DoNotOptimize(text.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The connection's own formatting, without a socket: a client that takes
// every byte at once and only counts them.
class TSink : public TScpiClient
{
public:
    std::string In;
    std::size_t Out = 0;
    long Read(char *buffer, long max) override
    {
        const long n = std::min<long>(max, static_cast<long>(In.size()));
        std::memcpy(buffer, In.data(), static_cast<std::size_t>(n));
        In.erase(0, static_cast<std::size_t>(n));
        return n;
    }
    long Write(const char *data, long length) override
    {
        benchmark::DoNotOptimize(data);
        Out += static_cast<std::size_t>(length);
        return length;
    }
};

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void TimedQueries(benchmark::State &state, const char *format, const char *query,
                  const std::vector<double> TServerThread::*values)
{
    TServerThread &server = Server();
    const int fd = Connect(server.Port);
    std::string reply;
    if (fd < 0 || !Query(fd, std::string("FORM:DATA ") + format + ";DATA?\n", reply)) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<double> queryMs, floorMs;
    std::string text;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Query(fd, query, reply)) {
            state.SkipWithError("connection lost");
            break;
        }
        queryMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        floorMs.push_back(ToCharsMs(server.*values, text));
    }
    ::close(fd);
    if (queryMs.empty())
        return;
    const double q = Median(queryMs), f = Median(floorMs);
    state.counters["query ms"] = q;
    state.counters["to_chars ms"] = f;
    state.counters["query/to_chars"] = q / f;
    state.counters["bytes"] = static_cast<double>(reply.size());
}

constexpr const char *CorrQuery = "SENS1:DATA:CORR? S11\n";
constexpr const char *SdataQuery = "CALC1:DATA:SDAT?\n";
constexpr const char *FdataQuery = "CALC1:DATA:FDAT?\n";

void BM_CorrDataReal(benchmark::State &state)
{
    TimedQueries(state, "REAL", CorrQuery, &TServerThread::Values);
}

void BM_CorrDataAscii(benchmark::State &state)
{
    TimedQueries(state, "ASC", CorrQuery, &TServerThread::Values);
}

void BM_TraceSdataReal(benchmark::State &state)
{
    TimedQueries(state, "REAL", SdataQuery, &TServerThread::Sdata);
}

void BM_TraceFdataReal(benchmark::State &state)
{
    TimedQueries(state, "REAL", FdataQuery, &TServerThread::Fdata);
}

void BM_TraceSdataAscii(benchmark::State &state)
{
    TimedQueries(state, "ASC", SdataQuery, &TServerThread::Sdata);
}

void BM_TraceFdataAscii(benchmark::State &state)
{
    TimedQueries(state, "ASC", FdataQuery, &TServerThread::Fdata);
}

// The ASCII formatting of the connection alone against the to_chars floor,
// alternated run by run.
void AsciiFormattingAgainstToChars(benchmark::State &state, const char *query, int which)
{
    TDataHost host;
    const std::vector<double> values = which == 0 ? host.Values() : host.TraceValues(which == 2);
    TSink sink;
    TDeviceFunctions connection(sink, host);
    std::vector<double> formatMs, floorMs;
    std::string text;
    for (auto _ : state) {
        sink.In = query;
        sink.Out = 0;
        const auto start = std::chrono::steady_clock::now();
        connection.Receive();
        formatMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        floorMs.push_back(ToCharsMs(values, text));
    }
    const double q = Median(formatMs), f = Median(floorMs);
    state.counters["format ms"] = q;
    state.counters["to_chars ms"] = f;
    state.counters["format/to_chars"] = q / f;
}

void BM_AsciiFormattingAgainstToChars(benchmark::State &state)
{
    AsciiFormattingAgainstToChars(state, CorrQuery, 0);
}

void BM_SdataFormattingAgainstToChars(benchmark::State &state)
{
    AsciiFormattingAgainstToChars(state, SdataQuery, 1);
}

void BM_FdataFormattingAgainstToChars(benchmark::State &state)
{
    AsciiFormattingAgainstToChars(state, FdataQuery, 2);
}

} // namespace

BENCHMARK(BM_CorrDataReal)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CorrDataAscii)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AsciiFormattingAgainstToChars)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TraceSdataReal)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TraceFdataReal)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TraceSdataAscii)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TraceFdataAscii)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SdataFormattingAgainstToChars)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FdataFormattingAgainstToChars)->Unit(benchmark::kMillisecond)->Iterations(20);
