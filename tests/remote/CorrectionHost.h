// Hosts for the correction commands: the program's kit store, calibrator
// and cable list made as at start-up, and channel windows with their user
// calibration (installed on the channel's points whenever it changes, as
// the window does) and cable settings.

#pragma once

#include "CablesDM.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "CalibratorHostStub.h"
#include "CalibratorScannerAdapter.h"
#include "DemoScannerHost.h"
#include "TraceHost.h"

#include <array>
#include <memory>

// The global program objects the commands reach; made after the home
// folder is set, dropped in reverse.
class TCorrectionObjects
{
public:
    TCorrectionObjects()
    {
        FKits.DataModuleCreate();
        CalKitsModule = &FKits;
        FKits.Kits->SelectKit(0);
        FCalibrator = std::make_unique<TCalibrator>();
        Calibrator = FCalibrator.get();
        FCables = std::make_unique<TCables>();
        Cables = FCables.get();
    }
    ~TCorrectionObjects()
    {
        Cables = nullptr;
        FCables.reset();
        Calibrator = nullptr;
        FCalibrator.reset();
        CalKitsModule = nullptr;
    }
    TCorrectionObjects(const TCorrectionObjects &) = delete;
    TCorrectionObjects &operator=(const TCorrectionObjects &) = delete;

    TCalKitsModule &Kits() { return FKits; }

private:
    TCalKitsModule FKits;
    std::unique_ptr<TCalibrator> FCalibrator;
    std::unique_ptr<TCables> FCables;
};

// A channel window's calibration and cable settings.
struct TCorrectionWindow {
    TCalibr Calibration;
    TScpiHost::TCable Cable;

    void Install(TRange &range)
    {
        Calibration.OnChange = [this, &range](void *) {
            range.InterpolateCalibration(Calibration.GetCalRange());
        };
    }
};

// Channels with traces (a connected model without sweeps).
class TCorrectionHost : public TTraceHost
{
public:
    explicit TCorrectionHost(int points = 11, int channels = 2)
        : TTraceHost(points, 100, 300, channels), Windows(static_cast<std::size_t>(channels))
    {
        for (int k = 0; k < channels; ++k)
            Windows[static_cast<std::size_t>(k)].Install(*GetRange(k));
    }

    TCalibr *GetCalibration(int channel) const override
    {
        return &Windows.at(static_cast<std::size_t>(channel)).Calibration;
    }
    void ClearCorrection(int channel) override { GetCalibration(channel)->Clear(); }
    bool GetCable(int channel, TCable &cable) const override
    {
        cable = Windows.at(static_cast<std::size_t>(channel)).Cable;
        return true;
    }
    void SetCableType(int channel, const std::string &name) override
    {
        CableOf(channel).Type = name;
    }
    void SetVelocityFactor(int channel, double v) override { CableOf(channel).VelocityFactor = v; }
    void SetCableLoss(int channel, double v) override { CableOf(channel).Loss = v; }
    void SetCableLossFrequency(int channel, double v) override
    {
        CableOf(channel).LossFrequency = v;
    }
    void SetEnableCableLoss(int channel, bool on) override { CableOf(channel).LossEnabled = on; }

    TCable &CableOf(int channel) { return Windows.at(static_cast<std::size_t>(channel)).Cable; }

    TCorrectionObjects Objects;
    mutable std::vector<TCorrectionWindow> Windows;
};

// The main window's part in measuring standards on the demo instrument:
// the wait window sweeps until every active channel has its averaging
// count; it can be told to fail as a cancelled one does.
class TDemoCalibratorHost : public TCalibratorHostStub
{
public:
    TDemoCalibratorHost(TScanner &scanner, TRange &range, TCalibr &calibration)
        : FScanner(scanner), FRange(range), FCalibration(calibration)
    {
    }

    TRange *GetRange(int index) override { return index == 0 ? &FRange : nullptr; }
    TCalibr *GetCalibration(int index) override { return index == 0 ? &FCalibration : nullptr; }
    int GetActiveView() const override { return 0; }

    bool WaitExecute(const QString &, bool) override
    {
        ++Waits;
        if (Cancel)
            return false;
        // One pass, whatever the trigger mode (the demo channel holds).
        bool done = false;
        FScanner.OnAfterSweep = [&done](void *) { done = true; };
        FScanner.SetExclusiveMode(true);
        FScanner.Start(0);
        const bool ok = PumpUntil([&] { return done || !FScanner.IsConnected(); }) && done;
        FScanner.SetExclusiveMode(false);
        FScanner.OnAfterSweep = nullptr;
        return ok;
    }

    bool Cancel = false;
    int Waits = 0;

private:
    TScanner &FScanner;
    TRange &FRange;
    TCalibr &FCalibration;
};

// One channel of the demo instrument with its calibration, the calibrator
// measuring on it.
class TCalibrationDemo : public TDemoScanner
{
public:
    explicit TCalibrationDemo(int points) : TDemoScanner(points)
    {
        Window.Install(*Channel);
        Adapter = std::make_unique<TCalibratorScannerAdapter>(*S);
        Calibrator->SetScanner(Adapter.get());
        WaitHost = std::make_unique<TDemoCalibratorHost>(*S, *Channel, Window.Calibration);
        Calibrator->SetHost(WaitHost.get());
    }
    ~TCalibrationDemo() override
    {
        Calibrator->SetScanner(nullptr);
        Calibrator->SetHost(nullptr);
    }

    TCalibr *GetCalibration(int channel) const override
    {
        return channel == 0 ? &Window.Calibration : nullptr;
    }
    TCalibr &Calibration() { return Window.Calibration; }

    TCorrectionObjects Objects;
    mutable TCorrectionWindow Window;
    std::unique_ptr<TCalibratorScannerAdapter> Adapter;
    std::unique_ptr<TDemoCalibratorHost> WaitHost;
};
