// Measuring a two-port device through analyzer port 1 alone, with a
// registered remote module at its far end: the module, found by its
// identification pattern, steps through its standards by itself; measured
// through the device they give a one-port calibration whose error terms are
// the device's own parameters (directivity S11, source match S22, reflection
// tracking S21 x S12).

#include "CalKitsDM.h"
#include "CalibratorDM.h"
#include "ComplexMath.h"
#include "EcalSweep.h"
#include "Ecalunit.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "OnExit.h"
#include "ProgramGlobals.h"
#include "Range.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

constexpr int SyncPoints = 16001;
constexpr int SyncIFBandwidth = 10000;
constexpr int FirstInputMs = 20;
// A moment is aimed at this much early; the last stretch before it is polled.
constexpr int MomentMarginMs = 10;
constexpr int PollMs = 25;

// Measured-parameter codes of channel 1's traces: S11, S21, S12, S22.
const std::vector<int> DutTraces{0, 1, 7, 8};

// The module's states in the order of its cycle, as calibration standards;
// the optional ones are present on models with their standard code.
struct TRemoteSlot {
    int Standard;
    int ModelStandard; // -1: every model
};
constexpr TRemoteSlot RemoteSlots[] = {{1, -1}, {2, -1}, {3, -1}, {5, 3}, {4, 4}};

void RemovePseudoKit()
{
    if (CalKitsModule && CalKitsModule->Kits)
        CalKitsModule->Kits->RemoveModuleKit();
}

} // namespace

bool TECal::CheckRemoteCorrection(const TRange &range) const
{
    if (!range.ChannelCorrectionActive || !range.UserCalibration)
        return true;
    return range.UserCalibration->CalKind(RemotePort) != 0;
}

bool TECal::WaitForMoment(std::int64_t stamp, int ms)
{
    for (;;) {
        const double left = ms - StopwatchSeconds(stamp) * 1000 - MomentMarginMs;
        // Toward zero, kept inside int for any clock.
        const int r = int(std::trunc(std::clamp(left, -1e9, 1e9)));
        if (r > PollMs)
            WaitForInput(r - PollMs);
        if (IsRemoteAborted())
            return false;
        if (r <= 0)
            return r == 0;
    }
}

bool TECal::MeasureRemoteStates(int modelCode, int channel, std::int64_t stamp, int stateMs)
{
    ShowProgress("Calibration in Progress...");
    TCalibr *target = ECalHost ? ECalHost->GetChannelCalibration(channel) : nullptr;
    if (!target)
        return false;
    const int settle = ModelSettleTime(modelCode);
    const int port = RemotePort;
    int k = 0;
    for (const TRemoteSlot &slot : RemoteSlots) {
        if (slot.ModelStandard >= 0) {
            if (!ModelHasStandard(modelCode, slot.ModelStandard))
                continue;
            target->ModuleStandards = true;
        }
        if (!WaitForMoment(stamp, k * stateMs + settle))
            return false;
        ECalHost->MeasureStandard(channel, slot.Standard);
        ++k;
        if (!WaitForMoment(stamp, k * stateMs) || IsRemoteAborted() ||
            !target->IsStandardMeasured(slot.Standard, port))
            return false;
    }
    ECalHost->HideECalState();
    return true;
}

bool TECal::CalculateDutParameters(int channel, TDutParameters &dut)
{
    TCalibr *target = ECalHost ? ECalHost->GetChannelCalibration(channel) : nullptr;
    const TRange *range = ECalHost ? ECalHost->GetChannelRange(channel) : nullptr;
    if (!target || !range)
        return false;
    target->ComputeECalErrorTerms();
    const TCalRange *terms = target->GetCalRange();
    const int points = range->PointCount();
    // Terms on fewer points than the channel has are no result either.
    if (!terms || terms->Count() < points) {
        ShowError("Remote QKM Calculation Error");
        target->Clear();
        return false;
    }
    const auto n = std::size_t(points);
    dut.Frequencies.assign(n, 0);
    dut.S11.assign(n, {});
    dut.S21.assign(n, {});
    dut.S12.assign(n, {});
    dut.S22.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) {
        const TCalPoint &p = *terms->Point(int(i));
        dut.Frequencies[i] = p.Frequency;
        dut.S11[i] = p.ED[0];
        dut.S21[i] = dut.S12[i] = p.ER[0];
        dut.S22[i] = p.ES[0];
    }
    SqrtWithDelaySign(dut.S12, dut.Frequencies);
    SqrtWithDelaySign(dut.S21, dut.Frequencies);
    target->Clear();
    return true;
}

bool TECal::RunRemoteMeasurement()
{
    TECalSweep &sweep = *SweepEngine();
    if (!sweep.IsConnected()) {
        ShowError("Analyzer not ready");
        return false;
    }
    TECalHost *host = ECalHost;
    TRange *dutChannel = host ? host->GetChannelRange(0) : nullptr;
    if (!dutChannel || !host->GetChannelRange(1) || !host->GetChannelRange(2))
        return false;
    if (!CheckRemoteCorrection(*dutChannel)) {
        ShowError("Invalid correction type");
        return false;
    }

    // Three channels swept: the result, the synchronization, the states.
    if (!SyncSingleWindowMode())
        host->SetChannelLayout(3);
    sweep.Stop();
    for (int c = 0; c < 3; ++c)
        if (TRange *r = host->GetChannelRange(c))
            r->SetActive(true);
    sweep.RebuildScanList();
    host->SetChannelTraces(0, DutTraces);
    WaitForInput(FirstInputMs);

    TFastIni store{QString()};
    host->LoadChannelState(1, store, QString(), 3);
    TRange *syncChannel = host->GetChannelRange(1);
    dutChannel = host->GetChannelRange(0);
    if (!syncChannel || !dutChannel)
        return false;
    syncChannel->BeginUpdate();
    syncChannel->SetPointCount(SyncPoints);
    syncChannel->SetSweepType(0);
    syncChannel->SetSpan(0);
    syncChannel->SetCenterFrequency((dutChannel->MinFrequency + dutChannel->MaxFrequency) / 2);
    syncChannel->SetIFBandwidth(SyncIFBandwidth);
    syncChannel->EndUpdate();
    host->SetChannelTraces(1, {0});
    const QString section = QStringLiteral("Channel");
    host->SaveChannelState(0, store, section, 1);
    host->LoadChannelState(2, store, section, 1);
    host->SetChannelTraces(2, {0});
    host->SetChannelTitle(0, Translate(QStringLiteral("Calculated S-parameters of DUT")));
    host->SetChannelTitle(1, Translate(QStringLiteral("Search Synchronization")));
    host->SetChannelTitle(2, Translate(QStringLiteral("Measure QKM States")));

    const QString listName = MakeHomeFileName(QStringLiteral("Backup"), QStringLiteral("QKMList"),
                                              QStringLiteral(".dat"), false);
    std::unique_ptr<TFastIni> list;
    try {
        list = std::make_unique<TFastIni>(listName);
    } catch (const EFOpenError &) {
        // An unreadable list registers nobody.
        list = std::make_unique<TFastIni>(QString());
    }

    std::uint32_t serial = 0;
    std::int64_t stamp = 0;
    int temperature = 0, stateMs = 0;
    syncChannel = host->GetChannelRange(1);
    if (!syncChannel)
        return false;
    const int orientation = DetectRemoteModule(*syncChannel, serial, stamp, temperature, stateMs);
    if (orientation < 0)
        return false;

    // From here the module pseudo-kit goes on every way out, a failed
    // characterization load included.
    TOnExit removeKit([] { RemovePseudoKit(); });
    int modelCode = -1;
    const QString name = FindRemoteModule(*list, serial, modelCode);
    if (name.isEmpty() || modelCode < 0) {
        ShowError("Unknown Remote QKM");
        return false;
    }
    SetRemoteModel(modelCode, stateMs);
    if (!LoadRemoteCharacterization(modelCode, name, orientation, host->GetChannelRange(0)))
        return false;
    host->SetRemoteModuleMode(true);
    Changed();

    // The standard sweeps go through channel 3's own calibration.
    if (Calibrator)
        Calibrator->KeepChannelCorrection = true;
    if (sweep.TriggerMode() == 0)
        sweep.SetTriggerMode(1);

    bool ok = false;
    TDutParameters dut;
    // The restoration runs on every way out once the settings were taken,
    // but not while the program closes.
    auto restore = [&] {
        if (ProgramClosing || !ECalHost)
            return;
        RemovePseudoKit();
        if (Calibrator)
            Calibrator->KeepChannelCorrection = false;
        sweep.SetTriggerMode(0);
        if (TCalibr *states = ECalHost->GetChannelCalibration(2))
            states->ModuleStandards = false;
        list.reset();
        if (ok) {
            TRange *result = ECalHost->GetChannelRange(0);
            if (result)
                result->LoadPointsFromArrays({dut.S11, dut.S12, dut.S21, dut.S22}, dut.Frequencies);
            ECalHost->RepaintChannel(0);
        }
        if (SyncSingleWindowMode()) {
            for (int c = 1; c < 3; ++c)
                if (TRange *r = ECalHost->GetChannelRange(c))
                    r->SetActive(false);
            sweep.RebuildScanList();
        }
    };
    TOnExit restoration(restore);
    if (!MeasureRemoteStates(modelCode, 2, stamp, stateMs)) {
        if (!AbortRequested)
            ShowError("Remote Meas Timeout");
        return false;
    }
    ok = CalculateDutParameters(2, dut);
    return ok;
}
