// Runs the event loop until a condition holds: tests wait for what queued
// events, timers and other threads bring about.

#pragma once

#include <QCoreApplication>
#include <chrono>

// Answers whether pred held before ms milliseconds passed.
template <class P> bool PumpUntil(P pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
