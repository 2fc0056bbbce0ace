// Pressing, dragging and releasing in the plot. A press makes the pressed
// pane, trace and marker the active ones (on empty chart space the trace
// whose colour lies under the pointer); a left drag then moves what the
// zone stands for: the stimulus start, stop or centre (applied at the
// release), a marker, the read-out table, the scale, the reference value
// or position, or the time-domain gate. The release runs the click action
// of the pressed item, wherever the pointer is then: the hover flags rest
// during the drag.
//
// Every value reaches the model through its setters, which clamp it.

#include "DrawingPlaneFrame.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <cmath>
#include <cstdlib>

namespace
{
double RoundTo(double v, double step)
{
    return std::floor(v / step + 0.5) * step;
}
} // namespace

// Looks at the last painted image instead of the curve data: it counts the pixels around the
// pointer that have exactly a trace's main colour and returns the index of the trace with the
// most, or -1 when no pixel matches or nothing has been painted yet.
int TDrawingPlane::PickTraceByColour(int x, int y) const
{
    if (!View->MeasureList || FBackBuffer.isNull())
        return -1;
    // Clipping keeps pixel() inside the image: at the corner (0, 0) the 5 by 5 square shrinks to 3
    // by 3, and a pointer well outside leaves no pixels to count.
    const QRect square = QRect(x - 2, y - 2, 5, 5).intersected(FBackBuffer.rect());
    int best = -1, bestCount = 0;
    for (int i = 0; i < View->MeasureList->Count(); ++i) {
        const TColor colour = Look().GetMainColor(i);
        int n = 0;
        for (int py = square.top(); py <= square.bottom(); ++py)
            for (int px = square.left(); px <= square.right(); ++px)
                n += FromQColor(QColor(FBackBuffer.pixel(px, py))) == colour;
        // The strict comparison means that a trace needs at least one pixel, and that the lower
        // index wins a tie: counts of 6, 9 and 9 pick index 1.
        if (n > bestCount) {
            best = i;
            bestCount = n;
        }
    }
    return best;
}

// Works in a fixed order: pane first, then the hover pass, then the start of the drag, then the
// selection of trace and marker. Buttons other than the left one stop after the hover pass.
void TDrawingPlane::PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                      int y)
{
    if (!Attach())
        return;
    ActivateSubViewAt(x, y);
    if (OnMouseDown)
        OnMouseDown(button, shift, x, y);
    // The press's own handlers may have closed the window's range.
    if (!Attach())
        return;
    // Set for every button, so that PaintBoxMouseUp runs the click actions for each of them; only
    // a left press goes on to set Dragging.
    ButtonDown = true;
    // Has to run before Dragging is set, because the hover flags rest during a drag. The code
    // below reads PointerZone, HoverZone, HoverTrace and HoverMarker for the pressed point.
    PaintBoxMouseMove(shift, x, y);
    if (button != Qt::LeftButton)
        return;
    // The anchor from which DragStep measures each movement.
    LastPoint = QPoint(x, y);
    Dragging = true;
    const int s = std::clamp(View->ActiveSubView, 0, TRangeView::SubViewCount - 1);
    if (TMeasurement *active = ActiveTrace())
        DragStimulus = active->FractionToStimulus(ChartFraction(View->GetSubView(s).ChartRect, x));

    // The drag has already begun here, so a missing trace list skips only the selection.
    TMeasureList *traces = View->MeasureList;
    if (!traces)
        return;
    const auto selectMarker = [&](TMeasurement *t) {
        if (t && t->Markers)
            t->Markers->SetActiveMarker(HoverMarker);
    };
    // A local copy: PointerZone itself stays pzHint, which DragStep and the release still test
    // for.
    int kind = PointerZone;
    if (kind == pzHint) {
        // These range tests depend on the order in which the hz constants are declared; a constant
        // added in between would be treated as a marker or annotation item too.
        if (HoverZone >= hzMarkerLabel && HoverZone <= hzMarkerHandle)
            kind = pzReadout;
        else if ((HoverZone >= hzFormat && HoverZone <= hzDisplay) || HoverZone == hzRefArrowLeft ||
                 HoverZone == hzRefArrowRight)
            kind = pzAnnotation;
    }
    switch (kind) {
    case pzNone: {
        const int i = PickTraceByColour(x, y);
        if (i < 0)
            break;
        HoverTrace = i;
        traces->SetActive(i);
        TMarkerList *list = traces->GetItem(i)->Markers;
        if (!list)
            break;
        // HoverMarker may not exist in the picked trace's list, so it is checked against that
        // list's own count. The reference marker has a number of its own and is tested separately.
        if (HoverMarker < list->GetMarkerCount())
            list->SetActiveMarker(HoverMarker);
        if (list->EnableReference && HoverMarker == TMarker::ReferenceNumber)
            list->SetActiveMarker(TMarker::ReferenceNumber);
        break;
    }
    case pzMarkerRow:
    case pzMarkerSymbol:
        traces->SetActive(HoverTrace);
        selectMarker(TraceAt(HoverTrace));
        break;
    case pzReadout: {
        traces->SetActive(HoverTrace);
        TMeasurement *t = TraceAt(HoverTrace);
        // The trace becomes active in any case, but a marker is selected only if the table has one
        // to select.
        if (t && t->Markers && (t->Markers->GetMarkerCount() > 0 || t->Markers->EnableReference))
            selectMarker(t);
        break;
    }
    case pzAnnotation:
    case pzRefArrow:
    case pzGateCenter:
    case pzGateStop:
    case pzGateStart:
        traces->SetActive(HoverTrace);
        break;
    default:
        break;
    }
}

// Chooses the marker list whose read-out table a drag moves: the current trace's own with marker
// alignment 2 or one table for the channel, otherwise that of the first visible trace. DragStep
// and PaintBoxMouseUp both ask here, so the rectangle that was moved is also the one stored. The
// result may be null.
TMarkerList *TDrawingPlane::DraggedTable(TSubView &pane)
{
    if (pane.Count() == 0)
        return nullptr;
    TMeasurement *t = pane.GetTrace(pane.GetCurrentIndex());
    if (View->MarkerAlign() == 2 || View->OneMeasurementMarkers)
        return t->Markers;
    TMeasurement *first = pane.GetVisibleTrace(0);
    return first ? first->Markers : nullptr;
}

// Changes the full scale by one step, whatever the distance; only the sign of dy counts. A full
// scale of 100 has a step of 10, so pulling the top edge down gives 90, or 9 per division with ten
// divisions.
void TDrawingPlane::ScaleStep(TMeasurement *trace, bool topEdge, int dy)
{
    double fs = trace->GetFullScale();
    // The step is a decade fraction of the full scale: without a positive
    // full scale there is none.
    if (!(fs > 0) || !std::isfinite(fs))
        return;
    const double p = std::pow(10.0, std::floor(std::log10(fs)));
    const double m = fs / p;
    // Rounds the leading part up to 1, 2, 5 or 10, and a tenth of that is the step: 30 has m = 3,
    // k = 5 and a step of 5. The step stays below a quarter of the full scale, so shrinking never
    // reaches zero.
    const double k = m > 5 ? 10 : m > 2 ? 5 : m > 1 ? 2 : 1;
    const double step = k * p / 10;
    // Screen rows count downwards, so either edge shrinks the scale when it moves towards the
    // middle of the chart and enlarges it when it moves away.
    const bool smaller = topEdge ? dy > 0 : dy <= 0;
    fs = smaller ? fs - step : fs + step;
    // Rounding brings an uneven full scale onto the step grid: 47 grown by 5 is 52 and becomes 50.
    trace->SetScaleDiv(RoundTo(fs, step) / std::max(1, View->Divisions()));
}

// Handles one pointer move, measured from LastPoint. Each case advances only the coordinate it has
// used up, and only when it acts, so movement below a threshold is kept for the next call.
void TDrawingPlane::DragStep(int x, int y)
{
    const int s = std::clamp(View->ActiveSubView, 0, TRangeView::SubViewCount - 1);
    TSubView &pane = View->GetSubView(s);
    if (pane.Count() == 0)
        return;
    const TPlotRect c = pane.ChartRect;
    TMeasurement *t = pane.GetTrace(pane.GetCurrentIndex());
    const int dy = y - LastPoint.y();
    // Pixels per division, the threshold for the reference drags: a chart 400 pixels high with 10
    // divisions gives 40, so a step needs at least 41.
    const int hd = (c.Bottom - c.Top) / std::max(1, View->Divisions());
    const bool moved = x != LastPoint.x() || y != LastPoint.y();

    // The hint box drags like the item it describes.
    int kind = PointerZone;
    if (kind == pzHint) {
        if (!moved)
            return;
        // The three strip items can share one kind because a strip drag treats them alike; the
        // release tells them apart by HoverZone.
        switch (HoverZone) {
        case hzStripStart:
        case hzStripStop:
        case hzStripCenter:
            kind = pzStripStart;
            break;
        case hzAxisTop:
            kind = pzAxisTop;
            break;
        case hzAxisBottom:
            kind = pzAxisBottom;
            break;
        case hzAxisMiddle:
            kind = pzAxisMiddle;
            break;
        case hzRefArrowLeft:
        case hzRefArrowRight:
            kind = pzRefArrow;
            break;
        case hzMarkerLabel:
        case hzMarkerMemoryLabel:
        case hzMarkerHandle:
            if (TMarker *m = t->Markers ? t->Markers->GetActiveMarker() : nullptr)
                m->SetRelativeX(ChartFraction(c, x));
            LastPoint.setX(x);
            Invalidate();
            return;
        // The other hint items react to a click only and have nothing to drag.
        default:
            return;
        }
    }

    switch (kind) {
    case pzAxisTop:
    case pzAxisBottom:
        // ScaleStep would take a dy of 0 for a direction, so purely horizontal moves must not
        // reach it.
        if (dy != 0) {
            ScaleStep(t, kind == pzAxisTop, dy);
            LastPoint.setY(y);
            Invalidate();
        }
        break;
    case pzAxisMiddle:
        // One reference step per division height moved; smaller moves add
        // up until they exceed one.
        if (std::abs(dy) > hd) {
            const double step = t->GetScaleDiv();
            t->SetRefValue(t->GetRefValue() + (dy > 0 ? step : -step));
            // One step uses up the whole distance: a jump of 95 pixels at 40 per division still
            // moves the reference value by one division only.
            LastPoint.setY(y);
            Invalidate();
        }
        break;
    case pzRefArrow:
        if (dy != 0 && std::abs(dy) > hd) {
            t->SetRefPosition(t->GetRefPosition() + (dy > 0 ? 1 : -1));
            LastPoint.setY(y);
            Invalidate();
        }
        break;
    // Only the column is noted and a repaint requested; the sweep or transform range keeps its
    // value until PaintBoxMouseUp sets it.
    case pzStripStart:
    case pzStripStop:
    case pzStripCenter:
        if (x != LastPoint.x()) {
            LastPoint.setX(x);
            Invalidate();
        }
        break;
    case pzMarkerSymbol:
        if (x != LastPoint.x()) {
            // The marker goes to the pointer's column itself instead of being shifted by a
            // difference, so no error builds up over a long drag.
            if (TMarker *m = t->Markers ? t->Markers->GetActiveMarker() : nullptr)
                m->SetRelativeX(ChartFraction(c, x));
            LastPoint.setX(x);
            Invalidate();
        }
        break;
    case pzReadout:
        if (moved) {
            if (TMarkerList *table = DraggedTable(pane)) {
                const int dx = x - LastPoint.x();
                // A reference to the list's own rectangle. Opposite edges shift by the same
                // amount, which keeps the table's size.
                TPlotRect &r = table->ReadoutRect;
                r = TPlotRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
            }
            LastPoint = QPoint(x, y);
            Invalidate();
        }
        break;
    case pzGateCenter:
    case pzGateStop:
    case pzGateStart:
        // Unlike the strip, the gate is set during the drag, at each change of column, from the
        // stimulus under the pointer.
        if (x != LastPoint.x()) {
            LastPoint.setX(x);
            const double v = t->FractionToStimulus(ChartFraction(c, x));
            if (kind == pzGateCenter)
                t->SetGatingCenterInUnits(v);
            else if (kind == pzGateStop)
                t->SetGatingStopInUnits(v);
            else
                t->SetGatingStartInUnits(v);
        }
        break;
    default:
        break;
    }
}

// Applies a finished strip or table drag first and runs the click actions afterwards, so those
// already meet the new values. The button is not looked at.
void TDrawingPlane::PaintBoxMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    // A release whose press was not taken up here, for instance because Attach failed, does
    // nothing.
    if (!ButtonDown)
        return;
    ButtonDown = false;
    if (!Attach()) {
        Dragging = false;
        return;
    }
    TMeasurement *t = ActiveTrace();
    if (Dragging && t) {
        const bool hint = PointerZone == pzHint;
        // 0 stands for start, 1 for stop, 2 for centre, and -1 for a drag that did not concern the
        // stimulus strip.
        int edge = -1;
        if (PointerZone == pzStripStart || (hint && HoverZone == hzStripStart))
            edge = 0;
        else if (PointerZone == pzStripStop || (hint && HoverZone == hzStripStop))
            edge = 1;
        else if (PointerZone == pzStripCenter || (hint && HoverZone == hzStripCenter))
            edge = 2;
        // The value the read-out shows for the last pointer column.
        double v = 0;
        QString text;
        if (edge >= 0 && DragReadoutValue(t, v, text)) {
            DragStimulus = v;
            // A transformed trace has its own range, so only that trace changes; otherwise the
            // channel's sweep does, and only in linear or logarithmic sweeps. Other sweep modes
            // leave the range as it was.
            if (t->EnableTransform) {
                if (edge == 0)
                    t->SetTransformStartInUnits(v);
                else if (edge == 1)
                    t->SetTransformStopInUnits(v);
                else
                    t->SetTransformCenterInUnits(v);
            } else if (Range->SweepMode == SweepLin || Range->SweepMode == SweepLog) {
                if (edge == 0)
                    Range->SetStartFrequency(v);
                else if (edge == 1)
                    Range->SetStopFrequency(v);
                else
                    Range->SetCenterFrequency(v);
            }
        }
        // The table has followed the pointer during the drag; its position is stored once, at the
        // end.
        if (PointerZone == pzReadout) {
            const int s = std::clamp(View->ActiveSubView, 0, TRangeView::SubViewCount - 1);
            if (TMarkerList *table = DraggedTable(View->GetSubView(s)))
                table->StoreReadoutPosition();
        }
    }
    // The actions may close the window's range (a recall, say).
    if (Attach())
        ReleaseActions(x, y);
    Dragging = false;
    Invalidate();
}

// Runs four stages one after the other, chosen by the hover state and not by the release point; x
// and y serve only to find the pane for the third stage.
void TDrawingPlane::ReleaseActions(int x, int y)
{
    TMeasurement *t = ActiveTrace();
    const bool activeShown = t && t->TraceDisplay != DisplayOff;

    // 1. The hint box acts for the item it describes.
    if (PointerZone == pzHint) {
        switch (HoverZone) {
        case hzCaption:
            EditCaption();
            break;
        case hzStartLabel:
        case hzStopLabel:
            ToggleCenterSpan();
            break;
        case hzStartValue:
            EnterStartOrCenter();
            break;
        case hzSweepType:
            ShowSweepTypeList();
            break;
        case hzPoints:
            ShowPointsList();
            break;
        case hzIFBW:
            ShowIFBWList();
            break;
        case hzPower:
            ShowPowerList();
            break;
        case hzStopValue:
            EnterStopOrSpan();
            break;
        case hzFormat:
            ShowFormatList();
            break;
        case hzScale:
            EnterScale(HoverTrace);
            break;
        case hzRefValue:
            EnterRefValue(HoverTrace);
            break;
        case hzDisplay:
            ShowTraceDisplayList();
            break;
        case hzMemoryIndex:
            IgnoreClick();
            break;
        case hzMarkerRow:
            // A marker row opens its editor only while the active trace is displayed and still has
            // a marker of that number.
            if (activeShown && t->Markers)
                if (TMarker *m = t->Markers->FindMarker(HoverMarker))
                    EditMarker(t, m);
            break;
        default:
            break;
        }
    }

    // 2. The status line: the first hovered item.
    const std::pair<const TStatusZone *, void (TDrawingPlane::*)()> status[] = {
        {&StartLabelRect, &TDrawingPlane::ToggleCenterSpan},
        {&StopLabelRect, &TDrawingPlane::ToggleCenterSpan},
        {&StartValueRect, &TDrawingPlane::EnterStartOrCenter},
        {&SweepTypeRect, &TDrawingPlane::ShowSweepTypeList},
        {&PointsRect, &TDrawingPlane::ShowPointsList},
        {&IFBWRect, &TDrawingPlane::ShowIFBWList},
        {&StopValueRect, &TDrawingPlane::EnterStopOrSpan},
        {&CaptionBlockRect, &TDrawingPlane::EditCaption},
        {&PowerRect, &TDrawingPlane::ShowPowerList}};
    // The order of the table decides when several zones are flagged, and the break allows one
    // action per release.
    for (const auto &[zone, action] : status)
        if (zone->Hover) {
            (this->*action)();
            break;
        }
    // The action just run may have closed the range, and the stages below read View.
    if (!Attach())
        return;

    // 3. The traces of the pane under the pointer.
    const int u = SubViewAt(x, y, std::clamp(View->ActiveSubView, 0, TRangeView::SubViewCount - 1));
    // A copy: an action may rearrange the panes.
    const std::vector<TMeasurement *> traces = View->GetSubView(u).Traces;
    // Collects the hovered markers before opening any editor, so that the walk over the list is
    // finished by the time an edit can change it. The reference marker comes last.
    const auto editHovered = [&](TMeasurement *trace) {
        TMarkerList *list = trace->Markers;
        if (!list)
            return;
        std::vector<TMarker *> hovered;
        for (int n = 0; n < list->GetMarkerCount(); ++n)
            if (TMarker *m = list->FindMarker(n); m && m->Hover)
                hovered.push_back(m);
        if (list->EnableReference)
            if (TMarker *r = list->GetReferenceMarker(); r && r->Hover)
                hovered.push_back(r);
        for (TMarker *m : hovered)
            EditMarker(trace, m);
    };
    for (TMeasurement *trace : traces) {
        if (!TraceAt(trace->Index) || TraceAt(trace->Index) != trace)
            continue;
        const TTraceHover h = HoverOf(trace);
        // At most one label action per trace: the first flag set in this order wins.
        if (h.Param)
            ShowMeasModeList();
        else if (h.Format)
            ShowFormatList();
        else if (h.Scale)
            EnterScale(trace->Index);
        else if (h.RefValue)
            EnterRefValue(trace->Index);
        else if (h.Display)
            ShowTraceDisplayList();
        else if (h.MemoryIndex)
            IgnoreClick();
        // Separate from the label chain above. It is skipped with one table for the channel, where
        // the last stage edits the markers; otherwise the active trace's markers would be offered
        // twice.
        if (!View->OneMeasurementMarkers && trace->TraceDisplay != DisplayOff)
            editHovered(trace);
    }

    // 4. One table for the channel: the active trace's markers.
    t = ActiveTrace();
    if (View->OneMeasurementMarkers && t && t->TraceDisplay != DisplayOff)
        editHovered(t);
}
