// The per-point work of the LMX2594 boards over a 100001-point sweep, in the
// channel model's order. One benchmark per board.

#include "BoardArithmetic.h"

namespace
{

void BM_SynthLX55(benchmark::State &state)
{
    TSynthLX55 board;
    for (auto _ : state)
        BoardPassLX55(board);
    state.SetItemsProcessed(state.iterations() * BoardSweepPoints);
}
BENCHMARK(BM_SynthLX55)->Unit(benchmark::kMillisecond);

void BM_SynthT80(benchmark::State &state)
{
    TSynthT80 board;
    for (auto _ : state)
        BoardPassT80(board);
    state.SetItemsProcessed(state.iterations() * BoardSweepPoints);
}
BENCHMARK(BM_SynthT80)->Unit(benchmark::kMillisecond);

} // namespace
