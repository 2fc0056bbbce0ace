// What a settings change of a 100001-point channel costs before the next
// sweep can start: the channel's point list rebuilt and the scanner's packet
// list built from it, per synthesizer family, beside the floor of the same
// run: the board arithmetic alone over as many points. The set-up is
// measured twice: bare, and with the factory tables of a calibrated
// instrument in force (a full one-port factory calibration and, on the
// models that have one, the factory power table), whose terms, receiver
// factors and source settings every point then also takes.

#include "BoardArithmetic.h"
#include "Calibr.h"
#include "CalibratorChannelServices.h"
#include "CalibratorDM.h"
#include "CalibratorSweepServices.h"
#include "ChannelServices.h"
#include "DeviceDM.h"
#include "DeviceLimits.h"
#include "Range.h"
#include "ScannerUnit.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace
{

// The family's boards as the connected model makes them, with the settings
// kept away from the real home folder.
class TModelBoards
{
public:
    explicit TModelBoards(int model)
    {
        qputenv("XDG_DATA_HOME", FHome.path().toUtf8());
        FDevice.ModelIndex = model;
        FDevice.MaxPoints = (model == 2 || model == 10) ? 16001 : BoardSweepPoints;
        Device = &FDevice;
        CreateSynthBoards();
    }
    ~TModelBoards()
    {
        DestroySynthBoards();
        Device = nullptr;
    }
    TModelBoards(const TModelBoards &) = delete;
    TModelBoards &operator=(const TModelBoards &) = delete;

    int MaxPoints() const { return FDevice.MaxPoints; }

private:
    QTemporaryDir FHome;
    TDevice FDevice;
};

// One pass of the connected family's board arithmetic; false for a model
// without boards.
bool BoardPass(int model)
{
    switch (model) {
    case 0:
        BoardPassLX(*SynthLX);
        return true;
    case 1:
        BoardPassLX50(*SynthLX50);
        return true;
    case 2:
        BoardPassTD10(*SynthTD10);
        return true;
    case 4:
        BoardPassTD70(*SynthTD70);
        return true;
    case 7:
        BoardPassTypedStw(*SynthTD25);
        return true;
    case 9:
        BoardPassTypedStw(*SynthTDK70);
        return true;
    case 12:
        BoardPassLX55(*SynthLX55);
        return true;
    case 16:
        BoardPassT80(*SynthT80);
        return true;
    default:
        return false;
    }
}

void BM_BoardArithmetic(benchmark::State &state)
{
    const int model = static_cast<int>(state.range(0));
    TModelBoards boards(model);
    for (auto _ : state)
        if (!BoardPass(model))
            state.SkipWithError("no boards for this model");
    state.SetItemsProcessed(state.iterations() * BoardSweepPoints);
}

// Factory tables of the calibration grid's size.
constexpr int FactoryGridPoints = 1001;

double GridFrequency(int i)
{
    return DeviceMinFrequency() +
           (DeviceMaxFrequency() - DeviceMinFrequency()) * i / (FactoryGridPoints - 1);
}

// A table of the grid's size whose levels and readings drift slowly with
// frequency; fill sets the item's own steps.
template <class TItem, class TFill> std::vector<TItem> PowerItems(TFill fill)
{
    std::vector<TItem> items(FactoryGridPoints);
    for (int i = 0; i < FactoryGridPoints; ++i) {
        TItem &item = items[static_cast<std::size_t>(i)];
        item = {};
        item.Frequency = GridFrequency(i);
        fill(item, i);
    }
    return items;
}

// The calibrator of a calibrated instrument, plugged into the channel and
// the sweep engine for its lifetime.
class TFactoryTables
{
public:
    explicit TFactoryTables(int model) : FChannel(FCalibrator), FSweep(FCalibrator)
    {
        Calibrator = &FCalibrator;
        ChannelServices = &FChannel;
        SweepServices = &FSweep;
        std::vector<double> grid(FactoryGridPoints);
        for (int i = 0; i < FactoryGridPoints; ++i)
            grid[static_cast<std::size_t>(i)] = GridFrequency(i);
        for (TCalibr *calibr : {FCalibrator.FactoryCalibr, FCalibrator.FactoryCalibrLow}) {
            calibr->CorrType[0] = 4; // full one-port: all three terms apply
            calibr->CalRange = TCalRange::CreateFromFrequencies(4, grid, 0);
            for (int i = 0; i < FactoryGridPoints; ++i) {
                TCalPoint &p = *calibr->CalRange->Point(i);
                const double t = static_cast<double>(i) / FactoryGridPoints;
                p.SetTerm0(0, {0.9 - 0.2 * t, 0.1 + 0.3 * t});
                p.SetTerm1(0, {0.05 - 0.01 * t, -0.02 + 0.04 * t});
                p.SetTerm2(0, {0.1 + 0.05 * t, 0.05 - 0.1 * t});
            }
        }
        LoadPowerTable(model);
    }
    ~TFactoryTables()
    {
        SweepServices = nullptr;
        ChannelServices = nullptr;
        Calibrator = nullptr;
    }
    TFactoryTables(const TFactoryTables &) = delete;
    TFactoryTables &operator=(const TFactoryTables &) = delete;

private:
    void LoadPowerTable(int model)
    {
        TCalibrator &c = FCalibrator;
        switch (model) {
        case 4:
            c.TD70PowerTable.Assign(PowerItems<TD70PowerItem>([](TD70PowerItem &it, int i) {
                it.RefLevel = 5 - i * 0.001;
                it.RefReceiver = -20 - i * 0.002;
                for (int k = 0; k < 44; ++k)
                    it.Level[k] = 10 - 0.5 * k - i * 0.001;
            }));
            break;
        case 5:
        case 6:
            c.TD25PowerTable.Assign(PowerItems<TD25PowerItem>([](TD25PowerItem &it, int i) {
                it.RefLevel = 5 - i * 0.001;
                it.RefReceiver = -20 - i * 0.002;
                for (int k = 0; k < 6; ++k)
                    it.Attenuation[k] = (1 << k) * (1 + i * 1e-4);
            }));
            break;
        case 7:
            c.T25v2PowerTable.Assign(PowerItems<T25v2PowerItem>([](T25v2PowerItem &it, int i) {
                it.RefLevel = 5 - i * 0.001;
                it.RefReceiver = -20 - i * 0.002;
                for (int k = 0; k < 160; ++k)
                    it.AttenuatorCode[k] = static_cast<std::uint8_t>((k + i) % 128);
            }));
            break;
        case 8:
        case 9:
            c.T70PowerTable.Assign(PowerItems<T70PowerItem>([](T70PowerItem &it, int i) {
                for (int k = 0; k < 26; ++k) {
                    it.Level[k] = 10 - k - i * 0.001;
                    it.Receiver[k] = -10 - k - i * 0.002;
                    it.Code[k] = static_cast<std::uint16_t>(4000 - 100 * k);
                }
            }));
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            c.T55PowerTable.Assign(PowerItems<TT55PowerCalPoint>([](TT55PowerCalPoint &it, int i) {
                it.Level = static_cast<float>(2 - i * 0.001);
                it.HighReceiver = static_cast<float>(-30 - i * 0.002);
                it.HighCode = static_cast<std::uint8_t>(i % 32);
                it.LowCode = static_cast<std::uint8_t>(31 - i % 32);
            }));
            break;
        case 16:
        case 17:
            c.T80PowerTable.Assign(PowerItems<TT80PowerCalPoint>([](TT80PowerCalPoint &it, int i) {
                it.RefReceiver = static_cast<float>(-25 - i * 0.003);
                it.MafcWord = static_cast<std::uint16_t>(i % 4096);
                for (int k = 0; k < 33; ++k) {
                    it.Level[k] = static_cast<float>(5 - k * (1 + i * 1e-4));
                    it.Code[k] = static_cast<std::uint16_t>(3300 - 100 * k);
                }
            }));
            break;
        default:
            break; // the RFFC507x families have no power table
        }
    }

    TCalibrator FCalibrator;
    TCalibratorChannelServices FChannel;
    TCalibratorSweepServices FSweep;
};

void RebuildAndScanList(benchmark::State &state, bool factoryTables)
{
    const int model = static_cast<int>(state.range(0));
    TModelBoards boards(model);
    std::unique_ptr<TFactoryTables> tables;
    if (factoryTables)
        tables = std::make_unique<TFactoryTables>(model);
    TScanner *scanner = TFObject::Create<TScanner>(nullptr);
    TRange *range = TFObject::Create<TRange>(scanner);
    range->SetPointCount(boards.MaxPoints());
    range->Active = true;
    std::size_t packets = 0;
    for (auto _ : state) {
        range->Rebuild();
        scanner->RebuildScanList();
        packets = scanner->ScanList.empty() ? 0 : scanner->ScanList[0].Commands.size();
        benchmark::DoNotOptimize(packets);
    }
    state.counters["packets"] = static_cast<double>(packets);
    state.SetItemsProcessed(state.iterations() * range->PointCount());
    state.SetLabel(std::to_string(range->PointCount()) + " points");
    TFObject::Destroy(scanner);
}

void BM_RebuildAndScanList(benchmark::State &state)
{
    RebuildAndScanList(state, false);
}

void BM_RebuildAndScanListFactoryTables(benchmark::State &state)
{
    RebuildAndScanList(state, true);
}

// LX, LX50, TD10 (16001 points, its maximum; the floor still sweeps
// 100001), TD70, TD25, TDK70, LX55, T80.
#define VORM_SETUP_MODELS(bm)                                                                      \
    BENCHMARK(bm)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->Arg(9)->Arg(12)->Arg(16)->Unit(         \
        benchmark::kMillisecond)
VORM_SETUP_MODELS(BM_BoardArithmetic);
VORM_SETUP_MODELS(BM_RebuildAndScanList);
VORM_SETUP_MODELS(BM_RebuildAndScanListFactoryTables);

} // namespace
