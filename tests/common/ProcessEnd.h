// The end of a test process. The tests may have left children running (a
// program a failed test did not end), and Qt ends its threads without
// joining them: a thread it has waited for may still be on its way out when
// the process ends. LeakSanitizer's check at the process's end stops every
// thread, and a thread in the middle of its end can make that check fail.

#pragma once

#include <chrono>

// Kills and reaps every child of this process.
void EndChildren();

// At the process's end, after the objects that live until then are gone
// (Qt's own threads end with them) and before the leak check, waits (at
// most bound) until the process has no other thread. The threads still
// there after the bound are named on standard error; none is stopped. Call
// it first thing in main: handlers run in the reverse order of their
// registration, and the leak check registers itself before main.
void WaitAloneAtExit(std::chrono::milliseconds bound);
