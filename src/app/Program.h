// The program's start-up: the command-line switches, the wait for a
// restarting predecessor, the program-wide objects created in a fixed order
// (later ones read settings and call services of earlier ones while they
// are made) and freed in reverse, the event loop with its guard, and the
// orderly end on SIGTERM, SIGINT, SIGHUP or the session's end.
//
// main() is RunProgram; tests make a TProgram in-process instead.

#pragma once

#include <QStringList>
#include <functional>
#include <memory>

class TMainFrm;

// The switches of a command line (the program file first) into the
// program-wide flags. True when the line asks to register or unregister the
// automation server: the program then writes or removes its service file
// and ends.
bool ParseCommandLine(const QStringList &arguments);

// A program-wide object of a later layer: whoever builds it fills the
// hooks; empty hooks mean the object does not exist in this build.
struct TSingletonHook {
    std::function<void()> Create;
    std::function<void()> Destroy;
};
extern TSingletonHook PluginsHook;
extern TSingletonHook ChannelStoreHook;
extern TSingletonHook FactoryTestsHook;
extern TSingletonHook WaitFormHook;
extern TSingletonHook RemoteControlHook;
extern TSingletonHook AutomationHook;

class TProgram
{
public:
    // Creates every program-wide object in order; the main window is made
    // and its creation handler run, but not shown when invisible.
    TProgram();
    // Frees them in reverse order, after the main window's shutdown.
    ~TProgram();
    TProgram(const TProgram &) = delete;
    TProgram &operator=(const TProgram &) = delete;

    TMainFrm *MainForm() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The whole program: switches, restart wait, objects, event loop. Returns
// the process's exit code: 0, or 1 when start-up failed.
int RunProgram(int argc, char **argv);

// Catches SIGTERM, SIGINT and SIGHUP from now on, but for one the program
// was started with ignored (SIGHUP under nohup): one that comes while the
// program starts is kept for its event loop, instead of killing the program
// in the middle of its start. A start that has not ended a few seconds after
// such a signal ends the program at once, with the status 128 + the signal
// and a line on standard error. Called by RunProgram before the start.
void CatchTerminationSignals();

// Whether a termination signal came that the program has not yet taken:
// code that waits during the start can cut its wait short.
bool TerminationSignalPending();

// Turns SIGTERM, SIGINT and SIGHUP, caught before or after, into the main
// window's orderly end on the event loop. Installed by RunProgram once the
// program has started.
void InstallTerminationHandlers();
