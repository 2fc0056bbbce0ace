/*
 * Checks the decoder that finds a module's 64-bit word in swept samples, and the detection that
 * runs it while a sweep is still delivering points. Patterns built from a known word go through
 * SearchSyncWord or DecodeSyncWord, and the word, the orientation and the many-periods flag are
 * compared with expected values. A plain scanning search serves as the reference: random patterns
 * with smoothing, noise and gaps go through both, and all three results must agree. The detection
 * tests replace the wait for input with a function that advances the channel's last point batch by
 * batch, which also lets them abort or drop the analyzer at a chosen moment.
 */
#include "EcalSync.h"
#include "Ecalunit.h"
#include "RemoteFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{

// The search as it was first written, scanning the samples again at every
// restart of the decoder: the reference the indexed search must match.
constexpr int RefPreamblePeriods = 60, RefMeanFromPeriod = 4, RefManyPeriods = 11;

// The low seven bytes, lowest first, are summed with end-around carry and compared with the top
// byte. For 0x8BFB032000BC614E the bytes 4E 61 BC 00 20 03 FB add up to 8B.
bool RefChecksumMatches(std::uint64_t word)
{
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(word >> (8 * i));
    return RemoteChecksum(bytes, 7) == bytes[7];
}

// Keeps the seven largest values in descending order. A value not above the smallest is dropped;
// any other moves the smaller ones down a place and the last falls out. Equal values each take a
// place, so back() is the seventh largest counted with repeats.
void RefInsertLargest(std::array<double, 7> &list, double d)
{
    if (!(d > list.back()))
        return;
    auto at = std::find_if(list.begin(), list.end(), [d](double v) { return d > v; });
    std::move_backward(at, list.end() - 1, list.end());
    *at = d;
}

// Tries each step of the sign of t as the start of the word. A candidate that is complete but
// wrong moves on to the next step, while running out of samples returns 0 at once, since later
// candidates would need even more data. The orientation is written only together with a word; many
// is only ever set, so the caller must clear it.
std::uint64_t ReferenceDecode(const TSyncSamples &s, bool useReal, double t, int &orientation,
                              bool &many)
{
    int start = 0;
    for (;;) {
        // The search looks only after the given index, so each restart moves forward and the loop
        // comes to an end.
        start = FindSyncStep(start, s, useReal, t);
        if (start < 0)
            return 0;
        int e = start, p4 = 0, p60 = 0;
        // One period is a step against t followed by a step along t. The 60 periods are counted
        // from the candidate, not from the preamble, and the 64 bits of the word count towards
        // them; that is why a preamble of 3 periods still suffices.
        for (int i = 1; i <= RefPreamblePeriods; ++i) {
            e = FindSyncStep(e, s, useReal, -t);
            if (e >= 0)
                e = FindSyncStep(e, s, useReal, t);
            if (e < 0)
                return 0;
            // Set before the word is known to be good, so it stays true even if every candidate is
            // refused later.
            if (i >= RefManyPeriods)
                many = true;
            if (i == RefMeanFromPeriod)
                p4 = e;
            if (i == RefPreamblePeriods)
                p60 = e;
        }
        // Keeps the divisor of the mean above zero.
        if (p60 <= p4)
            return 0;
        // Averaging over whole periods, from the end of the 4th to the end of the 60th, gives a
        // level between the two pattern levels. The bits are then timed by crossings of this level
        // instead of by single steps.
        double sum = 0;
        for (int k = p4; k < p60; ++k)
            sum += SyncComponent(useReal, s.Values[k]);
        const double m = sum / (p60 - p4);

        const bool up = t > 0;
        int prev = start, q = 0, period = 0, shortest = 0, longest = 0;
        std::uint64_t word = 0;
        bool steady = true;
        for (int n = 0; n < 64; ++n) {
            const int u = FindLevelCrossing(prev + 1, s, useReal, !up, m);
            q = u < 0 ? -1 : FindLevelCrossing(u + 1, s, useReal, up, m);
            if (q < 0)
                return 0;
            period = q - prev;
            shortest = shortest == 0 ? period : std::min(shortest, period);
            longest = longest == 0 ? period : std::max(longest, period);
            // A bit is 1 when the first part of its period is the shorter one. Bits arrive lowest
            // first: each enters at the top and is shifted down, so after 64 rounds the first is
            // bit 0.
            const std::uint64_t bit = u - prev < q - u ? 1 : 0;
            word = (word >> 1) | (bit << 63);
            // Limits the spread of the periods seen so far: 90 to 111 samples gives 21 / 201 =
            // 0.104 and passes, 80 to 120 gives 40 / 200 = 0.2 and drops the candidate.
            if (double(longest - shortest) / (shortest + longest) > 0.15) {
                steady = false;
                break;
            }
            prev = q;
        }
        // Zero and all ones have to be excluded by hand, because both satisfy the checksum: seven
        // 0x00 bytes sum to 0x00, and seven 0xFF bytes fold to 0xFF.
        if (!steady || word == 0 || word == ~std::uint64_t(0) || !RefChecksumMatches(word))
            continue;
        // The orientation is read one and a half periods after the last crossing, a point that may
        // not be measured yet. The sum is made in 64 bits so that it cannot overflow.
        const int g = period * 3 / 2;
        if (std::int64_t(q) + g >= s.Last || std::int64_t(q) + g >= s.Count)
            return 0;
        const double x = SyncComponent(useReal, s.Values[q]),
                     y = SyncComponent(useReal, s.Values[q + g]);
        // An exact 0 marks an unmeasured point.
        if (y == 0)
            return 0;
        // Orientation 1 means that the signal one and a half periods later is on the same side of
        // the mean as right after the last crossing; 0 means it has changed sides.
        orientation = (x < m) == (y < m) ? 1 : 0;
        return word;
    }
}

// Chooses the component and the threshold from the seventh largest step between neighbours, so up
// to six stray jumps cannot set them. Both signs of the threshold are then tried, the positive one
// first.
std::uint64_t ReferenceSearch(const TSyncSamples &s, int &orientation, bool &many)
{
    many = false;
    std::array<double, 7> re{}, im{};
    // With no samples or a negative last index the loop does not run, the threshold stays 0 and
    // the search ends below.
    const int end = std::min(s.Count - 1, s.Last);
    for (int j = 1; j <= end; ++j) {
        RefInsertLargest(re, std::fabs(s.Values[j].Re - s.Values[j - 1].Re));
        RefInsertLargest(im, std::fabs(s.Values[j].Im - s.Values[j - 1].Im));
    }
    const bool useReal = re.back() > im.back();
    // Half the seventh largest step is the threshold, so steps below 0.001 are refused: 0.2009
    // against 0.2 gives 0.00045, under the limit of 0.0005.
    const double threshold = std::max(re.back(), im.back()) / 2;
    if (threshold < 0.0005)
        return 0;
    const std::uint64_t word = ReferenceDecode(s, useReal, threshold, orientation, many);
    return word ? word : ReferenceDecode(s, useReal, -threshold, orientation, many);
}

// The result only points into v, which must outlive it. A negative last stands for the final
// sample, so tests that need a truly negative or oversized last index fill the struct themselves.
TSyncSamples Samples(const std::vector<TComplex> &v, int last = -1)
{
    return {v.data(), int(v.size()), last < 0 ? int(v.size()) - 1 : last};
}

TEST(EcalSyncTest, TheModulesOwnWordSplitsIntoItsFields)
{
    const std::uint64_t word = MakeWord(12345678, 800, -5);
    // From the low end: serial 0x00BC614E, state time 0x0320 = 800, temperature 0xFB = -5 as a
    // signed byte, checksum 0x8B.
    EXPECT_EQ(word, 0x8BFB032000BC614Eull);
    const TSyncWord w = SplitSyncWord(word);
    EXPECT_EQ(w.Serial, 12345678u);
    EXPECT_EQ(w.StateMs, 800);
    EXPECT_EQ(w.Temperature, -5);
}

TEST(EcalSyncTest, PatternsAreDecodedWithTheirOrientation)
{
    const std::uint64_t word = MakeWord(12345678, 800, -5);
    // The idle tail changes level after the last bit and so gives orientation 0. In the imaginary
    // case the real part moves by only 0.01 against 1.1, so the search has to choose the other
    // component.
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
    // Bit 60 lies in the checksum byte, so the fields stay intact and only the check can refuse
    // the word.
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
        // A refused pattern must leave the orientation as the caller set it.
        EXPECT_EQ(orientation, -1) << c.What;
    }
    // Both pass the checksum; neither is a word.
    for (std::uint64_t word : {std::uint64_t(0), ~std::uint64_t(0)}) {
        const auto v = TPattern{word, 0}.Build();
        int orientation = -1;
        bool many = false;
        // DecodeSyncWord is called directly with a fixed threshold, so the refusal comes from the
        // decoder itself and not from the choice of threshold.
        EXPECT_EQ(DecodeSyncWord(Samples(v), true, 0.2, orientation, many), 0u);
    }
}

TEST(EcalSyncTest, DataStillArrivingIsSearchedAgainLater)
{
    const std::uint64_t word = MakeWord(4242, 720, 30);
    auto v = TPattern{word}.Build();
    // 37 samples of lead, 12 preamble periods and 64 bits of 100 samples each put this rise at
    // 7637. The orientation point lies 150 samples further, which is why 149 is too early and 151
    // is enough.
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
    // The last index promises far more points than the list holds; the count has to stop the
    // search before it reads past the end.
    EXPECT_EQ(SearchSyncWord({shortList.data(), int(shortList.size()), 1 << 30}, orientation, many),
              0u);
    EXPECT_EQ(SearchSyncWord({v.data(), 0, 0}, orientation, many), 0u);
}

TEST(EcalSyncTest, StepsAndCrossingsStopAtUnmeasuredData)
{
    const std::vector<TComplex> v = {{1, 0}, {1, 0}, {2, 0}, {0.5, 0}, {0, 0}, {3, 0}};
    const TSyncSamples s{v.data(), int(v.size()), 5};
    // A step is reported at its later sample: from 1 to 2 at index 2. The fall to 0.5 is found at
    // index 3 with the negative threshold.
    EXPECT_EQ(FindSyncStep(0, s, true, 0.5), 2);
    EXPECT_EQ(FindSyncStep(0, s, true, -0.5), 3);
    EXPECT_EQ(FindSyncStep(2, s, true, 0.5), -1); // stops at the 0
    // With last index 1 the step at index 2 is not yet measured, so it must not be reported.
    EXPECT_EQ(FindSyncStep(0, {v.data(), 6, 1}, true, 0.5), -1);
    EXPECT_EQ(FindLevelCrossing(0, s, true, true, 1.5), 2);
    // Index 5 is above the level, but the unmeasured 0 at index 4 ends the scan before it.
    EXPECT_EQ(FindLevelCrossing(3, s, true, true, 1.5), -1);
    EXPECT_EQ(FindLevelCrossing(0, {v.data(), 6, 1}, true, true, 1.5), -1);
}

TEST(EcalSyncTest, IndexedSearchMatchesTheScanningSearch)
{
    // A fixed seed repeats the same rounds on every run with the same standard library. The
    // distributions may draw differently in another library, so the bounds on found at the end are
    // wide.
    std::mt19937 random(2026);
    auto uniform = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(random);
    };
    auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    int found = 0;
    for (int round = 0; round < 250; ++round) {
        TPattern p;
        const auto serial = std::uint32_t(random());
        // About one round in four takes 64 random bits, which seldom pass the checksum, so
        // refusals are compared as well as finds.
        p.Word = integer(0, 3) == 0 ? std::uint64_t(random()) << 32 | random()
                                    : MakeWord(serial, std::uint16_t(integer(300, 3000)),
                                               std::int8_t(integer(-40, 60)));
        p.Preamble = integer(0, 70);
        p.MinPeriod = integer(12, 120);
        // The widest period is at most a third longer than the shortest, a spread of 1/7 = 0.143,
        // just inside the 0.15 limit. Smoothing and noise can still push a pattern over it.
        p.MaxPeriod = p.MinPeriod + integer(0, p.MinPeriod / 3);
        p.Active = {uniform(-1, 1), uniform(-1, 1)};
        p.Idle = {uniform(-1, 1), uniform(-1, 1)};
        p.TailActive = integer(0, 1) == 1;
        p.Seed = unsigned(round);
        std::vector<TComplex> v = p.Build();
        // Edges smoothed as a narrow filter would: samples between the
        // levels, crossed at other places by other means.
        if (const int width = integer(1, 6); width > 1) {
            // The average goes into a second list, because it reads earlier samples that must not
            // be smoothed already. Before the start, the first sample is repeated.
            std::vector<TComplex> smooth(v.size());
            for (std::size_t k = 0; k < v.size(); ++k) {
                TComplex sum{0, 0};
                for (int j = 0; j < width; ++j)
                    sum = sum + v[k >= std::size_t(j) ? k - std::size_t(j) : 0];
                smooth[k] = {sum.Re / width, sum.Im / width};
            }
            v = smooth;
        }
        const double noise = integer(0, 2) == 0 ? 0 : uniform(0, 0.05);
        for (TComplex &z : v)
            z = {z.Re + noise * uniform(-1, 1), z.Im + noise * uniform(-1, 1)};
        if (integer(0, 4) == 0) // data not measured yet
            std::fill(v.begin() + integer(0, int(v.size()) - 1), v.end(), TComplex{0, 0});
        if (integer(0, 6) == 0) // a stray unmeasured point
            v[std::size_t(integer(0, int(v.size()) - 1))] = {0, 0};
        const int count = int(v.size());
        // The last index is sometimes out of range at either end, from -2 to two past the count,
        // and both searches must handle it alike.
        const int last = integer(0, 3) == 0 ? integer(-2, count + 2) : count - 1;
        const TSyncSamples s{v.data(), count, last};
        // -7 is no orientation, so a search that writes one where the other leaves it alone is
        // caught as well.
        int o1 = -7, o2 = -7;
        bool m1 = false, m2 = false;
        const std::uint64_t w1 = SearchSyncWord(s, o1, m1);
        const std::uint64_t w2 = ReferenceSearch(s, o2, m2);
        ASSERT_EQ(w1, w2) << round;
        ASSERT_EQ(o1, o2) << round;
        ASSERT_EQ(m1, m2) << round;
        found += w1 != 0;
        // A fixed threshold of either sign, as DecodeSyncWord is called.
        const double t = uniform(-0.6, 0.6);
        const bool useReal = integer(0, 1) == 1;
        o1 = o2 = -7;
        m1 = m2 = false;
        ASSERT_EQ(DecodeSyncWord(s, useReal, t, o1, m1), ReferenceDecode(s, useReal, t, o2, m2))
            << round;
        ASSERT_EQ(o1, o2) << round;
        ASSERT_EQ(m1, m2) << round;
    }
    // The rounds hold words found as well as patterns refused.
    EXPECT_GT(found, 30);
    EXPECT_LT(found, 220);
}

// The synchronization channel measured by the fake sweep: every wait for
// input delivers another batch of points; the last batch ends the sweep.
class EcalDetectTest : public EcalProcedureTest
{
protected:
    // All values are stored in the channel at once, but LastPoint starts at 0 and grows by batch
    // at each wait, so only the points up to it count as measured. The last batch sets ScanState
    // to 0 and, if asked, disconnects the analyzer. The installed function keeps using this
    // fixture and the channel after the call returns.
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
    // Counts over the whole test and is not reset by SyncChannel. It is raised before it is
    // compared, so the -1 in AbortAfter never matches.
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
    // Each wait adds 1000 points: after 7 the last point is 7000, short of the 7787 needed, and
    // after 8 the word can be read.
    EXPECT_EQ(Batches, 8); // 37 + 7600 + 150 points needed
    EXPECT_TRUE(c->Active);
    EXPECT_FALSE(Host.Visible);
    // The order is part of the check: what is taken, stopped and suspended before the measurement
    // is given back afterwards, with the scan list rebuilt and the sweep started again at the end.
    EXPECT_EQ(Sweep.Log, (std::vector<std::string>{"TakeAfterSweep", "Stop", "SuspendRanges",
                                                   "Exclusive 1", "RebuildScanList", "Start 0",
                                                   "Exclusive 0", "PutAfterSweep", "ResumeRanges",
                                                   "RebuildScanList", "Start 0"}));
}

TEST_F(EcalDetectTest, AnAbortEndsTheSearchWithoutAWord)
{
    TRange *c = SyncChannel(TPattern{0}.Build(), 1000);
    AbortAfter = 3;
    // Distinct starting values show that a failed detection writes none of its outputs.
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
    // The detection clears an old abort request when it starts, so the flag found false below
    // shows that the lost connection ended this search.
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
        // Called between sweeps. Requesting the abort here ends the detection after one pause,
        // which would otherwise go on sweeping for a word that never passes.
        Cal->SweepPause = [&](int ms) {
            pauses.push_back(ms);
            Cal->AbortRequested = true; // the test ends here
        };
        // The quiet case never pauses, so the abort above would never come; losing the analyzer at
        // the end of the sweep ends it instead.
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
