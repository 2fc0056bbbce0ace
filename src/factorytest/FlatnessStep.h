// Step 3 of every protocol: the ripple (peak to peak) of the receiver
// readings A and R and of S11 over each band at the high and the low source
// level, and the mean level of A and R per band against its window. The
// step sweeps the active channel with the factory correction off; what
// differs between the models (sweep plan, board handling, grids, limits)
// is a table per form.

#pragma once

#include "FactoryTestForm.h"

#include <memory>
#include <vector>

class QLabel;
class QPushButton;

// How a model's board sets the source level for the step.
enum class TFlatnessBoard {
    // The scanner's low-power flag.
    LowPower,
    // LX55: a constant output-A code while the step runs, then the flag.
    Lx55,
    // TDK70: one constant DAC code for both sweeps.
    Tdk70,
    // TD25: the attenuator's constant code is the level of each sweep.
    Td25,
};

// What a cancel during a sweep does.
enum class TFlatnessCancel {
    // Evaluate what was measured and stop; the sweep callback stays as the
    // wait window left it.
    Stop,
    // The normal end of the step.
    End,
    // Skip this sweep and go on with the next.
    Skip,
};

struct TFlatnessSweep {
    // Start below zero: the stimulus is kept. Points 0: points and IF
    // bandwidth are kept.
    double Start;
    double Stop;
    int Points;
    int IfBandwidth;
    // -1 kept; otherwise 0 high, 1 low (TD25: the attenuator code).
    int Level;
    // NaN: kept.
    double ReferenceAR;
    double ReferenceS11;
    double Scale;
    // Rows of the ripple grid for A, R and S11, of the level grid for A and
    // R; -1 none.
    int Ripple[3];
    int Mean[2];
    // The level grid's rows come from four band windows (MHz).
    bool Windows;
    // A board change after the stimulus, so the next sweep uses it.
    bool RebuildAfterStimulus;
    TFlatnessCancel OnCancel;
};

struct TFlatnessGroup {
    int First;
    int Last;
    double Limit;
};

struct TFlatnessDesign {
    const char *ClassName;
    std::vector<const char *> RippleTitles;
    std::vector<int> RippleWidths;
    // Texts of the columns left of the measured one, row by row.
    std::vector<std::vector<const char *>> RippleRows;
    std::vector<int> RippleLines;
    const char *BandTitle;
    std::vector<const char *> Bands;
    std::vector<const char *> Tolerances;
    std::vector<int> MeanLines;
    // First row of the R block of the level grid.
    int MeanRBlock;
    std::vector<std::pair<double, double>> Windows;
    TFlatnessGroup Groups[4];
    std::vector<TFlatnessSweep> Sweeps;
    TFlatnessBoard Board;
    // The normal end puts the source back on the high level.
    bool HighAtEnd;
};

// The model's table, null for a form without this step.
const TFlatnessDesign *FlatnessDesignOf(const QString &className);

class TFlatnessStep : public TFactoryStep
{
public:
    TFlatnessStep(TFactoryTestForm &form, const TFlatnessDesign &design);

    void Evaluate() override { EvaluateStep3(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void bt3_mClick();
    void EvaluateStep3();

    int MeasuredColumn() const { return int(FDesign.RippleTitles.size()) - 2; }

    QLabel *lb31 = nullptr;
    QLabel *lb32 = nullptr;
    QPushButton *bt3_m = nullptr;
    TTableGrid *gr31 = nullptr;
    TTableGrid *gr32 = nullptr;

private:
    void BuildPage();
    void PrepareBoard();
    void RestoreBoard();
    void SetLevel(int level);
    void SetupSweep(const TFlatnessSweep &sweep);
    void TakeResults(const TFlatnessSweep &sweep);
    void Finish(bool normalEnd);

    TFactoryTestForm &F;
    const TFlatnessDesign &FDesign;
};

// Adds step 3 to a form that has it.
void AddFlatnessStep(TFactoryTestForm &form);
