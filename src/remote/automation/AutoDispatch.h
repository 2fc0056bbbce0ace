// Calling a member of an automation object.
//
// Invoke finds the member by name (ignoring case, as automation clients
// expect) or by DISPID, checks the number of arguments, fills in the
// optional index arguments (1 when left out), converts every argument to its
// declared type and runs the member inside the error translation: whatever
// the member raises becomes an HRESULT with error information, never an
// exception that leaves the call. A result starts as the zero of its
// declared type, so a member that sets nothing answers 0, "" or false.
//
// A member may suspend its call (a measurement that ends with a later
// sweep): the call then comes back pending and finishes later through its
// own record (AutoCalls.h).

#pragma once

#include "AutoObject.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

class TAutoPendingCall;

// The error information a failed member leaves: the interface whose member
// failed, the ProgID of the object's class (empty for nodes, whose classes
// are not registered) and the message.
struct TAutoErrorInfo {
    QString Interface;
    QString Source;
    QString Description;
};

struct TAutoCallResult {
    HRESULT Hr = AutoResult::Ok;
    TAutoValue Value;
    // Set when the member suspended the call; the result comes with it.
    std::shared_ptr<TAutoPendingCall> Pending;

    // The error information of a failed call (empty texts when there is
    // none). Made only when a call fails: a successful call, the common
    // case, carries none.
    const TAutoErrorInfo &Error() const;
    TAutoErrorInfo &SetError();

private:
    std::shared_ptr<TAutoErrorInfo> FError;
};

// Who calls: pending calls are dropped when their caller goes away.
using TAutoCaller = int;

TAutoCallResult Invoke(TAutoObject &object, const QString &name, TAutoKind kind,
                       const std::vector<TAutoValue> &args, TAutoCaller caller = 0);
TAutoCallResult Invoke(TAutoObject &object, std::int32_t dispId, TAutoKind kind,
                       const std::vector<TAutoValue> &args, TAutoCaller caller = 0);

// The members of an interface with this name or DISPID (any kind), as the
// type library's name lookup finds them.
const TAutoMember *FindMember(const TAutoInterface &iface, const QString &name, TAutoKind kind);
const TAutoMember *FindMember(const TAutoInterface &iface, std::int32_t dispId, TAutoKind kind);
// The DISPID of a name, or 0 (the name lookup clients do first).
std::int32_t GetIdOfName(const TAutoInterface &iface, const QString &name);

// Turns a failure caught inside a member of iface into its HRESULT and
// error information: the program's EAbort and the foundation's other
// exceptions give 0x80040000 | (code + 512) (code 0 for those without a
// code), anything else E_UNEXPECTED with its text.
HRESULT ExceptionToComError(std::exception_ptr failure, const TAutoInterface &iface,
                            TAutoErrorInfo &info);

// The message of an internal code the automation members raise themselves.
QString AutoCodeMessage(int code);
// Raises EAbort with the message of code.
[[noreturn]] void RaiseAutoError(int code);
// A keyword a client wrote: the index of the keyword ('|'-separated, short
// form in capitals) that text is in its short or whole long form, any
// letter case, as the SCPI parser takes a word of a choice list. Any other
// text raises 104 "Data type error", as the parser refuses it, before the
// member changes anything: a program function that takes any text
// beginning with a keyword would otherwise take "BUSX" for BUS, or ignore
// an unknown word and report success.
int RequireKeyword(const QString &text, const char *keywords);
// Fails the running member with one of the automation layer's own results
// (an argument it cannot take, such as an overflow), without a message.
[[noreturn]] void RaiseAutoResult(HRESULT hr);

// A new root node (ISCPI) with one reference.
TAutoRef NewScpiRoot();
// The interface of a name in the type library, or nullptr.
const TAutoInterface *FindInterface(const char *name);
