// Connections that finish inside the link's connected event, as the tests
// that no-op the device waits expect: the instrument's settling wait resumes
// at once instead of from the event loop. The program's wait comes back when
// the object goes.

#pragma once

#include "ScannerUnit.h"

#include <functional>

class TSettleAtOnce
{
public:
    TSettleAtOnce() : FSaved(DeviceSettleWait)
    {
        DeviceSettleWait = [](int, std::function<void()> resume) { resume(); };
    }
    ~TSettleAtOnce() { DeviceSettleWait = FSaved; }
    TSettleAtOnce(const TSettleAtOnce &) = delete;
    TSettleAtOnce &operator=(const TSettleAtOnce &) = delete;

private:
    std::function<void(int, std::function<void()>)> FSaved;
};
