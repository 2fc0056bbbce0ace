// Steps 8 and 9 of every protocol: whether a mechanical stress on the port
// connector (8) or on the housing (9) changes the reflection measurement.
// "До воздействия" normalises S11 of port 1 to a connected Open; after the
// stress "После воздействия" records the largest deviation from 0 dB.

#pragma once

#include "FactoryTestForm.h"

#include <utility>

class QLabel;
class QPushButton;

struct TMechanicalDesign {
    const char *ClassName;
    double Start, Stop;
    int Points;
    // The judged ranges (MHz) and limits (dB) of steps 8 and 9.
    std::pair<double, double> Range8, Range9;
    double Limit8, Limit9;
    // T20 shows its step-8 limit in the grid.
    const char *GridText8;
};

const TMechanicalDesign *MechanicalDesignOf(const QString &className);

class TMechanicalStep : public TFactoryStep
{
public:
    // number: 8 or 9.
    TMechanicalStep(TFactoryTestForm &form, const TMechanicalDesign &design, int number);

    void Evaluate() override;
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

    void BeforeClick();
    void AfterClick();

    int Number() const { return FNumber; }
    bool Armed() const { return FArmed; }

    QLabel *lbTitle = nullptr;
    QPushButton *btBefore = nullptr;
    QPushButton *btAfter = nullptr;
    TTableGrid *gr = nullptr;
    // The other mechanical step of the form.
    TMechanicalStep *Partner = nullptr;

private:
    void BuildPage();
    bool &Calibrated() const;
    void EndArmed();

    TFactoryTestForm &F;
    const TMechanicalDesign &FDesign;
    int FNumber;
    // Between this step's before and after click.
    bool FArmed = false;
};

void AddMechanicalSteps(TFactoryTestForm &form);
