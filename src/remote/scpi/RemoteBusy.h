// The one count of remote handlers running, shared by every remote front
// end (SCPI connections, automation calls). Handlers never nest: while one
// runs, even one whose program function processes events, requests that
// arrive meanwhile wait, and each front end resumes its waiting requests
// once the count is back at zero.
//
// Everything runs on the main thread.

#pragma once

namespace RemoteBusy
{
int Depth();
void Enter();
void Leave();

// Each front end adds one function that resumes its waiting requests.
void AddResumer(void (*resume)());
void RemoveResumer(void (*resume)());
// When no handler runs: runs every resumer, in the order they were added.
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
