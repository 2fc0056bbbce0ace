// A whole channel of every family, set up by the model's own board, goes
// through the builders and comes back out of the demo emulation's decoder
// at the frequency each point really produces.

#include "DemoUSBIO.h"
#include "SweepFixture.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <cmath>

namespace
{

// Carries one point from a board's calculation to the check: Setup goes into the channel, Actual
// and Tolerance are kept for comparison. While Ok is false, the test drops the point and uses none
// of the other fields.
struct TPointCase {
    bool Ok = false;
    TPointSetup Setup{};
    double Actual = 0;    // what the emulation must decode
    double Tolerance = 0; // what the packet cannot carry (the STW half step)
};

// Each board fills the one group of signal fields it uses, then turns those same fields back into
// a frequency. Actual is therefore what the rounded fields produce, not the f asked for. It is
// computed even when the calculation failed, so the caller has to look at Ok first. Tolerance
// stays 0 for the boards that set none.
TPointCase SetUpPoint(int model, double f)
{
    TPointCase c;
    TPointSetup &s = c.Setup;
    switch (SynthBoardOf(model)) {
    case TSynthBoard::LX:
        c.Ok = SynthLX->CalcSignalFields(s.SignalRffc, f);
        c.Actual = SynthLX->FieldsToFrequency(s.SignalRffc);
        break;
    case TSynthBoard::LX50:
        c.Ok = SynthLX50->CalcSignalFields(s.SignalRffc, f);
        c.Actual = SynthLX50->FieldsToFrequency(s.SignalRffc);
        break;
    case TSynthBoard::TD10:
        // The fields are worked out for f plus the offset, and the offset comes off again in
        // Actual, so both sides compare in terms of f. With an offset of 100, f = 500 would give
        // fields for 600 and an Actual near 500.
        c.Ok = SynthTD10->CalcSignalFields(s.SignalRffc, f + SynthTD10->OffsetFrequency);
        c.Actual = SynthTD10->FieldsToFrequency(s.SignalRffc) - SynthTD10->OffsetFrequency;
        break;
    case TSynthBoard::TD70:
        c.Ok = SynthTD70->CalcSignalFields(s.SignalStw, f);
        c.Actual = SynthTD70->FieldsToFrequency(s.SignalStw);
        c.Tolerance = SynthTD70->GetFrequencyTolerance(f);
        break;
    case TSynthBoard::TD25:
        c.Ok = SynthTD25->CalcSignalFields(0, 0, s.SignalStw, f);
        c.Actual = SynthTD25->FieldsToFrequency(0, s.SignalStw);
        c.Tolerance = SynthTD25->GetFrequencyTolerance(f);
        break;
    case TSynthBoard::TDK70:
        c.Ok = SynthTDK70->CalcSignalFields(0, 0, s.SignalStw, f);
        c.Actual = SynthTDK70->FieldsToFrequency(0, s.SignalStw);
        c.Tolerance = SynthTDK70->GetFrequencyTolerance(f);
        break;
    case TSynthBoard::LX55:
        c.Ok = SynthLX55->CalcSignalFields(s.SignalLmx, 0, f);
        c.Actual = SynthLX55->FieldsToSignalFrequency(s.SignalLmx);
        break;
    case TSynthBoard::T80:
        c.Ok = SynthT80->CalcSignalFields(s.SignalLmx, 0, f);
        c.Actual = SynthT80->FieldsToSignalFrequency(s.SignalLmx);
        break;
    // Ok stays false here, so a model without a board skips all its points and fails the count
    // check in the test.
    case TSynthBoard::None:
        break;
    }
    return c;
}

// The limits must come from the same board that SetUpPoint picks, so a board added to one switch
// needs a case in the other too.
std::pair<double, double> SpanOf(int model)
{
    switch (SynthBoardOf(model)) {
    case TSynthBoard::LX:
        return {SynthLX->MinFrequency, SynthLX->MaxFrequency};
    case TSynthBoard::LX50:
        return {SynthLX50->MinFrequency, SynthLX50->MaxFrequency};
    case TSynthBoard::TD10:
        return {SynthTD10->MinFrequency, SynthTD10->MaxFrequency};
    case TSynthBoard::TD70:
        return {SynthTD70->MinFrequency, SynthTD70->MaxFrequency};
    case TSynthBoard::TD25:
        return {SynthTD25->MinFrequency, SynthTD25->MaxFrequency};
    case TSynthBoard::TDK70:
        return {SynthTDK70->MinFrequency, SynthTDK70->MaxFrequency};
    case TSynthBoard::LX55:
        return {SynthLX55->MinFrequency, SynthLX55->MaxFrequency};
    // Below 10 MHz the T80 signal takes a path the point packet does not
    // describe.
    case TSynthBoard::T80:
        return {10.0, SynthT80->MaxFrequency};
    case TSynthBoard::None:
        break;
    }
    return {0, 0};
}

// The parameters are the model index and the low-power flag.
class EmulationRoundTrip : public testing::TestWithParam<std::tuple<int, bool>>
{
};

} // namespace

TEST_P(EmulationRoundTrip, EveryPointDecodesToItsProducedFrequency)
{
    const auto [model, lowPower] = GetParam();
    TSweepModel m(model);
    SynthLX55->EnsureVcoCalibration(1);
    SynthT80->EnsureRfVcoCalibration(1);
    // Set before the points are appended and the list is built, so that the builders work with the
    // chosen power mode.
    m.Scanner->LowPower = lowPower;
    const auto [low, high] = SpanOf(model);
    TRange *range = m.AddChannel({});
    std::vector<double> actual, tolerance;
    for (int k = 0; k <= 300; ++k) {
        // Gives 301 evenly spaced points with both ends included: k = 0 is low, k = 150 the middle
        // and k = 300 high.
        const double f = low + (high - low) * k / 300.0;
        const TPointCase c = SetUpPoint(model, f);
        // A dropped point enters neither the channel nor the vectors, which keeps a vector index
        // equal to the point's number in the channel.
        if (!c.Ok)
            continue;
        range->AppendPoint(f, 0.0, 10000, c.Setup, c.Actual);
        actual.push_back(c.Actual);
        tolerance.push_back(c.Tolerance);
    }
    // At most 10 of the 301 points may fail to set up. This also stops the loop below from passing
    // on an empty channel.
    ASSERT_GT(actual.size(), 290u) << "nearly every point sets up";
    m.Scanner->RebuildScanList();
    std::size_t next = 0;
    // Reads the first list entry alone, so all points of the channel must be there for the final
    // count to match.
    for (const TCmdRequest &p : m.Scanner->ScanList.at(0).Commands) {
        // Packet types from the limit upwards are not points; they are passed over without
        // advancing next.
        if (p.Type() >= PacketPointLimit)
            continue;
        ASSERT_EQ(p.U16(0), next) << "points in order";
        // Besides the board's tolerance, a relative 1e-12 allows for floating-point rounding: at
        // 3000 that is 3e-9.
        EXPECT_NEAR(DemoPointFrequency(p, model), actual[next],
                    tolerance[next] + 1e-12 * std::fabs(actual[next]))
            << "model " << model << " point " << next;
        ++next;
    }
    // Catches points missing at the end of the list, which the loop alone would not notice.
    EXPECT_EQ(next, actual.size());
}

// One model of every family, the LX55 outputs both ways round, and low
// power where it moves the outputs or the level code.
INSTANTIATE_TEST_SUITE_P(EveryFamily, EmulationRoundTrip,
                         testing::Values(std::make_tuple(0, false), std::make_tuple(1, true),
                                         std::make_tuple(3, false), std::make_tuple(2, false),
                                         std::make_tuple(10, false), std::make_tuple(4, false),
                                         std::make_tuple(5, false), std::make_tuple(7, false),
                                         std::make_tuple(8, false), std::make_tuple(9, false),
                                         std::make_tuple(11, false), std::make_tuple(11, true),
                                         std::make_tuple(13, false), std::make_tuple(13, true),
                                         std::make_tuple(16, false), std::make_tuple(17, false)));
