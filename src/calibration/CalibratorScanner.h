// What the calibrator needs of the scanner: its low-power setting, which
// picks the factory calibration and the power-table code in force; the
// stop, re-initialise, rebuild and restart that follows a change of a power
// correction switch; the instrument temperature a calibration is stamped
// with; and the averaging restart after new error terms. The sweep engine plugs its scanner in
// through this at start-up; without one the calibrator sees normal power and restarts nothing.
// The measuring of standards takes the scanner out of its normal cycle: it
// saves and clears the sweep-done callback, suspends the channels, sweeps
// only its own and puts everything back.

#pragma once

#include "NotifyEvent.h"

class TFObject;

class TCalibratorScanner
{
public:
    virtual ~TCalibratorScanner() = default;

    // The source power is LOW instead of HIGH.
    virtual bool LowPower() const = 0;

    virtual void Stop() = 0;
    virtual void ReinitRanges() = 0;
    virtual void RebuildScanList() = 0;
    virtual void Start(int item) = 0;
    // Degrees Celsius; 0 without an instrument, 20 in demo mode.
    virtual double GetTemperature() const = 0;
    virtual void RestartAveraging() = 0;

    // The callback fired last at the end of every pass over the scan list.
    virtual TNotifyEvent GetSweepDoneCallback() const = 0;
    virtual void SetSweepDoneCallback(const TNotifyEvent &callback) = 0;
    // Remembers every enabled channel and disables it; re-enables those.
    virtual void SuspendRanges() = 0;
    virtual void ResumeRanges() = 0;
    // The owner of the swept channels: a channel created with it joins the
    // sweep, and leaves it when deleted.
    virtual TFObject *ChannelOwner() = 0;
};
