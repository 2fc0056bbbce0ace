// The calibrator's answers to the sweep engine's command builders: the
// builders ask through the engine's own interface, and this passes each
// question on to a TCalibrator. main() plugs one in at start-up. The
// engine's cancelling of a running calibration sweep (at every scan-list
// rebuild) goes on to the calibrator's host, the main window.

#pragma once

#include "SweepServices.h"

class TCalibrator;

class TCalibratorSweepServices : public TSweepServices
{
public:
    explicit TCalibratorSweepServices(TCalibrator &calibrator) : FCalibrator(calibrator) {}

    // At every connection: the factory image from the instrument's EEPROM.
    void LoadFactoryCalibration() override;
    bool CancelRunningCalibration() override;
    // Model index 15 calibrates its VCO table at any temperature.
    void ClearPowerTableFlag() override;
    void CalibrateVco(bool incomplete) override;
    void CalibrateRfLoVco(bool incomplete, int rf) override;
    void CalibrateLo() override;
    // The connect sequence asks without forcing.
    void CalibrateIf(int mode) override;
    // The global power meter, when there is one.
    void PowerMeterConnect() override;
    void PowerMeterDisconnect() override;
    bool PowerMeterReady() const override;
    bool IsPowerCalibrationMissing() const override;
    void NearestPowerStepModelA(std::uint16_t &setting, double freqMHz, double dbm) override;
    void NearestPowerStepModelB(std::uint16_t &setting, double freqMHz, double dbm) override;
    std::uint16_t SourcePowerWordModelA(int step) override;
    std::uint16_t SourcePowerWordModelB(int step, double dbm) override;
    std::uint8_t AttenuatorCodeModelC(int step) override;
    void SourcePowerWordModelC(std::uint16_t &code, double freqMHz, double dbm) override;
    void SourcePowerWordModelD(std::uint16_t &code, double freqMHz, double dbm) override;
    std::uint8_t PowerTableByteAt(double freqMHz, bool lowPower) override;
    // Points into the calibrator's table; valid until the table changes.
    const std::uint8_t *PowerTableItem(int i) override;
    void PowerTableLookupModelF(std::uint16_t &maam, std::uint16_t &mafc, double freqMHz,
                                double dbm) override;
    std::uint16_t PowerTableWord(int i) override;

private:
    TCalibrator &FCalibrator;
};
