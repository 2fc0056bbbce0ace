/*
 * Measures the scatter of R at eight measure delays and derives from it the shortest usable delay
 * per frequency band. For each band the click handler sets the reset delay and the sweep, stores a
 * reference sweep in trace memory, then repeats the sweep per delay with the trace divided by that
 * memory. The standard deviations fill rows 0 to 7 of gr61 (wide bands) and gr62 (sub-bands), and
 * row 8 is computed from them. FFinished links the waits to the end of the run: it is checked
 * after each wait, because the form can close meanwhile.
 */
#include "SettlingStep.h"

#include "Measurement.h"
#include "MemoryList.h"
#include "Numbers.h"
#include "Range.h"
#include "StepTools.h"
#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezTD25.h"
#include "SynthezTDK70.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <memory>

namespace
{

using StepTools::ActiveRange;
using StepTools::ActiveTrace;
using StepTools::MarkLines;
using StepTools::SetupGrid;
using StepTools::TotalWidth;
using StepTools::U;

// Rows 0 to 7 hold the delays in rising order and row 8 the result, so the longest delay, the
// reference for the others, is row 7.
constexpr int Rows = 9;
constexpr int ResultRow = 8;
constexpr int LongestRow = 7;
constexpr int SubBandWidth = 300;

// The reset delay, used for the reference sweep, is independent of the eight delays: T20 has 140
// for both its reset and its longest delay (70 + 7 * 10), while T70 resets to 80 and goes up to 90
// (55 + 7 * 5).
const TSettlingDesign Designs[] = {
    {"TFactoryTestT20",
     TSettlingBoard::LX,
     140,
     70,
     10,
     {{2700, 5400}},
     true,
     {"СКО Abs R, дБ\\Сигнал", "СКО Abs R, дБ\\Гетеродин"},
     30000,
     2700,
     5400,
     2,
     130,
     false},
    {"TFactoryTestT50",
     TSettlingBoard::LX50,
     140,
     70,
     10,
     {{85, 4750}, {4850, 14000}},
     false,
     {"СКО Abs R, дБ\\85 - 4800 МГц", "СКО Abs R, дБ\\4800 - 14000 МГц"},
     30000,
     2700,
     4800,
     2,
     120,
     false},
    {"TFactoryTestT55",
     TSettlingBoard::LX55,
     140,
     70,
     10,
     {{85, 4799}, {4801, 15000}},
     false,
     {"СКО Abs R, дБ\\85 - 4800 МГц", "СКО Abs R, дБ\\4800 - 15000 МГц"},
     30000,
     2700,
     4800,
     3,
     125,
     false},
    {"TFactoryTestT70",
     TSettlingBoard::TDK70,
     80,
     55,
     5,
     {{1, 5999}, {6001, 18000}},
     false,
     {"СКО Abs R, дБ\\1 - 6000 МГц", "СКО Abs R, дБ\\6000 - 18000 МГц"},
     100000,
     3000,
     6000,
     2,
     75,
     true},
    {"TFactoryTestT25",
     TSettlingBoard::TD25,
     85,
     55,
     5,
     {{1, 6000}},
     false,
     {"СКО Abs R, дБ\\1 - 6000 МГц"},
     100000,
     3000,
     6000,
     2,
     75,
     false},
    {"TFactoryTestTD25",
     TSettlingBoard::TD25,
     85,
     55,
     5,
     {{1, 6000}},
     false,
     {"СКО Abs R, дБ\\1 - 6000 МГц"},
     100000,
     3000,
     6000,
     2,
     75,
     false},
};

// Rounded up so that a partial last sub-band still gets a column, matching the loop in bt6_mClick
// that runs while the start is below the end. T20: (5400 - 2700) / 300 = 9 columns; T50: (4800 -
// 2700) / 300 = 7.
int SubBandCount(const TSettlingDesign &d)
{
    return int(std::ceil((d.SubBandEnd - d.FirstSubBand) / SubBandWidth));
}

} // namespace

const TSettlingDesign *SettlingDesignOf(const QString &className)
{
    return StepTools::DesignOf(Designs, className);
}

void AddSettlingStep(TFactoryTestForm &form)
{
    if (const TSettlingDesign *design = SettlingDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TSettlingStep>(form, *design));
}

TSettlingStep::TSettlingStep(TFactoryTestForm &form, const TSettlingDesign &design)
    : F(form), FDesign(design)
{
    BuildPage();
}

void TSettlingStep::BuildPage()
{
    QWidget *page = F.StepPage(6);
    if (!page)
        return;
    lb6 = StepTools::MakeStepTitle(page, "lb6", "6. Время установления синтезаторов");
    bt6_m = StepTools::MakeMeasureButton(page, "bt6_m", [this] { bt6_mClick(); });

    // These labels must agree with Delay(row): EvaluateColumn copies a label as the settling time,
    // while the sweeps use the computed number. A new first delay or step in the table needs its
    // labels here too.
    const bool longDelays = FDesign.FirstDelay == 70;
    const char *const delays[Rows] = {
        longDelays ? "70" : "55",  longDelays ? "80" : "60",  longDelays ? "90" : "65",
        longDelays ? "100" : "70", longDelays ? "110" : "75", longDelays ? "120" : "80",
        longDelays ? "130" : "85", longDelays ? "140" : "90", "Время уст.:"};
    auto fill = [&](TTableGrid &grid) {
        for (int r = 0; r < Rows; ++r)
            grid.SetCells(0, r, U(delays[r]));
        MarkLines(grid, {LongestRow, ResultRow});
    };

    gr61 = new TTableGrid(page);
    gr61->setObjectName(QStringLiteral("gr61"));
    std::vector<const char *> titles61{"Задержка,;мкс"};
    // Columns follow the titles, not the bands, so T20 gets two columns for its single band.
    titles61.insert(titles61.end(), FDesign.WideTitles.begin(), FDesign.WideTitles.end());
    std::vector<int> widths61(titles61.size(), 170);
    widths61[0] = 90;
    SetupGrid(*gr61, titles61, widths61, Rows);
    fill(*gr61);
    FitGridHeight(*gr61, 10, 44, TotalWidth(widths61));

    gr62 = new TTableGrid(page);
    gr62->setObjectName(QStringLiteral("gr62"));
    const int subBands = SubBandCount(FDesign);
    std::vector<int> widths62(std::size_t(subBands) + 1, 64);
    widths62[0] = 90;
    SetupGrid(*gr62, std::vector<const char *>(widths62.size(), ""), widths62, Rows);
    gr62->Columns(0)->SetTitle(U("Задержка,;мкс"));
    for (int p = 1; p <= subBands; ++p) {
        // The centre in GHz: for a first sub-band at 2700 MHz it is (2700 + 150) / 1000 = 2.85,
        // shown as 2.850 on T55 with its three decimals.
        const double centre = (FDesign.FirstSubBand + (p - 1) * SubBandWidth + 150) / 1000;
        gr62->Columns(p)->SetTitle(U("СКО Abs R, дБ в полосе 300 МГц с центром:\\") +
                                   QString::number(centre, 'f', FDesign.CentreDecimals) +
                                   U(" ГГц"));
    }
    fill(*gr62);
    FitGridHeight(*gr62, 10, gr61->geometry().bottom() + 20, TotalWidth(widths62));
}

bool TSettlingStep::Save(TCustomIniFile &ini)
{
    // Rows 0 to 7 are stored; the result row is left out because Load computes it again. Both
    // grids are written before the results are combined, so a true from the first does not skip
    // the second.
    const bool wide = TFactoryTestForm::SaveGridCells(ini, QStringLiteral("61"), *gr61, 1, 0,
                                                      WideColumns(), LongestRow);
    const bool sub = TFactoryTestForm::SaveGridCells(ini, QStringLiteral("62"), *gr62, 1, 0,
                                                     SubBandColumns(), LongestRow);
    return wide || sub;
}

void TSettlingStep::Load(const TCustomIniFile &ini)
{
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("61"), *gr61, 1, 0, WideColumns(),
                                    LongestRow);
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("62"), *gr62, 1, 0, SubBandColumns(),
                                    LongestRow);
    EvaluateStep6();
}

void TSettlingStep::Clear()
{
    TFactoryTestForm::ClearGridCells(*gr61, 1, 0, WideColumns(), ResultRow);
    TFactoryTestForm::ClearGridCells(*gr62, 1, 0, SubBandColumns(), ResultRow);
    EvaluateStep6();
}

// Walks from the second longest delay towards the shortest and stops at the first scatter of at
// least twice the reference; the result is the label one row below. With 0.010 at 140 us, a limit
// of 0.020 and 0.025 at 90 us, the result is 100. If no row reaches the limit, the preset label of
// the shortest delay stays. A reference of 0 is reached by the first row tested, which gives the
// longest delay.
bool TSettlingStep::EvaluateColumn(TTableGrid &grid, int column)
{
    grid.SetCells(column, ResultRow, QString());
    if (!grid.IsNumber(column, LongestRow))
        return false;
    const double reference = grid.Values(column, LongestRow);
    QString result = grid.Cells(0, 0);
    for (int n = LongestRow - 1; n >= 0; --n) {
        // A gap in the column leaves it without a result rather than
        // claiming the shortest delay.
        if (!grid.IsNumber(column, n)) {
            result.clear();
            break;
        }
        if (grid.Values(column, n) >= 2 * reference) {
            result = grid.Cells(0, n + 1);
            break;
        }
    }
    grid.SetCells(column, ResultRow, result);
    // True reports a number in row 7, not a result: a column with a gap higher up also returns
    // true.
    return true;
}

void TSettlingStep::EvaluateStep6()
{
    for (int c = 1; c <= WideColumns(); ++c)
        EvaluateColumn(*gr61, c);
    // Once a sub-band has no number at the longest delay, the columns after it get a blank result
    // without being evaluated.
    bool more = true;
    for (int c = 1; c <= SubBandColumns(); ++c) {
        if (more)
            more = EvaluateColumn(*gr62, c);
        else
            gr62->SetCells(c, ResultRow, QString());
    }
    double m1 = 0;
    double m2 = 0;
    const int r1 =
        TFactoryTestForm::GridRangeMax(m1, 1, ResultRow, WideColumns(), ResultRow, *gr61, false);
    const int r2 =
        TFactoryTestForm::GridRangeMax(m2, 1, ResultRow, SubBandColumns(), ResultRow, *gr62, false);
    // Step indexes count from 0, so step 6 is entry 5. A missing or negative entry suppresses the
    // protocol text, but the verdict is still set.
    const int p = F.Design().StepRow.size() > 5 ? F.Design().StepRow[5] : -1;
    if ((r1 & 1) && (r2 & 1)) {
        // The slowest band decides: results of 100 and 110 us give 110, which passes T50's limit
        // of 120.
        const double m = std::max(m1, m2);
        if (p >= 0)
            F.grProtocol->SetCells(3, p + 1, FormatFloatGeneral(m));
        F.SetStepVerdict(5, m <= FDesign.Limit);
    } else {
        F.ClearStepVerdict(5);
        if (p >= 0)
            F.grProtocol->SetCells(3, p + 1, QString());
    }
}

void TSettlingStep::SetMeasureDelay(int us)
{
    // The board named in the design gets the delay; when its synthesizer object does not exist the
    // call does nothing.
    switch (FDesign.Board) {
    case TSettlingBoard::LX:
        if (SynthLX)
            SynthLX->SetMeasureDelay(us);
        break;
    case TSettlingBoard::LX50:
        if (SynthLX50)
            SynthLX50->SetMeasureDelay(us);
        break;
    case TSettlingBoard::LX55:
        if (SynthLX55)
            SynthLX55->SetMeasureDelay(us);
        break;
    case TSettlingBoard::TDK70:
        if (SynthTDK70)
            SynthTDK70->SetMeasureDelay(us);
        break;
    case TSettlingBoard::TD25:
        if (SynthTD25)
            SynthTD25->SetMeasureDelay(us);
        break;
    }
}

void TSettlingStep::SetBand(double start, double stop, bool full)
{
    TRange *range = ActiveRange();
    if (!range)
        return;
    range->BeginUpdate();
    range->SetStartFrequency(start);
    range->SetStopFrequency(stop);
    // Without full, the point count and sweep type of the previous band stay in force, as T70
    // needs after its first band.
    if (full)
        range->SetPointCount(801);
    // The reference is swept at this bandwidth whatever the design says; ReferenceSweep changes to
    // MeasureIf afterwards.
    range->SetIFBandwidth(30000);
    if (full)
        range->SetSweepType(0);
    range->EndUpdate();
}

bool TSettlingStep::ReferenceSweep()
{
    const bool done = WaitFrm->Execute(U("Запоминаем Abs R"), false);
    // Tested before the trace is touched, because the end of the run may have come during the
    // wait.
    if (FFinished)
        return false;
    if (done) {
        if (TMeasurement *trace = ActiveTrace(0)) {
            if (trace->Memories) {
                // Old memories are removed first so the new reference is the one left, and the
                // division then turns later sweeps into deviations from it.
                trace->Memories->Clear();
                trace->Memories->DataToMemory();
            }
            trace->SetDataMath(MathDiv);
        }
    }
    // Done even when the reference sweep was not completed. It affects the designs that measure at
    // 100000 Hz.
    if (FDesign.MeasureIf != 30000) {
        if (TRange *range = ActiveRange()) {
            range->BeginUpdate();
            range->SetIFBandwidth(FDesign.MeasureIf);
            range->EndUpdate();
        }
    }
    return done;
}

bool TSettlingStep::DelaySweeps(TTableGrid &grid, int column, double start, double stop, bool wide)
{
    const int last = Delay(LongestRow);
    for (int row = 0; row <= LongestRow; ++row) {
        const int d = Delay(row);
        // Wide bands use the first half of the progress bar, starting again at 0 for each band. On
        // T20 at 110 us this is 50 * 40 / 70 = 28.
        if (wide)
            F.ShowProgress(50 * (d - FDesign.FirstDelay) / (last - FDesign.FirstDelay));
        const int sweeps = wide && FDesign.Twice ? 2 : 1;
        for (int k = 0; k < sweeps; ++k) {
            // The second sweep of a pair repeats the first at the same delay, so the delay is set
            // and the range rebuilt once per row.
            if (k == 0) {
                SetMeasureDelay(d);
                if (TRange *range = ActiveRange())
                    range->Rebuild();
            }
            const bool done = WaitFrm->Execute(U("Выполнение измерений"), false);
            if (FFinished)
                return false;
            const TMeasurement *trace = ActiveTrace(0);
            // An unfinished sweep leaves its cell empty; EvaluateColumn then sees a gap, or no
            // reference if it was row 7.
            if (done && trace && trace->GetPointCount() > 0) {
                const TTraceStatistics s = trace->GetRangeStatistics(start, stop, true);
                grid.SetCells(column + k, row, TFactoryTestForm::RoundedText(s.StdDev, 0.001));
            }
        }
    }
    return true;
}

void TSettlingStep::bt6_mClick()
{
    if (F.FBusy)
        return;
    F.StartTest();
    Clear();
    FFinished = false;
    // Closing the form or an exception ends the step with what it measured.
    StepTools::TStepRun run(F, [this](bool) {
        FFinished = true;
        EvaluateStep6();
        F.StopTest();
    });

    for (std::size_t b = 0; b < FDesign.WideBands.size(); ++b) {
        const auto [start, stop] = FDesign.WideBands[b];
        SetMeasureDelay(FDesign.ResetDelay);
        SetBand(start, stop, b == 0 || !FDesign.KeepPointsAfterFirst);
        if (b == 0 || FDesign.KeepPointsAfterFirst)
            F.SetupTrace(0, 6, 0, 0.2, 0.0);
        // A wide band without a reference ends the whole step, unlike a sub-band, which is
        // skipped.
        if (!ReferenceSweep())
            return run.End(false);
        // DelaySweeps fails only after FFinished was set, so the closing callback has already run
        // and a plain return is enough.
        if (!DelaySweeps(*gr61, int(b) + 1, start, stop, true))
            return;
    }

    const double first = FDesign.FirstSubBand;
    const double end = FDesign.SubBandEnd;
    int p = 1;
    // The column number advances with the start frequency, also on continue, so a skipped sub-band
    // keeps its own column. T70 runs from 3000 to 5700 MHz in columns 1 to 10.
    for (double f = first; f < end; f += SubBandWidth, ++p) {
        // Sub-bands use the second half of the bar: T20 at 3600 MHz shows 50 + int(50 * 900 /
        // 2700) = 66.
        F.ShowProgress(int(50 * (f - first) / (end - first)) + 50);
        SetMeasureDelay(FDesign.ResetDelay);
        SetBand(f, f + SubBandWidth, !FDesign.KeepPointsAfterFirst);
        // Measured against an older reference the scatter would mean
        // nothing: the sub-band stays empty.
        if (!ReferenceSweep()) {
            if (FFinished)
                return;
            continue;
        }
        if (!DelaySweeps(*gr62, p, f, f + SubBandWidth, false))
            return;
    }
    run.End(true);
    F.ShowProgress(100);
    F.ShowTestInfo(U("Тест завершен"));
}
