// A demo instrument through the built-in emulation, connected, as the host
// of SCPI connections: the sweeps are the scanner's own.

#pragma once

#include "DemoPace.h"
#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "ScpiHost.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

// Runs the Qt event loop in slices of at most 2 ms until done() holds, and returns false once ms
// milliseconds have passed without it. The condition is tested before the clock, so one that
// already holds returns true without processing an event. Nothing arrives in a test unless it
// pumps like this.
template <class P> inline bool PumpUntil(P done, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// A demo instrument with one channel, connected in Hold; the main window's
// part restarts Continuous passes and falls back to Hold after a Single one.
class TDemoScanner : public TScpiHost
{
public:
    explicit TDemoScanner(int points, int model = 4)
        : FSleep(DemoSleep), FRequestSleep(DeviceRequestSleep)
    {
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FDevice.ModelIndex = model;
        FDevice.MaxPoints = 100001;
        FDevice.DemoMode = true;
        FDevice.RemoteUSBEnable = true;
        Device = &FDevice;
        CreateSynthBoards();
        DemoResetForTests();
        DemoSleep = [](int) { WaitForTheMainThreadsTurn(); };
        DeviceRequestSleep = [](int) {};
        Module = std::make_unique<TScannerModule>();
        S = Module->Scanner;
        S->TriggerMode = TriggerHold;
        Channel = TFObject::Create<TRange>(S);
        Channel->SetPointCount(points);
        Channel->Rebuild();
        Channel->Active = true;
        // Arrived is raised before OnPoint runs, so a test's callback sees a count that includes
        // the present point.
        Channel->OnPointUpdated = [this](void *) {
            ++Arrived;
            if (OnPoint)
                OnPoint();
        };
        // The sweep is counted before the trigger mode is looked at, so a wait on Sweeps ends in
        // either mode.
        S->OnAfterSweep = [this](void *) {
            ++Sweeps;
            if (S->TriggerMode == TriggerContinuous)
                S->Start(0);
            else
                S->SetTriggerMode(TriggerHold);
        };
        Module->Connect();
    }
    ~TDemoScanner() override
    {
        // The module must go first, while the boards, Device and the sleep hooks it was built with
        // still stand. Left to member destruction it would go after FDevice, because Module is
        // declared earlier and members are destroyed in reverse order.
        Module.reset();
        DestroySynthBoards();
        Device = nullptr;
        DemoSleep = FSleep;
        DeviceRequestSleep = FRequestSleep;
    }

    int ChannelCount() const override { return 1; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int) const override { return Channel; }
    int TraceCount(int) const override { return 1; }
    TScanner *Scanner() const override { return S; }
    // "*TRG" reaches the engine as in the program.
    int TriggerSource() const override { return S->TriggerSource; }
    void Trigger() override { S->Trigger(); }
    bool LimitFailed(int channel, int trace) const override
    {
        // Only the first trace of the first channel can fail, and only while a test sets
        // FailLimit.
        return FailLimit && channel == 0 && trace == 0;
    }

    std::unique_ptr<TScannerModule> Module;
    TScanner *S = nullptr;
    TRange *Channel = nullptr;
    int Arrived = 0;
    int Sweeps = 0;
    bool FailLimit = false;
    std::function<void()> OnPoint;

private:
    // The global sleep hooks as they were before this host replaced them; the destructor puts them
    // back for the next test.
    std::function<void(int)> FSleep, FRequestSleep;
    TSettleAtOnce FSettle;
    QTemporaryDir FData;
    TDevice FDevice;
};
