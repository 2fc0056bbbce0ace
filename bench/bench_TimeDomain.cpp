// The time domain on a 100001-point channel. The floor is one forward FFT of
// the kernel's size (2^18 values), measured in the same run; compare every
// figure with it: the band-pass and low-pass impulse transforms, the
// low-pass step, the gate with its spectra kept and with them prepared anew
// (the gate centre moves between two positions), and the end-of-sweep
// completion of a gated, transformed trace. The project's FFT itself is
// compared with FFTW's (when installed) on the same size, its plan made once
// outside the timing.

#include "DeviceDM.h"
#include "Fft.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

#ifdef VORM_BENCH_FFTW
#include <fftw3.h>
#endif

namespace
{

constexpr int Points = 100001;
constexpr int KernelOrder = 18; // 2^18 >= 2 * 100001 - 1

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
            Range->Point(i)->Corrected[0][0] = {u(random), u(random)};
        Window.Range = Range;
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
        List->AddMeasurement(MeasS11, 0);
        Trace = List->GetItem(0);
        Trace->Recalculate();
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

std::vector<TComplex> RandomValues(std::size_t n)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<TComplex> v(n);
    for (TComplex &z : v)
        z = {u(random), u(random)};
    return v;
}

void BM_FloorFft(benchmark::State &state)
{
    const std::vector<TComplex> source = RandomValues(std::size_t{1} << KernelOrder);
    std::vector<TComplex> data = source;
    Fft(data.data(), KernelOrder, false); // twiddles made outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        data = source;
        state.ResumeTiming();
        Fft(data.data(), KernelOrder, false);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_FloorFft)->Unit(benchmark::kMillisecond);

#ifdef VORM_BENCH_FFTW
void BM_FftwForward(benchmark::State &state)
{
    const std::size_t n = std::size_t{1} << KernelOrder;
    const std::vector<TComplex> source = RandomValues(n);
    auto *data = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * n));
    const fftw_plan plan =
        fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_MEASURE);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(data, source.data(), sizeof(fftw_complex) * n);
        state.ResumeTiming();
        fftw_execute(plan);
        benchmark::DoNotOptimize(data);
    }
    fftw_destroy_plan(plan);
    fftw_free(data);
}
BENCHMARK(BM_FftwForward)->Unit(benchmark::kMillisecond);
#endif

// Argument: the response type (0 band-pass, 1 low-pass impulse, 2 step).
void BM_Transform(benchmark::State &state)
{
    TMeasurement &trace = *Channel().Trace;
    trace.SetResponseType(static_cast<int>(state.range(0)));
    trace.TransformSweep(trace.Stage1, trace.TimeDomain); // windows made once
    for (auto _ : state) {
        trace.TransformSweep(trace.Stage1, trace.TimeDomain);
        benchmark::DoNotOptimize(trace.TimeDomain.data());
    }
    static const char *const Names[] = {"band-pass", "low-pass impulse", "low-pass step"};
    state.SetLabel(Names[state.range(0)]);
}
BENCHMARK(BM_Transform)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Argument: 1 to move the gate centre at every run, so its spectra are
// prepared anew (its window stays, as while a gate is dragged).
void BM_Gate(benchmark::State &state)
{
    TMeasurement &trace = *Channel().Trace;
    const bool prepare = state.range(0) != 0;
    trace.GateSweep(trace.Stage1, trace.TimeDomain);
    int run = 0;
    for (auto _ : state) {
        if (prepare) {
            const double shift = (++run % 2) * 1e-9;
            trace.GatingStart = -1e-8 + shift;
            trace.GatingStop = 1e-8 + shift;
        }
        trace.GateSweep(trace.Stage1, trace.TimeDomain);
        benchmark::DoNotOptimize(trace.TimeDomain.data());
    }
    state.SetLabel(prepare ? "gate prepared" : "gate cached");
}
BENCHMARK(BM_Gate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompleteTimeDomain(benchmark::State &state)
{
    TMeasurement &trace = *Channel().Trace;
    trace.SetResponseType(0);
    trace.SetGatingEnabled(true);
    trace.SetTransformEnabled(true);
    for (auto _ : state) {
        trace.CompleteTimeDomain();
        benchmark::DoNotOptimize(trace.Processed.data());
    }
    trace.SetGatingEnabled(false);
    trace.SetTransformEnabled(false);
    state.SetLabel("gated band-pass, log magnitude");
}
BENCHMARK(BM_CompleteTimeDomain)->Unit(benchmark::kMillisecond);

} // namespace
