// The factory power tables: their stream, the presence test, the receiver
// factor, the calibrated range and the source-setting look-ups of model
// indexes 4, 8-9 and 16-17.

#include "CalibratorDM.h"

#include "AnsiText.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "PowerTableMath.h"
#include "PowerTableSearch.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>

// The items travel as their bytes, which are little-endian.
static_assert(std::endian::native == std::endian::little);

namespace
{

// Layout of the header: a 32-bit 1 at offset 0, the temperature as a double at 4, the date text at
// 12 and the item count at 32. The items follow at 36 and a 4-byte CRC ends the stream.
constexpr int StreamHeaderSize = 36;
constexpr int StreamDateSize = 20;
// The stream lives in the instrument memory (below 1 MB) and in transfers
// addressed by 32-bit offsets; nothing longer can be one.
constexpr qint64 StreamSizeLimit = INT32_MAX;

// The answer selects the root and the early exit in ParabolaSetting, so it decides which way a
// setting curve is taken to run.
bool IsModelF(int model)
{
    return model == 16 || model == 17;
}

// Item size of the model's stream table; 0 for a model without one.
int StreamItemSize(int model)
{
    // The sizes are those of the structs in memory, so changing a struct changes the stream
    // format. The table switches of WritePowerTable and ReadPowerTable send 8 and 9 through their
    // default branch; a model added here needs its own case there.
    switch (model) {
    case 4:
        return sizeof(TD70PowerItem);
    case 5:
    case 6:
        return sizeof(TD25PowerItem);
    case 7:
        return sizeof(T25v2PowerItem);
    case 8:
    case 9:
        return sizeof(T70PowerItem);
    default:
        return 0;
    }
}

// 10^x, held at 0 below −308 and at 10^308 from 308 on.
double PowerOfTen(double x)
{
    // The exact 0 matters: ReceiverCorrectionFactor tests for it before dividing. At −308 itself
    // the result is still above zero.
    if (x < -308)
        return 0.0;
    if (x >= 308)
        return 1e308;
    return std::pow(10.0, x);
}

// A code interpolated between two measured ones: truncated toward zero and
// limited to the DAC range 0..4095. A value that is no number takes the
// measured code it started from.
std::uint16_t LimitedCode(double value, int measured)
{
    // This must come before the cast, because converting a NaN to an integer is undefined. After
    // it, 2047.9 gives 2047, −3.2 gives 0 and 5000 gives 4095.
    if (!std::isfinite(value))
        value = measured;
    return static_cast<std::uint16_t>(std::clamp(std::trunc(value), 0.0, 4095.0));
}

// For results of ParabolaSetting, which can lie anywhere in the int range when the curve is nearly
// flat.
int LimitedCode(int value)
{
    return std::clamp(value, 0, 4095);
}

// The parabolic inverse through three (setting, level) pairs.
int ParabolaSetting(bool modelF, int x1, int x2, int x3, double y1, double y2, double y3,
                    double target)
{
    // Model indexes 16 and 17 expect the first level to be the highest of the three. If either
    // other level exceeds it, the third setting is returned without solving anything.
    if (modelF && (y1 < y3 || y1 < y2))
        return x3;
    // When the parabola cannot answer (a zero leading coefficient or levels
    // that are no numbers) the measured setting whose level lies nearest the
    // target is the best the table knows.
    const int xs[3] = {x1, x2, x3};
    // Copied before the sort below, so that measured[k] still belongs to xs[k] when the nearest
    // level is looked up.
    const double measured[3] = {y1, y2, y3};
    // The levels are put in falling order; the settings keep their places.
    if (y1 < y2)
        std::swap(y1, y2);
    // Three neighbour swaps sort any three values. Levels −10, −5, 0 become −5, −10, 0, then −5,
    // 0, −10, and finally 0, −5, −10.
    if (y2 < y3)
        std::swap(y2, y3);
    if (y1 < y2)
        std::swap(y1, y2);
    // With y1 now the highest and y3 the lowest level, a target outside them gets an end setting
    // instead of an extrapolated one.
    if (target > y1)
        return x1;
    if (target < y3)
        return x3;
    // Turns dB into a power ratio less 1, so 10 dB gives 9 and 0 dB gives 0. Only differences of
    // these values are used below, so the 1 cancels out.
    const auto linear = [](double v) { return PowerOfTen(v / 10) - 1; };
    y1 = linear(y1);
    y2 = linear(y2);
    y3 = linear(y3);
    const double t = linear(target);
    // Two equal settings would make one of the divisors below zero.
    if (x1 == x2 || x1 == x3 || x2 == x3)
        return x1;
    // The curve is y = y1 + b(x − x1) + a(x − x1)², built from the slopes of two chords that start
    // at x1. Settings 0, 10, 20 with linear values 9, 4, 1 give s31 = −0.4, s21 = −0.5, a = 0.01
    // and b = −0.6.
    const double s31 = (y3 - y1) / (x3 - x1);
    const double s21 = (y2 - y1) / (x2 - x1);
    const double a = (s31 - s21) / (x3 - x2);
    const double b = s31 - (x3 - x1) * a;
    // Discriminant of the curve set equal to t. In the example above, t = 4 gives 0.36 − 0.2 =
    // 0.16.
    const double d = b * b + 4 * a * (t - y1);
    double x;
    // A negative d means the curve does not reach t, so the chord through the outer points
    // answers. Otherwise the root must be the one that returns x1 when t equals y1: the minus root
    // where the curve falls at x1 (b below 0), the plus root where it rises. In the example the
    // minus root gives (0.6 − 0.4) / 0.02 = 10, the measured setting for 4.
    if (d < 0)
        x = x1 + (t - y1) / s31;
    else if (modelF)
        x = x1 + (-b + std::sqrt(d)) / (2 * a);
    else
        x = x1 + (-b - std::sqrt(d)) / (2 * a);
    if (!std::isfinite(x)) {
        int nearest = 0;
        // A distance that is NaN does not compare as smaller, so such a level is passed over. If
        // all three are NaN, the first setting is returned; on a tie the earlier one wins.
        double best = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
            const double distance = std::fabs(measured[k] - target);
            if (distance < best) {
                best = distance;
                nearest = k;
            }
        }
        return xs[nearest];
    }
    // Rounds halves upward, so 2047.5 gives 2048. The clamp is done in double because casting a
    // value outside the int range is undefined. The result is not yet limited to DAC codes; that
    // is left to the callers.
    return static_cast<int>(std::clamp(std::floor(x + 0.5), double(INT_MIN), double(INT_MAX)));
}

// The step of levels first..last nearest to power: distances start at 100
// dB and only a strictly smaller one replaces the choice, so the lowest step
// wins ties. With no level within 100 dB the first step stands, which keeps
// its neighbours k − 1 and k + 1 inside the item.
template <class TLevelOf> int NearestStep(TLevelOf levelOf, int first, int last, double power)
{
    int k = first;
    double best = 100;
    for (int j = first; j <= last; ++j) {
        // A NaN level gives a NaN distance, which is not smaller than best, so that step is
        // skipped.
        const double distance = std::fabs(levelOf(j) - power);
        if (distance < best) {
            best = distance;
            k = j;
        }
    }
    return k;
}

// The straight line through the items bracketing f, also beyond the table's
// ends (models 4 to 9).
template <class TItem, class TLevel, class TReading>
void LineValues(const TPowerTable<TItem> &table, double f, TLevel level, TReading reading,
                double &l, double &r)
{
    // With fewer than two items there is no line to draw; l and r keep the values the caller gave
    // them.
    if (table.Count() < 2)
        return;
    // The index names the upper item of the pair, so it has to be at least 1 for the lower one to
    // exist.
    const int i = BracketIndex(table.Frequencies(), table.Ascending(), f);
    const TItem &lo = table[i - 1];
    const TItem &hi = table[i];
    const double t = InterpolationFraction(f, lo.Frequency, hi.Frequency);
    // The fraction is not limited here. Levels −10 and −12 with t = 0.25 give −10.5, and a t above
    // 1 runs on past the upper item.
    l = level(lo) + (level(hi) - level(lo)) * t;
    r = reading(lo) + (reading(hi) - reading(lo)) * t;
}

// The item matching f or the line between the two around it; nothing
// outside the table (models 11 to 17).
template <class TItem, class TLevel, class TReading>
void IntervalValues(const TPowerTable<TItem> &table, TFrequencyEquality rule, double f,
                    TLevel level, TReading reading, double &l, double &r)
{
    // As in LineValues, l and r stay as the caller set them, and so they do when no interval
    // matches.
    if (table.Count() < 2)
        return;
    const TIntervalHit hit = FindInterval(table.Frequencies(), table.Ascending(), rule, f);
    switch (hit.Match) {
    case TIntervalMatch::None:
        return;
    // A frequency that matches an item takes its values as measured, with no interpolation and no
    // division by the item spacing.
    case TIntervalMatch::Upper:
        l = level(table[hit.Index]);
        r = reading(table[hit.Index]);
        return;
    case TIntervalMatch::Lower:
        l = level(table[hit.Index - 1]);
        r = reading(table[hit.Index - 1]);
        return;
    case TIntervalMatch::Between: {
        // Only this case divides by the distance between the two frequencies, since equality with
        // either end was handled above.
        const TItem &lo = table[hit.Index - 1];
        const TItem &hi = table[hit.Index];
        const double t = (f - lo.Frequency) / (hi.Frequency - lo.Frequency);
        l = level(lo) + (level(hi) - level(lo)) * t;
        r = reading(lo) + (reading(hi) - reading(lo)) * t;
        return;
    }
    }
}

// Finds the highest or lowest level of a table, starting from −100 or 100 dB. An empty table
// therefore answers −100 as its maximum and 100 as its minimum, a range that contains no level.
template <class TItem, class TLevel>
double LevelBound(const TPowerTable<TItem> &table, TLevel level, bool highest)
{
    double bound = highest ? -100.0 : 100.0;
    for (const TItem &item : table.Items()) {
        const double v = level(item);
        if (highest ? v > bound : v < bound)
            bound = v;
    }
    // Rounds to hundredths of a dB: −10.126 becomes −1012.6, then −1013 after the floor, and so
    // −10.13.
    return std::floor(bound / 0.01 + 0.5) * 0.01;
}

// The setting for power at f from the step nearest to power in the item
// above f and the same step in the item below, both by parabola, then along
// the line between the two items (models 4 and 8-9).
template <class TItem, class TSettingOf>
std::uint16_t NearestStepSetting(const TPowerTable<TItem> &table, int steps, bool modelF,
                                 TSettingOf settingOf, double power, double f)
{
    // The table must hold at least two items; both callers return earlier otherwise.
    const int i = BracketIndex(table.Frequencies(), table.Ascending(), f);
    const TItem &lo = table[i - 1];
    const TItem &hi = table[i];
    // The search leaves out the first and last step so that the parabola has a neighbour on each
    // side. With 44 steps, k runs from 1 to 42. The step is chosen from the upper item alone and
    // reused for the lower one, so both parabolas cover the same steps.
    const int k = NearestStep([&hi](int j) { return hi.Level[j]; }, 1, steps - 2, power);
    const auto parabola = [&](const TItem &item) {
        return ParabolaSetting(modelF, settingOf(item, k - 1), settingOf(item, k),
                               settingOf(item, k + 1), item.Level[k - 1], item.Level[k],
                               item.Level[k + 1], power);
    };
    const int cHi = parabola(hi);
    const int cLo = parabola(lo);
    const double t = InterpolationFraction(f, lo.Frequency, hi.Frequency);
    // The difference is taken in double because the two parabola results may be far enough apart
    // to overflow an int. Codes 1000 and 1100 with t = 0.25 give 1025; the DAC limits are applied
    // once, at the end.
    return LimitedCode(cLo + t * (double(cHi) - cLo), LimitedCode(cLo));
}

template <class TItem> void AppendItemBytes(QByteArray &block, const TPowerTable<TItem> &table)
{
    if (!table.Empty())
        block.append(reinterpret_cast<const char *>(table.Items().data()),
                     static_cast<qsizetype>(table.Items().size() * sizeof(TItem)));
}

template <class TItem> void TakeItems(TPowerTable<TItem> &table, const char *bytes, int count)
{
    // The bytes are copied into properly typed storage rather than read in place, as the buffer
    // does not promise the alignment of TItem. A count of 0 leaves the table empty.
    std::vector<TItem> items(static_cast<std::size_t>(count));
    if (!items.empty())
        std::memcpy(items.data(), bytes, items.size() * sizeof(TItem));
    table.Assign(std::move(items));
}

} // namespace

// This test asks for more than the look-ups do, which already work with two items for the same
// tables. A model without a power table counts as missing its calibration.
bool TCalibrator::IsPowerCalibrationMissing() const
{
    switch (ModelIndex()) {
    case 4:
        return TD70PowerTable.Count() <= 1;
    case 5:
    case 6:
        return TD25PowerTable.Count() <= 1;
    case 7:
        return T25v2PowerTable.Count() <= 1;
    case 8:
    case 9:
        return T70PowerTable.Count() <= 1;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        // 42 items still count as missing and 43 as present; the limit below works the same way,
        // with 217 as the first sufficient count.
        return T55PowerTable.Count() <= 42;
    case 16:
    case 17:
        return T80PowerTable.Count() <= 216;
    default:
        return true;
    }
}

// Builds the whole stream in memory and writes it in one call. A model without a stream table
// writes nothing and fails, and a short write is reported as failure too.
bool TCalibrator::WritePowerTable(QIODevice &stream) const
{
    const int model = ModelIndex();
    if (StreamItemSize(model) == 0)
        return false;
    // The zero fill also pads a date shorter than 20 bytes, and ReadPowerTable uses the first zero
    // to find where the text ends.
    QByteArray block(StreamHeaderSize, '\0');
    char *header = block.data();
    qToLittleEndian<std::int32_t>(1, header);
    qToLittleEndian<double>(PowerCalTemperature, header + 4);
    // Cutting the text to 20 bytes keeps the copy from running into the item count at offset 32.
    const QByteArray date = ToAnsiText(PowerCalDateText).left(StreamDateSize);
    std::memcpy(header + 12, date.constData(), static_cast<std::size_t>(date.size()));
    int count = 0;
    switch (model) {
    case 4:
        count = TD70PowerTable.Count();
        AppendItemBytes(block, TD70PowerTable);
        break;
    case 5:
    case 6:
        count = TD25PowerTable.Count();
        AppendItemBytes(block, TD25PowerTable);
        break;
    case 7:
        count = T25v2PowerTable.Count();
        AppendItemBytes(block, T25v2PowerTable);
        break;
    default:
        count = T70PowerTable.Count();
        AppendItemBytes(block, T70PowerTable);
        break;
    }
    // The pointer is fetched again because appending the items may have moved the block, leaving
    // header pointing at old storage.
    qToLittleEndian<std::int32_t>(count, block.data() + 32);
    // The count must already be in place, since the checksum covers the header as well as the
    // items.
    const std::uint32_t crc = Crc32(0, block.constData(), static_cast<std::uint32_t>(block.size()));
    char crcBytes[4];
    qToLittleEndian<std::uint32_t>(crc, crcBytes);
    block.append(crcBytes, 4);
    return stream.write(block) == block.size();
}

// Everything is checked before a member is changed, so a return of false leaves the present table,
// date and temperature as they were. The stream must know its size and allow seeking.
bool TCalibrator::ReadPowerTable(QIODevice &stream)
{
    const qint64 size = stream.size();
    if (size < StreamHeaderSize || size > StreamSizeLimit || !stream.seek(0))
        return false;
    const QByteArray header = stream.read(StreamHeaderSize);
    if (header.size() != StreamHeaderSize ||
        qFromLittleEndian<std::int32_t>(header.constData()) != 1)
        return false;
    const int model = ModelIndex();
    const int itemSize = StreamItemSize(model);
    // For a model without a stream table only the header is checked. The call succeeds, clears the
    // date and leaves the tables and temperature alone.
    if (itemSize == 0) {
        PowerCalDateText.clear();
        return true;
    }
    const std::int32_t count = qFromLittleEndian<std::int32_t>(header.constData() + 32);
    // Computed in 64 bits, as a large count times the item size would overflow 32. The size must
    // match exactly: two items of 100 bytes need 36 + 200 + 4 = 240, and one byte more or less is
    // refused.
    if (count < 0 || StreamHeaderSize + std::int64_t(count) * itemSize + 4 != size)
        return false;
    const QByteArray rest = stream.read(size - StreamHeaderSize);
    if (rest.size() != size - StreamHeaderSize)
        return false;
    const qsizetype itemBytes = rest.size() - 4;
    // The header's checksum is passed on as the start value for the items, which stands for the
    // single run over the joined block made when writing.
    std::uint32_t crc = Crc32(0, header.constData(), StreamHeaderSize);
    crc = Crc32(crc, rest.constData(), static_cast<std::uint32_t>(itemBytes));
    if (crc != qFromLittleEndian<std::uint32_t>(rest.constData() + itemBytes))
        return false;

    switch (model) {
    case 4:
        TakeItems(TD70PowerTable, rest.constData(), count);
        break;
    case 5:
    case 6:
        TakeItems(TD25PowerTable, rest.constData(), count);
        break;
    case 7:
        TakeItems(T25v2PowerTable, rest.constData(), count);
        break;
    default:
        TakeItems(T70PowerTable, rest.constData(), count);
        break;
    }
    const QByteArray date = header.mid(12, StreamDateSize);
    // A date that fills all 20 bytes has no terminating zero and is taken whole.
    const qsizetype end = date.indexOf('\0');
    PowerCalDateText = FromAnsiText(end < 0 ? date : date.left(end));
    PowerCalTemperature = qFromLittleEndian<double>(header.constData() + 4);
    return true;
}

// Turns the table's reference level l and receiver reading r, both in dB, into a linear factor of
// 10^((l + adjust − r) / 20). With l = −10, r = −12 and adjust = 0 this is 10^0.1, about 1.26.
double TCalibrator::ReceiverCorrectionFactor(double adjust, double frequency) const
{
    if (IsReceiverCorrectionDisabled())
        return 1.0;
    // These zeros stand when the table gives no values for the frequency, and the factor then
    // depends on adjust alone.
    double l = 0;
    double r = 0;
    switch (ModelIndex()) {
    case 4:
        LineValues(
            TD70PowerTable, frequency, [](const TD70PowerItem &it) { return it.RefLevel; },
            [](const TD70PowerItem &it) { return it.RefReceiver; }, l, r);
        break;
    case 5:
    case 6:
        LineValues(
            TD25PowerTable, frequency, [](const TD25PowerItem &it) { return it.RefLevel; },
            [](const TD25PowerItem &it) { return it.RefReceiver; }, l, r);
        break;
    case 7:
        LineValues(
            T25v2PowerTable, frequency, [](const T25v2PowerItem &it) { return it.RefLevel; },
            [](const T25v2PowerItem &it) { return it.RefReceiver; }, l, r);
        break;
    case 8:
    case 9:
        // These models use step 0 of the item's level and receiver arrays as the reference pair.
        LineValues(
            T70PowerTable, frequency, [](const T70PowerItem &it) { return it.Level[0]; },
            [](const T70PowerItem &it) { return it.Receiver[0]; }, l, r);
        break;
    case 16:
    case 17:
        IntervalValues(
            T80PowerTable, TFrequencyEquality::Absolute, frequency,
            [](const TT80PowerCalPoint &it) { return double(it.RefLevel); },
            [](const TT80PowerCalPoint &it) { return double(it.RefReceiver); }, l, r);
        break;
    default: // 11 to 15
        IntervalValues(
            T55PowerTable, TFrequencyEquality::Relative, frequency,
            [](const TT55PowerCalPoint &it) { return double(it.Level); },
            [](const TT55PowerCalPoint &it) { return double(it.HighReceiver); }, l, r);
        break;
    }
    const double p = PowerOfTen((r - l - adjust) / 20);
    // PowerOfTen returns 0 for exponents below −308; infinity is returned explicitly instead of
    // dividing by that zero.
    if (p == 0.0)
        return std::numeric_limits<double>::infinity();
    return 1 / p;
}

namespace
{

double ModelLevelBound(const TCalibrator &c, int model, bool highest)
{
    switch (model) {
    case 4:
        return LevelBound(
            c.TD70PowerTable, [](const TD70PowerItem &it) { return it.RefLevel; }, highest);
    case 5:
    case 6:
        return LevelBound(
            c.TD25PowerTable, [](const TD25PowerItem &it) { return it.RefLevel; }, highest);
    case 7:
        return LevelBound(
            c.T25v2PowerTable, [](const T25v2PowerItem &it) { return it.RefLevel; }, highest);
    case 8:
    case 9:
        return LevelBound(
            c.T70PowerTable, [](const T70PowerItem &it) { return it.Level[0]; }, highest);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return LevelBound(
            c.T55PowerTable, [](const TT55PowerCalPoint &it) { return double(it.Level); }, highest);
    case 16:
    case 17:
        return LevelBound(
            c.T80PowerTable, [](const TT80PowerCalPoint &it) { return double(it.RefLevel); },
            highest);
    default:
        // The same inverted bounds that LevelBound gives for an empty table.
        return highest ? -100.0 : 100.0;
    }
}

} // namespace

double TCalibrator::PowerTableMaxLevel() const
{
    return ModelLevelBound(*this, ModelIndex(), true);
}

double TCalibrator::PowerTableMinLevel() const
{
    return ModelLevelBound(*this, ModelIndex(), false);
}

void TCalibrator::NearestPowerStepModelA(std::uint16_t &setting, double power,
                                         double frequency) const
{
    // On this return setting is left untouched, so the caller's own value remains in force.
    if (PowerCorrectionDisabled || TD70PowerTable.Count() < 2)
        return;
    // This model's settings are not stored in the table but follow from the step number: step 0 is
    // 1000, step 1 is 1060 and step 43, the last, is 3580.
    setting = NearestStepSetting(
        TD70PowerTable, 44, IsModelF(ModelIndex()),
        [](const TD70PowerItem &, int k) { return 1000 + 60 * k; }, power, frequency);
}

void TCalibrator::NearestPowerStepModelB(std::uint16_t &setting, double power,
                                         double frequency) const
{
    if (PowerCorrectionDisabled || T70PowerTable.Count() < 2)
        return;
    // Here each item carries its own codes, so the two parabolas may run over different settings
    // for the same steps. The 26 steps limit the middle one to 1 to 24.
    setting = NearestStepSetting(
        T70PowerTable, 26, IsModelF(ModelIndex()),
        [](const T70PowerItem &item, int k) { return int(item.Code[k]); }, power, frequency);
}

// Fills both words or neither: when the correction is off or the table has fewer than two items,
// the caller's values stay.
void TCalibrator::PowerTableLookupModelF(std::uint16_t &maam, std::uint16_t &mafc, double power,
                                         double frequency) const
{
    if (PowerCorrectionDisabled || T80PowerTable.Count() < 2)
        return;
    const int i = BracketIndexOrEqual(T80PowerTable.Frequencies(), T80PowerTable.Ascending(),
                                      frequency, 1e-18);
    const TT80PowerCalPoint &lo = T80PowerTable[i - 1];
    const TT80PowerCalPoint &hi = T80PowerTable[i];
    // The items have 33 steps, 0 to 32, so the middle one stays within 1 to 31. As in
    // NearestStepSetting, the upper item picks the step for both.
    const int k = NearestStep([&hi](int j) { return double(hi.Level[j]); }, 1, 31, power);
    // It is enough that one of the two items cannot reach the power. Both words then come from the
    // upper item, without interpolation between frequencies.
    if (power > hi.Level[0] || power > lo.Level[0]) {
        maam = hi.Code[0];
        mafc = hi.MafcWord;
        return;
    }
    if (power < hi.Level[32] || power < lo.Level[32]) {
        maam = hi.Code[32];
        mafc = hi.MafcWord;
        return;
    }
    const bool modelF = IsModelF(ModelIndex());
    const auto parabola = [&](const TT80PowerCalPoint &item) {
        // Each code is limited before the interpolation, unlike in NearestStepSetting, so the line
        // below runs between two valid DAC codes.
        return LimitedCode(ParabolaSetting(modelF, item.Code[k - 1], item.Code[k], item.Code[k + 1],
                                           item.Level[k - 1], item.Level[k], item.Level[k + 1],
                                           power));
    };
    const int cHi = parabola(hi);
    const int cLo = parabola(lo);
    const double t = InterpolationFraction(frequency, lo.Frequency, hi.Frequency);
    // On the upper item's frequency its code is used directly, so the lower item has no influence
    // on it.
    if (SameFrequency(TFrequencyEquality::Absolute, frequency, hi.Frequency))
        maam = static_cast<std::uint16_t>(cHi);
    else
        maam = LimitedCode(cLo + t * (double(cHi) - cLo), cLo);
    // The second word does not depend on power within the range; it follows the line between the
    // items. Words 2000 and 2100 with t = 0.5 give 2050.
    mafc = LimitedCode(lo.MafcWord + t * (double(hi.MafcWord) - lo.MafcWord), lo.MafcWord);
}

// Any index outside the table, such as −1, returns the number of items instead of a word, so a
// caller must know the count to tell the two apart.
int TCalibrator::PowerTableWord(int i) const
{
    if (i >= 0 && i < T80PowerTable.Count())
        return T80PowerTable[i].MafcWord;
    return T80PowerTable.Count();
}

// The result is rounded but not limited to 0..4095; MafcWordForLevel applies that limit itself.
int TCalibrator::PowerSettingByParabola(int x1, int x2, int x3, double y1, double y2, double y3,
                                        double target) const
{
    return ParabolaSetting(IsModelF(ModelIndex()), x1, x2, x3, y1, y2, y3, target);
}

std::uint16_t TCalibrator::MafcWordForLevel(const std::array<double, 9> &levels,
                                            const std::array<std::uint16_t, 9> &settings,
                                            double target) const
{
    // Nine pairs leave 1 to 7 as middle steps. The end tests below expect the highest level first
    // and the lowest last, and return the stored end setting as it is.
    const int k = NearestStep([&levels](int j) { return levels[j]; }, 1, 7, target);
    if (target > levels[0])
        return settings[0];
    if (target < levels[8])
        return settings[8];
    return static_cast<std::uint16_t>(
        LimitedCode(PowerSettingByParabola(settings[k - 1], settings[k], settings[k + 1],
                                           levels[k - 1], levels[k], levels[k + 1], target)));
}

void TCalibrator::DiscardPendingPowerTable()
{
    // Cleared before the event fires, so that handlers already find no pending table. The event is
    // raised even if there was nothing to discard.
    PendingPowerTable.clear();
    FireEvent(OnChange, this);
}
