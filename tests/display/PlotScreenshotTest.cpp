// Pictures of painted channel windows, kept in the build folder
// (screenshots/) for a person to look at. Each also checks that the
// picture holds what it is meant to show.

#include "DrawingPlaneFrame.h"
#include "Formats.h"
#include "LimitLine.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "Screenshots.h"
#include "UnitsDM.h"
#include "ViewFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <cmath>
#include <functional>
#include <numbers>

namespace
{
// A resonance dip in dB with some ripple: depth and centre per trace.
double Resonance(int trace, double f)
{
    // Each trace gets its own dip, further right and wider than the last: trace 0 is centred on
    // 130 with width 3, trace 3 on 166 with width 6. The curves can therefore be told apart when
    // drawn together.
    const double centre = 130 + 12 * trace, width = 3 + trace;
    const double x = (f - centre) / width;
    // At the centre x is 0, so trace 0 reaches -3 - 40 * 0.6 = -27 and trace 3 reaches -3 - 40 *
    // 0.9 = -39. Far from the centre the curve levels out near -3. The sine adds at most 0.3
    // either way.
    return -3 - 40 / (1 + x * x) * (0.6 + 0.1 * trace) + 0.3 * std::sin(f * 1.7);
}

// Counts the pixels that match the colour exactly. A pixel blended with its surroundings does not
// count, so the tests compare against lower bounds rather than exact numbers.
int CountColour(const QImage &image, TColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += FromQColor(image.pixelColor(x, y)) == colour;
    return n;
}
} // namespace

// Fixture that sets up traces with known curves, paints them through the drawing plane and leaves
// the picture in its back buffer. Tests call Prepare first, change what they need, call PaintPlot,
// and only then read the buffer or the rectangles the painting laid out.
class PlotScreenshotTest : public TViewTest
{
protected:
    // The status lines show their frequencies, bandwidths and powers with
    // units, as in the program.
    void SetUp() override
    {
        TViewTest::SetUp();
        Units = &FUnits;
    }
    void TearDown() override
    {
        // FUnits dies with the fixture, so the shared pointer is cleared here and does not outlive
        // the object it points to.
        Units = nullptr;
        TViewTest::TearDown();
    }

    // Brings the window to 640 x 400 with a sweep from 100 to 200 and one resonance curve per
    // trace. It needs at least two points, because the frequency step divides by points - 1. It
    // also resets size and sweep, so a test that wants others must set them after this call.
    void Prepare(int traces, int points)
    {
        View->resize(640, 400);
        View->GetDrawingPlane()->setGeometry(0, 0, 640, 400);
        TRange *range = View->GetRange();
        range->SetPointCount(points);
        // Tests that build their own curves rely on this range: 401 points are 0.25 apart, 301
        // points a third and 201 points 0.5, which explains their 100 + i / 4.0, i / 3.0 and i /
        // 2.0.
        range->SetStartFrequency(100);
        range->SetStopFrequency(200);
        View->SetTraceCount(traces);
        for (int k = 0; k < View->MeasureList->Count(); ++k) {
            TMeasurement *trace = View->MeasureList->GetItem(k);
            // Format and scale are set before the data, since changing a trace's settings can work
            // its values out again from the channel and replace a curve put in by hand.
            trace->SetFormat(FormatReal);
            trace->SetScaleDiv(5);
            trace->SetRefValue(0);
            trace->SetRefPosition(0);
            std::vector<TComplex> data(static_cast<std::size_t>(points));
            for (int i = 0; i < points; ++i)
                data[static_cast<std::size_t>(i)] = {Resonance(k, 100 + 100.0 * i / (points - 1)),
                                                     0};
            trace->SetPartialData(data, 0, points);
        }
        range->PointPosition = points / 3;
    }

    TDrawingPlane *Plane() const { return View->GetDrawingPlane(); }

    // The window painted at 640 x 400 and at the size of a pane of a
    // two-by-two main window on an 800 x 480 screen, side by side; check
    // runs after each paint, given the width.
    QImage PaintLargeAndSmall(const std::function<void(int)> &check)
    {
        // Two pictures with a gap of 8 between them: the small one starts at 640 + 8 = 648 and the
        // sheet is 964 wide.
        QImage sheet(640 + 8 + 316, 400, QImage::Format_RGB32);
        // A new QImage has undefined contents, and neither the gap nor the area below the 188 high
        // picture is painted over.
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        const struct {
            int Width, Height, X;
        } sizes[] = {{640, 400, 0}, {316, 188, 648}};
        for (const auto &size : sizes) {
            View->resize(size.Width, size.Height);
            Plane()->setGeometry(0, 0, size.Width, size.Height);
            Plane()->PaintPlot();
            painter.drawImage(size.X, 0, Plane()->BackBuffer());
            // The check has to run inside the loop, because the next paint replaces the rectangles
            // and status texts it reads.
            check(size.Width);
        }
        return sheet;
    }

    // Owned by the fixture; Units points here from SetUp to TearDown.
    TUnits FUnits;
};

TEST_F(PlotScreenshotTest, FourTraces)
{
    Prepare(4, 401);
    Display.Windows = 2;
    Plane()->PaintPlot();
    const QImage image = Plane()->BackBuffer();
    KeepScreenshot(image, QStringLiteral("PlotFourTraces"));
    // Each trace must show in its own main colour, so one trace missing or hidden by the others
    // fails under its own number.
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(CountColour(image, Properties->GetMainColor(k)), 100) << "trace " << k;
    EXPECT_EQ(FromQColor(image.pixelColor(1, 200)), Properties->GetFontColor()); // active border
}

TEST_F(PlotScreenshotTest, Layouts)
{
    Prepare(4, 201);
    // Three columns and two rows. Layout 5, for example, lands in column 4 % 3 = 1 and row 4 / 3 =
    // 1, at 640, 400.
    QImage sheet(3 * 640, 2 * 400, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int layout = 1; layout <= 6; ++layout) {
        // Layouts 1..5, then the maximized second pane of layout 4.
        View->SetTraceLayout(layout <= 5 ? layout : 4);
        View->SetSubViewMaximized(layout == 6);
        if (layout == 6)
            View->SetActiveSubView(1);
        Plane()->PaintPlot();
        painter.drawImage(((layout - 1) % 3) * 640, ((layout - 1) / 3) * 400,
                          Plane()->BackBuffer());
        // A pane counts as shown when its chart has a positive width. The bound is only one, as it
        // must hold for a single pane and for the maximized one too.
        int panes = 0;
        for (int i = 0; i < 4; ++i)
            panes += View->GetSubView(i).ChartRect.Right > View->GetSubView(i).ChartRect.Left;
        EXPECT_GE(panes, 1) << layout;
    }
    // The painter is finished before the sheet is handed on, so that no painting is still open on
    // the image.
    painter.end();
    KeepScreenshot(sheet, QStringLiteral("PlotLayouts"));
}

TEST_F(PlotScreenshotTest, Widths)
{
    Prepare(1, 301);
    TMeasurement *trace = View->MeasureList->GetItem(0);
    // The memory keeps what the channel measured (the resonance as swept);
    // the trace then shows another one, 10 units lower.
    ASSERT_EQ(trace->MeasMode, MeasS11);
    // The curve goes into the channel's corrected data rather than into the trace, because
    // DataToMemory takes its values from there. The assertion above ties the entry [0][0] to the
    // S11 measurement.
    for (int i = 0; i < 301; ++i)
        View->GetRange()->Point(i)->Corrected[0][0] = {Resonance(0, 100 + i / 3.0), 0};
    ASSERT_TRUE(trace->Memories->DataToMemory());
    const TMemoryTrace *memory = trace->Memories->GetItem(0);
    // Point 150 lies at 100 + 150 / 3 = 150, so index and frequency happen to be the same number
    // here.
    ASSERT_NEAR(memory->GetValue(150), Resonance(0, 150), 1e-9);
    std::vector<TComplex> data(301);
    for (int i = 0; i < 301; ++i)
        data[static_cast<std::size_t>(i)] = {Resonance(2, 100 + i / 3.0) - 10, 0};
    // This comes after DataToMemory and changes the trace alone: its dip is now at 154 and the
    // memory's still at 130, which leaves both lines visible.
    trace->SetPartialData(data, 0, 301);
    QImage sheet(2 * 640, 2 * 400, QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int width = 1; width <= 4; ++width) {
        Properties->SetDataWidth(width);
        Properties->SetMemoryWidth(width);
        Plane()->PaintPlot();
        painter.drawImage(((width - 1) % 2) * 640, ((width - 1) / 2) * 400, Plane()->BackBuffer());
        // The memory is a blend of its colour with the background.
        const TColor faint = BlendColors(Properties->GetAuxColor(0),
                                         Properties->GetBackgroundColor(), 2 * 100 / 2.0 + 50);
        // The blend argument works out as 200 / 2.0 + 50 = 150. Since the count wants exact
        // matches, a memory drawn in the unblended colour would not pass.
        EXPECT_GT(CountColour(Plane()->BackBuffer(), faint), 100) << width;
    }
    painter.end();
    KeepScreenshot(sheet, QStringLiteral("PlotWidths"));
}

TEST_F(PlotScreenshotTest, SmithAndPolarCharts)
{
    Prepare(1, 301);
    TMeasurement *trace = View->MeasureList->GetItem(0);
    // A spiral from the rim in towards the centre, three turns.
    std::vector<TComplex> spiral(301);
    for (int i = 0; i < 301; ++i) {
        // The radius runs from 0.95 at the first point to 0.15 at the last while the angle goes
        // from 0 to 6 pi. After one turn, at i = 100, the radius is about 0.68.
        const double r = 0.95 - 0.8 * i / 300.0, a = 6 * std::numbers::pi * i / 300.0;
        spiral[static_cast<std::size_t>(i)] = {r * std::cos(a), r * std::sin(a)};
    }
    const struct {
        int format;
        double fullScale;
    } charts[] = {{FormatSmith, 1}, {FormatSmith, 2}, {FormatSadm, 1}, {FormatPolar, 1}};
    QImage sheet(2 * 640, 2 * 400, QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int k = 0; k < 4; ++k) {
        trace->SetFormat(charts[k].format);
        trace->SetFullScale(charts[k].fullScale);
        // The spiral is put in again on each pass, after format and full scale, because the new
        // settings can replace the trace's values.
        trace->SetPartialData(spiral, 0, 301);
        Plane()->PaintPlot();
        painter.drawImage((k % 2) * 640, (k / 2) * 400, Plane()->BackBuffer());
        EXPECT_GT(CountColour(Plane()->BackBuffer(), Properties->GetMainColor(0)), 500) << k;
        EXPECT_GT(CountColour(Plane()->BackBuffer(), Properties->GetGridColor()), 1500) << k;
    }
    painter.end();
    KeepScreenshot(sheet, QStringLiteral("PlotSmithPolar"));
}

TEST_F(PlotScreenshotTest, LimitLinesRippleAndFailSign)
{
    Prepare(1, 401);
    TMeasurement *trace = View->MeasureList->GetItem(0);
    trace->SetRefValue(5);
    // An upper limit the dip's shoulders break, a falling lower limit
    // under the dip, a step, and a ripple band over the flat stretch.
    TLimitLine &limits = *trace->LimitLine;
    // The second segment starts and ends at 125, which makes the vertical step from -3.5 to -20.
    // The lower limit has fallen to -36 at 130, where the dip bottoms out near -27, so it holds
    // there. At 125 the curve is still near -9 and breaks the upper limit of -20.
    limits.Segments = {
        TLimitSegment{100, 125, -3.5, -3.5, LimitMax}, TLimitSegment{125, 125, -3.5, -20, LimitMax},
        TLimitSegment{125, 140, -20, -20, LimitMax}, TLimitSegment{110, 160, -30, -45, LimitMin},
        TLimitSegment{165, 200, -4, -4, LimitMax}};
    trace->LimitTest = trace->ShowLimit = trace->ShowFailSign = true;
    // Evaluation follows the segments and the switches; the fail count checked below comes from
    // it.
    limits.Evaluate();
    // Between 170 and 195 the curve swings by about 0.7, the sine's 0.6 plus a slight slope, which
    // is below the 1.0 given here.
    trace->RippleLine->Segments = {TRippleSegment{170, 195, 0, 0, 0, 1.0, RippleOn}};
    trace->RippleTest = trace->ShowRippleLimit = true;
    trace->RippleLine->Evaluate();
    Plane()->PaintPlot();
    const QImage image = Plane()->BackBuffer();
    KeepScreenshot(image, QStringLiteral("PlotLimits"));
    EXPECT_GT(limits.GetFailCount(), 0);
    EXPECT_GT(CountColour(image, Properties->GetAuxColor(0)), 300);
    EXPECT_GT(CountColour(image, Properties->GetLimitColor()), 200);
}

TEST_F(PlotScreenshotTest, AnnotationLines)
{
    Prepare(4, 201);
    TMeasureList &traces = *View->MeasureList;
    // The traces get different settings so that their header lines differ: smoothing and delay on
    // the first, hold, phase offset and reference on the second, a memory on the fourth.
    traces.GetItem(0)->SetSmoothing(true);
    traces.GetItem(0)->SetElectricalDelay(1e-10);
    traces.GetItem(1)->SetHoldType(HoldMax);
    traces.GetItem(1)->SetPhaseOffset(30);
    traces.GetItem(1)->SetRefPosition(10);
    traces.GetItem(1)->SetRefValue(-50);
    ASSERT_TRUE(traces.GetItem(3)->Memories->DataToMemory());
    // A time-domain trace with its gate: a decaying echo train.
    TMeasurement *time = traces.GetItem(2);
    time->SetTransformEnabled(true);
    time->SetGatingEnabled(true);
    time->SetGatingStart(-2e-9);
    time->SetGatingStop(5e-9);
    std::vector<TComplex> echoes(201);
    // The highest echo is in the middle, at i = 100, where the exponential adds its full 18 to
    // -25. Six points away that share has dropped to about 6.6, and the sine adds a ripple of up
    // to 3.
    for (int i = 0; i < 201; ++i)
        echoes[static_cast<std::size_t>(i)] = {
            -25 + 18 * std::exp(-std::abs(i - 100) / 6.0) + 3 * std::sin(i * 0.4), 0};
    time->SetPartialData(echoes, 0, 201);
    // The settings above worked the traces out afresh from the channel:
    // their curves again.
    for (int k : {0, 1}) {
        std::vector<TComplex> data(201);
        for (int i = 0; i < 201; ++i)
            data[static_cast<std::size_t>(i)] = {Resonance(k, 100 + i / 2.0), 0};
        traces.GetItem(k)->SetPartialData(data, 0, 201);
    }
    // The hold buffer is filled only now, after the curve has been put back, so that it holds this
    // curve and not values worked out from the channel.
    traces.GetItem(1)->StoreHoldBuffer();
    traces.ActiveMeasurement = 1;
    Plane()->PaintPlot();
    const QImage image = Plane()->BackBuffer();
    KeepScreenshot(image, QStringLiteral("PlotAnnotation"));
    // A right edge of 0 stands for a field that was not laid out, so these checks show that the
    // gate's start and centre were drawn.
    EXPECT_NE(time->GateStartRect.Right, 0);
    EXPECT_NE(time->GateCenterRect.Right, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(traces.GetItem(k)->CaptionRect.Right, traces.GetItem(k)->CaptionRect.Left) << k;
}

TEST_F(PlotScreenshotTest, Markers)
{
    Prepare(1, 401);
    // Tall enough for the whole table.
    View->resize(640, 600);
    // Prepare has set the height to 400, so the larger size has to come after it.
    Plane()->setGeometry(0, 0, 640, 600);
    TMeasurement *trace = View->MeasureList->GetItem(0);
    // A pass band: the resonance turned upside down, peaking near -3.
    std::vector<TComplex> data(401);
    for (int i = 0; i < 401; ++i)
        data[static_cast<std::size_t>(i)] = {-30 - Resonance(0, 100 + i / 4.0), 0};
    trace->SetPartialData(data, 0, 401);
    TMarkerList &list = *trace->Markers;
    // AddMarker makes the new marker the active one, which is why the position can be set through
    // GetActiveMarker. The positions are fractions of the axis: 0.27 is 127 on this sweep, close
    // to the peak at 130.
    for (const double at : {0.1, 0.27, 0.45, 0.65, 0.85}) {
        ASSERT_TRUE(list.AddMarker());
        list.GetActiveMarker()->SetRelativeX(at);
    }
    list.FindMarker(1)->SetMarkerSearch(SearchMax);
    list.FindMarker(1)->SetTracking(true);
    // The reference is switched on before its marker is fetched and moved.
    list.SetEnableReference(true);
    list.GetReferenceMarker()->SetRelativeX(0.95);
    list.SetActiveMarker(2);
    list.SetStatistics(true);
    list.SetFlatness(true);
    list.SetFlatnessStart(2);
    list.SetFlatnessStop(3);
    list.SetBandwidthSearch(true);
    // 100 and 100 push the table to the right and bottom ends of the chart, which the edge
    // comparisons below confirm.
    list.SetXPosition(100);
    list.SetYPosition(100);
    // Brings markers and analysis up to date once the data and all settings are in place, before
    // the paint that shows them.
    list.UpdateAll();
    Plane()->PaintPlot();
    const QImage image = Plane()->BackBuffer();
    KeepScreenshot(image, QStringLiteral("PlotMarkers"));

    EXPECT_GT(CountColour(image, Properties->GetMarkerColor(0)), 100);
    const TPlotRect c = View->GetSubView(0).ChartRect, r = list.ReadoutRect;
    EXPECT_EQ(r.Right, c.Right);
    // The height compared next is 20 text lines plus 12 pixels: 6 lines for the markers with the
    // reference, then blocks of 3, 5 and 6 lines with 4 pixels for each block.
    EXPECT_EQ(r.Bottom, c.Bottom);
    // Five rows of markers, the reference row, and three analysis blocks.
    EXPECT_EQ(r.Bottom - r.Top, 3 * 4 + (6 + 3 + 5 + 6) * Plane()->LineHeight);
    for (int n = 0; n < 5; ++n)
        EXPECT_GT(list.FindMarker(n)->LabelLayout.LabelRect.Right, 0) << n;
}

TEST_F(PlotScreenshotTest, StatusLine)
{
    Prepare(1, 201);
    TRange *range = View->GetRange();
    range->AverageEnabled = true;
    range->AverageCount = 3;
    range->AverageFactor = 10;
    View->SetMeasCaption(QStringLiteral("Filter 2\\Band pass, 100 to 200 MHz"));
    View->SetShowCaption(true);
    QImage sheet(640, 3 * 400, QImage::Format_RGB32);
    // The last case is only 440 wide, so the rest of its row would otherwise keep undefined
    // pixels.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    const struct {
        int Width;
        bool Offset;
    } cases[] = {{640, false}, {640, true}, {440, false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        View->resize(cases[i].Width, 400);
        Plane()->setGeometry(0, 0, cases[i].Width, 400);
        range->FOMMultiplier[1] = 2;
        range->FOMOffset[1] = 50;
        // Multiplier and offset are the same in every case; this switch alone turns them on, for
        // the second picture.
        range->FOMState = cases[i].Offset;
        Plane()->PaintPlot();
        painter.drawImage(0, static_cast<int>(i) * 400, Plane()->BackBuffer());
        const bool narrow = cases[i].Width < 640;
        // Both sides are truth values, so the averaging field must be missing in the 440 wide
        // window and present in the others. The correction field has to stay in all three.
        EXPECT_EQ(Plane()->AveragingRect.Rect.Right == 0, narrow) << i;
        EXPECT_GT(Plane()->CorrectionRect.Rect.Right, 0) << i;
    }
    painter.end();
    KeepScreenshot(sheet, QStringLiteral("PlotStatusLine"));
}

namespace
{
// True when the rectangles share no area. Touching edges count as apart: a table ending at 100 and
// one starting at 100 pass.
bool TablesApart(const TPlotRect &a, const TPlotRect &b)
{
    return a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top;
}
} // namespace

// A channel window the size of a pane of a two-by-two main window on an
// 800 x 480 screen: its four traces in four panes, and one trace alone
// with two markers.
TEST_F(PlotScreenshotTest, SmallWindow)
{
    const int w = 316, h = 188;
    QImage sheet(2 * w + 8, h, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (const int traces : {4, 1}) {
        Prepare(traces, 201);
        // Prepare puts the window back to 640 x 400 and the sweep to 100 to 200 on each pass, so
        // size and sweep are set again after it.
        View->resize(w, h);
        Plane()->setGeometry(0, 0, w, h);
        TRange *range = View->GetRange();
        // A four-digit stop frequency makes the status texts long for this width. The curves are
        // still computed over 100 to 200, so the dip keeps its point number, not its frequency:
        // the first trace's is at point 60.
        range->SetStartFrequency(85);
        range->SetStopFrequency(5400);
        range->ChannelNumber = 4;
        View->SetTraceLayout(traces == 4 ? 4 : 0);
        for (int k = 0; k < traces; ++k) {
            TMeasurement *trace = View->MeasureList->GetItem(k);
            trace->SetFormat(FormatMlog);
            trace->SetScaleDiv(10);
            trace->SetRefValue(0);
            trace->SetRefPosition(1);
            std::vector<TComplex> data(201);
            for (int i = 0; i < 201; ++i)
                data[static_cast<std::size_t>(i)] = {Resonance(k, 100 + i / 2.0), 0};
            trace->SetPartialData(data, 0, 201);
        }
        if (traces == 1) {
            TMarkerList &list = *View->MeasureList->GetItem(0)->Markers;
            // 0.3 of the axis is point 60 of 200, the bottom of the dip; 0.7 is on the flat part.
            for (const double at : {0.3, 0.7}) {
                ASSERT_TRUE(list.AddMarker());
                list.GetActiveMarker()->SetRelativeX(at);
            }
            list.UpdateAll();
        }
        Plane()->PaintPlot();
        painter.drawImage(traces == 4 ? 0 : w + 8, 0, Plane()->BackBuffer());
        EXPECT_EQ(Plane()->StatusTexts.Channel, QStringLiteral("Ch4"));
        // Start and stop both shown, apart.
        EXPECT_GT(Plane()->StopValueRect.Rect.Left, Plane()->StartValueRect.Rect.Right);
        EXPECT_GT(Plane()->StartValueRect.Rect.Right, 0);
    }
    painter.end();
    KeepScreenshot(sheet, QStringLiteral("PlotSmallWindow"));
}

// Two traces in one pane with markers, in the default alignment: their
// tables stacked, in a large window and in a small one.
TEST_F(PlotScreenshotTest, TwoMarkerTablesInOnePane)
{
    Prepare(2, 401);
    TMeasurement *first = View->MeasureList->GetItem(0);
    TMeasurement *second = View->MeasureList->GetItem(1);
    // The second trace's markers are shifted by 0.05 times its Index, so with Index 1 they sit at
    // 0.3, 0.5 and 0.65 and not at the first trace's positions.
    for (TMeasurement *t : {first, second}) {
        for (const double at : {0.25, 0.45, 0.6}) {
            ASSERT_TRUE(t->Markers->AddMarker());
            t->Markers->GetActiveMarker()->SetRelativeX(at + 0.05 * t->Index);
        }
        t->Markers->UpdateAll();
    }
    // In separate panes the tables would be apart anyway, so the check below means something only
    // if both traces share one.
    ASSERT_EQ(View->GetSubViewIndex(second), View->GetSubViewIndex(first));
    const QImage sheet = PaintLargeAndSmall([&](int width) {
        EXPECT_TRUE(TablesApart(first->Markers->ReadoutRect, second->Markers->ReadoutRect))
            << width;
    });
    KeepScreenshot(sheet, QStringLiteral("PlotTwoMarkerTables"));
}

// A time-domain trace, active, with its gate: the axis in nanoseconds and
// the status line showing the transform window.
TEST_F(PlotScreenshotTest, TimeDomainTrace)
{
    Prepare(2, 201);
    View->SetTraceLayout(1);
    TMeasurement *time = View->MeasureList->GetItem(1);
    time->SetTransformEnabled(true);
    // 20 ns over 201 points is 0.1 ns a point, so the echoes built below at points 20 and 120 lie
    // at 0 and 10 ns. The gate from -1 to 4 ns takes in the first and leaves out the second.
    time->SetTransformStart(-2e-9);
    time->SetTransformStop(18e-9);
    time->SetGatingEnabled(true);
    time->SetGatingStart(-1e-9);
    time->SetGatingStop(4e-9);
    std::vector<TComplex> echoes(201);
    for (int i = 0; i < 201; ++i)
        echoes[static_cast<std::size_t>(i)] = {-45 + 40 * std::exp(-std::abs(i - 20) / 3.0) +
                                                   15 * std::exp(-std::abs(i - 120) / 5.0),
                                               0};
    time->SetFormat(FormatMlog);
    time->SetScaleDiv(10);
    time->SetRefPosition(1);
    time->SetPartialData(echoes, 0, 201);
    // The status line shows the time window of the active trace, so the transformed one is made
    // active before painting.
    View->MeasureList->SetActive(1);
    ASSERT_EQ(View->MeasureList->GetActive(), time);
    const QImage sheet = PaintLargeAndSmall([&](int width) {
        // Checked at both sizes, because the unit must also survive where the line is short of
        // room.
        EXPECT_TRUE(Plane()->StatusTexts.StartValue.endsWith(QStringLiteral(" ns"))) << width;
        EXPECT_TRUE(Plane()->StatusTexts.StopValue.endsWith(QStringLiteral(" ns"))) << width;
    });
    KeepScreenshot(sheet, QStringLiteral("PlotTimeDomain"));
}
