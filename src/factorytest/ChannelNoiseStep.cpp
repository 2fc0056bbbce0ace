/*
 * Measures the trace noise of the A, R and S11 channels as the standard deviation of normalised
 * sweeps and judges it against limits for each device form. The work is table driven: a design
 * lists the sweeps in order, and each sweep names the trace, band and grid row of its results. A
 * click prepares the board, sets up three traces, walks through the sweeps and ends in Finish,
 * which restores the board, evaluates the grid and stops the test. High-level sweeps must come
 * before low-level ones, because entering the low level removes two of the three traces and
 * nothing in the loop brings them back.
 */
#include "ChannelNoiseStep.h"

#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Numbers.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerUnit.h"
#include "StepTools.h"
#include "SynthezLX55.h"
#include "SynthezTD25.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPushButton>
#include <limits>
#include <memory>

namespace
{

using StepTools::ActiveRange;
using StepTools::ActiveTrace;
using StepTools::ActiveTraces;
using StepTools::Scan;
using StepTools::TStepRun;
using StepTools::U;

// What a cancelled wait does to the step. Skip goes on, while Stop and End both leave the loop;
// they differ in that only End is passed on as a normal end, which makes Finish run its extra work
// for the board.
constexpr auto Stop = TNoiseCancel::Stop;
constexpr auto End = TNoiseCancel::End;
constexpr auto Skip = TNoiseCancel::Skip;
// A negative From selects the whole trace, and To is then ignored, hence the zeros beside it in
// the tables.
constexpr double Whole = -1;
constexpr const char *Measuring = "Выполнение измерений";

// The trace parameters of A, R and S11.
constexpr int TraceParameters[3] = {2, 6, 0};

// The measured value belongs in the last of these, index 4, which the designs using these titles
// repeat as their measured column.
const char *const LevelTitles[5] = {"Канал", "ПЧ, кГц", "Уровень;вых.мощности",
                                    "Диапазон; частот, МГц", "Измерение, дБ"};
const std::vector<int> LevelWidths = {100, 100, 100, 120, 110};

// EveryRow(3) gives 0, 1, 2.
std::vector<int> EveryRow(int rows)
{
    std::vector<int> lines;
    for (int r = 0; r < rows; ++r)
        lines.push_back(r);
    return lines;
}

// The high-level part of T50 and T55: two bands, each at 1 kHz after the
// Open and memory normalisations, then at 30 kHz.
std::vector<TNoiseSweep> TwoBands(double stop1, double start2, double stop2, TNoiseCancel cancel,
                                  TNoiseCancel firstOpen)
{
    // A start of -1 keeps the band, the points and the normalisations of the sweep before, so each
    // 30 kHz sweep relies on the 1 kHz sweep ahead of it. The first band fills rows 0, 1, 4 and
    // then 6, the second rows 2, 3, 5 and then 7. Only the first Open takes firstOpen; cancelling
    // the second one always goes on without S11.
    return {{false,
             85,
             stop1,
             801,
             1000,
             true,
             true,
             Measuring,
             {{0, Whole, 0, 0}, {1, Whole, 0, 1}, {2, Whole, 0, 4}},
             cancel,
             firstOpen},
            {false, -1, -1, 0, 30000, false, false, Measuring, {{2, Whole, 0, 6}}, cancel, Skip},
            {false,
             start2,
             stop2,
             801,
             1000,
             true,
             true,
             Measuring,
             {{0, Whole, 0, 2}, {1, Whole, 0, 3}, {2, Whole, 0, 5}},
             cancel,
             Skip},
            {false, -1, -1, 0, 30000, false, false, Measuring, {{2, Whole, 0, 7}}, cancel, Skip}};
}

TNoiseDesign T50Design()
{
    // An entry holds the first and last grid row, the offset from the step's protocol row, and the
    // limit. So {4, 4, 6, 0.005} takes grid row 4 to the sixth row after the protocol's start row
    // and passes up to 0.005.
    TNoiseDesign d{"TFactoryTestT50",
                   {LevelTitles, LevelTitles + 5},
                   LevelWidths,
                   {{"A", "1", "Высокий", "85 - 4800"},
                    {"R", "1", "Высокий", "85 - 4800"},
                    {"A", "1", "Высокий", "4800 - 14000"},
                    {"R", "1", "Высокий", "4800 - 14000"},
                    {"S11", "1", "Высокий", "85 - 4800"},
                    {"S11", "1", "Высокий", "4800 - 14000"},
                    {"S11", "30", "Высокий", "85 - 4800"},
                    {"S11", "30", "Высокий", "4800 - 14000"},
                    {"S11", "0.1", "Низкий", "85 - 4800"}},
                   EveryRow(9),
                   4,
                   false,
                   true,
                   {{0, 0, 1, 0.003},
                    {1, 1, 2, 0.005},
                    {2, 2, 3, 0.012},
                    {3, 3, 4, 0.045},
                    {4, 4, 6, 0.005},
                    {5, 5, 7, 0.045},
                    {6, 6, 8, 0.018},
                    {7, 7, 9, 0.18},
                    {8, 8, 10, 0.045}},
                   TwoBands(4750, 4850, 14000, Stop, Skip),
                   TNoiseBoard::LowPower,
                   false};
    // Appended last because the switch to the low level cannot be undone within the loop. Its cell
    // names trace 0, which by then is the single S11 trace.
    d.Sweeps.push_back(
        {true, 85, 4750, 801, 100, true, false, Measuring, {{0, Whole, 0, 8}}, End, Skip});
    return d;
}

TNoiseDesign T55Design()
{
    // Unlike T50, a cancelled first Open ends the whole step here instead of going on with empty
    // S11 cells.
    TNoiseDesign d{"TFactoryTestT55",
                   {LevelTitles, LevelTitles + 5},
                   LevelWidths,
                   {{"A", "1", "Высокий", "85 - 4800"},
                    {"R", "1", "Высокий", "85 - 4800"},
                    {"A", "1", "Высокий", "4800 - 15000"},
                    {"R", "1", "Высокий", "4800 - 15000"},
                    {"S11", "1", "Высокий", "85 - 4800"},
                    {"S11", "1", "Высокий", "4800 - 15000"},
                    {"S11", "30", "Высокий", "85 - 4800"},
                    {"S11", "30", "Высокий", "4800 - 15000"},
                    {"S11", "0.1", "Низкий", "85 - 4800"},
                    {"S11", "0.1", "Низкий", "4800 - 15000"}},
                   {1, 3, 5, 7, 9},
                   4,
                   false,
                   true,
                   {{0, 0, 1, 0.0008},
                    {1, 1, 2, 0.001},
                    {2, 2, 3, 0.0035},
                    {3, 3, 4, 0.01},
                    {4, 4, 6, 0.001},
                    {5, 5, 7, 0.005},
                    {6, 6, 8, 0.025},
                    {7, 7, 9, 0.035},
                    {8, 8, 10, 0.035},
                    {9, 9, 11, 0.045}},
                   TwoBands(4799, 4801, 15000, End, End),
                   TNoiseBoard::Lx55,
                   false};
    // Cancelling this sweep skips to the next one, so the upper band can still be measured;
    // cancelling that one ends the step.
    d.Sweeps.push_back(
        {true, 85, 4799, 801, 100, true, false, Measuring, {{0, Whole, 0, 8}}, Skip, Skip});
    d.Sweeps.push_back(
        {true, 4801, 15000, 801, 100, true, false, Measuring, {{0, Whole, 0, 9}}, End, Skip});
    return d;
}

TNoiseDesign T20Design()
{
    // The array is local, but the design copies its pointers, and the string literals they point
    // to live as long as the program.
    const char *const titles[6] = {
        "Канал",         "ПЧ, кГц",     "Уровень;вых.мощности", "Диапазон; частот, МГц",
        "Измерение, дБ", "Максимум, дБ"};
    // The 1 kHz sweep runs first although its results stand below the 30 kHz ones for A and R,
    // since it carries the Open and memory normalisations that the 30 kHz sweep reuses. One S11
    // trace fills two rows: 85 to 4200 goes to row 4 and 4200 to 5400 to row 5. The low sweeps
    // keep the 85 to 5400 range, and the second of them also depends on the Open taken by the
    // first.
    return {"TFactoryTestT20",
            {titles, titles + 6},
            {80, 80, 100, 90, 90, 90},
            {{"A", "30", "Высокий", "85 - 5400"},
             {"R", "30", "Высокий", "85 - 5400"},
             {"A", "1", "Высокий", "85 - 5400"},
             {"R", "1", "Высокий", "85 - 5400"},
             {"S11", "1", "Высокий", "85 - 4200"},
             {"S11", "1", "Высокий", "4200 - 5400"},
             {"S11", "30", "Высокий", "85 - 4200"},
             {"S11", "30", "Высокий", "4200 - 5400"},
             {"S11", "1", "Низкий", "85 - 5400"},
             {"S11", "30", "Низкий", "85 - 5400"}},
            {1, 3, 4, 5, 6, 7, 8, 9},
            4,
            true,
            false,
            {{0, 0, 1, 0.025},
             {1, 1, 2, 0.25},
             {2, 2, 3, 0.01},
             {3, 3, 4, 0.075},
             {4, 4, 6, 0.013},
             {5, 5, 7, 0.15},
             {6, 6, 8, 0.075},
             {7, 7, 9, 0.5},
             {8, 8, 10, 0.5},
             {9, 9, 11, 1.5}},
            {{false,
              85,
              5400,
              801,
              1000,
              true,
              true,
              Measuring,
              {{0, Whole, 0, 2}, {1, Whole, 0, 3}, {2, 85, 4200, 4}, {2, 4200, 5400, 5}},
              Stop,
              Skip},
             {false,
              -1,
              -1,
              0,
              30000,
              false,
              false,
              Measuring,
              {{0, Whole, 0, 0}, {1, Whole, 0, 1}, {2, 85, 4200, 6}, {2, 4200, 5400, 7}},
              Stop,
              Skip},
             {true, -1, -1, 0, 1000, true, false, Measuring, {{0, Whole, 0, 8}}, Stop, Skip},
             {true, -1, -1, 0, 30000, false, false, Measuring, {{0, Whole, 0, 9}}, Stop, Skip}},
            TNoiseBoard::LowPower,
            false};
}

TNoiseDesign T70Design()
{
    const char *const titles[4] = {"Канал", "ПЧ, кГц", "Диапазон; частот, МГц", "Измерение, дБ"};
    const char *const at1 = "Выполнение измерений, 1 кГц";
    const char *const at30 = "Выполнение измерений, 30 кГц";
    // No sweep here asks for an Open: S11 is normalised by memory together with A and R, which the
    // closing true selects. The first two entries cover a pair of rows each, so A and R share one
    // limit and the larger value decides. The 6001 to 18000 sweep gives 0 points and so keeps the
    // 801 set before.
    return {"TFactoryTestT70",
            {titles, titles + 4},
            {100, 100, 150, 110},
            {{"A", "1", "1 - 6000"},
             {"R", "1", "1 - 6000"},
             {"A", "1", "6000 - 18000"},
             {"R", "1", "6000 - 18000"},
             {"S11", "1", "1 - 6000"},
             {"S11", "1", "6000 - 18000"},
             {"S11", "30", "1 - 6000"},
             {"S11", "30", "6000 - 18000"}},
            EveryRow(8),
            3,
            false,
            false,
            {{0, 1, 1, 0.0012},
             {2, 3, 2, 0.013},
             {4, 4, 4, 0.0014},
             {5, 5, 5, 0.006},
             {6, 6, 6, 0.008},
             {7, 7, 7, 0.025}},
            {{false,
              1,
              5999,
              801,
              1000,
              false,
              true,
              at1,
              {{0, Whole, 0, 0}, {1, Whole, 0, 1}, {2, Whole, 0, 4}},
              Stop,
              Skip},
             {false, -1, -1, 0, 30000, false, false, at30, {{2, Whole, 0, 6}}, Stop, Skip},
             {false,
              6001,
              18000,
              0,
              1000,
              false,
              true,
              at1,
              {{0, Whole, 0, 2}, {1, Whole, 0, 3}, {2, Whole, 0, 5}},
              Stop,
              Skip},
             {false, -1, -1, 0, 30000, false, false, at30, {{2, Whole, 0, 7}}, Stop, Skip}},
            TNoiseBoard::Tdk70,
            true};
}

// T25 and TD25 share grids and plan; TD25 keeps the points of the low
// sweep and sets the level with the low-power flag.
TNoiseDesign Td25Design(const char *className, TNoiseBoard board, int lowPoints, double lowLimit)
{
    // With lowPoints at 0 the low sweep keeps the 1601 points of the high one. The class name is
    // stored as a pointer, so callers must pass a string that outlives the design, such as a
    // literal.
    return {
        className,
        {LevelTitles, LevelTitles + 5},
        LevelWidths,
        {{"A", "1", "Высокий", "1 - 6000"},
         {"R", "1", "Высокий", "1 - 6000"},
         {"S11", "1", "Высокий", "1 - 6000"},
         {"S11", "30", "Высокий", "1 - 6000"},
         {"S11", "0.1", "Низкий", "1 - 6000"}},
        EveryRow(5),
        4,
        false,
        true,
        {{0, 0, 1, 0.003},
         {1, 1, 2, 0.004},
         {2, 2, 4, 0.002},
         {3, 3, 5, 0.009},
         {4, 4, 6, lowLimit}},
        {{false,
          1,
          6000,
          1601,
          1000,
          true,
          true,
          Measuring,
          {{0, Whole, 0, 0}, {1, Whole, 0, 1}, {2, Whole, 0, 2}},
          Stop,
          Skip},
         {false, -1, -1, 0, 30000, false, false, Measuring, {{2, Whole, 0, 3}}, Stop, Skip},
         {true, 1, 6000, lowPoints, 100, true, false, Measuring, {{0, Whole, 0, 4}}, End, Skip}},
        board,
        false};
}

} // namespace

const TNoiseDesign *NoiseDesignOf(const QString &className)
{
    // Steps keep references into this array, so it must stay in place for the life of the program.
    static const TNoiseDesign designs[] = {
        T20Design(),
        T50Design(),
        T55Design(),
        T70Design(),
        Td25Design("TFactoryTestT25", TNoiseBoard::Td25, 801, 0.01),
        Td25Design("TFactoryTestTD25", TNoiseBoard::LowPower, 0, 0.07),
    };
    return StepTools::DesignOf(designs, className);
}

void AddChannelNoiseStep(TFactoryTestForm &form)
{
    if (const TNoiseDesign *design = NoiseDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TChannelNoiseStep>(form, *design));
}

TChannelNoiseStep::TChannelNoiseStep(TFactoryTestForm &form, const TNoiseDesign &design)
    : F(form), FDesign(design)
{
    // The widgets are built at once from the design, whose rows must match the row numbers used in
    // its cells and entries.
    BuildPage();
}

void TChannelNoiseStep::BuildPage()
{
    QWidget *page = F.StepPage(4);
    if (!page)
        return;
    lb4 = StepTools::MakeStepTitle(page, "lb4", "4. Определение СКО каналов");
    bt4_m = StepTools::MakeMeasureButton(page, "bt4_m", [this] { bt4_mClick(); });

    gr4 = StepTools::MakeResultGrid(page, "gr4", FDesign.Titles, FDesign.Widths, FDesign.Rows,
                                    FDesign.Lines, 44);
}

bool TChannelNoiseStep::Save(TCustomIniFile &ini)
{
    // The maximum column of T20 is not stored, because EvaluateStep4 works it out again after
    // loading.
    const int m = FDesign.MeasuredColumn;
    return TFactoryTestForm::SaveGridCells(ini, QStringLiteral("4"), *gr4, m, 0, m,
                                           gr4->RowCount() - 1);
}

void TChannelNoiseStep::Load(const TCustomIniFile &ini)
{
    const int m = FDesign.MeasuredColumn;
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("4"), *gr4, m, 0, m, gr4->RowCount() - 1);
    EvaluateStep4();
}

void TChannelNoiseStep::Clear()
{
    const int m = FDesign.MeasuredColumn;
    // With a maximum column the derived values next to the measured ones are wiped as well.
    TFactoryTestForm::ClearGridCells(*gr4, m, 0, FDesign.MaximumColumn ? m + 1 : m,
                                     gr4->RowCount() - 1);
    EvaluateStep4();
}

void TChannelNoiseStep::EvaluateStep4()
{
    // Turns the grid into protocol cells and a verdict, one entry at a time. The verdict needs a
    // usable value for each entry; a single gap clears it, even if another entry is already over
    // its limit.
    const int m = FDesign.MeasuredColumn;
    // Step 4 is entry 3 counted from zero. Without a protocol row the verdict is still set and
    // only the protocol cells are left out.
    const int p = F.Design().StepRow.size() > 3 ? F.Design().StepRow[3] : -1;
    bool complete = true;
    bool within = true;
    for (const TNoiseEntry &e : FDesign.Entries) {
        double value = 0;
        // The largest value of the entry's rows decides: for T70, 0.0009 for A and 0.0013 for R
        // give 0.0013, which fails the limit of 0.0012. Bit 0 of the result lets the value appear
        // in the grid, but the protocol and the verdict ask for a result above 1.
        const int r = TFactoryTestForm::GridRangeMax(value, m, e.First, m, e.Last, *gr4, false);
        const QString text = (r & 1) ? FormatFloatGeneral(value) : QString();
        // T20 shows the maximum in its own column. Designs that rewrite cells put the formatted
        // value back into the measured cell itself, which is harmless to repeat because their
        // entries span one row each.
        if (FDesign.MaximumColumn)
            gr4->SetCells(m + 1, e.First, text);
        else if (FDesign.RewriteCells)
            gr4->SetCells(m, e.First, text);
        if (p >= 0)
            F.grProtocol->SetCells(3, p + e.Offset, r > 1 ? text : QString());
        complete = complete && r > 1;
        within = within && r > 1 && value <= e.Limit;
    }
    if (complete)
        F.SetStepVerdict(3, within);
    else
        F.ClearStepVerdict(3);
}

void TChannelNoiseStep::Prepare()
{
    TScanner &scanner = Scan();
    // Brings the source to its high level before the first sweep. The boards with a constant code
    // are changed between a scanner stop and a scan-list rebuild, so keep that order when adding a
    // case.
    switch (FDesign.Board) {
    case TNoiseBoard::LowPower:
        scanner.SetLowPower(false);
        break;
    case TNoiseBoard::Lx55:
        scanner.Stop();
        if (SynthLX55) {
            SynthLX55->OutAPower = 0;
            SynthLX55->OutBPower = 0;
            SynthLX55->LevelControl = TLx55LevelControl::ConstantCode;
        }
        // These stay off for the whole run; RestoreBoard brings the corrections back when the step
        // ends.
        Calibrator->SetReceiverCorrectionDisabled(true);
        Calibrator->SetFactoryCorrectionDisabled(true);
        scanner.SetLowPower(false);
        scanner.RebuildScanList();
        break;
    case TNoiseBoard::Tdk70:
        scanner.Stop();
        break;
    case TNoiseBoard::Td25:
        scanner.Stop();
        if (SynthTD25) {
            SynthTD25->AttenuatorCode = 0;
            SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbConstantCode;
            SynthTD25->cbAttenuator10dB = false;
        }
        scanner.RebuildScanList();
        break;
    }
}

void TChannelNoiseStep::SetLowLevel()
{
    TScanner &scanner = Scan();
    // TD25 also takes this path, because its design names the low-power flag and not the board
    // code.
    if (FDesign.Board != TNoiseBoard::Td25) {
        scanner.SetLowPower(true);
        return;
    }
    scanner.Stop();
    if (SynthTD25) {
        // By the section rows of the attenuator step, 31 is 1 + 2 + 4 + 8 + 16, or 0.25 + 0.5 + 1
        // + 2 + 4 = 7.75 dB nominal, with the 10 dB attenuator left out.
        SynthTD25->AttenuatorCode = 31;
        SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbConstantCode;
        SynthTD25->cbAttenuator10dB = false;
    }
    scanner.RebuildScanList();
}

// Leaves the channel one S11 trace without memory (the active one goes
// twice).
static void SingleS11Trace(TFactoryTestForm &form, bool onlyWithMemory)
{
    // Two deletions leave one trace because the step has set up three; a change in that number has
    // to be followed here.
    if (TMeasureList *list = ActiveTraces()) {
        list->DeleteActive();
        list->DeleteActive();
    }
    // The remaining trace may still hold a stored reference from the high level, which must not
    // divide the S11 readings to come. With onlyWithMemory an empty memory list is left untouched.
    if (TMeasurement *trace = ActiveTrace(0))
        if (trace->Memories && (!onlyWithMemory || trace->Memories->Count() > 0))
            trace->Memories->Clear();
    form.SetupTrace(0, 0, 0, 0.1, 0);
}

void TChannelNoiseStep::EnterLowLevel()
{
    // The click runs this once, before the first low sweep; a second call would delete two more
    // traces.
    SetLowLevel();
    SingleS11Trace(F, true);
}

void TChannelNoiseStep::SetStimulus(const TNoiseSweep &sweep)
{
    TRange *range = ActiveRange();
    if (!range)
        return;
    // The changes are made as one group, and EndUpdate must be reached on both branches.
    range->BeginUpdate();
    // A negative start changes nothing but the IF bandwidth. For the second T20 sweep that means
    // 85 to 5400 with 801 points as before, and 30000 instead of 1000.
    if (sweep.Start >= 0) {
        range->SetStartFrequency(sweep.Start);
        range->SetStopFrequency(sweep.Stop);
        if (sweep.Points > 0)
            range->SetPointCount(sweep.Points);
        range->SetIFBandwidth(sweep.IfBandwidth);
        range->SetSweepType(0);
    } else {
        range->SetIFBandwidth(sweep.IfBandwidth);
    }
    range->EndUpdate();
}

bool TChannelNoiseStep::NormaliseByOpen(bool &kitSelected)
{
    // kitSelected is passed by reference, so what one Open sets is seen by the next Open of the
    // same click.
    return StepTools::NormaliseByOpen(F, kitSelected);
}

bool TChannelNoiseStep::NormaliseByMemory()
{
    // A full sweep is taken first so that the memory holds current data. The result is false both
    // for a cancel and for a test that was stopped meanwhile; the caller tells them apart through
    // run.Finished().
    const bool done = WaitFrm->Execute(
        U(FDesign.MemoryS11 ? "Запоминаем Abs A, Abs R, S11" : "Запоминаем Abs A, Abs R"), false);
    if (!done || !F.FBusy)
        return false;
    // Traces 0 and 1 are A and R, and trace 2 is S11. Where S11 is not stored here it depends on
    // the Open normalisation instead.
    const int traces = FDesign.MemoryS11 ? 3 : 2;
    for (int t = 0; t < traces; ++t)
        if (TMeasurement *trace = ActiveTrace(t); trace && trace->Memories)
            trace->Memories->Clear();
    for (int t = 0; t < traces; ++t)
        if (TMeasurement *trace = ActiveTrace(t); trace && trace->Memories)
            trace->Memories->DataToMemory();
    // Division is switched on only after the memories are filled. From then on the traces show the
    // ratio to the stored sweep, so their spread is the noise and not the shape of the response.
    for (int t = 0; t < traces; ++t)
        if (TMeasurement *trace = ActiveTrace(t))
            trace->SetDataMath(MathDiv);
    return true;
}

void TChannelNoiseStep::TakeCells(const TNoiseSweep &sweep, bool openMeasured)
{
    const int m = FDesign.MeasuredColumn;
    // For example {2, 85, 4200, 4} writes the standard deviation of S11 from 85 to 4200 MHz into
    // row 4. A cell that is passed over stays empty from the earlier Clear, and the step then gets
    // no verdict.
    for (const TNoiseCell &cell : sweep.Cells) {
        // S11 without its Open normalisation would show the correction
        // left over from before: its cells stay empty.
        const bool s11 = sweep.Low || cell.Trace == 2;
        if (s11 && !openMeasured)
            continue;
        const TMeasurement *trace = ActiveTrace(cell.Trace);
        if (!trace || trace->GetPointCount() == 0)
            continue;
        // The widest range of a double stands for the whole trace, so the same statistics call
        // serves both cases.
        const double from = cell.From < 0 ? std::numeric_limits<double>::lowest() : cell.From;
        const double to = cell.From < 0 ? std::numeric_limits<double>::max() : cell.To;
        const TTraceStatistics s = trace->GetRangeStatistics(from, to, true);
        // The rounding step of 0.0001 has to stay finer than the smallest limit, which is 0.0008
        // for T55.
        gr4->SetCells(m, cell.Row, TFactoryTestForm::RoundedText(s.StdDev, 0.0001));
    }
}

void TChannelNoiseStep::RestoreBoard()
{
    // However the step ended, later sweeps must not run on a board left in
    // its constant mode or without the corrections.
    if (FDesign.Board == TNoiseBoard::Lx55)
        StepTools::StandardLx55Level();
    else if (FDesign.Board == TNoiseBoard::Td25)
        StepTools::StandardTd25Level();
    // Done for each kind of board, not just the one whose corrections Prepare switched off.
    StepTools::CorrectionsOn();
}

void TChannelNoiseStep::Finish(bool normalEnd)
{
    // The restoring work that depends on the board and is wanted only after a normal end; what
    // follows the switch runs for every ending.
    if (normalEnd) {
        switch (FDesign.Board) {
        case TNoiseBoard::LowPower:
        case TNoiseBoard::Lx55:
            Scan().SetLowPower(false);
            if (TRange *range = ActiveRange())
                range->Rebuild();
            break;
        case TNoiseBoard::Tdk70:
            // Removes the A and R traces and the S11 memory, then restarts the scan list for the
            // single trace that is left.
            SingleS11Trace(F, false);
            Scan().Stop();
            Scan().RebuildScanList();
            break;
        // Nothing to do here, since RestoreBoard sets this board's level on every ending.
        case TNoiseBoard::Td25:
            break;
        }
    }
    RestoreBoard();
    EvaluateStep4();
    F.StopTest();
}

void TChannelNoiseStep::bt4_mClick()
{
    // Only one test may run at a time; a click during another is ignored.
    if (F.FBusy)
        return;
    F.StartTest();
    Clear();
    // Any way out (a cancel, the form closing, an exception) ends the step
    // with the board and the corrections back to normal.
    TStepRun run(F, [this](bool normalEnd) { Finish(normalEnd); });
    // Reduces the three-way answer to the yes or no that Finish receives: End gives true, Stop
    // gives false.
    auto end = [&run](TNoiseCancel how) { run.End(how == TNoiseCancel::End); };

    Prepare();
    // The order A, R, S11 is what the trace numbers 0, 1 and 2 in the sweep cells refer to.
    for (int t = 0; t < 3; ++t)
        F.SetupTrace(t, TraceParameters[t], 0, 0.1, 0);
    bool kitSelected = false;
    bool low = false;
    // Starts as true for the designs that never take an Open, such as T70; otherwise their S11
    // cells would be passed over. It keeps its value across sweeps, so a 30 kHz sweep inherits the
    // outcome of the Open before it.
    bool openMeasured = true;
    for (const TNoiseSweep &sweep : FDesign.Sweeps) {
        // Happens once, ahead of the first low sweep and before its stimulus is set; later low
        // sweeps reuse the level and the trace.
        if (sweep.Low && !low) {
            low = true;
            EnterLowLevel();
        }
        SetStimulus(sweep);
        if (sweep.Open) {
            openMeasured = NormaliseByOpen(kitSelected);
            // Once the run is finished the ending has already taken place, so the loop only
            // returns and neither measures nor ends it again.
            if (run.Finished())
                return;
            // With Skip the sweep still runs for A and R. If the first T50 Open is cancelled, rows
            // 0 and 1 are filled while rows 4 and 6 stay empty, until the next Open decides
            // afresh.
            if (!openMeasured && sweep.OnOpenCancel != Skip)
                return end(sweep.OnOpenCancel);
        }
        // Without its memory the sweep would not be normalised, so Skip passes over the whole
        // sweep here and not just the normalisation.
        if (sweep.Memory && !NormaliseByMemory()) {
            if (run.Finished())
                return;
            if (sweep.OnCancel == Skip)
                continue;
            return end(sweep.OnCancel);
        }
        const bool done = WaitFrm->Execute(U(sweep.Caption), false);
        if (run.Finished())
            return;
        // Cells are read only after a completed wait, so a cancelled sweep leaves its rows empty.
        if (done) {
            TakeCells(sweep, openMeasured);
            continue;
        }
        if (sweep.OnCancel == Skip)
            continue;
        return end(sweep.OnCancel);
    }
    // Reached when the list is used up, including after skipped sweeps, and counts as a normal
    // end.
    end(End);
}
