// Measuring calibration standards: the scanner is taken out of its normal
// cycle (no restart after a pass, every channel suspended), only the
// measuring channel sweeps under the modal wait window, the standard is
// stored, and the scanner is put back however the wait ended (the program
// closing ends it with the silent abort "Finalized").

#include "CalibratorDM.h"

#include "Calibr.h"
#include "CalibratorHost.h"
#include "CalibratorScanner.h"
#include "ChannelRules.h"
#include "DeviceLimits.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "FStorage.h"
#include "LanguageDM.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "SynthezLX55.h"

#include <functional>

namespace
{

// The scanner's state that a measurement changes and puts back: the
// sweep-done callback, saved and cleared so that the end of a pass does not
// start the next one, and the suspended channels.
class TScannerTakeover
{
public:
    TScannerTakeover(TCalibratorScanner &scanner, bool restart)
        : FScanner(scanner), FRestart(restart), FSweepDone(scanner.GetSweepDoneCallback())
    {
        FScanner.SetSweepDoneCallback(nullptr);
        FScanner.Stop();
        FScanner.SuspendRanges();
    }

    // Stops the scanner; then dropChannel (the measuring channel must be
    // gone before the scan list is rebuilt); then the callback, the
    // channels, the scan list and, when asked, the sweep from item 0.
    void Restore(const std::function<void()> &dropChannel = {})
    {
        FScanner.Stop();
        if (dropChannel)
            dropChannel();
        FScanner.SetSweepDoneCallback(FSweepDone);
        FScanner.ResumeRanges();
        FScanner.RebuildScanList();
        if (FRestart)
            FScanner.Start(0);
    }

private:
    TCalibratorScanner &FScanner;
    bool FRestart;
    TNotifyEvent FSweepDone;
};

} // namespace

bool TCalibrator::BeginMeasurement(int standard)
{
    if (!FHost || !FScanner)
        return false;
    if (FHost->CancelRunningCalibration())
        return false;
    if (standard < 0 || standard > 6)
        throw EAbort(QStringLiteral("Invalid argument in method Calibrate"));
    return true;
}

bool TCalibrator::Calibrate(int channel, int standard, bool restart)
{
    if (!BeginMeasurement(standard))
        return false;
    TRange *range = FHost->GetRange(channel);
    TCalibr *calibration = FHost->GetCalibration(channel);
    if (!range || !calibration)
        return false;
    bool measured = false;
    TScannerTakeover takeover(*FScanner, restart);
    const auto restore = [&] {
        CalSweepState = 0;
        range->SetChannelCorrectionActive(true);
        takeover.Restore();
    };
    try {
        const QString caption = Translate(QStringLiteral("Calibration"));
        if (!KeepChannelCorrection)
            range->SetChannelCorrectionActive(false);
        range->SetActive(true);
        FScanner->RebuildScanList();
        // After the rebuild, which would cancel it.
        CalSweepState = 1;
        if (FHost->WaitExecute(caption, false)) {
            calibration->StoreStandard(standard, 0, *range);
            calibration->SetStandardMeasured(standard, 0, true);
            measured = true;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    FireEvent(OnChange, this);
    return measured;
}

void TCalibrator::ConfirmX3Edge()
{
    const int model = ModelIndex();
    if (model < 11 || model > 15 || !SynthLX55)
        return;
    if (!SameValue(SynthLX55->MultiplierX3Edge, 5000.0) || SynthLX55->X3ConfirmedFlag)
        return;
    // Nobody sees a question in invisible mode: it counts as No.
    if (InvisibleMode)
        return;
    TMessageBoxRequest question;
    question.Text = QStringLiteral("Set frequency x3 as 4800 MHz?");
    question.Caption = Translate(QStringLiteral("Confirm"));
    question.Buttons = mbYesNo;
    question.Icon = miQuestion;
    question.DefaultAnswer = idYes;
    if (ShowMessageBox(question) != idYes)
        return;
    SynthLX55->MultiplierX3Edge = 4800.0;
    SynthLX55->X3ConfirmedFlag = true;
}

void TCalibrator::MeasureFactoryStandard(int standard, bool restart)
{
    if (!BeginMeasurement(standard))
        return;
    // Directly, without events: the raw points must reach the calibration.
    FactoryCorrectionDisabled = true;
    ReceiverCorrectionDisabled = true;
    TScannerTakeover takeover(*FScanner, restart);
    TRange *channel = nullptr;
    const auto restore = [&] {
        CalSweepState = 0;
        takeover.Restore([&channel] {
            TFObject::Destroy(channel);
            channel = nullptr;
        });
        // On every way out, the program closing included: a factory
        // correction left off would leave every later sweep uncorrected
        // without the status bar saying so.
        FactoryCorrectionDisabled = false;
        ReceiverCorrectionDisabled = false;
    };
    try {
        TCalibr *target = GetFactoryCalibr();
        channel = TFObject::Create<TRange>(FScanner->ChannelOwner());
        ConfirmX3Edge();
        channel->BeginUpdate();
        channel->SetSweepType(SweepCal);
        channel->SetStartFrequency(DeviceMinFrequency());
        channel->SetStopFrequency(DeviceMaxFrequency());
        channel->SetIFBandwidth(100);
        channel->SetPointCount(CalibrationGridSize());
        channel->SetOutputPower(ModelIndex() == 16 ? -6.0 : 0.0);
        channel->SetPowerSlope(0);
        channel->EndUpdate();
        const QString caption = Translate(QStringLiteral("Calibration"));
        channel->SetChannelCorrectionActive(false);
        channel->SetActive(true);
        FScanner->RebuildScanList();
        // After the rebuild, which would cancel it.
        CalSweepState = 1;
        if (FHost->WaitExecute(caption, false)) {
            target->StoreStandard(standard, 0, *channel);
            target->SetStandardMeasured(standard, 0, true);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    FireEvent(OnChange, this);
}
