// What the module procedures need of the sweep engine: the calibration,
// the orientation and the confidence check stop the sweep, take the
// after-sweep handler off while they sweep on their own, run a private
// two-point test channel with the user's channels suspended, and put
// everything back. The default is the scanner of the scanner module; tests
// plug in their own.

#pragma once

#include "NotifyEvent.h"

class TFObject;

class TECalSweep
{
public:
    virtual ~TECalSweep() = default;

    virtual bool IsConnected() const = 0;
    // The after-sweep handler (the main window's restart of the next
    // sweep), taken off and put back.
    virtual TNotifyEvent TakeAfterSweep() = 0;
    virtual void PutAfterSweep(TNotifyEvent handler) = 0;
    virtual void Stop() = 0;
    virtual void Start(int item) = 0;
    virtual void SuspendRanges() = 0;
    virtual void ResumeRanges() = 0;
    virtual bool LowPower() const = 0;
    virtual void SetLowPower(bool on) = 0;
    virtual void RebuildScanList() = 0;
    // The owner of a private channel: the scanner, which sweeps its children.
    virtual TFObject *RangeOwner() = 0;
    // The scanner's state: 0 holding, 1 waiting, 2 measuring (-1 without
    // a scanner); and its exclusive mode, in which it sweeps only the
    // channels marked active.
    virtual int State() const { return -1; }
    virtual void SetExclusiveMode(bool /*on*/) {}
    // The trigger mode: 0 hold, 1 single, 2 continuous.
    virtual int TriggerMode() const { return 0; }
    virtual void SetTriggerMode(int /*mode*/) {}
};

// The scanner of the scanner module; without one it is not connected and
// does nothing.
TECalSweep &ScannerSweep();
