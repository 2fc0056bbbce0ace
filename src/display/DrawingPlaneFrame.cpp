#include "DrawingPlaneFrame.h"

#include "CircleChart.h"
#include "DeviceLimits.h"
#include "DisplayServices.h"
#include "LanguageDM.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Numbers.h"
#include "PlotText.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

TDrawingPlane::TDrawingPlane(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("DrawingPlane"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The hover pass runs on every move, not only while a button is held.
    setMouseTracking(true);
    // Sized once for the largest sweep, so that drawing a curve never
    // allocates.
    TracePoints.resize(static_cast<std::size_t>(std::max(0, MaxPointCount())) + 1);
}

void TDrawingPlane::DropCaches()
{
    // The entries stay allocated: a curve of the same size reuses them.
    for (auto &[owner, cache] : Curves)
        cache.Valid = false;
}

void TDrawingPlane::PointsChanged(const TMeasurement *trace, int lo, int hi)
{
    const auto it = Curves.find(trace);
    if (it == Curves.end() || !it->second.Valid || lo > hi)
        return;
    TCurveCache &cache = it->second;
    if (cache.DirtyLo > cache.DirtyHi) {
        cache.DirtyLo = lo;
        cache.DirtyHi = hi;
    } else {
        cache.DirtyLo = std::min(cache.DirtyLo, lo);
        cache.DirtyHi = std::max(cache.DirtyHi, hi);
    }
}

void TDrawingPlane::showEvent(QShowEvent *event)
{
    DropCaches();
    QWidget::showEvent(event);
}

void TDrawingPlane::Invalidate()
{
    if (GetDisplayServices().IsRecallingState())
        return;
    ++FInvalidateCount;
    update();
}

// ---------------------------------------------------------------------------
// Layout

void TDrawingPlane::LayoutSubViews(int layout, bool maximized, int activeSubView,
                                   const TPlotRect &plot, std::array<TPlotRect, 4> &out)
{
    const int l = plot.Left, t = plot.Top, r = plot.Right, b = plot.Bottom;
    if (maximized) {
        if (activeSubView >= 0 && activeSubView < 4)
            out[static_cast<std::size_t>(activeSubView)] = plot;
        return;
    }
    // The splits are measured from the top (left) of the paint box, so the
    // first row is shorter by the caption height; the mouse hit tests use
    // these same rectangles. Captions taller than a split would push a row
    // inside out, so every row and column is kept within the plot
    // rectangle and never shorter than 0.
    const int h = b - t, w = r - l;
    const auto row = [&](int top, int bottom) {
        const int lo = std::clamp(top, t, std::max(t, b));
        return std::pair(lo, std::clamp(bottom, lo, std::max(lo, b)));
    };
    const auto col = [&](int left, int right) {
        const int lo = std::clamp(left, l, std::max(l, r));
        return std::pair(lo, std::clamp(right, lo, std::max(lo, r)));
    };
    const auto set = [&](int i, std::pair<int, int> x, std::pair<int, int> y) {
        out[static_cast<std::size_t>(i)] = TPlotRect{x.first, y.first, x.second, y.second};
    };
    switch (layout) {
    case 0:
        set(0, col(l, r), row(t, b));
        break;
    case 1:
        set(0, col(l, r), row(t, h / 2));
        set(1, col(l, r), row(h / 2, b));
        break;
    case 2:
        set(0, col(l, w / 2), row(t, b));
        set(1, col(w / 2, r), row(t, b));
        break;
    case 3:
        set(0, col(l, r), row(t, h / 3));
        set(1, col(l, r), row(h / 3, 2 * (h / 3)));
        set(2, col(l, r), row(2 * (h / 3), b));
        break;
    case 4:
        set(0, col(l, w / 2), row(t, h / 2));
        set(1, col(w / 2, r), row(t, h / 2));
        set(2, col(l, w / 2), row(h / 2, b));
        set(3, col(w / 2, r), row(h / 2, b));
        break;
    case 5: {
        const int q = h / 4;
        set(0, col(l, r), row(t, q));
        set(1, col(l, r), row(q, 2 * q));
        set(2, col(l, r), row(2 * q, 3 * q));
        set(3, col(l, r), row(3 * q, b));
        break;
    }
    default:
        break;
    }
}

double TDrawingPlane::GridStep(double a, double b)
{
    const double d = std::abs(a - b);
    if (PlotEqual(d, 0) || !std::isfinite(d))
        return 0;
    const double p = std::pow(10.0, std::floor(std::log10(d)));
    const double r = d / p;
    if (r <= 1)
        return p / 10;
    if (r <= 2)
        return p / 5;
    if (r <= 5)
        return p / 2;
    return p;
}

// ---------------------------------------------------------------------------
// Paint

// The look settings; the defaults while the program has none loaded.
const TViewProperties &TDrawingPlane::Look()
{
    static const TViewProperties defaults(false);
    return ViewProperties ? *ViewProperties : defaults;
}

void TDrawingPlane::paintEvent(QPaintEvent *)
{
    PaintPlot();
    QPainter painter(this);
    if (!FBackBuffer.isNull())
        painter.drawImage(0, 0, FBackBuffer);
}

void TDrawingPlane::PaintPlot()
{
    View = dynamic_cast<TRangeView *>(parentWidget());
    if (!View)
        return;
    Range = View->GetRange();
    if (!Range || !View->isVisible() || Range->PointCount() <= 0)
        return;
    if (FBackBuffer.size() != size())
        FBackBuffer = QImage(size(), QImage::Format_RGB32);
    if (FBackBuffer.isNull())
        return;
    const TViewProperties &look = Look();
    TCanvas canvas(&FBackBuffer);
    // The channel's points may have moved since the last paint.
    ChannelStimuliRead = false;

    DataPenWidth = static_cast<int>(look.GetDataWidth());
    MemoryPenWidth = static_cast<int>(look.GetMemoryWidth());
    GridPenWidth = static_cast<int>(look.GetGridWidth());
    canvas.Font.Name = look.GetFontName();
    canvas.Font.Size = look.GetFontSize();
    canvas.Font.Style = 0;
    LineHeight = PlotTextHeight(canvas) + 1;
    CharWidth = PlotTextWidth(canvas, QStringLiteral("H"));
    if (CharWidth == 0)
        CharWidth = 8;
    ScaleMargin = 7 * CharWidth;

    const TRect client(0, 0, width(), height());
    canvas.Pen = TPen{look.GetBackgroundColor(), 1, TPenStyle::Solid};
    canvas.Brush = TBrush{look.GetBackgroundColor(), TBrushStyle::Solid};
    canvas.Rectangle(client);

    const int captionHeight = View->ShowCaption ? View->GetCaptionLineCount() * LineHeight : 0;
    const int statusHeight = Range->FOMState ? 3 * LineHeight : LineHeight;
    PlotRect = TPlotRect{client.Left, client.Top + captionHeight + 2, client.Right,
                         client.Bottom - statusHeight - 1};

    std::array<TPlotRect, 4> panes{};
    LayoutSubViews(View->TraceLayout, View->SubViewMaximized, View->ActiveSubView, PlotRect, panes);
    BuildStatusTexts();
    for (TPaneFit &fit : PaneFits)
        fit.LabelRects.clear();
    if (View->SubViewMaximized) {
        const int active = std::clamp(View->ActiveSubView, 0, TRangeView::SubViewCount - 1);
        View->GetSubView(active).ViewRect = panes[static_cast<std::size_t>(active)];
        DrawSubView(canvas, active);
    } else {
        const int count = std::min(View->GetSubViewCount(), TRangeView::SubViewCount);
        for (int i = 0; i < count; ++i) {
            TSubView &pane = View->GetSubView(i);
            pane.ViewRect = panes[static_cast<std::size_t>(i)];
            if (pane.Count() > 0)
                DrawSubView(canvas, i);
        }
    }

    DrawFailSign(canvas);
    DrawStatusLine(canvas);
    DrawHoverHint(canvas);
    DrawDragReadout(canvas, View->MeasureList ? View->MeasureList->GetActive() : nullptr);
    DrawSmithCursorReadout(canvas, View->MeasureList ? View->MeasureList->GetActive() : nullptr);

    const TDisplayServices &display = GetDisplayServices();
    const bool framed = display.ShownWindowCount() >= 2 && display.ActiveViewIndex() == View->Tag;
    canvas.Pen = TPen{framed ? look.GetFontColor() : look.GetGridColor(), 1, TPenStyle::Solid};
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.Rectangle(client.Left + 1, client.Top + 1, client.Right - 1, client.Bottom - 1);

    // Curves no longer drawn (deleted traces, cleared memories) keep no
    // memory.
    std::erase_if(Curves, [](const auto &entry) { return !entry.second.Used; });
    for (auto &[owner, cache] : Curves)
        cache.Used = false;
}

// ---------------------------------------------------------------------------
// Panes

TPlotRect TDrawingPlane::ChartOf(const TMeasurement *trace) const
{
    if (!View)
        return {};
    const int i = View->GetSubViewIndex(trace);
    if (i < 0 || i >= TRangeView::SubViewCount)
        return {};
    return View->GetSubView(i).ChartRect;
}

TPlotMapping TDrawingPlane::MappingFor(const TMeasurement *trace) const
{
    // The ends only: the whole stimulus array costs a pass over the sweep.
    const int n = trace->GetPointCount();
    const double s0 = n > 0 ? trace->GetStimulus(0) : 0;
    const double sN = n > 0 ? trace->GetStimulus(n - 1) : 0;
    const int sweep = Range ? Range->SweepMode : psLin;
    return TPlotMapping(ChartOf(trace), sweep, s0, sN, trace->GetTopValue(), trace->GetFullScale(),
                        DataPenWidth);
}

std::span<QPoint> TDrawingPlane::PointBuffer(int n)
{
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    if (TracePoints.size() < size)
        TracePoints.resize(size);
    return std::span<QPoint>(TracePoints).first(size);
}

static bool IsEmptyChart(const TPlotRect &r)
{
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

void TDrawingPlane::DrawSubView(TCanvas &canvas, int index)
{
    TSubView &pane = View->GetSubView(index);
    const int n = pane.Count();
    if (n == 0)
        return;
    TPaneFit &fit = PaneFits[static_cast<std::size_t>(index)];
    const int current = pane.GetCurrentIndex();
    TMeasurement *currentTrace = pane.GetTrace(current);
    const TPlotRect &v = pane.ViewRect;
    const int paneWidth = v.Right - v.Left, paneHeight = v.Bottom - v.Top;

    // Across: the value labels of the current trace, then the chart, then
    // room for the trace numbers at the curve ends. The label column is
    // kept while the chart gets at least half of a pane; in a narrower pane
    // the column shrinks to the labels' own width as long as the chart
    // keeps two fifths of it, and where even that leaves the chart less,
    // the labels are left out; the reference arrows keep their room.
    const int right = 2 * CharWidth + 2;
    const int arrows = LineHeight / 2 + 4;
    int left = 2 * CharWidth + 2 + ScaleMargin;
    int labelX = left - ScaleMargin - CharWidth + 1;
    fit.ValueLabels = !currentTrace->IsPolarOrSmithFormat();
    if (paneWidth - left - right < paneWidth / 2) {
        const int narrow = NarrowLabelLead + ValueLabelWidth(canvas, currentTrace) + arrows;
        labelX = NarrowLabelLead;
        if (fit.ValueLabels && paneWidth - narrow - right >= paneWidth * 2 / 5) {
            left = narrow;
        } else {
            left = arrows;
            fit.ValueLabels = false;
        }
    }
    fit.LabelLeft = v.Left + labelX;

    // Down: the trace lines, then the chart, then the stimulus strip. A
    // short pane gives the chart at least half its height: the strip goes
    // first, then the lines of all but the current trace, then that one.
    bool noStrip = GetDisplayServices().DisableFrequencyLabel();
    const auto chartHeight = [&](int lines, bool strip) {
        return paneHeight - lines * LineHeight - 1 - (strip ? LineHeight + 1 : 1);
    };
    fit.HeaderLines = n;
    if (chartHeight(n, !noStrip) < paneHeight / 2)
        noStrip = true;
    if (chartHeight(fit.HeaderLines, false) < paneHeight / 2)
        fit.HeaderLines = 1;
    if (chartHeight(fit.HeaderLines, false) < paneHeight / 2)
        fit.HeaderLines = 0;

    TPlotRect chart{v.Left + left, v.Top + fit.HeaderLines * LineHeight + 1, v.Right - right,
                    noStrip ? v.Bottom - 1 : v.Bottom - LineHeight - 1};
    // A pane too small even for that gets an empty chart, not one turned
    // inside out: it draws its frame and nothing in it.
    chart.Right = std::max(chart.Right, chart.Left);
    chart.Bottom = std::max(chart.Bottom, chart.Top);
    pane.ChartRect = chart;
    pane.StripRect =
        noStrip ? TPlotRect{}
                : TPlotRect{chart.Left, chart.Bottom + 1, chart.Right, chart.Bottom + LineHeight};

    if (!IsEmptyChart(chart)) {
        for (int i = 0; i < n; ++i) {
            TMeasurement *trace = pane.GetTrace(i);
            if (trace->TraceDisplay != DisplayOff || i == current) {
                DrawSmithGrid(canvas, trace);
                DrawPolarGrid(canvas, trace);
                DrawRectGrid(canvas, trace);
            }
        }
        const bool oneTable = View->OneMeasurementMarkers;
        for (int i = 0; i < n; ++i) {
            DrawTraceCurves(canvas, pane.GetTrace(i));
            if (!oneTable)
                DrawMarkers(canvas, pane.GetTrace(i));
        }
        // The current trace once more, on top of the others.
        DrawTraceCurves(canvas, currentTrace);
        if (!oneTable || (View->MeasureList && View->MeasureList->GetActive() == currentTrace))
            DrawMarkers(canvas, currentTrace);
        DrawValueLabels(canvas, currentTrace);
        if (!noStrip)
            DrawStimulusLabels(canvas, currentTrace);
    }

    canvas.Pen = TPen{Look().GetGridColor(), 1, TPenStyle::Solid};
    if (!noStrip) {
        canvas.Brush.Style = TBrushStyle::Clear;
        const TPlotRect &s = pane.StripRect;
        canvas.Rectangle(s.Left - 1, s.Top - 1, s.Right + 1, s.Bottom + 1);
    }
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.Rectangle(chart.Left - 1, chart.Top - 1, chart.Right + 1, chart.Bottom + 1);
}

void TDrawingPlane::DrawTraceCurves(TCanvas &canvas, TMeasurement *trace)
{
    DrawMemoryTraces(canvas, trace);
    DrawTrace(canvas, trace);
    DrawLimitLines(canvas, trace);
    DrawRippleLimits(canvas, trace);
}

void TDrawingPlane::DrawRectGrid(TCanvas &canvas, TMeasurement *trace)
{
    if (trace->IsPolarOrSmithFormat())
        return;
    const TPlotRect c = ChartOf(trace);
    if (IsEmptyChart(c))
        return;
    const TDisplayServices &display = GetDisplayServices();
    const int width = GridPenWidth;
    canvas.Pen = TPen{Look().GetGridColor(), width, TPenStyle::Solid};
    canvas.Brush.Style = TBrushStyle::Clear;
    const int divisions = std::max(1, View->Divisions());
    for (int i = 1; i < divisions; ++i) {
        const int y = c.Top + i * (c.Bottom - c.Top) / divisions;
        DrawThickLine(canvas, width, c.Left, y, c.Right, y);
    }

    // A trace without points has no stimulus axis to divide.
    const int points = trace->GetPointCount();
    if (points <= 0)
        return;
    const double s0 = trace->GetStimulus(0), sN = trace->GetStimulus(points - 1);
    const TPlotMapping map = MappingFor(trace);
    const int sweep = Range->SweepMode;
    const auto vertical = [&](int x) { DrawThickLine(canvas, width, x, c.Bottom, x, c.Top); };
    if (sweep == psLog) {
        // Lines at 1..9 times each decade; only a positive rising axis has
        // decades to mark.
        if (!(s0 > 0 && sN > s0 && std::isfinite(sN)))
            return;
        double p = std::pow(10.0, std::floor(std::log10(s0)));
        for (double v = std::ceil(s0 / p) * p; v < sN;) {
            vertical(map.StimulusToX(v));
            const double next = v + p;
            if (!(next > v))
                break;
            v = next;
            p = std::pow(10.0, std::floor(std::log10(v) + 1e-6));
        }
    } else if (sweep == psLin || sweep == psCal || sweep == psSegm || sweep == psPow) {
        const bool equalDivisions = display.FixedGrid() ||
                                    (sweep == psLin && Range->FreqCenterPriority) ||
                                    (sweep == psPow && Range->PowerCenterPriority);
        if (equalDivisions) {
            for (int i = 1; i <= 9; ++i)
                vertical(PlotCoordinate(i * (c.Right - c.Left) / 10.0 + 0.5 + c.Left));
        } else {
            const double step = GridStep(sN, s0);
            if (!PlotEqual(step, 0)) {
                // GridStep keeps this to a handful of lines; the bound only
                // guards against ranges where the division loses precision.
                const double last = std::ceil(sN / step);
                int lines = 0;
                for (double i = std::floor(s0 / step) + 1; i < last && lines < 100; ++i, ++lines)
                    vertical(map.StimulusToX(i * step));
            }
        }
    }
    if (!display.FixedGrid() && Range->FreqCenterPriority && !Range->IsZeroSpan()) {
        canvas.Pen.Style = TPenStyle::Dot;
        const int x = map.StimulusToX(Range->CenterFrequency());
        DrawThickLine(canvas, width, x, c.Bottom, x, c.Top);
        canvas.Pen.Style = TPenStyle::Solid;
    }
}

TDrawingPlane::TCurveKey TDrawingPlane::CurveKey(const TPlotMapping &map, const TMeasurement &trace,
                                                 int count, int width) const
{
    const TPlotRect &c = map.Chart();
    const int n = trace.GetPointCount();
    TCurveKey key;
    key.Left = c.Left;
    key.Top = c.Top;
    key.Right = c.Right;
    key.Bottom = c.Bottom;
    key.Sweep = Range ? Range->SweepMode : psLin;
    key.Width = width;
    key.Format = trace.TraceFormat;
    key.Display = trace.TraceDisplay;
    key.Count = count;
    key.S0 = n > 0 ? trace.GetStimulus(0) : 0;
    key.SN = n > 0 ? trace.GetStimulus(n - 1) : 0;
    key.TopValue = trace.GetTopValue();
    key.FullScale = trace.GetFullScale();
    return key;
}

void TDrawingPlane::MapTraceRange(const TPlotMapping &map, const TMeasurement &trace, int first,
                                  std::span<QPoint> out, bool whole)
{
    const int n = static_cast<int>(trace.GetPointCount());
    // The stimuli of most traces are the channel's: read once per paint,
    // not once per trace, for whole curves (a few changed points are read
    // directly). Each stimulus read visits a point of the channel.
    const bool shared = whole && trace.HasChannelStimuli() && first >= 0 &&
                        static_cast<std::size_t>(first) + out.size() <= std::size_t(n);
    if (shared && (!ChannelStimuliRead || ChannelStimuli.size() < std::size_t(n))) {
        ChannelStimuli.resize(static_cast<std::size_t>(n));
        trace.ReadStimuli(0, ChannelStimuli);
        ChannelStimuliRead = true;
    }
    // Blocks small enough that the stimuli and values just read are still
    // in the cache when they are mapped.
    constexpr std::size_t block = 2048;
    BlockStimuli.resize(std::max(BlockStimuli.size(), block));
    BlockValues.resize(std::max(BlockValues.size(), block));
    for (std::size_t k = 0; k < out.size(); k += block) {
        const std::size_t size = std::min(block, out.size() - k);
        const int at = first + static_cast<int>(k);
        const std::span<double> values = std::span(BlockValues).first(size);
        std::span<const double> stimuli;
        if (shared) {
            stimuli = std::span(ChannelStimuli).subspan(static_cast<std::size_t>(at), size);
        } else {
            trace.ReadStimuli(at, std::span(BlockStimuli).first(size));
            stimuli = std::span(BlockStimuli).first(size);
        }
        trace.ReadValues(at, values);
        MapTracePoints(map, at, n, stimuli, values, out.subspan(k, size));
    }
}

template <class MapRange, class Keep>
void TDrawingPlane::ReduceRange(int lo, int hi, bool whole, MapRange &map, Keep &&keep)
{
    // Blocks small enough to be reduced while still in the cache: the
    // mapped points of a whole curve are never stored.
    constexpr int block = 2048;
    BlockPoints.resize(block);
    TColumnReducer reducer;
    for (int first = lo; first <= hi; first += block) {
        const auto size = static_cast<std::size_t>(std::min(block, hi - first + 1));
        const std::span<QPoint> out = std::span(BlockPoints).first(size);
        map(first, out, whole);
        FMappedPoints += static_cast<std::int64_t>(size);
        reducer.Add(out, first, keep);
    }
    reducer.Finish(keep);
}

template <class MapRange>
std::span<const QPoint> TDrawingPlane::CachedCurve(const void *owner, const TCurveKey &key,
                                                   MapRange map)
{
    TCurveCache &cache = Curves[owner];
    cache.Used = true;
    const int n = std::max(key.Count, 0);
    if (!cache.Valid || !(cache.Key == key)) {
        cache.Key = key;
        // Cleared, not freed: a curve of the same size reuses the memory.
        cache.Reduced.clear();
        cache.ReducedFrom.clear();
        ReduceRange(0, n - 1, true, map, [&](QPoint p, int i) {
            cache.Reduced.push_back(p);
            cache.ReducedFrom.push_back(i);
        });
        cache.Valid = true;
    } else if (cache.DirtyLo <= cache.DirtyHi) {
        const int lo = std::max(cache.DirtyLo, 0), hi = std::min(cache.DirtyHi, n - 1);
        if (lo <= hi)
            SpliceReduced(cache, lo, hi, map);
    }
    cache.DirtyLo = 1;
    cache.DirtyHi = 0;
    return cache.Reduced;
}

// Two points in one column run of the reduction: neither a gap, one column.
static bool SameRun(const QPoint &a, const QPoint &b)
{
    return a.y() != PlotGap && b.y() != PlotGap && a.x() == b.x();
}

template <class MapRange>
void TDrawingPlane::SpliceReduced(TCurveCache &cache, int lo, int hi, MapRange &map)
{
    // The reduction is one piece per column run, so only the runs holding
    // points lo..hi are reduced anew: widened to the old runs holding the
    // unchanged neighbours lo - 1 and hi + 1, the range starts and ends at
    // run boundaries both before and after the change (the points outside
    // lo..hi are as they were), and its old pieces are replaced by the new
    // ones. A run's first and last points are always kept, and kept points
    // next to each other in one column belong to one run (another run in
    // that column would have merged with it), so the old runs are read off
    // the reduced curve.
    const std::vector<QPoint> &r = cache.Reduced;
    const std::vector<int> &from = cache.ReducedFrom;
    const auto kept = static_cast<std::ptrdiff_t>(r.size());
    int a = lo, b = hi;
    // The last kept point at or before lo - 1 lies in its run (or is that
    // point, a gap), and the first at or after hi + 1 in that point's.
    std::ptrdiff_t first = std::lower_bound(from.begin(), from.end(), lo) - from.begin();
    if (first > 0 && r[static_cast<std::size_t>(first - 1)].y() != PlotGap) {
        --first;
        while (first > 0 &&
               SameRun(r[static_cast<std::size_t>(first - 1)], r[static_cast<std::size_t>(first)]))
            --first;
        a = from[static_cast<std::size_t>(first)];
    }
    std::ptrdiff_t last = std::upper_bound(from.begin(), from.end(), hi) - from.begin();
    if (last < kept && r[static_cast<std::size_t>(last)].y() != PlotGap) {
        while (last + 1 < kept &&
               SameRun(r[static_cast<std::size_t>(last)], r[static_cast<std::size_t>(last + 1)]))
            ++last;
        b = from[static_cast<std::size_t>(last)];
        ++last;
    }
    SplicePoints.clear();
    SpliceFrom.clear();
    ReduceRange(a, b, false, map, [&](QPoint p, int i) {
        SplicePoints.push_back(p);
        SpliceFrom.push_back(i);
    });
    // Kept entries first .. last - 1 are those of points a..b.
    cache.Reduced.erase(cache.Reduced.begin() + first, cache.Reduced.begin() + last);
    cache.Reduced.insert(cache.Reduced.begin() + first, SplicePoints.begin(), SplicePoints.end());
    cache.ReducedFrom.erase(cache.ReducedFrom.begin() + first, cache.ReducedFrom.begin() + last);
    cache.ReducedFrom.insert(cache.ReducedFrom.begin() + first, SpliceFrom.begin(),
                             SpliceFrom.end());
}

void TDrawingPlane::DrawCurve(TCanvas &canvas, int width, std::span<const QPoint> curve)
{
    // The thick polyline shifts its points, so it gets a copy.
    std::span<QPoint> points = PointBuffer(static_cast<int>(curve.size()));
    std::copy(curve.begin(), curve.end(), points.begin());
    DrawThickPolyline(canvas, width, points);
}

// The row of the last point of a curve that is not a gap.
static std::optional<int> EndRow(std::span<const QPoint> curve)
{
    for (auto it = curve.rbegin(); it != curve.rend(); ++it)
        if (it->y() != PlotGap)
            return it->y();
    return std::nullopt;
}

std::optional<int> TDrawingPlane::DrawDataCurve(TCanvas &canvas, TMeasurement *trace)
{
    canvas.Pen = TPen{Look().GetMainColor(trace->Index), DataPenWidth, TPenStyle::Solid};
    if (trace->TraceDisplay != DisplayData && trace->TraceDisplay != DisplayDataMemory)
        return std::nullopt;
    const TPlotMapping map = MappingFor(trace);
    if (!map.HasValueScale())
        return std::nullopt;
    const int n = trace->GetPointCount();
    if (n <= 0)
        return std::nullopt;
    if (n == 1) {
        const int y = map.ValueToY(trace->GetValue(0));
        std::span<QPoint> line = PointBuffer(2);
        line[0] = QPoint(map.Chart().Left, y);
        line[1] = QPoint(map.Chart().Right, y);
        DrawThickPolyline(canvas, DataPenWidth, line);
        return EndRow(line);
    }
    // Smith and polar curves are placed on their circles; the column
    // reduction gives the same picture there too.
    const bool circle = trace->IsPolarOrSmithFormat();
    const TCircleChart polar(map.Chart(), trace->GetFullScale());
    const std::span<const QPoint> curve =
        CachedCurve(trace, CurveKey(map, *trace, n, DataPenWidth),
                    [&](int first, std::span<QPoint> out, bool whole) {
                        if (!circle) {
                            MapTraceRange(map, *trace, first, out, whole);
                            return;
                        }
                        for (std::size_t k = 0; k < out.size(); ++k)
                            out[k] = polar.Place(trace->GetComplex(first + static_cast<int>(k)));
                    });
    DrawCurve(canvas, DataPenWidth, curve);
    return EndRow(curve);
}

void TDrawingPlane::DrawMemoryTraces(TCanvas &canvas, TMeasurement *trace)
{
    if (trace->TraceDisplay != DisplayMemory && trace->TraceDisplay != DisplayDataMemory)
        return;
    if (!trace->Memories)
        return;
    const TPlotMapping map = MappingFor(trace);
    if (!map.HasValueScale())
        return;
    const TViewProperties &look = Look();
    canvas.Pen = TPen{0, MemoryPenWidth, TPenStyle::Solid};
    const bool circle = trace->IsPolarOrSmithFormat();
    const TCircleChart polar(map.Chart(), trace->GetFullScale());
    const int m = trace->Memories->Count();
    for (int j = 0; j < m; ++j) {
        const TMemoryTrace *memory = trace->Memories->GetItem(j);
        if (!memory || !memory->IsValid())
            continue;
        // Later memories are fainter.
        const double weight = (m + 1.0 - j) * 100.0 / (m + 1.0) + 50.0;
        canvas.Pen.Color =
            BlendColors(look.GetAuxColor(trace->Index), look.GetBackgroundColor(), weight);
        const int count = memory->GetPointCount();
        const std::span<const QPoint> curve = CachedCurve(
            memory, CurveKey(map, *trace, count, MemoryPenWidth),
            [&](int first, std::span<QPoint> out, bool) {
                if (circle) {
                    for (std::size_t k = 0; k < out.size(); ++k)
                        out[k] = polar.Place(memory->GetComplex(first + static_cast<int>(k)));
                    return;
                }
                BlockStimuli.resize(std::max(BlockStimuli.size(), out.size()));
                BlockValues.resize(std::max(BlockValues.size(), out.size()));
                const auto stimuli = std::span(BlockStimuli).first(out.size());
                const auto values = std::span(BlockValues).first(out.size());
                for (std::size_t k = 0; k < out.size(); ++k) {
                    const int i = first + static_cast<int>(k);
                    stimuli[k] = memory->GetStimulus(i);
                    values[k] = memory->GetValue(i);
                }
                MapMemoryPoints(map, first, count, stimuli, values, out);
            });
        DrawCurve(canvas, MemoryPenWidth, curve);
        if (trace->GetPointCount() == 1 && count > 0) {
            const int y = map.ValueToY(memory->GetValue(0));
            std::span<QPoint> line = PointBuffer(2);
            line[0] = QPoint(map.Chart().Left, y);
            line[1] = QPoint(map.Chart().Right, y);
            DrawThickPolyline(canvas, MemoryPenWidth, line);
        }
    }
}

// ---------------------------------------------------------------------------
// Labels

QString TDrawingPlane::FormatLabel(double value, int minDecimals, int maxDecimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = FormatFixed(value, maxDecimals);
    int decimals = maxDecimals;
    while (decimals > minDecimals && text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
        --decimals;
    }
    if (decimals == 0 && text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A value that rounds to zero is written without a sign.
    if (text.startsWith(QLatin1Char('-')) &&
        !text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.remove(0, 1);
    return text;
}

int TDrawingPlane::LabelSkip(double pitch, int count, int limit,
                             const std::function<double(int)> &room)
{
    int skip = 1;
    for (int i = 0; i < count; ++i)
        while (skip < limit && skip * pitch < room(i))
            ++skip;
    return skip;
}

QString TDrawingPlane::StimulusLabel(const TMeasurement &trace, double value)
{
    const QString text = FormatLabel(value, 0, 6);
    // Frequencies go without a unit, as everywhere in the plot; the time
    // or distance of a transformed trace would not tell itself from them.
    if (!trace.EnableTransform)
        return text;
    const TCommonWord units[] = {cwNs, cwM, cwFt};
    return text + QLatin1Char(' ') + CommonWord(units[std::clamp(trace.MetricSystem, 0, 2)]);
}

QString TDrawingPlane::ValueLabel(const TMeasurement &trace, int row) const
{
    return FormatLabel(trace.GetTopValue() - row * trace.GetScaleDiv(), 1, 3);
}

int TDrawingPlane::ValueLabelWidth(TCanvas &canvas, const TMeasurement *trace) const
{
    if (trace->IsPolarOrSmithFormat())
        return 0;
    int width = 0;
    for (int i = 0; i <= View->Divisions(); ++i)
        width = std::max(width, PlotTextWidth(canvas, ValueLabel(*trace, i)));
    return width;
}

void TDrawingPlane::DrawValueLabels(TCanvas &canvas, TMeasurement *trace)
{
    if (trace->IsPolarOrSmithFormat())
        return;
    const int paneIndex = View->GetSubViewIndex(trace);
    if (paneIndex < 0 || paneIndex >= TRangeView::SubViewCount)
        return;
    const TSubView &pane = View->GetSubView(paneIndex);
    const TPlotRect c = pane.ChartRect, v = pane.ViewRect;
    TPaneFit &fit = PaneFits[static_cast<std::size_t>(paneIndex)];
    // No scale, no labels; a chart without height has no rows to label,
    // and a narrow pane may have had no room for them.
    if (!fit.ValueLabels || !MappingFor(trace).HasValueScale() || IsEmptyChart(c))
        return;
    const TViewProperties &look = Look();
    canvas.Brush = TBrush{look.GetBackgroundColor(), TBrushStyle::Solid};
    canvas.Font.Color = look.GetFontColor();
    const int divisions = std::max(1, View->Divisions());
    const int textHeight = PlotTextHeight(canvas);
    const double half = (textHeight + 1) * 0.5;
    // In a short chart the rows lie closer than a line of text: only every
    // skip-th row is labelled, so that the labels never overlap.
    const double pitch = static_cast<double>(c.Bottom - c.Top) / divisions;
    const int skip =
        LabelSkip(pitch, divisions + 1, divisions + 1, [&](int) { return double(LineHeight); });
    const auto labelTop = [&](int i) {
        const int row = c.Top + i * (c.Bottom - c.Top) / divisions;
        return static_cast<int>(std::trunc(row - half));
    };
    // A pane with no trace line above its chart or no strip below it would
    // have its top or bottom label stand half in the pane beside it, over
    // that pane's own label there, or over the status line: such a label
    // is left out, and the labelled rows start at the first one whose
    // label the pane holds.
    const auto inPane = [&](int y) { return y >= v.Top && y + textHeight <= v.Bottom; };
    int first = 0;
    while (first < divisions && !inPane(labelTop(first)))
        ++first;
    for (int i = first; i <= divisions; i += skip) {
        const int y = labelTop(i);
        if (!inPane(y))
            continue;
        const QString text = ValueLabel(*trace, i);
        canvas.TextOut(fit.LabelLeft, y, text);
        fit.LabelRects.push_back(TPlotRect{
            fit.LabelLeft, y, fit.LabelLeft + PlotTextWidth(canvas, text), y + textHeight});
    }
}

void TDrawingPlane::DrawStimulusLabels(TCanvas &canvas, TMeasurement *trace)
{
    const int paneIndex = View->GetSubViewIndex(trace);
    if (paneIndex < 0 || paneIndex >= TRangeView::SubViewCount)
        return;
    const TPlotRect s = View->GetSubView(paneIndex).StripRect;
    const TPlotRect c = ChartOf(trace);
    const TViewProperties &look = Look();
    canvas.Pen = TPen{look.GetXAxisColor(), 1, TPenStyle::Solid};
    canvas.Brush = TBrush{look.GetXAxisColor(), TBrushStyle::Solid};
    canvas.Rectangle(s.Left, s.Top, s.Right, s.Bottom);
    canvas.Font.Color = look.GetFontColor();
    canvas.Brush.Style = TBrushStyle::Clear;

    const int points = trace->GetPointCount();
    if (points > 0 && !IsEmptyChart(c)) {
        const double s0 = trace->GetStimulus(0), sN = trace->GetStimulus(points - 1);
        const int y = s.Top;
        const TPlotMapping map = MappingFor(trace);
        const double step = GridStep(sN, s0);
        const int sweep = Range->SweepMode;
        const auto text = [trace](double v) { return StimulusLabel(*trace, v); };
        const auto centred = [&](int x, const QString &label) {
            const int w = PlotTextWidth(canvas, label);
            if (x - w / 2 >= s.Left && x + w / 2 <= s.Right)
                canvas.TextOut(x - w / 2, y, label);
        };
        const auto startAndStop = [&] {
            const QString first = text(s0), last = text(sN);
            canvas.TextOut(s.Left, y, first);
            const int stopX = s.Right - 1 - PlotTextWidth(canvas, last);
            canvas.TextOut(stopX, y, last);
            return std::pair(s.Left + PlotTextWidth(canvas, first), stopX);
        };
        const bool linear = sweep == psLin || sweep == psCal || sweep == psSegm || sweep == psPow;
        if (sweep == psLog) {
            auto [r, stopX] = startAndStop();
            // Decades only on a positive rising axis.
            if (s0 > 0 && sN > s0 && std::isfinite(sN)) {
                const int gap = (c.Right - c.Left) / 10;
                double p = std::pow(10.0, std::floor(std::log10(s0)));
                for (double v = std::ceil(s0 / p) * p; v < sN;) {
                    const int x = map.StimulusToX(v);
                    const QString label = text(v);
                    const int w = PlotTextWidth(canvas, label);
                    if (r + gap < x - w / 2 && x + w / 2 < stopX - gap) {
                        canvas.TextOut(x - w / 2, y, label);
                        r = x + w / 2;
                    }
                    const double next = v + p;
                    if (!(next > v))
                        break;
                    v = next;
                    p = std::pow(10.0, std::floor(std::log10(v) + 1e-6));
                }
            }
        } else if (linear && (PlotEqual(step, 0) || PlotEqual(sN, s0))) {
            startAndStop();
        } else if (linear && (GetDisplayServices().FixedGrid() ||
                              (sweep == psLin && Range->FreqCenterPriority) ||
                              (sweep == psPow && Range->PowerCenterPriority))) {
            // Labels on the nine inner lines of ten equal divisions, at a
            // resolution of about two stimulus units per pixel.
            const double px = (c.Right - c.Left) / 10.0;
            const double res = std::pow(
                10.0, std::trunc(std::floor(std::log10((sN - s0) / (c.Right - c.Left) * 2))));
            const double st = std::floor((sN - s0) / 10 / res + 0.5) * res;
            const auto division = [&](int i) {
                return std::floor((i * st + s0) / res + 0.5) * res;
            };
            if (px > 0 && std::isfinite(res) && res > 0 && std::isfinite(st)) {
                const int skip = LabelSkip(px, 9, 10, [&](int k) {
                    return PlotTextWidth(canvas, text(division(k + 1))) + 2.0 * CharWidth;
                });
                for (int i = 1; i < 10; i += skip)
                    centred(PlotCoordinate(i * px + 0.5 + c.Left), text(division(i)));
            }
        } else if (linear) {
            // Multiples of the grid step, thinned to twice their width apart.
            const double k = (c.Right - c.Left) / (sN - s0);
            const int q = PlotCoordinate(step * k + 0.5);
            if (q > 0) {
                const double first = std::ceil(s0 / step), last = std::floor(sN / step);
                const int count =
                    last < first ? 0 : static_cast<int>(std::min(last - first + 1, 1000.0));
                const int skip = LabelSkip(q, count, std::numeric_limits<int>::max(), [&](int k) {
                    return 2.0 * PlotTextWidth(canvas, text((first + k) * step));
                });
                const double ls = skip * step;
                const double from = std::ceil(s0 / ls), to = std::floor(sN / ls);
                for (double j = from; j <= to && j - from < 1000; ++j)
                    centred(map.StimulusToX(j * ls), text(j * ls));
            }
        }
    }
    DrawPositionMark(canvas, trace);
}

void TDrawingPlane::DrawPositionMark(TCanvas &canvas, TMeasurement *trace)
{
    const TPlotRect c = ChartOf(trace);
    // Single stimuli only: the whole array costs a pass over the sweep.
    const int n = trace->GetPointCount();
    const int i = Range->PointPosition;
    int x = c.Left + (c.Right - c.Left) / 2;
    if (i >= 0 && i < Range->PointCount() && i < n) {
        if (trace->GetStimulus(n - 1) - trace->GetStimulus(0) > 0)
            x = MappingFor(trace).StimulusToX(trace->GetStimulus(i));
        else if (n > 1)
            x = PlotCoordinate(static_cast<double>(i) / (n - 1) * (c.Right - c.Left) + c.Left);
    }
    const int y = c.Bottom - 1;
    const int h = PlotTextHeight(canvas) / 2;
    canvas.Pen = TPen{Look().GetFontColor(), 1, TPenStyle::Solid};
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.Polygon({QPoint(x, y), QPoint(x + h, y - h), QPoint(x - h, y - h), QPoint(x, y)});
}
