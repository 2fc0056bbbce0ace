#include "RemoteBusy.h"

#include "ScannerLink.h"

#include <QTimer>
#include <algorithm>
#include <vector>

namespace
{
int Count = 0;
int ParkedCount = 0;
// Per instrument wait under way, innermost last: whether it parked the
// handler that started it.
std::vector<bool> &Waits()
{
    static std::vector<bool> list;
    return list;
}

// A wait that starts or ends lets other requests start or go on: they are
// looked at from the event loop, once the one that starts the wait is in it.
void ResumeSoon()
{
    QTimer::singleShot(0, [] { RemoteBusy::Resume(); });
}

void InstrumentWaitChanged(bool starts)
{
    auto &waits = Waits();
    if (starts) {
        // The innermost handler that runs, and is not parked yet, waits.
        const bool parks = Count > ParkedCount;
        waits.push_back(parks);
        if (parks)
            ++ParkedCount;
    } else if (!waits.empty()) {
        if (waits.back())
            --ParkedCount;
        waits.pop_back();
    }
    ResumeSoon();
}

[[maybe_unused]] const bool WaitHooked = (OnInstrumentWait = InstrumentWaitChanged, true);

std::vector<void (*)()> &Resumers()
{
    static std::vector<void (*)()> list;
    return list;
}
} // namespace

int RemoteBusy::Depth()
{
    return Count;
}

bool RemoteBusy::Open()
{
    return Count <= ParkedCount;
}

int RemoteBusy::Parked()
{
    return ParkedCount;
}

bool RemoteBusy::InstrumentWaited()
{
    return InstrumentWaits() > 0;
}

void RemoteBusy::Enter()
{
    ++Count;
}

void RemoteBusy::Leave()
{
    if (Count > 0)
        --Count;
}

void RemoteBusy::AddResumer(void (*resume)())
{
    auto &list = Resumers();
    if (resume && std::find(list.begin(), list.end(), resume) == list.end())
        list.push_back(resume);
}

void RemoteBusy::RemoveResumer(void (*resume)())
{
    auto &list = Resumers();
    list.erase(std::remove(list.begin(), list.end(), resume), list.end());
}

void RemoteBusy::Resume()
{
    // A resumer may add or remove one: walk a copy.
    const std::vector<void (*)()> list = Resumers();
    for (void (*resume)() : list) {
        if (!Open())
            return;
        resume();
    }
}
