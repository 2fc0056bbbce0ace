// The limit and ripple tests of a trace on its chart: limit segments with
// short strokes on their failing side, ripple bands with outward ticks, a
// square around every failing point, and the channel's large pass/fail
// sign over the panes.
//
// Limit and ripple rows use the clamped value mapping, so a limit beyond the
// chart runs one pixel outside it; every loop walks the chart's own columns
// and rows, whatever the limit table or the font holds.

#include "CircleChart.h"
#include "DrawingPlaneFrame.h"
#include "LanguageDM.h"
#include "LimitLine.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "PlotText.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Stroke and tick size: a few pixels less than a character, never 0, so
// that a tiny font still ends every walk.
int StrokeSize(int charWidth)
{
    return std::max(1, charWidth - 3);
}
} // namespace

void TDrawingPlane::DrawLimitLines(TCanvas &canvas, TMeasurement *trace)
{
    const TLimitLine *line = trace->LimitLine;
    if (!trace->LimitTest || !line || line->SegmentCount() == 0)
        return;
    canvas.Pen = TPen{canvas.Pen.Color, DataPenWidth, TPenStyle::Solid};
    const int n = static_cast<int>(trace->GetPointCount());
    const TPlotMapping map = MappingFor(trace);
    const TPlotRect c = map.Chart();
    // Lines need a stimulus axis, a value scale and a chart with width.
    if (!trace->IsPolarOrSmithFormat() && trace->ShowLimit && n > 0 && map.HasValueScale() &&
        c.Right > c.Left) {
        canvas.Pen.Color = Look().GetAuxColor(trace->Index);
        const double s0 = trace->GetStimulus(0), sN = trace->GetStimulus(n - 1);
        const int width = DataPenWidth, size = StrokeSize(CharWidth);
        // Columns limited to the chart: a stimulus that is not a number
        // must not make the point walk leave it.
        const auto column = [&](double s) {
            return std::clamp(map.StimulusToX(s), c.Left, c.Right);
        };
        for (int i = 0; i < line->SegmentCount(); ++i) {
            if (line->GetLimitType(i) == LimitOff)
                continue;
            const double b = line->GetOffsetBegArgument(i), e = line->GetOffsetEndArgument(i);
            const double vb = line->GetOffsetBegValue(i), ve = line->GetOffsetEndValue(i);
            if (e < s0 || b > sN)
                continue;
            if (PlotEqual(b, e)) {
                // A step: one vertical line, no strokes.
                const int x = column(std::max(b, s0));
                const int y1 = map.ValueToY(vb), y2 = map.ValueToY(ve);
                if (y1 != PlotGap && y2 != PlotGap)
                    DrawThickLine(canvas, width, x, y1, x, y2);
                continue;
            }
            const int xa = column(std::max(b, s0)), xb = column(std::min(e, sN));
            // A segment whose end lies left of its start draws nothing.
            if (xb < xa)
                continue;
            const int count = xb - xa + 2;
            LimitPoints.resize(static_cast<std::size_t>(count));
            const double extent = line->GetEndArgument(i) - line->GetBegArgument(i);
            const double rise = line->GetEndValue(i) - line->GetBegValue(i);
            bool gaps = false;
            for (int j = 0; j < count; ++j) {
                const double s =
                    trace->FractionToStimulus(double(xa + j - c.Left) / (c.Right - c.Left));
                const double v = extent == 0 ? vb : vb + (s - b) / extent * rise;
                const int y = map.ValueToY(v);
                gaps = gaps || y == PlotGap;
                LimitPoints[static_cast<std::size_t>(j)] = QPoint(xa + j, y);
            }
            // Values that are not numbers have no row to draw.
            if (gaps)
                continue;
            canvas.Polyline(LimitPoints.data(), count);

            // Strokes on the failing side, spaced by the path walked along
            // the line; a steep step collects several at one column.
            const auto &p = LimitPoints;
            const bool rising = p.back().y() < p.front().y();
            const bool lower = line->GetLimitType(i) == LimitMin;
            long walked = size;
            for (int k = 0; k < count; ++k) {
                const auto at = static_cast<std::size_t>(k);
                if (k > 0)
                    walked +=
                        std::abs(p[at].x() - p[at - 1].x()) + std::abs(p[at].y() - p[at - 1].y());
                if (walked < size && k != count - 1)
                    continue;
                const long strokes = walked / size;
                walked = 0;
                const int x = p[at].x();
                for (long m = 0; m < strokes; ++m) {
                    const int step = static_cast<int>(m) * size;
                    if (rising) {
                        const int y = p[at].y() + step;
                        if (lower)
                            DrawThickLine(canvas, width, x, y, x + size, y + size);
                        else
                            DrawThickLine(canvas, width, x, y, x - size, y - size);
                    } else {
                        const int y = p[at].y() - step;
                        if (lower)
                            DrawThickLine(canvas, width, x, y, x - size, y + size);
                        else
                            DrawThickLine(canvas, width, x, y, x + size, y - size);
                    }
                }
            }
        }
    }
    DrawLimitFailMarks(canvas, trace);
}

void TDrawingPlane::DrawLimitFailMarks(TCanvas &canvas, TMeasurement *trace)
{
    if (trace->LimitTest && trace->LimitLine)
        DrawFailSquares(canvas, trace, trace->LimitLine->FailedPoints);
}

void TDrawingPlane::DrawRippleLimits(TCanvas &canvas, TMeasurement *trace)
{
    const TRippleLine *line = trace->RippleLine;
    if (!trace->RippleTest || !line || line->SegmentCount() == 0)
        return;
    canvas.Pen = TPen{canvas.Pen.Color, DataPenWidth, TPenStyle::Solid};
    const int n = static_cast<int>(trace->GetPointCount());
    const TPlotMapping map = MappingFor(trace);
    if (trace->ShowRippleLimit && !trace->IsPolarOrSmithFormat() && n > 0 && map.HasValueScale()) {
        canvas.Pen.Color = Look().GetAuxColor(trace->Index);
        const TPlotRect c = map.Chart();
        const double s0 = trace->GetStimulus(0), sN = trace->GetStimulus(n - 1);
        const int width = DataPenWidth, size = StrokeSize(CharWidth);
        const auto column = [&](double s) {
            return std::clamp(map.StimulusToX(s), c.Left, c.Right);
        };
        for (int i = 0; i < line->SegmentCount(); ++i) {
            if (line->GetRippleType(i) == RippleOff)
                continue;
            const double b = line->GetBegArgument(i), e = line->GetEndArgument(i);
            if (e < s0 || b > sN || PlotEqual(b, e))
                continue;
            const int xa = column(std::max(b, s0)), xb = column(std::min(e, sN));
            if (xb <= xa)
                continue;
            const double mean = line->GetMeanValue(i), half = line->GetRippleLimit(i) / 2;
            const int yu = map.ValueToY(mean + half), yl = map.ValueToY(mean - half);
            if (yu == PlotGap || yl == PlotGap)
                continue;
            DrawThickLine(canvas, width, xa, yu, xb, yu);
            DrawThickLine(canvas, width, xa, yl, xb, yl);
            for (int d = 0; d <= xb - xa; d += size) {
                DrawThickLine(canvas, width, xa + d, yu, xa + d, yu - size);
                DrawThickLine(canvas, width, xa + d, yl, xa + d, yl + size);
            }
        }
    }
    DrawRippleFailMarks(canvas, trace);
}

void TDrawingPlane::DrawRippleFailMarks(TCanvas &canvas, TMeasurement *trace)
{
    if (trace->RippleTest && trace->RippleLine)
        DrawFailSquares(canvas, trace, trace->RippleLine->FailedPoints);
}

void TDrawingPlane::DrawFailSquares(TCanvas &canvas, TMeasurement *trace,
                                    const std::vector<std::uint32_t> &points)
{
    if (points.empty())
        return;
    canvas.Pen = TPen{Look().GetLimitColor(), DataPenWidth, TPenStyle::Solid};
    const int n = static_cast<int>(trace->GetPointCount());
    const TPlotMapping map = MappingFor(trace);
    const bool circle = trace->IsPolarOrSmithFormat();
    const TCircleChart polar(map.Chart(), trace->GetFullScale());
    if (circle ? !polar.HasScale() : !map.HasValueScale())
        return;
    const int p = DataPenWidth;
    for (const std::uint32_t index : points) {
        // The list is from the last evaluation; the sweep may have shrunk
        // since.
        if (index >= static_cast<std::uint32_t>(n))
            continue;
        const int i = static_cast<int>(index);
        const QPoint at = circle ? polar.Place(trace->GetComplex(i))
                                 : QPoint(map.StimulusToX(trace->GetStimulus(i)),
                                          map.ValueToY(trace->GetValue(i)));
        if (at.y() == PlotGap)
            continue;
        DrawThickFrame(canvas, p, at.x() - p, at.y() - p, at.x() + p + 1, at.y() + p + 1);
    }
}

void TDrawingPlane::DrawFailSign(TCanvas &canvas)
{
    if (!View || !View->MeasureList)
        return;
    bool shown = false, passed = true;
    const TMeasureList &traces = *View->MeasureList;
    for (int k = 0; k < traces.Count(); ++k) {
        const TMeasurement *trace = traces.GetItem(k);
        const bool limits =
            trace->LimitTest && trace->LimitLine && trace->LimitLine->SegmentCount() > 0;
        const bool ripples =
            trace->RippleTest && trace->RippleLine && trace->RippleLine->SegmentCount() > 0;
        if (!limits && !ripples)
            continue;
        shown = shown || trace->ShowFailSign || trace->ShowRippleFailSign;
        passed = passed && (!trace->LimitLine || trace->LimitLine->IsPassed()) &&
                 (!trace->RippleLine || trace->RippleLine->IsPassed());
    }
    if (!shown)
        return;
    const TViewProperties &look = Look();
    canvas.Font.Color = passed ? look.GetLimitPassColor() : look.GetLimitColor();
    canvas.Font.Size = 4 * look.GetFontSize();
    const QString text = CommonWord(passed ? cwPass : cwFail);
    const int x = (PlotRect.Left + PlotRect.Right - PlotTextWidth(canvas, text)) / 2;
    const int y = (PlotRect.Top + PlotRect.Bottom - PlotTextHeight(canvas)) / 2;
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.TextOut(x, y, text);
    canvas.Font.Size = look.GetFontSize();
}
