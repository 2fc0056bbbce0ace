// The standby and IF channel steps of the factory forms: S11 drift across a
// standby cycle (the wait replaced, the readings moved by the cycle), the
// pass bands' centre and width, the receiver levels at three offsets; the
// protocol, the verdicts, cancels and the report.

#include "StandbyStep.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FastIni.h"
#include "Main.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "RangeViewFrame.h"

#include <QLabel>
#include <string>

namespace
{

// Returns the first step in the form's order whose dynamic type is TStep. A form without one
// throws, which fails the test at that point instead of going on with a null pointer.
template <class TStep> TStep &LastStepOf(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *found = dynamic_cast<TStep *>(step.get()))
            return *found;
    throw std::runtime_error("no such step");
}

} // namespace

// Shared by the standby and the IF channel tests. TStandbyStep::Sleep is replaced by a hook that
// counts cycles, so a run has no real wait and the injected readings can depend on how many
// standby cycles have passed.
class TStandbyTest : public TFactoryStepTest
{
protected:
    void SetUp() override
    {
        TFactoryStepTest::SetUp();
        SavedSleep = TStandbyStep::Sleep;
        // Runs where the step would wait: the step must ask for 9000 ms and must have put the
        // scanner in standby already. Counting here moves the readings taken after the wait, while
        // those taken before it keep the old value.
        TStandbyStep::Sleep = [this](std::uint32_t ms) {
            EXPECT_EQ(ms, 9000u);
            EXPECT_TRUE(Scanner->Standby);
            ++Cycles;
        };
    }
    void TearDown() override
    {
        // Sleep is static and the hook captures this, so leaving it in place would let a later
        // test call into a destroyed fixture.
        TStandbyStep::Sleep = SavedSleep;
        TFactoryStepTest::TearDown();
    }

    int Cycles = 0;
    std::function<void(std::uint32_t)> SavedSleep;
};

TEST_F(TStandbyTest, DriftAcrossTheStandbyCycle)
{
    const struct {
        TFactoryTestForm *Form;
        // Receiver A moves by Drift dB with every standby cycle.
        double Drift;
        // 0 lets the run finish; 1 cancels it in its first window.
        int CancelAt;
        int Windows;
        std::vector<const char *> Cells;
        const char *Verdict;
    } runs[] = {
        // A fall fails T20's 0.05 dB just as a rise would.
        {FactoryTestT20, -0.06, 0, 2, {"0.06", "0.06"}, "Не соотв."},
        {FactoryTestT25, 0.005, 0, 2, {"0.005"}, "Соответств."},
        {FactoryTestT55, 0.02, 0, 2, {"0.02", "0.02"}, "Соответств."},
        // The Open not measured: no standby, nothing measured.
        {FactoryTestT50, 0.01, 1, 1, {"", ""}, ""},
        // T70 takes a new reference on each run.
        {FactoryTestT70, 0.012, 0, 2, {"0.012", "0.012"}, "Не соотв."},
        {FactoryTestT70, 0.012, 0, 2, {"0.012", "0.012"}, "Не соотв."},
        {FactoryTestT70, 0.012, 1, 1, {"", ""}, ""},
    };
    for (const auto &c : runs) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " cancel " + std::to_string(c.CancelAt));
        TStandbyStep &step = LastStepOf<TStandbyStep>(form);
        form.ClearReport();
        const double drift = c.Drift;
        const int before = Cycles;
        Form = &form;
        // The sweep before the wait sees Cycles = n and the one after it n + 1, so the difference
        // is Drift whatever n is, and Cycles needs no reset between runs. T20's -0.06 dB appears
        // in the grid as 0.06, without the sign.
        Inject([this, drift](const TPointView &) -> std::pair<double, double> {
            return {-10 + drift * Cycles, -20};
        });
        const QByteArray button = step.Button->objectName().toLatin1();
        EXPECT_EQ(Run(form, button.constData(), c.CancelAt), c.Windows);
        EXPECT_EQ(Cycles - before, c.CancelAt ? 0 : 1);
        for (std::size_t r = 0; r < c.Cells.size(); ++r)
            EXPECT_EQ(step.Grid->Cells(1, int(r)), QString::fromUtf8(c.Cells[r])) << r;
        // The label begins with the step number and a dot, while verdicts count from 0, so step 13
        // reads index 12.
        EXPECT_EQ(form.StepVerdict(step.Label->text().section(QLatin1Char('.'), 0, 0).toInt() - 1),
                  QString::fromUtf8(c.Verdict));
        EXPECT_FALSE(Scanner->Standby);
        EXPECT_FALSE(form.FBusy);
    }
    TStandbyStep &step = LastStepOf<TStandbyStep>(*FactoryTestT20);
    // Values written by hand and evaluated without a run. A drift equal to T20's 0.05 dB limit
    // passes, and 0.5 passes in row 1, so that row has a wider limit and the -0.06 dB run above
    // failed on row 0.
    step.Grid->SetCells(1, 0, QStringLiteral("0.05"));
    step.Grid->SetCells(1, 1, QStringLiteral("0.5"));
    step.EvaluateStep();
    EXPECT_EQ(FactoryTestT20->StepVerdict(12), VerdictPass);
    EXPECT_EQ(FactoryTestT20->grProtocol->Cells(3, FactoryTestT20->Design().StepRow[12] + 2),
              QStringLiteral("0.5"));
    TFastIni ini{QString()};
    ASSERT_TRUE(step.Save(ini));
    EXPECT_EQ(ini.ReadString(QStringLiteral("13"), QStringLiteral("Cell[1][1]"), QString()),
              QStringLiteral("0.5"));
    FactoryTestT20->show();
    FactoryTestT20->btStepClick(13);
    EXPECT_TRUE(SaveStepPicture(*FactoryTestT20, QStringLiteral("TFactoryTestT20_tab13.png")));
    FactoryTestT20->hide();
}

TEST_F(TStandbyTest, FartherValueOfTheTwoReceivers)
{
    // The value with the larger distance from Nominal is returned: 170 is 10 away from 180 and 192
    // is 12 away, so 192. 175 and 185 are both 5 away, and the tie goes to R.
    const struct {
        double A, R, Nominal, Result;
    } cases[] = {
        {170, 192, 180, 192}, {175, 185, 180, 185}, {150, 180, 180, 150}, {80, 60, 80, 60}};
    for (const auto &c : cases)
        EXPECT_EQ(TIfChannelStep::Farther(c.A, c.R, c.Nominal), c.Result) << c.A;
}

TEST_F(TStandbyTest, IfEvaluation)
{
    const struct {
        TFactoryTestForm *Form;
        // Four texts are centre A, centre R, width A, width R; six are the levels of A and then of
        // R at the three offsets. An empty one leaves its protocol row and the step's verdict
        // empty, even if the other row is complete.
        std::vector<const char *> Cells;
        // Protocol values of the two rows after the verdict row.
        const char *Row1;
        // On T20 the rows hold the farther value of the two receivers, Row1 for the centre and
        // Row2 for the width; on T50 and T70 they hold a verdict for receiver A and one for R.
        const char *Row2;
        const char *Verdict;
    } cases[] = {
        {FactoryTestT20, {"170", "192", "80", "95"}, "192", "95", "Соответств."},
        {FactoryTestT20, {"175", "185", "64.9", "80"}, "185", "64.9", "Не соотв."},
        {FactoryTestT20, {"175", "", "80", "80"}, "", "80", ""},
        // A bound is inside.
        {FactoryTestT50,
         {"-7", "-21", "-34", "-29", "-44", "-52"},
         "Соответств.",
         "Соответств.",
         "Соответств."},
        {FactoryTestT50,
         {"-6.9", "-21", "-34", "-29", "-44", "-52"},
         "Не соотв.",
         "Соответств.",
         "Не соотв."},
        {FactoryTestT70, {"-12", "-15", "-23", "-20", "", "-31"}, "Соответств.", "", ""},
    };
    for (const auto &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " " + c.Cells[0]);
        TIfChannelStep &step = LastStepOf<TIfChannelStep>(form);
        form.ClearReport();
        // Four values fill columns 1 and 2, so k = 2 goes to column 2, row 0; six go down column
        // 3.
        const bool bandwidth = c.Cells.size() == 4;
        for (std::size_t k = 0; k < c.Cells.size(); ++k) {
            const int col = bandwidth ? 1 + int(k) / 2 : 3;
            const int row = bandwidth ? int(k) % 2 : int(k);
            step.Grid->SetCells(col, row, QString::fromUtf8(c.Cells[k]));
        }
        step.EvaluateStep();
        const int index = step.Label->text().section(QLatin1Char('.'), 0, 0).toInt() - 1;
        const int p = form.Design().StepRow[std::size_t(index)];
        EXPECT_EQ(form.grProtocol->Cells(3, p + 1), QString::fromUtf8(c.Row1));
        EXPECT_EQ(form.grProtocol->Cells(3, p + 2), QString::fromUtf8(c.Row2));
        EXPECT_EQ(form.StepVerdict(index), QString::fromUtf8(c.Verdict));
    }
}

TEST_F(TStandbyTest, IfRuns)
{
    // T20: parabolas in dB, -3 dB at fc +- w: A from 999.99 to 1000.07 MHz
    // (centre 150 kHz, width 80), R around 1000 MHz with w 0.05.
    TFactoryTestForm &t20 = *FactoryTestT20;
    TIfChannelStep &bands = LastStepOf<TIfChannelStep>(t20);
    t20.ClearReport();
    Form = &t20;
    auto parabola = [](double f, double fc, double w) {
        return -10 - 3 * ((f - fc) / w) * ((f - fc) / w);
    };
    Inject([&](const TPointView &v) -> std::pair<double, double> {
        return {parabola(v.Frequency, 1000.03, 0.04), parabola(v.Frequency, 1000.0, 0.05)};
    });
    EXPECT_EQ(Run(t20, "bt14_m"), 1);
    // The centre falls as the band moves up: A's band lies 30 kHz above 1000 MHz and gives 180 -
    // 30 = 150, R's lies at 1000 MHz and gives 180.
    EXPECT_EQ(bands.Grid->Cells(1, 0), QStringLiteral("150"));
    EXPECT_EQ(bands.Grid->Cells(2, 0), QStringLiteral("80"));
    EXPECT_EQ(bands.Grid->Cells(1, 1), QStringLiteral("180"));
    EXPECT_EQ(bands.Grid->Cells(2, 1), QStringLiteral("100"));
    EXPECT_EQ(t20.StepVerdict(13), VerdictFail);
    EXPECT_TRUE(MainFrm->GetActiveRange()->FOMState);
    t20.show();
    t20.btStepClick(14);
    EXPECT_TRUE(SaveStepPicture(t20, t20.objectName() + QStringLiteral("_tab14.png")));
    t20.hide();
    // A cancel measures nothing.
    EXPECT_EQ(Run(t20, "bt14_m", 1), 1);
    // ClearReport is not called before this run, so the empty cells show that a new run drops the
    // results of the last one.
    EXPECT_EQ(bands.Grid->Cells(1, 0), QString());
    EXPECT_EQ(t20.StepVerdict(13), QString());

    // Levels falling linearly: A -8, -21, -34 and R -30, -42, -54 dB at
    // the three offsets of T50 and T70.
    for (TFactoryTestForm *form : {static_cast<TFactoryTestForm *>(FactoryTestT50),
                                   static_cast<TFactoryTestForm *>(FactoryTestT70)}) {
        SCOPED_TRACE(form->objectName().toStdString());
        TIfChannelStep &levels = LastStepOf<TIfChannelStep>(*form);
        form->ClearReport();
        Form = form;
        // At 0.25 MHz above 1000, A is -8 - 13 = -21 and R is -30 - 12 = -42; at 0.5 MHz they are
        // -34 and -54.
        Inject([](const TPointView &v) -> std::pair<double, double> {
            return {-8 - 52 * (v.Frequency - 1000), -30 - 48 * (v.Frequency - 1000)};
        });
        const QByteArray button = levels.Button->objectName().toLatin1();
        EXPECT_EQ(Run(*form, button.constData()), 1);
        const char *const expected[6] = {"-8", "-21", "-34", "-30", "-42", "-54"};
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(levels.Grid->Cells(3, r), QLatin1String(expected[r])) << r;
        TFastIni ini{QString()};
        EXPECT_TRUE(levels.Save(ini));
        if (form == FactoryTestT70) {
            // Three coupled markers at the offsets.
            const TMeasurement *active = MainFrm->GetActiveView()->MeasureList->GetActive();
            ASSERT_NE(active->Markers->FindMarker(2), nullptr);
            EXPECT_DOUBLE_EQ(active->Markers->FindMarker(1)->Argument, 1000.25);
            EXPECT_TRUE(MainFrm->GetActiveView()->MeasureList->MarkerCouple);
        }
        form->show();
        form->btStepClick(14);
        EXPECT_TRUE(SaveStepPicture(*form, form->objectName() + QStringLiteral("_tabIF.png")));
        form->hide();
    }
    // The same levels pass here, as A's -8 dB is inside T50's bound of -7 dB.
    EXPECT_EQ(FactoryTestT50->StepVerdict(13), VerdictPass);
    // T70's receiver A at -8 dB is above its -12 dB bound.
    EXPECT_EQ(FactoryTestT70->StepVerdict(12), VerdictFail);
}
