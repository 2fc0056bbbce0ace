// An event that lets exactly one waiter through per Set and then closes
// again by itself; the threads of the instrument link hand packets and
// wake-ups to each other with it.

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class TAutoResetEvent
{
public:
    explicit TAutoResetEvent(bool signalled = false) : FSignalled(signalled) {}

    void Set()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FSignalled = true;
        }
        FCondition.notify_one();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignalled = false;
    }

    // Waits until set, then closes the event again.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FCondition.wait(lock, [this] { return FSignalled; });
        FSignalled = false;
    }

    // The same with a bound; false when the time ran out.
    bool WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        if (!FCondition.wait_for(lock, timeout, [this] { return FSignalled; }))
            return false;
        FSignalled = false;
        return true;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FSignalled;
};
