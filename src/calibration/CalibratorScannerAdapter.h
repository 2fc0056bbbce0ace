// The calibrator's view of the scanner: main() plugs one in with
// TCalibrator::SetScanner once both exist.

#pragma once

#include "CalibratorScanner.h"

// A forward declaration is enough because the class holds only a reference; the member accesses
// are in the .cpp, which includes ScannerUnit.h.
class TScanner;

class TCalibratorScannerAdapter : public TCalibratorScanner
{
public:
    // Binds the reference without taking ownership, so the scanner must outlive the adapter.
    explicit TCalibratorScannerAdapter(TScanner &scanner) : FScanner(scanner) {}

    bool LowPower() const override;
    void Stop() override;
    void ReinitRanges() override;
    void RebuildScanList() override;
    void Start(int item) override;
    double GetTemperature() const override;
    void RestartAveraging() override;
    TNotifyEvent GetSweepDoneCallback() const override;
    void SetSweepDoneCallback(const TNotifyEvent &callback) override;
    void SuspendRanges() override;
    void ResumeRanges() override;
    TFObject *ChannelOwner() override;

    bool IsConnected() const override;
    std::int32_t ReadDeviceMemory(std::uint32_t address, std::int32_t count, void *buffer) override;
    void WriteDeviceMemory(std::uint32_t address, std::int32_t count, const void *data) override;
    // The one override that does not go through FScanner: it calls the free function
    // DeviceRequestSleep and blocks the caller for the wait.
    void WaitAfterMemoryWrite(int ms) override;
    std::int32_t BoardVersion() const override;
    void SetBoardVersion(std::int32_t version) override;
    std::uint32_t SerialNumber() const override;
    void SetExclusiveMode(bool on) override;
    bool TemperatureReceived() const override;
    void SetLowPower(bool on) override;
    void RebuildScanListForPowerCalibration() override;

private:
    // A reference cannot be rebound, so serving another scanner takes a new adapter.
    TScanner &FScanner;
};
