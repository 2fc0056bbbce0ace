/*
 * Runs the S11 warm-up test from a table with one entry per model. A click takes the reference and
 * the starting temperature; from then on the form's one-second tick decides when a reading is due,
 * measures, evaluates, takes the next reference and re-arms itself until the schedule ends or the
 * instrument gets too hot. The grid holds the readings: evaluation derives the coefficients,
 * protocol maxima and verdict from it, in a live run and after loading alike. A cancel can arrive
 * during a wait, so FRunning is tested after each one.
 */
#include "DriftStep.h"

#include "DialogSeams.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Numbers.h"
#include "ReflectionReference.h"
#include "ScannerUnit.h"
#include "StepTools.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <cmath>
#include <memory>

namespace
{

using StepTools::ActiveTrace;
using StepTools::Scan;
using StepTools::U;

// Seconds for rows 1 onwards. There is one entry fewer than in HalfHourTimes, because row 0
// ("0:00") is filled at the start: 450 is entry 5 and belongs to row 6, "7:30".
const std::vector<int> HalfHourSchedule{60, 120, 180, 240, 300, 450, 600, 900, 1200, 1500, 1800};
const std::vector<const char *> HalfHourTimes{"0:00", "1:00",  "2:00",  "3:00",  "4:00",  "5:00",
                                              "7:30", "10:00", "15:00", "20:00", "25:00", "30:00"};

std::vector<int> Longer(std::vector<int> list, std::initializer_list<int> more)
{
    list.insert(list.end(), more);
    return list;
}

std::vector<const char *> Longer(std::vector<const char *> list,
                                 std::initializer_list<const char *> more)
{
    list.insert(list.end(), more);
    return list;
}

// Times needs exactly one entry more than Schedule, since evaluation walks rows 1 to Readings() of
// a grid built from Times. The table must stay below the half-hour lists: objects of one source
// file are initialised in order of definition, and these entries copy them.
const TDriftDesign Designs[] = {
    {"TFactoryTestT20",
     "Время; час : мин",
     {"Дрейф S11, дБ;до 4.2 ГГц", "Дрейф S11, дБ;до 5.4 ГГц", "Темп. стаб, дБ/°;до 4.2 ГГц",
      "Темп. стаб, дБ/°;до 5.4 ГГц"},
     {"0:00", "0:01", "0:02", "0:03", "0:04", "0:05", "0:06", "0:08", "0:10", "0:15", "0:20",
      "0:25", "0:30", "0:45"},
     85,
     5400,
     101,
     100,
     {85, 4200},
     {85, 5400},
     {60, 120, 180, 240, 300, 360, 480, 600, 900, 1200, 1500, 1800, 2700},
     70.0,
     false,
     0.02,
     0.25},
    {"TFactoryTestT50",
     "Время; мин",
     {"Дрейф S11, дБ;до 4.8 ГГц", "Дрейф S11, дБ;до 14 ГГц", "Темп. стаб, дБ/°;до 4.8 ГГц",
      "Темп. стаб, дБ/°;до 14 ГГц"},
     HalfHourTimes,
     85,
     14000,
     201,
     100,
     {85, 4750},
     {85, 14000},
     HalfHourSchedule,
     70.0,
     false,
     0.01,
     0.04},
    {"TFactoryTestT55",
     "Время; мин",
     {"Дрейф S11, дБ;до 4.8 ГГц", "Дрейф S11, дБ;до 15 ГГц", "Темп. стаб, дБ/°;до 4.8 ГГц",
      "Темп. стаб, дБ/°;до 15 ГГц"},
     HalfHourTimes,
     85,
     15000,
     201,
     100,
     {85, 4799},
     {85, 15000},
     HalfHourSchedule,
     70.0,
     false,
     0.02,
     0.08},
    {"TFactoryTestT70",
     "Время; мин",
     {"Дрейф S11, дБ;до 4 ГГц", "Дрейф S11, дБ;до 18 ГГц", "Темп. стаб, дБ/°;до 4 ГГц",
      "Темп. стаб, дБ/°;до 18 ГГц"},
     Longer(HalfHourTimes, {"35:00", "40:00"}),
     1,
     18000,
     801,
     300,
     {1, 4000},
     {1, 18000},
     Longer(HalfHourSchedule, {2100, 2400}),
     79.0,
     true,
     0.004,
     0.015},
    {"TFactoryTestT25",
     "Время; мин",
     {"Дрейф S11, дБ;до 2 ГГц", "Дрейф S11, дБ;до 6 ГГц", "Темп. стаб, дБ/°;до 2 ГГц",
      "Темп. стаб, дБ/°;до 6 ГГц"},
     HalfHourTimes,
     1,
     6000,
     201,
     100,
     {1, 2000},
     {1, 6000},
     HalfHourSchedule,
     70.0,
     false,
     0.004,
     0.015},
    {"TFactoryTestTD25",
     "Время; мин",
     {"Дрейф S11, дБ;до 2 ГГц", "Дрейф S11, дБ;до 6 ГГц", "Темп. стаб, дБ/°;до 2 ГГц",
      "Темп. стаб, дБ/°;до 6 ГГц"},
     HalfHourTimes,
     1,
     6000,
     201,
     100,
     {1, 2000},
     {1, 6000},
     HalfHourSchedule,
     70.0,
     false,
     0.004,
     0.015},
};

// "#0.###" and "##0.#" as the Russian forms show them.
QString CommaText(double value, int decimals)
{
    return FormatUpToDecimals(value, decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The larger magnitude of a trace's extremes over a range (dB).
bool RangeDrift(double low, double high, double &drift)
{
    const TMeasurement *trace = ActiveTrace(0);
    if (!trace || trace->GetPointCount() == 0)
        return false;
    const TTraceStatistics s = trace->GetRangeStatistics(low, high, false);
    // Extremes of -0.015 and 0.010 dB give a drift of 0.015 dB; the sign is dropped here.
    drift = std::max(std::fabs(s.Min), std::fabs(s.Max));
    return std::isfinite(drift);
}

} // namespace

const TDriftDesign *DriftDesignOf(const QString &className)
{
    return StepTools::DesignOf(Designs, className);
}

void AddDriftStep(TFactoryTestForm &form)
{
    if (const TDriftDesign *design = DriftDesignOf(form.ClassName()))
        form.AddStep(std::make_unique<TDriftStep>(form, *design));
}

TDriftStep::TDriftStep(TFactoryTestForm &form, const TDriftDesign &design)
    : F(form), FDesign(design)
{
    BuildPage();
}

void TDriftStep::BuildPage()
{
    QWidget *page = F.StepPage(5);
    if (!page)
        return;
    lb5 = StepTools::MakeStepTitle(page, "lb5", "5. Температурная стабильность S11");
    lbMeasure5 = new QLabel(U(" Измерение дрейфа S11 "), page);
    lbMeasure5->setObjectName(QStringLiteral("lbMeasure5"));
    lbMeasure5->setAutoFillBackground(true);
    lbMeasure5->setGeometry(400, 14, 160, 20);
    SetBlink(false);

    std::vector<const char *> titles{FDesign.TimeTitle, "Температура;°С"};
    // Columns: 0 time, 1 temperature, 2 and 3 the drifts of ranges A and B, 4 and 5 their
    // coefficients; evaluation and the report address them by these numbers.
    titles.insert(titles.end(), FDesign.Titles.begin(), FDesign.Titles.end());
    const std::vector<int> widths{90, 90, 100, 100, 110, 110};
    std::vector<std::vector<const char *>> rows;
    for (const char *time : FDesign.Times)
        rows.push_back({time});
    gr5 = StepTools::MakeResultGrid(page, "gr5", titles, widths, rows, {int(rows.size()) - 1},
                                    44);

    const int below = gr5->geometry().bottom() + 8;
    lb51 = new QLabel(U("Максимум:"), page);
    lb51->setObjectName(QStringLiteral("lb51"));
    lb51->setGeometry(10 + 90 + 90 + 100, below, 100, 20);
    int left = 10 + 1 + 90 + 90 + 100 + 100;
    for (QLabel **label : {&lb52, &lb53}) {
        *label = new QLabel(QStringLiteral("0,00"), page);
        (*label)->setObjectName(label == &lb52 ? QStringLiteral("lb52") : QStringLiteral("lb53"));
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->setGeometry(left, below, 110, 20);
        left += 110;
    }

    bt5_m = StepTools::MakeMeasureButton(page, "bt5_m", [this] { bt5_mClick(); });
    bt5_calcel = new QPushButton(U("Отменить"), page);
    bt5_calcel->setObjectName(QStringLiteral("bt5_calcel"));
    bt5_calcel->setAutoDefault(false);
    bt5_calcel->setGeometry(650, 80, 110, 28);
    QObject::connect(bt5_calcel, &QPushButton::clicked, bt5_calcel, [this] { bt5_calcelClick(); });
}

void TDriftStep::SetBlink(bool on)
{
    FBlink = on;
    if (!lbMeasure5)
        return;
    QPalette palette = lbMeasure5->palette();
    palette.setColor(QPalette::Window,
                     on ? QColor(Qt::green) : lbMeasure5->parentWidget()->palette().button().color());
    lbMeasure5->setPalette(palette);
}

bool TDriftStep::Save(TCustomIniFile &ini)
{
    // Columns 4 and 5 are not stored, because Load() derives them again. Row 0 is included: its
    // temperature is the start of the first interval.
    return TFactoryTestForm::SaveGridCells(ini, QStringLiteral("5"), *gr5, 1, 0, 3, Readings());
}

void TDriftStep::Load(const TCustomIniFile &ini)
{
    TFactoryTestForm::LoadGridCells(ini, QStringLiteral("5"), *gr5, 1, 0, 3, Readings());
    EvaluateStep5();
}

void TDriftStep::Clear()
{
    TFactoryTestForm::ClearGridCells(*gr5, 1, 0, 3, Readings());
    EvaluateStep5();
}

void TDriftStep::EvaluateStep5()
{
    double maxA = 0;
    double maxB = 0;
    bool anyA = false;
    bool anyB = false;
    bool complete = true;
    for (int i = 1; i <= Readings(); ++i) {
        const bool temperatures = gr5->IsNumber(1, i - 1) && gr5->IsNumber(1, i);
        // Each row is set against the one before it: 30.0 to 32.0 degrees with a drift of 0.010 dB
        // gives 0.005 dB per degree.
        const double dT = temperatures ? gr5->Values(1, i) - gr5->Values(1, i - 1) : 0;
        // A rise of 0.1 degrees or less says nothing about the drift.
        if (!temperatures || !(dT > 0.1 + 1e-9)) {
            // The 1e-9 above keeps a rise of exactly 0.1 out: 30.1 - 30.0 comes out slightly
            // larger than 0.1 in binary. One such row is enough to withhold the verdict, while the
            // maxima still come from the other rows.
            gr5->SetCells(4, i, QString());
            gr5->SetCells(5, i, QString());
            complete = false;
            continue;
        }
        struct {
            int Column;
            double &Max;
            bool &Any;
        } coefficients[] = {{2, maxA, anyA}, {3, maxB, anyB}};
        for (auto &c : coefficients) {
            if (!gr5->IsNumber(c.Column, i)) {
                gr5->SetCells(c.Column + 2, i, QString());
                complete = false;
                continue;
            }
            const double k = gr5->Values(c.Column, i) / dT;
            c.Max = std::max(c.Max, std::fabs(k));
            c.Any = true;
            gr5->SetCells(c.Column + 2, i, TFactoryTestForm::RoundedText(k, 0.001));
        }
    }
    // StepRow counts from zero, so entry 4 is step 5. The maxima go into the two rows below the
    // step's first row.
    const int row = F.Design().StepRow.size() > 4 ? F.Design().StepRow[4] : -1;
    if (row >= 0) {
        F.grProtocol->SetCells(3, row + 1,
                               anyA ? TFactoryTestForm::RoundedText(maxA, 0.001) : QString());
        F.grProtocol->SetCells(3, row + 2,
                               anyB ? TFactoryTestForm::RoundedText(maxB, 0.001) : QString());
    }
    if (lb52) {
        lb52->setText(CommaText(maxA, 3));
        lb53->setText(CommaText(maxB, 3));
    }
    // The limits are compared with the unrounded maxima: 0.0044 is shown as 0.004 but exceeds a
    // limit of 0.004. The 1e-12 lets a value equal to the limit pass despite rounding errors.
    if (complete)
        F.SetStepVerdict(4, maxA <= FDesign.LimitA + 1e-12 && maxB <= FDesign.LimitB + 1e-12);
    else
        F.ClearStepVerdict(4);
}

// Sets the zero from which the next row's drift is measured, in one of two ways. A response
// calibration is made anew each time; a memory reference needs its own sweep only the first time,
// because later the trace still holds the reading just taken.
bool TDriftStep::TakeReference(bool first)
{
    if (!FDesign.MemoryReference)
        return OpenResponseCalibration();
    TMeasurement *trace = ActiveTrace(0);
    if (first) {
        if (!WaitFrm->Execute(U("Нормализация S11"), false) || !FRunning)
            return false;
        // The trace is looked up again, as the wait lets other handlers run that may have changed
        // the trace list.
        trace = ActiveTrace(0);
        if (!trace || !trace->Memories)
            return false;
        // The math mode is set once here and stays for the later references.
        trace->Memories->Clear();
        const bool stored = trace->Memories->DataToMemory();
        trace->SetDataMath(MathDiv);
        return stored;
    }
    if (!trace || !trace->Memories)
        return false;
    // The old memory is deleted before the new one is stored; without that, memories would pile up
    // with each reading.
    trace->Memories->DeleteActive();
    return trace->Memories->DataToMemory();
}

void TDriftStep::Arm()
{
    // Step5Tick() drops the tick handler before it measures; setting it again only here, once the
    // reference is taken, keeps a tick from entering a measurement in progress.
    F.FOnTick = [this](TFactoryTestForm &) { Step5Tick(); };
    F.RestoreSweepDone();
}

void TDriftStep::bt5_mClick()
{
    if (F.FBusy)
        return;
    const double t = Scan().GetTemperature();
    if (t > -10.0) {
        TMessageBoxRequest question;
        question.Text = U("Температура = ") + CommaText(t, 1) +
                        U(" °С. Продолжить тестирование?");
        question.Caption = U("Предупреждение");
        question.Buttons = mbOkCancel;
        question.Icon = miWarning;
        if (ShowMessageBox(question) != idOk)
            return;
    }
    // The schedule counts from this call, so the time spent on the reference is part of the first
    // interval.
    F.StartTest();
    FRunning = true;
    FNextRow = 1;
    F.FOnCancel = [this] { bt5_calcelClick(); };
    Clear();
    F.SetupTrace(0, 0, 0, 0.1, 0.0);
    SetLinearSweep(FDesign.Start, FDesign.Stop, FDesign.Points, FDesign.IfBandwidth);
    // A failed reference does not end the run: its row stays empty, and the next reading makes
    // another attempt.
    FReferenceTaken = TakeReference(true);
    if (!FRunning)
        return;
    gr5->SetCells(1, 0, TFactoryTestForm::RoundedText(Scan().GetTemperature(), 0.01));
    EvaluateStep5();
    Arm();
}

void TDriftStep::Step5Tick()
{
    if (!FRunning)
        return;
    SetBlink(!FBlink);
    const int seconds = F.FTestSeconds;
    const int duration = FDesign.Schedule.back();
    F.ShowProgress(std::min(seconds, duration) * 100 / duration);
    // A reading is due once its second has come, also when a tick was
    // missed; the overheat reading goes into the next row at once.
    const bool due = FNextRow <= Readings() && seconds >= FDesign.Schedule[FNextRow - 1];
    double t = Scan().GetTemperature();
    if (!due && !(t > FDesign.OverheatLimit))
        return;

    // The timer keeps running during the wait; with the handler still set, the next tick would
    // start a second measurement inside this one.
    F.FOnTick = nullptr;
    const int row = FNextRow;
    const bool done = WaitFrm->Execute(U("Выполнение измерений"), false);
    if (!FRunning)
        return;
    if (row <= Readings()) {
        // The row is used up even when the reading fails, so that the schedule goes on; the gap
        // then withholds the verdict.
        ++FNextRow;
        double driftA = 0;
        double driftB = 0;
        if (done && FReferenceTaken && RangeDrift(FDesign.RangeA.first, FDesign.RangeA.second, driftA) &&
            RangeDrift(FDesign.RangeB.first, FDesign.RangeB.second, driftB)) {
            t = Scan().GetTemperature();
            gr5->SetCells(1, row, TFactoryTestForm::RoundedText(t, 0.01));
            gr5->SetCells(2, row, TFactoryTestForm::RoundedText(driftA, 0.001));
            gr5->SetCells(3, row, TFactoryTestForm::RoundedText(driftB, 0.001));
        }
    }
    EvaluateStep5();

    t = Scan().GetTemperature();
    if (F.FTestSeconds < duration && FNextRow <= Readings() && t < FDesign.OverheatLimit) {
        FReferenceTaken = TakeReference(false);
        if (!FRunning)
            return;
        Arm();
        return;
    }
    // Only a model with a memory reference is put into stand-by; with the others an overheat ends
    // the run with the normal message.
    Finish(FDesign.MemoryReference && t > FDesign.OverheatLimit);
}

void TDriftStep::Finish(bool overheat)
{
    FRunning = false;
    F.StopTest();
    SetBlink(false);
    if (overheat) {
        Scan().Abort();
        Scan().SetStandby(true);
        F.ShowTestInfo(U("Перегрев!"));
    } else {
        F.ShowTestInfo(U("Тест завершен"));
    }
    F.RestoreSweepDone();
}

void TDriftStep::bt5_calcelClick()
{
    // Another step's run is not this button's to stop.
    if (F.FBusy && !FRunning)
        return;
    // Clearing the flag makes a click or tick handler that is still inside a wait return without
    // writing readings or restarting the sweep.
    FRunning = false;
    F.StopTest();
    SetBlink(false);
    F.ShowProgress(-1);
    F.ShowTestInfo(U("Тестирование прервано"));
}
