// What the sweep engine needs of the layers above it: the calibrator's
// source power values for the command builders, the main window's running
// calibration and raw-capture channel, the external power meter and the
// calibration-module search. Those layers implement this and plug their
// object in at start-up; without one the engine sees no factory power tables,
// no running calibration, no capture channel, no power meter and no
// calibration module.

#pragma once

#include "Packets.h"

#include <cstdint>
#include <functional>

class TSweepServices
{
public:
    virtual ~TSweepServices() = default;

    // Main window.
    virtual bool CancelRunningCalibration() { return false; }
    // The "/NoCheck" switch: connect without the warm-up sweep and the LO
    // and IF calibrations.
    virtual bool NoCheck() const { return false; }
    // The one-shot warm-up timer: handler runs once, after ms, on the main
    // thread. The default is a plain single-shot timer.
    virtual void StartWarmupTimer(int ms, std::function<void()> handler);
    // Disarms the pause timer of power saving (a mode change ends the wait).
    virtual void DisablePauseTimer() {}

    // Calibrator, at every connection; none does anything in demo mode.
    virtual void LoadFactoryCalibration() {}
    // The power-table flag that CalibrateVco consults.
    virtual void ClearPowerTableFlag() {}
    virtual void CalibrateVco(bool /*incomplete*/) {}
    virtual void CalibrateRfLoVco(bool /*incomplete*/, int /*rf*/) {}
    virtual void CalibrateLo() {}
    virtual void CalibrateIf(int /*mode*/) {}

    // Calibration-module link: look for a module and open it (it does nothing
    // once the program is closing). The instrument link asks for this on
    // every device arrival that did not bring up the analyzer and on every
    // removal, because the new device may be a module. The default calls
    // CalibrationModuleSearch when the module object has set it.
    virtual void StartCalibrationModuleSearch();
    // The raw-capture channel's record size (samples) and receiver (0 or 1).
    // The defaults ask the registered capture channel (CaptureChannel); 0
    // and nothing without one.
    virtual std::int32_t RawCaptureRecordSize() const;
    virtual std::uint8_t RawCaptureReceiver() const;
    // A measurement reply for the raw-capture channel, with its point index.
    virtual void AddCaptureReply(int index, const TReply &reply);

    // Power meter.
    virtual void PowerMeterConnect() {}
    virtual void PowerMeterDisconnect() {}
    // The power meter is connected and ready to measure; false without one.
    virtual bool PowerMeterReady() const { return false; }

    // Calibrator: source power codes from the factory power tables. Each
    // leaves its in/out code unchanged when there is no usable table.
    virtual bool IsPowerCalibrationMissing() const { return true; }
    virtual void NearestPowerStepModelA(std::uint16_t &, double /*freqMHz*/, double /*dbm*/) {}
    virtual void NearestPowerStepModelB(std::uint16_t &, double, double) {}
    virtual std::uint16_t SourcePowerWordModelA(int /*step*/) { return 0; }
    virtual std::uint16_t SourcePowerWordModelB(int /*step*/, double /*dbm*/) { return 0; }
    virtual std::uint8_t AttenuatorCodeModelC(int /*step*/) { return 0; }
    virtual void SourcePowerWordModelC(std::uint16_t &, double, double) {}
    virtual void SourcePowerWordModelD(std::uint16_t &, double, double) {}
    virtual std::uint8_t PowerTableByteAt(double /*freqMHz*/, bool /*lowPower*/) { return 0; }
    // The 42-byte LX55 power-table item i; null beyond the table.
    virtual const std::uint8_t *PowerTableItem(int /*i*/) { return nullptr; }
    virtual void PowerTableLookupModelF(std::uint16_t & /*wordB*/, std::uint16_t & /*wordA*/,
                                        double, double)
    {
    }
    virtual std::uint16_t PowerTableWord(int /*i*/) { return 0; }
};

extern TSweepServices *SweepServices;

// The module object's search, set while that object exists (it lives in a
// layer above the sweep engine).
extern std::function<void()> CalibrationModuleSearch;

// The services in force: the plugged-in object, or one that answers the
// defaults above.
TSweepServices &Sweep();
