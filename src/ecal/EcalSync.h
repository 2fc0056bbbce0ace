// Decoding a remote module's identification word from the samples of a
// zero-span sweep: the module switches between two reflection levels,
// first with a regular preamble, then with 64 periods whose high and low
// parts carry the bits (least significant first). Pure functions over the
// samples measured so far; a sample of exactly 0 has not been measured yet
// and ends every search.

#pragma once

#include "ComplexMath.h"

#include <cstdint>

struct TSyncSamples {
    const TComplex *Values = nullptr;
    int Count = 0; // points of the channel
    int Last = 0;  // last-processed index of the running sweep
};

// What a decoded word carries.
struct TSyncWord {
    std::uint32_t Serial = 0;
    std::uint16_t StateMs = 0;
    std::int8_t Temperature = 0;
};
TSyncWord SplitSyncWord(std::uint64_t word);

double SyncComponent(bool useReal, const TComplex &value);
// The first index after a whose step from its predecessor exceeds t (t > 0)
// or falls below t (t <= 0); -1 when none in the measured data.
int FindSyncStep(int a, const TSyncSamples &s, bool useReal, double t);
// The first index from a above (or below) level; -1 when none.
int FindLevelCrossing(int a, const TSyncSamples &s, bool useReal, bool above, double level);
// The word decoded with threshold t (its sign picks the active level), 0
// when none; orientation 0 or 1, many set once more than 10 preamble
// periods were seen.
std::uint64_t DecodeSyncWord(const TSyncSamples &s, bool useReal, double t, int &orientation,
                             bool &many);
// Picks the part and threshold from the 7 largest steps and decodes with
// both signs; 0 when nothing was found in the data measured so far.
std::uint64_t SearchSyncWord(const TSyncSamples &s, int &orientation, bool &many);
