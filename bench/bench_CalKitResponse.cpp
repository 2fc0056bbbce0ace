// The error-term computation asks the active kit for its short, open and
// load at every calibration frequency. These figures set the kit model
// (kit 10, lossy offsets and full polynomials) against the floor: the same
// formulas in a plain std::complex loop with the kit's values held in locals.

#include "CalKitsDM.h"
#include "PlainKitModel.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <complex>
#include <vector>

namespace
{

constexpr int PointCount = 100001;

std::vector<double> Frequencies()
{
    std::vector<double> f(PointCount);
    for (int i = 0; i < PointCount; ++i)
        f[static_cast<std::size_t>(i)] = 1e6 + (20e9 - 1e6) * i / (PointCount - 1);
    return f;
}

TCalKitsModule &Module()
{
    static TCalKitsModule *module = [] {
        auto *m = new TCalKitsModule;
        m->BuildBuiltInKits();
        CalKitsModule = m;
        m->Kits->SelectKit(10);
        return m;
    }();
    return *module;
}

void BM_Kit10Model(benchmark::State &state)
{
    const TCalKit &kit = *Module().Kits->Kit(10);
    const std::vector<double> f = Frequencies();
    for (auto _ : state) {
        for (double x : f) {
            benchmark::DoNotOptimize(kit.ShortResponseAt(false, x));
            benchmark::DoNotOptimize(kit.OpenResponseAt(false, x));
            benchmark::DoNotOptimize(kit.LoadResponseAt(false, x));
        }
    }
    state.SetItemsProcessed(state.iterations() * PointCount * 3);
}
BENCHMARK(BM_Kit10Model)->Unit(benchmark::kMillisecond);

void BM_Kit10PlainComplexFloor(benchmark::State &state)
{
    const TCalKit &kit = *Module().Kits->Kit(10);
    TPlainStd stds[3];
    for (int slot = 0; slot < 3; ++slot)
        stds[slot] = PlainStd(*kit.Std(slot));
    const double z0 = Module().SystemZ0;
    const std::vector<double> f = Frequencies();
    for (auto _ : state) {
        for (double x : f)
            for (const TPlainStd &s : stds)
                benchmark::DoNotOptimize(PlainResponse(s, x, z0));
    }
    state.SetItemsProcessed(state.iterations() * PointCount * 3);
}
BENCHMARK(BM_Kit10PlainComplexFloor)->Unit(benchmark::kMillisecond);

} // namespace
