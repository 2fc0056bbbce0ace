// Complex division and the S -> T conversion run once per measured point in
// the fixture paths; these figures show what they cost per call.

#include "ComplexMath.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{

std::vector<TComplex> SampleValues(std::size_t count)
{
    std::vector<TComplex> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double p = 0.37 * static_cast<double>(i);
        // Mix both branches of the division (|Im| below and above |Re|).
        values.push_back({0.5 + std::cos(p), 0.25 + std::sin(1.7 * p)});
    }
    return values;
}

void BM_ComplexDivision(benchmark::State &state)
{
    const std::vector<TComplex> values = SampleValues(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        const TComplex q = values[i] / values[(i + 1) & 1023];
        benchmark::DoNotOptimize(q);
        i = (i + 1) & 1023;
    }
}
BENCHMARK(BM_ComplexDivision);

void BM_SParamsToTParams(benchmark::State &state)
{
    const std::vector<TComplex> values = SampleValues(1024);
    std::size_t i = 0;
    TMatrix2x2 t;
    for (auto _ : state) {
        const TMatrix2x2 s{
            {values[i], values[(i + 1) & 1023], values[(i + 2) & 1023], values[(i + 3) & 1023]}};
        SParamsToTParams(s, t);
        benchmark::DoNotOptimize(t);
        i = (i + 4) & 1023;
    }
}
BENCHMARK(BM_SParamsToTParams);

} // namespace
