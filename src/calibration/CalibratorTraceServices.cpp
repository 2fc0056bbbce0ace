/*
 * Answers the traces' calibration queries by passing each one to the calibrator it holds by
 * reference, which must therefore outlive this object.
 */
#include "CalibratorTraceServices.h"

#include "CalibratorDM.h"

bool TCalibratorTraceServices::IsPowerCalibrationMissing() const
{
    return FCalibrator.IsPowerCalibrationMissing();
}

bool TCalibratorTraceServices::IsFactoryCalibrationEmpty(int index) const
{
    return FCalibrator.IsFactoryCalibrationEmpty(index);
}

bool TCalibratorTraceServices::IsUserPowerCalibrationAvailable() const
{
    return FCalibrator.IsUserPowerCalibrationAvailable();
}
