// The trace's setters (refusals, clamps, events), its keyword maps, its
// scale and reference, the automatic scale and the value access.

#include "TraceFixture.h"

#include "Exceptions.h"
#include "Formats.h"
#include "MemoryList.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

// The internal code of the abort a call raises; 0 when it raises none.

} // namespace

// Each refusal is checked by reading MeasMode afterwards, because SetMeasMode reports nothing to
// the caller: a refused parameter leaves the one set before.
TEST(TraceSetters, ParameterRefusals)
{
    {
        // The last argument withholds the absolute receivers, so a trace added with A ends up on
        // S11, and a later request for R leaves S11 in place. S-parameters such as S22 stay
        // selectable.
        TTraceChannel channel(201, 100, 300, 1); // no absolute receivers
        TMeasurement *trace = channel.AddTrace(MeasA);
        EXPECT_EQ(trace->MeasMode, MeasS11);
        trace->SetMeasMode(MeasR);
        EXPECT_EQ(trace->MeasMode, MeasS11);
        trace->SetMeasMode(MeasS22);
        EXPECT_EQ(trace->MeasMode, MeasS22);
    }
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace(MeasPower);
    EXPECT_EQ(trace->MeasMode, MeasS11); // Power selects S11
    trace->SetMeasMode(MeasB);
    EXPECT_EQ(trace->MeasMode, MeasB);
    EXPECT_EQ(trace->GetMeasModeKeyword(), QStringLiteral("B"));
    EXPECT_EQ(trace->GetMeasModeName(), QString());
    EXPECT_TRUE(trace->IsPort2Receiver());
    // Neither value names a parameter, so B, set just before, must survive both calls.
    trace->SetMeasMode(MeasNone); // no such parameter
    trace->SetMeasMode(42);
    EXPECT_EQ(trace->MeasMode, MeasB);
    // Unlike the conversion and format keywords, which are accepted in lower case, the parameter
    // names are compared case-sensitively, so "s21" changes nothing and raises no abort.
    trace->SetMeasModeByKeyword(QStringLiteral("s21")); // exact names only
    EXPECT_EQ(trace->MeasMode, MeasB);
    trace->SetMeasModeByKeyword(QStringLiteral("S12"));
    EXPECT_EQ(trace->MeasMode, MeasS12);
    // S12 drives port 2 and receives on port 1, so the two answers are the reverse of a port 2
    // receiver.
    EXPECT_TRUE(trace->IsPort2Source());
    EXPECT_FALSE(trace->IsPort2Receiver());
}

// The fixture's window logs the sender of each event in Senders and counts repaints. A setter that
// changes nothing must leave the log as it was, so the log's size shows which calls took effect.
TEST(TraceSetters, EventsOnlyOnChange)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    // Emptied after the trace is added, so that the counts below cover only the setters called
    // here.
    channel.Window.Senders.clear();
    const int repaints = channel.Window.Repaints;

    trace->SetTraceDisplay(DisplayMemory); // refused without a memory
    EXPECT_EQ(trace->TraceDisplay, DisplayData);
    EXPECT_TRUE(channel.Window.Senders.empty());
    trace->SetTraceDisplay(DisplayOff);
    EXPECT_EQ(trace->TraceDisplay, DisplayOff);
    ASSERT_EQ(channel.Window.Senders.size(), 1u);
    EXPECT_EQ(channel.Window.Senders[0], trace);
    EXPECT_EQ(channel.Window.Repaints, repaints); // the display alone repaints nothing

    trace->SetPhaseOffset(0); // unchanged
    // NaN compares unequal to everything, itself included, so a plain "differs from the old value"
    // check would store it. The offset must stay 0 and no event may go out.
    trace->SetPhaseOffset(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(channel.Window.Senders.size(), 1u);
    EXPECT_EQ(trace->PhaseOffset, 0);

    // Delays are limited to 10 s, so 25 is stored as 10.
    trace->SetElectricalDelay(25);
    EXPECT_EQ(trace->ElectricalDelay, 10);
    trace->SetElectricalDelay(1e-9);
    // A step of 1e-16 s counts as no change and the old value is kept exactly, while the 1e-14 s
    // step below is stored. The tolerance for "unchanged" lies between the two.
    trace->SetElectricalDelay(1e-9 + 1e-16);
    EXPECT_EQ(trace->ElectricalDelay, 1e-9);
    trace->SetElectricalDelay(1e-9 + 1e-14);
    EXPECT_EQ(trace->ElectricalDelay, 1e-9 + 1e-14);

    const std::size_t events = channel.Window.Senders.size();
    trace->SetShowLimit(true);
    trace->SetShowLimit(true);
    trace->SetLimitTest(true);
    trace->SetRippleTest(true);
    // Four calls give three events, because the second SetShowLimit(true) repeats the state
    // already set.
    EXPECT_EQ(channel.Window.Senders.size(), events + 3);
    EXPECT_TRUE(trace->ShowLimit && trace->LimitTest && trace->RippleTest);
}

// A refused request to enable the transform does not just keep the old state: it turns a running
// transform off. The first half relies on this, since the transform is already on when the sweep
// becomes logarithmic.
TEST(TraceSetters, TransformNeedsALinearSpan)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    trace->SetTransformEnabled(true);
    EXPECT_TRUE(trace->EnableTransform);
    channel.Range->SetSweepType(SweepLog);
    trace->SetTransformEnabled(true); // refused: switched off
    EXPECT_FALSE(trace->EnableTransform);
    channel.Range->SetSweepType(SweepLin);
    // The sweep is linear again, so only the zero span is left as the reason for refusing the
    // transform.
    channel.Range->SetSpan(0);
    trace->SetTransformEnabled(true);
    EXPECT_FALSE(trace->EnableTransform);
}

// For each keyword map the test tries an accepted spelling, reads back the keyword and then tries
// an abbreviation that must abort with that map's own code. After an abort the earlier setting
// must still hold.
TEST(TraceSetters, KeywordMaps)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();

    trace->SetConversionByKeyword(QStringLiteral("admittance"));
    EXPECT_EQ(trace->ConversionType, ConvAdmittance);
    EXPECT_EQ(trace->GetConversionKeyword(), QStringLiteral("ADM"));
    // The keyword selects the kind of conversion without switching it on, so the displayed name
    // stays empty until SetConversion(true).
    EXPECT_EQ(trace->GetConversionName(), QString()); // conversion off
    trace->SetConversion(true);
    EXPECT_EQ(trace->GetConversionName(), QStringLiteral("Yr"));
    EXPECT_EQ(AbortCode([&] { trace->SetConversionByKeyword(QStringLiteral("Z")); }), 217);
    EXPECT_EQ(trace->ConversionType, ConvAdmittance);

    // Starts from 1 so that the 0 selected by the keyword is a visible change.
    trace->SetReflectionType(1);
    trace->SetReflectionTypeByKeyword(QStringLiteral("rtrip"));
    EXPECT_EQ(trace->ReflectionType, 0);
    EXPECT_EQ(trace->GetReflectionTypeKeyword(), QStringLiteral("RTRip"));
    EXPECT_EQ(AbortCode([&] { trace->SetReflectionTypeByKeyword(QStringLiteral("RT")); }), 219);

    trace->SetMetricSystemByKeyword(QStringLiteral("feet"));
    EXPECT_EQ(trace->GetMetricSystemKeyword(), QStringLiteral("FEET"));
    EXPECT_EQ(AbortCode([&] { trace->SetMetricSystemByKeyword(QStringLiteral("FE")); }), 224);

    trace->SetFormatByKeyword(QStringLiteral("plog"));
    EXPECT_EQ(trace->TraceFormat, FormatPlog);
    // Several keywords can share one format: "rlos" selects log magnitude like the plain keyword
    // would. The read-back therefore need not return the word that was sent.
    trace->SetFormatByKeyword(QStringLiteral("rlos"));
    EXPECT_EQ(trace->TraceFormat, FormatMlog);
    trace->SetFormatByKeyword(QStringLiteral("dswr"));
    EXPECT_EQ(trace->TraceFormat, FormatSwr);
    // "dswr" selects SWR together with the time domain transform, yet the format keyword reads
    // back as plain SWR.
    EXPECT_TRUE(trace->EnableTransform);
    EXPECT_EQ(trace->GetFormatKeyword(), QStringLiteral("SWR"));
    EXPECT_EQ(AbortCode([&] { trace->SetFormatByKeyword(QStringLiteral("smi")); }), 209);
    EXPECT_EQ(trace->TraceFormat, FormatSwr);

    // Data math needs a memory that fits; without one it stays NORM.
    for (const char *text : {"norm", "Add", "SUBTRACT"})
        EXPECT_EQ(AbortCode([&] { trace->SetDataMathByKeyword(QLatin1String(text)); }), 0);
    // Valid keywords without a memory are ignored silently, with abort code 0, whereas an unknown
    // word such as "SUB" aborts with 210 even then.
    EXPECT_EQ(trace->DataMath, MathNorm);
    EXPECT_EQ(AbortCode([&] { trace->SetDataMathByKeyword(QStringLiteral("SUB")); }), 210);
    // With a memory present the same "subtract" that had no effect above is now taken.
    TFObject::Create<TMemoryTrace>(trace->Memories, trace);
    trace->SetDataMathByKeyword(QStringLiteral("subtract"));
    EXPECT_EQ(trace->GetDataMath(), MathSubt);
    EXPECT_EQ(trace->GetDataMathKeyword(), QStringLiteral("SUBT"));
    EXPECT_EQ(trace->GetDataMathName(), QStringLiteral("D-M"));
}

TEST(TraceScale, ClampsPerFormat)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    EXPECT_EQ(trace->GetRefValue(), 0);
    EXPECT_EQ(trace->GetRefPosition(), 5);
    EXPECT_EQ(trace->GetScaleDiv(), 10);
    // The reference line sits at division 5 of 10, counted from the bottom, so the top is 0 + (10
    // - 5) * 10 = 50.
    EXPECT_EQ(trace->GetTopValue(), 50);

    // A scale of 0 would leave the trace without a height, so it is raised to 0.001; the upper
    // limit in this format is 200.
    trace->SetScaleDiv(0);
    EXPECT_EQ(trace->GetScaleDiv(), 0.001);
    trace->SetScaleDiv(1e6);
    EXPECT_EQ(trace->GetScaleDiv(), 200);

    trace->SetFormat(FormatSwr);
    trace->SetRefValue(-5);
    // A standing wave ratio cannot be below 1, so the reference is held there.
    EXPECT_EQ(trace->GetRefValue(), 1);
    trace->SetRefPosition(-3);
    EXPECT_EQ(trace->GetRefPosition(), 0);
    trace->SetRefPosition(99);
    EXPECT_EQ(trace->GetRefPosition(), 10);
    // Each format keeps its own scale.
    trace->SetFormat(FormatMlog);
    // The 200 set before the switch to SWR is back, and the position 10 set under SWR has not
    // leaked into this format.
    EXPECT_EQ(trace->GetScaleDiv(), 200);
    EXPECT_EQ(trace->GetRefPosition(), 5);

    // Smith and polar charts take the full scale.
    trace->SetFormat(FormatSmith);
    trace->SetScaleDivDisplay(2);
    // The displayed scale is the whole chart's, ten times the stored scale per division: 2 / 10 =
    // 0.2.
    EXPECT_DOUBLE_EQ(trace->GetScaleDiv(), 0.2);
    EXPECT_DOUBLE_EQ(trace->GetScaleDivDisplay(), 2);
}

// The values run from -12.3 to 4.1, a spread of 16.4 or 1.64 per division, which goes up to the
// grid value 2. Their middle, -4.1, is rounded to the nearest multiple of 2, giving -4. The screen
// then covers -14 to 6 and holds both extremes.
TEST(TraceScale, AutoScaleRoundsToAGrid)
{
    TTraceChannel channel;
    TMeasurement *trace = channel.AddTrace();
    std::vector<TComplex> values(trace->GetPointCount(), TComplex{-1, 0});
    values[10] = {-12.3, 0};
    values[150] = {4.1, 0};
    trace->SetFormattedData(values);
    trace->AutoScale();
    EXPECT_DOUBLE_EQ(trace->GetScaleDiv(), 2);
    EXPECT_DOUBLE_EQ(trace->GetRefValue(), -4); // the middle line shows -4

    // A flat trace keeps its scale.
    trace->SetFormattedData(std::vector<TComplex>(trace->GetPointCount(), TComplex{3, 0}));
    // A spread of 0 yields no usable scale. 7 differs from the 2 found above, so an automatic
    // scale that ran anyway would show.
    trace->SetScaleDiv(7);
    trace->AutoScale();
    EXPECT_EQ(trace->GetScaleDiv(), 7);
}

// With 201 points from 100 to 300 the step is 1, so point i lies at 100 + i and the expected
// indices can be read off the stimuli.
TEST(TraceAccess, PointSearchAndInterpolation)
{
    TTraceChannel channel(201, 100, 300);
    TMeasurement *trace = channel.AddTrace();
    ASSERT_DOUBLE_EQ(trace->GetStimulus(200), 300);
    // 150.5 is exactly between points 50 and 51, and the tie goes to the lower one. Stimuli
    // outside the sweep give the nearest end point.
    EXPECT_EQ(trace->FindPointIndex(150.5), 50);
    EXPECT_EQ(trace->FindPointIndex(150), 50);
    EXPECT_EQ(trace->FindPointIndex(99), 0);
    EXPECT_EQ(trace->FindPointIndex(301), 200);

    // The phase is wrapped after interpolating the plain numbers.
    trace->SetFormat(FormatPhase);
    std::vector<TComplex> values(201, TComplex{0, 0});
    values[50] = {170, 0};
    values[51] = {-170, 0};
    values[60] = {-170, 0};
    values[61] = {-190, 0};
    trace->SetFormattedData(values);
    // The mean of 170 and -170 is 0. Interpolating along the shorter way round the circle would
    // give 180 instead.
    EXPECT_NEAR(trace->InterpolateValue(150.5), 0, 1e-9);
    EXPECT_NEAR(trace->InterpolateValue(160.5), 180, 1e-9); // -180 reads as 180
    // Subtracting 360 from 1e300 changes nothing in a double, so a wrap by repeated subtraction
    // would never end. The result only has to come back within (-180, 180].
    values[70] = {1e300, 0};
    values[71] = {1e300, 0};
    trace->SetFormattedData(values);
    const double far = trace->InterpolateValue(170.5);
    EXPECT_TRUE(far > -180 && far <= 180) << far;
    trace->SetFormat(FormatMlog);
    values[50] = {1, 2};
    values[51] = {3, -2};
    trace->SetFormattedData(values);
    // A quarter of the way from point 50 to 51: Re = 1 + 0.25 * 2 = 1.5 and Im = 2 - 0.25 * 4 = 1.
    const TComplex c = trace->InterpolateComplex(150.25);
    EXPECT_NEAR(c.Re, 1.5, 1e-9);
    EXPECT_NEAR(c.Im, 1, 1e-9);

    // A logarithmic sweep searches on its own axis.
    channel.Range->SetSweepType(SweepLog);
    // The trace has to take over the changed range before its stimuli are read. The factor
    // 1.000001 is far below the ratio of neighbouring points, about 1.0055, so the same index must
    // come back; at point 200 it also passes the stop.
    trace->AdaptToRange();
    for (int i : {0, 17, 123, 200})
        EXPECT_EQ(trace->FindPointIndex(trace->GetStimulus(i) * 1.000001), i);
}

TEST(TraceAccess, StimulusOfZeroSpanAndTimeAxis)
{
    TTraceChannel channel(101, 100, 300);
    TMeasurement *trace = channel.AddTrace();
    trace->SetTransformEnabled(true);
    // Written directly to the fields, so no setter limits apply. 101 points over 10 ns are 0.1 ns
    // apart, which puts point 50 at -2 + 5 = 3.
    trace->TransformStart = -2e-9;
    trace->TransformStop = 8e-9;
    EXPECT_DOUBLE_EQ(trace->GetStimulus(0), -2);
    EXPECT_DOUBLE_EQ(trace->GetStimulus(50), 3);
    EXPECT_DOUBLE_EQ(trace->GetStimulus(100), 8); // the last sample is the stop
    EXPECT_EQ(trace->GetStimulusUnit(), QStringLiteral("s"));
    // Stimuli on the time axis are shown in nanoseconds but kept in seconds, hence the factor
    // 1e-9.
    EXPECT_DOUBLE_EQ(trace->DisplayToStimulus(5), 5e-9);

    channel.Range->SetSpan(0);
    ASSERT_TRUE(channel.Range->IsZeroSpan());
    // Adapting to a zero span also switches the transform off, so the axis becomes the sweep's own
    // time.
    trace->AdaptToRange();
    EXPECT_FALSE(trace->EnableTransform);
    const double duration = channel.Range->ZeroSpanDuration();
    // A point is stamped with the end of its share of the sweep, (i + 1) * duration / 101, so the
    // first is not 0 and the last is the full duration.
    EXPECT_DOUBLE_EQ(trace->GetStimulus(0), duration / 101);
    EXPECT_DOUBLE_EQ(trace->GetStimulus(100), duration);
    EXPECT_DOUBLE_EQ(trace->DisplayToStimulus(50), 0.05);
    EXPECT_DOUBLE_EQ(trace->StimulusToDisplay(0.05), 50);
}

// The computable range is one over the frequency step: 1000 MHz / 200 steps = 5 MHz, which gives
// 200 ns either way. Reflection type 1 halves it.
TEST(TraceTime, ComputableRangeAndWindow)
{
    TTraceChannel channel(201, 100, 1100);
    TMeasurement *trace = channel.AddTrace();
    EXPECT_NEAR(trace->GetMaxTime(), 200e-9, 1e-20);
    EXPECT_NEAR(trace->GetMinTime(), -200e-9, 1e-20);
    trace->SetReflectionType(1);
    EXPECT_NEAR(trace->GetMaxTime(), 100e-9, 1e-20);
    trace->SetReflectionType(0);

    trace->SetTransformStart(1);
    // A start of 1 s is pulled back to 1 ps below the maximum, since the window may not become
    // narrower than that.
    EXPECT_NEAR(trace->TransformStart, 200e-9 - 1e-12, 1e-20);
    EXPECT_NEAR(trace->TransformStop, 200e-9, 1e-20);
    // The flag records which pair was set last: start and stop clear it, the centre sets it.
    EXPECT_FALSE(trace->TimeCenterPriority);
    trace->SetTransformStart(-5e-9);
    trace->SetTransformStop(5e-9);
    trace->SetTransformCenter(1); // pulled to Max: the narrowest window
    EXPECT_NEAR(trace->GetTransformCenter(), 200e-9, 1e-20);
    EXPECT_NEAR(trace->GetTransformSpan(), 1e-12, 1e-20);
    EXPECT_TRUE(trace->TimeCenterPriority);
    trace->SetTransformSpan(50e-9);
    // A span of 50 ns around 200 ns would reach 225 ns. The window is shifted back to end at 200
    // ns, so the span is kept and the centre gives way.
    EXPECT_NEAR(trace->TransformStart, 150e-9, 1e-18);
    EXPECT_NEAR(trace->TransformStop, 200e-9, 1e-18);

    // Distances with the cable's velocity factor.
    channel.Window.Velocity = 0.66;
    trace->SetTransformStart(10e-9);
    trace->SetMetricSystem(1);
    // 10 ns * 299792458 m/s * 0.66 = 1.9786 m. Reflection type 0 is active here, so the distance
    // is not halved.
    EXPECT_NEAR(trace->GetTransformStartInUnits(), 1.9786302228, 1e-9);
    // Moved away first, so that the conversion from metres has to bring back the 10 ns.
    trace->SetTransformStart(0);
    trace->SetTransformStartInUnits(1.9786302228);
    EXPECT_NEAR(trace->TransformStart, 10e-9, 1e-17);
    trace->SetMetricSystem(2);
    EXPECT_NEAR(trace->GetTransformStartInUnits(), 1.9786302228 / 0.3048, 1e-9);
    trace->SetMetricSystem(0);
    EXPECT_NEAR(trace->GetTransformStartInUnits(), 10, 1e-9);
    trace->SetTransformSpanInUnits(20);
    EXPECT_NEAR(trace->GetTransformSpan(), 20e-9, 1e-17);

    channel.Range->SetSpan(0);
    // A zero span has no frequency step to take the reciprocal of, so fixed limits stand in for
    // the range.
    EXPECT_EQ(trace->GetMaxTime(), 1e5);
    EXPECT_EQ(trace->GetMinTime(), -1e5);
}

// A channel whose point list is empty or holds one point: nothing reads
// outside the arrays.
TEST(TraceAccess, ShortTraces)
{
    TTraceChannel channel(11, 100, 110);
    TMeasurement *trace = channel.AddTrace();
    trace->SetFormat(FormatGDelay);
    // Copied by value, because Clear() empties the list the point belongs to.
    const TFPoint first = *channel.Range->Point(0);
    channel.Range->Clear();
    channel.Range->AppendPoint(first.Frequency, first.Power, first.IFBW, first.Setup,
                               first.ActualFrequency) = first;
    trace->AdaptToRange();
    ASSERT_EQ(trace->GetPointCount(), 1u);
    // Group delay comes from the phase difference between points, so a single point has none and
    // reads 0, both here and on the per-point path below.
    EXPECT_EQ(trace->Processed[0].Re, 0);
    channel.Range->LastPoint = 0;
    trace->UpdatePoint();
    EXPECT_EQ(trace->Processed[0].Re, 0);

    channel.Range->Clear();
    trace->AdaptToRange();
    ASSERT_EQ(trace->GetPointCount(), 0u);
    EXPECT_EQ(trace->FindPointIndex(100), 0);
    EXPECT_EQ(trace->InterpolateValue(100), 0);
    EXPECT_EQ(trace->GetValue(0), 0);
    EXPECT_EQ(trace->GetStimulus(0), 0);
    // With no values there are no extremes, so both automatic functions must leave the scale
    // alone.
    const double scale = trace->GetScaleDiv();
    trace->AutoScale();
    trace->AutoReference();
    EXPECT_EQ(trace->GetScaleDiv(), scale);
    EXPECT_TRUE(trace->GetValueArray().empty());
    channel.Range->LastPoint = 3;
    trace->UpdatePoint(); // a stale point index is ignored
    trace->EndOfSweep();
}

// The plot takes the displayed values and their stimuli as whole arrays.
TEST(TraceAccess, ArraysForThePlot)
{
    TTraceChannel channel(11, 100, 200);
    TMeasurement *trace = channel.AddTrace();
    // The values are real and positive, so their linear magnitude is the value itself: point 3
    // gives 0.4.
    channel.SetParameter(0, 0, [](int i) { return TComplex{0.1 * (i + 1), 0}; });
    trace->SetFormat(FormatMlin);
    const std::span<const double> stimuli = trace->GetStimulusArray();
    const std::span<const double> values = trace->GetValueArray();
    ASSERT_EQ(stimuli.size(), 11u);
    ASSERT_EQ(values.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(stimuli[std::size_t(i)], channel.Range->Point(i)->Frequency);
        EXPECT_NEAR(values[std::size_t(i)], 0.1 * (i + 1), 1e-12);
    }
    // While a hold is on the plot shows the hold buffer.
    trace->HoldBuffer[4] = {9, 0};
    EXPECT_EQ(trace->GetDisplayedData()[4].Re, trace->Processed[4].Re);
    // Set directly rather than through SetHoldType, which could restart the hold and overwrite the
    // 9 placed in the buffer.
    trace->HoldType = HoldMax;
    EXPECT_EQ(trace->GetDisplayedData()[4].Re, 9);
    EXPECT_EQ(trace->GetValueArray()[4], 9);
}

// The plot reads whole ranges of values and stimuli at once; every entry is
// bit for bit what the per-point reads give, 0 outside the trace, in every
// case the per-point reads tell apart.
TEST(TraceAccess, RangeReadsEqualPointReads)
{
    // One way of bringing a trace into a state the per-point reads treat differently. Set is a
    // plain function pointer, so the lambdas cannot capture and get the channel and trace as
    // arguments.
    struct TCase {
        const char *Name;
        void (*Set)(TTraceChannel &, TMeasurement &);
        // The stimuli are the channel's, the same for every such trace.
        bool ChannelStimuli = true;
    };
    const TCase cases[] = {
        {"log magnitude", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatMlog); }},
        // Zeros stay stored as they are and read as 1e-10.
        {"real", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatReal); }},
        {"phase", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatPhase); }},
        {"group delay", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatGDelay); }, false},
        {"smith", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatSmith); }},
        {"admittance", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatSadm); }},
        {"polar log", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatPlog); }},
        {"smith lin", [](TTraceChannel &, TMeasurement &t) { t.SetFormat(FormatSlin); }},
        // A hold buffer shorter than the trace: the rest reads the processed
        // values.
        {"short hold",
         [](TTraceChannel &, TMeasurement &t) {
             t.SetFormat(FormatMlin);
             t.HoldType = HoldMax;
             // Only 7 of the 23 points are held, so the read has to change source in mid-range.
             // The zero at entry 2 puts the zero case into the hold part as well.
             t.HoldBuffer.assign(7, TComplex{3, 1});
             t.HoldBuffer[2] = {0, 0};
         }},
        {"time domain", [](TTraceChannel &, TMeasurement &t) { t.SetTransformEnabled(true); },
         false},
        {"zero span",
         [](TTraceChannel &c, TMeasurement &t) {
             c.Range->SetSpan(0);
             t.AdaptToRange();
         }},
        {"power sweep",
         [](TTraceChannel &c, TMeasurement &t) {
             c.Range->SetSweepType(SweepPow);
             t.AdaptToRange();
         }},
    };
    // Compares bit patterns because == treats 0 and -0 as equal and NaN as different from itself.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const TCase &c : cases) {
        TTraceChannel channel(23, 100, 320);
        TMeasurement *trace = channel.AddTrace();
        // Every fifth point is exactly zero, so the formats' handling of zeros is covered along
        // with ordinary values.
        channel.SetParameter(0, 0, [](int i) {
            return i % 5 == 0 ? TComplex{0, 0} : TComplex{0.3 * std::sin(i), 0.2 * std::cos(3 * i)};
        });
        trace->Recalculate();
        c.Set(channel, *trace);
        const int n = static_cast<int>(trace->GetPointCount());
        ASSERT_GT(n, 10) << c.Name;
        EXPECT_EQ(trace->HasChannelStimuli(), c.ChannelStimuli) << c.Name;
        // Another parameter in another format: where the stimuli are the channel's, they must
        // match this trace bit for bit too.
        TMeasurement *other = channel.AddTrace(MeasS21, FormatPhase);
        other->Recalculate();
        for (int i = 0; i < n && c.ChannelStimuli; ++i)
            EXPECT_EQ(bits(trace->GetStimulus(i)), bits(other->GetStimulus(i))) << c.Name << i;
        // Whole, partly before, partly after, wholly outside, empty.
        for (const auto &[first, count] : {std::pair(0, n), std::pair(-3, 9), std::pair(n - 4, 9),
                                           std::pair(n + 2, 3), std::pair(5, 0)}) {
            // Prefilled with -1, so an entry the range read skips cannot pass for the 0 expected
            // outside the trace. For example, first = -3 with 9 entries must give three zeros and
            // then points 0 to 5.
            std::vector<double> values(static_cast<std::size_t>(count), -1);
            std::vector<double> stimuli(values);
            trace->ReadValues(first, values);
            trace->ReadStimuli(first, stimuli);
            for (int j = 0; j < count; ++j) {
                const auto k = static_cast<std::size_t>(j);
                EXPECT_EQ(bits(values[k]), bits(trace->GetValue(first + j)))
                    << c.Name << " value " << first + j;
                EXPECT_EQ(bits(stimuli[k]), bits(trace->GetStimulus(first + j)))
                    << c.Name << " stimulus " << first + j;
            }
        }
    }
}
