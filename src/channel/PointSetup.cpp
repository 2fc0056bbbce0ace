#include "PointSetup.h"

#include <cstring>

TPointSetup TPointSetup::Zeroed()
{
    // The LMX record's members default to the board's fixed values; a fresh
    // set-up is all zero until its family fills it.
    TPointSetup s;
    std::memset(static_cast<void *>(&s), 0, sizeof s);
    return s;
}
