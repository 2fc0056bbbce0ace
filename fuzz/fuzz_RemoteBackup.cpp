// A remote module's backup file is read back from disk, where anything may
// have happened to it: whatever its bytes and length, loading the factory
// characterization must fail cleanly or fill the module kit, never read
// outside the file or the model's set memory.

#include "CalKitsDM.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "Ecalunit.h"
#include "FStorage.h"
#include "HomeFolder.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

struct TRig {
    TRig()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Device = &Dev;
        CreateSynthBoards();
        Kits.DataModuleCreate();
        CalKitsModule = &Kits;
        Cal.StartTimer = [](int, std::function<void()>) {};
        Channel = TFObject::Create<TRange>(nullptr);
        Channel->SetPointCount(5);
        Channel->SetStopFrequency(20);
        Channel->SetStartFrequency(10);
    }
    int Argc = 1;
    char Name[8] = "fuzz";
    char *Argv[1] = {Name};
    QCoreApplication App{Argc, Argv};
    QTemporaryDir Home;
    TCalKitsModule Kits;
    TDevice Dev;
    TECal Cal;
    TRange *Channel = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static TRig rig;
    if (size < 1)
        return 0;
    // The model, then the file. Headers get a valid CRC half of the time so
    // that the standard blocks are reached.
    const int model = data[0] % 24;
    std::vector<std::uint8_t> file(data + 1, data + size);
    std::uint32_t setSize = 0;
    const std::uint32_t base = ModelMemoryRegion(model, 0, setSize);
    if (data[0] & 0x80) {
        auto seal = [&](std::uint32_t at, std::uint32_t n) {
            if (std::uint64_t(at) + n + 4 <= file.size()) {
                const std::uint32_t crc = Crc32(0, file.data() + at, n);
                std::memcpy(file.data() + at + n, &crc, 4);
            }
        };
        seal(0, ModuleHeaderSize);
        seal(base, CharacterizationHeaderSize);
    }
    const QString name = MakeHomeFileName(QStringLiteral("Backup"), QStringLiteral("00000001"),
                                          QStringLiteral(".qkm"), true);
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char *>(file.data()), qint64(file.size()));
    f.close();
    rig.Cal.LoadRemoteCharacterization(model, QStringLiteral("00000001"), data[0] & 1, rig.Channel);
    return 0;
}
