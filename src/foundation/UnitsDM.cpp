#include "UnitsDM.h"

#include "LanguageDM.h"
#include "Numbers.h"

#include <cmath>
#include <initializer_list>
#include <utility>

TUnits *Units = nullptr;

TUnits::TUnits() { BuildUnitLists(); }

TUnits::~TUnits() { ClearUnitLists(); }

void TUnits::BuildUnitLists()
{
    using Row = std::pair<const char *, double>;
    auto fill = [](TMeasureUnits &list, std::initializer_list<Row> rows) {
        for (const Row &row : rows)
            list.push_back({row.second, Translate(QString::fromUtf8(row.first))});
    };
    fill(FrequencyUnits, {{"GHz", 1e9}, {"MHz", 1e6}, {"kHz", 1e3}, {"Hz", 1}});
    fill(TimeUnits, {{"s", 1}, {"ms", 0.001}, {"us", 0.000001}, {"ns", 1e-9}, {"ps", 1e-12}});
    fill(MetricLengthUnits, {{"m", 1}, {"cm", 0.01}, {"mm", 0.001}});
    // The inch is stored as the nine-digit decimal the instrument files use,
    // not as 1/12.
    fill(ImperialLengthUnits, {{"mi", 5280}, {"ft", 1}, {"in", 0.083333333}});
    fill(DecibelUnits, {{"dB", 1}});
    fill(DecibelPerMeterUnits, {{"dB/m", 1}});
    PlainUnits.push_back({1, QString()}); // no name, so nothing to translate
    fill(DBmUnits, {{"dBm", 1}});
    fill(MilliwattUnits, {{"mW", 1}});
    fill(InductanceUnits, {{"H", 1}, {"mH", 0.001}, {"uH", 0.000001}, {"nH", 1e-9}, {"pH", 1e-12}});
    fill(CapacitanceUnits,
         {{"F", 1}, {"mF", 0.001}, {"uF", 0.000001}, {"nF", 1e-9}, {"pF", 1e-12}});
    fill(ResistanceUnits, {{"MOhm", 1e6}, {"kOhm", 1e3}, {"Ohm", 1}});
    fill(ConductanceUnits, {{"kS", 1e3}, {"S", 1}, {"mS", 0.001}});
    fill(AngleUnits, {{"\u00B0", 1}});
}

void TUnits::ClearUnitLists()
{
    for (TMeasureUnits *list :
         {&FrequencyUnits, &TimeUnits, &MetricLengthUnits, &ImperialLengthUnits, &DecibelUnits,
          &DecibelPerMeterUnits, &PlainUnits, &DBmUnits, &MilliwattUnits, &InductanceUnits,
          &CapacitanceUnits, &ResistanceUnits, &ConductanceUnits, &AngleUnits}) {
        list->clear();
        list->shrink_to_fit();
    }
}

void TUnits::RebuildUnitLists()
{
    ClearUnitLists();
    BuildUnitLists();
}

namespace {

// "###0.######": up to six decimals, rounded, without trailing zeros or a
// trailing point, and without a sign on a value that rounds to zero.
QString FormatSixDecimals(double v)
{
    return FormatUpToDecimals(v, 6);
}

} // namespace

QString TUnits::FormatValue(int digits, const TMeasureUnits &units, double value)
{
    if (units.empty())
        return digits == 0 ? FormatSixDecimals(value) : FormatDigits(digits, QString(), value);
    const TMeasureUnit *chosen = &units.back();
    for (const TMeasureUnit &unit : units) {
        const double q = std::fabs(value / unit.Factor);
        // A quotient of 1 within rounding picks the unit (1000 Hz is 1 kHz).
        const double tolerance = std::max(std::min(q, 1.0) * 1e-12, 1e-12);
        if (q > 1 || std::fabs(q - 1) <= tolerance) {
            chosen = &unit;
            break;
        }
    }
    const double v = value / chosen->Factor;
    if (digits == 0)
        return FormatSixDecimals(v) + QLatin1Char(' ') + chosen->Name;
    return FormatDigits(digits, chosen->Name, v);
}
