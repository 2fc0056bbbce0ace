// The channel status line: its texts for the sweep kinds, models and
// switches, the fitting rule that drops items from the end, the offset
// lines, and the channel title with its block. The expected texts are the
// system's own words and the plain number format (up to six decimals, the
// unit that gives a quotient of at least 1).

#include "PlotFixture.h"
#include "Range.h"
#include "Segment.h"
#include "UnitsDM.h"

#include <functional>

// Sets up a 640 by 300 channel window with a flat trace of 101 zeros, so that a test changes a
// setting, calls PaintPlot and then reads the texts and zones that painting left in the plane.
// Range and Units are borrowed by pointer and must stay valid for the length of a test.
class PlotStatusTest : public PlotTraceTest
{
protected:
    void SetUp() override
    {
        PlotTraceTest::SetUp();
        // Units points into this fixture object, so TearDown has to clear it while FUnits still
        // exists.
        Units = &FUnits;
        View->resize(640, 300);
        Plane->setGeometry(0, 0, 640, 300);
        Fill(std::vector<double>(101, 0.0));
        Range = View->GetRange();
    }
    void TearDown() override
    {
        Units = nullptr;
        PlotTraceTest::TearDown();
    }

    // A status item that was not drawn is known by a rectangle of four zeros; one edge other than
    // zero makes it count as drawn.
    static bool Zero(const TPlotRect &r)
    {
        return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
    }

    TUnits FUnits;
    TRange *Range = nullptr;
};

TEST_F(PlotStatusTest, TextsOfSweepsModelsAndSwitches)
{
    using Texts = TDrawingPlane::TStatusTexts;
    // Two separate segments, 100 to 150 MHz with 11 points and 300 to 450 MHz with 21. The line
    // should show the outer limits, 100 and 450 MHz, and the sum 11 + 21 = 32. The centre flag is
    // passed in to show that a segment sweep keeps the Start and Stop labels even when it is set.
    const auto segments = [this](bool centre) {
        TSegment a = TRange::DefaultSegment(), b = a;
        a.Start = 100, a.Stop = 150, a.Points = 11;
        b.Start = 300, b.Stop = 450, b.Points = 21;
        Range->Segments = {a, b};
        Range->SweepMode = SweepSegm;
        Range->FreqCenterPriority = centre;
    };
    // The cases probe both ends of a model's power range. Inside it, ends included, the level
    // stands alone; outside it ", typ." is added. For model 6, -3 and -35 are plain, while -2.9
    // and -35.1 get the suffix.
    const auto power = [this](int model, double dbm) {
        DeviceModel.ModelIndex = model;
        Range->OutputPower = dbm;
    };
    // Expect pairs a member pointer with its text, so a case names just the texts it is about and
    // leaves the others unchecked. Set runs after the common reset in the loop below.
    const struct {
        const char *Name;
        std::function<void()> Set;
        std::vector<std::pair<QString Texts::*, QString>> Expect;
    } cases[] = {
        {"linear",
         [] {},
         {{&Texts::StartLabel, "Start"},
          {&Texts::StartValue, "100 MHz"},
          {&Texts::StopLabel, "Stop"},
          {&Texts::StopValue, "200 MHz"},
          {&Texts::SweepType, "Lin"},
          {&Texts::Points, "101"},
          {&Texts::IFBW, "10 kHz"},
          {&Texts::Averaging, ""}}},
        {"centre",
         [this] {
             // The centre is (1000 + 3000) / 2 = 2000 MHz and the span 3000 - 1000 = 2000 MHz, so
             // both values read "2 GHz".
             Range->MinFrequency = 1000;
             Range->MaxFrequency = 3000;
             Range->FreqCenterPriority = true;
         },
         {{&Texts::StartLabel, "Center"},
          {&Texts::StartValue, "2 GHz"},
          {&Texts::StopLabel, "Span"},
          {&Texts::StopValue, "2 GHz"}}},
        {"segments",
         [&] { segments(true); },
         {{&Texts::StartLabel, "Start"},
          {&Texts::StartValue, "100 MHz"},
          {&Texts::StopLabel, "Stop"},
          {&Texts::StopValue, "450 MHz"},
          {&Texts::SweepType, "Segm"},
          {&Texts::Points, "32"},
          {&Texts::IFBW, "10 kHz"}}},
        {"segment bandwidths",
         [&] {
             // With a bandwidth per segment there is no single value to show, so the text is
             // empty; the same table without the switch shows 10 kHz.
             segments(false);
             Range->SegmentListIFBW = true;
         },
         {{&Texts::IFBW, ""}}},
        {"segment powers",
         [&] {
             segments(false);
             // Model 6 normally prints a level, so the empty text must come from the per-segment
             // powers and not from the model.
             power(6, 0);
             Range->SegmentListPower = true;
         },
         {{&Texts::Power, ""}}},
        {"empty segment table",
         [this] {
             // The segments of earlier cases are still in the range, because the reset does not
             // touch them. With the table empty, the line falls back to the limits of the range
             // itself.
             Range->Segments.clear();
             Range->SweepMode = SweepSegm;
         },
         {{&Texts::StartValue, "100 MHz"}, {&Texts::StopValue, "200 MHz"}}},
        {"power sweep", [this] { Range->SweepMode = SweepPow; }, {{&Texts::SweepType, ""}}},
        {"log", [this] { Range->SweepMode = SweepLog; }, {{&Texts::SweepType, "Log"}}},
        {"cal", [this] { Range->SweepMode = SweepCal; }, {{&Texts::SweepType, "Cal"}}},
        {"model 6 at -3", [&] { power(6, -3); }, {{&Texts::Power, "-3 dBm"}}},
        {"model 6 at -2.9", [&] { power(6, -2.9); }, {{&Texts::Power, "-2.9 dBm, typ."}}},
        {"model 7 at -35", [&] { power(7, -35); }, {{&Texts::Power, "-35 dBm"}}},
        {"model 6 at -35.1", [&] { power(6, -35.1); }, {{&Texts::Power, "-35.1 dBm, typ."}}},
        {"model 8 at 3", [&] { power(8, 3); }, {{&Texts::Power, "3 dBm"}}},
        {"model 9 at 3.5", [&] { power(9, 3.5); }, {{&Texts::Power, "3.5 dBm, typ."}}},
        {"model 8 at -15", [&] { power(8, -15); }, {{&Texts::Power, "-15 dBm"}}},
        {"model 8 at -15.5", [&] { power(8, -15.5); }, {{&Texts::Power, "-15.5 dBm, typ."}}},
        {"model 16 at 0", [&] { power(16, 0); }, {{&Texts::Power, "0 dBm"}}},
        {"model 16 at 0.1", [&] { power(16, 0.1); }, {{&Texts::Power, "0.1 dBm, typ."}}},
        {"model 16 at -20", [&] { power(16, -20); }, {{&Texts::Power, "-20 dBm"}}},
        {"model 16 at -20.1", [&] { power(16, -20.1); }, {{&Texts::Power, "-20.1 dBm, typ."}}},
        {"model 17 at -25", [&] { power(17, -25); }, {{&Texts::Power, "-25 dBm"}}},
        {"model 17 at -25.1", [&] { power(17, -25.1); }, {{&Texts::Power, "-25.1 dBm, typ."}}},
        {"model 17 at 0.5", [&] { power(17, 0.5); }, {{&Texts::Power, "0.5 dBm, typ."}}},
        {"model 2", [&] { power(2, 0); }, {{&Texts::Power, ""}}},
        {"model 10", [&] { power(10, 0); }, {{&Texts::Power, ""}}},
        {"other model, high", [&] { power(4, -40); }, {{&Texts::Power, "High"}}},
        {"other model, low",
         [&] {
             // Model 4 shows a word chosen by the LowPower switch instead of a level: the case
             // before reads "High" even at -40.
             power(4, 0);
             Scanner->LowPower = true;
         },
         {{&Texts::Power, "Low"}}},
        {"rf off on model 2",
         [&] {
             // Model 2 has no power text of its own, yet RF Off must still appear.
             power(2, 0);
             Scanner->RFOff = true;
         },
         {{&Texts::Power, "RF Off"}}},
        {"rf off on model 6",
         [&] {
             power(6, -40);
             Scanner->RFOff = true;
         },
         {{&Texts::Power, "RF Off"}}},
        {"rf off on model 4",
         [&] {
             power(4, 0);
             Scanner->RFOff = true;
         },
         {{&Texts::Power, "RF Off"}}},
        {"rf off on segment powers",
         [&] {
             segments(false);
             // Per-segment powers would blank the text; RF Off takes precedence over that too.
             Range->SegmentListPower = true;
             Scanner->RFOff = true;
         },
         {{&Texts::Power, "RF Off"}}},
        {"averaging",
         [this] {
             Range->AverageEnabled = true;
             Range->AverageCount = 3;
             Range->AverageFactor = 10;
         },
         {{&Texts::Averaging, "3/10"}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Name);
        // The cases share one range, scanner and device model, so the switches are put back before
        // each. Segments, OutputPower and the averaging numbers are not, so a case that depends on
        // them has to set them itself.
        Range->SweepMode = SweepLin;
        Range->MinFrequency = 100;
        Range->MaxFrequency = 200;
        Range->FreqCenterPriority = false;
        Range->SegmentListIFBW = Range->SegmentListPower = false;
        Range->AverageEnabled = false;
        Scanner->RFOff = Scanner->LowPower = false;
        DeviceModel.ModelIndex = 4;
        k.Set();
        // Painting fills StatusTexts, so it has to come after Set.
        Plane->PaintPlot();
        for (const auto &[field, text] : k.Expect)
            EXPECT_EQ(Plane->StatusTexts.*field, text);
    }
}

// Narrows the window from 640 to 120 pixels in steps of 8. The number of drawn items may fall or
// stay but never rise, and it must reach 0.
TEST_F(PlotStatusTest, ItemsAreDroppedFromTheEndUntilTheyFit)
{
    // Averaging is switched on so that the sixth item has a text; otherwise the widest window
    // could not show six.
    Range->AverageEnabled = true;
    Range->AverageCount = 1;
    Range->AverageFactor = 16;
    Plane->PaintPlot();
    // The count below stops at the first zone that is zero, so an empty correction text would make
    // it 0 at any width.
    ASSERT_FALSE(Plane->StatusTexts.Correction.isEmpty());
    // In drawing order; the power correction is empty here.
    TDrawingPlane::TStatusZone *zones[] = {&Plane->CorrectionRect, &Plane->SweepTypeRect,
                                           &Plane->PointsRect,     &Plane->IFBWRect,
                                           &Plane->PowerRect,      &Plane->AveragingRect};
    // One more than the six zones, so the first width passes the comparison whatever it draws.
    int last = 7;
    for (int width = 640; width >= 120; width -= 8) {
        SCOPED_TRACE(width);
        View->resize(width, 300);
        Plane->setGeometry(0, 0, width, 300);
        Plane->PaintPlot();
        EXPECT_TRUE(Zero(Plane->PowerCorrectionRect.Rect));
        int drawn = 0;
        // Counts the leading run of drawn zones. The loop after it requires the rest to be zero,
        // so an item missing from the middle fails as well.
        while (drawn < 6 && !Zero(zones[drawn]->Rect))
            ++drawn;
        for (int i = drawn; i < 6; ++i)
            EXPECT_TRUE(Zero(zones[i]->Rect)) << i;
        EXPECT_LE(drawn, last);
        last = drawn;
        if (width == 640) {
            EXPECT_EQ(drawn, 6);
        }
        // Spread evenly between the start value and the stop label.
        const int cw = Plane->CharWidth;
        // The free stretch starts one character width after the start value and ends one before
        // the stop label.
        int x = Plane->StartValueRect.Rect.Right + cw;
        const int end = Plane->StopLabelRect.Rect.Left - cw;
        int gap = -1;
        for (int i = 0; i < drawn; ++i) {
            const TPlotRect &r = zones[i]->Rect;
            // The first item fixes the gap, and the later ones must repeat it exactly.
            if (gap < 0)
                gap = r.Left - x;
            EXPECT_EQ(r.Left - x, gap);
            EXPECT_GE(gap, cw);
            x = r.Right;
        }
        if (drawn > 0) {
            EXPECT_GE(end - x, gap);
            // Sharing the free pixels over drawn + 1 gaps in whole numbers leaves a remainder at
            // the end. With 6 items and 100 free pixels each gap is 100 / 7 = 14 and the last one
            // 16. The bound allows one pixel more than the largest remainder.
            EXPECT_LE(end - x, gap + drawn + 1);
        }
    }
    EXPECT_EQ(last, 0);
}

TEST_F(PlotStatusTest, OffsetModeShowsTheTxAndRxLines)
{
    const TColor font = Properties->GetFontColor();
    // Counts font-coloured pixels in a box 60 pixels wide and one text line high, at the left or
    // the right text margin.
    const auto ink = [&](int top, bool right) {
        const int xl = 2 * Plane->CharWidth + 1, xr = 640 - 2 * Plane->CharWidth - 1;
        return right ? Count(font, xr - 60, top, xr + 1, top + Plane->LineHeight)
                     : Count(font, xl, top, xl + 60, top + Plane->LineHeight);
    };
    Plane->PaintPlot();
    // Taken before the offset mode is on: the plot is expected to give up exactly two text lines,
    // and y1 is the first row below the shortened plot.
    const int y1 = Plane->PlotRect.Bottom - 2 * Plane->LineHeight + 1;
    // Index 1 is the receiving side here: 100 * 2 + 50 = 250 MHz and 200 * 2 + 50 = 450 MHz, while
    // the Tx line keeps 100 and 200 MHz.
    Range->FOMMultiplier[1] = 2;
    Range->FOMOffset[1] = 50;
    Range->FOMState = true;
    Plane->PaintPlot();
    ASSERT_EQ(Plane->PlotRect.Bottom + 1, y1);
    const auto &o = Plane->StatusTexts.Offset;
    const QString expected[] = {"Tx:",     "Rx:",     "Start",   "Stop",
                                "100 MHz", "200 MHz", "250 MHz", "450 MHz"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(o[std::size_t(i)], expected[i]);
    for (const int top : {y1, y1 + Plane->LineHeight})
        for (const bool right : {false, true})
            EXPECT_GT(ink(top, right), 10) << top << right;
    // The offset lines leave no zones; the bottom line is still there.
    EXPECT_EQ(Plane->StartLabelRect.Rect.Top, 300 - Plane->LineHeight);
}

TEST_F(PlotStatusTest, TitleIsCutToTheMarginsAndCentred)
{
    View->SetShowCaption(true);
    const TColor font = Properties->GetFontColor();
    // A backslash starts a new title line, so the second caption has two lines, the longer one
    // with 5 characters. An empty caption still takes one line.
    const struct {
        QString Caption;
        int Lines, Chars; // Chars -1: as many as the margins hold
    } cases[] = {{QString(200, QLatin1Char('H')), 1, -1},
                 {QStringLiteral("HHH\\HHHHH"), 2, 5},
                 {QString(), 1, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Caption.size());
        View->SetMeasCaption(k.Caption);
        Plane->PaintPlot();
        const int cw = Plane->CharWidth;
        const int xl = Plane->PlotRect.Left + 2 * cw + 1, xr = Plane->PlotRect.Right - 2 * cw - 1;
        const int a = xr - xl;
        const TPlotRect r = Plane->CaptionBlockRect.Rect;
        const int lh = Plane->LineHeight;
        // An empty title keeps a block over the full width between the margins, one line high,
        // with no ink in it.
        if (k.Chars == 0) {
            EXPECT_EQ(r.Left, xl);
            EXPECT_EQ(r.Right, xr);
            EXPECT_EQ(r.Bottom, lh + 1);
            EXPECT_EQ(Count(font, 0, 1, 640, lh + 1), 0);
            continue;
        }
        // The block is m character cells wide. With a = 600 and cw = 7 a long title is cut to m =
        // 85, and the left edge lies at 300 - 85 * 7 / 2 = 3 pixels from xl.
        const int m = k.Chars < 0 ? a / cw : k.Chars;
        EXPECT_EQ(r.Left, a / 2 + xl - m * cw / 2);
        EXPECT_EQ(r.Right, a / 2 + xl + m * cw / 2);
        EXPECT_EQ(r.Top, 1);
        EXPECT_EQ(r.Bottom, k.Lines * lh + 1);
        // The longest line, cut to m characters, is centred between the
        // margins: its ink spans its own width there and no more.
        QImage scratch(8, 8, QImage::Format_RGB32);
        // Used for measuring alone; nothing is drawn on it. It needs the plot's font name and size
        // to give the same widths.
        TCanvas measure(&scratch);
        measure.Font.Name = Properties->GetFontName();
        measure.Font.Size = Properties->GetFontSize();
        QString longest;
        for (const QString &line : k.Caption.split(QLatin1Char('\\')))
            longest = line.size() > longest.size() ? line : longest;
        // The ink is placed by the measured text width, which can differ from the m * cw of the
        // block.
        const int w = measure.TextWidth(longest.left(m));
        const int x = a / 2 + xl - w / 2;
        // Both start values lie outside the image on the wrong side, so a title without ink fails
        // the two checks at the end.
        int first = 640, last = -1;
        for (int yy = 1; yy < r.Bottom; ++yy)
            for (int xx = 0; xx < 640; ++xx)
                if (At(xx, yy) == font) {
                    first = std::min(first, xx);
                    last = std::max(last, xx);
                }
        EXPECT_NEAR(first, x, 2);
        EXPECT_NEAR(last, x + w, 2);
    }
}
