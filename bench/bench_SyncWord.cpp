// One search pass for a remote module's identification word over the
// 16001 samples of a synchronization sweep, with and without a word in
// them, against the floor of a plain loop over the same samples (the
// step of each sample from its predecessor, summed).

#include "EcalSync.h"
#include "Ecalunit.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{

constexpr int Points = 16001;

// A quiet lead-in, 12 even preamble periods and the word's 64 periods of
// about 100 samples, a tail that stays active; samples repeat the levels
// (with a little noise) up to the point count.
std::vector<TComplex> Samples(bool withWord)
{
    std::uint8_t b[8] = {0x4E, 0x61, 0xBC, 0x00, 0x20, 0x03, 0xFB, 0};
    b[7] = RemoteChecksum(b, 7);
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | b[i];
    std::vector<TComplex> v;
    const TComplex active{0.6, 0.1}, idle{0.2, 0.05};
    auto run = [&](TComplex level, int n) {
        for (int i = 0; i < n; ++i)
            v.push_back({level.Re + 1e-5 * std::sin(0.37 * double(v.size())), level.Im});
    };
    run(idle, 37);
    if (withWord) {
        for (int i = 0; i < 12; ++i) {
            run(active, 50);
            run(idle, 50);
        }
        for (int i = 0; i < 64; ++i) {
            const int a = (word >> i) & 1 ? 33 : 67;
            run(active, a);
            run(idle, 100 - a);
        }
    }
    run(withWord ? active : idle, Points - int(v.size()));
    return v;
}

void BM_SyncSearch(benchmark::State &state)
{
    const auto v = Samples(state.range(0) != 0);
    const TSyncSamples s{v.data(), Points, Points - 1};
    for (auto _ : state) {
        int orientation = -1;
        bool many = false;
        benchmark::DoNotOptimize(SearchSyncWord(s, orientation, many));
    }
}
BENCHMARK(BM_SyncSearch)->Arg(1)->Arg(0);

void BM_SyncFloor(benchmark::State &state)
{
    const auto v = Samples(true);
    for (auto _ : state) {
        double sum = 0;
        for (int j = 1; j < Points; ++j)
            sum += std::fabs(v[std::size_t(j)].Re - v[std::size_t(j - 1)].Re) +
                   std::fabs(v[std::size_t(j)].Im - v[std::size_t(j - 1)].Im);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SyncFloor);

} // namespace
