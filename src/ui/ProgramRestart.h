// Restarting the program from a page (a new language, new hardware): the
// links to the outside are closed first, so the successor can take the
// SCPI port and the instrument, then a new instance is started and this
// one closes. When the new instance cannot be started, the program must go
// on working: the listening socket and the instrument link are opened
// again.

#pragma once

#include "ListeningSocketHooks.h"

#include <functional>

// Closes the listening socket, aborts the sweep and disconnects the
// instrument, then starts the successor. True when it was started: store
// runs (what the successor must find in the settings the close saves) and
// the main window is told to close the program. False when it was not:
// socket and instrument link are reopened, store does not run.
bool RestartProgramAndClose(const std::function<void()> &store = {});
