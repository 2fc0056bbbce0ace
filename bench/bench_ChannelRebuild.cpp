// The rebuild of a channel's point list for every stimulus change: one
// 100001-point LIN sweep (16001 on the TD10 board, its maximum) per
// synthesizer-board family, with a full hardware set-up per point.

#include "DeviceDM.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

void BM_ChannelRebuild(benchmark::State &state)
{
    // The registry reads its settings from the home folder: keep it away
    // from the real one.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const int model = static_cast<int>(state.range(0));
    auto device = std::make_unique<TDevice>();
    device->ModelIndex = model;
    device->MaxPoints = (model == 2 || model == 10) ? 16001 : 100001;
    Device = device.get();
    CreateSynthBoards();

    TRange *range = TFObject::Create<TRange>(nullptr);
    range->SetPointCount(device->MaxPoints);
    for (auto _ : state) {
        range->Rebuild();
        benchmark::DoNotOptimize(range->PointCount());
    }
    state.SetItemsProcessed(state.iterations() * range->PointCount());
    state.SetLabel(std::to_string(range->PointCount()) + " points");

    TFObject::Destroy(range);
    DestroySynthBoards();
    Device = nullptr;
}
// One model per board: LX, LX50, TD10, TD70, TD25, TDK70, LX55, T80.
BENCHMARK(BM_ChannelRebuild)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(7)
    ->Arg(9)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);

} // namespace
