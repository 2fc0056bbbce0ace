// Typed-in numbers and number lists come straight from the user, a settings
// file or a remote client: the parsers must never crash, and whatever they
// accept must be a finite number.

#include "Numbers.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (!std::isfinite(ParseFloat(text)))
            std::abort();
    } catch (const EConvertError &) {
    }
    std::vector<double> list;
    ParseNumberList(text, list);
    for (double v : list) {
        if (!std::isfinite(v))
            std::abort();
        // Every number read back formats without trouble.
        (void)FormatDigits(6, QStringLiteral("Hz"), v);
    }
    return 0;
}
