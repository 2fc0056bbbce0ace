// Calibration streams come from ".cal" files, saved channel states, remote
// clients and the instrument's EEPROM: whatever they hold, reading must not
// crash, and a stream the reader took must write itself back and read again
// to the same points.

#include "Calibr.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TCalibr *cal = new TCalibr;
    const QByteArray stream(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!cal->ReadFromStream(stream))
        return 0;
    const int n = cal->CalRange->Count();
    QByteArray copy;
    if (!cal->WriteToStream(copy) || !cal->ReadFromStream(copy) || cal->CalRange->Count() != n)
        std::abort();
    for (int i = 0; i < n; ++i)
        cal->CalRange->InterpolateTerms(cal->CalRange->Point(i)->Frequency + 0.5);
    return 0;
}
