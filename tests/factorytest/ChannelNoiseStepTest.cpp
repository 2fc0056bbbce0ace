// Step 4 of the factory forms: trace noise of A, R and S11 after memory and
// Open normalisation, measured from injected readings that alternate by
// point; the evaluation against the limits, cancels, the report.

#include "ChannelNoiseStep.h"
#include "CalibratorDM.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FastIni.h"
#include "ScannerUnit.h"
#include "SynthezLX55.h"
#include "SynthezTD25.h"

#include <cmath>
#include <string>

namespace
{

using TChannelNoiseTest = TFactoryStepTest;

TChannelNoiseStep &NoiseStep(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *noise = dynamic_cast<TChannelNoiseStep *>(step.get()))
            return *noise;
    throw std::runtime_error("no step 4");
}

QString NoiseNum(double x)
{
    return QString::number(x, 'g', 15);
}

// Protocol rows (offsets from the step's first row) and limits of each
// form; T70's first two entries take the larger of two grid rows.
struct TNoiseLimits {
    TFactoryTestForm *Form;
    int Measured;
    // grid rows first..last -> protocol offset, limit
    std::vector<std::tuple<int, int, int, double>> Entries;
};

std::vector<TNoiseLimits> NoiseLimits()
{
    const auto single = [](std::vector<std::pair<int, double>> rows) {
        std::vector<std::tuple<int, int, int, double>> e;
        for (int r = 0; r < int(rows.size()); ++r)
            e.emplace_back(r, r, rows[r].first, rows[r].second);
        return e;
    };
    return {
        {FactoryTestT20, 4,
         single({{1, 0.025},
                 {2, 0.25},
                 {3, 0.01},
                 {4, 0.075},
                 {6, 0.013},
                 {7, 0.15},
                 {8, 0.075},
                 {9, 0.5},
                 {10, 0.5},
                 {11, 1.5}})},
        {FactoryTestT50, 4,
         single({{1, 0.003},
                 {2, 0.005},
                 {3, 0.012},
                 {4, 0.045},
                 {6, 0.005},
                 {7, 0.045},
                 {8, 0.018},
                 {9, 0.18},
                 {10, 0.045}})},
        {FactoryTestT55, 4,
         single({{1, 0.0008},
                 {2, 0.001},
                 {3, 0.0035},
                 {4, 0.01},
                 {6, 0.001},
                 {7, 0.005},
                 {8, 0.025},
                 {9, 0.035},
                 {10, 0.035},
                 {11, 0.045}})},
        {FactoryTestT70,
         3,
         {{0, 1, 1, 0.0012},
          {2, 3, 2, 0.013},
          {4, 4, 4, 0.0014},
          {5, 5, 5, 0.006},
          {6, 6, 6, 0.008},
          {7, 7, 7, 0.025}}},
        {FactoryTestT25, 4, single({{1, 0.003}, {2, 0.004}, {4, 0.002}, {5, 0.009}, {6, 0.01}})},
        {FactoryTestTD25, 4, single({{1, 0.003}, {2, 0.004}, {4, 0.002}, {5, 0.009}, {6, 0.07}})},
    };
}

} // namespace

TEST_F(TChannelNoiseTest, LimitsOfEveryFormAndTheReport)
{
    for (const TNoiseLimits &f : NoiseLimits()) {
        TFactoryTestForm &form = *f.Form;
        SCOPED_TRACE(form.objectName().toStdString());
        TChannelNoiseStep &step = NoiseStep(form);
        TTableGrid &gr4 = *step.gr4;
        const int p = form.Design().StepRow[3];
        const int m = f.Measured;
        ASSERT_EQ(gr4.ColCount(),
                  m + (form.ClassName() == QLatin1String("TFactoryTestT20") ? 2 : 1));
        // Every value on its limit passes; the first row of a pair below it.
        auto fill = [&] {
            form.ClearReport();
            for (const auto &[first, last, offset, limit] : f.Entries)
                for (int r = first; r <= last; ++r)
                    gr4.SetCells(m, r, NoiseNum(r == last ? limit : limit / 2));
        };
        fill();
        step.Evaluate();
        for (const auto &[first, last, offset, limit] : f.Entries)
            EXPECT_EQ(form.grProtocol->Cells(3, p + offset), NoiseNum(limit)) << offset;
        EXPECT_EQ(form.StepVerdict(3), VerdictPass);

        // The report keeps the measured column and gives everything back.
        TFastIni ini{QString()};
        ASSERT_TRUE(step.Save(ini));
        auto texts = [&gr4] {
            std::vector<QString> all;
            for (int r = 0; r < gr4.RowCount(); ++r)
                for (int c = 0; c < gr4.ColCount(); ++c)
                    all.push_back(gr4.Cells(c, r));
            return all;
        };
        const std::vector<QString> before = texts();
        step.Clear();
        EXPECT_EQ(form.StepVerdict(3), QString());
        step.Load(ini);
        EXPECT_EQ(texts(), before);
        EXPECT_EQ(form.StepVerdict(3), VerdictPass);

        // A report without the section: nothing of the step is left.
        TFastIni none{QString()};
        step.Load(none);
        for (int r = 0; r < gr4.RowCount(); ++r)
            EXPECT_EQ(gr4.Cells(m, r), QString()) << r;
        for (const auto &[first, last, offset, limit] : f.Entries)
            EXPECT_EQ(form.grProtocol->Cells(3, p + offset), QString()) << offset;
        EXPECT_EQ(form.StepVerdict(3), QString());

        // Over a limit fails; an empty or foreign cell leaves its protocol
        // cell empty and no verdict (the value of a pair still shows when
        // the other row holds it).
        const auto &[first, last, offset, limit] = f.Entries[0];
        struct Change {
            QString Text;
            const char *Verdict;
        };
        const Change changes[] = {
            {NoiseNum(limit * 1.01), "Не соотв."}, {QString(), ""}, {QStringLiteral("abc"), ""}};
        for (const Change &c : changes) {
            fill();
            gr4.SetCells(m, last, c.Text);
            step.Evaluate();
            EXPECT_EQ(form.StepVerdict(3), QString::fromUtf8(c.Verdict)) << c.Text.toStdString();
            const bool number = !c.Text.isEmpty() && c.Text != QLatin1String("abc");
            EXPECT_EQ(form.grProtocol->Cells(3, p + offset), number ? c.Text : QString())
                << c.Text.toStdString();
            if (c.Text == QLatin1String("abc") && step.Design().RewriteCells) {
                EXPECT_EQ(gr4.Cells(m, last), QString()) << "a foreign text is emptied";
            }
        }
    }
}

TEST_F(TChannelNoiseTest, StandardDeviationRoundsHalfUpToATenThousandth)
{
    struct Case {
        double Value;
        const char *Text;
    };
    const Case cases[] = {
        {0.00125, "0.0013"}, {0.00135, "0.0014"}, {0.00004, "0"}, {0.0123449, "0.0123"}};
    for (const Case &c : cases)
        EXPECT_EQ(TFactoryTestForm::RoundedText(c.Value, 0.0001), QLatin1String(c.Text)) << c.Value;
}

namespace
{

// Readings alternating by point around fixed levels: A by 0.03 dB, R by
// 0.01 dB, one sign in the reference sweeps (Open, memory), the other in
// the measuring ones. Normalised, A alternates by 0.06, R by 0.02 and S11
// (A / R) by 0.04 dB.
constexpr double NoiseA = 0.06;
constexpr double NoiseR = 0.02;
constexpr double NoiseS11 = 0.04;

std::pair<double, double> Alternating(const TFactoryStepTest::TPointView &v)
{
    const double sign = v.Caption.startsWith(QStringLiteral("Выполнение")) ? 1 : -1;
    const double flip = v.Index % 2 ? -1 : 1;
    return {-10 + sign * flip * NoiseA / 2, -30 + sign * flip * NoiseR / 2};
}

// The standard deviation (n - 1 divisor) of n values alternating +-a.
double AlternatingDeviation(double a, int n)
{
    double mean = 0;
    for (int i = 0; i < n; ++i)
        mean += i % 2 ? -a : a;
    mean /= n;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
        const double d = (i % 2 ? -a : a) - mean;
        squares += d * d;
    }
    return std::sqrt(squares / (n - 1));
}

bool NoiseBoardStandard()
{
    return (!SynthLX55 || SynthLX55->LevelControl == TLx55LevelControl::StandartCalibration) &&
           (!SynthTD25 ||
            (SynthTD25->AttenuatorMode == TSynthTD25::TAttenuatorMode::rbStandartCalibration &&
             !SynthTD25->cbAttenuator10dB));
}

} // namespace

TEST_F(TChannelNoiseTest, PlansAndCancelsOfTheForms)
{
    struct Case {
        TFactoryTestForm *Form;
        int CancelAt;
        int Windows;
        // gr4's measured column row by row: 'a' A, 'r' R, 's' S11 over the
        // whole high-level sweep, 'w' S11 over a window of it, 'l' S11 at
        // the low level, '.' empty.
        const char *Rows;
        int HighPoints;
        int LowPoints;
    };
    const Case cases[] = {
        {FactoryTestT20, 0, 7, "ararwwwwll", 801, 801},
        // Cancelled at 30 kHz: the low level is never reached.
        {FactoryTestT20, 4, 4, "..arww....", 801, 801},
        {FactoryTestT50, 0, 10, "ararssssl", 801, 801},
        // The Open of band 2 cancelled: its S11 cells stay empty.
        {FactoryTestT50, 5, 10, "arars.s.l", 801, 801},
        {FactoryTestT55, 0, 12, "ararssssll", 801, 801},
        // The first Open cancelled: the normal end, nothing measured.
        {FactoryTestT55, 1, 1, "..........", 801, 801},
        // The first low-level sweep cancelled: the second still measured.
        {FactoryTestT55, 10, 12, "ararssss.l", 801, 801},
        {FactoryTestT70, 0, 6, "ararssss", 801, 801},
        {FactoryTestT70, 3, 3, "ar..s...", 801, 801},
        {FactoryTestT25, 0, 6, "arssl", 1601, 801},
        {FactoryTestTD25, 0, 6, "arssl", 1601, 1601},
        // The low-level sweep cancelled: the normal end.
        {FactoryTestTD25, 6, 6, "arss.", 1601, 1601},
    };
    Inject(Alternating);
    for (const Case &c : cases) {
        TFactoryTestForm &form = *c.Form;
        SCOPED_TRACE(form.objectName().toStdString() + " cancel " + std::to_string(c.CancelAt));
        TChannelNoiseStep &step = NoiseStep(form);
        const int m = step.Design().MeasuredColumn;
        form.ClearReport();
        EXPECT_EQ(Run(form, "bt4_m", c.CancelAt), c.Windows);
        EXPECT_FALSE(form.FBusy);
        for (int r = 0; c.Rows[r]; ++r) {
            const QString cell = step.gr4->Cells(m, r);
            const char kind = c.Rows[r];
            if (kind == '.') {
                EXPECT_EQ(cell, QString()) << r;
                continue;
            }
            const double a = kind == 'a' ? NoiseA : kind == 'r' ? NoiseR : NoiseS11;
            const int n = kind == 'l' ? c.LowPoints : c.HighPoints;
            // A window's ends are interpolated between two points.
            const double tolerance = kind == 'w' ? 0.002 : 0.00006;
            EXPECT_NEAR(cell.toDouble(), AlternatingDeviation(a, n), tolerance) << r;
            EXPECT_FALSE(cell.isEmpty()) << r;
        }
        const QString verdict = form.StepVerdict(3);
        EXPECT_EQ(verdict, c.CancelAt ? QString() : VerdictFail);
        EXPECT_TRUE(NoiseBoardStandard());
        EXPECT_FALSE(Calibrator->FactoryCorrectionDisabled);
        EXPECT_FALSE(Calibrator->ReceiverCorrectionDisabled);
        EXPECT_FALSE(Scanner->LowPower);

        if (c.CancelAt == 0) {
            form.show();
            form.btStepClick(4);
            EXPECT_TRUE(SaveStepPicture(form, form.objectName() + QStringLiteral("_tab4.png")));
            form.hide();
        }
    }
}

TEST_F(TChannelNoiseTest, T20CancelAt30kHzFillsItsProtocolRows)
{
    TFactoryTestForm &form = *FactoryTestT20;
    TChannelNoiseStep &step = NoiseStep(form);
    Inject(Alternating);
    form.ClearReport();
    Run(form, "bt4_m", 4);
    const int p = form.Design().StepRow[3];
    for (int r = 0; r < 10; ++r) {
        const bool measured = r >= 2 && r <= 5;
        EXPECT_EQ(step.gr4->Cells(5, r), measured ? step.gr4->Cells(4, r) : QString()) << r;
    }
    for (int offset : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}) {
        const bool shown = offset == 3 || offset == 4 || offset == 6 || offset == 7;
        EXPECT_EQ(form.grProtocol->Cells(3, p + offset).isEmpty(), !shown) << offset;
    }
    EXPECT_EQ(form.StepVerdict(3), QString());
}
