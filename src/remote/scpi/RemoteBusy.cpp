#include "RemoteBusy.h"

#include <algorithm>
#include <vector>

namespace
{
int Count = 0;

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
        if (Count > 0)
            return;
        resume();
    }
}
