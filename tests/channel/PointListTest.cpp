// The point list a rebuild lays out, against a plain re-statement of what a
// rebuild has to produce: for every scheduled frequency the point's set-up
// from the per-point arithmetic, left out when it fails, with its power and
// bandwidth by sweep type; then one receiver factor per point and the factory
// terms interpolated at the point's actual frequency. Every board family,
// with segment, power, linear and calibration sweeps, with the factory
// tables in force and without.

#include "ChannelFixture.h"
#include "Range.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The services of a calibrated instrument: a full one-port factory
// calibration over the model's range and a receiver factor that varies with
// frequency and the power correction; or none of either.
class TFactoryServices : public TChannelServices
{
public:
    explicit TFactoryServices(bool tables) : FTables(tables)
    {
        ChannelServices = this;
        if (!tables)
            return;
        // Deliberately coarse and uneven, so that the channel's points fall
        // inside intervals, on grid points and beyond both ends.
        const std::vector<double> grid{0.1,    7.0,    55.0,   300.0,   1000.5,
                                       2999.0, 3000.0, 9000.0, 14000.0, 30000.0};
        Factory = TCalRange::CreateFromFrequencies(4, grid, 0);
        for (int i = 0; i < Factory->Count(); ++i) {
            const double t = 0.37 * i;
            TCalPoint &p = *Factory->Point(i);
            p.SetTerm0(0, {0.9 * std::cos(t), 0.8 * std::sin(t)});
            p.SetTerm1(0, {0.05 - 0.01 * i, -0.02 * i});
            // The first entry is zero, which the interpolation treats apart.
            p.SetTerm2(0, i == 0 ? TComplex{0, 0} : TComplex{0.1 * std::sin(t), 0.05});
        }
    }
    ~TFactoryServices() override { ChannelServices = nullptr; }

    bool UserPowerCorrectionDisabled() const override { return false; }
    double SystemZ0() const override { return 50; }
    bool BypassRipple() const override { return false; }
    double ReceiverCorrectionFactor(double frequency, double correctionDb) const override
    {
        return FTables ? 1.0 + frequency * 1e-5 + correctionDb * 0.01 : 1.0;
    }
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    bool IsReceiverCorrectionDisabled() const override { return !FTables; }
    const TCalRange *FactoryCalRange() const override { return Factory.get(); }

    TOwned<TCalRange> Factory;

private:
    bool FTables;
};

struct TExpectedPoint {
    double Frequency, Power;
    std::int32_t IFBW;
    TPointSetup Setup;
    double Actual;
};

// Appends the point at f when its set-up can be made.
void Expect(const TRange &r, std::vector<TExpectedPoint> &points, double f, double power,
            std::int32_t ifbw)
{
    TExpectedPoint p{f, power, ifbw, TPointSetup::Zeroed(), 0};
    if (r.ComputePointSetup(f, p.Actual, p.Setup, ifbw))
        points.push_back(p);
}

std::vector<TExpectedPoint> ExpectedPoints(const TRange &r)
{
    std::vector<TExpectedPoint> points;
    if (r.SweepMode == SweepSegm) {
        std::int32_t ifbw = r.CommonIFBW;
        double power = r.OutputPower;
        for (int s = 0; s < r.SegmentCount(); ++s) {
            const TSegment g = r.GetSegment(s);
            if (r.SegmentListIFBW)
                ifbw = g.IFBW;
            if (r.SegmentListPower)
                power = g.Power;
            for (int k = 0; k < g.Points; ++k) {
                const double f =
                    g.Points == 1 ? g.Start : g.Start + (g.Stop - g.Start) * k / (g.Points - 1);
                Expect(r, points, f, power, ifbw);
            }
        }
        return points;
    }
    for (int i = 0; i < r.NPoints; ++i) {
        const double f = r.PointFrequency(i);
        const double power =
            r.SweepMode == SweepPow
                ? (r.NPoints > 1 ? r.MinPower + (r.MaxPower - r.MinPower) * i / (r.NPoints - 1)
                                 : r.MinPower)
                : r.OutputPower + (f - r.MinFrequency) * r.PowerSlope / 1000;
        Expect(r, points, f, power, r.CommonIFBW);
    }
    return points;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameBits(TComplex a, TComplex b)
{
    return SameBits(a.Re, b.Re) && SameBits(a.Im, b.Im);
}

// Member by member, as the LMX records.
bool SameSetup(const TPointSetup &a, const TPointSetup &b)
{
    return a.SignalRffc == b.SignalRffc && a.HeterodyneRffc == b.HeterodyneRffc &&
           a.OffsetRffc == b.OffsetRffc && a.SignalStw == b.SignalStw &&
           a.HeterodyneStw == b.HeterodyneStw && SameLmx(a.SignalLmx, b.SignalLmx) &&
           SameLmx(a.HeterodyneLmx, b.HeterodyneLmx) && a.SpurFlag == b.SpurFlag &&
           a.AuxFlag == b.AuxFlag && a.IfSelect == b.IfSelect && a.RefSelect == b.RefSelect;
}

void ExpectUnmeasured(TComplex v)
{
    EXPECT_TRUE(SameBits(v, UnmeasuredValue));
}

void CheckPointList(const TRange &r, const TFactoryServices &services)
{
    const std::vector<TExpectedPoint> expected = ExpectedPoints(r);
    ASSERT_EQ(r.PointCount(), static_cast<int>(expected.size()));
    ASSERT_GT(r.PointCount(), 0);
    for (int i = 0; i < r.PointCount(); ++i) {
        SCOPED_TRACE(i);
        const TExpectedPoint &e = expected[static_cast<std::size_t>(i)];
        const TFPoint &p = *r.Point(i);
        EXPECT_TRUE(SameBits(p.Frequency, e.Frequency));
        EXPECT_TRUE(SameBits(p.Power, e.Power));
        EXPECT_EQ(p.IFBW, e.IFBW);
        EXPECT_TRUE(SameBits(p.ActualFrequency, e.Actual));
        EXPECT_TRUE(SameSetup(p.Setup, e.Setup));
        ExpectUnmeasured(p.ReceiverA);
        ExpectUnmeasured(p.ReceiverB);
        ExpectUnmeasured(p.Ratio);
        EXPECT_EQ(p.MeasuredPower, -100.0);
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                ExpectUnmeasured(p.Measured[row][col]);
                ExpectUnmeasured(p.Corrected[row][col]);
            }
        }
    }

    ASSERT_EQ(r.ReceiverFactors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(SameBits(r.ReceiverFactors[i],
                             services.ReceiverCorrectionFactor(expected[i].Actual, 0)))
            << i;
    }

    if (!services.Factory) {
        EXPECT_FALSE(r.FactoryCalibration);
        return;
    }
    ASSERT_TRUE(r.FactoryCalibration);
    ASSERT_EQ(r.FactoryCalibration->Count(), r.PointCount());
    EXPECT_EQ(r.FactoryCalibration->CalKind(0), 4);
    EXPECT_EQ(r.FactoryCalibration->CalKind(1), 0);
    for (int i = 0; i < r.PointCount(); ++i) {
        SCOPED_TRACE(i);
        TComplex er, ed, es;
        services.Factory->InterpolateOnePortTerms(expected[static_cast<std::size_t>(i)].Actual, er,
                                                  ed, es);
        const TCalPoint &c = *r.FactoryCalibration->Point(i);
        EXPECT_TRUE(SameBits(c.Frequency, expected[static_cast<std::size_t>(i)].Frequency));
        EXPECT_TRUE(SameBits(c.ER[0], er));
        EXPECT_TRUE(SameBits(c.ED[0], ed));
        EXPECT_TRUE(SameBits(c.ES[0], es));
        // Port 1 keeps the identity terms.
        EXPECT_TRUE(SameBits(c.ER[1], {1, 0}));
        EXPECT_TRUE(SameBits(c.ED[1], {0, 0}));
    }
}

} // namespace

TEST(PointList, EveryFamilyAndSweepTypeMatchesThePerPointArithmetic)
{
    // LX, LX50, TD10, TD70, TD25 (model 5 and the selectable reference of
    // 7), TDK70, TD15 (its spur table), LX55, T80.
    const int models[] = {0, 1, 2, 4, 5, 7, 9, 10, 12, 16};
    for (int model : models) {
        for (bool tables : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << model << (tables ? ", tables" : ""));
            TConnectedModel connected(model);
            TFactoryServices services(tables);
            TRange *r = NewRange(connected);
            const double low = r->MinFrequency, high = r->MaxFrequency;

            {
                SCOPED_TRACE("linear with slope");
                r->BeginUpdate();
                r->SetPointCount(1601);
                r->SetPowerSlope(0.5);
                r->EndUpdate();
                CheckPointList(*r, services);
            }
            {
                SCOPED_TRACE("logarithmic");
                r->SetSweepType(SweepLog);
                CheckPointList(*r, services);
            }
            {
                SCOPED_TRACE("calibration grid");
                r->SetSweepType(SweepCal);
                CheckPointList(*r, services);
            }
            {
                SCOPED_TRACE("power sweep");
                r->BeginUpdate();
                r->SetSweepType(SweepPow);
                r->SetPointCount(201);
                r->SetFixedFrequency((low + high) / 3);
                r->SetPowerSweepStart(r->MinPower);
                r->SetPowerSweepStop(r->MaxPower);
                r->EndUpdate();
                CheckPointList(*r, services);
            }
            for (bool lists : {false, true}) {
                SCOPED_TRACE(lists ? "segments with their own bandwidth and power" : "segments");
                r->BeginUpdate();
                r->Segments = {TSegment{low, low + (high - low) / 7, 301, 1000, 0, -10},
                               TSegment{(low + high) / 2, (low + high) / 2, 1, 30, 0, -12},
                               TSegment{high / 3, high, 401, 100, 0, -14}};
                r->SetSweepType(SweepSegm);
                r->SetSegmentListIFBW(lists);
                r->SetSegmentListPower(lists);
                r->EndUpdate();
                r->Rebuild();
                CheckPointList(*r, services);
            }
            r->SetSweepType(SweepLin);
            TFObject::Destroy(r);
        }
    }
}
