// What the plot writes around a trace's curve: the annotation line above
// the chart (number, parameter, format, scale, reference value, flags,
// display type, memory number), the trace number at the curve's end, the
// reference arrows at the chart edges and, in the time domain, the gate
// marks on the curve. Every clickable item leaves its rectangle in the
// trace, where the mouse handling looks for it.

#include "Calibr.h"
#include "ChannelServices.h"
#include "DrawingPlaneFrame.h"
#include "LanguageDM.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "PlotText.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <algorithm>
#include <cmath>

namespace
{
// Scale and reference numbers: one to four decimals and a space.
QString ScaleNumber(double value)
{
    return TDrawingPlane::FormatLabel(value, 1, 4) + QLatin1Char(' ');
}

QString DisplayWord(int display)
{
    switch (display) {
    case DisplayMemory:
        return CommonWord(cwMem);
    case DisplayDataMemory:
        return CommonWord(cwDM);
    case DisplayOff:
        return CommonWord(cwOff);
    default:
        return CommonWord(cwDat);
    }
}
} // namespace

void TDrawingPlane::DrawTrace(TCanvas &canvas, TMeasurement *trace)
{
    const std::optional<int> end = DrawDataCurve(canvas, trace);
    DrawGateMarks(canvas, trace);
    DrawAnnotation(canvas, trace, end);
}

TPlotRect TDrawingPlane::DrawTextItem(TCanvas &canvas, int x, int y, const QString &text)
{
    canvas.Font.Style = 0;
    const int top = y + std::max(1, (LineHeight - PlotTextHeight(canvas)) / 2);
    canvas.TextOut(x, top, text);
    canvas.Font.Style = 0;
    return TPlotRect{x, y, x + PlotTextWidth(canvas, text), y + LineHeight};
}

void TDrawingPlane::DrawGateMarks(TCanvas &canvas, TMeasurement *trace)
{
    const bool dataShown =
        trace->TraceDisplay == DisplayData || trace->TraceDisplay == DisplayDataMemory;
    // A Smith or polar curve keeps the marks of its last rectangular paint.
    if (dataShown && trace->IsPolarOrSmithFormat())
        return;
    trace->GateStartRect = trace->GateStopRect = trace->GateCenterRect = TPlotRect{};
    if (!dataShown || !trace->EnableGating || !trace->EnableTransform ||
        trace->GetPointCount() == 0)
        return;
    const TPlotMapping map = MappingFor(trace);
    if (!map.HasValueScale())
        return;
    const int w = CharWidth, h = LineHeight;
    struct TMark {
        int X, Y;
        bool Shown;
    };
    const auto mark = [&](double stimulus) {
        const int y = map.ValueToY(trace->InterpolateValue(stimulus));
        return TMark{map.StimulusToX(stimulus), y, y != PlotGap};
    };
    const TMark start = mark(trace->GetGatingStartInUnits());
    const TMark stop = mark(trace->GetGatingStopInUnits());
    const TMark centre = mark(trace->GetGatingCenterInUnits());
    // Drawn wide in the background colour first, then thin in the trace
    // colour: the marks stand out outlined on the curve and the grid.
    const TColor colours[2] = {Look().GetBackgroundColor(), Look().GetMainColor(trace->Index)};
    const int widths[2] = {3, 1};
    for (int pass = 0; pass < 2; ++pass) {
        canvas.Pen = TPen{colours[pass], 1, TPenStyle::Solid};
        const int pen = widths[pass];
        if (start.Shown) {
            const int x = start.X, y = start.Y;
            DrawThickLine(canvas, pen, x, y, x, y - h);
            DrawThickLine(canvas, pen, x, y - h, x + w, y - h);
            DrawThickLine(canvas, pen, x + w, y - h, x, y - h + w);
        }
        if (stop.Shown) {
            const int x = stop.X, y = stop.Y;
            DrawThickLine(canvas, pen, x, y, x, y - h);
            DrawThickLine(canvas, pen, x, y - h, x - w, y - h);
            DrawThickLine(canvas, pen, x - w, y - h, x, y - h + w);
        }
        if (centre.Shown) {
            const int x = centre.X, y = centre.Y;
            DrawThickLine(canvas, pen, x, y, x, y - h);
            DrawThickLine(canvas, pen, x - w / 2 - 1, y - h, x + w / 2 + 1, y - h);
        }
    }
    if (start.Shown)
        trace->GateStartRect = TPlotRect{start.X, start.Y - h, start.X + w, start.Y};
    if (stop.Shown)
        trace->GateStopRect = TPlotRect{stop.X - w, stop.Y - h, stop.X, stop.Y};
    if (centre.Shown)
        trace->GateCenterRect =
            TPlotRect{centre.X - w / 2, centre.Y - h, centre.X + w / 2, centre.Y};
}

void TDrawingPlane::DrawAnnotation(TCanvas &canvas, TMeasurement *trace,
                                   std::optional<int> curveEnd)
{
    const int paneIndex = View->GetSubViewIndex(trace);
    if (paneIndex < 0 || paneIndex >= TRangeView::SubViewCount)
        return;
    TSubView &pane = View->GetSubView(paneIndex);
    // A trace drawn outside the pane its number maps to (the panes not yet
    // arranged for a new layout) has no line of its own there.
    const auto found = std::find(pane.Traces.begin(), pane.Traces.end(), trace);
    const TPlotRect c = ChartOf(trace);
    if (found == pane.Traces.end() || c.Right <= c.Left || c.Bottom <= c.Top)
        return;
    const int p = static_cast<int>(found - pane.Traces.begin());
    const TViewProperties &look = Look();
    const TColor colour = look.GetMainColor(trace->Index), background = look.GetBackgroundColor();
    const bool active = View->MeasureList && View->MeasureList->GetActive() == trace;

    // The number and the "Tr" label of the active trace stand out inverted.
    canvas.Font.Color = active ? background : colour;
    canvas.Brush = TBrush{active ? colour : background, TBrushStyle::Solid};
    const QString number = QString::number(trace->Index + 1);
    // At the end of the curve drawn now; a circular chart, or a trace whose
    // curve was not drawn, has it on its own line beside the chart top.
    const int numberY = curveEnd && !trace->IsPolarOrSmithFormat()
                            ? *curveEnd - LineHeight / 2
                            : c.Top + p * LineHeight - LineHeight / 2;
    canvas.TextOut(c.Right + PlotTextWidth(canvas, QStringLiteral("H")) + 1, numberY, number);

    // A short pane keeps the line of its current trace only, or none.
    const int lines = PaneFits[static_cast<std::size_t>(paneIndex)].HeaderLines;
    const int row = lines >= pane.Count() ? p : lines > 0 && p == pane.GetCurrentIndex() ? 0 : -1;
    if (row >= 0) {
        DrawTraceLine(canvas, trace, pane.ViewRect, pane.ViewRect.Top + row * LineHeight + 1);
    } else {
        trace->CaptionRect = trace->ParamRect = trace->FormatRect = trace->ScaleRect =
            trace->RefValueRect = trace->DisplayRect = trace->MemoryIndexRect = TPlotRect{};
    }

    // The reference arrows point at the reference row from both sides, in
    // the trace colour whatever was drawn before.
    const int divisions = std::max(1, View->Divisions());
    const int y = c.Top + trace->GetRefPosition() * (c.Bottom - c.Top) / divisions;
    const int d = LineHeight / 2;
    canvas.Pen = TPen{colour, 1, TPenStyle::Solid};
    const int lt = c.Left - 2, rt = c.Right + 1;
    DrawThickLine(canvas, 1, lt, y, lt - d, y + d);
    DrawThickLine(canvas, 1, lt - d, y + d, lt - d, y - d);
    DrawThickLine(canvas, 1, lt - d, y - d, lt, y);
    trace->RefArrowLeftRect = TPlotRect{lt - d, y - d, lt, y + d};
    DrawThickLine(canvas, 1, rt, y, rt + d, y + d);
    DrawThickLine(canvas, 1, rt + d, y + d, rt + d, y - d);
    DrawThickLine(canvas, 1, rt + d, y - d, rt, y);
    trace->RefArrowRightRect = TPlotRect{rt, y - d, rt + d, y + d};
}

void TDrawingPlane::DrawTraceLine(TCanvas &canvas, TMeasurement *trace, const TPlotRect &v, int y0)
{
    const TPlotRect c = ChartOf(trace);
    const TViewProperties &look = Look();
    const TColor colour = look.GetMainColor(trace->Index), background = look.GetBackgroundColor();
    const bool active = View->MeasureList && View->MeasureList->GetActive() == trace;
    const int sp = PlotTextWidth(canvas, QStringLiteral(" "));
    // The "Tr" label of the active trace stands out inverted.
    canvas.Font.Color = active ? background : colour;
    canvas.Brush = TBrush{active ? colour : background, TBrushStyle::Solid};
    const QString number = QString::number(trace->Index + 1);
    const QString label = CommonWord(cwTr) + number;
    canvas.TextRect(TRect(v.Left, v.Top, v.Right, v.Bottom), c.Left, y0, label);
    trace->CaptionRect = TPlotRect{c.Left, y0, c.Left, y0 + LineHeight};
    int x = c.Left + PlotTextWidth(canvas, label) + sp;

    canvas.Font.Color = colour;
    canvas.Brush = TBrush{background, TBrushStyle::Solid};
    // The line ends at the chart's right edge, where the pane beside it
    // may begin. Where it is short, whole items give way, the least telling
    // first: the flags from the last one on, then the scale together with
    // the reference value (a scale alone, "10.0 dB/", would read as a scale
    // per whatever follows it), the format, the display type, the
    // parameter; the time-domain flag, which says that the axis is not
    // frequency, goes last. Items left out leave no rectangles: kept from
    // a wider paint, they would take the clicks of whatever now lies
    // there, the pane beside it perhaps.
    const QString unit = trace->GetResponseUnit();
    const bool circle = trace->IsPolarOrSmithFormat();
    const QString scale = circle ? ScaleNumber(trace->GetFullScale()) + unit
                                 : ScaleNumber(trace->GetScaleDiv()) + unit + QLatin1Char('/');
    const QString refValue = circle ? QString() : ScaleNumber(trace->GetRefValue()) + unit;
    const QStringList words = TraceFlagWords(*trace);
    const bool timeFlag = trace->EnableTransform && !words.isEmpty();
    const QString display = DisplayWord(trace->TraceDisplay);
    const int memories = trace->Memories ? trace->Memories->Count() : 0;
    const bool memoryIndex =
        memories >= 2 && trace->TraceDisplay != DisplayData && trace->TraceDisplay != DisplayOff;
    const QString displayRoom = memoryIndex ? display + QStringLiteral(" [0]") : display;

    bool param = true, format = true, scales = true, shownDisplay = true;
    int flagCount = static_cast<int>(words.size());
    const auto textWidth = [&](const QString &text) { return PlotTextWidth(canvas, text); };
    const auto flagsText = [&] {
        return flagCount > 0 ? QLatin1Char('[') + words.mid(0, flagCount).join(QLatin1Char(' ')) +
                                   QLatin1Char(']')
                             : QString();
    };
    // The end of the left-hand run of items, and whether the display type
    // still fits after it.
    const auto runEnd = [&] {
        int end = x;
        const auto add = [&](bool shown, const QString &text) {
            if (shown)
                end += textWidth(text) + sp;
        };
        add(param, trace->GetMeasModeName());
        add(format, trace->GetFormatName());
        add(scales, scale);
        add(scales, refValue);
        add(flagCount > 0, flagsText());
        return end;
    };
    const auto fitsLine = [&] {
        const int end = runEnd();
        // The last item needs no space after it.
        return end - sp <= c.Right && (!shownDisplay || textWidth(displayRoom) < c.Right - end);
    };
    const int keptFlags = timeFlag ? 1 : 0;
    while (!fitsLine()) {
        if (flagCount > keptFlags)
            --flagCount;
        else if (scales)
            scales = false;
        else if (format)
            format = false;
        else if (shownDisplay)
            shownDisplay = false;
        else if (param)
            param = false;
        else if (flagCount > 0)
            flagCount = 0;
        else
            break;
    }
    const auto item = [&](TPlotRect &rect, bool shown, const QString &text) {
        if (!shown || x + textWidth(text) > c.Right) {
            rect = TPlotRect{};
            return;
        }
        rect = DrawTextItem(canvas, x, y0, text);
        x = rect.Right + sp;
    };
    item(trace->ParamRect, param, trace->GetMeasModeName());
    item(trace->FormatRect, format, trace->GetFormatName());
    item(trace->ScaleRect, scales, scale);
    item(trace->RefValueRect, scales, refValue);
    if (const QString flags = flagsText(); !flags.isEmpty() && x + textWidth(flags) <= c.Right) {
        canvas.TextOut(x, y0, flags);
        x += textWidth(flags) + sp;
    }
    trace->CaptionRect.Right = x;

    // The display type at the right end; with several memories shown, the
    // number of the current one after it.
    trace->DisplayRect = trace->MemoryIndexRect = TPlotRect{};
    if (shownDisplay && textWidth(displayRoom) < c.Right - x) {
        trace->DisplayRect = DrawTextItem(canvas, c.Right - textWidth(displayRoom), y0, display);
        if (memoryIndex) {
            const QString index = QStringLiteral("[%1]").arg(trace->Memories->ActiveIndex + 1);
            trace->MemoryIndexRect = DrawTextItem(canvas, c.Right - textWidth(index), y0, index);
        }
    }
}

QString TDrawingPlane::TraceFlags(const TMeasurement &trace) const
{
    return TraceFlagWords(trace).join(QLatin1Char(' '));
}

QStringList TDrawingPlane::TraceFlagWords(const TMeasurement &trace) const
{
    QStringList flags;
    const auto flag = [&](const QString &word) {
        if (!word.isEmpty())
            flags << word;
    };
    // A transformed trace shows times or distances, not frequencies.
    if (trace.EnableTransform)
        flag(Translate(QStringLiteral("Time")));
    if (trace.EnableGating)
        flag(CommonWord(cwGat));
    if (trace.ElectricalDelay != 0)
        flag(CommonWord(cwDel));
    if (trace.Smoothing)
        flag(CommonWord(cwSmo));
    if (trace.HoldType == HoldMax)
        flag(CommonWord(cwMaxHold));
    else if (trace.HoldType == HoldMin)
        flag(CommonWord(cwMinHold));
    if (trace.PhaseOffset != 0)
        flag(CommonWord(cwPhO));
    if (trace.ConversionOn)
        flag(trace.GetConversionName());
    if (trace.MeasMode == MeasS11 && !UserCorrectionDisabled() && View->GetCalibration())
        flag(View->GetCalibration()->CorrectionTypeName(0));
    if (Range->IsPortExtensionActive(0))
        flag(CommonWord(cwPxt));
    if (Range->IsEmbeddingActive())
        flag(CommonWord(cwEmb));
    if (Range->IsDeembeddingActive())
        flag(CommonWord(cwDmb));
    if (Range->ZConvEnabled)
        flag(QStringLiteral("Z0"));
    if (trace.GetDataMath() != MathNorm)
        flag(trace.GetDataMathName());
    return flags;
}
