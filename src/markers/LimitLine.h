// The limit line and the ripple limit line of a trace. For now neither holds
// a segment: evaluating passes, and saving and loading keep nothing, so the
// trace's switches and state keys work as they will with real tables.

#pragma once

#include "FStorage.h"

#include <QString>

class TCustomIniFile;
class TMeasurement;

class TLimitLine : public TFObject
{
public:
    TLimitLine(TFObject *owner, TMeasurement *trace) : TFObject(owner), FTrace(trace) {}

    void Initialize() override {}

    // Tests the trace's processed values against the line.
    void Evaluate() { Passed = true; }

    void Save(TCustomIniFile & /*ini*/, const QString & /*section*/) const {}
    void Load(const TCustomIniFile & /*ini*/, const QString & /*section*/) {}

    TMeasurement *Trace() const { return FTrace; }
    bool Passed = true;

private:
    TMeasurement *FTrace;
};

class TRippleLine : public TFObject
{
public:
    TRippleLine(TFObject *owner, TMeasurement *trace) : TFObject(owner), FTrace(trace) {}

    void Initialize() override {}

    void Evaluate() { Passed = true; }

    void Save(TCustomIniFile & /*ini*/, const QString & /*section*/) const {}
    void Load(const TCustomIniFile & /*ini*/, const QString & /*section*/) {}

    TMeasurement *Trace() const { return FTrace; }
    bool Passed = true;

private:
    TMeasurement *FTrace;
};
