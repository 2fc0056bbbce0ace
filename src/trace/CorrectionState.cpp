// The correction and power-correction states of a channel window and their
// texts.

#include "CorrectionState.h"

#include "CalRanges.h"
#include "ChannelServices.h"
#include "LanguageDM.h"
#include "Numbers.h"
#include "Range.h"
#include "TraceServices.h"

#include <algorithm>
#include <cmath>

namespace
{

// One table row per state: correction short, power short, correction long,
// power long. An empty text stays empty; the others are translated.
struct TStateTexts {
    const char *CorrectionShort;
    const char *PowerShort;
    const char *CorrectionLong;
    const char *PowerLong;
};

constexpr TStateTexts StateTexts[] = {
    {"--", "", "No Calibration", ""},
    {"Off", "Off", "Correction Off", "Correction Off"},
    {"Cor", "PC", "Correction", "Correction"},
    {"C?", "P?", "Interpolation", "Interpolation"},
    {"C!", "P!", "Extrapolation", "Extrapolation"},
};

const TStateTexts *TextsOf(int state)
{
    if (state < CorrectionNone || state > CorrectionExtrapolated)
        return nullptr;
    return &StateTexts[state];
}

QString TranslatedOrEmpty(const char *text)
{
    return *text ? Translate(QString::fromLatin1(text)) : QString();
}

bool SameFrequency(double a, double b)
{
    return std::fabs(a - b) <= std::max(1e-12 * std::min(std::fabs(a), std::fabs(b)), 1e-12);
}

// The degree sign and the Cyrillic capital Es, as the pages have always
// shown it.
const QString CelsiusUnit = QString::fromUtf8("\u00B0\u0421");

QString Caption(int state, const QString &longText, const QString &date, double temperature)
{
    if (state == CorrectionNone)
        return Translate(QStringLiteral("No Calibration"));
    if (state == CorrectionOff)
        return Translate(QStringLiteral("Correction Off"));
    if (state > CorrectionExtrapolated || state < CorrectionNone)
        return {};
    const QString space = LangModule ? LangModule->Space : QStringLiteral(" ");
    return longText + space + date + space + FormatDigits(3, CelsiusUnit, temperature);
}

} // namespace

namespace
{

// How a table's grid of m frequencies relates to the channel's points: 2 on
// the grid, 3 inside it on another grid, 4 reaching beyond it. A channel
// without points gives 3.
template <class TableFrequency>
int DeriveGridState(const TRange &range, int m, TableFrequency tableFrequency)
{
    const int n = range.PointCount();
    if (n == 0)
        return CorrectionInterpolated;
    const double f0 = range.Point(0)->Frequency;
    const double fN = range.Point(n - 1)->Frequency;
    const double c0 = tableFrequency(0);
    const double cM = tableFrequency(m - 1);
    // The ends compare exactly; extrapolation at either end comes first.
    if (f0 < c0 || cM < fN)
        return CorrectionExtrapolated;
    if (f0 > c0 || cM > fN || n != m)
        return CorrectionInterpolated;
    for (int i = 0; i < n; ++i) {
        if (!SameFrequency(tableFrequency(i), range.Point(i)->Frequency))
            return CorrectionInterpolated;
    }
    return CorrectionOnGrid;
}

} // namespace

int TCorrectionState::DeriveState(const TRange &range, const TCalRange *snapshot)
{
    if (!snapshot || snapshot->Count() == 0)
        return CorrectionNone;
    return DeriveGridState(range, snapshot->Count(),
                           [snapshot](int i) { return snapshot->Point(i)->Frequency; });
}

int TCorrectionState::DerivePowerState(const TRange &range, const TPowerAdjust *table)
{
    // A table that claims data but has no entry corrects nothing.
    if (!table || !table->HasData || table->Count() == 0)
        return CorrectionNone;
    if (UserPowerCorrectionDisabled())
        return CorrectionOff;
    return DeriveGridState(range, table->Count(), [table](int i) { return table->Frequency(i); });
}

void TCorrectionState::UpdateCorrectionState()
{
    if (UserCorrectionDisabled()) {
        SetCorrectionState(CorrectionOff);
        return;
    }
    TRange *range = FWindow->GetRange();
    const TCalRange *snapshot = FWindow->CalibrationRange();
    if (snapshot && snapshot->Count() == 0)
        snapshot = nullptr; // a snapshot without points counts as none
    if (!range) {
        SetCorrectionState(CorrectionNone);
        return;
    }
    range->InterpolateCalibration(snapshot);
    SetCorrectionState(DeriveState(*range, snapshot));
}

void TCorrectionState::SetCorrectionState(int state)
{
    if (state == FCorrectionState)
        return;
    FCorrectionState = state;
    FWindow->RequestRepaint();
}

void TCorrectionState::SetPowerCorrectionState(int state)
{
    if (state == FPowerCorrectionState)
        return;
    FPowerCorrectionState = state;
    FWindow->RequestRepaint();
}

QString TCorrectionState::GetCorrectionShortText() const
{
    const TStateTexts *t = TextsOf(FCorrectionState);
    if (!t)
        return {};
    // The dashes of "no calibration" read the same in every language.
    if (FCorrectionState == CorrectionNone)
        return QString::fromLatin1(t->CorrectionShort);
    return TranslatedOrEmpty(t->CorrectionShort);
}

QString TCorrectionState::GetPowerCorrectionShortText() const
{
    const TStateTexts *t = TextsOf(FPowerCorrectionState);
    return t ? TranslatedOrEmpty(t->PowerShort) : QString();
}

QString TCorrectionState::GetCorrectionText() const
{
    const TStateTexts *t = TextsOf(FCorrectionState);
    return t ? TranslatedOrEmpty(t->CorrectionLong) : QString();
}

QString TCorrectionState::GetPowerCorrectionText() const
{
    const TStateTexts *t = TextsOf(FPowerCorrectionState);
    return t ? TranslatedOrEmpty(t->PowerLong) : QString();
}

QString TCorrectionState::GetCorrectionCaption() const
{
    return Caption(FCorrectionState, GetCorrectionText(), FWindow->CalibrationDate(),
                   FWindow->CalibrationTemperature());
}

QString TCorrectionState::GetPowerCorrectionCaption() const
{
    const TPowerAdjust *table = FWindow->PowerAdjustTable();
    return Caption(FPowerCorrectionState, GetPowerCorrectionText(), table ? table->Date : QString(),
                   table ? table->Temperature : 0.0);
}
