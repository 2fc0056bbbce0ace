// The power-adjust blob comes from the instrument state file: any bytes must
// either load a table that writes back to the same entries, or be refused.

#include "CalRanges.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TOwned<TPowerAdjust> table(TFObject::Create<TPowerAdjust>(nullptr));
    if (!table->ReadStream(in)) {
        if (table->Count() != 0 || table->HasData)
            std::abort();
        return 0;
    }
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    table->WriteStream(out);
    out.close();
    out.open(QIODevice::ReadOnly);
    TOwned<TPowerAdjust> back(TFObject::Create<TPowerAdjust>(nullptr));
    if (!back->ReadStream(out) || back->Count() != table->Count())
        std::abort();
    for (int i = 0; i < table->Count(); ++i)
        if (back->Frequency(i) != table->Frequency(i) ||
            back->Correction(i) != table->Correction(i))
            std::abort();
    return 0;
}
