// Steps 10 and 11 of the factory forms: the output power read by a zeroed
// power meter (a fake meter whose level is a straight line in frequency),
// the noise floor and the dynamic range from injected receiver levels; the
// protocol values, the verdicts, the flatness and the report.

#include "OutputPowerStep.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FakeScpiMeter.h"
#include "FastIni.h"
#include "Main.h"
#include "PowerMeterDM.h"
#include "Range.h"

#include <QLabel>
#include <memory>
#include <string>

namespace
{

TOutputPowerStep &PowerStep(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *power = dynamic_cast<TOutputPowerStep *>(step.get()))
            return *power;
    throw std::runtime_error("no step 10");
}

QString PowerProtocolValue(const TFactoryTestForm &form, int step, int offset)
{
    return form.grProtocol->Cells(3, form.Design().StepRow[std::size_t(step)] + offset);
}

} // namespace

class TOutputPowerTest : public TFactoryStepTest
{
protected:
    void TearDown() override
    {
        if (PowerMeter)
            PowerMeter->Disconnect();
        TFactoryStepTest::TearDown();
    }

    // A zeroed meter reading at0 + perMHz * f dBm.
    void UseMeter(TFactoryTestForm &form, double at0, double perMHz)
    {
        Meter = std::make_unique<TFakeScpiMeter>();
        Meter->SetFetchLine(at0, perMHz);
        PowerMeter->Visa.UseLibrary = false;
        PowerMeter->Visa.UsbtmcClassFolder = Data.filePath(QStringLiteral("none"));
        PowerMeter->Visa.AddAlias("USB0::0x2A8D::0x0101::MY1::INSTR", Meter->Resource());
        PowerMeter->SetType(2);
        Form = &form;
        Boxes.clear();
        PowerStep(form).btZeroingClick();
        EXPECT_TRUE(Boxes.empty());
        EXPECT_TRUE(form.FMeterZeroed);
    }

    std::unique_ptr<TFakeScpiMeter> Meter;
};

TEST_F(TOutputPowerTest, ZeroingWithoutMeterRefusesThePowerStep)
{
    TFactoryTestForm &form = *FactoryTestT50;
    TOutputPowerStep &step = PowerStep(form);
    PowerMeter->SetType(0);
    Form = &form;
    form.ClearReport();
    step.gr11->SetCells(1, 0, QStringLiteral("-113"));
    step.btZeroingClick();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Мощметр не подключен"));
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Предупреждение"));
    EXPECT_FALSE(form.FMeterZeroed);
    EXPECT_FALSE(Scanner->RFOff);
    EXPECT_FALSE(form.FBusy);
    EXPECT_EQ(form.StatusText(2), QStringLiteral("Обнуление выполнено"));
    EXPECT_EQ(Run(form, "bt10_MeasurePower"), 0);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].Text, QStringLiteral("Не выполнено обнуление мощметра"));
    // Nothing measured, nothing cleared.
    EXPECT_EQ(step.gr11->Cells(1, 0), QStringLiteral("-113"));
}

namespace
{

struct TPowerCase {
    TFactoryTestForm *Form;
    // gr10 rows "min max", gr11 rows, '.' empty.
    std::vector<std::pair<double, double>> Power;
    std::vector<double> Noise;
    // Protocol values of step 10 (from StepRow+1 on) and step 11.
    std::vector<const char *> Protocol10;
    const char *Flatness;
    const char *Verdict10;
    const char *Verdict11;
};

constexpr double NoPowerCell = 1e300;

QString PowerCellText(double x)
{
    return x == NoPowerCell ? QString() : TFactoryTestForm::RoundedText(x, 0.1);
}

} // namespace

TEST_F(TOutputPowerTest, EvaluationOfEveryForm)
{
    const TPowerCase cases[] = {
        // T20 shows the band as [min, max]; the noise is rounded before it
        // is judged.
        {FactoryTestT20, {{-14, -6}}, {-91.96}, {"[-14, -6]"}, "8,0", "Соответств.", "Соответств."},
        {FactoryTestT20, {{-14.1, -6}}, {-91.94}, {"[-14.1, -6]"}, "8,1", "Не соотв.", "Не соотв."},
        {FactoryTestT50,
         {{-1, 5}, {-15, -6}},
         {-112},
         {"-1", "5", "-15", "-6"},
         "9,0",
         "Соответств.",
         "Соответств."},
        {FactoryTestT50,
         {{-1, 5.1}, {-15, -6}},
         {-111.9},
         {"-1", "5.1", "-15", "-6"},
         "9,0",
         "Не соотв.",
         "Не соотв."},
        // The third band of T25 and TD25 is not judged; the first two are.
        {FactoryTestT25,
         {{0, 4}, {-12, -7}, {-40, 20}},
         {107},
         {"0", "4", "-12", "-7", "-40", "20"},
         "60,0",
         "Соответств.",
         "Соответств."},
        {FactoryTestTD25,
         {{-1.2, 4}, {-12, -7}, {0, 0}},
         {-112.1},
         {"-1.2", "4", "-12", "-7", "0", "0"},
         "5,2",
         "Не соотв.",
         "Соответств."},
        {FactoryTestT55,
         {{-2, 4}, {-25, -18}},
         {112, 94.9},
         {"-2", "4", "-25", "-18"},
         "7,0",
         "Соответств.",
         "Не соотв."},
        // A cell without a number: no value, no flatness, no verdict.
        {FactoryTestT55,
         {{-2, NoPowerCell}, {-25, -18}},
         {NoPowerCell, 95},
         {"-2", "", "-25", "-18"},
         "",
         "",
         ""},
        {FactoryTestT70, {}, {107, 93}, {}, nullptr, nullptr, "Соответств."},
    };
    for (const TPowerCase &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString());
        TOutputPowerStep &step = PowerStep(form);
        form.ClearReport();
        for (std::size_t r = 0; r < c.Power.size(); ++r) {
            step.gr10->SetCells(1, int(r), PowerCellText(c.Power[r].first));
            step.gr10->SetCells(2, int(r), PowerCellText(c.Power[r].second));
        }
        for (std::size_t r = 0; r < c.Noise.size(); ++r)
            step.gr11->SetCells(1, int(r), PowerCellText(c.Noise[r]));
        step.EvaluateStep10();
        for (std::size_t k = 0; k < c.Protocol10.size(); ++k)
            EXPECT_EQ(PowerProtocolValue(form, 9, int(k) + 1), QString::fromUtf8(c.Protocol10[k]))
                << k;
        for (std::size_t r = 0; r < c.Noise.size(); ++r)
            EXPECT_EQ(PowerProtocolValue(form, 10, int(r) + 1), PowerCellText(c.Noise[r])) << r;
        if (c.Flatness) {
            EXPECT_EQ(step.lbDivP->text(), QString::fromUtf8(c.Flatness));
            EXPECT_EQ(form.StepVerdict(9), QString::fromUtf8(c.Verdict10));
        } else {
            EXPECT_EQ(step.gr10, nullptr);
        }
        EXPECT_EQ(form.StepVerdict(10), QString::fromUtf8(c.Verdict11));
    }
}

TEST_F(TOutputPowerTest, ReceiverOffsetInterpolatesBetweenRecords)
{
    TOutputPowerStep &step = PowerStep(*FactoryTestT20);
    step.FPowerRecords.clear();
    EXPECT_EQ(step.ReceiverOffsetAt(100), -100.0);
    step.FPowerRecords.push_back({100, 0, -3, 0});
    EXPECT_EQ(step.ReceiverOffsetAt(500), -3.0);
    step.FPowerRecords.push_back({200, 0, -5, 0});
    step.FPowerRecords.push_back({400, 0, -1, 0});
    const std::pair<double, double> cases[] = {
        {100, -3}, {150, -4}, {200, -5}, {300, -3}, {400, -1}, {50, -2}, {500, 1},
    };
    for (const auto &[f, offset] : cases)
        EXPECT_DOUBLE_EQ(step.ReceiverOffsetAt(f), offset) << f;
    step.FPowerRecords.clear();
}

TEST_F(TOutputPowerTest, T20PowerAndNoiseFloorReferredToTheMeter)
{
    TFactoryTestForm &form = *FactoryTestT20;
    TOutputPowerStep &step = PowerStep(form);
    form.ClearReport();
    // Without a power sweep the noise step refuses.
    step.FPowerRecords.clear();
    Boxes.clear();
    EXPECT_EQ(Run(form, "bt11_MeasureNoise"), 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Отсутствуют измерения мощности"));

    // P(f) = -12 + 0.001 f dBm; A with the source on 3 dB below it, R a
    // level of its own; with the source off A is -94.96: the floor is
    // -94.96 + 3 = -91.96 dBm, written -92, within the limit.
    UseMeter(form, -12, 0.001);
    Inject([](const TPointView &v) -> std::pair<double, double> {
        if (v.RfOff)
            return {-94.96, -100};
        return {-15 + 0.001 * v.Frequency, -25 + 0.0005 * v.Frequency};
    });
    EXPECT_EQ(Run(form, "bt10_MeasurePower"), 1);
    EXPECT_EQ(step.gr10->Cells(1, 0), QStringLiteral("-11.9"));
    EXPECT_EQ(step.gr10->Cells(2, 0), QStringLiteral("-6.6"));
    EXPECT_EQ(PowerProtocolValue(form, 9, 1), QStringLiteral("[-11.9, -6.6]"));
    EXPECT_EQ(step.lbDivP->text(), QStringLiteral("5,3"));
    EXPECT_EQ(form.StepVerdict(9), VerdictPass);
    ASSERT_EQ(step.FPowerRecords.size(), 51u);
    EXPECT_NEAR(step.FPowerRecords[50].Power, -6.6, 1e-6);
    EXPECT_FALSE(MainFrm->GetActiveRange()->PowerMeterMode);

    EXPECT_EQ(Run(form, "bt11_MeasureNoise"), 2);
    EXPECT_NEAR(step.ReceiverOffsetAt(1000), -3, 0.01);
    EXPECT_EQ(step.gr11->Cells(1, 0), QStringLiteral("-92"));
    EXPECT_EQ(form.StepVerdict(10), VerdictPass);
    EXPECT_FALSE(Scanner->RFOff);
    EXPECT_FALSE(form.FBusy);

    form.show();
    form.btStepClick(10);
    EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab10.png")));
    form.hide();

    // A report saved after step 11 alone keeps it; measuring the power
    // again empties it.
    TFastIni ini{QString()};
    EXPECT_TRUE(step.Save(ini));
    EXPECT_EQ(ini.ReadString(QStringLiteral("10"), QStringLiteral("Cell[2][0]"), QString()),
              QStringLiteral("-6.6"));
    form.ClearReport();
    step.gr11->SetCells(1, 0, QStringLiteral("-95"));
    TFastIni only11{QString()};
    EXPECT_TRUE(step.Save(only11));
    step.Load(ini);
    EXPECT_EQ(PowerProtocolValue(form, 10, 1), QStringLiteral("-92"));

    // A cancelled power sweep records nothing, so the noise step refuses.
    EXPECT_EQ(Run(form, "bt10_MeasurePower", 1), 1);
    EXPECT_EQ(step.gr11->Cells(1, 0), QString());
    EXPECT_EQ(step.gr10->Cells(1, 0), QString());
    EXPECT_EQ(form.StepVerdict(10), QString());
    EXPECT_TRUE(step.FPowerRecords.empty());
    Boxes.clear();
    EXPECT_EQ(Run(form, "bt11_MeasureNoise"), 0);
    EXPECT_EQ(Boxes.size(), 1u);

    // A cancelled first noise sweep writes nothing and leaves the source on.
    EXPECT_EQ(Run(form, "bt10_MeasurePower"), 1);
    EXPECT_EQ(Run(form, "bt11_MeasureNoise", 1), 1);
    EXPECT_EQ(step.gr11->Cells(1, 0), QString());
    EXPECT_FALSE(Scanner->RFOff);
}

TEST_F(TOutputPowerTest, BandsOfTheMeterReadings)
{
    // P(f) = 4 - 0.001 f over 101 points, 139.15 MHz apart from 85 MHz.
    // T50's bands 85-4600 and 4950-14000 leave the points between out.
    TFactoryTestForm &form = *FactoryTestT50;
    TOutputPowerStep &step = PowerStep(form);
    form.ClearReport();
    UseMeter(form, 4, -0.001);
    Inject([](const TPointView &v) -> std::pair<double, double> {
        return {v.RfOff ? -113.04 : -10, -20};
    });
    step.gr11->SetCells(1, 0, QStringLiteral("-120"));
    EXPECT_EQ(Run(form, "bt10_MeasurePower"), 1);
    EXPECT_EQ(step.gr10->Cells(1, 0), QStringLiteral("-0.5")); // 4537.8 MHz
    EXPECT_EQ(step.gr10->Cells(2, 0), QStringLiteral("3.9"));  // 85 MHz
    EXPECT_EQ(step.gr10->Cells(1, 1), QStringLiteral("-10"));
    EXPECT_EQ(step.gr10->Cells(2, 1), QStringLiteral("-1")); // 4955.25 MHz
    EXPECT_EQ(step.gr11->Cells(1, 0), QString());
    EXPECT_EQ(form.StepVerdict(9), VerdictFail);
    EXPECT_TRUE(step.FPowerRecords.empty());

    EXPECT_EQ(Run(form, "bt11_MeasureNoise"), 1);
    EXPECT_EQ(step.gr11->Cells(1, 0), QStringLiteral("-113"));
    EXPECT_EQ(form.StepVerdict(10), VerdictPass);
    EXPECT_FALSE(Scanner->RFOff);
}

TEST_F(TOutputPowerTest, T55HighAndLowLevel)
{
    // High level P(f) = 0.0001 f; R drops by 20 dB at low power, so the
    // low level is P - 20.
    TFactoryTestForm &form = *FactoryTestT55;
    TOutputPowerStep &step = PowerStep(form);
    form.ClearReport();
    UseMeter(form, 0, 0.0001);
    std::vector<int> codes;
    Inject([&codes](const TPointView &v) -> std::pair<double, double> {
        if (v.Index == 0)
            codes.push_back(v.BoardCode);
        return {-10, v.LowPower ? -45 : -25};
    });
    EXPECT_EQ(Run(form, "bt10_MeasurePower"), 2);
    EXPECT_EQ(step.gr10->Cells(1, 0), QStringLiteral("0"));
    EXPECT_EQ(step.gr10->Cells(2, 0), QStringLiteral("1.5"));
    EXPECT_EQ(step.gr10->Cells(1, 1), QStringLiteral("-20"));
    EXPECT_EQ(step.gr10->Cells(2, 1), QStringLiteral("-18.5"));
    EXPECT_EQ(form.StepVerdict(9), VerdictPass);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 3);
    // The board and the source level are back to normal.
    EXPECT_EQ(BoardCode(), -1);
    EXPECT_FALSE(Scanner->LowPower);

    // A cancelled high sweep leaves no records: the low row stays empty.
    EXPECT_EQ(Run(form, "bt10_MeasurePower", 1), 2);
    EXPECT_EQ(step.gr10->Cells(1, 0), QString());
    EXPECT_EQ(step.gr10->Cells(1, 1), QString());
    EXPECT_EQ(form.StepVerdict(9), QString());
    EXPECT_EQ(BoardCode(), -1);
    EXPECT_FALSE(Scanner->LowPower);
}

TEST_F(TOutputPowerTest, DynamicRange)
{
    // A at -10 dB with the source on and -115 or -120 dB with it off.
    struct Case {
        TFactoryTestForm *Form;
        double Off;
        std::vector<const char *> Rows;
        const char *Verdict;
    };
    const Case cases[] = {
        {FactoryTestT25, -115, {"105"}, "Не соотв."},
        {FactoryTestT70, -120, {"110", "110"}, "Соответств."},
    };
    for (const Case &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString());
        TOutputPowerStep &step = PowerStep(form);
        form.ClearReport();
        const double off = c.Off;
        Inject([off](const TPointView &v) -> std::pair<double, double> {
            return {v.RfOff ? off : -10, -20};
        });
        EXPECT_EQ(Run(form, "bt11_MeasureNoise"), 2);
        for (std::size_t r = 0; r < c.Rows.size(); ++r)
            EXPECT_EQ(step.gr11->Cells(1, int(r)), QLatin1String(c.Rows[r]));
        EXPECT_EQ(form.StepVerdict(10), QString::fromUtf8(c.Verdict));
        EXPECT_FALSE(Scanner->RFOff);
        // A cancelled signal sweep writes nothing.
        form.ClearReport();
        EXPECT_EQ(Run(form, "bt11_MeasureNoise", 1), 1);
        EXPECT_EQ(step.gr11->Cells(1, 0), QString());
        EXPECT_FALSE(Scanner->RFOff);
    }
}
