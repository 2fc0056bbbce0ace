// Step 7 of every protocol: spurs (needles) of the port-1 reflection. With
// an Open on port 1 the step normalises S11 to it, then sweeps the active
// channel again and again with random stimuli, finds the points that stand
// far out of each sweep's scatter, merges repeats at one frequency and
// lists the distinct spurs. At most 3 pass.

#pragma once

#include "FactoryTestForm.h"

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

// One spur: frequency (MHz) and level (dB).
struct NeedleFreq {
    double Frequency;
    double Level;
};

struct TSpurDesign {
    const char *ClassName;
    int RunLength;    // s
    int NormalPeriod; // s between normalisations
    int NormalIf;     // Hz
    int NormalPoints;
    // T55 sets the point count after the sweep type, and again after it.
    bool PointsAfterCal;
    int RandomIf; // Hz
    // |d - sigma| > 0.03 dB instead of |d| / sigma > 10.
    bool OffsetRule;
    double Window; // MHz
    double LevelStep, FrequencyStep;
};

const TSpurDesign *SpurDesignOf(const QString &className);

// The spurs of one sweep: values (dB) at stimuli (MHz).
std::vector<NeedleFreq> FindNeedles(const std::vector<double> &stimuli,
                                    const std::vector<double> &values, bool offsetRule);
// Sorted by frequency, each run of entries closer than window to the kept
// one collapsed into the strongest.
std::vector<NeedleFreq> MergeNeedles(std::vector<NeedleFreq> needles, double window);

class TSpurStep : public TFactoryStep
{
public:
    TSpurStep(TFactoryTestForm &form, const TSpurDesign &design);

    void Evaluate() override { EvaluateStep7(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void bt7_SignalNeedlesClick();
    void bt7_calcelClick();
    void EvaluateStep7();
    void NeedlesTick();
    void NeedlesSweepDone();
    // One analysed sweep of a run: its spurs join the list, which is shown;
    // more than 20 end the run, otherwise the next stimulus is set.
    void TakeSweep(const std::vector<double> &stimuli, const std::vector<double> &values);

    const TSpurDesign &Design() const { return FDesign; }
    bool Running() const { return FRunning; }
    bool Completed() const { return FCompleted; }
    const std::vector<NeedleFreq> &Needles() const { return FNeedles; }

    // low + (high - low) * r with r uniform in [0, 1]; tests script it.
    std::function<double(double low, double high)> RandomInRange;

    QLabel *lb7 = nullptr;
    QPushButton *bt7_SignalNeedles = nullptr;
    QPushButton *bt7_calcel = nullptr;
    TTableGrid *gr7 = nullptr;
    QLabel *Label1 = nullptr;
    TTableGrid *TableGrid1 = nullptr;

private:
    void BuildPage();
    void CalibrateForNeedles();
    void SetRandomStimulus();
    void MergeAndShowNeedles();
    void Finish();

    TFactoryTestForm &F;
    const TSpurDesign &FDesign;
    std::vector<NeedleFreq> FNeedles;
    bool FRunning = false;
    // A run ended by time or by the spur count: its count is a result,
    // none included.
    bool FCompleted = false;
};

void AddSpurStep(TFactoryTestForm &form);
