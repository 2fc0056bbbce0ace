// One-port calibration through the module, the automatic orientation that
// finds which module port is wired to an analyzer port, and the confidence
// check that lays the characterized check state over the live S11 traces.
//
// These procedures sweep on their own: the sweep engine's after-sweep
// handler is taken off and the sweep stopped while they run. Whatever way
// they end (a failure, the program closing under a nested event loop), the
// guards below put the handler, the test channel, the low-power setting,
// the user's channels and the module state back.

#include "CalKitsDM.h"
#include "CalibratorDM.h"
#include "EcalSweep.h"
#include "Ecalunit.h"
#include "FixtParam.h"
#include "LanguageDM.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "OnExit.h"
#include "ProgramGlobals.h"
#include "Range.h"

#include <cmath>
#include <utility>

namespace
{

constexpr int OrientationSettleMs = 100;
// A drop in level above this but below MarkingChange is neither "not wired" nor "wired", and the
// detection gives up on it.
constexpr double AmbiguousChange = 0.3; // dB
constexpr double MarkingChange = 6.0;   // dB

// The sweep is stopped and the after-sweep handler off for the guard's
// life; then the handler is back and, unless the program is closing, the
// sweep restarted.
class TSweepPause
{
public:
    // Members are initialized before the body runs, so the after-sweep handler is already off when
    // Stop is called.
    explicit TSweepPause(TECalSweep &sweep) : FSweep(sweep), FHandler(sweep.TakeAfterSweep())
    {
        FSweep.Stop();
    }
    ~TSweepPause()
    {
        // The handler goes back before Start, so the restarted sweep has it from the beginning.
        FSweep.PutAfterSweep(std::move(FHandler));
        if (!ProgramClosing)
            FSweep.Start(0);
    }
    // A copy would put a handler back and restart the sweep a second time.
    TSweepPause(const TSweepPause &) = delete;
    TSweepPause &operator=(const TSweepPause &) = delete;

private:
    TECalSweep &FSweep;
    TNotifyEvent FHandler;
};

void RemoveModuleKit()
{
    if (CalKitsModule && CalKitsModule->Kits)
        CalKitsModule->Kits->RemoveModuleKit();
}

} // namespace

TCalibr *TECalHost::GetFactoryCalibration() const
{
    return Calibrator ? Calibrator->GetFactoryCalibr() : nullptr;
}

// An engine set in Sweep takes precedence over the shared scanner sweep, so the result is never
// null.
TECalSweep *TECal::SweepEngine() const
{
    return Sweep ? Sweep : &ScannerSweep();
}

// Runs in a fixed order: pause the sweep, settle which module port is wired, load that port's
// characterization into the pseudo-kit, then measure. Both port arguments must be the same port.
// Guards unwind in reverse, so the pseudo-kit is removed before the sweep restarts.
bool TECal::CalibrateSolt1(int channel, int analyzerPort, bool factory, int analyzerPort2)
{
    CheckAnalyzerPort(analyzerPort);
    if (analyzerPort2 != analyzerPort)
        ParameterError();
    if (ECalHost && ECalHost->CancelRunningCalibration())
        return false;
    TECalSweep &sweep = *SweepEngine();
    if (!sweep.IsConnected() || !IsConnected())
        return false;
    FactoryCalibration = factory;
    // A leftover abort request would make ReadStandardBlock fail on its first block.
    AbortRequested = false;
    TSweepPause pause(sweep);

    if (FAutoOrientation) {
        std::array<int, 2> found{-1, -1};
        if (!DetectPortPaths(found, analyzerPort) || !ValidatePortPaths(analyzerPort, found)) {
            ShowError("Auto-Orientation Error");
            return false;
        }
    }
    // The stored paths are checked even after a detection, because the steps below read FPortPath
    // and not the local result.
    if (!ValidatePortPaths(analyzerPort, FPortPath))
        return false;
    // From here on the pseudo-kit may exist: no way out leaves it behind.
    TOnExit removeKit([] { RemoveModuleKit(); });
    if (!ReadModuleData(analyzerPort, analyzerPort))
        return false;
    return RunModuleCalibration(channel, analyzerPort);
}

// A path is valid when the analyzer port is 0 or 1 and its module port lies in 0 up to the model's
// port count; -1 stands for "not found". The order of the tests keeps a bad analyzer port from
// indexing the array.
bool TECal::ValidatePortPaths(int analyzerPort, const std::array<int, 2> &paths)
{
    const bool valid = (analyzerPort == 0 || analyzerPort == 1) &&
                       paths[std::size_t(analyzerPort)] >= 0 &&
                       paths[std::size_t(analyzerPort)] < ModelPortCount(FModelCode);
    if (valid)
        return true;
    // The address comparison tells the stored settings from a fresh detection result, so pass
    // FPortPath itself and not a copy to get the settings message.
    ShowError(&paths == &FPortPath ? "Orientation Settings Error for Analyzer Port(s)"
                                   : "Auto-Orientation Error for Analyzer Port(s)");
    return false;
}

// A channel calibration is cleared before measuring and again after a failure, so no partly
// measured set stays behind. The factory calibration is never cleared here.
bool TECal::RunModuleCalibration(int channel, int analyzerPort)
{
    ShowProgress("Calibration in Progress...");
    const bool factory = FactoryCalibration;
    TCalibr *target = nullptr;
    if (ECalHost)
        target =
            factory ? ECalHost->GetFactoryCalibration() : ECalHost->GetChannelCalibration(channel);
    bool done = false;
    if (target) {
        if (!factory)
            target->Clear();
        // MeasureSequence raises ModuleStandards for its error term computation; the guard drops
        // it again on success, failure or exception.
        TOnExit clearFlag([target] { target->ModuleStandards = false; });
        done = factory ? CalibrateFactory(analyzerPort) : CalibrateOnePort(channel, analyzerPort);
    }
    if (done) {
        if (ECalHost)
            ECalHost->HideECalState();
        return true;
    }
    if (target && !factory)
        target->Clear();
    ShowError("AutoCal Error");
    return false;
}

bool TECal::CalibrateOnePort(int channel, int analyzerPort)
{
    TCalibr *target = ECalHost ? ECalHost->GetChannelCalibration(channel) : nullptr;
    // The && keeps MeasureSequence from running without a target. The callback uses ECalHost
    // unchecked, which a non-null target vouches for.
    return target && MeasureSequence(*target, analyzerPort, [channel](int standard) {
               ECalHost->MeasureStandard(channel, standard);
           });
}

bool TECal::CalibrateFactory(int analyzerPort)
{
    TCalibr *target = ECalHost ? ECalHost->GetFactoryCalibration() : nullptr;
    return target && MeasureSequence(*target, analyzerPort, [](int standard) {
               ECalHost->MeasureFactoryStandard(standard);
           });
}

// Switches the module to each state and has the callback measure it as the given standard. The
// first three standards are required; codes 3 and 4 are measured only on models that have them.
// The first failure ends the sequence before any error terms are computed.
bool TECal::MeasureSequence(TCalibr &target, int analyzerPort,
                            const std::function<void(int standard)> &measure)
{
    const int m = GetPortPath(analyzerPort);
    const int settle = ModelSettleTime(FModelCode);
    auto take = [&](int state, int standard) {
        if (!SwitchState(state, settle))
            return false;
        measure(standard);
        // The callback returns nothing, so success is read from the target: the standard must now
        // count as measured for this port.
        return target.IsStandardMeasured(standard, analyzerPort);
    };
    if (!take(0, 1) || !take(1, 2) || !take(LoadState(m), 3))
        return false;
    if (ModelHasStandard(FModelCode, 3)) {
        if (!take(Load2State(m), 5))
            return false;
        target.ModuleStandards = true;
    }
    if (ModelHasStandard(FModelCode, 4)) {
        if (!take(Open2State(m), 4))
            return false;
        target.ModuleStandards = true;
    }
    return target.ComputeErrorTerms(4, false);
}

bool TECal::RunAutoOrientation(int analyzerPort, int analyzerPort2)
{
    CheckAnalyzerPort(analyzerPort);
    if (analyzerPort2 != analyzerPort)
        ParameterError();
    if (ECalHost && ECalHost->CancelRunningCalibration())
        return false;
    TECalSweep &sweep = *SweepEngine();
    if (!sweep.IsConnected() || !IsConnected())
        return false;
    TSweepPause pause(sweep);
    std::array<int, 2> found{-1, -1};
    // The local result is not needed afterwards, since DetectPortPaths stores the path itself when
    // it succeeds.
    if (DetectPortPaths(found, analyzerPort))
        return true;
    ShowError("Auto-Orientation Error");
    return false;
}

// Measures a reference level in state 0, then one level per module port. The wired port is the one
// whose state lowers the level by more than 6 dB. Exactly one port must do so; otherwise the
// stored path stays as it was.
bool TECal::DetectPortPaths(std::array<int, 2> &result, int analyzerPort)
{
    CheckAnalyzerPort(analyzerPort);
    ShowProgress("Auto-Orientation");
    const int savedState = FState;
    result = {-1, -1};
    TECalSweep &sweep = *SweepEngine();
    TRange *active = ECalHost ? ECalHost->GetActiveRange() : nullptr;
    if (!active)
        return false;

    // Suspending comes just before the guard that resumes, so an exit after this point gets the
    // user's channels back.
    sweep.SuspendRanges();
    TRange *test = nullptr;
    const bool lowPower = sweep.LowPower();
    // The guard holds test by reference and so sees the channel created later. The sweep is
    // stopped before that channel is destroyed, and the scan list is rebuilt last, once the user's
    // ranges are back. Exceptions are caught because one leaving a destructor during unwinding
    // would end the program.
    TOnExit restore([&] {
        try {
            SwitchState(savedState, OrientationSettleMs);
        } catch (...) {
            // Closing: the module keeps its state; the rest is still put back.
        }
        sweep.Stop();
        TFObject::Destroy(test);
        if (lowPower)
            sweep.SetLowPower(true);
        sweep.ResumeRanges();
        sweep.RebuildScanList();
    });
    // The test channel starts as a copy of the active one, then is cut down to two points at a
    // single frequency, which keeps each level reading short.
    test = TFObject::Create<TRange>(sweep.RangeOwner(), *active);
    test->BeginUpdate();
    test->SetPointCount(2);
    test->SetCenterFrequency(100);
    test->SetSpan(0);
    test->SetIFBandwidth(1000);
    test->SetSweepType(SweepLin);
    test->EndUpdate();
    if (lowPower)
        sweep.SetLowPower(false);
    test->SetActive(true);
    sweep.RebuildScanList();

    const QString caption = Translate(QStringLiteral("Auto-Orientation"));
    // Sets the module state, runs one sweep and returns the first point's receiver A level in dB.
    // ECalHost and the point count are tested after the switch, just before they are used.
    auto level = [&](int state, double &db) {
        if (!SwitchState(state, OrientationSettleMs) || !ECalHost ||
            !ECalHost->RunCalibrationSweep(caption, true) || test->PointCount() == 0)
            return false;
        db = 20.0 * std::log10(ComplexAbs(test->Point(0)->ReceiverA));
        return true;
    };
    double reference = 0;
    if (!level(0, reference))
        return false;
    static constexpr int PortStates[4] = {4, 5, 9, 10};
    const int ports = ModelPortCount(FModelCode) == 4 ? 4 : 2;
    // A reference into result, so the caller sees the port as soon as it is set.
    int &found = result[std::size_t(analyzerPort)];
    for (int port = 0; port < ports; ++port) {
        double l = 0;
        if (!level(PortStates[port], l))
            return false;
        // With a reference of -5 dB, a level of -12 dB gives 7 and marks the port, -5.2 dB gives
        // 0.2 and is passed over, and -8 dB gives 3 and ends the detection as ambiguous.
        const double change = reference - l;
        if (change > AmbiguousChange && change < MarkingChange)
            return false;
        if (change > MarkingChange) {
            // A second marked port makes the wiring undecidable.
            if (found != -1)
                return false;
            found = port;
        }
    }
    if (found == -1)
        return false;
    SetPortPath(analyzerPort, found);
    if (ECalHost)
        ECalHost->HideECalState();
    return true;
}

// Reads the characterized check data for the wired module port, puts the module in its check state
// and stores the data as a memory on the channel's S11 traces. On success the module stays in that
// state, so the sweep restarted by the guard measures it against the memory.
bool TECal::ConfidenceCheck(int channel, int analyzerPort, int analyzerPort2)
{
    CheckAnalyzerPort(analyzerPort);
    if (analyzerPort2 != analyzerPort)
        ParameterError();
    if (ECalHost && ECalHost->CancelRunningCalibration())
        return false;
    TECalSweep &sweep = *SweepEngine();
    if (!sweep.IsConnected() || !IsConnected())
        return false;
    TSweepPause pause(sweep);

    if (FAutoOrientation) {
        std::array<int, 2> found{-1, -1};
        if (!DetectPortPaths(found, analyzerPort) || !ValidatePortPaths(analyzerPort, found)) {
            ShowError("Auto-Orientation Error");
            return false;
        }
    }
    if (!ValidatePortPaths(analyzerPort, FPortPath))
        return false;
    std::vector<double> list;
    if (!ReadCheckData(analyzerPort, list))
        return false;
    if (!SwitchState(6, ModelSettleTime(FModelCode)))
        return false;
    const int m = FPortPath[std::size_t(analyzerPort)];
    TFixtParam checkSet;
    // ReadCheckData has filled this diagonal entry and list together, so the data and the
    // frequencies match point by point.
    checkSet.AssignOnePort(list, CheckData[std::size_t(m)][std::size_t(m)], false);
    TMeasureList *traces = ECalHost ? ECalHost->GetTraceList(channel) : nullptr;
    if (!traces)
        return false;
    for (int i = 0; i < traces->Count(); ++i) {
        TMeasurement *trace = traces->GetItem(i);
        if (trace->MeasMode != MeasS11)
            continue;
        // Earlier memories of an S11 trace are discarded, leaving only the check curve; other
        // traces keep theirs.
        trace->Memories->Clear();
        trace->Memories->MemoryFromFixtParam(checkSet);
    }
    return true;
}
