// The VCO service calibrations: a private channel sweeps the VCO table's
// point list of the LX55 or T80 board while the reply decoder stores each
// point's lock answer in the table. The user's channels are suspended and
// the scanner runs exclusively meanwhile; a guard puts everything back on
// every way out, the "Finalized" abort of a closing program included.

#include "CalibratorDM.h"

#include "CalRanges.h"
#include "Calibr.h"
#include "CalibratorChannelRun.h"
#include "CalibratorHost.h"
#include "CalibratorScanner.h"
#include "DeviceDM.h"
#include "LanguageDM.h"
#include "Range.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <functional>

namespace
{

// Instrument temperatures the LX55 table may be calibrated at, with the
// temperature lock on.
constexpr double VcoLockMinTemperature = -10.0;
constexpr double VcoLockMaxTemperature = 39.0;
// The T80 factory power table and calibration grid of model 16: the item
// pairs that bracket the upper limits of VCO cores 4 and 5.
constexpr int T80GridSize = 1420;
constexpr int Core4Items[2] = {835, 836};
constexpr int Core5Items[2] = {888, 889};
constexpr double BracketStep = 1e-7; // MHz

// What a VCO run undoes besides the channel: the scanner's exclusive mode
// before the user's channels come back, their set-up after.
TCalibratorChannelRun::TStep ExclusiveOff(TCalibratorScanner &scanner)
{
    return [&scanner] { scanner.SetExclusiveMode(false); };
}

TCalibratorChannelRun::TStep Reinit(TCalibratorScanner &scanner)
{
    return [&scanner] { scanner.ReinitRanges(); };
}

} // namespace

bool TCalibrator::VcoHead(int firstModel, int lastModel, bool &done) const
{
    done = true;
    if (FHost && FHost->CancelRunningCalibration())
        return false;
    if (Device && Device->DemoMode)
        return true;
    const int model = ModelIndex();
    if (model < firstModel || model > lastModel)
        return true;
    if (!FHost || !FScanner)
        return false;
    done = false;
    return true;
}

bool TCalibrator::CalibrateVco(bool incomplete)
{
    bool done = false;
    const bool head = VcoHead(11, 15, done);
    if (done)
        return head;
    if (incomplete && SynthLX55)
        SynthLX55->EnsureVcoCalibration(FScanner->SerialNumber());

    TCalibratorChannelRun run(*FScanner, false, {ExclusiveOff(*FScanner)}, {Reinit(*FScanner)});
    TRange *channel = run.Channel;
    FScanner->SetExclusiveMode(true);
    channel->BeginUpdate();
    channel->SetPointCount(101);
    channel->SetIFBandwidth(1000);
    channel->EndUpdate();
    channel->SetActive(true);
    FScanner->RebuildScanList();

    // Until the instrument has told its temperature, which the lock needs.
    do
        FHost->RunCalibrationSweep(QString(), true);
    while (FScanner->IsConnected() && !FScanner->TemperatureReceived());

    const double t = FScanner->GetTemperature();
    if (VcoCalLock && (t < VcoLockMinTemperature || t > VcoLockMaxTemperature))
        return true;

    channel->SetServiceMode(true);
    channel->BuildVcoCalibrationPoints(true);
    channel->SetActive(true);
    FScanner->RebuildScanList();

    const QString caption = Translate(QStringLiteral("Init"));
    if (FHost->WaitExecute(caption, false) && incomplete) {
        FHost->Sleep(100);
        if (FHost->WaitExecute(caption, false))
            FHost->Sleep(100);
    }
    return true;
}

bool TCalibrator::CalibrateRfLoVco(bool incomplete, bool rf)
{
    bool done = false;
    const bool head = VcoHead(16, 17, done);
    if (done)
        return head;
    if (incomplete && SynthT80) {
        if (rf)
            SynthT80->EnsureRfVcoCalibration(FScanner->SerialNumber());
        else
            SynthT80->EnsureLoVcoCalibration(FScanner->SerialNumber());
    }

    TCalibratorChannelRun run(*FScanner, false,
                              {[this, rf] {
                                   if (rf && ModelIndex() == 16)
                                       UpdateVcoCoreBoundaries();
                               },
                               ExclusiveOff(*FScanner)},
                              {Reinit(*FScanner)});
    TRange *channel = run.Channel;
    FScanner->SetExclusiveMode(true);
    channel->SetServiceMode(true);
    channel->VcoCalibrationMode = rf;
    channel->BuildVcoCalibrationPoints(rf);
    channel->SetActive(true);
    FScanner->RebuildScanList();

    const QString caption =
        Translate(QStringLiteral("Init")) + (rf ? QStringLiteral(" RF") : QStringLiteral(" LO"));
    if (FHost->WaitExecute(caption, false) && incomplete) {
        FHost->Sleep(10);
        FHost->WaitExecute(caption, false);
    }
    return true;
}

void TCalibrator::UpdateVcoCoreBoundaries()
{
    if (T80PowerTable.Count() != T80GridSize || !SynthT80 || !SynthT80->RfVcoCal ||
        !SynthT80->RfVcoCal->IsComplete())
        return;
    const double f4 = SynthT80->RfVcoCal->GetCoreMaxFrequency(4);
    const double f5 = SynthT80->RfVcoCal->GetCoreMaxFrequency(5);
    const std::pair<int, double> moves[] = {{Core4Items[0], f4},
                                            {Core4Items[1], f4 + BracketStep},
                                            {Core5Items[0], f5},
                                            {Core5Items[1], f5 + BracketStep}};
    for (const auto &[item, f] : moves)
        T80PowerTable.Item(item).Frequency = f;

    const TCalRange *points = FactoryCalibr ? FactoryCalibr->GetCalRange() : nullptr;
    if (!points)
        return;
    // A calibration made on another grid lacks some of these points: those
    // are left out rather than written past its end.
    for (const auto &[item, f] : moves)
        if (item < points->Count())
            FactoryCalibr->SetPointFrequency(item, f);
    FireEvent(FactoryCalibr->OnChange, FactoryCalibr);
}
