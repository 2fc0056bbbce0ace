// Step 4 of every protocol: the trace noise of the receivers, the standard
// deviation (dB) over frequency of A and R normalised by a memory trace and
// of S11 normalised by a response calibration on the Open, at the IF
// bandwidths 1 kHz and 30 kHz and, for S11, at the low source level. The
// sweep plan, the board handling, the grid and the limits are a table per
// model.

#pragma once

#include "FactoryTestForm.h"

#include <vector>

class QLabel;
class QPushButton;

// How a model's board sets the source level for the step.
enum class TNoiseBoard {
    // The scanner's low-power flag.
    LowPower,
    // LX55: constant output codes 0, corrections off, then the flag.
    Lx55,
    // TDK70: no low level; the end gives the channel one S11 trace.
    Tdk70,
    // TD25: the attenuator's constant code 0 (high) and 31 (low).
    Td25,
};

// What a cancel does.
enum class TNoiseCancel {
    // Evaluate what was measured and stop.
    Stop,
    // The normal end of the step.
    End,
    // Go on with the next sweep.
    Skip,
};

// One standard deviation: trace, window (MHz, From below zero: the whole
// sweep) and the grid row it goes to.
struct TNoiseCell {
    int Trace;
    double From;
    double To;
    int Row;
};

struct TNoiseSweep {
    bool Low;
    // Start below zero: only the IF bandwidth changes. Points 0: kept.
    double Start;
    double Stop;
    int Points;
    int IfBandwidth;
    // Normalisations before the measurement.
    bool Open;
    bool Memory;
    const char *Caption;
    std::vector<TNoiseCell> Cells;
    TNoiseCancel OnCancel;
    // An Open that was not measured: Skip goes on without S11 cells.
    TNoiseCancel OnOpenCancel;
};

// One protocol value: the largest of the grid rows First to Last.
struct TNoiseEntry {
    int First;
    int Last;
    int Offset;
    double Limit;
};

struct TNoiseDesign {
    const char *ClassName;
    std::vector<const char *> Titles;
    std::vector<int> Widths;
    // Texts of the columns left of the measured one, row by row.
    std::vector<std::vector<const char *>> Rows;
    std::vector<int> Lines;
    int MeasuredColumn;
    // T20 copies each value into its maximum column; the others (but T70)
    // rewrite the measured cell.
    bool MaximumColumn;
    bool RewriteCells;
    std::vector<TNoiseEntry> Entries;
    std::vector<TNoiseSweep> Sweeps;
    TNoiseBoard Board;
    // T70 normalises S11 by a memory trace as well.
    bool MemoryS11;
};

// The model's table, null for a form without this step.
const TNoiseDesign *NoiseDesignOf(const QString &className);

class TChannelNoiseStep : public TFactoryStep
{
public:
    TChannelNoiseStep(TFactoryTestForm &form, const TNoiseDesign &design);

    void Evaluate() override { EvaluateStep4(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void bt4_mClick();
    void EvaluateStep4();

    const TNoiseDesign &Design() const { return FDesign; }

    QLabel *lb4 = nullptr;
    QPushButton *bt4_m = nullptr;
    TTableGrid *gr4 = nullptr;

private:
    void BuildPage();
    void Prepare();
    void SetLowLevel();
    void EnterLowLevel();
    void SetStimulus(const TNoiseSweep &sweep);
    // False when the Open was not measured.
    bool NormaliseByOpen(bool &kitSelected);
    bool NormaliseByMemory();
    void TakeCells(const TNoiseSweep &sweep, bool openMeasured);
    void RestoreBoard();
    void Finish(bool normalEnd);

    TFactoryTestForm &F;
    const TNoiseDesign &FDesign;
};

// Adds step 4 to a form that has it.
void AddChannelNoiseStep(TFactoryTestForm &form);
