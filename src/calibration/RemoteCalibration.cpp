/*
 * Routes each calibration request to the connected link's operations or else to the local
 * Calibrator, choosing afresh at every call; with neither present the request does nothing.
 */
#include "RemoteCalibration.h"

#include "CalibratorDM.h"
#include "ChannelServices.h"

TRemoteCalibration RemoteCalibration;

bool RemoteCalibrationActive()
{
    // All three operations must be set, so callers may invoke any of them untested; an empty
    // std::function would throw.
    return IsIntegratorConnected() && RemoteCalibration.MeasureSystemStandard &&
           RemoteCalibration.MeasureUserStandard && RemoteCalibration.CalibratePortPower;
}

void MeasureUserStandard(int channel, int standard)
{
    // The link's operation takes no channel; only the local path uses it.
    if (RemoteCalibrationActive())
        RemoteCalibration.MeasureUserStandard(standard);
    else if (Calibrator)
        Calibrator->Calibrate(channel, standard, true);
}

void MeasureSystemStandard(int standard, bool restart)
{
    if (RemoteCalibrationActive())
        RemoteCalibration.MeasureSystemStandard(standard);
    else if (Calibrator)
        Calibrator->MeasureFactoryStandard(standard, restart);
}

void RunOutputPowerCalibration()
{
    if (RemoteCalibrationActive())
        RemoteCalibration.CalibratePortPower();
    else if (Calibrator)
        Calibrator->RunFactoryPowerCalibration();
}
