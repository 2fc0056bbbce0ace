// Before the program restarts itself the SCPI server closes its listening
// socket, so the successor can take the port, and opens it again when no
// successor could be started. The restart code sits below the server, so
// the server fills these hooks when it exists; empty hooks do nothing.

#pragma once

#include <functional>

extern std::function<void()> CloseListeningSocketHook;
extern std::function<void()> ReopenListeningSocketHook;
