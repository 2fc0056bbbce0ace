// Marker symbols on the curves and the marker read-out tables. Symbol
// rectangles are checked against the placement rules (label over or under
// its point, centred on its column, pinned to the chart), and their pixels
// for what the eye tells apart: a filled or outlined triangle, a handle or
// none, the marker or the memory colour. Tables are checked by their
// rectangles (placement, stacking) and by the pixels of their rows.

#include "LanguageDM.h"
#include "MarkersUnit.h"
#include "MemoryList.h"
#include "PlotFixture.h"
#include "UnitsDM.h"

#include <cmath>
#include <limits>

class PlotMarkersTest : public PlotTraceTest
{
protected:
    void SetUp() override
    {
        PlotTraceTest::SetUp();
        Units = &FUnits;
        Scratch = QImage(8, 8, QImage::Format_RGB32);
        Measure = std::make_unique<TCanvas>(&Scratch);
        Measure->Font.Name = Properties->GetFontName();
        Measure->Font.Size = Properties->GetFontSize();
        Th = Measure->TextHeight(QStringLiteral("H"));
    }
    void TearDown() override
    {
        Units = nullptr;
        PlotTraceTest::TearDown();
    }

    int Width(const QString &text) const { return Measure->TextWidth(text); }

    // A marker on the trace at the fraction of the axis; it becomes the
    // active marker.
    static TMarker *AddMarker(TMeasurement *trace, double fraction)
    {
        EXPECT_TRUE(trace->Markers->AddMarker());
        TMarker *m = trace->Markers->GetActiveMarker();
        m->SetRelativeX(fraction);
        return m;
    }

    // The text drawn alone at (x, y) in colour on the background, and
    // extra columns of background after it, equal the back buffer there.
    bool Shows(const QString &text, int x, int y, TColor colour, int extra = 0) const
    {
        const int w = Measure->TextWidth(text) + extra, h = Th;
        QImage alone(w, h, QImage::Format_RGB32);
        alone.fill(ToQColor(Properties->GetBackgroundColor()));
        {
            TCanvas canvas(&alone);
            canvas.Font.Name = Properties->GetFontName();
            canvas.Font.Size = Properties->GetFontSize();
            canvas.Font.Color = colour;
            canvas.Brush.Style = TBrushStyle::Clear;
            canvas.TextOut(0, 0, text);
        }
        return Plane->BackBuffer().copy(x, y, w, h) == alone;
    }

    TUnits FUnits;
    QImage Scratch;
    std::unique_ptr<TCanvas> Measure;
    int Th = 0;
};

// ---------------------------------------------------------------------------
// Symbols

TEST_F(PlotMarkersTest, LabelSitsOverItsPointOrHangsBelowTheTop)
{
    Fill(std::vector<double>(101, 0.0));
    TMarker *m = AddMarker(Trace, 0.5);
    const QString text = QStringLiteral("1");
    const int h2 = 2 * Th, hh = Th / 2, hw = Width(text) / 2;
    const struct {
        double Value;
        bool Below;
        bool Handle;
    } cases[] = {{0.0, false, true},
                 {0.3, false, true},
                 {0.5, true, true},
                 {0.7, true, true},
                 {-0.7, false, false},
                 {-0.5, false, false},
                 {std::numeric_limits<double>::infinity(), true, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Value);
        m->Value = k.Value;
        Plane->PaintPlot();
        const TPlotRect c = Chart();
        const int xm = static_cast<int>(std::trunc(c.Left + 0.5 * (c.Right - c.Left) + 0.5));
        // The point's row from the top value 0.5 and full scale 1.
        const double row =
            std::clamp((0.5 - k.Value) * (c.Bottom - c.Top) + 0.5, 0.0, double(c.Bottom - c.Top));
        const int y = static_cast<int>(row) + c.Top;
        const TLabelLayout &l = m->LabelLayout;
        EXPECT_EQ(l.LabelBelow, k.Below);
        EXPECT_EQ(l.LabelRect.Left, xm - hw);
        EXPECT_EQ(l.LabelRect.Top, k.Below ? std::max(c.Top, y) : y - h2);
        EXPECT_EQ(l.LabelRect.Right - l.LabelRect.Left, Width(text));
        EXPECT_EQ(l.LabelRect.Bottom - l.LabelRect.Top, h2);
        // A handle left undrawn (label down at the bottom edge) leaves no
        // rectangle either, so it neither hints nor takes clicks.
        if (k.Handle) {
            EXPECT_EQ(l.HandleRect.Left, xm - hh);
            EXPECT_EQ(l.HandleRect.Bottom, c.Bottom - 1);
        } else {
            EXPECT_EQ(l.HandleRect.Right, l.HandleRect.Left);
        }
        // The handle's base runs along the bottom row; the label's own
        // triangle touches that row with its tip only.
        const int base =
            Count(Properties->GetMarkerColor(0), xm - hh, c.Bottom - 1, xm + hh + 1, c.Bottom);
        if (k.Handle)
            EXPECT_GT(base, hh);
        else
            EXPECT_LT(base, 3);
    }
}

TEST_F(PlotMarkersTest, OnlyTheActiveMarkerOfTheActiveTraceIsFilled)
{
    View->SetTraceCount(2);
    View->ArrangeSubViews();
    Fill(std::vector<double>(101, 0.2));
    TMeasurement *second = View->MeasureList->GetItem(1);
    second->SetFormat(FormatReal);
    second->SetScaleDiv(0.1);
    second->SetRefValue(0);
    second->SetRefPosition(5);
    second->SetPartialData(std::vector<TComplex>(101, TComplex{-0.2, 0}), 0, 101);
    TMarker *a0 = AddMarker(Trace, 0.3);
    TMarker *a1 = AddMarker(Trace, 0.7);
    TMarker *b0 = AddMarker(second, 0.3);
    TMarker *b1 = AddMarker(second, 0.7);
    a0->Value = a1->Value = 0.2;
    b0->Value = b1->Value = -0.2;
    // The pixel inside the triangle under the label, away from its edges.
    const auto filled = [&](const TMarker *m, int trace) {
        const TPlotRect &r = m->LabelLayout.LabelRect;
        const int mid = r.Left + (r.Right - r.Left) / 2;
        return At(mid, r.Bottom - Th + 2) == Properties->GetMarkerColor(trace);
    };
    const struct {
        int ActiveTrace, ActiveMarker;
        bool A0, A1, B0;
    } cases[] = {
        {0, 0, true, false, false}, {0, 1, false, true, false}, {1, 0, false, false, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.ActiveTrace << " " << k.ActiveMarker);
        View->MeasureList->ActiveMeasurement = k.ActiveTrace;
        Trace->Markers->ActiveMarker = k.ActiveMarker;
        second->Markers->ActiveMarker = k.ActiveMarker;
        Plane->PaintPlot();
        EXPECT_EQ(filled(a0, 0), k.A0);
        EXPECT_EQ(filled(a1, 0), k.A1);
        EXPECT_EQ(filled(b0, 1), k.B0);
    }
}

TEST_F(PlotMarkersTest, LabelTextFollowsTrackingAndReference)
{
    // No grid and the curve far below, so the labels stand on background.
    Properties->SetGridColor(Properties->GetBackgroundColor());
    Fill(std::vector<double>(101, -0.45));
    TMarker *m = AddMarker(Trace, 0.4);
    Trace->Markers->SetEnableReference(true);
    TMarker *r = Trace->Markers->GetReferenceMarker();
    ASSERT_NE(r, nullptr);
    m->Value = 0.15;
    r->Value = -0.2;
    r->RelativeX = 0.8;
    const struct {
        bool Reference, Tracking;
        int Search;
        QString Text;
    } cases[] = {{true, false, SearchMax, QStringLiteral("R")},
                 {true, true, SearchMax, CommonWord(cwMax)},
                 {false, true, SearchMin, CommonWord(cwMin)},
                 {false, true, SearchPeakRightward, CommonWord(cwPk)},
                 {false, true, SearchTargetNearest, QStringLiteral("1")},
                 {false, false, SearchMax, QStringLiteral("1")}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Text.toStdString());
        TMarker *target = k.Reference ? r : m;
        target->Tracking = k.Tracking;
        target->MarkerSearch = k.Search;
        Plane->PaintPlot();
        const TPlotRect &l = target->LabelLayout.LabelRect;
        EXPECT_EQ(l.Right - l.Left, Width(k.Text));
        EXPECT_TRUE(Shows(k.Text, l.Left + 1, l.Top, Properties->GetMarkerColor(0)));
    }
}

TEST_F(PlotMarkersTest, MemoryOnlyShowsTheMemoryLabelInTheAuxColour)
{
    Properties->SetMarkerColor(0, 0x2080F0);
    Fill(std::vector<double>(101, 0.0));
    TFObject::Create<TMemoryTrace>(Trace->Memories, Trace);
    Trace->Markers->SetEnableMemoryValue(true);
    TMarker *m = AddMarker(Trace, 0.5);
    m->Value = 0.1;
    Plane->PaintPlot();
    EXPECT_GT(m->LabelLayout.LabelRect.Right, 0);
    EXPECT_EQ(m->LabelLayout.MemoryLabelRect.Right, 0);

    Trace->SetTraceDisplay(DisplayMemory);
    m->MemoryValue = -0.2;
    m->Value = 0.1;
    Plane->PaintPlot();
    const TLabelLayout &l = m->LabelLayout;
    // The hidden data label takes no clicks any more.
    EXPECT_EQ(l.LabelRect.Left, 0);
    EXPECT_EQ(l.LabelRect.Right, 0);
    const TPlotRect &r = l.MemoryLabelRect;
    EXPECT_GT(r.Right, r.Left);
    EXPECT_GT(l.HandleRect.Right, l.HandleRect.Left);
    const TColor aux = Properties->GetMarkerAuxColor(0);
    ASSERT_NE(aux, Properties->GetMarkerColor(0));
    EXPECT_GT(Count(aux, r.Left, r.Top, r.Right + 1, r.Bottom + 1), 0);
    // Nothing of the marker colour anywhere: no data label, no table row.
    EXPECT_EQ(Count(Properties->GetMarkerColor(0), 0, 0, 400, 300), 0);
    const TPlotRect &h = l.HandleRect;
    EXPECT_GT(Count(aux, h.Left, h.Bottom, h.Right + 1, h.Bottom + 1), Th / 2);
}

TEST_F(PlotMarkersTest, SmithLabelRestsOnItsComplexPoint)
{
    Fill(std::vector<double>(101, 0.0));
    Trace->SetFormat(FormatSmith);
    TMarker *m = AddMarker(Trace, 0.5);
    const int hw = Width(QStringLiteral("1")) / 2, h2 = 2 * Th;
    // Inside the circle, and beyond the full scale (pinned to the square
    // around the circle).
    const TComplex cases[] = {{0.5, 0.25}, {3, -3}, {-0.2, -0.6}, {-1e300, 1e300}};
    for (const TComplex &z : cases) {
        SCOPED_TRACE(z.Re);
        m->ComplexValue = z;
        Plane->PaintPlot();
        const TPlotRect c = Chart();
        const double fs = Trace->GetFullScale();
        ASSERT_GT(fs, 0);
        const int r = std::min(c.Bottom - c.Top, c.Right - c.Left) / 2;
        const int cx = c.Left + (c.Right - c.Left) / 2, cy = c.Top + (c.Bottom - c.Top) / 2;
        const int x = cx + static_cast<int>(std::clamp(z.Re / fs * r, double(-r), double(r)));
        const int y = cy - static_cast<int>(std::clamp(z.Im / fs * r, double(-r), double(r)));
        // A point within two text heights of the chart top takes the label
        // under it.
        const bool below = y - h2 <= c.Top;
        EXPECT_EQ(m->LabelLayout.LabelRect.Left, x - hw);
        EXPECT_EQ(m->LabelLayout.LabelRect.Top, below ? std::max(c.Top, y) : y - h2);
        EXPECT_EQ(m->LabelLayout.LabelBelow, below);
    }
}

TEST_F(PlotMarkersTest, SearchRangeShowsTwoDottedLines)
{
    Fill(std::vector<double>(101, 0.0));
    TMarker *m = AddMarker(Trace, 0.5);
    m->SearchRangeOn = true;
    m->SearchStart = 120;
    m->SearchStop = 180;
    Plane->PaintPlot();
    const TPlotRect c = Chart();
    const TColor aux = Properties->GetMarkerAuxColor(0);
    for (const double mhz : {120.0, 180.0}) {
        const int n = Count(aux, Column(mhz), c.Top + 1, Column(mhz) + 1, c.Bottom - 1);
        // Dotted: about every other pixel of the column.
        EXPECT_GT(n, (c.Bottom - c.Top) / 4);
        EXPECT_LT(n, (c.Bottom - c.Top) * 3 / 4);
    }
}

// ---------------------------------------------------------------------------
// Read-out tables

TEST_F(PlotMarkersTest, TablePlacedByPercentAndKeptInTheChart)
{
    const struct {
        double X, Y;
        int Markers, Width, Height;
        const char *Left, *Top; // "L": at the chart's left, "R": ends at its right
    } cases[] = {
        {0, 0, 2, 400, 300, "L", "T"},
        {100, 100, 2, 400, 300, "R", "B"},
        {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 2, 400,
         300, "L", "T"},
        {-50, 250, 2, 400, 300, "L", "B"},
        // Larger than the chart: its rows give up items until they fit
        // its width, and it starts at the chart's top, clear of the trace
        // lines; the rows below the chart's bottom are left out.
        {0, 0, 15, 230, 160, "L", "T"},
        {100, 100, 15, 230, 160, "R", "T"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.X << " " << k.Y << " " << k.Markers);
        View->resize(k.Width, k.Height);
        Plane->setGeometry(0, 0, k.Width, k.Height);
        Fill(std::vector<double>(101, 0.0));
        while (Trace->Markers->GetMarkerCount() < k.Markers)
            AddMarker(Trace, 0.1 * Trace->Markers->GetMarkerCount() / 2);
        Trace->Markers->XPosition = k.X;
        Trace->Markers->YPosition = k.Y;
        Plane->PaintPlot();
        const TPlotRect c = Chart(), r = Trace->Markers->ReadoutRect;
        EXPECT_EQ(r.Bottom - r.Top, k.Markers * Plane->LineHeight);
        if (*k.Left == 'L')
            EXPECT_EQ(r.Left, c.Left);
        else
            EXPECT_EQ(r.Right, c.Right);
        if (*k.Top == 'T')
            EXPECT_EQ(r.Top, c.Top + 1);
        else
            EXPECT_EQ(r.Bottom, c.Bottom);
        EXPECT_LE(r.Right, c.Right);
        if (r.Bottom - r.Top <= c.Bottom - c.Top) {
            EXPECT_LE(r.Bottom, c.Bottom);
        }
    }
}

// A table wider than its chart shows fewer whole items rather than a row
// cut at the chart's edge: the memory value goes first, then the stimulus,
// then the values; what it shows lies in the chart.
TEST_F(PlotMarkersTest, NarrowTableGivesUpWholeItems)
{
    Properties->SetGridColor(Properties->GetBackgroundColor());
    Fill(std::vector<double>(101, 0.0));
    TFObject::Create<TMemoryTrace>(Trace->Memories, Trace);
    Trace->Markers->SetEnableMemoryValue(true);
    Trace->SetTraceDisplay(DisplayDataMemory);
    TMarker *m = AddMarker(Trace, 0.5);
    TMarkerList &list = *Trace->Markers;
    list.XPosition = 0;
    list.YPosition = 0;
    const TColor colour = Properties->GetMarkerColor(0), aux = Properties->GetMarkerAuxColor(0);
    int before = 0;
    bool seen[4] = {};
    for (int width = 640; width >= 100; width -= 10) {
        SCOPED_TRACE(testing::Message() << width << " px");
        View->resize(width, 300);
        Plane->setGeometry(0, 0, width, 300);
        Plane->PaintPlot();
        const TPlotRect c = Chart(), r = list.ReadoutRect;
        EXPECT_GE(r.Left, c.Left);
        EXPECT_LE(r.Right, c.Right);
        const int column = r.Left + 3 * Plane->CharWidth;
        const bool stimulus = m->HoverRect.Right > m->HoverRect.Left;
        if (stimulus) {
            EXPECT_EQ(m->HoverRect.Left, column);
            EXPECT_EQ(m->HoverRect.Right - m->HoverRect.Left, Width(m->GetArgumentText()));
        }
        const QString value = QLatin1Char(' ') + m->GetValueText();
        const int valueX = stimulus ? m->HoverRect.Right : column;
        const bool values = Shows(value, valueX, r.Top, colour);
        const bool memory = values && Shows(QLatin1Char(' ') + m->GetMemoryValueText(),
                                            valueX + Width(value), r.Top, aux);
        const int given = memory ? 0 : stimulus ? 1 : values ? 2 : 3;
        if (given < 3) {
            EXPECT_TRUE(values) << "a stimulus shown without its value";
        } else {
            // Nothing of the row is left, not even its label.
            EXPECT_EQ(Count(colour, c.Left, r.Top, c.Right, r.Top + Plane->LineHeight), 0);
            EXPECT_EQ(r.Right, r.Left);
        }
        EXPECT_GE(given, before) << "a narrower chart gives up no fewer items";
        before = given;
        seen[given] = true;
    }
    for (int given = 0; given < 4; ++given)
        EXPECT_TRUE(seen[given]) << given << " items given up at none of the widths";
}

TEST_F(PlotMarkersTest, TablesOfThreeTracesStack)
{
    // Wide enough for three whole tables side by side.
    View->resize(1000, 300);
    Plane->setGeometry(0, 0, 1000, 300);
    View->SetTraceCount(3);
    View->ArrangeSubViews();
    Fill(std::vector<double>(101, 0.0));
    std::vector<TMeasurement *> traces;
    for (int k = 0; k < 3; ++k) {
        traces.push_back(View->MeasureList->GetItem(k));
        AddMarker(traces.back(), 0.2);
        AddMarker(traces.back(), 0.6);
        traces.back()->Markers->XPosition = 30 * k; // ignored by the aligned ones
    }
    View->MeasureList->MarkerCouple = true;
    const struct {
        int Align;
        bool Couple;
        bool ValuesOnly;
    } cases[] = {{0, true, false}, {1, true, true}, {1, false, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Align);
        View->MeasureList->MarkerCouple = true;
        View->SetMarkerAlign(k.Align);
        ASSERT_EQ(View->MarkerAlign(), k.Align);
        View->MeasureList->MarkerCouple = k.Couple;
        Plane->PaintPlot();
        const auto rect = [&](int t) { return traces[std::size_t(t)]->Markers->ReadoutRect; };
        for (int t = 1; t < 3; ++t) {
            if (k.Align == 0) {
                EXPECT_EQ(rect(t).Top, rect(t - 1).Bottom);
                EXPECT_EQ(rect(t).Left, rect(0).Left);
            } else {
                EXPECT_EQ(rect(t).Top, rect(0).Top);
                EXPECT_EQ(rect(t).Left, rect(t - 1).Right + 2 * Plane->CharWidth);
            }
            const TMarker *m = traces[std::size_t(t)]->Markers->FindMarker(1);
            EXPECT_EQ(m->HoverRect.Right == 0 && m->HoverRect.Left == 0, k.ValuesOnly);
            const int width = rect(t).Right - rect(t).Left;
            EXPECT_EQ(width == Width(m->GetValueText()), k.ValuesOnly);
        }
        EXPECT_GT(traces[0]->Markers->FindMarker(1)->HoverRect.Right, 0);
    }
}

TEST_F(PlotMarkersTest, DeltaLabelsMoveTheStimulusColumn)
{
    Fill(std::vector<double>(101, 0.0));
    TMarker *m = AddMarker(Trace, 0.2);
    AddMarker(Trace, 0.6);
    const TMarkerList &list = *Trace->Markers;
    for (const bool reference : {false, true}) {
        SCOPED_TRACE(reference);
        Trace->Markers->SetEnableReference(reference);
        Plane->PaintPlot();
        const int column = list.ReadoutRect.Left + (reference ? 4 : 3) * Plane->CharWidth;
        EXPECT_EQ(m->HoverRect.Left, column);
        EXPECT_EQ(m->HoverRect.Top, list.ReadoutRect.Top);
        EXPECT_EQ(m->HoverRect.Right - m->HoverRect.Left, Width(m->GetArgumentText()));
        if (reference) {
            EXPECT_EQ(list.GetReferenceMarker()->HoverRect.Left, column);
        }
        EXPECT_EQ(list.ReadoutRect.Bottom - list.ReadoutRect.Top,
                  (reference ? 3 : 2) * Plane->LineHeight);
    }
}

TEST_F(PlotMarkersTest, MemoryOnlyTableKeepsTheRoomOfItsAnalysisRows)
{
    Properties->SetGridColor(Properties->GetBackgroundColor());
    Fill(std::vector<double>(101, -0.45));
    TFObject::Create<TMemoryTrace>(Trace->Memories, Trace);
    AddMarker(Trace, 0.2);
    Trace->Markers->Statistics = true;
    Trace->Markers->XPosition = 0;
    Trace->Markers->YPosition = 0;
    int height[2] = {};
    for (const int display : {DisplayDataMemory, DisplayMemory}) {
        SCOPED_TRACE(display);
        Trace->SetTraceDisplay(display);
        Plane->PaintPlot();
        const TPlotRect r = Trace->Markers->ReadoutRect;
        height[display == DisplayMemory] = r.Bottom - r.Top;
        const int analysis = r.Top + Plane->LineHeight;
        const int shown = Count(Properties->GetMarkerColor(0), r.Left, analysis, r.Right, r.Bottom);
        if (display == DisplayMemory)
            EXPECT_EQ(shown, 0);
        else
            EXPECT_GT(shown, 0);
    }
    EXPECT_EQ(height[0], height[1]);
    EXPECT_EQ(height[0], 4 + 4 * Plane->LineHeight);
}

TEST_F(PlotMarkersTest, RangeRowOfAMissingMarkerShowsTheLabelsOnly)
{
    Properties->SetGridColor(Properties->GetBackgroundColor());
    Fill(std::vector<double>(101, -0.45));
    AddMarker(Trace, 0.2);
    AddMarker(Trace, 0.6);
    TMarkerList &list = *Trace->Markers;
    list.XPosition = 0;
    list.YPosition = 0;
    list.Statistics = true;
    list.StatRange = true;
    list.StatStart = 0;
    list.StatStop = TMarker::ReferenceNumber; // the reference marker is off
    Plane->PaintPlot();
    const TPlotRect r = list.ReadoutRect;
    const int y = r.Top + 2 * Plane->LineHeight + 4;
    EXPECT_TRUE(Shows(QStringLiteral("1-R"), r.Left, y, Properties->GetMarkerColor(0), 60));

    list.StatStop = 1;
    Plane->PaintPlot();
    const QString span = Trace->FormatStimulusText(
        Properties->ArgumentDigits,
        std::fabs(list.FindMarker(1)->Argument - list.FindMarker(0)->Argument));
    EXPECT_TRUE(Shows(QStringLiteral("1-2    ") + span, r.Left, y, Properties->GetMarkerColor(0)));
}

TEST_F(PlotMarkersTest, DescendingPassBandGivesTheSameRows)
{
    std::vector<double> values(101);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.3 * std::sin(0.2 * double(i)) - 0.1;
    Fill(values);
    AddMarker(Trace, 0.2);
    AddMarker(Trace, 0.7);
    TMarkerList &list = *Trace->Markers;
    list.XPosition = 0;
    list.YPosition = 0;
    list.SetRFFilterStats(true);
    ASSERT_TRUE(list.IsPassbandValid());
    QImage pictures[2];
    for (const int order : {0, 1}) {
        list.PassbandStart = order;
        list.PassbandStop = 1 - order;
        Plane->PaintPlot();
        const TPlotRect r = list.ReadoutRect;
        // From the span of the range row down: loss and p-p.
        const int x = r.Left + Width(QStringLiteral("1-2    "));
        pictures[order] = Plane->BackBuffer().copy(x, r.Top + 2 * Plane->LineHeight + 4,
                                                   r.Right - x, 3 * Plane->LineHeight);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST_F(PlotMarkersTest, BandwidthSearchMarksThreeBandPoints)
{
    // A peak in the middle of the sweep: the -3 dB band lies around it.
    std::vector<double> values(201);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = (double(i) - 100) / 20;
        values[i] = 10 * std::log10(1 / (1 + x * x));
    }
    Fill(values);
    Trace->SetFormat(FormatMlog);
    Trace->SetScaleDiv(10);
    Trace->SetRefValue(0);
    Trace->SetRefPosition(1);
    // The trace holds its displayed values.
    std::vector<TComplex> data(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        data[i] = TComplex{values[i], 0};
    Trace->SetPartialData(data, 0, static_cast<int>(data.size()));
    AddMarker(Trace, 0.5);
    TMarkerList &list = *Trace->Markers;
    list.XPosition = 100;
    list.YPosition = 100;
    list.SetBandwidthSearch(true);
    TBandwidthResult band;
    ASSERT_TRUE(Trace->RunBandwidthSearch(band));
    Plane->PaintPlot();
    const TPlotMapping map = Plane->MappingFor(Trace);
    const TColor colour = Properties->GetMainColor(0);
    for (const double s : {band.Left, (band.Left + band.Right) / 2, band.Right}) {
        const int x = map.StimulusToX(s), y = map.ValueToY(Trace->InterpolateValue(s));
        const int d = Plane->DataPenWidth + 2;
        // The frame's left and right sides, in the trace colour.
        EXPECT_EQ(Count(colour, x - d, y - d + 1, x - d + 1, y + d), 2 * d - 1);
        EXPECT_EQ(Count(colour, x + d + 1, y - d + 1, x + d + 2, y + d), 2 * d - 1);
    }
    EXPECT_EQ(list.ReadoutRect.Bottom - list.ReadoutRect.Top, 4 + 7 * Plane->LineHeight);
}

// A memory label shown by one paint and hidden by the next (the trace back
// to data only) leaves no rectangle behind to drag its marker by.
TEST_F(PlotMarkersTest, HiddenMemoryLabelLeavesNoRectangle)
{
    Fill(std::vector<double>(101, 0.0));
    TFObject::Create<TMemoryTrace>(Trace->Memories, Trace);
    Trace->Markers->SetEnableMemoryValue(true);
    TMarker *m = AddMarker(Trace, 0.5);
    m->MemoryValue = -0.2;
    Trace->SetTraceDisplay(DisplayDataMemory);
    Plane->PaintPlot();
    ASSERT_GT(m->LabelLayout.MemoryLabelRect.Right, m->LabelLayout.MemoryLabelRect.Left);
    Trace->SetTraceDisplay(DisplayData);
    Plane->PaintPlot();
    const TPlotRect &r = m->LabelLayout.MemoryLabelRect;
    EXPECT_EQ(r.Left | r.Top | r.Right | r.Bottom, 0);
    EXPECT_GT(m->LabelLayout.LabelRect.Right, m->LabelLayout.LabelRect.Left);
}
