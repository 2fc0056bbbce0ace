// The program's vocabulary of physical units: fourteen lists, each ordered
// from the largest unit to the smallest, and the auto-scaled value text that
// every read-out, table and keypad uses.

#pragma once

#include <QString>
#include <vector>

struct TMeasureUnit
{
    double Factor; // size of one unit in the list's base unit
    QString Name;  // translated name
};

using TMeasureUnits = std::vector<TMeasureUnit>;

class TUnits
{
public:
    TUnits();
    ~TUnits();

    TUnits(const TUnits &) = delete;
    TUnits &operator=(const TUnits &) = delete;

    // Appends every list's units (translating their names). Does not empty
    // the lists first: building twice doubles them.
    void BuildUnitLists();
    void ClearUnitLists();
    // Clear, then build: lets the names follow the language now in force.
    void RebuildUnitLists();

    // value (in the list's base unit) in the first unit whose quotient
    // reaches 1, else the list's last unit. digits 0 gives up to six
    // decimals, a blank and the name (the blank even for an empty name);
    // digits > 0 gives that many significant digits and " name" if any.
    static QString FormatValue(int digits, const TMeasureUnits &units, double value);

    TMeasureUnits FrequencyUnits;      // Hz
    TMeasureUnits TimeUnits;           // s
    TMeasureUnits MetricLengthUnits;   // m
    TMeasureUnits ImperialLengthUnits; // ft
    TMeasureUnits DecibelUnits;
    TMeasureUnits DecibelPerMeterUnits;
    TMeasureUnits PlainUnits;
    TMeasureUnits DBmUnits;
    TMeasureUnits MilliwattUnits;
    TMeasureUnits InductanceUnits;  // H
    TMeasureUnits CapacitanceUnits; // F
    TMeasureUnits ResistanceUnits;  // Ohm
    TMeasureUnits ConductanceUnits; // S
    TMeasureUnits AngleUnits;       // degrees
};

extern TUnits *Units;
