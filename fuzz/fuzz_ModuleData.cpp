// Characterization set headers and standard data blocks come from module
// memory: whatever their counts, kinds and bounds, building the frequency
// list must stay within the set's memory (never a large allocation) and
// decoding a block must give finite or clamped values for every record.

#include "Ecalunit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t headerBytes[CharacterizationHeaderSize] = {};
    const std::size_t headerPart = std::min<std::size_t>(size, sizeof headerBytes);
    std::memcpy(headerBytes, data, headerPart);
    data += headerPart;
    size -= headerPart;

    // Region sizes come from the model table (at most a few MiB), not from
    // the module; any of them up to the largest memory is tried.
    std::uint32_t regionSize = 0x55554;
    if (size >= 4) {
        std::memcpy(&regionSize, data, 4);
        regionSize %= 0x400000;
        data += 4;
        size -= 4;
    }
    const TCharacterizationHeader header = DecodeCharacterizationHeader(headerBytes);
    std::vector<double> list;
    const bool built = TECal::BuildFrequencyList(header, list, regionSize);
    // A refused header leaves no list; a built one fits one block into the
    // set's memory and holds only finite frequencies.
    if (built == list.empty())
        std::abort();
    if (built && 302 + 6 * std::uint64_t(list.size()) + 8 > regionSize)
        std::abort();
    for (double f : list)
        if (!std::isfinite(f))
            std::abort();

    // The rest is a block: bounds and as many records as it holds.
    if (size >= 4) {
        const std::size_t n = (size - 4) / 6;
        TSxData values;
        TECal::DecodeStandardBlock(data, n, values);
        if (values.size() != n)
            std::abort();
        for (const TComplex &v : values)
            if (std::isnan(v.Re) || std::isnan(v.Im))
                std::abort();
    }

    // Block numbers of any port bit, code and pair bit of any model.
    if (size >= 3) {
        const int model = data[0] % 25 - 1;
        const int bit = data[1] << 2 | (data[2] & 3);
        TECal::OnePortBlockIndex(model, bit & 0xF, data[2] % 7 - 1);
        TECal::ThruBlockIndex(model, bit);
        TECal::CheckBlockBase(model);
        TECal::PairIndex(data[1] % 6 - 1, data[2] % 6 - 1);
    }
    return 0;
}
