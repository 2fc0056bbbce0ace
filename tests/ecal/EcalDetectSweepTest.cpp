// Remote-module detection on the real sweep engine: the scanner of the sweep
// tests' recording instrument sweeps a zero-span synchronization channel
// whose port-1 reflection carries a module's preamble and word; every wait
// for input delivers the next batch of point replies, and the pass ends with
// the item-end reply.

#include "../sweep/SweepFixture.h"
#include "RemoteFixture.h"
#include "ScannerDM.h"

#include <algorithm>
#include <memory>

namespace
{

class EcalDetectSweepTest : public ::testing::Test, public TModuleRig
{
protected:
    EcalDetectSweepTest() : FSleep(DeviceRequestSleep)
    {
        DeviceRequestSleep = [](int) {};
    }
    ~EcalDetectSweepTest() override { DeviceRequestSleep = FSleep; }

    void SetUp() override
    {
        SetUpRig();
        ECalHost = &Host;
        // The data module serves the instrument's scanner.
        Module = std::make_unique<TScannerModule>();
        TFObject::Destroy(Module->Scanner);
        Module->Scanner = Model.Scanner;
        ScannerModule = Module.get();
        Model.Scanner->Connected = true;
        Model.Scanner->Standby = false;
        Model.Scanner->TriggerMode = TriggerContinuous;
        // The main window's restart of the next sweep.
        Model.Scanner->OnAfterSweep = [this](void *) { ++AfterSweeps; };
        User = Model.AddChannel({100.0, 200.0, 300.0});
        Sync = Model.AddChannel(std::vector<double>(16001, 1000.0));
        Sync->SetActive(false);
        Model.Scanner->RebuildScanList();
    }
    void TearDown() override
    {
        ScannerModule = nullptr;
        Module->Scanner = nullptr; // the instrument's own
        Module.reset();
        ECalHost = nullptr;
        TearDownRig();
    }

    // The synchronization channel reads these reflections, the rest of the
    // points the last of them; each wait delivers batch points and the
    // last one ends the pass.
    void Feed(std::vector<TComplex> values, int batch)
    {
        values.resize(std::size_t(Sync->PointCount()), values.back());
        Cal->WaitForInput = [this, values, batch](int) {
            ++Batches;
            TScanner &s = *Model.Scanner;
            Model.Link.Sent.clear();
            // Only the synchronization channel is swept meanwhile.
            Detached = Detached && !s.OnAfterSweep && s.ExclusiveMode && !User->Active &&
                       s.ScanList.size() == 1 && s.ScanList[0].Range == Sync;
            std::vector<TReply> replies;
            const int end = std::min(Next + batch, int(values.size()));
            for (; Next < end; ++Next) {
                const TComplex v = values[std::size_t(Next)];
                replies.push_back(PointReply(Next, float(v.Re), float(v.Im)));
            }
            if (Next == int(values.size())) {
                replies.push_back(KindReply(PacketItemEnd));
                Next = 0;
            }
            if (Batches == AbortAfter)
                Cal->AbortRequested = true;
            s.ReplyBatch.assign(replies.begin(), replies.end());
            s.OnRepliesReady(nullptr);
            return 1;
        };
    }

    // The engine is the user's again: exclusive mode off, the user's channel
    // swept, the main window's handler back, a new sweep of it sent.
    void ExpectHandedBack()
    {
        TScanner &s = *Model.Scanner;
        EXPECT_TRUE(Detached);
        EXPECT_FALSE(s.ExclusiveMode);
        EXPECT_TRUE(User->Active);
        EXPECT_TRUE(s.SuspendedRanges.empty());
        ASSERT_TRUE(s.OnAfterSweep);
        s.OnAfterSweep(nullptr);
        EXPECT_EQ(AfterSweeps, 1);
        EXPECT_EQ(s.State, ScanMeas);
        EXPECT_EQ(s.CurrentItem, 0);
        ASSERT_FALSE(s.ScanList.empty());
        EXPECT_EQ(s.ScanList[0].Range, User);
        EXPECT_EQ(Kinds(Model.Link.Sent), Kinds(s.ScanList[0].Commands));
    }

    std::function<void(int)> FSleep;
    TSweepModel Model{4};
    std::unique_ptr<TScannerModule> Module;
    TProcedureHost Host;
    TRange *User = nullptr, *Sync = nullptr;
    // A search that never finds the word ends here rather than sweeping on.
    int Next = 0, Batches = 0, AbortAfter = 50, AfterSweeps = 0;
    bool Detached = true;
};

TEST_F(EcalDetectSweepTest, TheSweptWordIsDecodedAndTheEngineHandedBack)
{
    Feed(TPattern{MakeWord(12345678, 800, -5)}.Build(), 1000);
    std::uint32_t serial = 0;
    std::int64_t stamp = 0;
    int temperature = 0, stateMs = 0;
    EXPECT_EQ(Cal->DetectRemoteModule(*Sync, serial, stamp, temperature, stateMs), 1);
    EXPECT_EQ(serial, 12345678u);
    EXPECT_EQ(stateMs, 800);
    EXPECT_EQ(temperature, -5);
    EXPECT_NE(stamp, 0);
    // 37 + 7600 + 150 points are needed; the first pass finds the word.
    EXPECT_EQ(Batches, 8);
    EXPECT_EQ(AfterSweeps, 0);
    EXPECT_FALSE(Host.Visible);
    EXPECT_TRUE(Sync->Active);
    ExpectHandedBack();
}

TEST_F(EcalDetectSweepTest, AnAbortGivesNoModuleAndRestoresTheChannels)
{
    // A word with a broken checksum is never accepted: the engine sweeps on
    // (a second pass after the pause) until the abort.
    const std::uint64_t bad = MakeWord(12345678, 800, -5) ^ (std::uint64_t(1) << 60);
    Feed(TPattern{bad}.Build(), 4000);
    std::vector<int> pauses;
    Cal->SweepPause = [&](int ms) { pauses.push_back(ms); };
    AbortAfter = 6;
    std::uint32_t serial = 5;
    std::int64_t stamp = 6;
    int temperature = 7, stateMs = 8;
    EXPECT_EQ(Cal->DetectRemoteModule(*Sync, serial, stamp, temperature, stateMs), -1);
    EXPECT_EQ(Batches, 6);
    EXPECT_EQ(pauses, std::vector<int>{100});
    EXPECT_EQ(std::make_tuple(serial, stamp, temperature, stateMs),
              std::make_tuple(5u, std::int64_t(6), 7, 8));
    EXPECT_EQ(Host.Texts.back(), "Error: Remote QKM Not Detected");
    EXPECT_TRUE(Host.Warning);
    ExpectHandedBack();
}

} // namespace
