/*
 * Passes a channel's questions on to the calibrator, the cal-kit module and the power meter. It
 * keeps no copy of what it reads: each call fetches the present value, so a switch changed in the
 * calibrator counts from the next call on. Complex values are converted on the way, because the
 * channel side uses TComplex and the calibrator std::complex.
 */
#include "CalibratorChannelServices.h"

#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "PowerMeterDM.h"

namespace
{

TComplex ToComplex(std::complex<double> z)
{
    return {z.real(), z.imag()};
}
std::complex<double> FromComplex(TComplex z)
{
    return {z.Re, z.Im};
}

} // namespace

bool TCalibratorChannelServices::UserPowerCorrectionDisabled() const
{
    return FCalibrator.UserPowerCorrectionDisabled;
}

// The two arguments change places here: the channel gives frequency first, the calibrator takes
// the dB correction first. Both are doubles, so the compiler would accept a wrong order.
double TCalibratorChannelServices::ReceiverCorrectionFactor(double frequency,
                                                            double correctionDb) const
{
    return FCalibrator.ReceiverCorrectionFactor(correctionDb, frequency);
}

bool TCalibratorChannelServices::FactoryCorrectionDisabled() const
{
    return FCalibrator.FactoryCorrectionDisabled;
}

bool TCalibratorChannelServices::UserCorrectionDisabled() const
{
    return FCalibrator.UserCorrectionDisabled;
}

bool TCalibratorChannelServices::IsReceiverCorrectionDisabled() const
{
    return FCalibrator.IsReceiverCorrectionDisabled();
}

// The first IF factor belongs to receiver A, the second to receiver B.
TComplex TCalibratorChannelServices::IfFactorA() const
{
    return ToComplex(FCalibrator.IfCalFactor1);
}

TComplex TCalibratorChannelServices::IfFactorB() const
{
    return ToComplex(FCalibrator.IfCalFactor2);
}

bool TCalibratorChannelServices::IfCollecting() const
{
    return FCalibrator.CollectingRawSamples;
}

void TCalibratorChannelServices::CollectRawSample1(int point, TComplex value)
{
    FCalibrator.CollectRawSample1(point, FromComplex(value));
}

void TCalibratorChannelServices::CollectRawSample2(int point, TComplex value)
{
    FCalibrator.CollectRawSample2(point, FromComplex(value));
}

double TCalibratorChannelServices::SystemZ0() const
{
    return CalKitsModule ? CalKitsModule->SystemZ0 : 50.0;
}

// Follows the scanner's low-power setting at the moment of the call, so two calls can give
// different error terms.
const TCalRange *TCalibratorChannelServices::FactoryCalRange() const
{
    const TCalibr *calibr = FCalibrator.GetFactoryCalibr();
    return calibr ? calibr->GetCalRange() : nullptr;
}

// Without a meter the && stops early and dbm keeps the caller's value.
bool TCalibratorChannelServices::MeasureDbm(double frequency, double &dbm)
{
    return PowerMeter && PowerMeter->MeasureDbm(frequency, dbm);
}

bool TCalibratorChannelServices::PowerMeterClosing() const
{
    return PowerMeter && PowerMeter->IsClosing();
}
