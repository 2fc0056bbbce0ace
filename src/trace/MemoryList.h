// The memory traces of a trace. A memory trace keeps a snapshot of its
// channel's stimulus and of the measured parameter's values at one moment,
// and computes from it, with a twin of the trace's chain, the same working
// arrays as a trace: the stage-1 values (which the trace's data math reads),
// the time-domain, formatted and processed values (which the plot, the
// markers and remote control read).
//
// Some settings are the memory's own from the moment it is taken (measured
// parameter, phase offset, electrical delay, Kaiser shape, the gate); the
// others (format, conversion, transform, smoothing) are read from the trace
// at every pass, so the memory follows them.

#pragma once

#include "CalRanges.h"
#include "ComplexMath.h"
#include "FStorage.h"
#include "FreqTimeGate.h"
#include "Kaiserwindowunit.h"
#include "RunningSmoother.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TCustomIniFile;
class TFixtParam;
class TMeasurement;
class TMemoryList;
struct TTimeDomainSource;

class TMemoryTrace : public TFObject
{
public:
    // A snapshot of the owner trace's channel and measured parameter now,
    // with the trace's own settings copied, computed once.
    TMemoryTrace(TMemoryList *owner, TMeasurement *trace);
    ~TMemoryTrace() override;

    void Initialize() override {}

    // False while the trace's transform or the memory's gate is on and the
    // snapshot is no linear sweep with a span: the memory is then neither
    // computed, drawn nor used by data math.
    bool IsValid() const;
    // The memory's chain: fetch, time domain, conversion and format, smoothing.
    void Recalculate();
    void FetchStage();
    void TimeDomainStage();
    void ConvertAndFormat();
    void Smooth();

    // ---- value access; an index outside the arrays reads 0 ----
    int GetPointCount() const { return static_cast<int>(Processed.size()); }
    // In the units of the trace's stimulus axis.
    double GetStimulus(int i) const;
    double GetValue(int i) const;
    // 1e-10 + 0j where the processed value is zero.
    TComplex GetComplex(int i) const;
    // The lower point of the interval that holds x; 0 with fewer than two
    // points.
    int FindPointIndex(double x) const;
    int BisectPointIndex(int lo, int hi, double x) const;
    // Linear between the points around x (extrapolated below the first, the
    // last value above the last); in the phase format kept in (-180, 180].
    // One point gives its value at every x; no point gives 0 (1e-10 + 0j).
    double InterpolateValue(double x) const;
    TComplex InterpolateComplex(double x) const;
    // Entry i before the format: time-domain while a transform or gate is
    // on, else stage 1.
    TComplex GetTimeOrRawValue(int i) const;
    // Processed entry i in API units (group delay in seconds).
    TComplex GetFormattedComplex(int i) const;
    // Remote writers; both raise EAbort "Parameter error" (220) unless data
    // holds one value per snapshot point, and then change nothing.
    void SetComplexData(const std::vector<TComplex> &data);
    void SetFormattedData(const std::vector<TComplex> &data);

    // ---- filling ----
    // The snapshot's values interpolated from an S-parameter data set at the
    // snapshot's frequencies, by the measured parameter; a set without
    // valid points changes nothing.
    void FillFromDataSet(const TFixtParam &set);
    // Reads a ".s1p" (by the upper-cased extension) or two-port file and
    // fills the memory from it; false, with nothing changed, when the file
    // cannot be read.
    bool LoadTouchstone(const QString &fileName);

    // ---- state ----
    void SaveToIni(TCustomIniFile &ini, const QString &section) const;
    // A missing key takes its default; values are pulled into their
    // setters' ranges and codes into their tables.
    void LoadFromIni(const TCustomIniFile &ini, const QString &section);
    // The numbers of the section (and of those it leads to) that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything: the reader would take defaults for them.
    static void NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                 QStringList &unread);
    // The "RawData" records of the snapshot (version 2).
    QByteArray RawDataRecords() const;

    // ---- Touchstone export ----
    // The snapshot's values with the memory's phase offset, delay and gate,
    // smoothed with its aperture whatever its smoothing switch says.
    void ProcessExportData(std::vector<TComplex> &data);
    // The memory as a one-port file of its own parameter (S11 or S22).
    // Two-port files and other parameters raise EAbort "Execution error"
    // (200): a memory holds one parameter and no file shall show columns it
    // never measured. A failed write raises EAbort "Can not write file ..."
    // (200) and leaves the old file whole.
    void SaveTouchstone(const QString &fileName, int type, int format, int unit,
                        bool includeProcessing);
    QByteArray TouchstoneText(int type, int format, int unit, bool includeProcessing,
                              const QString &identification, const QString &dateText);

    TMeasurement *Trace() const { return FTrace; }
    const TMemoRange *Range() const { return FRange; }
    const TMemoRange *GetMemoRange() const { return FRange; }
    // The values the trace's data math reads, one per snapshot point.
    const std::vector<TComplex> &RawData() const { return Stage1; }

    int Tag = 0;
    int MeasMode = 0;
    double PhaseOffset = 0;     // degrees
    double ElectricalDelay = 0; // seconds
    bool Smoothing = false;     // kept in the state only
    double SmoAperture = 1.0;   // percent; the export's smoothing
    double Beta = 6.0;
    bool EnableGating = false;
    double GatingStart = -1e-8;
    double GatingStop = 1e-8;
    int GatingType = 0;
    int GatingShape = 1;

    TKaiserWindow Window;
    TFreqTimeGate Gate;
    std::vector<TComplex> Stage1;
    std::vector<TComplex> TimeDomain;
    std::vector<TComplex> Formatted;
    std::vector<TComplex> Processed;
    std::vector<TComplex> WindowedSweep;
    std::vector<TComplex> GateWork;

private:
    TTimeDomainSource MakeTimeDomainSource();
    void ResizeArrays();
    void RequestRepaint() const;

    TMeasurement *FTrace;
    TMemoRange *FRange = nullptr; // owned, created without an owner
    TSmoother FSmoother;
};

class TMemoryList : public TFContainer
{
public:
    TMemoryList(TFObject *owner, TMeasurement *trace) : TFContainer(owner), FTrace(trace) {}

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    TMemoryTrace *GetItem(int index) const { return static_cast<TMemoryTrace *>(Items(index)); }
    // The active memory; null while the list is empty.
    TMemoryTrace *GetActive() const;
    TMeasurement *Trace() const { return FTrace; }

    // Every memory recomputes its own chain, in list order.
    void RecalculateAll();
    // Makes a memory of the trace's channel now; shows data and memory.
    // False, with nothing changed, while the list holds a memory.
    bool DataToMemory();
    // The same, then filled from the set.
    bool MemoryFromFixtParam(const TFixtParam &set);
    // The same, then filled from a Touchstone file; a file that cannot be
    // read leaves the list as it was (false).
    bool LoadMemory(const QString &fileName);
    // Deletes the active memory; nothing at all on an empty list.
    void DeleteActive();
    // Deletes every memory (newest first); a display of the memory goes
    // back to the data. Notifies the window even when the list was empty.
    void Clear() override;

    // "TraceCount", "ActiveMemory" and one section per memory: the trace's
    // section followed by "MemoryTrace" and the index.
    void SaveToIni(TCustomIniFile &ini, const QString &section) const;
    // Rebuilds the list: at most MaxStoredMemories memories, stopping at the
    // first missing memory section; the active index within the list.
    void LoadFromIni(const TCustomIniFile &ini, const QString &section);
    // The numbers of the section (and of those it leads to) that are there
    // but cannot be read, noted as "[<section>] <key>=<text>" before a state
    // changes anything: the reader would take defaults for them.
    static void NoteUnreadValues(const TCustomIniFile &ini, const QString &section,
                                 QStringList &unread);

    static constexpr int MaxStoredMemories = 16;
    int ActiveIndex = 0;

protected:
    void BeforeDestruction() override;

private:
    // Steps shared by the three makers: the new memory, active, shown.
    TMemoryTrace *MakeMemory();
    void ShowDataOnly();
    void Renumber();
    void Notify();

    TMeasurement *FTrace;
    // The list is going with its trace: emptying it touches nothing else.
    bool FDestroying = false;
};
