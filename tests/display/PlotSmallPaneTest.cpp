// Channel windows as small as a pane of a two-by-two main window on a
// small screen, and what has to stay readable in them: value labels apart,
// trace lines and status fields inside their panes and apart, the marker
// tables of the traces of one pane apart, the channel number, and the
// time or distance axis of a transformed trace with its window.

#include "MarkersUnit.h"
#include "PlotFixture.h"
#include "PlotRectChecks.h"
#include "PlotText.h"
#include "Range.h"
#include "UnitsDM.h"

#include <string>
#include <vector>

namespace
{
bool IsZeroRect(const TPlotRect &r)
{
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

} // namespace

class PlotSmallPaneTest : public PlotTraceTest
{
protected:
    void SetUp() override
    {
        PlotTraceTest::SetUp();
        Units = &FUnits;
    }
    void TearDown() override
    {
        Units = nullptr;
        PlotTraceTest::TearDown();
    }

    void Resize(int width, int height)
    {
        View->resize(width, height);
        Plane->setGeometry(0, 0, width, height);
    }

    static TMarker *PutMarker(TMeasurement *trace, double fraction)
    {
        EXPECT_TRUE(trace->Markers->AddMarker());
        TMarker *m = trace->Markers->GetActiveMarker();
        m->SetRelativeX(fraction);
        return m;
    }

    // The runs of rows holding pixels of the colour between the columns
    // left and right and the rows top and bottom: one run per text line
    // while no two lines touch.
    std::vector<int> InkRuns(TColor colour, int left, int top, int right, int bottom) const
    {
        std::vector<int> runs;
        int run = 0;
        for (int y = top; y < bottom; ++y) {
            if (Count(colour, left, y, right, y + 1) > 0) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        if (run > 0)
            runs.push_back(run);
        return runs;
    }

    // The fields the status line drew.
    std::vector<TPlotRect> StatusFields() const
    {
        std::vector<TPlotRect> fields;
        for (const TDrawingPlane::TStatusZone *zone :
             {&Plane->ChannelRect, &Plane->StartLabelRect, &Plane->StartValueRect,
              &Plane->StopLabelRect, &Plane->StopValueRect, &Plane->SweepTypeRect,
              &Plane->PointsRect, &Plane->IFBWRect, &Plane->PowerRect, &Plane->AveragingRect,
              &Plane->CorrectionRect, &Plane->PowerCorrectionRect})
            if (!IsZeroRect(zone->Rect))
                fields.push_back(zone->Rect);
        return fields;
    }

    TUnits FUnits;
};

TEST_F(PlotSmallPaneTest, ValueLabelsNeverRunIntoEachOther)
{
    const TColor font = Properties->GetFontColor();
    ASSERT_NE(font, Properties->GetGridColor());
    const struct {
        int Height, Divisions;
        bool EveryRow; // tall enough for a label on every grid row
    } cases[] = {{90, 10, false},  {120, 10, false}, {150, 10, false}, {190, 10, false},
                 {190, 20, false}, {260, 20, false}, {420, 10, true},  {600, 20, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.Height << " px, " << k.Divisions << " divisions");
        Resize(320, k.Height);
        View->SetDivisions(k.Divisions);
        Fill(std::vector<double>(101, 0.0));
        Plane->PaintPlot();
        const TPlotRect c = Chart();
        ASSERT_GT(c.Bottom, c.Top);
        const std::vector<int> runs =
            InkRuns(font, 2, c.Top - Plane->LineHeight, c.Left - 2, c.Bottom + Plane->LineHeight);
        // A line of digits is at most one text line high; two that
        // overlap make one taller run.
        for (const int run : runs)
            EXPECT_LT(run, Plane->LineHeight);
        // Thinned, not dropped: the top and at least one more row.
        EXPECT_GE(runs.size(), 2u);
        if (k.EveryRow) {
            EXPECT_EQ(runs.size(), static_cast<std::size_t>(k.Divisions + 1));
        }
    }
}

TEST_F(PlotSmallPaneTest, StatusFieldsStayInTheWindowAndApart)
{
    TRange *range = View->GetRange();
    range->AverageEnabled = true;
    range->AverageCount = 3;
    range->AverageFactor = 16;
    const struct {
        int Width;
        double Start, Stop; // MHz
        bool Labels;        // room for "Start" and "Stop" as well
    } cases[] = {{640, 100, 200, true},
                 {316, 85, 5400, true},
                 {240, 85, 5400, false},
                 {180, 85, 5400, false},
                 {120, 85, 5400, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Width);
        Resize(k.Width, 190);
        range->SetStartFrequency(k.Start);
        range->SetStopFrequency(k.Stop);
        Plane->PaintPlot();
        const std::vector<TPlotRect> fields = StatusFields();
        const TPlotRect inside{1, 0, k.Width - 1, 190};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_TRUE(RectWithin(fields[i], inside)) << RectText(fields[i]);
            for (std::size_t j = i + 1; j < fields.size(); ++j)
                EXPECT_FALSE(RectsOverlap(fields[i], fields[j]))
                    << RectText(fields[i]) << RectText(fields[j]);
        }
        EXPECT_FALSE(IsZeroRect(Plane->ChannelRect.Rect));
        if (k.Width >= 180) {
            EXPECT_FALSE(IsZeroRect(Plane->StartValueRect.Rect));
        }
        EXPECT_EQ(!IsZeroRect(Plane->StartLabelRect.Rect), k.Labels);
        EXPECT_EQ(!IsZeroRect(Plane->StopLabelRect.Rect), k.Labels);
        if (k.Width >= 240) {
            EXPECT_FALSE(IsZeroRect(Plane->StopValueRect.Rect));
        }
    }
}

TEST_F(PlotSmallPaneTest, TraceLinesStayInTheirPanes)
{
    View->SetTraceCount(4);
    View->SetTraceLayout(4);
    Fill(std::vector<double>(101, 0.0));
    TMeasureList &traces = *View->MeasureList;
    // Lines as long as they get: flags and a memory on every trace.
    for (int k = 0; k < 4; ++k) {
        TMeasurement *t = traces.GetItem(k);
        t->SetSmoothing(true);
        t->SetElectricalDelay(1e-10);
        t->SetHoldType(HoldMax);
        t->SetPhaseOffset(30);
        t->SetScaleDiv(0.0125);
        t->SetRefValue(-123.25);
    }
    const struct {
        int Width, Height;
    } sizes[] = {{640, 400}, {420, 260}, {316, 188}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
        Resize(size.Width, size.Height);
        Plane->PaintPlot();
        for (int k = 0; k < 4; ++k) {
            TMeasurement *t = traces.GetItem(k);
            const int own = View->GetSubViewIndex(t);
            const TPlotRect chart = View->GetSubView(own).ChartRect;
            const TPlotRect line{chart.Left, 0, chart.Right, size.Height};
            for (const TPlotRect *r : {&t->CaptionRect, &t->ParamRect, &t->FormatRect,
                                       &t->ScaleRect, &t->RefValueRect, &t->DisplayRect}) {
                if (IsZeroRect(*r))
                    continue;
                EXPECT_TRUE(RectWithin(*r, line)) << "trace " << k << " " << RectText(*r);
                for (int other = 0; other < 4; ++other)
                    if (other != own) {
                        EXPECT_FALSE(RectsOverlap(*r, View->GetSubView(other).ViewRect))
                            << "trace " << k << " pane " << other;
                    }
            }
            // What fits stays: the parameter, where the chart is wider
            // than a few words.
            if (size.Width >= 420) {
                EXPECT_FALSE(IsZeroRect(t->ParamRect)) << k;
            }
        }
    }
}

TEST_F(PlotSmallPaneTest, MarkerTablesOfOnePaneStayApart)
{
    View->SetTraceCount(2);
    View->ArrangeSubViews();
    Fill(std::vector<double>(101, 0.0));
    TMeasurement *first = View->MeasureList->GetItem(0);
    TMeasurement *second = View->MeasureList->GetItem(1);
    ASSERT_EQ(View->GetSubViewIndex(second), 0);
    ASSERT_EQ(View->MarkerAlign(), 2);
    for (TMeasurement *t : {first, second}) {
        PutMarker(t, 0.3);
        PutMarker(t, 0.7);
    }
    const struct {
        double X0, Y0, X1, Y1;
        int Width, Height;
        bool OwnPlace; // the second table is clear of the first where it is
    } cases[] = {
        {50, 0, 50, 0, 640, 400, false}, // the default places
        {100, 100, 100, 100, 640, 400, false}, {0, 0, 0, 100, 640, 400, true},
        {0, 0, 100, 0, 640, 400, true},        {50, 0, 50, 0, 316, 188, false},
        {100, 100, 100, 100, 316, 188, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.X0 << "/" << k.Y0 << " " << k.X1 << "/" << k.Y1 << " "
                                        << k.Width << " x " << k.Height);
        Resize(k.Width, k.Height);
        first->Markers->XPosition = k.X0;
        first->Markers->YPosition = k.Y0;
        second->Markers->XPosition = k.X1;
        second->Markers->YPosition = k.Y1;
        Plane->PaintPlot();
        const TPlotRect c = Chart();
        const TPlotRect a = first->Markers->ReadoutRect, b = second->Markers->ReadoutRect;
        EXPECT_FALSE(RectsOverlap(a, b)) << RectText(a) << RectText(b);
        // Inside the chart; a table wider than the chart shows fewer items.
        for (const TPlotRect &r : {a, b}) {
            EXPECT_GE(r.Left, c.Left) << RectText(r);
            EXPECT_GT(r.Top, c.Top) << RectText(r);
            EXPECT_LE(r.Bottom, c.Bottom) << RectText(r);
            EXPECT_LE(r.Right, c.Right) << RectText(r);
        }
        // Both are whole tables of two rows.
        EXPECT_EQ(b.Bottom - b.Top, 2 * Plane->LineHeight);
        if (k.OwnPlace) {
            const int left = k.X1 == 0 ? c.Left : c.Right - (b.Right - b.Left);
            const int top = k.Y1 == 0 ? c.Top + 1 : c.Bottom - (b.Bottom - b.Top);
            EXPECT_EQ(b.Left, left);
            EXPECT_EQ(b.Top, top);
        }
    }
}

TEST_F(PlotSmallPaneTest, ChannelNumberLeadsTheStatusLine)
{
    const TColor font = Properties->GetFontColor();
    for (const int channel : {1, 4}) {
        for (const int width : {640, 316, 230, 200}) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", " << width << " px");
            View->GetRange()->ChannelNumber = channel;
            Resize(width, 190);
            Plane->PaintPlot();
            EXPECT_EQ(Plane->StatusTexts.Channel, QStringLiteral("Ch%1").arg(channel));
            const TPlotRect r = Plane->ChannelRect.Rect;
            EXPECT_EQ(r.Top, 190 - Plane->LineHeight);
            EXPECT_LT(r.Right, Plane->StartValueRect.Rect.Left);
            EXPECT_GT(Count(font, r.Left, r.Top, r.Right, r.Bottom), 10);
            // Where "Ch" would push the stop value out, the number alone
            // stays, and in a narrower window still the line takes the
            // margins: both ends of the sweep always show.
            const TPlotRect stop = Plane->StopValueRect.Rect;
            EXPECT_GT(stop.Right, stop.Left);
            EXPECT_LE(stop.Right, Plane->PlotRect.Right);
            EXPECT_EQ(r.Right - r.Left <= Plane->CharWidth, width <= 230);
            EXPECT_EQ(r.Left, width > 200 ? 2 * Plane->CharWidth + 1 : Plane->PlotRect.Left + 1);
        }
    }
}

TEST_F(PlotSmallPaneTest, TimeDomainTraceShowsItsWindowAndUnits)
{
    Fill(std::vector<double>(101, 0.0));
    Resize(640, 300);
    Trace->SetTransformEnabled(true);
    ASSERT_TRUE(Trace->EnableTransform);
    Trace->SetTransformStart(-5e-9);
    Trace->SetTransformStop(15e-9);
    const struct {
        bool Centre;
        const char *StartLabel, *StartValue, *StopLabel, *StopValue;
    } cases[] = {{false, "Start", "-5 ns", "Stop", "15 ns"},
                 {true, "Center", "5 ns", "Span", "20 ns"}};
    for (const auto &k : cases) {
        Trace->TimeCenterPriority = k.Centre;
        Plane->PaintPlot();
        const auto &s = Plane->StatusTexts;
        EXPECT_EQ(s.StartLabel, QLatin1String(k.StartLabel));
        EXPECT_EQ(s.StartValue, QLatin1String(k.StartValue));
        EXPECT_EQ(s.StopLabel, QLatin1String(k.StopLabel));
        EXPECT_EQ(s.StopValue, QLatin1String(k.StopValue));
    }

    // The stimulus fields edit the window, in nanoseconds.
    Trace->TimeCenterPriority = false;
    Plane->EnterStartOrCenter();
    ASSERT_EQ(Display.Keypads.size(), 1u);
    EXPECT_EQ(Display.Keypads[0].Caption, QStringLiteral("Start"));
    EXPECT_EQ(Display.Keypads[0].Family, 1);
    EXPECT_EQ(Display.Keypads[0].Unit, 3);
    EXPECT_DOUBLE_EQ(Display.Keypads[0].Getter(), -5);
    Display.Keypads[0].Setter(-2);
    EXPECT_DOUBLE_EQ(Trace->TransformStart, -2e-9);
    const double start = View->GetRange()->MinFrequency;
    Plane->ToggleCenterSpan();
    EXPECT_TRUE(Trace->TimeCenterPriority);
    EXPECT_FALSE(View->GetRange()->FreqCenterPriority);
    EXPECT_DOUBLE_EQ(View->GetRange()->MinFrequency, start);

    // The axis labels carry the unit of the time or distance they show.
    const struct {
        int Metric;
        const char *Text;
    } units[] = {{0, "2.5 ns"}, {1, "2.5 m"}, {2, "2.5 ft"}};
    for (const auto &u : units) {
        Trace->MetricSystem = u.Metric;
        EXPECT_EQ(TDrawingPlane::StimulusLabel(*Trace, 2.5), QLatin1String(u.Text));
    }

    // The header says the trace is transformed, gated or not.
    EXPECT_EQ(Plane->TraceFlags(*Trace), QStringLiteral("Time"));
    Trace->SetGatingEnabled(true);
    EXPECT_EQ(Plane->TraceFlags(*Trace), QStringLiteral("Time Gat"));
    Trace->SetGatingEnabled(false);

    // Back in the frequency domain: the channel's frequencies, no unit.
    Trace->SetTransformEnabled(false);
    EXPECT_EQ(Plane->TraceFlags(*Trace), QString());
    Plane->PaintPlot();
    EXPECT_EQ(Plane->StatusTexts.StartValue, QStringLiteral("100 MHz"));
    EXPECT_EQ(Plane->StatusTexts.StopValue, QStringLiteral("200 MHz"));
    EXPECT_EQ(TDrawingPlane::StimulusLabel(*Trace, 2.5), QStringLiteral("2.5"));
}

TEST_F(PlotSmallPaneTest, NarrowTraceLineDropsWholeItemsAndKeepsTheTimeFlagLongest)
{
    Fill(std::vector<double>(101, 0.0));
    Trace->SetTransformEnabled(true);
    Trace->SetGatingEnabled(true);
    Trace->SetSmoothing(true);
    Plane->PaintPlot();
    ASSERT_EQ(Plane->TraceFlags(*Trace), QStringLiteral("Time Gat Smo"));
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    canvas.Font.Name = Properties->GetFontName();
    canvas.Font.Size = Properties->GetFontSize();
    const auto width = [&](const char *text) { return PlotTextWidth(canvas, QLatin1String(text)); };
    const int sp = width(" ");
    bool sawTimeAlone = false;
    for (int w = 640; w >= 100; w -= 3) {
        SCOPED_TRACE(w);
        Resize(w, 300);
        Plane->PaintPlot();
        const auto shown = [](const TPlotRect &r) { return !IsZeroRect(r); };
        const bool param = shown(Trace->ParamRect), format = shown(Trace->FormatRect),
                   scale = shown(Trace->ScaleRect), ref = shown(Trace->RefValueRect),
                   display = shown(Trace->DisplayRect);
        // The scale never stands without the reference value: "10.0 dB/"
        // before the display type would read "per Dat".
        EXPECT_EQ(scale, ref);
        // Whole items go in their order: the scale with the reference value,
        // then the format, the display type, the parameter.
        if (!format) {
            EXPECT_FALSE(scale);
        }
        if (!display) {
            EXPECT_FALSE(format);
        }
        if (!param) {
            EXPECT_FALSE(display);
        }
        // The flags, read from where the line's left run ends: the other
        // flags go from the last one on before the scale does, and the
        // time-domain flag stays longest.
        int before = Trace->CaptionRect.Left + width("Tr1") + sp;
        for (const TPlotRect *r :
             {&Trace->ParamRect, &Trace->FormatRect, &Trace->ScaleRect, &Trace->RefValueRect})
            if (shown(*r))
                before = r->Right + sp;
        const int flags = Trace->CaptionRect.Right - before;
        const int time = width("[Time]") + sp;
        if (scale) {
            EXPECT_TRUE(flags == width("[Time Gat Smo]") + sp ||
                        flags == width("[Time Gat]") + sp || flags == time)
                << flags;
        } else if (param) {
            EXPECT_EQ(flags, time);
        }
        const TPlotRect c = Chart();
        if (!param && c.Right - c.Left >= width("Tr1 [Time]")) {
            EXPECT_EQ(flags, width("[Time]") + sp);
            sawTimeAlone = true;
        }
    }
    EXPECT_TRUE(sawTimeAlone);
}

TEST_F(PlotSmallPaneTest, OffsetLinesKeepTheirEndsApart)
{
    const TColor font = Properties->GetFontColor();
    TRange *range = View->GetRange();
    range->FOMMultiplier[1] = 2;
    range->FOMOffset[1] = 50;
    range->FOMState = true;
    for (const int width : {640, 316, 240}) {
        SCOPED_TRACE(width);
        Resize(width, 300);
        Plane->PaintPlot();
        const int cw = Plane->CharWidth;
        for (int line = 0; line < 2; ++line) {
            const int top = Plane->PlotRect.Bottom + 1 + line * Plane->LineHeight;
            // The inked columns of the line, in groups closer than a
            // character apart: one per end while they stay apart.
            std::vector<std::pair<int, int>> groups;
            for (int x = 1; x < width - 1; ++x) {
                if (Count(font, x, top, x + 1, top + Plane->LineHeight) == 0)
                    continue;
                if (!groups.empty() && x - groups.back().second <= cw)
                    groups.back().second = x;
                else
                    groups.emplace_back(x, x);
            }
            ASSERT_EQ(groups.size(), 2u) << "line " << line;
            EXPECT_LE(groups[1].second, width - 2 * cw - 1);
        }
    }
}
