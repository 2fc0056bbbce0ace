// The second-analyzer link connected to a scripted peer while the whole
// program runs: the device shows the peer's serial, the peer's readings
// land in the channel windows, and the calibration standards are measured
// with the link quiet and stored where the pages expect them.

#include "ProgramFixture.h"

#include "Calibr.h"
#include "CalibratorDM.h"
#include "ChannelServices.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "FakeScpiMeter.h"
#include "IntegratorUnit.h"
#include "RemoteCalibration.h"

namespace
{

class LinkedAnalyzer : public TProgramTest
{
protected:
    bool ConnectLink()
    {
        Peer.SetReply("*IDN?", "BRISKO, VORM, 00004321, 1.0/1");
        Integrator->ResourceName = QString::fromStdString(Peer.Resource());
        Integrator->VisaTimeout = 2000;
        return Integrator->Connect();
    }

    TFakeScpiMeter Peer;
};

TEST_F(LinkedAnalyzer, PeerSerialAndReadingsReachTheMainWindow)
{
    ASSERT_TRUE(WaitForSweeps());
    const QString localSerial = Device->GetSerialText();
    ASSERT_TRUE(ConnectLink());
    EXPECT_TRUE(ScannerModule->IsIntegratorConnected());
    EXPECT_TRUE(IsIntegratorConnected()); // as the channels see it
    EXPECT_EQ(Device->GetSerialText(), "00004321");

    // The local sweep stands still so that only the peer writes the points.
    Scanner->Stop();
    TRange *range = Form->GetView(0)->GetRange();
    const auto n = std::size_t(range->PointCount());
    ASSERT_GE(n, 4u);
    std::vector<int> reported;
    Integrator->OnData = [&](int channel) { reported.push_back(channel); };
    {
        const std::lock_guard<std::mutex> lock(Integrator->Shared.Lock);
        TIntegratorSlot &slot = Integrator->Shared.Slots[0];
        Integrator->Shared.ChannelCount = 1;
        slot.ReadingA.assign(n, {0.5, 0.25});
        slot.ReadingB.assign(n, {0.125, 0});
        slot.RatioA.assign(n, {2, 0});
        slot.RatioB.assign(n, {0.75, -0.5});
        slot.FirstPoint = 1;
        slot.PointCount = 2;
        slot.SweepComplete = true;
        slot.NewData = true;
    }
    Integrator->Window()->Post(TIntegratorWindow::PartialData);
    ASSERT_TRUE(PumpUntil([&] { return !reported.empty(); }, 5000));
    EXPECT_EQ(reported, std::vector<int>{0});
    for (int k : {1, 2}) {
        EXPECT_EQ(range->Point(k)->ReceiverB.Re, 0.5) << k;
        EXPECT_EQ(range->Point(k)->ReceiverA.Re, 0.125) << k;
        EXPECT_EQ(range->Point(k)->Measured[0][0].Im, -0.5) << k;
    }
    EXPECT_NE(range->Point(3)->Measured[0][0].Im, -0.5);

    Integrator->Stop();
    EXPECT_EQ(Device->GetSerialText(), localSerial);
}

TEST_F(LinkedAnalyzer, StandardsThroughTheLinkReachTheCalibrations)
{
    ASSERT_TRUE(WaitForSweeps());
    ASSERT_TRUE(ConnectLink());
    ASSERT_TRUE(RemoteCalibrationActive());

    // A factory standard: swept over the calibration grid, then the
    // channel gets its ordinary sweep back and every correction is on.
    MeasureSystemStandard(2, false);
    const TCalibr *factory = Calibrator->GetFactoryCalibr();
    EXPECT_TRUE(factory->IsStandardMeasured(2, 0));
    EXPECT_EQ(factory->Frequencies.size(), std::size_t(CalibrationGridSize()));
    EXPECT_NEAR(factory->Frequencies.front(), DeviceMinFrequency(), 1e-6);
    TRange *range = Form->GetActiveRange();
    EXPECT_EQ(range->PointCount(), 201);
    EXPECT_EQ(range->SweepMode, SweepLin);
    EXPECT_EQ(range->CommonIFBW, 100); // the link sweeps the active channel itself
    EXPECT_EQ(Form->GetChannelLayout(), 0);
    EXPECT_FALSE(Calibrator->FactoryCorrectionDisabled || Calibrator->ReceiverCorrectionDisabled ||
                 Calibrator->UserCorrectionDisabled);

    // A user standard: the active channel's own stimulus and calibration.
    range->SetStartFrequency(300);
    MeasureUserStandard(Form->GetActiveViewIndex(), 1);
    const TCalibr *user = Form->GetActiveView()->GetCalibration();
    EXPECT_TRUE(user->IsStandardMeasured(1, 0));
    ASSERT_EQ(user->Frequencies.size(), 201u);
    EXPECT_NEAR(user->Frequencies.front(), 300, 1e-6);
    EXPECT_FALSE(Calibrator->UserCorrectionDisabled);
    EXPECT_FALSE(Integrator->Paused);
    EXPECT_TRUE(Boxes.empty());
}

} // namespace
