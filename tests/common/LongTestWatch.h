// Says on stderr which test is running, and for how long, once a test has run
// for a while and then at the same interval again: a test program stopped
// from outside for running too long (CTest's time-out) has then left a line
// that names the test it hung in, whatever of its standard output was lost.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TLongTestWatch
{
public:
    // Reports every interval while one test runs; installs itself as a
    // listener of GoogleTest until destroyed.
    explicit TLongTestWatch(std::chrono::seconds interval);
    ~TLongTestWatch();
    TLongTestWatch(const TLongTestWatch &) = delete;
    TLongTestWatch &operator=(const TLongTestWatch &) = delete;

private:
    class TListener;

    void Started(std::string name);
    void Ended();
    void Watch();

    const std::chrono::seconds FInterval;
    TListener *FListener; // owned by GoogleTest while installed
    std::mutex FLock;
    std::condition_variable FChanged;
    std::string FRunning; // empty between tests
    std::chrono::steady_clock::time_point FStart;
    unsigned FTest = 0; // counts the tests started
    bool FStop = false;
    std::thread FThread;
};
