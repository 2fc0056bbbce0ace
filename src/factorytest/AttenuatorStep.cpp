/*
 * Measures the source attenuation of four device forms by comparing sweeps taken with the
 * attenuator in against a reference taken with it out. A click clears the old results, takes the
 * reference, fills the last grid column and ends in Finish, which is handed to the TStepRun guard
 * and puts the level back before evaluating and stopping the test. The grid is the source for
 * everything that follows: saving, the protocol cells and the verdict are all worked out from its
 * result column. F.FBusy tells whether the test is still going, so it is read again after each
 * wait.
 */
#include "AttenuatorStep.h"

#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Numbers.h"
#include "Range.h"
#include "ScannerUnit.h"
#include "StepTools.h"
#include "SynthezTD25.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <memory>

namespace
{

using StepTools::ActiveTrace;
using StepTools::Scan;
using StepTools::TStepRun;
using StepTools::U;

constexpr const char *Measuring = "Выполнение измерений";
// Designs copies this namespace-scope vector, so no design may be looked up before this file's own
// static initialisation has run.
const std::vector<const char *> BandTitles = {"Диапазон частот,; МГц", "Измерение, дБ"};

std::vector<TAttenuatorDesign> Designs()
{
    // Min and Max are signed numbers with Min the lower one, while the T25 section texts order by
    // depth of attenuation: "мин -0.15 макс -0.25" is stored as Min -0.25, Max -0.15. With the two
    // swapped no value could pass. The order of the T25 rows matters as well, since
    // MeasureSections derives the board code from the row index.
    return {
        {"TFactoryTestT20",
         TAttenuatorKind::LowPower,
         "12. Проверка установки аттенюатора 20дБ",
         BandTitles,
         {150, 150},
         {{{"85 - 4200"}, 85, 4200, -23, -18}, {{"85 - 5400"}, 85, 5400, -25, -16}},
         85,
         5400,
         401,
         3000,
         2,
         -20,
         0.1},
        // Judged against the range its protocol prints.
        {"TFactoryTestT50",
         TAttenuatorKind::LowPower,
         "12. Проверка установки аттенюатора 20дБ",
         BandTitles,
         {150, 150},
         {{{"85 - 4800"}, 85, 4750, -36, -28}},
         85,
         4800,
         401,
         3000,
         2,
         -35,
         0.1},
        {"TFactoryTestTD25",
         TAttenuatorKind::Board10dB,
         "12. Проверка установки аттенюатора 10дБ",
         BandTitles,
         {150, 150},
         {{{"1 - 6000"}, 1, 6000, -10, -8}},
         1,
         6000,
         401,
         3000,
         2,
         -10,
         0.1},
        {"TFactoryTestT25",
         TAttenuatorKind::Sections,
         "12. Проверка установки аттенюаторов",
         {"Проверка установки; аттенюаторов", "Допуск, дБ", "Измерение, дБ"},
         {200, 170, 130},
         {{{" 0.25 дБ, 1 - 6000 МГц", "мин -0.15  макс  -0.25"}, 1, 6000, -0.25, -0.15},
          {{" 0.5  дБ, 1 - 6000 МГц", "мин -0.3   макс  -0.45"}, 1, 6000, -0.45, -0.3},
          {{" 1     дБ, 1 - 6000 МГц", "мин -0.6   макс  -0.9"}, 1, 6000, -0.9, -0.6},
          {{" 2     дБ, 1 - 6000 МГц", "мин -1.4   макс  -1.8"}, 1, 6000, -1.8, -1.4},
          {{" 4     дБ, 1 - 6000 МГц", "мин -3.2   макс  -3.6"}, 1, 6000, -3.6, -3.2},
          {{" 8     дБ, 1 - 6000 МГц", "мин -7.1   макс  -7.8"}, 1, 6000, -7.8, -7.1},
          {{"16    дБ, 1 - 6000 МГц", "мин -15.0 макс -15.6"}, 1, 6000, -15.6, -15.0},
          {{"10    дБ, 1 - 6000 МГц", "мин -9.5   макс  -8.0"}, 1, 6000, -9.5, -8.0}},
         1,
         6000,
         201,
         1000,
         6,
         0,
         0.01},
    };
}

// The TD25 board's level by constant code, with or without its 10 dB
// attenuator, between a scanner stop and a scan-list rebuild.
void BoardLevel(int code, bool attenuator10dB)
{
    Scan().Stop();
    // Without a board object the scanner is still stopped and its list rebuilt, but no level is
    // set.
    if (SynthTD25) {
        SynthTD25->AttenuatorCode = code;
        SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbConstantCode;
        SynthTD25->cbAttenuator10dB = attenuator10dB;
    }
    Scan().RebuildScanList();
}

} // namespace

const TAttenuatorDesign *AttenuatorDesignOf(const QString &className)
{
    // Built on the first call and kept until the program ends, because each step holds a reference
    // to its design and not a copy.
    static const std::vector<TAttenuatorDesign> designs = Designs();
    return StepTools::DesignOf(designs, className);
}

void AddAttenuatorStep(TFactoryTestForm &form)
{
    if (const TAttenuatorDesign *design = AttenuatorDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TAttenuatorStep>(form, *design));
}

TAttenuatorStep::TAttenuatorStep(TFactoryTestForm &form, const TAttenuatorDesign &design)
    : F(form), FDesign(design)
{
    BuildPage();
}

void TAttenuatorStep::BuildPage()
{
    QWidget *page = F.StepPage(12);
    if (!page)
        return;
    lb12 = StepTools::MakeStepTitle(page, "lb12", FDesign.Label);
    bt12_m = StepTools::MakeMeasureButton(page, "bt12_m", [this] { bt12_mClick(); });
    // Texts has one cell fewer than Titles in each design, which leaves the last column free for
    // the results.
    std::vector<std::vector<const char *>> rows;
    for (const TAttenuatorRow &row : FDesign.Rows)
        rows.push_back(row.Texts);
    gr12 = StepTools::MakeResultGrid(page, "gr12", FDesign.Titles, FDesign.Widths, rows, {}, 44);
}

bool TAttenuatorStep::Save(TCustomIniFile &ini)
{
    // Only the result column is stored; the other columns come from the design. Load must use the
    // same key and cell range.
    const int c = ResultColumn();
    return TFactoryTestForm::SaveGridCells(ini, QStringLiteral("12"), *gr12, c, 0, c,
                                           gr12->RowCount() - 1);
}

void TAttenuatorStep::Load(const TCustomIniFile &ini)
{
    const int c = ResultColumn();
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("12"), *gr12, c, 0, c,
                                    gr12->RowCount() - 1);
    // The verdict and the protocol cells are not read here but derived again from the loaded
    // column.
    EvaluateStep12();
}

void TAttenuatorStep::Clear()
{
    const int c = ResultColumn();
    TFactoryTestForm::ClearGridCells(*gr12, c, 0, c, gr12->RowCount() - 1);
    EvaluateStep12();
}

void TAttenuatorStep::EvaluateStep12()
{
    const std::vector<int> &stepRow = F.Design().StepRow;
    // StepRow counts from zero, so step 12 is entry 11. A form with a shorter list gets neither
    // protocol cells nor a verdict from here.
    if (stepRow.size() <= 11)
        return;
    const int p = stepRow[11];
    const int c = ResultColumn();
    bool complete = true;
    bool pass = true;
    for (int r = 0; r < gr12->RowCount(); ++r) {
        double value = 0;
        // The range is a single cell, so its maximum is the cell's own value with its sign. A
        // return value above 1 is what counts as a usable result.
        const bool has = TFactoryTestForm::GridRangeMax(value, c, r, c, r, *gr12, false) > 1;
        F.grProtocol->SetCells(3, p + 1 + r, has ? FormatFloatGeneral(value) : QString());
        const TAttenuatorRow &row = FDesign.Rows[std::size_t(r)];
        complete = complete && has;
        // The bounds are inclusive and are applied to the rounded value in the grid: in the first
        // T20 row -18 passes and -17.9 fails. One missing row makes complete false, and the
        // verdict is then cleared whatever pass holds.
        pass = pass && value >= row.Min && value <= row.Max;
    }
    if (complete)
        F.SetStepVerdict(11, pass);
    else
        F.ClearStepVerdict(11);
}

double TAttenuatorStep::WorseValue(double minimum, double maximum, double nominal)
{
    // For -21.3 and -18.5 around a nominal of -20 the distances are 1.3 and 1.5, so -18.5 is
    // returned.
    return std::fabs(minimum - nominal) > std::fabs(maximum - nominal) ? minimum : maximum;
}

void TAttenuatorStep::AttenuatorOut()
{
    if (FDesign.Kind == TAttenuatorKind::LowPower)
        Scan().SetLowPower(false);
    else
        BoardLevel(0, false);
}

bool TAttenuatorStep::Reference()
{
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, FDesign.Points, FDesign.IfBandwidth);
    // The attenuator has to be out before the memory is taken. With it in, the later division
    // would cancel the very attenuation to be measured.
    AttenuatorOut();
    F.SetupTrace(0, FDesign.Trace, 0, 5, 0);
    return StepTools::MemoryReference(F);
}

void TAttenuatorStep::MeasureSingle()
{
    if (FDesign.Kind == TAttenuatorKind::LowPower)
        Scan().SetLowPower(true);
    else
        BoardLevel(0, true);
    // The test may have been stopped while the wait window was open, so FBusy is checked even
    // after a completed wait. Leaving here keeps the cells empty, because the click cleared them
    // first.
    if (!WaitFrm->Execute(U(Measuring), false) || !F.FBusy)
        return;
    const TMeasurement *trace = ActiveTrace(0);
    if (!trace || trace->GetPointCount() == 0)
        return;
    const int c = ResultColumn();
    // One sweep serves all rows; the two T20 bands, 85 to 4200 and 85 to 5400, are just two
    // readings of the same trace.
    for (std::size_t r = 0; r < FDesign.Rows.size(); ++r) {
        const TAttenuatorRow &row = FDesign.Rows[r];
        const TTraceStatistics s = trace->GetRangeStatistics(row.From, row.To, true);
        // The sign stays: a gain reads positive and fails.
        gr12->SetCells(
            c, int(r),
            TFactoryTestForm::RoundedText(WorseValue(s.Min, s.Max, FDesign.Nominal), FDesign.Step));
    }
}

void TAttenuatorStep::MeasureSections()
{
    const int c = ResultColumn();
    for (int k = 0; k < int(FDesign.Rows.size()); ++k) {
        // Rows 0 to 6 switch in one section each: row 0 sends code 1, row 3 (the 2 dB row) code 8,
        // row 6 (the 16 dB row) code 64. Row 7 goes back to code 0, so that the 10 dB attenuator
        // is measured alone.
        if (k < 7)
            BoardLevel(1 << k, false);
        else
            BoardLevel(0, true);
        // Each row needs its own sweep. Leaving early keeps the rows already written, but the
        // incomplete column then gets no verdict.
        if (!WaitFrm->Execute(U(Measuring), false) || !F.FBusy)
            return;
        const TMeasurement *trace = ActiveTrace(0);
        if (!trace || trace->GetPointCount() == 0)
            return;
        const TAttenuatorRow &row = FDesign.Rows[std::size_t(k)];
        gr12->SetCells(c, k,
                       TFactoryTestForm::RoundedText(
                           trace->GetRangeStatistics(row.From, row.To, true).Mean, FDesign.Step));
    }
}

void TAttenuatorStep::Finish(bool restoreSweep)
{
    // However the step ends, the source is back at its normal level.
    if (FDesign.Kind == TAttenuatorKind::LowPower)
        Scan().SetLowPower(false);
    else
        StepTools::StandardTd25Level();
    EvaluateStep12();
    F.StopTest();
    if (restoreSweep)
        F.RestoreSweepDone();
}

void TAttenuatorStep::bt12_mClick()
{
    // A click during a running test is ignored.
    if (F.FBusy)
        return;
    F.StartTest();
    Clear();
    // Declared before run, so it is destroyed after it: the callback holds a reference to this
    // flag and must still find it alive when the guard ends the step.
    bool restoreSweep = false;
    TStepRun run(F, [this, &restoreSweep](bool) { Finish(restoreSweep); });
    if (!Reference()) {
        // T20 and T50 leave the sweep to the wait window after a cancelled
        // reference; the boards' forms hand it back.
        restoreSweep = FDesign.Kind != TAttenuatorKind::LowPower && F.FBusy;
        return;
    }
    // Set before measuring so that an exception on the way also hands the sweep back.
    restoreSweep = true;
    if (FDesign.Kind == TAttenuatorKind::Sections)
        MeasureSections();
    else
        MeasureSingle();
    // A cancelled measurement with the test still busy hands the sweep back too; a test already
    // stopped during the wait does not.
    restoreSweep = F.FBusy;
}
