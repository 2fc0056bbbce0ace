// The last two steps of every factory protocol. Standby: S11 normalised to
// the connected standard must not move across a standby cycle of the
// instrument. IF channels: with the channel in frequency-offset mode (the
// receivers held at 1000 MHz, the source swept around it) T20 measures the
// centre and the width of both IF pass bands, the other models read the
// receiver levels at three offsets against tolerances. Tables per model.

#pragma once

#include "FactoryTestForm.h"

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

// A band of the standby grid (MHz) and its limit (dB).
struct TStandbyBand {
    const char *Text;
    double From;
    double To;
    double Limit;
};

struct TStandbyDesign {
    const char *ClassName;
    // Protocol step number and the tab (grid, button, report section).
    int Step;
    int Tab;
    double Start;
    double Stop;
    std::vector<TStandbyBand> Bands;
    // T70 normalises by a memory trace instead of the Open.
    bool Memory;
    bool HourGlass;
};

// Bounds of a level (dB), shown as "мин Min, макс Max".
struct TIfLevel {
    double Min;
    double Max;
};

struct TIfDesign {
    const char *ClassName;
    int Step;
    int Tab;
    // T20: centre and width of the pass bands; else levels.
    bool Bandwidth;
    double Start;
    double Stop;
    double Reference;
    // Frequencies (MHz) and their column texts.
    std::vector<double> Frequencies;
    std::vector<const char *> FrequencyTexts;
    // Rows 0-2 receiver A, 3-5 receiver R.
    std::vector<TIfLevel> Levels;
    // T70 places three coupled markers at the frequencies.
    bool Markers;
};

const TStandbyDesign *StandbyDesignOf(const QString &className);
const TIfDesign *IfDesignOf(const QString &className);

class TStandbyStep : public TFactoryStep
{
public:
    TStandbyStep(TFactoryTestForm &form, const TStandbyDesign &design);

    void Evaluate() override { EvaluateStep(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void MeasureClick();
    void EvaluateStep();

    // The wait in standby; tests replace it.
    static std::function<void(std::uint32_t ms)> Sleep;

    QLabel *Label = nullptr;
    QPushButton *Button = nullptr;
    TTableGrid *Grid = nullptr;

private:
    bool Normalise();
    void StandbyCycle();

    TFactoryTestForm &F;
    const TStandbyDesign &FDesign;
};

class TIfChannelStep : public TFactoryStep
{
public:
    TIfChannelStep(TFactoryTestForm &form, const TIfDesign &design);

    void Evaluate() override { EvaluateStep(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void MeasureClick();
    void EvaluateStep();
    // Of two values the one farther from nominal, the second on a tie.
    static double Farther(double first, double second, double nominal);

    QLabel *Label = nullptr;
    QPushButton *Button = nullptr;
    TTableGrid *Grid = nullptr;

private:
    void SetUpChannel();
    void TakeBandwidths();
    void TakeLevels();
    void EvaluateBandwidth();
    void EvaluateLevels();

    TFactoryTestForm &F;
    const TIfDesign &FDesign;
};

void AddStandbyAndIfSteps(TFactoryTestForm &form);
