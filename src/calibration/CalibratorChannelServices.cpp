#include "CalibratorChannelServices.h"

#include "CalibratorDM.h"

bool TCalibratorChannelServices::UserPowerCorrectionDisabled() const
{
    return FCalibrator.UserPowerCorrectionDisabled;
}

double TCalibratorChannelServices::ReceiverCorrectionFactor(double frequency,
                                                            double correctionDb) const
{
    return FCalibrator.ReceiverCorrectionFactor(correctionDb, frequency);
}
