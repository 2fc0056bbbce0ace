// The output-power calibration table built through a second analyzer: one
// record per point of its calibration sweep.

#pragma once

#include <array>
#include <complex>
#include <cstdint>

// Per point its frequency, the reference reading and level taken at full
// output, and for each of 160 levels (0.25 dB apart, from -0.25 dB down)
// the DAC/attenuator code that came closest and how close it came.
struct TPortPowerRecord {
    static constexpr int Levels = 160;
    double FrequencyMHz = 0;
    std::complex<double> ReferenceReading;
    double ReferenceLevel = 0;
    std::array<std::uint8_t, Levels> Codes{};
    std::array<double, Levels> BestDistance{};
};
