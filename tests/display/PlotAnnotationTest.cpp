// The annotation line above a chart, the trace number at the curve's end,
// the reference arrows and the gate marks. Texts are checked by where they
// lie (each item one space after the last, the display type right-aligned
// at the chart's right edge) and by their pixels, compared with the text
// drawn alone in the expected colours.

#include "MemoryList.h"
#include "PlotFixture.h"

#include <cmath>
#include <limits>

class PlotAnnotationTest : public PlotTraceTest
{
protected:
    void SetUp() override
    {
        PlotTraceTest::SetUp();
        // Wide enough for a long annotation line.
        View->resize(640, 300);
        Plane->setGeometry(0, 0, 640, 300);
        Scratch = QImage(8, 8, QImage::Format_RGB32);
        Measure = std::make_unique<TCanvas>(&Scratch);
        Measure->Font.Name = Properties->GetFontName();
        Measure->Font.Size = Properties->GetFontSize();
    }

    int Width(const QString &text) const { return Measure->TextWidth(text); }

    // The text as the canvas draws it alone at (x, y), in fg on bg, equals
    // the back buffer there.
    bool Shows(const QString &text, int x, int y, TColor fg, TColor bg) const
    {
        const int w = Measure->TextWidth(text), h = Measure->TextHeight(text);
        QImage alone(w, h, QImage::Format_RGB32);
        alone.fill(ToQColor(bg));
        {
            TCanvas canvas(&alone);
            canvas.Font.Name = Properties->GetFontName();
            canvas.Font.Size = Properties->GetFontSize();
            canvas.Font.Color = fg;
            canvas.Brush = TBrush{bg, TBrushStyle::Solid};
            canvas.TextOut(0, 0, text);
        }
        return Plane->BackBuffer().copy(x, y, w, h) == alone;
    }

    static bool Same(const TPlotRect &a, const TPlotRect &b)
    {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }

    QImage Scratch;
    std::unique_ptr<TCanvas> Measure;
};

TEST_F(PlotAnnotationTest, ItemsOfTheLineAndTheirRectangles)
{
    View->SetTraceCount(2);
    Fill(std::vector<double>(101, 0.1));
    // Log magnitude, 10 dB per division, 0 dB at the top; points at -40 dB
    // (the displayed values hold the formatted figures).
    Trace->SetFormat(FormatMlog);
    Trace->SetScaleDiv(10);
    Trace->SetRefValue(0);
    Trace->SetRefPosition(0);
    ASSERT_EQ(Trace->GetResponseUnit(), QStringLiteral("dB"));
    Trace->EnableGating = true;
    Trace->ElectricalDelay = 1e-10;
    Trace->Smoothing = true;
    TFObject::Create<TMemoryTrace>(Trace->Memories, Trace);
    TFObject::Create<TMemoryTrace>(Trace->Memories, Trace);
    Trace->Memories->ActiveIndex = 1;
    Trace->SetTraceDisplay(DisplayDataMemory);
    View->MeasureList->ActiveMeasurement = 0;
    View->ArrangeSubViews();
    Trace->SetPartialData(std::vector<TComplex>(101, TComplex{-40, 0}), 0, 101);
    TMeasurement *second = View->MeasureList->GetItem(1);
    ASSERT_EQ(View->GetSubViewIndex(second), 0);
    Plane->PaintPlot();

    const TColor main = Properties->GetMainColor(0), back = Properties->GetBackgroundColor();
    const TPlotRect c = Chart();
    const int lh = Plane->LineHeight, sp = Width(QStringLiteral(" "));
    const int y0 = View->GetSubView(0).ViewRect.Top + 1;
    // The active trace's label inverted, the others' not.
    EXPECT_TRUE(Shows(QStringLiteral("Tr1"), c.Left, y0, back, main));
    EXPECT_TRUE(Shows(QStringLiteral("Tr2"), c.Left, y0 + lh, Properties->GetMainColor(1), back));

    // Each item one space after the last, its text one pixel down.
    int x = c.Left + Width(QStringLiteral("Tr1")) + sp;
    const struct {
        const TPlotRect *rect;
        QString text;
    } items[] = {{&Trace->ParamRect, QStringLiteral("S11")},
                 {&Trace->FormatRect, Trace->GetFormatName()},
                 {&Trace->ScaleRect, QStringLiteral("10.0 dB/")},
                 {&Trace->RefValueRect, QStringLiteral("0.0 dB")}};
    for (const auto &item : items) {
        EXPECT_TRUE(Same(*item.rect, TPlotRect{x, y0, x + Width(item.text), y0 + lh}))
            << item.text.toStdString() << " at " << item.rect->Left;
        EXPECT_TRUE(Shows(item.text, x, y0 + 1, main, back)) << item.text.toStdString();
        x += Width(item.text) + sp;
    }
    const QString flags = QStringLiteral("[Gat Del Smo]");
    EXPECT_TRUE(Shows(flags, x, y0, main, back));
    x += Width(flags) + sp;
    EXPECT_TRUE(Same(Trace->CaptionRect, TPlotRect{c.Left, y0, x, y0 + lh}));
    // Display type and memory number at the right end.
    const int d = c.Right - Width(QStringLiteral("D&M [0]"));
    EXPECT_TRUE(
        Same(Trace->DisplayRect, TPlotRect{d, y0, d + Width(QStringLiteral("D&M")), y0 + lh}));
    EXPECT_TRUE(Shows(QStringLiteral("D&M"), d, y0 + 1, main, back));
    const int m = c.Right - Width(QStringLiteral("[2]"));
    EXPECT_TRUE(Same(Trace->MemoryIndexRect, TPlotRect{m, y0, c.Right, y0 + lh}));
    EXPECT_TRUE(Shows(QStringLiteral("[2]"), m, y0 + 1, main, back));

    // The number at the curve's end, on the row of -40 dB, inverted for
    // the active trace.
    const double k = (c.Bottom - c.Top - 1) / 100.0;
    const int end = static_cast<int>(std::trunc(40 * k + 0.5)) + c.Top;
    EXPECT_TRUE(Shows(QStringLiteral("1"), c.Right + Width(QStringLiteral("H")) + 1, end - lh / 2,
                      back, main));

    // No flags: the bracket group is left out; the second trace shows only
    // data, right-aligned, with no memory number.
    const int x2 = c.Left + Width(QStringLiteral("Tr2")) + sp;
    EXPECT_EQ(second->CaptionRect.Right, second->RefValueRect.Right + sp);
    EXPECT_GT(second->RefValueRect.Left, x2);
    EXPECT_EQ(second->DisplayRect.Right, c.Right);
    EXPECT_TRUE(Same(second->MemoryIndexRect, TPlotRect{}));
}

TEST_F(PlotAnnotationTest, ReferenceArrowsAtTheChartEdges)
{
    Fill(std::vector<double>(101, 0.1));
    const TColor main = Properties->GetMainColor(0);
    for (const int position : {0, 10}) {
        // The curve stays in the middle: top value 0.5 either way.
        Trace->SetRefPosition(position);
        Trace->SetRefValue(0.5 - 0.1 * position);
        Plane->PaintPlot();
        const TPlotRect c = Chart();
        const int y = position == 0 ? c.Top : c.Bottom, d = Plane->LineHeight / 2;
        EXPECT_TRUE(
            Same(Trace->RefArrowLeftRect, TPlotRect{c.Left - 2 - d, y - d, c.Left - 2, y + d}))
            << position;
        EXPECT_TRUE(
            Same(Trace->RefArrowRightRect, TPlotRect{c.Right + 1, y - d, c.Right + 1 + d, y + d}))
            << position;
        // Tips, back edges and a point on each slanted side.
        for (const auto &[px, py] :
             {std::pair(c.Left - 2, y), std::pair(c.Left - 2 - d, y),
              std::pair(c.Left - 2 - d / 2, y + d / 2), std::pair(c.Right + 1, y),
              std::pair(c.Right + 1 + d, y), std::pair(c.Right + 1 + d / 2, y - d / 2)})
            EXPECT_EQ(At(px, py), main) << position << " at " << px << "," << py;
        EXPECT_NE(At(c.Left - 2 - d / 2, y), main) << position;
    }
}

TEST_F(PlotAnnotationTest, GateMarksOnATimeDomainTrace)
{
    Fill(std::vector<double>(101, 0.1));
    Trace->SetTransformEnabled(true);
    Trace->SetGatingEnabled(true);
    ASSERT_TRUE(Trace->EnableTransform && Trace->EnableGating);
    Trace->SetGatingStart(-4e-9);
    Trace->SetGatingStop(6e-9);
    std::vector<TComplex> data(101, TComplex{0.1, 0});
    Trace->SetPartialData(data, 0, 101);
    Plane->PaintPlot();

    const TPlotRect c = Chart();
    const int w = Plane->CharWidth, h = Plane->LineHeight;
    const double s0 = Trace->GetStimulus(0), sN = Trace->GetStimulus(100);
    const auto column = [&](double s) {
        return static_cast<int>(std::trunc((s - s0) * (c.Right - c.Left) / (sN - s0) + 0.5)) +
               c.Left;
    };
    const int xs = column(Trace->GetGatingStartInUnits());
    const int xe = column(Trace->GetGatingStopInUnits());
    const int xc = column(Trace->GetGatingCenterInUnits());
    const int y = Row(0.1);
    EXPECT_TRUE(Same(Trace->GateStartRect, TPlotRect{xs, y - h, xs + w, y}));
    EXPECT_TRUE(Same(Trace->GateStopRect, TPlotRect{xe - w, y - h, xe, y}));
    EXPECT_TRUE(Same(Trace->GateCenterRect, TPlotRect{xc - w / 2, y - h, xc + w / 2, y}));
    const TColor main = Properties->GetMainColor(0), back = Properties->GetBackgroundColor();
    // Poles in the trace colour, outlined in the background colour; the
    // start flag points right, the stop flag left, the centre is a T.
    for (const int x : {xs, xe, xc}) {
        EXPECT_EQ(At(x, y - 2), main) << x;
        EXPECT_EQ(At(x - 1, y - 2), back) << x;
        EXPECT_EQ(At(x + 1, y - 2), back) << x;
    }
    EXPECT_EQ(At(xs + w - 1, y - h), main);
    EXPECT_EQ(At(xe - w + 1, y - h), main);
    EXPECT_EQ(At(xc - w / 2, y - h), main);
    EXPECT_EQ(At(xc + w / 2, y - h), main);

    // A gate end where the trace has no value: that mark is left out.
    for (int i = 0; i < 50; ++i)
        data[static_cast<std::size_t>(i)] = TComplex{std::numeric_limits<double>::quiet_NaN(), 0};
    Trace->SetPartialData(data, 0, 101);
    Plane->PaintPlot();
    EXPECT_TRUE(Same(Trace->GateStartRect, TPlotRect{}));
    EXPECT_FALSE(Same(Trace->GateStopRect, TPlotRect{}));

    // Without the transform the marks and their rectangles go.
    Trace->SetTransformEnabled(false);
    Trace->SetPartialData(std::vector<TComplex>(101, TComplex{0.1, 0}), 0, 101);
    Plane->PaintPlot();
    EXPECT_TRUE(Same(Trace->GateStopRect, TPlotRect{}));
    EXPECT_TRUE(Same(Trace->GateCenterRect, TPlotRect{}));
}

// A trace whose curve is not drawn in this paint (display off, or memory
// shown with no memory kept) has its number on its own line beside the
// chart's top, as circular charts have it, not at a row left over from
// another curve.
TEST_F(PlotAnnotationTest, NumberOfATraceWithoutItsCurveSitsOnItsLine)
{
    Fill(std::vector<double>(101, -0.4));
    View->MeasureList->ActiveMeasurement = 0;
    const TColor main = Properties->GetMainColor(0), back = Properties->GetBackgroundColor();
    for (const int display : {DisplayOff, DisplayMemory}) {
        Trace->SetTraceDisplay(display);
        Plane->PaintPlot();
        const TPlotRect c = Chart();
        const int lh = Plane->LineHeight;
        EXPECT_TRUE(Shows(QStringLiteral("1"), c.Right + Width(QStringLiteral("H")) + 1,
                          c.Top - lh / 2, back, main))
            << display;
    }
}
