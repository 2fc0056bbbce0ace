// The error-term computation asks the active kit for its short, open and
// load at every calibration frequency. These figures set the kit model
// (kit 10, lossy offsets and full polynomials) against the floor: the same
// formulas in a plain std::complex loop with the kit's values held in locals.

#include "CalKitsDM.h"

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

using Complex = std::complex<double>;

struct TPlainStd {
    int Type;
    double C[4], L[4], Tau, ZOff, Loss;
};

Complex PlainResponse(const TPlainStd &s, double f, double z0)
{
    const double w = 6.283185307179586 * f;
    Complex gt;
    if (s.Type == 1) {
        const double x = w * (s.L[0] + f * (s.L[1] + f * (s.L[2] + f * s.L[3])));
        gt = -std::polar(1.0, -2 * std::atan2(x, z0));
    } else if (s.Type == 0) {
        const double b = w * (s.C[0] + f * (s.C[1] + f * (s.C[2] + f * s.C[3]))) * z0;
        gt = std::polar(1.0, -2 * std::atan2(b, 1.0));
    }
    const double sq = std::sqrt(f * 1e-9);
    const double al = s.Loss * s.Tau / (2 * s.ZOff) * sq;
    const double bl = w * s.Tau + al;
    const Complex zc = s.ZOff + Complex(1, -1) * (s.Loss / (2 * w) * sq);
    const Complex g1 = (zc - z0) / (zc + z0);
    const Complex e = std::exp(Complex(-2 * al, -2 * bl));
    return (g1 * (1.0 - e - g1 * gt) + e * gt) / (1.0 - g1 * (e * g1 + gt * (1.0 - e)));
}

void BM_Kit10PlainComplexFloor(benchmark::State &state)
{
    const TCalKit &kit = *Module().Kits->Kit(10);
    TPlainStd stds[3];
    for (int slot = 0; slot < 3; ++slot) {
        const TCalStd &s = *kit.Std(slot);
        stds[slot] = {s.StdType,
                      {s.C0, s.C1, s.C2, s.C3},
                      {s.L0, s.L1, s.L2, s.L3},
                      s.OffsetDelay,
                      s.OffsetZ0,
                      s.OffsetLoss};
    }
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
