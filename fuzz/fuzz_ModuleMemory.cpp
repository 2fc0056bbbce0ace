// A calibration module's memory is outside input: whatever its header, set
// headers, information block and thermal tables hold, connecting, building
// the information text and compensating data must not crash or allocate
// from unchecked counts. The blocks are sealed with valid CRCs so that the
// readers get past their checks.

#include "Crc32.h"
#include "EcalModels.h"
#include "Ecalunit.h"
#include "Exceptions.h"
#include "FakeUsbDevices.h"
#include "NativeUsbIO.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstring>
#include <map>

namespace
{

// Holds the module's memory sparsely, each block keyed by its start address. Where two blocks
// overlap, the one with the higher start wins, because Read walks the map in ascending order and
// later copies overwrite earlier ones.
struct TImage {
    std::map<std::uint32_t, std::vector<std::uint8_t>> Blocks; // address -> bytes
    std::uint8_t Temperature[2] = {0, 25};

    void Read(std::uint32_t address, std::uint8_t *out, std::uint16_t length) const
    {
        // Addresses that no block covers read as zero, so a read always fills the whole buffer.
        std::memset(out, 0, length);
        for (const auto &[start, bytes] : Blocks)
            for (std::uint16_t i = 0; i < length; ++i) {
                // Summed in 64 bits so that a read near the top of the 32-bit range does not wrap
                // round to address 0.
                const std::uint64_t a = std::uint64_t(address) + i;
                if (a >= start && a < start + bytes.size())
                    out[i] = bytes[a - start];
            }
    }
};

// Built once and kept for all inputs. The control handler captures this and reads Image at call
// time, so assigning a new Image changes what the fake device returns without installing the
// handler again.
struct TRig {
    QTemporaryDir Runtime;
    TFakeUsbDeviceLayer Layer;
    TFakeDevice Module;
    TImage Image;
    TECal *Cal = nullptr;

    TRig()
    {
        // QCoreApplication keeps references to argc and argv, so they must outlive this
        // constructor.
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
        SetNativeUsbLayerForTests(&Layer);
        Module = Layer.AddDevice(0x2226, 0x000C, 0x0100, 1, 2);
        Layer.Inspect([&] {
            Module->ControlHandler = [this](const TFakeControlRecord &r, std::uint8_t *data,
                                            std::uint16_t length, int &actual) {
                actual = 0;
                if (r.Request == 1 && length >= 2) {
                    std::memcpy(data, Image.Temperature, 2);
                    actual = 2;
                } else if (r.Request == 2) {
                    // The address travels in two halves: Value 0x0005 and Index 0x5554 read from
                    // 0x55554.
                    Image.Read((std::uint32_t(r.Value) << 16) | r.Index, data, length);
                    actual = length;
                }
                return true;
            };
            return 0;
        });
        Cal = new TECal;
        Cal->Link().Settings = [] { return TModuleLinkSettings{}; };
    }
};

// Takes the next n bytes of the input (zeros past its end).
std::vector<std::uint8_t> Take(const unsigned char *&data, std::size_t &size, std::size_t n)
{
    std::vector<std::uint8_t> bytes(n, 0);
    const std::size_t k = std::min(n, size);
    if (k)
        std::memcpy(bytes.data(), data, k);
    // Advances by what was really there, not by n, so data never passes the end of the input.
    data += k;
    size -= k;
    return bytes;
}

// Appends the CRC low byte first, so a sealed block takes four bytes more than its contents. A
// block already at that address is replaced.
void PutSealed(TImage &image, std::uint32_t address, std::vector<std::uint8_t> bytes)
{
    const std::uint32_t crc = Crc32(0, bytes.data(), std::uint32_t(bytes.size()));
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(crc >> (8 * i)));
    image.Blocks[address] = std::move(bytes);
}

} // namespace

// The input is laid out as four selector bytes, module header, set header, information block, two
// thermal tables if the model and grid have them, then 16-byte data points.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TRig rig;
    if (size < 4)
        return 0;
    const int block = data[0] % 64;
    const int set = data[1] % 4;
    // The rig outlives each run, so blocks left by the previous input must go or results would
    // depend on input order.
    rig.Image = {};
    rig.Image.Temperature[0] = data[2];
    rig.Image.Temperature[1] = data[3];
    data += 4;
    size -= 4;

    std::vector<std::uint8_t> header = Take(data, size, ModuleHeaderSize);
    const int model = ReadU16(header.data() + 72);
    PutSealed(rig.Image, 0, header);
    std::uint32_t setSize = 0;
    const std::uint32_t setBase = ModelMemoryRegion(model, set, setSize);
    // Taken even when the model has no such set, which keeps the later parts at the same input
    // offsets.
    std::vector<std::uint8_t> setHeader = Take(data, size, CharacterizationHeaderSize);
    if (setSize)
        PutSealed(rig.Image, setBase, setHeader);
    std::vector<std::uint8_t> info = Take(data, size, InfoBlockSize);
    const std::uint32_t infoAddress = ModelInfoAddress(model);
    if (infoAddress)
        PutSealed(rig.Image, infoAddress, info);
    const TInfoBlock grid = DecodeInfoBlock(info.data());
    std::uint32_t tables = 0;
    if (ThermalTablesAddress(model, grid, block, tables)) {
        // With 10 grid points a table is 24 bytes; its CRC fills the next 4, so the second table
        // starts 28 bytes after the first.
        const std::size_t tableSize = 2 * std::size_t(grid.GridPoints) + 4;
        PutSealed(rig.Image, tables, Take(data, size, tableSize));
        PutSealed(rig.Image, tables + std::uint32_t(tableSize) + 4, Take(data, size, tableSize));
    }

    // The pure readers on their own.
    DecodeModuleHeader(header.data());
    const TCharacterizationHeader decoded = DecodeCharacterizationHeader(setHeader.data());
    try {
        BuildInformationText(model, QStringLiteral("00000000"), 0, set, decoded);
    } catch (const EAbort &) {
    }

    // The same through the module object.
    TECal &cal = *rig.Cal;
    // Searching while unplugged and again once plugged in makes the long-lived TECal drop the last
    // module and connect to the new image.
    rig.Layer.Unplug(rig.Module);
    cal.StartSearch();
    rig.Layer.Plug(rig.Module);
    cal.StartSearch();
    // The header's CRC is valid whatever its contents, so connecting must succeed and report the
    // model read at offset 72.
    if (!cal.IsConnected() || cal.ModelCode() != model)
        std::abort();
    cal.SetCharacterization(set);
    try {
        cal.GetInformation();
    } catch (const EAbort &e) {
        // Code 220 is the only accepted refusal; another abort code counts as a failure.
        if (e.Code() != 220)
            std::abort();
    }
    std::vector<double> frequencies;
    TSxData values;
    // Each point is a raw frequency and real part, so NaN and infinity can occur. A tail under 16
    // bytes is ignored.
    while (size >= 16) {
        const std::vector<std::uint8_t> pair = Take(data, size, 16);
        frequencies.push_back(ReadF64(pair.data()));
        values.push_back({ReadF64(pair.data() + 8), 0.5});
    }
    cal.ApplyThermalCompensation(block, frequencies, 20.0, values);
    return 0;
}
