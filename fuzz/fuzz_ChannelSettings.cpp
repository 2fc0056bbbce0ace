// A channel's section and its point-data blob come from the user's disk:
// whatever they hold, reading must not crash, must leave the values the
// sweep divides by or allocates for inside their limits, and every point
// frequency finite.

#include "DeviceDM.h"
#include "FStorage.h"
#include "FastIni.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QBuffer>
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size < 2)
        return 0;
    TDevice device;
    device.ModelIndex = data[0] % 18;
    device.MaxPoints = 2001; // keeps one input fast; the clamp is what counts
    Device = &device;
    CreateSynthBoards();
    TRange *r = TFObject::Create<TRange>(nullptr);

    // The second byte splits the rest into the section text and the blob.
    const std::size_t split = 2 + (size - 2) * data[1] / 256;
    TFastIni ini{QString()};
    ini.Load(QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(split - 2)));
    r->ReadSettings(ini, QStringLiteral("R"));
    if (r->NPoints < 2 || r->NPoints > 2001 || r->FOMDivider[0] < 1 || r->FOMDivider[1] < 1 ||
        !(r->CommonDelay >= 0 && r->CommonDelay <= 320) || r->AverageFactor < 0)
        std::abort();
    for (int i = 0; i < r->PointCount(); ++i)
        if (!std::isfinite(r->Point(i)->Frequency))
            std::abort();

    QByteArray blob(reinterpret_cast<const char *>(data + split), qsizetype(size - split));
    QBuffer buffer(&blob);
    buffer.open(QIODevice::ReadOnly);
    r->ReadRangeData(buffer, data[1] & 1 ? 2 : 1);

    TFObject::Destroy(r);
    DestroySynthBoards();
    Device = nullptr;
    return 0;
}
