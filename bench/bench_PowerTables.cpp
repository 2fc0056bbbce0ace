// The calibrator's per-point work in one scan-list rebuild of a 100001-point
// channel: the source setting and the receiver factor of every point, on
// factory tables of the calibration grid's size (656 items on model 6, 1038
// on 11, 1420 on 16 with its last items clamped to one frequency). The walk
// through the table that the bisection replaces is measured beside it.

#include "CalibratorDM.h"
#include "DeviceDM.h"
#include "PowerTableSearch.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

// Odd, so a sweep has 100000 equal steps. That is far finer than the tables: over the 655
// intervals of the model 6 table, about 153 consecutive points fall between the same two items.
constexpr int SweepPoints = 100001;

// Point i of count evenly spaced values, both ends included: i = 0 gives low and i = count - 1
// gives high. The product is taken in double before the division, so nothing is truncated. The
// count must be at least 2, or the divisor is zero.
double Along(double low, double high, int i, int count)
{
    return low + (high - low) * i / (count - 1);
}

// A device registry that reads its settings from an empty folder.
struct TBenchModel {
    explicit TBenchModel(int model)
    {
        // Set before the registry is constructed, so that its constructor already sees the
        // temporary folder.
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Registry = std::make_unique<TDevice>();
        Registry->ModelIndex = model;
        // The global is in place before the calibrator is constructed.
        Device = Registry.get();
        Calibrator = std::make_unique<TCalibrator>();
    }
    // The body runs before the members are destroyed, so the global never points at a registry
    // that is gone.
    ~TBenchModel() { ::Device = nullptr; }
    // Declared first and so destroyed last: the folder outlives the registry and the calibrator.
    QTemporaryDir Home;
    std::unique_ptr<TDevice> Registry;
    std::unique_ptr<TCalibrator> Calibrator;
};

void BM_Model6Points(benchmark::State &state)
{
    TBenchModel model(6);
    std::vector<TD25PowerItem> items(656);
    for (int i = 0; i < 656; ++i) {
        TD25PowerItem &item = items[static_cast<std::size_t>(i)];
        item = {};
        item.Frequency = Along(1, 6000, i, 656);
        item.RefLevel = 5 - i * 0.01;
        item.RefReceiver = -20 - i * 0.02;
        for (int k = 0; k < 6; ++k)
            item.Attenuation[k] = (1 << k) * (1 + i * 1e-4);
    }
    model.Calibrator->TD25PowerTable.Assign(items);
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = Along(1, 6000, i, SweepPoints);
            // Set again for every point, so that no call starts from what the previous one left.
            std::uint8_t attenuator = 0x20;
            model.Calibrator->SourcePowerWordModelC(attenuator, -10, f);
            benchmark::DoNotOptimize(attenuator);
            benchmark::DoNotOptimize(model.Calibrator->ReceiverCorrectionFactor(0, f));
        }
    }
    // One item is one sweep point with both of its look-ups, so the rates of the models compare
    // point for point.
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_Model6Points)->Unit(benchmark::kMillisecond);

// Shared by the bisecting and the walking benchmark, so both search the same 1038 frequencies.
std::vector<TT55PowerCalPoint> LX55Items()
{
    std::vector<TT55PowerCalPoint> items(1038);
    for (int i = 0; i < 1038; ++i) {
        TT55PowerCalPoint &item = items[static_cast<std::size_t>(i)];
        item = {};
        item.Frequency = Along(85, 15000, i, 1038);
        item.Level = static_cast<float>(2 - i * 0.001);
        item.HighReceiver = static_cast<float>(-30 - i * 0.002);
        item.HighCode = static_cast<std::uint8_t>(i % 32);
        // Mirrors HighCode, the two always adding up to 31: item 33 gets 1 and 30.
        item.LowCode = static_cast<std::uint8_t>(31 - i % 32);
    }
    return items;
}

void BM_Model11Points(benchmark::State &state)
{
    TBenchModel model(11);
    model.Calibrator->T55PowerTable.Assign(LX55Items());
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = Along(85, 15000, i, SweepPoints);
            benchmark::DoNotOptimize(model.Calibrator->PowerTableByteAt(f, false));
            benchmark::DoNotOptimize(model.Calibrator->ReceiverCorrectionFactor(0, f));
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_Model11Points)->Unit(benchmark::kMillisecond);

// The same search as the two model 11 look-ups make, by walking the table.
void BM_Model11PointsWalking(benchmark::State &state)
{
    // A bare table without device or calibrator: the timed loop holds the interval searches alone,
    // not the rest of the look-ups' work.
    TPowerTable<TT55PowerCalPoint> table;
    table.Assign(LX55Items());
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = Along(85, 15000, i, SweepPoints);
            for (int lookUp = 0; lookUp < 2; ++lookUp)
                benchmark::DoNotOptimize(
                    FindIntervalLinear(table.Frequencies(), TFrequencyEquality::Relative, f));
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_Model11PointsWalking)->Unit(benchmark::kMillisecond);

void BM_Model16Points(benchmark::State &state)
{
    TBenchModel model(16);
    std::vector<TT80PowerCalPoint> items(1420);
    for (int i = 0; i < 1420; ++i) {
        TT80PowerCalPoint &item = items[static_cast<std::size_t>(i)];
        item = {};
        // The unclamped step is about 19.03, so items 1393 to 1419 all land on 26500. The sweep's
        // last point is exactly 26500 too and meets this run of equal frequencies.
        item.Frequency = std::min(Along(0.25, 27000, i, 1420), 26500.0);
        item.RefLevel = 0;
        item.RefReceiver = static_cast<float>(-25 - i * 0.003);
        item.MafcWord = static_cast<std::uint16_t>(i % 4096);
        for (int k = 0; k < 33; ++k) {
            item.Level[k] = static_cast<float>(5 - k * (1 + i * 1e-4));
            // Falls from 3300 at k = 0 to 100 at k = 32, so it stays positive in the unsigned
            // field.
            item.Code[k] = static_cast<std::uint16_t>(3300 - 100 * k);
        }
    }
    model.Calibrator->T80PowerTable.Assign(items);
    for (auto _ : state) {
        for (int i = 0; i < SweepPoints; ++i) {
            const double f = Along(0.25, 26500, i, SweepPoints);
            std::uint16_t maam = 0, mafc = 0;
            model.Calibrator->PowerTableLookupModelF(maam, mafc, -10, f);
            benchmark::DoNotOptimize(maam);
            benchmark::DoNotOptimize(mafc);
            benchmark::DoNotOptimize(model.Calibrator->ReceiverCorrectionFactor(0, f));
        }
    }
    state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_Model16Points)->Unit(benchmark::kMillisecond);

} // namespace
