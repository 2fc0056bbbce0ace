// One register of the status model shared by every SCPI client: condition
// bits follow the instrument, transition filters decide which changes latch
// into the event bits, and the enable mask decides which events reach the
// summary, which feeds a bit of the parent register or the status byte.

#pragma once

#include <cstdint>
#include <functional>

class TSCPIRegisters
{
public:
    using TSummary = std::function<void(bool summary)>;

    // Initial values, with the callback told about summary changes.
    void Init(TSummary callback);

    void SetEnable(std::uint16_t value);
    void SetPositiveFilter(std::uint16_t value);
    void SetNegativeFilter(std::uint16_t value);
    // The events become value (0 clears them).
    void SetEvent(std::uint16_t value);
    void SetCondition(std::uint16_t value);
    void Update(std::uint16_t enable, std::uint16_t eventBase, std::uint16_t condition,
                std::uint16_t negativeFilter, std::uint16_t positiveFilter);

    std::uint16_t Enable() const { return FEnable; }
    std::uint16_t Event() const { return FEvent; }
    std::uint16_t PositiveFilter() const { return FPositive; }
    std::uint16_t NegativeFilter() const { return FNegative; }
    std::uint16_t Condition() const { return FCondition; }
    bool Summary() const { return (FEnable & FEvent) != 0; }

private:
    std::uint16_t FEnable = 0;
    std::uint16_t FEvent = 0;
    std::uint16_t FPositive = 0xFFFF;
    std::uint16_t FNegative = 0;
    std::uint16_t FCondition = 0;
    TSummary FSummary;
};
