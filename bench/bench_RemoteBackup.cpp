// Loading a remote module's factory characterization from its backup file
// into the module pseudo-kit, as a remote measurement does between finding
// the module and its first state, against the floor of a plain read, CRC
// check and decode of the same blocks from the same file.
//
// Arg 5: a 4-port module, 10001 points, its four one-port standards (a set
// of five standards at 10001 points fits no module's memory). Arg 1: a
// 2-port module with all five standards at 3901 points, the most its set
// holds.

#include "CalKitsDM.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "Ecalunit.h"
#include "HomeFolder.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace
{

int PointsOf(int model)
{
    return model == 1 ? 3901 : 10001;
}

void Put(std::vector<std::uint8_t> &m, std::uint32_t a, const void *p, std::size_t n)
{
    std::memcpy(m.data() + a, p, n);
}
void Seal(std::vector<std::uint8_t> &m, std::uint32_t a, std::uint32_t n)
{
    const std::uint32_t crc = Crc32(0, m.data() + a, n);
    Put(m, a + n, &crc, 4);
}

// The blocks of port A's one-port standards.
std::vector<int> PortABlocks(int model)
{
    std::vector<int> blocks;
    for (int code = 0; code < 5; ++code)
        if (const int b = TECal::OnePortBlockIndex(model, 1, code); b >= 0)
            blocks.push_back(b);
    return blocks;
}

// A backup file as the registration writes it: module header, the factory
// set's header of one band from 100 MHz to 3 GHz, and the blocks.
struct TBackup {
    QTemporaryDir Home;
    QString Serial = QStringLiteral("00000777");
    QString FileName;
    std::uint32_t Stride = 0;

    explicit TBackup(int model)
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        std::vector<std::uint8_t> m(std::size_t(BackupChunkCount(model)) * 65536, 0);
        std::memcpy(m.data() + 64, Serial.toLatin1().constData(), 8);
        m[72] = std::uint8_t(model);
        Seal(m, 0, ModuleHeaderSize);
        std::uint32_t size = 0;
        const std::uint32_t base = ModelMemoryRegion(model, 0, size);
        const double start = 100e6, stop = 3e9, temperature = 23;
        const std::int32_t points = PointsOf(model);
        const std::int16_t kind = 1;
        Put(m, base + 82, &start, 8);
        Put(m, base + 90, &stop, 8);
        Put(m, base + 98, &points, 4);
        Put(m, base + 102, &temperature, 8);
        Put(m, base + 198, &kind, 2);
        Seal(m, base, CharacterizationHeaderSize);
        const std::uint32_t bytes = 6 * std::uint32_t(points) + 4;
        Stride = bytes + 4;
        for (int b : PortABlocks(model)) {
            const std::uint32_t a =
                base + CharacterizationHeaderSize + 4 + std::uint32_t(b) * Stride;
            const std::int16_t bounds[2] = {-6000, 1000};
            Put(m, a, bounds, 4);
            for (std::uint32_t i = 4; i < bytes; ++i)
                m[a + i] = std::uint8_t((i * 37 + std::uint32_t(b) * 11) & 0xFF);
            Seal(m, a, bytes);
        }
        FileName = MakeHomeFileName(QStringLiteral("Backup"), Serial, QStringLiteral(".qkm"), true);
        QFile f(FileName);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char *>(m.data()), qint64(m.size()));
    }
};

class TOwner : public TFContainer
{
public:
    explicit TOwner(TFObject *owner) : TFContainer(owner) {}
};

} // namespace

static void BM_LoadRemoteCharacterization(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const int model = int(state.range(0));
    TBackup backup(model);
    TDevice device;
    device.ModelIndex = 5;
    Device = &device;
    CreateSynthBoards();
    TCalKitsModule kits;
    kits.DataModuleCreate();
    CalKitsModule = &kits;
    TOwner *owner = TFObject::Create<TOwner>(nullptr);
    TRange *range = TFObject::Create<TRange>(owner);
    range->SetStartFrequency(200);
    range->SetStopFrequency(2000);
    {
        TECal cal;
        if (!cal.LoadRemoteCharacterization(model, backup.Serial, 0, range) ||
            !kits.Kits->ModuleKit ||
            kits.Kits->ModuleKit->Std(0)->Data.ValidCount() != PointsOf(model)) {
            state.SkipWithError("the backup was not loaded");
        } else {
            for (auto _ : state) {
                kits.Kits->RemoveModuleKit();
                benchmark::DoNotOptimize(
                    cal.LoadRemoteCharacterization(model, backup.Serial, 0, range));
            }
            state.SetItemsProcessed(std::int64_t(state.iterations()) *
                                    std::int64_t(PortABlocks(model).size()) * PointsOf(model));
        }
        kits.Kits->RemoveModuleKit();
    }
    TFObject::Destroy(owner);
    CalKitsModule = nullptr;
    DestroySynthBoards();
    Device = nullptr;
}
BENCHMARK(BM_LoadRemoteCharacterization)
    ->Arg(5)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The floor: open the file, read each block, check its CRC and decode it.
static void BM_LoadRemoteCharacterizationFloor(benchmark::State &state)
{
    const int model = int(state.range(0));
    TBackup backup(model);
    const auto n = std::size_t(PointsOf(model));
    std::uint32_t size = 0;
    const std::uint32_t base = ModelMemoryRegion(model, 0, size);
    const std::vector<int> blocks = PortABlocks(model);
    std::vector<std::uint8_t> bytes(6 * n + 4);
    TSxData data;
    data.resize(n);
    for (auto _ : state) {
        QFile f(backup.FileName);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no backup");
            break;
        }
        for (int b : blocks) {
            auto position = std::int32_t(base + CharacterizationHeaderSize + 4 +
                                         std::uint32_t(b) * backup.Stride);
            if (ReadCrcCheckedBlock(f, position, bytes.data(), std::int32_t(bytes.size())))
                TECal::DecodeStandardBlock(bytes.data(), n, data);
            benchmark::DoNotOptimize(data.data());
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(blocks.size()) *
                            std::int64_t(n));
}
BENCHMARK(BM_LoadRemoteCharacterizationFloor)
    ->Arg(5)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
