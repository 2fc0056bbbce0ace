// The EVENts node: five sink slots, and the two hooks it installs.

#include "AutoEvents.h"

#include "AutoDispatch.h"
#include "AutoHost.h"
#include "ScannerUnit.h"
#include "ScpiHost.h"
#include "T20LibClasses.h"

#include <algorithm>
#include <array>

struct TSCPI_EVENtsImpl::TState {
    std::array<std::shared_ptr<TAutoEventSink>, AutoEvents::SlotCount> Slots;
};

namespace
{

// The node the hooks call; null while they are off.
TSCPI_EVENtsImpl *Receiver = nullptr;
// The nodes that have had sinks, for a client that leaves.
std::vector<TSCPI_EVENtsImpl *> Nodes;

TSCPI_EVENtsImpl *EventsNode(const TAutoObject &object)
{
    return AutoEvents::HasConnectionPoint(object)
               ? static_cast<TSCPI_EVENtsImpl *>(const_cast<TAutoObject *>(&object))
               : nullptr;
}

TSCPI_EVENtsImpl::TState &StateOf(TSCPI_EVENtsImpl &node)
{
    if (!node.State) {
        node.State = new TSCPI_EVENtsImpl::TState();
        Nodes.push_back(&node);
    }
    return *node.State;
}

// Calls every sink in slot order. The slots are copied first: a sink may
// advise, unadvise or release nodes from its handler.
void Raise(TSCPI_EVENtsImpl &node, std::int32_t dispId)
{
    if (!node.State)
        return;
    const auto held = node.State->Slots;
    for (const auto &sink : held) {
        if (!sink)
            continue;
        try {
            sink->Invoke(dispId);
        } catch (...) {
            // A failing sink does not keep the others from their event.
        }
    }
}

// The sweep engine's second state-change hook.
void StateHook(void *)
{
    if (!Receiver || !AutomationScanner)
        return;
    std::int32_t event = 0;
    switch (AutomationScanner->State) {
    case ScanHold:
        event = AutoEvent::Hold;
        break;
    case ScanWait:
        event = AutoEvent::Wait;
        break;
    case ScanMeas:
        event = AutoEvent::Measure;
        break;
    default:
        return; // not ready: no event
    }
    // The receiver stays alive through its sinks' calls, even when one of
    // them releases it.
    const TAutoRef keep(Receiver);
    Raise(*Receiver, event);
}

// The main window's ready-change hook.
void ReadyHook(void *)
{
    if (!Receiver)
        return;
    const bool ready = AutomationHost && AutomationHost->IsReady();
    const TAutoRef keep(Receiver);
    Raise(*Receiver, ready ? AutoEvent::Connect : AutoEvent::Disconnect);
}

void ClearHooks()
{
    Receiver = nullptr;
    if (AutomationScanner)
        AutomationScanner->OnStateNotify = nullptr;
    if (TNotifyEvent *ready = AutomationHost ? AutomationHost->ReadyChangeHook() : nullptr)
        *ready = nullptr;
}

} // namespace

TSCPI_EVENtsImpl::~TSCPI_EVENtsImpl()
{
    if (Receiver == this)
        ClearHooks();
    if (State) {
        Nodes.erase(std::remove(Nodes.begin(), Nodes.end(), this), Nodes.end());
        // The sinks are released after the node left the list: a sink's
        // end may reach the tree again.
        const std::unique_ptr<TState> state(State);
        State = nullptr;
    }
}

// Whether the hooks have a receiver, set by this node or any other.
bool TSCPI_EVENtsImpl::get_STATe()
{
    return AutomationScanner && static_cast<bool>(AutomationScanner->OnStateNotify);
}

void TSCPI_EVENtsImpl::put_STATe(bool value)
{
    if (!value) {
        ClearHooks();
        return;
    }
    Receiver = this;
    if (AutomationScanner)
        AutomationScanner->OnStateNotify = StateHook;
    if (TNotifyEvent *ready = AutomationHost ? AutomationHost->ReadyChangeHook() : nullptr)
        *ready = ReadyHook;
    // The client learns where things stand at once: the sweep state, then
    // the readiness.
    const TAutoRef keep(this);
    StateHook(nullptr);
    if (Receiver == this)
        ReadyHook(nullptr);
}

const TAutoInterface &AutoEvents::EventInterface()
{
    return T20Interfaces[T20::ISCPI_EVENtsEvents];
}

bool AutoEvents::HasConnectionPoint(const TAutoObject &object)
{
    return &object.Interface() == &T20Interfaces[T20::ISCPI_EVENts];
}

HRESULT AutoEvents::Advise(TAutoObject &object, std::shared_ptr<TAutoEventSink> sink,
                           std::uint32_t &cookie)
{
    cookie = 0;
    TSCPI_EVENtsImpl *node = EventsNode(object);
    if (!node)
        return AutoResult::NoInterface;
    if (!sink || !sink->Implements(EventInterface()))
        return AutoResult::CannotConnect;
    auto &held = StateOf(*node).Slots;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (!held[i]) {
            held[i] = std::move(sink);
            cookie = static_cast<std::uint32_t>(i + 1);
            return AutoResult::Ok;
        }
    return AutoResult::AdviseLimit;
}

HRESULT AutoEvents::Unadvise(TAutoObject &object, std::uint32_t cookie)
{
    TSCPI_EVENtsImpl *node = EventsNode(object);
    if (!node)
        return AutoResult::NoInterface;
    if (!node->State || cookie < 1 || cookie > SlotCount)
        return AutoResult::NoConnection;
    std::shared_ptr<TAutoEventSink> &slot = node->State->Slots[cookie - 1];
    if (!slot)
        return AutoResult::NoConnection;
    const std::shared_ptr<TAutoEventSink> released = std::move(slot);
    slot.reset();
    return AutoResult::Ok;
}

std::vector<AutoEvents::TConnection> AutoEvents::Connections(const TAutoObject &object)
{
    std::vector<TConnection> out;
    const TSCPI_EVENtsImpl *node = EventsNode(object);
    if (!node || !node->State)
        return out;
    for (std::size_t i = 0; i < node->State->Slots.size(); ++i)
        if (node->State->Slots[i])
            out.push_back({static_cast<std::uint32_t>(i + 1), node->State->Slots[i]});
    return out;
}

void AutoEvents::UnadviseWhere(const std::function<bool(const TAutoEventSink &)> &matches)
{
    std::vector<std::shared_ptr<TAutoEventSink>> released;
    for (TSCPI_EVENtsImpl *node : Nodes)
        for (auto &slot : node->State->Slots)
            if (slot && matches(*slot))
                released.push_back(std::move(slot));
    released.clear();
}
