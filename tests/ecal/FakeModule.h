// A calibration module for the tests: a memory image built field by field,
// and a scripted USB device that answers the module's vendor requests from
// that image (temperature, memory pages, busy word, switch words), with
// faults on demand.

#pragma once

#include "Crc32.h"
#include "EcalModels.h"
#include "Ecalunit.h"
#include "FakeUsbDevices.h"
#include "NativeUsbIO.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

// Builds a module memory image.
class TModuleImage
{
public:
    // Bytes that no builder method writes stay 0xFF, so a block that was never filled in fails its
    // CRC. A model whose size is reported as 0 gets 4 MiB.
    explicit TModuleImage(int model)
        : Model(model), Bytes(ModelMemorySize(model) ? ModelMemorySize(model) : 0x400000, 0xFF)
    {
    }

    // Does no range check: address + size must stay within Bytes. Copying bytewise also allows
    // doubles at unaligned offsets such as 82.
    void Put(std::uint32_t address, const void *data, std::size_t size)
    {
        std::memcpy(Bytes.data() + address, data, size);
    }
    void PutU16(std::uint32_t a, std::uint16_t v) { Put(a, &v, 2); }
    void PutI32(std::uint32_t a, std::int32_t v) { Put(a, &v, 4); }
    void PutF64(std::uint32_t a, double v) { Put(a, &v, 8); }
    // Pads with zeros up to the field size and cuts longer text; text that fills the field has no
    // terminating zero.
    void PutText(std::uint32_t a, const char *text, std::size_t field)
    {
        std::vector<std::uint8_t> bytes(field, 0);
        std::memcpy(bytes.data(), text, std::min(field, std::strlen(text)));
        Put(a, bytes.data(), field);
    }
    // Seals the size bytes at address with their CRC-32 behind them.
    void Seal(std::uint32_t address, std::uint32_t size)
    {
        // The CRC is taken over the bytes as they are now, so seal after the last write and seal
        // again after any later change.
        const std::uint32_t crc = Crc32(0, Bytes.data() + address, size);
        Put(address + size, &crc, 4);
    }
    // Copies exactly 8 characters, so serial must have at least that many.
    void Header(const char *serial)
    {
        std::memset(Bytes.data(), 0, ModuleHeaderSize);
        std::memcpy(Bytes.data() + 64, serial, 8);
        PutU16(72, std::uint16_t(Model));
        Seal(0, ModuleHeaderSize);
    }
    // A set header with every text field named after its place.
    void SetHeader(int set, double start, double stop, std::int32_t points, double temperature,
                   std::array<std::int16_t, 4> connectors = {0, 3, -1, -1})
    {
        std::uint32_t size = 0;
        const std::uint32_t a = ModelMemoryRegion(Model, set, size);
        // Clearing first gives the bytes between and after the fields a known value under the CRC.
        std::memset(Bytes.data() + a, 0, CharacterizationHeaderSize);
        PutText(a, "2026-01-02", 12);
        PutText(a + 12, "10:20:30", 10);
        PutText(a + 22, "Lab", 20);
        PutText(a + 42, "Ann", 20);
        PutText(a + 62, "VNA1", 20);
        PutF64(a + 82, start);
        PutF64(a + 90, stop);
        PutI32(a + 98, points);
        PutF64(a + 102, temperature);
        for (int i = 0; i < 4; ++i)
            PutU16(a + 110 + 2 * i, std::uint16_t(connectors[i]));
        PutText(a + 118, "AdA", 20);
        PutText(a + 138, "AdB", 20);
        PutText(a + 158, "AdC", 20);
        PutText(a + 178, "AdD", 20);
        // Marks a set with one frequency grid; SubBands replaces this with 2.
        PutU16(a + 198, 1);
        Seal(a, CharacterizationHeaderSize);
    }
    // Stores the point count unchecked and seals it, so a test can present an absurd count behind
    // a valid CRC.
    void Info(double start, double stop, std::int32_t points)
    {
        const std::uint32_t a = ModelInfoAddress(Model);
        std::memset(Bytes.data() + a, 0, InfoBlockSize);
        PutF64(a + 22, start);
        PutF64(a + 30, stop);
        PutI32(a + 38, points);
        Seal(a, InfoBlockSize);
    }
    // The magnitude and phase tables of a data block, from raw codes.
    void ThermalTables(int block, std::int32_t points, std::int16_t magLower, std::int16_t magUpper,
                       const std::vector<std::int16_t> &magCodes, std::int16_t phLower,
                       std::int16_t phUpper, const std::vector<std::int16_t> &phCodes)
    {
        // A block is two tables of 2 * points + 8 bytes. With 5 points that is 36 bytes, so block
        // 2 of model 12 starts at 400000 + 80 + 72 = 400152.
        std::uint32_t a = ModelInfoAddress(Model) + 80 + std::uint32_t(block) * (4 * points + 16);
        for (auto [lower, upper, codes] :
             {std::tuple(magLower, magUpper, magCodes), std::tuple(phLower, phUpper, phCodes)}) {
            PutU16(a, std::uint16_t(lower));
            PutU16(a + 2, std::uint16_t(upper));
            for (std::size_t k = 0; k < codes.size(); ++k)
                PutU16(a + 4 + std::uint32_t(2 * k), std::uint16_t(codes[k]));
            // Covers the two bounds and the codes: 14 bytes for 5 points, with the CRC in the next
            // 4. The code list must hold exactly points entries to match this layout.
            Seal(a, 2 * std::uint32_t(points) + 4);
            a += 2 * std::uint32_t(points) + 8;
        }
    }

    // Makes a set header of sub-bands (points, start, stop) in Hz.
    void SubBands(int set, const std::vector<std::tuple<std::int16_t, double, double>> &bands)
    {
        std::uint32_t size = 0;
        const std::uint32_t a = ModelMemoryRegion(Model, set, size);
        // Changes only the kind and the band list, so SetHeader must have run before for the other
        // fields.
        PutU16(a + 198, 2);
        PutU16(a + 200, std::uint16_t(bands.size()));
        for (std::size_t i = 0; i < bands.size(); ++i) {
            // Each band takes 18 bytes, a 2-byte count and two doubles: band 0 is at offset 202,
            // band 1 at 220.
            const std::uint32_t b = a + 202 + 18 * std::uint32_t(i);
            PutU16(b, std::uint16_t(std::get<0>(bands[i])));
            PutF64(b + 2, std::get<1>(bands[i]));
            PutF64(b + 10, std::get<2>(bands[i]));
        }
        // Replaces the checksum SetHeader left, which no longer matches.
        Seal(a, CharacterizationHeaderSize);
    }
    // A data block of n records from raw codes (magnitude, phase), sealed.
    void RawBlock(int set, std::size_t n, int block, std::int16_t lower, std::int16_t upper,
                  const std::vector<std::pair<std::int32_t, std::int32_t>> &codes)
    {
        std::uint32_t size = 0;
        // Data blocks follow the set header at offset 302. Each has 4 bytes of bounds, 6 per
        // record and 4 of CRC; with 9 records that is 62 bytes, so block 1 starts at 364.
        const std::uint32_t a = ModelMemoryRegion(Model, set, size) + 302 +
                                std::uint32_t(block) * std::uint32_t(6 * n + 8);
        PutU16(a, std::uint16_t(lower));
        PutU16(a + 2, std::uint16_t(upper));
        for (std::size_t k = 0; k < codes.size(); ++k) {
            // Going through unsigned keeps the low 24 bits of a negative code in two's complement:
            // -1 is stored as FF FF FF, low byte first.
            const std::uint32_t m = std::uint32_t(codes[k].first),
                                p = std::uint32_t(codes[k].second);
            const std::uint8_t record[6] = {std::uint8_t(m),       std::uint8_t(m >> 8),
                                            std::uint8_t(m >> 16), std::uint8_t(p),
                                            std::uint8_t(p >> 8),  std::uint8_t(p >> 16)};
            Put(a + 4 + 6 * std::uint32_t(k), record, 6);
        }
        Seal(a, std::uint32_t(6 * n + 4));
    }
    // A data block holding values, encoded between -100 dB and +20 dB.
    void Block(int set, int block, const std::vector<TComplex> &values)
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> codes;
        for (const TComplex &v : values) {
            // Values must be nonzero, since the logarithm of zero has no code, and their level
            // must lie inside the range given to RawBlock.
            const double level = 20 * std::log10(std::hypot(v.Re, v.Im));
            // The middle of the range, -40 dB, gets code 0, and 0 dB gets 40 * 16777215 / 120 =
            // 5592405. Phase is scaled so that pi becomes 8388607.
            codes.emplace_back(std::int32_t(std::lround((level + 40) * 16777215 / 120)),
                               std::int32_t(std::lround(std::atan2(v.Im, v.Re) * 8388607 / M_PI)));
        }
        // The bounds are in hundredths of a dB.
        RawBlock(set, values.size(), block, -10000, 2000, codes);
    }

    int Model;
    std::vector<std::uint8_t> Bytes;
};

// What the module sees and does; read and change it under the layer's lock.
struct TModuleState {
    std::vector<std::uint8_t> Memory;
    // The first byte counts 1/256 degree and the second whole degrees: 0x40 and 30 mean 30.25.
    std::uint8_t TemperatureBytes[2] = {0x00, 25}; // 25.0 degrees
    int BusyPolls = 0;                             // busy replies after each write
    bool BusyForever = false;
    bool ShortBusyReply = false;
    bool Stall = false; // every request stalls
    bool TemperatureFails = false;
    // The default lies beyond the image, so no read that passes the range check covers it.
    std::uint32_t FailReadAt = 0xFFFFFFFF; // reads covering this address fail
    // Reloaded from BusyPolls by each accepted write and counted down by each busy request.
    int BusyLeft = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Switches;
    // Length of every memory read asked for, including those then refused.
    std::vector<std::uint16_t> ReadChunks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Writes; // address, size
    int Request7 = 0;
    int BusyRequests = 0;
};

// The handler and the caller share the returned state, so a test can change the module's behaviour
// while it is plugged in. It outlives whichever of the two lets go first.
inline std::shared_ptr<TModuleState> AttachModule(TFakeUsbDeviceLayer &layer,
                                                  const TFakeDevice &device,
                                                  std::vector<std::uint8_t> memory)
{
    auto state = std::make_shared<TModuleState>();
    state->Memory = std::move(memory);
    layer.Inspect([&] {
        device->ControlHandler = [state](const TFakeControlRecord &r, std::uint8_t *data,
                                         std::uint16_t length, int &actual) {
            TModuleState &m = *state;
            // Requests that return no data, and refused ones, thus report a length of 0.
            actual = 0;
            if (m.Stall)
                return false;
            // The address is split over two setup words: 400152 (0x61B18) arrives as Value 6 and
            // Index 0x1B18.
            const std::uint32_t address = (std::uint32_t(r.Value) << 16) | r.Index;
            switch (r.Request) {
            case 1:
                if (m.TemperatureFails)
                    return false;
                std::memcpy(data, m.TemperatureBytes, std::min<int>(2, length));
                actual = std::min<int>(2, length);
                return true;
            case 2:
                m.ReadChunks.push_back(length);
                // The 64-bit sum cannot wrap for addresses near the top of the 32-bit range.
                // Testing FailReadAt >= address first keeps the subtraction from going below zero.
                if (std::uint64_t(address) + length > m.Memory.size() ||
                    (m.FailReadAt >= address && m.FailReadAt - address < length))
                    return false;
                std::memcpy(data, m.Memory.data() + address, length);
                actual = length;
                return true;
            case 3:
                // A write out of range changes nothing, is not recorded and does not start a busy
                // period.
                if (std::uint64_t(address) + length > m.Memory.size())
                    return false;
                std::memcpy(m.Memory.data() + address, r.Data.data(), length);
                m.Writes.emplace_back(address, length);
                m.BusyLeft = m.BusyPolls;
                actual = length;
                return true;
            case 5:
                m.Switches.emplace_back(r.Value, r.Index);
                return true;
            case 6: {
                ++m.BusyRequests;
                // Sampled before the countdown, so BusyPolls = 2 gives busy, busy, then ready.
                const bool busy = m.BusyForever || m.BusyLeft > 0;
                if (m.BusyLeft > 0)
                    --m.BusyLeft;
                data[0] = busy ? 1 : 0;
                data[1] = 0;
                // Both bytes are filled in either way; only the reported length is cut.
                actual = m.ShortBusyReply ? 1 : 2;
                return true;
            }
            case 7:
                ++m.Request7;
                return true;
            default:
                return false;
            }
        };
        return 0;
    });
    return state;
}

// A private lock folder, the native transport on scripted devices, and one
// module object whose waits and timers are all simulated.
class TModuleRig
{
public:
    // The lock folder and the fake USB layer are in place before the TECal object is created, and
    // the analyzer is plugged in before any module.
    void SetUpRig()
    {
        FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", FRuntime.path().toUtf8());
        SetNativeUsbLayerForTests(&Layer);
        Analyzer = Layer.AddDevice(0x2226, 0x0001, 0x0100, 1, 1);
        Cal = std::make_unique<TECal>();
        Cal->Link().Settings = [] { return TModuleLinkSettings{}; };
        // Sleeping only moves the clock that Seconds reports: 250 ms takes it from 1000 to
        // 1000.25, so timeouts pass without real waiting.
        Cal->Link().Sleep = [this](int ms) { Clock += ms / 1000.0; };
        Cal->Link().Seconds = [this] { return Clock; };
        // Records the wait but leaves Clock alone, unlike Sleep.
        Cal->WaitForInput = [this](int ms) {
            Waits.push_back(ms);
            return 0;
        };
        // Handlers are only stored; a test has to call them itself to let a timer fire.
        Cal->StartTimer = [this](int ms, std::function<void()> handler) {
            Timers.emplace_back(ms, std::move(handler));
        };
        Cal->OnChange = [this](void *) { ++Changes; };
    }
    void TearDownRig()
    {
        // The calibrator goes first, while the fake layer it works on is still installed.
        Cal.reset();
        SetNativeUsbLayerForTests(nullptr);
        qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
    }

    // Plugs a module of this image in (after the analyzer) and polls.
    std::shared_ptr<TModuleState> Connect(const TModuleImage &image, std::uint16_t product = 0x000C)
    {
        // Uses Revision as it is at this moment, so set it before calling Connect.
        Module = Layer.AddDevice(0x2226, product, Revision, 1, 2);
        // The handler must be installed before the search starts, or the new device could not
        // answer the first requests.
        auto state = AttachModule(Layer, Module, image.Bytes);
        Cal->StartSearch();
        return state;
    }
    // Runs f under the layer's lock and hands back its result; use it for every access to a
    // connected module's state.
    template <typename F> auto Look(F f) { return Layer.Inspect(f); }

    QTemporaryDir FRuntime;
    QByteArray FSavedRuntime;
    TFakeUsbDeviceLayer Layer;
    TFakeDevice Analyzer, Module;
    std::unique_ptr<TECal> Cal;
    double Clock = 1000;
    std::uint16_t Revision = 0x0105; // of the modules plugged in next
    std::vector<int> Waits;
    std::vector<std::pair<int, std::function<void()>>> Timers;
    int Changes = 0;
};

// The rig itself has no gtest base, so that EcalProcedureTest can combine it with TCalibrTest
// while this fixture serves tests that need only a module.
class ModuleFixture : public ::testing::Test, public TModuleRig
{
protected:
    void SetUp() override { SetUpRig(); }
    void TearDown() override { TearDownRig(); }
};
