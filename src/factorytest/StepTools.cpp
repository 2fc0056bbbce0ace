/*
 * Shared helpers for the factory steps: access to the scanner and the active view's objects, sweep
 * setup, normalisation, level modes and the building of a step's page. A step normally makes a
 * TStepRun after starting a test, sets the sweep, normalises where needed and then reads traces.
 * The lookups fetch the current view each time and return null when it is missing, so results
 * should be tested again after a wait. The two normalising helpers return false when the run ended
 * or no reference was obtained.
 */
#include "StepTools.h"

#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "FactoryTestForm.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MemoryList.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SynthezLX55.h"
#include "SynthezTD25.h"
#include "WaitUnit.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace StepTools
{

// Needs the scanner module to exist already, unlike the lookups below, which answer null.
TScanner &Scan()
{
    return *ScannerModule->Scanner;
}

TRange *ActiveRange()
{
    return MainFrm ? MainFrm->GetActiveRange() : nullptr;
}

TMeasureList *ActiveTraces()
{
    return MainFrm && MainFrm->GetActiveView() ? MainFrm->GetActiveView()->MeasureList : nullptr;
}

TMeasurement *ActiveTrace(int index)
{
    TMeasureList *list = ActiveTraces();
    return list && index >= 0 && index < list->Count() ? list->GetItem(index) : nullptr;
}

// The cancel handler captures this object, so it must stay in place until its destructor removes
// the handler.
TStepRun::TStepRun(TFactoryTestForm &form, std::function<void(bool)> finish)
    : FForm(form), FFinish(std::move(finish))
{
    FForm.FOnCancel = [this] { End(false); };
}

// The handler goes first, so the form cannot call into an object being destroyed. After a cancel,
// End finds the run already finished and does nothing.
TStepRun::~TStepRun()
{
    FForm.FOnCancel = nullptr;
    End(false);
}

void TStepRun::End(bool normalEnd)
{
    if (FFinished)
        return;
    // Set before the callback, so a cancel raised from within it cannot run it a second time.
    FFinished = true;
    FFinish(normalEnd);
}

void SetSweepRange(double start, double stop, int points, int ifBandwidth, double outputPower)
{
    TRange *range = ActiveRange();
    if (!range)
        return;
    range->BeginUpdate();
    range->SetStartFrequency(start);
    range->SetStopFrequency(stop);
    range->SetPointCount(points);
    range->SetIFBandwidth(ifBandwidth);
    range->SetSweepType(0);
    // NaN means the output power is left as it is.
    if (!std::isnan(outputPower))
        range->SetOutputPower(outputPower);
    range->EndUpdate();
}

// kitSelected is both input and output: a caller that keeps it across calls selects kit 0 once,
// and later normalisations skip that. Error terms are computed only after the standard is
// confirmed as measured.
bool NormaliseByOpen(TFactoryTestForm &form, bool &kitSelected)
{
    if (!kitSelected && CalKitsModule && CalKitsModule->Kits) {
        CalKitsModule->Kits->SelectKit(0);
        kitSelected = true;
    }
    if (!MainFrm || !MainFrm->GetActiveView())
        return false;
    Calibrator->Calibrate(MainFrm->ActiveViewIndex(), 2, true);
    // The form may have closed while the Open was measured.
    if (!form.FBusy || !MainFrm->GetActiveView())
        return false;
    TCalibr *calibration = MainFrm->GetActiveView()->GetCalibration();
    if (!calibration || !calibration->IsStandardMeasured(2, 0))
        return false;
    calibration->ComputeErrorTerms(2, true);
    return true;
}

// Takes a fresh sweep as the reference and divides later data by it, so an unchanged trace gives a
// ratio of 1, or 0 dB. The old memories are cleared only after the sweep succeeded.
bool MemoryReference(TFactoryTestForm &form)
{
    if (!WaitFrm->Execute(U("Выполнение измерений"), false) || !form.FBusy)
        return false;
    TMeasurement *trace = ActiveTrace(0);
    if (!trace || !trace->Memories)
        return false;
    // A memory left from an earlier run would not be this sweep.
    trace->Memories->Clear();
    trace->Memories->DataToMemory();
    trace->SetDataMath(MathDiv);
    return true;
}

// The scan is stopped before the level mode changes and its list rebuilt afterwards, so that the
// list is made with the new mode. The rebuild happens even without this synthesizer object.
void StandardLx55Level()
{
    Scan().Stop();
    if (SynthLX55)
        SynthLX55->LevelControl = TLx55LevelControl::StandartCalibration;
    Scan().RebuildScanList();
}

void StandardTd25Level()
{
    Scan().Stop();
    if (SynthTD25) {
        SynthTD25->cbAttenuator10dB = false;
        SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbStandartCalibration;
    }
    Scan().RebuildScanList();
}

void CorrectionsOn()
{
    Calibrator->SetReceiverCorrectionDisabled(false);
    Calibrator->SetFactoryCorrectionDisabled(false);
}

QLabel *MakeStepTitle(QWidget *page, const char *name, const char *text)
{
    auto *label = new QLabel(U(text), page);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(10, 14, 500, 20);
    return label;
}

QPushButton *MakeMeasureButton(QWidget *page, const char *name, std::function<void()> onClick)
{
    auto *button = new QPushButton(U("Измерить"), page);
    button->setObjectName(QLatin1String(name));
    // Keeps Enter in a dialog from starting a measurement through this button.
    button->setAutoDefault(false);
    button->setGeometry(650, 44, 110, 28);
    // With the button as context the connection ends with it, but whatever onClick captures must
    // live as long as clicks can come.
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

// Format is padded to the row count before it is indexed, so the grid needs its rows first. For
// six rows and the list {2}, entry 2 of each column becomes "_".
void MarkLines(TTableGrid &grid, const std::vector<int> &rows)
{
    for (int c = 0; c < grid.ColCount(); ++c) {
        TTableColumn *column = grid.Columns(c);
        while (column->Format.size() < grid.RowCount())
            column->Format.append(QString());
        for (int r : rows)
            if (r < grid.RowCount())
                column->Format[r] = QStringLiteral("_");
    }
}

// widths needs an entry for each title.
void SetupGrid(TTableGrid &grid, const std::vector<const char *> &titles,
               const std::vector<int> &widths, int rows)
{
    grid.SetColCount(int(titles.size()));
    grid.SetRowCount(rows);
    grid.SetDefRowHeight(20);
    grid.SetHeaderLine(2);
    grid.SetReadOnly(true);
    grid.SetEnabled(false);
    for (int c = 0; c < int(titles.size()); ++c) {
        TTableColumn *column = grid.Columns(c);
        column->SetTitle(U(titles[c]));
        column->SetWidth(widths[c]);
        column->HorzAlign = haCenter;
        column->ReadOnly = true;
    }
}

// Adds 2 to the column widths: 150 and 150 give 302.
int TotalWidth(const std::vector<int> &widths)
{
    int sum = 2;
    for (int w : widths)
        sum += w;
    return sum;
}

} // namespace StepTools

namespace StepTools
{

// The grid is sized before cells are filled. A row may have fewer texts than there are columns;
// the rest, such as the measurement column, is left for the step to fill.
TTableGrid *MakeResultGrid(QWidget *page, const char *name, const std::vector<const char *> &titles,
                           const std::vector<int> &widths,
                           const std::vector<std::vector<const char *>> &rows,
                           const std::vector<int> &lines, int top)
{
    auto *grid = new TTableGrid(page);
    grid->setObjectName(QLatin1String(name));
    SetupGrid(*grid, titles, widths, int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[r].size()); ++c)
            grid->SetCells(c, r, U(rows[r][c]));
    MarkLines(*grid, lines);
    FitGridHeight(*grid, 10, top, TotalWidth(widths));
    return grid;
}

} // namespace StepTools
