/*
 * Follows GoogleTest's start and end events and reports a long-running test from a thread of its
 * own. The listener passes the events to Started and Ended, which change the shared state under
 * FLock and wake Watch. Watch sleeps while no test runs, and otherwise until the next report is
 * due or the state changes.
 */
#include "LongTestWatch.h"

#include <cstdio>

class TLongTestWatch::TListener : public testing::EmptyTestEventListener
{
public:
    explicit TListener(TLongTestWatch &watch) : FWatch(watch) {}
    void OnTestStart(const testing::TestInfo &info) override
    {
        FWatch.Started(std::string(info.test_suite_name()) + "." + info.name());
    }
    void OnTestEnd(const testing::TestInfo &) override { FWatch.Ended(); }

private:
    TLongTestWatch &FWatch;
};

TLongTestWatch::TLongTestWatch(std::chrono::seconds interval)
    : FInterval(interval), FListener(new TListener(*this))
{
    testing::UnitTest::GetInstance()->listeners().Append(FListener);
    FThread = std::thread([this] { Watch(); });
}

TLongTestWatch::~TLongTestWatch()
{
    // Release hands ownership back, so the listener is deleted here; otherwise GoogleTest would
    // delete it.
    testing::UnitTest::GetInstance()->listeners().Release(FListener);
    delete FListener;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TLongTestWatch::Started(std::string name)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRunning = std::move(name);
        FStart = std::chrono::steady_clock::now();
        ++FTest;
    }
    FChanged.notify_all();
}

void TLongTestWatch::Ended()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRunning.clear();
    }
    FChanged.notify_all();
}

void TLongTestWatch::Watch()
{
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStop) {
        if (FRunning.empty()) {
            FChanged.wait(lock);
            continue;
        }
        // If one test ends and the next starts before this thread wakes, FRunning is not empty
        // either time; only the number tells them apart.
        const unsigned test = FTest;
        auto next = FStart + FInterval;
        // Until this test ends or another starts.
        while (!FStop && FTest == test && !FRunning.empty()) {
            if (FChanged.wait_until(lock, next) != std::cv_status::timeout)
                continue;
            const auto ran = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - FStart);
            std::fprintf(stderr, "[ RUNNING  ] %s, for %lld s now\n", FRunning.c_str(),
                         static_cast<long long>(ran.count()));
            std::fflush(stderr);
            // Counted from the test's start, not from the last report: with 60 s, reports fall due
            // at 60, 120 and 180 s.
            next += FInterval;
        }
    }
}
