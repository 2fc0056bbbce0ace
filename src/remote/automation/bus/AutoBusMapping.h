// How automation values and the object tree look on the session bus.
//
// Types: I4 is "i", R8 "d", BOOL "b", BSTR "s", a node "o" (its object
// path) and VARIANT "v", whose arrays are "ad", "ai" or "av", and a
// two-dimensional array "aad" with the first index outside. A client may
// send any other basic type where a number is wanted; it is converted as
// automation converts values, with the same type mismatch and overflow.
//
// Paths: "/org/vorm/VORM" holds the class factory; application objects
// (and other nodes that keep state) live at "/org/vorm/VORM/obj/<n>"; every
// other node is an address below "/org/vorm/VORM/SCPI": one element per
// getter from the root, its name in any case with its index appended
// ("CALCulate1/SELected/MARKer2"; no index is index 1).

#pragma once

#include "AutoDispatch.h"

#include <QString>
#include <QStringView>
#include <QVariant>

namespace AutoBus
{
inline constexpr char RootPath[] = "/org/vorm/VORM";
inline constexpr char ScpiPath[] = "/org/vorm/VORM/SCPI";
inline constexpr char ObjectPrefix[] = "/org/vorm/VORM/obj/";
inline constexpr char InterfacePrefix[] = "org.vorm.VORM.";
inline constexpr char FactoryInterface[] = "org.vorm.VORM.ClassFactory";
inline constexpr char ObjectInterface[] = "org.vorm.VORM.Object";
// The connection point of an object with events (the EVENts node):
// Advise() -> u (the calling connection is the sink), Unadvise(u),
// EnumConnections() -> a(us) (cookie and the sink's bus name). Its events
// come as signals of the event interface from the object's path, sent to
// each advised connection alone.
inline constexpr char ConnectionPointInterface[] = "org.vorm.VORM.ConnectionPoint";
inline constexpr char ErrorPrefix[] = "org.vorm.VORM.Error.E";

// The bus name of a configuration (0: none).
QString ServiceName(int configuration);

// The D-Bus signature of a declared type ("" for none).
QString Signature(TAutoType type);
// A received argument as an automation value: Ok, TypeMismatch (a
// structure, a dictionary, a path, arrays nested too deep) or Overflow.
HRESULT FromBus(const QVariant &argument, TAutoValue &out);
// The most the arguments of one call may hold together: text counts a
// byte per character, array elements their size. A larger call is refused
// before any member sees it; the largest trace array is a tenth of it.
inline constexpr std::size_t MaxArgumentBytes = std::size_t{16} << 20;
// What a value counts against MaxArgumentBytes.
std::size_t ArgumentBytes(const TAutoValue &value);
// A result of the declared type for the bus; nodePath names a node result.
QVariant ToBus(const TAutoValue &value, TAutoType declared, const QString &nodePath = {});

// The error name of a failed call: "org.vorm.VORM.Error.E800402C9".
QString ErrorName(HRESULT hr);

// The D-Bus member name of a member: get_X, put_X or X.
QString BusMember(const TAutoMember &member);
// The member a D-Bus member name calls, or nullptr.
const TAutoMember *FindBusMember(const TAutoInterface &iface, const QString &busName);

// The introspection of an interface: its methods with their arguments.
QString IntrospectInterface(const TAutoInterface &iface);

// One step of an address: a getter element's member and the index written
// after its name (none written: the getter's own default, 1).
struct TPathStep {
    const TAutoMember *Getter = nullptr;
    bool Indexed = false;
    std::int32_t Index = 0;
};
// The getter an element of an address names on a node of iface; false
// when it names none (an unknown name, an index the getter does not take,
// an index out of the 32-bit range, a node that keeps state).
bool ParseStep(const TAutoInterface &iface, QStringView element, TPathStep &step);

// The result of walking an address.
struct TWalk {
    enum TState { Found, NoSuchObject, Failed } State = NoSuchObject;
    TAutoRef Node;           // Found: the addressed node (counted while held)
    TAutoCallResult Failure; // Failed: the getter's failure
};
// Walks an address path (below "/org/vorm/VORM/SCPI", or that path
// itself) from a new root, calling each getter with its checks.
TWalk WalkAddress(QStringView path, TAutoCaller caller = 0);
} // namespace AutoBus
