// The marker list: numbering on adding and deleting, the reference marker,
// the rules that keep result groups on existing markers, the statistics and
// flatness results, the bandwidth keywords, the read-out table position,
// coupling across four traces, and the state keys with damaged files.

#include "MarkerFixture.h"

#include "FastIni.h"
#include "MeasureList.h"

#include <cmath>

namespace
{

// Each test gets a fresh list on a log-magnitude trace of 201 points from 100 to 300 MHz. The step
// is 1 MHz, so the round stimuli used below fall exactly on points and can be compared without
// interpolation.
class MarkerListTest : public ::testing::Test
{
protected:
    TMarkerList &List() { return *T.Trace->Markers; }
    // The window records one sender per notification, so the difference between two readings tells
    // whether a call notified, and how often.
    std::size_t Events() const { return T.Channel.Window.Senders.size(); }
    // The numbers of the ordinary markers in list order, and their stimuli.
    std::vector<int> Numbers()
    {
        // The reference marker is left out because its number, 15, is fixed and takes no part in
        // renumbering. List order is kept, so markers with the right numbers in the wrong order
        // would show as well.
        std::vector<int> numbers;
        for (int k = 0; k < List().Count(); ++k)
            if (!List().GetItem(k)->IsReference())
                numbers.push_back(List().GetItem(k)->Tag);
        return numbers;
    }

    TValueTrace T{201, 100, 300};
};

} // namespace

TEST_F(MarkerListTest, AddingNumbersAndTheSixteenthIsRefused)
{
    // Ordinary markers take the numbers 0 to 14 in order, and each new one becomes the active
    // marker. Number 15 belongs to the reference marker, which is why the sixteenth ordinary
    // marker has no number left.
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(List().AddMarker());
        EXPECT_EQ(List().ActiveMarker, i);
    }
    // A refused marker must leave no trace: no notification, no change in the count and no gap in
    // the numbers.
    const std::size_t before = Events();
    EXPECT_FALSE(List().AddMarker());
    EXPECT_EQ(Events(), before);
    EXPECT_EQ(List().GetMarkerCount(), 15);
    std::vector<int> expected(15);
    for (int i = 0; i < 15; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(Numbers(), expected);
}

TEST_F(MarkerListTest, DeletingTheActiveMarkerRenumbers)
{
    struct TCase {
        int Active;
        int ActiveAfter;
        double FirstAfter; // stimulus of the marker numbered 0 afterwards
        double SecondAfter;
    };
    // The markers stand at 110, 120 and 130. Deleting number 1 leaves 110 and 130, and the marker
    // at 130 moves down from number 2 to 1. The active number steps down by one but stays at 0
    // when marker 0 goes, so the marker formerly numbered 1 is then active.
    const TCase cases[] = {{1, 0, 110, 130}, {0, 0, 120, 130}, {2, 1, 110, 120}};
    for (const TCase &c : cases) {
        // The list can only delete its active marker, so emptying it means activating the first
        // item by its own number each time. The loop relies on every deletion succeeding.
        while (List().Count() > 0) {
            List().SetActiveMarker(List().GetItem(0)->Tag);
            List().DeleteActiveMarker();
        }
        for (int i = 0; i < 3; ++i) {
            List().AddMarker();
            List().FindMarker(i)->SetArgument(110 + 10 * i);
        }
        List().SetActiveMarker(c.Active);
        List().DeleteActiveMarker();
        EXPECT_EQ(Numbers(), (std::vector<int>{0, 1})) << c.Active;
        EXPECT_EQ(List().ActiveMarker, c.ActiveAfter) << c.Active;
        EXPECT_DOUBLE_EQ(List().FindMarker(0)->Argument, c.FirstAfter) << c.Active;
        EXPECT_DOUBLE_EQ(List().FindMarker(1)->Argument, c.SecondAfter) << c.Active;
    }
    // A number that names no marker deletes nothing.
    List().SetActiveMarker(9);
    // No marker has number 9, so both remaining markers stay, and the active number reads as 0
    // rather than 9.
    List().DeleteActiveMarker();
    EXPECT_EQ(List().GetMarkerCount(), 2);
    EXPECT_EQ(List().GetActiveMarkerNumber(), 0);
}

TEST_F(MarkerListTest, ReferenceMarker)
{
    // Switching the reference on creates marker 15 and makes it active, yet GetMarkerCount still
    // reports 0, because it counts ordinary markers only.
    List().SetEnableReference(true);
    EXPECT_EQ(List().ActiveMarker, 15);
    EXPECT_EQ(List().GetMarkerCount(), 0);
    EXPECT_EQ(List().GetActiveMarkerNumber(), 15);
    ASSERT_NE(List().GetReferenceMarker(), nullptr);
    // With the reference gone the active number must move to an ordinary marker. It goes to the
    // last one, or to 0 when there is none.
    List().SetEnableReference(false);
    EXPECT_EQ(List().ActiveMarker, 0) << "no ordinary marker: 0";
    List().AddMarker();
    List().AddMarker();
    List().SetEnableReference(true);
    EXPECT_EQ(List().GetMarkerCount(), 2);
    List().SetEnableReference(false);
    EXPECT_EQ(List().ActiveMarker, 1) << "the last ordinary marker";
    EXPECT_EQ(List().GetReferenceMarker(), nullptr);
    // Deleting the active reference marker switches the reference off.
    List().SetEnableReference(true);
    // This takes another path to the same end as SetEnableReference(false): the flag goes off and
    // the last ordinary marker becomes active. Count would include a reference marker, so 2 shows
    // that only the ordinary ones remain.
    List().DeleteActiveMarker();
    EXPECT_FALSE(List().EnableReference);
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().ActiveMarker, 1);
}

TEST_F(MarkerListTest, ResultGroupsNeedExistingMarkers)
{
    List().AddMarker();
    List().AddMarker();
    // A statistics range needs two different markers. With both ends on marker 0 the switch is
    // refused and stays off; moving the stop to marker 1 makes the same call succeed.
    List().SetStatStop(0);
    List().SetStatRange(true);
    EXPECT_FALSE(List().StatRange) << "start and stop are one marker";
    List().SetStatStop(1);
    List().SetStatRange(true);
    EXPECT_TRUE(List().StatRange);
    List().SetFlatness(true);
    EXPECT_TRUE(List().Flatness);
    // Deleting marker 1 leaves only marker 0, so neither group has two markers any more and both
    // switch themselves off.
    List().SetActiveMarker(1);
    List().DeleteActiveMarker();
    EXPECT_FALSE(List().StatRange);
    EXPECT_FALSE(List().Flatness);

    // A pass band of one existing marker is a pass band.
    List().SetPassbandStop(0);
    // Three calls follow, and each must notify exactly once: switching the group on, moving the
    // stop to the missing marker 4, which also switches the group off, and the refused attempt to
    // switch it on again. One valid band is enough for the group, as the stop band is invalid
    // throughout.
    const std::size_t before = Events();
    List().SetRFFilterStats(true);
    EXPECT_TRUE(List().RFFilterStats);
    EXPECT_TRUE(List().IsPassbandValid());
    EXPECT_FALSE(List().IsStopbandValid());
    List().SetPassbandStop(4);
    EXPECT_FALSE(List().RFFilterStats);
    // Refused, and still notified.
    List().SetRFFilterStats(true);
    EXPECT_FALSE(List().RFFilterStats);
    EXPECT_EQ(Events(), before + 3);
}

TEST_F(MarkerListTest, StatisticsAndFlatnessFollowTheMarkers)
{
    // The second term vanishes at 150 and 250, so the straight line between those points is 0.01
    // f, rising from 1.5 to 2.5. Between them the parabola lies below that line, deepest at 200
    // with 0.001 * 50 * -50 = -2.5. This gives a rise of 1, 2.5 below and nothing above.
    T.Set([](double f) { return 0.01 * f + 0.001 * (f - 150) * (f - 250); });
    List().AddMarker();
    List().AddMarker();
    List().SetStatistics(true);
    // Without a range the statistics cover the whole trace, wherever the markers stand.
    const TTraceStatistics whole = T.Trace->GetTraceStatistics(true);
    EXPECT_DOUBLE_EQ(List().StatMean, whole.Mean);
    EXPECT_DOUBLE_EQ(List().StatStdDev, whole.StdDev);
    EXPECT_DOUBLE_EQ(List().StatPeakToPeak, whole.Max - whole.Min);

    // Marker 0 is put above marker 1 on purpose. The results must still run from the lower to the
    // higher stimulus, so the range is 150 to 250 and the flatness start value is the one at 150.
    List().FindMarker(0)->SetArgument(250);
    List().FindMarker(1)->SetArgument(150);
    List().SetStatRange(true);
    const TTraceStatistics range = T.Trace->GetRangeStatistics(150, 250, true);
    EXPECT_DOUBLE_EQ(List().StatMean, range.Mean);
    List().SetFlatness(true);
    EXPECT_NEAR(List().FlatnessRise, 1.0, 1e-12);
    EXPECT_NEAR(List().FlatnessBelow, 2.5, 1e-9);
    EXPECT_EQ(List().FlatnessAbove, 0);
    EXPECT_NEAR(List().FlatnessStartValue, 1.5, 1e-12);
    // Moving a marker recomputes both groups.
    List().FindMarker(0)->SetArgument(200);
    // No switch is touched after the move. At 200 the trace reads 2 - 2.5 = -0.5, so the rise from
    // 1.5 at 150 becomes -2.
    EXPECT_DOUBLE_EQ(List().StatMean, T.Trace->GetRangeStatistics(150, 200, true).Mean);
    EXPECT_NEAR(List().FlatnessRise, 0.5 - 0.001 * 50 * 50, 1e-9);
}

TEST_F(MarkerListTest, BandwidthKeywords)
{
    struct TCase {
        const char *Type;
        int TypeCode;
        const char *Ref;
        int RefCode;
    };
    // Case does not matter and the longer spellings are accepted too. An unknown word selects code
    // 1 in both lists, NOTC for the type and MARK for the reference, instead of keeping the
    // previous setting.
    const TCase cases[] = {{"bpass", 0, "maximum", 0},
                           {"xyz", 1, "MIN", 2},
                           {"BPAS", 0, "xyz", 1},
                           {"notch", 1, "MARK", 1}};
    for (const TCase &c : cases) {
        List().SetBandwidthTypeKeyword(QLatin1String(c.Type));
        List().SetBandwidthRefKeyword(QLatin1String(c.Ref));
        EXPECT_EQ(List().BandwidthType, c.TypeCode) << c.Type;
        EXPECT_EQ(List().BandwidthRef, c.RefCode) << c.Ref;
    }
    // Codes out of range read back as the same fallbacks as unknown words. The reference is first
    // set to 2, so MARK after 7 cannot be a leftover.
    List().SetBandwidthType(5);
    EXPECT_EQ(List().GetBandwidthTypeKeyword(), QStringLiteral("NOTC"));
    List().SetBandwidthRef(2);
    EXPECT_EQ(List().GetBandwidthRefKeyword(), QStringLiteral("MIN"));
    List().SetBandwidthRef(7);
    EXPECT_EQ(List().GetBandwidthRefKeyword(), QStringLiteral("MARK"));
}

TEST_F(MarkerListTest, ReadoutTablePosition)
{
    T.Channel.Window.PlotRect = {0, 0, 400, 300};
    // The rectangles hold left, top, right and bottom. The position is a share of the free room,
    // not of the plot area: the table is 100 wide and 60 high, so x is 100 / (400 - 100) and y is
    // 30 / (300 - 60), or 12.5 percent.
    List().ReadoutRect = {100, 30, 200, 90};
    EXPECT_DOUBLE_EQ(List().GetReadoutXPercent(), 100.0 / 3);
    EXPECT_DOUBLE_EQ(List().GetReadoutYPercent(), 12.5);
    const int repaints = T.Channel.Window.Repaints;
    const std::size_t before = Events();
    // Storing the position notifies but asks for no repaint. Storing an unchanged position does
    // not even notify.
    List().StoreReadoutPosition();
    EXPECT_DOUBLE_EQ(List().XPosition, 100.0 / 3);
    EXPECT_DOUBLE_EQ(List().YPosition, 12.5);
    EXPECT_EQ(Events(), before + 1);
    EXPECT_EQ(T.Channel.Window.Repaints, repaints);
    List().StoreReadoutPosition();
    EXPECT_EQ(Events(), before + 1);
    // A table as wide as its plot area has no room to move.
    List().ReadoutRect = {0, 30, 400, 90};
    // The free room is 400 - 400 = 0 here, so the percentage is defined as 0 instead of dividing
    // by it.
    EXPECT_EQ(List().GetReadoutXPercent(), 0);
    List().SetXPosition(170);
    EXPECT_EQ(List().XPosition, 100);
}

TEST(MarkerCoupling, FourTracesOfWhichOneShowsTheTimeDomain)
{
    TFakeChannelServices services;
    TTraceChannel channel(201, 100, 300);
    for (int i = 0; i < 4; ++i)
        channel.AddTrace();
    TMeasureList &traces = *channel.List;
    TMeasurement *time = traces.GetItem(3);
    // Trace 3 shows time while the other three show frequency, so their stimuli cannot be shared.
    // Its own marker at 0.9 of the span is the witness that coupling leaves it alone.
    time->SetTransformEnabled(true);
    ASSERT_TRUE(time->EnableTransform);
    traces.SetActive(0);
    time->Markers->AddMarker();
    time->Markers->FindMarker(0)->SetRelativeX(0.9);

    traces.SetMarkerCouple(true);
    TMarkerList &active = *traces.GetItem(0)->Markers;
    active.AddMarker();
    active.AddMarker();
    active.FindMarker(1)->SetArgument(250);
    active.SetEnableReference(true);
    // Only traces 1 and 2 are checked: trace 0 is the source of the changes and trace 3 is in the
    // other domain. Count, reference switch and position must all have been copied.
    for (int i = 1; i < 3; ++i) {
        const TMarkerList &other = *traces.GetItem(i)->Markers;
        EXPECT_EQ(other.GetMarkerCount(), 2) << i;
        EXPECT_TRUE(other.EnableReference) << i;
        EXPECT_DOUBLE_EQ(other.FindMarker(1)->Argument, 250) << i;
    }
    EXPECT_EQ(time->Markers->GetMarkerCount(), 1);
    EXPECT_FALSE(time->Markers->EnableReference);

    // The active trace leads: a marker moved there moves on every trace of
    // the same domain.
    traces.SetActive(2);
    traces.GetItem(2)->Markers->FindMarker(0)->SetArgument(120);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(traces.GetItem(i)->Markers->FindMarker(0)->Argument, 120) << i;
    traces.SetActive(0);

    // Deleting marker 0 on the active trace deletes it on the others.
    active.SetActiveMarker(0);
    active.DeleteActiveMarker();
    for (int i = 0; i < 3; ++i) {
        const TMarkerList &list = *traces.GetItem(i)->Markers;
        // The marker left at 250 was number 1 and is now number 0 on all three traces, so
        // renumbering is carried over along with the deletion.
        ASSERT_EQ(list.GetMarkerCount(), 1) << i;
        EXPECT_DOUBLE_EQ(list.FindMarker(0)->Argument, 250) << i;
    }
    active.SetEnableReference(false);
    EXPECT_FALSE(traces.GetItem(1)->Markers->EnableReference);
    EXPECT_EQ(time->Markers->GetMarkerCount(), 1);
    EXPECT_DOUBLE_EQ(time->Markers->FindMarker(0)->RelativeX, 0.9);
}

TEST_F(MarkerListTest, StateRoundTripWithEveryKey)
{
    T.Set([](double f) { return f / 100; });
    // Most settings depend on i, so a value stored under the wrong marker or mixed up between two
    // of them would show after loading.
    for (int i = 0; i < 3; ++i) {
        List().AddMarker();
        TMarker &m = *List().FindMarker(i);
        m.SetArgument(120 + 30 * i);
        m.SetSearchRangeOn(true);
        m.SetTracking(i == 1);
        m.SetSearchStart(110 + i);
        m.SetSearchStop(290 - i);
        m.SetMarkerSearch(i + 4);
        m.SetPeakPolarity(2);
        m.SetPeakExcursion(2.5);
        m.SetTargetValue(-7);
        m.SetTargetTrans(i);
    }
    // The reference marker has to exist before the groups are switched on, because the statistics
    // stop and the stop band start below both name marker 15.
    List().SetEnableReference(true);
    List().GetReferenceMarker()->SetArgument(222);
    List().SetActiveMarker(2);
    List().SetEnableMemoryValue(true);
    List().SetXPosition(12);
    List().SetYPosition(34);
    List().SetStatistics(true);
    List().SetStatStart(2);
    List().SetStatStop(15);
    List().SetStatRange(true);
    List().SetFlatnessStart(1);
    List().SetFlatnessStop(2);
    List().SetFlatness(true);
    List().SetBandwidthSearch(true);
    List().SetBandwidthType(1);
    List().SetBandwidthRef(2);
    List().SetBandwidthValue(6);
    List().SetPassbandStart(1);
    List().SetPassbandStop(0);
    List().SetStopbandStart(15);
    List().SetStopbandStop(1);
    List().SetRFFilterStats(true);
    // A group that had been refused would be saved as off, and the comparison after loading would
    // then say nothing about its key.
    ASSERT_TRUE(List().StatRange && List().Flatness && List().RFFilterStats);

    TFastIni ini(QString{});
    List().Save(ini, QStringLiteral("S"));
    // Marker sections are named after the marker's number, not its place in the list: the
    // reference is the fourth item but is stored as SMarker15.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("SMarker2"), QStringLiteral("Tag"), -1), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("SMarker15"), QStringLiteral("Tag"), -1), 15);

    // Loaded over a list that holds other markers.
    TMarkerList &loaded = List();
    // This fourth ordinary marker must be gone after loading, which shows that Load replaces the
    // list instead of merging into it.
    loaded.AddMarker();
    loaded.Load(ini, QStringLiteral("S"));
    ASSERT_EQ(loaded.GetMarkerCount(), 3);
    ASSERT_TRUE(loaded.EnableReference);
    EXPECT_EQ(loaded.ActiveMarker, 2);
    EXPECT_TRUE(loaded.EnableMemoryValue);
    EXPECT_EQ(loaded.XPosition, 12);
    EXPECT_EQ(loaded.YPosition, 34);
    EXPECT_TRUE(loaded.Statistics && loaded.StatRange && loaded.Flatness && loaded.RFFilterStats);
    EXPECT_EQ(loaded.StatStart, 2);
    EXPECT_EQ(loaded.StatStop, 15);
    EXPECT_EQ(loaded.FlatnessStart, 1);
    EXPECT_EQ(loaded.FlatnessStop, 2);
    EXPECT_TRUE(loaded.BandwidthSearch);
    EXPECT_EQ(loaded.BandwidthType, 1);
    EXPECT_EQ(loaded.BandwidthRef, 2);
    EXPECT_EQ(loaded.BandwidthValue, 6);
    EXPECT_EQ(loaded.PassbandStart, 1);
    EXPECT_EQ(loaded.PassbandStop, 0);
    EXPECT_EQ(loaded.StopbandStart, 15);
    EXPECT_EQ(loaded.StopbandStop, 1);
    for (int i = 0; i < 3; ++i) {
        const TMarker &m = *loaded.FindMarker(i);
        EXPECT_DOUBLE_EQ(m.Argument, 120 + 30 * i);
        // The relative position is the share of the 200 MHz span: marker 2 at 180 gives 80 / 200 =
        // 0.4.
        EXPECT_DOUBLE_EQ(m.RelativeX, (20 + 30 * i) / 200.0);
        EXPECT_TRUE(m.SearchRangeOn);
        EXPECT_EQ(m.Tracking, i == 1);
        EXPECT_DOUBLE_EQ(m.SearchStart, 110 + i);
        EXPECT_DOUBLE_EQ(m.SearchStop, 290 - i);
        EXPECT_EQ(m.MarkerSearch, i + 4);
        EXPECT_EQ(m.PeakPolarity, 2);
        EXPECT_EQ(m.PeakExcursion, 2.5);
        EXPECT_EQ(m.TargetValue, -7);
        EXPECT_EQ(m.TargetTrans, i);
    }
    EXPECT_DOUBLE_EQ(loaded.GetReferenceMarker()->Argument, 222);
    // Written again, the state is the same.
    TFastIni again(QString{});
    loaded.Save(again, QStringLiteral("S"));
    for (const char *section : {"S", "SMarker0", "SMarker1", "SMarker2", "SMarker15"}) {
        QStringList a;
        QStringList b;
        ini.ReadSectionValues(QLatin1String(section), a);
        again.ReadSectionValues(QLatin1String(section), b);
        EXPECT_EQ(a, b) << section;
    }
}

TEST_F(MarkerListTest, DamagedStateLoadsSafely)
{
    T.Set([](double f) { return f / 100; });
    TFastIni ini(QString{});
    const QString s = QStringLiteral("S");
    // The count is cut to the 15 ordinary markers, and the negative active number becomes 0.
    // Markers whose section is absent from the data are still created.
    ini.WriteInteger(s, QStringLiteral("CountMarker"), 20);
    ini.WriteInteger(s, QStringLiteral("ActiveMarker"), -4);
    ini.WriteBool(s, QStringLiteral("Statistics"), true);
    ini.WriteBool(s, QStringLiteral("StatRange"), true);
    ini.WriteInteger(s, QStringLiteral("StatStart"), 99);
    ini.WriteBool(s, QStringLiteral("Flatness"), true);
    ini.WriteInteger(s, QStringLiteral("FlatnessStop"), -7);
    // Neither text gives a finite number, as 1e999 overflows a double, so both fields end up at
    // their defaults, 50 and -3.
    ini.WriteString(s, QStringLiteral("XPosition"), QStringLiteral("nan"));
    ini.WriteString(s, QStringLiteral("BandwidthValue"), QStringLiteral("1e999"));
    // Marker sections that claim other numbers, and positions far outside.
    ini.WriteInteger(QStringLiteral("SMarker0"), QStringLiteral("Tag"), 15);
    ini.WriteInteger(QStringLiteral("SMarker1"), QStringLiteral("Tag"), 0);
    ini.WriteInteger(QStringLiteral("SMarker3"), QStringLiteral("Tag"), -1000000);
    // This value is finite, so it is not replaced by a default as the infinite one below is. It is
    // only pulled to the end of the trace, 300 MHz, by the later update.
    ini.WriteFloat(QStringLiteral("SMarker1"), QStringLiteral("Argument"), 1e300);
    ini.WriteString(QStringLiteral("SMarker2"), QStringLiteral("RelativeX"), QStringLiteral("inf"));
    // No search has code 77. With tracking on as well, the update below has to cope with it, and
    // its keyword reads as empty.
    ini.WriteInteger(QStringLiteral("SMarker4"), QStringLiteral("MarkerSearch"), 77);
    ini.WriteBool(QStringLiteral("SMarker4"), QStringLiteral("Tracking"), true);

    List().Load(ini, s);
    ASSERT_EQ(List().GetMarkerCount(), 15);
    EXPECT_FALSE(List().EnableReference);
    for (int i = 0; i < 15; ++i)
        ASSERT_NE(List().FindMarker(i), nullptr) << i;
    EXPECT_EQ(List().GetReferenceMarker(), nullptr);
    EXPECT_EQ(List().ActiveMarker, 0);
    EXPECT_EQ(List().XPosition, 50);
    EXPECT_EQ(List().BandwidthValue, -3);
    EXPECT_EQ(List().FindMarker(2)->RelativeX, 0.5);

    // The next update makes every position consistent; the stored numbers
    // that name no marker are only looked up.
    List().UpdateAll();
    EXPECT_DOUBLE_EQ(List().FindMarker(1)->Argument, 300);
    EXPECT_EQ(List().FindMarker(1)->RelativeX, 1);
    EXPECT_EQ(List().FindMarker(4)->GetMarkerSearchKeyword(), QString());
    List().SetActiveMarker(3);
    // Deleting a marker checks the groups again. Start 99 and stop -7 name no marker, so both
    // groups are off afterwards although the file had them on.
    List().DeleteActiveMarker();
    EXPECT_EQ(List().GetMarkerCount(), 14);
    EXPECT_FALSE(List().StatRange);
    EXPECT_FALSE(List().Flatness);
}
