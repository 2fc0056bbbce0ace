// The limit and ripple tests on a 100001-point trace with 1000 peaks, each
// with 20 segments over the whole stimulus range, and the all-peaks
// analysis. The floors are plain loops doing the same comparisons over the
// processed array and a stimulus array worked out beforehand; compare each
// figure with its floor of the same run.

#include "LimitLine.h"
#include "PeakTrace.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>

namespace
{

constexpr int Points = TPeakTrace::Points;
constexpr int Segments = 20;

struct TBenchTrace : TPeakTrace {
    TBenchTrace()
    {
        for (int i = 0; i < Points; ++i)
            Stimuli.push_back(Trace->GetStimulus(i));

        // 20 segments side by side over the sweep, lower and upper limits in
        // turn, each sloping so that some points fail; ripple intervals on
        // the same stretches.
        const double first = Stimuli.front();
        const double width = (Stimuli.back() - first) / Segments;
        TLimitLine &limit = *Trace->LimitLine;
        TRippleLine &ripple = *Trace->RippleLine;
        for (int k = 0; k < Segments; ++k) {
            const double beg = first + k * width;
            const bool lower = k % 2 == 0;
            limit.Segments.push_back({beg, beg + width, lower ? -36.0 : -25.0,
                                      lower ? -33.0 : -22.0, lower ? LimitMin : LimitMax});
            TRippleSegment r;
            r.BegArgument = beg;
            r.EndArgument = beg + width;
            r.RippleLimit = 9.5;
            r.RippleType = RippleOn;
            ripple.Segments.push_back(r);
        }
        limit.StimulusOffset = width / 7;
        limit.ResponseOffset = 0.5;
    }

    std::vector<double> Stimuli;
};

TBenchTrace &Bench()
{
    static TBenchTrace bench;
    return bench;
}

// The limit comparisons of the line's table, point by point.
void BM_FloorLimitLoop(benchmark::State &state)
{
    TBenchTrace &bench = Bench();
    const std::vector<TComplex> &values = bench.Trace->Processed;
    const TLimitLine &line = *bench.Trace->LimitLine;
    const double dx = line.StimulusOffset;
    const double dy = line.ResponseOffset;
    std::vector<std::uint32_t> failed;
    for (auto _ : state) {
        failed.clear();
        for (int j = 0; j < Points; ++j) {
            const double x = bench.Stimuli[std::size_t(j)];
            const double y = values[std::size_t(j)].Re;
            for (const TLimitSegment &s : line.Segments) {
                const double x0 = s.BegArgument + dx;
                if (!(x0 <= x && x <= s.EndArgument + dx))
                    continue;
                const double limit =
                    s.BegValue + dy +
                    (x - x0) / (s.EndArgument - s.BegArgument) * (s.EndValue - s.BegValue);
                if (s.LimitType == LimitMin ? y < limit : y > limit) {
                    failed.push_back(std::uint32_t(j));
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(failed.data());
    }
    state.counters["failed"] = double(failed.size());
}
BENCHMARK(BM_FloorLimitLoop)->Unit(benchmark::kMicrosecond);

void BM_LimitEvaluate20Segments(benchmark::State &state)
{
    TLimitLine &line = *Bench().Trace->LimitLine;
    for (auto _ : state) {
        line.Evaluate();
        benchmark::DoNotOptimize(line.FailedPoints.data());
    }
    state.counters["failed"] = double(line.GetFailCount());
}
BENCHMARK(BM_LimitEvaluate20Segments)->Unit(benchmark::kMicrosecond);

// Per interval: its points found by binary search, then the mean, minimum
// and maximum, then the points too far from the mean.
void BM_FloorRippleLoop(benchmark::State &state)
{
    TBenchTrace &bench = Bench();
    const std::vector<TComplex> &values = bench.Trace->Processed;
    const std::vector<double> &x = bench.Stimuli;
    const TRippleLine &line = *bench.Trace->RippleLine;
    std::vector<std::uint32_t> failed;
    double mean = 0;
    for (auto _ : state) {
        failed.clear();
        for (const TRippleSegment &s : line.Segments) {
            const auto first = std::lower_bound(x.begin(), x.end(), s.BegArgument) - x.begin();
            const auto last = std::upper_bound(x.begin(), x.end(), s.EndArgument) - x.begin();
            double sum = 0;
            double lo = values[std::size_t(first)].Re;
            double hi = lo;
            for (auto j = first; j < last; ++j) {
                const double y = values[std::size_t(j)].Re;
                sum += y;
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
            mean = sum / double(last - first);
            benchmark::DoNotOptimize(lo);
            benchmark::DoNotOptimize(hi);
            for (auto j = first; j < last; ++j) {
                if (std::fabs(values[std::size_t(j)].Re - mean) > s.RippleLimit / 2)
                    failed.push_back(std::uint32_t(j));
            }
        }
        benchmark::DoNotOptimize(failed.data());
    }
    state.counters["failed"] = double(failed.size());
}
BENCHMARK(BM_FloorRippleLoop)->Unit(benchmark::kMicrosecond);

void BM_RippleEvaluate20Segments(benchmark::State &state)
{
    TRippleLine &line = *Bench().Trace->RippleLine;
    for (auto _ : state) {
        line.Evaluate();
        benchmark::DoNotOptimize(line.FailedPoints.data());
    }
    state.counters["failed"] = double(line.GetFailCount());
}
BENCHMARK(BM_RippleEvaluate20Segments)->Unit(benchmark::kMicrosecond);

void BM_AllPeaks1000Peaks(benchmark::State &state)
{
    TMeasurement &trace = *Bench().Trace;
    trace.SetAnalysisFunction(QStringLiteral("APE"));
    for (auto _ : state) {
        trace.RunAnalysis();
        benchmark::DoNotOptimize(trace.AnalysisResults.data());
    }
    state.counters["peaks"] = double(trace.AnalysisResults.size());
}
BENCHMARK(BM_AllPeaks1000Peaks)->Unit(benchmark::kMicrosecond);

} // namespace
