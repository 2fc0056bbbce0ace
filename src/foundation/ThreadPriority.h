// Raising a worker thread to the top of the normal threads, for the
// instrument link's reader and writer: a late packet costs sweep time.

#pragma once

#include <thread>

// Puts the thread under the realtime FIFO policy when the system permits it;
// otherwise it keeps its normal priority, and nobody is told: the link works
// either way, only with more jitter.
void SetTimeCriticalPriority(std::thread &thread);
