// Markers on a 100001-point trace with 1000 peaks: the update after a sweep
// with 15 tracking markers (five maximum, five next peak right, five next
// target crossing right, each started where the sweep before left it) and
// the whole-trace statistics on; and the highest-peak search. The floor is
// one std::minmax_element and one mean/variance pass over the same values;
// compare each figure with the floor of the same run.

#include "MarkersUnit.h"
#include "PeakTrace.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>

namespace
{

constexpr int Points = TPeakTrace::Points;

struct TBenchTrace : TPeakTrace {
    TBenchTrace()
    {
        TMarkerList &markers = *Trace->Markers;
        for (int k = 0; k < 15; ++k) {
            markers.AddMarker();
            TMarker &m = *markers.FindMarker(k);
            m.SetMarkerSearch(k < 5    ? SearchMax
                              : k < 10 ? SearchPeakRightward
                                       : SearchTargetRightward);
            m.SetTargetValue(-30);
            m.SetTracking(true);
            Start[k] = 0.05 + 0.06 * k;
        }
        markers.SetStatistics(true);
    }

    // Every marker back where it stood before the sweep, without a
    // notification: tracking then moves each of them once.
    void ResetMarkers()
    {
        TMarkerList &markers = *Trace->Markers;
        for (int k = 0; k < 15; ++k) {
            TMarker &m = *markers.FindMarker(k);
            m.RelativeX = Start[k];
            m.Argument = Trace->FractionToStimulus(Start[k]);
        }
    }

    double Start[15] = {};
};

TBenchTrace &Bench()
{
    static TBenchTrace bench;
    return bench;
}

void BM_FloorMinMaxMeanVariance(benchmark::State &state)
{
    const std::vector<TComplex> &values = Bench().Trace->Processed;
    auto lessRe = [](const TComplex &a, const TComplex &b) { return a.Re < b.Re; };
    for (auto _ : state) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end(), lessRe);
        double sum = 0;
        double squares = 0;
        for (const TComplex &v : values) {
            sum += v.Re;
            squares += v.Re * v.Re;
        }
        const double mean = sum / Points;
        benchmark::DoNotOptimize(hi->Re - lo->Re);
        benchmark::DoNotOptimize(squares / Points - mean * mean);
    }
}
BENCHMARK(BM_FloorMinMaxMeanVariance)->Unit(benchmark::kMicrosecond);

void BM_UpdateAll15TrackingMarkers(benchmark::State &state)
{
    TBenchTrace &bench = Bench();
    for (auto _ : state) {
        bench.ResetMarkers();
        bench.Trace->Markers->UpdateAll();
        benchmark::DoNotOptimize(bench.Trace->Markers->StatMean);
    }
}
BENCHMARK(BM_UpdateAll15TrackingMarkers)->Unit(benchmark::kMicrosecond);

void BM_UpdateAllMarkersStandingStill(benchmark::State &state)
{
    TBenchTrace &bench = Bench();
    for (auto _ : state) {
        bench.Trace->Markers->UpdateAll();
        benchmark::DoNotOptimize(bench.Trace->Markers->StatMean);
    }
}
BENCHMARK(BM_UpdateAllMarkersStandingStill)->Unit(benchmark::kMicrosecond);

void BM_MaxPeakSearch1000Peaks(benchmark::State &state)
{
    TBenchTrace &bench = Bench();
    const TMarker &marker = *bench.Trace->Markers->FindMarker(5);
    const double first = bench.Trace->GetStimulus(0);
    const double last = bench.Trace->GetStimulus(Points - 1);
    for (auto _ : state) {
        double fraction = 0;
        benchmark::DoNotOptimize(bench.Trace->SearchMaxPeak(marker, fraction, first, last));
        benchmark::DoNotOptimize(fraction);
    }
}
BENCHMARK(BM_MaxPeakSearch1000Peaks)->Unit(benchmark::kMicrosecond);

} // namespace
