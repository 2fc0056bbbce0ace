// An event of the model: one subscriber at a time, called with the object
// that fires it as sender.

#pragma once

#include <functional>

using TNotifyEvent = std::function<void(void *sender)>;

inline void FireEvent(const TNotifyEvent &event, void *sender)
{
    if (event)
        event(sender);
}
