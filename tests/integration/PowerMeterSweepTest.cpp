// A demo sweep of a channel in power-meter mode: the scan-list rebuild
// connects the external power meter (a fake U8481A on a loopback socket
// behind the VISA layer's alias table), each point asks the meter for its
// frequency once, in order, and stores 10·log10(P·1000) of the watts read.

#include "CalKitsDM.h"
#include "CalibratorChannelServices.h"
#include "CalibratorDM.h"
#include "CalibratorSweepServices.h"
#include "DemoUSBIO.h"
#include "DeviceDM.h"
#include "EventPump.h"
#include "FPoint.h"
#include "FakeScpiMeter.h"
#include "PowerMeterDM.h"
#include "Range.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"
#include "SynthBoards.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Runs one seven-point pass against the fake meter, then compares the commands the meter recorded
// with a list built from the channel's own point frequencies, and each stored power with the
// meter's fixed reply. The global pointers are set before the scanner module is created, and
// cleared only after it is gone.
TEST(PowerMeterSweep, EachPointReadsTheMeterOnceInOrder)
{
    // The two sleep hooks are globals that outlive this test, so their values are kept here and
    // put back at the end.
    const auto sleep = DemoSleep;
    const auto requestSleep = DeviceRequestSleep;
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TDevice device;
    device.ModelIndex = 4;
    device.MaxPoints = 100001;
    device.DemoMode = true;
    device.RemoteUSBEnable = true;
    Device = &device;
    CreateSynthBoards();
    DemoResetForTests();
    DemoSleep = [](int) {};
    DeviceRequestSleep = [](int) {};
    const TSettleAtOnce settle;

    TFakeScpiMeter meter;
    meter.SetFetchReply("-7.25");
    meter.SetEsrPolls(1);
    // Declared before the two service objects built on it, so it is destroyed after them.
    auto calibrator = std::make_unique<TCalibrator>();
    Calibrator = calibrator.get();
    TCalibratorSweepServices sweepServices(*Calibrator);
    TCalibratorChannelServices channelServices(*Calibrator);
    SweepServices = &sweepServices;
    ChannelServices = &channelServices;
    CreatePowerMeterModules();
    PowerMeter->Visa.UseLibrary = false;
    PowerMeter->Visa.UsbtmcClassFolder = data.filePath(QStringLiteral("none"));
    // The USB-style resource name resolves to the fake meter's socket, so no real instrument is
    // needed.
    PowerMeter->Visa.AddAlias("USB0::0x2A8D::0x0101::MY1::INSTR", meter.Resource());
    PowerMeter->SetType(2);

    {
        auto module = std::make_unique<TScannerModule>();
        TScanner *s = module->Scanner;
        TRange *r = TFObject::Create<TRange>(s);
        r->SetPointCount(7);
        r->SetStopFrequency(1300);
        r->SetStartFrequency(100);
        r->SetPowerMeterMode(true);
        r->SetActive(true);
        int sweeps = 0;
        // The handlers go in before Connect, because the connection itself starts the sweep
        // through OnConnected.
        s->OnConnected = [s](void *) { s->Start(0); };
        s->OnAfterSweep = [&](void *) {
            ++sweeps;
            // Hold after the first pass keeps a second one from adding more frequency requests to
            // the meter's record.
            s->SetTriggerMode(TriggerHold);
        };
        module->Connect();
        ASSERT_TRUE(PumpUntil([&] { return sweeps > 0; }, 60000));
        EXPECT_EQ(PowerMeter->GetState(), TPowerMeter::StateReady);

        std::vector<std::string> expected;
        for (int i = 0; i < r->PointCount(); ++i) {
            char text[64];
            // Point frequencies are in MHz and the command takes Hz: 100 MHz gives ":FREQ
            // 1.000000e+08;:INIT;*OPC".
            std::snprintf(text, sizeof text, ":FREQ %e;:INIT;*OPC", r->Point(i)->Frequency * 1e6);
            expected.push_back(text);
            // The reply of -7.25 dBm is 10^-0.725, about 0.188 mW, so the stored value must come
            // back as -7.25.
            EXPECT_NEAR(r->Point(i)->MeasuredPower, 10 * std::log10(std::pow(10.0, -0.725)), 1e-9);
        }
        std::vector<std::string> asked;
        for (const std::string &line : meter.Lines())
            if (line.compare(0, 6, ":FREQ ") == 0)
                asked.push_back(line);
        // Comparing whole lists catches a missing, repeated or misplaced request as well as a
        // wrong frequency.
        EXPECT_EQ(asked, expected);
        s->Stop();
    }
    DestroyPowerMeterModules();
    ChannelServices = nullptr;
    SweepServices = nullptr;
    Calibrator = nullptr;
    DestroySynthBoards();
    Device = nullptr;
    DemoSleep = sleep;
    DeviceRequestSleep = requestSleep;
}

} // namespace
