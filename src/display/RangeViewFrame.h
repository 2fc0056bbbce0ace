// One channel window. It owns the channel: its stimulus (TRange, a child of
// the scanner), its user calibration, its power-adjust table and its one to
// four traces, and it is the junction between the sweep engine and the
// traces: the range tells it of every measured point, every pass over new
// data, every sweep end and every restart, and the window hands each to the
// traces and asks for a repaint, at most one per 40 ms.
//
// It also keeps the channel's display settings (divisions, title, trace
// layout over up to four panes, marker alignment), the cable settings of the
// distance axis, the correction states, its saved state with the
// calibration and data blobs, and the sweep recorder that writes every
// single or externally triggered sweep to a numbered file.
//
// Setters store only a changed value, clamp it, ask for a repaint and fire
// OnChange, as each one's comment says.

#pragma once

#include "CorrectionState.h"
#include "NotifyEvent.h"
#include "TraceServices.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TCalibr;
class TCustomIniFile;
class TDrawingPlane;
class TMeasureList;
class TMeasurement;
class TPowerAdjust;
class TRange;
class TRangeView;

// One pane of a channel window: the traces it shows (not owned), in trace
// order, and the current one among them. The rectangles are the plot's.
struct TSubView {
    std::vector<TMeasurement *> Traces;
    TRangeView *View = nullptr;
    int CurrentIndex = 0;
    TPlotRect ViewRect;
    TPlotRect ChartRect;
    TPlotRect StripRect;

    int Count() const { return static_cast<int>(Traces.size()); }
    // Trace i of the pane; i within 0..Count()-1.
    TMeasurement *GetTrace(int i) const { return Traces[static_cast<std::size_t>(i)]; }
    // CurrentIndex, first put back to 0 when it is not below Count().
    int GetCurrentIndex();
    // The current trace becomes the one with trace index k, when the pane
    // holds it.
    void SetCurrentByNumber(int k);
    // The n-th trace not displayed OFF; the first trace when there is none.
    TMeasurement *GetVisibleTrace(int n) const;
    // How many traces not displayed OFF stand before the trace.
    int GetVisibleIndex(const TMeasurement *trace) const;
};

class TRangeView : public QWidget, public TChannelWindowServices
{
public:
    static constexpr int SubViewCount = 4;
    // A repaint at most this often (ms).
    static constexpr std::uint32_t RepaintInterval = 40;

    using TMouseDownEvent = std::function<void(TRangeView *sender, Qt::MouseButton button,
                                               Qt::KeyboardModifiers shift, int x, int y)>;
    using TViewEvent = std::function<void(TRangeView *sender)>;

    // A window with one default trace, its range created in the scanner.
    explicit TRangeView(QWidget *owner = nullptr);
    ~TRangeView() override;

    TRangeView(const TRangeView &) = delete;
    TRangeView &operator=(const TRangeView &) = delete;

    // ---- the channel's objects ----
    TRange *GetRange() const override { return Range; }
    TCalibr *GetCalibration() const { return Calibration.get(); }
    TPowerAdjust *GetPowerAdjust() const { return PowerAdjust; }
    TDrawingPlane *GetDrawingPlane() const { return DrawingPlane; }

    // ---- notifications of the owned objects ----
    void OnRangeChanged(void *sender);
    void OnPointMeasured(void *sender);
    void OnSweepFinished(void *sender);
    void UpdateAllMarkers(void *sender);
    void OnCalibrationChanged(void *sender);
    void UpdateWatchDogTimer();

    // ---- channel-level operations ----
    void UpdateChannelState();
    void RecalculateTraces();
    void UpdateCorrectionState();
    void UpdatePowerCorrectionState();
    void ClearCorrection();
    // The throttled repaint; dropped while the window is hidden or display
    // updates are off.
    void RequestRepaint() override;
    // Repaints at once, when the window is shown.
    void InvalidatePlot();
    // A throttled repaint waits for its timer.
    bool IsRepaintPending() const { return UpdateWatchDog.isActive(); }
    int GetCorrectionState() const { return Correction.GetCorrectionState(); }
    int GetPowerCorrectionState() const { return Correction.GetPowerCorrectionState(); }
    TCorrectionState &GetCorrection() { return Correction; }

    // ---- title and panes ----
    int GetCaptionLineCount() const;
    QString GetCaptionLine(int i) const;
    // Pane i, 0..3.
    TSubView &GetSubView(int i) { return SubViews[static_cast<std::size_t>(i)]; }
    int GetSubViewCount() const;
    int GetSubViewIndex(const TMeasurement *trace) const;
    void ArrangeSubViews() override;
    // Deletes the active trace or adds default ones until n exist (1..4).
    void SetTraceCount(int n);
    // The frequencies (MHz) of a second analyzer's points, given in Hz.
    void SetPointFrequencyList(const std::vector<double> &hz);

    // ---- settings ----
    void SetDivisions(int n);
    void SetMeasCaption(const QString &text);
    void SetShowCaption(bool on);
    void SetOneMeasurementMarkers(bool on);
    void SetMarkerAlign(int align) override;
    void SetMarkerAlignKeyword(const QString &text);
    QString GetMarkerAlignKeyword() const;
    void SetTraceLayout(int layout);
    void SetSubViewMaximized(bool on);
    void SetActiveSubView(int i);
    void SetCableType(const QString &name);
    void SetVelocityFactor(double v);
    void SetCableLoss(double v);
    void SetCableLossFrequency(double v);
    void SetEnableCableLoss(bool on);
    void SetStepSweepState(bool on);

    // ---- saved state, calibration files, sweep recording ----
    // mode: 0 state only, 1 with calibration, 2 with measured data, 3 both.
    void SaveState(TCustomIniFile &ini, const QString &section, int mode);
    void LoadState(const TCustomIniFile &ini, const QString &section, int mode);
    // What of the window's sections LoadState could not take as the file
    // holds it, checked before a state changes anything: numbers (and
    // blocks of bytes) that are there but cannot be read go to unread,
    // network files that cannot be loaded to unloaded.
    static void NoteUnreadState(const TCustomIniFile &ini, const QString &section, int mode,
                                QStringList &unread, QStringList &unloaded);
    // False when there is no calibration to write, or the file is missing
    // or holds no valid calibration (the calibration then stays as it was).
    bool SaveCalibration(const QString &fileName);
    bool LoadCalibration(const QString &fileName);
    // The same for the user's file commands, which must say why nothing
    // happened: an abort (code 200) "No calibration to store", or a file
    // failure "<file>: Not a calibration file" (200) or, for a missing file,
    // the system's reason (256).
    void StoreCalibrationFile(const QString &fileName);
    void RecallCalibrationFile(const QString &fileName);
    void RecordIfEnabled();
    void WriteSweepRecord();
    // The number after the highest record in folder that matches mask;
    // RecordNumberLimit when the numbers are used up.
    int NextRecordNumber(const QString &folder, const QString &mask) const;
    static constexpr int RecordNumberLimit = 99999;

    // ---- what the traces read ----
    int Divisions() const override { return FDivisions; }
    double VelocityFactor() const override { return FVelocityFactor; }
    double CableLoss() const override { return FCableLoss; }
    double CableLossFrequency() const override { return FCableLossFrequency; }
    bool CableLossEnabled() const override { return EnableCableLoss; }
    int MarkerAlign() const override { return FMarkerAlign; }
    TPlotRect SubViewPlotRect(const TMeasurement *trace) const override;
    int SweepPosition() const override { return FSweepPosition; }
    void SetLastUpdatedPoint(int point) override { FSweepPosition = point; }
    const TCalRange *CalibrationRange() const override;
    QString CalibrationDate() const override;
    double CalibrationTemperature() const override;
    const TPowerAdjust *PowerAdjustTable() const override { return PowerAdjust; }
    bool IsShowing() const override;
    int CorrectionState() const override { return Correction.GetCorrectionState(); }
    void FireChange(void *sender) override;

    // ---- fields ----
    TMeasureList *MeasureList = nullptr;
    int Tag = 0; // the window index 0..3
    QString MeasCaption;
    bool ShowCaption = false;
    bool OneMeasurementMarkers = false;
    int TraceLayout = 0;
    int ActiveSubView = 0;
    bool SubViewMaximized = false;
    QString CableType;
    bool EnableCableLoss = false;
    bool StepSweep = false;
    bool RecordState = false;
    int RecordFileType = 1; // 0 CSV, 1 S1P, 2 S2P
    // Set by the main window after each sweep: the sweep took over a second.
    bool SweepProgress = false;
    std::vector<double> PointFrequencies; // MHz
    std::uint32_t LastPaintTime = 0;
    // The millisecond tick of the repaint throttle; tests replace it.
    std::function<std::uint32_t()> TickClock;

    TNotifyEvent OnChange;
    TNotifyEvent OnCalibrationChange;
    TMouseDownEvent OnMouseDown;
    TViewEvent OnDblClick;

private:
    void TranslateMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void TranslateDblClick();
    void Notify();
    void SetCableValue(double &field, double v, double low, double high);
    bool HasParentAndVisible() const;
    void RestartScannerAt();
    // True while the scanner measures this window's channel.
    bool ChannelSweeping() const;
    void UpdateMarkersNow();
    void StopRecording(const QString &reason);
    void SaveBlobs(TCustomIniFile &ini, const QString &section, int mode);
    void LoadBlobs(const TCustomIniFile &ini, const QString &section, int mode);

    TDrawingPlane *DrawingPlane = nullptr;
    QTimer UpdateWatchDog;
    TRange *Range = nullptr;
    std::unique_ptr<TCalibr> Calibration;
    TPowerAdjust *PowerAdjust = nullptr;
    std::array<TSubView, SubViewCount> SubViews;
    TCorrectionState Correction{this};

    int FDivisions = 10;
    int FMarkerAlign = 2;
    double FVelocityFactor = 1.0;
    double FCableLoss = 0;
    double FCableLossFrequency = 1000;
    int FSweepPosition = 0;
    // New data came while the marker updates waited for the next repaint.
    bool MarkersPending = false;
};
