// What the calibrator needs of the scanner: its low-power setting, which
// picks the factory calibration and the power-table code in force; the
// stop, re-initialise, rebuild and restart that follows a change of a power
// correction switch; the instrument temperature a calibration is stamped
// with; and the averaging restart after new error terms. The sweep engine plugs its scanner in
// through this at start-up; without one the calibrator sees normal power and restarts nothing.

#pragma once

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
};
