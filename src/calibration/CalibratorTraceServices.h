// The calibrator's answers to the traces: whether the receivers' absolute
// levels are calibrated (the factory power table and the factory
// calibrations) and whether a user power calibration can be shown.

#pragma once

#include "TraceServices.h"

class TCalibrator;

class TCalibratorTraceServices : public TTraceServices
{
public:
    explicit TCalibratorTraceServices(TCalibrator &calibrator) : FCalibrator(calibrator) {}

    bool IsPowerCalibrationMissing() const override;
    bool IsFactoryCalibrationEmpty(int index) const override;
    bool IsUserPowerCalibrationAvailable() const override;

private:
    TCalibrator &FCalibrator;
};
