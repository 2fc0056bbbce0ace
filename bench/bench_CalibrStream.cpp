// The calibration stream of 100001 points, written and read back into a
// second calibration, against its floor measured in the same run: copying
// the stream's bytes and computing their CRC-32.

#include "Calibr.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace
{

constexpr int PointCount = 100001;

// Device keeps pointing at the Dev member, so this object has to stay alive while the benchmarks
// run.
struct TWorld {
    TWorld()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Dev.ModelIndex = 0;
        Dev.MaxPoints = PointCount;
        Device = &Dev;
        CreateSynthBoards();
        std::vector<double> f;
        // Both ends are included: i = 0 gives 1, i = 50000 gives 10000.5 and i = 100000 gives
        // 20000.
        for (int i = 0; i < PointCount; ++i)
            f.push_back(1 + (20000.0 - 1) * i / (PointCount - 1));
        Cal.CorrType[0] = 2;
        Cal.CalRange = TCalRange::CreateFromFrequencies(2, f, 0);
        for (int i = 0; i < PointCount; ++i) {
            TCalPoint &p = *Cal.CalRange->Point(i);
            // The second component varies with the index, so the points differ: it runs from 0 to
            // -100 here and from 0 to 0.1 in the next term.
            p.SetTerm0(0, {0.9, -0.001 * i});
            p.SetTerm1(0, {0.05, 1e-6 * i});
            p.SetTerm2(0, {0.1, 0.02});
        }
        Cal.Header.Points = PointCount;
        Cal.DateText = QStringLiteral("04/03/2026 05:06");
        // Comes last, once terms, point count and date are in place; the result is the input of
        // the read benchmark and of the floor.
        Cal.WriteToStream(Stream);
    }
    QTemporaryDir Home;
    TDevice Dev;
    TCalibr Cal;
    QByteArray Stream;
};

TWorld &World()
{
    // Built on the first call and never deleted, so Device stays valid; callers fetch it before
    // their timed loop, which keeps the set-up out of the figures.
    static TWorld *world = new TWorld;
    return *world;
}

void BM_StreamWriteRead(benchmark::State &state)
{
    TWorld &w = World();
    TCalibr back;
    QByteArray stream;
    for (auto _ : state) {
        w.Cal.WriteToStream(stream);
        if (!back.ReadFromStream(stream))
            state.SkipWithError("stream refused");
        benchmark::DoNotOptimize(back.CalRange.get());
    }
    // The size counts once per iteration although the bytes are both written and read; the floor
    // counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w.Stream.size());
}

// Each half on its own.
void BM_StreamWrite(benchmark::State &state)
{
    TWorld &w = World();
    QByteArray stream;
    for (auto _ : state) {
        w.Cal.WriteToStream(stream);
        benchmark::DoNotOptimize(stream.data());
    }
}

void BM_StreamRead(benchmark::State &state)
{
    TWorld &w = World();
    TCalibr back;
    for (auto _ : state)
        if (!back.ReadFromStream(w.Stream))
            state.SkipWithError("stream refused");
}

// The floor: the same bytes copied into a buffer and checksummed.
void BM_StreamCopyCrcFloor(benchmark::State &state)
{
    TWorld &w = World();
    std::vector<char> copy(std::size_t(w.Stream.size()));
    for (auto _ : state) {
        std::memcpy(copy.data(), w.Stream.constData(), copy.size());
        benchmark::DoNotOptimize(Crc32(0, copy.data(), std::uint32_t(copy.size())));
        // Makes the compiler treat the copied bytes as observed, so the memcpy has to be carried
        // out.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w.Stream.size());
}

} // namespace

BENCHMARK(BM_StreamWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamCopyCrcFloor)->Unit(benchmark::kMillisecond);
