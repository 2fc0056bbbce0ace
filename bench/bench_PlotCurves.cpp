// The curve drawing of a channel-window paint: four 960x520 windows with
// four 100001-point traces each (LIN sweep, noisy log magnitude).
//
// FullRepaint: the four channel windows painted whole (grid, labels,
// strip, curves, border) with every curve cache dropped first; width 1 and
// width 4. SweepBatch: each channel takes 64 new points through its
// published-points path (every trace updated point by point, the markers
// refreshed), then each window paints with its caches; 100001 and 1601
// points.
//
// CurveRepaint: every curve mapped to pixels, reduced per pixel column and
// drawn through the canvas, width 1 and width 4, into cleared images.
// PlainPolyline (the floor): QPainter::drawPolyline of the same mapped
// points into the same images, 1-pixel aliased pen, the mapping done
// beforehand. Compare each figure with the floor of the same run.

#include "BenchServices.h"
#include "Canvas.h"
#include "DeviceDM.h"
#include "DisplayServices.h"
#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "MainFormServices.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "PlotMapping.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "SynthBoards.h"
#include "ViewPropertiesDM.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr int Points = 100001;
constexpr int Windows = 4;
constexpr int TracesPerWindow = 4;

struct TCurves {
    std::vector<double> Stimuli;
    std::array<std::vector<double>, TracesPerWindow> Values;
    TPlotRect Chart{80, 60, 940, 500};

    TCurves()
    {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0, 1);
        Stimuli.resize(Points);
        for (int i = 0; i < Points; ++i)
            Stimuli[static_cast<std::size_t>(i)] = 100 + 0.1 * i;
        for (int k = 0; k < TracesPerWindow; ++k) {
            auto &v = Values[static_cast<std::size_t>(k)];
            v.resize(Points);
            for (int i = 0; i < Points; ++i) {
                const double x = (i - 20000.0 * (k + 1)) / 3000.0;
                v[static_cast<std::size_t>(i)] = -40 / (1 + x * x) + noise(random) * 2;
            }
        }
    }

    TPlotMapping Map(int width) const
    {
        return TPlotMapping(Chart, psLin, Stimuli.front(), Stimuli.back(), 0, 100, width);
    }
};

const TCurves &Curves()
{
    static const TCurves curves;
    return curves;
}

std::vector<QImage> Images()
{
    std::vector<QImage> images;
    for (int w = 0; w < Windows; ++w)
        images.emplace_back(960, 520, QImage::Format_RGB32);
    return images;
}

void CurveRepaint(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    const TCurves &curves = Curves();
    const TPlotMapping map = curves.Map(width);
    std::vector<QImage> images = Images();
    std::vector<QPoint> points(Points + 1);
    for (auto _ : state) {
        for (QImage &image : images) {
            image.fill(Qt::black);
            TCanvas canvas(&image);
            for (int k = 0; k < TracesPerWindow; ++k) {
                canvas.Pen.Color = 0x00FFFF;
                const int n = MapTracePoints(map, curves.Stimuli,
                                             curves.Values[static_cast<std::size_t>(k)], points);
                const int kept =
                    ReduceColumns(std::span<QPoint>(points).first(static_cast<std::size_t>(n)));
                DrawThickPolyline(canvas, width,
                                  std::span<QPoint>(points).first(static_cast<std::size_t>(kept)));
            }
        }
        benchmark::DoNotOptimize(images.front().constBits());
    }
}
BENCHMARK(CurveRepaint)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void PlainPolyline(benchmark::State &state)
{
    const TCurves &curves = Curves();
    const TPlotMapping map = curves.Map(1);
    std::array<std::vector<QPoint>, TracesPerWindow> mapped;
    for (int k = 0; k < TracesPerWindow; ++k) {
        auto &p = mapped[static_cast<std::size_t>(k)];
        p.resize(Points);
        MapTracePoints(map, curves.Stimuli, curves.Values[static_cast<std::size_t>(k)], p);
    }
    std::vector<QImage> images = Images();
    for (auto _ : state) {
        for (QImage &image : images) {
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(QColor(255, 255, 0), 0));
            for (const auto &p : mapped)
                painter.drawPolyline(p.data(), static_cast<int>(p.size()));
        }
        benchmark::DoNotOptimize(images.front().constBits());
    }
}
BENCHMARK(PlainPolyline)->Unit(benchmark::kMillisecond);

// Four shown channel windows of 960x520 on a demo model, each with four
// traces in one pane (log magnitude, a marker each) over a LIN sweep of
// the given points, filled with noisy resonances.
struct TWindows {
    explicit TWindows(int points)
    {
        Model.ModelIndex = 4;
        Model.MaxPoints = Points;
        Model.DemoMode = true;
        Device = &Model;
        CreateSynthBoards();
        Module = std::make_unique<TScannerModule>();
        ScannerModule = Module.get();
        Properties = std::make_unique<TViewProperties>(false);
        ViewProperties = Properties.get();
        MainFormServices = &MainForm;
        DisplayServices = &Display;
        Host = std::make_unique<QWidget>();
        Host->resize(2 * 960, 2 * 520);
        for (int w = 0; w < Windows; ++w) {
            auto view = std::make_unique<TRangeView>(Host.get());
            view->Tag = w;
            view->setGeometry((w % 2) * 960, (w / 2) * 520, 960, 520);
            view->GetDrawingPlane()->setGeometry(0, 0, 960, 520);
            TRange *range = view->GetRange();
            range->SetPointCount(points);
            range->SetStartFrequency(100);
            range->SetStopFrequency(100 + 0.1 * (points - 1));
            view->SetTraceCount(TracesPerWindow);
            view->TraceLayout = 0;
            for (int k = 0; k < TracesPerWindow; ++k) {
                TMeasurement *trace = view->MeasureList->GetItem(k);
                trace->SetFormat(FormatMlog);
                trace->Markers->AddMarker();
            }
            view->show();
            Views.push_back(std::move(view));
        }
        Host->show();
        for (int w = 0; w < Windows; ++w)
            Deliver(w, 0, points);
        Count = points;
    }
    ~TWindows()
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

    // New readings for points start..start+count-1 of window w, published
    // as a sweep does.
    void Deliver(int w, int start, int count)
    {
        TRange *range = Views[static_cast<std::size_t>(w)]->GetRange();
        const int n = range->PointCount();
        for (int i = start; i < start + count; ++i) {
            const double x = (i - n / 5.0 * (w + 1)) / (n / 30.0);
            const double mag = 0.1 + 0.9 / (1 + x * x) + Noise(Random) * 0.02;
            const TComplex v{mag * std::cos(0.01 * i), mag * std::sin(0.01 * i)};
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    range->SetPointCorrectedValue(r, c, v, i);
        }
        range->NotifyPointsUpdated(start, count, start + count == n);
    }

    void PaintAll()
    {
        for (auto &view : Views)
            view->GetDrawingPlane()->PaintPlot();
    }

    TDevice Model;
    std::unique_ptr<TScannerModule> Module;
    std::unique_ptr<TViewProperties> Properties;
    TBenchMainForm MainForm;
    TBenchDisplay Display{Windows};
    std::unique_ptr<QWidget> Host;
    std::vector<std::unique_ptr<TRangeView>> Views;
    std::mt19937 Random{7};
    std::normal_distribution<double> Noise{0, 1};
    int Count = 0;
};

void FullRepaint(benchmark::State &state)
{
    TWindows windows(Points);
    windows.Properties->SetDataWidth(static_cast<double>(state.range(0)));
    // The first paint of a window allocates its curve caches, whose memory
    // the window keeps when the caches are dropped; the figure is that of
    // every later paint.
    windows.PaintAll();
    for (auto _ : state) {
        for (auto &view : windows.Views) {
            view->GetDrawingPlane()->DropCaches();
            view->GetDrawingPlane()->PaintPlot();
        }
        benchmark::DoNotOptimize(
            windows.Views.front()->GetDrawingPlane()->BackBuffer().constBits());
    }
}
BENCHMARK(FullRepaint)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void SweepBatch(benchmark::State &state)
{
    constexpr int Batch = 64;
    TWindows windows(static_cast<int>(state.range(0)));
    windows.PaintAll();
    int start = 0;
    for (auto _ : state) {
        for (int w = 0; w < Windows; ++w)
            windows.Deliver(w, start, Batch);
        windows.PaintAll();
        benchmark::DoNotOptimize(
            windows.Views.front()->GetDrawingPlane()->BackBuffer().constBits());
        start += Batch;
        if (start + Batch > windows.Count)
            start = 0;
    }
}
BENCHMARK(SweepBatch)->Arg(Points)->Arg(1601)->Unit(benchmark::kMillisecond);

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
    return 0;
}
