// The calibration pages' way to measure: while the link to a second
// analyzer is connected the standards and the output-power calibration are
// measured through it, otherwise on this analyzer by the calibrator. The
// link sits above this layer, so start-up fills its operations in.

#pragma once

#include <functional>

struct TRemoteCalibration {
    std::function<void(int standard)> MeasureSystemStandard;
    std::function<void(int standard)> MeasureUserStandard;
    std::function<bool()> CalibratePortPower;
};

extern TRemoteCalibration RemoteCalibration;

// True while the link is connected and start-up gave its operations.
bool RemoteCalibrationActive();
// A standard of the active channel's user calibration (channel is the
// active channel window's index); locally the sweep restarts afterwards.
void MeasureUserStandard(int channel, int standard);
// A standard of the factory calibration in force.
void MeasureSystemStandard(int standard, bool restart);
// The output-power calibration: through the link its table, locally the
// factory power calibration with the external power meter.
void RunOutputPowerCalibration();
