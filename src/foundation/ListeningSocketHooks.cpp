/*
 * Defines the two global hooks, which start out empty.
 */
#include "ListeningSocketHooks.h"

std::function<void()> CloseListeningSocketHook;
std::function<void()> ReopenListeningSocketHook;
