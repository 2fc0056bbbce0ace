// The main window's side of the second-analyzer link: the peer's data go
// into the channel windows, and the calibrations through the peer sweep,
// measure and store on this analyzer. Start-up makes one and hands it to
// the link and to the calibration pages.

#pragma once

#include "IntegratorUnit.h"
#include "NotifyEvent.h"

class TRange;
class TRangeView;
class TMeasurement;

class TMainIntegratorChannels : public TIntegratorChannels
{
public:
    int Count() const override;
    int MaximizedChannel() const override;
    void SetPointFrequencies(int channel, const std::vector<double> &mhz) override;
    void StoreReadings(int channel, const TIntegratorSlot &slot) override;
    void StoreTraces(int channel, const TIntegratorSlot &slot) override;
    void PointsUpdated(int channel, int first, int count, bool sweepComplete) override;
    void RefreshTraces(int channel) override;
};

class TMainPortPowerSteps : public TPortPowerSteps
{
public:
    bool CalibrationRunning() override;
    bool ConnectPowerMeter() override;
    void Prepare() override;
    int PointCount() override;
    double PointMHz(int i) override;
    int StepPosition() override;
    void SetReceiverB(int i, std::complex<double> value) override;
    void PointsUpdated(int first, int count, bool sweepEnd) override;
    bool MeasurePowerMeterPoint(int i, double &power) override;
    void Progress(const QString &caption, int position, int count) override;
    void HideProgress() override;
    void SetIfBandwidth(double hz) override;
    void Wait(int ms) override;
    bool RunSweep(const QString &caption) override;
    std::complex<double> ReadingR(int i) override;
    void Restore() override;
    void StorePowerTable(const std::vector<TPortPowerRecord> &table) override;

private:
    // The channel the calibration set up; the point accessors answer
    // nothing once it is gone.
    TRange *Channel() const;
    int FView = -1;
    TNotifyEvent FSweepDone;
    bool FProgressShown = false;
};

class TMainCalStandardSteps : public TCalStandardSteps
{
public:
    bool CancelRunningCalibration() override;
    void Notify() override;
    void CalibrationEnded() override;
    void CorrectionsOff(bool system) override;
    void CorrectionsOn(bool system) override;
    void PrepareChannel(bool system) override;
    bool MeasureStandard(bool system, int standard, bool receiverMode) override;
    void RestoreChannel(bool system) override;

private:
    TRange *Channel() const;
    TMeasurement *Trace() const;
    int FView = -1;
    int FTrace = -1;
    int FFormat = 0;
    bool FFormatChanged = false;
    TNotifyEvent FSweepDone;
};

// Plugs the three into the link, the calibration pages and the device's
// serial; Unplug takes them out again.
class TIntegratorHost
{
public:
    void Plug(TIntegrator &link);
    void Unplug(TIntegrator &link);

    TMainIntegratorChannels Channels;
    TMainPortPowerSteps PowerSteps;
    TMainCalStandardSteps CalSteps;
};
