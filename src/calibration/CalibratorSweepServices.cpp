/*
 * Translates the sweep engine's questions into calls on one TCalibrator, adapting argument order,
 * integer widths and flags where the two interfaces differ. Cancelling goes through the calibrator
 * to its host, and the power meter calls use the global PowerMeter; both may be absent, and are
 * tested before use. No results are cached here, so each answer reflects the calibrator's tables
 * at the moment of the call.
 */
#include "CalibratorSweepServices.h"

#include "CalibratorDM.h"
#include "CalibratorHost.h"
#include "PowerMeterDM.h"

bool TCalibratorSweepServices::CancelRunningCalibration()
{
    TCalibratorHost *host = FCalibrator.GetHost();
    // Without a host no calibration sweep can be running, so the answer is false.
    return host && host->CancelRunningCalibration();
}

void TCalibratorSweepServices::ClearPowerTableFlag()
{
    // Despite the method's name, no power table is touched: the flag cleared is the calibrator's
    // VcoCalLock.
    FCalibrator.VcoCalLock = false;
}

void TCalibratorSweepServices::CalibrateVco(bool incomplete)
{
    FCalibrator.CalibrateVco(incomplete);
}

void TCalibratorSweepServices::CalibrateRfLoVco(bool incomplete, int rf)
{
    FCalibrator.CalibrateRfLoVco(incomplete, rf != 0);
}

void TCalibratorSweepServices::CalibrateLo()
{
    FCalibrator.CalibrateLo();
}

void TCalibratorSweepServices::CalibrateIf(int /*mode*/)
{
    // The mode is dropped; the calibrator itself returns early when HasIfCalibration(false)
    // reports an existing calibration.
    FCalibrator.CalibrateIf();
}

void TCalibratorSweepServices::PowerMeterConnect()
{
    if (PowerMeter)
        PowerMeter->Connect();
}

void TCalibratorSweepServices::PowerMeterDisconnect()
{
    if (PowerMeter)
        PowerMeter->Disconnect();
}

bool TCalibratorSweepServices::PowerMeterReady() const
{
    // Connect alone does not make this true: the meter must exist and have reached StateReady.
    return PowerMeter && PowerMeter->GetState() == TPowerMeter::StateReady;
}

void TCalibratorSweepServices::LoadFactoryCalibration()
{
    FCalibrator.LoadFactoryCalibration();
}

bool TCalibratorSweepServices::IsPowerCalibrationMissing() const
{
    return FCalibrator.IsPowerCalibrationMissing();
}

void TCalibratorSweepServices::NearestPowerStepModelA(std::uint16_t &setting, double freqMHz,
                                                      double dbm)
{
    // The engine passes frequency before power, the calibrator takes power before frequency. Both
    // are doubles, so the compiler would not notice a swap; the same holds for models B, C, D and
    // F.
    FCalibrator.NearestPowerStepModelA(setting, dbm, freqMHz);
}

void TCalibratorSweepServices::NearestPowerStepModelB(std::uint16_t &setting, double freqMHz,
                                                      double dbm)
{
    FCalibrator.NearestPowerStepModelB(setting, dbm, freqMHz);
}

std::uint16_t TCalibratorSweepServices::SourcePowerWordModelA(int step)
{
    // Steps run through the pending power table 44 to an item: step 45 is step 1 of item 1, with
    // the nominal setting 1000 + 60 = 1060.
    return FCalibrator.SourcePowerWordModelA(step);
}

std::uint16_t TCalibratorSweepServices::SourcePowerWordModelB(int step, double /*dbm*/)
{
    return FCalibrator.SourcePowerWordModelB(step);
}

std::uint8_t TCalibratorSweepServices::AttenuatorCodeModelC(int step)
{
    return FCalibrator.AttenuatorCodeModelC(step);
}

// The builders keep the attenuator byte in a 16-bit code; only its low byte
// is the attenuator, and the rest stays as the builder set it.
void TCalibratorSweepServices::SourcePowerWordModelC(std::uint16_t &code, double freqMHz,
                                                     double dbm)
{
    // Starts from the current low byte because the calibrator leaves it untouched when correction
    // is disabled or its table has fewer than two items; code then comes back unchanged.
    std::uint8_t attenuator = static_cast<std::uint8_t>(code);
    FCalibrator.SourcePowerWordModelC(attenuator, dbm, freqMHz);
    code = static_cast<std::uint16_t>((code & 0xFF00) | attenuator);
}

void TCalibratorSweepServices::SourcePowerWordModelD(std::uint16_t &code, double freqMHz,
                                                     double dbm)
{
    std::uint8_t attenuator = static_cast<std::uint8_t>(code);
    FCalibrator.SourcePowerWordModelD(attenuator, dbm, freqMHz);
    // With code 0x1234 and a needed attenuation below 0.25, the calibrator gives 0x80 and code
    // becomes 0x1280.
    code = static_cast<std::uint16_t>((code & 0xFF00) | attenuator);
}

std::uint8_t TCalibratorSweepServices::PowerTableByteAt(double freqMHz, bool lowPower)
{
    return FCalibrator.PowerTableByteAt(freqMHz, lowPower);
}

const std::uint8_t *TCalibratorSweepServices::PowerTableItem(int i)
{
    // An index outside the table gives nullptr, which the caller must test for before reading.
    if (i < 0 || i >= FCalibrator.T55PowerTable.Count())
        return nullptr;
    // Exposes the item's raw bytes in place, so the field order and layout of the item type matter
    // to whoever reads them.
    return reinterpret_cast<const std::uint8_t *>(&FCalibrator.T55PowerTable[i]);
}

void TCalibratorSweepServices::PowerTableLookupModelF(std::uint16_t &maam, std::uint16_t &mafc,
                                                      double freqMHz, double dbm)
{
    FCalibrator.PowerTableLookupModelF(maam, mafc, dbm, freqMHz);
}

std::uint16_t TCalibratorSweepServices::PowerTableWord(int i)
{
    return static_cast<std::uint16_t>(FCalibrator.PowerTableWord(i));
}
