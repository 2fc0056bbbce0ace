// The scan-list build of a 100001-point channel, one benchmark per
// synthesizer family: every point's packets packed from its set-up.

#include "DeviceDM.h"
#include "Range.h"
#include "ScannerUnit.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

// Times TScanner::RebuildScanList() alone: the device, synthesizer boards, scanner and range are
// set up once per model before the timed loop and torn down after it.
constexpr int SweepPoints = 100001;

void BM_ScanList(benchmark::State &state)
{
    QTemporaryDir data;
    // Set before TDevice is constructed, so that a lookup of the XDG data directory from here on
    // finds the temporary one.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TDevice device;
    device.ModelIndex = static_cast<int>(state.range(0));
    device.MaxPoints = SweepPoints;
    Device = &device;
    CreateSynthBoards();
    TScanner *scanner = TFObject::Create<TScanner>(nullptr);
    TRange *range = TFObject::Create<TRange>(scanner);
    range->Clear();
    const double low = range->MinFrequency, high = range->MaxFrequency;
    for (int i = 0; i < SweepPoints; ++i) {
        // Divides by the 100000 intervals, not the points: i = 0 gives MinFrequency, i = 100000
        // gives MaxFrequency.
        const double f = low + (high - low) * i / (SweepPoints - 1);
        range->AppendPoint(f, 0.0, 10000, TPointSetup{}, f);
    }
    range->Active = true;
    std::size_t packets = 0;
    for (auto _ : state) {
        scanner->RebuildScanList();
        packets = scanner->ScanList[0].Commands.size();
        benchmark::DoNotOptimize(packets);
    }
    state.counters["packets"] = static_cast<double>(packets);
    state.SetItemsProcessed(state.iterations() * SweepPoints);
    // Undoes the set-up in reverse; Device is cleared last because it points to a local.
    TFObject::Destroy(scanner);
    DestroySynthBoards();
    Device = nullptr;
}
// LX, LX50, TD10, TD70, TD25, TDK70, LX55, T80.
BENCHMARK(BM_ScanList)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(7)
    ->Arg(8)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);

} // namespace
