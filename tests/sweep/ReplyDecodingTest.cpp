// Reply decoding over a recording link: point indexes per model, temperature
// reports and their mean, readings repaired before use, the overload flag,
// item ends moving the pass on, stale or misframed indexes dropped, and a
// batch cut short by an overheated device.

#include "SweepFixture.h"
#include "SynthezLX55.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{

// A connected, awake scanner with two channels in its scan list and a log of
// the events decoding fires.
class TDecoding : public TSweepModel
{
public:
    explicit TDecoding(int model = 4) : TSweepModel(model), FSleep(DeviceRequestSleep)
    {
        DeviceRequestSleep = [](int) {};
        A = AddChannel({100.0, 200.0, 300.0});
        B = AddChannel({400.0, 500.0});
        // StartItem queues packets only on a connected scanner, so this comes before it. Sent is
        // emptied and the handlers are installed afterwards, so a test sees just what its own
        // replies cause.
        Scanner->Connected = true;
        Scanner->Standby = false;
        Scanner->RebuildScanList();
        Scanner->StartItem(0);
        Link.Sent.clear();
        Scanner->OnSettingsChanged = [this](void *) { Events += "Settings "; };
        Scanner->OnSweepEnd = [this](void *) { Events += "SweepEnd "; };
        for (TRange *r : {A, B}) {
            // Captured by value below, because this local ends with each turn of the loop, before
            // the events fire.
            const std::string name = r == A ? "A" : "B";
            r->OnDataRefreshed = [this, name](void *) { Events += "Refreshed" + name + " "; };
            r->OnSweepComplete = [this, name](void *) { Events += "Complete" + name + " "; };
        }
    }
    ~TDecoding() { DeviceRequestSleep = FSleep; }

    void Deliver(const std::vector<TReply> &replies)
    {
        // This is the whole batch path, which fires the refresh and completion events and starts
        // the next item. DecodeReply, called directly by other tests, only reports: 1 for a point
        // consumed, 0 for a reply without effect on the pass, -1 when the item has ended.
        Scanner->ReplyBatch.assign(replies.begin(), replies.end());
        Scanner->OnRepliesReady(nullptr);
    }

    std::function<void(int)> FSleep;
    TRange *A, *B;
    std::string Events;
};

} // namespace

TEST(ReplyDecoding, PointIndexByModel)
{
    // For model 13 the two top bits of the low word are no part of the index: 0x4005 and 0xC005
    // count as 5, and the high word adds 2 * 16128, giving 32261. Model 4 joins both words too,
    // while the rows for models 10 and 2 take the low word alone.
    struct TCase {
        int Model;
        std::uint16_t Low, High;
        int Index;
    } cases[] = {
        {13, 0x0005, 0x0002, 32261},  {13, 0x4005, 0x0002, 32261},
        {13, 0xC005, 0x0002, 32261},  {4, 0x3EFF, 0x0006, 6 * 16128 + 0x3EFF},
        {10, 0x1234, 0x0077, 0x1234}, {2, 0xFEFF, 0xFFFF, 0xFEFF},
    };
    for (const TCase &c : cases) {
        TReply r;
        r.SetU16(0, c.Low);
        r.SetU16(2, c.High);
        EXPECT_EQ(TScanner::ReplyPointIndex(r, c.Model), c.Index) << c.Model << " " << c.Low;
    }
}

TEST(ReplyDecoding, TemperatureReportsAndTheirMean)
{
    TDecoding m(6);
    TScanner &s = *m.Scanner;
    // The reading is a signed whole part and a fraction in 1/256: 0x1E, 0x80 is 30 + 128/256 =
    // 30.5, and 0xFF, 0x00 further down is -1.0. The last byte carries the lock.
    EXPECT_EQ(s.DecodeReply(KindReply(PacketTemperature, 0x1E, 0x80, 1)), 0);
    EXPECT_TRUE(s.TemperatureKnown);
    EXPECT_DOUBLE_EQ(s.Temperature, 30.5); // the first report sets the mean
    EXPECT_TRUE(s.LockDetected);
    EXPECT_EQ(s.DecodeReply(KindReply(PacketTemperature, 0xFF, 0x00, 0)), 0);
    EXPECT_DOUBLE_EQ(s.Temperature, (30.5 - 1.0) / 2);
    EXPECT_FALSE(s.LockDetected); // models 5-9 report their lock
    EXPECT_EQ(m.Events, "Settings Settings ");

    // The count stops at its limit: the mean then moves by 1/25 of a step.
    s.TemperatureCount = 24;
    // The old mean weighs 24 and the new reading 1, so 65 moves it from 40 to 1025 / 25 = 41.
    s.Temperature = 40.0;
    s.DecodeReply(KindReply(PacketTemperature, 65, 0));
    EXPECT_DOUBLE_EQ(s.Temperature, (24 * 40.0 + 65.0) / 25);
    EXPECT_EQ(s.TemperatureCount, 24);
}

TEST(ReplyDecoding, OtherModelsAreAlwaysLocked)
{
    TDecoding m(4);
    // The flag is cleared first and the report's lock byte is 0, so a true flag can come only from
    // the rule for the model.
    m.Scanner->LockDetected = false;
    m.Scanner->DecodeReply(KindReply(PacketTemperature, 20, 0, 0));
    EXPECT_TRUE(m.Scanner->LockDetected);
}

TEST(ReplyDecoding, ReadingsRepairedAndLevelsTracked)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zero component becomes 1e-9, and a NaN in one component replaces both, so the 0.5 beside
    // it is lost. This keeps the division and the logarithm finite.
    struct TCase {
        double Re, Im;       // receiver 1 as sent
        double OutRe, OutIm; // as repaired
    } cases[] = {
        {0, 0, 1e-9, 1e-9},
        {0.5, 0, 0.5, 1e-9},
        {nan, 0.5, 1e-9, 1e-9},
        {0.6, -0.8, 0.6, -0.8},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Re);
        TDecoding m;
        TScanner &s = *m.Scanner;
        // Receiver 2 sent as (1, 0) is taken as (1, 1e-9).
        EXPECT_EQ(s.DecodeReply(PointReply(1, float(c.Re), float(c.Im), 1, 0)), 1);
        // The divisor is repaired as well and leaves a trace: in the second row the imaginary part
        // is 1e-9 - 0.5 * 1e-9 = 5e-10.
        const std::complex<double> expected =
            std::complex<double>(c.OutRe, c.OutIm) / std::complex<double>(1, 1e-9);
        const TComplex ratio = m.A->Point(1)->Ratio;
        EXPECT_NEAR(ratio.Re, expected.real(), 1e-7 * std::fabs(expected.real()) + 1e-17);
        EXPECT_NEAR(ratio.Im, expected.imag(), 1e-7 * std::fabs(expected.imag()) + 1e-17);
        const double level = 20 * std::log10(std::hypot(c.OutRe, c.OutIm));
        // Two repaired zeros give about -177 dB, but the maximum starts at -100 and stays there.
        EXPECT_NEAR(s.LevelMax[0], std::max(level, -100.0), 1e-5);
        EXPECT_NEAR(s.LevelMax[1], 0.0, 1e-9);
    }
}

TEST(ReplyDecoding, PointGoesToTheChannelAtItsIndex)
{
    TDecoding m;
    TScanner &s = *m.Scanner;
    // Starting from ScanWait shows that an accepted point itself moves the state to ScanMeas.
    s.State = ScanWait;
    EXPECT_EQ(s.DecodeReply(PointReply(2, 0.25f, 0.5f)), 1);
    EXPECT_EQ(s.State, ScanMeas);
    const TComplex r = m.A->Point(2)->Measured[0][0];
    EXPECT_NEAR(r.Re, 0.25, 1e-6);
    EXPECT_NEAR(r.Im, 0.5, 1e-6);
    EXPECT_EQ(m.A->Point(1)->Ratio.Re, UnmeasuredValue.Re);
}

TEST(ReplyDecoding, StaleOrMisframedIndexesAreDropped)
{
    // Indexes beyond the current channel's list, including one that only
    // the other (larger) channel or a huge high word could hold.
    for (int index : {3, 4, 0x3EFF, 65535 * 16128 + 0x3EFF}) {
        TDecoding m;
        TScanner &s = *m.Scanner;
        s.State = ScanWait;
        // At 2.0, about 6 dB, this reading would set the overload flag and raise the level if it
        // were accepted, so the checks below show that the index is tested before the value is
        // used.
        TReply r = PointReply(0, 2.0f, 0.0f);
        r.SetU16(0, static_cast<std::uint16_t>(index % PointIndexModulus));
        r.SetU16(2, static_cast<std::uint16_t>(index / PointIndexModulus));
        EXPECT_EQ(s.DecodeReply(r), 0) << index;
        EXPECT_EQ(s.State, ScanWait); // no measurement arrived
        EXPECT_FALSE(s.Overload);
        EXPECT_EQ(s.LevelMax[0], -100.0);
    }
}

TEST(ReplyDecoding, IgnoredAndRefusedReplies)
{
    TDecoding m;
    TScanner &s = *m.Scanner;
    for (std::uint16_t kind : {0xFFF5, 0xFFFB, 0xFF00, 0xFFFE, 0xFFF1})
        EXPECT_EQ(s.DecodeReply(KindReply(kind, 1)), 0) << kind;
    // A channel rebuilding or switched off swallows its replies unused.
    m.A->Rebuilding = true;
    // The result is 1 although nothing is stored; the Ratio check below covers both this reply and
    // the one sent while the channel is inactive.
    EXPECT_EQ(s.DecodeReply(PointReply(0, 0.5f, 0.5f)), 1);
    m.A->Rebuilding = false;
    m.A->Active = false;
    EXPECT_EQ(s.DecodeReply(PointReply(0, 0.5f, 0.5f)), 1);
    EXPECT_EQ(m.A->Point(0)->Ratio.Re, UnmeasuredValue.Re);
    // Beyond the scan list nothing is decoded but housekeeping.
    s.CurrentItem = 2;
    EXPECT_EQ(s.DecodeReply(KindReply(PacketItemEnd)), 0);
    EXPECT_EQ(s.DecodeReply(PointReply(0, 0.5f, 0.5f)), 0);
    EXPECT_EQ(m.Events, "");
}

TEST(ReplyDecoding, OverloadSetByOnePointClearedByAQuietItem)
{
    TDecoding m;
    TScanner &s = *m.Scanner;
    s.DecodeReply(PointReply(0, 1.02f, 0.0f)); // about 0.17 dB
    EXPECT_TRUE(s.Overload);
    EXPECT_EQ(m.Events, "Settings ");
    // A quiet point, about -17 dB, does not clear the flag. Clearing is decided at the item end
    // from the item's maximum, which then falls back to -100 for the next pass.
    s.DecodeReply(PointReply(1, 0.1f, 0.1f));
    EXPECT_TRUE(s.Overload);
    EXPECT_EQ(s.DecodeReply(KindReply(PacketItemEnd)), -1);
    EXPECT_TRUE(s.Overload); // this item's maximum was above
    EXPECT_EQ(s.LevelMax[0], -100.0);
    s.DecodeReply(PointReply(0, 0.5f, 0.0f));
    EXPECT_EQ(s.DecodeReply(KindReply(PacketItemEnd)), -1);
    EXPECT_FALSE(s.Overload);
    EXPECT_EQ(m.Events, "Settings Settings ");
}

TEST(ReplyDecoding, BatchRefreshesOnceAndItemEndsMoveThePassOn)
{
    TDecoding m;
    TScanner &s = *m.Scanner;
    m.Deliver({PointReply(0, 0.5f, 0.1f), PointReply(1, 0.5f, 0.1f)});
    EXPECT_EQ(m.Events, "RefreshedA ");
    EXPECT_TRUE(s.ReplyBatch.empty());
    EXPECT_TRUE(m.Link.Sent.empty());

    m.Events.clear();
    m.Deliver({PointReply(2, 0.5f, 0.1f), KindReply(PacketItemEnd)});
    EXPECT_EQ(m.Events, "RefreshedA CompleteA ");
    EXPECT_EQ(s.CurrentItem, 1);
    EXPECT_EQ(m.Link.Sent.size(), s.ScanList[1].Commands.size());

    m.Events.clear();
    m.Deliver({PointReply(0, 0.5f, 0.1f), PointReply(1, 0.5f, 0.1f), KindReply(PacketItemEnd)});
    // Refresh comes before completion and completion before the sweep end. B is the last item, so
    // no further one is started.
    EXPECT_EQ(m.Events, "RefreshedB CompleteB SweepEnd ");
    EXPECT_EQ(s.State, ScanHold);
}

TEST(ReplyDecoding, NothingWhileNotConnected)
{
    TDecoding m;
    m.Scanner->Connected = false;
    m.Deliver({PointReply(0, 0.5f, 0.1f), KindReply(PacketItemEnd)});
    EXPECT_EQ(m.Events, "");
    EXPECT_EQ(m.A->Point(0)->Ratio.Re, UnmeasuredValue.Re);
}

TEST(ReplyDecoding, OverheatingReportCutsTheBatchShort)
{
    TDecoding m(13);
    TScanner &s = *m.Scanner;
    s.PowerSaving = true;
    s.TemperatureLimit = 60.0;
    // The first report sets the mean, so a single 70 passes the limit of 60 at once. Point 0 was
    // decoded before it and keeps its value, but the rest of the batch is discarded and no refresh
    // is fired.
    m.Deliver({PointReply(0, 0.5f, 0.1f), KindReply(PacketTemperature, 70, 0),
               PointReply(1, 0.5f, 0.1f), KindReply(PacketItemEnd)});
    EXPECT_TRUE(s.Overheated);
    EXPECT_NE(m.A->Point(0)->Ratio.Re, UnmeasuredValue.Re);
    EXPECT_EQ(m.A->Point(1)->Ratio.Re, UnmeasuredValue.Re);
    EXPECT_EQ(m.Events.find("Refreshed"), std::string::npos);
    EXPECT_EQ(s.CurrentItem, 0);
    EXPECT_TRUE(s.ReplyBatch.empty());
}

TEST(ReplyDecoding, StepModeEndsTheItemAfterTheLastPoint)
{
    TDecoding m;
    TScanner &s = *m.Scanner;
    // A step item has no end packet, so the decoder ends it by position: 1, then 2, then back to 0
    // with the result -1.
    m.A->StepMode = true;
    m.A->PointPosition = 1;
    EXPECT_EQ(s.DecodeReply(PointReply(1, 0.5f, 0.1f)), 1);
    EXPECT_EQ(m.A->PointPosition, 2);
    EXPECT_EQ(s.DecodeReply(PointReply(2, 0.5f, 0.1f)), -1);
    EXPECT_EQ(m.A->PointPosition, 0);
}

TEST(ReplyDecoding, WakeupOnTheExternalTriggerRestartsTheFirstItem)
{
    TDecoding m(16); // a model that does not really pause
    TScanner &s = *m.Scanner;
    s.PowerSaving = true;
    s.PowerSavePaused = true;
    s.State = ScanWait;
    // The item and the position are moved off zero so that the restart shows.
    s.CurrentItem = 1;
    m.A->PointPosition = 2;
    EXPECT_EQ(s.DecodeReply(KindReply(0xFFF1, 2)), 0);
    EXPECT_EQ(s.CurrentItem, 0);
    EXPECT_EQ(m.A->PointPosition, 0);
    EXPECT_EQ(m.Link.Sent.size(), s.ScanList[0].Commands.size());
    EXPECT_EQ(s.State, ScanWait);
    // Without power saving the notice means nothing.
    m.Link.Sent.clear();
    s.PowerSaving = false;
    s.PowerSavePaused = true;
    s.DecodeReply(KindReply(0xFFF1, 2));
    EXPECT_TRUE(m.Link.Sent.empty());
}

TEST(ReplyDecoding, ServiceModeStoresTheVcoAnswerOfEachPoint)
{
    TDecoding d(12);
    ASSERT_TRUE(SynthLX55);
    SynthLX55->EnsureVcoCalibration(1);
    d.A->SetServiceMode(true);
    d.A->BuildVcoCalibrationPoints(true);
    ASSERT_GT(d.A->PointCount(), 1);
    const double f0 = d.A->Point(0)->Frequency;
    const double f1 = d.A->Point(1)->Frequency;
    const TVCO_CAL &table = *SynthLX55->VcoCal;
    ASSERT_FALSE(table.IsCalibratedAt(1, f0));

    // Point 0 of the first core: locked, capacitor 77, DAC 0x1A5; point 1
    // not locked.
    TReply locked = KindReply(0, 77, 1 | 2 << 3, 0xA5);
    locked.Bytes[7] = 1;
    TReply unlocked = KindReply(0, 10, 1 | 1 << 3, 0);
    unlocked.SetU16(0, 1);
    d.Deliver({locked, unlocked, KindReply(PacketItemEnd)});
    EXPECT_TRUE(table.IsCalibratedAt(1, f0));
    EXPECT_EQ(table.GetCapCode(1, f0), 77);
    EXPECT_EQ(table.GetDacCode(1, f0), 0x1A5);
    EXPECT_FALSE(table.IsCalibratedAt(1, f1));
}
