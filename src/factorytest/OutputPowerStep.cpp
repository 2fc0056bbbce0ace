/*
 * Measures output power (step 10) and then noise or dynamic range (step 11), with a per-model
 * design record choosing the bands, limits and procedure. The meter must be zeroed before power
 * can be measured, and each power run starts by emptying both grids and FPowerRecords. Those
 * records tie the receiver's R reading to the meter at each frequency, and both the low-level
 * power of T55 and the noise of T20 are computed from them. Measuring methods only fill grid
 * cells; EvaluateStep10 then derives the protocol text and the verdicts of both steps from the
 * cells, so measured, loaded and cleared values take the same path.
 */
#include "OutputPowerStep.h"

#include "DeviceDM.h"
#include "DialogSeams.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Numbers.h"
#include "PowerMeterDM.h"
#include "Range.h"
#include "ScannerUnit.h"
#include "StepTools.h"
#include "SynthezLX55.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>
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

// Marks a design that names no output level. A NaN compares unequal even to itself, so code
// receiving it has to test with isnan and not with ==.
constexpr double NoPower = std::numeric_limits<double>::quiet_NaN();
constexpr const char *Measuring = "Выполнение измерений";
constexpr const char *RangeCaption = "Измерение динам.диапазона";
constexpr int TraceA = 2;
constexpr int TraceR = 6;
constexpr int TracePower = 4;

const char *const MinTitle = "Мин. мощность,; дБм";
// Stored with a Latin a.
const char *const MaxTitle = "Мaкс. мощность,; дБм";
const char *const BandTitle = "Диапазон частот,; МГц";

void Warn(const char *text)
{
    TMessageBoxRequest request;
    request.Text = U(text);
    request.Caption = U("Предупреждение");
    request.Buttons = mbOk;
    request.Icon = miWarning;
    ShowMessageBox(request);
}

// The channel keeps one trace.
void SingleTrace()
{
    TMeasureList *list = ActiveTraces();
    while (list && list->Count() > 1) {
        // Comparing the count around each deletion ends the loop if the list does not shrink,
        // where it would otherwise spin forever.
        const int before = list->Count();
        list->DeleteActive();
        if (list->Count() >= before)
            break;
    }
}

// The power bounds T50 prints; T25 and TD25 print them for their first
// two bands as well.
const TPowerBand Low1{0, 0, -1, 5, true};
const TPowerBand Low2{0, 0, -15, -6, true};

// Combines a frequency range with the Min and Max of a shared bounds record, whose own zero From
// and To are ignored. Band(85, 4600, Low1) gives 85 to 4600 MHz with -1 to 5 dBm. With judged
// false the band is measured and shown but its bounds do not affect the verdict.
TPowerBand Band(double from, double to, const TPowerBand &bounds, bool judged = true)
{
    return {from, to, bounds.Min, bounds.Max, judged};
}

// Each entry is positional and must follow the field order of TPowerDesign. Row captions and bands
// are parallel lists: the grid gets its rows from the captions while evaluation indexes the bands
// by grid row, so both need the same length and order. The band numbers, not the caption text,
// decide which points are used; on T50, for example, points between 4600 and 4950 MHz belong to
// neither power row.
std::vector<TPowerDesign> Designs()
{
    const char *const power = "10. Уровень выходной мощности:";
    const char *const noise = "11. Уровень собственного шума";
    const char *const range = "11. Динамический диапазон измерений:";
    const char *const noiseDb = "Уровень шума,; дБ";
    const char *const rangeDb = "Динамический диапазон,; дБ";
    const double none = NoPower;
    return {
        {"TFactoryTestT20",
         TPowerVariant::MeterWithReference,
         TNoiseVariant::MeterReferred,
         power,
         noise,
         "Измерение шума",
         85,
         5400,
         51,
         BandTitle,
         {"85 - 5400 МГц"},
         {{85, 5400, -14, -6, true}},
         "Уровень шума,; дБм",
         {"85 - 5400 МГц"},
         {{85, 5400, -92}},
         85,
         5400,
         1601,
         1000,
         -100,
         none,
         0},
        {"TFactoryTestT50",
         TPowerVariant::Bands,
         TNoiseVariant::SourceOff,
         power,
         noise,
         "Измерение шума",
         85,
         14000,
         101,
         BandTitle,
         {"85 - 4800 МГц", "4800 - 14000 МГц"},
         {Band(85, 4600, Low1), Band(4950, 14000, Low2)},
         noiseDb,
         {"85 - 14000 МГц"},
         {{85, 14000, -112}},
         85,
         14000,
         801,
         100,
         -100,
         none,
         0},
        {"TFactoryTestT55",
         TPowerVariant::HighAndLow,
         TNoiseVariant::DynamicRange,
         "10. Выходная мощность в полосе 85 - 15000 МГц:",
         "11. Динамический диапазон измерений",
         "Измерение д.диапазона",
         85,
         15000,
         101,
         "Уровень",
         {"Высокий", "Низкий"},
         {{85, 15000, -2, 4, true}, {85, 15000, -25, -18, true}},
         rangeDb,
         {"85 - 48000 МГц", "4800 - 15000 МГц"},
         {{85, 4799, 112}, {4801, 15000, 95}},
         85,
         15000,
         801,
         100,
         -80,
         none,
         0},
        {"TFactoryTestT25",
         TPowerVariant::Bands,
         TNoiseVariant::DynamicRange,
         power,
         range,
         "Измерение диапазона",
         1,
         6000,
         101,
         BandTitle,
         {"1 - 50 МГц", "50 - 5000 МГц", "5000 - 6000 МГц"},
         {Band(1, 50, Low1), Band(50, 5000, Low2), Band(5000, 6000, Low2, false)},
         rangeDb,
         {"1 - 6000 МГц"},
         {{1, 6000, 107}},
         1,
         6000,
         801,
         100,
         -60,
         0,
         0},
        {"TFactoryTestTD25",
         TPowerVariant::Bands,
         TNoiseVariant::SourceOff,
         power,
         noise,
         "Измерение шума",
         1,
         6000,
         101,
         BandTitle,
         {"1 - 50 МГц", "50 - 5000 МГц", "5000 - 6000 МГц"},
         {Band(1, 50, Low1), Band(50, 5000, Low2), Band(5000, 6000, Low2, false)},
         noiseDb,
         {"1 - 6000 МГц"},
         {{1, 6000, -112}},
         1,
         6000,
         801,
         100,
         -100,
         none,
         0},
        {"TFactoryTestT70",
         TPowerVariant::None,
         TNoiseVariant::DynamicRange,
         "",
         range,
         "Измерить",
         0,
         0,
         0,
         "",
         {},
         {},
         rangeDb,
         {"1 - 6000 МГц", "6000 - 18000 МГц"},
         {{1, 5999, 107}, {6001, 18000, 93}},
         1,
         18000,
         1601,
         3000,
         -60,
         0,
         100},
    };
}

// "#0.0#" with the decimal comma of the protocol's texts.
QString FlatnessText(double value)
{
    // Rounds to two decimals and drops one trailing zero, so at least one decimal remains: 1.234
    // gives "1,23", 1.2 gives "1,2" and 0 gives "0,0".
    QString text = QString::number(std::floor(value * 100 + 0.5) / 100, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

const TPowerDesign *PowerDesignOf(const QString &className)
{
    // Built once on first use and never changed afterwards, so pointers to its entries stay valid
    // for the steps that keep using them.
    static const std::vector<TPowerDesign> designs = Designs();
    return StepTools::DesignOf(designs, className);
}

void AddOutputPowerStep(TFactoryTestForm &form)
{
    if (const TPowerDesign *design = PowerDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TOutputPowerStep>(form, *design));
}

TOutputPowerStep::TOutputPowerStep(TFactoryTestForm &form, const TPowerDesign &design)
    : F(form), FDesign(design)
{
    BuildPage();
}

void TOutputPowerStep::BuildPage()
{
    QWidget *page = F.StepPage(10);
    if (!page)
        return;
    int top = 14;
    auto label = [page](const char *name, const char *text, int left, int y, int width) {
        auto *l = new QLabel(U(text), page);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(left, y, width, 20);
        return l;
    };
    auto button = [page](const char *name, const char *text, int y, std::function<void()> click) {
        auto *b = new QPushButton(U(text), page);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setGeometry(600, y, 150, 28);
        QObject::connect(b, &QPushButton::clicked, b, std::move(click));
        return b;
    };
    // T70 has no power part. It gets no gr10 or power buttons, which is why later code tests gr10
    // before using it, and its step 11 controls move up to the top of the page.
    if (FDesign.Power != TPowerVariant::None) {
        lb10 = label("lb10", FDesign.PowerLabel, 10, top, 500);
        std::vector<std::vector<const char *>> rows;
        for (const char *r : FDesign.PowerRows)
            rows.push_back({r});
        gr10 =
            StepTools::MakeResultGrid(page, "gr10", {FDesign.PowerColumnTitle, MinTitle, MaxTitle},
                                      {150, 140, 140}, rows, {}, top + 30);
        btZeroing = button("btZeroing", "Установка нуля", top + 30, [this] { btZeroingClick(); });
        bt10_MeasurePower = button("bt10_MeasurePower", "Измерение мощности", top + 64,
                                   [this] { bt10_MeasurePowerClick(); });
        // The second button starts at top + 64 and is 28 high, so it ends at top + 92. The next
        // label goes 10 below that or below the grid, whichever reaches further down.
        top = std::max(gr10->geometry().bottom(), top + 92) + 10;
        lb101 = label("lb101", "Неравномерность выходной мощности, дБ: ", 10, top, 300);
        lbDivP = label("lbDivP", "0,0 ", 310, top, 100);
        top += 40;
    }
    lb11 = label("lb11", FDesign.NoiseLabel, 10, top, 500);
    std::vector<std::vector<const char *>> rows;
    for (const char *r : FDesign.NoiseRows)
        rows.push_back({r});
    gr11 = StepTools::MakeResultGrid(page, "gr11", {BandTitle, FDesign.NoiseTitle}, {150, 180},
                                     rows, {}, top + 30);
    bt11_MeasureNoise = button("bt11_MeasureNoise", FDesign.NoiseButton, top + 30,
                               [this] { bt11_MeasureNoiseClick(); });
}

// ---- report ----

bool TOutputPowerStep::Save(TCustomIniFile &ini)
{
    bool written = false;
    if (gr10)
        written = TFactoryTestForm::SaveGridCells(ini, QStringLiteral("10"), *gr10, 1, 0, 2,
                                                  gr10->RowCount() - 1);
    // The call stands left of the || so that grid 11 is saved even when grid 10 has already been
    // written.
    return TFactoryTestForm::SaveGridCells(ini, QStringLiteral("11"), *gr11, 1, 0, 1,
                                           gr11->RowCount() - 1) ||
           written;
}

// Only the cells come back, not FPowerRecords. After loading a report, the meter-referred noise
// test still needs a fresh power run.
void TOutputPowerStep::Load(const TCustomIniFile &ini)
{
    if (gr10)
        TFactoryTestForm::LoadGridCells(ini, QStringLiteral("10"), *gr10, 1, 0, 2,
                                        gr10->RowCount() - 1);
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("11"), *gr11, 1, 0, 1,
                                    gr11->RowCount() - 1);
    EvaluateStep10();
}

void TOutputPowerStep::Clear()
{
    if (gr10)
        TFactoryTestForm::ClearGridCells(*gr10, 1, 0, 2, gr10->RowCount() - 1);
    TFactoryTestForm::ClearGridCells(*gr11, 1, 0, 1, gr11->RowCount() - 1);
    EvaluateStep10();
}

// Rebuilds the protocol lines and verdicts of steps 10 and 11 from the grids alone, despite its
// name. A step gets a verdict only when its cells are all filled; otherwise the verdict is
// cleared, so a half-finished measurement reads neither as passed nor as failed. It can be called
// at any time and any number of times.
void TOutputPowerStep::EvaluateStep10()
{
    auto number = [](const TTableGrid &grid, int c, int r, double &value) {
        return TFactoryTestForm::GridRangeMax(value, c, r, c, r, grid, false) > 1;
    };
    const std::vector<int> &stepRow = F.Design().StepRow;
    if (gr10 && stepRow.size() > 9) {
        // StepRow counts from 0, so entry 9 is step 10 and entry 10 is step 11.
        const int p = stepRow[9];
        bool complete = true;
        bool pass = true;
        double flatness = 0;
        for (int r = 0; r < gr10->RowCount(); ++r) {
            double lo = 0;
            double hi = 0;
            const bool hasLo = number(*gr10, 1, r, lo);
            const bool hasHi = number(*gr10, 2, r, hi);
            const QString loText = hasLo ? FormatFloatGeneral(lo) : QString();
            const QString hiText = hasHi ? FormatFloatGeneral(hi) : QString();
            // This variant prints one line such as "[-9, -7]". The others use two lines per band,
            // minimum then maximum, so band 0 fills p + 1 and p + 2, and band 1 fills p + 3 and p
            // + 4.
            if (FDesign.Power == TPowerVariant::MeterWithReference)
                // One value row: the band's range.
                F.grProtocol->SetCells(
                    3, p + 1,
                    hasLo && hasHi ? QStringLiteral("[%1, %2]").arg(loText, hiText) : QString());
            else {
                F.grProtocol->SetCells(3, p + 2 * r + 1, loText);
                F.grProtocol->SetCells(3, p + 2 * r + 2, hiText);
            }
            complete = complete && hasLo && hasHi;
            // Flatness is the widest spread inside one band, not across bands: rows of 1 to 3 and
            // -12 to -7 give 5. A missing cell counts as 0 here, but then complete is false and
            // the figure is not shown.
            flatness = std::max(flatness, hi - lo);
            const TPowerBand &band = FDesign.PowerBands[std::size_t(r)];
            // An unjudged band skips the bounds check, yet it still has to be filled for the step
            // to be complete and still counts towards the flatness.
            if (band.Judged)
                pass = pass && lo >= band.Min && hi <= band.Max;
        }
        lbDivP->setText(complete ? FlatnessText(flatness) : QString());
        if (complete)
            F.SetStepVerdict(9, pass);
        else
            F.ClearStepVerdict(9);
    }
    if (stepRow.size() > 10) {
        const int p = stepRow[10];
        // Noise must stay at or below its limit, dynamic range at or above it: -95 passes a noise
        // limit of -92, and 113 passes a range limit of 112.
        const bool noise = FDesign.Noise != TNoiseVariant::DynamicRange;
        bool complete = true;
        bool pass = true;
        for (int r = 0; r < gr11->RowCount(); ++r) {
            double value = 0;
            const bool has = number(*gr11, 1, r, value);
            F.grProtocol->SetCells(3, p + 1 + r, has ? FormatFloatGeneral(value) : QString());
            complete = complete && has;
            const double limit = FDesign.NoiseBands[std::size_t(r)].Limit;
            pass = pass && (noise ? value <= limit : value >= limit);
        }
        if (complete)
            F.SetStepVerdict(10, pass);
        else
            F.ClearStepVerdict(10);
    }
}

// ---- the instrument ----

bool TOutputPowerStep::MeterSweep(const QString &caption)
{
    // Runs one sweep with the channel in power meter mode and then puts the former mode back. The
    // scan is stopped before each mode change and its list rebuilt after it, so that the list
    // matches the mode. Callers must fetch the range and traces again afterwards, since the wait
    // may outlive them.
    TRange *range = ActiveRange();
    if (!range)
        return false;
    const bool before = range->PowerMeterMode;
    Scan().Stop();
    range->SetPowerMeterMode(true);
    Scan().RebuildScanList();
    const bool done = WaitFrm->Execute(caption, false);
    // The form may have closed and the channel gone meanwhile.
    if (TRange *now = ActiveRange(); now == range) {
        // Reached only while the same range is still active; otherwise the old pointer must not be
        // touched.
        Scan().Stop();
        range->SetPowerMeterMode(before);
        Scan().RebuildScanList();
    }
    // A completed sweep counts only if the test is still running, so callers write nothing after a
    // cancel.
    return done && F.FBusy;
}

// Zeroes the power meter with the source switched off, so that no output signal is taken as its
// zero. The result is kept in the form's FMeterZeroed, which the power measurement requires.
void TOutputPowerStep::btZeroingClick()
{
    if (F.FBusy || FDesign.Power == TPowerVariant::None)
        return;
    F.StartTest();
    F.ShowTestInfo(U("Обнуление мощметра"));
    // The handler holds the clean-up, above all switching the source back on, so it stays in one
    // place for success and for both warnings.
    TStepRun run(F, [this](bool) {
        Scan().SetRFOff(false);
        F.ShowTestInfo(U("Обнуление выполнено"));
        F.StopTest();
    });
    Scan().SetRFOff(true);
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, FDesign.Points, 1000);
    F.SetupTrace(0, TraceA, 0, 20, -20);
    // Dropped before the attempt, so a failed connection or zeroing does not leave an earlier
    // success standing.
    F.FMeterZeroed = false;
    if (!PowerMeter || !PowerMeter->Connect())
        Warn("Мощметр не подключен");
    else if (!PowerMeter->Zero())
        Warn("Ошибка обнуления мощметра");
    else
        F.FMeterZeroed = true;
    run.End(true);
}

void TOutputPowerStep::bt10_MeasurePowerClick()
{
    if (F.FBusy || FDesign.Power == TPowerVariant::None)
        return;
    if (!F.FMeterZeroed) {
        Warn("Не выполнено обнуление мощметра");
        return;
    }
    F.StartTest();
    // Empties the step 11 cells as well, because noise results may rest on the power records
    // discarded below.
    Clear();
    F.ShowTestInfo(U("Измерение выходной мощности"));
    TStepRun run(F, [this](bool) {
        if (FDesign.Power == TPowerVariant::HighAndLow) {
            // However the step ends, the source is back at its normal level.
            Scan().SetLowPower(false);
            StepTools::StandardLx55Level();
        }
        EvaluateStep10();
        F.ShowTestInfo(U("Измерение мощности выполнено"));
        F.StopTest();
    });
    // Stays empty if the sweep fails, and that is how the later calculations recognise that there
    // is no reference.
    FPowerRecords.clear();
    switch (FDesign.Power) {
    case TPowerVariant::MeterWithReference:
        MeasureWithReference();
        break;
    case TPowerVariant::Bands:
        MeasureBands();
        break;
    case TPowerVariant::HighAndLow:
        MeasureHighAndLow();
        break;
    case TPowerVariant::None:
        break;
    }
    run.End(true);
}

namespace
{

// Minimum and maximum, starting from 100 and -100.
struct TSpread {
    double Min = 100.0;
    double Max = -100.0;
    bool Any = false;
    void Add(double x)
    {
        Any = true;
        if (x < Min)
            Min = x;
        if (x > Max)
            Max = x;
    }
};

void WriteSpread(TTableGrid &grid, int row, const TSpread &s)
{
    // With no points in the band the cells keep their cleared state, so the step counts as
    // incomplete instead of showing the starting values 100 and -100.
    if (!s.Any)
        return;
    grid.SetCells(1, row, TFactoryTestForm::RoundedText(s.Min, 0.1));
    grid.SetCells(2, row, TFactoryTestForm::RoundedText(s.Max, 0.1));
}

} // namespace

// Records the meter and the R trace from the same sweep. Point by point it keeps R minus power,
// which lets a later R reading be turned back into a power level without the meter. The noise test
// of step 11 depends on these records.
void TOutputPowerStep::MeasureWithReference()
{
    Scan().Stop();
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, FDesign.Points, 1000);
    F.SetupTrace(0, TraceR, 0, 10, -20);
    F.SetupTrace(1, TracePower, 0, 10, 0);
    if (!MeterSweep(U(Measuring)))
        return;
    const TRange *range = ActiveRange();
    const TMeasurement *r = ActiveTrace(0);
    if (!range || !r)
        return;
    TSpread spread;
    // The shorter of the two counts bounds the loop, since each record needs both a meter reading
    // and an R value.
    const int n = std::min(range->PointCount(), int(r->GetPointCount()));
    for (int i = 0; i < n; ++i) {
        const double power = range->PointMeasuredPower(i);
        // With R at -20 and the meter at -10 the stored difference is -10. The receiver offset
        // starts at -100 and is filled in only by NoiseReferred.
        FPowerRecords.push_back({range->PointFrequency(i), power, -100.0, r->GetValue(i) - power});
        spread.Add(power);
    }
    WriteSpread(*gr10, 0, spread);
}

// One sweep covers all bands, and each band then picks its own points from it. No records are
// kept, because the step 11 procedures of these designs do not use them.
void TOutputPowerStep::MeasureBands()
{
    Scan().Stop();
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, FDesign.Points, 1000);
    F.SetupTrace(0, TracePower, 0, 5, 0);
    if (!MeterSweep(U(Measuring)))
        return;
    const TRange *range = ActiveRange();
    if (!range)
        return;
    for (std::size_t b = 0; b < FDesign.PowerBands.size(); ++b) {
        const TPowerBand &band = FDesign.PowerBands[b];
        TSpread spread;
        for (int i = 0; i < range->PointCount(); ++i) {
            const double f = range->PointFrequency(i);
            // Both ends are included, so a point at exactly 50 MHz counts in the 1 - 50 band as
            // well as in the 50 - 5000 band.
            if (f >= band.From && f <= band.To)
                spread.Add(range->PointMeasuredPower(i));
        }
        WriteSpread(*gr10, int(b), spread);
    }
}

// Measures the high level directly with the meter, then derives the low level from the R receiver
// alone. The high sweep has to come first, because its records are the reference for the low one.
// The caller's closing handler restores the normal level however this method returns.
void TOutputPowerStep::MeasureHighAndLow()
{
    Scan().Stop();
    Scan().SetLowPower(false);
    if (SynthLX55) {
        // Without a device the model counts as 0 and takes code 3; models 13 to 15 take 15.
        const int model = Device ? Device->ModelIndex : 0;
        const std::uint8_t code = model >= 13 && model <= 15 ? 15 : 3;
        SynthLX55->OutAPower = code;
        SynthLX55->OutBPower = code;
        SynthLX55->LevelControl = TLx55LevelControl::ConstantCode;
    }
    Scan().RebuildScanList();
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, FDesign.Points, 1000);
    F.SetupTrace(0, TraceR, 0, 10, -20);
    F.SetupTrace(1, TracePower, 0, 5, 0);
    const bool high = MeterSweep(U(Measuring));
    // A cancelled test stops here. If the meter sweep merely failed, the method goes on, but the
    // empty records then keep the low row from being filled.
    if (!F.FBusy)
        return;
    if (high) {
        const TRange *range = ActiveRange();
        const TMeasurement *r = ActiveTrace(0);
        TSpread spread;
        const int n = range && r ? std::min(range->PointCount(), int(r->GetPointCount())) : 0;
        for (int i = 0; i < n; ++i) {
            const double power = range->PointMeasuredPower(i);
            FPowerRecords.push_back(
                {range->PointFrequency(i), power, -100.0, r->GetValue(i) - power});
            spread.Add(power);
        }
        WriteSpread(*gr10, 0, spread);
    }
    // Switched only after the high readings are stored, since they must all belong to the high
    // level.
    Scan().SetLowPower(true);
    if (TMeasureList *list = ActiveTraces())
        list->DeleteActive();
    F.SetupTrace(0, TraceR, 0, 10, -40);
    if (!WaitFrm->Execute(U(Measuring), false) || !F.FBusy)
        return;
    // The low level is the receiver's low reading less its offset from the
    // meter at the high level, point by point: only with a record for every
    // point at the same frequency.
    const TMeasurement *r = ActiveTrace(0);
    if (!r || FPowerRecords.size() != r->GetPointCount())
        return;
    TSpread spread;
    for (int i = 0; i < int(r->GetPointCount()); ++i) {
        const TOutputPowerRecord &record = FPowerRecords[std::size_t(i)];
        // One mismatched frequency abandons the whole low row, because a difference taken at
        // another point would give a wrong level.
        if (std::fabs(r->GetStimulus(i) - record.Frequency) > 1e-6)
            return;
        // If R read -12 while the meter showed 1, the stored difference is -13. A low reading of
        // -34 then means -34 + 13 = -21 dBm.
        spread.Add(r->GetValue(i) - record.RMinusPower);
    }
    WriteSpread(*gr10, 1, spread);
}

// ---- step 11 ----

double TOutputPowerStep::ReceiverOffsetAt(double frequency) const
{
    // Interpolates the receiver offset linearly between the records, which must be in rising
    // frequency order. The noise sweep has far more points than the power sweep, so most of its
    // frequencies fall between two records.
    const auto &p = FPowerRecords;
    if (p.empty())
        return -100.0;
    if (p.size() == 1)
        return p[0].ReceiverOffset;
    std::size_t k = 1;
    // Stops at the first record above the frequency, or at the last one. Frequencies outside the
    // records therefore continue the line of the first or last segment: offsets of -10 at 100 and
    // -12 at 200 give -11 at 150 and -13 at 250.
    while (k < p.size() - 1 && !(frequency < p[k].Frequency))
        ++k;
    const double span = p[k].Frequency - p[k - 1].Frequency;
    // Two records at the same frequency would otherwise divide by zero.
    if (span == 0)
        return p[k].ReceiverOffset;
    return p[k - 1].ReceiverOffset + (frequency - p[k - 1].Frequency) / span *
                                         (p[k].ReceiverOffset - p[k - 1].ReceiverOffset);
}

// The 0 returned without data looks like a real level, so callers check that the trace has points
// before they use the result.
double TOutputPowerStep::BandMean(double from, double to)
{
    const TMeasurement *trace = ActiveTrace(0);
    if (!trace || trace->GetPointCount() == 0)
        return 0;
    return trace->GetRangeStatistics(from, to, false).Mean;
}

void TOutputPowerStep::bt11_MeasureNoiseClick()
{
    if (F.FBusy)
        return;
    switch (FDesign.Noise) {
    case TNoiseVariant::MeterReferred:
        NoiseReferred();
        break;
    case TNoiseVariant::SourceOff:
        NoiseSourceOff();
        break;
    case TNoiseVariant::DynamicRange:
        DynamicRange();
        break;
    }
}

// Gives noise in dBm by working out how far receiver A reads from the true power. A first sweep
// with the source on repeats the power sweep's points and fills each record's offset; a second,
// denser one with the source off reads the noise, which is then corrected by the interpolated
// offsets.
void TOutputPowerStep::NoiseReferred()
{
    if (FPowerRecords.empty()) {
        Warn("Отсутствуют измерения мощности");
        return;
    }
    F.StartTest();
    // Declared before run because the closing handler reads it by reference and may execute when
    // run goes out of scope. The warning is shown there, after the test has stopped and the source
    // is back on.
    bool refused = false;
    TStepRun run(F, [this, &refused](bool) {
        EvaluateStep10();
        F.ShowTestInfo(U("Измерение шума выполнено"));
        F.StopTest();
        Scan().SetRFOff(false);
        if (refused)
            Warn("Отсутствуют измерения мощности");
    });
    StepTools::SetSweepRange(FDesign.Start, FDesign.Stop, FDesign.Points, 1000);
    F.SetupTrace(0, TraceA, 0, 10, -20);
    F.SetupTrace(1, TraceR, 0, 10, 0);
    if (!WaitFrm->Execute(U(Measuring), false) || !F.FBusy)
        return;
    const TMeasurement *a = ActiveTrace(0);
    const TMeasurement *r = ActiveTrace(1);
    // The offsets need the power sweep's record of every point.
    bool matches = a && r && r->GetPointCount() == FPowerRecords.size() &&
                   a->GetPointCount() == FPowerRecords.size();
    for (std::size_t i = 0; matches && i < FPowerRecords.size(); ++i)
        matches = std::fabs(r->GetStimulus(int(i)) - FPowerRecords[i].Frequency) <= 1e-6;
    if (!matches) {
        refused = true;
        return;
    }
    for (std::size_t i = 0; i < FPowerRecords.size(); ++i) {
        TOutputPowerRecord &record = FPowerRecords[i];
        // R minus the stored difference is the present power. With R at -21 and a difference of
        // -10 the power is -11, so an A reading of -31 gives an offset of -20.
        record.ReceiverOffset = a->GetValue(int(i)) - (r->GetValue(int(i)) - record.RMinusPower);
    }
    F.ShowTestInfo(U("Измерение шума"));
    // The offsets are stored by now, so the R trace is no longer needed, and the noise sweep reads
    // A as trace 0.
    SingleTrace();
    F.SetupTrace(0, TraceA, 0, 20, -100);
    StepTools::SetSweepRange(FDesign.NoiseStart, FDesign.NoiseStop, FDesign.NoisePoints,
                             FDesign.NoiseIfBandwidth);
    Scan().SetRFOff(true);
    if (!WaitFrm->Execute(U(Measuring), false) || !F.FBusy)
        return;
    const TMeasurement *noise = ActiveTrace(0);
    if (!noise || noise->GetPointCount() == 0)
        return;
    double sum = 0;
    const int n = int(noise->GetPointCount());
    // Each point is corrected before averaging, because the offset varies with frequency: a
    // reading of -115 with an offset of -20 counts as -95 dBm.
    for (int i = 0; i < n; ++i)
        sum += noise->GetValue(i) - ReceiverOffsetAt(noise->GetStimulus(i));
    gr11->SetCells(1, 0, TFactoryTestForm::RoundedText(sum / n, 0.1));
}

// Averages receiver A over the band with the source off and writes the mean without any
// correction, so no earlier power run is needed. Only the first noise band is used; the designs
// that choose this procedure have just one.
void TOutputPowerStep::NoiseSourceOff()
{
    F.StartTest();
    TStepRun run(F, [this](bool) {
        Scan().SetRFOff(false);
        EvaluateStep10();
        F.ShowTestInfo(U("Тест завершен"));
        F.StopTest();
    });
    StepTools::SetSweepRange(FDesign.NoiseStart, FDesign.NoiseStop, FDesign.NoisePoints,
                             FDesign.NoiseIfBandwidth);
    SingleTrace();
    F.SetupTrace(0, TraceA, 0, 20, FDesign.NoiseReference);
    Scan().SetRFOff(true);
    if (!WaitFrm->Execute(U("Измерение шума"), false) || !F.FBusy)
        return;
    const TNoiseBand &band = FDesign.NoiseBands[0];
    // The points are checked first, so that BandMean's fallback of 0 never lands in the grid as a
    // reading.
    if (ActiveTrace(0) && ActiveTrace(0)->GetPointCount() > 0)
        gr11->SetCells(1, 0, TFactoryTestForm::RoundedText(BandMean(band.From, band.To), 0.1));
}

// Sweeps receiver A twice, with the source on and then off, and writes the difference of the band
// means. Nothing reaches the grid until both sweeps have finished, so a cancel leaves the cells as
// they were. No exit calls End; the clean-up rests on run leaving scope.
void TOutputPowerStep::DynamicRange()
{
    F.StartTest();
    const bool t70 = FDesign.Power == TPowerVariant::None;
    TStepRun run(F, [this, t70](bool) {
        Scan().SetRFOff(false);
        EvaluateStep10();
        if (!t70)
            F.ShowTestInfo(U("Тест завершен"));
        F.StopTest();
        if (t70)
            F.RestoreSweepDone();
    });
    StepTools::SetSweepRange(FDesign.NoiseStart, FDesign.NoiseStop, FDesign.NoisePoints,
                             FDesign.NoiseIfBandwidth, FDesign.OutputPower);
    // The signal is to be measured at the high level, so low power is switched off before the
    // first sweep.
    if (FDesign.Power == TPowerVariant::HighAndLow)
        Scan().SetLowPower(false);
    SingleTrace();
    F.SetupTrace(0, TraceA, 0, 20, FDesign.NoiseReference);
    Scan().SetRFOff(false);
    // Without the signal there is no range: a cancel ends the step.
    if (!WaitFrm->Execute(U(RangeCaption), false) || !F.FBusy || !ActiveTrace(0) ||
        ActiveTrace(0)->GetPointCount() == 0)
        return;
    // These means must be taken now, because the second sweep is read from the same trace 0.
    std::vector<double> signal;
    for (const TNoiseBand &band : FDesign.NoiseBands)
        signal.push_back(BandMean(band.From, band.To));
    Scan().SetRFOff(true);
    // Zero means that both sweeps share one bandwidth. T70 goes from 3000 down to 100 for the
    // noise sweep only.
    if (FDesign.OffIfBandwidth > 0)
        if (TRange *range = ActiveRange()) {
            range->BeginUpdate();
            range->SetIFBandwidth(FDesign.OffIfBandwidth);
            range->EndUpdate();
        }
    if (!WaitFrm->Execute(U(RangeCaption), false) || !F.FBusy || !ActiveTrace(0) ||
        ActiveTrace(0)->GetPointCount() == 0)
        return;
    for (std::size_t b = 0; b < FDesign.NoiseBands.size(); ++b) {
        const TNoiseBand &band = FDesign.NoiseBands[b];
        // A signal mean of -2 and a noise mean of -115 give a range of 113 dB.
        gr11->SetCells(
            1, int(b),
            TFactoryTestForm::RoundedText(signal[b] - BandMean(band.From, band.To), 0.1));
    }
}
