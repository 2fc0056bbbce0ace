// The one count of remote handlers running, shared by every remote front
// end (SCPI connections, automation calls). Handlers never nest: while one
// runs, even one whose program function processes events, requests that
// arrive meanwhile wait, and each front end resumes its waiting requests
// once the count is back at zero.
//
// Everything runs on the main thread.

#pragma once

//
// A handler that waits on the instrument (see TInstrumentWaitScope) keeps
// the event loop running; while it waits it is parked, and the front ends
// serve the other requests that need nothing of the instrument. A request
// of the parked handler's own client stays behind it.

namespace RemoteBusy
{
int Depth();
void Enter();
void Leave();
// Whether a new request may start: no handler runs, or every one that runs
// is parked in an instrument wait.
bool Open();
// Parked handlers.
int Parked();
// Whether the main thread waits on the instrument now (a handler's wait or
// the window's): what would reach the instrument waits for it.
bool InstrumentWaited();

// Each front end adds one function that resumes its waiting requests.
void AddResumer(void (*resume)());
void RemoveResumer(void (*resume)());
// While Open: runs every resumer, in the order they were added.
void Resume();

// Enter .. Leave for a scope.
class TScope
{
public:
    TScope() { Enter(); }
    ~TScope() { Leave(); }
    TScope(const TScope &) = delete;
    TScope &operator=(const TScope &) = delete;
};
} // namespace RemoteBusy
