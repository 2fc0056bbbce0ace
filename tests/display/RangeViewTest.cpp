// The channel window: its setters' limits, the marker alignment, the panes
// of each layout, the title lines, the repaint throttle, the restart of the
// sweep after a stimulus change, the power-correction state and the
// correction keyword of its traces.

#include "ViewFixture.h"

#include "CalRanges.h"
#include "CalibrFilling.h"
#include "DrawingPlaneFrame.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"

#include <QTest>
#include <cmath>
#include <functional>

namespace
{

// Lists the trace indices pane by pane. Panes that the layout does not use are included as empty
// lists, so the result has SubViewCount entries and can be compared as a whole.
std::vector<std::vector<int>> PaneContents(TRangeView &view)
{
    std::vector<std::vector<int>> panes;
    for (int i = 0; i < TRangeView::SubViewCount; ++i) {
        std::vector<int> traces;
        const TSubView &pane = view.GetSubView(i);
        for (int k = 0; k < pane.Count(); ++k)
            traces.push_back(pane.GetTrace(k)->Index);
        panes.push_back(traces);
    }
    return panes;
}

} // namespace

// Each setter must store the limited value and report exactly one change, with the window itself
// as the sender.
TEST_F(TViewTest, SettersClampAndNotify)
{
    int changes = 0;
    View->OnChange = [&](void *sender) {
        EXPECT_EQ(sender, View);
        ++changes;
    };
    // Get returns double so that whole-number and fractional settings fit one table.
    struct TCase {
        const char *What;
        std::function<void()> Set;
        std::function<double()> Get;
        double Expected;
    };
    // Divisions are even numbers from 4 to 20: 7 goes down to 6, 3 up to 4 and 25 down to 20.
    const TCase cases[] = {
        {"divisions 7", [&] { View->SetDivisions(7); }, [&] { return View->Divisions(); }, 6},
        {"divisions 3", [&] { View->SetDivisions(3); }, [&] { return View->Divisions(); }, 4},
        {"divisions 25", [&] { View->SetDivisions(25); }, [&] { return View->Divisions(); }, 20},
        {"velocity factor 0", [&] { View->SetVelocityFactor(0); },
         [&] { return View->VelocityFactor(); }, 0.01},
        {"loss frequency 0", [&] { View->SetCableLossFrequency(0); },
         [&] { return View->CableLossFrequency(); }, 0.001},
        {"loss 2000", [&] { View->SetCableLoss(2000); }, [&] { return View->CableLoss(); }, 1000},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        changes = 0;
        c.Set();
        EXPECT_EQ(c.Get(), c.Expected);
        EXPECT_EQ(changes, 1);
    }

    // The equality test sees the value before clamping: 2.0 is stored as 1.0
    // and notified each time.
    changes = 0;
    View->SetVelocityFactor(2.0);
    View->SetVelocityFactor(2.0);
    EXPECT_EQ(View->VelocityFactor(), 1.0);
    EXPECT_EQ(changes, 2);
    // NaN compares unequal to everything, itself included, so an equality test does not stop it.
    // It has to be refused separately, without a notification.
    View->SetVelocityFactor(NAN);
    EXPECT_EQ(View->VelocityFactor(), 1.0);
    EXPECT_EQ(changes, 2);
}

// A window without a parent leaves both title switches off, and a repaint request neither paints
// nor stays pending.
TEST_F(TViewTest, WindowWithoutParentKeepsTitleSwitchesAndDropsRepaints)
{
    TRangeView loose;
    // The test's own clock drives the repaint interval, so no real time has to pass.
    loose.TickClock = [this] { return Now; };
    loose.SetShowCaption(true);
    loose.SetOneMeasurementMarkers(true);
    loose.RequestRepaint();
    EXPECT_FALSE(loose.ShowCaption);
    EXPECT_FALSE(loose.OneMeasurementMarkers);
    EXPECT_EQ(loose.GetDrawingPlane()->InvalidateCount(), 0);
    EXPECT_FALSE(loose.IsRepaintPending());
}

TEST_F(TViewTest, MarkerAlignmentNeedsCouplingForHorizontal)
{
    // Without coupling, asking for horizontal (1) gives no alignment (2).
    View->SetMarkerAlign(1);
    EXPECT_EQ(View->MarkerAlign(), 2);
    struct TCase {
        const char *Text;
        bool Coupled;
        int Expected;
        const char *Keyword;
    };
    // The rows run in order and build on each other, since a refused keyword keeps the previous
    // alignment: uncoupled "HORizontal" stays at VERT from the row before, and "diagonal" stays at
    // HOR.
    const TCase cases[] = {
        {"vertical", false, 0, "VERT"}, {"HORizontal", false, 0, "VERT"},
        {"horizontal", true, 1, "HOR"}, {"diagonal", true, 1, "HOR"},
        {"none", true, 2, "NONE"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        View->MeasureList->MarkerCouple = c.Coupled;
        View->SetMarkerAlignKeyword(QString::fromLatin1(c.Text));
        EXPECT_EQ(View->MarkerAlign(), c.Expected);
        EXPECT_EQ(View->GetMarkerAlignKeyword(), QLatin1String(c.Keyword));
    }
}

// Traces are dealt to the panes in turn, trace i to pane i modulo the number of panes. With three
// panes trace 3 goes to 3 % 3 = 0, beside trace 0.
TEST_F(TViewTest, LayoutsSpreadTracesOverTheirPanes)
{
    View->SetTraceCount(4);
    ASSERT_EQ(View->MeasureList->Count(), 4);
    struct TCase {
        int Layout;
        int Panes;
        std::vector<std::vector<int>> Contents;
    };
    // Layout 0 comes last, so the refused layout 9 below must leave one pane with all four traces.
    const TCase cases[] = {
        {1, 2, {{0, 2}, {1, 3}, {}, {}}}, {2, 2, {{0, 2}, {1, 3}, {}, {}}},
        {3, 3, {{0, 3}, {1}, {2}, {}}},   {4, 4, {{0}, {1}, {2}, {3}}},
        {5, 4, {{0}, {1}, {2}, {3}}},     {0, 1, {{0, 1, 2, 3}, {}, {}, {}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Layout);
        View->SetTraceLayout(c.Layout);
        EXPECT_EQ(View->TraceLayout, c.Layout);
        EXPECT_EQ(View->GetSubViewCount(), c.Panes);
        EXPECT_EQ(PaneContents(*View), c.Contents);
    }
    // A layout outside the table is refused rather than blanking the window.
    View->SetTraceLayout(9);
    EXPECT_EQ(View->TraceLayout, 0);
    EXPECT_EQ(View->GetSubView(0).Count(), 4);
}

TEST_F(TViewTest, FewerPanesMakeTheFirstPaneActive)
{
    View->SetTraceCount(4);
    View->SetTraceLayout(4);
    // In layout 4 each pane holds one trace, so choosing pane 3 also makes trace 3 active.
    View->SetActiveSubView(3);
    EXPECT_EQ(View->ActiveSubView, 3);
    EXPECT_EQ(View->MeasureList->ActiveMeasurement, 3);

    // Layout 1 has two panes, so pane 3 no longer exists and pane 0 takes over. It holds traces 0
    // and 2, which is why the active trace must then be even.
    View->SetTraceLayout(1);
    EXPECT_EQ(View->ActiveSubView, 0);
    TSubView &first = View->GetSubView(0);
    EXPECT_EQ(View->MeasureList->ActiveMeasurement, first.GetTrace(first.GetCurrentIndex())->Index);
    EXPECT_EQ(View->MeasureList->ActiveMeasurement % 2, 0);
}

TEST_F(TViewTest, MaximizedPaneHoldsOnlyTheActiveTrace)
{
    View->SetTraceCount(4);
    View->SetTraceLayout(3);
    View->MeasureList->SetActive(2);
    // The active trace stays in its own pane, number 2, and the others are emptied. Going back
    // deals the traces out again as before.
    View->SetSubViewMaximized(true);
    EXPECT_EQ(PaneContents(*View), (std::vector<std::vector<int>>{{}, {}, {2}, {}}));
    EXPECT_EQ(View->ActiveSubView, 2);

    View->SetSubViewMaximized(false);
    EXPECT_EQ(PaneContents(*View), (std::vector<std::vector<int>>{{0, 3}, {1}, {2}, {}}));
}

TEST_F(TViewTest, TitleSplitsIntoLines)
{
    struct TCase {
        const char *Title;
        int Lines;
        int Index;
        const char *Line;
    };
    const TCase cases[] = {
        {"Filter", 1, 0, "Filter"},     {"Filter\\Port 1\\Cold", 3, 1, "Port 1"},
        {"Filter\\", 1, 0, "Filter"},   {"Filter\\\\Cold", 3, 1, ""},
        {"Filter\\Cold", 2, 5, "Cold"}, {"Filter\\Port 1\\Cold", 3, 2, "Cold"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        View->SetMeasCaption(QString::fromLatin1(c.Title));
        EXPECT_EQ(View->GetCaptionLineCount(), c.Lines);
        EXPECT_EQ(View->GetCaptionLine(c.Index), QLatin1String(c.Line));
    }
}

TEST_F(TViewTest, RepaintsAreThrottledToOnePerInterval)
{
    TDrawingPlane *plane = View->GetDrawingPlane();
    // Counts are taken relative to this value, because building the window may already have
    // painted.
    const int before = plane->InvalidateCount();
    View->RequestRepaint();
    EXPECT_EQ(plane->InvalidateCount(), before + 1);
    EXPECT_FALSE(View->IsRepaintPending());

    // Requests 10 and 30 ms later wait for the timer; its tick paints once.
    Now += 10;
    View->RequestRepaint();
    Now += 20;
    View->RequestRepaint();
    EXPECT_EQ(plane->InvalidateCount(), before + 1);
    EXPECT_TRUE(View->IsRepaintPending());
    // Stands in for the timer tick. Two waiting requests lead to one paint, and nothing is pending
    // afterwards.
    View->UpdateWatchDogTimer();
    EXPECT_EQ(plane->InvalidateCount(), before + 2);
    EXPECT_FALSE(View->IsRepaintPending());

    // The interval runs from the paint made by the tick: 41 ms after it a request paints at once,
    // whereas 30 ms after the first paint was too early.
    Now += 41;
    View->RequestRepaint();
    EXPECT_EQ(plane->InvalidateCount(), before + 3);

    // While a state file is recalled, and while display updates are off,
    // nothing is painted and nothing waits.
    Now += 100;
    // The clock has moved on by 100 ms, so the missing paint is due to the recall and not to the
    // interval.
    Display.Recalling = true;
    View->RequestRepaint();
    View->InvalidatePlot();
    EXPECT_EQ(plane->InvalidateCount(), before + 3);
    Display.Recalling = false;
    Properties->EnableUpdate = false;
    Now += 100;
    View->RequestRepaint();
    EXPECT_EQ(plane->InvalidateCount(), before + 3);
    EXPECT_FALSE(View->IsRepaintPending());
}

TEST_F(TViewTest, RestartOfASweptChannelStartsTheScannerThere)
{
    // These two windows are the swept ones; View is not in the scan list, which therefore has two
    // entries.
    TRangeView *first = MakeView(true);
    TRangeView *second = MakeView(true);
    int starts = 0;
    Scanner->OnBeforeStart = [&](void *) { ++starts; };
    int changes = 0;
    second->OnChange = [&](void *) { ++changes; };
    View->OnChange = [&](void *) { ++changes; };
    Scanner->TriggerMode = TriggerHold;
    Scanner->Standby = false;

    // Resetting a channel that is not swept neither starts the scanner nor reports a change.
    View->GetRange()->ResetAccumulation();
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(changes, 0);

    second->GetRange()->ResetAccumulation();
    EXPECT_EQ(starts, 1); // even in Hold
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(Scanner->ScanList.size(), 2u);
    EXPECT_EQ(Scanner->ScanList[0].Range, first->GetRange());

    // Sweeping, the scanner goes on at the second channel of the list.
    Scanner->Connected = true;
    // Now the scanner is sweeping. The reset moves it to the index of the second window in
    // ScanList, which is 1.
    Scanner->TriggerMode = TriggerContinuous;
    second->GetRange()->ResetAccumulation();
    EXPECT_EQ(Scanner->CurrentItem, 1);
    // Ends the sweep before the counters that the callbacks hold by reference go out of scope.
    Scanner->Stop();
}

TEST_F(TViewTest, PowerCorrectionStateComparesTheTableWithTheChannel)
{
    // A temporary range serves as the source of the table. It is destroyed before the comparisons,
    // so the table must keep its own frequencies.
    TRange *table = TFObject::Create<TRange>(nullptr);
    table->SetStartFrequency(100);
    table->SetStopFrequency(10000);
    View->GetPowerAdjust()->Capture(*table, 25.0);
    const int points = table->PointCount();
    TFObject::Destroy(table);

    struct TCase {
        double Start, Stop;
        int Expected;
    };
    // The table covers 100 to 10000 MHz. A start of 50 lies below it, giving 4; the same limits
    // and point count give 2; 200 to 5000 lies inside but on other points, giving 3.
    const TCase cases[] = {{50, 5000, 4}, {100, 10000, 2}, {200, 5000, 3}};
    TRange *range = View->GetRange();
    range->SetPointCount(points);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Start);
        range->SetStartFrequency(c.Start);
        range->SetStopFrequency(c.Stop);
        // Makes sure the range took the new start before its state is judged.
        ASSERT_EQ(range->Point(0)->Frequency, c.Start);
        View->UpdatePowerCorrectionState();
        EXPECT_EQ(View->GetPowerCorrectionState(), c.Expected);
    }

    // A table that says it holds data but has no entry corrects nothing.
    View->GetPowerAdjust()->Clear();
    // Set after Clear to get a table whose flag and contents disagree.
    View->GetPowerAdjust()->HasData = true;
    View->UpdatePowerCorrectionState();
    EXPECT_EQ(View->GetPowerCorrectionState(), CorrectionNone);
}

TEST_F(TViewTest, TracesNameTheChannelCorrection)
{
    View->SetTraceCount(2);
    TMeasurement *s11 = View->MeasureList->GetItem(0);
    TMeasurement *s21 = View->MeasureList->GetItem(1);
    s21->SetMeasMode(MeasS21);
    // Indexed by correction state, with 0 and 1 both reading NONE. The S21 trace stays at NONE in
    // each state.
    const char *keywords[] = {"NONE", "NONE", "COR", "C?", "C!"};
    for (int state = 0; state <= 4; ++state) {
        SCOPED_TRACE(state);
        View->GetCorrection().SetCorrectionState(state);
        EXPECT_EQ(s11->GetCorrectionStateKeyword(), QLatin1String(keywords[state]));
        EXPECT_EQ(s21->GetCorrectionStateKeyword(), QLatin1String("NONE"));
    }
}

TEST_F(TViewTest, MarkersAndTestsRefreshOnlyWhileShown)
{
    TDrawingPlane *plane = View->GetDrawingPlane();
    TMeasurement *trace = View->MeasureList->GetItem(0);
    const int before = plane->InvalidateCount();
    // Moves the clock past the repaint interval, so that a missing paint can be put down to the
    // hidden window alone.
    Now += 1000;
    View->hide();
    trace->RefreshMarkersAndTests();
    EXPECT_EQ(plane->InvalidateCount(), before);
    View->show();
    trace->RefreshMarkersAndTests();
    EXPECT_EQ(plane->InvalidateCount(), before + 1);
}

// The events are sent to the plot, but the window's callbacks must receive them with the window as
// sender and the plot's coordinates unchanged.
TEST_F(TViewTest, PlotMousePressesComeFromTheWindow)
{
    TRangeView *sender = nullptr;
    QPoint at;
    Qt::MouseButton pressed = Qt::NoButton;
    View->OnMouseDown = [&](TRangeView *view, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                            int y) {
        sender = view;
        pressed = button;
        at = QPoint(x, y);
    };
    int doubleClicks = 0;
    View->OnDblClick = [&](TRangeView *view) {
        EXPECT_EQ(view, View);
        ++doubleClicks;
    };
    QTest::mouseClick(View->GetDrawingPlane(), Qt::RightButton, {}, QPoint(12, 34));
    EXPECT_EQ(sender, View);
    EXPECT_EQ(pressed, Qt::RightButton);
    EXPECT_EQ(at, QPoint(12, 34));
    // A simulated double click also sends ordinary presses, so the values of the first press are
    // checked before it.
    QTest::mouseDClick(View->GetDrawingPlane(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(TViewTest, LoadedCalibrationFileSetsTheCorrectionState)
{
    Fill(*View->GetCalibration(), 11, 0);
    const QString file = Data.path() + QStringLiteral("/channel.cal");
    View->SaveCalibration(file);

    TRangeView *other = MakeView();
    TRange *range = other->GetRange();
    // Point count and limits are chosen to match the saved calibration, so that loading gives
    // CorrectionOnGrid.
    range->SetPointCount(11);
    range->SetStartFrequency(100);
    range->SetStopFrequency(200);
    int changes = 0;
    other->OnCalibrationChange = [&](void *sender) {
        EXPECT_EQ(sender, other);
        ++changes;
    };
    other->LoadCalibration(file);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(other->GetCorrectionState(), CorrectionOnGrid);
    EXPECT_EQ(other->MeasureList->GetItem(0)->GetCorrectionStateKeyword(), QStringLiteral("COR"));

    // The calibration ends at 200 MHz, so a stop at 300 makes the state extrapolated once it is
    // worked out again.
    range->SetStopFrequency(300); // beyond the calibration
    other->UpdateCorrectionState();
    EXPECT_EQ(other->GetCorrectionState(), CorrectionExtrapolated);
    other->ClearCorrection();
    EXPECT_EQ(other->GetCorrectionState(), CorrectionNone);
}

TEST_F(TViewTest, SecondAnalyzerFrequenciesAreKeptInMegahertz)
{
    // A new window starts with one frequency per point of its range.
    EXPECT_EQ(View->PointFrequencies.size(), std::size_t(View->GetRange()->PointCount()));
    // The list is given in hertz and stored divided by a million, 300e3 becoming 0.3. It replaces
    // the old list, so three entries remain whatever the point count is.
    View->SetPointFrequencyList({1e6, 2.5e9, 300e3});
    EXPECT_EQ(View->PointFrequencies, (std::vector<double>{1.0, 2500.0, 0.3}));
}
