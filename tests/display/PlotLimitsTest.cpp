// Limit lines, ripple bands, failure squares and the pass/fail sign on a
// painted window. Lines are in the trace's memory colour, squares and
// "Fail" in the limit colour, "Pass" in the pass colour; rows and columns
// follow the value and stimulus mapping (PlotFixture.h), strokes and ticks
// are CharWidth - 3 pixels long.

#include "LimitLine.h"
#include "PlotFixture.h"

#include <cmath>

class PlotLimitsTest : public PlotTraceTest
{
protected:
    void Limit(double beg, double end, double begValue, double endValue, int type)
    {
        Trace->LimitLine->Segments.push_back(TLimitSegment{beg, end, begValue, endValue, type});
    }
    TColor Aux() const { return Properties->GetAuxColor(0); }
    int Stroke() const { return Plane->CharWidth - 3; }
};

TEST_F(PlotLimitsTest, StrokesPointToTheFailingSide)
{
    // One segment from 120 to 180 MHz; the first stroke sits on its first
    // column and goes one diagonal way. Rising and falling are on screen.
    const struct {
        const char *what;
        double begValue, endValue;
        int type;
        int dx, dy;
    } cases[] = {
        {"flat upper", 0.2, 0.2, LimitMax, 1, -1},    {"flat lower", 0.2, 0.2, LimitMin, -1, 1},
        {"rising lower", 0.0, 0.2, LimitMin, 1, 1},   {"falling lower", 0.2, 0.0, LimitMin, -1, 1},
        {"rising upper", 0.0, 0.2, LimitMax, -1, -1}, {"falling upper", 0.2, 0.0, LimitMax, 1, -1},
    };
    for (const auto &c : cases) {
        Fill(std::vector<double>(101, -0.3));
        Trace->LimitLine->Segments.clear();
        Limit(120, 180, c.begValue, c.endValue, c.type);
        Trace->LimitTest = true;
        Trace->ShowLimit = true;
        Plane->PaintPlot();
        ASSERT_GE(Stroke(), 3);
        const TPlotRect ch = Chart();
        const int xa = Column(120);
        const double s = Trace->FractionToStimulus(double(xa - ch.Left) / (ch.Right - ch.Left));
        const int y0 = Row(c.begValue + (s - 120) / 60 * (c.endValue - c.begValue));
        EXPECT_EQ(At(xa, y0), Aux()) << c.what;
        EXPECT_EQ(At(xa + 2 * c.dx, y0 + 2 * c.dy), Aux()) << c.what;
        // The other diagonals stay clear, except where the line itself
        // runs on.
        const int lineDy = c.begValue == c.endValue ? 0 : c.endValue > c.begValue ? -1 : 1;
        for (const int dx : {-1, 1})
            for (const int dy : {-1, 1})
                if ((dx != c.dx || dy != c.dy) && !(dx == 1 && dy == lineDy)) {
                    EXPECT_NE(At(xa + dx, y0 + dy), Aux()) << c.what << " " << dx << "," << dy;
                }
    }
}

TEST_F(PlotLimitsTest, StepsAndSegmentsOutsideTheSweep)
{
    Fill(std::vector<double>(101, -0.3));
    // Wholly before and after the sweep: nothing. A step at 150 MHz from
    // 0.1 to 0.3: one vertical line without strokes.
    Limit(40, 90, 0.1, 0.1, LimitMax);
    Limit(210, 400, 0.1, 0.1, LimitMin);
    Trace->LimitTest = true;
    Trace->ShowLimit = true;
    Plane->PaintPlot();
    EXPECT_EQ(Count(Aux(), 0, 0, 400, 300), 0);

    Limit(150, 150, 0.1, 0.3, LimitMax);
    Plane->PaintPlot();
    const int x = Column(150), top = Row(0.3), bottom = Row(0.1);
    for (int y = top + 1; y < bottom; ++y)
        EXPECT_EQ(At(x, y), Aux()) << y;
    EXPECT_EQ(Count(Aux(), 0, 0, 400, 300), bottom - top);

    // A segment reaching beyond the sweep is cut at the chart's edges, and
    // a value beyond the chart runs one pixel outside it.
    Trace->LimitLine->Segments.clear();
    Limit(50, 250, 5, 5, LimitMin);
    Plane->PaintPlot();
    // The line itself lies under the chart frame; its strokes reach in.
    const TPlotRect c = Chart();
    EXPECT_EQ(At(c.Left + Stroke() - 1, c.Top), Aux());
    EXPECT_EQ(At(c.Left + 3 * Stroke() - 1, c.Top), Aux());
    EXPECT_EQ(Count(Aux(), 0, 0, c.Left - Stroke() + 1, 300), 0);
    EXPECT_EQ(Count(Aux(), c.Right + 2, 0, 400, 300), 0);
}

TEST_F(PlotLimitsTest, FailureSquaresAndRippleBand)
{
    // Flat 0.1 with three points at 0.4 above an upper limit of 0.3.
    std::vector<double> values(101, 0.1);
    for (const int i : {20, 50, 80})
        values[static_cast<std::size_t>(i)] = 0.4;
    Fill(values);
    Limit(100, 200, 0.3, 0.3, LimitMax);
    Trace->RippleLine->Segments.push_back(TRippleSegment{120, 180, 0, 0, 0, 0.2, RippleOn});
    const TColor fail = Properties->GetLimitColor();
    const struct {
        bool test, show;
        int squares;
    } cases[] = {{true, true, 3}, {true, false, 3}, {false, true, 0}};
    for (const auto &c : cases) {
        Trace->LimitTest = c.test;
        Trace->ShowLimit = c.show;
        Trace->LimitLine->Evaluate();
        ASSERT_EQ(Trace->LimitLine->GetFailCount(), 3);
        Plane->PaintPlot();
        int squares = 0;
        for (const int i : {20, 50, 80}) {
            // A 3 x 3 outline around the point, the point itself inside.
            const int x = Column(100 + i), y = Row(0.4);
            const bool framed = At(x - 1, y - 1) == fail && At(x + 1, y + 1) == fail &&
                                At(x + 1, y - 1) == fail && At(x - 1, y + 1) == fail;
            squares += framed;
            if (framed) {
                EXPECT_NE(At(x, y), fail);
            }
        }
        EXPECT_EQ(squares, c.squares) << c.test << c.show;
        EXPECT_EQ(At(Column(150), Row(0.3)) == Aux(), c.test && c.show) << c.test << c.show;
    }

    // The ripple band around the segment's mean 0.1, 0.2 wide, ticks every
    // stroke length outward; a square at the failing point.
    Trace->LimitTest = false;
    Trace->RippleTest = true;
    Trace->ShowRippleLimit = true;
    Trace->RippleLine->Segments[0].MeanValue = 0.1;
    Trace->RippleLine->FailedPoints = {50};
    Plane->PaintPlot();
    const int xa = Column(120), xb = Column(180), yu = Row(0.2), yl = Row(0.0);
    const int s = Stroke();
    for (int x = xa; x < xb; x += 3) {
        EXPECT_EQ(At(x, yu), Aux()) << x;
        EXPECT_EQ(At(x, yl), Aux()) << x;
    }
    for (int d = 0; d <= xb - xa; d += s) {
        EXPECT_EQ(At(xa + d, yu - s + 1), Aux()) << d;
        EXPECT_EQ(At(xa + d, yl + s - 1), Aux()) << d;
        EXPECT_NE(At(xa + d, yu + 1), Aux()) << d;
    }
    EXPECT_NE(At(xa + s / 2 + 1, yu - s + 1), Aux());
    EXPECT_NE(At(xa - 2, yu), Aux());
    const int x = Column(150), y = Row(0.4);
    EXPECT_EQ(At(x - 1, y - 1), fail);
    EXPECT_EQ(At(x + 1, y + 1), fail);
    // A ripple segment that shrinks to one column at the sweep's end draws
    // nothing.
    Trace->RippleLine->Segments[0].BegArgument = 200;
    Trace->RippleLine->Segments[0].EndArgument = 300;
    Trace->RippleLine->FailedPoints.clear();
    Plane->PaintPlot();
    EXPECT_EQ(Count(Aux(), 0, 0, 400, 300), 0);
}

TEST_F(PlotLimitsTest, PassOrFailOverThePanes)
{
    View->SetTraceCount(2);
    std::vector<double> values(101, 0.4);
    values[50] = 0.45;
    Fill(values);
    // Both curves run near the top, away from the sign.
    TMeasurement *other = View->MeasureList->GetItem(1);
    other->SetFormat(FormatReal);
    other->SetScaleDiv(0.1);
    other->SetRefValue(0);
    other->SetRefPosition(5);
    other->SetPartialData(std::vector<TComplex>(101, TComplex{0.4, 0}), 0, 101);
    Limit(100, 200, 0.3, 0.3, LimitMax);
    other->RippleLine->Segments.push_back(TRippleSegment{100, 200, 0, 0, 0, 100, RippleOn});

    const TColor pass = Properties->GetLimitPassColor(), fail = Properties->GetLimitColor();
    const struct {
        bool limitTest, limitFails, ownSign, rippleTest, rippleSign;
        int shows; // 0 none, 1 pass, 2 fail
    } cases[] = {
        {false, false, true, false, true, 0}, // no active test
        {true, false, true, false, false, 1}, {true, true, true, false, false, 2},
        {true, true, false, true, true, 2}, // the failing trace's own sign is off
        {true, true, false, true, false, 0},  {false, false, false, true, true, 1},
    };
    for (const auto &c : cases) {
        Trace->LimitLine->Segments[0].BegValue = Trace->LimitLine->Segments[0].EndValue =
            c.limitFails ? 0.3 : 0.49;
        Trace->LimitTest = c.limitTest;
        Trace->ShowFailSign = c.ownSign;
        Trace->LimitLine->Evaluate();
        other->RippleTest = c.rippleTest;
        other->ShowRippleFailSign = c.rippleSign;
        other->RippleLine->Evaluate();
        Plane->PaintPlot();
        // The word's box at four times the font size, centred on the
        // plot rectangle.
        QImage scratch(10, 10, QImage::Format_RGB32);
        TCanvas measure(&scratch);
        measure.Font.Name = Properties->GetFontName();
        measure.Font.Size = 4 * Properties->GetFontSize();
        const TPlotRect p = Plane->PlotRect;
        const int w = measure.TextWidth(QStringLiteral("Fail")),
                  h = measure.TextHeight(QStringLiteral("H"));
        const int x = (p.Left + p.Right - w) / 2, y = (p.Top + p.Bottom - h) / 2;
        const int passed = Count(pass, x, y, x + w, y + h),
                  failed = Count(fail, x, y, x + w, y + h);
        EXPECT_EQ(passed > 20, c.shows == 1) << &c - cases;
        EXPECT_EQ(failed > 20, c.shows == 2) << &c - cases;
    }
}

TEST_F(PlotLimitsTest, CircularChartsShowSquaresOnly)
{
    // A Smith trace at one point, 0.5 + 0.25j on a full scale of 1: its
    // failing point gets its square there; no limit or ripple line shows.
    Fill(std::vector<double>(101, 0));
    Trace->SetFormat(FormatSmith);
    Trace->SetFullScale(1);
    Trace->SetPartialData(std::vector<TComplex>(101, TComplex{0.5, 0.25}), 0, 101);
    Limit(100, 200, 0.3, 0.3, LimitMax);
    Trace->LimitTest = Trace->ShowLimit = true;
    Trace->LimitLine->FailedPoints = {10};
    Trace->RippleLine->Segments.push_back(TRippleSegment{120, 180, 0, 0, 0, 0.2, RippleOn});
    Trace->RippleTest = Trace->ShowRippleLimit = true;
    Plane->PaintPlot();
    const TPlotRect c = Chart();
    const int rc = std::min(c.Right - c.Left, c.Bottom - c.Top) / 2;
    const int x = c.Left + (c.Right - c.Left) / 2 + rc / 2;
    const int y = c.Top + (c.Bottom - c.Top) / 2 - static_cast<int>(0.25 * rc);
    const TColor fail = Properties->GetLimitColor();
    EXPECT_EQ(At(x - 1, y - 1), fail);
    EXPECT_EQ(At(x + 1, y + 1), fail);
    EXPECT_EQ(Count(Aux(), 0, 0, 400, 300), 0);
}

// A segment whose end lies before its begin has no columns to walk: it
// draws nothing (and the paint ends).
TEST_F(PlotLimitsTest, ReversedSegmentDrawsNothing)
{
    Fill(std::vector<double>(101, -0.3));
    Limit(180, 120, 0.1, 0.1, LimitMax);
    Trace->LimitTest = true;
    Trace->ShowLimit = true;
    Plane->PaintPlot();
    EXPECT_EQ(Count(Aux(), 0, 0, 400, 300), 0);
}
