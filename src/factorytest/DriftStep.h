// Step 5 of every protocol: how far S11 of port 1 drifts while the
// instrument warms up. On the form's one-second tick the step reads the
// temperature and the largest S11 deviation of two frequency ranges on a
// schedule, takes its reference again after each reading and relates each
// interval's drift to its temperature rise (dB per degree).

#pragma once

#include "FactoryTestForm.h"

#include <utility>
#include <vector>

class QLabel;
class QPushButton;

struct TDriftDesign {
    const char *ClassName;
    // Titles of the time column and of columns 2 to 5.
    const char *TimeTitle;
    std::vector<const char *> Titles;
    std::vector<const char *> Times;
    double Start, Stop;
    int Points;
    int IfBandwidth;
    std::pair<double, double> RangeA, RangeB;
    // FTestSeconds at which rows 1, 2, ... are read; the last is the
    // step's duration.
    std::vector<int> Schedule;
    double OverheatLimit;
    // Memory normalisation (data / memory) instead of a response
    // calibration; such an instrument goes into stand-by when it overheats.
    bool MemoryReference;
    double LimitA, LimitB;
};

const TDriftDesign *DriftDesignOf(const QString &className);

class TDriftStep : public TFactoryStep
{
public:
    TDriftStep(TFactoryTestForm &form, const TDriftDesign &design);

    void Evaluate() override { EvaluateStep5(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void bt5_mClick();
    void bt5_calcelClick();
    void Step5Tick();
    void EvaluateStep5();

    const TDriftDesign &Design() const { return FDesign; }
    int Readings() const { return int(FDesign.Schedule.size()); }
    bool Running() const { return FRunning; }

    QLabel *lb5 = nullptr;
    QLabel *lbMeasure5 = nullptr;
    QLabel *lb51 = nullptr;
    QLabel *lb52 = nullptr;
    QLabel *lb53 = nullptr;
    QPushButton *bt5_m = nullptr;
    QPushButton *bt5_calcel = nullptr;
    TTableGrid *gr5 = nullptr;

private:
    void BuildPage();
    // Takes the reference; false when it was not taken.
    bool TakeReference(bool first);
    void Arm();
    void Finish(bool overheat);
    void SetBlink(bool on);

    TFactoryTestForm &F;
    const TDriftDesign &FDesign;
    bool FRunning = false;
    bool FBlink = false;
    // The next row to read (1 .. Readings()).
    int FNextRow = 1;
    // The reference in force was taken; a row read against a failed one
    // would relate a longer drift to its own rise.
    bool FReferenceTaken = false;
};

void AddDriftStep(TFactoryTestForm &form);
