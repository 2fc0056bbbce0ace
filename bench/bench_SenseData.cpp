// The corrected S11 of a 100001-point channel as one array of doubles.
//
// In process: the member called through the dispatcher against the floor
// of a plain loop copying the same values out of the point list into a new
// array. Over a private bus: a client's get_CORData on ".../SCPI/SENSe1/DATA"
// against the floor of a minimal peer that answers the same 200002 doubles
// as one "ad" to a call on the same bus. Compare the medians of a run with
// --benchmark_min_time=1.

#include "AutoBenchHost.h"
#include "AutoDispatch.h"
#include "AutomationBus.h"
#include "BusBench.h"
#include "FPoint.h"

#include <QDBusVirtualObject>

namespace
{

constexpr int Points = 100001;

// The bench host with a long channel whose points hold distinct values.
void Fill(TBenchHost &host)
{
    host.Range->SetPointCount(Points);
    for (int i = 0; i < host.Range->PointCount(); ++i)
        host.Range->Point(i)->Corrected[0][0] = {i * 1e-6, -i * 2e-6};
}

void BM_CorDataInProcess(benchmark::State &state)
{
    TBenchHost host;
    Fill(host);
    const TAutoRef sense = [] {
        TAutoRef root = NewScpiRoot();
        return Invoke(*root.Get(), QStringLiteral("SENSe"), TAutoKind::Get, {TAutoValue::I4(1)})
            .Value.AsNode();
    }();
    const TAutoRef data =
        Invoke(*sense.Get(), QStringLiteral("DATA"), TAutoKind::Get, {}).Value.AsNode();
    const std::vector<TAutoValue> args = {TAutoValue::Text(QStringLiteral("S11"))};
    for (auto _ : state) {
        TAutoCallResult r = Invoke(*data.Get(), QStringLiteral("CORData"), TAutoKind::Get, args);
        benchmark::DoNotOptimize(r.Value.AsArray().Reals.data());
    }
}
BENCHMARK(BM_CorDataInProcess)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_CopyPointsFloor(benchmark::State &state)
{
    TBenchHost host;
    Fill(host);
    const TRange &range = *host.Range;
    for (auto _ : state) {
        std::vector<double> out(2 * static_cast<std::size_t>(range.PointCount()));
        for (int i = 0; i < range.PointCount(); ++i) {
            const TComplex v = range.Point(i)->Corrected[0][0];
            out[2 * static_cast<std::size_t>(i)] = v.Re;
            out[2 * static_cast<std::size_t>(i) + 1] = v.Im;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CopyPointsFloor)->Repetitions(9)->ReportAggregatesOnly(true);

// ---- over the bus ----


// Answers every call with the same doubles, as one "ad".
class TFloorPeer : public QDBusVirtualObject
{
public:
    TFloorPeer(QDBusConnection connection, QList<double> values)
        : FConnection(connection), FValues(std::move(values))
    {
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        FConnection.send(message.createReply(QVariant::fromValue(FValues)));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    QDBusConnection FConnection;
    QList<double> FValues;
};

void RunOverBus(benchmark::State &state, bool floor, const QString &path, const QString &member,
                const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, path, QString(), member);
    call.setArguments(args);
    RunBusCalls(
        state,
        [floor](QDBusConnection connection, TBusServerThread &thread) {
            TBenchHost host;
            Fill(host);
            if (!floor) {
                TAutomationBus bus(connection);
                thread.Loop(bus.Start(Service));
                return;
            }
            QList<double> values;
            values.reserve(2 * Points);
            for (int i = 0; i < Points; ++i) {
                const TComplex v = host.Range->Point(i)->Corrected[0][0];
                values << v.Re << v.Im;
            }
            TFloorPeer peer(connection, std::move(values));
            thread.Loop(connection.registerVirtualObject(QStringLiteral("/floor"), &peer) &&
                        connection.registerService(Service));
            connection.unregisterObject(QStringLiteral("/floor"));
        },
        call);
}

void BM_CorDataOverBus(benchmark::State &state)
{
    RunOverBus(state, false, QStringLiteral("/org/vorm/VORM/SCPI/SENSe1/DATA"),
               QStringLiteral("get_CORData"), {QStringLiteral("S11")});
}
BENCHMARK(BM_CorDataOverBus)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void BM_ArrayPeerFloor(benchmark::State &state)
{
    RunOverBus(state, true, QStringLiteral("/floor"), QStringLiteral("Get"),
               {QStringLiteral("S11")});
}
BENCHMARK(BM_ArrayPeerFloor)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

} // namespace
