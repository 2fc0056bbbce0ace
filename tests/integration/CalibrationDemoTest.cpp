// A user calibration end to end on the demo emulation: the main window
// sweeps continuously, the Open standard of kit 0 (an ideal open) is measured
// on channel window 0 through the calibrator (the scanner taken over and
// given back), a response calibration is computed from it and the channel
// corrects with it. The emulation answers every sweep with the same
// reflection, so the corrected channel must read 1 + 0j at every point,
// within what the emulation's noise allows.

#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorChannelServices.h"
#include "CalibratorDM.h"
#include "CalibratorHostStub.h"
#include "CalibratorScannerAdapter.h"
#include "CalibratorSweepServices.h"
#include "ChannelServices.h"
#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "EventPump.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SweepServices.h"
#include "SynthBoards.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// The main window's part: one channel window, the wait window and the
// cancelling of a calibration sweep.
class TDemoHost : public TCalibratorHostStub
{
public:
    explicit TDemoHost(TScanner &scanner) : Scanner(scanner) {}

    TRange *GetRange(int index) override { return index == 0 ? Range : nullptr; }
    TCalibr *GetCalibration(int index) override { return index == 0 ? &Calibration : nullptr; }
    int GetActiveView() const override { return 0; }

    // Sweeps until every active channel has its averaging count.
    bool WaitExecute(const QString &, bool) override
    {
        StateAtWait = Calibrator->CalSweepState;
        bool done = false;
        Scanner.OnAfterSweep = [this, &done](void *) {
            for (int k = 0; k < Scanner.Count(); ++k) {
                auto *r = dynamic_cast<TRange *>(Scanner.Items(k));
                if (r && r->Active && r->AverageEnabled && r->AverageCount < r->AverageFactor) {
                    Scanner.Start(0);
                    return;
                }
            }
            Scanner.OnAfterSweep = nullptr;
            done = true;
        };
        Scanner.Start(0);
        return PumpUntil([&] { return done || !Scanner.IsConnected(); }, 30000) && done;
    }

    TScanner &Scanner;
    TRange *Range = nullptr;
    TCalibr Calibration;
    std::int32_t StateAtWait = -1;
};

class CalibrationDemo : public testing::Test
{
protected:
    CalibrationDemo() : FSleep(DemoSleep), FRequestSleep(DeviceRequestSleep)
    {
        qputenv("XDG_DATA_HOME", FData.path().toUtf8());
        FDevice.ModelIndex = 4;
        FDevice.MaxPoints = 100001;
        FDevice.DemoMode = true;
        FDevice.RemoteUSBEnable = true;
        Device = &FDevice;
        CreateSynthBoards();
        DemoResetForTests();
        DemoSeed(20261214);
        DemoSleep = [](int) {};
        DeviceRequestSleep = [](int) {};

        FKits.DataModuleCreate();
        CalKitsModule = &FKits;
        FKits.Kits->SelectKit(0);
        FCalibrator = std::make_unique<TCalibrator>();
        Calibrator = FCalibrator.get();
        FSweepServices = std::make_unique<TCalibratorSweepServices>(*Calibrator);
        SweepServices = FSweepServices.get();
        FChannelServices = std::make_unique<TCalibratorChannelServices>(*Calibrator);
        ChannelServices = FChannelServices.get();

        Module = std::make_unique<TScannerModule>();
        S = Module->Scanner;
        FAdapter = std::make_unique<TCalibratorScannerAdapter>(*S);
        Calibrator->SetScanner(FAdapter.get());
        Host = std::make_unique<TDemoHost>(*S);
        Calibrator->SetHost(Host.get());

        TRange *r = TFObject::Create<TRange>(S);
        r->SetPointCount(201);
        // Inside the emulation's recording (up to 1500 MHz), resonance
        // included, so that every point reads a value of its own.
        r->SetStopFrequency(1500);
        r->SetStartFrequency(10);
        r->SetActive(true);
        Host->Range = r;

        // The main window sweeps continuously.
        S->OnConnected = [this](void *) { S->Start(0); };
        S->OnAfterSweep = [this](void *) {
            ++Sweeps;
            if (Sweeps < SweepLimit)
                S->Start(0);
        };
        Module->Connect();
    }

    ~CalibrationDemo() override
    {
        Calibrator->SetScanner(nullptr);
        Calibrator->SetHost(nullptr);
        Module.reset();
        ChannelServices = nullptr;
        SweepServices = nullptr;
        Calibrator = nullptr;
        FCalibrator.reset();
        CalKitsModule = nullptr;
        DestroySynthBoards();
        Device = nullptr;
        DemoSleep = FSleep;
        DeviceRequestSleep = FRequestSleep;
    }

    std::unique_ptr<TScannerModule> Module;
    TScanner *S = nullptr;
    std::unique_ptr<TDemoHost> Host;
    int Sweeps = 0;
    int SweepLimit = 1 << 30;

private:
    std::function<void(int)> FSleep, FRequestSleep;
    TSettleAtOnce FSettle;
    QTemporaryDir FData;
    TDevice FDevice;
    TCalKitsModule FKits;
    std::unique_ptr<TCalibrator> FCalibrator;
    std::unique_ptr<TCalibratorSweepServices> FSweepServices;
    std::unique_ptr<TCalibratorChannelServices> FChannelServices;
    std::unique_ptr<TCalibratorScannerAdapter> FAdapter;
};

// The emulation's noise is below 1e-4 per reading at 10 kHz (float32
// transport included); the ratio of two readings of m is off by at most
// twice that over |m|.
constexpr double ReadingTolerance = 1e-4;

} // namespace

TEST_F(CalibrationDemo, OpenOfKitZeroMakesTheSameLoadReadOne)
{
    ASSERT_TRUE(Module->IsConnected());
    TRange &range = *Host->Range;
    ASSERT_TRUE(PumpUntil([&] { return Sweeps >= 2; }, 30000));

    // The main window's sweeping is taken over and given back.
    Calibrator->Calibrate(0, 2, true);
    EXPECT_EQ(Host->StateAtWait, 1);
    EXPECT_EQ(Calibrator->CalSweepState, 0);
    TCalibr &cal = Host->Calibration;
    ASSERT_TRUE(cal.IsStandardMeasured(2, 0));
    ASSERT_EQ(cal.Standards[2][0].size(), 201u);
    EXPECT_TRUE(range.ChannelCorrectionActive);
    const int before = Sweeps;
    ASSERT_TRUE(PumpUntil([&] { return Sweeps >= before + 1; }, 30000))
        << "the main window's sweep did not come back";

    ASSERT_TRUE(cal.ComputeErrorTerms(2, false));
    EXPECT_EQ(cal.CorrType[0], 2);
    const TCalRange *terms = cal.GetCalRange();
    ASSERT_NE(terms, nullptr);
    ASSERT_EQ(terms->Count(), 201);
    // What the channel window does when its calibration changes.
    range.InterpolateCalibration(terms);

    // Two more passes: the second is corrected from its first point on.
    SweepLimit = Sweeps + 2;
    ASSERT_TRUE(PumpUntil([&] { return Sweeps >= SweepLimit; }, 30000));
    int far = 0;
    for (int i = 0; i < range.PointCount(); ++i) {
        const TComplex open = terms->Point(i)->ER[0];
        const TComplex m = range.Point(i)->Measured[0][0];
        const double tolerance = 2 * ReadingTolerance / ComplexAbs(open);
        EXPECT_NEAR(m.Re, 1.0, tolerance) << i;
        EXPECT_NEAR(m.Im, 0.0, tolerance) << i;
        // Uncorrected, the load would read far outside that.
        if (ComplexAbs(open - TComplex{1, 0}) > 5 * tolerance)
            ++far;
    }
    EXPECT_EQ(far, range.PointCount());
}
