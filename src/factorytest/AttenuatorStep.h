// Step 12 of the T20, T50, T25 and TD25 protocols: the source attenuator.
// A sweep with the attenuator out becomes the memory trace, every later
// sweep is divided by it, and the attenuation read from the normalised
// trace is compared with its tolerance: the 20 dB attenuator of the low
// source level (T20, T50), the 10 dB attenuator of the TD25 board (TD25),
// or each of the TD25 board's level sections and its 10 dB attenuator
// (T25).

#pragma once

#include "FactoryTestForm.h"

#include <vector>

class QLabel;
class QPushButton;

enum class TAttenuatorKind {
    // The scanner's low-power flag switches 20 dB in.
    LowPower,
    // The board's 10 dB attenuator.
    Board10dB,
    // The board's constant-code sections 1, 2 ... 64, then its 10 dB
    // attenuator.
    Sections,
};

// One result row: band (MHz), pass bounds (dB) and the fixed texts of the
// columns left of the result.
struct TAttenuatorRow {
    std::vector<const char *> Texts;
    double From;
    double To;
    double Min;
    double Max;
};

struct TAttenuatorDesign {
    const char *ClassName;
    TAttenuatorKind Kind;
    const char *Label;
    std::vector<const char *> Titles;
    std::vector<int> Widths;
    std::vector<TAttenuatorRow> Rows;
    double Start;
    double Stop;
    int Points;
    int IfBandwidth;
    // Receiver trace parameter.
    int Trace;
    double Nominal;
    // Rounding step of the results.
    double Step;
};

const TAttenuatorDesign *AttenuatorDesignOf(const QString &className);

class TAttenuatorStep : public TFactoryStep
{
public:
    TAttenuatorStep(TFactoryTestForm &form, const TAttenuatorDesign &design);

    void Evaluate() override { EvaluateStep12(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void bt12_mClick();
    void EvaluateStep12();
    // The one of minimum and maximum farther from the nominal (the maximum
    // when both are as far), with its sign.
    static double WorseValue(double minimum, double maximum, double nominal);

    const TAttenuatorDesign &Design() const { return FDesign; }
    int ResultColumn() const { return int(FDesign.Titles.size()) - 1; }

    QLabel *lb12 = nullptr;
    QPushButton *bt12_m = nullptr;
    TTableGrid *gr12 = nullptr;

private:
    void BuildPage();
    void AttenuatorOut();
    bool Reference();
    void MeasureSingle();
    void MeasureSections();
    void Finish(bool restoreSweep);

    TFactoryTestForm &F;
    const TAttenuatorDesign &FDesign;
};

void AddAttenuatorStep(TFactoryTestForm &form);
