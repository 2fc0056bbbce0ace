// Tests that need a second process (locks, restarts) start their own test
// executable again with VORM_TEST_CHILD set to a mode name; main() then runs
// that mode's function instead of the tests and exits with its result.

#pragma once

#include <QStringList>

using TChildMain = int (*)();

struct TChildModeRegistrar
{
    TChildModeRegistrar(const char *name, TChildMain main);
};

#define VORM_CHILD_MODE(name)                                                                      \
    static int name##ChildMain();                                                                  \
    static TChildModeRegistrar name##Registrar(#name, name##ChildMain);                            \
    static int name##ChildMain()

// Runs the mode named by VORM_TEST_CHILD; -1 when none is set.
int RunChildModeFromEnvironment();

// Starts this executable in the given mode with extra arguments, waits for
// it (at most timeoutMs) and returns its exit code, or -1 on failure.
int RunChild(const char *mode, const QStringList &arguments = {}, int timeoutMs = 20000);
