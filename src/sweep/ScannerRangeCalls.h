// Where the scanner moves a channel's sweep position when it starts the
// channel's item: a channel with a position setter of its own is asked (it
// stamps the sweep's start); otherwise the scanner sets the position and
// restarts the channel's count of received points itself.

#pragma once

#include "Range.h"

template <class TChannel> void ChannelSetPointPosition(TChannel &range, int i)
{
    if constexpr (requires { range.SetPointPosition(i); }) {
        range.SetPointPosition(i);
    } else {
        range.PointPosition = i;
        if (i == 0)
            range.LastPoint = 0;
    }
}
