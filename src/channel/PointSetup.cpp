#include "PointSetup.h"

#include <cstring>

TPointSetup TPointSetup::Zeroed()
{
    TPointSetup s;
    Zero(s);
    return s;
}

void TPointSetup::Zero(TPointSetup &s)
{
    // The LMX record's members default to the board's fixed values; a fresh
    // set-up is all zero until its family fills it.
    std::memset(static_cast<void *>(&s), 0, sizeof s);
}
