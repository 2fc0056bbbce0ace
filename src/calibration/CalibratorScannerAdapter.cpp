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

TNotifyEvent TCalibratorScannerAdapter::GetSweepDoneCallback() const
{
    return FScanner.OnAfterSweep;
}

void TCalibratorScannerAdapter::SetSweepDoneCallback(const TNotifyEvent &callback)
{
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
    return &FScanner;
}
