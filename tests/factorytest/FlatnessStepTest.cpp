// Step 3 of the factory forms: ripple and receiver levels measured on the
// active channel from injected readings, the evaluation against the
// limits, cancels, the board and corrections afterwards, the report.

#include "CalibratorDM.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FastIni.h"
#include "SynthezLX55.h"
#include "SynthezTD25.h"
#include "SynthezTDK70.h"

#include <map>
#include <string>

namespace
{

using TFlatnessTest = TFactoryStepTest;

// What one form expects from step 3. Each group is a first row, a last row and the highest ripple
// allowed in grid gr31. Each window is the lowest and highest level for one row of gr32. The
// column after MeasuredColumn shows the group's maximum, in the group's first row.
struct TFormLimits {
    TFactoryTestForm *Form;
    int MeasuredColumn;
    // Group rows and limits, then the level windows.
    std::vector<std::tuple<int, int, double>> Groups;
    std::vector<std::pair<double, double>> Windows;
};

// Built on each call, so the form pointers are read while a test runs, when the forms exist, and
// not during static initialization. Forms with equal limits share a table: T50 and T55 the level
// windows, T25 and TD25 the ripple groups.
std::vector<TFormLimits> AllForms()
{
    const std::vector<std::pair<double, double>> t50 = {
        {-13, -6}, {-42, -30}, {-33, -26}, {-58, -48}};
    const std::vector<std::tuple<int, int, double>> t25 = {
        {0, 1, 6.5}, {2, 3, 6.5}, {4, 4, 9}, {5, 5, 9}};
    return {
        {FactoryTestT20,
         2,
         {{0, 1, 12}, {2, 3, 14}, {4, 4, 8}, {5, 5, 12}},
         {{-11, -5},
          {-12, -5},
          {-14, -7},
          {-16, -8},
          {-33, -21},
          {-33, -21},
          {-33, -25},
          {-36, -25}}},
        {FactoryTestT50, 3, {{0, 3, 11}, {4, 5, 8}, {6, 7, 10}, {8, 8, 5}}, t50},
        {FactoryTestT55, 3, {{0, 3, 15}, {4, 7, 12}, {8, 9, 6}, {10, 11, 6}}, t50},
        {FactoryTestT70,
         2,
         {{0, 1, 12}, {2, 3, 11}, {4, 4, 8}, {5, 5, 10}},
         {{-19, -5}, {-32, -21}, {-28, -16}, {-39, -28}}},
        {FactoryTestT25, 3, t25, {{-16, -8}, {-27, -18}}},
        {FactoryTestTD25, 3, t25, {{-16, -8}, {-27, -18}}},
    };
}

QString Num(double x)
{
    // Fifteen digits keep the value but drop binary rounding noise, so 6.5 + 0.1 gives "6.6" and
    // can be compared as text.
    return QString::number(x, 'g', 15);
}

} // namespace

// Fills the grids by hand and calls Evaluate directly, so the limits are checked without a
// measurement. First comes a set of values exactly on the limits, then a save and reload, then
// single changes that tip the result.
TEST_F(TFlatnessTest, LimitsOfEveryFormAndTheReport)
{
    for (const TFormLimits &f : AllForms()) {
        TFactoryTestForm &form = *f.Form;
        SCOPED_TRACE(form.objectName().toStdString());
        form.ClearReport();
        auto *gr31 = form.findChild<TTableGrid *>(QStringLiteral("gr31"));
        auto *gr32 = form.findChild<TTableGrid *>(QStringLiteral("gr32"));
        ASSERT_NE(gr31, nullptr);
        ASSERT_NE(gr32, nullptr);
        ASSERT_EQ(gr32->RowCount(), int(f.Windows.size()));
        ASSERT_GE(form.Steps().size(), 2u);
        // Step 3 has index 1 in this list but index 2 in StepRow and StepVerdict.
        TFactoryStep *step = form.Steps()[1].get();
        // First protocol row of step 3. The four group maxima stand in rows p + 1 to p + 4 and the
        // verdict on the levels in row p + 5.
        const int p = form.Design().StepRow[2];
        const int m = f.MeasuredColumn;
        // Every group on its limit in its last row, the other rows lower;
        // the levels on alternating ends of their windows.
        for (const auto &[first, last, limit] : f.Groups)
            for (int r = first; r <= last; ++r)
                gr31->SetCells(m, r, Num(r == last ? limit : limit - 1));
        for (int i = 0; i < gr32->RowCount(); ++i)
            gr32->SetCells(3, i, Num(i % 2 ? f.Windows[i].second : f.Windows[i].first));
        step->Evaluate();
        for (int g = 0; g < 4; ++g) {
            const auto &[first, last, limit] = f.Groups[g];
            (void)last;
            EXPECT_EQ(gr31->Cells(m + 1, first), Num(limit)) << g;
            EXPECT_EQ(form.grProtocol->Cells(3, p + 1 + g), Num(limit)) << g;
        }
        EXPECT_EQ(form.grProtocol->Cells(3, p + 5), VerdictPass);
        EXPECT_EQ(form.StepVerdict(2), VerdictPass);

        // The report keeps the measured cells only and gives the same
        // grids, protocol and verdict back.
        TFastIni ini{QString()};
        ASSERT_TRUE(step->Save(ini));
        EXPECT_FALSE(ini.SectionExists(QStringLiteral("3")));
        const QString maxima = gr31->Cells(m + 1, 0);
        step->Clear();
        EXPECT_EQ(form.StepVerdict(2), QString());
        EXPECT_EQ(gr31->Cells(m + 1, 0), QString());
        step->Load(ini);
        EXPECT_EQ(gr31->Cells(m + 1, 0), maxima);
        EXPECT_EQ(form.grProtocol->Cells(3, p + 5), VerdictPass);
        EXPECT_EQ(form.StepVerdict(2), VerdictPass);

        struct Change {
            const char *Grid;
            int Row;
            QString Text;
            // The expected text in row p + 5, which covers the levels alone; Verdict is for the
            // whole step.
            const char *Protocol5;
            const char *Verdict;
        };
        const int g1last = std::get<1>(f.Groups[0]);
        const double g1limit = std::get<2>(f.Groups[0]);
        // One cell is changed at a time. A ripple 0.1 over its limit fails the step but leaves the
        // level row passed. A level 0.1 below its window fails both. Text that isn't a number
        // counts as missing, so both stay empty. A missing ripple withholds only the step's
        // verdict, since the levels are complete.
        const Change changes[] = {
            {"gr31", g1last, Num(g1limit + 0.1), "Соответств.", "Не соотв."},
            {"gr32", 0, Num(f.Windows[0].first - 0.1), "Не соотв.", "Не соотв."},
            {"gr32", 1, QStringLiteral("abc"), "", ""},
            {"gr31", g1last, QString(), "Соответств.", ""},
        };
        for (const Change &c : changes) {
            SCOPED_TRACE(c.Grid);
            // Each change starts from a set that passes, with ripples on their limits and levels
            // on the upper ends, so the one altered cell alone explains the result.
            form.ClearReport();
            for (const auto &[first, last, limit] : f.Groups)
                for (int r = first; r <= last; ++r)
                    gr31->SetCells(m, r, Num(limit));
            for (int i = 0; i < gr32->RowCount(); ++i)
                gr32->SetCells(3, i, Num(f.Windows[i].second));
            if (QLatin1String(c.Grid) == QLatin1String("gr31"))
                gr31->SetCells(m, c.Row, c.Text);
            else
                gr32->SetCells(3, c.Row, c.Text);
            step->Evaluate();
            EXPECT_EQ(form.grProtocol->Cells(3, p + 5), QString::fromUtf8(c.Protocol5));
            EXPECT_EQ(form.StepVerdict(2), QString::fromUtf8(c.Verdict));
            if (c.Text == QLatin1String("abc")) {
                EXPECT_EQ(gr32->Cells(3, 1), QString()) << "a foreign text is emptied";
            }
        }
    }
}

namespace
{

// Ramps in dB over each sweep: A from -10 rising 6 dB, R from -30 rising
// 2 dB, so S11 = A / R rises 4 dB; the low level is 20 dB lower.
std::pair<double, double> FlatnessRamps(const TFactoryStepTest::TPointView &v)
{
    // Runs from 0 at the start of the sweep to 1 at its end. A goes from -10 to -4 and R from -30
    // to -28, so their difference goes from 20 to 24. The lower power shifts both by the same 20
    // dB and changes neither the ripples nor the ratio.
    const double x = (v.Frequency - v.Start) / (v.Stop - v.Start);
    const double low = v.LowPower ? -20 : 0;
    return {-10 + 6 * x + low, -30 + 2 * x + low};
}

} // namespace

// Runs step 3 by its button, once in full and once cancelled at the second window. What was
// measured before a cancel stays in the grid and in the protocol.
TEST_F(TFlatnessTest, T20RunsAndCancels)
{
    TFactoryTestForm &form = *FactoryTestT20;
    Inject(FlatnessRamps);
    const int p = form.Design().StepRow[2];
    struct Case {
        int CancelAt;
        int Windows;
        std::vector<const char *> Ripple; // gr31 column 2, rows 0-5
        const char *Protocol[4];
    };
    // CancelAt 0 means no cancel. Rows 0 and 2 hold A's ripple, rows 1 and 3 that of R, rows 4 and
    // 5 that of S11. The first group then shows the larger of 6 and 2. After the cancel rows 2, 3
    // and 5 are empty, and so are the second and fourth groups, which depend on them.
    const Case cases[] = {
        {0, 3, {"6", "2", "6", "2", "4", "4"}, {"6", "6", "4", "4"}},
        {2, 2, {"6", "2", "", "", "4", ""}, {"6", "", "4", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.CancelAt);
        form.ClearReport();
        EXPECT_EQ(Run(form, "bt3_m", c.CancelAt), c.Windows);
        EXPECT_FALSE(form.FBusy);
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(Cell(form, "gr31", 2, r), QString::fromUtf8(c.Ripple[r])) << r;
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ(form.grProtocol->Cells(3, p + 1 + g), QString::fromUtf8(c.Protocol[g])) << g;
        // The measurement switches corrections off for its own time. Both must be on again after a
        // full run and after a cancel.
        EXPECT_FALSE(Calibrator->FactoryCorrectionDisabled);
        EXPECT_FALSE(Calibrator->ReceiverCorrectionDisabled);
    }
    // The complete run: levels per band window of the A and R ramps over
    // 85-5400 MHz.
    form.ClearReport();
    Run(form, "bt3_m");
    const double bands[5] = {85, 3000, 4000, 5000, 5400};
    for (int w = 0; w < 4; ++w) {
        // The mean of a straight ramp is its value in the middle of the band. For the first band
        // the middle is 1542.5, x is about 0.274, and the levels are about -8.4 for A and -29.5
        // for R. The tolerance covers rounding to 0.1 dB and the spread of the measured points.
        const double x = ((bands[w] + bands[w + 1]) / 2 - 85) / (5400 - 85);
        EXPECT_NEAR(Cell(form, "gr32", 3, w).toDouble(), -10 + 6 * x, 0.11) << w;
        EXPECT_NEAR(Cell(form, "gr32", 3, 4 + w).toDouble(), -30 + 2 * x, 0.11) << w;
    }
    // Ripples within limits, levels out of their windows.
    EXPECT_EQ(form.grProtocol->Cells(3, p + 5), VerdictFail);
    // The A levels of the last two bands cause this: about -5.0 and -4.2 lie above the upper ends
    // -7 and -8 of their windows.
    EXPECT_EQ(form.StepVerdict(2), VerdictFail);
}

namespace
{

// A from -8.78 rising 3.44 dB, R from -40 rising 3.46 dB: ripples 3.44 and
// 3.46, S11 0.02, means -7.06 and -38.27, each rounded to 0.1 dB.
std::pair<double, double> RoundingRamps(const TFactoryStepTest::TPointView &v)
{
    // The values lie on both sides of a rounding step: 3.44 must go down to 3.4 and 3.46 up to
    // 3.5. Plain cutting would give 3.4 for both, and -7.0 instead of -7.1 for the mean of A.
    const double x = (v.Frequency - v.Start) / (v.Stop - v.Start);
    const double low = v.LowPower ? -20 : 0;
    return {-8.78 + 3.44 * x + low, -40 + 3.46 * x + low};
}

// The board's level control is back in its standard mode.
bool BoardStandard()
{
    // A null board pointer passes, so only a board that is present is checked. TD25 must also have
    // its 10 dB attenuator switched off.
    return (!SynthLX55 || SynthLX55->LevelControl == TLx55LevelControl::StandartCalibration) &&
           (!SynthTDK70 ||
            SynthTDK70->LevelControl == TSynthTDK70::TLevelControl::rbStandartCalibration) &&
           (!SynthTD25 ||
            (SynthTD25->AttenuatorMode == TSynthTD25::TAttenuatorMode::rbStandartCalibration &&
             !SynthTD25->cbAttenuator10dB));
}

} // namespace

// Runs step 3 on each form, some in full and some cancelled, and compares which cells were filled
// and how they were rounded. After each run the board and both corrections must be back in their
// normal state.
TEST_F(TFlatnessTest, PlansCancelsAndRoundingOfTheForms)
{
    struct Case {
        TFactoryTestForm *Form;
        int CancelAt;
        int Windows;
        // gr31's measured column and gr32's column 3, row by row: 'a' "3.4",
        // 'r' "3.5", 's' "0", 'A' "-7.1", 'R' "-38.3", '.' empty, '?' not
        // checked.
        const char *Ripple;
        const char *Level;
    };
    const Case cases[] = {
        {FactoryTestT50, 0, 3, "arararsss", "AARR"},
        {FactoryTestT55, 3, 4, "ar..arars.ss", "A.R."},
        {FactoryTestT70, 2, 2, "ar..s.", "A.R."},
        {FactoryTestT25, 1, 1, "......", ".."},
        {FactoryTestT25, 0, 2, "ararss", "AR"},
        {FactoryTestTD25, 0, 2, "ararss", "AR"},
        {FactoryTestT20, 0, 3, "ararss", "????????"},
    };
    // The lookup throws for a character that isn't in the map, so '?' has to be sorted out before
    // it.
    const std::map<char, QString> texts = {
        {'a', QStringLiteral("3.4")},  {'r', QStringLiteral("3.5")},   {'s', QStringLiteral("0")},
        {'A', QStringLiteral("-7.1")}, {'R', QStringLiteral("-38.3")}, {'.', QString()}};
    Inject(RoundingRamps);
    for (const Case &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " cancel " + std::to_string(c.CancelAt));
        form.ClearReport();
        EXPECT_EQ(Run(form, "bt3_m", c.CancelAt), c.Windows);
        EXPECT_FALSE(form.FBusy);
        // The measured column is the last but one, just before the maxima, which fits both column
        // layouts.
        const int m = form.findChild<TTableGrid *>(QStringLiteral("gr31"))->ColCount() - 2;
        for (int r = 0; c.Ripple[r]; ++r)
            EXPECT_EQ(Cell(form, "gr31", m, r), texts.at(c.Ripple[r])) << r;
        for (int r = 0; c.Level[r]; ++r) {
            if (c.Level[r] != '?') {
                EXPECT_EQ(Cell(form, "gr32", 3, r), texts.at(c.Level[r])) << r;
            }
        }
        // A cancelled run leaves rows empty, and without all of them the step may have no verdict.
        if (c.CancelAt) {
            EXPECT_EQ(form.StepVerdict(2), QString());
        }
        EXPECT_TRUE(BoardStandard());
        EXPECT_FALSE(Calibrator->FactoryCorrectionDisabled);
        EXPECT_FALSE(Calibrator->ReceiverCorrectionDisabled);

        form.show();
        form.btStepClick(3);
        // Both T25 runs use the same picture name, and the complete one comes second.
        EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab3.png")));
        form.hide();
    }
}

// Ripples and levels are stored in sections of their own, "31" and "32". A report may hold either
// one alone, and loading it must not invent a result for the other.
TEST_F(TFlatnessTest, ReportWithOneOfItsSections)
{
    TFactoryTestForm &form = *FactoryTestT20;
    TFactoryStep &step = *form.Steps()[1];
    auto *gr31 = form.findChild<TTableGrid *>(QStringLiteral("gr31"));
    auto *gr32 = form.findChild<TTableGrid *>(QStringLiteral("gr32"));
    const int p = form.Design().StepRow[2];

    // Levels only: section "32" alone is written.
    form.ClearReport();
    gr32->SetCells(3, 2, QStringLiteral("-9"));
    TFastIni levels{QString()};
    EXPECT_TRUE(step.Save(levels));
    EXPECT_FALSE(levels.SectionExists(QStringLiteral("31")));
    EXPECT_EQ(levels.ReadString(QStringLiteral("32"), QStringLiteral("Cell[3][2]"), QString()),
              QStringLiteral("-9"));

    // Ripples only: maxima and rows P+1..P+4 shown, the level row and the
    // verdict empty.
    TFastIni ripples{QString()};
    // Written with a decimal comma, while the maxima are expected with a point: the stored text is
    // parsed as a number and formatted anew.
    for (int r = 0; r < 6; ++r)
        ripples.WriteString(QStringLiteral("31"), QStringLiteral("Cell[2][%1]").arg(r),
                            QStringLiteral("3,5"));
    form.ClearReport();
    step.Load(ripples);
    for (int g = 1; g <= 4; ++g)
        EXPECT_EQ(form.grProtocol->Cells(3, p + g), QStringLiteral("3.5")) << g;
    EXPECT_EQ(gr31->Cells(3, 0), QStringLiteral("3.5"));
    EXPECT_EQ(gr32->Cells(3, 0), QString());
    EXPECT_EQ(form.grProtocol->Cells(3, p + 5), QString());
    EXPECT_EQ(form.StepVerdict(2), QString());

    // Nothing measured: nothing to write.
    form.ClearReport();
    TFastIni none{QString()};
    EXPECT_FALSE(step.Save(none));
}
