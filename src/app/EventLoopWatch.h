// The event loop's wait can fail outright: poll(2) refuses a set of more
// descriptors than the open-file limit allows, and GLib then warns on every
// turn of the loop, hundreds of thousands of times a second, while nothing
// the loop watches is served. The first warning of such a run is written and
// its repeats are not; each failure asks the program, at the loop's next
// turn, to bring what it watches back within bounds.

#pragma once

#include <functional>

// Installs the watch on GLib's warnings; onFailure runs on the main thread,
// at most once per turn of its event loop.
void WatchEventLoopFailures(std::function<void()> onFailure);
