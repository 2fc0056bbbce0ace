/*
 * Forwards the calibrator's scanner requests to one TScanner, so the calibration code depends only
 * on the TCalibratorScanner interface. Readings come from the scanner's members or getters, while
 * changes to low power and board version go through its setters. The adapter keeps no state and
 * imposes no order: the sequence of stopping, suspending, rebuilding and starting is up to the
 * calling code.
 */
#include "CalibratorScannerAdapter.h"

#include "ScannerUnit.h"

bool TCalibratorScannerAdapter::LowPower() const
{
    return FScanner.LowPower;
}

void TCalibratorScannerAdapter::Stop()
{
    FScanner.Stop();
}

void TCalibratorScannerAdapter::ReinitRanges()
{
    FScanner.ReinitRanges();
}

void TCalibratorScannerAdapter::RebuildScanList()
{
    FScanner.RebuildScanList();
}

void TCalibratorScannerAdapter::Start(int item)
{
    FScanner.Start(item);
}

double TCalibratorScannerAdapter::GetTemperature() const
{
    return FScanner.GetTemperature();
}

void TCalibratorScannerAdapter::RestartAveraging()
{
    FScanner.RestartAveraging();
}

bool TCalibratorScannerAdapter::IsConnected() const
{
    return FScanner.IsConnected();
}

std::int32_t TCalibratorScannerAdapter::ReadDeviceMemory(std::uint32_t address, std::int32_t count,
                                                         void *buffer)
{
    // The arguments pass through unchecked, so the caller must supply a buffer with room for
    // count, and must judge the returned value itself.
    return FScanner.ReadDeviceMemory(address, count, buffer);
}

void TCalibratorScannerAdapter::WriteDeviceMemory(std::uint32_t address, std::int32_t count,
                                                  const void *data)
{
    FScanner.WriteDeviceMemory(address, count, data);
}

// The EEPROM needs the time between a write and its read-back; the scanner's
// own blocking wait for device requests is that kind of wait.
void TCalibratorScannerAdapter::WaitAfterMemoryWrite(int ms)
{
    DeviceRequestSleep(ms);
}

std::int32_t TCalibratorScannerAdapter::BoardVersion() const
{
    return FScanner.BoardVersion;
}

void TCalibratorScannerAdapter::SetBoardVersion(std::int32_t version)
{
    FScanner.SetBoardVersion(version);
}

std::uint32_t TCalibratorScannerAdapter::SerialNumber() const
{
    return FScanner.SerialNumber;
}

void TCalibratorScannerAdapter::SetExclusiveMode(bool on)
{
    FScanner.SetExclusiveMode(on);
}

bool TCalibratorScannerAdapter::TemperatureReceived() const
{
    // GetTemperature returns a plain double that cannot say "nothing received yet"; this flag
    // answers that separately.
    return FScanner.TemperatureKnown;
}

TNotifyEvent TCalibratorScannerAdapter::GetSweepDoneCallback() const
{
    return FScanner.OnAfterSweep;
}

void TCalibratorScannerAdapter::SetSweepDoneCallback(const TNotifyEvent &callback)
{
    // There is a single callback slot and assigning replaces its handler. TScannerTakeover
    // therefore saves the old one first, sets nullptr during the measurement and puts the saved
    // one back.
    FScanner.OnAfterSweep = callback;
}

void TCalibratorScannerAdapter::SuspendRanges()
{
    FScanner.SuspendRanges();
}

void TCalibratorScannerAdapter::ResumeRanges()
{
    FScanner.ResumeRanges();
}

TFObject *TCalibratorScannerAdapter::ChannelOwner()
{
    // The scanner itself serves as owner for the temporary channel that MeasureFactoryStandard
    // creates.
    return &FScanner;
}

void TCalibratorScannerAdapter::SetLowPower(bool on)
{
    FScanner.SetLowPower(on);
}

void TCalibratorScannerAdapter::RebuildScanListForPowerCalibration()
{
    FScanner.RebuildScanListForPowerCalibration();
}
