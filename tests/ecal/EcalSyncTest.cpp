#include "EcalSync.h"
#include "Ecalunit.h"
#include "RemoteFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

TSyncSamples Samples(const std::vector<TComplex> &v, int last = -1)
{
    return {v.data(), int(v.size()), last < 0 ? int(v.size()) - 1 : last};
}

TEST(EcalSyncTest, TheModulesOwnWordSplitsIntoItsFields)
{
    const std::uint64_t word = MakeWord(12345678, 800, -5);
    EXPECT_EQ(word, 0x8BFB032000BC614Eull);
    const TSyncWord w = SplitSyncWord(word);
    EXPECT_EQ(w.Serial, 12345678u);
    EXPECT_EQ(w.StateMs, 800);
    EXPECT_EQ(w.Temperature, -5);
}

TEST(EcalSyncTest, PatternsAreDecodedWithTheirOrientation)
{
    const std::uint64_t word = MakeWord(12345678, 800, -5);
    struct Case {
        const char *What;
        TPattern Pattern;
        int Orientation;
    } cases[] = {
        {"plain", {word}, 1},
        {"idle tail", {word, 12, 100, 100, {0.6, 0.1}, {0.2, 0.05}, false}, 0},
        {"jitter 0.104", {word, 12, 90, 111}, 1},
        {"long preamble", {word, 80}, 1},
        {"inverted levels", {word, 12, 100, 100, {0.2, 0.05}, {0.6, 0.1}}, 1},
        {"imaginary part", {word, 12, 100, 100, {0.3, 0.9}, {0.29, -0.2}}, 1},
        {"short preamble", {word, 3, 100, 100}, 1},
    };
    for (const Case &c : cases) {
        const auto v = c.Pattern.Build();
        int orientation = -1;
        bool many = false;
        EXPECT_EQ(SearchSyncWord(Samples(v), orientation, many), word) << c.What;
        EXPECT_EQ(orientation, c.Orientation) << c.What;
        EXPECT_TRUE(many) << c.What;
    }
}

TEST(EcalSyncTest, WordsThatMustNotBeAccepted)
{
    std::uint64_t badSum = MakeWord(12345678, 800, -5) ^ (std::uint64_t(1) << 60);
    struct Case {
        const char *What;
        TPattern Pattern;
    } cases[] = {
        {"wrong checksum", {badSum}},
        {"jitter 0.2", {MakeWord(1, 2, 3), 12, 80, 120}},
        {"steps below 0.001", {MakeWord(1, 2, 3), 12, 100, 100, {0.2009, 0}, {0.2, 0}}},
    };
    for (const Case &c : cases) {
        const auto v = c.Pattern.Build();
        int orientation = -1;
        bool many = false;
        EXPECT_EQ(SearchSyncWord(Samples(v), orientation, many), 0u) << c.What;
        EXPECT_EQ(orientation, -1) << c.What;
    }
    // Both pass the checksum; neither is a word.
    for (std::uint64_t word : {std::uint64_t(0), ~std::uint64_t(0)}) {
        const auto v = TPattern{word, 0}.Build();
        int orientation = -1;
        bool many = false;
        EXPECT_EQ(DecodeSyncWord(Samples(v), true, 0.2, orientation, many), 0u);
    }
}

TEST(EcalSyncTest, DataStillArrivingIsSearchedAgainLater)
{
    const std::uint64_t word = MakeWord(4242, 720, 30);
    auto v = TPattern{word}.Build();
    const int end = 37 + 12 * 100 + 64 * 100; // the rise after the last bit
    int orientation = -1;
    bool many = false;
    // Not yet 1.5 periods after the last crossing; then measured.
    EXPECT_EQ(SearchSyncWord(Samples(v, end + 149), orientation, many), 0u);
    EXPECT_EQ(SearchSyncWord(Samples(v, end + 151), orientation, many), word);
    // Unmeasured points (0) end the search, as does a last index beyond the
    // point count.
    std::vector<TComplex> cut(v.begin(), v.begin() + end + 400);
    std::fill(cut.begin() + end + 100, cut.end(), TComplex{0, 0});
    EXPECT_EQ(SearchSyncWord(Samples(cut), orientation, many), 0u);
    std::vector<TComplex> shortList(v.begin(), v.begin() + end + 100);
    EXPECT_EQ(SearchSyncWord({shortList.data(), int(shortList.size()), 1 << 30}, orientation, many),
              0u);
    EXPECT_EQ(SearchSyncWord({v.data(), 0, 0}, orientation, many), 0u);
}

TEST(EcalSyncTest, StepsAndCrossingsStopAtUnmeasuredData)
{
    const std::vector<TComplex> v = {{1, 0}, {1, 0}, {2, 0}, {0.5, 0}, {0, 0}, {3, 0}};
    const TSyncSamples s{v.data(), int(v.size()), 5};
    EXPECT_EQ(FindSyncStep(0, s, true, 0.5), 2);
    EXPECT_EQ(FindSyncStep(0, s, true, -0.5), 3);
    EXPECT_EQ(FindSyncStep(2, s, true, 0.5), -1); // stops at the 0
    EXPECT_EQ(FindSyncStep(0, {v.data(), 6, 1}, true, 0.5), -1);
    EXPECT_EQ(FindLevelCrossing(0, s, true, true, 1.5), 2);
    EXPECT_EQ(FindLevelCrossing(3, s, true, true, 1.5), -1);
    EXPECT_EQ(FindLevelCrossing(0, {v.data(), 6, 1}, true, true, 1.5), -1);
}

// The synchronization channel measured by the fake sweep: every wait for
// input delivers another batch of points; the last batch ends the sweep.
class EcalDetectTest : public EcalProcedureTest
{
protected:
    TRange *SyncChannel(const std::vector<TComplex> &values, int batch)
    {
        TRange *c = Channel(int(values.size()), 100, 200);
        for (std::size_t k = 0; k < values.size(); ++k)
            c->SetPointCorrectedValue(0, 0, values[k], int(k));
        c->LastPoint = 0;
        Sweep.ScanState = 2;
        Cal->WaitForInput = [this, c, batch](int) {
            ++Batches;
            c->LastPoint = std::min(c->LastPoint + batch, c->PointCount() - 1);
            if (c->LastPoint == c->PointCount() - 1) {
                Sweep.ScanState = 0;
                Sweep.Connected = !LoseAnalyzerAtEnd;
            }
            if (Batches == AbortAfter)
                Cal->AbortRequested = true;
            return 1;
        };
        return c;
    }
    int Batches = 0;
    int AbortAfter = -1;
    bool LoseAnalyzerAtEnd = false;
};

TEST_F(EcalDetectTest, TheWordIsFoundWhileTheSweepRunsAndTheEngineHandedBack)
{
    const std::uint64_t word = MakeWord(12345678, 800, -5);
    TRange *c = SyncChannel(TPattern{word}.Build(), 1000);
    std::uint32_t serial = 0;
    std::int64_t stamp = 0;
    int temperature = 0, stateMs = 0;
    EXPECT_EQ(Cal->DetectRemoteModule(*c, serial, stamp, temperature, stateMs), 1);
    EXPECT_EQ(serial, 12345678u);
    EXPECT_EQ(stateMs, 800);
    EXPECT_EQ(temperature, -5);
    EXPECT_NE(stamp, 0);
    EXPECT_EQ(Batches, 8); // 37 + 7600 + 150 points needed
    EXPECT_TRUE(c->Active);
    EXPECT_FALSE(Host.Visible);
    EXPECT_EQ(Sweep.Log, (std::vector<std::string>{"TakeAfterSweep", "Stop", "SuspendRanges",
                                                   "Exclusive 1", "RebuildScanList", "Start 0",
                                                   "Exclusive 0", "PutAfterSweep", "ResumeRanges",
                                                   "RebuildScanList", "Start 0"}));
}

TEST_F(EcalDetectTest, AnAbortEndsTheSearchWithoutAWord)
{
    TRange *c = SyncChannel(TPattern{0}.Build(), 1000);
    AbortAfter = 3;
    std::uint32_t serial = 5;
    std::int64_t stamp = 6;
    int temperature = 7, stateMs = 8;
    EXPECT_EQ(Cal->DetectRemoteModule(*c, serial, stamp, temperature, stateMs), -1);
    EXPECT_EQ(Batches, 3);
    EXPECT_EQ(std::make_tuple(serial, stamp, temperature, stateMs),
              std::make_tuple(5u, std::int64_t(6), 7, 8));
    EXPECT_EQ(Host.Texts.back(), "Error: Remote QKM Not Detected");
    EXPECT_TRUE(Host.Warning);
    EXPECT_EQ(Sweep.Log.back(), "Start 0");
    // The analyzer going away ends it the same way.
    Sweep.Connected = false;
    Cal->AbortRequested = true; // cleared at the start
    EXPECT_EQ(Cal->DetectRemoteModule(*c, serial, stamp, temperature, stateMs), -1);
    EXPECT_FALSE(Cal->AbortRequested);
}

TEST_F(EcalDetectTest, OnlyASweepWithManyPeriodsPausesBeforeTheNext)
{
    // A pattern whose word fails its checksum still shows many periods; a
    // quiet sweep shows none and is swept again at once.
    const std::uint64_t bad = MakeWord(12345678, 800, -5) ^ (std::uint64_t(1) << 60);
    struct Case {
        const char *What;
        std::vector<TComplex> Values;
        std::vector<int> Pauses;
    } cases[] = {{"many periods", TPattern{bad, 40}.Build(), {100}},
                 {"quiet", std::vector<TComplex>(5000, TComplex{0.2, 0.05}), {}}};
    for (const Case &c : cases) {
        std::vector<int> pauses;
        Cal->SweepPause = [&](int ms) {
            pauses.push_back(ms);
            Cal->AbortRequested = true; // the test ends here
        };
        LoseAnalyzerAtEnd = c.Pauses.empty();
        Sweep.Connected = true;
        TRange *channel = SyncChannel(c.Values, 1000);
        std::uint32_t serial = 0;
        std::int64_t stamp = 0;
        int temperature = 0, stateMs = 0;
        EXPECT_EQ(Cal->DetectRemoteModule(*channel, serial, stamp, temperature, stateMs), -1)
            << c.What;
        EXPECT_EQ(pauses, c.Pauses) << c.What;
    }
}

} // namespace
