// Where stimuli and values land in a chart, and the thick-line figures every
// plot drawing is made of.
//
// A chart maps the stimulus axis linearly (or by log10 for LOG sweeps) onto
// its columns and the value axis onto its rows, the top value at the top.
// Every coordinate is worked out in double and limited before it becomes an
// int, so a wild value (a huge dB figure, an infinite group delay) lands
// just outside the chart instead of wrapping around the integer range. A
// NaN value has no place at all: its point is marked as a gap and the curve
// is broken there.
//
// Thick lines are drawn as several one-pixel copies of the figure shifted by
// a fixed list of offsets per width, so that widths 2 and 4 (and every
// polyline) grow right and down while width 3 lines and arcs stay centred.

#pragma once

#include "Canvas.h"
#include "TraceServices.h"

#include <QPoint>
#include <climits>
#include <span>

// Sweep types as the channel numbers them.
enum TPlotSweep { psLin = 0, psLog = 1, psCal = 3, psSegm = 4, psPow = 5 };

// The y of a point whose value is NaN: the curve leaves a gap there.
inline constexpr int PlotGap = INT_MIN;
// How far outside any chart an unclamped coordinate may go; far enough for
// every clipping decision, small enough that sums of such coordinates never
// overflow an int.
inline constexpr double PlotCoordinateLimit = 1 << 20;

// a and b equal within the plot's tolerance (relative 1e-12, absolute 1e-12
// near 0).
bool PlotEqual(double a, double b);

// A double coordinate as an int: truncated toward zero, limited to
// ±PlotCoordinateLimit; NaN gives the lower limit.
int PlotCoordinate(double value);

class TPlotMapping
{
public:
    TPlotMapping() = default;
    // chart: the chart rectangle; s0, sN: first and last stimulus of the
    // trace; topValue, fullScale: the value at the top edge and the value
    // span of the chart; penWidth: the data line width, whose thickness is
    // kept inside the chart.
    TPlotMapping(const TPlotRect &chart, int sweep, double s0, double sN, double topValue,
                 double fullScale, int penWidth);

    // A full scale that is not above 0 or not finite draws no curve and no
    // value labels.
    bool HasValueScale() const { return FValueScaleValid; }

    int StimulusToX(double s) const;
    // Rows beyond the chart are limited to one pixel outside it.
    int ValueToY(double v) const;
    int ValueToYUnclamped(double v) const;

    // The column of point i of n at stimulus s, not limited to the chart; a
    // trace whose stimuli are all alike is spread by index.
    int TracePointX(int i, int n, double s) const;
    // The same for a memory trace, limited to the chart columns.
    int MemoryPointX(int i, int n, double s) const;

    const TPlotRect &Chart() const { return FChart; }

    // Columns in a straight line of the stimulus (no LOG axis, no spread by
    // index): the case a tight loop maps without a call per point.
    bool HasLinearColumns() const;
    // The constants of that loop; see MapTracePoints.
    double FirstStimulus() const { return FS0; }
    double StimulusFactor() const { return FStimulusK; }
    double TopValue() const { return FTopValue; }
    double ValueFactor() const { return FValueK; }
    int ValueOffset() const { return FValueOffset; }

private:
    double ColumnOffset(double s) const;

    TPlotRect FChart;
    int FSweep = psLin;
    double FS0 = 0, FSN = 0;
    double FStimulusK = 0;
    bool FSameStimulus = true;
    bool FLogUsable = false;
    double FTopValue = 0;
    double FValueK = 0;
    int FValueOffset = 0;
    bool FValueScaleValid = false;
};

// Fills points[0..n-1] from the stimuli and values (n = the shorter of the
// two arrays, limited to points.size()); returns n. A NaN value gives a gap.
int MapTracePoints(const TPlotMapping &map, std::span<const double> stimuli,
                   std::span<const double> values, std::span<QPoint> points);
// The same for points first, first + 1, ... of a trace of total points:
// stimuli[k] and values[k] belong to point first + k. Each point lands
// exactly where TracePointX and ValueToY put it.
int MapTracePoints(const TPlotMapping &map, int first, int total, std::span<const double> stimuli,
                   std::span<const double> values, std::span<QPoint> points);
// The same for a memory trace (its columns are limited to the chart).
int MapMemoryPoints(const TPlotMapping &map, std::span<const double> stimuli,
                    std::span<const double> values, std::span<QPoint> points);
int MapMemoryPoints(const TPlotMapping &map, int first, int total, std::span<const double> stimuli,
                    std::span<const double> values, std::span<QPoint> points);

// The thick-line figures. Each sets the pen width to 1 for its copies and
// puts the caller's width back; colour, style and mode are the caller's. A
// width outside 1..4 draws nothing.
void DrawThickLine(TCanvas &canvas, int width, int x1, int y1, int x2, int y2);
void DrawThickArc(TCanvas &canvas, int width, int x1, int y1, int x2, int y2, int x3, int y3,
                  int x4, int y4);
// Rectangle outlines nested inside and outside the rectangle; leaves the
// brush clear.
void DrawThickFrame(TCanvas &canvas, int width, int x1, int y1, int x2, int y2);
// The polyline through the points, broken at gaps. The points are shifted
// in place between the copies and are left shifted by the last offset.
void DrawThickPolyline(TCanvas &canvas, int width, std::span<QPoint> points);

// Drops the points a polyline does not need: of every run of consecutive
// points in one column only the first, the lowest, the highest and the
// last (in point order) stay, since the vertical strokes between the
// others cover nothing more. The one-pixel picture, and every thick copy
// of it, stays exactly that of every point, the left-out end pixel
// included. Gaps are kept. Returns the new count; points keeps its size.
int ReduceColumns(std::span<QPoint> points);
// The same, writing the index in points of each kept point to from (when
// from holds at least as many entries as points).
int ReduceColumns(std::span<QPoint> points, std::span<int> from);

// The same reduction over a polyline that arrives in pieces, so that a long
// curve is reduced while each piece is still in the cache: Add the pieces in
// point order, then Finish. Each kept point goes to keep(point, index) as
// soon as its run is complete, in point order; a run is complete once a
// point of another column (or a gap) follows it. keep may write the points
// already added: the kept points are held by value.
class TColumnReducer
{
public:
    // points[k] is point first + k of the polyline.
    template <class Keep> void Add(std::span<const QPoint> points, int first, Keep &&keep)
    {
        // Every point of a run has its column, so rows and indexes are all
        // a run needs.
        TRun run = FRun;
        bool open = FOpen;
        std::size_t k = 0;
        while (k < points.size()) {
            if (open) {
                k = Extend(run, points, k, first);
                if (k == points.size())
                    break;
                Give(run, keep);
            }
            const int x = points[k].x(), y = points[k].y();
            const int i = first + static_cast<int>(k);
            open = y != PlotGap;
            if (!open)
                keep(QPoint(x, y), i);
            else
                run = TRun{x, y, i, y, i, y, i, y, i};
            ++k;
        }
        FRun = run;
        FOpen = open;
    }
    // Gives out the run still open.
    template <class Keep> void Finish(Keep &&keep)
    {
        if (FOpen)
            Give(FRun, keep);
        FOpen = false;
    }

private:
    struct TRun {
        int X, FirstY, FirstAt, LowY, LowAt, HighY, HighAt, LastY, LastAt;
    };
    // Takes points[k], points[k + 1], ... into the run while they lie in its
    // column; returns the index of the first that does not. (Not inline: the
    // loop every point passes gets the registers to itself.)
    static std::size_t Extend(TRun &run, std::span<const QPoint> points, std::size_t k, int first);
    // The first, lowest, highest and last points of the run, in point
    // order, each once.
    template <class Keep> static void Give(const TRun &run, Keep &keep)
    {
        const bool lowFirst = run.LowAt <= run.HighAt;
        const int at[4] = {run.FirstAt, lowFirst ? run.LowAt : run.HighAt,
                           lowFirst ? run.HighAt : run.LowAt, run.LastAt};
        const int y[4] = {run.FirstY, lowFirst ? run.LowY : run.HighY,
                          lowFirst ? run.HighY : run.LowY, run.LastY};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || at[k] != at[k - 1])
                keep(QPoint(run.X, y[k]), at[k]);
    }

    bool FOpen = false;
    TRun FRun{};
};
