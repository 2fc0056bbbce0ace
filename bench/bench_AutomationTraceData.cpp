// A session-bus client reads the formatted and the complex data of a
// 100001-point trace (".../CALCulate1/SELected/DATA", get_FDATa and
// get_SDATa) and writes the complex data (put_SDATa), against the floor of
// the same run: a minimal QtDBus peer on the same private bus that answers
// the same 200002 doubles as one "ad" in a variant, or takes one and answers
// nothing. Both sides decode the reply into a list of doubles. Servers run
// their own thread's event loop, the client makes blocking calls; the
// server thread's processor time per call is reported too. Compare medians:
// a busy machine stretches single runs.

#include "AutoBenchHost.h"
#include "AutomationBus.h"
#include "BenchApp.h"
#include "Measurement.h"
#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSemaphore>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <string>

namespace
{

const QString DataPath = QStringLiteral("/org/vorm/VORM/SCPI/CALCulate1/SELected/DATA");
const QString DataIface = QStringLiteral("org.vorm.VORM.ISCPI_CALCulate_SELected_DATA");
constexpr int Points = 100001;

QList<double> Values()
{
    QList<double> v(2 * Points);
    for (int i = 0; i < Points; ++i) {
        v[2 * i] = 0.5 * std::cos(0.001 * i);
        v[2 * i + 1] = 0.5 * std::sin(0.001 * i);
    }
    return v;
}

// The least peer: every call answers the prepared list, or nothing.
class TFloorPeer : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusMessage reply = message.createReply();
        if (message.member().startsWith(QLatin1String("get_")))
            reply << QVariant::fromValue(QDBusVariant(QVariant::fromValue(FValues)));
        connection.send(reply);
        return true;
    }

private:
    QList<double> FValues = Values();
};

class TServerThread : public QThread
{
public:
    TServerThread(const QString &address, bool floor) : FAddress(address), FFloor(floor) {}
    QSemaphore Ready;
    bool Started = false;
    double CpuSeconds = 0; // the server thread's, while it served

protected:
    void run() override
    {
        {
            QDBusConnection c = QDBusConnection::connectToBus(FAddress, QStringLiteral("server"));
            if (FFloor) {
                TFloorPeer peer;
                Started = c.registerVirtualObject(DataPath, &peer) && c.registerService(Service);
                Ready.release();
                Serve();
                c.unregisterObject(DataPath);
            } else {
                TBenchHost host;
                host.Range->SetPointCount(Points);
                TMeasurement &t = *host.List->GetActive();
                t.AdaptToRange();
                const QList<double> v = Values();
                std::vector<TComplex> data(Points);
                for (int i = 0; i < Points; ++i)
                    data[i] = {v[2 * i], v[2 * i + 1]};
                t.SetComplexData(data);
                TAutomationBus bus(c);
                Started = t.GetPointCount() == Points && bus.Start(Service);
                Ready.release();
                Serve();
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

private:
    void Serve()
    {
        const double start = ThreadCpu();
        exec();
        CpuSeconds = ThreadCpu() - start;
    }
    static double ThreadCpu()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }

    QString FAddress;
    bool FFloor;
};

// A reply's list of doubles, decoded as a client would.
std::size_t Decode(const QDBusMessage &reply)
{
    if (reply.arguments().isEmpty())
        return 0;
    const QDBusArgument a =
        reply.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>();
    QList<double> v;
    a >> v;
    return static_cast<std::size_t>(v.size());
}

void Run(benchmark::State &state, bool floor, const QString &member)
{
    BenchApp();
    TPrivateBus bus;
    if (!bus.Ok()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    TServerThread server(bus.Address, floor);
    server.start();
    server.Ready.acquire();
    if (!server.Started) {
        state.SkipWithError("the server did not start");
    } else {
        QDBusConnection client = bus.Connect(QStringLiteral("client"));
        QDBusMessage call = QDBusMessage::createMethodCall(Service, DataPath, DataIface, member);
        const bool put = member.startsWith(QLatin1String("put_"));
        if (put)
            call << QVariant::fromValue(QDBusVariant(QVariant::fromValue(Values())));
        for (auto _ : state) {
            const QDBusMessage reply = client.call(call, QDBus::Block, 60000);
            if (reply.type() != QDBusMessage::ReplyMessage ||
                (!put && Decode(reply) != 2 * Points)) {
                // The benchmark library keeps the text's address.
                static std::string error;
                error = reply.errorMessage().toStdString() + " (wrong reply)";
                state.SkipWithError(error.c_str());
                break;
            }
        }
    }
    server.quit();
    server.wait();
    if (state.iterations() > 0)
        state.counters["server_cpu_ms"] =
            1e3 * server.CpuSeconds / static_cast<double>(state.iterations());
}

void BM_FdataGet(benchmark::State &state)
{
    Run(state, false, QStringLiteral("get_FDATa"));
}
void BM_SdataGet(benchmark::State &state)
{
    Run(state, false, QStringLiteral("get_SDATa"));
}
void BM_SdataPut(benchmark::State &state)
{
    Run(state, false, QStringLiteral("put_SDATa"));
}
void BM_GetFloor(benchmark::State &state)
{
    Run(state, true, QStringLiteral("get_SDATa"));
}
void BM_PutFloor(benchmark::State &state)
{
    Run(state, true, QStringLiteral("put_SDATa"));
}
BENCHMARK(BM_FdataGet)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SdataGet)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GetFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SdataPut)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PutFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
