// The plot under the mouse: the zone under the pointer (cursor, hint id,
// repaints), the hint boxes, the drags and the click actions, driven by
// mouse events on an offscreen window whose main-window services record
// what the plot asks them to open.

#include "DeviceLimits.h"
#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "Screenshots.h"
#include "UnitsDM.h"
#include "ViewFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>

namespace
{
// Integer midpoint, halves dropped towards zero: edges 10 and 15 give 12. Callers pass rects laid
// out by the last paint, so a rect read before a needed repaint aims the pointer at the old spot.
QPoint Centre(const TPlotRect &r)
{
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// Rounds to tenths with halves going up, also below zero: 1.26 gives 1.3, while -0.25 gives -0.2,
// where std::round on the tenths would give -0.3.
double Round01(double v)
{
    return std::floor(v * 10 + 0.5) / 10;
}
} // namespace

// Fixture that starts each test from one painted plot: 201 points from 1000 to 2000 and a flat
// trace at 10 per division. A test finds its target in the rects of the last paint, hovers it so
// that the plot works out the zone, then presses, drags and releases. Changes to the trace, range
// or markers move those rects, so tests paint again before aiming at them, except where they place
// a rect by hand.
class PlotPointerTest : public TViewTest
{
protected:
    // The base SetUp() comes first because it provides View, Properties and Display. The magnitude
    // 0.1 is -20 dB, which lies two divisions below the reference line at position 5. The range is
    // set before the data, since FillLevel() sizes its vector by the trace's point count.
    void SetUp() override
    {
        TViewTest::SetUp();
        Properties->SetFontSize(11);
        Plane = View->GetDrawingPlane();
        Trace = View->GetSubView(0).GetTrace(0);
        TRange *range = View->GetRange();
        range->SetPointCount(201);
        range->SetStartFrequency(1000);
        range->SetStopFrequency(2000);
        Trace->SetFormat(FormatMlog);
        Trace->SetScaleDiv(10);
        Trace->SetRefValue(0);
        Trace->SetRefPosition(5);
        FillLevel(Trace, 0.1);
        // An even chart width puts the chart's middle column at half the
        // stimulus span.
        Resize(640);
        // Several tests expect exactly 1500 at ChartMiddle(). With an odd span of 501 pixels the
        // middle column would be 250/501 of the way, not a half; one more pixel of width makes the
        // span even. Resize() has already painted, so Chart() is current here.
        if ((Chart().Right - Chart().Left) % 2 != 0)
            Resize(641);
    }

    // Sets the plane's geometry itself instead of waiting for a layout pass, then paints so that
    // the chart and item rects belong to the new size.
    void Resize(int width)
    {
        View->resize(width, 400);
        Plane->setGeometry(0, 0, width, 400);
        Paint();
    }

    // Every point at the same magnitude.
    static void FillLevel(TMeasurement *trace, double magnitude)
    {
        // Takes 201 points when the trace reports none, so the vector is not empty. The imaginary
        // part is zero, which makes the real-part format show the magnitude itself.
        const int n = static_cast<int>(trace->GetPointCount() > 0 ? trace->GetPointCount() : 201);
        std::vector<TComplex> data(static_cast<std::size_t>(n), TComplex{magnitude, 0});
        trace->SetPartialData(data, 0, n);
    }

    // Calls the paint routine directly rather than waiting for a paint event, so rects, hint and
    // back buffer can be read on the next line.
    void Paint() { Plane->PaintPlot(); }
    // Returned by value: a copy kept in a test does not follow a later repaint or resize.
    TPlotRect Chart() const { return View->GetSubView(0).ChartRect; }
    TPlotRect Strip() const { return View->GetSubView(0).StripRect; }
    int ChartMiddle() const { return Chart().Left + (Chart().Right - Chart().Left) / 2; }

    // A move with no button held (the hover pass).
    void Hover(QPoint p)
    {
        // Built by hand so that the event surely carries no button; a move that reports a held
        // button is a drag step. sendEvent() delivers it before returning, so the zone can be
        // checked straight away.
        QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(Plane->mapToGlobal(p)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Plane, &event);
    }
    void Press(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(Plane, button, {}, p);
    }
    // A move with the pressed button held (the drag step).
    void DragTo(QPoint p) { QTest::mouseMove(Plane, p); }
    void Release(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(Plane, button, {}, p);
    }
    // The hover comes first so that the zone is known when the button goes down. Nothing is
    // painted in between, so the caller's rects stay valid for the whole click.
    void Click(QPoint p)
    {
        Hover(p);
        Press(p);
        Release(p);
    }
    // Hovers the point and paints, so that its hint is drawn.
    void ShowHint(QPoint p)
    {
        Hover(p);
        Paint();
    }
    // Samples the last painted picture. A hover or a changed property shows here only after
    // Paint().
    TColor At(int x, int y) const { return FromQColor(Plane->BackBuffer().pixelColor(x, y)); }

    // Both pointers are borrowed from View. Trace is valid only while its trace exists, so a test
    // that lowers the trace count must not follow it afterwards.
    TDrawingPlane *Plane = nullptr;
    TMeasurement *Trace = nullptr;
};

// ---------------------------------------------------------------------------
// Zones

TEST_F(PlotPointerTest, ZoneUnderThePointerSetsKindHintAndCursor)
{
    const TPlotRect c = Chart(), s = Strip();
    // A tenth of the strip. The "strip between" probe at two tenths lies past the left band and
    // short of the middle one: on a strip 600 wide, at 120, where the left band ends near 60.
    const int w = (s.Right - s.Left) / 10;
    const int mid = c.Top + (c.Bottom - c.Top) / 2;
    // Kind is compared with PointerZone and Hint with HoverZone. Items can share a kind and still
    // differ in hint: start value and start label are both kind 6, with hints 5 and 4.
    struct TCase {
        const char *Name;
        QPoint At;
        int Kind, Hint;
        Qt::CursorShape Cursor;
    };
    // The trace title spans its whole annotation line: between the items
    // (the measured parameter among them) there is no hint.
    const TCase cases[] = {
        {"start value", Centre(Plane->StartValueRect.Rect), 6, 5, Qt::PointingHandCursor},
        {"start label", Centre(Plane->StartLabelRect.Rect), 6, 4, Qt::PointingHandCursor},
        {"stop value", Centre(Plane->StopValueRect.Rect), 6, 12, Qt::PointingHandCursor},
        {"format", Centre(Trace->FormatRect), 4, 16, Qt::PointingHandCursor},
        {"parameter", Centre(Trace->ParamRect), 4, 0, Qt::PointingHandCursor},
        {"scale", Centre(Trace->ScaleRect), 4, 17, Qt::PointingHandCursor},
        {"trace title",
         {Trace->CaptionRect.Left + 2, Centre(Trace->CaptionRect).y()},
         4,
         0,
         Qt::PointingHandCursor},
        {"left reference arrow", Centre(Trace->RefArrowLeftRect), 5, 24, Qt::SizeVerCursor},
        {"right reference arrow", Centre(Trace->RefArrowRightRect), 5, 25, Qt::SizeVerCursor},
        {"strip left tenth", {s.Left + 2, s.Top + 1}, 11, 13, Qt::SizeHorCursor},
        {"strip right tenth", {s.Right - 2, s.Top + 1}, 12, 14, Qt::SizeHorCursor},
        {"strip middle", {s.Left + (s.Right - s.Left) / 2, s.Top + 1}, 13, 15, Qt::SplitHCursor},
        {"strip between", {s.Left + 2 * w, s.Top + 1}, 0, 0, Qt::ArrowCursor},
        {"axis top", {c.Left - Plane->ScaleMargin + 2, c.Top + 2}, 8, 21, Qt::SizeVerCursor},
        {"axis middle", {c.Left + 1, mid}, 9, 22, Qt::SplitVCursor},
        {"axis bottom", {c.Left + 1, c.Bottom - 2}, 10, 23, Qt::SizeVerCursor},
        {"empty chart", {c.Left + (c.Right - c.Left) / 2, c.Top + 4}, 0, 0, Qt::ArrowCursor},
    };
    // No paint runs in the loop, so the positions taken when the table was built hold for all
    // cases. Each case also starts from the zone of the one before, which checks that old state is
    // replaced.
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Name);
        Hover(k.At);
        EXPECT_EQ(Plane->PointerZone, k.Kind);
        EXPECT_EQ(Plane->HoverZone, k.Hint);
        EXPECT_EQ(Plane->cursor().shape(), k.Cursor);
    }
}

TEST_F(PlotPointerTest, MarkerZonesNameTheirMarker)
{
    ASSERT_TRUE(Trace->Markers->AddMarker());
    ASSERT_TRUE(Trace->Markers->AddMarker());
    TMarker *second = Trace->Markers->FindMarker(1);
    // Moves the second marker to three quarters of the span; the paint after it brings the
    // marker's hover, handle and table rects up to date.
    second->SetRelativeX(0.75);
    Paint();
    // A reference, so the ReadoutRect enlarged by hand further down is seen through it as well.
    const TMarkerList &list = *Trace->Markers;
    Hover(Centre(second->HoverRect));
    EXPECT_EQ(Plane->PointerZone, 1);
    EXPECT_EQ(Plane->HoverZone, 26);
    EXPECT_EQ(Plane->HoverMarker, 1);
    Hover(Centre(second->LabelLayout.HandleRect));
    EXPECT_EQ(Plane->PointerZone, 2);
    EXPECT_EQ(Plane->HoverZone, 29);
    EXPECT_EQ(Plane->cursor().shape(), Qt::SizeHorCursor);
    // The table outside the rows: the row under the pointer, a row past the
    // markers names marker 0 while the reference is off.
    Hover({list.ReadoutRect.Left + 1, list.ReadoutRect.Top + Plane->LineHeight + 1});
    EXPECT_EQ(Plane->PointerZone, 3);
    EXPECT_EQ(Plane->HoverMarker, 1);
    // Stretches the table by three lines so that row 3 lies inside it although only markers 0 and
    // 1 exist. The next paint would lay the table out anew, so the hover has to follow directly.
    Trace->Markers->ReadoutRect.Bottom += 3 * Plane->LineHeight;
    Hover({list.ReadoutRect.Left + 1, list.ReadoutRect.Top + 3 * Plane->LineHeight + 1});
    EXPECT_EQ(Plane->PointerZone, 3);
    EXPECT_EQ(Plane->HoverMarker, 0);
}

TEST_F(PlotPointerTest, EnteringAZoneRepaintsOnceAndOnlyTheFirstChangedFlagMoves)
{
    const TPlotRect c = Chart();
    // Parks the pointer on empty chart first, so the count taken next excludes this move and the
    // following hover really enters a zone.
    Hover({c.Left + 40, c.Top + 4});
    const int before = Plane->InvalidateCount();
    const QPoint start = Centre(Plane->StartValueRect.Rect);
    Hover(start);
    EXPECT_TRUE(Plane->StartValueRect.Hover);
    EXPECT_EQ(Plane->InvalidateCount(), before + 1);
    // One pixel further on is still the same item: no flag changes, so no repaint is due.
    Hover(start + QPoint(1, 0));
    EXPECT_EQ(Plane->InvalidateCount(), before + 1);

    // From the stop value straight onto the start label: the start label
    // is set in that move, the stop value cleared by the next. (Resting on
    // the stop value clears the start value first, then sets the stop.)
    Hover(Centre(Plane->StopValueRect.Rect));
    EXPECT_FALSE(Plane->StartValueRect.Hover);
    EXPECT_FALSE(Plane->StopValueRect.Hover);
    // The same position again. The previous move was spent on clearing the start value, so a
    // second one is needed to set the stop value.
    Hover(Centre(Plane->StopValueRect.Rect));
    EXPECT_TRUE(Plane->StopValueRect.Hover);
    Hover(Centre(Plane->StartLabelRect.Rect));
    EXPECT_TRUE(Plane->StartLabelRect.Hover);
    EXPECT_TRUE(Plane->StopValueRect.Hover);
    Hover(Centre(Plane->StartLabelRect.Rect));
    EXPECT_FALSE(Plane->StopValueRect.Hover);
}

TEST_F(PlotPointerTest, LeavingThePlotClearsTheHoverAndRepaints)
{
    Hover({Chart().Left + 40, Chart().Top + 4});
    // The pointer is over no zone here, yet leaving must still cost one repaint; things drawn for
    // a pointer on empty chart have to go too.
    const int before = Plane->InvalidateCount();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Plane, &leave);
    EXPECT_EQ(Plane->InvalidateCount(), before + 1);

    Hover(Centre(Plane->StartValueRect.Rect));
    ASSERT_TRUE(Plane->StartValueRect.Hover);
    // The second leave starts from a hovered item, so the flag, the hint id and the remembered
    // point all have to be reset.
    QCoreApplication::sendEvent(Plane, &leave);
    EXPECT_FALSE(Plane->StartValueRect.Hover);
    EXPECT_EQ(Plane->HoverZone, 0);
    EXPECT_EQ(Plane->HoverPoint, QPoint(0, 0));
}

// ---------------------------------------------------------------------------
// Drags

TEST_F(PlotPointerTest, DraggingTheStripStartShowsAndAppliesTheValueUnderThePointer)
{
    const TPlotRect s = Strip();
    // The press lands two pixels inside the left tenth of the strip, which moves the start; the
    // middle column stands for half of 1000 to 2000, that is 1500.
    const QPoint from{s.Left + 2, s.Top + 1}, to{ChartMiddle(), s.Top + 1};
    Hover(from);
    Press(from);
    DragTo(to);
    Paint();
    EXPECT_DOUBLE_EQ(Plane->DragStimulus, 1500);
    // The drag only previews. The range keeps its old start until the button is released, so a
    // drag in progress does not disturb the sweep.
    EXPECT_DOUBLE_EQ(View->GetRange()->MinFrequency, 1000);
    Release(to);
    EXPECT_DOUBLE_EQ(View->GetRange()->MinFrequency, 1500);
    EXPECT_FALSE(Plane->Dragging);
}

TEST_F(PlotPointerTest, StripDragOfASegmentSweepAppliesNothing)
{
    TRange *range = View->GetRange();
    // Written to the field directly, then painted so that the strip matches the segment sweep
    // before it is grabbed.
    range->SweepMode = SweepSegm;
    Paint();
    const double start = range->MinFrequency;
    const TPlotRect s = Strip();
    Hover({s.Left + 2, s.Top + 1});
    Press({s.Left + 2, s.Top + 1});
    DragTo({ChartMiddle(), s.Top + 1});
    Release({ChartMiddle(), s.Top + 1});
    EXPECT_DOUBLE_EQ(range->MinFrequency, start);
}

TEST_F(PlotPointerTest, DraggingBeyondTheChartStopsAtTheDeviceMinimum)
{
    TRange *range = View->GetRange();
    // Start only 10 above the device minimum with a span of 1000. On a chart less than 640 pixels
    // wide a pixel is worth more than 1.5, so about seven pixels left of the chart already pass
    // the limit.
    range->SetStartFrequency(DeviceMinFrequency() + 10);
    range->SetStopFrequency(DeviceMinFrequency() + 1010);
    Paint();
    const TPlotRect s = Strip();
    Hover({s.Left + 2, s.Top + 1});
    Press({s.Left + 2, s.Top + 1});
    DragTo({1, s.Top + 1});
    Paint();
    // The read-out is rounded to tenths, so it is compared with the rounded minimum; the applied
    // start below gets a tolerance of 0.1 for the same reason.
    EXPECT_DOUBLE_EQ(Plane->DragStimulus, Round01(DeviceMinFrequency()));
    Release({1, s.Top + 1});
    EXPECT_NEAR(range->MinFrequency, DeviceMinFrequency(), 0.1);
}

TEST_F(PlotPointerTest, TimeDomainStripDragSetsTheTransformStartInTenthsOfANanosecond)
{
    Trace->SetTransformEnabled(true);
    ASSERT_TRUE(Trace->EnableTransform);
    Trace->SetTransformStart(-10e-9);
    Trace->SetTransformStop(10e-9);
    Paint();
    const TPlotRect s = Strip(), c = Chart();
    // The extra pixel keeps the target off a round value. For a span of 600 it is pixel 181, which
    // gives -10 + 20 * 181 / 600 = -3.967 and rounds to -4.0.
    const int x = c.Left + (c.Right - c.Left) * 3 / 10 + 1;
    Hover({s.Left + 2, s.Top + 1});
    Press({s.Left + 2, s.Top + 1});
    DragTo({x, s.Top + 1});
    const double f = static_cast<double>(x - c.Left) / (c.Right - c.Left);
    const double ns = Round01(-10 + 20 * f);
    Release({x, s.Top + 1});
    EXPECT_NEAR(Trace->TransformStart * 1e9, ns, 1e-9);
    EXPECT_NEAR(ns * 10, std::round(ns * 10), 1e-9);
    // Guards the test itself: if the position happened to fall on a whole tenth, the checks above
    // would pass without any rounding.
    EXPECT_NE(ns, -10 + 20 * f);
}

TEST_F(PlotPointerTest, GateMarksDragTheGateInTheTracesUnit)
{
    Trace->SetTransformEnabled(true);
    ASSERT_TRUE(Trace->EnableTransform);
    Trace->SetTransformStart(-10e-9);
    Trace->SetTransformStop(10e-9);
    Paint();
    const TPlotRect c = Chart();
    // The start flag where a paint of a gated curve would put it.
    Trace->GateStartRect = TPlotRect{c.Left + 40, c.Top + 20, c.Left + 48, c.Top + 34};
    // The flag rect was set after the last paint, and no paint may come before the hover, since it
    // could lay the flag out again.
    const QPoint flag = Centre(Trace->GateStartRect);
    Hover(flag);
    ASSERT_EQ(Plane->PointerZone, 18);
    EXPECT_EQ(Plane->cursor().shape(), Qt::SizeHorCursor);
    Press(flag);
    // Integer division can drop part of a pixel. On a chart of 600 pixels one pixel is about 0.03
    // ns, well inside the tolerance of 0.1 below.
    const int x = c.Left + (c.Right - c.Left) / 4;
    DragTo({x, flag.y()});
    Release({x, flag.y()});
    // A quarter of the -10..10 ns window.
    EXPECT_NEAR(Trace->GetGatingStartInUnits(), -5, 0.1);
}

TEST_F(PlotPointerTest, AxisMiddleStepsTheReferenceOncePerDivisionMoved)
{
    const TPlotRect c = Chart();
    // Height of one division in pixels. A move of exactly this much does not step yet; one pixel
    // more does, and the reference then rises by one scale division, from 0 to 10.
    const int hd = (c.Bottom - c.Top) / View->Divisions();
    const QPoint at{c.Left + 1, c.Top + (c.Bottom - c.Top) / 2};
    Hover(at);
    ASSERT_EQ(Plane->PointerZone, 9);
    Press(at);
    DragTo(at + QPoint(0, hd));
    EXPECT_DOUBLE_EQ(Trace->GetRefValue(), 0);
    DragTo(at + QPoint(0, hd + 1));
    EXPECT_DOUBLE_EQ(Trace->GetRefValue(), 10);
    Release(at + QPoint(0, hd + 1));
}

TEST_F(PlotPointerTest, AxisMiddleHintBoxDragsByTheBandsOwnRule)
{
    const TPlotRect c = Chart();
    const int hd = (c.Bottom - c.Top) / View->Divisions();
    ShowHint({c.Left + 1, c.Top + (c.Bottom - c.Top) / 2});
    // The box exists only after the paint in ShowHint(), so its centre is read afterwards.
    const QPoint box = Centre(Plane->HintRect.Rect);
    Hover(box);
    // The box is a zone of its own, 21, but keeps hint id 22 of the axis middle, which ties the
    // drag to that band.
    ASSERT_EQ(Plane->PointerZone, 21);
    ASSERT_EQ(Plane->HoverZone, 22);
    Press(box);
    // Sideways movement must not count. Together with the next move, two pixels down, it stays
    // below one division, so the reference is still 0.
    DragTo(box + QPoint(30, 0));
    DragTo(box + QPoint(30, 2));
    EXPECT_DOUBLE_EQ(Trace->GetRefValue(), 0);
    DragTo(box + QPoint(30, hd + 1));
    EXPECT_DOUBLE_EQ(Trace->GetRefValue(), 10);
    Release(box + QPoint(30, hd + 1));
}

TEST_F(PlotPointerTest, AxisEdgesStepTheFullScale)
{
    // Full scale 100: one step down from the top edge gives 90, the next 80.
    const TPlotRect c = Chart();
    const QPoint top{c.Left + 1, c.Top + 2};
    Hover(top);
    Press(top);
    // Ten divisions of 10 make the full scale 100, and one step takes off 10. Unlike the axis
    // middle, a single pixel is enough for a step here.
    DragTo(top + QPoint(0, 1));
    EXPECT_DOUBLE_EQ(Trace->GetFullScale(), 90);
    DragTo(top + QPoint(0, 2));
    EXPECT_DOUBLE_EQ(Trace->GetFullScale(), 80);
    Release(top + QPoint(0, 2));
    // The bottom edge the other way round.
    const QPoint bottom{c.Left + 1, c.Bottom - 2};
    Hover(bottom);
    Press(bottom);
    // Starts from the 80 left by the top edge; pulling the bottom edge down enlarges the scale, so
    // one step leads back to 90.
    DragTo(bottom + QPoint(0, 1));
    EXPECT_DOUBLE_EQ(Trace->GetFullScale(), 90);
    Release(bottom + QPoint(0, 1));
}

TEST_F(PlotPointerTest, NoScaleStepWithoutAPositiveFullScale)
{
    // Scales no setter gives, as a damaged state file might hold them.
    for (const double scale : {0.0, -1.0}) {
        SCOPED_TRACE(scale);
        // Bypasses SetScaleDiv() to get the value in. No paint follows, so the hover works with
        // the chart layout from SetUp().
        Trace->CurrentFormat()->ScaleDiv = scale;
        const QPoint top{Chart().Left + 1, Chart().Top + 2};
        Hover(top);
        ASSERT_EQ(Plane->PointerZone, 8);
        Press(top);
        DragTo(top + QPoint(0, 3));
        Release(top + QPoint(0, 3));
        // Compared exactly: three pixels of drag, which would step a valid scale, must leave the
        // stored number untouched.
        EXPECT_EQ(Trace->CurrentFormat()->ScaleDiv, scale);
    }
}

TEST_F(PlotPointerTest, LogSweepFromZeroShowsAndAppliesNoDragValue)
{
    TRange *range = View->GetRange();
    range->SweepMode = SweepLog;
    // Zero has no finite logarithm, so no position between start and stop can be turned into a
    // frequency.
    range->MinFrequency = 0;
    const TPlotRect s = Strip();
    Hover({s.Left + 2, s.Top + 1});
    Press({s.Left + 2, s.Top + 1});
    // A marker value set after the press, so only the drag and the paint could overwrite it. It
    // must survive both.
    Plane->DragStimulus = 123;
    DragTo({ChartMiddle(), s.Top + 1});
    Paint();
    EXPECT_EQ(Plane->DragStimulus, 123);
    Release({ChartMiddle(), s.Top + 1});
    EXPECT_EQ(range->MinFrequency, 0);
}

TEST_F(PlotPointerTest, RightButtonRunsTheClickActionWithoutADrag)
{
    const QPoint start = Centre(Plane->StartValueRect.Rect);
    Hover(start);
    Press(start, Qt::RightButton);
    // The press is noted but starts no drag, and the keypad waits for the release, as the empty
    // list two lines down shows.
    EXPECT_TRUE(Plane->ButtonDown);
    EXPECT_FALSE(Plane->Dragging);
    EXPECT_TRUE(Display.Keypads.empty());
    Release(start, Qt::RightButton);
    ASSERT_EQ(Display.Keypads.size(), 1u);
    EXPECT_EQ(Display.Keypads[0].Caption, QStringLiteral("Start"));
    // Family 0 with unit 1 is the same pair that a marker's keypad gets for a frequency.
    EXPECT_EQ(Display.Keypads[0].Family, 0);
    EXPECT_EQ(Display.Keypads[0].Unit, 1);
    EXPECT_FALSE(Plane->ButtonDown);
}

TEST_F(PlotPointerTest, PressOnCrossingTracesPicksByColourLowerIndexOnATie)
{
    View->SetTraceCount(2);
    // Two flat curves a tenth of a division apart, off the grid lines.
    for (int k = 0; k < 2; ++k) {
        // At 0.1 per division the curves sit 1.5 and 1.4 divisions above the reference, well
        // between two grid lines, with trace 0 the higher one.
        TMeasurement *t = View->MeasureList->GetItem(k);
        t->SetFormat(FormatReal);
        t->SetScaleDiv(0.1);
        t->SetRefValue(0);
        t->SetRefPosition(5);
        FillLevel(t, 0.15 - 0.01 * k);
    }
    ASSERT_EQ(View->GetSubView(0).Count(), 2);
    Paint();
    // Clear of the grid lines.
    const int x = ChartMiddle() + 7;
    // Searches the column from the top for the trace's exact colour and gives -1 if there is none.
    // That works only in a column where no grid line covers the curve.
    const auto rowOf = [&](int index) {
        const TColor colour = Properties->GetMainColor(index);
        for (int y = Chart().Top; y < Chart().Bottom; ++y)
            if (At(x, y) == colour)
                return y;
        return -1;
    };
    const int r0 = rowOf(0), r1 = rowOf(1);
    ASSERT_GE(r0, 0);
    ASSERT_GE(r1 - r0, 1);
    // Both curves must be within reach of one click. A plot 400 pixels high has divisions of at
    // most 40 pixels, so a tenth of one is at most 4.
    ASSERT_LE(r1 - r0, 4);

    // Trace 1 is made active first, so that picking trace 0 shows as a change.
    View->MeasureList->SetActive(1);
    Click({x, (r0 + r1) / 2});
    EXPECT_EQ(View->MeasureList->ActiveMeasurement, 0);
    // Two rows below the lower curve, which is nearer to trace 1 than to trace 0, so there is no
    // tie.
    Click({x, r1 + 2});
    EXPECT_EQ(View->MeasureList->ActiveMeasurement, 1);
    // Empty space changes nothing.
    Click({x, Chart().Top + 3});
    EXPECT_EQ(View->MeasureList->ActiveMeasurement, 1);
}

TEST_F(PlotPointerTest, MarkerDraggedPastTheRightEdgeStaysAtTheLastPoint)
{
    ASSERT_TRUE(Trace->Markers->AddMarker());
    Paint();
    TMarker *m = Trace->Markers->FindMarker(0);
    const QPoint handle = Centre(m->LabelLayout.HandleRect);
    Hover(handle);
    ASSERT_EQ(Plane->PointerZone, 2);
    Press(handle);
    // 40 pixels beyond the chart would lie past the stop frequency. The position is held at 1, the
    // last of the 201 points, whose argument is 2000.
    DragTo({Chart().Right + 40, handle.y()});
    Release({Chart().Right + 40, handle.y()});
    EXPECT_DOUBLE_EQ(m->RelativeX, 1);
    EXPECT_DOUBLE_EQ(m->Argument, 2000);
}

TEST_F(PlotPointerTest, DraggedReadoutTableStoresItsPosition)
{
    ASSERT_TRUE(Trace->Markers->AddMarker());
    Paint();
    TMarkerList &list = *Trace->Markers;
    // A copy on purpose: list is a reference, and the paint after the drag rewrites its
    // ReadoutRect.
    const TPlotRect before = list.ReadoutRect;
    const double x0 = list.XPosition, y0 = list.YPosition;
    const QPoint at{before.Left + 2, before.Top + 2};
    Hover(at);
    ASSERT_EQ(Plane->PointerZone, 3);
    Press(at);
    DragTo(at + QPoint(-40, 30));
    Release(at + QPoint(-40, 30));
    EXPECT_NE(list.XPosition, x0);
    EXPECT_NE(list.YPosition, y0);
    Paint();
    // The table is placed anew from the stored fractional position, so the conversion back to
    // pixels may be off by one.
    EXPECT_NEAR(list.ReadoutRect.Left, before.Left - 40, 1);
    EXPECT_NEAR(list.ReadoutRect.Top, before.Top + 30, 1);
}

// ---------------------------------------------------------------------------
// Hints

TEST_F(PlotPointerTest, ScaleHintShowsTheScaleWithOneToFourDecimals)
{
    // At least one decimal and at most four, with trailing zeros beyond the first dropped: 10
    // reads 10.0, 0.05 stays as it is, 12.34567 is rounded to 12.3457.
    const std::pair<double, const char *> cases[] = {
        {10, "Tr1 Scale 10.0 dB"}, {0.05, "Tr1 Scale 0.05 dB"}, {12.34567, "Tr1 Scale 12.3457 dB"}};
    for (const auto &[scale, text] : cases) {
        SCOPED_TRACE(text);
        Trace->SetScaleDiv(scale);
        // The new scale changes the item's text and may change its width, so the item is laid out
        // again before the pointer is aimed at it.
        Paint();
        ShowHint(Centre(Trace->ScaleRect));
        EXPECT_EQ(Plane->HintText, QString::fromUtf8(text));
        EXPECT_EQ(Plane->HintRect.Rect.Top, Trace->ScaleRect.Top + Plane->LineHeight);
        EXPECT_EQ(Plane->HintRect.Rect.Left, Trace->ScaleRect.Left);
    }
}

TEST_F(PlotPointerTest, StatusHintsSitAboveTheirItem)
{
    // Expected box height; with a line height of 16 it is 2 * 15 + 8 = 38.
    const int h = 2 * (Plane->LineHeight - 1) + 8;
    ShowHint(Centre(Plane->StartValueRect.Rect));
    const TPlotRect start = Plane->StartValueRect.Rect;
    EXPECT_EQ(Plane->HintText,
              Plane->StatusTexts.StartLabel + QLatin1Char(' ') + Plane->StatusTexts.StartValue);
    EXPECT_EQ(Plane->HintRect.Rect.Left, start.Left);
    EXPECT_EQ(Plane->HintRect.Rect.Bottom, start.Top);
    EXPECT_EQ(Plane->HintRect.Rect.Bottom - Plane->HintRect.Rect.Top, h);
    // The stop items' hints end at the item's right edge.
    ShowHint(Centre(Plane->StopValueRect.Rect));
    EXPECT_EQ(Plane->HintRect.Rect.Right, Plane->StopValueRect.Rect.Right);
    EXPECT_EQ(Plane->HintRect.Rect.Bottom, Plane->StopValueRect.Rect.Top);
}

TEST_F(PlotPointerTest, ReferencePositionHintIsCentredOnItsRow)
{
    ShowHint(Centre(Trace->RefArrowLeftRect));
    EXPECT_EQ(Plane->HintText, QStringLiteral("Ref Position"));
    const TPlotRect c = Chart(), r = Plane->HintRect.Rect;
    // Position 5 of 10 is half the chart height. The integer division can drop half a pixel, hence
    // the tolerance.
    EXPECT_NEAR((r.Top + r.Bottom) / 2.0, c.Top + 5 * (c.Bottom - c.Top) / 10, 0.5);
}

TEST_F(PlotPointerTest, NoHintForAMarkerDeletedUnderThePointer)
{
    ASSERT_TRUE(Trace->Markers->AddMarker());
    Paint();
    ShowHint(Centre(Trace->Markers->FindMarker(0)->HoverRect));
    EXPECT_TRUE(Plane->HintText.startsWith(QStringLiteral("M1")));
    // The pointer does not move after this, so the hover state still refers to the deleted marker.
    // The paint has to notice that and draw no box, which leaves the rect with zero width.
    Trace->Markers->DeleteActiveMarker();
    Paint();
    EXPECT_TRUE(Plane->HintText.isEmpty());
    EXPECT_EQ(Plane->HintRect.Rect.Right - Plane->HintRect.Rect.Left, 0);
}

TEST_F(PlotPointerTest, HintFrameIsDarkGreyOnBlackAndScaledInTheLightScheme)
{
    ShowHint(Centre(Plane->StartValueRect.Rect));
    TPlotRect r = Plane->HintRect.Rect;
    // The middle of the top edge is a frame pixel, clear of the hint text.
    EXPECT_EQ(At((r.Left + r.Right) / 2, r.Top), 0x3F3F3Fu);
    Properties->SetInverseColor(true);
    // The scheme changes while the pointer rests, so the same hint is drawn again in new colours;
    // its rect is read again as well.
    Paint();
    r = Plane->HintRect.Rect;
    EXPECT_EQ(At((r.Left + r.Right) / 2, r.Top), ScaleColor(Properties->GetBackgroundColor(), 0.8));
}

// ---------------------------------------------------------------------------
// Click actions

TEST_F(PlotPointerTest, ScaleKeypadUnitsFollowTheFormat)
{
    struct TCase {
        int Format;
        bool Power;
        int Family, Unit;
    };
    const TCase cases[] = {{FormatMlog, false, 4, 0},      {FormatMlog, true, 6, 0},
                           {FormatCableLoss, false, 4, 0}, {FormatGDelay, false, 1, 3},
                           {FormatMlin, false, 5, 0},      {FormatMlin, true, 7, 0},
                           {FormatPhase, false, 5, 0},     {FormatSmith, false, 5, 0}};
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Format);
        // A static function of format and power flag alone. In this table the flag matters for the
        // two magnitude formats: log goes from family 4 to 6, linear from 5 to 7.
        const auto [family, unit] = TDrawingPlane::ScaleKeypadUnits(k.Format, k.Power);
        EXPECT_EQ(family, k.Family);
        EXPECT_EQ(unit, k.Unit);
    }
}

TEST_F(PlotPointerTest, ScaleClickOpensAKeypadThatSetsTheScale)
{
    Click(Centre(Trace->ScaleRect));
    ASSERT_EQ(Display.Keypads.size(), 1u);
    // This reference is used to the end of the test, which holds because no keypad is added or
    // cleared below.
    const auto &keypad = Display.Keypads[0];
    EXPECT_EQ(keypad.Caption, QStringLiteral("Scale"));
    EXPECT_EQ(keypad.Family, 4);
    EXPECT_DOUBLE_EQ(keypad.Getter(), 10);
    keypad.Setter(5);
    EXPECT_DOUBLE_EQ(Trace->GetScaleDiv(), 5);
    // A keypad left open after its trace went away does nothing.
    View->SetTraceCount(2);
    // With item 0 active, lowering the count removes Trace itself and keeps the other one, which
    // the assertion confirms. From there on Trace is only a number to compare.
    View->MeasureList->SetActive(0);
    View->SetTraceCount(1);
    ASSERT_NE(View->MeasureList->GetItem(0), Trace);
    EXPECT_DOUBLE_EQ(keypad.Getter(), 0);
    // Nothing is left to compare after this call; the test asks only that the setter leaves the
    // removed trace alone.
    keypad.Setter(7);
}

TEST_F(PlotPointerTest, WithoutTheDigitalPanelNoKeypadOpensButTheSegmentTableDoes)
{
    Properties->UseDigitalPanel = false;
    Click(Centre(Plane->StartValueRect.Rect));
    Click(Centre(Trace->ScaleRect));
    Click(Centre(Trace->RefValueRect));
    EXPECT_TRUE(Display.Keypads.empty());
    // The point count opens a pick list rather than a keypad, so the switched-off panel does not
    // stop it.
    Click(Centre(Plane->PointsRect.Rect));
    ASSERT_EQ(Display.PickLists.size(), 1u);
    EXPECT_EQ(Display.PickLists[0], TPickListKind::Points);

    View->GetRange()->SweepMode = SweepSegm;
    Paint();
    Click(Centre(Plane->StartValueRect.Rect));
    Click(Centre(Plane->PointsRect.Rect));
    // In a segment sweep the start value and the point count both lead to the segment table: two
    // clicks, two tables, and the pick list count stays at 1.
    EXPECT_EQ(Display.SegmentTables, 2);
    EXPECT_EQ(Display.PickLists.size(), 1u);
}

TEST_F(PlotPointerTest, StartLabelClickedTwiceRestoresTheStatusLine)
{
    const QString first = Plane->StatusTexts.StartLabel;
    Click(Centre(Plane->StartLabelRect.Rect));
    EXPECT_TRUE(View->GetRange()->FreqCenterPriority);
    Paint();
    EXPECT_NE(Plane->StatusTexts.StartLabel, first);
    // The rect is read again here, because the changed label was laid out by the paint above.
    Click(Centre(Plane->StartLabelRect.Rect));
    EXPECT_FALSE(View->GetRange()->FreqCenterPriority);
    Paint();
    EXPECT_EQ(Plane->StatusTexts.StartLabel, first);
}

TEST_F(PlotPointerTest, CaptionEditKeepsTheTitleUnlessConfirmed)
{
    View->SetMeasCaption(QStringLiteral("Filter"));
    View->SetShowCaption(true);
    Paint();
    const QPoint title = Centre(Plane->CaptionBlockRect.Rect);
    Click(title);
    // No keyboard text has been supplied yet, so this edit counts as not confirmed: the old title
    // is offered but stays in place.
    ASSERT_EQ(Display.EditedTexts.size(), 1u);
    EXPECT_EQ(Display.EditedTexts[0], QStringLiteral("Filter"));
    EXPECT_EQ(View->MeasCaption, QStringLiteral("Filter"));
    EXPECT_EQ(Plane->HoverZone, 0);
    Display.KeyboardText = QStringLiteral("Duplexer");
    // The earlier position still fits, since nothing was painted since the title was laid out.
    Click(title);
    EXPECT_EQ(View->MeasCaption, QStringLiteral("Duplexer"));
}

TEST_F(PlotPointerTest, MemoryIndexClickIsIgnored)
{
    Paint();
    // The field as it stands with two memories shown, in empty chart space.
    Trace->MemoryIndexRect = TPlotRect{Chart().Left + 40, Chart().Top + 2, Chart().Left + 60,
                                       Chart().Top + 2 + Plane->LineHeight};
    Click(Centre(Trace->MemoryIndexRect));
    // Shows that the click did reach the field; without this check the empty lists below could
    // simply mean a miss.
    EXPECT_EQ(Plane->HoverZone, 20);
    EXPECT_TRUE(Display.Keypads.empty());
    EXPECT_TRUE(Display.PickLists.empty());
    EXPECT_EQ(Display.SegmentTables, 0);
}

TEST_F(PlotPointerTest, MarkerKeypadUnitsFollowTheDomainAndLengthUnit)
{
    ASSERT_TRUE(Trace->Markers->AddMarker());
    TMarker *m = Trace->Markers->FindMarker(0);
    struct TCase {
        bool Transform;
        int System;
        const char *Caption;
        int Unit, Family;
    };
    // A length unit outside the known three reads nanoseconds, like the
    // trace.
    const TCase cases[] = {{false, 0, "Frequency", 1, 0},
                           {true, 0, "Distance", 3, 1},
                           {true, 1, "Distance", 0, 2},
                           {true, 2, "Distance", 1, 3},
                           {true, 7, "Distance", 3, 1}};
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.System);
        // The fields are written directly and EditMarker() is called without a click, so even the
        // length unit 7 gets through to the choice of units.
        Trace->EnableTransform = k.Transform;
        Trace->MetricSystem = k.System;
        Display.Keypads.clear();
        Plane->EditMarker(Trace, m);
        ASSERT_EQ(Display.Keypads.size(), 1u);
        EXPECT_EQ(Display.Keypads[0].Caption, QString::fromUtf8(k.Caption));
        EXPECT_EQ(Display.Keypads[0].Unit, k.Unit);
        EXPECT_EQ(Display.Keypads[0].Family, k.Family);
    }
    // Back to a frequency axis, so that the value given to the keypad below is read as a
    // frequency.
    Trace->EnableTransform = false;
    Trace->MetricSystem = 0;
    Display.Keypads.clear();
    Click(Centre(m->HoverRect));
    ASSERT_EQ(Display.Keypads.size(), 1u);
    Display.Keypads[0].Setter(1250);
    // 201 points over a span of 1000 lie 5 apart, so the marker may settle up to one point away
    // from the entered value.
    EXPECT_NEAR(m->Argument, 1250, 5);
}

// ---------------------------------------------------------------------------
// Screenshot

TEST_F(PlotPointerTest, PlotHintDragScreenshot)
{
    TUnits units;
    Units = &units;
    // Resets the global pointer even when an assertion leaves the test early. It is declared after
    // units and so destroyed before it, which means Units never points at a dead object.
    const std::unique_ptr<TUnits *, void (*)(TUnits **)> restore(&Units,
                                                                 [](TUnits **u) { *u = nullptr; });
    Trace->SetFormat(FormatReal);
    Trace->SetScaleDiv(0.2);
    Trace->SetRefValue(0);
    std::vector<TComplex> data(201);
    for (int i = 0; i < 201; ++i) {
        const double x = (i - 100) / 12.0;
        // A dip in the real part, from about 0.89 at both ends down to 0.1 at point 100, with a
        // small sine as the imaginary part, so that the Smith chart gets a curve too.
        data[static_cast<std::size_t>(i)] =
            TComplex{0.9 - 0.8 / (1 + x * x), 0.2 * std::sin(i / 9.0)};
    }
    Trace->SetPartialData(data, 0, 201);
    Paint();
    const int width = Plane->width(), height = Plane->height();
    // Three plots stacked. Each stage is copied in at once, because the next paint overwrites the
    // back buffer.
    QImage picture(width, 3 * height, QImage::Format_RGB32);
    QPainter painter(&picture);

    // A hint above the start value.
    ShowHint(Centre(Plane->StartValueRect.Rect));
    ASSERT_FALSE(Plane->HintText.isEmpty());
    painter.drawImage(0, 0, Plane->BackBuffer());

    // The stimulus read-out over the strip while its start is dragged.
    const TPlotRect s = Strip();
    Hover({s.Left + 2, s.Top + 1});
    Press({s.Left + 2, s.Top + 1});
    DragTo({ChartMiddle(), s.Top + 1});
    Paint();
    EXPECT_DOUBLE_EQ(Plane->DragStimulus, 1500);
    painter.drawImage(0, height, Plane->BackBuffer());
    Release({ChartMiddle(), s.Top + 1});

    // A Smith chart's read-out of the value under the pointer.
    // The new start frequency cleared the data.
    Trace->SetFormat(FormatSmith);
    Trace->SetPartialData(data, 0, 201);
    Paint();
    const TPlotRect c = Chart();
    // Counts pixels of the trace colour in the bottom text line of the chart's left part. The
    // curve itself may cross that area, so only the difference between two counts says anything.
    const auto readoutPixels = [&] {
        int n = 0;
        for (int x = c.Left + 1; x < c.Left + 200; ++x)
            for (int y = c.Bottom - Plane->LineHeight; y < c.Bottom; ++y)
                n += At(x, y) == Properties->GetMainColor(0);
        return n;
    };
    // Over a zone there is no read-out.
    Hover({s.Left + (s.Right - s.Left) / 2, s.Top + 1});
    EXPECT_NE(Plane->PointerZone, 0);
    Paint();
    // Baseline taken with the pointer on the strip's middle zone, where no read-out is drawn.
    const int without = readoutPixels();
    Hover({c.Left + (c.Right - c.Left) / 2 + 30, c.Top + (c.Bottom - c.Top) / 2 - 20});
    EXPECT_EQ(Plane->PointerZone, 0);
    Paint();
    // The read-out text must add more than 20 pixels to the baseline, so a few stray ones do not
    // pass for text.
    EXPECT_GT(readoutPixels() - without, 20);
    painter.drawImage(0, 2 * height, Plane->BackBuffer());
    // Painting has to end before the picture is handed on, as the painter still holds it until
    // then.
    painter.end();
    KeepScreenshot(picture, QStringLiteral("PlotHintDrag"));
}
