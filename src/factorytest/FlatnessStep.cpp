/*
 * Runs the flatness step from a table per form class: which sweeps to make, where their results go
 * and how to judge them. A click on the button prepares the board, then sets up each sweep, waits
 * for it and writes ripples to gr31 and mean levels to gr32. Finish then restores the board and
 * evaluates. The grids are the only store of results: EvaluateStep3 reads its numbers back from
 * the cells, so fresh and loaded values are judged the same way. Row numbers in the sweeps, groups
 * and windows must therefore agree with the grid rows.
 */
#include "FlatnessStep.h"

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Numbers.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "StepTools.h"
#include "SynthezLX55.h"
#include "SynthezTD25.h"
#include "SynthezTDK70.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <limits>

namespace
{

using StepTools::ActiveTrace;
using StepTools::MarkLines;
using StepTools::Scan;
using StepTools::SetupGrid;
using StepTools::TotalWidth;
using StepTools::TStepRun;
using StepTools::U;

// Marks a trace setting to leave as it is. NaN is unequal even to itself, so it has to be tested
// with std::isnan, not with ==.
constexpr double Kept = std::numeric_limits<double>::quiet_NaN();
constexpr auto Stop = TFlatnessCancel::Stop;
constexpr auto End = TFlatnessCancel::End;
constexpr auto Skip = TFlatnessCancel::Skip;

// The band windows (MHz) of a sweep whose levels are taken per band.
constexpr double BandWindows[4][2] = {{85, 3000}, {3000, 4000}, {4000, 5000}, {5000, 5400}};

// The trace parameters of A, R and S11.
constexpr int TraceParameters[3] = {2, 6, 0};

// MeasuredColumn counts from the end of the titles, so the measurement must stay next to last and
// the maximum last. Five titles give column 3, the four of the T20 give column 2.
const char *const LevelTitles[5] = {"Канал", "Уровень", "Диапазон частот, МГц", "Измерение, дБ",
                                    "Максимум, дБ"};

// Shared by the T50 and the T55, in the row order of the level grid: two bands of A, then two of
// R.
const std::vector<std::pair<double, double>> T50Windows = {
    {-13, -6}, {-42, -30}, {-33, -26}, {-58, -48}};

const std::vector<TFlatnessDesign> &Designs()
{
    // The T20 shows how the row numbers link up. Its first sweep writes the ripples of A, R and
    // S11 to rows 0, 1 and 4; group {0, 1, 12} then takes the larger of rows 0 and 1 and compares
    // it with 12 dB. Its second sweep keeps the stimulus and changes the level and the A and R
    // reference, filling rows 2, 3 and 5. The third fills only the level grid, with the A block
    // from row 0 and the R block from row 4.
    static const std::vector<TFlatnessDesign> designs{
        {"TFactoryTestT20",
         {"Канал", "Аттенюатор", "Измерение, дБ", "Максимум, дБ"},
         {100, 100, 100, 100},
         {{"A", "0 дБ"},
          {"R", "0 дБ"},
          {"A", "20 дБ"},
          {"R", "20 дБ"},
          {"S11", "0 дБ"},
          {"S11", "20 дБ"}},
         {1, 3, 5},
         "Диспазон частот, МГц",
         {"85 - 3000", "3000 - 4000", "4000 - 5000", "5000-5400", "85 - 3000", "3000 - 4000",
          "4000 - 5000", "5000-5400"},
         {"мин -11, макс -5 дБ", "мин -12, макс -5 дБ", "мин -14, макс -7 дБ",
          "мин -16, макс -8 дБ", "мин -33, макс -21 дБ", "мин -33, макс -21 дБ",
          "мин -33, макс -25 дБ", "мин -36, макс -25 дБ"},
         {3, 7},
         4,
         {{-11, -5},
          {-12, -5},
          {-14, -7},
          {-16, -8},
          {-33, -21},
          {-33, -21},
          {-33, -25},
          {-36, -25}},
         {{0, 1, 12}, {2, 3, 14}, {4, 4, 8}, {5, 5, 12}},
         {{85, 5400, 401, 3000, 0, -20, 0, 2, {0, 1, 4}, {-1, -1}, false, false, Stop},
          {-1, -1, 0, 0, 1, -55, Kept, Kept, {2, 3, 5}, {-1, -1}, false, false, Stop},
          {85, 5400, 401, 3000, 0, -20, Kept, Kept, {-1, -1, -1}, {0, 4}, true, false, End}},
         TFlatnessBoard::LowPower,
         false},
        {"TFactoryTestT50",
         {LevelTitles, LevelTitles + 5},
         {100, 100, 140, 100, 100},
         {{"A", "high", "85 - 4800"},
          {"R", "high", "85 - 4800"},
          {"A", "high", "4800 - 14000"},
          {"R", "high", "4800 - 14000"},
          {"A", "low", "85 - 4800"},
          {"R", "low", "85 - 4800"},
          {"S11", "high", "85 - 4800"},
          {"S11", "high", "4800 - 14000"},
          {"S11", "low", "85 - 4800"}},
         {3, 5, 7, 8},
         "Диапазон частот, МГц",
         {"85 - 4800", "4800 - 14000", "85 - 4800", "4800 - 14000"},
         {"мин -13, макс -6 дБ", "мин -42, макс -30 дБ", "мин -33, макс -26 дБ",
          "мин -58, макс -48 дБ"},
         {1, 3},
         2,
         T50Windows,
         {{0, 3, 11}, {4, 5, 8}, {6, 7, 10}, {8, 8, 5}},
         {{85, 4750, 801, 1000, 0, -20, 0, 5, {0, 1, 6}, {0, 2}, false, false, Stop},
          {-1, -1, 0, 0, 1, -55, Kept, Kept, {4, 5, 8}, {-1, -1}, false, false, Stop},
          {4850, 14000, 801, 1000, 0, -20, 0, 5, {2, 3, 7}, {1, 3}, false, false, End}},
         TFlatnessBoard::LowPower,
         false},
        {"TFactoryTestT55",
         {LevelTitles, LevelTitles + 5},
         {100, 100, 140, 100, 100},
         {{"A", "high", "85 - 4800"},
          {"R", "high", "85 - 4800"},
          {"A", "high", "4800 - 15000"},
          {"R", "high", "4800 - 15000"},
          {"A", "low", "85 - 4800"},
          {"R", "low", "85 - 4800"},
          {"A", "low", "4800 - 15000"},
          {"R", "low", "4800 - 15000"},
          {"S11", "high", "85 - 4800"},
          {"S11", "high", "4800 - 15000"},
          {"S11", "low", "85 - 4800"},
          {"S11", "low", "4800 - 15000"}},
         {3, 7, 9, 11},
         "Диапазон частот, МГц",
         {"85 - 4800", "4800 - 15000", "85 - 4800", "4800 - 15000"},
         {"мин -13, макс -6 дБ", "мин -42, макс -30 дБ", "мин -33, макс -26 дБ",
          "мин -58, макс -48 дБ"},
         {1, 3},
         2,
         T50Windows,
         {{0, 3, 15}, {4, 7, 12}, {8, 9, 6}, {10, 11, 6}},
         {{85, 4799, 801, 1000, 0, -10, 0, 5, {0, 1, 8}, {0, 2}, false, false, End},
          {-1, -1, 0, 0, 1, -30, Kept, Kept, {4, 5, 10}, {-1, -1}, false, false, End},
          {5001, 15000, 801, 1000, 0, -20, 0, 5, {2, 3, 9}, {1, 3}, false, false, Skip},
          {-1, -1, 0, 0, 1, -40, Kept, Kept, {6, 7, 11}, {-1, -1}, false, false, End}},
         TFlatnessBoard::Lx55,
         false},
        {"TFactoryTestT70",
         {"Канал", "Диапазон частот, МГц", "Измерение, дБ", "Максимум, дБ"},
         {100, 140, 100, 100},
         {{"A", "1 - 6000"},
          {"R", "1 - 6000"},
          {"A", "6000 - 18000"},
          {"R", "6000 - 18000"},
          {"S11", "1 - 6000"},
          {"S11", "6000 - 18000"}},
         {1, 3, 4, 5},
         "Диапазон частот, МГц",
         {"1 - 6000", "6000 - 18000", "1 - 6000", "6000 - 18000"},
         {"мин -19, макс -5 дБ", "мин -32, макс -21 дБ", "мин -28, макс -16 дБ",
          "мин -39, макс -28 дБ"},
         {1, 3},
         2,
         {{-19, -5}, {-32, -21}, {-28, -16}, {-39, -28}},
         {{0, 1, 12}, {2, 3, 11}, {4, 4, 8}, {5, 5, 10}},
         {{1, 5999, 801, 1000, -1, -20, 0, 5, {0, 1, 4}, {0, 2}, false, false, Stop},
          {6001, 18000, 0, 0, -1, Kept, Kept, Kept, {2, 3, 5}, {1, 3}, false, true, Stop}},
         TFlatnessBoard::Tdk70,
         false},
    };
    return designs;
}

// T25 and TD25 share grids and limits; their boards set the level
// differently.
TFlatnessDesign Td25Design(const char *className, TFlatnessBoard board, int high, int low)
{
    // high and low go into the Level field, whose meaning depends on the board: attenuator codes
    // for Td25, the low-power flag otherwise. The last sweep runs at the low level and
    // RestoreBoard does nothing for LowPower, so that board needs HighAtEnd to return to the high
    // level.
    return {className,
            {LevelTitles, LevelTitles + 5},
            {100, 100, 140, 100, 100},
            {{"A", "high", "1 - 6000"},
             {"R", "high", "1 - 6000"},
             {"A", "low", "1 - 6000"},
             {"R", "low", "1 - 6000"},
             {"S11", "high", "1 - 6000"},
             {"S11", "low", "1 - 6000"}},
            {1, 3, 4, 5},
            "Диапазон частот, МГц",
            {"1 - 6000", "1 - 6000"},
            {"мин -16, макс -8 дБ", "мин -27, макс -18 дБ"},
            {1},
            1,
            {{-16, -8}, {-27, -18}},
            {{0, 1, 6.5}, {2, 3, 6.5}, {4, 4, 9}, {5, 5, 9}},
            {{1, 6000, 801, 1000, high, -20, 0, 5, {0, 1, 4}, {0, 1}, false, false, Stop},
             {-1, -1, 0, 0, low, -55, Kept, Kept, {2, 3, 5}, {-1, -1}, false, false, Stop}},
            board,
            board == TFlatnessBoard::LowPower};
}

// Sets trace index of the active window; a kept value is the trace's own.
void SetupKeptTrace(TFactoryTestForm &form, int index, double scale, double reference)
{
    // Without a view or a trace at this index, list lookups are skipped and the fixed defaults
    // below replace a kept value.
    TMeasureList *list =
        MainFrm && MainFrm->GetActiveView() ? MainFrm->GetActiveView()->MeasureList : nullptr;
    if (list && index < list->Count()) {
        const TMeasurement *trace = list->GetItem(index);
        if (std::isnan(scale))
            scale = trace->GetScaleDiv();
        if (std::isnan(reference))
            reference = trace->GetRefValue();
    }
    // Still NaN here means that there was no trace to take the value from.
    if (std::isnan(scale))
        scale = 10;
    if (std::isnan(reference))
        reference = 0;
    // index also selects the parameter, so it must be 0, 1 or 2.
    form.SetupTrace(index, TraceParameters[index], 0, scale, reference);
}

} // namespace

const TFlatnessDesign *FlatnessDesignOf(const QString &className)
{
    // Both designs are static because each step keeps a reference to its design for as long as it
    // lives. The level pairs differ: codes 0 and 31 for the T25, flag values 0 and 1 for the TD25.
    static const TFlatnessDesign t25 = Td25Design("TFactoryTestT25", TFlatnessBoard::Td25, 0, 31);
    static const TFlatnessDesign td25 =
        Td25Design("TFactoryTestTD25", TFlatnessBoard::LowPower, 0, 1);
    for (const TFlatnessDesign *d : {&t25, &td25})
        if (className == QLatin1String(d->ClassName))
            return d;
    for (const TFlatnessDesign &d : Designs())
        if (className == QLatin1String(d.ClassName))
            return &d;
    return nullptr;
}

// The form takes ownership of the step, while the step refers back to the form. A class name
// without a table adds nothing.
void AddFlatnessStep(TFactoryTestForm &form)
{
    if (const TFlatnessDesign *design = FlatnessDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TFlatnessStep>(form, *design));
}

TFlatnessStep::TFlatnessStep(TFactoryTestForm &form, const TFlatnessDesign &design)
    : F(form), FDesign(design)
{
    BuildPage();
}

void TFlatnessStep::BuildPage()
{
    QWidget *page = F.StepPage(3);
    if (!page)
        return;
    lb31 = StepTools::MakeStepTitle(page, "lb31", "3.1 Определение неравномерности АЧХ");
    bt3_m = StepTools::MakeMeasureButton(page, "bt3_m", [this] { bt3_mClick(); });

    gr31 = StepTools::MakeResultGrid(page, "gr31", FDesign.RippleTitles, FDesign.RippleWidths,
                                     FDesign.RippleRows, FDesign.RippleLines, 44);

    // The second grid is placed from the bottom of the first, which has 12 rows on the T55 but 6
    // on the T70. gr31 must be built before this line.
    const int top32 = gr31->geometry().bottom() + 20;
    lb32 = new QLabel(U("3.2 Проверка уровней сигналов в каналах приемника"), page);
    lb32->setObjectName(QStringLiteral("lb32"));
    lb32->setGeometry(10, top32, 500, 20);
    gr32 = new TTableGrid(page);
    gr32->setObjectName(QStringLiteral("gr32"));
    const std::vector<const char *> titles32{"Канал", FDesign.BandTitle, "Допуск, дБ",
                                             "Измерение, дБ"};
    const std::vector<int> widths32{100, 140, 140, 100};
    // Bands sets the row count, and Tolerances and Windows are indexed by the same row, so all
    // three need equal lengths. Tolerances is only the printed text; the judgement uses Windows,
    // so change both together.
    const int rows32 = int(FDesign.Bands.size());
    SetupGrid(*gr32, titles32, widths32, rows32);
    gr32->SetCells(0, 0, QStringLiteral("A"));
    gr32->SetCells(0, FDesign.MeanRBlock, QStringLiteral("R"));
    for (int r = 0; r < rows32; ++r) {
        gr32->SetCells(1, r, U(FDesign.Bands[r]));
        gr32->SetCells(2, r, U(FDesign.Tolerances[r]));
    }
    MarkLines(*gr32, FDesign.MeanLines);
    FitGridHeight(*gr32, 10, top32 + 30, TotalWidth(widths32));
}

bool TFlatnessStep::Save(TCustomIniFile &ini)
{
    // Only measured values are stored. The maxima and verdicts are derived again by Load.
    const int m = MeasuredColumn();
    const bool ripple = TFactoryTestForm::SaveGridCells(ini, QStringLiteral("31"), *gr31, m, 0, m,
                                                        gr31->RowCount() - 1);
    // Both grids are saved before the results are combined; calling this inside the || would skip
    // the level grid whenever the first call returned true.
    const bool level = TFactoryTestForm::SaveGridCells(ini, QStringLiteral("32"), *gr32, 3, 0, 3,
                                                       gr32->RowCount() - 1);
    return ripple || level;
}

void TFlatnessStep::Load(const TCustomIniFile &ini)
{
    const int m = MeasuredColumn();
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("31"), *gr31, m, 0, m,
                                    gr31->RowCount() - 1);
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("32"), *gr32, 3, 0, 3,
                                    gr32->RowCount() - 1);
    // Rebuilds the maximum column, the protocol cells and the verdict, none of which are in the
    // file.
    EvaluateStep3();
}

void TFlatnessStep::Clear()
{
    const int m = MeasuredColumn();
    // Column m + 1 holds the maxima, so it is emptied together with the measurements.
    TFactoryTestForm::ClearGridCells(*gr31, m, 0, m + 1, gr31->RowCount() - 1);
    TFactoryTestForm::ClearGridCells(*gr32, 3, 0, 3, gr32->RowCount() - 1);
    // With the cells empty, this also blanks the step's protocol texts and clears its verdict.
    EvaluateStep3();
}

void TFlatnessStep::EvaluateStep3()
{
    const int m = MeasuredColumn();
    // Index 2 is step 3, and p is its title row in the protocol. On the T25 p is 3, so the four
    // group maxima go to rows 4 to 7 and the level verdict to row 8. Without an entry p is -1 and
    // nothing is written there.
    const int p = F.Design().StepRow.size() > 2 ? F.Design().StepRow[2] : -1;
    auto protocol = [&](int row, const QString &text) {
        if (p >= 0)
            F.grProtocol->SetCells(3, p + row, text);
    };

    // Completeness and limits are tracked apart, so a missing value leaves the step without a
    // verdict and does not fail it.
    bool complete31 = true;
    bool within31 = true;
    for (int g = 0; g < 4; ++g) {
        const TFlatnessGroup &group = FDesign.Groups[g];
        double value = 0;
        // Bit 0 of the result decides whether the maximum is shown in the grid, on the group's
        // first row. Only a result above 1 sends it to the protocol and counts the group as
        // complete.
        const int r =
            TFactoryTestForm::GridRangeMax(value, m, group.First, m, group.Last, *gr31, false);
        const QString text = FormatFloatGeneral(value);
        gr31->SetCells(m + 1, group.First, (r & 1) ? text : QString());
        protocol(g + 1, r > 1 ? text : QString());
        complete31 = complete31 && r > 1;
        // A value equal to the limit passes: with the T20's 12 dB, 12.0 is within and 12.1 is not.
        within31 = within31 && r > 1 && value <= group.Limit;
    }

    bool complete32 = true;
    bool within32 = true;
    for (int i = 0; i < gr32->RowCount(); ++i) {
        double value = 0;
        if (TFactoryTestForm::GridRangeMax(value, 3, i, 3, i, *gr32, false) > 1) {
            // The cell is rewritten from the number read out of it; a cell that gives no usable
            // number is blanked below and makes the grid incomplete.
            gr32->SetCells(3, i, FormatFloatGeneral(value));
            const auto &[low, high] = FDesign.Windows[i];
            // Both ends of the window belong to it, so for -11 to -5 a mean of -11 passes and
            // -11.1 fails.
            within32 = within32 && low <= value && value <= high;
        } else {
            gr32->SetCells(3, i, QString());
            complete32 = false;
        }
    }
    // The level check gets its own protocol text as soon as its grid is full, even if ripple
    // values are still missing.
    protocol(5, complete32 ? (within32 ? VerdictPass : VerdictFail) : QString());

    // The step's verdict needs both grids full and both within limits. Its index is zero-based, so
    // 2 means step 3.
    if (complete31 && complete32)
        F.SetStepVerdict(2, within31 && within32);
    else
        F.ClearStepVerdict(2);
}

void TFlatnessStep::PrepareBoard()
{
    TScanner &scanner = Scan();
    switch (FDesign.Board) {
    case TFlatnessBoard::LowPower:
    case TFlatnessBoard::Td25:
        // These boards need no more here, because SetLevel sets their source level for each sweep.
        Calibrator->SetFactoryCorrectionDisabled(true);
        break;
    case TFlatnessBoard::Lx55:
        // The scanner is stopped before the synthesizer settings change, and the scan list is
        // rebuilt afterwards so that the sweeps use them.
        scanner.Stop();
        if (SynthLX55) {
            const int model = Device ? Device->ModelIndex : 0;
            // Models 13 to 15 get code 15. The others, and a missing device, which counts as model
            // 0, get code 3.
            SynthLX55->OutAPower = model >= 13 && model <= 15 ? 15 : 3;
            SynthLX55->LevelControl = TLx55LevelControl::ConstantCode;
        }
        Calibrator->SetReceiverCorrectionDisabled(true);
        Calibrator->SetFactoryCorrectionDisabled(true);
        scanner.RebuildScanList();
        break;
    case TFlatnessBoard::Tdk70:
        Calibrator->SetFactoryCorrectionDisabled(true);
        scanner.Stop();
        if (SynthTDK70) {
            // The one code serves both sweeps, which is why their Level is -1 in the table and
            // SetLevel leaves the source alone.
            SynthTDK70->ConstantCode = 1728;
            SynthTDK70->LevelControl = TSynthTDK70::TLevelControl::rbConstantCode;
        }
        scanner.RebuildScanList();
        break;
    }
}

void TFlatnessStep::RestoreBoard()
{
    // Whatever ended the step, later sweeps must not run on a board left in
    // a test mode or without the corrections.
    TScanner &scanner = Scan();
    switch (FDesign.Board) {
    // There is no synthesizer mode to undo here. The flag is handled by Finish through HighAtEnd,
    // and the corrections by the common call at the end.
    case TFlatnessBoard::LowPower:
        break;
    case TFlatnessBoard::Lx55:
        StepTools::StandardLx55Level();
        break;
    case TFlatnessBoard::Tdk70:
        scanner.Stop();
        if (SynthTDK70)
            SynthTDK70->LevelControl = TSynthTDK70::TLevelControl::rbStandartCalibration;
        scanner.RebuildScanList();
        break;
    case TFlatnessBoard::Td25:
        StepTools::StandardTd25Level();
        break;
    }
    StepTools::CorrectionsOn();
}

void TFlatnessStep::SetLevel(int level)
{
    // A negative level keeps the present one.
    if (level < 0)
        return;
    // Everywhere but on Td25 the level is only a flag, so any value other than 0 means low power.
    if (FDesign.Board != TFlatnessBoard::Td25) {
        Scan().SetLowPower(level != 0);
        return;
    }
    TScanner &scanner = Scan();
    scanner.Stop();
    if (SynthTD25) {
        // The level is the code itself: the T25 sweeps with 0 and then with 31. The 10 dB
        // attenuator is switched off so that it does not add to the code.
        SynthTD25->AttenuatorCode = level;
        SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbConstantCode;
        SynthTD25->cbAttenuator10dB = false;
    }
    scanner.RebuildScanList();
}

void TFlatnessStep::SetupSweep(const TFlatnessSweep &sweep)
{
    TRange *range = MainFrm ? MainFrm->GetActiveRange() : nullptr;
    // A negative Start skips the whole block, including points, bandwidth and sweep type, so the
    // sweep repeats the previous stimulus at another level.
    if (range && sweep.Start >= 0) {
        range->BeginUpdate();
        range->SetStartFrequency(sweep.Start);
        range->SetStopFrequency(sweep.Stop);
        // The T70's second sweep has 0 here and so runs with the 801 points and the bandwidth of
        // 1000 set by its first.
        if (sweep.Points > 0) {
            range->SetPointCount(sweep.Points);
            range->SetIFBandwidth(sweep.IfBandwidth);
        }
        range->SetSweepType(0);
        range->EndUpdate();
        if (sweep.RebuildAfterStimulus) {
            Scan().Stop();
            Scan().RebuildScanList();
        }
    }
    SetupKeptTrace(F, 0, sweep.Scale, sweep.ReferenceAR);
    SetupKeptTrace(F, 1, sweep.Scale, sweep.ReferenceAR);
    SetupKeptTrace(F, 2, sweep.Scale, sweep.ReferenceS11);
    SetLevel(sweep.Level);
}

void TFlatnessStep::TakeResults(const TFlatnessSweep &sweep)
{
    // These bounds take in the whole trace. lowest() is needed because min() of a double is the
    // smallest positive normal value, not the most negative one.
    constexpr double Lowest = std::numeric_limits<double>::lowest();
    constexpr double Highest = std::numeric_limits<double>::max();
    const int m = MeasuredColumn();
    for (int t = 0; t < 3; ++t) {
        const TMeasurement *trace = ActiveTrace(t);
        // A missing or empty trace leaves its cells blank after Clear, so the evaluation sees the
        // step as incomplete.
        if (!trace || trace->GetPointCount() == 0)
            continue;
        if (sweep.Ripple[t] >= 0) {
            const TTraceStatistics s = trace->GetRangeStatistics(Lowest, Highest, false);
            // The ripple is stored rounded to 0.1, and the rounded number is what gets judged.
            // Levels from -12.58 to -7.32 give 5.26, stored as 5.3.
            gr31->SetCells(m, sweep.Ripple[t], TFactoryTestForm::RoundedText(s.Max - s.Min, 0.1));
        }
        // S11 has no mean row. The test of t must come first, since Mean has only two entries.
        if (t > 1 || sweep.Mean[t] < 0)
            continue;
        if (sweep.Windows) {
            // One row per band window, the A block first.
            for (int w = 0; w < 4; ++w) {
                const TTraceStatistics s =
                    trace->GetRangeStatistics(BandWindows[w][0], BandWindows[w][1], false);
                // On the T20 the R block starts at row 4, so its third band, 4000 to 5000 MHz,
                // lands in row 6, where the matching limits stand.
                gr32->SetCells(3, sweep.Mean[t] + w, TFactoryTestForm::RoundedText(s.Mean, 0.1));
            }
        } else {
            const TTraceStatistics s = trace->GetRangeStatistics(Lowest, Highest, false);
            gr32->SetCells(3, sweep.Mean[t], TFactoryTestForm::RoundedText(s.Mean, 0.1));
        }
    }
}

// The single exit path of a run, called through TStepRun. The evaluation also follows a cancel, so
// values already taken are shown. RestoreSweepDone is left out after a Stop.
void TFlatnessStep::Finish(bool normalEnd)
{
    if (normalEnd && FDesign.HighAtEnd)
        Scan().SetLowPower(false);
    RestoreBoard();
    EvaluateStep3();
    F.StopTest();
    if (normalEnd)
        F.RestoreSweepDone();
}

void TFlatnessStep::bt3_mClick()
{
    // A click while a test is running is ignored, so two runs cannot share the grids and the
    // board.
    if (F.FBusy)
        return;
    F.StartTest();
    // Old values must go before the first sweep, or a cancelled run would be judged on a mix of
    // old and new ones.
    Clear();
    // Any way out (a cancel, the form closing, an exception) ends the step
    // with the board and the corrections back to normal.
    TStepRun run(F, [this](bool normalEnd) { Finish(normalEnd); });

    PrepareBoard();
    for (const TFlatnessSweep &sweep : FDesign.Sweeps) {
        SetupSweep(sweep);
        const bool done = WaitFrm->Execute(U("Выполнение измерений"), false);
        // The run may have ended during the wait, for example because the form closed. Finish has
        // then already been called, so nothing more may be written.
        if (run.Finished())
            return;
        if (done) {
            TakeResults(sweep);
            continue;
        }
        // On the T55 a cancel of the third sweep still leads to the fourth, which uses the
        // stimulus the third had already set. The skipped rows stay blank, so the step gets no
        // verdict.
        if (sweep.OnCancel == TFlatnessCancel::Skip)
            continue;
        // End treats the cancel as a normal finish; Stop passes false, which leaves out the
        // normal-end actions in Finish.
        return run.End(sweep.OnCancel == TFlatnessCancel::End);
    }
    run.End(true);
}
