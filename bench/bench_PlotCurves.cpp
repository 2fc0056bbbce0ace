// The curve drawing of a channel-window paint: four 960x520 windows with
// four 100001-point traces each (LIN sweep, noisy log magnitude).
//
// CurveRepaint: every curve mapped to pixels, reduced per pixel column and
// drawn through the canvas, width 1 and width 4, into cleared images.
// PlainPolyline (the floor): QPainter::drawPolyline of the same mapped
// points into the same images, 1-pixel aliased pen, the mapping done
// beforehand. Compare each figure with the floor of the same run.

#include "Canvas.h"
#include "PlotMapping.h"

#include <QImage>
#include <QPainter>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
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

} // namespace
