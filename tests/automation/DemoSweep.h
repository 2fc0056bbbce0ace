// One sweep of the automation fixture's demo instrument, for the tests
// that read measured points.

#pragma once

#include "AutoFixture.h"

#include <QCoreApplication>
#include <chrono>

// Connects the demo instrument with the first window's channel of the
// given points taking part, sweeps once and comes back in Hold; false when
// the sweep did not end within 30 s.
inline bool SweepFirstChannelOnce(TAutoHostFixture &host, int points)
{
    TRange &range = *host.GetRange(0);
    range.SetPointCount(points);
    range.Active = true;
    int sweeps = 0;
    host.Scanner->OnAfterSweep = [&host, &sweeps](void *) {
        ++sweeps;
        host.Scanner->SetTriggerMode(TriggerHold);
    };
    host.Module->Connect();
    host.Scanner->SetTriggerMode(TriggerSingle);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sweeps == 0 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    host.Scanner->OnAfterSweep = nullptr;
    return sweeps == 1;
}
