#include "PlotMapping.h"

#include <algorithm>
#include <cmath>

bool PlotEqual(double a, double b)
{
    return std::abs(a - b) <= std::max(1e-12 * std::min(std::abs(a), std::abs(b)), 1e-12);
}

int PlotCoordinate(double value)
{
    if (std::isnan(value))
        return -static_cast<int>(PlotCoordinateLimit);
    // The limits are whole numbers, so limiting first and letting the
    // conversion truncate gives the truncated, limited value; it spares a
    // library call per point where the processor has no rounding
    // instruction.
    return static_cast<int>(std::clamp(value, -PlotCoordinateLimit, PlotCoordinateLimit));
}

// x truncated toward zero, kept well beyond the coordinate limits so that a
// small offset added afterwards is still limited correctly; the same trick
// as above.
static double Truncated(double x)
{
    constexpr double far = 4 * PlotCoordinateLimit;
    return static_cast<double>(static_cast<int>(std::clamp(x, -far, far)));
}

TPlotMapping::TPlotMapping(const TPlotRect &chart, int sweep, double s0, double sN, double topValue,
                           double fullScale, int penWidth)
    : FChart(chart), FSweep(sweep), FS0(s0), FSN(sN), FTopValue(topValue)
{
    const double width = static_cast<double>(chart.Right) - chart.Left;
    FSameStimulus = PlotEqual(s0, sN);
    switch (sweep) {
    case psLin:
    case psCal:
    case psSegm:
    case psPow:
        FStimulusK = FSameStimulus ? 0 : width / (sN - s0);
        break;
    case psLog:
        // A log axis needs a positive start below the stop; any other pair
        // would take the log of a negative ratio or divide by zero.
        FLogUsable = s0 > 0 && sN > s0 && !PlotEqual(s0, 0) && !FSameStimulus;
        FStimulusK = FLogUsable ? width / std::log10(sN / s0) : 0;
        break;
    default:
        break;
    }
    if (!std::isfinite(FStimulusK))
        FStimulusK = 0;
    FValueScaleValid = std::isfinite(fullScale) && fullScale > 0 && std::isfinite(topValue);
    if (FValueScaleValid) {
        FValueK = (static_cast<double>(chart.Bottom) - chart.Top - penWidth) / fullScale;
        if (!std::isfinite(FValueK)) {
            FValueK = 0;
            FValueScaleValid = false;
        }
    }
    FValueOffset = chart.Top + penWidth / 4;
}

double TPlotMapping::ColumnOffset(double s) const
{
    if (FSweep == psLog)
        return FLogUsable ? std::log10(s / FS0) * FStimulusK : 0;
    return (s - FS0) * FStimulusK;
}

int TPlotMapping::StimulusToX(double s) const
{
    if (FSweep != psLin && FSweep != psLog && FSweep != psCal && FSweep != psSegm &&
        FSweep != psPow)
        return FChart.Left;
    if (s <= FS0)
        return FChart.Left;
    if (s >= FSN)
        return FChart.Right;
    if (std::isnan(s))
        return FChart.Left;
    return PlotCoordinate(ColumnOffset(s) + 0.5) + FChart.Left;
}

int TPlotMapping::ValueToYUnclamped(double v) const
{
    if (std::isnan(v))
        return PlotGap;
    return PlotCoordinate(Truncated((FTopValue - v) * FValueK + 0.5) + FValueOffset);
}

int TPlotMapping::ValueToY(double v) const
{
    if (std::isnan(v))
        return PlotGap;
    const double y = Truncated((FTopValue - v) * FValueK + 0.5) + FValueOffset;
    const double top = FChart.Top - 1.0;
    // A chart turned inside out must not make the limits cross.
    const double bottom = std::max(top, FChart.Bottom + 1.0);
    return static_cast<int>(std::clamp(y, top, bottom));
}

int TPlotMapping::TracePointX(int i, int n, double s) const
{
    if (FSameStimulus) {
        // One point (or one stimulus) has no spread: it sits at the left.
        if (n <= 1)
            return FChart.Left;
        return PlotCoordinate(static_cast<double>(i) / (n - 1) * (FChart.Right - FChart.Left) +
                              FChart.Left);
    }
    switch (FSweep) {
    case psLin:
    case psCal:
    case psSegm:
    case psPow:
    case psLog:
        if (FSweep == psLog && !FLogUsable)
            return FChart.Left;
        return PlotCoordinate(PlotCoordinate(ColumnOffset(s) + 0.5) + double(FChart.Left));
    default:
        return FChart.Left;
    }
}

int TPlotMapping::MemoryPointX(int i, int n, double s) const
{
    if (FSameStimulus)
        return std::clamp(TracePointX(i, n, s), FChart.Left, std::max(FChart.Left, FChart.Right));
    switch (FSweep) {
    case psLin:
    case psCal:
    case psSegm:
    case psPow:
        if (std::isnan(s))
            return FChart.Left;
        return std::clamp(PlotCoordinate(ColumnOffset(s) + 0.5) + FChart.Left, FChart.Left,
                          std::max(FChart.Left, FChart.Right));
    case psLog:
        if (!FLogUsable)
            return FChart.Left;
        if (s >= FSN)
            return FChart.Right;
        if (s > FS0)
            return PlotCoordinate(ColumnOffset(s) + 0.5) + FChart.Left;
        return FChart.Left;
    default:
        return FChart.Left;
    }
}

// The loop below maps every point of every sweep a repaint draws. On x86-64
// it is also built for AVX2, picked when the processor has it, which maps
// four points per step. AVX2 brings no fused multiply-add, so both builds
// give the same pixels.
#if defined(__x86_64__) && defined(__ELF__)
#define WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_LOOP
#endif

bool TPlotMapping::HasLinearColumns() const
{
    return !FSameStimulus &&
           (FSweep == psLin || FSweep == psCal || FSweep == psSegm || FSweep == psPow);
}

template <class ColumnOf>
static int MapPoints(const TPlotMapping &map, int first, std::span<const double> stimuli,
                     std::span<const double> values, std::span<QPoint> points, ColumnOf column)
{
    const std::size_t count = std::min({stimuli.size(), values.size(), points.size()});
    for (std::size_t k = 0; k < count; ++k)
        points[k] =
            QPoint(column(first + static_cast<int>(k), stimuli[k]), map.ValueToY(values[k]));
    return static_cast<int>(count);
}

// TracePointX and ValueToY of a straight stimulus axis, with everything
// alike for all points worked out once and no call or unpredictable branch
// per point: a repaint maps every point of every sweep through here. The
// limits are applied to the double before the conversion; a value beyond
// them lands on the same pixel as the limit itself (the clamp to one pixel
// outside the chart follows), so the pixels are those of the per-point
// functions.
WIDE_LOOP static int MapLinearPoints(const TPlotMapping &map, std::span<const double> stimuli,
                                     std::span<const double> values, std::span<QPoint> points)
{
    const std::size_t count = std::min({stimuli.size(), values.size(), points.size()});
    const TPlotRect &c = map.Chart();
    const double s0 = map.FirstStimulus(), sk = map.StimulusFactor();
    const double top = map.TopValue(), vk = map.ValueFactor();
    const int offset = map.ValueOffset();
    const int left = c.Left;
    const int limit = static_cast<int>(PlotCoordinateLimit);
    const int minY = c.Top - 1;
    const int maxY = std::max(minY, c.Bottom + 1);
    // Rows beyond these all end on the limit rows, so they are cut there
    // before the conversion.
    const double lowRow = static_cast<double>(minY) - offset - 1;
    const double highRow = static_cast<double>(maxY) - offset + 1;
    for (std::size_t k = 0; k < count; ++k) {
        // Written so that NaN takes the lower limit, as PlotCoordinate does.
        double x = (stimuli[k] - s0) * sk + 0.5;
        x = x >= -PlotCoordinateLimit ? x : -PlotCoordinateLimit;
        x = x <= PlotCoordinateLimit ? x : PlotCoordinateLimit;
        const int column = std::clamp(static_cast<int>(x) + left, -limit, limit);
        const double v = values[k];
        double y = (top - v) * vk + 0.5;
        y = y >= lowRow ? y : lowRow;
        y = y <= highRow ? y : highRow;
        const int row = std::clamp(static_cast<int>(y) + offset, minY, maxY);
        points[k] = QPoint(column, std::isnan(v) ? PlotGap : row);
    }
    return static_cast<int>(count);
}

int MapTracePoints(const TPlotMapping &map, int first, int total, std::span<const double> stimuli,
                   std::span<const double> values, std::span<QPoint> points)
{
    if (map.HasLinearColumns())
        return MapLinearPoints(map, stimuli, values, points);
    return MapPoints(map, first, stimuli, values, points,
                     [&](int i, double s) { return map.TracePointX(i, total, s); });
}

int MapTracePoints(const TPlotMapping &map, std::span<const double> stimuli,
                   std::span<const double> values, std::span<QPoint> points)
{
    const auto n = static_cast<int>(std::min({stimuli.size(), values.size(), points.size()}));
    return MapTracePoints(map, 0, n, stimuli, values, points);
}

int MapMemoryPoints(const TPlotMapping &map, int first, int total, std::span<const double> stimuli,
                    std::span<const double> values, std::span<QPoint> points)
{
    return MapPoints(map, first, stimuli, values, points,
                     [&](int i, double s) { return map.MemoryPointX(i, total, s); });
}

int MapMemoryPoints(const TPlotMapping &map, std::span<const double> stimuli,
                    std::span<const double> values, std::span<QPoint> points)
{
    const auto n = static_cast<int>(std::min({stimuli.size(), values.size(), points.size()}));
    return MapMemoryPoints(map, 0, n, stimuli, values, points);
}

namespace
{
struct TOffsets {
    int Count;
    QPoint Offsets[12];
};

// Copies of lines and arcs; width 3 surrounds the centre, 2 and 4 grow
// right and down.
const TOffsets LineOffsets[4] = {
    {1, {{0, 0}}},
    {4, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    {8, {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}},
    {12,
     {{-1, -1},
      {0, -1},
      {1, -1},
      {2, -1},
      {2, 0},
      {2, 1},
      {2, 2},
      {1, 2},
      {0, 2},
      {-1, 2},
      {-1, 1},
      {-1, 0}}},
};

// Copies of polylines: every width grows right and down.
const TOffsets PolylineOffsets[4] = {
    {1, {{0, 0}}},
    {4, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
    {8, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}}},
    {12,
     {{0, 0},
      {0, 1},
      {0, 2},
      {0, 3},
      {1, 3},
      {2, 3},
      {3, 3},
      {3, 2},
      {3, 1},
      {3, 0},
      {2, 0},
      {1, 0}}},
};

// Draws with a 1-pixel pen and gives the caller's width back afterwards.
class TThinPen
{
public:
    explicit TThinPen(TCanvas &canvas) : FCanvas(canvas), FWidth(canvas.Pen.Width)
    {
        canvas.Pen.Width = 1;
    }
    ~TThinPen() { FCanvas.Pen.Width = FWidth; }
    TThinPen(const TThinPen &) = delete;
    TThinPen &operator=(const TThinPen &) = delete;

private:
    TCanvas &FCanvas;
    int FWidth;
};
} // namespace

void DrawThickLine(TCanvas &canvas, int width, int x1, int y1, int x2, int y2)
{
    if (width < 1 || width > 4)
        return;
    TThinPen pen(canvas);
    const TOffsets &list = LineOffsets[width - 1];
    for (int k = 0; k < list.Count; ++k) {
        const QPoint d = list.Offsets[k];
        canvas.MoveTo(x1 + d.x(), y1 + d.y());
        canvas.LineTo(x2 + d.x(), y2 + d.y());
    }
}

void DrawThickArc(TCanvas &canvas, int width, int x1, int y1, int x2, int y2, int x3, int y3,
                  int x4, int y4)
{
    if (width < 1 || width > 4)
        return;
    TThinPen pen(canvas);
    const TOffsets &list = LineOffsets[width - 1];
    for (int k = 0; k < list.Count; ++k) {
        const int dx = list.Offsets[k].x(), dy = list.Offsets[k].y();
        canvas.Arc(x1 + dx, y1 + dy, x2 + dx, y2 + dy, x3 + dx, y3 + dy, x4 + dx, y4 + dy);
    }
}

void DrawThickFrame(TCanvas &canvas, int width, int x1, int y1, int x2, int y2)
{
    if (width < 1 || width > 4)
        return;
    TThinPen pen(canvas);
    canvas.Brush.Style = TBrushStyle::Clear;
    // Insets of the nested outlines: width 3 and 4 start one pixel outside.
    static const int first[4] = {0, 0, -1, -1};
    static const int last[4] = {0, 1, 1, 2};
    for (int inset = first[width - 1]; inset <= last[width - 1]; ++inset)
        canvas.Rectangle(x1 + inset, y1 + inset, x2 - inset, y2 - inset);
}

// The runs between gaps, each as one canvas polyline.
static void PolylineOnce(TCanvas &canvas, std::span<const QPoint> points)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= points.size(); ++i)
        if (i == points.size() || points[i].y() == PlotGap) {
            if (i > start)
                canvas.Polyline(points.data() + start, static_cast<qsizetype>(i - start));
            start = i + 1;
        }
}

void DrawThickPolyline(TCanvas &canvas, int width, std::span<QPoint> points)
{
    if (width < 1 || width > 4 || points.empty())
        return;
    TThinPen pen(canvas);
    const TOffsets &list = PolylineOffsets[width - 1];
    QPoint at(0, 0);
    for (int k = 0; k < list.Count; ++k) {
        const QPoint step = list.Offsets[k] - at;
        at = list.Offsets[k];
        if (!step.isNull())
            for (QPoint &p : points)
                if (p.y() != PlotGap)
                    p += step;
        PolylineOnce(canvas, points);
    }
}

std::size_t TColumnReducer::Extend(TRun &run, std::span<const QPoint> points, std::size_t k,
                                   int first)
{
    TRun r = run;
    const std::size_t n = points.size(), from = k;
    for (; k < n; ++k) {
        const int y = points[k].y();
        if (points[k].x() != r.X || y == PlotGap)
            break;
        const int i = first + static_cast<int>(k);
        // Noise makes new extremes unpredictable: selections, not branches.
        r.LowAt = y < r.LowY ? i : r.LowAt;
        r.LowY = std::min(r.LowY, y);
        r.HighAt = y > r.HighY ? i : r.HighAt;
        r.HighY = std::max(r.HighY, y);
        r.LastY = y;
    }
    if (k > from)
        r.LastAt = first + static_cast<int>(k) - 1;
    run = r;
    return k;
}

int ReduceColumns(std::span<QPoint> points, std::span<int> from)
{
    const bool indexed = from.size() >= points.size();
    std::size_t out = 0;
    // The kept points are written over the points already read: a run
    // keeps at most as many points as it has.
    const auto keep = [&](QPoint p, int i) {
        if (indexed)
            from[out] = i;
        points[out++] = p;
    };
    TColumnReducer reducer;
    reducer.Add(points, 0, keep);
    reducer.Finish(keep);
    return static_cast<int>(out);
}

int ReduceColumns(std::span<QPoint> points)
{
    return ReduceColumns(points, {});
}
