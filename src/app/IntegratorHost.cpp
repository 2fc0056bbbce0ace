/*
 * Joins a TIntegrator link to the program's channel windows, scanner and calibrator. One adapter
 * writes the peer's readings and traces into the channels, and two others carry out the steps of
 * output-power calibration and of measuring calibration standards. The calibration adapters
 * remember a view index, not a pointer, and look the channel up again at each step, because sweeps
 * and meter reads run the event loop and the channel may be gone afterwards. Each saves channel
 * state when it prepares and puts it back when it restores, so these calls belong in pairs.
 * TIntegratorHost plugs the adapters in and takes them out.
 */
#include "IntegratorHost.h"

#include "Calibr.h"
#include "CalibratorDM.h"
#include "ComplexMath.h"
#include "DeviceLimits.h"
#include "LanguageDM.h"
#include "Main.h"
#include "MainHooks.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MessageWaits.h"
#include "PowerMeterDM.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "RemoteCalibration.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

#include <algorithm>

namespace
{

// Gives null before the main window is created and for an index outside the views. The adapters
// rely on this by using -1 for "no channel".
TRangeView *ViewAt(int index)
{
    return MainFrm && MainFrm->IsCreated() && index >= 0 && index < TMainFrm::ViewCount
               ? MainFrm->GetView(index)
               : nullptr;
}

TRange *RangeAt(int index)
{
    TRangeView *view = ViewAt(index);
    return view ? view->GetRange() : nullptr;
}

TScanner *LocalScanner()
{
    return ScannerModule ? ScannerModule->Scanner : nullptr;
}

std::vector<TComplex> ToComplex(const std::vector<std::complex<double>> &values)
{
    std::vector<TComplex> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), [](std::complex<double> z) {
        return TComplex{z.real(), z.imag()};
    });
    return out;
}

// The first argument is the new disabled state, the others choose the corrections it applies to;
// those not chosen keep their state. For example, (true, false, true, false, true) switches off
// the receiver and power corrections and leaves factory and user alone.
void SetCorrections(bool off, bool factory, bool receiver, bool user, bool power)
{
    if (!Calibrator)
        return;
    if (factory)
        Calibrator->SetFactoryCorrectionDisabled(off);
    if (receiver)
        Calibrator->SetReceiverCorrectionDisabled(off);
    if (user)
        Calibrator->SetUserCorrectionDisabled(off);
    if (power)
        Calibrator->SetPowerCorrectionDisabled(off);
}

// The calibration sweep over the device's whole range.
void SetCalibrationSweep(TRange &range, int points)
{
    // All settings change inside one update bracket, so the range can take them as a single change
    // and not as a series of half-set sweeps.
    range.BeginUpdate();
    range.SetSweepType(SweepCal);
    range.SetPointCount(points);
    range.SetStartFrequency(DeviceMinFrequency());
    range.SetStopFrequency(DeviceMaxFrequency());
    range.SetIFBandwidth(100);
    range.SetOutputPower(0.0);
    range.SetPowerSlope(0.0);
    range.EndUpdate();
}

void SetTrigger(std::int32_t mode)
{
    if (TScanner *scanner = LocalScanner())
        scanner->SetTriggerMode(mode);
}

} // namespace

// ---- the peer's data into the channel windows ----

int TMainIntegratorChannels::Count() const
{
    // Counting stops at the first view without a range, so the result also bounds a gapless run of
    // indexes: with ranges in views 0, 1 and 3 it is 2.
    int n = 0;
    while (n < TMainFrm::ViewCount && RangeAt(n))
        ++n;
    return n;
}

int TMainIntegratorChannels::MaximizedChannel() const
{
    return MainFrm && MainFrm->IsCreated() && MainFrm->IsViewMaximized()
               ? MainFrm->GetActiveViewIndex()
               : -1;
}

void TMainIntegratorChannels::SetPointFrequencies(int channel, const std::vector<double> &mhz)
{
    TRangeView *view = ViewAt(channel);
    if (!view)
        return;
    std::vector<double> hz(mhz.size());
    // The peer sends MHz and the view's list takes Hz: 1.5 becomes 1500000.
    std::transform(mhz.begin(), mhz.end(), hz.begin(), [](double f) { return f * 1e6; });
    view->SetPointFrequencyList(hz);
}

void TMainIntegratorChannels::StoreReadings(int channel, const TIntegratorSlot &slot)
{
    TRange *range = RangeAt(channel);
    if (!range)
        return;
    // Readings and ratios go into the same window of points, PointCount of them from FirstPoint,
    // so that both describe the same part of the sweep.
    range->StorePointReadings(ToComplex(slot.ReadingA), ToComplex(slot.ReadingB), slot.FirstPoint,
                              slot.PointCount);
    range->StorePointRatios(ToComplex(slot.RatioA), ToComplex(slot.RatioB), slot.FirstPoint,
                            slot.PointCount);
}

void TMainIntegratorChannels::StoreTraces(int channel, const TIntegratorSlot &slot)
{
    TRangeView *view = ViewAt(channel);
    if (!view || !view->MeasureList)
        return;
    // The announced count is limited by the vectors that came and by the traces this channel has:
    // 4 announced, 3 received and 2 present store 2.
    const int traces =
        std::min({slot.TraceCount, int(slot.Traces.size()), view->MeasureList->Count()});
    for (int t = 0; t < traces; ++t)
        view->MeasureList->GetItem(t)->SetPartialData(ToComplex(slot.Traces[std::size_t(t)]),
                                                      slot.FirstPoint, slot.PointCount);
}

void TMainIntegratorChannels::PointsUpdated(int channel, int first, int count, bool sweepComplete)
{
    if (TRange *range = RangeAt(channel))
        range->NotifyPointsUpdated(first, count, sweepComplete);
}

void TMainIntegratorChannels::RefreshTraces(int channel)
{
    TRangeView *view = ViewAt(channel);
    if (!view || !view->MeasureList)
        return;
    // Storing data does not refresh the markers and tests here; this separate call does it for
    // every trace of the channel, including those that received nothing.
    for (int t = 0; t < view->MeasureList->Count(); ++t)
        view->MeasureList->GetItem(t)->RefreshMarkersAndTests();
}

// ---- output-power calibration ----

TRange *TMainPortPowerSteps::Channel() const
{
    return RangeAt(FView);
}

bool TMainPortPowerSteps::CalibrationRunning()
{
    // Any nonzero sweep state counts as running; without a calibrator nothing can be.
    return Calibrator && Calibrator->CalSweepState != 0;
}

bool TMainPortPowerSteps::ConnectPowerMeter()
{
    return PowerMeter && PowerMeter->Connect();
}

void TMainPortPowerSteps::Prepare()
{
    if (TScanner *scanner = LocalScanner())
        scanner->RemoteCalibrationNotify();
    // Reset before the first early return, so that after a failed preparation Channel() gives null
    // and the later steps do nothing to a channel left from an earlier run.
    FView = -1;
    FProgressShown = false;
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    MainFrm->SetChannelLayout(0);
    SetCorrections(true, false, true, false, true);
    // Read only after the layout has been set, so the index belongs to the layout the calibration
    // runs in.
    FView = MainFrm->GetActiveViewIndex();
    TRange *range = Channel();
    if (!range)
        return;
    // Kept for Restore, which puts the handler back. It has to be saved before the calibration
    // sweep is started.
    FSweepDone = range->OnSweepComplete;
    // The trigger is held while the sweep and the measuring mode change, and runs again only once
    // both are set, so no sweep starts on half-made settings.
    SetTrigger(TriggerHold);
    SetCalibrationSweep(*range, 656);
    TRangeView *view = ViewAt(FView);
    // The view needs no null test here: the range just found came from it.
    if (view->MeasureList && view->MeasureList->GetActive())
        view->MeasureList->GetActive()->SetMeasMode(6);
    SetTrigger(TriggerContinuous);
    if (TScanner *scanner = LocalScanner())
        scanner->RemoteCalibrationNotify();
}

int TMainPortPowerSteps::PointCount()
{
    const TRange *range = Channel();
    return range ? range->PointCount() : 0;
}

double TMainPortPowerSteps::PointMHz(int i)
{
    const TRange *range = Channel();
    // An index outside the current list gives 0.0, since the list can shrink between two steps.
    return range && i >= 0 && i < range->PointCount() ? range->Point(i)->Frequency : 0.0;
}

int TMainPortPowerSteps::StepPosition()
{
    const TRange *range = Channel();
    return range ? range->PointPosition : -1;
}

void TMainPortPowerSteps::SetReceiverB(int i, std::complex<double> value)
{
    TRange *range = Channel();
    if (range && i >= 0 && i < range->PointCount())
        range->SetPointReceiverB(i, TComplex{value.real(), value.imag()});
}

void TMainPortPowerSteps::PointsUpdated(int first, int count, bool sweepEnd)
{
    if (TRange *range = Channel())
        range->NotifyPointsUpdated(first, count, sweepEnd);
}

bool TMainPortPowerSteps::MeasurePowerMeterPoint(int i, double &power)
{
    TRange *range = Channel();
    // Reporting "done" for a missing channel lets a caller that repeats until done come to an end.
    if (!range)
        return true; // nothing left to sweep
    bool done = false;
    range->MeasurePowerMeterPoint(done);
    // The meter's read runs the event loop: the list may be shorter now.
    if (i >= 0 && i < range->PointCount())
        power = range->PointMeasuredPower(i);
    return done;
}

void TMainPortPowerSteps::Progress(const QString &caption, int position, int count)
{
    if (!MainFrm)
        return;
    // The last argument is the phase: 0 for the first call, 1 for those that follow, and 2 in
    // HideProgress. FProgressShown carries it from call to call.
    MainFrm->ShowCalibrationProgress(caption, position, count, FProgressShown ? 1 : 0);
    FProgressShown = true;
}

void TMainPortPowerSteps::HideProgress()
{
    if (MainFrm)
        MainFrm->ShowCalibrationProgress(QString(), 0, 0, 2);
    FProgressShown = false;
}

void TMainPortPowerSteps::SetIfBandwidth(double hz)
{
    if (TRange *range = Channel())
        range->SetIFBandwidth(std::int32_t(hz));
}

void TMainPortPowerSteps::Wait(int ms)
{
    // A negative time must become 0 before the conversion: -1 as an unsigned 32-bit number would
    // be a wait of 4294967295 ms.
    SleepWithMessages(std::uint32_t(std::max(ms, 0)));
}

bool TMainPortPowerSteps::RunSweep(const QString &caption)
{
    return MainFrm && Channel() && MainFrm->RunCalibrationSweep(caption, false);
}

std::complex<double> TMainPortPowerSteps::ReadingR(int i)
{
    const TRange *range = Channel();
    if (!range || i < 0 || i >= range->PointCount())
        return {};
    // Taken from the same receiver field that SetReceiverB writes, so values stored there during
    // the calibration are what this returns.
    const TComplex r = range->Point(i)->ReceiverB;
    return {r.Re, r.Im};
}

void TMainPortPowerSteps::Restore()
{
    // The channel is looked up again, and if it has gone there is no handler to put back. The
    // saved copy is dropped either way, so nothing it captured is kept alive.
    if (TRange *range = Channel())
        range->OnSweepComplete = FSweepDone;
    FSweepDone = nullptr;
    if (TScanner *scanner = LocalScanner()) {
        scanner->RemoteCalibrationNotify();
        scanner->RemoteCalibrationHook(0);
    }
    // The selection must match the one in Prepare, otherwise a correction switched off there would
    // stay off.
    SetCorrections(false, false, true, false, true);
}

void TMainPortPowerSteps::StorePowerTable(const std::vector<TPortPowerRecord> &table)
{
    if (Calibrator)
        Calibrator->PortPowerTable = table;
}

// ---- calibration standards ----

TRange *TMainCalStandardSteps::Channel() const
{
    return RangeAt(FView);
}

TMeasurement *TMainCalStandardSteps::Trace() const
{
    // Both the view and the trace index are tested on each call, since traces can be removed while
    // a sweep runs the event loop.
    TRangeView *view = ViewAt(FView);
    return view && view->MeasureList && FTrace >= 0 && FTrace < view->MeasureList->Count()
               ? view->MeasureList->GetItem(FTrace)
               : nullptr;
}

bool TMainCalStandardSteps::CancelRunningCalibration()
{
    return MainFrm && MainFrm->CancelRunningCalibration();
}

void TMainCalStandardSteps::Notify()
{
    if (TScanner *scanner = LocalScanner())
        scanner->RemoteCalibrationNotify();
}

void TMainCalStandardSteps::CalibrationEnded()
{
    if (TScanner *scanner = LocalScanner())
        scanner->RemoteCalibrationHook(0);
}

void TMainCalStandardSteps::CorrectionsOff(bool system)
{
    if (MainFrm && MainFrm->IsCreated())
        MainFrm->SetChannelLayout(0);
    // User correction goes off for either kind of standard, factory and receiver only for a system
    // one, and power is left alone. CorrectionsOn needs the same flag to undo exactly this.
    SetCorrections(true, system, system, true, false);
}

void TMainCalStandardSteps::CorrectionsOn(bool system)
{
    SetCorrections(false, system, system, true, false);
}

void TMainCalStandardSteps::PrepareChannel(bool system)
{
    // All remembered state is reset before the first return, so RestoreChannel cannot apply a
    // format or index from an earlier measurement.
    FView = MainFrm && MainFrm->IsCreated() ? MainFrm->GetActiveViewIndex() : -1;
    FTrace = -1;
    FFormatChanged = false;
    TRange *range = Channel();
    if (!range)
        return;
    if (TRangeView *view = ViewAt(FView); view->MeasureList) {
        // FTrace must be set before Trace() is called, as that looks the trace up by it.
        FTrace = view->MeasureList->ActiveMeasurement;
        if (const TMeasurement *trace = Trace())
            FFormat = trace->TraceFormat;
    }
    FSweepDone = range->OnSweepComplete;
    SetTrigger(TriggerHold);
    if (system) {
        // A grid size of 0 or less falls back to 201 points. A user standard skips this block and
        // is measured on the channel's own sweep.
        const int points = CalibrationGridSize();
        SetCalibrationSweep(*range, points > 0 ? points : 201);
    }
    SetTrigger(TriggerContinuous);
}

bool TMainCalStandardSteps::MeasureStandard(bool system, int standard, bool receiverMode)
{
    TRange *range = Channel();
    TRangeView *view = ViewAt(FView);
    // A system standard goes into the calibrator's factory calibration, a user standard into the
    // calibration of the channel itself.
    TCalibr *target = system ? (Calibrator ? Calibrator->GetFactoryCalibr() : nullptr)
                             : (view ? view->GetCalibration() : nullptr);
    TMeasurement *trace = Trace();
    // Receiver mode reads the range directly and so works without a trace; otherwise the values
    // come from the active trace, which must exist.
    if (!range || !target || !MainFrm || (!receiverMode && !trace))
        return false;
    if (!receiverMode) {
        trace->SetFormat(15);
        // Tells RestoreChannel that the format saved in PrepareChannel has to be put back; in
        // receiver mode the trace is never touched.
        FFormatChanged = true;
    }
    const QString caption = Translate(QStringLiteral("Calibration"));
    bool done = false;
    // System standards always sweep through the main window. User standards go through the hook
    // when one is installed, and through the main window otherwise.
    if (system || !WaitFormExecuteHook)
        done = MainFrm->RunCalibrationSweep(caption, !system);
    else
        done = WaitFormExecuteHook(caption, false);
    // The sweep ran the event loop: the channel may have gone meanwhile.
    range = Channel();
    trace = Trace();
    if (!done || !range || (!receiverMode && !trace))
        return false;
    // Both branches fill the two lists in step, so entry k of one belongs to entry k of the other.
    std::vector<double> frequencies;
    std::vector<TComplex> values;
    if (receiverMode) {
        for (int k = 0; k < range->PointCount(); ++k) {
            frequencies.push_back(range->Point(k)->Frequency);
            values.push_back(range->Point(k)->Measured[0][0]);
        }
    } else {
        for (int k = 0; k < int(trace->GetPointCount()); ++k) {
            frequencies.push_back(trace->GetStimulus(k));
            values.push_back(trace->GetComplex(k));
        }
    }
    return target->StoreExternalStandard(standard, frequencies, values);
}

void TMainCalStandardSteps::RestoreChannel(bool system)
{
    // The flag is cleared even when the trace has gone, so a second call does not set the format
    // again.
    if (FFormatChanged)
        if (TMeasurement *trace = Trace())
            trace->SetFormat(FFormat);
    FFormatChanged = false;
    TRange *range = Channel();
    if (!range)
        return;
    // PrepareChannel replaced the sweep settings for a system standard, so the channel is given a
    // plain linear sweep of 201 points and not its former settings. For a user standard the sweep
    // was left as it was and only the handler is put back.
    if (system) {
        range->BeginUpdate();
        range->SetPointCount(201);
        range->SetSweepType(SweepLin);
        range->EndUpdate();
    } else {
        range->OnSweepComplete = FSweepDone;
    }
    FSweepDone = nullptr;
}

// ---- start-up ----

void TIntegratorHost::Plug(TIntegrator &link)
{
    // The link receives pointers to this host's members, and the callbacks below hold references
    // to the link, so both objects must live until Unplug has run.
    link.Channels = &Channels;
    link.CalSteps = &CalSteps;
    RemoteCalibration.MeasureSystemStandard = [&link](int standard) {
        link.MeasureSystemCalStandard(standard);
    };
    RemoteCalibration.MeasureUserStandard = [&link](int standard) {
        link.MeasureUserCalStandard(standard, true);
    };
    RemoteCalibration.CalibratePortPower = [this, &link] {
        return link.CalibratePortPower(PowerSteps);
    };
    if (ScannerModule)
        ScannerModule->IntegratorSerial = [&link] { return link.SerialText(); };
}

void TIntegratorHost::Unplug(TIntegrator &link)
{
    // The callbacks that lead into the link are removed first, and only then its pointers, so no
    // remote request can reach a link that has lost its adapters.
    if (ScannerModule)
        ScannerModule->IntegratorSerial = nullptr;
    // Assigning a fresh object clears all the callbacks at once, including one added to the
    // structure later.
    RemoteCalibration = TRemoteCalibration{};
    link.CalSteps = nullptr;
    link.Channels = nullptr;
}
