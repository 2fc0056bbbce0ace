// Cable lists (".cbl" files and "Cables.dat") come from users and other
// installations: whatever they hold, reading must never crash, and the list
// read must stay one the dialogs and the channel windows can use: at most
// the largest count a file may give, names that fit their record, and a
// list that writes and reads back the same.

#include "CablesDM.h"
#include "FastIni.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

TCables &Module()
{
    // A home folder of its own: the module looks for "Cables.dat" there.
    static QTemporaryDir home;
    static TCables *cables = [] {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        return new TCables;
    }();
    return *cables;
}

void Check(const TCables &cables)
{
    if (cables.Count() < 0 || cables.Count() > TCables::MaxCount)
        std::abort();
    for (const TCableStd &cable : cables.List)
        if (cable.Name.size() > TCableStd::MaxNameLength)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TFastIni ini{QString()};
    ini.Load(bytes);

    TCables &cables = Module();
    cables.RestoreDefaults();
    cables.ReadIni(ini);
    Check(cables);

    // What was read writes and reads back unchanged.
    TFastIni again{QString()};
    cables.WriteIni(again);
    const std::vector<TCableStd> before = cables.List;
    cables.ReadIni(again);
    Check(cables);
    if (cables.List.size() != before.size())
        std::abort();
    for (std::size_t i = 0; i < before.size(); ++i) {
        const TCableStd &a = before[i];
        const TCableStd &b = cables.List[i];
        // Names may lose surrounding blanks or line breaks in the INI text;
        // the numbers come back to the 15 digits they are written with
        // (nothing that is no number gets in).
        const auto same = [](double x, double y) {
            return std::fabs(x - y) <= 1e-13 * std::max(std::fabs(x), std::fabs(y));
        };
        if (!same(a.VelocityFactor, b.VelocityFactor) || !same(a.Loss, b.Loss) ||
            !same(a.Frequency, b.Frequency))
            std::abort();
    }
    return 0;
}
