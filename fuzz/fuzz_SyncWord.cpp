// The samples of a synchronization sweep come from the analyzer: whatever
// their values, point count and last-processed index, the search for a
// remote module's word must stay within the samples and give a word only
// with an orientation of 0 or 1 and a matching checksum.

#include "EcalSync.h"
#include "Ecalunit.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::int32_t last = 0;
    std::memcpy(&last, data, 4);
    data += 4;
    size -= 4;
    // Two-level runs from pairs of bytes (level, run length) so that long
    // patterns are reachable; a level byte of 0 is an unmeasured point.
    std::vector<TComplex> values;
    for (std::size_t i = 0; i + 1 < size && values.size() < 40000; i += 2) {
        const double level = data[i] / 255.0;
        const TComplex v{level, (data[i] & 0x0F) / 30.0};
        values.insert(values.end(), std::size_t(data[i + 1] % 64) + 1, v);
    }
    const TSyncSamples samples{values.data(), int(values.size()), last};
    int orientation = -1;
    bool many = false;
    const std::uint64_t word = SearchSyncWord(samples, orientation, many);
    if (word != 0) {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = std::uint8_t(word >> (8 * i));
        if ((orientation != 0 && orientation != 1) || RemoteChecksum(bytes, 7) != bytes[7] ||
            word == ~std::uint64_t(0))
            std::abort();
    }
    return 0;
}
