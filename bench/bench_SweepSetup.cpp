// What a settings change of a 100001-point channel costs before the next
// sweep can start: the channel's point list rebuilt and the scanner's packet
// list built from it, per synthesizer family, beside the floor of the same
// run: the board arithmetic alone over as many points.

#include "BoardArithmetic.h"
#include "DeviceDM.h"
#include "Range.h"
#include "ScannerUnit.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <memory>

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

void BM_RebuildAndScanList(benchmark::State &state)
{
    const int model = static_cast<int>(state.range(0));
    TModelBoards boards(model);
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

// LX, LX50, TD10 (16001 points, its maximum; the floor still sweeps
// 100001), TD70, TD25, TDK70, LX55, T80.
#define VORM_SETUP_MODELS(bm)                                                                      \
    BENCHMARK(bm)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->Arg(9)->Arg(12)->Arg(16)->Unit(         \
        benchmark::kMillisecond)
VORM_SETUP_MODELS(BM_BoardArithmetic);
VORM_SETUP_MODELS(BM_RebuildAndScanList);

} // namespace
