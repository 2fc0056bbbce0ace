// The processing chain: the source of each parameter, phase offset and
// electrical delay, data math and its fall-back, the remote data writers,
// the per-point update and the adaptation to a new stimulus.

#include "TraceFixture.h"

#include "Exceptions.h"
#include "Formats.h"
#include "MemoryList.h"

#include <cstring>

// Checks how a trace turns its channel's points into stage values, processed data and formatted
// values. The fixture fills an 11-point channel from 100 to 200 MHz and adds one trace; the tests
// then change points or settings and run the chain again. A full pass comes from Recalculate or a
// setter, while a sweep is played by setting Range->LastPoint, calling UpdatePoint and closing
// with EndOfSweep. The window's Senders list records notifications, so tests that count them clear
// it first.
class TraceChain : public ::testing::Test
{
protected:
    // The sources get different values so that a mixed-up index shows: at point 4, Corrected[0][0]
    // is 0.4 + 0.5j, [1][0] is 0.2 - 0.04j and [0][1] is 0.3 + 0.08j.
    void SetUp() override
    {
        for (int i = 0; i < Channel.Range->PointCount(); ++i) {
            TFPoint *p = Channel.Range->Point(i);
            p->Corrected[0][0] = {0.1 * i, 0.5};
            p->Corrected[1][0] = {0.2, -0.01 * i};
            p->Corrected[0][1] = {0.3, 0.02 * i};
            p->Corrected[1][1] = {-0.4, 0.03 * i};
            p->ReceiverA = {1.5, 0.001 * i};
            p->ReceiverB = {2.5, -0.002 * i};
            p->MeasuredPower = -3.0 - i;
        }
        Trace = Channel.AddTrace();
    }

    // Writes the MeasMode field directly, so the full pass must follow before the stage is read.
    TComplex Stage(int parameter, int i)
    {
        Trace->MeasMode = parameter;
        Trace->Recalculate();
        return Trace->GetStageComplex(i);
    }

    // Declared before Channel, so it is constructed first and outlives it.
    TFakeChannelServices Services;
    TTraceChannel Channel{11, 100, 200};
    TMeasurement *Trace = nullptr;
};

TEST_F(TraceChain, EachParameterHasItsSource)
{
    const TFPoint *p = Channel.Range->Point(4);
    struct TCase {
        int Parameter;
        TComplex Expected;
    };
    // The power at point 4 is -3 - 4 = -7, expected in linear form as 10^(-0.7), about 0.2, with
    // no imaginary part. An unknown parameter such as 99 gives zero, like MeasNone.
    const TCase cases[] = {
        {MeasS11, p->Corrected[0][0]},
        {MeasS21, p->Corrected[1][0]},
        {MeasS12, p->Corrected[0][1]},
        {MeasS22, p->Corrected[1][1]},
        {MeasA, p->ReceiverA},
        {MeasB, p->ReceiverA}, // a point keeps only the A and R readings
        {MeasR, p->ReceiverB},
        {MeasPower, {std::pow(10.0, -0.7), 0}},
        {MeasNone, {0, 0}},
        {99, {0, 0}},
    };
    for (const TCase &c : cases) {
        const TComplex v = Stage(c.Parameter, 4);
        EXPECT_NEAR(v.Re, c.Expected.Re, 1e-15) << c.Parameter;
        EXPECT_NEAR(v.Im, c.Expected.Im, 1e-15) << c.Parameter;
    }
    // With the source off S11 shows the raw receiver.
    Services.RFIsOff = true;
    const TComplex raw = Stage(MeasS11, 4);
    EXPECT_EQ(raw.Re, p->ReceiverA.Re);
    EXPECT_EQ(raw.Im, p->ReceiverA.Im);
    EXPECT_EQ(Trace->GetMeasModeName(), QStringLiteral("Abs A"));
}

TEST_F(TraceChain, OffsetAndDelay)
{
    Channel.SetParameter(0, 0, [](int i) { return TComplex{0.3 + 0.01 * i, -0.7}; });
    Trace->Recalculate();
    const std::vector<TComplex> before = Trace->Stage1;
    // Offsets this small count as zero: the comparison is bitwise, so even a rotation by a
    // rounding error would fail it.
    Trace->SetPhaseOffset(1e-13);
    Trace->SetElectricalDelay(1e-16);
    EXPECT_EQ(std::memcmp(before.data(), Trace->Stage1.data(), before.size() * sizeof(TComplex)),
              0);

    Channel.SetParameter(0, 0, [](int) { return TComplex{1, 0}; });
    // The setter reruns the chain by itself, on the point data just replaced. A positive offset is
    // subtracted from the phase: 1 turned by -90 degrees is -j.
    Trace->SetPhaseOffset(90);
    EXPECT_NEAR(Trace->GetStageComplex(3).Re, 0, 1e-12);
    EXPECT_NEAR(Trace->GetStageComplex(3).Im, -1, 1e-12);

    // 1 ns at 250 MHz is a quarter turn forward.
    Trace->SetPhaseOffset(0);
    // Only this point's frequency changes, to a value outside the channel's span, so the delay's
    // phase must come from the point itself: 250 MHz x 1 ns = 0.25 turn.
    Channel.Range->Point(2)->Frequency = 250;
    Trace->SetElectricalDelay(1e-9);
    EXPECT_NEAR(Trace->GetStageComplex(2).Re, 0, 1e-12);
    EXPECT_NEAR(Trace->GetStageComplex(2).Im, 1, 1e-12);
}

TEST_F(TraceChain, DataMathWithTheMemory)
{
    Channel.SetParameter(0, 0, [](int i) { return TComplex{0.5 * i, 1}; });
    Channel.Range->Point(5)->Corrected[0][0] = {0, 0};
    Channel.Range->Point(6)->Corrected[0][0] = {1e-13, 1e-13};
    // Must stand between the two SetParameter calls: the memory holds 0.5i + j, which is 1 + j at
    // point 2, while the live data become 2 - j.
    TFObject::Create<TMemoryTrace>(Trace->Memories, Trace);
    Channel.SetParameter(0, 0, [](int) { return TComplex{2, -1}; });

    Trace->SetDataMath(MathDiv);
    EXPECT_EQ(Trace->GetStageComplex(5).Re, 0); // a zero memory value gives 0
    // The divisor 1e-13 + 1e-13j is not exactly zero but is treated so; a plain division would
    // give a real part near 5e12.
    EXPECT_EQ(Trace->GetStageComplex(6).Re, 0);
    EXPECT_NEAR(Trace->GetStageComplex(2).Re, 0.5, 1e-12); // (2 - j) / (1 + j) = 0.5 - 1.5j
    EXPECT_NEAR(Trace->GetStageComplex(2).Im, -1.5, 1e-12);
    struct TCase {
        int Math;
        TComplex Expected; // at point 2, memory 1 + j
    };
    // The live value is the left operand: (2 - j) - (1 + j) = 1 - 2j, and (2 - j)(1 + j) = 3 + j.
    // NORM ignores the memory.
    for (const TCase &c : {TCase{MathMult, {3, 1}}, TCase{MathSubt, {1, -2}},
                           TCase{MathAdd, {3, 0}}, TCase{MathNorm, {2, -1}}}) {
        Trace->SetDataMath(c.Math);
        EXPECT_NEAR(Trace->GetStageComplex(2).Re, c.Expected.Re, 1e-12) << c.Math;
        EXPECT_NEAR(Trace->GetStageComplex(2).Im, c.Expected.Im, 1e-12) << c.Math;
    }

    // The channel changes its point count: the memory no longer fits, the
    // trace returns to NORM with one notification.
    Trace->SetDataMath(MathDiv);
    // Cleared after SetDataMath, so the single notification expected below covers only the point
    // count change and the adaptation.
    Channel.Window.Senders.clear();
    Channel.Range->SetPointCount(21);
    Trace->AdaptToRange();
    EXPECT_EQ(Trace->DataMath, MathNorm);
    EXPECT_EQ(Channel.Window.Senders.size(), 1u);
    EXPECT_EQ(Trace->GetPointCount(), 21u);
    Trace->SetDataMath(MathDiv); // refused without a fitting memory
    EXPECT_EQ(Trace->DataMath, MathNorm);
}

TEST_F(TraceChain, RemoteDataWriters)
{
    const int n = Channel.Range->PointCount();
    const std::vector<TComplex> before = Trace->Processed;
    EXPECT_EQ(Trace->GetPointCount(), 11u);
    // Caught by hand because the code and message are checked too. The bitwise comparison
    // afterwards shows that the refused write left the processed data as they were.
    try {
        Trace->SetComplexData(std::vector<TComplex>(n + 1, TComplex{1, 1}));
        FAIL() << "no abort";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Code(), 220);
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter error"));
    }
    EXPECT_EQ(std::memcmp(before.data(), Trace->Processed.data(), n * sizeof(TComplex)), 0);

    std::vector<TComplex> data(n);
    for (int i = 0; i < n; ++i)
        data[std::size_t(i)] = {0.1 * i, -0.2};
    Trace->SetConversion(true);
    Trace->SetFormat(FormatReal);
    Trace->SetComplexData(data);
    EXPECT_EQ(Trace->GetStageComplex(3).Re, data[3].Re); // converted on the time-domain copy
    // Point 0 holds S = -0.2j, and the impedance 50 (1 + S) / (1 - S) has the real part 50 x 0.96
    // / 1.04, about 46.15.
    EXPECT_NEAR(Trace->GetValue(0), 50 * (1 - 0.04) / (1.04), 1e-9);

    Trace->SetFormat(FormatGDelay);
    std::vector<TComplex> delays(n, TComplex{2e-9, 0});
    Trace->SetFormattedData(delays);
    // Formatted data go in and out in seconds, while GetValue gives nanoseconds. An empty vector
    // is refused as well, since it does not match the point count.
    EXPECT_DOUBLE_EQ(Trace->GetFormattedComplex(7).Re, 2e-9);
    EXPECT_DOUBLE_EQ(Trace->GetValue(7), 2);
    EXPECT_THROW(Trace->SetFormattedData({}), EAbort);
}

TEST_F(TraceChain, ConversionDuringASweepRewritesStageOne)
{
    Trace->SetConversion(true);
    Trace->SetConversionType(ConvConjugate);
    const TComplex measured = Channel.Range->Point(4)->Corrected[0][0];
    EXPECT_EQ(Trace->GetStageComplex(4).Im, measured.Im); // the full pass converts a copy
    Channel.Range->LastPoint = 4;
    // UpdatePoint works on the point named by LastPoint and conjugates stage one in place: 0.5
    // becomes -0.5, where the full pass above left 0.5.
    Trace->UpdatePoint();
    EXPECT_EQ(Trace->GetStageComplex(4).Im, -measured.Im);
}

TEST_F(TraceChain, PartialUpdateWindow)
{
    const int n = Channel.Range->PointCount();
    Trace->AdaptToRange();
    for (int i = 0; i < 4; ++i) {
        Channel.Range->LastPoint = i;
        Trace->UpdatePoint();
    }
    // Taking the update also moves the window on: points 0 to 3 are reported here, so the next one
    // begins at 4 and holds the other 7.
    TNewData d = Trace->TakeDataUpdate();
    EXPECT_EQ(d.FirstNewPoint, 0);
    EXPECT_EQ(d.NewPointCount, 4);
    EXPECT_EQ(d.SweepComplete, 0);
    for (int i = 4; i < n; ++i) {
        Channel.Range->LastPoint = i;
        Trace->UpdatePoint();
    }
    Trace->EndOfSweep();
    d = Trace->TakeDataUpdate();
    EXPECT_EQ(d.FirstNewPoint, 4);
    EXPECT_EQ(d.NewPointCount, n - 4);
    EXPECT_EQ(d.SweepComplete, 1);
    d = Trace->TakeDataUpdate(); // the next sweep starts at point 0
    EXPECT_EQ(d.FirstNewPoint, 0);
    EXPECT_EQ(d.NewPointCount, 0);
    EXPECT_EQ(d.SweepComplete, 0);
    // AdaptToRange raises this flag, as the last test shows; it must be down again once a sweep
    // has run through.
    EXPECT_FALSE(Trace->HoldRestart);
}

TEST_F(TraceChain, TimeDomainTracesCompleteAtTheSweepEnd)
{
    Trace->SetTransformEnabled(true);
    Trace->SetFormat(FormatMlin);
    Channel.Range->Point(3)->Corrected[0][0] = {0, 2};
    Channel.Range->LastPoint = 3;
    Trace->UpdatePoint();
    EXPECT_EQ(Trace->Stage1[3].Im, 2);
    // Copied before EndOfSweep, which replaces these values with the transformed ones; the new
    // point has so far reached stage one.
    const std::vector<TComplex> before = Trace->Processed; // only fetched during the sweep
    Trace->EndOfSweep();
    const std::vector<TComplex> completed = Trace->Processed;
    EXPECT_NE(completed[3].Re, before[3].Re);
    Trace->Recalculate(); // a full pass gives the same
    for (std::size_t i = 0; i < completed.size(); ++i)
        EXPECT_EQ(completed[i].Re, Trace->Processed[i].Re) << i;
}

TEST_F(TraceChain, AdaptToRange)
{
    Trace->SetTransformEnabled(true);
    Trace->EnableGating = true;
    // Both times are written straight to the fields, far outside the range the stimulus allows, so
    // that the adaptation has to clamp them to GetMinTime and GetMaxTime.
    Trace->TransformStart = -1e-3;
    Trace->GatingStop = 1e-3;
    Channel.Window.Senders.clear();
    Trace->AdaptToRange();
    EXPECT_DOUBLE_EQ(Trace->TransformStart, Trace->GetMinTime());
    EXPECT_DOUBLE_EQ(Trace->GatingStop, Trace->GetMaxTime());
    EXPECT_TRUE(Trace->HoldRestart);
    EXPECT_TRUE(Channel.Window.Senders.empty());

    // The points of a logarithmic sweep are not evenly spaced in frequency; adapting to it
    // switches off both transform and gating.
    Channel.Range->SetSweepType(SweepLog);
    Trace->AdaptToRange();
    EXPECT_FALSE(Trace->EnableTransform);
    EXPECT_FALSE(Trace->EnableGating);
    EXPECT_TRUE(Channel.Window.Senders.empty()); // without an event
}
