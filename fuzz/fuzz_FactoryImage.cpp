// The factory image is read from whatever the instrument's EEPROM holds: an
// erased chip, an image of another model, a half-written one. Reading must
// never crash, never write, and never read into the device identity block.
//
// The first byte picks the model, the second whether the directory and the
// image checksum are put right; the rest is the memory from the model's
// image start on, erased (0xFF) beyond it.

#include "CalibratorDM.h"
#include "CalibratorScanner.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "FactoryImage.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

struct TMemoryScanner : TCalibratorScanner {
    bool LowPower() const override { return false; }
    void Stop() override {}
    void ReinitRanges() override {}
    void RebuildScanList() override {}
    void Start(int) override {}
    double GetTemperature() const override { return 20; }
    void RestartAveraging() override {}
    TNotifyEvent GetSweepDoneCallback() const override { return {}; }
    void SetSweepDoneCallback(const TNotifyEvent &) override {}
    void SuspendRanges() override {}
    void ResumeRanges() override {}
    TFObject *ChannelOwner() override { return nullptr; }

    bool IsConnected() const override { return true; }
    std::int32_t ReadDeviceMemory(std::uint32_t address, std::int32_t count, void *buffer) override
    {
        if (count < 0 || std::int64_t(address) + count > FactoryImageTopAddress)
            std::abort();
        std::memcpy(buffer, Memory.data() + address, std::size_t(count));
        return count;
    }
    void WriteDeviceMemory(std::uint32_t, std::int32_t, const void *) override { std::abort(); }

    std::vector<std::uint8_t> Memory = std::vector<std::uint8_t>(0x100000, 0xFF);
};

struct TFuzzSetup {
    TFuzzSetup()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        static TDevice device;
        Device = &device;
        CreateSynthBoards();
        Cal = new TCalibrator;
        Cal->SetScanner(&Scanner);
        Calibrator = Cal;
    }
    QTemporaryDir Home;
    TMemoryScanner Scanner;
    TCalibrator *Cal = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TFuzzSetup *setup = new TFuzzSetup;
    if (size < 2)
        return 0;
    const int model = data[0] % 18;
    const TFactoryImageLayout &layout = *FactoryImageLayoutOf(model);
    Device->ModelIndex = model;

    std::vector<std::uint8_t> &memory = setup->Scanner.Memory;
    std::fill(memory.begin(), memory.end(), 0xFF);
    const std::size_t room = std::size_t(FactoryImageTopAddress - layout.Start);
    const std::size_t n = std::min(size - 2, room);
    std::memcpy(memory.data() + layout.Start, data + 2, n);

    // On request the directory is made sound around the fuzzed sizes (the
    // magic, the first offset, streams back to back) and the checksum put
    // right, so that the stream readers and the blocks behind the image are
    // reached too.
    std::uint8_t *image = memory.data() + layout.Start;
    if (data[1] & 2) {
        image[0] = FactoryImageMagic;
        std::uint8_t *offsets = image + FactoryImageHeaderSize + 28;
        std::uint32_t offset = std::uint32_t(layout.Stream1Offset());
        for (int k = 0; k < layout.StreamCount; ++k) {
            std::uint32_t size;
            std::memcpy(&size, offsets + 8 * k + 4, 4);
            size %= 0x10000;
            std::memcpy(offsets + 8 * k, &offset, 4);
            std::memcpy(offsets + 8 * k + 4, &size, 4);
            offset += size;
        }
    }
    if (data[1] & 1) {
        TFactoryImageDirectory directory;
        const QByteArray head(reinterpret_cast<const char *>(image),
                              qsizetype(FactoryImageHeaderSize + layout.DirectorySize));
        if (ParseFactoryImageDirectory(layout, head, directory)) {
            const std::int64_t end = directory.LastStreamEnd(layout);
            if (end > layout.Start && end + 4 <= FactoryImageTopAddress) {
                const std::uint32_t crc = Crc32(0, image, std::uint32_t(end - layout.Start));
                std::memcpy(memory.data() + end, &crc, 4);
            }
        }
    }
    setup->Cal->LoadFactoryCalibration();
    return 0;
}
