// The plot frame of a channel window. It fills the window, paints the whole
// window (background, panes with their charts, curves and labels, border)
// into a back buffer that it then copies to the screen, and passes the
// mouse presses and double clicks on to the window. Its only entry for
// repaints is Invalidate, which the window's throttle calls.
//
// The mouse works the plot: the zone under the pointer sets the cursor and
// the hint box, a left drag moves what the zone stands for, and the release
// runs the click action of the pressed item (DrawingPlanePointer,
// DrawingPlaneDrag, DrawingPlaneHint, DrawingPlaneActions).
//
// Every paint reads the window, its panes and traces and the look settings
// afresh; only the rectangles the mouse hit tests need (each pane's view,
// chart and strip rectangles) are left behind in the panes.
//
// The curves are the exception: the column-reduced points of every trace
// and memory curve (a few per chart column) are kept between paints,
// together with everything they were made from (chart, sweep, stimulus
// ends, scale, format, display, line width, point count). A paint whose
// inputs differ redoes the curve; points the sweep reported changed are
// mapped anew with the column runs around them, so a paint during a sweep
// costs what changed, not what the sweep holds.
// Whatever changes without such a report must drop the caches: the window
// does so for every repaint request made outside its per-point and
// data-published handling, and the plane for every show.

#pragma once

#include "Canvas.h"
#include "PlotMapping.h"

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class TMarker;
class TMarkerList;
class TMeasurement;
class TRange;
class TRangeView;
struct TSubView;
class TViewProperties;

class TDrawingPlane : public QWidget
{
public:
    using TMouseDownEvent =
        std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TDrawingPlane(QWidget *owner);

    // Schedules a paint, except while the main window recalls a state file
    // (a recall changes everything at once; its own end repaints).
    void Invalidate();
    // Forgets every cached curve; the next paint maps all points anew.
    void DropCaches();
    // Points lo..hi of the trace changed (the window's per-point handling);
    // the next paint maps just these anew.
    void PointsChanged(const TMeasurement *trace, int lo, int hi);
    // While one exists, repaint requests keep the caches.
    class TKeepCaches
    {
    public:
        explicit TKeepCaches(TDrawingPlane &plane) : Plane(plane) { ++Plane.FKeepCaches; }
        ~TKeepCaches() { --Plane.FKeepCaches; }
        TKeepCaches(const TKeepCaches &) = delete;
        TKeepCaches &operator=(const TKeepCaches &) = delete;

    private:
        TDrawingPlane &Plane;
    };
    bool KeepingCaches() const { return FKeepCaches > 0; }
    // The paints scheduled so far.
    int InvalidateCount() const { return FInvalidateCount; }
    // The curve points mapped by all paints so far: a paint after a few
    // new points maps about those only.
    std::int64_t MappedPointCount() const { return FMappedPoints; }

    // Paints the window into the back buffer. Nothing at all (the last
    // picture stays) without a window, a range, a visible window or points.
    void PaintPlot();
    const QImage &BackBuffer() const { return FBackBuffer; }

    // The pane rectangles of a trace layout in the plot rectangle; the
    // maximized pane takes the whole rectangle. Rectangles not used stay as
    // they were.
    static void LayoutSubViews(int layout, bool maximized, int activeSubView, const TPlotRect &plot,
                               std::array<TPlotRect, 4> &out);
    // The stimulus grid step for the range between a and b: 1, 2 or 5 times
    // a power of ten giving more than 4 and at most 10 steps; 0 for no range.
    static double GridStep(double a, double b);
    // The smallest step through a row of count labels, pitch pixels apart,
    // that gives label i the room(i) pixels it needs (at most limit): the
    // axes label every skip-th place so that no two labels overlap.
    static int LabelSkip(double pitch, int count, int limit,
                         const std::function<double(int)> &room);
    // A label value with minDecimals to maxDecimals decimals, no trailing
    // zeros beyond the minimum, '.' as the separator.
    static QString FormatLabel(double value, int minDecimals, int maxDecimals);

    // The text of a stimulus label of the trace: the value with up to six
    // decimals, and the unit of a time-domain trace (ns, m or ft).
    static QString StimulusLabel(const TMeasurement &trace, double value);
    // The flags of the trace's header line, without their brackets: what
    // acts on the trace besides its format (time domain, gating, delay,
    // smoothing, corrections, ...); empty when nothing does.
    QString TraceFlags(const TMeasurement &trace) const;
    // The same flags one word each, the time-domain flag first.
    QStringList TraceFlagWords(const TMeasurement &trace) const;

    // The pixel mapping of a trace in the chart of the pane holding it.
    TPlotMapping MappingFor(const TMeasurement *trace) const;

    // Where the value labels of pane i stood at the last paint; none in a
    // pane not drawn.
    const std::vector<TPlotRect> &ValueLabelRects(int i) const
    {
        return PaneFits[static_cast<std::size_t>(std::clamp(i, 0, 3))].LabelRects;
    }

    // Set by every paint.
    TPlotRect PlotRect;
    int DataPenWidth = 1;
    int MemoryPenWidth = 1;
    int GridPenWidth = 1;
    int LineHeight = 0;
    int CharWidth = 8;
    int ScaleMargin = 56;

    // ---- pointer state ----
    // Kinds of the zone under the pointer (PointerZone); each sets the
    // cursor and decides what a press and a drag do.
    enum : int {
        pzNone = 0,
        pzMarkerRow = 1,
        pzMarkerSymbol = 2,
        pzReadout = 3,
        pzAnnotation = 4,
        pzRefArrow = 5,
        pzStatus = 6,
        pzAxisTop = 8,
        pzAxisMiddle = 9,
        pzAxisBottom = 10,
        pzStripStart = 11,
        pzStripStop = 12,
        pzStripCenter = 13,
        pzGateCenter = 16,
        pzGateStop = 17,
        pzGateStart = 18,
        pzHint = 21
    };
    // Ids of the hovered item (HoverZone), which select its hint.
    enum : int {
        hzNone = 0,
        hzCaption = 1,
        hzCorrection = 2,
        hzPowerCorrection = 3,
        hzStartLabel = 4,
        hzStartValue = 5,
        hzSweepType = 6,
        hzPoints = 7,
        hzAveraging = 8,
        hzIFBW = 9,
        hzPower = 10,
        hzStopLabel = 11,
        hzStopValue = 12,
        hzStripStart = 13,
        hzStripStop = 14,
        hzStripCenter = 15,
        hzFormat = 16,
        hzScale = 17,
        hzRefValue = 18,
        hzDisplay = 19,
        hzMemoryIndex = 20,
        hzAxisTop = 21,
        hzAxisMiddle = 22,
        hzAxisBottom = 23,
        hzRefArrowLeft = 24,
        hzRefArrowRight = 25,
        hzMarkerRow = 26,
        hzMarkerLabel = 27,
        hzMarkerMemoryLabel = 28,
        hzMarkerHandle = 29
    };
    // A mouse button was pressed in the plot and not yet released.
    bool ButtonDown = false;
    // Set while a left-button drag runs in the plot: the hover pass rests,
    // and the read-out tables keep the places the drag gives them.
    bool Dragging = false;
    QPoint LastPoint;
    // Where the pointer rests over no zone: the Smith and polar read-out.
    QPoint HoverPoint{1, 1};
    // The stimulus a drag of the stimulus axis applies at the release: MHz,
    // or the trace's display unit while it shows the time domain.
    double DragStimulus = 0;
    int HoverSubView = 0;
    int HoverTrace = 0;
    int HoverMarker = 0;
    int PointerZone = 0;
    int HoverZone = 0;
    // Sets the zone kind and, for a known kind, the cursor.
    void SetPointerZone(int kind);
    // The window and its range, looked up afresh; false without either.
    bool Attach();
    // The point lies in the rectangle (left and top inclusive).
    static bool PointIn(const TPlotRect &r, int x, int y)
    {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    }

    // The hover flags of a trace's annotation items (by trace index).
    struct TTraceHover {
        bool Caption = false, Param = false, Format = false, Scale = false, RefValue = false,
             Display = false, MemoryIndex = false;
    };
    std::array<TTraceHover, 4> TraceHover{};
    TTraceHover &HoverOf(const TMeasurement *trace);

    // The mouse handlers; the widget's events call them.
    void PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PaintBoxMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void PaintBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PaintBoxDblClick();
    void HandleMouseLeave();
    void ActivateSubViewAt(int x, int y);

    // The click actions of the plot's fields.
    void EditCaption();
    void ApplyCaption(const QString &text);
    void ToggleCenterSpan();
    void EnterStartOrCenter();
    void EnterStopOrSpan();
    void ShowSweepTypeList();
    void ShowPointsList();
    void ShowIFBWList();
    void ShowPowerList();
    void ShowMeasModeList();
    void ShowFormatList();
    void EnterScale(int traceIndex);
    void EnterRefValue(int traceIndex);
    void ShowTraceDisplayList();
    void IgnoreClick() {}
    void EditMarker(TMeasurement *trace, TMarker *marker);
    // The stimulus values the keypad of the start and stop fields edits:
    // centre and span while the status line shows those.
    double GetStartOrCenter() const;
    void SetStartOrCenter(double value);
    double GetStopOrSpan() const;
    void SetStopOrSpan(double value);
    // The keypad unit family and initial unit of a trace's scale and
    // reference value.
    static std::pair<int, int> ScaleKeypadUnits(int format, bool power);

    // The texts of the status line, rebuilt by every paint.
    struct TStatusTexts {
        QString StartLabel, StartValue, StopLabel, StopValue;
        QString SweepType, Points, IFBW, Power, Averaging;
        QString Correction, PowerCorrection;
        // The channel number: "Ch" and the number, and the bare number
        // for a narrow line.
        QString Channel, ChannelNumber;
        // "Tx:", "Rx:", "Start", "Stop", Tx start, Tx stop, Rx start, Rx stop.
        std::array<QString, 8> Offset;
    };
    TStatusTexts StatusTexts;
    // A click zone of the status line; a zero rectangle when its item was
    // not drawn by the last paint.
    struct TStatusZone {
        TPlotRect Rect;
        bool Hover = false;
    };
    // The channel number (ChannelRect) only shows; it takes no clicks.
    TStatusZone ChannelRect, CaptionBlockRect, StartLabelRect, StartValueRect, StopLabelRect,
        StopValueRect, SweepTypeRect, PointsRect, IFBWRect, PowerRect, AveragingRect,
        CorrectionRect, PowerCorrectionRect;

    // The box of the last hover hint; the pointer over it is a zone too.
    TStatusZone HintRect;
    // The text of the hint the last paint drew; empty for none.
    QString HintText;

    // The status texts from the window and its range.
    void BuildStatusTexts();
    // The channel's active trace while it shows the time domain (its
    // stimulus fields are then the transform window), else null.
    TMeasurement *TimeDomainTrace() const;

    TMouseDownEvent OnMouseDown;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The look settings; the defaults while the program has none loaded.
    static const TViewProperties &Look();
    void DrawSubView(TCanvas &canvas, int index);
    void DrawRectGrid(TCanvas &canvas, TMeasurement *trace);
    void DrawTraceCurves(TCanvas &canvas, TMeasurement *trace);
    // The data curve, then the gate marks and the annotation line.
    void DrawTrace(TCanvas &canvas, TMeasurement *trace);
    // The row of the curve's last drawn point, when a curve was drawn.
    std::optional<int> DrawDataCurve(TCanvas &canvas, TMeasurement *trace);
    void DrawGateMarks(TCanvas &canvas, TMeasurement *trace);
    void DrawAnnotation(TCanvas &canvas, TMeasurement *trace, std::optional<int> curveEnd);
    // The trace's line above the chart, at row y0 of the pane v.
    void DrawTraceLine(TCanvas &canvas, TMeasurement *trace, const TPlotRect &v, int y0);
    // Draws a clickable text one line high at (x, y); returns its rectangle.
    TPlotRect DrawTextItem(TCanvas &canvas, int x, int y, const QString &text);
    // Each draws only for its own formats.
    void DrawSmithGrid(TCanvas &canvas, TMeasurement *trace);
    void DrawPolarGrid(TCanvas &canvas, TMeasurement *trace);
    void DrawLimitLines(TCanvas &canvas, TMeasurement *trace);
    void DrawLimitFailMarks(TCanvas &canvas, TMeasurement *trace);
    void DrawRippleLimits(TCanvas &canvas, TMeasurement *trace);
    void DrawRippleFailMarks(TCanvas &canvas, TMeasurement *trace);
    // A square around every listed point of the trace.
    void DrawFailSquares(TCanvas &canvas, TMeasurement *trace,
                         const std::vector<std::uint32_t> &points);
    // The channel's large "Pass" or "Fail" over the panes.
    void DrawFailSign(TCanvas &canvas);
    void DrawMemoryTraces(TCanvas &canvas, TMeasurement *trace);
    // The symbols of every marker of the trace, then its read-out table.
    void DrawMarkers(TCanvas &canvas, TMeasurement *trace);
    void DrawMarkerSymbol(TCanvas &canvas, TMeasurement *trace, TMarker *marker);
    void DrawMemoryMarkerSymbol(TCanvas &canvas, TMeasurement *trace, TMarker *marker);
    void DrawMarkerReadout(TCanvas &canvas, TMeasurement *trace);
    // The title lines, the bottom line and the offset lines.
    void DrawStatusLine(TCanvas &canvas);
    // The hint box of the hovered item, on top of everything.
    void DrawHoverHint(TCanvas &canvas);
    // The stimulus under the pointer while the stimulus axis is dragged.
    void DrawDragReadout(TCanvas &canvas, TMeasurement *trace);
    // The complex value under the pointer on a Smith or polar chart.
    void DrawSmithCursorReadout(TCanvas &canvas, TMeasurement *trace);
    // The value a stimulus drag shows and applies at the pointer column,
    // and its text; false when the sweep gives none.
    bool DragReadoutValue(TMeasurement *trace, double &value, QString &text) const;
    // The first pane, in index order, whose rectangle holds the point;
    // fallback when none does or while the active pane is maximized.
    int SubViewAt(int x, int y, int fallback) const;
    // Fraction of the chart's width at x (not clamped; 0 for no width).
    static double ChartFraction(const TPlotRect &chart, int x);
    // The hover pass and the drag step of a pointer move.
    void HoverPass(int x, int y);
    void DragStep(int x, int y);
    // The marker zones of a trace; true when one holds the pointer.
    bool MarkerZones(TMeasurement *trace, int x, int y);
    // The trace whose colour covers most of the 5 x 5 square at (x, y).
    int PickTraceByColour(int x, int y) const;
    // The read-out table a drag moves within pane s.
    TMarkerList *DraggedTable(TSubView &pane);
    // One step of the full scale with the top (or bottom) edge.
    void ScaleStep(TMeasurement *trace, bool topEdge, int dy);
    void ReleaseActions(int x, int y);
    // The trace with the index, or null.
    TMeasurement *TraceAt(int index) const;
    TMeasurement *ActiveTrace() const;
    void DrawValueLabels(TCanvas &canvas, TMeasurement *trace);
    // The text of the value label of grid row i, and the widest of them.
    QString ValueLabel(const TMeasurement &trace, int row) const;
    int ValueLabelWidth(TCanvas &canvas, const TMeasurement *trace) const;
    // Where a narrow pane's value labels start, clear of the frames.
    static constexpr int NarrowLabelLead = 3;
    // How the last paint fitted each pane: where the value labels start
    // and whether there was room for them, and how many trace lines stand
    // above the chart (all, the current trace's alone, or none).
    struct TPaneFit {
        int LabelLeft = 0;
        bool ValueLabels = true;
        int HeaderLines = 0;
        std::vector<TPlotRect> LabelRects;
    };
    std::array<TPaneFit, 4> PaneFits{};
    void DrawStimulusLabels(TCanvas &canvas, TMeasurement *trace);
    void DrawPositionMark(TCanvas &canvas, TMeasurement *trace);
    // The chart rectangle of the pane holding the trace.
    TPlotRect ChartOf(const TMeasurement *trace) const;
    // Room for n points in TracePoints.
    std::span<QPoint> PointBuffer(int n);

    // What a cached curve was made from; any difference redoes it.
    struct TCurveKey {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
        int Sweep = 0, Width = 0, Format = 0, Display = 0, Count = 0;
        double S0 = 0, SN = 0, TopValue = 0, FullScale = 0;
        bool operator==(const TCurveKey &) const = default;
    };
    // A curve is kept only column-reduced (ReduceColumns): a few points per
    // chart column, however many points the sweep has.
    struct TCurveCache {
        TCurveKey Key;
        bool Valid = false;
        // The points changed since the last paint, lo > hi for none.
        int DirtyLo = 1, DirtyHi = 0;
        std::vector<QPoint> Reduced;
        // The index in the curve of each reduced point, rising.
        std::vector<int> ReducedFrom;
        // Drawn by the current paint; the others are let go at its end.
        bool Used = false;
    };
    TCurveKey CurveKey(const TPlotMapping &map, const TMeasurement &trace, int count,
                       int width) const;
    // The reduced curve of owner (a trace or a memory), from the cache when
    // its key matches; map(first, out, whole) maps points first, first + 1,
    // ... into out, whole when the curve is being made from scratch.
    template <class MapRange>
    std::span<const QPoint> CachedCurve(const void *owner, const TCurveKey &key, MapRange map);
    // Maps points lo..hi a block at a time and hands the reduced points to
    // keep(point, index).
    template <class MapRange, class Keep>
    void ReduceRange(int lo, int hi, bool whole, MapRange &map, Keep &&keep);
    // Maps points first, first + 1, ... of a trace into out, reading its
    // values and stimuli a block at a time; whole reads the channel's
    // stimuli once for the whole paint.
    void MapTraceRange(const TPlotMapping &map, const TMeasurement &trace, int first,
                       std::span<QPoint> out, bool whole);
    // Points lo..hi of the curve changed: the reduced curve is redone
    // around them only.
    template <class MapRange> void SpliceReduced(TCurveCache &cache, int lo, int hi, MapRange &map);
    void DrawCurve(TCanvas &canvas, int width, std::span<const QPoint> curve);

    std::unordered_map<const void *, TCurveCache> Curves;
    int FKeepCaches = 0;
    TRangeView *View = nullptr;
    TRange *Range = nullptr;
    // The point buffer of the curves, sized once for the largest sweep.
    std::vector<QPoint> TracePoints;
    // A block of mapped points of the curve being reduced, and the reduced
    // points a change puts in place of the old ones.
    std::vector<QPoint> BlockPoints;
    std::vector<QPoint> SplicePoints;
    std::vector<int> SpliceFrom;
    // The points mapped for curves so far.
    std::int64_t FMappedPoints = 0;
    // A block of the stimuli and values of the curve being mapped.
    std::vector<double> BlockStimuli, BlockValues;
    // The stimuli of the channel's points, read once per paint for all the
    // traces whose stimuli they are (ChannelStimuliRead says whether this
    // paint has read them).
    std::vector<double> ChannelStimuli;
    bool ChannelStimuliRead = false;
    // The point buffer of the limit lines.
    std::vector<QPoint> LimitPoints;
    QImage FBackBuffer;
    int FInvalidateCount = 0;
};
