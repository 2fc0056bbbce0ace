// Throughput of the CRC over EEPROM-image and calibration-stream sized blocks.

#include "Crc32.h"

#include <benchmark/benchmark.h>
#include <vector>

static void BM_Crc32(benchmark::State &state)
{
    std::vector<unsigned char> block(static_cast<std::size_t>(state.range(0)));
    // Fills the block with a repeatable pattern, wrapped to a byte: 7, 138, then 269 - 256 = 13.
    // As 131 is odd, 256 bytes in a row are all different.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 131 + 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(0, block.data(), std::uint32_t(block.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(256 * 1024);
