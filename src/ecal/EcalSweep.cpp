/*
 * Passes the sweep interface on to the scanner of the scanner module, which is looked up afresh on
 * each call, so the adapter holds no state of its own. While there is no module or no scanner,
 * commands do nothing and queries give neutral answers. RangeOwner then gives null, which a caller
 * has to expect.
 */
#include "EcalSweep.h"

#include "ScannerDM.h"
#include "ScannerUnit.h"

#include <utility>

namespace
{

class TScannerSweep : public TECalSweep
{
public:
    bool IsConnected() const override { return Scanner() && Scanner()->IsConnected(); }
    TNotifyEvent TakeAfterSweep() override
    {
        // The exchange leaves the scanner without a handler, so a second take before the put
        // returns an empty one; the caller has to keep the first.
        return Scanner() ? std::exchange(Scanner()->OnAfterSweep, nullptr) : nullptr;
    }
    void PutAfterSweep(TNotifyEvent handler) override
    {
        if (Scanner())
            Scanner()->OnAfterSweep = std::move(handler);
    }
    void Stop() override
    {
        if (Scanner())
            Scanner()->Stop();
    }
    void Start(int item) override
    {
        if (Scanner())
            Scanner()->Start(item);
    }
    void SuspendRanges() override
    {
        if (Scanner())
            Scanner()->SuspendRanges();
    }
    void ResumeRanges() override
    {
        if (Scanner())
            Scanner()->ResumeRanges();
    }
    bool LowPower() const override { return Scanner() && Scanner()->LowPower; }
    void SetLowPower(bool on) override
    {
        if (Scanner())
            Scanner()->SetLowPower(on);
    }
    void RebuildScanList() override
    {
        if (Scanner())
            Scanner()->RebuildScanList();
    }
    TFObject *RangeOwner() override { return Scanner(); }
    // -1 keeps a missing scanner apart from 0, which a caller would take for a finished sweep.
    int State() const override { return Scanner() ? Scanner()->State : -1; }
    void SetExclusiveMode(bool on) override
    {
        if (Scanner())
            Scanner()->SetExclusiveMode(on);
    }
    int TriggerMode() const override { return Scanner() ? Scanner()->TriggerMode : 0; }
    void SetTriggerMode(int mode) override
    {
        if (Scanner())
            Scanner()->SetTriggerMode(mode);
    }

private:
    static TScanner *Scanner() { return ScannerModule ? ScannerModule->Scanner : nullptr; }
};

} // namespace

TECalSweep &ScannerSweep()
{
    static TScannerSweep sweep;
    return sweep;
}
