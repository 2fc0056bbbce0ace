// The per-point work of the synthesizer boards: what the channel model does
// for every point of a 100001-point sweep (signal, its inverse, heterodyne).
// One benchmark per board.

#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezTD10.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int SweepPoints = 100001;

double PointFrequency(double low, double high, int i)
{
    return low + (high - low) * i / (SweepPoints - 1);
}

void BM_SynthLX(benchmark::State &state)
{
    TSynthLX board;
    Rffc507xFields signal, heterodyne;
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = PointFrequency(board.MinFrequency, board.MaxFrequency, i);
            bool ok = board.CalcSignalFields(signal, f);
            const double fs = board.FieldsToFrequency(signal);
            ok &= board.CalcHeterodyneFields(heterodyne, fs + board.GetIfFrequency());
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(heterodyne);
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_SynthLX)->Unit(benchmark::kMillisecond);

void BM_SynthLX50(benchmark::State &state)
{
    TSynthLX50 board;
    Rffc507xFields signal, heterodyne;
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = PointFrequency(board.MinFrequency, board.MaxFrequency, i);
            bool ok = board.CalcSignalFields(signal, f);
            const double fs = board.FieldsToFrequency(signal);
            ok &= board.CalcHeterodyneFields(heterodyne, fs + board.GetIfFrequencyAt(fs), fs);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(heterodyne);
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_SynthLX50)->Unit(benchmark::kMillisecond);

void BM_SynthTD10(benchmark::State &state)
{
    TSynthTD10 board;
    Rffc507xFields offset, signal, heterodyne;
    board.CalcOffsetFields(offset, board.OffsetFrequency);
    const double fo = board.FieldsToFrequency(offset);
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = PointFrequency(board.MinFrequency, board.MaxFrequency, i);
            bool ok = board.CalcSignalFields(signal, fo + f);
            const double fs = board.FieldsToFrequency(signal) - fo;
            ok &= board.CalcHeterodyneFields(heterodyne, fo + fs + board.GetIfFrequency());
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(heterodyne);
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_SynthTD10)->Unit(benchmark::kMillisecond);

} // namespace
