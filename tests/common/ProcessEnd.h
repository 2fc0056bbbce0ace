// The end of a test process. The tests may have left children running (a
// program a failed test did not end), and Qt ends its threads without
// joining them: a thread it has waited for may still be on its way out when
// the process ends. LeakSanitizer's check at the process's end stops every
// thread, and a thread in the middle of its end can make that check fail.

#pragma once

// Kills and reaps every child of this process.
void EndChildren();

// At the process's end, after every object that lives until then is gone
// (Qt's own threads end with theirs) and before the leak check, the process
// waits (at most 10 s) until it has no other thread; the threads still there
// then are named on standard error, and none is stopped. This file arranges
// that before any other object of the program is made: handlers of the
// process's end run in the reverse order of their registration, the leak
// check registers itself before that, and a library may make its objects
// (the bus library's thread among them) before main.
