// The objects of the automation tree and the description of their members.
//
// Every node is a small reference-counted object that holds nothing but the
// 0-based indices that address it (channel, then trace, marker, port ...):
// no parent, no cached child, no copy of program state. What a node can do
// is described by its interface: a table of members (name, kind, DISPID,
// arguments, result, how it is served, the codes it may raise). The tables
// and the node classes are generated from T20Lib.txt at build time.

#pragma once

#include "AutoValue.h"

#include <cstdint>

// The kinds of member.
enum class TAutoKind : std::uint8_t { Get, Put, Method };

// How a member is served.
enum class TAutoFamily : std::uint8_t {
    Node,     // makes a child node (index checked by TAutoCheck)
    Stub,     // answers the row's fixed value, or does nothing
    Impl,     // a method of the node class, written by hand
    Later,    // not built yet: answers E_NOTIMPL
    Declared, // in the library only; no object serves it
};

// The index check of a node getter.
enum class TAutoCheck : std::uint8_t {
    None,         // the getter takes no index
    Channel,      // 1..channels shown, else 201
    Trace,        // 1..traces of the node's channel, else 202
    Marker,       // 1..16, else 203
    Range,        // Low..High, else Code
    ChannelRange, // 1..channels shown, else Code
    Unchecked,    // stored as given
    ActiveTrace,  // 1..traces of the active channel, else 202
};

class TAutoObject;
struct TAutoInterface;

// The generated call of a hand-written member: converts nothing (the
// dispatcher has converted the arguments to their declared types) and
// stores the method's result.
using TAutoThunk = void (*)(TAutoObject &self, const TAutoValue *args, TAutoValue &result);

struct TAutoArg {
    const char *Name; // "" for the value of a put
    TAutoType Type;
    bool Optional;
    std::int32_t Default;
};

struct TAutoMember {
    const char *Name;
    TAutoKind Kind;
    std::int32_t DispId;
    std::uint8_t ArgCount;
    TAutoArg Args[4];
    TAutoType Result;            // Empty for puts and methods without a result
    const TAutoInterface *Child; // node getters: the child's interface
    TAutoFamily Family;
    TAutoCheck Check;
    std::int32_t Low, High, Code; // Range and ChannelRange checks
    const char *StubValue;        // Stub gets: the fixed answer as text
    bool NoWrap;                  // runs without the error translation
    std::uint8_t CodeCount;
    std::int16_t Codes[6];
    const char *Twin; // the SCPI pattern of the same command, or nullptr
    TAutoThunk Call;  // Impl members
};

enum TAutoInterfaceFlag : std::uint16_t {
    IfDual = 1,         // dual dispatch interface (0x1140)
    IfDispatchOnly = 2, // pure dispatch (the event interface)
    IfDeclaredOnly = 4, // reached by no getter, served by no class
    IfStateful = 8,     // the node keeps state besides its indices
    IfCanCreate = 16,   // the coclass carries the can-create flag
    IfApplication = 32, // an application object (creatable, with a ProgID)
    IfNoCoclass = 64,   // an interface without a coclass of its own
};

struct TAutoInterface {
    const char *Name;        // ISCPI_CALCulate
    const char *Coclass;     // SCPI_CALCulate, or nullptr
    const char *ClassName;   // TSCPI_CALCulateImpl, or nullptr
    const char *Help;        // "Dispatch interface for SCPI_CALCulate Object"
    const char *CoclassHelp; // "SCPI_CALCulate Object"
    const char *ProgId;      // application objects; nodes have none
    std::uint16_t Flags;
    std::uint8_t Holds; // indices a node of the interface holds
    const TAutoMember *Members;
    std::uint16_t MemberCount;
    TAutoObject *(*Create)(); // a new node (count 0), nullptr when no class serves it
};

// The server's count of live automation objects: every node and
// application object counts from its making to its last release. When it
// falls to zero the hook runs (the program started by an automation client
// ends then).
namespace AutoServer
{
int ActiveObjects();
void SetLastReleaseHook(void (*hook)());
} // namespace AutoServer

class TAutoObject
{
public:
    static constexpr int MaxIndices = 3;

    explicit TAutoObject(const TAutoInterface &iface);
    virtual ~TAutoObject();
    TAutoObject(const TAutoObject &) = delete;
    TAutoObject &operator=(const TAutoObject &) = delete;

    const TAutoInterface &Interface() const { return *FInterface; }
    std::uint32_t AddRef() { return ++FRefCount; }
    // Destroys the object with its last reference.
    std::uint32_t Release()
    {
        const std::uint32_t left = --FRefCount;
        if (left == 0)
            delete this;
        return left;
    }
    std::uint32_t RefCount() const { return FRefCount; }

    int IndexCount() const { return FIndexCount; }
    int Index(int i) const { return i < FIndexCount ? FIndex[i] : 0; }
    // The channel index (the first index) of nodes at or below a channel.
    int Channel() const { return Index(0); }
    void SetIndices(const int *indices, int count);
    void AppendIndex(int index);

private:
    const TAutoInterface *FInterface;
    std::uint32_t FRefCount = 0;
    int FIndex[MaxIndices] = {0, 0, 0};
    int FIndexCount = 0;
};

TAutoRef::TAutoRef(TAutoObject *object) : FObject(object)
{
    if (FObject)
        FObject->AddRef();
}

TAutoRef::TAutoRef(const TAutoRef &other) : FObject(other.FObject)
{
    if (FObject)
        FObject->AddRef();
}

TAutoRef::~TAutoRef()
{
    if (FObject)
        FObject->Release();
}
