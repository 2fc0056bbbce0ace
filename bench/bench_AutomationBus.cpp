// A session-bus client's call of get_COUNt on the address
// ".../SCPI/CALCulate1/PARameter1" (a walk of two getters, the member, the
// answer) against the floor of the same run: org.freedesktop.DBus.Peer.Ping
// to the same server over the same private bus, the least round trip a
// call can make. The server runs its own thread's event loop, the client
// makes blocking calls. Compare the medians of a run with
// --benchmark_min_time=1: short runs are dominated by scheduling noise.

#include "AutoBenchHost.h"
#include "AutomationBus.h"
#include "BusBench.h"

namespace
{

void Run(benchmark::State &state, const QString &path, const QString &iface, const QString &member)
{
    RunBusCalls(
        state,
        [](QDBusConnection connection, TBusServerThread &thread) {
            TBenchHost host;
            TAutomationBus bus(connection);
            thread.Loop(bus.Start(Service));
        },
        QDBusMessage::createMethodCall(Service, path, iface, member));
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
