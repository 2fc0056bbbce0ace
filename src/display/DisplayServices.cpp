/*
 * Resolves the services pointer afresh on each call.
 */
#include "DisplayServices.h"

TDisplayServices *DisplayServices = nullptr;

const TDisplayServices &GetDisplayServices()
{
    // Built once, on the first call.
    static const TDisplayServices defaults;
    return DisplayServices ? *DisplayServices : defaults;
}
