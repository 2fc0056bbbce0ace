// Calibration INI files come from the performance-test program or from the
// user's disk: whatever they hold, importing must not crash, a refused file
// must leave the calibration as it was, and an imported table must hold one
// finite point per frequency and travel through the calibration stream.

#include "Calibr.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

namespace
{

bool Finite(TComplex z)
{
    return std::isfinite(z.Re) && std::isfinite(z.Im);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static QTemporaryDir folder;
    static const QString fileName = folder.filePath(QStringLiteral("import.ini"));
    static TCalibr *cal = new TCalibr;
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    // A known table first, so that a refusal can be seen to keep it.
    cal->Clear();
    cal->Frequencies = {1.0};
    cal->CalRange = TCalRange::CreateFromFrequencies(2, cal->Frequencies, 0);
    if (!cal->ImportFromIni(fileName)) {
        if (cal->Frequencies.size() != 1 || !cal->CalRange || cal->CalRange->Count() != 1)
            std::abort();
        return 0;
    }

    const TCalRange *range = cal->CalRange.get();
    const int n = static_cast<int>(cal->Frequencies.size());
    if (!range || range->Count() != n)
        std::abort();
    for (int i = 0; i < n; ++i) {
        const TCalPoint *p = range->Point(i);
        if (!std::isfinite(cal->Frequencies[static_cast<std::size_t>(i)]) || !Finite(p->ER[0]) ||
            !Finite(p->ED[0]) || !Finite(p->ES[0]))
            std::abort();
    }
    if (n == 0)
        return 0;
    QByteArray stream;
    if (!cal->WriteToStream(stream))
        std::abort();
    // Longer tables than any analyzer sweeps are refused by the reader.
    if (cal->ReadFromStream(stream) != (n <= 100001) || cal->CalRange->Count() != n)
        std::abort();
    return 0;
}
