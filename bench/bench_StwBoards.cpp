// The per-point set-up of the STW81200 boards over a 100001-point sweep of
// each board's range: signal fields, the actual stimulus, heterodyne fields.

#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int Points = 100001;

double PointFrequency(double low, double high, int i)
{
    return low + (high - low) * i / (Points - 1);
}

void BM_SynthTD70Sweep(benchmark::State &state)
{
    const TSynthTD70 board;
    const double ifFrequency = board.GetIfFrequency(0);
    for (auto _ : state) {
        for (int i = 0; i < Points; ++i) {
            Stw81200Fields signal, het;
            bool ok = board.CalcSignalFields(
                signal, PointFrequency(board.MinFrequency, board.MaxFrequency, i));
            const double fs = board.FieldsToFrequency(signal);
            ok &= board.CalcHeterodyneFieldsFromSignal(het, signal, fs + ifFrequency);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(het);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Points);
}
BENCHMARK(BM_SynthTD70Sweep)->Unit(benchmark::kMillisecond);

template <class TBoard> void SweepOfTypedBoard(benchmark::State &state, const TBoard &board)
{
    const double ifFrequency = board.GetIfFrequency(0);
    for (auto _ : state) {
        for (int i = 0; i < Points; ++i) {
            Stw81200Fields signal, het;
            bool ok = board.CalcSignalFields(
                0, 0, signal, PointFrequency(board.MinFrequency, board.MaxFrequency, i));
            const double fs = board.FieldsToFrequency(0, signal);
            ok &= board.CalcHeterodyneFieldsFromSignal(0, 0, het, signal, fs + ifFrequency);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(het);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Points);
}

void BM_SynthTD25Sweep(benchmark::State &state)
{
    const TSynthTD25 board;
    SweepOfTypedBoard(state, board);
}
BENCHMARK(BM_SynthTD25Sweep)->Unit(benchmark::kMillisecond);

void BM_SynthTDK70Sweep(benchmark::State &state)
{
    const TSynthTDK70 board;
    SweepOfTypedBoard(state, board);
}
BENCHMARK(BM_SynthTDK70Sweep)->Unit(benchmark::kMillisecond);

} // namespace
