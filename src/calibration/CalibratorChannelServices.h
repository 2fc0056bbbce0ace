// The calibrator's answers to the channel model: the user power correction
// switch and the receiver factor of each point. The channel asks for the
// system impedance of the calibration kits and the scanner's bypass-ripple
// switch through the same interface; until those modules answer here, this
// gives the defaults a channel without services sees (50 ohm, the ripple
// shift in use) and has no busy cursor.

#pragma once

#include "ChannelServices.h"

class TCalibrator;

class TCalibratorChannelServices : public TChannelServices
{
public:
    explicit TCalibratorChannelServices(TCalibrator &calibrator) : FCalibrator(calibrator) {}

    bool UserPowerCorrectionDisabled() const override;
    double ReceiverCorrectionFactor(double frequency, double correctionDb) const override;

    double SystemZ0() const override { return 50.0; }
    bool BypassRipple() const override { return false; }
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}

private:
    TCalibrator &FCalibrator;
};
