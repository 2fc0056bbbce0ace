// The whole path of a measured point at 100001 points, end to end: a demo
// scanner with four shown channel windows of 100001 points, each with four
// traces (log magnitude, unwrapped phase, group delay, Smith chart), two
// tracking markers and a one-port user calibration. Measurement replies for
// every point of every channel go to the scanner in the batches the reader
// hands over, as fast as they are decoded (no pacing, no emulation).
//
// BM_PointPath/0 is the whole path; /1 the same replies with the windows'
// listeners taken off the channels (reply decoding and the channel's
// measured-data path, corrections included); /2 the channel's corrections
// alone (every reading straight into the channel, listeners off). Decoding
// is /1 - /2, the trace chain (traces, markers, the plot's bookkeeping) is
// /0 - /1. The floor does the least any program must per point: read the
// reply's two readings, take their ratio, apply the three error terms and
// compute the four formats into arrays.
//
// Counters: per_point (time per point of one channel), allocs_per_point
// (operator new calls in the timed loop per point) and mallocs_per_point
// (every heap block, the libraries' own included), and after the first pass
// the resident size per point and trace, of the whole program and of the
// set-up alone, with what the set-up's stages added.

#include "BenchServices.h"
#include "DeviceDM.h"
#include "DrawingPlaneFrame.h"
#include "FPoint.h"
#include "Formats.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SynthBoards.h"
#include "ViewPropertiesDM.h"

#include <QApplication>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

// ---- allocation counting (not under the sanitizers, which own the heap) ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORM_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORM_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef VORM_COUNT_ALLOCATIONS
#define VORM_COUNT_ALLOCATIONS 1
#endif

namespace
{
std::atomic<std::uint64_t> NewCalls{0};
std::atomic<std::uint64_t> MallocCalls{0};
} // namespace

#if VORM_COUNT_ALLOCATIONS
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);

void *malloc(std::size_t size)
{
    MallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size)
{
    MallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *p, std::size_t size)
{
    MallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

void *operator new(std::size_t size)
{
    NewCalls.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace
{

constexpr int Points = 100001;
constexpr int Channels = 4;
constexpr int TracesPerChannel = 4;
// Replies the reader typically hands over at once.
constexpr int BatchSize = 256;
constexpr double Start = 100, Stop = 6000;
constexpr int Formats[TracesPerChannel] = {FormatMlog, FormatUPhase, FormatGDelay, FormatSmith};

// Bytes the heap has handed out and not had back (the point pool's slabs
// included).
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Resident bytes of this process.
double ResidentBytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * 4096.0 : 0;
}

// The reflection a channel's replies carry at point i: a resonance per
// channel on a slowly turning phase.
TComplex Reflection(int channel, int i)
{
    const double x = (i - Points / 5.0 * (channel + 1)) / (Points / 40.0);
    const double mag = 0.1 + 0.85 / (1 + x * x);
    const double phase = -0.002 * i + 0.3 * channel;
    return {mag * std::cos(phase), mag * std::sin(phase)};
}

// A one-port calibration's terms at point i: near an ideal bridge.
void CalTerms(int i, TComplex &er, TComplex &ed, TComplex &es)
{
    const double t = 1e-5 * i;
    er = {0.98 + 0.01 * std::cos(t), 0.01 * std::sin(t)};
    ed = {0.01 * std::cos(3 * t), 0.01 * std::sin(2 * t)};
    es = {0.02 * std::sin(t), -0.01 * std::cos(t)};
}

struct TPathBench {
    TPathBench()
    {
        const double base = ResidentBytes();
        const double heapBase = HeapBytes();
        Model.ModelIndex = 4;
        Model.MaxPoints = Points;
        Model.DemoMode = true;
        Device = &Model;
        CreateSynthBoards();
        Module = std::make_unique<TScannerModule>();
        ScannerModule = Module.get();
        Scanner = Module->Scanner;
        Properties = std::make_unique<TViewProperties>(false);
        ViewProperties = Properties.get();
        MainFormServices = &MainForm;
        DisplayServices = &Display;
        Host = std::make_unique<QWidget>();
        Host->resize(2 * 960, 2 * 520);
        for (int c = 0; c < Channels; ++c) {
            auto view = std::make_unique<TRangeView>(Host.get());
            view->Tag = c;
            view->setGeometry((c % 2) * 960, (c / 2) * 520, 960, 520);
            view->GetDrawingPlane()->setGeometry(0, 0, 960, 520);
            TRange *range = view->GetRange();
            range->SetPointCount(Points);
            range->SetStartFrequency(Start);
            range->SetStopFrequency(Stop);
            range->Active = true;
            Views.push_back(std::move(view));
        }
        Scanner->Connected = true;
        Scanner->Standby = false;
        Scanner->RebuildScanList();
        AfterChannels = ResidentBytes() - base;
        HeapChannels = HeapBytes() - heapBase;

        for (auto &view : Views) {
            TRange *range = view->GetRange();
            auto *cal = TFObject::Create<TCalRange>(nullptr, 4, 1);
            for (int i = 0; i < range->PointCount(); ++i) {
                TCalPoint *p = TFObject::Create<TCalPoint>(cal, range->Point(i)->Frequency);
                TComplex er, ed, es;
                CalTerms(i, er, ed, es);
                p->SetTerm0(0, er);
                p->SetTerm1(0, ed);
                p->SetTerm2(0, es);
            }
            range->UserCalibration.reset(cal);
            range->ChannelCorrectionActive = true;
        }
        AfterCalibration = ResidentBytes() - base;
        HeapCalibration = HeapBytes() - heapBase - HeapChannels;

        for (auto &view : Views) {
            view->SetTraceCount(TracesPerChannel);
            view->TraceLayout = 0;
            for (int k = 0; k < TracesPerChannel; ++k) {
                TMeasurement *trace = view->MeasureList->GetItem(k);
                trace->SetFormat(Formats[k]);
                trace->AdaptToRange();
            }
            TMarkerList &markers = *view->MeasureList->GetItem(0)->Markers;
            for (int m = 0; m < 2; ++m) {
                markers.AddMarker();
                TMarker &marker = *markers.FindMarker(m);
                marker.SetMarkerSearch(m == 0 ? SearchMax : SearchMin);
                marker.SetTracking(true);
            }
            view->show();
        }
        Host->show();
        AfterTraces = ResidentBytes() - base;
        for (auto &view : Views)
            view->GetDrawingPlane()->PaintPlot();
        AfterPaint = ResidentBytes() - base;

        for (int c = 0; c < Channels; ++c) {
            auto &replies = Replies[static_cast<std::size_t>(c)];
            replies.resize(Points + 1);
            for (int i = 0; i < Points; ++i) {
                TReply &r = replies[static_cast<std::size_t>(i)];
                const TComplex a = Reflection(c, i);
                r.SetU16(0, static_cast<std::uint16_t>(i % PointIndexModulus));
                r.SetU16(2, static_cast<std::uint16_t>(i / PointIndexModulus));
                r.SetF32(4, static_cast<float>(a.Re));
                r.SetF32(8, static_cast<float>(a.Im));
                r.SetF32(12, 1.0f);
                r.SetF32(16, 0.0f);
            }
            replies.back().SetU16(0, PacketItemEnd);
        }
        Base = base;
    }

    ~TPathBench()
    {
        Views.clear();
        Host.reset();
        DisplayServices = nullptr;
        MainFormServices = nullptr;
        ViewProperties = nullptr;
        Properties.reset();
        ScannerModule = nullptr;
        Module.reset();
        DestroySynthBoards();
        Device = nullptr;
    }
    TPathBench(const TPathBench &) = delete;
    TPathBench &operator=(const TPathBench &) = delete;

    // One sweep of every channel, item after item, as the reader delivers it.
    void FeedPass()
    {
        Scanner->StartItem(0);
        for (const auto &replies : Replies) {
            for (std::size_t k = 0; k < replies.size(); k += BatchSize) {
                const std::size_t end = std::min(replies.size(), k + BatchSize);
                for (std::size_t j = k; j < end; ++j)
                    Scanner->ReplyBatch.push_back(replies[j]);
                Scanner->OnRepliesReady(nullptr);
            }
        }
    }

    // Every reading straight into the channels.
    void CorrectionsPass()
    {
        for (int c = 0; c < Channels; ++c) {
            TRange &range = *Views[static_cast<std::size_t>(c)]->GetRange();
            const auto &replies = Replies[static_cast<std::size_t>(c)];
            for (int i = 0; i < Points; ++i) {
                const TReply &r = replies[static_cast<std::size_t>(i)];
                range.ProcessPointReading(i, {r.F32(4), r.F32(8)}, {r.F32(12), r.F32(16)});
            }
        }
    }

    // Takes the windows' listeners off the channels for the object's life.
    class TDetached
    {
    public:
        explicit TDetached(TPathBench &bench) : FBench(bench)
        {
            for (auto &view : bench.Views) {
                TRange *r = view->GetRange();
                FSaved.push_back({r->OnPointUpdated, r->OnDataRefreshed, r->OnSweepComplete});
                r->OnPointUpdated = nullptr;
                r->OnDataRefreshed = nullptr;
                r->OnSweepComplete = nullptr;
            }
        }
        ~TDetached()
        {
            for (std::size_t c = 0; c < FSaved.size(); ++c) {
                TRange *r = FBench.Views[c]->GetRange();
                r->OnPointUpdated = FSaved[c][0];
                r->OnDataRefreshed = FSaved[c][1];
                r->OnSweepComplete = FSaved[c][2];
            }
        }
        TDetached(const TDetached &) = delete;
        TDetached &operator=(const TDetached &) = delete;

    private:
        TPathBench &FBench;
        std::vector<std::array<std::function<void(void *)>, 3>> FSaved;
    };

    TDevice Model;
    std::unique_ptr<TScannerModule> Module;
    TScanner *Scanner = nullptr;
    std::unique_ptr<TViewProperties> Properties;
    TBenchMainForm MainForm;
    TBenchDisplay Display{Channels};
    std::unique_ptr<QWidget> Host;
    std::vector<std::unique_ptr<TRangeView>> Views;
    std::array<std::vector<TReply>, Channels> Replies;
    double Base = 0;
    double AfterChannels = 0, AfterCalibration = 0, AfterTraces = 0, AfterPaint = 0;
    double HeapChannels = 0, HeapCalibration = 0;
};

// Made by the first benchmark that needs it, gone before the application.
std::unique_ptr<TPathBench> TheBench;

TPathBench &Bench()
{
    if (!TheBench)
        TheBench = std::make_unique<TPathBench>();
    return *TheBench;
}

void PerPoint(benchmark::State &state, std::uint64_t news, std::uint64_t mallocs)
{
    const double points = static_cast<double>(state.iterations()) * Channels * Points;
    state.counters["per_point"] =
        benchmark::Counter(Channels * Points, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
    if (VORM_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_point"] = static_cast<double>(news) / points;
        state.counters["mallocs_per_point"] = static_cast<double>(mallocs) / points;
    }
}

void BM_PointPath(benchmark::State &state)
{
    TPathBench &bench = Bench();
    const int stage = static_cast<int>(state.range(0));
    // The first pass fills every trace and cache once: the figures are those
    // of every later sweep.
    bench.FeedPass();
    const double afterPass = ResidentBytes();
    std::uint64_t news = 0, mallocs = 0;
    {
        std::unique_ptr<TPathBench::TDetached> detached;
        if (stage != 0)
            detached = std::make_unique<TPathBench::TDetached>(bench);
        const std::uint64_t news0 = NewCalls.load(), mallocs0 = MallocCalls.load();
        for (auto _ : state) {
            if (stage == 2)
                bench.CorrectionsPass();
            else
                bench.FeedPass();
        }
        news = NewCalls.load() - news0;
        mallocs = MallocCalls.load() - mallocs0;
    }
    PerPoint(state, news, mallocs);
    if (stage == 0) {
        const double pointTraces = static_cast<double>(Channels) * Points * TracesPerChannel;
        state.counters["rss_per_point_trace"] = afterPass / pointTraces;
        state.counters["setup_per_point_trace"] = (afterPass - bench.Base) / pointTraces;
        state.counters["channels_per_point_trace"] = bench.AfterChannels / pointTraces;
        state.counters["channels_heap_per_point_trace"] = bench.HeapChannels / pointTraces;
        state.counters["usercal_heap_per_point_trace"] = bench.HeapCalibration / pointTraces;
        state.counters["usercal_per_point_trace"] =
            (bench.AfterCalibration - bench.AfterChannels) / pointTraces;
        state.counters["traces_per_point_trace"] =
            (bench.AfterTraces - bench.AfterCalibration) / pointTraces;
        state.counters["paint_per_point_trace"] =
            (bench.AfterPaint - bench.AfterTraces) / pointTraces;
        state.counters["pass_per_point_trace"] =
            (afterPass - bench.Base - bench.AfterPaint) / pointTraces;
    }
    static const char *const labels[] = {"whole path", "decode and channel", "corrections"};
    state.SetLabel(labels[stage]);
}
BENCHMARK(BM_PointPath)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The least work per point: the two readings out of the reply, their ratio,
// the three error terms, and log magnitude, unwrapped phase, group delay and
// the complex value into one array each.
void BM_FloorPointPath(benchmark::State &state)
{
    TPathBench &bench = Bench();
    struct TTerms {
        TComplex Er, Ed, Es;
    };
    std::vector<TTerms> terms(Points);
    for (int i = 0; i < Points; ++i)
        CalTerms(i, terms[static_cast<std::size_t>(i)].Er, terms[static_cast<std::size_t>(i)].Ed,
                 terms[static_cast<std::size_t>(i)].Es);
    const double step = (Stop - Start) * 1e6 / (Points - 1);
    std::array<std::array<std::vector<double>, 3>, Channels> out;
    std::array<std::vector<TComplex>, Channels> smith;
    for (int c = 0; c < Channels; ++c) {
        for (auto &v : out[static_cast<std::size_t>(c)])
            v.resize(Points);
        smith[static_cast<std::size_t>(c)].resize(Points);
    }
    for (auto _ : state) {
        for (int c = 0; c < Channels; ++c) {
            const auto &replies = bench.Replies[static_cast<std::size_t>(c)];
            auto &[mlog, phase, delay] = out[static_cast<std::size_t>(c)];
            auto &z = smith[static_cast<std::size_t>(c)];
            double previous = 0, turns = 0;
            for (int i = 0; i < Points; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const TReply &r = replies[k];
                const TComplex a{r.F32(4), r.F32(8)}, b{r.F32(12), r.F32(16)};
                const TComplex m = (a / b - terms[k].Ed);
                const TComplex g = m / (m * terms[k].Es + terms[k].Er);
                z[k] = g;
                mlog[k] = 10 * std::log10(g.Re * g.Re + g.Im * g.Im);
                const double p = std::atan2(g.Im, g.Re) * (180 / std::numbers::pi);
                if (i > 0) {
                    if (p - previous > 180)
                        turns -= 360;
                    else if (p - previous < -180)
                        turns += 360;
                }
                phase[k] = p + turns;
                previous = p;
                delay[k] = i > 0 ? -(phase[k] - phase[k - 1]) / (360 * step) : 0;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    PerPoint(state, 0, 0);
}
BENCHMARK(BM_FloorPointPath)->Unit(benchmark::kMillisecond);

} // namespace

// Channel windows are widgets: the benchmarks run under an application on
// the offscreen platform.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheBench.reset();
    return 0;
}
