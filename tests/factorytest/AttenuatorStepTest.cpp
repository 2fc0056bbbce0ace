// Step 12 of the factory forms: the attenuation read from sweeps normalised
// by the sweep with the attenuator out, from readings the hook attenuates
// by what the low source level, the board's sections and its 10 dB switch
// put in the path; worse-value picks, bounds, cancels and the board after.

#include "AttenuatorStep.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FastIni.h"

#include <string>

namespace
{

TAttenuatorStep &AttenuatorStep(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *attenuator = dynamic_cast<TAttenuatorStep *>(step.get()))
            return *attenuator;
    throw std::runtime_error("no step 12");
}

// What the path attenuates at a point (dB): 20 dB of low power plus
// perMHz per MHz above 85, the TD25 board's sections (0.2 dB per unit of
// its constant code) and its 10 dB switch (9 dB here).
double PathLoss(const TFactoryStepTest::TPointView &v, double low, double perMHz)
{
    double loss = v.LowPower ? low + perMHz * (v.Frequency - 85) : 0;
    if (v.BoardCode > 0)
        loss += 0.2 * v.BoardCode;
    if (SynthTD25 && SynthTD25->cbAttenuator10dB)
        loss += 9;
    return loss;
}

} // namespace

using TAttenuatorTest = TFactoryStepTest;

TEST_F(TAttenuatorTest, WorseValueIsTheOneFartherFromTheNominal)
{
    const struct {
        double Min, Max, Nominal, Worse;
    } cases[] = {
        {-21.5, -19.2, -20, -21.5},
        // 0.9 is not farther than 1.1.
        {-20.9, -18.9, -20, -18.9},
        // Equally far: the maximum.
        {-21, -19, -20, -19},
        // A gain keeps its sign.
        {-0.2, 0.5, -20, 0.5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TAttenuatorStep::WorseValue(c.Min, c.Max, c.Nominal), c.Worse) << c.Min;
}

TEST_F(TAttenuatorTest, Evaluation)
{
    const struct {
        TFactoryTestForm *Form;
        std::vector<const char *> Cells;
        const char *Verdict;
    } cases[] = {
        {FactoryTestT20, {"-23", "-16"}, "Соответств."},
        {FactoryTestT20, {"-17.9", "-20"}, "Не соотв."},
        {FactoryTestT20, {"-20", ""}, ""},
        // T50 passes its printed range, the nominal -35 included.
        {FactoryTestT50, {"-35"}, "Соответств."},
        {FactoryTestT50, {"-36"}, "Соответств."},
        {FactoryTestT50, {"-36.1"}, "Не соотв."},
        {FactoryTestT50, {"0.5"}, "Не соотв."},
        {FactoryTestTD25, {"-8"}, "Соответств."},
        {FactoryTestTD25, {"-7.9"}, "Не соотв."},
        {FactoryTestT25,
         {"-0.2", "-0.3", "-0.7", "-1.5", "-3.3", "-7.5", "-15.2", "-9"},
         "Соответств."},
        {FactoryTestT25,
         {"-0.2", "-0.45", "-0.7", "-1.5", "-3.3", "-7.5", "-15.2", "-9"},
         "Соответств."},
        {FactoryTestT25,
         {"-0.2", "-0.46", "-0.7", "-1.5", "-3.3", "-7.5", "-15.2", "-9"},
         "Не соотв."},
        {FactoryTestT25,
         {"-0.2", "-0.29", "-0.7", "-1.5", "-3.3", "-7.5", "-15.2", "-9"},
         "Не соотв."},
    };
    for (const auto &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " " + c.Cells[0]);
        TAttenuatorStep &step = AttenuatorStep(form);
        form.ClearReport();
        for (std::size_t r = 0; r < c.Cells.size(); ++r)
            step.gr12->SetCells(step.ResultColumn(), int(r), QString::fromUtf8(c.Cells[r]));
        step.EvaluateStep12();
        const int p = form.Design().StepRow[11];
        for (std::size_t r = 0; r < c.Cells.size(); ++r)
            EXPECT_EQ(form.grProtocol->Cells(3, p + 1 + int(r)), QString::fromUtf8(c.Cells[r]));
        EXPECT_EQ(form.StepVerdict(11), QString::fromUtf8(c.Verdict));
    }
    // The report keeps the result cells.
    TAttenuatorStep &step = AttenuatorStep(*FactoryTestT25);
    TFastIni ini{QString()};
    ASSERT_TRUE(step.Save(ini));
    EXPECT_EQ(ini.ReadString(QStringLiteral("12"), QStringLiteral("Cell[2][7]"), QString()),
              QStringLiteral("-9"));
    step.Clear();
    EXPECT_EQ(FactoryTestT25->StepVerdict(11), QString());
    step.Load(ini);
    EXPECT_EQ(FactoryTestT25->StepVerdict(11), VerdictFail);
}

TEST_F(TAttenuatorTest, Runs)
{
    const struct {
        TFactoryTestForm *Form;
        // Low-power loss: at 85 MHz and per MHz above.
        double Low;
        double PerMHz;
        int CancelAt;
        int Windows;
        std::vector<const char *> Cells;
        const char *Verdict;
    } runs[] = {
        // 401 points: the last at or below 4200 MHz is 4190.84 MHz.
        {FactoryTestT20, 20, 0.0003, 0, 2, {"-21.2", "-21.6"}, "Соответств."},
        {FactoryTestT50, 35, 0, 0, 2, {"-35"}, "Соответств."},
        // A gain at the low level reads positive.
        {FactoryTestT50, -0.5, 0, 0, 2, {"0.5"}, "Не соотв."},
        {FactoryTestT50, 20, 0, 1, 1, {""}, ""},
        {FactoryTestTD25, 0, 0, 0, 2, {"-9"}, "Соответств."},
        {FactoryTestTD25, 0, 0, 2, 2, {""}, ""},
        {FactoryTestT25,
         0,
         0,
         0,
         9,
         {"-0.2", "-0.4", "-0.8", "-1.6", "-3.2", "-6.4", "-12.8", "-9"},
         "Не соотв."},
        // Cancelled at section 2: rows 2 to 7 stay empty.
        {FactoryTestT25, 0, 0, 4, 4, {"-0.2", "-0.4", "", "", "", "", "", ""}, ""},
    };
    for (const auto &c : runs) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " cancel " + std::to_string(c.CancelAt));
        TAttenuatorStep &step = AttenuatorStep(form);
        form.ClearReport();
        const bool receiverR = step.Design().Trace == 6;
        const double low = c.Low;
        const double perMHz = c.PerMHz;
        Form = &form;
        Inject([=](const TPointView &v) -> std::pair<double, double> {
            const double loss = PathLoss(v, low, perMHz);
            return {receiverR ? -10 : -10 - loss, receiverR ? -20 - loss : -20};
        });
        EXPECT_EQ(Run(form, "bt12_m", c.CancelAt), c.Windows);
        for (std::size_t r = 0; r < c.Cells.size(); ++r)
            EXPECT_EQ(step.gr12->Cells(step.ResultColumn(), int(r)), QString::fromUtf8(c.Cells[r]))
                << r;
        EXPECT_EQ(form.StepVerdict(11), QString::fromUtf8(c.Verdict));
        EXPECT_FALSE(form.FBusy);
        EXPECT_FALSE(Scanner->LowPower);
        EXPECT_EQ(BoardCode(), -1);
        EXPECT_FALSE(SynthTD25->cbAttenuator10dB);
        if (c.CancelAt == 0 && c.Form == FactoryTestT25) {
            form.show();
            form.btStepClick(12);
            EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab12.png")));
            form.hide();
        }
    }
}
