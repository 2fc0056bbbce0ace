/*
 * Switches on the vendor id: two vendors match with any product, 0x0547 with five listed ones,
 * others never.
 */
#include "SupportedDevices.h"

bool IsSupportedUsbDevice(std::uint16_t vendorId, std::uint16_t productId)
{
    switch (vendorId) {
    case 0x2226:
    case 0x36BF:
        return true;
    case 0x0547:
        return productId == 0x1002 || productId == 0x1021 || productId == 0x1030 ||
               productId == 0x1031 || productId == 0x3040;
    default:
        return false;
    }
}
