// An automation client's walk down the tree: root, CALCulate(1),
// PARameter(1), COUNt read by name, each level a new node released after
// the call, as a late-bound client does it. The floor is the same walk as
// direct C++ calls: the same index checks, the same two nodes made and
// released, and the trace count read through the node's own method, without
// name lookup or value conversion. Compare the figures of the same run.

#include "AutoBenchHost.h"
#include "AutoDispatch.h"
#include "T20LibClasses.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_CountByName(benchmark::State &state)
{
    TBenchHost host;
    const TAutoRef root = NewScpiRoot();
    const QString calculate = QStringLiteral("CALCulate"), parameter = QStringLiteral("PARameter"),
                  count = QStringLiteral("COUNt");
    const std::vector<TAutoValue> one = {TAutoValue::I4(1)}, none;
    for (auto _ : state) {
        const TAutoCallResult c = Invoke(*root.Get(), calculate, TAutoKind::Get, one);
        const TAutoCallResult p = Invoke(*c.Value.AsNode().Get(), parameter, TAutoKind::Get, one);
        const TAutoCallResult n = Invoke(*p.Value.AsNode().Get(), count, TAutoKind::Get, none);
        benchmark::DoNotOptimize(n.Value.AsI4());
    }
}
BENCHMARK(BM_CountByName);

void BM_CountDirectFloor(benchmark::State &state)
{
    TBenchHost host;
    for (auto _ : state) {
        const int ch = 1, tr = 1;
        if (ch < 1 || ch > AutomationChannelCount())
            RaiseAutoError(201);
        const TAutoRef c(new TSCPI_CALCulateImpl);
        c->AppendIndex(ch - 1);
        if (tr < 1 || tr > AutomationTraceCount(c->Channel()))
            RaiseAutoError(202);
        auto *raw = new TSCPI_CALCulate_PARameterImpl;
        const TAutoRef p(raw);
        p->AppendIndex(c->Channel());
        p->AppendIndex(tr - 1);
        benchmark::DoNotOptimize(raw->get_COUNt());
    }
}
BENCHMARK(BM_CountDirectFloor);

} // namespace
