// One trace of a channel window: which quantity of the channel's points it
// shows (the measured parameter), in which of 18 display formats and scale,
// through which processing (phase offset, electrical delay, data math with a
// memory trace, time-domain gating and transform, conversion, smoothing,
// hold); with its markers, limit and ripple tests and memory traces.
//
// The trace keeps five working arrays of one complex value per channel point:
// the stage-1 array (the measured parameter after phase offset, electrical
// delay and data math), the time-domain array, the formatted array, the
// processed array (what the plot, the markers and the read-outs take) and the
// hold buffer. It recomputes them fully after a setting changed
// (Recalculate), point by point during a sweep (UpdatePoint) and after a
// stimulus change (AdaptToRange).
//
// Inside the trace stimuli are in display units: MHz for frequency sweeps,
// dBm for power sweeps, ms for zero span, and ns, metres or feet on the
// time-domain axis; group delay is in ns. The remote front ends speak API
// units (Hz, s, m, ft) and convert with the trace's own conversions.
//
// Setters do nothing when the value counts as unchanged or is not a number;
// otherwise they clamp or refuse as their rule says, store, recalculate when
// the value enters the chain, and fire the window's change event with the
// trace as sender. Everything runs on the main thread.

#pragma once

#include "ComplexMath.h"
#include "FStorage.h"
#include "FreqTimeGate.h"
#include "Kaiserwindowunit.h"
#include "Range.h"
#include "RunningSmoother.h"
#include "TraceServices.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

class TChannelWindowServices;
class TCustomIniFile;
class TFormat;
class TFormatList;
class TLimitLine;
class TMarker;
class TMarkerList;
class TMeasureList;
class TMemoryList;
class TMemoRange;
class TRippleLine;

// Data math with the active memory trace.
enum : int { MathDiv = 0, MathMult = 1, MathSubt = 2, MathAdd = 3, MathNorm = 4 };
// Conversion types.
enum : int { ConvImpedance = 0, ConvAdmittance = 1, ConvInverse = 2, ConvConjugate = 3 };
// What the trace shows.
enum : int { DisplayData = 0, DisplayMemory = 1, DisplayDataMemory = 2, DisplayOff = 3 };
// Hold types.
enum : int { HoldOff = 0, HoldMax = 1, HoldMin = 2 };

// Results of the marker math of a trace.
struct TTraceStatistics {
    double Min = 0;
    double MinStimulus = 0;
    double Max = 0;
    double MaxStimulus = 0;
    double Mean = 0;
    double StdDev = 0;
};
struct TFlatnessResult {
    double LineStart = 0; // the reference line at its first and last point
    double LineEnd = 0;
    double Rise = 0;
    double Above = 0;          // largest deviation of a point above the line
    double Below = 0;          // largest deviation below it, as a positive number
    double DeviationValue = 0; // value and stimulus of the largest deviation
    double DeviationStimulus = 0;
};
struct TFilterResult {
    double PassbandMin = 0;
    double PassbandRipple = 0;
    double Stopband = 0; // largest stop-band value less the pass-band minimum
};
struct TBandwidthResult {
    double Left = 0; // the two crossings' stimuli
    double Right = 0;
    double CenterValue = 0;
};

// Phase offset (degrees) and electrical delay (seconds) as the first stage
// applies them: worked out once per pass, then applied per point.
struct TStage1Terms {
    TStage1Terms() = default;
    TStage1Terms(double phaseOffset, double electricalDelay);
    bool Rotate = false;
    TComplex Rotation{1, 0};
    bool Delay = false;
    double DelayFactor = 0; // radians per MHz
    TComplex Apply(TComplex v, double frequencyMHz) const
    {
        if (Rotate)
            v = v * Rotation;
        if (Delay) {
            const double phi = DelayFactor * frequencyMHz;
            v = v * TComplex{std::cos(phi), std::sin(phi)};
        }
        return v;
    }
};

// Data math of value v with the memory's value m; a division by a memory
// value that counts as zero gives 0 + 0j.
TComplex ApplyDataMath(int math, TComplex v, TComplex m);

// What the gate and the transform of a sweep read besides the trace's time
// window, response and reflection type: the sweep's frequencies, the
// window shape, the gate, and the caches to work in. A trace fills it from
// itself and its channel; a memory trace from its own settings and its
// stimulus snapshot, so both run the same stages.
struct TTimeDomainSource {
    double StartMHz = 0;
    double StopMHz = 0;
    int PointCount = 0;
    // Frequency (MHz) of point i < PointCount.
    double (*Frequency)(const void *points, int i) = nullptr;
    const void *Points = nullptr;
    double Beta = 6.0;
    double GatingStart = -1e-8;
    double GatingStop = 1e-8;
    int GatingType = 0;
    int GatingShape = 1;
    TKaiserWindow *Window = nullptr;
    TFreqTimeGate *Gate = nullptr;
    std::vector<TComplex> *WindowedSweep = nullptr;
    std::vector<TComplex> *GateWork = nullptr;
    double PointFrequency(int i) const { return Frequency(Points, i); }
};

class TMeasurement : public TFContainer
{
public:
    // A trace of list's channel in format, measuring parameter (which goes
    // through SetMeasMode's refusal rules).
    TMeasurement(TMeasureList *list, int format, int parameter);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    TMeasureList *List() const { return FList; }
    TChannelWindowServices *Window() const { return FWindow; }
    TRange *GetRange() const { return FRange; }

    // ---- measured parameter, conversion, keywords ----
    void SetMeasMode(int mode);
    QString GetMeasModeName() const;
    QString GetMeasModeKeyword() const;
    // Exact, case-sensitive names; anything else is ignored.
    void SetMeasModeByKeyword(const QString &text);
    bool IsPort2Receiver() const;
    bool IsPort2Source() const;
    void SetFormat(int format);
    bool IsFormatAllowed(int /*format*/) const { return true; }
    void SetTraceDisplay(int display);
    void SetConversion(bool on);
    void SetConversionType(int type);
    QString GetConversionName() const;
    QString GetConversionKeyword() const;
    // Raises EAbort "Invalid conversion specifier" (217) on no match.
    void SetConversionByKeyword(const QString &text);
    void SetPhaseOffset(double degrees);
    void SetElectricalDelay(double seconds);
    void SetTransformEnabled(bool on);
    void SetReflectionType(int type);
    QString GetReflectionTypeKeyword() const;
    // Raises EAbort "Invalid Reflection Type specifier" (219) on no match.
    void SetReflectionTypeByKeyword(const QString &text);
    void SetMetricSystem(int system);
    QString GetMetricSystemKeyword() const;
    // Raises EAbort "Illegal parameter value" (224) on no match.
    void SetMetricSystemByKeyword(const QString &text);
    void SetLimitTest(bool on);
    void SetShowLimit(bool on);
    void SetShowFailSign(bool on);
    void SetRippleTest(bool on);
    void SetShowRippleLimit(bool on);
    void SetShowRippleFailSign(bool on);

    // The channel's sweep ended.
    void EndOfSweep();

    // ---- limit and ripple table files ----
    // A bare name goes to the home folder's "Limit" folder; a name without
    // extension gets ".lim" (".rlm"). The file is replaced in one step;
    // a failed write raises EAbort "Can not write file ..." (200) and leaves
    // the old file whole.
    void SaveLimitFile(const QString &fileName);
    void SaveRippleFile(const QString &fileName);
    // Reads the name as given. A name that names no readable file raises
    // EAbort "File name not found" (256) and changes nothing; a file
    // without the section empties the set-up.
    void LoadLimitFile(const QString &fileName);
    void LoadRippleFile(const QString &fileName);

    // ---- analysis functions ----
    // Settings in API units (Hz, s, m or ft for stimuli; s for group delay);
    // stored in display units. A setter that changes a value hands the
    // analysis range on to the coupled traces of the list.
    void SetAnalysisStart(double x);
    void SetAnalysisStop(double x);
    double GetAnalysisStart() const { return DisplayToStimulus(AnalysisStart); }
    double GetAnalysisStop() const { return DisplayToStimulus(AnalysisStop); }
    void SetAnalysisRangeOn(bool on);
    void SetAnalysisPeakExcursion(double value);
    double GetAnalysisPeakExcursion() const { return DisplayToResponse(AnalysisPeakExcursion); }
    void SetAnalysisPeakPolarity(int polarity);
    void SetAnalysisTarget(double value);
    double GetAnalysisTarget() const { return DisplayToResponse(AnalysisTarget); }
    void SetAnalysisTransition(int transition);
    void SetAnalysisFunction(const QString &keyword);
    // Takes source's analysis range (start, stop and its switch).
    void CopyAnalysisRange(const TMeasurement &source);
    // Runs the function AnalysisFunction names into AnalysisResults (value
    // in the real part, stimulus or 0 in the imaginary part, API units).
    void RunAnalysis();

    // ---- formats and scales ----
    TFormat *CurrentFormat() const;
    QString GetFormatKeyword() const;
    QString GetFormatName() const;
    // Raises EAbort "Invalid format specifier" (209) on no match.
    void SetFormatByKeyword(const QString &text);
    bool IsPolarOrSmithFormat() const { return TraceFormat >= 8 && TraceFormat <= 15; }
    double GetScaleDiv() const;
    void SetScaleDiv(double scale);
    double GetRefValue() const;
    void SetRefValue(double value);
    int GetRefPosition() const;
    void SetRefPosition(int position);
    double GetRefValueMax() const;
    double GetRefValueMin() const;
    double GetTopValue() const;
    double GetFullScale() const;
    void SetFullScale(double fullScale);
    double GetScaleDivDisplay() const;
    void SetScaleDivDisplay(double value);
    double GetRefValueDisplay() const { return GetRefValue(); }
    void SetRefValueDisplay(double value) { SetRefValue(value); }
    void AutoScale();
    void AutoReference();

    // ---- value access; an index outside the arrays reads 0 ----
    unsigned GetPointCount() const { return static_cast<unsigned>(Processed.size()); }
    double GetStimulus(int i) const;
    double GetValue(int i) const;
    TComplex GetComplex(int i) const;
    // The last point at or below x, clamped to the ends; 0 without points.
    int FindPointIndex(double x) const;
    double InterpolateValue(double x) const;
    TComplex InterpolateComplex(double x) const;
    // Stimulus at a fraction (0..1) of the stimulus axis.
    double FractionToStimulus(double fraction) const;
    // The fraction of the stimulus axis at a stimulus (clamped into the sweep).
    double StimulusToFraction(double x) const;
    // The channel frequency (MHz) at a fraction, also while the trace shows
    // the time domain.
    double FractionToFrequency(double fraction) const;
    // The displayed values as contiguous arrays, for the plot to map and
    // reduce per pixel column: the complex values shown (hold buffer while a
    // hold is on), their scalar values and the stimuli, N entries each.
    std::span<const TComplex> GetDisplayedData() const;
    std::span<const double> GetValueArray() const;
    std::span<const double> GetStimulusArray() const;
    // The values (stimuli) of points first, first + 1, ... into out, each
    // exactly what GetValue (GetStimulus) gives for it, 0 outside the
    // trace. A repaint reads whole sweeps through these: the choices that
    // hold for every point are made once, not per point.
    void ReadValues(int first, std::span<double> out) const;
    void ReadStimuli(int first, std::span<double> out) const;
    // True when the stimulus of each point is the channel's own (its
    // frequency, power or time): every such trace of one channel reads the
    // same stimuli, so a repaint can read them once for all of them.
    bool HasChannelStimuli() const;

    // ---- marker searches and marker math ----
    // Positions are fractions of the stimulus axis; start and stop are
    // stimuli. A search that finds nothing returns false and leaves its
    // position output as it was. None of them allocates: they run for every
    // tracking marker at every sweep end.
    //
    // Runs the marker's search function over start..stop and moves the
    // marker onto what it finds.
    bool MarkerSearch(TMarker &marker, double start, double stop);
    bool SearchMaxMin(bool maximum, double start, double stop, double &fraction) const;
    bool SearchPeak(const TMarker &marker, double &fraction, double start, double stop) const;
    bool SearchMaxPeak(const TMarker &marker, double &fraction, double start, double stop) const;
    bool SearchPeakLeft(const TMarker &marker, double &fraction, double start, double stop) const;
    bool SearchPeakRight(const TMarker &marker, double &fraction, double start, double stop) const;
    bool FindPeakLeft(bool positive, double &fraction, double excursion, double start,
                      double stop) const;
    bool FindPeakRight(bool positive, double &fraction, double excursion, double start,
                       double stop) const;
    // The next (previous) point from i on that stands strictly above its
    // neighbours in sign * value; the last (first) point when there is none.
    int NextExtremum(int i, int sign) const;
    int PrevExtremum(int i, int sign) const;
    bool SearchTarget(const TMarker &marker, double &fraction, double start, double stop) const;
    bool SearchTargetLeft(const TMarker &marker, double &fraction, double start, double stop) const;
    bool SearchTargetRight(const TMarker &marker, double &fraction, double start,
                           double stop) const;
    // Crossings of target with transition 0 rising, 1 falling, 2 either
    // (along increasing stimulus); x is a stimulus in and out.
    bool FindTargetLeft(int transition, double &x, double target, double start, double stop) const;
    bool FindTargetRight(int transition, double &x, double target, double start, double stop) const;
    // The bandwidth read-out with the marker list's settings.
    bool RunBandwidthSearch(TBandwidthResult &result) const;
    bool BandwidthSearchAt(double x, double level, TBandwidthResult &result) const;
    bool NotchSearchAt(double x, double level, TBandwidthResult &result) const;
    // Statistics between two stimuli (either order) and over the whole trace.
    TTraceStatistics GetRangeStatistics(double x1, double x2, bool wantStdDev) const;
    TTraceStatistics GetTraceStatistics(bool wantStdDev) const;
    // Flatness of x1..x2 (x1 <= x2) against the line through the points at or
    // below the two ends.
    TFlatnessResult GetFlatness(double x1, double x2) const;
    // Pass band x1..x2, stop band y1..y2 (each the lower first).
    bool FilterStatistics(double x1, double x2, double y1, double y2, bool stopbandValid,
                          TFilterResult &result) const;

    // ---- texts and units ----
    QString FormatStimulusText(int digits, double value) const;
    QString FormatResponseText(int digits, double value) const;
    QString GetResponseUnit() const;
    QString GetStimulusUnit() const;
    static QString GetComplexColumnName(int format, int part);
    double DisplayToStimulus(double x) const;
    double StimulusToDisplay(double x) const;
    double DisplayToTime(double x) const;
    double TimeToDisplay(double x) const;
    double DisplayToResponse(double x) const;
    double ResponseToDisplay(double x) const;

    // ---- processing chain ----
    void Recalculate();
    void UpdatePoint();
    void AdaptToRange();
    void FetchPoint(int i);
    bool HasCompatibleMemory() const;
    void TimeDomainStage();
    int GetDataMath() const;
    void SetDataMath(int math);
    QString GetDataMathName() const;
    QString GetDataMathKeyword() const;
    // Raises EAbort "Invalid data math specifier" (210) on no match.
    void SetDataMathByKeyword(const QString &text);
    TComplex GetStageComplex(int i) const;
    TComplex GetFormattedComplex(int i) const;
    // Both raise EAbort "Parameter error" (220) unless data holds N values.
    void SetComplexData(const std::vector<TComplex> &data);
    void SetFormattedData(const std::vector<TComplex> &data);
    // Hands out the partial-update window and advances it.
    TNewData TakeDataUpdate();

    // ---- what remote control reads and writes through the channel window ----
    // The keyword setters take any text that begins with a keyword (case
    // ignored). An unknown gate shape raises EAbort "Invalid gating shape
    // specifier" (218), an unknown gate type "Invalid gating type specifier"
    // (219); an unknown window keyword changes nothing.
    void SetGatingShapeKeyword(const QString &text);
    QString GetGatingShapeKeyword() const;
    void SetGatingTypeKeyword(const QString &text);
    QString GetGatingTypeKeyword() const;
    void SetTransformWindowKeyword(const QString &text);
    QString GetTransformWindowKeyword() const;
    // "NONE", "COR", "C?" or "C!": the channel's correction as it applies to
    // this trace (only S11 is corrected).
    QString GetCorrectionStateKeyword() const;
    // Stores count values of data from index first into the displayed array
    // as they are (group delay from seconds to nanoseconds) and moves the
    // window's sweep position behind them. The arrays take data's length
    // first. A run outside data raises EAbort "Parameter error" (220) before
    // anything changes.
    void SetPartialData(const std::vector<TComplex> &data, std::int64_t first, std::int64_t count);
    // While the window is shown: markers, the enabled tests and a repaint.
    void RefreshMarkersAndTests();

    // ---- conversion and format of a point ----
    void ConvertAndFormatPoint(int i, std::vector<TComplex> &w);
    std::pair<double, double> FormatComplexValue(TComplex v) const;
    // True when FormatComplexValue gives the stored value as it is (only a
    // zero becomes 1e-10): the rectangular formats, formatted as the point
    // is processed.
    bool FormatKeepsStoredValue() const;
    // A memory trace's conversion and format with the trace's settings: w
    // (converted in place) into out, with the memory's own measured
    // parameter and point frequencies, always in point order.
    void ConvertAndFormatMemory(int measMode, const TMemoRange &snapshot, std::vector<TComplex> &w,
                                std::vector<TComplex> &out) const;

    // ---- smoothing and hold ----
    // The smoothing and hold step for measured point i into dest (the
    // processed array). With smoothing on the output runs m points behind
    // the input; the last point writes the outputs still outstanding.
    void SmoothAndHoldPoint(int i, std::vector<TComplex> &dest);
    // The same for every point of a full pass, in ascending order.
    void SmoothAndHoldAll();
    // Restarts the hold from the current processed values.
    void StoreHoldBuffer();
    void SetSmoothing(bool on);
    void SetSmoothingAperture(double percent);
    void SetHoldType(int type);
    void EnableMaxHold();
    bool IsMaxHold() const { return HoldType == HoldMax; }
    // True when the readers take the hold buffer: a hold is on, and the
    // format is not one of the Smith and polar formats, which never hold.
    bool ShowsHold() const { return HoldType != HoldOff && !IsPolarOrSmithFormat(); }
    // True when a sweep only fetches per point and the end of the sweep runs
    // the rest: the time-domain stages need the whole sweep, and on a
    // reverse-swept channel unwrapped phase, group delay and smoothing read
    // neighbours the sweep has not measured yet.
    bool DefersToSweepEnd() const;

    // ---- time domain ----
    double GetMinTime() const;
    double GetMaxTime() const;
    void CompleteTimeDomain();
    void SetTransformStart(double t);
    void SetTransformStop(double t);
    void SetTransformCenter(double c);
    void SetTransformSpan(double s);
    double GetTransformCenter() const { return (TransformStart + TransformStop) / 2; }
    double GetTransformSpan() const { return TransformStop - TransformStart; }
    // The transform window in the display unit of MetricSystem (ns, m, ft).
    double GetTransformStartInUnits() const { return TimeToUnits(TransformStart); }
    double GetTransformStopInUnits() const { return TimeToUnits(TransformStop); }
    // The time (or distance) of sample i of a time-domain array of count
    // samples, in the display unit: the transform computes its samples
    // evenly from the window's start to its stop, both included.
    double TransformSampleInUnits(int i, std::size_t count) const;
    double GetTransformCenterInUnits() const { return TimeToUnits(GetTransformCenter()); }
    double GetTransformSpanInUnits() const { return TimeToUnits(GetTransformSpan()); }
    void SetTransformStartInUnits(double x) { SetTransformStart(UnitsToTime(x)); }
    void SetTransformStopInUnits(double x) { SetTransformStop(UnitsToTime(x)); }
    void SetTransformCenterInUnits(double x) { SetTransformCenter(UnitsToTime(x)); }
    void SetTransformSpanInUnits(double x) { SetTransformSpan(UnitsToTime(x)); }
    void SetGatingStart(double t);
    void SetGatingStop(double t);
    void SetGatingCenter(double c);
    void SetGatingSpan(double s);
    double GetGatingCenter() const { return (GatingStart + GatingStop) / 2; }
    double GetGatingSpan() const { return GatingStop - GatingStart; }
    // The gate in the display unit of MetricSystem (ns, m, ft).
    double GetGatingStartInUnits() const { return TimeToUnits(GatingStart); }
    double GetGatingStopInUnits() const { return TimeToUnits(GatingStop); }
    double GetGatingCenterInUnits() const { return TimeToUnits(GetGatingCenter()); }
    double GetGatingSpanInUnits() const { return TimeToUnits(GetGatingSpan()); }
    void SetGatingStartInUnits(double x) { SetGatingStart(UnitsToTime(x)); }
    void SetGatingStopInUnits(double x) { SetGatingStop(UnitsToTime(x)); }
    void SetGatingCenterInUnits(double x) { SetGatingCenter(UnitsToTime(x)); }
    void SetGatingSpanInUnits(double x) { SetGatingSpan(UnitsToTime(x)); }
    // The Kaiser shape, 0..13 in steps of 0.001.
    void SetBeta(double beta);
    // 0 minimum (shape 0), 1 normal (6), 2 maximum (13); the getter answers
    // 3 for any other shape.
    void SetWindowType(int type);
    int GetWindowType() const;
    // The impulse width (the rise time for the step) at the trace's shape
    // and the channel's span, in seconds; the setter picks the shape for it.
    double GetImpulseWidth() const;
    void SetImpulseWidth(double width);
    void SetResponseType(int type);
    void SetGatingType(int type);
    void SetGatingShape(int shape);
    // Refused (forced off) unless S11 is measured on a linear sweep without
    // frequency offset and with a non-zero span.
    void SetGatingEnabled(bool on);
    // Remote keywords: "BPAS"/"LPAS" for the transform type, "IMP"/"STEP"
    // for the low-pass stimulus; unknown texts are ignored.
    void SetTransformTypeByKeyword(const QString &text);
    QString GetTransformTypeKeyword() const;
    void SetStimulusTypeByKeyword(const QString &text);
    QString GetStimulusTypeKeyword() const;

    // output[k] = sum over n < P of input[n] A^(n + s) W^(-(n + s) k) for
    // k < Q (P, Q the vectors' sizes; output keeps its size), by chirp-z
    // through FftWorkA and FftWorkB. A zero W gives NaN.
    void TimeDomainTransform(const std::vector<TComplex> &input, std::vector<TComplex> &output,
                             TComplex w, TComplex a, double s);
    // The response selected by ResponseType of the N-point sweep input, at
    // N times over the transform window. input and output may be the same
    // vector. Fewer than two points pass unchanged.
    void TransformSweep(const std::vector<TComplex> &input, std::vector<TComplex> &output);
    // The sweep input gated by the trace's gate settings, N points.
    // Fewer than two points pass unchanged.
    void GateSweep(const std::vector<TComplex> &input, std::vector<TComplex> &output);
    // The same two stages with the frequencies, shape, gate and caches of
    // source (a memory trace's), and the trace's time window, response,
    // reflection type and cable settings.
    void TransformSweep(const TTimeDomainSource &source, const std::vector<TComplex> &input,
                        std::vector<TComplex> &output);
    void GateSweep(const TTimeDomainSource &source, const std::vector<TComplex> &input,
                   std::vector<TComplex> &output);
    // The trace's own source.
    TTimeDomainSource OwnTimeDomainSource();
    // Makes the channel's grid harmonic (start = step), as the low-pass
    // responses expect, and its sweep linear.
    void SetLowPassFrequencies();

    // ---- Touchstone export ----
    // v (one value per channel point) with the trace's phase offset, delay,
    // data math with memory (when it holds one value per point), gate, and
    // smoothing with the trace's aperture whatever its smoothing switch.
    void ProcessExportData(std::vector<TComplex> &v, const std::vector<TComplex> &memory);
    // The channel's corrected S-parameters as a two-port file (type 1) or a
    // one-port file of S11 (S22 when the trace's source is port 2); format
    // 0 RI, 1 MA, 2 DB; unit 0 Hz ... 3 GHz. A failed write raises EAbort
    // "Can not write file ..." (200) and leaves the old file whole.
    void SaveTouchstone(const QString &fileName, int type, int format, int unit,
                        bool includeProcessing);
    QByteArray TouchstoneText(int type, int format, int unit, bool includeProcessing,
                              const QString &identification, const QString &dateText);

    // ---- state ----
    void SaveToIni(TCustomIniFile &ini, const QString &section) const;
    // Fields are assigned directly (no setter, no event); each value is
    // pulled into its setter's range and an unknown code or a non-finite
    // number takes the default. The caller adapts the trace afterwards.
    void LoadFromIni(const TCustomIniFile &ini, const QString &section);
    // The numbers of the section (and of those it leads to) that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything: the reader would take defaults for them.
    static void NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                 QStringList &unread);

    // Position in the trace list.
    int Index = 0;

    // Owned objects.
    TFormatList *Formats = nullptr;
    TLimitLine *LimitLine = nullptr;
    TRippleLine *RippleLine = nullptr;
    TMarkerList *Markers = nullptr;
    TMemoryList *Memories = nullptr;

    int MeasMode = MeasS11;
    int TraceFormat = 0;
    int TraceDisplay = DisplayData;

    double PhaseOffset = 0;     // degrees
    double ElectricalDelay = 0; // seconds
    int DataMath = MathNorm;
    bool ConversionOn = false;
    int ConversionType = ConvImpedance;
    bool Smoothing = false;
    double SmoAperture = 1.0; // percent of the point count
    int HoldType = HoldOff;
    bool HoldRestart = true;

    bool EnableTransform = false;
    double TransformStart = -1e-8; // seconds
    double TransformStop = 1e-8;
    bool TimeCenterPriority = false;
    int ResponseType = 0;
    double Beta = 6.0;
    bool EnableGating = false;
    double GatingStart = -1e-8;
    double GatingStop = 1e-8;
    int GatingType = 0;
    int GatingShape = 1;
    bool GatingCenterPriority = false;
    int ReflectionType = 0;
    int MetricSystem = 0;
    double MeanCableLoss = 0;

    bool LimitTest = false;
    bool ShowLimit = false;
    bool ShowFailSign = false;
    bool RippleTest = false;
    bool ShowRippleLimit = false;
    bool ShowRippleFailSign = false;

    double AnalysisStart = 0;
    double AnalysisStop = 0;
    bool AnalysisRangeOn = false;
    double AnalysisPeakExcursion = 3.0;
    int AnalysisPeakPolarity = 0;
    double AnalysisTarget = 0;
    int AnalysisTransition = 2;
    QString AnalysisFunction = QStringLiteral("PTP");
    std::vector<TComplex> AnalysisResults;

    // The working arrays, N entries each.
    std::vector<TComplex> Stage1;
    std::vector<TComplex> TimeDomain;
    std::vector<TComplex> Formatted;
    std::vector<TComplex> Processed;
    std::vector<TComplex> HoldBuffer;
    // Work vectors of the time-domain stages.
    std::vector<TComplex> WindowedSweep;
    std::vector<TComplex> FftWorkA;
    std::vector<TComplex> FftWorkB;
    // The Kaiser window of the transform (Window() is the channel window).
    TKaiserWindow TransformWindow;
    // The step response's first pass always uses the normal shape; a window
    // of its own keeps both from being worked out again at every sweep.
    TKaiserWindow StepWindow;
    // The step's period pass.
    std::vector<TComplex> StepWork;
    // The kernel's chirp spectrum in FftWorkB depends only on the sizes and
    // W, which stay the same from sweep to sweep: it is kept, with one spare
    // for the step response's second W. A key that never matches (NaN)
    // marks an empty slot.
    struct TChirpKey {
        std::size_t P = 0;
        std::size_t Q = 0;
        double WRe = std::numeric_limits<double>::quiet_NaN();
        double WIm = std::numeric_limits<double>::quiet_NaN();
        bool operator==(const TChirpKey &o) const
        {
            return P == o.P && Q == o.Q && WRe == o.WRe && WIm == o.WIm;
        }
    };
    TChirpKey ChirpKey;
    TChirpKey SpareChirpKey;
    std::vector<TComplex> SpareChirp;
    TFreqTimeGate Gate;

    // Which points changed since a reader last took them.
    TNewData NewData;

    // Where the plot drew the clickable items of the trace's annotation
    // line, its reference arrows and its gate marks at the last paint; the
    // plot's mouse handling finds the clicked item by them.
    TPlotRect CaptionRect;
    TPlotRect ParamRect;
    TPlotRect FormatRect;
    TPlotRect ScaleRect;
    TPlotRect RefValueRect;
    TPlotRect DisplayRect;
    TPlotRect MemoryIndexRect;
    TPlotRect RefArrowLeftRect;
    TPlotRect RefArrowRightRect;
    TPlotRect GateStartRect;
    TPlotRect GateStopRect;
    TPlotRect GateCenterRect;

private:
    // The common end of a setter: repaint request and change event.
    void Changed();
    // The analysis functions behind RunAnalysis.
    void AnalysisStatistics(int function);
    void AnalysisAllPeaks();
    void AnalysisLargestPeak();
    void AnalysisAllTargets();
    void AppendPeakEntry(int n);
    // The range of a run: the analysis range when on, else the whole trace.
    std::pair<double, double> AnalysisRange() const;
    void RequestRepaint() const;
    void FireChange();
    // Sets all five working arrays to n entries (new ones 0 + 0j).
    void ResizeWorkingArrays(std::size_t n);
    int PointCount() const;
    // The points a pass covers: the channel's, as far as the arrays hold
    // them (they differ only between a stimulus change and AdaptToRange).
    int WorkingCount() const;
    // The window's grid divisions, at least 1.
    int Divisions() const;
    // The hold step for output point o of dest.
    void HoldPoint(std::size_t o, const std::vector<TComplex> &dest);
    // The smoothing of the whole pass and of the sweep's points; the sweep's
    // outputs move its window one point at a time.
    TSmoother Smoother;
    // Markers and the enabled tests after new data.
    void EvaluateMarkersAndTests();
    // The conversion of one value by the trace's settings.
    TComplex ConvertValue(TComplex v, double z0, int measMode) const;
    // The formats that read no neighbour, of one (converted) value.
    TComplex FormatPointwise(TComplex v, int measMode) const;
    // The format step of point i on w into Formatted; w already converted.
    void FormatPoint(int i, const std::vector<TComplex> &w, bool reverse);
    // The conversion and format of every point of w (a full pass).
    void ConvertAndFormatAll(std::vector<TComplex> &w);
    // The per-point fetch with the pass's constant terms.
    struct TFetchContext;
    TFetchContext MakeFetchContext() const;
    void FetchWith(const TFetchContext &context, int i);
    // Data math fell back to NORM: recalculated and notified already.
    bool FallBackToNorm();
    // The value at zero frequency the low-pass responses assume: the first
    // point's magnitude, or the fit through the first points when larger,
    // with the sign of the first point's real part, within [-1, 1].
    double EstimateDC(const TTimeDomainSource &source, const std::vector<TComplex> &input) const;
    // windowed = input times the right half of window (2N + 1 long),
    // divided by i + 1 when integrate is set (for the step).
    static void WeightForLowPass(const std::vector<TComplex> &input, const TKaiserWindow &window,
                                 bool integrate, std::vector<TComplex> &windowed);
    void StepResponse(const TTimeDomainSource &source, const std::vector<TComplex> &input,
                      std::vector<TComplex> &output, double dc, double df, double tStart, double dt,
                      TComplex w, TComplex a);
    // The common end of the gate and transform setters.
    void TimeDomainChanged(bool recalculate);
    // Which value of a time window a setter gives.
    enum class TWindowValue { Start, Stop, Center, Span };
    // Sets one value (seconds) of the transform window or, with gate, of the
    // gate: the window stays within the computable time range and at least
    // as wide as it must be, and the setter notes whether the user last set
    // its ends or its centre and span.
    void SetTimeWindow(bool gate, TWindowValue value, double x);
    // Reference impedance of the conversion, and the read-out impedance of
    // port 0 or 1.
    double ConversionZ0() const;
    double PortImpedance(int port) const;
    // The stimulus of a display value for the unit texts.
    bool IsPowerSweep() const;
    // The one-sided marker searches walk towards lower or higher stimuli.
    enum class TWalk { Left, Right };
    // NextExtremum (Right) and PrevExtremum (Left); the ...Toward functions
    // are the ...Left and ...Right searches, one walk for both ways.
    int Extremum(int i, int sign, TWalk walk) const;
    bool FindPeakToward(TWalk walk, bool positive, double &fraction, double excursion, double start,
                        double stop) const;
    bool SearchPeakToward(TWalk walk, const TMarker &marker, double &fraction, double start,
                          double stop) const;
    bool FindTargetToward(TWalk walk, int transition, double &x, double target, double start,
                          double stop) const;
    bool SearchTargetToward(TWalk walk, const TMarker &marker, double &fraction, double start,
                            double stop) const;
    // seconds <-> display unit of the distance axis.
    double TimeToUnits(double t) const;
    double UnitsToTime(double x) const;
    // Whether the channel allows the time domain (linear, no frequency
    // offset, non-zero span).
    bool TimeDomainAllowed() const;

    TMeasureList *FList;
    TChannelWindowServices *FWindow;
    TRange *FRange;
    mutable std::vector<double> FValueCache;
    mutable std::vector<double> FStimulusCache;
};
