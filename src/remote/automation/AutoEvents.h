// The events of the automation tree: clients that follow the sweep without
// polling connect a sink to an EVENts node and switch its STATe on.
//
// A node has one connection point with five sink slots; a sink's cookie is
// its slot, 1..5. The node that switched STATe on last receives the sweep
// engine's state changes and the main window's ready changes (each hook
// holds one receiver) and passes them to its sinks in slot order as the
// events WAIT, MEASure, HOLD, CONNect and DISConnect. A node that goes away
// while it is the receiver takes its hooks with it, so they never call a
// node that is gone.

#pragma once

#include "AutoObject.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace AutoResult
{
constexpr HRESULT NoConnection = static_cast<HRESULT>(0x80040200u);  // CONNECT_E_NOCONNECTION
constexpr HRESULT AdviseLimit = static_cast<HRESULT>(0x80040201u);   // CONNECT_E_ADVISELIMIT
constexpr HRESULT CannotConnect = static_cast<HRESULT>(0x80040202u); // CONNECT_E_CANNOTCONNECT
constexpr HRESULT NoInterface = static_cast<HRESULT>(0x80004002u);   // E_NOINTERFACE
} // namespace AutoResult

// The events by DISPID.
namespace AutoEvent
{
enum : std::int32_t { Wait = 1, Measure = 2, Hold = 3, Connect = 4, Disconnect = 5 };
}

// A receiver of events.
class TAutoEventSink
{
public:
    virtual ~TAutoEventSink() = default;
    // Whether the sink answers for the given event interface.
    virtual bool Implements(const TAutoInterface &events) const = 0;
    // One event, by DISPID. What the sink does with it is its own affair:
    // a failure does not reach the other sinks.
    virtual void Invoke(std::int32_t dispId) = 0;
    // Who the sink is, for the list of connections (a client's bus name).
    virtual QString Name() const { return {}; }
};

// An in-process sink: a callback that declares the interface it serves.
class TAutoCallbackSink : public TAutoEventSink
{
public:
    TAutoCallbackSink(const TAutoInterface *declared, std::function<void(std::int32_t)> onEvent,
                      QString name = {})
        : FDeclared(declared), FOnEvent(std::move(onEvent)), FName(std::move(name))
    {
    }
    bool Implements(const TAutoInterface &events) const override { return FDeclared == &events; }
    void Invoke(std::int32_t dispId) override
    {
        if (FOnEvent)
            FOnEvent(dispId);
    }
    QString Name() const override { return FName; }

private:
    const TAutoInterface *FDeclared;
    std::function<void(std::int32_t)> FOnEvent;
    QString FName;
};

namespace AutoEvents
{
constexpr int SlotCount = 5;

// The event interface (ISCPI_EVENtsEvents).
const TAutoInterface &EventInterface();
// Whether the object is an EVENts node, the only one with a connection point.
bool HasConnectionPoint(const TAutoObject &object);

struct TConnection {
    std::uint32_t Cookie;
    std::shared_ptr<TAutoEventSink> Sink;
};

// The connection point of an EVENts node (NoInterface for any other
// object). Advise: CannotConnect when the sink does not implement the event
// interface, AdviseLimit when the five slots are taken; else the first
// free slot holds the sink and its cookie is returned. Unadvise:
// NoConnection for a cookie that names no occupied slot.
HRESULT Advise(TAutoObject &node, std::shared_ptr<TAutoEventSink> sink, std::uint32_t &cookie);
HRESULT Unadvise(TAutoObject &node, std::uint32_t cookie);
// The occupied slots in slot order.
std::vector<TConnection> Connections(const TAutoObject &node);
// Frees, on every EVENts node, each slot whose sink matches (a client that
// left).
void UnadviseWhere(const std::function<bool(const TAutoEventSink &)> &matches);
} // namespace AutoEvents
