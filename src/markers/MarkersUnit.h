// The markers of a trace and their list. For now a trace's marker list holds
// no markers: every operation the trace and the trace list call is here and
// does nothing, so the trace chain runs exactly as it will once markers are
// placed.

#pragma once

#include "FStorage.h"

#include <QString>

class TCustomIniFile;
class TMeasurement;

class TMarker : public TFObject
{
public:
    explicit TMarker(TFObject *owner) : TFObject(owner) {}

    void Initialize() override {}

    // Moves the marker to a stimulus in the trace's display units.
    void SetArgument(double x) { Argument = x; }

    double Argument = 0;  // stimulus, display units
    double RelativeX = 0; // fraction of the stimulus axis, 0..1
};

class TMarkerList : public TFContainer
{
public:
    TMarkerList(TFObject *owner, TMeasurement *trace) : TFContainer(owner), FTrace(trace) {}

    void Initialize() override {}
    void BeforeAdd(TFObject *) override {}

    TMarker *GetItem(int index) const { return static_cast<TMarker *>(Items(index)); }
    TMeasurement *Trace() const { return FTrace; }

    // Every marker's position again from the trace's data.
    void UpdateAll() {}
    // Keep every marker's axis fraction across a change of the axis.
    void SaveRelativePositions() {}
    void RestoreRelativePositions() {}
    // Coupling: this list follows other; a deletion on source is mirrored.
    void CopyFrom(const TMarkerList & /*other*/) {}
    void RemoveCoupledMarker(TMeasurement * /*source*/, int /*number*/) {}

    void Save(TCustomIniFile & /*ini*/, const QString & /*section*/) const {}
    void Load(const TCustomIniFile & /*ini*/, const QString & /*section*/) {}

private:
    TMeasurement *FTrace;
};
