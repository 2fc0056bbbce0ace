// One marker: its defaults, the movers and their notifications, the update
// after a sweep, tracking, relative read-out, the value texts with their
// equivalent elements, the marker-to functions, keywords and hover.

#include "MarkerFixture.h"

#include "MemoryList.h"
#include "UnitsDM.h"

#include <cmath>
#include <numbers>

namespace
{

// Every test gets its own trace of 201 points from 100 to 300 MHz, so the step is 1 MHz and point
// i stands at 100 + i. The constructor body runs after the members are built, so T is constructed
// before Units is set; the destructor clears Units before T and FUnits go, so the global never
// outlives the object it points to.
class MarkerTest : public ::testing::Test
{
protected:
    MarkerTest() { Units = &FUnits; }
    ~MarkerTest() override { Units = nullptr; }

    TMarkerList &List() { return *T.Trace->Markers; }
    // A running total that the setup calls may raise as well, so tests take a count first and
    // compare the difference.
    std::size_t Events() const { return T.Channel.Window.Senders.size(); }

    TUnits FUnits;
    TValueTrace T{201, 100, 300};
};

// The reflection coefficient of impedance z against 50 Ohm.
TComplex Gamma(TComplex z)
{
    // Example: z = 50 + 50j gives 50j / (100 + 50j) = 0.2 + 0.4j.
    const TComplex z0{50, 0};
    return (z - z0) / (z + z0);
}

} // namespace

TEST_F(MarkerTest, NewMarkerStandsAtTheMiddleWithTheWholeSweepAsRange)
{
    T.Set([](double f) { return -f / 10; });
    const std::size_t before = Events();
    ASSERT_TRUE(List().AddMarker());
    EXPECT_EQ(Events(), before + 1) << "the list notifies, once";
    const TMarker &m = *List().FindMarker(0);
    EXPECT_EQ(m.RelativeX, 0.5);
    EXPECT_DOUBLE_EQ(m.Argument, 200);
    EXPECT_DOUBLE_EQ(m.Value, -20);
    EXPECT_DOUBLE_EQ(m.SearchStart, 100);
    EXPECT_DOUBLE_EQ(m.SearchStop, 300);
    EXPECT_EQ(m.MarkerSearch, SearchMax);
    EXPECT_EQ(m.PeakExcursion, 1.0);
    EXPECT_EQ(m.TargetTrans, 2);
    EXPECT_FALSE(m.Tracking);
    EXPECT_EQ(m.MemoryValue, 0);
}

TEST_F(MarkerTest, MoversClampAndNotifyOnlyOnChange)
{
    T.Set([](double f) { return f / 100; });
    TMarker &m = T.Marker();
    // Two moves count: 50 clamps to 100 and 400 clamps to 300. The calls after them, one with the
    // stimulus the marker already has and one with NaN, add nothing.
    std::size_t before = Events();
    m.SetArgument(50);
    EXPECT_DOUBLE_EQ(m.Argument, 100);
    EXPECT_EQ(m.RelativeX, 0);
    EXPECT_DOUBLE_EQ(m.Value, 1);
    m.SetArgument(400);
    EXPECT_DOUBLE_EQ(m.Argument, 300);
    EXPECT_EQ(m.RelativeX, 1);
    EXPECT_EQ(Events(), before + 2);
    m.SetArgument(300);
    m.SetArgument(std::nan(""));
    EXPECT_EQ(Events(), before + 2);

    m.SetRelativeX(0.25);
    EXPECT_DOUBLE_EQ(m.Argument, 150);
    EXPECT_DOUBLE_EQ(m.Value, 1.5);
    before = Events();
    // A step of 1e-14 is too small to count as a change, so the single event comes from the next
    // call, where -3 clamps to 0.
    m.SetRelativeX(0.25 + 1e-14);
    m.SetRelativeX(-3);
    EXPECT_EQ(m.RelativeX, 0);
    EXPECT_EQ(Events(), before + 1);
}

TEST_F(MarkerTest, UpdateKeepsTheStimulusAndClampsIntoANarrowerSweep)
{
    T.Set([](double f) { return f / 100; });
    List().AddMarker();
    List().AddMarker();
    TMarker &outside = *List().FindMarker(0);
    TMarker &inside = *List().FindMarker(1);
    outside.SetArgument(280);
    inside.SetArgument(150);
    // The axis shrinks to 100..250 MHz. The marker at 150 keeps its stimulus and its fraction is
    // worked out anew, from 50/200 to 50/150; the one at 280 no longer fits and goes to the new
    // end.
    T.Channel.Range->SetStopFrequency(250);
    T.Trace->AdaptToRange();
    ASSERT_DOUBLE_EQ(T.Last(), 250);
    EXPECT_DOUBLE_EQ(outside.Argument, 250);
    EXPECT_EQ(outside.RelativeX, 1);
    EXPECT_DOUBLE_EQ(inside.Argument, 150);
    EXPECT_NEAR(inside.RelativeX, 50.0 / 150, 1e-12);
}

TEST_F(MarkerTest, TrackingFollowsEverySweep)
{
    T.Set([](double f) { return -std::fabs(f - 120); });
    TMarker &m = T.Marker();
    // The search is still the default, the maximum, which lies at 120. Switching tracking on does
    // not move the marker; the update does.
    m.SetTracking(true);
    EXPECT_TRUE(m.Update());
    EXPECT_DOUBLE_EQ(m.Argument, 120);
    // New data: the marker moves with the maximum at the sweep's end.
    T.Set([](double f) { return -std::fabs(f - 230); });
    // No call to Update here: setting the new data has already moved the tracking marker.
    EXPECT_DOUBLE_EQ(m.Argument, 230);
    m.SetTracking(false);
    T.Set([](double f) { return -std::fabs(f - 170); });
    EXPECT_DOUBLE_EQ(m.Argument, 230);
    EXPECT_FALSE(m.Update());
    // An explicit search runs even with tracking off. The lowest value is at the end farther from
    // 170: -130 at 300 MHz against -70 at 100 MHz.
    EXPECT_TRUE(m.SetSearchAndRun(SearchMin));
    EXPECT_DOUBLE_EQ(m.Argument, 300);
}

TEST_F(MarkerTest, ReadsRelativeToTheReferenceMarker)
{
    T.Set([](double f) { return f / 100; });
    TMarker &m = T.Marker();
    m.SetArgument(200);
    List().SetEnableReference(true);
    TMarker &ref = *List().GetReferenceMarker();
    ref.SetArgument(150);
    EXPECT_DOUBLE_EQ(ref.GetRelativeArgument(), 150) << "the reference reads absolute values";
    EXPECT_DOUBLE_EQ(m.GetRelativeArgument(), 50);
    EXPECT_DOUBLE_EQ(m.GetRelativeValue(), 0.5);
    EXPECT_DOUBLE_EQ(m.GetRelativeComplexValue().Re, 0.5);
    EXPECT_DOUBLE_EQ(m.GetArgumentSI(), 50e6);
    // The SI setter takes Hz and, like the getter, counts from the reference: 150 MHz + 100 MHz =
    // 250 MHz.
    m.SetArgumentSI(100e6);
    EXPECT_DOUBLE_EQ(m.Argument, 250);
    m.SetRelativeArgument(0);
    EXPECT_DOUBLE_EQ(m.Argument, 150);
    List().SetEnableReference(false);
    EXPECT_DOUBLE_EQ(m.GetRelativeArgument(), 150);
    EXPECT_DOUBLE_EQ(m.GetFrequency(), 150);
}

TEST_F(MarkerTest, ValueTextsWithEquivalentElements)
{
    // The element follows the value text after a blank, and a positive
    // number's text begins with one. At 100 MHz: 50 Ohm of reactance is 79.577 nH, -50 Ohm 31.831
    // pF; a susceptance of -0.01 S is 159.15 nH, one of 0.01 S 15.915 pF.
    TMarker &m = T.Marker();
    // Only the end of the text is compared, so the numbers in front of it, such as the resistance,
    // are not checked here.
    struct TCase {
        int Format;
        TComplex Stored;
        const char *Ends;
    };
    // The admittance rows use the same impedances as the Smith rows: 1 / (50 + 50j) = 0.01 - 0.01j
    // S, so the negative susceptance reads as an inductor and its conjugate as a capacitor.
    const TCase cases[] = {
        {FormatSmith, Gamma({50, 50}), "Ohm  79.577 nH"},
        {FormatSmith, Gamma({50, -50}), "Ohm  31.831 pF"},
        {FormatSadm, Gamma({50, 50}), "S  159.15 nH"},
        {FormatSadm, Gamma({50, -50}), "S  15.915 pF"},
        {FormatMlog, {-3.5, 0}, "-3.5000 dB"},
        {FormatPhase, {45, 0}, "45.000 \u00B0"},
        {FormatSlog, {0, 0.5}, "90.000 \u00B0"},
    };
    for (const TCase &c : cases) {
        T.Trace->SetFormat(c.Format);
        std::vector<TComplex> data(201, c.Stored);
        T.Trace->SetFormattedData(data);
        // The elements depend on the frequency: 50 Ohm / (2 pi 100 MHz) = 79.577 nH. Every point
        // holds the same value, so only the marker's frequency matters.
        m.SetArgument(100);
        EXPECT_TRUE(m.GetValueText().endsWith(QString::fromUtf8(c.Ends)))
            << c.Format << " " << m.GetValueText().toStdString();
    }
    T.Trace->SetFormat(FormatComplex);
    EXPECT_EQ(m.GetValueText(), QString());

    // IMAG shows the element only while the impedance conversion is on, and
    // never in the memory text.
    T.Trace->SetFormat(FormatImag);
    T.Trace->SetFormattedData(std::vector<TComplex>(201, TComplex{-50, 0}));
    // The marker already stands at 100, and setting the same stimulus again counts as no change;
    // going by way of 101 makes both calls real moves.
    m.SetArgument(101);
    m.SetArgument(100);
    EXPECT_FALSE(m.GetValueText().contains(QLatin1String("pF")));
    T.Trace->SetConversion(true);
    T.Trace->SetFormattedData(std::vector<TComplex>(201, TComplex{-50, 0}));
    EXPECT_TRUE(m.GetValueText().endsWith(QLatin1String("Ohm  31.831 pF")))
        << m.GetValueText().toStdString();
    // The same -50 that gives 31.831 pF in the value text must end at the unit here.
    m.MemoryValue = -50;
    EXPECT_TRUE(m.GetMemoryValueText().endsWith(QLatin1String("Ohm")))
        << m.GetMemoryValueText().toStdString();
}

TEST_F(MarkerTest, MemoryValuesFollowTheActiveMemoryAndStayWithoutOne)
{
    // Point i holds 0.001 i, so 150 MHz (i = 50) reads 0.050 and 151 MHz reads 0.051.
    T.Channel.SetParameter(0, 0, [](int i) { return TComplex{0.001 * i, 0}; });
    T.Trace->Recalculate();
    TMemoryTrace *memory = TFObject::Create<TMemoryTrace>(T.Trace->Memories, T.Trace);
    TMarker &m = T.Marker();
    m.SetArgument(150.5);
    // The memory's values in the trace's format (log magnitude), halfway
    // between the points at 150 and 151 MHz.
    const double expected = (20 * std::log10(0.050) + 20 * std::log10(0.051)) / 2;
    // The mean is taken of the dB values, about -25.9346. Interpolating the linear values first
    // would give 20 log10(0.0505), about -25.9342, far outside the tolerance.
    EXPECT_NEAR(m.MemoryValue, expected, 1e-12);
    EXPECT_NEAR(m.MemoryComplexValue.Re, expected, 1e-12);
    TFObject::Destroy(memory);
    // At 250 MHz the memory held 0.150, so an unchanged value shows that the marker keeps its last
    // reading once the memory is gone.
    m.SetArgument(250);
    EXPECT_NEAR(m.MemoryValue, expected, 1e-12);
}

TEST_F(MarkerTest, MarkerToFunctionsSetTheChannelAndTheReference)
{
    T.Set([](double f) { return -f / 10; });
    TMarker &m = T.Marker();
    m.SetArgument(150);
    m.ApplyMarkerToKeyword(QStringLiteral("RLEVel"));
    EXPECT_DOUBLE_EQ(T.Trace->GetRefValue(), -15);
    // The order of the steps matters, since each one narrows the sweep: 150..300 after this,
    // 150..250 after the stop. The next marker positions, 250 and 220, lie inside what is left and
    // are not clamped.
    m.ApplyMarkerToKeyword(QStringLiteral("star"));
    EXPECT_DOUBLE_EQ(T.Channel.Range->MinFrequency, 150);
    m.SetArgument(250);
    m.ApplyMarkerToKeyword(QStringLiteral("STOP"));
    EXPECT_DOUBLE_EQ(T.Channel.Range->MaxFrequency, 250);
    m.SetArgument(220);
    m.ApplyMarkerToKeyword(QStringLiteral("Center"));
    EXPECT_DOUBLE_EQ(T.Channel.Range->CenterFrequency(), 220);
    m.ApplyMarkerToKeyword(QStringLiteral("xyz"));
    EXPECT_DOUBLE_EQ(T.Channel.Range->CenterFrequency(), 220);
}

TEST_F(MarkerTest, Keywords)
{
    TMarker &m = T.Marker();
    struct TCase {
        const char *Text;
        int Search;
    };
    // The rows run in order on one marker. "XYZ" and "mi" are not recognised and must leave the 5
    // set by "RPE", so moving them changes what they expect.
    const TCase cases[] = {{"peak", 2}, {"MAXimum", 0}, {"ltarget", 7}, {"RPE", 5},
                           {"XYZ", 5},  {"mi", 5},      {"TARG", 6}};
    for (const TCase &c : cases) {
        m.SetMarkerSearchKeyword(QLatin1String(c.Text));
        EXPECT_EQ(m.MarkerSearch, c.Search) << c.Text;
    }
    m.SetMarkerSearch(SearchPeakMax);
    EXPECT_EQ(m.GetMarkerSearchKeyword(), QStringLiteral("PEAK"));
    m.SetMarkerSearch(12);
    EXPECT_EQ(m.GetMarkerSearchKeyword(), QString());
    m.SetPeakPolarityKeyword(QStringLiteral("negative"));
    EXPECT_EQ(m.PeakPolarity, 1);
    EXPECT_EQ(m.GetPeakPolarityKeyword(), QStringLiteral("NEG"));
    m.SetTargetTransKeyword(QStringLiteral("pos"));
    EXPECT_EQ(m.GetTargetTransKeyword(), QStringLiteral("POS"));
    // An unknown word keeps the 0 that "pos" has set.
    m.SetTargetTransKeyword(QStringLiteral("up"));
    EXPECT_EQ(m.TargetTrans, 0);
    m.SetTargetTrans(-1);
    EXPECT_EQ(m.GetTargetTransKeyword(), QString());
}

TEST_F(MarkerTest, SearchSettingsAreClampedAndNotifyWithoutSearching)
{
    T.Set([](double f) { return -std::fabs(f - 120); });
    TMarker &m = T.Marker();
    const std::size_t before = Events();
    m.SetSearchStart(50);
    m.SetSearchStop(1000);
    EXPECT_DOUBLE_EQ(m.SearchStart, 100);
    EXPECT_DOUBLE_EQ(m.SearchStop, 300);
    m.SetSearchStop(250);
    m.SetTargetValue(1e9);
    EXPECT_DOUBLE_EQ(m.TargetValue, T.Trace->GetRefValueMax());
    m.SetTracking(true);
    m.SetTracking(true);
    // The three events are the stop at 250, the target and the first switch to tracking. The start
    // of 50 and the stop of 1000 clamp to the values already there, and the second switch changes
    // nothing.
    EXPECT_EQ(Events(), before + 3);
    EXPECT_DOUBLE_EQ(m.Argument, 200) << "nothing searched";
    // The range search takes the range.
    m.SetSearchRangeOn(true);
    m.SetSearchStart(150);
    ASSERT_TRUE(m.Search());
    // The range 150..250 leaves out the peak at 120, and the values fall from there on, so the
    // largest one in range is at its lower end.
    EXPECT_DOUBLE_EQ(m.Argument, 150);
}

TEST_F(MarkerTest, Hover)
{
    TMarker &m = T.Marker();
    // The numbers are left, top, right and bottom edges: (10, 20) is inside, while x = 30 is
    // already outside. UpdateHover and ClearHover return whether the state changed, not the state
    // itself.
    m.HoverRect = {10, 20, 30, 40};
    EXPECT_TRUE(m.UpdateHover(10, 20));
    EXPECT_TRUE(m.Hover);
    EXPECT_FALSE(m.UpdateHover(29, 39));
    EXPECT_TRUE(m.UpdateHover(30, 25));
    EXPECT_FALSE(m.Hover);
    EXPECT_FALSE(m.ClearHover());
    m.UpdateHover(15, 25);
    EXPECT_TRUE(m.ClearHover());
}

TEST_F(MarkerTest, MarkersKeepTheirFractionsWhenTheAxisChanges)
{
    T.Set([](double f) { return f / 100; });
    List().AddMarker();
    List().AddMarker();
    List().FindMarker(0)->SetArgument(150);
    List().FindMarker(1)->SetArgument(250);
    List().SetEnableReference(true);
    // Unlike a narrower sweep, where the stimulus is kept, a change of axis keeps the fraction,
    // and the stimulus follows from it in the new unit.
    auto expectFractions = [&](const char *what) {
        const double fractions[] = {0.25, 0.75};
        for (int i = 0; i < 2; ++i) {
            const TMarker &m = *List().FindMarker(i);
            EXPECT_NEAR(m.RelativeX, fractions[i], 1e-12) << what;
            EXPECT_NEAR(m.Argument, T.Trace->FractionToStimulus(fractions[i]), 1e-9) << what;
        }
        EXPECT_NEAR(List().GetReferenceMarker()->RelativeX, 0.5, 1e-12) << what;
    };
    T.Trace->SetTransformEnabled(true);
    // If the transform stayed off, the axis would still be frequency and the fraction checks would
    // pass without testing anything.
    ASSERT_TRUE(T.Trace->EnableTransform);
    expectFractions("time axis in ns");
    const double ns = List().FindMarker(1)->Argument;
    T.Trace->SetMetricSystem(1);
    expectFractions("distance axis in metres");
    // Shows that the switch to metres really changed the axis; equal fractions alone would not.
    EXPECT_NE(List().FindMarker(1)->Argument, ns);
    T.Trace->SetTransformEnabled(false);
    expectFractions("frequency axis");
    EXPECT_DOUBLE_EQ(List().FindMarker(0)->Argument, 150);
}
