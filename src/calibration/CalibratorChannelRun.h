// A service sweep's private channel and the suspended user channels, put
// back in the destructor on every way out, the "Finalized" abort of a
// closing program included.

#pragma once

#include "CalibratorScanner.h"
#include "Range.h"

#include <functional>
#include <initializer_list>
#include <vector>

class TCalibratorChannelRun
{
public:
    using TStep = std::function<void()>;

    // stop halts the running sweep first. When the run ends, the channel
    // goes, then each of afterChannel, the user's channels come back, then
    // each of afterResume, and the scan list is rebuilt last.
    TCalibratorChannelRun(TCalibratorScanner &scanner, bool stop,
                          std::initializer_list<TStep> afterChannel,
                          std::initializer_list<TStep> afterResume = {})
        : FScanner(scanner), FAfterChannel(afterChannel), FAfterResume(afterResume)
    {
        if (stop)
            FScanner.Stop();
        FScanner.SuspendRanges();
        Channel = TFObject::Create<TRange>(FScanner.ChannelOwner());
    }
    ~TCalibratorChannelRun()
    {
        // An exception must not leave a destructor that may run while one
        // is already in flight: each step is tried on its own.
        Step([this] {
            TFObject::Destroy(Channel);
            Channel = nullptr;
        });
        for (const TStep &step : FAfterChannel)
            Step(step);
        Step([this] { FScanner.ResumeRanges(); });
        for (const TStep &step : FAfterResume)
            Step(step);
        Step([this] { FScanner.RebuildScanList(); });
    }
    TCalibratorChannelRun(const TCalibratorChannelRun &) = delete;
    TCalibratorChannelRun &operator=(const TCalibratorChannelRun &) = delete;

    TRange *Channel = nullptr;

private:
    static void Step(const TStep &step)
    {
        try {
            if (step)
                step();
        } catch (...) {
        }
    }

    TCalibratorScanner &FScanner;
    std::vector<TStep> FAfterChannel;
    std::vector<TStep> FAfterResume;
};
