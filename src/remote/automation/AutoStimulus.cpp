#include "AutoStimulus.h"

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "ScpiHost.h"

#include <cmath>

TRange &ChannelRange(int channel)
{
    TRange *range =
        AutomationHost && channel >= 0 && channel < 4 ? AutomationHost->GetRange(channel) : nullptr;
    if (!range)
        RaiseAutoError(201);
    return *range;
}

std::int32_t TruncToI4(double value)
{
    std::int32_t checked = 0;
    if (ToI4(TAutoValue::R8(value), checked) != AutoResult::Ok)
        RaiseAutoResult(AutoResult::Overflow);
    // The check rounds to nearest, so the value lies within one of an int's
    // range: the cut toward zero always fits.
    return static_cast<std::int32_t>(std::trunc(value));
}
