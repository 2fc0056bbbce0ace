// The detection test of a remote calibration module: the active channel is
// turned into a synchronization channel for the duration of the test, the
// module's word is searched, and what it transmitted is shown next to what
// the module list and its backup know about it. Runs once after showing
// and again on Restart.

#pragma once

#include "BaseFormUnit.h"

#include <cstdint>

class QTimer;

class TRemoteQKMTestFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TRemoteQKMTestFrm(QWidget *owner);

    void ArrangeControls() override;
    void UpdateValues() override;
    void TranslateTexts() override;

    // Empties the ten value panels.
    void ClearValues();

    TLbButton *btRestart, *btOk;
    QTimer *RestartTimer;
    TPanel *pnSyncSearch, *pnSyncSearchValue;
    TPanel *pnType, *pnTypeValue;
    TPanel *pnSerialNumber, *pnSerialNumberValue;
    TPanel *pnTemperature, *pnTemperatureValue;
    TPanel *pnOrientation, *pnOrientationValue;
    TPanel *pnQKMDataFile, *pnQKMDataFileValue;
    TPanel *pnStateTime, *pnStateTimeValue;
    TPanel *pnFrequencyRange, *pnFrequencyRangeValue;
    TPanel *pnMeasureCycleTime, *pnMeasureCycleTimeValue;
    TPanel *pnRequiredSweepTime, *pnRequiredSweepTimeValue;

    void btRestartMouseDown();
    void btOkMouseDown();
    void RestartTimerTimer();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
    void showEvent(QShowEvent *event) override;

private:
    // Fills the panels of a detected module (orientation 0 or 1).
    void ShowDetected(int orientation, std::uint32_t serial, int temperature, int stateMs);
};

// The temperature as the test shows it: Celsius with four significant
// digits, or Fahrenheit from the whole degrees (integer arithmetic).
QString RemoteTemperatureText(int celsius, bool inCelsius);
// The time (s) a sweep of one module state may take: the state time less
// the model's settling time and 10 ms.
double RemoteRequiredSweepTime(int modelCode, int stateMs);
