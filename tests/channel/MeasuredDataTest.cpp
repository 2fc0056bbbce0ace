// The channel's receiving end: readings into corrected S11, averaging over
// sweeps, the sweep bookkeeping and its events, the power-meter and step
// sweeps, and replies the channel must not take.

#include "ChannelFixture.h"
#include "ChannelServices.h"
#include "Range.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr double Tiny = 1e-12;

// The calibrator, power meter and clock as a test sets them.
class TMeasureServices : public TChannelServices
{
public:
    // The object registers itself in the global pointer and clears it on destruction, so two of
    // them must not be alive at once. Tests declare it after the model, so it goes first and the
    // model is torn down with no services set.
    TMeasureServices() { ChannelServices = this; }
    ~TMeasureServices() override { ChannelServices = nullptr; }
    bool UserPowerCorrectionDisabled() const override { return false; }
    double SystemZ0() const override { return 50; }
    bool BypassRipple() const override { return false; }
    // Both arguments are ignored, which gives each point the same factor and lets a test expect a
    // table of equal numbers.
    double ReceiverCorrectionFactor(double, double) const override { return Factor; }
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    bool FactoryCorrectionDisabled() const override { return FactoryOff; }
    bool UserCorrectionDisabled() const override { return UserOff; }
    bool IsReceiverCorrectionDisabled() const override { return ReceiverOff; }
    // Ownership stays with this object. A range built earlier does not take up a change of Factory
    // until it is rebuilt.
    const TCalRange *FactoryCalRange() const override { return Factory.get(); }
    TComplex IfFactorA() const override { return IfA; }
    TComplex IfFactorB() const override { return IfB; }
    bool IfCollecting() const override { return Collecting; }
    // The imaginary part is dropped and the index is stored as a double, so a sample compares
    // directly with a pair such as {0, 5}.
    void CollectRawSample1(int i, TComplex v) override { Samples1.push_back({double(i), v.Re}); }
    void CollectRawSample2(int i, TComplex v) override { Samples2.push_back({double(i), v.Re}); }
    // The frequency is logged before the hook runs, so failed and discarded reads are counted too.
    // DuringRead lets a test alter the range in the middle of a read. The reading is written to
    // dbm even when MeterOk is false, so the caller has to go by the return value.
    bool MeasureDbm(double frequency, double &dbm) override
    {
        MeterFrequencies.push_back(frequency);
        if (DuringRead)
            DuringRead();
        dbm = MeterReading;
        return MeterOk;
    }
    bool PowerMeterClosing() const override { return Closing; }
    bool IsIntegratorConnected() const override { return Integrator; }
    std::int64_t MillisecondClock() const override { return Clock; }

    double Factor = 1;
    // Receiver correction starts switched off, unlike the factory and user corrections, so stored
    // receivers stay unscaled unless a test asks for the factors.
    bool FactoryOff = false, UserOff = false, ReceiverOff = true;
    TOwned<TCalRange> Factory;
    TComplex IfA{0, 0}, IfB{0, 0};
    bool Collecting = false;
    std::vector<std::vector<double>> Samples1, Samples2;
    std::vector<double> MeterFrequencies;
    std::function<void()> DuringRead;
    double MeterReading = -7.5;
    bool MeterOk = true, Closing = false, Integrator = false;
    std::int64_t Clock = 0;
};

// A calibration whose port-0 terms are the same at every frequency.
TOwned<TCalRange> ConstantTerms(TComplex er, TComplex ed, TComplex es,
                                std::vector<double> frequencies = {1, 6000})
{
    // The default frequencies 1 and 6000 enclose the 100 to 200 MHz of the test range, which is
    // enough for factory terms because they are interpolated. User terms are looked up by point
    // index, so those callers pass one frequency for each range point.
    TOwned<TCalRange> cal(TFObject::Create<TCalRange>(nullptr, 4, 0));
    for (double f : frequencies) {
        TCalPoint *p = TFObject::Create<TCalPoint>(cal.get(), f);
        p->SetTerm0(0, er);
        p->SetTerm1(0, ed);
        p->SetTerm2(0, es);
    }
    return cal;
}

// Three points at 100, 150 and 200 MHz.
TRange *ThreePoints(TConnectedModel &m)
{
    TRange *r = TFObject::Create<TRange>(m.Scanner);
    r->SetPointCount(3);
    r->SetStopFrequency(200);
    r->SetStartFrequency(100);
    // Setting the stop again after the start makes the span end at 200 whatever the start setter
    // did to it. The count check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    r->SetStopFrequency(200);
    EXPECT_EQ(r->PointCount(), 3);
    return r;
}

void ExpectNearData(TComplex actual, TComplex expected, double tolerance = Tiny)
{
    EXPECT_NEAR(actual.Re, expected.Re, tolerance);
    EXPECT_NEAR(actual.Im, expected.Im, tolerance);
}

// What an analyzer with directivity ed, source match es and tracking er
// reads for a load of reflection g.
TComplex Raw(TComplex g, TComplex er, TComplex ed, TComplex es)
{
    // Solved for g this gives (m - ed) / ((m - ed) x es + er), the rule the corrections have to
    // apply.
    return ed + er * g / (TComplex{1, 0} - es * g);
}

// With these terms Gamma = 0.5 + 0.2j reads as about 0.592 + 0.306j, so an uncorrected value
// cannot pass for a corrected one within the tolerance.
const TComplex Er{0.9, 0.1}, Ed{0.1, 0.05}, Es{0.2, -0.1}, Gamma{0.5, 0.2};

} // namespace

TEST(MeasuredData, WithoutCalibrationTheRatioIsReadPhaseReferencedToB)
{
    TConnectedModel model(5);
    TRange *r = ThreePoints(model);
    // b = 2j: the reference turns it to 2, and a = 0.3 + 0.4j by -90 degrees.
    r->ProcessPointReading(1, {0.3, 0.4}, {0, 2});
    const TFPoint *p = r->Point(1);
    ExpectNearData(p->ReceiverB, {2, 0});
    ExpectNearData(p->ReceiverA, {0.4, -0.3});
    // The turn cancels in the quotient: (0.3 + 0.4j) / 2j and (0.4 - 0.3j) / 2 are both 0.2 -
    // 0.15j.
    ExpectNearData(p->Ratio, {0.2, -0.15});
    ExpectNearData(p->Measured[0][0], {0.2, -0.15});
    // A reading fills S11 alone. The other cells still hold 1e-10, the value a cell has before
    // anything is stored, and later tests use the same number to show that nothing was written.
    for (auto [row, col] : {std::pair{0, 1}, {1, 0}, {1, 1}}) {
        EXPECT_EQ(p->Measured[row][col].Re, 1e-10);
        EXPECT_EQ(p->Measured[row][col].Im, 0);
    }
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            // Compared exactly and not within Tiny: with no channel correction switched on, the
            // values must pass through unchanged.
            EXPECT_EQ(p->Corrected[row][col].Re, p->Measured[row][col].Re);
            EXPECT_EQ(p->Corrected[row][col].Im, p->Measured[row][col].Im);
        }
}

TEST(MeasuredData, IdentityCalibrationsReturnTheReading)
{
    TConnectedModel model(5);
    TMeasureServices services;
    services.Factory = ConstantTerms({1, 0}, {0, 0}, {0, 0});
    TRange *r = ThreePoints(model);
    r->UserCalibration = ConstantTerms({1, 0}, {0, 0}, {0, 0}, {100, 150, 200});
    // Without this check the test would also pass if no factory calibration were applied at all,
    // since identity terms change nothing.
    ASSERT_TRUE(r->FactoryCalibration);
    r->ProcessPointReading(0, {0.25, -0.5}, {1, 0});
    ExpectNearData(r->Point(0)->Measured[0][0], {0.25, -0.5});
}

TEST(MeasuredData, FactoryAndUserCalibrationUndoAKnownErrorModel)
{
    const TComplex m = Raw(Gamma, Er, Ed, Es);
    struct TCase {
        const char *Name;
        bool FactoryHasErrors, UserHasErrors, FactoryOff;
        TComplex ExpectedRatio;
    };
    // Ratio is taken after the factory step and before the user step. Factory errors therefore
    // already leave Gamma in Ratio, while user errors leave m there and are removed only in
    // Measured. In the last case both sets carry the errors, so a factory step that ignored its
    // switch would correct twice.
    const TCase cases[] = {
        {"factory", true, false, false, Gamma},
        {"user", false, true, false, m},
        {"user with factory switched off", true, true, true, m},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TConnectedModel model(5);
        TMeasureServices services;
        services.FactoryOff = c.FactoryOff;
        // Must come before ThreePoints, which derives the terms at the range's own points from
        // this calibration.
        services.Factory =
            c.FactoryHasErrors ? ConstantTerms(Er, Ed, Es) : ConstantTerms({1, 0}, {0, 0}, {0, 0});
        TRange *r = ThreePoints(model);
        if (c.UserHasErrors)
            r->UserCalibration = ConstantTerms(Er, Ed, Es, {100, 150, 200});
        // b of magnitude 3 at 30 degrees; a = m x b.
        const TComplex b{3 * std::cos(0.5236), 3 * std::sin(0.5236)};
        // Scaling both receivers by the same b must not matter: its magnitude of 3 and its angle
        // drop out of the ratio.
        r->ProcessPointReading(2, m * b, b);
        ExpectNearData(r->Point(2)->Measured[0][0], Gamma, 1e-12);
        ExpectNearData(r->Point(2)->Ratio, c.ExpectedRatio, 1e-12);
    }
}

TEST(MeasuredData, FactoryTermsAreInterpolatedAtTheActualFrequency)
{
    TConnectedModel model(5);
    TMeasureServices services;
    // Zero at 0 MHz, linear in the real part: the term at f is f / 1000.
    TOwned<TCalRange> cal(TFObject::Create<TCalRange>(nullptr, 4, 2));
    // Only the directivity is set. The tracking of 1 expected further down is therefore the
    // initial value of a calibration point, carried through the interpolation.
    TFObject::Create<TCalPoint>(cal.get(), 0.0)->SetTerm1(0, {0, 0});
    TFObject::Create<TCalPoint>(cal.get(), 1000.0)->SetTerm1(0, {1, 0});
    services.Factory = std::move(cal);
    TRange *r = ThreePoints(model);
    ASSERT_TRUE(r->FactoryCalibration);
    // Three points from a source of two: the range holds a calibration of its own, one point for
    // each of its frequencies, and not the source object.
    ASSERT_EQ(r->FactoryCalibration->Count(), 3);
    EXPECT_EQ(r->FactoryCalibration->CalKind(0), 4);
    EXPECT_EQ(r->FactoryCalibration->CalKind(1), 2);
    for (int i = 0; i < 3; ++i) {
        const TCalPoint *p = r->FactoryCalibration->Point(i);
        EXPECT_EQ(p->Frequency, r->Point(i)->Frequency);
        // The expected term follows the actual frequency, though the point is labelled with the
        // nominal one. An actual 150 MHz would give 0.15.
        ExpectNearData(p->ED[0], {r->PointActualFrequency(i) / 1000, 0});
        ExpectNearData(p->ER[0], {1, 0});
        ExpectNearData(p->ED[1], {0, 0}); // port 1 keeps its initial terms
    }
    services.Factory.reset();
    // The terms on the points are a separate object, so the rebuild is what brings them in line
    // with the source that has just been removed.
    r->Rebuild();
    EXPECT_FALSE(r->FactoryCalibration) << "no factory calibration in force, none on the points";
}

TEST(MeasuredData, ReceiverCorrectionScalesTheReceiversButNotS11)
{
    TConnectedModel model(5);
    TMeasureServices services;
    services.Factory = ConstantTerms(Er, Ed, Es);
    services.ReceiverOff = false;
    services.Factor = 2;
    TRange *r = ThreePoints(model);
    ASSERT_EQ(r->ReceiverFactors, std::vector<double>(3, 2.0));
    const TComplex m = Raw(Gamma, Er, Ed, Es);
    r->ProcessPointReading(1, m, {1, 0});
    ExpectNearData(r->Point(1)->ReceiverB, {2, 0});
    // The stored A carries 2 / Er and the stored B carries 2, so their quotient is m / Er and not
    // Gamma. S11 must therefore come from the readings before this scaling.
    ExpectNearData(r->Point(1)->ReceiverA, m * (TComplex{2, 0} / Er));
    ExpectNearData(r->Point(1)->Measured[0][0], Gamma);
    ExpectNearData(r->ReceiverAFactor(0, 1), TComplex{2, 0} / Er);
    // The switch is read at the time of the call: the factor falls back to 1, tracking included,
    // without a rebuild.
    services.ReceiverOff = true;
    ExpectNearData(r->ReceiverAFactor(0, 1), {1, 0});
}

TEST(MeasuredData, UserCalibrationRefusesAZeroResultAndObeysItsSwitches)
{
    TConnectedModel model(5);
    TMeasureServices services;
    TRange *r = ThreePoints(model);
    // Directivity equal to the reading: the corrected value would be 0.
    r->UserCalibration = ConstantTerms({1, 0}, {0.3, 0}, {0, 0}, {100, 150, 200});
    r->ProcessPointReading(0, {0.3, 0}, {1, 0});
    // The formula gives (0.3 - 0.3) / 1 = 0. Such a result is refused and the reading of 0.3 is
    // kept.
    ExpectNearData(r->Point(0)->Measured[0][0], {0.3, 0});

    r->ProcessPointReading(1, {0.5, 0}, {1, 0});
    // The same terms with a usable result: (0.5 - 0.3) / 1 = 0.2.
    ExpectNearData(r->Point(1)->Measured[0][0], {0.2, 0});
    services.UserOff = true;
    r->ProcessPointReading(1, {0.5, 0}, {1, 0});
    ExpectNearData(r->Point(1)->Measured[0][0], {0.5, 0});
    // The services' switch is turned back on first, so that the channel's own switch is tested
    // alone. Either one is enough to leave the reading at 0.5.
    services.UserOff = false;
    r->SetChannelCorrectionActive(false);
    r->ProcessPointReading(1, {0.5, 0}, {1, 0});
    ExpectNearData(r->Point(1)->Measured[0][0], {0.5, 0});
}

TEST(MeasuredData, FactoryRuleKeepsTheReadingWhenItsDivisorVanishes)
{
    // d = (m - ED) x ES + ER = 0 exactly.
    ExpectNearData(TRange::ApplyFactoryCalibration({0.5, 0}, {-1, 0}, {2, 0}, {0, 0}), {0.5, 0});
    // The order after the reading is ER, ES, ED, while Raw and ConstantTerms take er, ed, es. All
    // are TComplex, so a swapped pair would compile.
    ExpectNearData(TRange::ApplyFactoryCalibration(Raw(Gamma, Er, Ed, Es), Er, Es, Ed), Gamma);
}

TEST(MeasuredData, AlternativeIfPointsAreScaledByTheIfFactors)
{
    TConnectedModel model(5);
    TMeasureServices services;
    services.IfA = {0, 2}; // A by 2j
    services.IfB = {4, 0};
    TRange *r = ThreePoints(model);
    // The selection belongs to the point's setup, so it is made after the points exist. Point 0
    // keeps its default and serves as the control.
    r->Point(1)->Setup.IfSelect = 1;
    r->ProcessPointReading(1, {1, 0}, {1, 0});
    r->ProcessPointReading(0, {1, 0}, {1, 0});
    ExpectNearData(r->Point(1)->ReceiverA, {0, 2});
    ExpectNearData(r->Point(1)->ReceiverB, {4, 0});
    ExpectNearData(r->Point(0)->ReceiverA, {1, 0}); // normal IF points are left alone
    services.IfB = {1e-13, 0};                  // counts as none
    r->ProcessPointReading(1, {1, 0}, {1, 0});
    // A factor this small is not applied, so B stays at 1 instead of shrinking to 1e-13.
    ExpectNearData(r->Point(1)->ReceiverB, {1, 0});
}

TEST(MeasuredData, AveragingOverSweepsTurnsExponentialAtTheFactor)
{
    TConnectedModel model(5);
    TMeasureServices services;
    TRange *r = ThreePoints(model);
    r->SetAveraging(true);
    r->SetAverageFactor(2);
    // Sweeps 1 and 2 give their mean; from sweep 3 on the newest enters
    // with weight 1 / (factor + 1).
    const double readings[] = {1, 2, 3, 5};
    // Sweep 2 gives (1 + 2) / 2 = 1.5. Sweep 3 gives 1.5 x 2/3 + 3 x 1/3 = 2, and sweep 4, with
    // the same weights, 2 x 2/3 + 5 x 1/3 = 3.
    const double expected[] = {1, 1.5, 2, 3};
    for (int k = 0; k < 4; ++k) {
        r->SetPointPosition(0);
        r->ProcessPointReading(0, {readings[k], 0}, {1, 0});
        EXPECT_NEAR(r->Point(0)->ReceiverA.Re, expected[k], Tiny) << "sweep " << k + 1;
        EXPECT_NEAR(r->Point(0)->Measured[0][0].Re, expected[k], Tiny);
        // The count that sets the weight rises here and not with the readings. It stops at the
        // factor, which is why it is still 2 after four sweeps.
        r->SweepDone();
    }
    EXPECT_EQ(r->AverageCount, 2);

    // A value too small to average with is replaced, and replaces.
    r->ProcessPointReading(0, {1e-11, 0}, {1, 0});
    // Averaging with the stored 3 would have given about 2. The tiny value then sits in the store,
    // so the 6 that follows replaces it too.
    EXPECT_EQ(r->Point(0)->ReceiverA.Re, 1e-11);
    r->ProcessPointReading(0, {6, 0}, {1, 0});
    EXPECT_NEAR(r->Point(0)->ReceiverA.Re, 6, Tiny);

    r->SetActive(true);
    EXPECT_EQ(r->AverageCount, 0) << "a channel taken into the sweep starts averaging again";
    r->Rebuild();
    r->ProcessPointReading(0, {4, 0}, {1, 0});
    EXPECT_NEAR(r->Point(0)->ReceiverA.Re, 4, Tiny) << "after a rebuild the first sweep is raw";
}

TEST(MeasuredData, NonFiniteReadingsNeverStickInTheAverage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
        TComplex A, B;
    };
    // Both receivers are tried with NaN and with infinity. A bad B also endangers A, because A is
    // turned by the phase of B.
    const TCase cases[] = {
        {{nan, 0}, {1, 0}}, {{1, 0}, {nan, nan}}, {{inf, 0}, {1, 0}}, {{1, 0}, {0, -inf}}};
    for (const TCase &c : cases) {
        TConnectedModel model(5);
        TMeasureServices services;
        TRange *r = ThreePoints(model);
        r->SetAveraging(true);
        r->AverageCount = 2;
        r->ProcessPointReading(0, {3, 0}, {1, 0});
        // The count is already 2, so this reading would be blended into the stored value. A NaN
        // let in once would remain in each later mean.
        r->ProcessPointReading(0, c.A, c.B);
        const TFPoint *p = r->Point(0);
        EXPECT_TRUE(std::isfinite(p->ReceiverA.Re) && std::isfinite(p->ReceiverA.Im));
        EXPECT_TRUE(std::isfinite(p->ReceiverB.Re) && std::isfinite(p->ReceiverB.Im));
        EXPECT_TRUE(std::isfinite(p->Measured[0][0].Re));
    }
    // A stored value that is not a number is replaced, not averaged.
    TConnectedModel model(5);
    TRange *r = ThreePoints(model);
    r->SetAveraging(true);
    r->AverageCount = 2;
    // Puts the NaN straight into the store, past the checks on readings, to test the other operand
    // of the average.
    r->SetPointReceiverA(0, {nan, 0});
    r->ProcessPointReading(0, {3, 0}, {1, 0});
    EXPECT_EQ(r->Point(0)->ReceiverA.Re, 3);
}

TEST(MeasuredData, RepliesOutsideThePointListOrItsTablesAreDropped)
{
    TConnectedModel model(5);
    TMeasureServices services;
    services.ReceiverOff = false;
    TRange *r = ThreePoints(model);
    int events = 0;
    r->OnPointUpdated = [&](void *) { ++events; };
    // One below the list, one just past its end and one far beyond it. None may count as new data.
    for (int i : {-1, 3, 0xFEFF})
        r->ProcessPointReading(i, {1, 0}, {1, 0});
    EXPECT_EQ(events, 0);
    EXPECT_EQ(r->NewData.NewPointCount, 0);

    r->ReceiverFactors.resize(2); // a table left from a shorter list
    r->ProcessPointReading(2, {0.5, 0}, {1, 0});
    // Index 2 lies in the point list but has no receiver factor, so the whole reading is dropped.
    // Index 1 still has its factor and goes through.
    EXPECT_EQ(r->Point(2)->Ratio.Re, 1e-10);
    r->ProcessPointReading(1, {0.5, 0}, {1, 0});
    EXPECT_EQ(events, 1);

    r->UserCalibration = ConstantTerms({1, 0}, {0, 0}, {0, 0}, {100});
    r->ProcessPointReading(1, {0.5, 0}, {1, 0});
    // A user calibration with a single point has no terms for index 1, so the event count stays
    // where it was.
    EXPECT_EQ(events, 1);
}

TEST(MeasuredData, SweepEventsNewDataAndSweepTime)
{
    TConnectedModel model(5);
    TMeasureServices services;
    TRange *r = ThreePoints(model);
    r->SetAveraging(true);
    std::vector<int> updated;
    std::vector<std::int32_t> countAtComplete;
    r->OnPointUpdated = [&](void *sender) {
        EXPECT_EQ(sender, r);
        updated.push_back(r->LastPoint);
    };
    r->OnSweepComplete = [&](void *sender) {
        EXPECT_EQ(sender, r);
        EXPECT_EQ(r->NewData.SweepComplete, 1);
        countAtComplete.push_back(r->AverageCount);
    };
    // Across the point where a 32-bit millisecond tick wraps.
    services.Clock = (std::int64_t(1) << 32) - 100;
    r->SetPointPosition(0);
    for (int i = 0; i < 3; ++i) {
        r->ProcessPointReading(i, {0.5, 0}, {1, 0});
        EXPECT_EQ(r->NewData.NewPointCount, i + 1);
    }
    services.Clock += 250;
    r->SweepDone();
    EXPECT_EQ(updated, (std::vector<int>{0, 1, 2}));
    // The handler still sees a count of 0 and the caller then finds 1: the completion event fires
    // before the finished sweep is counted.
    EXPECT_EQ(countAtComplete, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(r->AverageCount, 1);
    EXPECT_EQ(r->SweepTime, 250);
    EXPECT_EQ(r->NewData.FirstNewPoint, 0);
    EXPECT_EQ(r->NewData.NewPointCount, 3);

    // While the list is rebuilt no point event fires.
    r->Rebuilding = true;
    r->ProcessPointReading(1, {0.5, 0}, {1, 0});
    r->Rebuilding = false;
    EXPECT_EQ(updated.size(), 3u);

    r->SetPointPosition(2);
    EXPECT_EQ(r->PointPosition, 2);
    r->SetPointPosition(0);
    // Moving to position 0 begins a new sweep: the last point is cleared and the start time
    // becomes the current clock, 2^32 - 100 + 250 = 2^32 + 150.
    EXPECT_EQ(r->LastPoint, 0);
    EXPECT_EQ(r->SweepStartTime, double((std::int64_t(1) << 32) + 150));
}

TEST(MeasuredData, ServiceReadingsStoreNoRatioAndFireNothing)
{
    TConnectedModel model(5);
    TMeasureServices services;
    TRange *r = ThreePoints(model);
    int events = 0;
    r->OnPointUpdated = [&](void *) { ++events; };

    r->LoCalibrationMode = true;
    r->ProcessPointReading(1, {0, 2}, {0, 1}); // a turned by -90 degrees
    // B = j is turned to 1, which takes A from 2j to 2. The receivers are stored in this mode, the
    // ratio is not.
    ExpectNearData(r->Point(1)->ReceiverA, {2, 0});
    ExpectNearData(r->Point(1)->ReceiverB, {1, 0});
    EXPECT_EQ(r->Point(1)->Ratio.Re, 1e-10);
    r->LoCalibrationMode = false;

    services.Collecting = true;
    r->ProcessPointReading(0, {3, 0}, {5, 0});
    EXPECT_EQ(services.Samples1, (std::vector<std::vector<double>>{{0, 5}})) << "b goes first";
    EXPECT_EQ(services.Samples2, (std::vector<std::vector<double>>{{0, 3}}));
    // While samples are collected the reading goes to the services and not even the receivers on
    // the point are touched.
    EXPECT_EQ(r->Point(0)->ReceiverA.Re, 1e-10);
    EXPECT_EQ(events, 0);
}

TEST(MeasuredData, FrequencyOffsetModeReadsTheMagnitudeOfA)
{
    TConnectedModel model(5);
    TMeasureServices services;
    TRange *r = ThreePoints(model);
    r->FOMState = true;
    r->UserCalibration = ConstantTerms(Er, Ed, Es, {100, 150, 200});
    r->ProcessPointReading(0, {0.3, 0.4}, {2, 0});
    // |0.3 + 0.4j| = 0.5. Dividing by B would give 0.25, and the user terms set above would change
    // the value again, so neither step may run here.
    ExpectNearData(r->Point(0)->Measured[0][0], {0.5, 0});
    EXPECT_EQ(r->Point(0)->Ratio.Re, 1e-10);
}

TEST(MeasuredData, PowerMeterSweepReadsEachPointThenCorrects)
{
    TConnectedModel model(5);
    TMeasureServices services;
    TRange *r = ThreePoints(model);
    int restarts = 0, events = 0;
    r->OnRestart = [&](void *) { ++restarts; };
    r->OnPointUpdated = [&](void *) { ++events; };
    r->SetPowerMeterMode(true);
    r->SetPowerMeterMode(true);
    // The second call changes nothing and so must not restart the sweep.
    EXPECT_EQ(restarts, 1);

    // The reading itself waits for the meter.
    r->ProcessPointReading(0, {0.5, 0}, {1, 0});
    EXPECT_EQ(events, 0);
    bool done = false;
    // The range counts as rebuilding while it waits for the meter, which holds back point events.
    // The hook stays in place for the next two reads as well.
    services.DuringRead = [&] { EXPECT_TRUE(r->Rebuilding); };
    r->MeasurePowerMeterPoint(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(r->PointMeasuredPower(0), -7.5);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(r->Point(0)->Corrected[0][0].Re, 0.5);
    EXPECT_EQ(r->PointPosition, 1);

    services.MeterOk = false; // a failed read: the same point again
    r->MeasurePowerMeterPoint(done);
    EXPECT_EQ(r->PointPosition, 1);
    // The flag must be cleared after a failed read too, or later point events would stay
    // suppressed.
    EXPECT_FALSE(r->Rebuilding);
    services.MeterOk = true;

    services.Closing = true; // a reading while the meter closes is not kept
    r->MeasurePowerMeterPoint(done);
    EXPECT_EQ(r->PointMeasuredPower(1), -100);
    services.Closing = false;

    // The hook moves the sweep to point 0 while point 1 is being read. The value belongs to a
    // position no longer current, so point 1 keeps its -100.
    services.DuringRead = [&] { r->SetPointPosition(0); }; // the sweep moved on
    r->SetPointPosition(1);
    r->MeasurePowerMeterPoint(done);
    EXPECT_EQ(r->PointMeasuredPower(1), -100);
    services.DuringRead = nullptr;

    services.Integrator = true; // the second analyzer delivers the data
    r->SetPointPosition(2);
    r->MeasurePowerMeterPoint(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(r->PointPosition, 0);
    EXPECT_EQ(r->PointMeasuredPower(2), -7.5);
    // With the integrator connected the read stores the power but fires no point event, so the
    // count is still 1 from the first read.
    EXPECT_EQ(events, 1);
    // Point 1 was read three times: once failed, once while closing and once overtaken by the
    // sweep.
    EXPECT_EQ(services.MeterFrequencies, (std::vector<double>{100, 150, 150, 150, 200}));

    done = false;
    // Position 3 is one past the last point. The call must report the sweep as done and return to
    // 0, not index the list.
    r->SetPointPosition(3);
    r->MeasurePowerMeterPoint(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(r->PointPosition, 0);
}

TEST(MeasuredData, StepModeWalksThePointsOnce)
{
    TConnectedModel model(5);
    TMeasureServices services;
    TRange *r = ThreePoints(model);
    int restarts = 0;
    r->OnRestart = [&](void *) { ++restarts; };
    r->SetStepMode(true);
    r->SetStepMode(true);
    EXPECT_EQ(restarts, 1);
    const bool results[] = {false, false, true};
    const double frequencies[] = {100, 150, 200};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(r->TakeStepDone());
        // True is returned with the last point, not with a further call after it.
        EXPECT_EQ(r->StepNextPoint(), results[k]);
        EXPECT_EQ(r->StepFrequency, frequencies[k]);
        // Taking the flag also clears it, which is why the next pass starts by finding it false.
        EXPECT_TRUE(r->TakeStepDone());
    }
    EXPECT_EQ(r->PointPosition, 0);
}

TEST(MeasuredData, FlagSettersResetWhatTheyOwn)
{
    TConnectedModel model(5);
    TRange *r = ThreePoints(model);
    r->AverageCount = 3;
    r->PointPosition = 2;
    r->LastPoint = 2;
    r->SetServiceMode(true);
    EXPECT_EQ(r->AverageCount, 0);
    EXPECT_EQ(r->PointPosition, 0);
    EXPECT_EQ(r->LastPoint, 0);
    r->AverageCount = 3;
    r->SetActive(false); // unchanged: nothing happens
    // The channel is inactive from the start. A setter that acted without a change would have
    // reset the count to 0, as switching a channel on does.
    EXPECT_EQ(r->AverageCount, 3);
}

TEST(MeasuredData, RecomputeCorrectedDataReplaysEveryPoint)
{
    TConnectedModel model(5);
    TRange *r = ThreePoints(model);
    for (int i = 0; i < 3; ++i)
        r->SetPointMeasuredValue(1, 0, {double(i), 1}, i);
    r->LastPoint = 1;
    std::vector<std::int32_t> updated;
    std::vector<std::string> order;
    r->OnPointUpdated = [&](void *) { updated.push_back(r->LastPoint); };
    r->OnSweepComplete = [&](void *) { order.push_back("complete"); };
    r->OnDataRefreshed = [&](void *) { order.push_back("refreshed"); };
    r->RecomputeCorrectedData();
    EXPECT_EQ(updated, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(order, (std::vector<std::string>{"complete", "refreshed"}));
    // The replay runs LastPoint through 0, 1 and 2 for the handlers, then puts back the value it
    // had before.
    EXPECT_EQ(r->LastPoint, 1);
    EXPECT_EQ(r->NewData.NewPointCount, 3);
    EXPECT_EQ(r->NewData.SweepComplete, 1);
    ExpectNearData(r->Point(2)->Corrected[1][0], {2, 1});
}

TEST(MeasuredData, FindIntervalBracketsWithTheLowerPoint)
{
    TConnectedModel model(5);
    TRange *r = TFObject::Create<TRange>(model.Scanner);
    r->SetPointCount(5);
    r->SetStopFrequency(500);
    r->SetStartFrequency(100);
    r->SetStopFrequency(500);
    ASSERT_EQ(r->PointCount(), 5); // 100, 200, 300, 400, 500
    // A frequency that falls on a point belongs to the interval below it: 200 gives 0 and 300
    // gives 1. Outside the span the nearest interval is used, so with five points the result stays
    // within 0 to 3 and the point after it exists.
    const std::pair<double, int> cases[] = {{50, 0},  {100, 0}, {150, 0}, {200, 0}, {201, 1},
                                            {300, 1}, {450, 3}, {500, 3}, {900, 3}};
    for (auto [f, expected] : cases)
        EXPECT_EQ(r->FindInterval(f), expected) << f;
    r->SetPointCount(1);
    // With one point there is no interval, and the result is 0. A caller must not take the next
    // point for granted here.
    EXPECT_EQ(r->FindInterval(150), 0);
}

// A user term that is not a number at a point leaves no number there: the
// reading is never passed on as if it were corrected. The point beside it,
// with terms, is corrected.
TEST(MeasuredData, AUserTermThatIsNotANumberGivesNoCorrectedValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *Name;
        TComplex Er, Ed, Es;
    } cases[] = {
        {"tracking", {nan, 0}, {0, 0}, {0, 0}},
        {"directivity", {1, 0}, {0, nan}, {0, 0}},
        {"source match", {1, 0}, {0, 0}, {nan, nan}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TConnectedModel model(5);
        TMeasureServices services;
        TRange *r = ThreePoints(model);
        r->UserCalibration = ConstantTerms({0.5, 0}, {0.1, 0}, {0, 0}, {100, 150, 200});
        // Only point 1 is altered, so point 0 shows that its neighbour's bad term does not spread.
        TCalPoint *p = r->UserCalibration->Point(1);
        p->SetTerm0(0, c.Er);
        p->SetTerm1(0, c.Ed);
        p->SetTerm2(0, c.Es);
        r->ProcessPointReading(1, {0.3, 0}, {1, 0});
        const TComplex at1 = r->Point(1)->Measured[0][0];
        // Both parts must be NaN even where one part of one term was. The fallback that keeps the
        // reading for a zero result must not catch this case, or 0.3 would look corrected.
        EXPECT_TRUE(std::isnan(at1.Re) && std::isnan(at1.Im)) << at1.Re << " " << at1.Im;
        r->ProcessPointReading(0, {0.3, 0}, {1, 0});
        // The untouched terms give (0.3 - 0.1) / 0.5 = 0.4.
        ExpectNearData(r->Point(0)->Measured[0][0], {0.4, 0});
    }
}
