// The module procedures on a working program around them: a calibrator and
// the kit store on a chosen analyzer model, channels to calibrate, a host
// that stands in for the main window (status panel, channel windows,
// calibration sweeps, the measuring of a standard), and a sweep engine that
// records what it is asked.

#pragma once

#include "../calibration/CalibrFixture.h"
#include "EcalSweep.h"
#include "FakeModule.h"
#include "MeasureList.h"

#include <QStringList>
#include <map>
#include <string>

class TFakeSweep : public TECalSweep
{
public:
    bool IsConnected() const override { return Connected; }
    TNotifyEvent TakeAfterSweep() override
    {
        Log.push_back("TakeAfterSweep");
        return std::exchange(AfterSweep, nullptr);
    }
    void PutAfterSweep(TNotifyEvent handler) override
    {
        Log.push_back("PutAfterSweep");
        AfterSweep = std::move(handler);
    }
    void Stop() override { Log.push_back("Stop"); }
    void Start(int item) override { Log.push_back("Start " + std::to_string(item)); }
    void SuspendRanges() override { Log.push_back("SuspendRanges"); }
    void ResumeRanges() override { Log.push_back("ResumeRanges"); }
    bool LowPower() const override { return Low; }
    void SetLowPower(bool on) override
    {
        Log.push_back(on ? "LowPower 1" : "LowPower 0");
        Low = on;
    }
    void RebuildScanList() override { Log.push_back("RebuildScanList"); }
    TFObject *RangeOwner() override { return Owner; }
    int State() const override { return ScanState; }
    void SetExclusiveMode(bool on) override { Log.push_back(on ? "Exclusive 1" : "Exclusive 0"); }
    int TriggerMode() const override { return Trigger; }
    void SetTriggerMode(int mode) override { Trigger = mode; }

    bool Connected = true;
    int ScanState = 0;
    int Trigger = 0;
    bool Low = false;
    TNotifyEvent AfterSweep;
    TFContainer *Owner = nullptr;
    std::vector<std::string> Log;
};

// The main window as the procedures see it. The calibration sweep puts,
// for the module's current state, the level of LevelOfState (dB) into the
// first point of the newest range of the sweep's owner; measuring a
// standard stores what an error box makes of the module kit's data for the
// current state.
class TProcedureHost : public TECalHost
{
public:
    void ShowECalState(bool error, const QString &text) override
    {
        Visible = true;
        Warning = error;
        Texts.push_back(text);
    }
    void HideECalState() override { Visible = false; }
    bool ECalStateShowsWarning() const override { return Visible && Warning; }
    bool AnalyzerConnected() const override { return true; }
    TRange *GetActiveRange() const override { return Active; }
    TCalibr *GetChannelCalibration(int channel) const override
    {
        return channel == 0 ? ChannelCal : nullptr;
    }
    TMeasureList *GetTraceList(int channel) const override
    {
        return channel == 0 ? Traces : nullptr;
    }
    TCalibr *GetFactoryCalibration() const override { return FactoryCal; }
    bool CancelRunningCalibration() override { return std::exchange(SweepRunning, false); }
    bool RunCalibrationSweep(const QString &text, bool quiet) override
    {
        SweepTexts.push_back(text + (quiet ? " quiet" : ""));
        if (Sweep->Owner->Count() == 0 || !LevelOfState.count(Cal->CurrentState()))
            return false;
        auto *test = static_cast<TRange *>(Sweep->Owner->Items(Sweep->Owner->Count() - 1));
        TestPoints = test->PointCount();
        TestStart = test->MinFrequency;
        TestStop = test->MaxFrequency;
        TestIFBW = test->CommonIFBW;
        test->Point(0)->ReceiverA = {std::pow(10.0, LevelOfState[Cal->CurrentState()] / 20), 0};
        return true;
    }
    void MeasureStandard(int channel, int standard) override
    {
        Measured.push_back(standard);
        if (channel == 0)
            Store(*ChannelCal, standard);
    }
    void MeasureFactoryStandard(int standard) override
    {
        Measured.push_back(standard);
        Store(*FactoryCal, standard);
    }

    // The error box of the analyzer port at f (MHz).
    static TComplex Directivity(double f) { return {0.04 * std::cos(f / 900), 0.02}; }
    static TComplex SourceMatch(double f) { return {0.08, -0.03 * std::sin(f / 700)}; }
    static TComplex Tracking(double f) { return {0.85 * std::cos(f / 500), -0.3}; }

    // The kit slot whose characterization the module presents now (module
    // port A on the analyzer); -1 for a state that presents none.
    int SlotOfState(int state) const
    {
        if (state == 0)
            return 0;
        if (state == 1)
            return 1;
        if (state == Cal->LoadState(0))
            return 2;
        if (state == Cal->Load2State(0))
            return 5;
        if (state == Cal->Open2State(0))
            return 4;
        return -1;
    }

    void Store(TCalibr &target, int standard)
    {
        const int slot = SlotOfState(Cal->CurrentState());
        TCalKit *kit = CalKitsModule->Kits->ModuleKit;
        if (slot < 0 || !kit)
            return;
        std::vector<TComplex> raw, ideal;
        for (int i = 0; i < Channel->PointCount(); ++i) {
            const double f = Channel->Point(i)->Frequency;
            TComplex g{}, s21, s12, s22;
            kit->Std(slot)->Data.Interpolate(f, g, s21, s12, s22);
            ideal.push_back(g);
            raw.push_back(Directivity(f) + Tracking(f) * g / (TComplex{1, 0} - SourceMatch(f) * g));
        }
        target.SetStandardData(standard, 0, raw, *Channel);
        if (OnStore)
            OnStore(slot, ideal);
    }

    TECal *Cal = nullptr;
    TFakeSweep *Sweep = nullptr;
    TRange *Active = nullptr;
    TRange *Channel = nullptr;
    TCalibr *ChannelCal = nullptr;
    TCalibr *FactoryCal = nullptr;
    TMeasureList *Traces = nullptr;
    bool SweepRunning = false;
    std::map<int, double> LevelOfState;
    bool Visible = false, Warning = false;
    QStringList Texts, SweepTexts;
    std::vector<int> Measured;
    std::function<void(int slot, const std::vector<TComplex> &ideal)> OnStore;
    int TestPoints = 0, TestIFBW = 0;
    double TestStart = 0, TestStop = 0;
};

class EcalProcedureTest : public TCalibrTest, public TModuleRig
{
protected:
    void SetUp() override
    {
        SetUpRig();
        ECalHost = &Host;
        Cal->Sweep = &Sweep;
        Cal->SetThermalCompensation(false);
        Sweep.Owner = Owner;
        Host.Cal = Cal.get();
        Host.Sweep = &Sweep;
        Host.ChannelCal = &ChannelCal;
        Host.FactoryCal = &FactoryCal;
    }
    void TearDown() override
    {
        ECalHost = nullptr;
        TearDownRig();
    }

    // The user's channel, active and calibrated, with points from start to
    // stop (MHz).
    TRange *UserChannel(int points, double start, double stop)
    {
        Host.Channel = Host.Active = Channel(points, start, stop);
        return Host.Channel;
    }

    // A module with a kind-1 set of points from start to stop (Hz) whose
    // blocks hold, for block b and frequency k, ValueOf(b, k).
    std::shared_ptr<TModuleState> ConnectWithSet(int model, int set, double start, double stop,
                                                 int points, int blocks)
    {
        TModuleImage image(model);
        image.Header("QM123456");
        image.SetHeader(set, start, stop, points, 23.0);
        for (int b = 0; b < blocks; ++b) {
            std::vector<TComplex> values;
            for (int k = 0; k < points; ++k)
                values.push_back(ValueOf(b, k));
            image.Block(set, b, values);
        }
        Image = image.Bytes;
        auto state = Connect(image);
        Cal->SetCharacterization(set);
        return state;
    }
    // A distinct reflection for every block and frequency, |v| < 1.
    static TComplex ValueOf(int block, int k)
    {
        const double r = 0.2 + 0.7 * ((block * 7 + k * 3) % 11) / 11.0;
        const double a = 0.3 * block - 0.11 * k;
        return {r * std::cos(a), r * std::sin(a)};
    }
    static void ExpectClose(TComplex actual, TComplex expected, const char *what = "")
    {
        EXPECT_NEAR(actual.Re, expected.Re, 1e-5) << what;
        EXPECT_NEAR(actual.Im, expected.Im, 1e-5) << what;
    }

    TFakeSweep Sweep;
    TProcedureHost Host;
    TCalibr ChannelCal, FactoryCal;
    std::vector<std::uint8_t> Image;
};
