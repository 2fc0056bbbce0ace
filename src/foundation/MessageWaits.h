// Waiting on the main thread while its event loop keeps running.
//
// The sweep engine, timers, sockets and user input all reach the program as
// events of the main thread, so code that waits there (for a sweep, an
// instrument's answer, a settling time) must keep processing them, or what
// it waits for never comes. Handlers therefore run re-entrantly during these
// waits. Once the program has begun to close, every wait that sees an event
// processes it and then raises the silent EAbort "Finalized", so nested
// waits unwind instead of keeping the closing program alive.
//
// Only the main thread may wait; the stopwatch may be used from any thread.

#pragma once

#include <cstdint>

// Processes all pending events; then raises EAbort "Finalized" when the
// program is closing, or its end was asked within a loop (EndNestedLoops).
void ProcessMessagesOrAbort();

// For an end of the program asked while code runs a loop of its own (a
// modal window, a measurement's wait): that code still works on what the
// shutdown deletes. Within such a loop, asks every loop to end, makes the
// waits abort as they do once the program closes, and returns true: the
// caller leaves the shutdown to the program's end, after that code has
// unwound. False at the top level, where the caller shuts down at once.
bool EndNestedLoops();

// Waits up to ms milliseconds for an event. True when the time ran out with
// none; false when events came (they are processed).
bool WaitIdle(int ms);
// The same with the opposite sense: 0 when the time ran out, 1 when events
// came.
int WaitInput(int ms);

// Returns after at least ms milliseconds, processing events meanwhile.
void SleepWithMessages(std::uint32_t ms);
// Returns after about ms milliseconds of the precise clock, processing
// events meanwhile; at once for 0 or less.
void PreciseSleepWithMessages(int ms);

// A stopwatch stamp (nanoseconds of the steady clock) and the seconds since.
void StopwatchStart(std::int64_t &stamp);
long double StopwatchElapsed(std::int64_t stamp);
void StopwatchElapsedTo(std::int64_t stamp, double &seconds);

// The same stopwatch under the names the sweep engine uses.
inline void TimerStart(std::int64_t &stamp) { StopwatchStart(stamp); }
inline void TimerElapsedTo(std::int64_t stamp, double &seconds)
{
    StopwatchElapsedTo(stamp, seconds);
}
