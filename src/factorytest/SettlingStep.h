// Step 6 of every protocol: how long the synthesizers need to settle after
// a frequency step. The active channel sweeps R against a reference sweep
// with eight measure delays, over the wide bands and over 300 MHz
// sub-bands; the settling time of a column is the shortest delay from
// which the scatter stays below twice the scatter at the longest delay.

#pragma once

#include "FactoryTestForm.h"

#include <utility>
#include <vector>

class QLabel;
class QPushButton;

// The synthesizer board whose measure delay the step sets.
enum class TSettlingBoard { LX, LX50, LX55, TDK70, TD25 };

struct TSettlingDesign {
    const char *ClassName;
    TSettlingBoard Board;
    int ResetDelay;
    // The eight delays (us): First, First + Step, ...
    int FirstDelay;
    int DelayStep;
    // The wide bands (MHz); T20 measures its one band twice per delay.
    std::vector<std::pair<double, double>> WideBands;
    bool Twice;
    std::vector<const char *> WideTitles;
    // IF bandwidth (Hz) of the delay sweeps.
    int MeasureIf;
    // Sub-bands of 300 MHz from FirstSubBand while the start is below
    // SubBandEnd; the centres in the titles with this many decimals.
    double FirstSubBand;
    double SubBandEnd;
    int CentreDecimals;
    int Limit;
    // T70 sets only start, stop and IF bandwidth after the first band.
    bool KeepPointsAfterFirst;
};

// The model's table, null for a form without this step.
const TSettlingDesign *SettlingDesignOf(const QString &className);

class TSettlingStep : public TFactoryStep
{
public:
    TSettlingStep(TFactoryTestForm &form, const TSettlingDesign &design);

    void Evaluate() override { EvaluateStep6(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void bt6_mClick();
    void EvaluateStep6();

    const TSettlingDesign &Design() const { return FDesign; }
    int WideColumns() const { return gr61->ColCount() - 1; }
    int SubBandColumns() const { return gr62->ColCount() - 1; }
    int Delay(int row) const { return FDesign.FirstDelay + row * FDesign.DelayStep; }

    QLabel *lb6 = nullptr;
    QPushButton *bt6_m = nullptr;
    TTableGrid *gr61 = nullptr;
    TTableGrid *gr62 = nullptr;

private:
    void BuildPage();
    void SetMeasureDelay(int us);
    void SetBand(double start, double stop, bool full);
    bool ReferenceSweep();
    // The eight delay sweeps into a column (a wide band: with progress, and
    // on T20 twice into two columns). False when the form closed meanwhile.
    bool DelaySweeps(TTableGrid &grid, int column, double start, double stop, bool wide);
    // The result of one column; false when its row 7 holds no number.
    bool EvaluateColumn(TTableGrid &grid, int column);

    TFactoryTestForm &F;
    const TSettlingDesign &FDesign;
    bool FFinished = false;
};

// Adds step 6 to a form that has it.
void AddSettlingStep(TFactoryTestForm &form);
