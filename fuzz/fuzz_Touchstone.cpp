// The Touchstone reader on arbitrary bytes, as one-port and as two-port
// file: it must return, and an accepted set must be complete.

#include "Touchstone.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(bytes), size);
    for (bool twoPort : {false, true}) {
        TTouchstoneData data;
        QString error;
        if (!ReadTouchstoneText(text, twoPort, data, error)) {
            if (error.isEmpty())
                std::abort();
            continue;
        }
        const std::size_t n = data.Frequencies.size();
        if (n < 2 || data.S[0].size() != n || (twoPort && data.S[3].size() != n))
            std::abort();
    }
    return 0;
}
