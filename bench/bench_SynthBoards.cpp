// The per-point work of the synthesizer boards: what the channel model does
// for every point of a 100001-point sweep (signal, its inverse, heterodyne).
// One benchmark per board.

#include "BoardArithmetic.h"

namespace
{

void BM_SynthLX(benchmark::State &state)
{
    TSynthLX board;
    for (auto _ : state)
        BoardPassLX(board);
    state.SetItemsProcessed(state.iterations() * BoardSweepPoints);
}
BENCHMARK(BM_SynthLX)->Unit(benchmark::kMillisecond);

void BM_SynthLX50(benchmark::State &state)
{
    TSynthLX50 board;
    for (auto _ : state)
        BoardPassLX50(board);
    state.SetItemsProcessed(state.iterations() * BoardSweepPoints);
}
BENCHMARK(BM_SynthLX50)->Unit(benchmark::kMillisecond);

void BM_SynthTD10(benchmark::State &state)
{
    TSynthTD10 board;
    for (auto _ : state)
        BoardPassTD10(board);
    state.SetItemsProcessed(state.iterations() * BoardSweepPoints);
}
BENCHMARK(BM_SynthTD10)->Unit(benchmark::kMillisecond);

} // namespace
