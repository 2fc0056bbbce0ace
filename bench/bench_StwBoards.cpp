// The per-point set-up of the STW81200 boards over a 100001-point sweep of
// each board's range: signal fields, the actual stimulus, heterodyne fields.

#include "BoardArithmetic.h"

namespace
{

void BM_SynthTD70Sweep(benchmark::State &state)
{
    const TSynthTD70 board;
    for (auto _ : state)
        BoardPassTD70(board);
    state.SetItemsProcessed(int64_t(state.iterations()) * BoardSweepPoints);
}
BENCHMARK(BM_SynthTD70Sweep)->Unit(benchmark::kMillisecond);

void BM_SynthTD25Sweep(benchmark::State &state)
{
    const TSynthTD25 board;
    for (auto _ : state)
        BoardPassTypedStw(board);
    state.SetItemsProcessed(int64_t(state.iterations()) * BoardSweepPoints);
}
BENCHMARK(BM_SynthTD25Sweep)->Unit(benchmark::kMillisecond);

void BM_SynthTDK70Sweep(benchmark::State &state)
{
    const TSynthTDK70 board;
    for (auto _ : state)
        BoardPassTypedStw(board);
    state.SetItemsProcessed(int64_t(state.iterations()) * BoardSweepPoints);
}
BENCHMARK(BM_SynthTDK70Sweep)->Unit(benchmark::kMillisecond);

} // namespace
