// The conversion and format of single values, their guard values, the
// read-out pairs and the neighbour-reading formats (unwrapped phase, group
// delay) in both sweep directions.

#include "TraceFixture.h"

#include "Formats.h"

#include <cmath>
#include <numbers>

namespace
{

} // namespace

class TraceFormat : public ::testing::Test
{
protected:
    // The processed value of v in a format with the given parameter and
    // conversion: every point of the trace gets v.
    TComplex Processed(TComplex v, int format, int parameter = MeasS11, int conversion = -1)
    {
        Trace->MeasMode = parameter;
        Trace->ConversionOn = conversion >= 0;
        Trace->ConversionType = conversion;
        Trace->TraceFormat = format;
        Trace->SetComplexData(std::vector<TComplex>(Trace->GetPointCount(), v));
        return Trace->Processed[3];
    }

    TFakeChannelServices Services;
    TTraceChannel Channel{11, 100, 110};
    TMeasurement *Trace = Channel.AddTrace();
};

TEST_F(TraceFormat, ScalarFormatsAndTheirGuards)
{
    struct TCase {
        int Format;
        int Parameter;
        TComplex Value;
        double Expected;
    };
    const TCase cases[] = {
        {FormatMlog, MeasS11, {0.5, 0}, -6.020599913279624},
        {FormatMlog, MeasS11, {1e-13, 1e-13}, 0},                  // counts as zero
        {FormatMlog, MeasPower, {std::pow(10.0, -0.75), 0}, -7.5}, // power in dB
        {FormatCableLoss, MeasS11, {0.1, 0}, -10},
        {FormatPhase, MeasS11, {0, 1}, 90},
        {FormatPhase, MeasS11, {0, 0}, 0},
        {FormatSwr, MeasS11, {0, 0}, 1},
        {FormatSwr, MeasS11, Polar(0.5, 40), 3},
        {FormatSwr, MeasS11, Polar(1, 10), 10001},
        {FormatSwr, MeasS11, {0.9999, 0}, 10001}, // 19999 limited
        {FormatSwr, MeasS11, {2, 0}, 3},
        {FormatReal, MeasS11, {0.25, -0.5}, 0.25},
        {FormatImag, MeasS11, {0.25, -0.5}, -0.5},
        {FormatMlin, MeasS11, {3, 4}, 5},
    };
    for (const TCase &c : cases) {
        const TComplex out = Processed(c.Value, c.Format, c.Parameter);
        EXPECT_NEAR(out.Re, c.Expected, 1e-9) << "format " << c.Format;
        EXPECT_EQ(out.Im, 0) << "format " << c.Format;
    }
}

TEST_F(TraceFormat, ConversionsAndTheirGuards)
{
    struct TCase {
        int Parameter;
        int Conversion;
        TComplex Value;
        TComplex Expected;
    };
    const TCase cases[] = {
        {MeasS11, ConvImpedance, {0, 0}, {50, 0}},
        {MeasS11, ConvImpedance, {1, 0}, {1e6, 0}},
        {MeasS11, ConvImpedance, {-1, 0}, {0, 0}},
        {MeasS11, ConvAdmittance, {-1, 0}, {1e6, 0}},
        {MeasS11, ConvImpedance, {0, 0.5}, {30, 40}},
        {MeasS21, ConvImpedance, {1, 0}, {0, 0}},
        {MeasS21, ConvImpedance, {0, 0}, {1e-8, 0}},
        {MeasS12, ConvImpedance, {0.5, 0}, {100, 0}},
        {MeasA, ConvImpedance, {0.3, 0.2}, {0.3, 0.2}}, // receivers are not converted
        {MeasS11, ConvConjugate, {1, 2}, {1, -2}},
        {MeasS11, ConvInverse, {0, 0}, {1e6, 0}},
        {MeasS11, ConvInverse, {0, 2}, {0, -0.5}},
        {MeasS11, 7, {0.3, 0.2}, {0.3, 0.2}}, // an unknown type converts nothing
    };
    for (const TCase &c : cases) {
        const TComplex out = Processed(c.Value, FormatComplex, c.Parameter, c.Conversion);
        EXPECT_NEAR(out.Re, c.Expected.Re, 1e-9) << c.Parameter << "/" << c.Conversion;
        EXPECT_NEAR(out.Im, c.Expected.Im, 1e-9) << c.Parameter << "/" << c.Conversion;
    }
}

TEST_F(TraceFormat, ConversionTakesPortOneImpedanceButTheReadoutTheParametersPort)
{
    Channel.Range->SetZConversionValue(0, 50);
    Channel.Range->SetZConversionValue(1, 75);
    Channel.Range->SetZConversionEnabled(true);
    Services.Z0 = 25; // not used while the channel converts impedances
    const TComplex z = Processed({0, 0}, FormatComplex, MeasS22, ConvImpedance);
    EXPECT_NEAR(z.Re, 50, 1e-9);
    Trace->ConversionOn = false;
    Trace->TraceFormat = FormatSmith;
    const auto [r, x] = Trace->FormatComplexValue({0, 0.5});
    EXPECT_NEAR(r, 45, 1e-9); // 75 (1 + 0.5j) / (1 - 0.5j)
    EXPECT_NEAR(x, 60, 1e-9);
}

TEST_F(TraceFormat, ReadoutPairs)
{
    struct TCase {
        int Format;
        int Parameter;
        TComplex Value;
        double First;
        double Second;
    };
    const TCase cases[] = {
        {FormatMlog, MeasS11, {0, 0}, 1e-10, 0}, // a zero value reads as 1e-10
        {FormatSlin, MeasS11, {0, -2}, 2, -90},
        {FormatSlog, MeasS11, {0.1, 0}, -20, 0},
        {FormatPolar, MeasS11, {0.3, -0.4}, 0.3, -0.4},
        {FormatSmith, MeasS11, {1, 0}, 0, 0},
        {FormatSmith, MeasS11, {0, 0.5}, 30, 40},
        {FormatSmith, MeasA, {0, 0.5}, 0, 0},
        {FormatSadm, MeasA, {0, 0.5}, 1, 0},
        {FormatSadm, MeasS21, {-1, 0}, 0, 0}, // zero impedance
        {FormatSadm, MeasS11, {0, 0.5}, 0.012, -0.016},
    };
    for (const TCase &c : cases) {
        Trace->MeasMode = c.Parameter;
        Trace->TraceFormat = c.Format;
        const auto [first, second] = Trace->FormatComplexValue(c.Value);
        EXPECT_NEAR(first, c.First, 1e-9) << "format " << c.Format;
        EXPECT_NEAR(second, c.Second, 1e-9) << "format " << c.Format;
    }
}

TEST_F(TraceFormat, UnwrappedPhaseRunsInTheSweepDirection)
{
    // Phases 170 at point 0 and -170 from point 1 on.
    Channel.SetParameter(0, 0, [](int i) { return Polar(1, i == 0 ? 170 : -170); });
    Trace->SetFormat(FormatUPhase);
    EXPECT_NEAR(Trace->GetValue(0), 170, 1e-9);
    EXPECT_NEAR(Trace->GetValue(1), 190, 1e-9);
    EXPECT_NEAR(Trace->GetValue(10), 190, 1e-9);

    // Reversed: anchored at the last point.
    const int n = Channel.Range->PointCount();
    Channel.SetParameter(0, 0, [&](int i) { return Polar(1, i == n - 1 ? -170 : 170); });
    Channel.Range->SetReverseSweep(true);
    Trace->Recalculate();
    EXPECT_NEAR(Trace->GetValue(n - 1), -170, 1e-9);
    EXPECT_NEAR(Trace->GetValue(n - 2), -190, 1e-9);
    EXPECT_NEAR(Trace->GetValue(0), -190, 1e-9);
    // An offset shifts every point, not only the anchor.
    Trace->SetPhaseOffset(5);
    EXPECT_NEAR(Trace->GetValue(n - 1), -175, 1e-9);
    EXPECT_NEAR(Trace->GetValue(0), -195, 1e-9);
}

TEST_F(TraceFormat, GroupDelayOfAPureDelay)
{
    // 1 ns over points 1 MHz apart.
    Channel.SetParameter(0, 0, [&](int i) {
        const double f = Channel.Range->Point(i)->Frequency * 1e6;
        return Polar(0.5, -360 * f * 1e-9);
    });
    Trace->SetFormat(FormatGDelay);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(Trace->GetValue(i), 1.0, 1e-9) << i;
    // Seconds at the remote interface.
    EXPECT_NEAR(Trace->GetFormattedComplex(4).Re, 1e-9, 1e-18);
    EXPECT_DOUBLE_EQ(Trace->DisplayToResponse(5), 5e-9);
    // The stimulus of a pair is its mid frequency.
    EXPECT_DOUBLE_EQ(Trace->GetStimulus(0), Channel.Range->Point(0)->Frequency);
    EXPECT_DOUBLE_EQ(Trace->GetStimulus(3),
                     (Channel.Range->Point(2)->Frequency + Channel.Range->Point(3)->Frequency) / 2);
    // Two points at one frequency have no delay.
    Channel.Range->Point(6)->Frequency = Channel.Range->Point(5)->Frequency;
    Trace->Recalculate();
    EXPECT_EQ(Trace->GetValue(6), 1e-10); // 0, read out as 1e-10
}

// The per-point update during a sweep leaves, once every point is in and the
// sweep has ended, the values of a full pass: in sweep order in both
// directions, with the conversion on, smoothing off and on; on a reverse
// channel also for a batch that re-applies corrections in ascending order.
TEST_F(TraceFormat, PointByPointEqualsTheFullPass)
{
    Channel.SetParameter(0, 0, [](int i) { return Polar(0.2 + 0.05 * i, -37.0 * i * i / 3); });
    Trace->SetConversion(true);
    Trace->SetConversionType(ConvInverse);
    Trace->SetSmoothingAperture(10);
    const int n = Channel.Range->PointCount();
    struct Order {
        bool Reverse;
        bool Ascending;
    };
    for (Order order : {Order{false, true}, Order{true, false}, Order{true, true}}) {
        Channel.Range->SetReverseSweep(order.Reverse);
        for (bool smooth : {false, true}) {
            Trace->SetSmoothing(smooth);
            for (int format : {FormatUPhase, FormatGDelay, FormatMlog, FormatSmith}) {
                Trace->SetFormat(format);
                Trace->Recalculate();
                const std::vector<TComplex> full = Trace->Processed;
                std::fill(Trace->Processed.begin(), Trace->Processed.end(), TComplex{0, 0});
                std::fill(Trace->Formatted.begin(), Trace->Formatted.end(), TComplex{0, 0});
                for (int k = 0; k < n; ++k) {
                    Channel.Range->LastPoint = order.Ascending ? k : n - 1 - k;
                    Trace->UpdatePoint();
                }
                Trace->EndOfSweep();
                for (int i = 0; i < n; ++i) {
                    const std::size_t p = std::size_t(i);
                    EXPECT_NEAR(Trace->Processed[p].Re, full[p].Re, 1e-9)
                        << "format " << format << " reverse " << order.Reverse << " smooth "
                        << smooth << " point " << i;
                    EXPECT_NEAR(Trace->Processed[p].Im, full[p].Im, 1e-9)
                        << "format " << format << " reverse " << order.Reverse << " smooth "
                        << smooth << " point " << i;
                }
                EXPECT_EQ(Channel.Window.LastUpdated, order.Ascending ? n - 1 : 0);
            }
        }
    }
}

TEST(TraceFormats, KeywordsNamesAndColumnCaptions)
{
    TFormatList *list = TFObject::Create<TFormatList>(nullptr);
    EXPECT_EQ(list->Count(), 18);
    EXPECT_EQ(list->GetItem(18), list->GetItem(0));
    EXPECT_EQ(list->GetItem(-1), list->GetItem(0));
    EXPECT_DOUBLE_EQ(list->GetItem(4)->UpperLimit, 10001);
    EXPECT_DOUBLE_EQ(list->GetItem(2)->ScaleDiv, 800);
    EXPECT_EQ(TFormatList::Keyword(16), QString());
    EXPECT_EQ(TFormatList::Keyword(17), QStringLiteral("CLOS"));
    EXPECT_EQ(TFormatList::Name(12), QStringLiteral("Smith (G+jB)"));
    TFObject::Destroy(list);
    EXPECT_EQ(TMeasurement::GetComplexColumnName(11, 1), QStringLiteral("(jX)"));
    EXPECT_EQ(TMeasurement::GetComplexColumnName(10, 0), QStringLiteral("(Real)"));
    EXPECT_EQ(TMeasurement::GetComplexColumnName(0, 0), QStringLiteral("()"));
}
