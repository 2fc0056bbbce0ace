// The part of the main window's calibration services that most tests do not
// exercise: no markers, no calibration sweep of the main window's own, and a
// running calibration sweep cancelled as the main window does it.

#pragma once

#include "CalibratorDM.h"
#include "CalibratorHost.h"

class TCalibratorHostStub : public TCalibratorHost
{
public:
    bool CancelRunningCalibration() override
    {
        if (Calibrator->CalSweepState == 0)
            return false;
        Calibrator->CalSweepState = 2;
        return true;
    }
    bool RunCalibrationSweep(const QString &, bool) override { return false; }
    bool HasActiveMarker() const override { return false; }
    void AddMarker() override {}
    double ActiveMarkerFrequency() const override { return 0; }
};
