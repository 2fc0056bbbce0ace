// Step 5 of the factory forms: S11 drift per degree of warming, evaluated
// interval by interval; scheduled and overheat readings on the form's tick
// with the emulation's temperature, the question before the start.

#include "DemoUSBIO.h"
#include "DriftStep.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FastIni.h"
#include "ScannerUnit.h"

#include <QLabel>

namespace
{

TDriftStep &DriftStep(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *drift = dynamic_cast<TDriftStep *>(step.get()))
            return *drift;
    throw std::runtime_error("no step 5");
}

void SetTemperature(double t)
{
    DemoState().Temperature.Value.store(t);
}

} // namespace

class TDriftTest : public TFactoryStepTest
{
protected:
    // S11 of every point rises k dB per degree above 20 degrees, the
    // normalisation taking away what it measured: each reading's drift is
    // k times the rise since the last one.
    void InjectDrift(double k)
    {
        Inject([k](const TPointView &) {
            return std::pair<double, double>{k * (DemoState().Temperature.Value.load() - 20), 0};
        });
    }
    // Ticks until the form's test time reaches seconds (a tick only).
    static void TickTo(TFactoryTestForm &form, int seconds)
    {
        while (form.FTestSeconds < seconds && form.FBusy)
            form.AnyTimerTimer();
    }
};

TEST_F(TDriftTest, CoefficientsAndVerdicts)
{
    TFactoryTestForm *const forms[] = {FactoryTestT20, FactoryTestT25, FactoryTestTD25,
                                       FactoryTestT50, FactoryTestT55, FactoryTestT70};
    for (TFactoryTestForm *form : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        TDriftStep &step = DriftStep(*form);
        const int n = step.Readings();
        ASSERT_EQ(step.gr5->RowCount(), n + 1);
        const int p = form->Design().StepRow[4];
        struct Case {
            double DriftA, DriftB; // per degree
            double Rise;           // of the last row
            const char *Verdict;
        };
        const double a = step.Design().LimitA;
        const double b = step.Design().LimitB;
        const Case cases[] = {
            {a, b, 1, "Соответств."},
            {a + 0.001, b, 1, "Не соотв."},
            {a, b + 0.001, 1, "Не соотв."},
            // A rise of exactly 0.1 degrees gives no coefficient.
            {a, b, 0.1, ""},
        };
        for (const Case &c : cases) {
            form->ClearReport();
            double t = 25;
            step.gr5->SetCells(1, 0, QString::number(t));
            for (int r = 1; r <= n; ++r) {
                const double rise = r == n ? c.Rise : 1;
                t += rise;
                step.gr5->SetCells(1, r, TFactoryTestForm::RoundedText(t, 0.01));
                // Negative drifts count by magnitude.
                step.gr5->SetCells(2, r, QString::number(-c.DriftA * rise / 2 * (r % 2 + 1)));
                step.gr5->SetCells(3, r, QString::number(c.DriftB * rise));
            }
            step.Evaluate();
            EXPECT_EQ(form->StepVerdict(4), QString::fromUtf8(c.Verdict)) << c.DriftA;
            EXPECT_EQ(form->grProtocol->Cells(3, p + 1), TFactoryTestForm::RoundedText(c.DriftA, 0.001));
            EXPECT_EQ(step.gr5->Cells(4, 1), TFactoryTestForm::RoundedText(-c.DriftA, 0.001));
            EXPECT_EQ(step.gr5->Cells(5, n).isEmpty(), c.Rise <= 0.1);
        }
        // The report keeps columns 1-3 and rebuilds the rest.
        TFastIni ini{QString()};
        ASSERT_TRUE(step.Save(ini));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("5"), QStringLiteral("Cell[4][1]")));
        step.Clear();
        EXPECT_EQ(form->StepVerdict(4), QString());
        EXPECT_EQ(step.lb52->text(), QStringLiteral("0"));
        step.Load(ini);
        EXPECT_EQ(step.gr5->Cells(4, 1), TFactoryTestForm::RoundedText(-a, 0.001));
        EXPECT_EQ(step.lb52->text(),
                  TFactoryTestForm::RoundedText(a, 0.001).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
}

TEST_F(TDriftTest, ScheduledRun)
{
    struct DriftRun {
        TFactoryTestForm *Form;
        double K;
        const char *Verdict;
    };
    const DriftRun runs[] = {{FactoryTestT25, 0.004, "Соответств."}, {FactoryTestT70, 0.01, "Не соотв."}};
    for (const DriftRun &run : runs) {
        TFactoryTestForm &form = *run.Form;
        SCOPED_TRACE(form.objectName().toStdString());
        TDriftStep &step = DriftStep(form);
        form.ClearReport();
        SetTemperature(30);
        InjectDrift(run.K);
        Run(form, "bt5_m");
        ASSERT_TRUE(form.FBusy);
        EXPECT_EQ(step.gr5->Cells(1, 0), QStringLiteral("30"));
        const int n = step.Readings();
        for (int r = 1; r <= n; ++r) {
            SetTemperature(30 + r);
            // A missed second still reads the row: 59 -> 61.
            if (r == 1) {
                form.FTestSeconds = 60;
                form.AnyTimerTimer();
            } else {
                TickTo(form, step.Design().Schedule[std::size_t(r) - 1]);
            }
            EXPECT_EQ(step.gr5->Cells(1, r), QString::number(30 + r)) << r;
            EXPECT_EQ(step.gr5->Cells(4, r), TFactoryTestForm::RoundedText(run.K, 0.001)) << r;
            EXPECT_EQ(step.gr5->Cells(5, r), TFactoryTestForm::RoundedText(run.K, 0.001)) << r;
        }
        // Ends after its last row.
        EXPECT_FALSE(form.FBusy);
        EXPECT_EQ(form.StatusText(2), QStringLiteral("Тест завершен"));
        EXPECT_EQ(form.StepVerdict(4), QString::fromUtf8(run.Verdict));
        form.show();
        form.btStepClick(5);
        EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab5.png")));
        form.hide();
    }
}

TEST_F(TDriftTest, OverheatAndQuestion)
{
    struct Case {
        TFactoryTestForm *Form;
        double Heat;
        int Tick; // the tick at which the heat is seen
        const char *Info;
        bool Standby;
    };
    const Case cases[] = {
        {FactoryTestT20, 71, 30, "Тест завершен", false},
        {FactoryTestT70, 80, 30, "Перегрев!", true},
        // T70 at exactly its limit: the scheduled reading, then the end.
        {FactoryTestT70, 79, 60, "Тест завершен", false},
    };
    for (const Case &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " " + std::to_string(c.Heat));
        TDriftStep &step = DriftStep(form);
        form.ClearReport();
        Scanner->SetStandby(false);
        SetTemperature(40);
        InjectDrift(0.001);
        Run(form, "bt5_m");
        TickTo(form, c.Tick - 1);
        EXPECT_TRUE(form.FBusy);
        SetTemperature(c.Heat);
        form.AnyTimerTimer();
        EXPECT_FALSE(form.FBusy);
        // The reading went into the next row, after row 0's start.
        EXPECT_EQ(step.gr5->Cells(1, 0), QStringLiteral("40"));
        EXPECT_EQ(step.gr5->Cells(1, 1), QString::number(c.Heat));
        EXPECT_EQ(step.gr5->Cells(1, 2), QString());
        EXPECT_EQ(form.StatusText(2), QString::fromUtf8(c.Info));
        EXPECT_EQ(Scanner->IsStandby(), c.Standby);
        Scanner->SetStandby(false);
    }

    // Cancel at the temperature question leaves the form idle.
    SetTemperature(20);
    Boxes.clear();
    SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
        Boxes.push_back(request);
        return idCancel;
    });
    TFactoryTestForm &form = *FactoryTestT50;
    EXPECT_EQ(Run(form, "bt5_m"), 0);
    EXPECT_FALSE(form.FBusy);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Температура = 20 °С. Продолжить тестирование?"));
    // Cancel on an idle form still says so.
    DriftStep(form).bt5_calcelClick();
    EXPECT_EQ(form.StatusText(2), QStringLiteral("Тестирование прервано"));
}
