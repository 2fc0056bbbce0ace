// The per-point work of the LMX2594 boards over a 100001-point sweep, in the
// channel model's order. One benchmark per board.

#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int SweepPoints = 100001;

double PointFrequency(double low, double high, int i)
{
    return low + (high - low) * i / (SweepPoints - 1);
}

// Heterodyne first, then the signal one IF below the heterodyne reached.
void BM_SynthLX55(benchmark::State &state)
{
    TSynthLX55 board;
    Rffc507xFields heterodyne;
    Lmx2594Fields signal;
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = PointFrequency(board.MinFrequency, board.MaxFrequency, i);
            const double ifFrequency = board.GetIfFrequency(0);
            bool ok = board.CalcHeterodyneFields(heterodyne, f + ifFrequency, f);
            double hA = board.FieldsToHeterodyneFrequency(heterodyne);
            if (f > board.MultiplierX3Edge)
                hA *= 3;
            ok &= board.CalcSignalFields(signal, 0, hA - ifFrequency);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(board.FieldsToSignalFrequency(signal));
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_SynthLX55)->Unit(benchmark::kMillisecond);

// The IF by the spur rule, the signal (SYSREF path below 10 MHz), the
// heterodyne one IF above.
void BM_SynthT80(benchmark::State &state)
{
    TSynthT80 board;
    Lmx2594Fields signal, heterodyne;
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = PointFrequency(board.MinFrequency, board.MaxFrequency, i);
            const double ifFrequency = board.GetIfFrequency(board.UseAlternativeIf(f));
            bool ok =
                f < 10.0 ? board.CalcSysrefFields(signal, f) : board.CalcSignalFields(signal, 0, f);
            ok &= board.CalcHeterodyneFields(heterodyne, 0, f + ifFrequency);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(heterodyne);
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_SynthT80)->Unit(benchmark::kMillisecond);

} // namespace
