// The trace chain on a 100001-point channel: a full recalculation in log
// magnitude and in unwrapped phase, with phase offset and electrical delay
// off and on, and a sweep's worth of per-point updates. The floor is a loop
// that computes 20 log10|z| of the same points into an array of the same
// size; compare each figure with the floor of the same run.
//
// Smoothing: the trace's full smoothing pass at 1 % and 20 % of the points
// (hold off), against a floor that sums the same Hann windows, cut at the
// ends, with a plain weighted-sum loop over a table of the whole window.
// CSV: the "dB-Angle" text of the channel's four traces with the stimulus
// column, against a floor that computes the same numbers from the same
// complex values and writes them with std::to_chars.

#include "DeviceDM.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int Points = 100001;

class TBenchWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    TRange *Range = nullptr;
};

// One channel for every benchmark: building its point list takes longer
// than the figures measured here.
struct TBenchChannel {
    TBenchChannel()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Dev.ModelIndex = 12;
        Dev.MaxPoints = Points;
        Device = &Dev;
        CreateSynthBoards();
        Range = TFObject::Create<TRange>(nullptr);
        Range->SetPointCount(Points);
        std::mt19937 random(1);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < Range->PointCount(); ++i)
            Range->Point(i)->Corrected[0][0] = {u(random), u(random)};
        Window.Range = Range;
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
        // The first trace is the one measured; the others join the CSV.
        for (int format : {FormatMlog, FormatPhase, FormatReal, FormatSmith})
            List->AddMeasurement(MeasS11, format);
        for (int t = 0; t < List->Count(); ++t)
            List->GetItem(t)->Recalculate();
        Trace = List->GetItem(0);
    }

    QTemporaryDir Home;
    TDevice Dev;
    TRange *Range = nullptr;
    TBenchWindow Window;
    TMeasureList *List = nullptr;
    TMeasurement *Trace = nullptr;
};

TBenchChannel &Channel()
{
    static TBenchChannel channel;
    return channel;
}

void PerPoint(benchmark::State &state)
{
    state.counters["per_point"] = benchmark::Counter(
        Points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FloorLogMagnitude(benchmark::State &state)
{
    TRange &range = *Channel().Range;
    std::vector<double> out(static_cast<std::size_t>(range.PointCount()));
    for (auto _ : state) {
        for (int i = 0; i < range.PointCount(); ++i)
            out[static_cast<std::size_t>(i)] =
                20 * std::log10(ComplexAbs(range.Point(i)->Corrected[0][0]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    PerPoint(state);
}
BENCHMARK(BM_FloorLogMagnitude)->Unit(benchmark::kMillisecond);

// Arguments: the format, then 1 for phase offset and electrical delay on.
void BM_Recalculate(benchmark::State &state)
{
    TMeasurement &trace = *Channel().Trace;
    trace.SetFormat(static_cast<int>(state.range(0)));
    const bool on = state.range(1) != 0;
    trace.SetPhaseOffset(on ? 12.5 : 0);
    trace.SetElectricalDelay(on ? 1.5e-9 : 0);
    for (auto _ : state) {
        trace.Recalculate();
        benchmark::DoNotOptimize(trace.Processed.data());
    }
    PerPoint(state);
    state.SetLabel(std::string(state.range(0) == FormatMlog ? "MLOG" : "UPH") +
                   (on ? ", offset and delay on" : ", offset and delay off"));
}
BENCHMARK(BM_Recalculate)
    ->Args({FormatMlog, 0})
    ->Args({FormatMlog, 1})
    ->Args({FormatUPhase, 0})
    ->Args({FormatUPhase, 1})
    ->Unit(benchmark::kMillisecond);

// A whole sweep of per-point updates in log magnitude.
void BM_UpdatePointSweep(benchmark::State &state)
{
    TBenchChannel &channel = Channel();
    TMeasurement &trace = *channel.Trace;
    trace.SetFormat(FormatMlog);
    const bool on = state.range(0) != 0;
    trace.SetPhaseOffset(on ? 12.5 : 0);
    trace.SetElectricalDelay(on ? 1.5e-9 : 0);
    for (auto _ : state) {
        for (int i = 0; i < channel.Range->PointCount(); ++i) {
            channel.Range->LastPoint = i;
            trace.UpdatePoint();
        }
        benchmark::DoNotOptimize(trace.Processed.data());
    }
    PerPoint(state);
    state.SetLabel(on ? "offset and delay on" : "offset and delay off");
}
BENCHMARK(BM_UpdatePointSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- smoothing; the argument is the aperture in percent ----

// The smoothing benchmarks work on the first trace's log magnitudes.
const std::vector<TComplex> &LogMagnitudes()
{
    TMeasurement &trace = *Channel().Trace;
    trace.Smoothing = false;
    trace.SetFormat(FormatMlog);
    trace.SetPhaseOffset(0);
    trace.SetElectricalDelay(0);
    trace.Recalculate();
    return trace.Formatted;
}

void BM_FloorWeightedSum(benchmark::State &state)
{
    const std::vector<TComplex> &in = LogMagnitudes();
    const std::size_t n = in.size();
    const int m = SmoothingHalfWidth(n, static_cast<double>(state.range(0)));
    std::vector<double> weights;
    MakeHannWeights(m, weights);
    // The window as one table of 2m + 1 weights, centre at m.
    std::vector<double> window(2 * weights.size() - 1);
    for (std::size_t j = 0; j < weights.size(); ++j)
        window[weights.size() - 1 + j] = window[weights.size() - 1 - j] = weights[j];
    std::vector<TComplex> out(n);
    const std::size_t half = static_cast<std::size_t>(m);
    for (auto _ : state) {
        for (std::size_t o = 0; o < n; ++o) {
            const std::size_t first = o >= half ? o - half : 0;
            const std::size_t last = std::min(o + half, n - 1);
            const double *w = window.data() + (half + first - o);
            const TComplex *x = in.data() + first;
            double re = 0, im = 0, sum = 0;
            for (std::size_t j = 0; j <= last - first; ++j) {
                re += w[j] * x[j].Re;
                im += w[j] * x[j].Im;
                sum += w[j];
            }
            out[o] = {re / sum, im / sum};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    PerPoint(state);
}
BENCHMARK(BM_FloorWeightedSum)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_Smoothing(benchmark::State &state)
{
    LogMagnitudes();
    TMeasurement &trace = *Channel().Trace;
    trace.SmoAperture = static_cast<double>(state.range(0));
    trace.Smoothing = true;
    for (auto _ : state) {
        trace.SmoothAndHoldAll();
        benchmark::DoNotOptimize(trace.Processed.data());
        benchmark::ClobberMemory();
    }
    trace.Smoothing = false;
    PerPoint(state);
}
BENCHMARK(BM_Smoothing)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// ---- CSV, "dB-Angle" of the four traces ----

void BM_FloorToChars(benchmark::State &state)
{
    TBenchChannel &channel = Channel();
    const TMeasurement &active = *channel.List->GetItem(channel.List->Count() - 1);
    std::string out;
    for (auto _ : state) {
        out.clear();
        out.reserve(static_cast<std::size_t>(Points) * (18 + 34 * 4));
        char buf[64];
        const auto put = [&](double v) {
            const auto r =
                std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 8);
            out.append(buf, r.ptr);
        };
        for (int i = 0; i < Points; ++i) {
            put(active.DisplayToStimulus(active.GetStimulus(i)));
            for (int t = 0; t < channel.List->Count(); ++t) {
                const TComplex z = channel.List->GetItem(t)->GetStageComplex(i);
                out += ", ";
                put(20 * std::log10(std::hypot(z.Re, z.Im)));
                out += ", ";
                put(std::atan2(z.Im, z.Re) * 180 / std::numbers::pi);
            }
            out += "\r\n";
        }
        benchmark::DoNotOptimize(out.data());
    }
    PerPoint(state);
}
BENCHMARK(BM_FloorToChars)->Unit(benchmark::kMillisecond);

void BM_CsvDbAngle(benchmark::State &state)
{
    TCsvOptions options;
    options.Scope = 1;
    options.Format = 2;
    std::size_t size = 0;
    for (auto _ : state) {
        const QByteArray text = Channel().List->CsvText(options);
        size = static_cast<std::size_t>(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    PerPoint(state);
}
BENCHMARK(BM_CsvDbAngle)->Unit(benchmark::kMillisecond);

} // namespace
