/*
 * Runs the LX, LX50 and TD10 synthesizer boards through their public calls and compares the
 * results with fixed records, creation values and register blocks. Each board also gets a sweep in
 * which the signal is calculated first and converted back, and its real frequency plus the IF
 * becomes the heterodyne target, so the order of those calls matters. Board version and model
 * index come from the globals ScannerServices and Device, which scoped helpers replace and
 * restore; a helper has to exist before the board whose creation reads it. The last part drives
 * the measure-delay setter of LX and LX50.
 */
#include "RffcTestSupport.h"
#include "ScannerServices.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezTD10.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace RffcTest;

namespace
{

// The sweep engine as far as the boards see it: only the board version.
class TFakeScannerServices : public TScannerServices
{
public:
    // Puts itself into the global ScannerServices and remembers the former value, which the
    // destructor puts back. Nested instances must therefore end in reverse order of creation.
    explicit TFakeScannerServices(int version) : Version(version)
    {
        Previous = ScannerServices;
        ScannerServices = this;
    }
    ~TFakeScannerServices() override { ScannerServices = Previous; }

    // Public and not const so that a test can change the version under a living board.
    int Version;

    bool IsConnected() const override { return false; }
    std::uint32_t DeviceSerial() const override { return 0; }
    QString GetDeviceSerialText() const override { return {}; }
    int BoardVersion() const override { return Version; }
    void Connect() override {}
    void Disconnect() override {}
    void Abort() override {}
    void SetDeviceStandby(bool) override {}
    bool IsIntegratorConnected() const override { return false; }
    QByteArray IntegratorSerialText() const override { return {}; }

private:
    TScannerServices *Previous = nullptr;
};

enum class TSynth { Signal, Heterodyne, Offset };

struct TGolden {
    TSynth Synth;
    double F;
    double FBand; // LX50 heterodyne only
    Rffc507xFields Expected;
};

// The shared start of the blocks; the boards differ in words 7 and 9.
TRffc507xRegisters Block(std::uint32_t word7, std::uint32_t word9)
{
    return {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x80A8, word7, 0x2A80, word9};
}

} // namespace

// ---- LX ----

TEST(SynthLX, GoldenRecords)
{
    // The divider exponent doubles the target towards the VCO: 85 x 2^5 = 2720, then 2720 / (2 x
    // 32) = 42.5, so N is 42 and the fraction 0.5 x 65536 = 32768. 5400 stays undivided: 5400 / (4
    // x 32) = 42.1875.
    const TGolden cases[] = {
        {TSynth::Signal, 1000.0, 0, {1, 31, 2, 4, 16384, 0, 0}},
        {TSynth::Heterodyne, 1000.1822738665, 0, {1, 31, 2, 4, 16757, 76, 0}},
        {TSynth::Signal, 85.0, 0, {1, 42, 5, 2, 32768, 0, 0}},
        {TSynth::Signal, 5400.0, 0, {1, 42, 0, 4, 12288, 0, 0}},
        // A heterodyne VCO of exactly 3200 MHz keeps prescaler 2.
        {TSynth::Heterodyne, 3200.0, 0, {1, 50, 0, 2, 0, 0, 0}},
        {TSynth::Heterodyne, 1600.0, 0, {1, 50, 1, 2, 0, 0, 0}},
    };
    TSynthLX board;
    for (const TGolden &c : cases) {
        SCOPED_TRACE(c.F);
        Rffc507xFields out;
        const bool ok = c.Synth == TSynth::Signal ? board.CalcSignalFields(out, c.F)
                                                  : board.CalcHeterodyneFields(out, c.F);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.Expected);
    }

    Rffc507xFields out;
    board.CalcSignalFields(out, 1000.0);
    // Exact equality holds because the ratio 31.25 needs no rounding in the fraction.
    EXPECT_EQ(board.FieldsToFrequency(out), 1000.0);
    board.CalcHeterodyneFields(out, 1000.1822738665);
    EXPECT_NEAR(board.FieldsToFrequency(out), 1000.1822738647461, 1e-10);
}

TEST(SynthLX, SignalPrescalerSwitchesOneIfBelow3200)
{
    TSynthLX board;
    Rffc507xFields out;
    // The signal's limit is 3200 - 0.1822738665 = 3199.8177 MHz, so 3199.7 and 3199.9 fall on
    // different sides.
    EXPECT_TRUE(board.CalcSignalFields(out, 3199.7));
    EXPECT_EQ(out.Prescaler, 2);
    EXPECT_EQ(out.DividerExp, 0);
    EXPECT_TRUE(board.CalcSignalFields(out, 3199.9));
    EXPECT_EQ(out.Prescaler, 4);
    // With prescaler 4 one fraction step is 128 / 2^24 = 7.63e-6 MHz; the 1.5e-6 error comes from
    // rounding to the nearest step.
    EXPECT_NEAR(board.FieldsToFrequency(out), 3199.900001525879, 1e-9);
    // The heterodyne at the same VCO frequency stays on prescaler 2.
    EXPECT_TRUE(board.CalcHeterodyneFields(out, 3199.9));
    EXPECT_EQ(out.Prescaler, 2);
}

TEST(SynthLX, ValuesAtCreation)
{
    TSynthLX board;
    EXPECT_EQ(board.ReferenceFrequency, 32.0);
    EXPECT_EQ(board.GetIfFrequency(), 0.1822738665);
    EXPECT_EQ(board.HeterodyneTolerance, 1e-5);
    EXPECT_EQ(board.GetFrequencyTolerance(), 7.63e-6);
    EXPECT_EQ(board.GetMinFrequency(), 85.0);
    EXPECT_EQ(board.MaxFrequency, 5400.0);
    EXPECT_EQ(board.MeasureDelay, 130);
    EXPECT_EQ(board.BackScanDelay, 1000);
    EXPECT_FALSE(board.SignalCalculator.IsHeterodyne);
    EXPECT_TRUE(board.HeterodyneCalculator.IsHeterodyne);
    TRffc507xRegisters words{};
    board.GetSignalRegisters(words);
    EXPECT_EQ(words, Block(0x7000, 0x0202));
    board.GetHeterodyneRegisters(words);
    EXPECT_EQ(words, Block(0x9200, 0x6202)) << "no sweep engine: board version 1";
}

TEST(SynthLX, HeterodyneWord7FollowsTheBoardVersion)
{
    // Has to come before the board, which reads the version while it is created.
    TFakeScannerServices scanner(2);
    TSynthLX board;
    // Read from the member before any getter runs, since the getter refreshes this word and would
    // hide a wrong start value.
    EXPECT_EQ(board.HeterodyneRegisters[7], 0xB200u) << "chosen at creation";

    scanner.Version = 3;
    TRffc507xRegisters words{};
    // The getter looks at the version again and updates the stored block as well as the copy
    // handed out.
    board.GetHeterodyneRegisters(words);
    EXPECT_EQ(words, Block(0x9200, 0x6202));
    EXPECT_EQ(board.HeterodyneRegisters, words);

    scanner.Version = 2;
    board.GetHeterodyneRegisters(words);
    EXPECT_EQ(words, Block(0xB200, 0x6202));
    EXPECT_EQ(board.HeterodyneRegisters, words);
}

TEST(SynthLX, WholeRangeFitsThePacketAndComesBack)
{
    TSynthLX board;
    // Of these, 84.375 and 42.1875 MHz lie below the 85 MHz minimum, and SweepFrequencies drops
    // them.
    std::vector<double> edges = DividerEdges(1.0);
    // Here the signal changes prescaler, and the heterodyne made from it sits at about 3200, its
    // own limit.
    edges.push_back(3200.0 - board.IfFrequency);
    edges.push_back(3200.0);
    TFailureBudget budget;
    for (const double f : SweepFrequencies(board.MinFrequency, board.MaxFrequency, edges)) {
        Rffc507xFields signal, heterodyne;
        const bool signalOk = board.CalcSignalFields(signal, f);
        const double fs = board.FieldsToFrequency(signal);
        // Built on fs, what the signal really gives, so the signal's rounding is not counted as
        // heterodyne error.
        const double fHet = fs + board.GetIfFrequency();
        const bool heterodyneOk = board.CalcHeterodyneFields(heterodyne, fHet);
        const double hetError = board.FieldsToFrequency(heterodyne) - fHet;
        budget.Check(signalOk && FitsPacket(signal) && signal.R == 1 &&
                         std::fabs(fs - f) < board.GetFrequencyTolerance(),
                     [&](std::ostream &os) { os << f << " MHz: " << signal << " gives " << fs; });
        budget.Check(heterodyneOk && FitsPacket(heterodyne) &&
                         std::fabs(hetError) < board.HeterodyneTolerance,
                     [&](std::ostream &os) {
                         os << fHet << " MHz: " << heterodyne << " off by " << hetError;
                     });
        // One wrong rule could fail at thousands of points; ten reports are enough to find it.
        if (budget.Spent())
            break;
    }
}

// ---- LX50 ----

TEST(SynthLX50, GoldenRecords)
{
    // Above 4800 the record holds half the output, above 9600 a third: 12000 / 3 = 4000 and 4000 /
    // 128 = 31.25, hence N 31 and 16384. The edges belong to the lower path, so 4800 is direct and
    // 9600 doubled.
    const TGolden cases[] = {
        {TSynth::Signal, 4800.0, 0, {1, 37, 0, 4, 32768, 0, 0x2E}},
        // Doubler: the synthesizer at 4800.
        {TSynth::Signal, 9600.0, 0, {1, 37, 0, 4, 32768, 0, 0x32}},
        // Tripler: the synthesizer at 4000.
        {TSynth::Signal, 12000.0, 0, {1, 31, 0, 4, 16384, 0, 0x1C}},
        // Doubler at 3000 MHz on the 3 x 2^-17 MHz grid.
        {TSynth::Signal, 6000.0, 0, {1, 46, 0, 2, 57344, 0, 0x32}},
        // 3000.000005 MHz snaps to 3000 on that grid (the 2^-18 grid would not).
        {TSynth::Signal, 6000.00001, 0, {1, 46, 0, 2, 57344, 0, 0x32}},
        // A third of the heterodyne: about 2000.08 MHz.
        {TSynth::Heterodyne, 6000.24112892177, 6000.0, {1, 31, 1, 4, 16466, 78, 0x2E}},
        // Inside the direct band the heterodyne is made as asked.
        {TSynth::Heterodyne, 1000.240760804141, 1000.0, {1, 31, 2, 4, 16877, 20, 0x2E}},
    };
    TSynthLX50 board;
    for (const TGolden &c : cases) {
        SCOPED_TRACE(c.F);
        Rffc507xFields out;
        // The LX50 heterodyne also takes the tuned frequency, since its target is already shifted
        // by the IF: 6000.24112892177 is 6000 plus the IF of the middle band.
        const bool ok = c.Synth == TSynth::Signal ? board.CalcSignalFields(out, c.F)
                                                  : board.CalcHeterodyneFields(out, c.F, c.FBand);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.Expected);
    }

    Rffc507xFields out;
    board.CalcSignalFields(out, 12000.0);
    // Signal records convert back with the multiplier of their path, here 4000 x 3.
    EXPECT_EQ(board.FieldsToFrequency(out), 12000.0);
    board.CalcSignalFields(out, 9600.0);
    EXPECT_EQ(board.FieldsToFrequency(out), 9600.0);
}

TEST(SynthLX50, IfAndToleranceByBand)
{
    TSynthLX50 board;
    struct TCase {
        double F, If, Tolerance;
    };
    // Each edge value belongs to the band below it. The IF differs in the middle band alone, while
    // the tolerance widens above 4800 to 3 x 7.63e-6 = 2.289e-5 and stays there.
    const TCase cases[] = {
        {0.0, 0.240760804141, 7.63e-6},       {4800.0, 0.240760804141, 7.63e-6},
        {4800.001, 0.24112892177, 2.289e-5},  {9600.0, 0.24112892177, 2.289e-5},
        {9600.001, 0.240760804141, 2.289e-5}, {16000.0, 0.240760804141, 2.289e-5},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.F);
        EXPECT_EQ(board.GetIfFrequencyAt(c.F), c.If);
        EXPECT_EQ(board.GetFrequencyTolerance(c.F), c.Tolerance);
    }
}

TEST(SynthLX50, ValuesAtCreationByModel)
{
    struct TCase {
        int ModelIndex;
        double MaxFrequency;
    };
    for (const TCase c : {TCase{1, 14000.0}, TCase{3, 16000.0}, TCase{0, 14000.0}}) {
        SCOPED_TRACE(c.ModelIndex);
        // The board takes its top frequency from the model index when it is built, so the scope
        // has to start first. It ends with each pass and puts the previous registry back.
        TModelIndexScope model(c.ModelIndex);
        TSynthLX50 board;
        EXPECT_EQ(board.MaxFrequency, c.MaxFrequency);
        EXPECT_EQ(board.GetMinFrequency(), 85.0);
    }

    TSynthLX50 board; // no registry at all
    EXPECT_EQ(board.MaxFrequency, 14000.0);
    EXPECT_EQ(board.ReferenceFrequency, 32.0);
    EXPECT_EQ(board.HeterodyneTolerance, 1e-5);
    EXPECT_EQ(board.MultiplierX2Edge, 4800.0);
    EXPECT_EQ(board.MultiplierX3Edge, 9600.0);
    EXPECT_EQ(board.MeasureDelay, 130);
    EXPECT_EQ(board.BackScanDelay, 1000);
    TRffc507xRegisters words{};
    board.GetSignalRegisters(words);
    EXPECT_EQ(words, Block(0x7000, 0x0202));
    board.GetHeterodyneRegisters(words);
    EXPECT_EQ(words, Block(0xB400, 0x6202));
}

TEST(SynthLX50, WholeRangeFitsThePacketAndComesBack)
{
    // Model 3 raises the top to 16000 MHz; the default 14000 would leave the end of the tripler
    // band out.
    TModelIndexScope model(3);
    TSynthLX50 board;
    // Stops here because a lower top would shorten the sweep without any other failure.
    ASSERT_EQ(board.MaxFrequency, 16000.0);
    // 3200, 6400 and 9600 are one synthesizer frequency, 3200 MHz, taken directly, doubled and
    // tripled. 9600 is also a path edge and so appears twice, which just repeats a few points.
    std::vector<double> edges = {4800.0, 9600.0, 3200.0, 6400.0, 9600.0};
    // Divider limits apply at the synthesizer, so they are scaled to the output: 2700 is reached
    // at 5400 doubled and at 8100 tripled. 5400 x 3 = 16200 is above the top and is dropped by the
    // sweep.
    for (const double scale : {1.0, 2.0, 3.0})
        for (const double e : DividerEdges(scale))
            edges.push_back(e);
    TFailureBudget budget;
    for (const double f : SweepFrequencies(board.MinFrequency, board.MaxFrequency, edges)) {
        Rffc507xFields signal, heterodyne;
        const bool signalOk = board.CalcSignalFields(signal, f);
        const int path = f > 9600.0 ? 0x1C : f > 4800.0 ? 0x32 : 0x2E;
        const double fs = board.FieldsToFrequency(signal);
        budget.Check(signalOk && FitsPacket(signal) && signal.PathCode == path &&
                         std::fabs(fs - f) < board.GetFrequencyTolerance(f),
                     [&](std::ostream &os) { os << f << " MHz: " << signal << " gives " << fs; });

        // Looked up at fs, not f: rounding can bring a frequency just above 4800 back to 4800,
        // which has the IF of the lower band. The same fs goes to the calculation, so both use one
        // band.
        const double ifFrequency = board.GetIfFrequencyAt(fs);
        const double fHet = fs + ifFrequency;
        const bool heterodyneOk = board.CalcHeterodyneFields(heterodyne, fHet, fs);
        // The limit includes the IF: a tuned 4800 stays undivided although its heterodyne is at
        // 4800.24.
        const double target = fHet > 4800.0 + ifFrequency ? fHet / 3 : fHet;
        const double hetError = board.FieldsToFrequency(heterodyne) - target;
        // PathCode stays 0x2E above the limit too, so the inverse returns the third of the
        // heterodyne, not the heterodyne itself.
        budget.Check(heterodyneOk && FitsPacket(heterodyne) && heterodyne.PathCode == 0x2E &&
                         std::fabs(hetError) < board.HeterodyneTolerance,
                     [&](std::ostream &os) {
                         os << fHet << " MHz: " << heterodyne << " off by " << hetError;
                     });
        if (budget.Spent())
            break;
    }
}

// ---- TD10 ----

TEST(SynthTD10, GoldenRecords)
{
    // One N step is 2 x 38.4 = 76.8 MHz: 3366.4 / 76.8 = 43.8333, and 0.8333 x 65536 = 54613.33,
    // whose rest gives 85 of 256. Signal and heterodyne end the fraction differently: at 2810.15
    // and 2810.39375 the low byte works out at 170.67 for both, and the signal rounds it to 171
    // while the heterodyne cuts it to 170.
    const TGolden cases[] = {
        {TSynth::Offset, 3366.4, 0, {1, 43, 0, 2, 54613, 85, 0}},
        {TSynth::Offset, 2710.15, 0, {1, 35, 0, 2, 18901, 85, 0}},
        {TSynth::Signal, 2810.15, 0, {1, 36, 0, 2, 38698, 171, 0}},
        {TSynth::Heterodyne, 2810.39375, 0, {1, 36, 0, 2, 38906, 170, 0}},
        // Prescaler 2 however high: 10000 / 2 / 38.4 = 130.208333...
        {TSynth::Signal, 10000.0, 0, {1, 130, 0, 2, 13653, 85, 0}},
        {TSynth::Heterodyne, 10000.0, 0, {1, 130, 0, 2, 13653, 85, 0}},
    };
    TSynthTD10 board;
    for (const TGolden &c : cases) {
        SCOPED_TRACE(c.F);
        Rffc507xFields out;
        const bool ok = c.Synth == TSynth::Signal       ? board.CalcSignalFields(out, c.F)
                        : c.Synth == TSynth::Heterodyne ? board.CalcHeterodyneFields(out, c.F)
                                                        : board.CalcOffsetFields(out, c.F);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.Expected);
    }

    Rffc507xFields out;
    board.CalcOffsetFields(out, 3366.4);
    // One fraction step is 76.8 / 2^24 = 4.58e-6 MHz, and dropping a third of it leaves the result
    // 1.5e-6 low.
    EXPECT_NEAR(board.FieldsToFrequency(out), 3366.399998474121, 1e-9);
}

TEST(SynthTD10, ValuesAtCreationByModel)
{
    struct TCase {
        int ModelIndex;
        double MaxFrequency, OffsetFrequency;
    };
    // Index 2 selects the lower range and offset; 10 and 5 get the same values as a board without
    // a registry.
    for (const TCase c :
         {TCase{2, 500.0, 2710.15}, TCase{10, 1000.0, 3366.4}, TCase{5, 1000.0, 3366.4}}) {
        SCOPED_TRACE(c.ModelIndex);
        TModelIndexScope model(c.ModelIndex);
        TSynthTD10 board;
        EXPECT_EQ(board.MaxFrequency, c.MaxFrequency);
        EXPECT_EQ(board.OffsetFrequency, c.OffsetFrequency);
    }

    TSynthTD10 board; // no registry at all
    EXPECT_EQ(board.MaxFrequency, 1000.0);
    EXPECT_EQ(board.OffsetFrequency, 3366.4);
    EXPECT_EQ(board.MinFrequency, 1.0);
    EXPECT_EQ(board.ReferenceFrequency, 38.4);
    EXPECT_EQ(board.GetIfFrequency(), 0.24375);
    EXPECT_EQ(board.GetFrequencyTolerance(), 9.16e-6);
    EXPECT_EQ(board.HeterodyneTolerance, 1e-5);
    EXPECT_EQ(board.MeasureDelay, 130);
    EXPECT_EQ(board.BackScanDelay, 1000);
    TRffc507xRegisters words{};
    board.GetSignalRegisters(words);
    EXPECT_EQ(words, Block(0x0600, 0x0202));
    board.GetHeterodyneRegisters(words);
    EXPECT_EQ(words, Block(0x8600, 0x6202));
    board.GetOffsetRegisters(words);
    EXPECT_EQ(words, Block(0xFE00, 0x6202));
}

TEST(SynthTD10, WholeRangeFitsThePacketAndComesBack)
{
    // The two models differ both in range and in offset frequency, so one cannot stand for the
    // other.
    for (const int modelIndex : {2, 10}) {
        SCOPED_TRACE(modelIndex);
        TModelIndexScope model(modelIndex);
        TSynthTD10 board;
        TFailureBudget budget;
        // The offset synthesizer at its frequency, or 2 MHz above it near an
        // interference frequency.
        for (const double fo : {board.OffsetFrequency, board.OffsetFrequency + 2.0}) {
            Rffc507xFields offset;
            const bool offsetOk = board.CalcOffsetFields(offset, fo);
            const double foReal = board.FieldsToFrequency(offset);
            // Asserted, not just expected, because the signal and heterodyne targets below are
            // sums with foReal.
            ASSERT_TRUE(offsetOk && FitsPacket(offset) && offset.Prescaler == 2 &&
                        std::fabs(foReal - fo) < board.GetFrequencyTolerance())
                << offset;
            for (const double f :
                 SweepFrequencies(board.MinFrequency, board.MaxFrequency, DividerEdges(1.0))) {
                Rffc507xFields signal, heterodyne;
                // The signal synthesizer runs at offset plus tuned frequency, about 3366.4 + 1000
                // = 4366.4 at the top of the larger range; subtracting foReal gives the tuned
                // frequency back.
                const bool signalOk = board.CalcSignalFields(signal, foReal + f);
                const double fs = board.FieldsToFrequency(signal) - foReal;
                budget.Check(signalOk && FitsPacket(signal) && signal.Prescaler == 2 &&
                                 std::fabs(fs - f) < board.GetFrequencyTolerance(),
                             [&](std::ostream &os) { os << f << " MHz: " << signal; });
                const double fHet = foReal + fs + board.GetIfFrequency();
                const bool heterodyneOk = board.CalcHeterodyneFields(heterodyne, fHet);
                const double hetError = board.FieldsToFrequency(heterodyne) - fHet;
                budget.Check(heterodyneOk && FitsPacket(heterodyne) && heterodyne.Prescaler == 2 &&
                                 std::fabs(hetError) < board.HeterodyneTolerance,
                             [&](std::ostream &os) {
                                 os << fHet << " MHz: " << heterodyne << " off by " << hetError;
                             });
                // Returns because break would leave the innermost loop alone, and the next offset
                // would then run on a spent budget, which reports nothing.
                if (budget.Spent())
                    return;
            }
        }
    }
}

// ---- The measure-delay setter of the boards that have one ----

template <class TBoard> class BoardMeasureDelay : public testing::Test
{
};
using TBoardsWithDelaySetter = testing::Types<TSynthLX, TSynthLX50>;
TYPED_TEST_SUITE(BoardMeasureDelay, TBoardsWithDelaySetter);

// Compiled and run once for each listed board, with TypeParam as the board type.
TYPED_TEST(BoardMeasureDelay, ClampsStoresAndNotifiesOnChangeOnly)
{
    TypeParam board;
    int calls = 0;
    void *sender = nullptr;
    board.OnMeasureDelayChange = [&](void *s) {
        ++calls;
        sender = s;
    };

    struct TStep {
        int Value, Stored, Calls;
    };
    // The steps build on each other on one board. The setter compares the raw request with the
    // stored value, then clamps it to 0..327600, stores it and notifies. So -5 after 327600 counts
    // as a change and stores 0, and the 0 that follows is equal and stays silent.
    const TStep steps[] = {
        {130, 130, 0},       // the value at creation: nothing
        {400000, 327600, 1}, // clamped
        {327600, 327600, 1}, // equal to the stored value
        {400000, 327600, 2}, // differs from the stored value before clamping
        {-5, 0, 3},          {0, 0, 3}, {140, 140, 4},
    };
    for (const TStep &s : steps) {
        SCOPED_TRACE(s.Value);
        board.SetMeasureDelay(s.Value);
        EXPECT_EQ(board.MeasureDelay, s.Stored);
        EXPECT_EQ(calls, s.Calls);
    }
    // The callback gets the address of the board itself, so one listener can tell several boards
    // apart.
    EXPECT_EQ(sender, &board);

    board.OnMeasureDelayChange = nullptr;
    board.SetMeasureDelay(70); // nobody listens: stored all the same
    EXPECT_EQ(board.MeasureDelay, 70);
}
