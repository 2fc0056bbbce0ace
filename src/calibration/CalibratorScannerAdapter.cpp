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
