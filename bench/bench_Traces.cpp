// The trace chain on a 100001-point channel: a full recalculation in log
// magnitude and in unwrapped phase, with phase offset and electrical delay
// off and on, and a sweep's worth of per-point updates. The floor is a loop
// that computes 20 log10|z| of the same points into an array of the same
// size; compare each figure with the floor of the same run.

#include "DeviceDM.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>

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
        List->AddMeasurement(MeasS11, FormatMlog);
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

} // namespace
