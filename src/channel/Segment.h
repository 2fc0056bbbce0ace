// One segment of a channel's segment table: a frequency range with its own
// number of points and, when the channel's segment flags say so, its own IF
// bandwidth, output power and per-point delay.

#pragma once

#include <cstdint>

struct TSegment
{
    double Start = 0;        // MHz
    double Stop = 0;         // MHz
    std::int32_t Points = 2;
    std::int32_t IFBW = 10000; // Hz
    double Delay = 0;        // ms
    double Power = 0;        // dBm
};
