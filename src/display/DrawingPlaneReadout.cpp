// The marker read-out table of a trace: one row per marker (number,
// stimulus, value, memory value), the reference row, and the blocks of the
// marker analysis (statistics, flatness, bandwidth search, RF filter).
//
// The rows are built and measured first, which gives the table's size;
// then the table is placed (by its percentages, or below or beside the
// table of the trace before it in the pane) and its rectangle is stored in
// the marker list for the mouse; then the rows are drawn. The bandwidth
// search and the filter statistics run once, while the rows are built, and
// the search's three band points are marked on the curve then.

#include "DrawingPlaneFrame.h"
#include "LanguageDM.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Numbers.h"
#include "PlotText.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace
{
const QChar Delta(0x0394);

QString Padded(QString text, int k)
{
    if (text.size() < k)
        text += QString(k - text.size(), QLatin1Char(' '));
    return text;
}

QString NumberLabel(int number)
{
    return number == TMarker::ReferenceNumber ? QStringLiteral("R") : QString::number(number + 1);
}

// A row of the table: a marker row (Marker set) or a row of plain text.
struct TReadoutRow {
    const TMarker *Marker = nullptr;
    bool Reference = false;
    // The first row of an analysis block: a small gap above it.
    bool BlockStart = false;
    QString Text;
};

// The table position along one axis: percent of the free room from the
// chart's low edge. A percentage that is not a number places as 0 would.
int ReadoutPosition(double percent, int low, int high, int size)
{
    if (!std::isfinite(percent))
        percent = 0;
    return PlotCoordinate(percent / 100 * ((high - low) - size) + 0.5 + low);
}

bool Overlap(const TPlotRect &a, const TPlotRect &b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Where a table of w x h goes in the chart c beside the tables already
// taken: its own place when that is free, else the first free place below,
// above, right or left of one of them (gap apart sideways), tried table
// by table; with no free place in the chart, below the lowest of them.
QPoint FreePlace(const TPlotRect &c, const std::vector<TPlotRect> &taken, QPoint own, int w, int h,
                 int gap)
{
    // A table larger than the chart fits where it starts at the chart's
    // left (top) edge.
    const int right = std::max(c.Right, c.Left + w), bottom = std::max(c.Bottom, c.Top + 1 + h);
    const auto free = [&](QPoint p) {
        const TPlotRect r{p.x(), p.y(), p.x() + w, p.y() + h};
        if (r.Left < c.Left || r.Top < c.Top + 1 || r.Right > right || r.Bottom > bottom)
            return false;
        return std::none_of(taken.begin(), taken.end(),
                            [&](const TPlotRect &t) { return Overlap(r, t); });
    };
    if (w <= 0 || h <= 0 || free(own))
        return own;
    std::vector<QPoint> places;
    for (const TPlotRect &t : taken)
        places.emplace_back(own.x(), t.Bottom);
    for (const TPlotRect &t : taken)
        places.emplace_back(own.x(), t.Top - h);
    for (const TPlotRect &t : taken)
        places.emplace_back(t.Right + gap, own.y());
    for (const TPlotRect &t : taken)
        places.emplace_back(t.Left - gap - w, own.y());
    for (const QPoint &p : places)
        if (free(p))
            return p;
    int lowest = c.Top + 1;
    for (const TPlotRect &t : taken)
        lowest = std::max(lowest, t.Bottom);
    return QPoint(own.x(), lowest);
}

// Clips what the canvas draws to a rectangle while it lives.
class TClipTo
{
public:
    TClipTo(TCanvas &canvas, const TPlotRect &r) : Painter(canvas.Painter())
    {
        Painter.save();
        Painter.setClipRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    }
    ~TClipTo() { Painter.restore(); }
    TClipTo(const TClipTo &) = delete;
    TClipTo &operator=(const TClipTo &) = delete;

private:
    QPainter &Painter;
};
} // namespace

void TDrawingPlane::DrawMarkerReadout(TCanvas &canvas, TMeasurement *trace)
{
    if (trace->TraceDisplay == DisplayOff || !trace->Markers)
        return;
    const int paneIndex = View->GetSubViewIndex(trace);
    if (paneIndex < 0 || paneIndex >= TRangeView::SubViewCount)
        return;
    TSubView &pane = View->GetSubView(paneIndex);
    const TPlotRect c = pane.ChartRect;
    TMarkerList &list = *trace->Markers;
    const TViewProperties &look = Look();
    const int v = pane.GetVisibleIndex(trace);
    const int align = View->MarkerAlign();
    const bool couple = View->MeasureList && View->MeasureList->MarkerCouple;
    const bool continuation = align == 1 && couple && v > 0 && !View->OneMeasurementMarkers;
    const bool values =
        trace->TraceDisplay == DisplayData || trace->TraceDisplay == DisplayDataMemory;
    const TMemoryTrace *memory =
        trace->Memories && trace->Memories->Count() > 0 ? trace->Memories->GetActive() : nullptr;
    const bool memoryValues =
        (trace->TraceDisplay == DisplayMemory || trace->TraceDisplay == DisplayDataMemory) &&
        list.EnableMemoryValue && memory && memory->IsValid();
    const bool reference = list.EnableReference;
    const int argumentDigits = look.ArgumentDigits, valueDigits = look.ValueDigits;
    const QString unit = trace->GetResponseUnit();

    // ---- rows ----
    std::vector<TReadoutRow> rows;
    const auto markerRow = [&](const TMarker *m, bool isReference) {
        QString text;
        if (continuation) {
            if (values)
                text = m->GetValueText();
        } else {
            const QString label =
                isReference ? QStringLiteral("R  ")
                            : Padded((reference ? QString(Delta) : QString()) + NumberLabel(m->Tag),
                                     reference ? 2 : 3);
            text = label + QLatin1Char(' ') + m->GetArgumentText();
            if (values)
                text += QLatin1Char(' ') + m->GetValueText();
        }
        if (memoryValues)
            text += QLatin1Char(' ') + m->GetMemoryValueText();
        rows.push_back(TReadoutRow{m, isReference, false, text});
    };
    const int count = list.GetMarkerCount();
    for (int n = 0; n < count; ++n)
        if (const TMarker *m = list.FindMarker(n))
            markerRow(m, false);
    if (reference)
        if (const TMarker *m = list.GetReferenceMarker())
            markerRow(m, true);
    const std::size_t firstAnalysisRow = rows.size();

    bool blockStart = false;
    const auto row = [&](const QString &label, const QString &value) {
        rows.push_back(TReadoutRow{nullptr, false, std::exchange(blockStart, false),
                                   Padded(label, 6) + QLatin1Char(' ') + value});
    };
    const auto response = [&](double x) { return FormatDigits(valueDigits, unit, x); };
    const auto stimulus = [&](double x) { return trace->FormatStimulusText(argumentDigits, x); };
    // The two markers' labels and the distance between their stimuli; the
    // labels alone when one of the markers is gone.
    const auto rangeRow = [&](int a, int b) {
        const QString labels = NumberLabel(a) + QLatin1Char('-') + NumberLabel(b);
        const TMarker *ma = list.FindMarker(a), *mb = list.FindMarker(b);
        if (ma && mb)
            row(labels, stimulus(std::fabs(mb->Argument - ma->Argument)));
        else
            rows.push_back(TReadoutRow{nullptr, false, std::exchange(blockStart, false), labels});
    };
    if (list.Statistics) {
        blockStart = true;
        if (list.StatRange)
            rangeRow(list.StatStart, list.StatStop);
        row(CommonWord(cwMean), response(list.StatMean));
        row(CommonWord(cwSDev), response(list.StatStdDev));
        row(CommonWord(cwPP), response(list.StatPeakToPeak));
    }
    if (list.Flatness) {
        blockStart = true;
        rangeRow(list.FlatnessStart, list.FlatnessStop);
        row(CommonWord(cwGain), response(list.FlatnessStartValue));
        row(CommonWord(cwSlope), response(list.FlatnessRise));
        row(QLatin1Char('+') + CommonWord(cwDev), response(list.FlatnessAbove));
        row(QLatin1Char('-') + CommonWord(cwDev), response(list.FlatnessBelow));
    }
    if (list.BandwidthSearch) {
        blockStart = true;
        TBandwidthResult band;
        const bool found = trace->RunBandwidthSearch(band);
        double low = 0, high = 0, bw = 0, centre = 0, q = 0, value = 0;
        if (found) {
            low = band.Left;
            high = band.Right;
            bw = high - low;
            centre = (high + low) / 2;
            q = bw != 0 ? centre / bw : 0;
            value = band.CenterValue;
        }
        if (found && !trace->IsPolarOrSmithFormat()) {
            const TPlotMapping map = MappingFor(trace);
            canvas.Pen = TPen{look.GetMainColor(trace->Index), DataPenWidth, TPenStyle::Solid};
            canvas.Brush.Style = TBrushStyle::Clear;
            const int d = DataPenWidth + 2;
            for (const double s : {low, centre, high}) {
                const int x = map.StimulusToX(s);
                const int y =
                    map.HasValueScale() ? map.ValueToY(trace->InterpolateValue(s)) : PlotGap;
                if (y != PlotGap)
                    DrawThickFrame(canvas, DataPenWidth, x - d, y - d, x + d + 2, y + d + 2);
            }
            canvas.Pen.Width = 1;
        }
        row(CommonWord(cwBW), stimulus(bw));
        row(CommonWord(cwCent), stimulus(centre));
        row(CommonWord(cwLowLc), stimulus(low));
        row(CommonWord(cwHighLc), stimulus(high));
        row(QStringLiteral("Q"), FormatDigits(valueDigits, QString(), q));
        row(CommonWord(cwLoss), response(value));
    }
    if (list.IsPassbandValid()) {
        blockStart = true;
        const auto band = [&](int a, int b) {
            double lo = list.FindMarker(a)->Argument, hi = list.FindMarker(b)->Argument;
            if (lo > hi)
                std::swap(lo, hi);
            return std::pair{lo, hi};
        };
        const auto pass = band(list.PassbandStart, list.PassbandStop);
        const bool stopValid = list.IsStopbandValid();
        const auto stop =
            stopValid ? band(list.StopbandStart, list.StopbandStop) : std::pair{0.0, 0.0};
        TFilterResult filter;
        trace->FilterStatistics(pass.first, pass.second, stop.first, stop.second, stopValid,
                                filter);
        row(NumberLabel(list.PassbandStart) + QLatin1Char('-') + NumberLabel(list.PassbandStop),
            stimulus(pass.second - pass.first));
        row(CommonWord(cwLoss), response(filter.PassbandMin));
        row(CommonWord(cwPP), response(filter.PassbandRipple));
        if (stopValid) {
            row(NumberLabel(list.StopbandStart) + QLatin1Char('-') + NumberLabel(list.StopbandStop),
                stimulus(stop.second - stop.first));
            row(CommonWord(cwRej), response(filter.Stopband));
        }
    }

    // ---- size ----
    int w = 0, h = 0;
    for (const TReadoutRow &r : rows) {
        h += (r.BlockStart ? 4 : 0) + LineHeight;
        w = std::max(w, PlotTextWidth(canvas, r.Text));
    }

    // ---- place ----
    int left = list.ReadoutRect.Left, top = list.ReadoutRect.Top;
    if (!Dragging) {
        left = ReadoutPosition(list.XPosition, c.Left, c.Right, w);
        top = ReadoutPosition(list.YPosition, c.Top, c.Bottom, h);
    }
    if (align == 0 && v > 0 && !View->OneMeasurementMarkers) {
        top = pane.GetVisibleTrace(v - 1)->Markers->ReadoutRect.Bottom;
        left = pane.GetVisibleTrace(0)->Markers->ReadoutRect.Left;
    } else if (align == 1 && v > 0 && !View->OneMeasurementMarkers) {
        top = pane.GetVisibleTrace(0)->Markers->ReadoutRect.Top;
        left = pane.GetVisibleTrace(v - 1)->Markers->ReadoutRect.Right + 2 * CharWidth;
    } else {
        // Kept inside the chart. A table larger than the chart starts at
        // its left and top edges and is cut at the right and bottom ones:
        // sticking out, it would cover the value labels and the trace
        // lines above the chart, or the pane beside it.
        left = std::clamp(left, c.Left, std::max(c.Left, c.Right - w));
        top = std::clamp(top, c.Top + 1, std::max(c.Top + 1, c.Bottom - h));
        // The tables of the traces before this one in the pane keep their
        // places; placed by their own percentages (the same by default)
        // they would lie on top of each other.
        if (align == 2 && v > 0 && !View->OneMeasurementMarkers && !Dragging) {
            std::vector<TPlotRect> taken;
            for (int k = 0; k < v; ++k)
                if (const TMeasurement *before = pane.GetVisibleTrace(k); before->Markers)
                    taken.push_back(before->Markers->ReadoutRect);
            const QPoint place = FreePlace(c, taken, QPoint(left, top), w, h, 2 * CharWidth);
            left = place.x();
            top = place.y();
        }
    }
    list.ReadoutRect = TPlotRect{left, top, left + w, top + h};
    // Rows beyond the chart are cut at its edges.
    std::optional<TClipTo> cut;
    if (left + w > c.Right || top + h > c.Bottom)
        cut.emplace(canvas, c);

    // ---- draw ----
    const TColor background = look.GetBackgroundColor();
    const TColor markerColour = look.GetMarkerColor(trace->Index);
    const TColor auxColour = look.GetMarkerAuxColor(trace->Index);
    const TColor rowColour = trace->TraceDisplay == DisplayMemory ? auxColour : markerColour;
    const bool activeTrace = View->MeasureList && View->MeasureList->GetActive() == trace;
    const int activeNumber = list.GetActiveMarkerNumber();
    const TBrush clear{background, TBrushStyle::Clear};
    int o = 0;
    for (std::size_t i = 0; i < firstAnalysisRow; ++i) {
        const TReadoutRow &r = rows[i];
        // The marker list owns its markers; the plot writes their rows.
        auto *m = const_cast<TMarker *>(r.Marker);
        const int y = top + o;
        o += LineHeight;
        int x = left;
        if (continuation) {
            canvas.Font.Color = markerColour;
            canvas.Brush = clear;
            m->HoverRect = TPlotRect{};
        } else {
            const QString label =
                r.Reference ? QStringLiteral("R")
                            : (reference ? QString(Delta) : QString()) + NumberLabel(m->Tag);
            const bool inverted = activeTrace && activeNumber == m->Tag;
            canvas.Font.Color = inverted ? background : rowColour;
            canvas.Brush = inverted ? TBrush{rowColour, TBrushStyle::Solid} : clear;
            canvas.TextOut(left, y, label);
            canvas.Font.Color = rowColour;
            canvas.Brush = clear;
            m->HoverRect = DrawTextItem(canvas, left + (reference ? 4 : 3) * CharWidth, y,
                                        m->GetArgumentText());
            x = m->HoverRect.Right;
        }
        if (values) {
            const QString text =
                (continuation ? QString() : QStringLiteral(" ")) + m->GetValueText();
            canvas.TextOut(x, y, text);
            x += PlotTextWidth(canvas, text);
        }
        if (memoryValues) {
            canvas.Font.Color = auxColour;
            canvas.TextOut(x, y, QLatin1Char(' ') + m->GetMemoryValueText());
        }
    }
    canvas.Font.Color = markerColour;
    canvas.Brush = clear;
    // A memory-only trace keeps the room of its analysis rows but shows
    // none of them.
    if (trace->TraceDisplay == DisplayMemory)
        return;
    for (std::size_t i = firstAnalysisRow; i < rows.size(); ++i) {
        const TReadoutRow &r = rows[i];
        o += r.BlockStart ? 4 : 0;
        canvas.TextOut(left, top + o, r.Text);
        o += LineHeight;
    }
}
