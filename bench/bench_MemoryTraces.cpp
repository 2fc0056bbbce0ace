// Memory traces and the Touchstone export on a 100001-point channel.
//
// Recalculate: a memory's full chain in log magnitude against the same
// trace chain of a trace without memories (the floor: the memory's chain is
// the trace's twin and should cost about as much).
// Export: the two-port Touchstone text of a trace with its processing
// (phase offset, electrical delay and the smoothing the export always runs,
// at the smallest aperture, and at the default 1 %), against a floor that
// writes the same numbers (frequency and the four processed pairs of every
// point) with std::to_chars into one string. Compare each figure with its
// floor of the same run.

#include "DeviceDM.h"
#include "Formats.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <charconv>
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
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    Range->Point(i)->Corrected[r][c] = {u(random), u(random)};
        Window.Range = Range;
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
        List->AddMeasurement(MeasS11, FormatMlog);
        List->AddMeasurement(MeasS11, FormatMlog);
        Plain = List->GetItem(0);
        WithMemory = List->GetItem(1);
        Plain->Recalculate();
        WithMemory->Memories->DataToMemory();
        Memory = WithMemory->Memories->GetActive();
    }
    QTemporaryDir Home;
    TDevice Dev;
    TRange *Range = nullptr;
    TBenchWindow Window;
    TMeasureList *List = nullptr;
    TMeasurement *Plain = nullptr;
    TMeasurement *WithMemory = nullptr;
    TMemoryTrace *Memory = nullptr;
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

void BM_FloorTraceRecalculate(benchmark::State &state)
{
    TMeasurement &trace = *Channel().Plain;
    for (auto _ : state) {
        trace.Recalculate();
        benchmark::DoNotOptimize(trace.Processed.data());
    }
    PerPoint(state);
}
BENCHMARK(BM_FloorTraceRecalculate)->Unit(benchmark::kMillisecond);

void BM_MemoryRecalculate(benchmark::State &state)
{
    TMemoryTrace &memory = *Channel().Memory;
    for (auto _ : state) {
        memory.Recalculate();
        benchmark::DoNotOptimize(memory.Processed.data());
    }
    PerPoint(state);
}
BENCHMARK(BM_MemoryRecalculate)->Unit(benchmark::kMillisecond);

// ---- the two-port export; the argument is the aperture in hundredths of
// a percent ----

void Prepare(TMeasurement &trace, benchmark::State &state)
{
    trace.PhaseOffset = 12.5;
    trace.ElectricalDelay = 1.5e-9;
    trace.SmoAperture = static_cast<double>(state.range(0)) / 100;
}

void AppendNumber(std::string &out, double v)
{
    std::array<char, 32> buf;
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, 8);
    out.append(buf.data(), res.ptr);
}

void BM_FloorToChars(benchmark::State &state)
{
    TBenchChannel &channel = Channel();
    TMeasurement &trace = *channel.Plain;
    Prepare(trace, state);
    // The numbers the export writes, processed once outside the loop.
    static constexpr int Entry[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::array<std::vector<TComplex>, 4> columns;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < Points; ++i)
            columns[std::size_t(k)].push_back(
                channel.Range->Point(i)->Corrected[Entry[k][0]][Entry[k][1]]);
        trace.ProcessExportData(columns[std::size_t(k)], {});
    }
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < Points; ++i) {
            AppendNumber(out, channel.Range->Point(i)->Frequency * 1e6);
            for (const std::vector<TComplex> &column : columns) {
                out += "\t ";
                AppendNumber(out, column[std::size_t(i)].Re);
                out += "\t ";
                AppendNumber(out, column[std::size_t(i)].Im);
            }
            out += "\r\n";
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    PerPoint(state);
}
BENCHMARK(BM_FloorToChars)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TouchstoneExport(benchmark::State &state)
{
    TMeasurement &trace = *Channel().Plain;
    Prepare(trace, state);
    for (auto _ : state) {
        const QByteArray text = trace.TouchstoneText(1, 0, 0, true, QStringLiteral("VNA"),
                                                     QStringLiteral("01.01.2026"));
        benchmark::DoNotOptimize(text.data());
    }
    PerPoint(state);
    state.SetLabel(state.range(0) == 1 ? "aperture 0.01 %" : "aperture 1 %");
}
BENCHMARK(BM_TouchstoneExport)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
