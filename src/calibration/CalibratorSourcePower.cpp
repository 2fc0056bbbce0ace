// The source power answers the scanner's command builders ask for point by
// point: the LX55 code of model indexes 11 to 15, the TD25/T25 attenuator
// byte of models 6 and 7, and the settings of the power-calibration scan
// list of models 4 to 7.

#include "CalibratorDM.h"

#include "DeviceDM.h"
#include "PowerTableMath.h"
#include "PowerTableSearch.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{

// The reference setting of the model 4 procedure, the level a step of 60
// setting units moves the output by, and the level the procedure never
// drives the source beyond.
constexpr int ReferenceSettingA = 1720;
constexpr double DbPerSixtyUnits = 1.35;
constexpr double HighestCalibrationLevel = 3.0;
constexpr int StepsPerItemA = 44;
constexpr int StepsPerItemC = 6;

// Models 5 and 6 by step within the item: attenuator steps 0 to 4 alone
// (the 10 dB step off, bit 5 set), then the 10 dB step alone.
constexpr std::uint8_t AttenuatorStepCodes[StepsPerItemC] = {0x21, 0x22, 0x24, 0x28, 0x30, 0x00};

} // namespace

std::uint8_t TCalibrator::PowerTableByteAt(double frequency) const
{
    return PowerTableByteAt(frequency, LowPower());
}

std::uint8_t TCalibrator::PowerTableByteAt(double frequency, bool lowPower) const
{
    if (PowerCorrectionDisabled || T55PowerTable.Count() < 2)
        return 0;
    const TIntervalHit hit = FindInterval(T55PowerTable.Frequencies(), T55PowerTable.Ascending(),
                                          TFrequencyEquality::Relative, frequency);
    // Between two calibration frequencies the lower item's code applies: the
    // codes are steps and are not interpolated.
    int index;
    switch (hit.Match) {
    case TIntervalMatch::None:
        return 0;
    case TIntervalMatch::Upper:
        index = hit.Index;
        break;
    default:
        index = hit.Index - 1;
        break;
    }
    const TT55PowerCalPoint &item = T55PowerTable[index];
    return lowPower ? item.LowCode : item.HighCode;
}

void TCalibrator::SourcePowerWordModelC(std::uint8_t &attenuator, double power,
                                        double frequency) const
{
    if (PowerCorrectionDisabled || TD25PowerTable.Count() < 2)
        return;
    const int i = BracketIndex(TD25PowerTable.Frequencies(), TD25PowerTable.Ascending(), frequency);
    const TD25PowerItem &lo = TD25PowerTable[i - 1];
    const TD25PowerItem &hi = TD25PowerTable[i];
    const double t = InterpolationFraction(frequency, lo.Frequency, hi.Frequency);
    const double needed = lo.RefLevel + (hi.RefLevel - lo.RefLevel) * t - power;
    double steps[6];
    for (int k = 0; k < 6; ++k)
        steps[k] = lo.Attenuation[k] + (hi.Attenuation[k] - lo.Attenuation[k]) * t;
    // Every combination of the six steps, bit k of c set = step k on. The
    // sum of a combination is its sum without the highest step plus that
    // step, which adds the steps in rising order as a plain loop over the
    // bits would.
    double sums[64];
    sums[0] = 0.0;
    int best = 0;
    double bestDistance = 100;
    for (int c = 0; c < 64; ++c) {
        if (c > 0) {
            const int high = std::bit_width(static_cast<unsigned>(c)) - 1;
            sums[c] = sums[c & ~(1 << high)] + steps[high];
        }
        const double distance = std::fabs(needed - sums[c]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    // Bit 5 of the byte switches the 10 dB step on when clear.
    attenuator = static_cast<std::uint8_t>((best & 0x1F) | ((best & 0x20) ? 0 : 0x20));
}

void TCalibrator::SourcePowerWordModelD(std::uint8_t &attenuator, double power,
                                        double frequency) const
{
    if (PowerCorrectionDisabled || T25v2PowerTable.Count() < 2)
        return;
    const int i =
        BracketIndex(T25v2PowerTable.Frequencies(), T25v2PowerTable.Ascending(), frequency);
    const T25v2PowerItem &lo = T25v2PowerTable[i - 1];
    const T25v2PowerItem &hi = T25v2PowerTable[i];
    const double needed = (lo.RefLevel + hi.RefLevel) / 2 - power;
    // A level or power that is no number has no attenuation to look up.
    if (std::isnan(needed))
        return;
    if (needed < 0.25) {
        attenuator = 0x80;
        return;
    }
    if (needed > 40) {
        attenuator = 0x7F;
        return;
    }
    const int k = static_cast<int>(std::floor(4 * needed + 0.5)) - 1;
    const T25v2PowerItem &item = frequency > (lo.Frequency + hi.Frequency) / 2 ? hi : lo;
    attenuator = item.AttenuatorCode[k];
}

std::uint16_t TCalibrator::SourcePowerWordModelA(int step) const
{
    if (ModelIndex() != 4)
        return 0;
    const int q = step / StepsPerItemA;
    const int s = step % StepsPerItemA;
    if (step < 0 || q >= static_cast<int>(PendingPowerTable.size()))
        return static_cast<std::uint16_t>(SynthTD70 ? SynthTD70->ConstantCode : 0);
    const TD70PowerItem item = PendingPowerTable[static_cast<std::size_t>(q)].As<TD70PowerItem>();
    const int nominal = 1000 + 60 * s;
    // The setting the reference measurement predicts for the highest level:
    // steps whose nominal setting lies below it are measured there instead.
    // A reference that is no number predicts nothing; a prediction below 0
    // is no setting the source has.
    const double predicted = std::trunc(
        ReferenceSettingA - 60 * (HighestCalibrationLevel - item.RefLevel) / DbPerSixtyUnits);
    if (!std::isfinite(predicted))
        return static_cast<std::uint16_t>(nominal);
    const int w3 = static_cast<int>(std::clamp(predicted, 0.0, 65535.0));
    return static_cast<std::uint16_t>(std::max(nominal, w3));
}

std::uint8_t TCalibrator::AttenuatorCodeModelC(int step) const
{
    const int model = ModelIndex();
    const std::int32_t code = SynthTD25 ? SynthTD25->AttenuatorCode : 0;
    if (model == 5 || model == 6) {
        if (step < 0 || static_cast<int>(PendingPowerTable.size()) < step / StepsPerItemC)
            return static_cast<std::uint8_t>(code);
        return AttenuatorStepCodes[step % StepsPerItemC];
    }
    if (model == 7) {
        const bool tenDb = SynthTD25 && SynthTD25->cbAttenuator10dB;
        return static_cast<std::uint8_t>(tenDb ? (code & 0x7F) : (code | 0x80));
    }
    return 0;
}
