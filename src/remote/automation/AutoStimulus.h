// What the stimulus, source and data members share: the channel's stimulus
// object and the whole-number arguments they take as doubles.

#pragma once

#include <cstdint>

class TRange;

// The stimulus object of a channel window (0-based), found anew at every
// call; "Channel index out of range" (201) when the host has none for it.
TRange &ChannelRange(int channel);

// A double taken as a whole number: cut toward zero, once the automation
// conversion to a 32-bit integer would accept it. NaN, the infinities and
// values no 32-bit integer holds fail the call with an overflow and change
// nothing.
std::int32_t TruncToI4(double value);
