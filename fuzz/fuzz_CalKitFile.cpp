// Kit files (".ckd" and the override files) come from the user's disk or
// another program: whatever they hold, reading must not crash, the offset
// impedance and permittivity must stay inside the store's limits, and the
// kit must still answer the response model and write itself back.

#include "CalKitsDM.h"
#include "FastIni.h"

#include <QTemporaryDir>
#include <cstdlib>

namespace
{

TCalKitsModule &Module()
{
    // Names of Touchstone files inside the input resolve below this home.
    static QTemporaryDir home;
    static TCalKitsModule *module = [] {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        auto *m = new TCalKitsModule;
        m->BuildBuiltInKits();
        CalKitsModule = m;
        return m;
    }();
    return *module;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    TCalKitsModule &module = Module();
    TCalKit &kit = *module.Kits->Kit(44);
    kit.RestoreBuiltIn();

    TFastIni ini{QString()};
    ini.Load(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    kit.ReadIni(ini);
    for (int slot = ksShort; slot <= ksThru; ++slot) {
        const TCalStd &s = *kit.Std(slot);
        if (!(s.OffsetZ0 >= MinOffsetZ0 && s.OffsetZ0 <= MaxOffsetZ0) ||
            !(s.OffsetEpsilon >= MinOffsetEpsilon && s.OffsetEpsilon <= MaxOffsetEpsilon))
            std::abort();
    }
    for (double f : {0.0, 1e6, 3e9})
        for (bool port2 : {false, true}) {
            kit.ShortResponseAt(port2, f);
            kit.OpenResponseAt(port2, f);
            kit.LoadResponseAt(port2, f);
        }

    TFastIni copy{QString()};
    kit.WriteIni(copy);
    module.Kits->Kit(45)->ReadIni(copy);
    return 0;
}
