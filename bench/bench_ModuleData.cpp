// Loading a characterization set of 10001 points into the module kit with
// thermal compensation on, through the module link on the scripted device
// layer, against the floor of the decode and compensation formulas alone
// run over as many values.

#include "CalKitsDM.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "Ecalunit.h"
#include "FakeUsbDevices.h"
#include "NativeUsbIO.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>

namespace
{

// A 4-port model: its factory set holds four standards of 10001 points at
// a port (a 2-port model's set is too small for that many).
constexpr int Model = 5;
constexpr int Points = 10001;
// Points in one thermal table. Spread over 50 MHz to 4 GHz they leave 100 cells of 39.5 MHz.
constexpr int Grid = 101;
constexpr int Blocks = 4;
constexpr std::uint32_t SetBase = 128;
// Two 16-bit bounds, then 6 bytes a point: 60010 bytes. The checksum is not counted, so successive
// blocks lie BlockBytes + 4 = 60014 bytes apart.
constexpr std::uint32_t BlockBytes = 6 * Points + 4;

void Put(std::vector<std::uint8_t> &m, std::uint32_t a, const void *p, std::size_t n)
{
    std::memcpy(m.data() + a, p, n);
}
// The checksum lands directly behind the n bytes it covers, so a region has to be filled before it
// is sealed; a byte changed afterwards would no longer match.
void Seal(std::vector<std::uint8_t> &m, std::uint32_t a, std::uint32_t n)
{
    const std::uint32_t crc = Crc32(0, m.data() + a, n);
    Put(m, a + n, &crc, 4);
}

// 37 is odd, so the pattern passes through all 256 byte values before it repeats, and salt shifts
// where it starts. The data is the same on every run.
std::uint8_t CodeByte(int k, int salt)
{
    return std::uint8_t((k * 37 + salt * 11) & 0xFF);
}

// Builds a module image in memory and serves it through a fake USB device. The control handler
// keeps a pointer to the rig, so the rig must stay in place and outlive the transfers.
struct TRig {
    QTemporaryDir Home, Runtime;
    TFakeUsbDeviceLayer Layer;
    TFakeDevice Module;
    std::vector<std::uint8_t> Memory = std::vector<std::uint8_t>(ModelMemorySize(Model), 0);

    TRig()
    {
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        std::memcpy(Memory.data() + 64, "BENCH001", 8);
        Memory[72] = Model;
        Seal(Memory, 0, ModuleHeaderSize);
        // Set header: one band of 10001 points, 100 MHz to 3 GHz, 23 degrees.
        const double start = 100e6, stop = 3e9, temperature = 23;
        const std::int32_t points = Points;
        const std::int16_t kind = 1;
        Put(Memory, SetBase + 82, &start, 8);
        Put(Memory, SetBase + 90, &stop, 8);
        Put(Memory, SetBase + 98, &points, 4);
        Put(Memory, SetBase + 102, &temperature, 8);
        Put(Memory, SetBase + 198, &kind, 2);
        Seal(Memory, SetBase, CharacterizationHeaderSize);
        for (int b = 0; b < Blocks; ++b) {
            // Blocks start 302 bytes into the set: block 0 at 430, block 1 at 430 + 60014 = 60444.
            const std::uint32_t a = SetBase + 302 + std::uint32_t(b) * (BlockBytes + 4);
            // The bounds are in hundredths, so the level codes of a block span -60 to 10 dB.
            const std::int16_t bounds[2] = {-6000, 1000};
            Put(Memory, a, bounds, 4);
            for (std::uint32_t i = 4; i < BlockBytes; ++i)
                Memory[a + i] = CodeByte(int(i), b);
            Seal(Memory, a, BlockBytes);
        }
        // Information block and thermal tables of every block.
        const std::uint32_t info = ModelInfoAddress(Model);
        // The thermal grid reaches past both ends of the set's band, so each data point falls
        // between two grid points.
        const double gridStart = 50e6, gridStop = 4e9;
        const std::int32_t grid = Grid;
        Put(Memory, info + 22, &gridStart, 8);
        Put(Memory, info + 30, &gridStop, 8);
        Put(Memory, info + 38, &grid, 4);
        Seal(Memory, info, InfoBlockSize);
        for (int b = 0; b < Blocks; ++b)
            for (int t = 0; t < 2; ++t) {
                // A table takes 4 bytes of bounds, 202 of codes and 4 of checksum, 210 in all, and
                // a block has two. Block 1, table 1 is therefore at info + 80 + 420 + 210 = info +
                // 710.
                const std::uint32_t a = info + 80 + std::uint32_t(b) * (4 * Grid + 16) +
                                        std::uint32_t(t) * (2 * Grid + 8);
                const std::int16_t bounds[2] = {-100, 100};
                Put(Memory, a, bounds, 4);
                for (std::uint32_t i = 4; i < 2 * Grid + 4; ++i)
                    Memory[a + i] = CodeByte(int(i), b + t);
                Seal(Memory, a, 2 * Grid + 4);
            }
        Module = Layer.AddDevice(0x2226, 0x000C, 0x0100, 1, 1);
        Layer.Inspect([&] {
            Module->ControlHandler = [this](const TFakeControlRecord &r, std::uint8_t *data,
                                            std::uint16_t length, int &actual) {
                // The 32-bit address arrives in two halves: Value 1 and Index 0x2345 give 0x12345.
                const std::uint32_t address = (std::uint32_t(r.Value) << 16) | r.Index;
                actual = 0;
                if (r.Request == 1) {
                    data[0] = 0;
                    data[1] = 30; // 30 degrees: 7 degrees above the characterization
                    actual = 2;
                    return true;
                }
                // Two cases leave here: a read past the end of the image fails, while a request
                // other than 1 or 2 succeeds with no data. The 64-bit sum keeps a high address
                // from wrapping back into range.
                if (r.Request != 2 || std::uint64_t(address) + length > Memory.size())
                    return r.Request != 2;
                std::memcpy(data, Memory.data() + address, length);
                actual = length;
                return true;
            };
            return 0;
        });
    }
};

// Answers for the application without any window. Range is the active channel and is filled in
// before ECalHost is pointed at the host.
class THost : public TECalHost
{
public:
    void ShowECalState(bool, const QString &) override {}
    void HideECalState() override {}
    bool ECalStateShowsWarning() const override { return false; }
    bool AnalyzerConnected() const override { return true; }
    TRange *GetActiveRange() const override { return Range; }
    TRange *Range = nullptr;
};

class TOwner : public TFContainer
{
public:
    explicit TOwner(TFObject *owner) : TFContainer(owner) {}
};

} // namespace

// The globals and the fake layer are set before the TECal exists and cleared after its inner scope
// has ended, so it never runs without them. Only the loads inside the loop are timed.
static void BM_ReadModuleData(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    // QCoreApplication keeps referring to argc and argv, so both must outlive it; being static,
    // they do.
    QCoreApplication app(argc, argv);
    TRig rig;
    TDevice device;
    device.ModelIndex = 5;
    Device = &device;
    CreateSynthBoards();
    TCalKitsModule kits;
    kits.DataModuleCreate();
    CalKitsModule = &kits;
    TOwner *owner = TFObject::Create<TOwner>(nullptr);
    THost host;
    host.Range = TFObject::Create<TRange>(owner);
    host.Range->SetStartFrequency(200);
    host.Range->SetStopFrequency(2000);
    ECalHost = &host;
    SetNativeUsbLayerForTests(&rig.Layer);
    {
        TECal cal;
        cal.Link().Settings = [] { return TModuleLinkSettings{}; };
        cal.StartSearch();
        // Code 0: the block was read and thermally compensated.
        std::vector<double> list(Points);
        // The set's own frequencies, in steps of 290 kHz from 100 MHz; k = 10000 gives 3 GHz.
        for (int k = 0; k < Points; ++k)
            list[std::size_t(k)] = 100e6 + k * 2.9e9 / (Points - 1);
        TSxData data;
        // One block and one whole load are tried before timing, so that a failing setup is
        // reported instead of being measured as a very fast load.
        if (!cal.IsConnected() || cal.ReadStandardBlock(3, list, 23.0, data) != 0 ||
            !cal.ReadModuleData(0, 0)) {
            state.SkipWithError("the set was not read and compensated");
        } else {
            for (auto _ : state)
                benchmark::DoNotOptimize(cal.ReadModuleData(0, 0));
            // Four blocks of 10001 points make 40004 items a pass, the same count as the floor, so
            // the two rates compare directly.
            state.SetItemsProcessed(std::int64_t(state.iterations()) * Blocks * Points);
        }
    }
    SetNativeUsbLayerForTests(nullptr);
    ECalHost = nullptr;
    // The range was created with this owner and is not destroyed separately.
    TFObject::Destroy(owner);
    CalKitsModule = nullptr;
    DestroySynthBoards();
    Device = nullptr;
}
BENCHMARK(BM_ReadModuleData)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor: the decode and compensation formulas over the same number of
// values, straight from the bytes, with the coefficients interpolated on
// an even grid.
static void BM_ReadModuleDataFloor(benchmark::State &state)
{
    TRig rig;
    std::vector<double> kMag(Grid), kPh(Grid);
    for (int i = 0; i < Grid; ++i) {
        // Made-up coefficients, linear in the grid index: the floor needs the cost of
        // interpolating, not the values of the module's tables.
        kMag[std::size_t(i)] = 0.001 * i;
        kPh[std::size_t(i)] = -0.002 * i;
    }
    std::vector<TComplex> out(Points);
    // 30 degrees reported by the module less the 23 of the set header.
    const double deltaT = 7.0;
    for (auto _ : state) {
        for (int b = 0; b < Blocks; ++b) {
            const std::uint8_t *bytes = rig.Memory.data() + SetBase + 302 + b * (BlockBytes + 4);
            const double lower = ReadI16(bytes) / 100.0, upper = ReadI16(bytes + 2) / 100.0;
            for (int k = 0; k < Points; ++k) {
                const std::uint8_t *r = bytes + 4 + 6 * k;
                std::int32_t m = r[0] | r[1] << 8 | r[2] << 16, a = r[3] | r[4] << 8 | r[5] << 16;
                // Bit 23 is the sign of the 24-bit code. The first code of block 0 is 0xDEB994,
                // which becomes -2180716.
                m = m & 0x800000 ? m - 0x1000000 : m;
                a = a & 0x800000 ? a - 0x1000000 : a;
                // The code is scaled to the width of the bounds and centred on their middle:
                // -2180716 * 70 / 16777215 - 25 is about -34.1 dB.
                double level = m * (upper - lower) / 16777215.0 + (lower + upper) / 2;
                double phase = a * M_PI / 8388607.0;
                double x = std::pow(10.0, level / 20);
                const TComplex v{x * std::cos(phase), x * std::sin(phase)};
                // Compensation: back to level and phase, shifted, and again.
                const double f = 100e6 + k * 2.9e9 / (Points - 1);
                const double pos = (f - 50e6) / (4e9 - 50e6) * (Grid - 1);
                // Point 0, at 100 MHz, has pos 50 / 39.5 = 1.27, so i = 1 and t = 0.27. The cap at
                // Grid - 2 keeps i + 1 inside the tables.
                const int i = std::min(int(pos), Grid - 2);
                const double t = pos - i;
                const double cm = kMag[i] + t * (kMag[i + 1] - kMag[i]);
                const double cp = kPh[i] + t * (kPh[i + 1] - kPh[i]);
                level = 20 * std::log10(std::hypot(v.Re, v.Im)) + cm * deltaT;
                // cp is in degrees of phase per degree of temperature, hence the conversion to
                // radians; cm above is in dB per degree.
                phase = std::atan2(v.Im, v.Re) + cp * deltaT * M_PI / 180;
                x = std::pow(10.0, level / 20);
                out[std::size_t(k)] = {x * std::cos(phase), x * std::sin(phase)};
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * Blocks * Points);
}
BENCHMARK(BM_ReadModuleDataFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
