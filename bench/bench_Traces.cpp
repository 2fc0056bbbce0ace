// The trace chain on a 100001-point channel: a full recalculation in log
// magnitude and in unwrapped phase, with phase offset and electrical delay
// off and on, and a sweep's worth of per-point updates. The floor is a loop
// that computes 20 log10|z| of the same points into an array of the same
// size; compare each figure with the floor of the same run.
//
// Smoothing at 1 % and 20 % of the points (hold off): the whole chain and
// the smoothing stage alone, against a floor that is the same chain with
// smoothing off; arrays of three sizes at 20 %; and a sweep's per-point
// updates, against the same sweep with smoothing off.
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
#include <algorithm>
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

// Runs pass on the first trace's log magnitudes with smoothing at aperture
// percent, or off at 0.
template <class Pass> void SmoothedPasses(benchmark::State &state, double aperture, Pass pass)
{
    LogMagnitudes();
    TMeasurement &trace = *Channel().Trace;
    trace.SmoAperture = std::max(aperture, 1.0);
    trace.Smoothing = aperture > 0;
    for (auto _ : state) {
        pass(trace);
        benchmark::DoNotOptimize(trace.Processed.data());
        benchmark::ClobberMemory();
    }
    trace.Smoothing = false;
    PerPoint(state);
}

// The floor of the smoothing figures: the whole chain of the same trace with
// smoothing off, so a figure over it shows what smoothing adds to a pass.
void BM_FloorUnsmoothedChain(benchmark::State &state)
{
    SmoothedPasses(state, 0, [](TMeasurement &trace) { trace.Recalculate(); });
}
BENCHMARK(BM_FloorUnsmoothedChain)->Unit(benchmark::kMillisecond);

// The whole chain with smoothing on.
void BM_SmoothedChain(benchmark::State &state)
{
    SmoothedPasses(state, static_cast<double>(state.range(0)),
                   [](TMeasurement &trace) { trace.Recalculate(); });
}
BENCHMARK(BM_SmoothedChain)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// The smoothing stage alone.
void BM_Smoothing(benchmark::State &state)
{
    SmoothedPasses(state, static_cast<double>(state.range(0)),
                   [](TMeasurement &trace) { trace.SmoothAndHoldAll(); });
}
BENCHMARK(BM_Smoothing)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// The smoothing of arrays of 10001, 30001 and 100001 points at 20 %: the
// figure per point stays the same when the cost is linear in the points.
void BM_SmoothArraySizes(benchmark::State &state)
{
    const std::vector<TComplex> &formatted = LogMagnitudes();
    const std::vector<TComplex> in(formatted.begin(), formatted.begin() + state.range(0));
    std::vector<TComplex> v;
    for (auto _ : state) {
        v = in;
        SmoothWholeArray(v, 20);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["per_point"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_SmoothArraySizes)->Arg(10001)->Arg(30001)->Arg(100001)->Unit(benchmark::kMillisecond);

// A whole sweep of per-point updates in log magnitude with smoothing off
// (0, the floor of the others) and at 1 % and 20 %: the cost per point
// should not depend on the aperture.
void BM_SmoothedSweep(benchmark::State &state)
{
    TRange &range = *Channel().Range;
    SmoothedPasses(state, static_cast<double>(state.range(0)), [&range](TMeasurement &trace) {
        for (int i = 0; i < range.PointCount(); ++i) {
            range.LastPoint = i;
            trace.UpdatePoint();
        }
    });
}
BENCHMARK(BM_SmoothedSweep)->Arg(0)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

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
