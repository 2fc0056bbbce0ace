// What the calibrator needs of the scanner: its low-power setting, which
// picks the factory calibration and the power-table code in force; the
// stop, re-initialise, rebuild and restart that follows a change of a power
// correction switch; the instrument temperature a calibration is stamped
// with; the averaging restart after new error terms; and the instrument's
// EEPROM, where the factory calibration image lives. The sweep engine plugs its scanner in
// through this at start-up; without one the calibrator sees normal power and restarts nothing.
// The measuring of standards takes the scanner out of its normal cycle: it
// saves and clears the sweep-done callback, suspends the channels, sweeps
// only its own and puts everything back.

#pragma once

#include <cstdint>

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

    // --- The instrument's EEPROM (the factory image) ---
    // Without an instrument there is no memory: nothing is connected, reads
    // answer 0 bytes and writes do nothing.

    // True from link-up to link loss.
    virtual bool IsConnected() const { return false; }
    // Bytes read at the 32-bit address, 0 while not connected.
    virtual std::int32_t ReadDeviceMemory(std::uint32_t /*address*/, std::int32_t /*count*/,
                                          void * /*buffer*/)
    {
        return 0;
    }
    virtual void WriteDeviceMemory(std::uint32_t /*address*/, std::int32_t /*count*/,
                                   const void * /*data*/)
    {
    }
    // Blocks the main thread while a written page settles in the EEPROM.
    virtual void WaitAfterMemoryWrite(int /*ms*/) {}
    // The synthesizer board version and the instrument's serial number the
    // image header stores; the reader hands the stored version back.
    virtual std::int32_t BoardVersion() const { return 1; }
    virtual void SetBoardVersion(std::int32_t /*version*/) {}
    virtual std::uint32_t SerialNumber() const { return 0; }

    // Exclusive measurement: the enabled channels run whatever the trigger
    // settings are, on the internal reference.
    virtual void SetExclusiveMode(bool /*on*/) {}
    // Whether the instrument reported its temperature since the link came up.
    virtual bool TemperatureReceived() const { return true; }
    // The source power setting; a change stops, re-initialises, rebuilds
    // and restarts the sweep.
    virtual void SetLowPower(bool /*on*/) {}
    // The scan list built with the power-calibration variant of the
    // builders, whose source settings come from the calibrator's steps.
    virtual void RebuildScanListForPowerCalibration() { RebuildScanList(); }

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
