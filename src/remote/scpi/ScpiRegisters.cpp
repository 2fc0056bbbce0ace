/*
 * Latches the bit changes of a 16-bit condition into events and reports when the masked events
 * turn from none to some or back. Each setter replaces one of the five values and hands the other
 * four, unchanged, to Update, which does the work for all of them. Init comes first when a
 * callback is wanted.
 */
#include "ScpiRegisters.h"

#include <utility>

void TSCPIRegisters::Init(TSummary callback)
{
    // The fields are reset directly, so a summary that was true drops to false without a call to
    // either callback.
    FEnable = 0;
    FEvent = 0;
    FPositive = 0xFFFF;
    FNegative = 0;
    FCondition = 0;
    FSummary = std::move(callback);
}

void TSCPIRegisters::SetEnable(std::uint16_t value)
{
    if (value != FEnable)
        Update(value, FEvent, FCondition, FNegative, FPositive);
}

void TSCPIRegisters::SetPositiveFilter(std::uint16_t value)
{
    if (value != FPositive)
        Update(FEnable, FEvent, FCondition, FNegative, value);
}

void TSCPIRegisters::SetNegativeFilter(std::uint16_t value)
{
    if (value != FNegative)
        Update(FEnable, FEvent, FCondition, value, FPositive);
}

void TSCPIRegisters::SetEvent(std::uint16_t value)
{
    if (value != FEvent)
        Update(FEnable, value, FCondition, FNegative, FPositive);
}

void TSCPIRegisters::SetCondition(std::uint16_t value)
{
    if (value != FCondition)
        Update(FEnable, FEvent, value, FNegative, FPositive);
}

void TSCPIRegisters::Update(std::uint16_t enable, std::uint16_t eventBase, std::uint16_t condition,
                            std::uint16_t negativeFilter, std::uint16_t positiveFilter)
{
    // The old summary and the edges must be taken before the fields are overwritten. Condition 1
    // going to 2 gives rising 2 and falling 1; with the initial filters only bit 2 is latched.
    const bool oldSummary = Summary();
    const std::uint16_t rising = condition & ~FCondition;
    const std::uint16_t falling = FCondition & ~condition;
    FEvent = static_cast<std::uint16_t>((rising & positiveFilter) | (falling & negativeFilter) |
                                        eventBase);
    FEnable = enable;
    FPositive = positiveFilter;
    FNegative = negativeFilter;
    FCondition = condition;
    // Called last, so a callback that reads this register sees the new values.
    if (Summary() != oldSummary && FSummary)
        FSummary(Summary());
}
