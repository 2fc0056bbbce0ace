// Calls that finish later.
//
// A member that must wait for the instrument (a single sweep, a trigger
// wait, a calibration acquisition) does not wait inside the call: a nested
// event loop would let further requests in while the member's stack is
// still open, and those could in turn wait. Instead the member suspends its
// call: it takes the call's record, returns at once, and finishes the
// record when the condition holds. Each suspended call has its own record;
// they finish in any order. When the program closes, every call still
// pending finishes with "Finalized" (code 0). When the caller goes away,
// its pending calls are dropped: whoever finishes them later finds no one
// to tell.

#pragma once

#include "AutoDispatch.h"

#include <functional>
#include <memory>

class TAutoPendingCall
{
public:
    TAutoPendingCall(const TAutoInterface &iface, const TAutoMember &member, TAutoCaller caller);

    TAutoCaller Caller() const { return FCaller; }
    bool Done() const { return FDone; }
    // Dropped because its caller went away.
    bool Dropped() const { return FDropped; }
    const TAutoCallResult &Result() const { return FResult; }
    // Told once, when the call finishes (not when it is dropped).
    void SetOnDone(std::function<void(const TAutoCallResult &)> onDone);

    // Finishes with a result (converted to the member's declared type).
    void Finish(const TAutoValue &value = {});
    // Finishes with the failure, translated as the member's own would be.
    void Fail(std::exception_ptr failure);

private:
    friend void DropPending(TAutoPendingCall &);
    void Complete();

    const TAutoInterface *FInterface;
    const TAutoMember *FMember;
    TAutoCaller FCaller;
    bool FDone = false;
    bool FDropped = false;
    TAutoCallResult FResult;
    std::function<void(const TAutoCallResult &)> FOnDone;
};

// Ends a pending call without telling anyone (its caller went away, or
// its member failed after suspending it).
void DropPending(TAutoPendingCall &call);

namespace AutoCalls
{
// From inside a member: suspends the running call and hands out its record.
// Outside a member call it raises EAbort "Execution error" (200).
std::shared_ptr<TAutoPendingCall> Suspend();
// The calls still pending.
int PendingCount();
// The caller went away: its pending calls are dropped.
void CallerGone(TAutoCaller caller);
// The program closes: every pending call fails with "Finalized" (code 0).
void Close();
} // namespace AutoCalls
