// The channel window: its objects, the notifications of the sweep, the
// repaint throttle, the panes and the display and cable settings.

#include "RangeViewFrame.h"

#include "Calibr.h"
#include "DrawingPlaneFrame.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "ViewPropertiesDM.h"

#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{

std::uint32_t SteadyTick()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TScanner *CurrentScanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

// The position of the range's item in the scan list; 0 when it has none.
std::int32_t ScanIndexOf(const TScanner &scanner, const TRange *range)
{
    for (std::size_t i = 0; i < scanner.ScanList.size(); ++i)
        if (scanner.ScanList[i].Range == range)
            return static_cast<std::int32_t>(i);
    return 0;
}

// The panes of a layout (0..5); outside that range the layout shows none,
// which counts as one.
int PanesOfLayout(int layout)
{
    switch (layout) {
    case 1:
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
    case 5:
        return 4;
    default:
        return 1;
    }
}

template <class F> void ForEachTrace(const TMeasureList *list, F &&action)
{
    for (int i = 0; i < list->Count(); ++i)
        action(*list->GetItem(i));
}

} // namespace

// ---------------------------------------------------------------------------
// Panes

int TSubView::GetCurrentIndex()
{
    if (CurrentIndex >= Count())
        CurrentIndex = 0;
    return CurrentIndex;
}

void TSubView::SetCurrentByNumber(int k)
{
    for (int i = 0; i < Count(); ++i)
        if (GetTrace(i)->Index == k) {
            CurrentIndex = i;
            return;
        }
}

TMeasurement *TSubView::GetVisibleTrace(int n) const
{
    int seen = 0;
    for (TMeasurement *trace : Traces)
        if (trace->TraceDisplay != DisplayOff && seen++ == n)
            return trace;
    return Traces.empty() ? nullptr : Traces.front();
}

int TSubView::GetVisibleIndex(const TMeasurement *trace) const
{
    int visible = 0;
    for (const TMeasurement *t : Traces) {
        if (t->Index == trace->Index)
            break;
        if (t->TraceDisplay != DisplayOff)
            ++visible;
    }
    return visible;
}

// ---------------------------------------------------------------------------
// Construction

TRangeView::TRangeView(QWidget *owner) : QWidget(owner), TickClock(SteadyTick)
{
    setVisible(false);
    DrawingPlane = new TDrawingPlane(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DrawingPlane);
    UpdateWatchDog.setSingleShot(true);
    UpdateWatchDog.setInterval(static_cast<int>(RepaintInterval));
    QObject::connect(&UpdateWatchDog, &QTimer::timeout, this, [this] { UpdateWatchDogTimer(); });

    for (TSubView &pane : SubViews)
        pane.View = this;

    Range = TFObject::Create<TRange>(CurrentScanner());
    Range->OnRestart = [this](void *sender) { OnRangeChanged(sender); };
    Range->OnPointUpdated = [this](void *sender) { OnPointMeasured(sender); };
    Range->OnSweepComplete = [this](void *sender) { OnSweepFinished(sender); };
    Range->OnDataRefreshed = [this](void *sender) { UpdateAllMarkers(sender); };

    Calibration = std::make_unique<TCalibr>();
    Calibration->OnChange = [this](void *sender) { OnCalibrationChanged(sender); };

    PowerAdjust = TFObject::Create<TPowerAdjust>(nullptr);
    MeasureList = TFObject::Create<TMeasureList>(nullptr, this);
    PointFrequencies.assign(static_cast<std::size_t>(Range->PointCount()), 0.0);

    DrawingPlane->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                       int y) { TranslateMouseDown(button, shift, x, y); };
    DrawingPlane->OnDblClick = [this] { TranslateDblClick(); };

    MeasureList->AddMeasurement(MeasS11, 0);
}

TRangeView::~TRangeView()
{
    UpdateWatchDog.stop();
    // The traces go first: nothing of theirs may outlive the channel they
    // read.
    TFObject::Destroy(MeasureList);
    MeasureList = nullptr;
    Range->OnRestart = nullptr;
    Range->OnPointUpdated = nullptr;
    Range->OnSweepComplete = nullptr;
    Range->OnDataRefreshed = nullptr;
    TFObject::Destroy(Range);
    Range = nullptr;
    Calibration->OnChange = nullptr;
    Calibration.reset();
    TFObject::Destroy(PowerAdjust);
    PowerAdjust = nullptr;
}

void TRangeView::TranslateMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TRangeView::TranslateDblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// ---------------------------------------------------------------------------
// What the range and the calibration tell the window

void TRangeView::RestartScannerAt()
{
    TScanner *scanner = CurrentScanner();
    if (scanner)
        scanner->Start(ScanIndexOf(*scanner, Range));
}

void TRangeView::OnRangeChanged(void *)
{
    // A channel that is not swept (or one being loaded) restarts nothing.
    if (!Range || !Range->Active)
        return;
    TScanner *scanner = CurrentScanner();
    if (scanner) {
        scanner->Stop();
        scanner->RebuildScanList();
    }
    ForEachTrace(MeasureList, [](TMeasurement &t) { t.AdaptToRange(); });
    UpdateCorrectionState();
    UpdatePowerCorrectionState();
    Notify();
    // The stimulus changed: the sweep restarts at this channel whatever the
    // trigger mode, so the change shows at once.
    RestartScannerAt();
}

void TRangeView::UpdateChannelState()
{
    TScanner *scanner = CurrentScanner();
    if (Range->Active && scanner) {
        scanner->Stop();
        scanner->RebuildScanList();
    }
    ForEachTrace(MeasureList, [](TMeasurement &t) { t.AdaptToRange(); });
    UpdateCorrectionState();
    UpdatePowerCorrectionState();
    Notify();
    if (!Range->Active || !scanner || scanner->TriggerMode == TriggerHold)
        return;
    RestartScannerAt();
}

void TRangeView::OnPointMeasured(void *)
{
    // A new point changes its own value, its neighbours' (formats that read
    // the next point, the group delay's first value) and, when smoothing, the
    // output a half window behind it; only those are drawn anew.
    const TDrawingPlane::TKeepCaches keep(*DrawingPlane);
    const int i = Range->LastPoint;
    ForEachTrace(MeasureList, [&](TMeasurement &t) {
        t.UpdatePoint();
        const int n = t.GetPointCount();
        const int m = t.Smoothing ? SmoothingHalfWidth(static_cast<std::size_t>(std::max(n, 0)),
                                                       t.SmoAperture)
                                  : 0;
        DrawingPlane->PointsChanged(&t, i - m - 1, i + 1);
    });
}

void TRangeView::OnSweepFinished(void *)
{
    ForEachTrace(MeasureList, [](TMeasurement &t) { t.EndOfSweep(); });
    if (MarkersPending)
        UpdateMarkersNow();
    RequestRepaint();
    RecordIfEnabled();
}

bool TRangeView::ChannelSweeping() const
{
    const TScanner *scanner = CurrentScanner();
    if (!scanner || scanner->State != ScanMeas || scanner->CurrentItem < 0 ||
        static_cast<std::size_t>(scanner->CurrentItem) >= scanner->ScanList.size())
        return false;
    return scanner->ScanList[static_cast<std::size_t>(scanner->CurrentItem)].Range == Range;
}

void TRangeView::UpdateMarkersNow()
{
    MarkersPending = false;
    const TDrawingPlane::TKeepCaches keep(*DrawingPlane);
    ForEachTrace(MeasureList, [](TMeasurement &t) { t.Markers->UpdateAll(); });
}

void TRangeView::UpdateAllMarkers(void *)
{
    // New data only moves the markers; the curves' points were reported one
    // by one, so the repaint it asks for keeps the curves. While this
    // channel's sweep runs, its reply batches come faster than the window
    // repaints, and a tracking marker searches the whole trace: the markers
    // then move when the window paints next (or the sweep ends), as the
    // repaint throttle serves the request.
    const TDrawingPlane::TKeepCaches keep(*DrawingPlane);
    if (ChannelSweeping() && TickClock() - LastPaintTime <= RepaintInterval) {
        MarkersPending = true;
        RequestRepaint();
        return;
    }
    UpdateMarkersNow();
    RequestRepaint();
}

void TRangeView::OnCalibrationChanged(void *)
{
    UpdateCorrectionState();
    FireEvent(OnCalibrationChange, this);
}

// ---------------------------------------------------------------------------
// Channel-level operations

void TRangeView::RecalculateTraces()
{
    ForEachTrace(MeasureList, [](TMeasurement &t) { t.Recalculate(); });
}

void TRangeView::UpdateCorrectionState()
{
    Correction.UpdateCorrectionState();
}

void TRangeView::UpdatePowerCorrectionState()
{
    Range->InterpolatePowerAdjust(PowerAdjust);
    Correction.SetPowerCorrectionState(TCorrectionState::DerivePowerState(*Range, PowerAdjust));
}

void TRangeView::ClearCorrection()
{
    PowerAdjust->Clear();
    UpdatePowerCorrectionState();
    Calibration->Clear();
    RequestRepaint();
}

const TCalRange *TRangeView::CalibrationRange() const
{
    return Calibration->GetCalRange();
}

QString TRangeView::CalibrationDate() const
{
    return Calibration->DateText;
}

double TRangeView::CalibrationTemperature() const
{
    return Calibration->Temperature;
}

void TRangeView::FireChange(void *sender)
{
    FireEvent(OnChange, sender);
}

void TRangeView::Notify()
{
    FireEvent(OnChange, this);
}

// ---------------------------------------------------------------------------
// Repaints

bool TRangeView::HasParentAndVisible() const
{
    return parentWidget() && isVisible();
}

bool TRangeView::IsShowing() const
{
    return HasParentAndVisible();
}

void TRangeView::RequestRepaint()
{
    // Whatever asks for a repaint may have changed the curves, even when the
    // throttle or a hidden window drops the request.
    if (!DrawingPlane->KeepingCaches())
        DrawingPlane->DropCaches();
    if (!HasParentAndVisible() || !ViewProperties || !ViewProperties->IsUpdateEnabled())
        return;
    // A request within the interval of the last paint is served by the
    // timer, which keeps its time when it runs already: a burst of requests
    // paints once now and once at its end. (No test of pending paint events:
    // the timer alone keeps the event queue from flooding.)
    const std::uint32_t now = TickClock();
    if (now - LastPaintTime <= RepaintInterval) {
        if (!UpdateWatchDog.isActive())
            UpdateWatchDog.start(static_cast<int>(RepaintInterval));
        return;
    }
    UpdateWatchDog.stop();
    DrawingPlane->Invalidate();
    LastPaintTime = TickClock();
}

void TRangeView::UpdateWatchDogTimer()
{
    UpdateWatchDog.stop();
    if (MarkersPending)
        UpdateMarkersNow();
    if (!HasParentAndVisible())
        return;
    DrawingPlane->Invalidate();
    LastPaintTime = TickClock();
}

void TRangeView::InvalidatePlot()
{
    if (!DrawingPlane->KeepingCaches())
        DrawingPlane->DropCaches();
    if (HasParentAndVisible())
        DrawingPlane->Invalidate();
}

// ---------------------------------------------------------------------------
// Title and panes

int TRangeView::GetCaptionLineCount() const
{
    int count = 1;
    for (qsizetype i = 0; i < MeasCaption.size(); ++i)
        if (MeasCaption[i] == QLatin1Char('\\') && i + 1 < MeasCaption.size())
            ++count;
    return count;
}

QString TRangeView::GetCaptionLine(int i) const
{
    const QStringList lines = MeasCaption.split(QLatin1Char('\\'));
    const int last = GetCaptionLineCount() - 1;
    return lines.value(std::clamp(i, 0, last));
}

int TRangeView::GetSubViewCount() const
{
    return PanesOfLayout(TraceLayout);
}

int TRangeView::GetSubViewIndex(const TMeasurement *trace) const
{
    if (TraceLayout < 0 || TraceLayout > 5)
        return 0;
    return trace->Index % PanesOfLayout(TraceLayout);
}

TPlotRect TRangeView::SubViewPlotRect(const TMeasurement *trace) const
{
    return SubViews[static_cast<std::size_t>(GetSubViewIndex(trace))].ChartRect;
}

void TRangeView::ArrangeSubViews()
{
    for (TSubView &pane : SubViews)
        pane.Traces.clear();
    if (!MeasureList || MeasureList->Count() == 0)
        return;
    TMeasurement *active = MeasureList->GetActive();
    if (SubViewMaximized) {
        const int r = GetSubViewIndex(active);
        TSubView &pane = GetSubView(r);
        pane.Traces.push_back(active);
        pane.SetCurrentByNumber(active->Index);
        SetActiveSubView(r);
        return;
    }
    if (TraceLayout < 0 || TraceLayout > 5)
        return;
    const int panes = PanesOfLayout(TraceLayout);
    ForEachTrace(MeasureList,
                 [&](TMeasurement &t) { GetSubView(t.Index % panes).Traces.push_back(&t); });
    for (int i = 0; i < panes; ++i)
        GetSubView(i).SetCurrentByNumber(active->Index);
    if (ActiveSubView > panes - 1)
        SetActiveSubView(0);
}

void TRangeView::SetActiveSubView(int i)
{
    if (i == ActiveSubView || i < 0 || i >= SubViewCount || GetSubView(i).Count() == 0)
        return;
    ActiveSubView = i;
    TSubView &pane = GetSubView(i);
    MeasureList->SetActive(pane.GetTrace(pane.GetCurrentIndex())->Index);
}

void TRangeView::SetTraceCount(int n)
{
    n = std::clamp(n, 1, TMeasureList::MaxMeasurements);
    while (MeasureList->Count() > n) {
        const int before = MeasureList->Count();
        MeasureList->DeleteActive();
        if (MeasureList->Count() == before)
            break;
    }
    while (MeasureList->Count() < n) {
        const int before = MeasureList->Count();
        MeasureList->AddMeasurement(MeasS11, 0);
        if (MeasureList->Count() == before)
            break;
    }
}

void TRangeView::SetPointFrequencyList(const std::vector<double> &hz)
{
    PointFrequencies.resize(hz.size(), 0.0);
    for (std::size_t i = 0; i < hz.size(); ++i)
        PointFrequencies[i] = hz[i] / 1e6;
}

// ---------------------------------------------------------------------------
// Settings

void TRangeView::SetDivisions(int n)
{
    n = std::clamp(n / 2 * 2, 4, 20);
    if (n == FDivisions)
        return;
    FDivisions = n;
    RequestRepaint();
    Notify();
}

void TRangeView::SetMeasCaption(const QString &text)
{
    MeasCaption = text;
    RequestRepaint();
}

void TRangeView::SetShowCaption(bool on)
{
    if (!parentWidget() || on == ShowCaption)
        return;
    ShowCaption = on;
    RequestRepaint();
    Notify();
}

void TRangeView::SetOneMeasurementMarkers(bool on)
{
    if (!parentWidget() || on == OneMeasurementMarkers)
        return;
    OneMeasurementMarkers = on;
    RequestRepaint();
    Notify();
}

void TRangeView::SetMarkerAlign(int align)
{
    // Read-outs side by side need markers at the same stimulus everywhere.
    if (align == FMarkerAlign || (align == 1 && !MeasureList->MarkerCouple))
        return;
    FMarkerAlign = align;
    RequestRepaint();
    Notify();
}

void TRangeView::SetMarkerAlignKeyword(const QString &text)
{
    static const std::pair<const char *, int> keywords[] = {{"VERT", 0}, {"HOR", 1}, {"NONE", 2}};
    for (const auto &[keyword, align] : keywords)
        if (text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive)) {
            SetMarkerAlign(align);
            return;
        }
}

QString TRangeView::GetMarkerAlignKeyword() const
{
    switch (FMarkerAlign) {
    case 0:
        return QStringLiteral("VERT");
    case 1:
        return QStringLiteral("HOR");
    default:
        return QStringLiteral("NONE");
    }
}

void TRangeView::SetTraceLayout(int layout)
{
    // A layout outside the table would leave every pane empty and the
    // channel blank.
    if (layout == TraceLayout || layout < 0 || layout > 5)
        return;
    TraceLayout = layout;
    ArrangeSubViews();
    RequestRepaint();
    Notify();
}

void TRangeView::SetSubViewMaximized(bool on)
{
    if (on == SubViewMaximized)
        return;
    SubViewMaximized = on;
    ArrangeSubViews();
    RequestRepaint();
    Notify();
}

void TRangeView::SetCableType(const QString &name)
{
    CableType = name;
    Notify();
}

void TRangeView::SetCableValue(double &field, double v, double low, double high)
{
    // The equality test takes the value before clamping, so an
    // out-of-range value is stored (clamped) and notified every time.
    if (!std::isfinite(v) || v == field)
        return;
    field = std::clamp(v, low, high);
    RecalculateTraces();
    Notify();
}

void TRangeView::SetVelocityFactor(double v)
{
    SetCableValue(FVelocityFactor, v, 0.01, 1.0);
}

void TRangeView::SetCableLoss(double v)
{
    SetCableValue(FCableLoss, v, 0.0, 1000.0);
}

void TRangeView::SetCableLossFrequency(double v)
{
    SetCableValue(FCableLossFrequency, v, 0.001, 10000.0);
}

void TRangeView::SetEnableCableLoss(bool on)
{
    if (on == EnableCableLoss)
        return;
    EnableCableLoss = on;
    RecalculateTraces();
    Notify();
}

void TRangeView::SetStepSweepState(bool on)
{
    if (on == StepSweep)
        return;
    StepSweep = on;
    if (Range->Active)
        Range->SetStepMode(on);
}
