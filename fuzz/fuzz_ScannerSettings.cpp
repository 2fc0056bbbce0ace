// The instrument state file comes from the user's disk: whatever its scanner
// keys hold, loading must not crash, must keep the values the sweep relies
// on inside their limits, and what is saved must load back to itself.

#include "DeviceDM.h"
#include "FastIni.h"
#include "ScannerUnit.h"

#include <cmath>
#include <cstdlib>

namespace
{

QByteArray SaveOf(const TScanner &scanner)
{
    TFastIni ini{QString()};
    scanner.SaveSettings(ini);
    return ini.Render();
}

void LoadBytes(TScanner &scanner, const QByteArray &bytes)
{
    TFastIni ini{QString()};
    ini.Load(bytes);
    scanner.LoadSettings(ini);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the model: some models refuse some settings.
    TDevice device;
    device.ModelIndex = data[0] % 20;
    Device = &device;
    TScanner *scanner = TFObject::Create<TScanner>(nullptr);

    LoadBytes(*scanner, QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    const int model = device.ModelIndex;
    if (!(scanner->DutyCycle >= 1 && scanner->DutyCycle <= 100) ||
        !(scanner->TriggerDelay >= 0 && scanner->TriggerDelay <= 100) ||
        !(scanner->Hysteresis >= 0) || !std::isfinite(scanner->Hysteresis) ||
        !std::isfinite(scanner->TemperatureLimit))
        std::abort();
    if (scanner->LowPower && (model == 2 || (model >= 6 && model <= 10)))
        std::abort();
    if (scanner->BypassRipple && (model == 2 || model == 10))
        std::abort();

    // Saving may round a value once (15 digits); from then on a save loads
    // back to the same save.
    LoadBytes(*scanner, SaveOf(*scanner));
    const QByteArray second = SaveOf(*scanner);
    LoadBytes(*scanner, second);
    if (SaveOf(*scanner) != second)
        std::abort();

    TFObject::Destroy(scanner);
    Device = nullptr;
    return 0;
}
