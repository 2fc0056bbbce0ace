// Step 7 of the factory forms: spurs found by the ratio and offset rules,
// merged within the model's window, counted against 3; runs on scripted
// random stimuli with a spike injected on the emulation's noise.

#include "DeviceLimits.h"
#include "EventPump.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT55Unit.h"
#include "FastIni.h"
#include "SpurStep.h"

#include <string>

namespace
{

TSpurStep &SpurStep(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *spur = dynamic_cast<TSpurStep *>(step.get()))
            return *spur;
    throw std::runtime_error("no step 7");
}

// Frequencies and levels as "f:l f:l ...".
std::string NeedleText(const std::vector<NeedleFreq> &list)
{
    std::string text;
    for (const NeedleFreq &e : list) {
        if (!text.empty())
            text += ' ';
        text += QString::number(e.Frequency).toStdString();
        text += ':';
        text += TFactoryTestForm::RoundedText(e.Level, 0.0001).toStdString();
    }
    return text;
}

} // namespace

TEST(TSpurRules, Detection)
{
    // n points at 0 dB but for the changed ones.
    struct Case {
        std::vector<std::pair<int, double>> Changes;
        int Points;
        bool Offset;
        const char *Found;
    };
    const Case cases[] = {
        // sigma = 0: no spur by either rule.
        {{}, 1000, false, ""},
        {{}, 1000, true, ""},
        // A 1 dB spike in 1000 points stands 31.6 sigma out; a dip keeps
        // its sign.
        {{{500, 1}}, 1000, false, "1500:0.999"},
        {{{500, -1}}, 1000, false, "1500:-0.999"},
        // In 100 points it stands 9.95 sigma out: no spur.
        {{{50, 1}}, 100, false, ""},
        // Offset rule: |d - sigma| above 0.03 dB.
        {{{10, 0.05}}, 1000, true, "1010:0.0484"},
        {{{10, 0.03}}, 1000, true, ""},
        {{{10, -0.05}}, 1000, true, "1010:0.0515"},
    };
    for (const Case &c : cases) {
        std::vector<double> f(std::size_t(c.Points)), v(std::size_t(c.Points), 0.0);
        for (int i = 0; i < c.Points; ++i)
            f[std::size_t(i)] = 1000 + i;
        for (const auto &[i, value] : c.Changes)
            v[std::size_t(i)] = value;
        EXPECT_EQ(NeedleText(FindNeedles(f, v, c.Offset)), c.Found) << c.Found;
    }
    EXPECT_TRUE(SpurDesignOf(QStringLiteral("TFactoryTestT55"))->OffsetRule);
    EXPECT_FALSE(SpurDesignOf(QStringLiteral("TFactoryTestT70"))->OffsetRule);
}

TEST(TSpurRules, Merging)
{
    struct Case {
        std::vector<NeedleFreq> In;
        double Window;
        const char *Out;
    };
    const Case cases[] = {
        {{}, 0.1, ""},
        // 0.05 apart: one, the larger; 0.15 apart: two.
        {{{100.05, 0.5}, {100, 0.2}}, 0.1, "100.05:0.5"},
        {{{100, 0.2}, {100.15, 0.5}}, 0.1, "100:0.2 100.15:0.5"},
        // A chain, each within the window of the kept one, collapses.
        {{{100, 0.1}, {100.08, 0.2}, {100.16, 0.3}, {100.24, 0.4}}, 0.1, "100.24:0.4"},
        // A weaker entry does not move the window.
        {{{100, 0.5}, {100.08, 0.2}, {100.16, 0.3}}, 0.1, "100:0.5 100.16:0.3"},
        // A dip is replaced by a positive level inside the window.
        {{{200, -1}, {200.05, 0.3}}, 0.1, "200.05:0.3"},
        {{{200, 0.3}, {200.05, -1}}, 0.1, "200:0.3"},
        {{{1000, 0.1}, {1015, 0.2}, {1040, 0.1}}, 20, "1015:0.2 1040:0.1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NeedleText(MergeNeedles(c.In, c.Window)), c.Out) << c.Out;
}

class TSpurTest : public TFactoryStepTest
{
protected:
    void SetUp() override
    {
        TFactoryStepTest::SetUp();
        // Counts the sweeps; Spike adds 1 dB at 2000 MHz to the emulation's
        // own readings.
        Scanner->ReadingHook = [this](TRange *range, int i, TComplex &a, TComplex &) {
            if (i == 0)
                ++Sweeps;
            if (Spike && std::fabs(range->PointFrequency(i) - 2000) < 0.01)
                a = a * std::pow(10.0, 1.0 / 20);
        };
    }
    // Draws centre 2000, span 100, 1001 points.
    static void Script(TSpurStep &step)
    {
        auto draw = std::make_shared<int>(0);
        step.RandomInRange = [draw](double, double) {
            const double values[] = {2000, 100, 1001};
            return values[(*draw)++ % 3];
        };
    }
    // Starts a run and waits for a few sweeps of it.
    void StartRun(TFactoryTestForm &form, TSpurStep &step)
    {
        Run(form, "bt7_SignalNeedles");
        ASSERT_TRUE(step.Running());
        const int from = Sweeps;
        ASSERT_TRUE(PumpUntil([&] { return Sweeps > from + 3; }, 30000));
    }
    bool Spike = true;
};

TEST_F(TSpurTest, Runs)
{
    TFactoryTestForm &form = *FactoryTestT20;
    TSpurStep &step = SpurStep(form);
    const int p = form.Design().StepRow[6];
    Script(step);
    form.ClearReport();
    EXPECT_EQ(form.StepVerdict(6), QString());

    // Cancelled: no verdict although a spur is listed.
    StartRun(form, step);
    Run(form, "bt7_calcel");
    EXPECT_FALSE(form.FBusy);
    EXPECT_EQ(step.gr7->Cells(2, 0), QStringLiteral("2000"));
    EXPECT_EQ(form.StepVerdict(6), QString());
    EXPECT_EQ(form.StatusText(2), QStringLiteral("Тестирование прервано"));

    // A run to its end: the one spur at 2000 MHz.
    StartRun(form, step);
    form.FTestSeconds = step.Design().RunLength - 1;
    form.AnyTimerTimer();
    EXPECT_FALSE(form.FBusy);
    EXPECT_EQ(form.StatusText(1), QStringLiteral(" Выполнено: 100%"));
    EXPECT_EQ(step.gr7->Cells(2, 0), QStringLiteral("2000"));
    EXPECT_EQ(step.gr7->Cells(0, 1), QString());
    EXPECT_EQ(form.grProtocol->Cells(3, p), QStringLiteral("1"));
    EXPECT_EQ(form.StepVerdict(6), VerdictPass);
    form.show();
    form.btStepClick(7);
    EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab7.png")));
    form.hide();

    // A finished run without spurs: "0" and a pass, kept by the report.
    Spike = false;
    StartRun(form, step);
    form.FTestSeconds = step.Design().RunLength - 1;
    form.AnyTimerTimer();
    EXPECT_EQ(step.gr7->Cells(0, 0), QString());
    EXPECT_EQ(form.grProtocol->Cells(3, p), QStringLiteral("0"));
    EXPECT_EQ(form.StepVerdict(6), VerdictPass);
    TFastIni ini{QString()};
    ASSERT_TRUE(step.Save(ini));
    step.Clear();
    EXPECT_EQ(form.StepVerdict(6), QString());
    step.Load(ini);
    EXPECT_EQ(form.grProtocol->Cells(3, p), QStringLiteral("0"));

    // The 21st distinct spur ends the run; the 20 lowest are listed.
    Spike = false;
    StartRun(form, step);
    std::vector<double> f(5000), v(5000, 0.0);
    for (int i = 0; i < 5000; ++i)
        f[std::size_t(i)] = 3000 + i;
    for (int k = 20; k >= 0; --k)
        v[std::size_t(100 + 40 * k)] = 1;
    step.TakeSweep(f, v);
    EXPECT_FALSE(form.FBusy);
    EXPECT_EQ(step.gr7->Cells(2, 0), QStringLiteral("3100"));
    EXPECT_EQ(step.gr7->Cells(2, 19), QStringLiteral("3860"));
    EXPECT_EQ(form.grProtocol->Cells(3, p), QStringLiteral("20"));
    EXPECT_EQ(form.StepVerdict(6), VerdictFail);
}

TEST_F(TSpurTest, CountAgainstTheLimit)
{
    TFactoryTestForm &form = *FactoryTestT55;
    TSpurStep &step = SpurStep(form);
    for (int n : {3, 4}) {
        TFastIni ini{QString()};
        for (int r = 0; r < n; ++r) {
            ini.WriteString(QStringLiteral("7"), QStringLiteral("Cell[0][%1]").arg(r),
                            QString::number(r + 1));
            ini.WriteString(QStringLiteral("7"), QStringLiteral("Cell[2][%1]").arg(r),
                            QString::number(1000 + 100 * r));
        }
        step.Load(ini);
        EXPECT_EQ(form.StepVerdict(6), n == 3 ? VerdictPass : VerdictFail);
        EXPECT_EQ(form.grProtocol->Cells(3, form.Design().StepRow[6]), QString::number(n));
    }
}
