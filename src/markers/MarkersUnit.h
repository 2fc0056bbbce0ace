// The markers of a trace and their list.
//
// A marker is a movable point on the stimulus axis of one trace that reads
// out the trace's value there. It keeps its position twice: as a fraction of
// the displayed axis (RelativeX) and as a stimulus in the trace's display
// units (Argument). After every sweep it is clamped into the sweep, re-reads
// the trace and, when tracking, runs its search again. Ordinary markers
// carry the numbers 0..14 (shown as 1..15); number 15 is the reference
// marker, against which every other marker reads relative values while it is
// on.
//
// The marker list holds a trace's markers, knows the active one and keeps
// the marker-math settings: statistics and flatness (computed and kept
// here), the bandwidth search and the RF filter statistics (computed by the
// trace when the marker table is drawn), the read-out table's position, and
// the coupling of markers across the channel's traces. Every change asks the
// channel window for a repaint and fires its change event with the list as
// sender; the updates after a sweep do not.
//
// Everything runs on the main thread.

#pragma once

#include "ComplexMath.h"
#include "FStorage.h"
#include "TraceServices.h"

#include <QString>

class TCustomIniFile;
class TMarkerList;
class TMeasureList;
class TMeasurement;

// What the plot writes about a marker's label when it draws it.
struct TLabelLayout {
    TPlotRect LabelRect;
    TPlotRect MemoryLabelRect;
    TPlotRect HandleRect;
    bool LabelBelow = false;
    bool MemoryLabelBelow = false;
};

// Search functions of a marker.
enum : int {
    SearchMax = 0,
    SearchMin = 1,
    SearchPeakNearest = 2,
    SearchPeakMax = 3,
    SearchPeakLeftward = 4,
    SearchPeakRightward = 5,
    SearchTargetNearest = 6,
    SearchTargetLeftward = 7,
    SearchTargetRightward = 8
};

class TMarker : public TFObject
{
public:
    static constexpr int ReferenceNumber = 15;

    // A marker numbered number at the middle of the axis, with its search
    // range spanning the sweep. It sends no notification.
    TMarker(TMarkerList *list, int number);

    void Initialize() override {}

    TMarkerList *GetList() const { return FList; }
    TMeasurement *GetMeasurement() const;
    TChannelWindowServices *GetRangeView() const;
    bool IsReference() const { return Tag == ReferenceNumber; }

    // After a sweep: clamps the stimulus into the sweep, derives the
    // fraction, re-reads the values and runs the search when tracking. True
    // only when tracking found a point. Sends no notification of its own.
    bool Update();
    // Runs the search once; true when it found a point (the marker moved).
    bool Search();
    bool SetSearchAndRun(int search);

    // Movers: clamp into the sweep or into [0, 1]; a position that does not
    // change sends no notification.
    void SetArgument(double x);
    void SetRelativeX(double fraction);
    void CopyPosition(const TMarker &other);

    // Read-outs relative to the reference marker while that is on (the
    // reference itself reads absolute values).
    double GetRelativeArgument() const;
    void SetRelativeArgument(double x);
    double GetRelativeValue() const;
    TComplex GetRelativeComplexValue() const;
    // The relative stimulus in API units (Hz, s, m, ft).
    double GetArgumentSI() const;
    void SetArgumentSI(double x);
    // The channel frequency (MHz) at the marker, also in the time domain.
    double GetFrequency() const;
    QString GetArgumentText() const;
    QString GetValueText() const;
    QString GetMemoryValueText() const;

    // The channel's start, stop or centre (the time-domain window's while
    // the transform is on), or the trace's reference value, from the marker.
    void MarkerToStart();
    void MarkerToStop();
    void MarkerToCenter();
    void MarkerToReferenceValue();
    // "STAR", "STOP", "CENT" or "RLEV" as a case-insensitive prefix; other
    // texts do nothing.
    void ApplyMarkerToKeyword(const QString &text);

    // Search settings: stored when changed, then the list is told; none of
    // them searches or moves the marker.
    void SetSearchRangeOn(bool on);
    void SetTracking(bool on);
    void SetSearchStart(double x);
    void SetSearchStop(double x);
    void SetMarkerSearch(int search);
    void SetPeakPolarity(int polarity);
    void SetPeakExcursion(double excursion);
    void SetTargetValue(double value);
    void SetTargetTrans(int transition);

    // Keywords of the remote front ends; setters take the first keyword the
    // text begins with (any case) and ignore texts that match none.
    QString GetMarkerSearchKeyword() const;
    void SetMarkerSearchKeyword(const QString &text);
    QString GetPeakPolarityKeyword() const;
    void SetPeakPolarityKeyword(const QString &text);
    QString GetTargetTransKeyword() const;
    void SetTargetTransKeyword(const QString &text);

    // Pointer over HoverRect (left and top inclusive); true when Hover
    // changed.
    bool UpdateHover(int x, int y);
    bool ClearHover();

    void Save(TCustomIniFile &ini, const QString &section) const;
    // Reads the keys straight into the fields without clamping or notifying
    // (the list's next update makes the position consistent). The marker
    // keeps the number the list gave it: a stored "Tag" is not trusted, so a
    // damaged file cannot give two markers one number.
    void Load(const TCustomIniFile &ini, const QString &section);
    // The numbers of the section (and of those it leads to) that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything: the reader would take defaults for them.
    static void NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                 QStringList &unread);

    int Tag = 0;
    TLabelLayout LabelLayout;
    double RelativeX = 0.5;
    double SavedRelativeX = 0.5;
    // The read-out row of the marker in the plot's marker table, where the
    // pointer counts as over the marker; written by the plot.
    TPlotRect HoverRect;
    bool Hover = false;
    double Argument = 0;
    double Value = 0;
    double MemoryValue = 0;
    TComplex ComplexValue{0, 0};
    TComplex MemoryComplexValue{0, 0};
    bool SearchRangeOn = false;
    bool Tracking = false;
    double SearchStart = 0;
    double SearchStop = 0;
    int MarkerSearch = SearchMax;
    int PeakPolarity = 0;
    double PeakExcursion = 1.0;
    double TargetValue = 0.0;
    int TargetTrans = 2;

private:
    // The values at Argument; the memory fields only while a memory exists.
    void RefreshValues();
    bool HasPoints() const;
    double FirstStimulus() const;
    double LastStimulus() const;
    // The reference marker while relative read-out applies to this marker.
    const TMarker *Reference() const;
    // The value text of a scalar and a complex value in the trace's format;
    // element adds the equivalent element to the IMAG format's text.
    QString ValueText(double v, TComplex c, bool element) const;
    void Changed();

    TMarkerList *FList;
};

class TMarkerList : public TFContainer
{
public:
    static constexpr int MaxMarkers = 15;

    explicit TMarkerList(TMeasurement *trace);

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    // Child k in creation order (0..Count()-1).
    TMarker *GetItem(int index) const { return static_cast<TMarker *>(Items(index)); }
    TMeasurement *GetMeasurement() const { return FTrace; }
    TMeasureList *GetMeasureList() const;
    TChannelWindowServices *GetRangeView() const;

    // Number of ordinary markers.
    int GetMarkerCount() const;
    // The first marker carrying number, or null.
    TMarker *FindMarker(int number) const;
    TMarker *GetReferenceMarker() const { return FindMarker(TMarker::ReferenceNumber); }
    TMarker *GetActiveMarker() const { return FindMarker(ActiveMarker); }
    int GetActiveMarkerNumber() const;
    bool MarkerExists(int number) const;

    // Adds an ordinary marker and makes it active; false when 15 exist.
    bool AddMarker();
    void DeleteActiveMarker();
    void SetActiveMarker(int number);
    void SetEnableReference(bool on);
    void SetEnableMemoryValue(bool on);

    // Coupling: this list follows other (when both traces show the same
    // domain); a deletion on source is mirrored here.
    void CopyFrom(const TMarkerList &other);
    void RemoveCoupledMarker(TMeasurement *source, int number);

    // Keep every marker's axis fraction across a change of the axis.
    void SaveRelativePositions();
    void RestoreRelativePositions();

    // After each sweep and recalculation: every marker, then the results.
    void UpdateAll();
    void UpdateStatistics();
    void UpdateFlatness();

    void SetStatistics(bool on);
    void SetStatRange(bool on);
    void SetStatStart(int number);
    void SetStatStop(int number);
    void SetFlatness(bool on);
    void SetFlatnessStart(int number);
    void SetFlatnessStop(int number);
    bool IsStatRangeValid() const;
    bool IsFlatnessRangeValid() const;
    bool IsPassbandValid() const;
    bool IsStopbandValid() const;

    void SetBandwidthSearch(bool on);
    void SetBandwidthType(int type);
    void SetBandwidthRef(int reference);
    void SetBandwidthValue(double value);
    QString GetBandwidthTypeKeyword() const;
    void SetBandwidthTypeKeyword(const QString &text);
    QString GetBandwidthRefKeyword() const;
    void SetBandwidthRefKeyword(const QString &text);

    void SetRFFilterStats(bool on);
    void SetPassbandStart(int number);
    void SetPassbandStop(int number);
    void SetStopbandStart(int number);
    void SetStopbandStop(int number);

    // Read-out table position in percent of the free width and height of
    // the trace's plot area.
    void SetXPosition(double percent);
    void SetYPosition(double percent);
    double GetReadoutXPercent() const;
    double GetReadoutYPercent() const;
    void StoreReadoutPosition();

    // A marker moved or changed a search setting.
    void MarkersChanged();
    // Repaint request and change event.
    void Changed();

    void Save(TCustomIniFile &ini, const QString &section) const;
    // Replaces the markers and settings; no notification, no re-check of
    // the switches and no recomputation (the trace's next update does it).
    void Load(const TCustomIniFile &ini, const QString &section);
    // The numbers of the section (and of those it leads to) that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything: the reader would take defaults for them.
    static void NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                 QStringList &unread);
    static QString MarkerSection(const QString &section, int number);

    int ActiveMarker = 0;
    bool EnableReference = false;
    bool EnableMemoryValue = false;
    double XPosition = 50.0;
    double YPosition = 0.0;
    // Where the plot last drew the read-out table; written by the plot.
    TPlotRect ReadoutRect;
    bool Statistics = false;
    bool StatRange = false;
    int StatStart = 0;
    int StatStop = 1;
    double StatMean = 0;
    double StatStdDev = 0;
    double StatPeakToPeak = 0;
    bool Flatness = false;
    int FlatnessStart = 0;
    int FlatnessStop = 1;
    double FlatnessStartValue = 0;
    double FlatnessRise = 0;
    double FlatnessAbove = 0;
    double FlatnessBelow = 0;
    bool BandwidthSearch = false;
    int BandwidthType = 0;
    int BandwidthRef = 0;
    double BandwidthValue = -3.0;
    bool RFFilterStats = false;
    int PassbandStart = 0;
    int PassbandStop = 1;
    int StopbandStart = 2;
    int StopbandStop = 3;

private:
    // A new ordinary marker with the next number, or the reference marker.
    TMarker *CreateMarker(int number);
    void DeleteMarker(TMarker *marker);
    // The switches that need existing markers, after markers went away.
    void CheckRanges();
    void Renumber();
    // The stimuli of two markers, the lower first; false when one is missing.
    bool MarkerStimuli(int a, int b, double &lo, double &hi) const;
    int LastOrdinaryNumber() const;

    TMeasurement *FTrace;
    // While UpdateAll runs the trace's data stand still: the whole-trace
    // statistics, which do not depend on the markers, are worked out once
    // however many tracking markers move.
    bool FUpdating = false;
    bool FWholeStatisticsDone = false;
};
