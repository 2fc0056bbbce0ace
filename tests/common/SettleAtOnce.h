// Connections that finish inside the link's connected event, as the tests
// that no-op the device waits expect: the instrument's settling wait resumes
// at once instead of from the event loop, and its pauses take no time. The
// program's waits come back when the object goes.

#pragma once

#include "ScannerUnit.h"

#include <functional>

class TSettleAtOnce
{
public:
    TSettleAtOnce() : FSaved(DeviceSettleWait), FSavedPause(DevicePause)
    {
        DeviceSettleWait = [](int, std::function<void()> resume) { resume(); };
        DevicePause = [](int) {};
    }
    ~TSettleAtOnce()
    {
        DeviceSettleWait = FSaved;
        DevicePause = FSavedPause;
    }
    TSettleAtOnce(const TSettleAtOnce &) = delete;
    TSettleAtOnce &operator=(const TSettleAtOnce &) = delete;

private:
    std::function<void(int, std::function<void()>)> FSaved;
    std::function<void(int)> FSavedPause;
};
