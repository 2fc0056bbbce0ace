/*
 * Checks how raw capture replies are gathered into records and how a capture channel takes over
 * the sweep. AddReply appends the sample words of one point to the record in progress; the record
 * is complete when it reaches the record size or when a reply for another point arrives.
 * TakeRecord hands out a complete record, waiting up to its time-out, and ClearRecords ends such a
 * wait early. The remaining tests cover the scan list in capture mode, the services that reach the
 * channel through the global CaptureChannel, and the settings written to its range.
 */
#include "SAChannel.h"
#include "SweepFixture.h"

#include <atomic>
#include <thread>

namespace
{

// A capture reply with the given payload length and sample words.
TReply CaptureReply(int length, const std::vector<std::uint32_t> &words)
{
    TReply reply;
    // The declared length is independent of the words stored from byte 6 on, so a test can send
    // words beyond the payload or a length that no reply can hold.
    reply.Bytes[4] = static_cast<std::uint8_t>(length);
    for (std::size_t k = 0; k < words.size() && k < 6; ++k)
        reply.SetU32(6 + 4 * static_cast<int>(k), words[k]);
    return reply;
}

class SAChannelTest : public ::testing::Test
{
protected:
    SAChannelTest() : Channel(TFObject::Create<TSAChannel>(Model.Scanner)) {}
    ~SAChannelTest() override { TFObject::Destroy(Channel); }

    // Declared before Channel because Channel is created on its scanner. The destructor body
    // destroys the channel while that scanner still exists.
    TSweepModel Model{16};
    TSAChannel *Channel;
};

} // namespace

TEST_F(SAChannelTest, RecordSizeIsRoundedAndLimited)
{
    // Sizes round up to a multiple of 8 and are then capped: 9 gives 16, while 32697 would give
    // 32704 and ends at 32700. For the largest int, adding 7 to round up would overflow, yet the
    // cap must still come out.
    const std::pair<int, int> cases[] = {{1, 8},         {9, 16}, {16, 16}, {32697, 32700},
                                         {40000, 32700}, {0, 8},  {-5, 8},  {2147483647, 32700}};
    for (auto [in, out] : cases) {
        Channel->SetRecordSize(in);
        EXPECT_EQ(Channel->RecordSize(), out) << in;
    }
}

TEST_F(SAChannelTest, ReceiverIsLimited)
{
    // Values are clamped, not masked: -1 gives 0, where its lowest bit would give 1.
    const std::pair<int, unsigned> cases[] = {{5, 1}, {-1, 0}, {1, 1}, {0, 0}};
    for (auto [in, out] : cases) {
        Channel->SetReceiver(in);
        EXPECT_EQ(Channel->Receiver(), out) << in;
    }
}

TEST_F(SAChannelTest, RecordCompletesAtRecordSizeAndDropsTheRest)
{
    Channel->AddReply(3, CaptureReply(24, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Channel->TakeRecord(0), nullptr);
    // Six words and two make the 8 of the default record size. The length of 8 bytes covers two
    // words, so 99 is not taken, and the next reply for the same point starts no new record.
    Channel->AddReply(3, CaptureReply(8, {7, 8, 99}));
    Channel->AddReply(3, CaptureReply(24, {9, 9, 9, 9, 9, 9}));
    auto record = Channel->TakeRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->PointIndex, 3);
    EXPECT_EQ(record->Samples, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Channel->RecordCount(), 0u);
}

TEST_F(SAChannelTest, NextPointPadsTheShortRecord)
{
    Channel->SetRecordSize(16);
    Channel->AddReply(3, CaptureReply(24, {0xFFFF0001u, 2, 3, 4, 5, 6}));
    // A reply for point 4 closes the record of point 3, which is filled with zeros from 6 to 16
    // words.
    Channel->AddReply(4, CaptureReply(4, {42}));
    auto record = Channel->TakeRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->PointIndex, 3);
    std::vector<std::uint32_t> expected{0xFFFF0001u, 2, 3, 4, 5, 6};
    expected.resize(16, 0);
    EXPECT_EQ(record->Samples, expected);
    // The point-4 record has begun but is not complete.
    EXPECT_EQ(Channel->RecordCount(), 1u);
    EXPECT_EQ(Channel->TakeRecord(0), nullptr);
}

TEST_F(SAChannelTest, OversizedLengthsAreIgnored)
{
    // 28 bytes would be seven words, one more than a reply holds, and the whole reply is dropped
    // instead of being cut to six.
    for (int length : {28, 31, 255}) {
        Channel->AddReply(1, CaptureReply(length, {1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(Channel->RecordCount(), 0u) << length;
    }
    // 27 bytes is six words.
    Channel->AddReply(1, CaptureReply(27, {1, 2, 3, 4, 5, 6}));
    Channel->AddReply(1, CaptureReply(8, {7, 8}));
    auto record = Channel->TakeRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Samples.size(), 8u);
}

TEST_F(SAChannelTest, TakeRecordTimesOutWithNull)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Channel->TakeRecord(30), nullptr);
    // The bound is 5 ms below the requested 30 to allow for timer tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

TEST_F(SAChannelTest, TakeRecordWakesOnRepliesFromAnotherThread)
{
    std::thread feeder([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Channel->AddReply(0, CaptureReply(24, {1, 2, 3, 4, 5, 6}));
        Channel->AddReply(0, CaptureReply(8, {7, 8}));
    });
    auto record = Channel->TakeRecord(5000);
    // Joined before the assertion, which leaves the test on failure; destroying a thread that is
    // still joinable terminates the program.
    feeder.join();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Samples.back(), 8u);
}

TEST_F(SAChannelTest, ClearRecordsAbortsAWaitingTake)
{
    Channel->AddReply(0, CaptureReply(24, {1, 2, 3, 4, 5, 6}));
    // A take forgets a clear made before it began, so the clearer keeps
    // clearing until the take has returned: one of its clears meets the
    // waiting take however the threads are scheduled.
    std::atomic<bool> returned{false};
    std::thread clearer([this, &returned] {
        while (!returned) {
            Channel->ClearRecords();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    // An EXPECT, so that a failure still reaches the lines that stop and join the clearer.
    EXPECT_EQ(Channel->TakeRecord(600000), nullptr);
    returned = true;
    clearer.join();
    // Far short of the take's own time-out: the clear ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(300));
    EXPECT_EQ(Channel->RecordCount(), 0u);
}

TEST_F(SAChannelTest, CaptureModeSweepsTheCaptureRangeAloneAndRestoresChannels)
{
    TRange *user = Model.AddChannel({10, 20, 30});
    Model.Scanner->RebuildScanList();
    // No rebuild is called from here on: SetActive itself renews the scan list in both directions.
    Channel->SetActive(true);
    ASSERT_EQ(Model.Scanner->ScanList.size(), 1u);
    EXPECT_EQ(Model.Scanner->ScanList[0].Range, Channel->Range());
    EXPECT_FALSE(user->Active);

    Channel->SetActive(false);
    EXPECT_TRUE(user->Active);
    EXPECT_FALSE(Channel->Range()->Active);
    for (const TScanItem &item : Model.Scanner->ScanList)
        EXPECT_NE(item.Range, Channel->Range());
}

TEST_F(SAChannelTest, ServicesForwardToTheRegisteredChannel)
{
    TSweepServices services;
    EXPECT_EQ(services.RawCaptureRecordSize(), 0);
    CaptureChannel = Channel;
    Channel->SetRecordSize(9);
    Channel->SetReceiver(1);
    EXPECT_EQ(services.RawCaptureRecordSize(), 16);
    EXPECT_EQ(services.RawCaptureReceiver(), 1);
    services.AddCaptureReply(2, CaptureReply(4, {5}));
    EXPECT_EQ(Channel->RecordCount(), 1u);
    // The global must not keep pointing at the channel, which the fixture destroys after this
    // test.
    CaptureChannel = nullptr;
}

TEST_F(SAChannelTest, FixedSourceAndFixedReceiverOffsets)
{
    TRange *range = Channel->Range();
    Channel->SetSourceFixedFrequency(1500);
    Channel->SetSourceFixedState(true);
    EXPECT_TRUE(range->FOMState);
    EXPECT_EQ(range->FOMOffset[0], 1500);
    // A multiplier of 0 takes the swept frequency out and leaves the offset of 1500; index 1 still
    // follows the sweep. ApplySourceSettings below reverses the roles and also resets index 0 to
    // offset 0 and multiplier 1.
    EXPECT_EQ(range->FOMMultiplier[0], 0);
    EXPECT_EQ(range->FOMMultiplier[1], 1);

    Channel->ApplySourceSettings(true, 700);
    EXPECT_TRUE(range->FOMState);
    EXPECT_EQ(range->FOMOffset[0], 0);
    EXPECT_EQ(range->FOMMultiplier[0], 1);
    EXPECT_EQ(range->FOMOffset[1], 700);
    EXPECT_EQ(range->FOMMultiplier[1], 0);
}

TEST_F(SAChannelTest, PresetRestoresTheDefaultStimulus)
{
    TRange *range = Channel->Range();
    const std::int32_t points = range->NPoints;
    const std::int32_t ifbw = range->CommonIFBW;
    // Each new value is chosen to differ from the default, whatever that is, so a Preset that did
    // nothing would fail.
    range->SetPointCount(points == 11 ? 21 : 11);
    range->SetIFBandwidth(ifbw == 100 ? 1000 : 100);
    Channel->Preset();
    EXPECT_EQ(range->NPoints, points);
    EXPECT_EQ(range->CommonIFBW, ifbw);
}
