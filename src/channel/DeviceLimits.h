// The limits of the connected analyzer model, by model index: frequency
// range, resolution and synthesizer timing from the model's synthesizer
// board, power, IF-bandwidth and point-count limits from fixed tables. A
// model index outside 0..17 (or a board not yet created) has frequency
// limits 0.

#pragma once

#include <cstdint>

double DeviceMinFrequency();
double DeviceMaxFrequency();
// The board's frequency step at f (MHz).
double DeviceFrequencyResolution(double f);
// The board's per-point measure delay in seconds; 100 us without a board.
double DeviceSynthTime();
// The board's intermediate frequency; kind picks the IF variant on the
// boards that have several.
double DeviceSynthFrequency(int kind);
double DeviceMinIFBandwidth();
double DeviceMaxIFBandwidth();
double DeviceMinPower();
double DeviceDefaultPower();
double DeviceMaxPower();
int MinPointCount();
int MaxPointCount();
// The per-point overhead of a zero-span sweep, ms.
double DevicePointOverhead();
// The number of points of the calibration grid (CAL sweeps), 0 outside 0..17.
int CalibrationGridSize();

// The channel IF bandwidths (Hz) and how many of them the model allows.
constexpr std::int32_t IFBandwidthTable[] = {0,    1,    3,     10,    30,     100,   300,
                                             1000, 3000, 10000, 30000, 100000, 300000};
int AllowedIFBandwidthCount();

// The connected model's index (0 while no registry exists).
int ConnectedModelIndex();
