/*
 * Registers and runs two measuring steps of the factory form, each driven by a per-model table
 * found by the form's class name. A click clears the old results, sets up sweep and traces, waits
 * for the sweep and writes rounded readings into the step's grid. Evaluation reads the numbers
 * back from that grid, not from the instrument, so a loaded report and a fresh measurement take
 * the same path to the protocol and the verdict. F.FBusy is the state shared with the form: it is
 * tested after the waits, and a run that stops early leaves cells empty and so gets no verdict.
 */
#include "StandbyStep.h"

#include "Main.h"
#include "MarkersUnit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "MessageWaits.h"
#include "Numbers.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerUnit.h"
#include "StepTools.h"
#include "WaitUnit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <memory>

namespace
{

using StepTools::ActiveRange;
using StepTools::ActiveTrace;
using StepTools::ActiveTraces;
using StepTools::Scan;
using StepTools::TStepRun;
using StepTools::U;

constexpr const char *Measuring = "Выполнение измерений";

// The text of a band is only shown in the grid; the drift is taken between From and To, which may
// be narrower. T50 shows "85 - 4800" but is read from 85 to 4750, and its second band starts at
// 4950.
std::vector<TStandbyDesign> StandbyDesigns()
{
    return {
        {"TFactoryTestT20",
         13,
         13,
         85,
         5400,
         {{"85 - 4200", 85, 4200, 0.05}, {"4200 - 5400", 4200, 5400, 0.5}},
         false,
         false},
        {"TFactoryTestT50",
         13,
         13,
         85,
         14000,
         {{"85 - 4800", 85, 4750, 0.02}, {"4800 - 14000", 4950, 14000, 0.05}},
         false,
         false},
        {"TFactoryTestT55",
         12,
         12,
         85,
         15000,
         {{"85 - 4800", 85, 4799, 0.02}, {"4800 - 15000", 4801, 15000, 0.05}},
         false,
         false},
        {"TFactoryTestT70",
         12,
         13,
         1,
         18000,
         {{"1 - 6000", 1, 5999, 0.01}, {"6000 - 18000", 6001, 18000, 0.015}},
         true,
         true},
        {"TFactoryTestT25", 13, 13, 1, 6000, {{"1 - 6000", 1, 6000, 0.01}}, false, true},
        {"TFactoryTestTD25", 13, 13, 1, 6000, {{"1 - 6000", 1, 6000, 0.01}}, false, true},
    };
}

// Entry k of both lists is the same point: the grid shows the text while TakeLevels reads the
// trace at the number, so the two must be changed together.
const std::vector<double> Offsets = {1000.0, 1000.25, 1000.5};
const std::vector<const char *> OffsetTexts = {"1000.00", "1000.25", "1000.50"};

// Order is kept, so pair r becomes the tolerance of grid row r. EvaluateLevels indexes six rows,
// hence a level table needs six pairs: in t50 the fourth, -31 to -29, belongs to receiver R at
// 1000.00.
std::vector<TIfLevel> Levels(const std::vector<std::pair<double, double>> &bounds)
{
    std::vector<TIfLevel> levels;
    for (const auto &[lo, hi] : bounds)
        levels.push_back({lo, hi});
    return levels;
}

std::vector<TIfDesign> IfDesigns()
{
    const std::vector<std::pair<double, double>> t50 = {{-9, -7},   {-22, -20}, {-34, -30},
                                                        {-31, -29}, {-44, -40}, {-56, -52}};
    // T20 can leave its three lists empty because the code reads them only when Bandwidth is false
    // or Markers is true.
    return {
        {"TFactoryTestT20", 14, 14, true, 999.75, 1000.25, -25, {}, {}, {}, false},
        {"TFactoryTestT50", 14, 14, false, 999.5, 1000.5, -30, Offsets, OffsetTexts, Levels(t50),
         false},
        {"TFactoryTestT55",
         13,
         13,
         false,
         995,
         1005,
         -30,
         {1000.0, 1001.5, 1003.0},
         {"1000.0", "1001.5", "1003.0"},
         Levels(t50),
         false},
        {"TFactoryTestT25", 14, 14, false, 999.5, 1000.5, -30, Offsets, OffsetTexts,
         Levels({{-11, -9}, {-20, -16}, {-28, -24}, {-24, -20}, {-32, -28}, {-40, -36}}), false},
        {"TFactoryTestTD25", 14, 14, false, 999.5, 1000.5, -30, Offsets, OffsetTexts,
         Levels({{-12, -10}, {-20, -16}, {-29, -25}, {-23, -19}, {-30, -26}, {-39, -35}}), false},
        {"TFactoryTestT70", 13, 14, false, 999.5, 1000.5, -40, Offsets, OffsetTexts,
         Levels({{-15, -12}, {-19, -15}, {-27, -23}, {-24, -20}, {-28, -24}, {-35, -31}}), true},
    };
}

QString ToleranceText(const TIfLevel &level)
{
    return U("мин ") + FormatFloatGeneral(level.Min) + U(", макс ") + FormatFloatGeneral(level.Max);
}

// The object name follows the tab, for example bt13_m. The byte array is a named local so that the
// pointer passed on stays valid during the call.
QPushButton *MakeButton(QWidget *page, int tab, std::function<void()> click)
{
    const QByteArray name = QStringLiteral("bt%1_m").arg(tab).toLatin1();
    return StepTools::MakeMeasureButton(page, name.constData(), std::move(click));
}

// The object name uses the tab but the visible number is the protocol step; they differ on T70,
// where tab 13 shows step 12.
QLabel *MakeTitle(QWidget *page, int tab, int step, const char *text)
{
    const QByteArray name = QStringLiteral("lb%1").arg(tab).toLatin1();
    auto *label = StepTools::MakeStepTitle(page, name.constData(), "");
    label->setText(QString::number(step) + U(". ") + U(text));
    return label;
}

// Returned by value: callers take constData() within the same call expression, and the temporary
// lives until that expression ends.
QByteArray GridName(int tab)
{
    return QStringLiteral("gr%1").arg(tab).toLatin1();
}

} // namespace

// The table is built on the first call and kept until the program ends. The steps hold a reference
// to their entry, so it must not be rebuilt or resized later.
const TStandbyDesign *StandbyDesignOf(const QString &className)
{
    static const std::vector<TStandbyDesign> designs = StandbyDesigns();
    return StepTools::DesignOf(designs, className);
}

const TIfDesign *IfDesignOf(const QString &className)
{
    static const std::vector<TIfDesign> designs = IfDesigns();
    return StepTools::DesignOf(designs, className);
}

// A class name without an entry in a table simply gets no such step.
void AddStandbyAndIfSteps(TFactoryTestForm &form)
{
    if (const TStandbyDesign *design = StandbyDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TStandbyStep>(form, *design));
    if (const TIfDesign *design = IfDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TIfChannelStep>(form, *design));
}

// ---- standby ----

std::function<void(std::uint32_t)> TStandbyStep::Sleep = [](std::uint32_t ms) {
    // Messages are still handled during the wait, so a cancel can arrive in the middle of it.
    SleepWithMessages(ms);
};

TStandbyStep::TStandbyStep(TFactoryTestForm &form, const TStandbyDesign &design)
    : F(form), FDesign(design)
{
    QWidget *page = F.StepPage(FDesign.Tab);
    if (!page)
        return;
    Label = MakeTitle(page, FDesign.Tab, FDesign.Step, "Проверка режима Standby");
    Button = MakeButton(page, FDesign.Tab, [this] { MeasureClick(); });
    std::vector<std::vector<const char *>> rows;
    for (const TStandbyBand &band : FDesign.Bands)
        rows.push_back({band.Text});
    Grid = StepTools::MakeResultGrid(page, GridName(FDesign.Tab).constData(),
                                     {"Диапазон частот,; МГц", "Измерение,; дБ"}, {150, 150}, rows,
                                     {}, 44);
}

// Only the measured column is stored, as first column, first row, last column, last row. Load and
// Clear must name the same block.
bool TStandbyStep::Save(TCustomIniFile &ini)
{
    return TFactoryTestForm::SaveGridCells(ini, QString::number(FDesign.Tab), *Grid, 1, 0, 1,
                                           Grid->RowCount() - 1);
}

void TStandbyStep::Load(const TCustomIniFile &ini)
{
    TFactoryTestForm::LoadGridCells(ini, QString::number(FDesign.Tab), *Grid, 1, 0, 1,
                                    Grid->RowCount() - 1);
    // Verdicts are not read from the report section here but worked out again from the loaded
    // cells.
    EvaluateStep();
}

void TStandbyStep::Clear()
{
    TFactoryTestForm::ClearGridCells(*Grid, 1, 0, 1, Grid->RowCount() - 1);
    EvaluateStep();
}

// Copies each band's reading to the protocol rows below the step's own row and sets the verdict
// once all bands have a number. Step 13 uses StepRow[12], and its first band goes to the row after
// that one. A protocol without an entry for the step is left untouched.
void TStandbyStep::EvaluateStep()
{
    const std::vector<int> &stepRow = F.Design().StepRow;
    const std::size_t index = std::size_t(FDesign.Step - 1);
    if (stepRow.size() <= index)
        return;
    bool complete = true;
    bool pass = true;
    for (int r = 0; r < Grid->RowCount(); ++r) {
        double value = 0;
        const bool has = TFactoryTestForm::GridRangeMax(value, 1, r, 1, r, *Grid, false) > 1;
        // An empty text is written for a missing reading, so a result from before does not stay in
        // the protocol.
        F.grProtocol->SetCells(3, stepRow[index] + 1 + r,
                               has ? FormatFloatGeneral(value) : QString());
        complete = complete && has;
        // A reading equal to the limit passes. The flag counts only when every band is complete,
        // so the value of an empty cell cannot decide a verdict.
        pass = pass && value <= FDesign.Bands[std::size_t(r)].Limit;
    }
    if (complete)
        F.SetStepVerdict(int(index), pass);
    else
        F.ClearStepVerdict(int(index));
}

// Returning false means there is no reference, and MeasureClick then stops before the standby
// cycle. The kit flag starts as false on each call, so kit selection is requested for every
// measurement by the Open.
bool TStandbyStep::Normalise()
{
    if (!FDesign.Memory) {
        bool kitSelected = false;
        return StepTools::NormaliseByOpen(F, kitSelected);
    }
    return StepTools::MemoryReference(F);
}

// Puts the instrument in standby for 9000 ms and brings it back. Both exits must undo the same two
// things, standby and the override cursor; Qt stacks override cursors, so each set needs exactly
// one restore.
void TStandbyStep::StandbyCycle()
{
    if (FDesign.Memory)
        Scan().Stop();
    if (FDesign.HourGlass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    Scan().SetStandby(true);
    try {
        Sleep(9000);
    } catch (...) {
        Scan().SetStandby(false);
        if (FDesign.HourGlass)
            QApplication::restoreOverrideCursor();
        // Passed on after the clean-up, so MeasureClick is left as well and its TStepRun still
        // finishes the run.
        throw;
    }
    Scan().SetStandby(false);
    if (FDesign.HourGlass)
        QApplication::restoreOverrideCursor();
}

// The order carries the result: reference first, then standby, then a new sweep against that
// reference. A sweep that has not moved reads about 0 dB.
void TStandbyStep::MeasureClick()
{
    if (F.FBusy)
        return;
    F.StartTest();
    Clear();
    // From here every return, cancel or exception ends in this closure, once. It evaluates
    // whatever the grid holds, so early returns below need no clean-up of their own.
    TStepRun run(F, [this](bool) {
        EvaluateStep();
        F.StopTest();
        F.RestoreSweepDone();
    });
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, 101, 100);
    F.SetupTrace(0, 0, 0, 0.05, 0);
    // Without a fresh normalisation the drift cannot be told.
    if (!Normalise())
        return;
    StandbyCycle();
    // The run may have been cancelled during the standby wait; going on would measure for a form
    // that is no longer testing.
    if (!F.FBusy)
        return;
    F.RestoreSweepDone();
    if (!WaitFrm->Execute(U(Measuring), false) || !F.FBusy)
        return;
    const TMeasurement *trace = ActiveTrace(0);
    if (!trace || trace->GetPointCount() == 0)
        return;
    for (std::size_t r = 0; r < FDesign.Bands.size(); ++r) {
        const TStandbyBand &band = FDesign.Bands[r];
        // Drift counts in both directions, so the larger magnitude of the two extremes is kept: a
        // minimum of -0.034 and a maximum of 0.012 give 0.034.
        const TTraceStatistics s = trace->GetRangeStatistics(band.From, band.To, true);
        Grid->SetCells(
            1, int(r),
            TFactoryTestForm::RoundedText(std::max(std::fabs(s.Min), std::fabs(s.Max)), 0.001));
    }
}

// ---- IF channels ----

TIfChannelStep::TIfChannelStep(TFactoryTestForm &form, const TIfDesign &design)
    : F(form), FDesign(design)
{
    QWidget *page = F.StepPage(FDesign.Tab);
    if (!page)
        return;
    Label = MakeTitle(page, FDesign.Tab, FDesign.Step, "Проверка ПЧ каналов");
    Button = MakeButton(page, FDesign.Tab, [this] { MeasureClick(); });
    if (FDesign.Bandwidth) {
        Grid =
            StepTools::MakeResultGrid(page, GridName(FDesign.Tab).constData(),
                                      {"Канал", "Центр полосы ПЧ,; кГц", "Ширина полосы ПЧ,; кГц"},
                                      {80, 160, 160}, {{"A"}, {"R"}}, {}, 44);
        return;
    }
    std::vector<std::vector<const char *>> rows;
    // Three rows per receiver; the letter stands on the middle one and the line after row 2 parts
    // A from R. The remainder r % 3 repeats the same three frequencies for both.
    for (int r = 0; r < 6; ++r)
        rows.push_back({r == 1   ? "A"
                        : r == 4 ? "R"
                                 : "",
                        FDesign.FrequencyTexts[std::size_t(r % 3)]});
    Grid = StepTools::MakeResultGrid(page, GridName(FDesign.Tab).constData(),
                                     {"Канал", "Частота, МГц", "Допуск, дБ", "Измерение, дБ"},
                                     {80, 120, 160, 120}, rows, {2}, 44);
    for (int r = 0; r < 6; ++r)
        Grid->SetCells(2, r, ToleranceText(FDesign.Levels[std::size_t(r)]));
}

// The block depends on the mode: columns 1 to 2 of two rows for bandwidths, column 3 of six rows
// for levels.
bool TIfChannelStep::Save(TCustomIniFile &ini)
{
    const QString section = QString::number(FDesign.Tab);
    return FDesign.Bandwidth ? TFactoryTestForm::SaveGridCells(ini, section, *Grid, 1, 0, 2, 1)
                             : TFactoryTestForm::SaveGridCells(ini, section, *Grid, 3, 0, 3, 5);
}

void TIfChannelStep::Load(const TCustomIniFile &ini)
{
    const QString section = QString::number(FDesign.Tab);
    if (FDesign.Bandwidth)
        TFactoryTestForm::LoadGridCells(ini, section, *Grid, 1, 0, 2, 1);
    else
        TFactoryTestForm::LoadGridCells(ini, section, *Grid, 3, 0, 3, 5);
    EvaluateStep();
}

void TIfChannelStep::Clear()
{
    if (FDesign.Bandwidth)
        TFactoryTestForm::ClearGridCells(*Grid, 1, 0, 2, 1);
    else
        TFactoryTestForm::ClearGridCells(*Grid, 3, 0, 3, 5);
    EvaluateStep();
}

double TIfChannelStep::Farther(double first, double second, double nominal)
{
    return std::fabs(first - nominal) > std::fabs(second - nominal) ? first : second;
}

void TIfChannelStep::EvaluateStep()
{
    if (F.Design().StepRow.size() < std::size_t(FDesign.Step))
        return;
    if (FDesign.Bandwidth)
        EvaluateBandwidth();
    else
        EvaluateLevels();
}

// Reports one centre and one width, the worse of A and R. With A at 176 and R at 188 the centre is
// 188, being 8 from 180 instead of 4. The limits, 165 to 195 and 65 to 95, are symmetric about the
// nominals 180 and 80, so if the farther value passes the nearer one does too, and a tie cannot
// change the verdict.
void TIfChannelStep::EvaluateBandwidth()
{
    const int index = FDesign.Step - 1;
    const int p = F.Design().StepRow[std::size_t(index)];
    auto farther = [this](int column, double nominal, double &value) {
        double a = 0;
        double r = 0;
        const bool both =
            TFactoryTestForm::GridRangeMax(a, column, 0, column, 0, *Grid, false) > 1 &&
            TFactoryTestForm::GridRangeMax(r, column, 1, column, 1, *Grid, false) > 1;
        value = Farther(a, r, nominal);
        return both;
    };
    double centre = 0;
    double width = 0;
    const bool hasCentre = farther(1, 180, centre);
    const bool hasWidth = farther(2, 80, width);
    F.grProtocol->SetCells(3, p + 1, hasCentre ? FormatFloatGeneral(centre) : QString());
    F.grProtocol->SetCells(3, p + 2, hasWidth ? FormatFloatGeneral(width) : QString());
    if (hasCentre && hasWidth)
        F.SetStepVerdict(index, centre >= 165 && centre <= 195 && width >= 65 && width <= 95);
    else
        F.ClearStepVerdict(index);
}

// Judges each receiver from its three rows, r / 3 giving 0 for rows 0 to 2 and 1 for rows 3 to 5.
// A receiver with all its readings gets its own protocol result even while the other is
// incomplete, but the step verdict needs both.
void TIfChannelStep::EvaluateLevels()
{
    const int index = FDesign.Step - 1;
    const int p = F.Design().StepRow[std::size_t(index)];
    bool complete[2] = {true, true};
    bool pass[2] = {true, true};
    for (int r = 0; r < 6; ++r) {
        double value = 0;
        const bool has = TFactoryTestForm::GridRangeMax(value, 3, r, 3, r, *Grid, false) > 1;
        // Writes the parsed number back, which also blanks a cell that held no usable number.
        Grid->SetCells(3, r, has ? FormatFloatGeneral(value) : QString());
        const TIfLevel &level = FDesign.Levels[std::size_t(r)];
        complete[r / 3] = complete[r / 3] && has;
        pass[r / 3] = pass[r / 3] && value >= level.Min && value <= level.Max;
    }
    for (int k = 0; k < 2; ++k)
        F.grProtocol->SetCells(3, p + 1 + k,
                               complete[k] ? (pass[k] ? VerdictPass : VerdictFail) : QString());
    if (complete[0] && complete[1])
        F.SetStepVerdict(index, pass[0] && pass[1]);
    else
        F.ClearStepVerdict(index);
}

// The update pair groups the offset and averaging changes. Without an active range nothing is set.
void TIfChannelStep::SetUpChannel()
{
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, 801, 0);
    TRange *range = ActiveRange();
    if (!range)
        return;
    range->BeginUpdate();
    // Multiplier 0 with offset 1000 holds index 0 at 1000 MHz for any stimulus, while index 1
    // follows the stimulus unchanged: at 1000.25 they stand at 1000 and 1000.25.
    range->SetFOMMultiplier(0, 0);
    range->SetFOMDivider(0, 1);
    range->SetFOMOffset(0, 1000.0);
    range->SetFOMMultiplier(1, 1);
    range->SetFOMDivider(1, 1);
    range->SetFOMOffset(1, 0);
    range->SetFOMState(true);
    range->SetAverageFactor(10);
    range->SetAveraging(true);
    range->EndUpdate();
}

// Turns the band edges in MHz into centre and width in kHz. Edges 999.96 and 1000.04 give (1000 -
// 1000 + 0.18) * 1000 = 180 and 0.08 * 1000 = 80, the nominals used in EvaluateBandwidth. A band
// centred at 1000.01 reads 170.
void TIfChannelStep::TakeBandwidths()
{
    for (int r = 0; r < 2; ++r) {
        const TMeasurement *trace = ActiveTrace(r);
        TBandwidthResult result;
        if (!trace || !trace->RunBandwidthSearch(result)) {
            // A failed search empties both cells, which keeps the step without a verdict.
            Grid->SetCells(1, r, QString());
            Grid->SetCells(2, r, QString());
            continue;
        }
        const double lo = std::min(result.Left, result.Right);
        const double hi = std::max(result.Left, result.Right);
        Grid->SetCells(1, r,
                       TFactoryTestForm::RoundedText((1000 - (lo + hi) / 2 + 0.18) * 1000, 0.1));
        Grid->SetCells(2, r, TFactoryTestForm::RoundedText((hi - lo) * 1000, 0.1));
    }
}

// Trace t fills rows 3t to 3t + 2, so trace 1 ends at row 5. A trace without points is skipped;
// its cells stay empty from the Clear at the start of the run.
void TIfChannelStep::TakeLevels()
{
    for (int t = 0; t < 2; ++t) {
        const TMeasurement *trace = ActiveTrace(t);
        if (!trace || trace->GetPointCount() == 0)
            continue;
        for (int k = 0; k < 3; ++k)
            Grid->SetCells(3, 3 * t + k,
                           TFactoryTestForm::RoundedText(
                               trace->InterpolateValue(FDesign.Frequencies[std::size_t(k)]), 0.1));
    }
}

void TIfChannelStep::MeasureClick()
{
    if (F.FBusy)
        return;
    F.StartTest();
    Clear();
    TStepRun run(F, [this](bool) {
        EvaluateStep();
        F.StopTest();
        F.RestoreSweepDone();
    });
    SetUpChannel();
    const double scale = FDesign.Bandwidth ? 5 : 10;
    F.SetupTrace(0, 2, 0, scale, FDesign.Reference);
    F.SetupTrace(1, 6, 0, scale, FDesign.Reference);
    // Both traces get the same search settings before the sweep whose edges TakeBandwidths reads.
    if (FDesign.Bandwidth) {
        for (int t = 0; t < 2; ++t)
            if (TMeasurement *trace = ActiveTrace(t); trace && trace->Markers) {
                trace->Markers->SetBandwidthSearch(true);
                trace->Markers->SetBandwidthType(0);
                trace->Markers->SetBandwidthRef(0);
                trace->Markers->SetBandwidthValue(-3.0);
            }
    }
    // The markers are for display: TakeLevels interpolates the traces itself, so a marker that
    // cannot be found does not change the readings.
    if (FDesign.Markers) {
        TMeasureList *list = ActiveTraces();
        TMeasurement *active = list ? list->GetActive() : nullptr;
        if (active && active->Markers) {
            for (int k = 0; k < 3; ++k)
                active->Markers->AddMarker();
            for (int k = 0; k < 3; ++k)
                if (TMarker *marker = active->Markers->FindMarker(k))
                    marker->SetArgument(FDesign.Frequencies[std::size_t(k)]);
            list->SetMarkerCouple(true);
            if (MainFrm && MainFrm->GetActiveView())
                MainFrm->GetActiveView()->SetMarkerAlign(1);
            active->Markers->SetXPosition(40);
            active->Markers->SetYPosition(60);
        }
    }
    if (!WaitFrm->Execute(U(Measuring), false) || !F.FBusy)
        return;
    if (FDesign.Bandwidth)
        TakeBandwidths();
    else
        TakeLevels();
}
