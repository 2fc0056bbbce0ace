/*
 * Checks the unit tables of TUnits and the text FormatValue makes with them. A table runs from the
 * largest factor to the smallest, and FormatValue relies on this order to pick a unit by the size
 * of the value. The fixture gives each test a fresh TUnits, whose lists are already filled on
 * construction.
 */
#include "UnitsDM.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

class UnitsTest : public testing::Test
{
protected:
    TUnits U;
};

QString Names(const TMeasureUnits &list)
{
    QStringList names;
    for (const auto &u : list)
        names << u.Name;
    return names.join(QLatin1Char(','));
}

} // namespace

TEST_F(UnitsTest, ListsHoldExactlyTheirUnitsLargestFirst)
{
    struct Case
    {
        const TMeasureUnits *list;
        const char *names;
        double lastFactor;
    };
    const Case cases[] = {
        {&U.FrequencyUnits, "GHz,MHz,kHz,Hz", 1},
        {&U.TimeUnits, "s,ms,us,ns,ps", 1e-12},
        {&U.MetricLengthUnits, "m,cm,mm", 0.001},
        {&U.ImperialLengthUnits, "mi,ft,in", 0.083333333},
        {&U.DecibelUnits, "dB", 1},
        {&U.DecibelPerMeterUnits, "dB/m", 1},
        {&U.PlainUnits, "", 1},
        {&U.DBmUnits, "dBm", 1},
        {&U.MilliwattUnits, "mW", 1},
        {&U.InductanceUnits, "H,mH,uH,nH,pH", 1e-12},
        {&U.CapacitanceUnits, "F,mF,uF,nF,pF", 1e-12},
        {&U.ResistanceUnits, "MOhm,kOhm,Ohm", 1},
        {&U.ConductanceUnits, "kS,S,mS", 0.001},
        {&U.AngleUnits, "\u00B0", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Names(*c.list), QString::fromUtf8(c.names));
        // An empty list and the single nameless unit of PlainUnits both join to "", so it is
        // back() that needs the unit to be there.
        EXPECT_EQ(c.list->back().Factor, c.lastFactor) << c.names;
        for (std::size_t i = 1; i < c.list->size(); ++i)
            EXPECT_GT((*c.list)[i - 1].Factor, (*c.list)[i].Factor) << c.names;
    }
    // Imperial factors count in feet: a mile is 5280 and an inch 0.083333333.
    EXPECT_EQ(U.ImperialLengthUnits[0].Factor, 5280);
}

TEST_F(UnitsTest, FormatValueChoosesTheUnitThatReachesOne)
{
    struct Case
    {
        const TMeasureUnits *list;
        int digits;
        double value;
        const char *text;
    };
    // Sign is ignored in choosing the unit, and zero takes the last one. 999999999.9 stays in MHz
    // although it rounds to 1000, while a value within a ten-millionth of 1e9 counts as 1 GHz.
    // Digits 0 gives up to six decimals without trailing zeros; 5 gives five significant digits,
    // with a blank before a positive number.
    const Case cases[] = {
        {&U.FrequencyUnits, 0, 1.5e9, "1.5 GHz"},
        {&U.FrequencyUnits, 0, 1000, "1 kHz"},
        {&U.FrequencyUnits, 0, 999, "999 Hz"},
        {&U.FrequencyUnits, 0, 0.5, "0.5 Hz"},
        {&U.FrequencyUnits, 0, 0, "0 Hz"},
        {&U.FrequencyUnits, 0, -2.5e6, "-2.5 MHz"},
        {&U.FrequencyUnits, 0, 999999999.9, "1000 MHz"},
        {&U.FrequencyUnits, 0, 999999999.9999999, "1 GHz"},
        {&U.FrequencyUnits, 0, 1234.5678901, "1.234568 kHz"},
        {&U.TimeUnits, 0, 0.001, "1 ms"},
        {&U.TimeUnits, 0, 0, "0 ps"},
        {&U.TimeUnits, 0, -3e-9, "-3 ns"},
        {&U.MetricLengthUnits, 0, 0, "0 mm"},
        {&U.ImperialLengthUnits, 0, 5280, "1 mi"},
        {&U.ImperialLengthUnits, 0, 0.5, "6 in"},
        {&U.ImperialLengthUnits, 0, 0, "0 in"},
        {&U.CapacitanceUnits, 0, 0, "0 pF"},
        {&U.ResistanceUnits, 0, 0, "0 Ohm"},
        {&U.ConductanceUnits, 0, 0, "0 mS"},
        {&U.PlainUnits, 0, 2.25, "2.25 "},
        {&U.PlainUnits, 3, 2.25, " 2.25"},
        {&U.FrequencyUnits, 5, 1.23456e6, " 1.2346 MHz"},
        {&U.AngleUnits, 0, -45.5, "-45.5 \u00B0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TUnits::FormatValue(c.digits, *c.list, c.value), QString::fromUtf8(c.text))
            << c.value;
}

// Building appends to what is there, 4 + 4 = 8 frequency units; rebuilding ends with one set of 4.
TEST_F(UnitsTest, BuildingAgainDoublesButRebuildingDoesNot)
{
    U.BuildUnitLists();
    EXPECT_EQ(U.FrequencyUnits.size(), 8u);
    U.RebuildUnitLists();
    EXPECT_EQ(U.FrequencyUnits.size(), 4u);
    EXPECT_EQ(U.AngleUnits.size(), 1u);
    U.ClearUnitLists();
    EXPECT_TRUE(U.TimeUnits.empty());
}
