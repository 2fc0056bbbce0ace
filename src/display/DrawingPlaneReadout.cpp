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
//
// A table wider than the room its chart leaves it shows fewer items rather
// than cut ones: a stimulus cut after its digits reads as a number of no
// unit and no value. The marker rows give up whole items, the same in every
// row so that the table reads as one: first the memory value beside a
// value, then the stimulus, and last the values themselves; an analysis row
// that does not fit goes whole. Rows below the chart's bottom are left out
// the same way. Rows given up keep their height, so that the tables stacked
// below or standing beside it stay in line with it.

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

#include <algorithm>
#include <cmath>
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

// A row of the table: a marker row (Marker set) with its items, or a row
// of plain text.
struct TReadoutRow {
    const TMarker *Marker = nullptr;
    bool Reference = false;
    // The first row of an analysis block: a small gap above it.
    bool BlockStart = false;
    QString Text;
    // A marker row's items: the label as it is measured (padded), the
    // stimulus, the value and the memory value.
    QString Label, Argument, Value, Memory;
    // Whether there was room for the row; a row left out keeps its height.
    bool Shown = true;
};

// The items of the marker rows a table shows.
struct TMarkerItems {
    bool Argument = true, Value = true, Memory = true;
};

// The items of the marker rows after giving up the given number of them,
// the least telling first: the memory value beside a value, the stimulus,
// then all of them. shown holds the items the table has to show at all.
TMarkerItems ItemsAfterGivingUp(int given, TMarkerItems shown)
{
    if (given >= 1 && shown.Value)
        shown.Memory = false;
    if (given >= 2)
        shown.Argument = false;
    if (given >= 3)
        shown = TMarkerItems{false, false, false};
    return shown;
}
constexpr int MarkerItemsToGiveUp = 3;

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
        TReadoutRow r;
        r.Marker = m;
        r.Reference = isReference;
        if (!continuation) {
            r.Label = isReference
                          ? QStringLiteral("R  ")
                          : Padded((reference ? QString(Delta) : QString()) + NumberLabel(m->Tag),
                                   reference ? 2 : 3);
            r.Argument = m->GetArgumentText();
        }
        if (values)
            r.Value = m->GetValueText();
        if (memoryValues)
            r.Memory = m->GetMemoryValueText();
        rows.push_back(r);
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
    const auto textRow = [&](const QString &text) {
        TReadoutRow r;
        r.BlockStart = std::exchange(blockStart, false);
        r.Text = text;
        rows.push_back(r);
    };
    const auto row = [&](const QString &label, const QString &value) {
        textRow(Padded(label, 6) + QLatin1Char(' ') + value);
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
            textRow(labels);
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
    // A table stacked below or beside another one starts where that one
    // says; any other table may take the chart's whole width.
    const bool stacked = (align == 0 || align == 1) && v > 0 && !View->OneMeasurementMarkers;
    int stackedLeft = c.Left;
    if (stacked && align == 0)
        stackedLeft = pane.GetVisibleTrace(0)->Markers->ReadoutRect.Left;
    else if (stacked)
        stackedLeft = pane.GetVisibleTrace(v - 1)->Markers->ReadoutRect.Right + 2 * CharWidth;
    const int room = c.Right - stackedLeft;

    const int labelColumn = (reference ? 4 : 3) * CharWidth;
    const TMarkerItems wanted{!continuation, values, memoryValues};
    // The row's text as measured, and the width it takes as drawn (the
    // stimulus starts at a column of its own): the larger of the two.
    const auto markerRowText = [&](const TReadoutRow &r, TMarkerItems items) {
        QStringList parts;
        if (!continuation && (items.Argument || items.Value || items.Memory))
            parts << r.Label;
        if (items.Argument)
            parts << r.Argument;
        if (items.Value)
            parts << r.Value;
        if (items.Memory)
            parts << r.Memory;
        return parts.join(QLatin1Char(' '));
    };
    const auto markerRowWidth = [&](const TReadoutRow &r, TMarkerItems items) {
        if (!items.Argument && !items.Value && !items.Memory)
            return 0;
        int drawn = continuation ? 0 : labelColumn;
        if (items.Argument)
            drawn += PlotTextWidth(canvas, r.Argument);
        if (items.Value)
            drawn += PlotTextWidth(canvas, continuation ? r.Value : QLatin1Char(' ') + r.Value);
        if (items.Memory)
            drawn += PlotTextWidth(canvas, QLatin1Char(' ') + r.Memory);
        return std::max(drawn, PlotTextWidth(canvas, markerRowText(r, items)));
    };
    TMarkerItems items = wanted;
    for (int given = 0; given <= MarkerItemsToGiveUp; ++given) {
        items = ItemsAfterGivingUp(given, wanted);
        bool fits = true;
        for (std::size_t i = 0; i < firstAnalysisRow && fits; ++i)
            fits = markerRowWidth(rows[i], items) <= room;
        if (fits)
            break;
    }
    int w = 0, h = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TReadoutRow &r = rows[i];
        h += (r.BlockStart ? 4 : 0) + LineHeight;
        const int width =
            i < firstAnalysisRow ? markerRowWidth(r, items) : PlotTextWidth(canvas, r.Text);
        r.Shown = width > 0 && width <= room;
        if (r.Shown)
            w = std::max(w, width);
    }

    // ---- place ----
    int left = list.ReadoutRect.Left, top = list.ReadoutRect.Top;
    if (!Dragging) {
        left = ReadoutPosition(list.XPosition, c.Left, c.Right, w);
        top = ReadoutPosition(list.YPosition, c.Top, c.Bottom, h);
    }
    if (stacked && align == 0) {
        top = pane.GetVisibleTrace(v - 1)->Markers->ReadoutRect.Bottom;
        left = stackedLeft;
    } else if (stacked) {
        top = pane.GetVisibleTrace(0)->Markers->ReadoutRect.Top;
        left = stackedLeft;
    } else {
        // Kept inside the chart; a table taller than the chart starts at
        // its top edge.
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
    // Whether a row drawn at y lies wholly in the chart's height.
    const auto inChart = [&](int y) { return y >= c.Top && y + LineHeight <= c.Bottom + 1; };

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
        // A row left out takes no clicks either.
        m->HoverRect = TPlotRect{};
        if (!r.Shown || !inChart(y))
            continue;
        int x = left;
        if (continuation) {
            canvas.Font.Color = markerColour;
            canvas.Brush = clear;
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
            x = left + labelColumn;
            if (items.Argument) {
                m->HoverRect = DrawTextItem(canvas, x, y, r.Argument);
                x = m->HoverRect.Right;
            }
        }
        if (items.Value) {
            const QString text = (continuation ? QString() : QStringLiteral(" ")) + r.Value;
            canvas.TextOut(x, y, text);
            x += PlotTextWidth(canvas, text);
        }
        if (items.Memory) {
            canvas.Font.Color = auxColour;
            canvas.TextOut(x, y, QLatin1Char(' ') + r.Memory);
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
        if (r.Shown && inChart(top + o))
            canvas.TextOut(left, top + o, r.Text);
        o += LineHeight;
    }
}
