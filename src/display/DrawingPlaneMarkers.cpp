// The marker symbols on the curves: a label (number, "R", or the search
// word while tracking) with a triangle pointing at the marker's point, a
// handle on the chart's bottom edge under the marker's stimulus, a second
// label on the memory curve, and the dotted lines of the search range.
//
// Every symbol leaves its rectangles in the marker, where the mouse picks
// and drags markers. A symbol not drawn by a paint leaves zero rectangles:
// a hidden label must neither show a hint nor take a click.

#include "CircleChart.h"
#include "DrawingPlaneFrame.h"
#include "LanguageDM.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "PlotText.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <QVector>
#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
QString SymbolText(const TMarker &marker)
{
    if (marker.Tracking) {
        switch (marker.MarkerSearch) {
        case SearchMax:
            return CommonWord(cwMax);
        case SearchMin:
            return CommonWord(cwMin);
        case SearchPeakNearest:
        case SearchPeakMax:
        case SearchPeakLeftward:
        case SearchPeakRightward:
            return CommonWord(cwPk);
        default:
            break;
        }
    }
    return marker.IsReference() ? QStringLiteral("R") : QString::number(marker.Tag + 1);
}

// Where a label goes, before it is turned below its point.
struct TLabelPlace {
    int Left = 0, Top = 0;
    bool NearBottom = false;
};

// The label of a point at the value on a rectangular chart; none for a
// value or scale that places nothing (NaN, no usable full scale).
std::optional<TLabelPlace> RectLabelPlace(const TPlotRect &c, double topValue, double fullScale,
                                          double value, int xm, int hw, int h2)
{
    if (!std::isfinite(fullScale) || fullScale <= 0 || !std::isfinite(topValue))
        return std::nullopt;
    const double row = (topValue - value) / fullScale * (c.Bottom - c.Top) + 0.5;
    if (std::isnan(row))
        return std::nullopt;
    // Limited to the chart in double, so a wild value never wraps the int.
    const int y = static_cast<int>(std::clamp(row, 0.0, double(c.Bottom - c.Top))) + c.Top;
    TLabelPlace p;
    p.Left = std::clamp(xm, c.Left, c.Right) - hw;
    p.Top = y - h2;
    p.NearBottom = c.Bottom - 1 - h2 / 4 < p.Top + h2;
    return p;
}

std::optional<TLabelPlace> CircleLabelPlace(const TPlotRect &c, double fullScale, TComplex value,
                                            int hw, int h2)
{
    const QPoint p = TCircleChart(c, fullScale).Place(value);
    if (p.y() == PlotGap)
        return std::nullopt;
    return TLabelPlace{p.x() - hw, p.y() - h2, false};
}
} // namespace

void TDrawingPlane::DrawMarkers(TCanvas &canvas, TMeasurement *trace)
{
    if (!trace->Markers)
        return;
    TMarkerList &list = *trace->Markers;
    const auto draw = [&](TMarker *marker) {
        if (!marker)
            return;
        DrawMemoryMarkerSymbol(canvas, trace, marker);
        DrawMarkerSymbol(canvas, trace, marker);
    };
    const int count = list.GetMarkerCount();
    for (int n = 0; n < count; ++n)
        draw(list.FindMarker(n));
    if (list.EnableReference)
        draw(list.GetReferenceMarker());
    DrawMarkerReadout(canvas, trace);
}

namespace
{
struct TSymbolInput {
    TPlotRect Chart;
    int TextHeight = 0; // th
    int CharWidth = 0;  // tw'
    TColor Colour = 0;
    TColor Background = 0;
    bool Filled = false;
    bool Handle = false;
};

// Places, writes and draws one label with its triangle and, when asked,
// the handle; label and below are the marker's fields of this symbol.
void DrawSymbol(TCanvas &canvas, const TSymbolInput &in, const TMarker &marker,
                const std::optional<TLabelPlace> &place, TPlotRect &label, bool &below,
                TPlotRect &handle)
{
    const TPlotRect &c = in.Chart;
    const QString text = SymbolText(marker);
    const int tw = PlotTextWidth(canvas, text);
    const int th = in.TextHeight, h2 = 2 * th, hh = th / 2;
    const int xm = PlotCoordinate(c.Left + marker.RelativeX * (c.Right - c.Left) + 0.5);
    handle = TPlotRect{xm - hh, c.Bottom - 1 - hh, xm + hh, c.Bottom - 1};

    canvas.Pen = TPen{in.Colour, 1, TPenStyle::Solid};
    canvas.Font.Color = in.Colour;
    canvas.Brush = TBrush{in.Background, TBrushStyle::Clear};
    const TBrush fill{in.Colour, in.Filled ? TBrushStyle::Solid : TBrushStyle::Clear};

    if (place) {
        TPlotRect r{place->Left, place->Top, 0, 0};
        below = r.Top <= c.Top;
        if (below)
            r.Top = std::max(c.Top, r.Top + h2);
        r.Right = r.Left + tw;
        r.Bottom = r.Top + h2;
        label = r;
        canvas.TextOut(r.Left + 1, below ? r.Top + th + 1 : r.Top, text);
        canvas.Brush = fill;
        const int cw = (r.Right - r.Left) / 2, hb = in.CharWidth / 2 + 1;
        const int mid = r.Left + cw;
        if (below)
            canvas.Polygon({QPoint(mid - hb, r.Top + th), QPoint(mid + hb, r.Top + th),
                            QPoint(mid, r.Top + 1), QPoint(mid - hb, r.Top + th)});
        else
            canvas.Polygon({QPoint(mid - hb, r.Bottom - th), QPoint(mid + hb, r.Bottom - th),
                            QPoint(mid, r.Bottom - 1), QPoint(mid - hb, r.Bottom - th)});
    } else {
        label = TPlotRect{};
        below = false;
    }
    // The label's own triangle already marks a point on the bottom edge. A
    // handle not drawn keeps no rectangle: it must neither hint nor take
    // clicks.
    if (!in.Handle || (place && place->NearBottom)) {
        handle = TPlotRect{};
    } else {
        canvas.Brush = fill;
        const TPlotRect &h = handle;
        canvas.Polygon({QPoint(h.Left, h.Bottom), QPoint(h.Left + hh, h.Bottom - hh),
                        QPoint(h.Left + 2 * hh, h.Bottom), QPoint(h.Left, h.Bottom)});
    }
    canvas.Brush.Style = TBrushStyle::Clear;
}
} // namespace

namespace
{
// The colours, fill and place of a symbol of the marker at value (or
// complex on a circular chart) in the chart c.
struct TSymbolSetup {
    TSymbolInput Input;
    std::optional<TLabelPlace> Place;
};
TSymbolSetup SetUpSymbol(TCanvas &canvas, const TMeasurement &trace, const TMarker &marker,
                         const TPlotRect &c, TColor colour, TColor background, bool active,
                         double value, TComplex complex)
{
    TSymbolSetup s;
    TSymbolInput &in = s.Input;
    in.Chart = c;
    in.TextHeight = PlotTextHeight(canvas);
    in.CharWidth = PlotTextWidth(canvas, QStringLiteral("H"));
    in.Colour = colour;
    in.Background = background;
    in.Filled = active && marker.Tag == trace.Markers->GetActiveMarkerNumber();
    const int hw = PlotTextWidth(canvas, SymbolText(marker)) / 2, h2 = 2 * in.TextHeight;
    const int xm = PlotCoordinate(c.Left + marker.RelativeX * (c.Right - c.Left) + 0.5);
    s.Place = trace.IsPolarOrSmithFormat()
                  ? CircleLabelPlace(c, trace.GetFullScale(), complex, hw, h2)
                  : RectLabelPlace(c, trace.GetTopValue(), trace.GetFullScale(), value, xm, hw, h2);
    return s;
}
} // namespace

void TDrawingPlane::DrawMarkerSymbol(TCanvas &canvas, TMeasurement *trace, TMarker *marker)
{
    TLabelLayout &layout = marker->LabelLayout;
    if (trace->TraceDisplay == DisplayMemory || trace->TraceDisplay == DisplayOff) {
        layout.LabelRect = TPlotRect{};
        layout.LabelBelow = false;
        return;
    }
    const TViewProperties &look = Look();
    const TPlotRect c = ChartOf(trace);
    const bool active = View->MeasureList && View->MeasureList->GetActive() == trace;
    TSymbolSetup s =
        SetUpSymbol(canvas, *trace, *marker, c, look.GetMarkerColor(trace->Index),
                    look.GetBackgroundColor(), active, marker->Value, marker->ComplexValue);
    s.Input.Handle = true;
    DrawSymbol(canvas, s.Input, *marker, s.Place, layout.LabelRect, layout.LabelBelow,
               layout.HandleRect);

    if (marker->SearchRangeOn) {
        const TPlotMapping map = MappingFor(trace);
        canvas.Pen = TPen{look.GetMarkerAuxColor(trace->Index), 1, TPenStyle::Dot};
        for (const double stimulus : {marker->SearchStart, marker->SearchStop}) {
            const int x = map.StimulusToX(stimulus);
            canvas.MoveTo(x, c.Top + 1);
            canvas.LineTo(x, c.Bottom - 1);
        }
        canvas.Pen.Style = TPenStyle::Solid;
    }
}

void TDrawingPlane::DrawMemoryMarkerSymbol(TCanvas &canvas, TMeasurement *trace, TMarker *marker)
{
    TLabelLayout &layout = marker->LabelLayout;
    const bool shown =
        trace->TraceDisplay == DisplayMemory || trace->TraceDisplay == DisplayDataMemory;
    if (!shown || !trace->Markers->EnableMemoryValue || !trace->Memories ||
        trace->Memories->Count() == 0) {
        // The data symbol, drawn next, writes the handle when it shows.
        layout.MemoryLabelRect = TPlotRect{};
        layout.MemoryLabelBelow = false;
        layout.HandleRect = TPlotRect{};
        return;
    }
    const TViewProperties &look = Look();
    const bool active = View->MeasureList && View->MeasureList->GetActive() == trace;
    TSymbolSetup s = SetUpSymbol(canvas, *trace, *marker, ChartOf(trace),
                                 look.GetMarkerAuxColor(trace->Index), look.GetBackgroundColor(),
                                 active, marker->MemoryValue, marker->MemoryComplexValue);
    // With data shown as well the data symbol draws the handle.
    s.Input.Handle = trace->TraceDisplay == DisplayMemory;
    DrawSymbol(canvas, s.Input, *marker, s.Place, layout.MemoryLabelRect, layout.MemoryLabelBelow,
               layout.HandleRect);
}
