// What the plot draws for the pointer on top of everything: the hint box
// beside the hovered item (what it shows in full, or what a click or drag
// there does), the stimulus under the pointer while the stimulus axis is
// dragged, and the complex value under the pointer on Smith and polar
// charts.

#include "DeviceLimits.h"
#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "LanguageDM.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Numbers.h"
#include "PlotText.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"

#include <cmath>

namespace
{
// Metres per second in vacuum. Multiplied by a time in seconds and the velocity factor, it turns a
// time-domain position into a length.
constexpr double SpeedOfLightMs = 299792458.0;

// Formats a value in base units (Hz, seconds, metres or feet here) with the given unit set. A null
// pointer is allowed and falls back to a default-constructed set, so callers need not test for a
// missing units module.
QString FormatWith(const TMeasureUnits *units, double value)
{
    static const TMeasureUnits none;
    return TUnits::FormatValue(0, units ? *units : none, value);
}

// Rounds to the nearest multiple of step, with halves going up: 12.34 at step 0.1 becomes
// floor(123.4 + 0.5) = 123 steps, or 12.3. A negative half also goes up, so -2.5 at step 1 gives
// -2. The step must not be zero.
double RoundTo(double v, double step)
{
    return std::floor(v / step + 0.5) * step;
}

// A scale or reference number: one to four decimals, then a space.
QString HintNumber(double value)
{
    return TDrawingPlane::FormatLabel(value, 1, 4) + QLatin1Char(' ');
}
} // namespace

// Works in two stages: the switch on HoverZone fills in a text and a box, then the shared tail
// stores them in HintText and HintRect and paints. A case that finds no trace or marker leaves the
// text empty, which clears the stored hint and paints nothing.
void TDrawingPlane::DrawHoverHint(TCanvas &canvas)
{
    const TViewProperties &look = Look();
    canvas.Font.Name = look.GetFontName();
    canvas.Font.Size = look.GetFontSize();
    canvas.Font.Style = 0;
    // The clamp keeps the pane lookup in range even if the stored hover index is not.
    const int s = std::clamp(HoverSubView, 0, TRangeView::SubViewCount - 1);
    const TSubView &pane = View->GetSubView(s);
    const TPlotRect c = pane.ChartRect, st = pane.StripRect;
    const int h = 2 * PlotTextHeight(canvas) + 8;
    const int g = look.Gap;
    const int count = View->MeasureList ? View->MeasureList->Count() : 0;
    // The member itself is corrected, since the trace list may be shorter than the stored index
    // expects. With no traces the upper bound is held at 0, because std::clamp needs its low bound
    // not above its high one.
    HoverTrace = std::clamp(HoverTrace, 0, std::max(0, count - 1));
    TMeasurement *t = TraceAt(HoverTrace);
    const QChar sp(QLatin1Char(' '));
    const QString trN = CommonWord(cwTr) + QString::number(HoverTrace + 1);

    QString text;
    TPlotRect box;
    int w = 0;
    // Sets the width together with the text. The placement helpers below read w, so each case has
    // to call this before it places the box.
    const auto setText = [&](const QString &value) {
        text = value;
        w = PlotTextWidth(canvas, text) + 2 * g;
    };
    const auto above = [&](const TPlotRect &r) {
        box = TPlotRect{r.Left, r.Top - h, r.Left + w, r.Top};
    };
    // Keeps the right edges aligned, so the hints of the stop items grow to the left.
    const auto aboveRight = [&](const TPlotRect &r) {
        box = TPlotRect{r.Right - w, r.Top - h, r.Right, r.Top};
    };
    const auto underFirstLine = [&](const TPlotRect &r) {
        box = TPlotRect{r.Left, r.Top + LineHeight, r.Left + w, r.Top + LineHeight + h};
    };
    // Centres the box vertically on the reference level, which is counted in divisions from the
    // chart top. With Top 20, a chart height of 400, 10 divisions and position 5, y is 20 + 5 *
    // 400 / 10 = 220. The divisor is held at 1 or more to avoid dividing by zero, and t must not
    // be null.
    const auto besideArrow = [&](bool left) {
        const int divisions = std::max(1, View->Divisions());
        const int y = c.Top + t->GetRefPosition() * (c.Bottom - c.Top) / divisions;
        box = left
                  ? TPlotRect{c.Left + LineHeight, y - h / 2, c.Left + LineHeight + w, y + h / 2}
                  : TPlotRect{c.Right - LineHeight - w, y - h / 2, c.Right - LineHeight, y + h / 2};
    };
    // The marker of a marker hint, when it still exists.
    const auto hoveredMarker = [&]() -> TMarker * {
        // HoverMarker was stored by an earlier pointer event, so it is checked against the current
        // list. The reference marker has its own number outside the ordinary index range and
        // counts only while it is enabled. Callers must handle null.
        if (!t || !t->Markers)
            return nullptr;
        const TMarkerList &list = *t->Markers;
        if (HoverMarker >= 0 && HoverMarker < list.GetMarkerCount())
            return list.FindMarker(HoverMarker);
        if (HoverMarker == TMarker::ReferenceNumber && list.EnableReference)
            return list.GetReferenceMarker();
        return nullptr;
    };
    // Tags count from 0 while the displayed numbers count from 1, so tag 0 is shown as 1.
    const auto markerName = [&](const TMarker &m) {
        return m.IsReference() ? QStringLiteral("R") : QString::number(m.Tag + 1);
    };
    const TStatusTexts &texts = StatusTexts;
    const auto change = [&](const QString &what) {
        return Translate(QStringLiteral("Change")) + sp + what;
    };

    // Cleared before the switch so that the cases that return early do not leave an old text
    // behind.
    HintText.clear();
    switch (HoverZone) {
    case hzNone:
        HintRect.Rect = TPlotRect{};
        return;
    case hzCaption: {
        setText(Translate(QStringLiteral("Caption")));
        const TPlotRect &r = CaptionBlockRect.Rect;
        box = TPlotRect{r.Left, r.Bottom, r.Left + w, r.Bottom + h};
        break;
    }
    case hzCorrection:
        setText(View->GetCorrection().GetCorrectionText());
        above(CorrectionRect.Rect);
        break;
    case hzPowerCorrection:
        setText(View->GetCorrection().GetPowerCorrectionText());
        above(PowerCorrectionRect.Rect);
        break;
    case hzStartLabel:
        setText(change(texts.StartLabel));
        above(StartLabelRect.Rect);
        break;
    case hzStartValue:
        setText(texts.StartLabel + sp + texts.StartValue);
        above(StartValueRect.Rect);
        break;
    case hzSweepType:
        setText(Translate(QStringLiteral("Sweep")) + sp + texts.SweepType);
        above(SweepTypeRect.Rect);
        break;
    case hzPoints:
        setText(Translate(QStringLiteral("Points")) + sp + texts.Points);
        above(PointsRect.Rect);
        break;
    case hzAveraging:
        setText(Translate(QStringLiteral("Averaging")) + sp + texts.Averaging);
        above(AveragingRect.Rect);
        break;
    case hzIFBW:
        setText(Translate(QStringLiteral("IFBW")) + sp + texts.IFBW);
        above(IFBWRect.Rect);
        break;
    case hzPower:
        setText(Translate(QStringLiteral("Power")) + sp + texts.Power);
        above(PowerRect.Rect);
        break;
    case hzStopLabel:
        setText(change(texts.StopLabel));
        aboveRight(StopLabelRect.Rect);
        break;
    case hzStopValue:
        setText(texts.StopLabel + sp + texts.StopValue);
        aboveRight(StopValueRect.Rect);
        break;
    case hzStripStart:
    case hzStripStop:
    case hzStripCenter: {
        // The three strip zones share one wording and one row and differ only in the word and the
        // horizontal alignment: left edge, right edge or centre.
        const TCommonWord word = HoverZone == hzStripStart  ? cwStart
                                 : HoverZone == hzStripStop ? cwStop
                                                            : cwCenter;
        setText(Translate(QStringLiteral("Shift")) + sp + CommonWord(word));
        // The box ends one text line above the strip. DrawDragReadout writes the dragged stimulus
        // in that free line, so the two do not overlap.
        const int top = st.Top - LineHeight - h, bottom = st.Top - LineHeight;
        if (HoverZone == hzStripStart) {
            box = TPlotRect{st.Left, top, st.Left + w, bottom};
        } else if (HoverZone == hzStripStop) {
            box = TPlotRect{st.Right - w, top, st.Right, bottom};
        } else {
            const int x = st.Left + (st.Right - st.Left) / 2;
            box = TPlotRect{x - w / 2, top, x + w / 2, bottom};
        }
        break;
    }
    case hzFormat:
        if (!t)
            break;
        setText(trN + sp + Translate(QStringLiteral("Meas")) + sp + t->GetFormatName());
        underFirstLine(t->FormatRect);
        break;
    case hzScale:
        if (!t)
            break;
        // Circular charts have no divisions, so they show the full scale where the other formats
        // show the scale per division.
        setText(trN + sp + Translate(QStringLiteral("Scale")) + sp +
                HintNumber(t->IsPolarOrSmithFormat() ? t->GetFullScale() : t->GetScaleDiv()) +
                t->GetResponseUnit());
        underFirstLine(t->ScaleRect);
        break;
    case hzRefValue:
        if (!t)
            break;
        setText(trN + sp + Translate(QStringLiteral("Ref Value")) + sp +
                HintNumber(t->GetRefValue()) + t->GetResponseUnit());
        underFirstLine(t->RefValueRect);
        break;
    case hzDisplay: {
        if (!t)
            break;
        const char *word = t->TraceDisplay == DisplayMemory       ? "Memory"
                           : t->TraceDisplay == DisplayDataMemory ? "Data & Memory"
                           : t->TraceDisplay == DisplayOff        ? "Trace Off"
                                                                  : "Data";
        setText(trN + sp + Translate(QLatin1String(word)));
        const TPlotRect &r = t->DisplayRect;
        // Aligned to the right edge of the display item, unlike the other trace items, whose hints
        // start at the left edge.
        box = TPlotRect{r.Right - w, r.Top + LineHeight, r.Right, r.Top + LineHeight + h};
        break;
    }
    case hzMemoryIndex:
        // No hint, and the last box stays where it was.
        return;
    case hzAxisTop:
        setText(change(Translate(QStringLiteral("Scale"))));
        box = TPlotRect{c.Left + LineHeight, c.Top, c.Left + LineHeight + w, c.Top + h};
        break;
    case hzAxisMiddle: {
        setText(change(Translate(QStringLiteral("Ref Value"))));
        const int m = c.Top + (c.Bottom - c.Top) / 2;
        box = TPlotRect{c.Left + LineHeight, m - h / 2, c.Left + LineHeight + w, m + h / 2};
        break;
    }
    case hzAxisBottom:
        setText(change(Translate(QStringLiteral("Scale"))));
        box = TPlotRect{c.Left + LineHeight, c.Bottom - h, c.Left + LineHeight + w, c.Bottom};
        break;
    case hzRefArrowLeft:
    case hzRefArrowRight:
        if (!t)
            break;
        setText(Translate(QStringLiteral("Ref Position")));
        besideArrow(HoverZone == hzRefArrowLeft);
        break;
    case hzMarkerRow:
        if (const TMarker *m = hoveredMarker()) {
            setText((m->IsReference() ? QStringLiteral("R")
                                      : QLatin1Char('M') + QString::number(m->Tag + 1)) +
                    m->GetArgumentText());
            underFirstLine(m->HoverRect);
        }
        break;
    case hzMarkerLabel:
    case hzMarkerMemoryLabel:
    case hzMarkerHandle:
        if (const TMarker *m = hoveredMarker()) {
            setText(Translate(QStringLiteral("Marker")) + sp + markerName(*m));
            const TLabelLayout &l = m->LabelLayout;
            const TPlotRect &r = HoverZone == hzMarkerLabel         ? l.LabelRect
                                 : HoverZone == hzMarkerMemoryLabel ? l.MemoryLabelRect
                                                                    : l.HandleRect;
            // A label flagged as below gets its hint under it, others over it. The handle has no
            // such flag, so its hint is always above.
            const bool below = (HoverZone == hzMarkerLabel && l.LabelBelow) ||
                               (HoverZone == hzMarkerMemoryLabel && l.MemoryLabelBelow);
            const int x = r.Left + (r.Right - r.Left) / 2;
            box = below ? TPlotRect{x - w / 2, r.Bottom, x + w / 2, r.Bottom + h}
                        : TPlotRect{x - w / 2, r.Top - h, x + w / 2, r.Top};
        }
        break;
    default:
        break;
    }

    // With an empty text no case has placed the box, so an empty rectangle is stored instead.
    HintRect.Rect = text.isEmpty() ? TPlotRect{} : box;
    HintText = text;
    if (text.isEmpty())
        return;
    const TColor background = look.GetBackgroundColor();
    // Scaling black gives black: a black background gets a dark grey frame.
    TColor frame = look.InverseColor ? ScaleColor(background, 0.8) : ScaleColor(background, 5.0);
    if (background == 0)
        frame = 0x3F3F3F;
    canvas.Brush = TBrush{background, TBrushStyle::Solid};
    canvas.Pen = TPen{frame, 1, TPenStyle::Solid};
    canvas.Font.Color = look.GetFontColor();
    canvas.RoundRect(box.Left, box.Top, box.Right, box.Bottom, 9, 9);
    // Half of the height left over by one text line goes above it, rounded up: with h 40 and
    // LineHeight 17 the text starts 12 pixels below the box top.
    canvas.TextOut(box.Left + g, box.Top + (h - LineHeight + 1) / 2, text);
}

// Converts the pointer's horizontal position into a stimulus, both as a rounded number and as
// display text. The number is in the unit of the axis: metres, feet or nanoseconds for a
// transformed trace, otherwise megahertz. Returns false when the axis gives no usable value; the
// outputs must then be ignored. The trace must not be null.
bool TDrawingPlane::DragReadoutValue(TMeasurement *trace, double &value, QString &text) const
{
    const int s = View->GetSubViewIndex(trace);
    if (s < 0 || s >= TRangeView::SubViewCount)
        return false;
    const double f = ChartFraction(View->GetSubView(s).ChartRect, LastPoint.x());
    if (trace->EnableTransform) {
        double v = trace->TransformStart + f * (trace->TransformStop - trace->TransformStart);
        // A value that is not a number passes through std::clamp unchanged, so the finite test has
        // to follow it.
        v = std::clamp(v, trace->GetMinTime(), trace->GetMaxTime());
        if (!std::isfinite(v))
            return false;
        double vf = View->VelocityFactor();
        // Written as a negated comparison so that a factor that is not a number is replaced by 1
        // as well, along with zero and negative ones.
        if (!(vf > 0))
            vf = 1.0;
        switch (trace->MetricSystem) {
        case 1:
            // For example, 10 ns at factor 1 gives 2.998 m, rounded to 3.00 m. The imperial case
            // divides the same length by 0.3048 and gives 9.84 ft.
            value = RoundTo(v * SpeedOfLightMs * vf, 0.01);
            text = FormatWith(Units ? &Units->MetricLengthUnits : nullptr, value);
            break;
        case 2:
            value = RoundTo(v * SpeedOfLightMs * vf / 0.3048, 0.01);
            text = FormatWith(Units ? &Units->ImperialLengthUnits : nullptr, value);
            break;
        default:
            // The trace's own unit for any other system is the nanosecond.
            value = RoundTo(v * 1e9, 0.1);
            // The rounded value is in nanoseconds, while the formatter is given seconds.
            // Formatting the rounded value keeps the text in step with the number returned.
            text = FormatWith(Units ? &Units->TimeUnits : nullptr, value * 1e-9);
            break;
        }
        return true;
    }
    const double start = Range->MinFrequency, stop = Range->MaxFrequency;
    double v = 0;
    switch (Range->SweepMode) {
    case SweepLin:
    case SweepCal:
        v = start + f * (stop - start);
        break;
    case SweepLog:
        // A logarithmic axis needs positive ends.
        if (!(start > 0) || !(stop > 0) || !std::isfinite(start) || !std::isfinite(stop))
            return false;
        // Equal pointer steps multiply the frequency by equal factors: between 1 and 100, the
        // middle of the chart (f = 0.5) gives 1 * 100^0.5 = 10.
        v = start * std::pow(stop / start, f);
        break;
    default:
        return false;
    }
    if (!std::isfinite(v))
        return false;
    // Limited to the device's range first, then rounded to 0.1 MHz. The text below is made from
    // the value in hertz.
    value = RoundTo(std::clamp(v, DeviceMinFrequency(), DeviceMaxFrequency()), 0.1);
    text = FormatWith(Units ? &Units->FrequencyUnits : nullptr, value * 1e6);
    return true;
}

// Runs only during a drag with a trace present, and also updates the drag state: the value shown
// is the one kept in DragStimulus. If no value can be derived, DragStimulus keeps its previous
// content.
void TDrawingPlane::DrawDragReadout(TCanvas &canvas, TMeasurement *trace)
{
    if (!Dragging || !trace)
        return;
    double v = 0;
    QString text;
    if (!DragReadoutValue(trace, v, text))
        return;
    DragStimulus = v;
    // DragReadoutValue has already rejected a pane index out of range, so it is not tested again
    // here.
    const int s = View->GetSubViewIndex(trace);
    const TPlotRect st = View->GetSubView(s).StripRect;
    const TViewProperties &look = Look();
    canvas.Brush = TBrush{look.GetBackgroundColor(), TBrushStyle::Solid};
    canvas.Font.Color = look.GetFontColor();
    const int y = st.Top - LineHeight;
    // Either the pressed zone or the hovered zone selects the place, so the readout stays when the
    // pointer leaves the strip item during the drag.
    if (PointerZone == pzStripStart || HoverZone == hzStripStart)
        canvas.TextOut(st.Left, y, text);
    if (PointerZone == pzStripStop || HoverZone == hzStripStop)
        canvas.TextOut(st.Right - PlotTextWidth(canvas, text), y, text);
    if (PointerZone == pzStripCenter || HoverZone == hzStripCenter)
        canvas.TextOut(st.Left + (st.Right - st.Left) / 2 - PlotTextWidth(canvas, text) / 2, y,
                       text);
}

// Maps the pointer to a point of the complex plane, lets the trace convert it to the pair its
// format displays, and writes that pair in the lower left corner of the chart. It is skipped while
// PointerZone holds any zone.
void TDrawingPlane::DrawSmithCursorReadout(TCanvas &canvas, TMeasurement *trace)
{
    if (!trace || !trace->IsPolarOrSmithFormat() || PointerZone != pzNone)
        return;
    const int s = View->GetSubViewIndex(trace);
    if (s < 0 || s >= TRangeView::SubViewCount)
        return;
    const TPlotRect c = View->GetSubView(s).ChartRect;
    const int cw = c.Right - c.Left, ch = c.Bottom - c.Top;
    // The circle is the largest that fits the chart. A chart with no area is left out, because the
    // radius is a divisor below.
    const int r = std::min(cw, ch) / 2;
    if (r <= 0)
        return;
    const int cx = c.Left + cw / 2, cy = c.Top + ch / 2;
    const TViewProperties &look = Look();
    canvas.Brush = TBrush{look.GetBackgroundColor(), TBrushStyle::Solid};
    canvas.Font.Color = look.GetMainColor(trace->Index);
    const double fs = trace->GetFullScale();
    // Screen rows grow downwards, so the vertical difference is reversed to make the imaginary
    // part positive above the centre. With full scale 1 and radius 100, a pointer 50 pixels right
    // of and 25 above the centre gives 0.5 + 0.25i.
    const TComplex z{(HoverPoint.x() - cx) * fs / r, (cy - HoverPoint.y()) * fs / r};
    const auto [a, b] = trace->FormatComplexValue(z);
    const int n = look.ValueDigits;
    const QString degrees = QString(QChar(0x00B0));
    QString text;
    // The meaning of a and b follows the format: the linear and logarithmic formats print b with a
    // degree sign, while the others print both as the parts of one complex number, with ohms or
    // siemens where the format has a unit.
    switch (trace->TraceFormat) {
    case FormatSlin:
    case FormatPlin:
        text = FormatDigits(n, QString(), a) + QLatin1Char(' ') + FormatDigits(n, degrees, b);
        break;
    case FormatSlog:
    case FormatPlog:
        text = FormatDigits(n, Translate(QStringLiteral("dB")), a) + QLatin1Char(' ') +
               FormatDigits(n, degrees, b);
        break;
    case FormatSmith:
        text = FormatComplexDigits(n, Translate(QStringLiteral("Ohm")), a, b);
        break;
    case FormatSadm:
        text = FormatComplexDigits(n, Translate(QStringLiteral("S")), a, b);
        break;
    default:
        text = FormatComplexDigits(n, QString(), a, b);
        break;
    }
    canvas.TextOut(c.Left + 1, c.Bottom - LineHeight, text);
}
