/*
 * Runs a before/after comparison, with two linked step objects covering steps 8 and 9 of a form.
 * BeforeClick starts the test, sets the sweep and stores in the form whether the normalisation
 * succeeded; the test then stays open until AfterClick measures again, writes the largest
 * deviation to the grid and closes it. Evaluate turns that one cell into a protocol entry and a
 * verdict, so Load and Clear go through it too. FArmed marks the step that owns the open test; a
 * cancel clears it, which is why both handlers check it again after their blocking call.
 */
#include "MechanicalStep.h"

#include "CalKitsDM.h"
#include "DialogSeams.h"
#include "Numbers.h"
#include "Measurement.h"
#include "ReflectionReference.h"
#include "StepTools.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <memory>

namespace
{

using StepTools::ActiveTrace;
using StepTools::U;

// Only T20 judges step 8 over less than its sweep: 85 to 4200 out of 85 to 5400 MHz. The rows are
// positional, so a field added to the struct needs its value at the same place in each row.
const TMechanicalDesign Designs[] = {
    {"TFactoryTestT20", 85, 5400, 201, {85, 4200}, {85, 5400}, 0.025, 0.2, "0,025"},
    {"TFactoryTestT25", 1, 6000, 101, {1, 6000}, {1, 6000}, 0.005, 0.02, ""},
    {"TFactoryTestTD25", 1, 6000, 101, {1, 6000}, {1, 6000}, 0.005, 0.02, ""},
    {"TFactoryTestT50", 85, 14000, 101, {85, 14000}, {85, 14000}, 0.075, 0.075, ""},
    {"TFactoryTestT55", 85, 15000, 101, {85, 15000}, {85, 15000}, 0.075, 0.075, ""},
    {"TFactoryTestT70", 1, 5999, 101, {1, 5999}, {1, 5999}, 0.005, 0.02, ""},
};

} // namespace

const TMechanicalDesign *MechanicalDesignOf(const QString &className)
{
    return StepTools::DesignOf(Designs, className);
}

void AddMechanicalSteps(TFactoryTestForm &form)
{
    const TMechanicalDesign *design = MechanicalDesignOf(form.ClassName());
    if (!design)
        return;
    auto step8 = std::make_unique<TMechanicalStep>(form, *design, 8);
    auto step9 = std::make_unique<TMechanicalStep>(form, *design, 9);
    // The links are plain pointers taken before the moves. Moving a unique_ptr leaves the object
    // at its address, so they hold as long as the form keeps both steps.
    step8->Partner = step9.get();
    step9->Partner = step8.get();
    form.AddStep(std::move(step8));
    form.AddStep(std::move(step9));
}

TMechanicalStep::TMechanicalStep(TFactoryTestForm &form, const TMechanicalDesign &design,
                                 int number)
    : F(form), FDesign(design), FNumber(number)
{
    BuildPage();
}

// The flag lives in the form, so even a const method can hand out a writable reference to it.
bool &TMechanicalStep::Calibrated() const
{
    return FNumber == 8 ? F.FStep8Calibrated : F.FStep9Calibrated;
}

void TMechanicalStep::BuildPage()
{
    QWidget *page = F.StepPage(FNumber);
    if (!page)
        return;
    const QByteArray n = QByteArray::number(FNumber);
    lbTitle = StepTools::MakeStepTitle(
        page, ("lb" + n).constData(),
        FNumber == 8 ? "8. Определение устойчивости разъема к механическому воздействию"
                     : "9. Определение устойчивости корпуса к механическому воздействию");
    lbTitle->resize(620, 20);
    auto *label = new QLabel(U("Измерить порт:"), page);
    label->setObjectName(QLatin1String("lb" + n + "1"));
    label->setGeometry(10, 44, 200, 20);
    gr = StepTools::MakeResultGrid(
        page, ("gr" + n).constData(), {"Порт", "Отклонение после;воздействия, дБ"}, {100, 150},
        {{"1", FNumber == 8 ? FDesign.GridText8 : ""}}, {}, 70);
    auto button = [&](const char *name, const char *text, int top, void (TMechanicalStep::*click)()) {
        auto *b = new QPushButton(U(text), page);
        b->setObjectName(QLatin1String("bt" + n + name));
        b->setAutoDefault(false);
        b->setGeometry(620, top, 140, 28);
        QObject::connect(b, &QPushButton::clicked, b, [this, click] { (this->*click)(); });
        return b;
    };
    btBefore = button("_Before", "До воздействия", 44, &TMechanicalStep::BeforeClick);
    btAfter = button("_After", "После воздействия", 80, &TMechanicalStep::AfterClick);
}

void TMechanicalStep::Evaluate()
{
    // Steps count from 1 and StepRow from 0, so step 8 reads entry 7. A row of -1 means there is
    // no protocol line to fill; the verdict is still set.
    const std::size_t index = std::size_t(FNumber) - 1;
    const int row = F.Design().StepRow.size() > index ? F.Design().StepRow[index] : -1;
    double value = 0;
    if (TFactoryTestForm::GridRangeMax(value, 1, 0, 1, 0, *gr, true) & 1) {
        if (row >= 0)
            F.grProtocol->SetCells(3, row + 1, FormatFloatGeneral(value));
        const double limit = FNumber == 8 ? FDesign.Limit8 : FDesign.Limit9;
        // The tiny margin lets a cell equal to the limit pass despite binary rounding: against
        // 0.075, a cell of 0.075 passes and 0.076 fails.
        F.SetStepVerdict(int(index), std::fabs(value) <= limit + 1e-12);
    } else {
        if (row >= 0)
            F.grProtocol->SetCells(3, row + 1, QString());
        F.ClearStepVerdict(int(index));
    }
}

bool TMechanicalStep::Save(TCustomIniFile &ini)
{
    return TFactoryTestForm::SaveGridCells(ini, QString::number(FNumber), *gr, 1, 0, 1, 0);
}

void TMechanicalStep::Load(const TCustomIniFile &ini)
{
    TFactoryTestForm::LoadGridCells(ini, QString::number(FNumber), *gr, 1, 0, 1, 0);
    Evaluate();
}

void TMechanicalStep::Clear()
{
    TFactoryTestForm::ClearGridCells(*gr, 1, 0, 1, 0);
    Evaluate();
}

// Serves both a cancel and the normal end. A handler still waiting finds FArmed false and returns
// without touching results.
void TMechanicalStep::EndArmed()
{
    FArmed = false;
    F.StopTest();
    F.RestoreSweepDone();
}

void TMechanicalStep::BeforeClick()
{
    if (F.FBusy)
        return;
    // Starting the test forgets every earlier normalisation of the channel.
    F.StartTest();
    FArmed = true;
    F.FOnCancel = [this] { EndArmed(); };
    Clear();
    SetLinearSweep(FDesign.Start, FDesign.Stop, FDesign.Points, 100);
    F.SetupTrace(0, 0, 0, 0.05, 0.0);
    if (CalKitsModule && CalKitsModule->Kits)
        CalKitsModule->Kits->SelectKit(0);
    const bool calibrated = OpenResponseCalibration();
    // After a cancel EndArmed has already run, so the calibration flag is left alone.
    if (!FArmed)
        return;
    // Only a computed normalisation makes the after click meaningful.
    Calibrated() = calibrated;
}

void TMechanicalStep::AfterClick()
{
    // Another step's run is not this button's to end.
    if (F.FBusy && !FArmed && !(Partner && Partner->Armed()))
        return;
    if (!Calibrated()) {
        TMessageBoxRequest warning;
        warning.Text = U("Отсутствует калибровка до механического воздействия");
        warning.Caption = U("Предупреждение");
        warning.Buttons = mbOk;
        warning.Icon = miWarning;
        ShowMessageBox(warning);
        return;
    }
    // One step may finish while its partner holds the open test. Ownership moves here, so that
    // EndArmed leaves neither of them armed.
    if (Partner && Partner->Armed())
        Partner->FArmed = false;
    FArmed = true;
    F.FOnCancel = [this] { EndArmed(); };
    const bool done = WaitFrm->Execute(U("Выполнение измерений"), false);
    if (!FArmed)
        return;
    const TMeasurement *trace = ActiveTrace(0);
    if (done && trace && trace->GetPointCount() > 0) {
        const auto [low, high] = FNumber == 8 ? FDesign.Range8 : FDesign.Range9;
        const TTraceStatistics s = trace->GetRangeStatistics(low, high, true);
        // The larger magnitude counts whatever its sign: a minimum of -0.031 and a maximum of
        // 0.012 give 0.031.
        const double deviation = std::max(std::fabs(s.Min), std::fabs(s.Max));
        if (std::isfinite(deviation))
            gr->SetCells(1, 0, TFactoryTestForm::RoundedText(deviation, 0.001));
    }
    EndArmed();
    Evaluate();
}
