// Numbers many tests use, defined once: test files of one suite are compiled
// together, so a file keeps no copy of its own.

#pragma once

#include <limits>
#include <numbers>

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();
inline constexpr double Pi = std::numbers::pi;
