// Steps 8 and 9 of the factory forms: S11 normalised to an Open before a
// mechanical stress, its largest deviation after it, judged over the
// step's range against the model's limit.

#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FastIni.h"
#include "MechanicalStep.h"

namespace
{

TMechanicalStep &MechanicalStep(TFactoryTestForm &form, int number)
{
    for (const auto &step : form.Steps())
        if (auto *m = dynamic_cast<TMechanicalStep *>(step.get()); m && m->Number() == number)
            return *m;
    throw std::runtime_error("no mechanical step");
}

} // namespace

class TMechanicalTest : public TFactoryStepTest
{
protected:
    // After the before click S11 moves by Offset dB at the points from
    // Above (MHz) on; ExtraLow moves the lowest point the other way.
    void InjectOffset()
    {
        Inject([this](const TPointView &v) {
            double level = v.Frequency >= Above ? Offset : 0;
            if (v.Index == 0)
                level += ExtraLow;
            return std::pair<double, double>{level, 0};
        });
    }
    double Offset = 0;
    double ExtraLow = 0;
    double Above = 0;
};

TEST_F(TMechanicalTest, DeviationAgainstTheLimit)
{
    TFactoryTestForm &form = *FactoryTestT20;
    InjectOffset();
    struct Case {
        int Step;
        double Offset, ExtraLow, Above;
        const char *Cell;
        const char *Verdict;
    };
    const Case cases[] = {
        {8, 0.0254, 0, 0, "0.025", "Соответств."},
        {8, 0.0256, 0, 0, "0.026", "Не соотв."},
        // A negative extreme counts by magnitude.
        {8, 0.01, -0.04, 0, "0.03", "Не соотв."},
        // Step 8 judges up to 4200 MHz only, step 9 the whole sweep.
        {8, 0.1, 0, 4300, "0", "Соответств."},
        {9, 0.1, 0, 4300, "0.1", "Соответств."},
        {9, 0.3, 0, 4300, "0.3", "Не соотв."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Step) + " " + std::to_string(c.Offset));
        TMechanicalStep &step = MechanicalStep(form, c.Step);
        const std::string n = std::to_string(c.Step);
        Offset = ExtraLow = Above = 0;
        Run(form, ("bt" + n + "_Before").c_str());
        EXPECT_TRUE(form.FBusy);
        Offset = c.Offset;
        ExtraLow = c.ExtraLow;
        Above = c.Above;
        Run(form, ("bt" + n + "_After").c_str());
        EXPECT_FALSE(form.FBusy);
        EXPECT_EQ(step.gr->Cells(1, 0), QLatin1String(c.Cell));
        EXPECT_EQ(form.StepVerdict(c.Step - 1), QString::fromUtf8(c.Verdict));
        EXPECT_EQ(form.grProtocol->Cells(3, form.Design().StepRow[std::size_t(c.Step) - 1] + 1),
                  QLatin1String(c.Cell));
    }
    form.show();
    form.btStepClick(8);
    EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab8.png")));
    form.hide();

    // The report: a value of 0.1 in section 8 fails T20's step 8.
    TFastIni ini{QString()};
    ini.WriteString(QStringLiteral("8"), QStringLiteral("Cell[1][0]"), QStringLiteral("0.1"));
    MechanicalStep(form, 8).Load(ini);
    EXPECT_EQ(form.StepVerdict(7), VerdictFail);
}

TEST_F(TMechanicalTest, AfterWithoutNormalisation)
{
    TFactoryTestForm &form = *FactoryTestT25;
    InjectOffset();
    // The Open measurement cancelled: the after click warns.
    Run(form, "bt8_Before", 1);
    Boxes.clear();
    Run(form, "bt8_After");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Отсутствует калибровка до механического воздействия"));
    EXPECT_TRUE(form.FBusy);
    EXPECT_EQ(MechanicalStep(form, 8).gr->Cells(1, 0), QString());

    // Step 9 normalised, then step 8's before click changes the channel:
    // step 9 no longer counts as normalised.
    form.StopTest();
    Run(form, "bt9_Before");
    Run(form, "bt9_After");
    EXPECT_EQ(MechanicalStep(form, 9).gr->Cells(1, 0), QStringLiteral("0"));
    Run(form, "bt8_Before");
    Boxes.clear();
    Run(form, "bt9_After");
    EXPECT_EQ(Boxes.size(), 1u);
    Run(form, "bt8_After");
    EXPECT_FALSE(form.FBusy);
    EXPECT_EQ(MechanicalStep(form, 8).gr->Cells(1, 0), QStringLiteral("0"));
}
