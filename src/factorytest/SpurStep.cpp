/*
 * Searches for narrow spikes in sweeps over random bands and judges how many distinct ones turn
 * up. A click calibrates the full range and starts a random sweep; each finished sweep passes
 * through NeedlesSweepDone to TakeSweep, which merges its finds into FNeedles and sets up the next
 * random sweep. A timer tick runs beside this chain, renewing the calibration periodically and
 * ending the run when its time is up. FRunning gates both paths and must be checked again after a
 * calibration, since the run can be cancelled during it.
 */
#include "SpurStep.h"

#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "FastIni.h"
#include "Measurement.h"
#include "Range.h"
#include "ReflectionReference.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "StepTools.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace
{

using StepTools::ActiveRange;
using StepTools::ActiveTrace;
using StepTools::U;

// Both the rows of gr7 and the point of early stop: the run ends as soon as more than 20 merged
// needles are held.
constexpr int ListedSpurs = 20;
constexpr int PassLimit = 3;

const TSpurDesign Designs[] = {
    {"TFactoryTestT20", 1800, 300, 300, 893, false, 1000, false, 0.1, 0.001, 0.0001},
    {"TFactoryTestT25", 1800, 300, 100, 656, false, 1000, false, 0.1, 0.001, 0.0001},
    {"TFactoryTestTD25", 1800, 300, 100, 656, false, 3000, false, 0.1, 0.001, 0.0001},
    {"TFactoryTestT50", 1800, 300, 100, 847, false, 1000, false, 0.1, 0.001, 0.0001},
    {"TFactoryTestT55", 600, 60, 1000, 1038, true, 1000, true, 20, 0.01, 0.01},
    {"TFactoryTestT70", 1800, 300, 300, 1174, false, 1000, false, 0.1, 0.001, 0.0001},
};

} // namespace

const TSpurDesign *SpurDesignOf(const QString &className)
{
    return StepTools::DesignOf(Designs, className);
}

void AddSpurStep(TFactoryTestForm &form)
{
    if (const TSpurDesign *design = SpurDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TSpurStep>(form, *design));
}

// Compares points with the mean and the population standard deviation of the whole sweep, spikes
// included. By the ratio rule a point can lie at most sqrt(n - 1) deviations from the mean, so a
// sweep needs at least 102 points before one can exceed 10.
std::vector<NeedleFreq> FindNeedles(const std::vector<double> &stimuli,
                                    const std::vector<double> &values, bool offsetRule)
{
    std::vector<NeedleFreq> found;
    const std::size_t n = std::min(stimuli.size(), values.size());
    if (n == 0)
        return found;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += values[i];
    const double mean = sum / double(n);
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i)
        squares += (values[i] - mean) * (values[i] - mean);
    const double sigma = std::sqrt(squares / double(n));
    // One NaN or infinite reading makes the deviation non-finite, and the whole sweep then yields
    // no needles.
    if (!std::isfinite(sigma))
        return found;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = values[i] - mean;
        if (offsetRule) {
            // With a deviation of 0.01, a point 0.05 above the mean gives 0.04 and is listed with
            // that level; a point 0.03 below also gives 0.04, so dips get a positive level here.
            if (std::fabs(d - sigma) > 0.03)
                found.push_back({stimuli[i], std::fabs(d - sigma)});
        } else if (sigma > 0 && std::fabs(d) / sigma > 10) {
            // The signed difference is stored, so under this rule a dip has a negative level and
            // loses to a peak when merged.
            found.push_back({stimuli[i], d});
        }
    }
    return found;
}

// Keeps the highest needle of each cluster, comparing each with the one kept last. With a window
// of 1, needles at 100.0 (level 0.2), 100.6 (0.5) and 101.2 (0.3) become one at 100.6. The
// comparison point moves with each replacement, so a cluster can span more than the window. On
// equal levels the earlier needle stays.
std::vector<NeedleFreq> MergeNeedles(std::vector<NeedleFreq> needles, double window)
{
    if (needles.empty())
        return needles;
    std::stable_sort(needles.begin(), needles.end(),
                     [](const NeedleFreq &a, const NeedleFreq &b) {
                         return a.Frequency < b.Frequency;
                     });
    std::vector<NeedleFreq> merged{needles.front()};
    for (const NeedleFreq &e : needles) {
        NeedleFreq &last = merged.back();
        if (e.Frequency - last.Frequency < window) {
            if (e.Level > last.Level)
                last = e;
        } else {
            merged.push_back(e);
        }
    }
    return merged;
}

TSpurStep::TSpurStep(TFactoryTestForm &form, const TSpurDesign &design) : F(form), FDesign(design)
{
    // Held by a shared pointer so that copies of the lambda draw from one sequence and keep the
    // generator alive.
    auto generator = std::make_shared<std::mt19937>(
        std::uint32_t(QDateTime::currentMSecsSinceEpoch()));
    RandomInRange = [generator](double low, double high) {
        // Reduced to 31 bits, so the division by 2147483647 gives 0 to 1 with both ends possible.
        const std::uint32_t g = (*generator)() & 0x7FFFFFFFu;
        return low + (high - low) * (double(g) / 2147483647.0);
    };
    BuildPage();
}

void TSpurStep::BuildPage()
{
    QWidget *page = F.StepPage(7);
    if (!page)
        return;
    lb7 = StepTools::MakeStepTitle(page, "lb7", "7. Обнаружение игл.");
    bt7_SignalNeedles =
        StepTools::MakeMeasureButton(page, "bt7_SignalNeedles", [this] { bt7_SignalNeedlesClick(); });
    bt7_calcel = new QPushButton(U("Отменить"), page);
    bt7_calcel->setObjectName(QStringLiteral("bt7_calcel"));
    bt7_calcel->setAutoDefault(false);
    bt7_calcel->setGeometry(650, 80, 110, 28);
    QObject::connect(bt7_calcel, &QPushButton::clicked, bt7_calcel, [this] { bt7_calcelClick(); });

    std::vector<std::vector<const char *>> rows(ListedSpurs, std::vector<const char *>{});
    gr7 = StepTools::MakeResultGrid(page, "gr7", {"№", "Уровень,; дБ", "Частота,; МГц"},
                                    {60, 80, 80}, rows, {}, 44);
    for (int r = 0; r < ListedSpurs; ++r)
        gr7->SetCells(0, r, QString::number(r + 1));

    if (QLatin1String(FDesign.ClassName) == QLatin1String("TFactoryTestT55")) {
        Label1 = new QLabel(U("Области переключения VCO"), page);
        Label1->setObjectName(QStringLiteral("Label1"));
        Label1->setGeometry(300, 44, 250, 20);
        TableGrid1 = StepTools::MakeResultGrid(
            page, "TableGrid1", {"Центральная частота; ГГц", "Полоса,; МГц"}, {140, 100},
            {{"6.705", "40"}, {"10.520", "40"}, {"13.420", "40"}}, {}, 70);
        TableGrid1->move(300, 70);
    }
}

bool TSpurStep::Save(TCustomIniFile &ini)
{
    bool wrote = TFactoryTestForm::SaveGridCells(ini, QStringLiteral("7"), *gr7, 0, 0, 2,
                                                 ListedSpurs - 1);
    // A finished run without needles leaves no grid cells to store; this flag is what
    // distinguishes it from a step that was not run.
    if (FCompleted) {
        ini.WriteInteger(QStringLiteral("7"), QStringLiteral("Completed"), 1);
        wrote = true;
    }
    return wrote;
}

void TSpurStep::Load(const TCustomIniFile &ini)
{
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("7"), *gr7, 0, 0, 2, ListedSpurs - 1);
    FCompleted = ini.ReadInteger(QStringLiteral("7"), QStringLiteral("Completed"), 0) == 1;
    EvaluateStep7();
}

void TSpurStep::Clear()
{
    TFactoryTestForm::ClearGridCells(*gr7, 0, 0, 2, ListedSpurs - 1);
    FCompleted = false;
    EvaluateStep7();
}

void TSpurStep::EvaluateStep7()
{
    // Counts listed rows, so the value stops at 20 however many needles were found. Three or fewer
    // pass, four fail.
    int n = 0;
    for (int r = 0; r < ListedSpurs; ++r)
        if (gr7->IsNumber(0, r))
            ++n;
    const int row = F.Design().StepRow.size() > 6 ? F.Design().StepRow[6] : -1;
    // Without a finished run an empty list proves nothing.
    if (FCompleted || n > 0) {
        if (row >= 0)
            F.grProtocol->SetCells(3, row, QString::number(n));
        F.SetStepVerdict(6, n <= PassLimit);
    } else {
        if (row >= 0)
            F.grProtocol->SetCells(3, row, QString());
        F.ClearStepVerdict(6);
    }
}

void TSpurStep::CalibrateForNeedles()
{
    if (TRange *range = ActiveRange()) {
        range->BeginUpdate();
        range->SetStartFrequency(DeviceMinFrequency());
        range->SetStopFrequency(DeviceMaxFrequency());
        range->SetIFBandwidth(FDesign.NormalIf);
        // The design chooses whether the sweep type or the point count is set first; both orders
        // stay within the same update.
        if (FDesign.PointsAfterCal) {
            range->SetSweepType(SweepCal);
            range->SetPointCount(FDesign.NormalPoints);
        } else {
            range->SetPointCount(FDesign.NormalPoints);
            range->SetSweepType(SweepCal);
        }
        range->EndUpdate();
    }
    OpenResponseCalibration();
}

void TSpurStep::SetRandomStimulus()
{
    const double low = DeviceMinFrequency();
    const double high = DeviceMaxFrequency();
    const double centre = RandomInRange(low, high);
    const double span = RandomInRange(0, high - low);
    TRange *range = ActiveRange();
    if (!range)
        return;
    range->BeginUpdate();
    // The band is cut at the device limits, not shifted. With limits of 100 and 8000, centre 500
    // and span 2000, the sweep runs from 100 to 1500.
    range->SetStartFrequency(std::max(centre - span / 2, low));
    range->SetStopFrequency(std::min(centre + span / 2, high));
    range->SetIFBandwidth(FDesign.RandomIf);
    int points = int(RandomInRange(21, 10001));
    // The upper bound is raised to at least MinPoints, because std::clamp is undefined when its
    // bounds are reversed.
    if (Device)
        points = std::clamp(points, Device->MinPoints, std::max(Device->MinPoints, Device->MaxPoints));
    range->SetPointCount(points);
    range->SetSweepType(SweepLin);
    range->EndUpdate();
}

void TSpurStep::bt7_SignalNeedlesClick()
{
    if (F.FBusy)
        return;
    F.StartTest();
    FRunning = true;
    F.FOnCancel = [this] { bt7_calcelClick(); };
    // Besides the list this resets FCompleted, so a run cancelled later does not count as
    // finished.
    Clear();
    F.SetupTrace(0, 0, 0, 0.1, 0.0);
    CalibrateForNeedles();
    if (!FRunning)
        return;
    // Attached after the first calibration, so the sweep of that calibration is not searched for
    // needles.
    StepTools::Scan().OnAfterSweep = [this](void *) { NeedlesSweepDone(); };
    FNeedles.clear();
    F.FOnTick = [this](TFactoryTestForm &) { NeedlesTick(); };
    SetRandomStimulus();
}

void TSpurStep::NeedlesSweepDone()
{
    if (!FRunning)
        return;
    const TMeasurement *trace = ActiveTrace(0);
    std::vector<double> stimuli;
    std::vector<double> values;
    // Without a trace the vectors stay empty; TakeSweep then finds nothing and moves on to the
    // next random band.
    if (trace) {
        const int n = int(trace->GetPointCount());
        stimuli.reserve(std::size_t(n));
        values.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            stimuli.push_back(trace->GetStimulus(i));
            values.push_back(trace->GetValue(i));
        }
    }
    TakeSweep(stimuli, values);
}

void TSpurStep::TakeSweep(const std::vector<double> &stimuli, const std::vector<double> &values)
{
    if (!FRunning)
        return;
    const std::vector<NeedleFreq> found = FindNeedles(stimuli, values, FDesign.OffsetRule);
    // New finds join those of earlier sweeps before merging, so a spur seen in several sweeps
    // counts once.
    FNeedles.insert(FNeedles.end(), found.begin(), found.end());
    MergeAndShowNeedles();
    // A 21st needle ends the run early. The list was shown just before, so Finish counts 20 rows
    // and the step fails.
    if (int(FNeedles.size()) > ListedSpurs) {
        Finish();
        FNeedles.clear();
    } else {
        SetRandomStimulus();
    }
}

void TSpurStep::MergeAndShowNeedles()
{
    if (FNeedles.empty())
        return;
    FNeedles = MergeNeedles(std::move(FNeedles), FDesign.Window);
    // The whole list is rewritten because new needles are sorted in by frequency and can move the
    // existing rows.
    TFactoryTestForm::ClearGridCells(*gr7, 0, 0, 2, ListedSpurs - 1);
    const int shown = std::min(int(FNeedles.size()), ListedSpurs);
    for (int i = 0; i < shown; ++i) {
        const NeedleFreq &e = FNeedles[std::size_t(i)];
        gr7->SetCells(0, i, QString::number(i + 1));
        gr7->SetCells(1, i, TFactoryTestForm::RoundedText(e.Level, FDesign.LevelStep));
        gr7->SetCells(2, i, TFactoryTestForm::RoundedText(e.Frequency, FDesign.FrequencyStep));
    }
}

void TSpurStep::NeedlesTick()
{
    if (!FRunning)
        return;
    // Disarmed while the tick works, so a timer event during the calibration cannot enter it
    // again. It is armed again at the end; the returns after Finish or a cancel leave it off.
    F.FOnTick = nullptr;
    if (F.FTestSeconds >= FDesign.RunLength) {
        Finish();
        return;
    }
    F.ShowProgress(F.FTestSeconds * 100 / FDesign.RunLength);
    // Renews the calibration once a period has passed, then requests a fresh random band, because
    // calibrating put the channel back on the full range.
    if (F.FStepSeconds >= FDesign.NormalPeriod) {
        F.FStepSeconds = 0;
        CalibrateForNeedles();
        if (!FRunning)
            return;
        SetRandomStimulus();
    }
    F.FOnTick = [this](TFactoryTestForm &) { NeedlesTick(); };
}

void TSpurStep::Finish()
{
    // Cleared first so that a late sweep or tick returns at once. FCompleted must be set before
    // the evaluation, or an empty list would get no verdict instead of passing with 0.
    FRunning = false;
    FCompleted = true;
    F.StopTest();
    EvaluateStep7();
    F.ShowTestInfo(U("Тест завершен"));
    F.ShowProgress(100);
    F.RestoreSweepDone();
}

void TSpurStep::bt7_calcelClick()
{
    // Another step's run is not this button's to stop.
    if (F.FBusy && !FRunning)
        return;
    // Unlike Finish, a cancel leaves FCompleted unset and does not evaluate; the needles found so
    // far stay in the grid.
    FRunning = false;
    F.StopTest();
    F.ShowProgress(-1);
    F.ShowTestInfo(U("Тестирование прервано"));
    F.RestoreSweepDone();
}
