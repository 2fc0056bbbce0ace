// Reading a calibration module's memory: 1 MiB through the module link and
// the native transport, against the floor of the same 4096-byte control
// reads made straight on the scripted device layer.

#include "Crc32.h"
#include "Ecalunit.h"
#include "FakeUsbDevices.h"
#include "NativeUsbIO.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace
{

constexpr std::uint32_t MiB = 1 << 20;

struct TRig {
    QTemporaryDir Runtime;
    TFakeUsbDeviceLayer Layer;
    TFakeDevice Module;
    // 1.5 MiB, so the 1 MiB read from address 0 stays inside the image. The header area is cleared
    // of the filler below.
    std::vector<std::uint8_t> Memory = std::vector<std::uint8_t>(0x180000, 0x5A);

    TRig()
    {
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
        Module = Layer.AddDevice(0x2226, 0x000C, 0x0100, 1, 1);
        // A model-12 module header at address 0 is enough to connect.
        std::memset(Memory.data(), 0, 128);
        std::memcpy(Memory.data() + 64, "BENCH001", 8);
        Memory[72] = 12;
        // The checksum covers the first 124 bytes and fills the last 4 of the 128-byte header, so
        // it is computed after the model byte is set.
        const std::uint32_t crc = Crc32(0, Memory.data(), 124);
        std::memcpy(Memory.data() + 124, &crc, 4);
        Layer.Inspect([&] {
            Module->ControlHandler = [this](const TFakeControlRecord &r, std::uint8_t *data,
                                            std::uint16_t length, int &actual) {
                const std::uint32_t address = (std::uint32_t(r.Value) << 16) | r.Index;
                actual = 0;
                // A read beyond the image fails; any other request is accepted with no data.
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

} // namespace

// The fake layer is installed before the search and removed only after the TECal has gone out of
// scope, so the link never outlives its transport.
static void BM_ModuleReadMemory(benchmark::State &state)
{
    TRig rig;
    SetNativeUsbLayerForTests(&rig.Layer);
    {
        TECal cal;
        cal.Link().Settings = [] { return TModuleLinkSettings{}; };
        cal.StartSearch();
        if (!cal.IsConnected()) {
            state.SkipWithError("module not connected");
        } else {
            std::vector<std::uint8_t> buffer(MiB);
            for (auto _ : state) {
                // Set anew for each pass, so every iteration reads the same megabyte.
                std::uint32_t address = 0;
                benchmark::DoNotOptimize(cal.Link().ReadMemory(address, buffer.data(), MiB));
            }
            state.SetBytesProcessed(std::int64_t(state.iterations()) * MiB);
        }
    }
    SetNativeUsbLayerForTests(nullptr);
}
BENCHMARK(BM_ModuleReadMemory)->UseRealTime();

// The floor: the same page-sized reads on the device layer, no link between.
static void BM_ModuleReadMemoryFloor(benchmark::State &state)
{
    // Here the rig supplies only the fake device; no TECal is created and the layer is not
    // installed globally.
    TRig rig;
    rig.Layer.Init();
    const auto entries = rig.Layer.Enumerate();
    // The list has an entry because the rig added a device in its constructor.
    auto device = rig.Layer.Open(entries->front());
    auto transfer = device->NewTransfer(0);
    std::vector<std::uint8_t> buffer(MiB);
    for (auto _ : state) {
        // 256 reads a pass. The address is split as the handler expects: the last one, 0xFF000,
        // goes out as value 0x000F and index 0xF000. 0xC0 marks a vendor request from device to
        // host.
        for (std::uint32_t address = 0; address < MiB; address += 4096) {
            int moved = 0;
            benchmark::DoNotOptimize(
                transfer->Control(0xC0, 2, std::uint16_t(address >> 16), std::uint16_t(address),
                                  buffer.data() + address, 4096, 10000, moved));
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * MiB);
    // The transfer was made from the device, so it is released first.
    transfer.reset();
    device.reset();
}
// Wall time, as for the link benchmark, so that time spent waiting or on another thread counts in
// both figures.
BENCHMARK(BM_ModuleReadMemoryFloor)->UseRealTime();
