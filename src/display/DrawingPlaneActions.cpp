// The click actions of the plot's fields: each edits the setting its field
// shows, through the numeric keypad, the text keyboard, a pick list or the
// segment table that the main window opens (none while it offers none), or
// toggles a flag. The keypads stay open while the user works elsewhere, so
// their getters and setters look the channel, trace and marker up again at
// every call and do nothing once those are gone.

#include "CalRanges.h"
#include "DisplayServices.h"
#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "LanguageDM.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ViewPropertiesDM.h"

#include <QPointer>
#include <algorithm>
#include <tuple>
#include <utility>

namespace
{
// The trace, when the window still holds it.
TMeasurement *LiveTrace(const QPointer<TRangeView> &view, const TMeasurement *trace)
{
    if (!view || !view->MeasureList)
        return nullptr;
    for (int i = 0; i < view->MeasureList->Count(); ++i)
        if (view->MeasureList->GetItem(i) == trace)
            return view->MeasureList->GetItem(i);
    return nullptr;
}

bool UseKeypad()
{
    return !ViewProperties || ViewProperties->UseDigitalPanel;
}

void OpenKeypad(const QString &caption, int unitIndex, int family,
                std::function<void(double)> setter, std::function<double()> getter)
{
    GetDisplayServices().OpenNumericKeypad(Translate(caption), unitIndex, family, std::move(setter),
                                           std::move(getter));
}
} // namespace

void TDrawingPlane::EditCaption()
{
    HoverZone = hzNone;
    QString text = View->MeasCaption;
    // The keyboard is modal: the window may be gone when it closes.
    const QPointer<TDrawingPlane> self(this);
    if (GetDisplayServices().EditText(text) && self && Attach())
        ApplyCaption(text);
}

void TDrawingPlane::ApplyCaption(const QString &text)
{
    View->SetMeasCaption(text);
}

TMeasurement *TDrawingPlane::TimeDomainTrace() const
{
    TMeasurement *t = ActiveTrace();
    return t && t->EnableTransform ? t : nullptr;
}

void TDrawingPlane::ToggleCenterSpan()
{
    if (TMeasurement *t = TimeDomainTrace())
        t->TimeCenterPriority = !t->TimeCenterPriority;
    else
        Range->SetCenterPriority(!Range->FreqCenterPriority);
    Invalidate();
}

// The stimulus fields edit the transform window (in the trace's display
// unit) while the active trace shows the time domain, else the channel's
// frequencies (MHz).
double TDrawingPlane::GetStartOrCenter() const
{
    if (!Range)
        return 0;
    if (const TMeasurement *t = TimeDomainTrace())
        return t->TimeCenterPriority ? t->GetTransformCenterInUnits()
                                     : t->GetTransformStartInUnits();
    return Range->FreqCenterPriority ? Range->CenterFrequency() : Range->MinFrequency;
}

void TDrawingPlane::SetStartOrCenter(double value)
{
    if (!Range)
        return;
    if (TMeasurement *t = TimeDomainTrace()) {
        if (t->TimeCenterPriority)
            t->SetTransformCenterInUnits(value);
        else
            t->SetTransformStartInUnits(value);
    } else if (Range->FreqCenterPriority) {
        Range->SetCenterFrequency(value);
    } else {
        Range->SetStartFrequency(value);
    }
}

double TDrawingPlane::GetStopOrSpan() const
{
    if (!Range)
        return 0;
    if (const TMeasurement *t = TimeDomainTrace())
        return t->TimeCenterPriority ? t->GetTransformSpanInUnits() : t->GetTransformStopInUnits();
    return Range->FreqCenterPriority ? Range->Span() : Range->MaxFrequency;
}

void TDrawingPlane::SetStopOrSpan(double value)
{
    if (!Range)
        return;
    if (TMeasurement *t = TimeDomainTrace()) {
        if (t->TimeCenterPriority)
            t->SetTransformSpanInUnits(value);
        else
            t->SetTransformStopInUnits(value);
    } else if (Range->FreqCenterPriority) {
        Range->SetSpan(value);
    } else {
        Range->SetStopFrequency(value);
    }
}

// The keypad of a stimulus field: the segment table in a segment sweep.
// The keypad starts in MHz, or in the unit of a time-domain trace (ns,
// m or ft).
static void EnterStimulus(TDrawingPlane *plane, TRange *range, const QString &caption,
                          double (TDrawingPlane::*get)() const, void (TDrawingPlane::*set)(double))
{
    const TMeasurement *t = plane->TimeDomainTrace();
    if (!t && range->SweepMode == SweepSegm) {
        GetDisplayServices().OpenSegmentTable();
        return;
    }
    if (!UseKeypad())
        return;
    int family = 0, unit = 1;
    if (t) {
        static const std::pair<int, int> TimeUnits[] = {{1, 3}, {2, 0}, {3, 1}};
        std::tie(family, unit) = TimeUnits[std::clamp(t->MetricSystem, 0, 2)];
    }
    const QPointer<TDrawingPlane> self(plane);
    OpenKeypad(
        caption, unit, family,
        [self, set](double v) {
            if (self && self->Attach())
                (self.data()->*set)(v);
        },
        [self, get] { return self && self->Attach() ? (self.data()->*get)() : 0.0; });
}

void TDrawingPlane::EnterStartOrCenter()
{
    const TMeasurement *t = TimeDomainTrace();
    const bool centre = t ? t->TimeCenterPriority : Range->FreqCenterPriority;
    EnterStimulus(this, Range, centre ? QStringLiteral("Center") : QStringLiteral("Start"),
                  &TDrawingPlane::GetStartOrCenter, &TDrawingPlane::SetStartOrCenter);
}

void TDrawingPlane::EnterStopOrSpan()
{
    const TMeasurement *t = TimeDomainTrace();
    const bool centre = t ? t->TimeCenterPriority : Range->FreqCenterPriority;
    EnterStimulus(this, Range, centre ? QStringLiteral("Span") : QStringLiteral("Stop"),
                  &TDrawingPlane::GetStopOrSpan, &TDrawingPlane::SetStopOrSpan);
}

void TDrawingPlane::ShowSweepTypeList()
{
    GetDisplayServices().OpenPickList(TPickListKind::SweepType);
}

void TDrawingPlane::ShowPointsList()
{
    if (Range->SweepMode == SweepSegm)
        GetDisplayServices().OpenSegmentTable();
    else
        GetDisplayServices().OpenPickList(TPickListKind::Points);
}

void TDrawingPlane::ShowIFBWList()
{
    if (Range->SweepMode == SweepSegm && Range->SegmentListIFBW)
        GetDisplayServices().OpenSegmentTable();
    else
        GetDisplayServices().OpenPickList(TPickListKind::IFBW);
}

void TDrawingPlane::ShowPowerList()
{
    if (Range->SweepMode == SweepSegm && Range->SegmentListPower)
        GetDisplayServices().OpenSegmentTable();
    else
        GetDisplayServices().OpenPickList(TPickListKind::PowerMode);
}

void TDrawingPlane::ShowMeasModeList()
{
    GetDisplayServices().OpenPickList(TPickListKind::MeasMode);
}

void TDrawingPlane::ShowFormatList()
{
    GetDisplayServices().OpenPickList(TPickListKind::Format);
}

void TDrawingPlane::ShowTraceDisplayList()
{
    GetDisplayServices().OpenPickList(TPickListKind::TraceDisplay);
}

std::pair<int, int> TDrawingPlane::ScaleKeypadUnits(int format, bool power)
{
    switch (format) {
    case FormatMlog:
    case FormatCableLoss:
        return {power ? 6 : 4, 0};
    case FormatGDelay:
        return {1, 3};
    case FormatMlin:
        return {power ? 7 : 5, 0};
    default:
        return {5, 0};
    }
}

// The keypad of a trace's scale or reference value, in the units of its
// format.
static void EnterTraceValue(TRangeView *window, TMeasurement *trace, const QString &caption,
                            double (TMeasurement::*get)() const, void (TMeasurement::*set)(double))
{
    if (!trace || !UseKeypad())
        return;
    const auto [family, unit] =
        TDrawingPlane::ScaleKeypadUnits(trace->TraceFormat, trace->MeasMode == MeasPower);
    const QPointer<TRangeView> view(window);
    OpenKeypad(
        caption, unit, family,
        [view, trace, set](double v) {
            if (TMeasurement *t = LiveTrace(view, trace))
                (t->*set)(v);
        },
        [view, trace, get] {
            const TMeasurement *t = LiveTrace(view, trace);
            return t ? (t->*get)() : 0.0;
        });
}

void TDrawingPlane::EnterScale(int traceIndex)
{
    EnterTraceValue(View, TraceAt(traceIndex), QStringLiteral("Scale"),
                    &TMeasurement::GetScaleDivDisplay, &TMeasurement::SetScaleDivDisplay);
}

void TDrawingPlane::EnterRefValue(int traceIndex)
{
    EnterTraceValue(View, TraceAt(traceIndex), QStringLiteral("Reference Value"),
                    &TMeasurement::GetRefValue, &TMeasurement::SetRefValue);
}

void TDrawingPlane::EditMarker(TMeasurement *trace, TMarker *marker)
{
    if (!trace || !marker || !trace->Markers)
        return;
    // A table never drawn has no place to store yet.
    if (marker->HoverRect.Right == marker->HoverRect.Left && !FBackBuffer.isNull()) {
        TCanvas canvas(&FBackBuffer);
        canvas.Font.Name = Look().GetFontName();
        canvas.Font.Size = Look().GetFontSize();
        DrawMarkerReadout(canvas, trace);
    }
    trace->Markers->StoreReadoutPosition();
    if (!UseKeypad())
        return;
    QString caption = QStringLiteral("Frequency");
    int unit = 1, family = 0;
    if (trace->EnableTransform) {
        caption = QStringLiteral("Distance");
        switch (trace->MetricSystem) {
        case 1:
            unit = 0;
            family = 2;
            break;
        case 2:
            unit = 1;
            family = 3;
            break;
        default:
            // Any other system reads in nanoseconds, like the trace itself.
            unit = 3;
            family = 1;
            break;
        }
    }
    const QPointer<TRangeView> view(View);
    const int number = marker->Tag;
    const auto live = [view, trace, number]() -> TMarker * {
        TMeasurement *t = LiveTrace(view, trace);
        return t && t->Markers ? t->Markers->FindMarker(number) : nullptr;
    };
    OpenKeypad(
        caption, unit, family,
        [live](double v) {
            if (TMarker *m = live())
                m->SetRelativeArgument(v);
        },
        [live] {
            const TMarker *m = live();
            return m ? m->GetRelativeArgument() : 0.0;
        });
}
