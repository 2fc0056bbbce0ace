// The memory traces of a trace. A memory trace keeps a snapshot of its
// channel's stimulus and of the measured parameter's values at one moment;
// the trace's data math reads its raw data. For now a memory keeps the
// snapshot values as they were taken (no processing chain of its own) and
// the list is not saved with the state: the trace's data math and trace
// display already work against it.

#pragma once

#include "CalRanges.h"
#include "ComplexMath.h"
#include "FStorage.h"

#include <QString>
#include <vector>

class TCustomIniFile;
class TFixtParam;
class TMeasurement;
class TMemoryList;

class TMemoryTrace : public TFObject
{
public:
    // A snapshot of the owner trace's channel and measured parameter now.
    TMemoryTrace(TMemoryList *owner, TMeasurement *trace);
    ~TMemoryTrace() override;

    void Initialize() override {}

    // True when the memory holds data that fits its snapshot.
    bool IsValid() const;
    // Its own chain: for now the raw data are the snapshot's values.
    void Recalculate();
    // The snapshot's values interpolated from an S-parameter data set at
    // the snapshot's frequencies, by the measured parameter; a set without
    // valid points changes nothing.
    void FillFromDataSet(const TFixtParam &set);

    TMeasurement *Trace() const { return FTrace; }
    const TMemoRange *Range() const { return FRange; }
    // The values the trace's data math reads, one per snapshot point.
    const std::vector<TComplex> &RawData() const { return FRawData; }

    // Read-out at a stimulus of the snapshot, linear between the two points
    // around it (extrapolated below the first point, the last value above
    // the last); in the phase format the value is kept in (-180, 180]. For
    // now the memory's values are its snapshot values as taken.
    double InterpolateValue(double x) const;
    TComplex InterpolateComplex(double x) const;

    int Tag = 0;
    int MeasMode = 0;

private:
    // The lower point of the interval that holds x; needs two points.
    int FindPointIndex(double x) const;

    TMeasurement *FTrace;
    TMemoRange *FRange = nullptr; // owned, created without an owner
    std::vector<TComplex> FRawData;
};

class TMemoryList : public TFContainer
{
public:
    TMemoryList(TFObject *owner, TMeasurement *trace) : TFContainer(owner), FTrace(trace) {}

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    TMemoryTrace *GetItem(int index) const { return static_cast<TMemoryTrace *>(Items(index)); }
    // The active memory; null while the list is empty. An index outside the
    // list reads the nearest memory.
    TMemoryTrace *GetActive() const;
    TMeasurement *Trace() const { return FTrace; }

    // Every memory recomputes its own chain.
    void RecalculateAll();
    // Deletes every memory (newest first); a display of the memory goes
    // back to the data. Notifies the window even when the list was empty.
    void Clear() override;
    // A new memory of the channel now, then filled from the set; shows data
    // and memory. False, with nothing changed, while a memory exists.
    bool MemoryFromFixtParam(const TFixtParam &set);

    void SaveToIni(TCustomIniFile & /*ini*/, const QString & /*section*/) const {}
    void LoadFromIni(const TCustomIniFile & /*ini*/, const QString & /*section*/) {}

    int ActiveIndex = 0;

protected:
    void BeforeDestruction() override;

private:
    void Renumber();
    void Notify();

    TMeasurement *FTrace;
    // The list is going with its trace: emptying it touches nothing else.
    bool FDestroying = false;
};
