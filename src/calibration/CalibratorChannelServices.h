// The calibrator's answers to the channel model: the correction switches,
// the receiver factor of each point, the IF calibration's factors and its
// sample collection, and the error terms of the factory calibration in
// force. The channel asks for the system impedance of the calibration kits,
// the scanner's bypass-ripple switch, the power meter and the second
// analyzer through the same interface. The system impedance is the kit
// module's (50 ohm while there is none) and the power meter the global one
// (none while there is none); for the rest, until those answer here, this
// gives the defaults a channel without services sees (the ripple shift in
// use, no second analyzer) and has no busy cursor.

#pragma once

#include "ChannelServices.h"

class TCalibrator;

class TCalibratorChannelServices : public TChannelServices
{
public:
    explicit TCalibratorChannelServices(TCalibrator &calibrator) : FCalibrator(calibrator) {}

    bool UserPowerCorrectionDisabled() const override;
    double ReceiverCorrectionFactor(double frequency, double correctionDb) const override;
    bool FactoryCorrectionDisabled() const override;
    bool UserCorrectionDisabled() const override;
    bool IsReceiverCorrectionDisabled() const override;
    TComplex IfFactorA() const override;
    TComplex IfFactorB() const override;
    bool IfCollecting() const override;
    void CollectRawSample1(int point, TComplex value) override;
    void CollectRawSample2(int point, TComplex value) override;

    double SystemZ0() const override;
    // The error terms of the factory calibration in force.
    const TCalRange *FactoryCalRange() const override;
    bool BypassRipple() const override { return false; }
    // The global power meter's reading; false without one.
    bool MeasureDbm(double frequency, double &dbm) override;
    bool PowerMeterClosing() const override;
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}

private:
    TCalibrator &FCalibrator;
};
