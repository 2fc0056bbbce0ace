/*
 * Tests calibration tables, fixture grids and memory traces against small hand-computed cases.
 * Calibration terms are interpolated at single frequencies first, then resampled onto whole grids,
 * and finally carried onto a channel's points as its user calibration. Memory ranges are built as
 * snapshots of a channel, loaded from binary records, or read back from a state file. Tests that
 * need a channel build a connected model first, because the channel belongs to that model's
 * scanner.
 */
#include "CalRanges.h"
#include "ChannelFixture.h"
#include "ChannelServices.h"
#include "FastIni.h"
#include "Range.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

// The tolerance is absolute and applies to the real and imaginary parts separately, so it suits
// terms of magnitude around one.
void ExpectNearTerm(TComplex actual, TComplex expected, const char *what)
{
    EXPECT_NEAR(actual.Re, expected.Re, 1e-12) << what;
    EXPECT_NEAR(actual.Im, expected.Im, 1e-12) << what;
}

TComplex PolarDeg(double magnitude, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {magnitude * std::cos(radians), magnitude * std::sin(radians)};
}

// A channel holding points at the given frequencies and powers, as a rebuild
// would leave them.
TRange *ChannelWithPoints(TConnectedModel &m, const std::vector<double> &frequencies,
                          const std::vector<double> &powers)
{
    // The scanner owns the range, so callers keep a plain pointer that is good only while the
    // model lives. The powers list must be at least as long as the frequencies, since one index
    // reads both.
    TRange *r = TFObject::Create<TRange>(m.Scanner);
    r->Clear();
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        r->AppendPoint(frequencies[i], powers[i], r->CommonIFBW, TPointSetup::Zeroed(),
                       frequencies[i]);
    return r;
}

// Registers itself as the global services object for as long as it lives. The destructor sets the
// pointer to null and does not restore an earlier object, so two of these must not overlap.
class TRfOffServices : public TChannelServices
{
public:
    TRfOffServices() { ChannelServices = this; }
    ~TRfOffServices() override { ChannelServices = nullptr; }
    bool UserPowerCorrectionDisabled() const override { return false; }
    double SystemZ0() const override { return 50; }
    bool BypassRipple() const override { return false; }
    double ReceiverCorrectionFactor(double, double) const override { return 1; }
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    bool RFOff() const override { return true; }
};

} // namespace

TEST(CalRangeInterval, LowerPointOfTheBracketingInterval)
{
    const auto cal = TCalRange::CreateFromFrequencies(1, {100, 200, 300, 400}, 0);
    struct Case {
        double f;
        int index;
    };
    // A frequency that falls exactly on a point belongs to the interval ending there: 200 gives 0
    // and 300 gives 1. The first point has no interval before it and gives 0. Four points make
    // three intervals, so 900 stays on the last one, index 2, which is what extrapolation then
    // works from.
    for (const Case c : {Case{50, 0}, Case{100, 0}, Case{150, 0}, Case{200, 0}, Case{250, 1},
                         Case{300, 1}, Case{350, 2}, Case{400, 2}, Case{900, 2}})
        EXPECT_EQ(cal->FindInterval(c.f), c.index) << c.f;

    // No interval exists below two points; nothing may be read past the end.
    EXPECT_EQ(TCalRange::CreateFromFrequencies(1, {}, 0)->FindInterval(5), 0);
    EXPECT_EQ(TCalRange::CreateFromFrequencies(1, {100}, 0)->FindInterval(500), 0);
}

TEST(CalRangeTerms, InterpolationAndExtrapolation)
{
    // The first and last arguments are the calibration kinds of port 0 and port 1. Both are
    // nonzero here, so the stored terms count and not the identity.
    auto cal = TCalRange::CreateFromFrequencies(4, {100, 200}, 2);
    TCalPoint *a = cal->Point(0);
    TCalPoint *b = cal->Point(1);
    // The short way from 170 to -170 degrees leads through 180, so halfway the term is -1 at full
    // magnitude. Averaging the raw angles would give +1, and a straight line between the two
    // values would shrink the magnitude to about 0.985.
    a->ER[0] = PolarDeg(1, 170);
    b->ER[0] = PolarDeg(1, -170);
    b->ED[0] = {2, 4}; // from zero: a straight line
    a->ES[0] = {1, 0};
    b->ES[0] = {3, 0};
    // ET and Spare are set at index 1, the other three terms at index 0, so a mix-up of the ports
    // would show in the results.
    a->ET[1] = {0, 1};
    b->ET[1] = {0, 3};
    b->Spare[1] = {-4, 0};

    TCalTerms t = cal->InterpolateTerms(150);
    ExpectNearTerm(t.ER, {-1, 0}, "ER passes through 180 degrees");
    ExpectNearTerm(t.ED, {1, 2}, "ED");
    ExpectNearTerm(t.ES, {2, 0}, "ES");
    ExpectNearTerm(t.ET, {0, 2}, "ET");
    ExpectNearTerm(t.Spare, {-2, 0}, "Spare");

    // 125 lies a quarter of the way from 100 to 200, and a quarter of {2, 4} is {0.5, 1}.
    t = cal->InterpolateTerms(125);
    ExpectNearTerm(t.ED, {0.5, 1}, "ED a quarter of the way");

    t = cal->InterpolateTerms(300); // t = 2 on the last interval
    // ES runs from 1 to 3 over the interval, so t = 2 gives 1 + 2 * 2 = 5. ED starts at zero and
    // doubles {2, 4} to {4, 8}.
    ExpectNearTerm(t.ES, {5, 0}, "ES extrapolated");
    ExpectNearTerm(t.ED, {4, 8}, "ED extrapolated");

    // The one-port variant must agree with the full interpolation on the three terms they share.
    TComplex er, ed, es;
    cal->InterpolateOnePortTerms(150, er, ed, es);
    ExpectNearTerm(er, {-1, 0}, "one-port ER");
    ExpectNearTerm(ed, {1, 2}, "one-port ED");
    ExpectNearTerm(es, {2, 0}, "one-port ES");

    // A port without a calibration kind has the identity terms whatever the
    // points hold.
    cal->Kind[0] = 0;
    // Only the kinds change; the points keep their terms, so an identity result proves that the
    // kind is looked at first.
    cal->Kind[1] = 0;
    t = cal->InterpolateTerms(150);
    ExpectNearTerm(t.ER, {1, 0}, "ER identity");
    ExpectNearTerm(t.ED, {0, 0}, "ED identity");
    ExpectNearTerm(t.ES, {0, 0}, "ES identity");
    ExpectNearTerm(t.ET, {1, 0}, "ET identity");
    ExpectNearTerm(t.Spare, {0, 0}, "Spare identity");
}

// With no points the result is the identity, ER and ET being one. With a single point its terms
// hold at every frequency, below, on and above it, as there is no slope to follow.
TEST(CalRangeTerms, FewerThanTwoPoints)
{
    const auto none = TCalRange::CreateFromFrequencies(1, {}, 1);
    const TCalTerms identity = none->InterpolateTerms(100);
    ExpectNearTerm(identity.ER, {1, 0}, "ER");
    ExpectNearTerm(identity.ET, {1, 0}, "ET");

    auto one = TCalRange::CreateFromFrequencies(1, {100}, 1);
    one->Point(0)->ED[0] = {0.5, 0.25};
    one->Point(0)->ET[1] = {2, 0};
    for (double f : {50.0, 100.0, 400.0}) {
        const TCalTerms t = one->InterpolateTerms(f);
        ExpectNearTerm(t.ED, {0.5, 0.25}, "single point ED");
        ExpectNearTerm(t.ET, {2, 0}, "single point ET");
    }
}

// Frequencies from start in count steps of step; segments of a sweep list
// end where the next one starts, so their edge frequency comes twice.
std::vector<double> Grid(double start, double step, int count)
{
    std::vector<double> f;
    // Each value is computed from the start and not summed up step by step, so rounding does not
    // build up along the grid.
    for (int i = 0; i < count; ++i)
        f.push_back(start + step * i);
    return f;
}

// Order and duplicates are kept as given. The cases below rely on that for repeated segment edges
// and for grids that run out of order.
std::vector<double> Joined(std::initializer_list<std::vector<double>> parts)
{
    std::vector<double> f;
    for (const auto &p : parts)
        f.insert(f.end(), p.begin(), p.end());
    return f;
}

// Terms that turn through the negative real axis, pass near zero and sit
// exactly at zero, so every branch of the polar interpolation is taken.
void FillTerms(TCalRange &cal)
{
    for (int i = 0; i < cal.Count(); ++i) {
        TCalPoint *p = cal.Point(i);
        const double f = p->Frequency;
        // The phase is 150 + f / 20 degrees, so it crosses 180 at a frequency of 600, inside the
        // grids used below.
        p->ER[0] = PolarDeg(0.9 - f / 1e5, 150 + f / 20);
        // Every seventh point, starting at index 3, gets a magnitude of 1e-13, small enough to
        // count as near zero but not equal to it.
        p->ED[0] = i % 7 == 3 ? TComplex{1e-13, 0} : PolarDeg(0.05, -f / 3);
        p->ES[0] = i % 5 == 0 ? TComplex{0, 0} : PolarDeg(0.1 + f / 1e4, f / 7);
        // The value differs from the identity on purpose: if resampling copied port 1 as well, the
        // final check on ET would see 2 where it expects 1.
        p->ET[1] = {2, 1}; // port 1 is not resampled
    }
}

TEST(CalRangeResample, OnePassMatchesThePointByPointTerms)
{
    const std::vector<double> linear = Grid(100, 10, 201);
    // The first three parts run from 100 to 600, 600 to 1600 and 1600 to 2100, so 600 and 1600
    // occur twice and form intervals of zero width. The last part leaves a gap from 2100 to 3000.
    const std::vector<double> segments =
        Joined({Grid(100, 10, 51), Grid(600, 25, 41), Grid(1600, 5, 101), Grid(3000, 100, 3)});
    struct Case {
        const char *What;
        std::vector<double> Table, Target;
        bool SameGrid; // the stored terms come out as they are
    };
    // SameGrid is set for the plain identical grid, where stored terms are expected unchanged.
    // Identical grids with repeated edges are compared with interpolation instead, since a lookup
    // by frequency cannot tell the two points of an edge apart. The flag on the empty target has
    // no effect, as there are no points to compare.
    const Case cases[] = {
        {"identical", linear, linear, true},
        {"shifted half a step", linear, Grid(105, 10, 201), false},
        {"subset inside", linear, Grid(400, 30, 37), false},
        {"superset beyond both ends", linear, Grid(20, 2.5, 1000), false},
        {"segment target on a linear table", linear, segments, false},
        {"identical segment grids with repeated edges", segments, segments, false},
        {"linear target on a segment table", segments, Grid(50, 7, 500), false},
        {"falling target", linear, Grid(2200, -9, 230), false},
        {"target out of order", linear, Joined({Grid(1500, 10, 40), Grid(150, 10, 40)}), false},
        {"power sweep at one frequency", linear, std::vector<double>(50, 1234.5), false},
        {"table out of order", Joined({Grid(900, 10, 20), Grid(100, 10, 20)}), linear, false},
        {"equal size, one frequency moved", linear,
         Joined({Grid(100, 10, 100), {1095}, Grid(1100, 10, 100)}), false},
        {"single-point table", {500}, linear, false},
        {"empty table", {}, linear, false},
        {"empty target", linear, {}, true},
    };
    for (const Case &c : cases) {
        // Kind 4 exercises the stored terms. Kind 0 must give the identity although the points are
        // filled just the same.
        for (int kind : {4, 0}) {
            const auto table = TCalRange::CreateFromFrequencies(kind, c.Table, 1);
            FillTerms(*table);
            const auto target = TCalRange::CreateFromFrequencies(kind, c.Target, 0);
            table->ResampleOnePortOnto(*target);
            // This has to stop the test on a mismatch, because the loop below indexes the
            // requested frequencies by the target's point number.
            ASSERT_EQ(target->Count(), static_cast<int>(c.Target.size())) << c.What;
            for (int i = 0; i < target->Count(); ++i) {
                const TCalPoint &p = *target->Point(i);
                TComplex er, ed, es;
                // The point-by-point lookup serves as the reference. Resampling in one pass has to
                // end on the same interval with the same arithmetic, also where the target falls,
                // jumps back or leaves the table.
                table->InterpolateOnePortTerms(c.Target[static_cast<std::size_t>(i)], er, ed, es);
                const TComplex got[] = {p.ER[0], p.ED[0], p.ES[0]};
                const TComplex want[] = {er, ed, es};
                for (int k = 0; k < 3; ++k) {
                    // With kind 0 the result is the identity and not the stored term, so even a
                    // matching grid goes to the exact comparison with interpolation.
                    if (c.SameGrid && kind != 0) {
                        // The stored term itself, where interpolating to the end
                        // of an interval gives it back through magnitude and
                        // phase (or a straight line near zero): within rounding
                        // of the interval's larger end.
                        const auto stored = [&](int j) {
                            const TCalPoint &q = *table->Point(j);
                            return k == 0 ? q.ER[0] : k == 1 ? q.ED[0] : q.ES[0];
                        };
                        EXPECT_EQ(got[k].Re, stored(i).Re) << c.What << " point " << i;
                        EXPECT_EQ(got[k].Im, stored(i).Im) << c.What << " point " << i;
                        // Point i is the upper end of the interval from i - 1 to i, so rounding is
                        // measured against the larger of those two terms. The first point has no
                        // predecessor and uses itself; its ES is zero, which leaves no tolerance
                        // at all there.
                        const double scale =
                            std::max(ComplexAbs(stored(i)), ComplexAbs(stored(i > 0 ? i - 1 : 0)));
                        EXPECT_LE(ComplexAbs(got[k] - want[k]), 1e-12 * scale)
                            << c.What << " point " << i << " term " << k;
                    } else {
                        // Exact equality is intended: a result that is merely close would mean
                        // that the two methods calculate differently.
                        EXPECT_EQ(got[k].Re, want[k].Re)
                            << c.What << " kind " << kind << " point " << i << " term " << k;
                        EXPECT_EQ(got[k].Im, want[k].Im)
                            << c.What << " kind " << kind << " point " << i << " term " << k;
                    }
                }
                EXPECT_EQ(p.ET[1].Re, 1) << c.What << ": port 1 stays as it was";
            }
        }
    }
}

TEST(CalRangeKinds, ShortNames)
{
    // The two arrays run in parallel and the loop count of 8 must follow their length. Kinds 0, 6
    // and -1 have no name and give an empty string, also below and above the known range.
    const char *names[] = {"", "RT", "RO", "RS", "F1", "OP", "", ""};
    const int kinds[] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int k = 0; k < 8; ++k) {
        // The object is created without an owner, so TOwned has to free it. Port 1 keeps kind 5
        // throughout, which shows that its name does not depend on port 0.
        const TOwned<TCalRange> cal(TFObject::Create<TCalRange>(nullptr, kinds[k], 5));
        EXPECT_EQ(cal->CalKindName(0), QLatin1String(names[k])) << kinds[k];
        EXPECT_EQ(cal->CalKindName(1), QLatin1String("OP"));
    }
}

TEST(ChannelTables, UserCalibrationOnTheChannelPoints)
{
    TConnectedModel model(0);
    TRange *r = ChannelWithPoints(model, {100, 150, 250}, {0, 0, 0});
    // Passing no source to a channel that has no calibration must be harmless and leave it without
    // one.
    r->InterpolateCalibration(nullptr);
    EXPECT_FALSE(r->UserCalibration);

    auto source = TCalRange::CreateFromFrequencies(4, {100, 200}, 2);
    // The other point keeps ED at zero, so 150 gives half of {2, 4}, which is {1, 2}, and 250 lies
    // at t = 1.5 and gives {3, 6}.
    source->Point(1)->ED[0] = {2, 4};
    // Interpolating this port 1 term would change ET at 150, so the identity found below shows
    // that only port 0 terms are carried over, although the kind of port 1 is.
    source->Point(1)->ET[1] = {0, 3};
    r->InterpolateCalibration(source.get());
    ASSERT_TRUE(r->UserCalibration);
    const TCalRange &cal = *r->UserCalibration;
    ASSERT_EQ(cal.Count(), 3);
    EXPECT_EQ(cal.CalKind(0), 4);
    EXPECT_EQ(cal.CalKind(1), 2);
    // The copy carries the channel's own frequencies; 250 is not in the source table at all.
    EXPECT_EQ(cal.Point(2)->Frequency, 250);
    ExpectNearTerm(cal.Point(1)->ED[0], {1, 2}, "port-0 term interpolated");
    ExpectNearTerm(cal.Point(2)->ED[0], {3, 6}, "port-0 term extrapolated");
    ExpectNearTerm(cal.Point(1)->ET[1], {1, 0}, "port-1 term stays identity");

    // Passing no source also drops a calibration that already exists.
    r->InterpolateCalibration(nullptr);
    EXPECT_FALSE(r->UserCalibration);
}

TEST(ChannelTables, UserCalibrationRebuiltOverAnOldCopyKeepsNothingOfIt)
{
    TConnectedModel model(0);
    TRange *r = ChannelWithPoints(model, {100, 150, 250}, {0, 0, 0});
    auto first = TCalRange::CreateFromFrequencies(4, {100, 200}, 2);
    first->Point(1)->ES[0] = {0.5, 0};
    r->InterpolateCalibration(first.get());
    ASSERT_TRUE(r->UserCalibration);
    // Whatever the old copy came to hold must not leak into the next one.
    for (int i = 0; i < 3; ++i) {
        // The values 7 and 999 occur in neither calibration, so a leftover is easy to recognise.
        // ET and Spare matter most, since the port 0 transfer does not rewrite them and they have
        // to be reset.
        TCalPoint &p = *r->UserCalibration->Point(i);
        p.ET = {TComplex{7, 7}, TComplex{7, 7}};
        p.Spare[1] = {7, 7};
        p.Frequency = 999;
    }

    // The channel's own grid: the terms are taken as they are.
    auto second = TCalRange::CreateFromFrequencies(2, {100, 150, 250}, 0);
    // Every point gets a different ER, so a shift by one point would be noticed.
    for (int i = 0; i < 3; ++i)
        second->Point(i)->ER[0] = {1.0 + i, -1.0 * i};
    r->InterpolateCalibration(second.get());
    ASSERT_TRUE(r->UserCalibration);
    const TCalRange &cal = *r->UserCalibration;
    ASSERT_EQ(cal.Count(), 3);
    EXPECT_EQ(cal.CalKind(0), 2);
    // The first calibration had kind 2 on port 1, so 0 shows that the kinds are replaced along
    // with the points.
    EXPECT_EQ(cal.CalKind(1), 0);
    const double frequencies[] = {100, 150, 250};
    for (int i = 0; i < 3; ++i) {
        const TCalPoint &p = *cal.Point(i);
        EXPECT_EQ(p.Frequency, frequencies[i]);
        ExpectNearTerm(p.ER[0], {1.0 + i, -1.0 * i}, "ER of the new calibration");
        ExpectNearTerm(p.ES[0], {0, 0}, "ES of the new calibration");
        ExpectNearTerm(p.ET[0], {1, 0}, "ET identity");
        ExpectNearTerm(p.ET[1], {1, 0}, "ET identity");
        ExpectNearTerm(p.Spare[1], {0, 0}, "Spare identity");
    }
}

TEST(FixtRange, OnePointPerChannelPoint)
{
    TConnectedModel model(0);
    TRange *r = ChannelWithPoints(model, {100, 150}, {0, 0});
    // The grid takes its point count and frequencies from the channel, and its S-parameters start
    // at zero.
    const TOwned<TFixtRange> grid(TFObject::Create<TFixtRange>(nullptr, *r));
    ASSERT_EQ(grid->Count(), 2);
    EXPECT_EQ(grid->Point(1)->Frequency, 150);
    ExpectNearTerm(grid->Point(1)->S21, {0, 0}, "S21");
}

TEST(MemoRangeSnapshot, StimulusAndValueByParameter)
{
    TConnectedModel model(0);
    // Both points share the frequency 500 and differ only in power, so the stimulus shows whether
    // a snapshot took the frequency or the power.
    TRange *r = ChannelWithPoints(model, {500, 500}, {-10, -5});
    r->SweepMode = SweepPow;
    r->FixedFreq = 500;
    r->MinPower = -10;
    r->MaxPower = -5;
    for (int i = 0; i < 2; ++i) {
        TFPoint *p = r->Point(i);
        // The first index of Corrected is the receiving port and the second the driven one, so
        // [1][0] is S21 and [0][1] is S12.
        p->Corrected[0][0] = {0.1 * (i + 1), 0};
        p->Corrected[1][0] = {0, 0.2 * (i + 1)};
        p->Corrected[0][1] = {0.3, 0};
        p->Corrected[1][1] = {0.4, 0};
        p->ReceiverA = {7, 0};
        p->ReceiverB = {8, 0};
        // A power reading is stored as a linear value, 10 to the power P / 10: -100 becomes 1e-10
        // and 0 becomes 1.
        p->MeasuredPower = i == 0 ? -100 : 0;
    }

    struct Case {
        int parameter;
        double x0, x1;
        TComplex v0, v1;
    };
    // In a power sweep S11, both receivers and the power reading are plotted over power, while
    // S21, S12 and S22 keep the frequency as their stimulus. MeasR reads ReceiverB.
    const Case cases[] = {
        {MeasS11, -10, -5, {0.1, 0}, {0.2, 0}},   {MeasS21, 500, 500, {0, 0.2}, {0, 0.4}},
        {MeasA, -10, -5, {7, 0}, {7, 0}},         {MeasR, -10, -5, {8, 0}, {8, 0}},
        {MeasPower, -10, -5, {1e-10, 0}, {1, 0}}, {MeasS12, 500, 500, {0.3, 0}, {0.3, 0}},
        {MeasS22, 500, 500, {0.4, 0}, {0.4, 0}},
    };
    for (const Case &c : cases) {
        const TOwned<TMemoRange> memo(TFObject::Create<TMemoRange>(nullptr, c.parameter, *r));
        ASSERT_EQ(memo->Count(), 2) << c.parameter;
        EXPECT_EQ(memo->Point(0)->Stimulus, c.x0) << c.parameter;
        EXPECT_EQ(memo->Point(1)->Stimulus, c.x1) << c.parameter;
        // The tolerance is tiny because the power case expects 1e-10; a usual 1e-12 would already
        // allow an error of one percent there.
        EXPECT_NEAR(memo->Point(0)->Value.Re, c.v0.Re, 1e-22) << c.parameter;
        EXPECT_EQ(memo->Point(0)->Value.Im, c.v0.Im) << c.parameter;
        // Exact comparison works for the second point because doubling 0.1 or 0.2 is exact in
        // binary floating point.
        EXPECT_EQ(memo->Point(1)->Value.Re, c.v1.Re) << c.parameter;
        EXPECT_EQ(memo->Point(1)->Value.Im, c.v1.Im) << c.parameter;
        EXPECT_EQ(memo->PointFrequency(1), 500) << "the CW frequency in a power sweep";
        EXPECT_EQ(memo->Stimulus.SweepMode, SweepPow);
        EXPECT_EQ(memo->Stimulus.MinPower, -10);
    }
    // These parameters have no value to snapshot, so the memory stays empty and does not hold
    // points of zeros.
    for (int parameter : {MeasB, MeasNone}) {
        const TOwned<TMemoRange> memo(TFObject::Create<TMemoRange>(nullptr, parameter, *r));
        EXPECT_EQ(memo->Count(), 0) << parameter;
    }
}

TEST(MemoRangeSnapshot, FrequencySweepAndSourceOff)
{
    TConnectedModel model(0);
    TRange *r = ChannelWithPoints(model, {100, 200}, {0, 0});
    r->MinFrequency = 100;
    r->MaxFrequency = 200;
    r->Point(1)->Corrected[0][0] = {0.5, 0};
    r->Point(1)->ReceiverA = {9, 0};
    {
        const TOwned<TMemoRange> memo(TFObject::Create<TMemoRange>(nullptr, MeasS11, *r));
        EXPECT_EQ(memo->Point(1)->Stimulus, 200);
        EXPECT_EQ(memo->PointFrequency(1), 200);
        EXPECT_EQ(memo->Point(1)->Value.Re, 0.5);
    }
    // Must be declared before the snapshot, since the source state is read while the memory is
    // built. The earlier snapshot was taken without this object and therefore holds the corrected
    // value 0.5.
    const TRfOffServices rfOff;
    const TOwned<TMemoRange> memo(TFObject::Create<TMemoRange>(nullptr, MeasS11, *r));
    EXPECT_EQ(memo->Point(1)->Value.Re, 9) << "receiver A while the source is off";
}

TEST(MemoRangeStream, RecordFormats)
{
    // Format 1 is 12 bytes: stimulus, magnitude in dB and phase in radians, all as floats in the
    // machine's byte order.
    auto record1 = [](float x, float m, float p) {
        QByteArray b(12, '\0');
        std::memcpy(b.data(), &x, 4);
        std::memcpy(b.data() + 4, &m, 4);
        std::memcpy(b.data() + 8, &p, 4);
        return b;
    };
    // Format 2 is 16 bytes and stores the stimulus as a double, so 1234.5678901 comes back
    // exactly, which a float could not do.
    auto record2 = [](double x, float m, float p) {
        QByteArray b(16, '\0');
        std::memcpy(b.data(), &x, 8);
        std::memcpy(b.data() + 8, &m, 4);
        std::memcpy(b.data() + 12, &p, 4);
        return b;
    };
    const float halfPi = static_cast<float>(std::numbers::pi / 2);

    TOwned<TMemoRange> memo(TFObject::Create<TMemoRange>(nullptr));
    // 20 dB is a factor of 10, and turned by a quarter circle it becomes {0, 10}; 0 dB at phase 0
    // is 1. The extra byte makes 25 and must not start a third record.
    QByteArray bytes = record1(100, 20, halfPi) + record1(200, 0, 0) + QByteArray(1, '\x7f');
    QBuffer one(&bytes);
    one.open(QIODevice::ReadOnly);
    one.seek(5); // the reader starts at the beginning whatever the position
    memo->LoadStream(one, 1);
    ASSERT_EQ(memo->Count(), 2) << "25 bytes hold two records";
    EXPECT_EQ(memo->Point(0)->Stimulus, 100);
    // A float holds pi / 2 only to about 4e-8, which at magnitude 10 leaves a real part of about
    // 4e-7, hence the wider tolerance.
    EXPECT_NEAR(memo->Point(0)->Value.Re, 0, 1e-6);
    EXPECT_NEAR(memo->Point(0)->Value.Im, 10, 1e-6);
    EXPECT_EQ(memo->Point(1)->Value.Re, 1);

    const float inf = std::numeric_limits<float>::infinity();
    // The tail is one byte short of a full record, the closest a partial record can come to being
    // accepted.
    QByteArray bytes2 = record2(1234.5678901, -20, 0) + record2(2, inf, 0) + QByteArray(15, '\0');
    QBuffer two(&bytes2);
    two.open(QIODevice::ReadOnly);
    memo->LoadStream(two, 2);
    ASSERT_EQ(memo->Count(), 2) << "the old points are gone, the partial record ignored";
    EXPECT_EQ(memo->Point(0)->Stimulus, 1234.5678901);
    EXPECT_NEAR(memo->Point(0)->Value.Re, 0.1, 1e-7);
    EXPECT_EQ(memo->Point(1)->Value.Re, UnmeasuredValue.Re) << "an infinite magnitude";
}

TEST(MemoRangeSettings, StimulusAndSegmentSurviveTheStateFile)
{
    TConnectedModel model(0);
    TRange *r = ChannelWithPoints(model, {100, 200}, {0, 0});
    r->SweepMode = SweepSegm;
    r->NPoints = 11;
    r->MinFrequency = 100;
    r->MaxFrequency = 200;
    r->OutputPower = -7;
    r->FixedFreq = 150;
    // The segment starts at 100, stops at 200 and has 11 points, the three members checked after
    // reading back.
    r->Segments = {TSegment{100, 200, 11, 10000, 0, 0}};
    const TOwned<TMemoRange> memo(TFObject::Create<TMemoRange>(nullptr, MeasS21, *r));

    QTemporaryDir dir;
    TFastIni ini(dir.filePath(QStringLiteral("state.ini")));
    memo->WriteSettings(ini, QStringLiteral("Memory"));

    // Reading into a fresh object makes sure that the values come from the file and not from the
    // snapshot.
    TOwned<TMemoRange> back(TFObject::Create<TMemoRange>(nullptr));
    back->ReadSettings(ini, QStringLiteral("Memory"));
    EXPECT_EQ(back->Stimulus.SweepMode, SweepSegm);
    EXPECT_EQ(back->Stimulus.NPoints, 11);
    EXPECT_EQ(back->Stimulus.MinFrequency, 100);
    EXPECT_EQ(back->Stimulus.MaxFrequency, 200);
    EXPECT_EQ(back->Stimulus.OutputPower, -7);
    EXPECT_EQ(back->Stimulus.FixedFreq, 150);
    ASSERT_EQ(back->Segments.size(), 1u);
    EXPECT_EQ(back->Segments[0].Start, 100);
    EXPECT_EQ(back->Segments[0].Stop, 200);
    EXPECT_EQ(back->Segments[0].Points, 11);

    // Numbers that mean nothing fall back to the defaults.
    ini.WriteString(QStringLiteral("Bad"), QStringLiteral("MinFrequency"), QStringLiteral("nan"));
    ini.WriteString(QStringLiteral("Bad"), QStringLiteral("NPoints"), QStringLiteral("-4"));
    // The object still holds 11 points from the first reading, so 201 proves that a bad number
    // selects the default and does not keep the old value.
    back->ReadSettings(ini, QStringLiteral("Bad"));
    EXPECT_TRUE(std::isfinite(back->Stimulus.MinFrequency));
    EXPECT_EQ(back->Stimulus.NPoints, 201);
}
