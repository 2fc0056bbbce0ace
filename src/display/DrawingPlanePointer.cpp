// The hover pass of the plot: while no button is held, every pointer move
// keeps the hover flags of the click zones up to date (repainting when one
// changed) and finds the one zone under the pointer, which sets the cursor,
// the hint and what a press will do. Leaving the plot clears it all.

#include "DrawingPlaneFrame.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The first flag of the list that differs from whether the pointer lies in
// its rectangle takes that value; the rest wait for the next move.
template <std::size_t N>
bool UpdateFirstFlag(const std::array<std::pair<const TPlotRect *, bool *>, N> &zones, int x, int y)
{
    // A pointer that jumps from ScaleRect straight to ParamRect needs two calls: Param comes first
    // in the list and is set by one call, then Scale is cleared by the next. Returning at the
    // first difference is why the order of the zones matters.
    for (const auto &[rect, flag] : zones) {
        const bool inside = TDrawingPlane::PointIn(*rect, x, y);
        if (*flag != inside) {
            *flag = inside;
            return true;
        }
    }
    return false;
}

// UpdateHover on every ordinary marker of the list, then on the reference
// marker while it is on; true when any flag changed.
bool UpdateMarkerHovers(TMarkerList *list, int x, int y)
{
    if (!list)
        return false;
    bool changed = false;
    const int count = list->GetMarkerCount();
    // The |= keeps calling UpdateHover after a change has been found. A short-circuiting || would
    // skip the later markers and leave their hover flags stale.
    for (int n = 0; n < count; ++n)
        if (TMarker *m = list->FindMarker(n))
            changed |= m->UpdateHover(x, y);
    if (list->EnableReference)
        if (TMarker *r = list->GetReferenceMarker())
            changed |= r->UpdateHover(x, y);
    return changed;
}

bool UpdateEnabled()
{
    // With no ViewProperties object there is nothing that can hold updates back, so repainting
    // counts as enabled.
    return !ViewProperties || ViewProperties->IsUpdateEnabled();
}
} // namespace

// Looks up View and Range again from the parent widget on each call. The cast gives null when the
// parent is not a TRangeView, and Range then becomes null too, so a handler must see true here
// before it uses either pointer. HoverPass and SubViewAt dereference View without a test of their
// own.
bool TDrawingPlane::Attach()
{
    View = dynamic_cast<TRangeView *>(parentWidget());
    Range = View ? View->GetRange() : nullptr;
    return View && Range;
}

// Gives null for a missing view or list and for an index outside 0 to Count() - 1, so the caller
// can pass an unchecked index but must test the result.
TMeasurement *TDrawingPlane::TraceAt(int index) const
{
    if (!View || !View->MeasureList || index < 0 || index >= View->MeasureList->Count())
        return nullptr;
    return View->MeasureList->GetItem(index);
}

TMeasurement *TDrawingPlane::ActiveTrace() const
{
    return View && View->MeasureList ? View->MeasureList->GetActive() : nullptr;
}

// Always returns a usable reference. A null trace, or one whose Index lies outside TraceHover,
// gets a shared spare that is reset on every such request, so flags written to it do not last and
// never land in another trace's slot.
TDrawingPlane::TTraceHover &TDrawingPlane::HoverOf(const TMeasurement *trace)
{
    static TTraceHover spare;
    if (!trace || trace->Index < 0 || trace->Index >= static_cast<int>(TraceHover.size())) {
        spare = TTraceHover{};
        return spare;
    }
    return TraceHover[static_cast<std::size_t>(trace->Index)];
}

// The position of x across the chart: with Left 100 and Right 300, x = 150 gives 0.25. The result
// is not limited to 0..1, so x = 50 gives -0.25. A chart without width gives 0 instead of dividing
// by zero.
double TDrawingPlane::ChartFraction(const TPlotRect &chart, int x)
{
    const int w = chart.Right - chart.Left;
    return w > 0 ? static_cast<double>(x - chart.Left) / w : 0;
}

// Records the zone kind and sets its matching cursor. An unchanged kind returns at once, so the
// cursor is not set again on every pointer move; a kind without a case is recorded but leaves the
// cursor as it was.
void TDrawingPlane::SetPointerZone(int kind)
{
    if (kind == PointerZone)
        return;
    PointerZone = kind;
    switch (kind) {
    case pzNone:
        setCursor(Qt::ArrowCursor);
        break;
    case pzMarkerRow:
    case pzReadout:
    case pzAnnotation:
    case pzStatus:
    case pzHint:
        setCursor(Qt::PointingHandCursor);
        break;
    case pzMarkerSymbol:
    case pzStripStart:
    case pzStripStop:
    case pzGateCenter:
    case pzGateStop:
    case pzGateStart:
        setCursor(Qt::SizeHorCursor);
        break;
    case pzRefArrow:
    case pzAxisTop:
    case pzAxisBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case pzAxisMiddle:
        setCursor(Qt::SplitVCursor);
        break;
    case pzStripCenter:
        setCursor(Qt::SplitHCursor);
        break;
    default:
        break;
    }
}

// A drag and the hover pass exclude each other: while Dragging is set, HoverPass is not run, so
// crossing another zone does not select that zone through it.
void TDrawingPlane::PaintBoxMouseMove(Qt::KeyboardModifiers, int x, int y)
{
    if (!Attach())
        return;
    if (Dragging)
        DragStep(x, y);
    else
        HoverPass(x, y);
}

// Tests the markers of one trace and returns true once one of its zones has taken the pointer,
// which ends the hover pass. The order is each marker's table row and then its symbol, the
// reference marker last, and finally the read-out table as a whole.
bool TDrawingPlane::MarkerZones(TMeasurement *trace, int x, int y)
{
    TMarkerList *list = trace->Markers;
    if (!list)
        return false;
    // The table branch at the end sets no HoverZone, so the zone of an earlier move is dropped
    // here first. A marker row or symbol found below still replaces it.
    if (PointIn(list->ReadoutRect, x, y))
        HoverZone = hzNone;
    const int count = list->GetMarkerCount();
    const auto test = [&](TMarker *m) {
        if (!m)
            return false;
        if (PointIn(m->HoverRect, x, y)) {
            HoverTrace = trace->Index;
            HoverMarker = m->Tag;
            SetPointerZone(pzMarkerRow);
            HoverZone = hzMarkerRow;
            return true;
        }
        const TLabelLayout &l = m->LabelLayout;
        int zone = hzNone;
        // Later tests win where the rectangles overlap: the handle over the memory label, and the
        // memory label over the data label.
        if (PointIn(l.LabelRect, x, y))
            zone = hzMarkerLabel;
        if (PointIn(l.MemoryLabelRect, x, y))
            zone = hzMarkerMemoryLabel;
        if (PointIn(l.HandleRect, x, y))
            zone = hzMarkerHandle;
        if (zone == hzNone)
            return false;
        HoverTrace = trace->Index;
        HoverMarker = m->Tag;
        SetPointerZone(pzMarkerSymbol);
        HoverZone = zone;
        return true;
    };
    // The first marker that matches ends the search, so of two overlapping symbols the one with
    // the lower number is picked.
    for (int n = 0; n < count; ++n)
        if (test(list->FindMarker(n)))
            return true;
    if (list->EnableReference && test(list->GetReferenceMarker()))
        return true;
    if (PointIn(list->ReadoutRect, x, y)) {
        // Reached when the pointer is in the table but on no marker's own row or symbol. With a
        // line height of 16 and Top 100, y = 135 gives row 35 / 16 = 2. A row at or past count
        // means the reference marker when it is on, otherwise marker 0.
        const int row = LineHeight > 0 ? (y - list->ReadoutRect.Top) / LineHeight : 0;
        HoverMarker = row < count ? row : list->EnableReference ? TMarker::ReferenceNumber : 0;
        HoverTrace = trace->Index;
        SetPointerZone(pzReadout);
        return true;
    }
    return false;
}

// Runs in a fixed order of priority: the flags are updated first, then the zones are tested from
// status items down to empty plot, and the first group that matches returns. Moving a step changes
// which zone wins where rectangles overlap. It needs a successful Attach beforehand.
void TDrawingPlane::HoverPass(int x, int y)
{
    // 1. The pane under the pointer.
    const int s = SubViewAt(x, y, std::clamp(View->ActiveSubView, 0, TRangeView::SubViewCount - 1));
    HoverSubView = s;
    TSubView &pane = View->GetSubView(s);
    TMeasurement *active = ActiveTrace();
    const bool oneTable = View->OneMeasurementMarkers;

    // 2. Hover flags.
    bool changed = UpdateFirstFlag<9>({{{&StartLabelRect.Rect, &StartLabelRect.Hover},
                                        {&StartValueRect.Rect, &StartValueRect.Hover},
                                        {&SweepTypeRect.Rect, &SweepTypeRect.Hover},
                                        {&PointsRect.Rect, &PointsRect.Hover},
                                        {&IFBWRect.Rect, &IFBWRect.Hover},
                                        {&PowerRect.Rect, &PowerRect.Hover},
                                        {&StopLabelRect.Rect, &StopLabelRect.Hover},
                                        {&StopValueRect.Rect, &StopValueRect.Hover},
                                        {&CaptionBlockRect.Rect, &CaptionBlockRect.Hover}}},
                                      x, y);
    // Each trace has its own flag list, so one move can change a flag in the status list and one
    // more in every trace of the pane.
    for (TMeasurement *t : pane.Traces) {
        TTraceHover &h = HoverOf(t);
        changed |= UpdateFirstFlag<6>({{{&t->ParamRect, &h.Param},
                                        {&t->FormatRect, &h.Format},
                                        {&t->ScaleRect, &h.Scale},
                                        {&t->RefValueRect, &h.RefValue},
                                        {&t->DisplayRect, &h.Display},
                                        {&t->MemoryIndexRect, &h.MemoryIndex}}},
                                      x, y);
        if (!oneTable)
            changed |= UpdateMarkerHovers(t->Markers, x, y);
    }
    if (oneTable && active)
        changed |= UpdateMarkerHovers(active->Markers, x, y);
    // One repaint covers all the flag changes of this move, and a move that changes none asks for
    // no repaint here.
    if (changed && UpdateEnabled())
        Invalidate();

    // 3. Status items; a later match overrides.
    const std::pair<const TStatusZone *, int> status[] = {
        {&CorrectionRect, hzCorrection}, {&PowerCorrectionRect, hzPowerCorrection},
        {&StartLabelRect, hzStartLabel}, {&StartValueRect, hzStartValue},
        {&SweepTypeRect, hzSweepType},   {&PointsRect, hzPoints},
        {&AveragingRect, hzAveraging},   {&IFBWRect, hzIFBW},
        {&PowerRect, hzPower},           {&StopLabelRect, hzStopLabel},
        {&StopValueRect, hzStopValue},   {&CaptionBlockRect, hzCaption}};
    bool onStatus = false;
    for (const auto &[zone, id] : status)
        if (PointIn(zone->Rect, x, y)) {
            HoverZone = id;
            onStatus = true;
        }
    if (onStatus) {
        SetPointerZone(pzStatus);
        return;
    }

    // 4. The traces of the pane.
    for (TMeasurement *t : pane.Traces) {
        // CaptionRect stands first so that a more specific item matching further down replaces its
        // hzNone. The id -1 marks an item that counts as a hit but assigns no HoverZone of its
        // own.
        const std::pair<const TPlotRect *, int> items[] = {
            {&t->CaptionRect, hzNone},           {&t->ParamRect, -1},
            {&t->FormatRect, hzFormat},          {&t->ScaleRect, hzScale},
            {&t->RefValueRect, hzRefValue},      {&t->DisplayRect, hzDisplay},
            {&t->MemoryIndexRect, hzMemoryIndex}};
        bool onItem = false;
        for (const auto &[rect, id] : items)
            if (PointIn(*rect, x, y)) {
                if (id >= 0)
                    HoverZone = id;
                onItem = true;
            }
        if (onItem) {
            HoverTrace = t->Index;
            SetPointerZone(pzAnnotation);
            return;
        }
        // A trace that is switched off still answers on its caption items above, but its arrows,
        // gate handles and markers are not tested.
        if (t->TraceDisplay == DisplayOff)
            continue;
        const bool left = PointIn(t->RefArrowLeftRect, x, y),
                   right = PointIn(t->RefArrowRightRect, x, y);
        if (left)
            HoverZone = hzRefArrowLeft;
        if (right)
            HoverZone = hzRefArrowRight;
        if (left || right) {
            HoverTrace = t->Index;
            SetPointerZone(pzRefArrow);
            return;
        }
        // The order decides between overlapping gate handles: stop before start, and the centre
        // only when neither end matches.
        for (const auto &[rect, kind] : {std::pair{&t->GateStopRect, int(pzGateStop)},
                                         std::pair{&t->GateStartRect, int(pzGateStart)},
                                         std::pair{&t->GateCenterRect, int(pzGateCenter)}})
            if (PointIn(*rect, x, y)) {
                HoverTrace = t->Index;
                SetPointerZone(kind);
                return;
            }
        if (!oneTable && MarkerZones(t, x, y))
            return;
    }
    // 5. One table for the channel: the active trace's markers only.
    if (oneTable && active && active->TraceDisplay != DisplayOff && MarkerZones(active, x, y))
        return;

    // 6. The stimulus strip: its ends and its middle.
    const TPlotRect &strip = pane.StripRect;
    if (PointIn(strip, x, y)) {
        // The end zones are a tenth of the strip each, and the centre zone is about a tenth as
        // well. For a strip from 100 to 600, w is 50: x below 150 is the start, above 550 the
        // stop, and 326 to 374 the centre. Elsewhere on the strip the later steps still get their
        // turn.
        const int l = strip.Left, r = strip.Right, w = (r - l) / 10;
        if (x < l + w) {
            SetPointerZone(pzStripStart);
            HoverZone = hzStripStart;
            return;
        }
        if (x > r - w) {
            SetPointerZone(pzStripStop);
            HoverZone = hzStripStop;
            return;
        }
        if (std::abs(x - (l + (r - l) / 2)) < w / 2) {
            SetPointerZone(pzStripCenter);
            HoverZone = hzStripCenter;
            return;
        }
    }

    // 7. The value-axis band: the label column and three characters of the
    // chart beside it, within the pane (a narrow pane's column is narrower).
    const TPlotRect &c = pane.ChartRect;
    const TPlotRect band{std::max(c.Left - ScaleMargin, pane.ViewRect.Left), c.Top,
                         c.Left + 3 * CharWidth, c.Bottom};
    if (PointIn(band, x, y)) {
        // The band is split into thirds with strict comparisons. From 20 to 320, h is 100: y below
        // 120 is the top, above 220 the bottom, and 121 to 219 the middle. The boundary rows 120
        // and 220 belong to none and fall through.
        const int t = band.Top, b = band.Bottom, h = (b - t) / 3;
        if (y < t + h) {
            SetPointerZone(pzAxisTop);
            HoverZone = hzAxisTop;
            return;
        }
        if (y > b - h) {
            SetPointerZone(pzAxisBottom);
            HoverZone = hzAxisBottom;
            return;
        }
        if (std::abs(y - (t + (b - t) / 2)) < h / 2) {
            SetPointerZone(pzAxisMiddle);
            HoverZone = hzAxisMiddle;
            return;
        }
    }

    // 8. The hint box keeps the hint of the item it describes.
    if (PointIn(HintRect.Rect, x, y)) {
        // HoverZone is deliberately not written here: clearing it would drop the item the box
        // describes as soon as the pointer reached the box.
        SetPointerZone(pzHint);
        return;
    }

    // 9. Over nothing: the Smith and polar read-out follows the pointer.
    SetPointerZone(pzNone);
    HoverZone = hzNone;
    // A repeated event at the same point asks for no repaint. The point is stored for every
    // format, but only an active polar or Smith trace needs the plot redrawn for it.
    if (QPoint(x, y) != HoverPoint) {
        HoverPoint = QPoint(x, y);
        if (active && active->IsPolarOrSmithFormat() && UpdateEnabled())
            Invalidate();
    }
}

// Clears all flags at once instead of one per call as UpdateFirstFlag does, because no further
// moves arrive to clear the rest. The frame's own flags are reset even when Attach fails; only the
// markers need the view.
void TDrawingPlane::HandleMouseLeave()
{
    for (TStatusZone *zone :
         {&CaptionBlockRect, &StartLabelRect, &StartValueRect, &SweepTypeRect, &PointsRect,
          &IFBWRect, &PowerRect, &StopLabelRect, &StopValueRect, &HintRect})
        zone->Hover = false;
    HoverZone = hzNone;
    HoverSubView = 0;
    TraceHover.fill(TTraceHover{});
    if (Attach() && View->MeasureList) {
        // Goes through all traces of the channel, not just those of the hovered pane, so markers
        // lit in another pane are cleared too.
        for (int i = 0; i < View->MeasureList->Count(); ++i) {
            TMarkerList *list = View->MeasureList->GetItem(i)->Markers;
            if (!list)
                continue;
            for (int n = 0; n < list->GetMarkerCount(); ++n)
                if (TMarker *m = list->FindMarker(n))
                    m->ClearHover();
            if (list->EnableReference)
                if (TMarker *r = list->GetReferenceMarker())
                    r->ClearHover();
        }
    }
    HoverPoint = QPoint(0, 0);
    if (UpdateEnabled())
        Invalidate();
}

// Returns the first pane whose rectangle holds the point, or fallback when none does or one pane
// is maximized. HoverPass passes the active pane as fallback and so always has a pane to work on;
// ActivateSubViewAt passes -1 to tell a miss apart. View must be set.
int TDrawingPlane::SubViewAt(int x, int y, int fallback) const
{
    if (View->SubViewMaximized)
        return fallback;
    const int count = std::min(View->GetSubViewCount(), TRangeView::SubViewCount);
    for (int i = 0; i < count; ++i)
        if (PointIn(View->GetSubView(i).ViewRect, x, y))
            return i;
    return fallback;
}

// A click outside every pane, or while one is maximized, changes nothing. A click in another pane
// only makes that pane active and returns.
void TDrawingPlane::ActivateSubViewAt(int x, int y)
{
    const int i = SubViewAt(x, y, -1);
    if (i < 0)
        return;
    if (i != View->ActiveSubView) {
        View->SetActiveSubView(i);
        return;
    }
    // The pane was the active one already, but a trace made active
    // elsewhere (a page, a remote command, a new trace) leaves that pane
    // as it was, so it may no longer hold the channel's active trace: the
    // click then makes the pane's current trace active all the same.
    TSubView &pane = View->GetSubView(i);
    TMeasurement *active = ActiveTrace();
    // The empty-pane test must come before GetTrace below. A null active trace is normally not
    // found among the pane's traces, so the pane's current trace is then made active.
    if (pane.Count() == 0 || !View->MeasureList ||
        std::find(pane.Traces.begin(), pane.Traces.end(), active) != pane.Traces.end())
        return;
    // SetActive is given the trace's own Index, not its position within the pane; the two can
    // differ when the pane holds only some of the traces.
    View->MeasureList->SetActive(pane.GetTrace(pane.GetCurrentIndex())->Index);
}
