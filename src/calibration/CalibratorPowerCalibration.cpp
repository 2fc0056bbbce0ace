// The factory power calibration: with an external power meter on the
// analyzer's port, a private channel sweeps the model's whole range at a
// series of source settings, and the meter and receiver readings become the
// model's power table. Models 4 to 9 fill the pending table, which the power
// calibration dialog accepts or discards; models 11 to 17 measure in their
// live table, because the scanner's builders take the settings of the steps
// being measured from it.
//
// The readings of a point: P, the power meter in dBm; R, the level of the
// first raw receiver reading in dB (receiver correction is off while a
// procedure runs); F, the frequency in MHz.
//
// A procedure that does not complete (a cancelled or failed sweep, the
// program closing) never leaves a partial or empty table in force: the live
// tables of models 11 to 17 get their previous content back, with its date
// and temperature, and the pending table of models 4 to 9 is emptied.

#include "CalibratorDM.h"

#include "Calibr.h"
#include "CalibratorHost.h"
#include "CalibratorScanner.h"
#include "DeviceLimits.h"
#include "FStorage.h"
#include "LanguageDM.h"
#include "PowerMeterDM.h"
#include "Range.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

namespace
{

constexpr int PointsA = 771;
constexpr int PointsB = 1174;
constexpr int PointsC = 656;
constexpr int PointsE = 1038;
constexpr int PointsF = 1420;
constexpr int StepsA = 44;
constexpr int StepsB = 26;
constexpr int StepsC = 6;
constexpr int ReferenceSettingA = 1720;
constexpr int AttenuatorTargets = 160;
constexpr int MafcSteps = 9;
constexpr int MaamSteps = 33;
constexpr int MaxCodeE = 31;
// An item of model E moves to a neighbouring code only when that brings its
// level at least this much nearer the target, so that noise cannot make it
// swing between two codes.
constexpr double MoveMargin = 0.2; // dB

double MeterDbm(const TRange &channel, int i)
{
    return channel.PointMeasuredPower(i);
}

double ReceiverDb(const TRange &channel, int i)
{
    return 20.0 * std::log10(ComplexAbs(channel.Point(i)->ReceiverA));
}

double PointMHz(const TRange &channel, int i)
{
    return channel.Point(i)->Frequency;
}

int LimitCode(int code)
{
    return std::clamp(code, 0, MaxCodeE);
}

// "#.##": at most two decimals, no trailing zeros, no zero before the
// separator.
QString FormatHundredths(double value)
{
    if (!std::isfinite(value))
        return {};
    QString text = QString::number(std::round(value * 100.0) / 100.0, 'f', 2);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    if (text == QLatin1String("0") || text == QLatin1String("-0"))
        return {};
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text;
}

template <class TItem> TItem &PendingItem(std::vector<PowerCalibrationItem> &table, int i)
{
    static_assert(sizeof(TItem) <= sizeof(PowerCalibrationItem::Bytes));
    return *reinterpret_cast<TItem *>(table[static_cast<std::size_t>(i)].Bytes);
}

// The mean of one level of a live table's items; 0 for an empty table. The
// level comes through an accessor, not a member pointer: the items are
// packed, and only a direct access knows that a field may sit unaligned.
template <class TTable, class TLevel> double MeanLevel(const TTable &table, TLevel level)
{
    if (table.Empty())
        return 0.0;
    double sum = 0;
    for (const auto &item : table.Items())
        sum += level(item);
    return sum / table.Count();
}

// The reference sweep of models 4 to 7: the power meter on, a table item
// per point with its frequency and the two reference readings (the leading
// fields of every item layout), then the base channel off again.
template <class TItem>
bool ReferenceSweep(TRange &base, std::vector<PowerCalibrationItem> &pending,
                    const std::function<bool()> &sweep)
{
    base.SetPowerMeterMode(true);
    base.SetActive(true);
    const bool done = sweep();
    if (done) {
        pending.assign(static_cast<std::size_t>(base.PointCount()), PowerCalibrationItem{});
        for (int i = 0; i < base.PointCount(); ++i) {
            auto &item = PendingItem<TItem>(pending, i);
            item.Frequency = PointMHz(base, i);
            item.RefLevel = MeterDbm(base, i);
            item.RefReceiver = ReceiverDb(base, i);
        }
    }
    base.SetPowerMeterMode(false);
    base.SetActive(false);
    return done;
}

// The step sweep of models 4 to 6: the steps channel holds stepsPerItem
// points for every base point, so that its reading j is step j % stepsPerItem
// of item j / stepsPerItem; store puts each reading into its item.
template <class TItem, class TStore>
bool StepSweep(TRange &steps, std::vector<PowerCalibrationItem> &pending, int stepsPerItem,
               const std::function<bool()> &sweep, TStore store)
{
    steps.SetActive(true);
    if (!sweep())
        return false;
    const int n = std::min(steps.PointCount(), static_cast<int>(pending.size()) * stepsPerItem);
    for (int j = 0; j < n; ++j)
        store(PendingItem<TItem>(pending, j / stepsPerItem), j % stepsPerItem,
              ReceiverDb(steps, j));
    return true;
}

// What a procedure holds for its duration: its channels, the correction
// switches it turns off, and what is put back when it does not complete.
// The destructor runs the ending on every way out, the "Finalized" abort of
// a closing program included.
class TPowerCalRun
{
public:
    TPowerCalRun(TCalibrator &calibrator, TCalibratorScanner &scanner, bool stopFirst,
                 std::function<void()> undo)
        : FCalibrator(calibrator), FScanner(scanner), FStopFirst(stopFirst), FUndo(std::move(undo)),
          FDate(calibrator.PowerCalDateText), FTemperature(calibrator.PowerCalTemperature)
    {
        // Directly, without events: the readings must be the raw ones.
        FCalibrator.PowerCorrectionDisabled = true;
        FCalibrator.ReceiverCorrectionDisabled = true;
    }
    ~TPowerCalRun()
    {
        Step([this] {
            if (FStopFirst)
                FScanner.Stop();
        });
        for (TRange *&channel : FChannels)
            Step([&channel] {
                TFObject::Destroy(channel);
                channel = nullptr;
            });
        if (Completed) {
            Step([this] {
                FCalibrator.PowerCalDateText = TCalibr::Now();
                FCalibrator.PowerCalTemperature = FScanner.GetTemperature();
            });
        } else {
            Step(FUndo);
            FCalibrator.PowerCalDateText = FDate;
            FCalibrator.PowerCalTemperature = FTemperature;
        }
        FCalibrator.PowerCorrectionDisabled = false;
        FCalibrator.ReceiverCorrectionDisabled = false;
    }
    TPowerCalRun(const TPowerCalRun &) = delete;
    TPowerCalRun &operator=(const TPowerCalRun &) = delete;

    TRange *Add(TRange *channel)
    {
        FChannels.push_back(channel);
        return channel;
    }

    bool Completed = false;

private:
    static void Step(const std::function<void()> &step)
    {
        try {
            if (step)
                step();
        } catch (...) {
        }
    }

    TCalibrator &FCalibrator;
    TCalibratorScanner &FScanner;
    bool FStopFirst;
    std::function<void()> FUndo;
    QString FDate;
    double FTemperature;
    std::vector<TRange *> FChannels;
};

} // namespace

// --- Frame -----------------------------------------------------------------

void TCalibrator::RunFactoryPowerCalibration()
{
    if (!FHost || !FScanner)
        return;
    if (FHost->CancelRunningCalibration())
        return;
    if (!PowerMeter || !PowerMeter->Connect())
        return;
    const TNotifyEvent sweepDone = FScanner->GetSweepDoneCallback();
    FScanner->SetSweepDoneCallback(nullptr);
    FScanner->Stop();
    FScanner->SuspendRanges();
    const auto restore = [&] {
        CalSweepState = 0;
        FScanner->SetSweepDoneCallback(sweepDone);
        FScanner->ResumeRanges();
        FScanner->ReinitRanges();
        FScanner->RebuildScanList();
        FScanner->Start(0);
    };
    try {
        switch (ModelIndex()) {
        case 4:
            PowerCalibrationModelA();
            break;
        case 5:
        case 6:
            PowerCalibrationModelC();
            break;
        case 7:
            PowerCalibrationModelD();
            break;
        case 8:
        case 9:
            PowerCalibrationModelB();
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            PowerCalibrationModelE();
            break;
        case 16:
            PowerCalibrationModelF();
            break;
        case 17:
            PowerCalibrationModelG();
            break;
        default:
            break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    FireEvent(OnChange, this);
}

TRange *TCalibrator::CreatePowerCalChannel(int points, bool zeroPower)
{
    auto *channel = TFObject::Create<TRange>(FScanner->ChannelOwner());
    channel->BeginUpdate();
    channel->SetSweepType(SweepCal);
    channel->SetStartFrequency(DeviceMinFrequency());
    channel->SetStopFrequency(DeviceMaxFrequency());
    channel->SetIFBandwidth(100);
    channel->SetPointCount(points);
    if (zeroPower) {
        channel->SetOutputPower(0.0);
        channel->SetPowerSlope(0.0);
    }
    channel->EndUpdate();
    // The LX55 and T80 procedures measure in the live table through the
    // channel's own points: nothing of the channel may correct them.
    if (!zeroPower)
        channel->SetChannelCorrectionActive(false);
    return channel;
}

bool TCalibrator::PowerCalSweep(const QString &caption, bool powerCalibrationList)
{
    if (powerCalibrationList)
        FScanner->RebuildScanListForPowerCalibration();
    else
        FScanner->RebuildScanList();
    // After the rebuild, which would cancel it.
    CalSweepState = 1;
    const bool done = FHost->WaitExecute(caption, false);
    CalSweepState = 0;
    return done;
}

void TCalibrator::AcceptPendingPowerTable()
{
    if (!HasPendingPowerTable())
        return;
    const auto take = [this](auto &table) {
        using TItem = std::remove_cvref_t<decltype(table[0])>;
        std::vector<TItem> items;
        items.reserve(PendingPowerTable.size());
        for (const PowerCalibrationItem &item : PendingPowerTable)
            items.push_back(item.As<TItem>());
        table.Assign(std::move(items));
    };
    switch (ModelIndex()) {
    case 4:
        take(TD70PowerTable);
        break;
    case 5:
    case 6:
        take(TD25PowerTable);
        break;
    case 7:
        take(T25v2PowerTable);
        break;
    case 8:
    case 9:
        take(T70PowerTable);
        break;
    default:
        break;
    }
    PendingPowerTable.clear();
    FireEvent(OnChange, this);
}

std::uint16_t TCalibrator::SourcePowerWordModelB(int /*step*/) const
{
    const int model = ModelIndex();
    if ((model != 8 && model != 9) || !SynthTDK70)
        return 0;
    return static_cast<std::uint16_t>(SynthTDK70->ConstantCode);
}

double TCalibrator::MeanHighLevel() const
{
    return MeanLevel(T55PowerTable, [](const TT55PowerCalPoint &item) { return item.Level; });
}

double TCalibrator::MeanRefLevel() const
{
    return MeanLevel(T80PowerTable, [](const TT80PowerCalPoint &item) { return item.RefLevel; });
}

int TCalibrator::ParabolicCodeForLevel(int x1, int x2, int x3, double y1, double y2, double y3,
                                       double target)
{
    if (x1 == x3 || x1 == x2 || x2 == x3)
        return x1;
    const auto linear = [](double db) {
        const double e = db / 10.0;
        if (e < -308.0)
            return 0.0;
        if (e >= 308.0)
            return 1e308;
        return std::pow(10.0, e);
    };
    const double l1 = linear(y1);
    const double l2 = linear(y2);
    const double l3 = linear(y3);
    const double t = linear(target);
    const double s31 = (l3 - l1) / (x3 - x1);
    const double s21 = (l2 - l1) / (x2 - x1);
    const double a = (s31 - s21) / (x3 - x2);
    const double b = s31 - (x3 - x1) * a;
    const double d = b * b + 4.0 * a * (t - l1);
    const double x = d < 0 ? x1 + (t - l1) / s31 : x1 + (-b + std::sqrt(d)) / (2.0 * a);
    if (!std::isfinite(x)) {
        // Collinear levels have no parabola, and levels that are no number
        // have no root: the measured code nearest the target stands in.
        int best = x1;
        double bestError = std::numeric_limits<double>::infinity();
        const std::pair<int, double> measured[] = {{x1, y1}, {x2, y2}, {x3, y3}};
        for (const auto &[code, level] : measured) {
            const double error = std::fabs(level - target);
            if (error < bestError) {
                bestError = error;
                best = code;
            }
        }
        return best;
    }
    // Within int before the conversion; the caller limits it further.
    return static_cast<int>(std::clamp(std::floor(x + 0.5), double(INT_MIN), double(INT_MAX)));
}

// --- Model index 4 ---------------------------------------------------------

void TCalibrator::PowerCalibrationModelA()
{
    if (!SynthTD70)
        return;
    TPowerCalRun run(*this, *FScanner, true, [this] { PendingPowerTable.clear(); });
    const QString caption = Translate(QStringLiteral("Power Calibration"));
    TRange *base = run.Add(CreatePowerCalChannel(PointsA, true));
    TRange *steps = run.Add(TFObject::Create<TRange>(FScanner->ChannelOwner()));
    PendingPowerTable.clear();
    SynthTD70->ConstantCode = ReferenceSettingA;
    SynthTD70->LevelControl = TSynthTD70::TLevelControl::rbConstantCode;

    const bool reference = ReferenceSweep<TD70PowerItem>(*base, PendingPowerTable,
                                                         [&] { return PowerCalSweep(caption); });
    FScanner->RebuildScanList();

    if (reference) {
        steps->BuildRepeatedPoints(*base);
        run.Completed = StepSweep<TD70PowerItem>(
            *steps, PendingPowerTable, StepsA, [&] { return PowerCalSweep(caption, true); },
            [](TD70PowerItem &item, int k, double receiver) {
                item.Level[k] = receiver - item.RefReceiver + item.RefLevel;
            });
    }
    SynthTD70->LevelControl = TSynthTD70::TLevelControl::rbStandartCalibration;
}

// --- Model indexes 8 and 9 -------------------------------------------------

void TCalibrator::PowerCalibrationModelB()
{
    if (!SynthTDK70)
        return;
    TPowerCalRun run(*this, *FScanner, true, [this] { PendingPowerTable.clear(); });
    TRange *channel = run.Add(CreatePowerCalChannel(PointsB, true));
    const int n = channel->PointCount();
    PendingPowerTable.assign(static_cast<std::size_t>(n), PowerCalibrationItem{});
    SynthTDK70->LevelControl = TSynthTDK70::TLevelControl::rbConstantCode;
    channel->SetPowerMeterMode(true);
    channel->SetActive(true);

    bool completed = true;
    for (int k = 0; k < StepsB && completed; ++k) {
        const int setting = 1500 + 100 * k;
        SynthTDK70->ConstantCode = setting;
        const QString caption = Translate(QStringLiteral("Power Calibration")) +
                                QStringLiteral(" %1/%2").arg(k + 1).arg(StepsB);
        completed = PowerCalSweep(caption);
        if (!completed)
            break;
        for (int i = 0; i < n; ++i) {
            auto &item = PendingItem<T70PowerItem>(PendingPowerTable, i);
            const double r = ReceiverDb(*channel, i);
            if (k <= 2) {
                item.Frequency = PointMHz(*channel, i);
                item.Level[k] = MeterDbm(*channel, i);
            } else {
                item.Level[k] = item.Level[k - 1] + r - item.Receiver[k - 1];
            }
            item.Receiver[k] = r;
            item.Code[k] = static_cast<std::uint16_t>(setting);
        }
        if (k == 2) {
            channel->SetPowerMeterMode(false);
            FScanner->RebuildScanList();
        }
    }
    run.Completed = completed;
    SynthTDK70->LevelControl = TSynthTDK70::TLevelControl::rbStandartCalibration;
}

// --- Model indexes 5 and 6 -------------------------------------------------

namespace
{

// The attenuator reference of models 5 to 7: every attenuator step off.
void AttenuatorOff()
{
    SynthTD25->AttenuatorCode = 0;
    SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbConstantCode;
    SynthTD25->cbAttenuator10dB = false;
}

} // namespace

// Models 5 to 7 measure their attenuator against the same reference: every
// step off, the power meter on; measure then runs the model's own steps.
void TCalibrator::AttenuatorCalibration(
    const std::function<bool(TRange &base, TRange &steps, const QString &caption)> &measure)
{
    if (!SynthTD25)
        return;
    TPowerCalRun run(*this, *FScanner, true, [this] { PendingPowerTable.clear(); });
    const QString caption = Translate(QStringLiteral("Power Calibration"));
    TRange *base = run.Add(CreatePowerCalChannel(PointsC, true));
    TRange *steps = run.Add(TFObject::Create<TRange>(FScanner->ChannelOwner()));
    PendingPowerTable.clear();
    AttenuatorOff();
    // The leading fields are the same in both item layouts of the attenuator.
    const bool reference = ReferenceSweep<TD25PowerItem>(*base, PendingPowerTable,
                                                         [&] { return PowerCalSweep(caption); });
    FScanner->RebuildScanList();
    if (reference)
        run.Completed = measure(*base, *steps, caption);
    SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbStandartCalibration;
}

void TCalibrator::PowerCalibrationModelC()
{
    AttenuatorCalibration([this](TRange &base, TRange &steps, const QString &caption) {
        SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbStandartCalibration;
        steps.BuildDwellPoints(base);
        return StepSweep<TD25PowerItem>(
            steps, PendingPowerTable, StepsC, [&] { return PowerCalSweep(caption, true); },
            [](TD25PowerItem &item, int k, double receiver) {
                item.Attenuation[k] = item.RefReceiver - receiver;
            });
    });
}

// --- Model index 7 ---------------------------------------------------------

void TCalibrator::PowerCalibrationModelD()
{
    // Every one of the 255 attenuator codes in turn: each item keeps, for
    // each of its 160 targets (0.25 dB apart), the code that comes nearest.
    AttenuatorCalibration([this](TRange &base, TRange &steps, const QString &) {
        bool completed = true;
        const int items = static_cast<int>(PendingPowerTable.size());
        // The best error so far of every item and target.
        std::vector<double> best(static_cast<std::size_t>(items) * AttenuatorTargets, 100.0);
        for (int i = 0; i < items; ++i)
            std::memset(PendingItem<T25v2PowerItem>(PendingPowerTable, i).AttenuatorCode, 0x80,
                        AttenuatorTargets);

        for (int c = 1; c <= 255 && completed; ++c) {
            SynthTD25->AttenuatorMode = TSynthTD25::TAttenuatorMode::rbConstantCode;
            SynthTD25->AttenuatorCode = c & 0x7F;
            const bool tenDb = (c & 0x80) == 0;
            SynthTD25->cbAttenuator10dB = tenDb;
            const double nominal = -0.25 * (c & 0x7F) - (tenDb ? 9.0 : 0.0);
            // Deep attenuation needs a narrower bandwidth for a quiet reading.
            base.SetIFBandwidth(nominal > -20   ? 3000
                                : nominal > -25 ? 1000
                                : nominal > -30 ? 300
                                                : 100);
            steps.BuildDwellPoints(base);
            steps.SetActive(true);
            completed = PowerCalSweep(QStringLiteral("Attenuator test %1/255").arg(c), true);
            if (!completed)
                break;
            const int n = std::min(steps.PointCount(), items);
            for (int i = 0; i < n; ++i) {
                auto &item = PendingItem<T25v2PowerItem>(PendingPowerTable, i);
                const double a = ReceiverDb(steps, i) - item.RefReceiver;
                for (int k = 0; k < AttenuatorTargets; ++k) {
                    const double error = std::fabs(a + 0.25 * (k + 1));
                    double &b = best[static_cast<std::size_t>(i) * AttenuatorTargets + k];
                    // Strictly smaller: on a tie the lower code stays.
                    if (error < b) {
                        b = error;
                        item.AttenuatorCode[k] = static_cast<std::uint8_t>(c);
                    }
                }
            }
        }
        return completed;
    });
}

// --- Model indexes 11 to 15 ------------------------------------------------

void TCalibrator::PowerCalibrationModelE()
{
    if (!SynthLX55)
        return;
    const int model = ModelIndex();
    const int g = model >= 13 ? 15 : 3;
    const int u = model >= 13 ? 31 : 6;
    const double high = PowerTargetHigh;
    const double low = PowerTargetLow;
    const std::vector<TT55PowerCalPoint> previous = T55PowerTable.Items();
    TPowerCalRun run(*this, *FScanner, false, [this, previous] { T55PowerTable.Assign(previous); });
    T55PowerTable.Clear();
    ConfirmX3Edge();
    SynthLX55->LevelControl = TLx55LevelControl::StandartCalibration;
    const bool lowPower = FScanner->LowPower();
    const auto restoreBoard = [&] {
        FScanner->SetLowPower(lowPower);
        SynthLX55->LevelControl = TLx55LevelControl::StandartCalibration;
    };
    FScanner->SetLowPower(false);
    FScanner->Stop();

    TRange *channel = run.Add(CreatePowerCalChannel(PointsE, false));
    channel->SetPowerMeterMode(true);
    channel->PowerCalibrationRange = true;
    channel->PowerCalibrationPhase = 0;
    SynthLX55->OutAPower = static_cast<std::uint8_t>(g);
    channel->SetActive(true);
    const int n = channel->PointCount();
    const auto item = [this](int i) -> TT55PowerCalPoint & { return T55PowerTable.Item(i); };
    const QString optimization = QStringLiteral("Optimization ");
    const QString reference = QStringLiteral("Ref.Level Measurement");

    try {
        bool completed = PowerCalSweep(QStringLiteral("High Power Measurement"));
        if (completed) {
            for (int i = 0; i < n; ++i) {
                TT55PowerCalPoint p{};
                p.Frequency = PointMHz(*channel, i);
                p.Level = static_cast<float>(MeterDbm(*channel, i));
                p.HighCode = static_cast<std::uint8_t>(g);
                p.HighReceiver = static_cast<float>(ReceiverDb(*channel, i));
                p.HighUpCode = static_cast<std::uint8_t>(u);
                p.HighDownCode = 0;
                T55PowerTable.Append(p);
            }
            channel->SetPowerMeterMode(false);
            channel->PowerCalibrationPhase = 1;
            completed = PowerCalSweep(reference);
            if (completed)
                for (int i = 0; i < n; ++i)
                    item(i).HighUpReceiver = static_cast<float>(ReceiverDb(*channel, i));
        }
        if (completed) {
            channel->PowerCalibrationPhase = 2;
            completed = PowerCalSweep(reference);
            if (completed)
                for (int i = 0; i < n; ++i)
                    item(i).HighDownReceiver = static_cast<float>(ReceiverDb(*channel, i));
        }
        if (completed) {
            for (int i = 0; i < n; ++i) {
                TT55PowerCalPoint &p = item(i);
                const double l0 = double(p.HighDownReceiver) - p.HighReceiver + p.Level;
                const double l1 = p.Level;
                const double l2 = double(p.HighUpReceiver) - p.HighReceiver + p.Level;
                p.HighUpCode = static_cast<std::uint8_t>(
                    LimitCode(ParabolicCodeForLevel(0, g, u, l0, l1, l2, high)));
            }
            channel->PowerCalibrationPhase = 1;
            completed = PowerCalSweep(optimization);
            if (completed)
                for (int i = 0; i < n; ++i) {
                    TT55PowerCalPoint &p = item(i);
                    const double r = ReceiverDb(*channel, i);
                    p.Level = static_cast<float>(r - p.HighReceiver + p.Level);
                    p.HighReceiver = static_cast<float>(r);
                    p.HighCode = p.HighUpCode;
                    p.HighUpCode = p.HighCode < MaxCodeE ? p.HighCode + 1 : p.HighCode;
                    p.HighDownCode = p.HighCode > 0 ? p.HighCode - 1 : 0;
                }
        }
        // The refinement: each item moves one code at a time while that
        // brings it clearly nearer the target, upwards first.
        for (int direction = 1; completed && direction <= 2; ++direction) {
            const bool up = direction == 1;
            channel->PowerCalibrationPhase = direction;
            bool changed = true;
            while (completed && changed) {
                changed = false;
                completed = PowerCalSweep(optimization + FormatHundredths(MeanHighLevel()) + "dBm");
                if (!completed)
                    break;
                for (int i = 0; i < n; ++i) {
                    TT55PowerCalPoint &p = item(i);
                    const double r = ReceiverDb(*channel, i);
                    const double l = r - p.HighReceiver + p.Level;
                    if (up)
                        p.HighUpReceiver = static_cast<float>(r);
                    else
                        p.HighDownReceiver = static_cast<float>(r);
                    if (!(std::fabs(high - l) < std::fabs(high - p.Level) - MoveMargin))
                        continue;
                    p.Level = static_cast<float>(l);
                    if (up) {
                        p.HighDownReceiver = p.HighReceiver;
                        p.HighDownCode = p.HighCode;
                        p.HighReceiver = static_cast<float>(r);
                        p.HighCode = p.HighUpCode;
                        if (p.HighUpCode < MaxCodeE) {
                            ++p.HighUpCode;
                            changed = true;
                        }
                    } else {
                        p.HighUpReceiver = p.HighReceiver;
                        p.HighUpCode = p.HighCode;
                        p.HighReceiver = static_cast<float>(r);
                        p.HighCode = p.HighDownCode;
                        if (p.HighDownCode > 0) {
                            --p.HighDownCode;
                            changed = true;
                        }
                    }
                }
            }
        }

        if (completed) {
            // The low stage: a cancelled sweep here skips only the parabola
            // and its optimization; the other sweeps of the stage still run.
            FScanner->SetLowPower(true);
            FScanner->Stop();
            channel->PowerCalibrationPhase = 1;
            for (int i = 0; i < n; ++i) {
                item(i).LowUpCode = 15;
                item(i).LowDownCode = 0;
            }
            bool stage = PowerCalSweep(QStringLiteral("Low Power Measurement"));
            if (stage)
                for (int i = 0; i < n; ++i) {
                    TT55PowerCalPoint &p = item(i);
                    p.LowReceiver = static_cast<float>(ReceiverDb(*channel, i));
                    p.LowCode = 15;
                    p.LowUpCode = 31;
                }
            const auto referencePair = [&](const QString &caption) {
                bool ok = PowerCalSweep(caption);
                if (ok)
                    for (int i = 0; i < n; ++i)
                        item(i).LowUpReceiver = static_cast<float>(ReceiverDb(*channel, i));
                channel->PowerCalibrationPhase = 2;
                const bool down = PowerCalSweep(caption);
                if (down)
                    for (int i = 0; i < n; ++i)
                        item(i).LowDownReceiver = static_cast<float>(ReceiverDb(*channel, i));
                return ok && down;
            };
            stage = referencePair(reference) && stage;
            if (stage) {
                for (int i = 0; i < n; ++i) {
                    TT55PowerCalPoint &p = item(i);
                    const double l0 = double(p.LowDownReceiver) - p.HighReceiver + p.Level;
                    const double l1 = double(p.LowReceiver) - p.HighReceiver + p.Level;
                    const double l2 = double(p.LowUpReceiver) - p.HighReceiver + p.Level;
                    p.LowUpCode = static_cast<std::uint8_t>(
                        LimitCode(ParabolicCodeForLevel(0, 15, 31, l0, l1, l2, low)));
                }
                channel->PowerCalibrationPhase = 1;
                stage = PowerCalSweep(optimization);
                if (stage)
                    for (int i = 0; i < n; ++i) {
                        TT55PowerCalPoint &p = item(i);
                        p.LowCode = p.LowUpCode;
                        p.LowReceiver = static_cast<float>(ReceiverDb(*channel, i));
                        if (p.LowCode < MaxCodeE)
                            p.LowUpCode = p.LowCode + 1;
                        if (p.LowCode > 0)
                            p.LowDownCode = p.LowCode - 1;
                    }
            }
            stage = referencePair(QStringLiteral("Ref.Level Test")) && stage;
            completed = stage;
        }
        run.Completed = completed;
    } catch (...) {
        restoreBoard();
        throw;
    }
    restoreBoard();
}

// --- Model indexes 16 and 17 -----------------------------------------------

namespace
{

// The MAAM stage of models 16 and 17: 33 attenuator words from 4096 down.
bool MaamStage(TCalibrator &calibrator, TRange &channel,
               const std::function<bool(const QString &)> &sweep)
{
    for (int k = 0; k < MaamSteps; ++k) {
        const int word = std::clamp((32 - k) * 128, 0, 4095);
        SynthT80->DacMaam = static_cast<std::int16_t>(word);
        if (!sweep(QStringLiteral("Ref.Level Measurement %1/%2").arg(k + 1).arg(MaamSteps)))
            return false;
        const int n = std::min(channel.PointCount(), calibrator.T80PowerTable.Count());
        for (int i = 0; i < n; ++i) {
            TT80PowerCalPoint &p = calibrator.T80PowerTable.Item(i);
            p.Level[k] = static_cast<float>(ReceiverDb(channel, i) - p.RefReceiver + p.RefLevel);
            p.Code[k] = static_cast<std::uint16_t>(word);
        }
    }
    return true;
}

// The MAFC stage of model 16: nine MAFC words from 4096 down at a fixed
// MAAM word, then each point above 15 GHz gets the word that brings it
// nearest the mean reference level; the points below keep the word 0.
bool MafcStage(TCalibrator &calibrator, TRange &channel,
               const std::function<bool(const QString &)> &sweep, double mean)
{
    const int n = channel.PointCount();
    for (int k = 0; k < MafcSteps; ++k) {
        const int word = std::clamp((8 - k) * 512, 0, 4095);
        SynthT80->DacMafc = static_cast<std::int16_t>(word);
        SynthT80->DacMaam = 3000;
        if (!sweep(QStringLiteral("MAFC Measurement %1/%2").arg(k + 1).arg(MafcSteps)))
            return false;
        for (int i = 0; i < n; ++i) {
            TT80PowerCalPoint &p = calibrator.T80PowerTable.Item(i);
            p.Level[k] = static_cast<float>(ReceiverDb(channel, i) - p.RefReceiver + p.RefLevel);
            p.Code[k] = static_cast<std::uint16_t>(word);
        }
    }
    for (int i = 0; i < n; ++i) {
        TT80PowerCalPoint &p = calibrator.T80PowerTable.Item(i);
        if (p.Frequency <= 15000.0) {
            p.MafcWord = 0;
            continue;
        }
        std::array<double, MafcSteps> levels{};
        std::array<std::uint16_t, MafcSteps> codes{};
        for (int k = 0; k < MafcSteps; ++k) {
            levels[static_cast<std::size_t>(k)] = p.Level[k];
            codes[static_cast<std::size_t>(k)] = p.Code[k];
        }
        p.MafcWord = calibrator.MafcWordForLevel(levels, codes, mean);
    }
    return true;
}

} // namespace

void TCalibrator::PowerCalibrationModelF()
{
    PowerCalibrationT80(true);
}

void TCalibrator::PowerCalibrationModelG()
{
    PowerCalibrationT80(false);
}

// Both models measure the reference and run the MAAM stage; model 16 runs its
// MAFC stage between them, model 17 has none and its words stay 0.
void TCalibrator::PowerCalibrationT80(bool withMafc)
{
    if (!SynthT80)
        return;
    const std::vector<TT80PowerCalPoint> previous = T80PowerTable.Items();
    TPowerCalRun run(*this, *FScanner, false, [this, previous] { T80PowerTable.Assign(previous); });
    const auto sweep = [this](const QString &caption) { return PowerCalSweep(caption); };
    TRange *channel = run.Add(CreatePowerCalChannel(PointsF, false));
    SynthT80->SignalLevelControl = TT80SignalLevelControl::StandartCalibrationRF;
    SynthT80->HeterodyneLevelControl = TT80HeterodyneLevelControl::StandartCalibrationLO;
    T80PowerTable.Clear();
    channel->SetPowerMeterMode(true);
    SynthT80->DacMaam = 3000;
    if (withMafc)
        SynthT80->DacMafc = 3000;
    channel->PowerCalibrationRange = true;
    channel->PowerCalibrationPhase = 0;
    channel->SetActive(true);
    const int n = channel->PointCount();

    bool completed = sweep(QStringLiteral("Power Measurement"));
    if (completed) {
        for (int i = 0; i < n; ++i) {
            TT80PowerCalPoint p{};
            p.Frequency = PointMHz(*channel, i);
            p.RefLevel = static_cast<float>(MeterDbm(*channel, i));
            p.RefReceiver = static_cast<float>(ReceiverDb(*channel, i));
            T80PowerTable.Append(p);
        }
        const double mean = MeanRefLevel();
        channel->SetPowerMeterMode(false);
        if (withMafc) {
            completed = MafcStage(*this, *channel, sweep, mean);
            if (completed)
                channel->PowerCalibrationPhase = 1;
        }
        if (completed)
            completed = MaamStage(*this, *channel, sweep);
    }
    run.Completed = completed;
    SynthT80->DacMafc = 4095;
    SynthT80->DacMaam = 4095;
}
