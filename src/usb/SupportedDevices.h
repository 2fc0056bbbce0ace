// Which USB devices are instruments of ours: both the bridge and the native
// transport list only these, and number them in the order the stack lists
// them.

#pragma once

#include <cstdint>

bool IsSupportedUsbDevice(std::uint16_t vendorId, std::uint16_t productId);
