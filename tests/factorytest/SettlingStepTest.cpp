// Step 6 of the factory forms: settling time from the scatter of R at
// stepped measure delays, evaluated column by column against twice the
// scatter at the longest delay; runs from injected readings, cancels, the
// report.

#include "SettlingStep.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FastIni.h"

#include <string>

namespace
{

using TSettlingTest = TFactoryStepTest;

TSettlingStep &SettlingStep(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *settling = dynamic_cast<TSettlingStep *>(step.get()))
            return *settling;
    throw std::runtime_error("no step 6");
}

// Fills a column's rows 0-7 from a pattern: 'H' twice the last row's 0.01,
// 'h' a little more, 'l' below, '.' empty.
void FillColumn(TTableGrid &grid, int column, const char *pattern)
{
    for (int r = 0; r < 8; ++r) {
        const char k = pattern[r];
        grid.SetCells(column, r,
                      k == 'H'   ? QStringLiteral("0.02")
                      : k == 'h' ? QStringLiteral("0.05")
                      : k == 'l' ? QStringLiteral("0.011")
                      : k == 'r' ? QStringLiteral("0.01")
                                 : QString());
    }
}

} // namespace

TEST_F(TSettlingTest, ColumnResults)
{
    TFactoryTestForm &form = *FactoryTestT20;
    TSettlingStep &step = SettlingStep(form);
    struct Case {
        const char *Pattern; // rows 0-7
        int ResultRow;       // -1 no result
    };
    const Case cases[] = {
        {"hhhllllr", 3},
        // Exactly twice the longest-delay value is not settled.
        {"llHllllr", 3},
        {"lllllllr", 0},
        // A gap met before deciding: no result rather than the shortest.
        {"hhhl.llr", -1},
        // A gap below the decision does not matter.
        {"h.hllllr", 3},
        {"hhhllll.", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Pattern);
        form.ClearReport();
        FillColumn(*step.gr61, 1, c.Pattern);
        step.Evaluate();
        EXPECT_EQ(step.gr61->Cells(1, 8),
                  c.ResultRow < 0 ? QString() : step.gr61->Cells(0, c.ResultRow));
    }
}

TEST_F(TSettlingTest, VerdictsOfEveryForm)
{
    struct Case {
        TFactoryTestForm *Form;
        int WideColumns;
        int SubBands;
        int Limit;
        const char *SubTitle1;
    };
    const char *const longDelays[8] = {"70", "80", "90", "100", "110", "120", "130", "140"};
    const char *const shortDelays[8] = {"55", "60", "65", "70", "75", "80", "85", "90"};
    const Case cases[] = {
        {FactoryTestT20, 2, 9, 130, "2.85"},  {FactoryTestT50, 2, 7, 120, "2.85"},
        {FactoryTestT55, 2, 7, 125, "2.850"}, {FactoryTestT70, 2, 10, 75, "3.15"},
        {FactoryTestT25, 1, 10, 75, "3.15"},  {FactoryTestTD25, 1, 10, 75, "3.15"},
    };
    for (const Case &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString());
        TSettlingStep &step = SettlingStep(form);
        const bool isLong = step.Design().FirstDelay == 70;
        const char *const *delays = isLong ? longDelays : shortDelays;
        ASSERT_EQ(step.gr61->ColCount(), c.WideColumns + 1);
        ASSERT_EQ(step.gr62->ColCount(), c.SubBands + 1);
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(step.gr62->Cells(0, r), QLatin1String(delays[r])) << r;
        EXPECT_EQ(step.gr61->Cells(0, 8), QStringLiteral("Время уст.:"));
        EXPECT_TRUE(step.gr62->Columns(1)->Title().endsWith(QLatin1String(c.SubTitle1) +
                                                            QStringLiteral(" ГГц")));
        const int p = form.Design().StepRow[5];
        // The settling delay's row in each column: the last delay within the
        // limit passes, one row later fails.
        int limitRow = 7;
        while (limitRow > 0 && QString::fromLatin1(delays[limitRow]).toInt() > c.Limit)
            --limitRow;
        ASSERT_GE(limitRow, 1);
        ASSERT_LT(limitRow, 7);
        const std::string settledAtLimit = std::string(std::size_t(limitRow) - 1, 'h') + "H" +
                                           std::string(std::size_t(7 - limitRow), 'l') + "r";
        const std::string settledLater = std::string(std::size_t(limitRow), 'h') + "H" +
                                         std::string(std::size_t(6 - limitRow), 'l') + "r";
        struct Fill {
            bool Later; // the last sub-band settles one row later
            bool NoSub; // sub-band column 1 without its row 7
            const char *Verdict;
        };
        const Fill fills[] = {
            {false, false, "Соответств."}, {true, false, "Не соотв."}, {false, true, ""}};
        for (const Fill &f : fills) {
            form.ClearReport();
            for (int col = 1; col <= c.WideColumns; ++col)
                FillColumn(*step.gr61, col, settledAtLimit.c_str());
            for (int col = 1; col <= c.SubBands; ++col)
                FillColumn(*step.gr62, col,
                           f.NoSub && col == 1            ? "hhhhhhh."
                           : f.Later && col == c.SubBands ? settledLater.c_str()
                                                          : settledAtLimit.c_str());
            step.Evaluate();
            EXPECT_EQ(form.StepVerdict(5), QString::fromUtf8(f.Verdict));
            EXPECT_EQ(form.grProtocol->Cells(3, p + 1),
                      f.NoSub   ? QString()
                      : f.Later ? QString::fromLatin1(delays[limitRow + 1])
                                : QString::fromLatin1(delays[limitRow]));
            if (f.NoSub) {
                // A sub-band without a value at the longest delay ends the
                // sub-band results.
                EXPECT_EQ(step.gr62->Cells(2, 8), QString());
                EXPECT_EQ(step.gr61->Cells(1, 8), QLatin1String(delays[limitRow]));
            }
        }

        // The report: rows 0-7 of the measured columns, results rebuilt.
        form.ClearReport();
        for (int col = 1; col <= c.WideColumns; ++col)
            FillColumn(*step.gr61, col, settledAtLimit.c_str());
        for (int col = 1; col <= c.SubBands; ++col)
            FillColumn(*step.gr62, col, settledLater.c_str());
        step.Evaluate();
        TFastIni ini{QString()};
        ASSERT_TRUE(step.Save(ini));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("61"), QStringLiteral("Cell[1][8]")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("62"),
                                 QStringLiteral("Cell[%1][7]").arg(c.SubBands), QString()),
                  QStringLiteral("0.01"));
        step.Clear();
        EXPECT_EQ(step.gr62->Cells(1, 0), QString());
        EXPECT_EQ(form.StepVerdict(5), QString());
        step.Load(ini);
        EXPECT_EQ(step.gr62->Cells(c.SubBands, 8), QLatin1String(delays[limitRow + 1]));
        EXPECT_EQ(form.StepVerdict(5), VerdictFail);
        form.show();
        form.btStepClick(6);
        EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab6_report.png")));
        form.hide();
        TFastIni empty{QString()};
        form.ClearReport();
        EXPECT_FALSE(step.Save(empty));
    }
}

namespace
{

// R scatters +-0.05 dB by point at delays below Settled and +-0.01 dB from
// there on, only in the measuring sweeps; the reference sweeps are clean.
struct TScatter {
    int Settled;
    std::pair<double, double> operator()(const TFactoryStepTest::TPointView &v) const
    {
        if (!v.Caption.startsWith(QStringLiteral("Выполнение")))
            return {-10, -30};
        const double sigma = v.MeasureDelay < Settled ? 0.05 : 0.01;
        return {-10, -30 + (v.Index % 2 ? -sigma : sigma)};
    }
};

} // namespace

namespace
{

struct TSettlingRun {
    TFactoryTestForm *Form;
    int Settled;
    int CancelAt;
    int Windows;
    // gr61 then gr62 results: 'd' the settled delay, '.' none.
    const char *Results;
    const char *Verdict;
    int LastDelay;
};

} // namespace

class TSettlingRunTest : public TFactoryStepTest
{
protected:
    void SetUp() override
    {
        TFactoryStepTest::SetUp();
        // The TD25 board keeps a measure delay only for its own models.
        SavedTd25Model = SynthTD25->ModelIndex;
        SynthTD25->ModelIndex = 5;
    }
    void TearDown() override
    {
        SynthTD25->ModelIndex = SavedTd25Model;
        TFactoryStepTest::TearDown();
    }

    void Check(const TSettlingRun &c)
    {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " cancel " + std::to_string(c.CancelAt));
        TSettlingStep &step = SettlingStep(form);
        Inject(TScatter{c.Settled});
        form.ClearReport();
        EXPECT_EQ(Run(form, "bt6_m", c.CancelAt), c.Windows);
        EXPECT_FALSE(form.FBusy);
        const QString settled = QString::number(c.Settled);
        TTableGrid *grid = step.gr61;
        int col = 1;
        for (const char *k = c.Results; *k; ++k) {
            if (*k == '|') {
                grid = step.gr62;
                col = 1;
                continue;
            }
            EXPECT_EQ(grid->Cells(col, 8), *k == 'd' ? settled : QString())
                << grid->objectName().toStdString() << " " << col;
            ++col;
        }
        EXPECT_EQ(form.StepVerdict(5), QString::fromUtf8(c.Verdict));
        EXPECT_EQ(MeasureDelay(), c.LastDelay);
        if (c.CancelAt != 0)
            return;
        // Rows 0-7 hold the rounded scatter: 0.05 before the settled
        // delay, 0.01 from it on.
        EXPECT_EQ(step.gr62->Cells(1, 7), QStringLiteral("0.01"));
        EXPECT_EQ(step.gr62->Cells(1, 0), QStringLiteral("0.05"));
        // Progress: 0 at the first delay, 50 at the first sub-band, 100 at
        // the end, never backwards within the sub-bands.
        ASSERT_GT(Progress.size(), 1u);
        EXPECT_EQ(Progress[1], QStringLiteral(" Выполнено:   0%"));
        const std::size_t firstSub = std::size_t(c.Windows - step.SubBandColumns() * 9);
        EXPECT_EQ(Progress[firstSub], QStringLiteral(" Выполнено:  50%"));
        for (std::size_t i = firstSub + 1; i < Progress.size(); ++i)
            EXPECT_GE(Progress[i], Progress[i - 1]) << i;
        EXPECT_EQ(form.StatusText(1), QStringLiteral(" Выполнено: 100%"));

        form.show();
        form.btStepClick(6);
        EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab6.png")));
        form.hide();
    }

private:
    int SavedTd25Model = 0;
};

// One form per kind of plan: T20 measures its band twice, T55 two wide
// bands, T70 keeps its points and measures at 100 kHz, T25 one wide band.
TEST_F(TSettlingRunTest, RunsOfTheForms)
{
    const TSettlingRun runs[] = {
        {FactoryTestT20, 100, 0, 98, "dd|ddddddddd", "Соответств.", 140},
        {FactoryTestT55, 130, 0, 81, "dd|ddddddd", "Не соотв.", 140},
        {FactoryTestT70, 80, 0, 108, "dd|dddddddddd", "Не соотв.", 90},
        {FactoryTestT25, 75, 0, 99, "d|dddddddddd", "Соответств.", 90},
    };
    for (const TSettlingRun &run : runs)
        Check(run);
}

TEST_F(TSettlingRunTest, Cancels)
{
    const TSettlingRun runs[] = {
        // The first reference sweep cancelled: nothing measured.
        {FactoryTestTD25, 60, 1, 1, ".|..........", "", 85},
        // The delay sweep of 85 us cancelled: the walk down meets the gap.
        {FactoryTestTD25, 60, 8, 99, ".|dddddddddd", "", 90},
        // The reference of the first sub-band cancelled: it is not
        // measured, and the sub-band results end there.
        {FactoryTestTD25, 60, 10, 91, "d|..........", "", 90},
    };
    for (const TSettlingRun &run : runs)
        Check(run);
}
