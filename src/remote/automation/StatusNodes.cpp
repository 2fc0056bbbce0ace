// The STATus branch: the shared SCPI status model's registers, looked up
// anew at every call. A part reads as a 16-bit signed number (a filter of
// 0xFFFF reads -1); a write keeps the low 16 bits.

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "Gpib.h"
#include "T20LibClasses.h"

namespace
{

// Gives automation clients read and write access to the condition, event, enable and transition
// filter parts of six SCPI status registers. Each register member passes one of these selectors to
// Lookup, which fetches the register from the shared AutomationGpib object or raises an automation
// error, and then works on the reference it gets back. Values read go out through Signed and
// values written come in through Low16, so the two conversions sit at the edge and the registers
// themselves deal in 16-bit parts. The nodes keep no register pointer between calls.
enum class TRegister { Operation, Questionable, Limit, Ripple, LimitChannel, RippleChannel };

// The register; a missing model (302) is reported before a channel index
// the model does not have (201).
TSCPIRegisters &Lookup(TRegister which, int index = 0)
{
    // The pointer is tested first, so the model query never runs on a null object. The code below
    // relies on RaiseAutoError not returning, since it uses AutomationGpib without another test.
    if (!AutomationGpib || !AutomationGpib->StatusModelPresent())
        RaiseAutoError(302);
    TSCPIRegisters *r = nullptr;
    // Only the two channel cases use the index; the other four ignore it, which is why it can
    // default to 0. A new selector needs its own case here, or the pointer stays null and the call
    // ends in error 302.
    switch (which) {
    case TRegister::Operation:
        r = AutomationGpib->OperationRegister();
        break;
    case TRegister::Questionable:
        r = AutomationGpib->QuestionableRegister();
        break;
    case TRegister::Limit:
        r = AutomationGpib->QuestionableLimitRegister();
        break;
    case TRegister::Ripple:
        r = AutomationGpib->QuestionableRippleRegister();
        break;
    case TRegister::LimitChannel:
        r = AutomationGpib->LimitChannelRegister(index);
        break;
    case TRegister::RippleChannel:
        r = AutomationGpib->RippleChannelRegister(index);
        break;
    }
    // A getter that hands back null ends in the same error as a missing model, so callers can use
    // the reference without a test.
    if (!r)
        RaiseAutoError(302);
    return *r;
}

// Bit 15 becomes the sign: 0x7FFF reads 32767, while 0x8000 reads -32768.
std::int32_t Signed(std::uint16_t part)
{
    return static_cast<std::int16_t>(part);
}

// Undoes Signed, so a value read can be written back unchanged: -32768 gives 0x8000 again. Higher
// bits are dropped without an error, so 65536 writes 0.
std::uint16_t Low16(std::int32_t value)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

} // namespace

void TSCPI_STATusImpl::PRESet()
{
    // With no AutomationGpib the preset does nothing and reports nothing, whereas the register
    // members raise 302 in that case.
    if (AutomationGpib)
        AutomationGpib->PresetStatus();
}

// The six register nodes share their members; only the register differs.
#define VORM_REGISTER_NODE(Class, ...)                                                             \
    std::int32_t Class::get_CONDition()                                                            \
    {                                                                                              \
        return Signed(Lookup(__VA_ARGS__).Condition());                                            \
    }                                                                                              \
    std::int32_t Class::get_EVENt()                                                                \
    {                                                                                              \
        return Signed(Lookup(__VA_ARGS__).Event());                                                \
    }                                                                                              \
    std::int32_t Class::get_ENABle()                                                               \
    {                                                                                              \
        return Signed(Lookup(__VA_ARGS__).Enable());                                               \
    }                                                                                              \
    void Class::put_ENABle(std::int32_t value)                                                     \
    {                                                                                              \
        Lookup(__VA_ARGS__).SetEnable(Low16(value));                                               \
    }                                                                                              \
    std::int32_t Class::get_NTRansition()                                                          \
    {                                                                                              \
        return Signed(Lookup(__VA_ARGS__).NegativeFilter());                                       \
    }                                                                                              \
    void Class::put_NTRansition(std::int32_t value)                                                \
    {                                                                                              \
        Lookup(__VA_ARGS__).SetNegativeFilter(Low16(value));                                       \
    }                                                                                              \
    std::int32_t Class::get_PTRansition()                                                          \
    {                                                                                              \
        return Signed(Lookup(__VA_ARGS__).PositiveFilter());                                       \
    }                                                                                              \
    void Class::put_PTRansition(std::int32_t value)                                                \
    {                                                                                              \
        Lookup(__VA_ARGS__).SetPositiveFilter(Low16(value));                                       \
    }

// The selector arguments are variadic so that the channel nodes can pass Channel() as a second
// one. It is pasted into each member's body, so the channel is asked for at each call.
VORM_REGISTER_NODE(TSCPI_STATus_OPERationImpl, TRegister::Operation)
VORM_REGISTER_NODE(TSCPI_STATus_QUEStionableImpl, TRegister::Questionable)
VORM_REGISTER_NODE(TSCPI_STATus_QUEStionable_LIMitImpl, TRegister::Limit)
VORM_REGISTER_NODE(TSCPI_STATus_QUEStionable_RLIMitImpl, TRegister::Ripple)
VORM_REGISTER_NODE(TSCPI_STATus_QUEStionable_LIMit_CHANnelImpl, TRegister::LimitChannel, Channel())
VORM_REGISTER_NODE(TSCPI_STATus_QUEStionable_RLIMit_CHANnelImpl, TRegister::RippleChannel,
                   Channel())

#undef VORM_REGISTER_NODE
