// A session-bus client's call of get_COUNt on the address
// ".../SCPI/CALCulate1/PARameter1" (a walk of two getters, the member, the
// answer) against the floor of the same run: org.freedesktop.DBus.Peer.Ping
// to the same server over the same private bus, the least round trip a
// call can make. The server runs its own thread's event loop, the client
// makes blocking calls. Compare the medians of a run with
// --benchmark_min_time=1: short runs are dominated by scheduling noise.

#include "AutoBenchHost.h"
#include "AutomationBus.h"
#include "BenchApp.h"
#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QSemaphore>
#include <QThread>
#include <benchmark/benchmark.h>
#include <string>

namespace
{

class TServerThread : public QThread
{
public:
    explicit TServerThread(const QString &address) : FAddress(address) {}
    QSemaphore Ready;
    bool Started = false;

protected:
    void run() override
    {
        {
            TBenchHost host;
            TAutomationBus bus(QDBusConnection::connectToBus(FAddress, QStringLiteral("server")));
            Started = bus.Start(Service);
            Ready.release();
            exec();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

private:
    QString FAddress;
};

void Run(benchmark::State &state, const QString &path, const QString &iface, const QString &member)
{
    BenchApp();
    TPrivateBus bus;
    if (!bus.Ok()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    TServerThread server(bus.Address);
    server.start();
    server.Ready.acquire();
    if (!server.Started) {
        state.SkipWithError("the server did not start");
    } else {
        QDBusConnection client = bus.Connect(QStringLiteral("client"));
        const QDBusMessage call = QDBusMessage::createMethodCall(Service, path, iface, member);
        for (auto _ : state) {
            const QDBusMessage reply = client.call(call, QDBus::Block, 10000);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                // The benchmark library keeps the text's address.
                static std::string error;
                error = reply.errorMessage().toStdString();
                state.SkipWithError(error.c_str());
                break;
            }
            benchmark::DoNotOptimize(reply);
        }
    }
    server.quit();
    server.wait();
}

void BM_GetCountOverBus(benchmark::State &state)
{
    Run(state, QStringLiteral("/org/vorm/VORM/SCPI/CALCulate1/PARameter1"),
        QStringLiteral("org.vorm.VORM.ISCPI_CALCulate_PARameter"), QStringLiteral("get_COUNt"));
}
BENCHMARK(BM_GetCountOverBus)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void BM_PingFloor(benchmark::State &state)
{
    Run(state, QStringLiteral("/org/vorm/VORM"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
}
BENCHMARK(BM_PingFloor)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

} // namespace
