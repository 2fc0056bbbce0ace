// Programs a test starts (the built program, an X server, a message bus, a
// tool) go through a small launcher of the tests: what a test wants done in
// the child before the program runs (another user, resource limits, ignored
// signals, closed descriptors) is done there, in a process of its own, never
// in a child that shares the test process's memory. The launcher also ties
// the program to the test process: when that ends, however it ends, the
// program is killed.

#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// Where a file's mode must count, the program runs as an ordinary user:
// root reads every file.
constexpr uid_t OrdinaryUser = 65534;

struct TChildSetup {
    // Run as OrdinaryUser where the test runs as root (others have no
    // other user to become, and are ordinary users already).
    bool AsOrdinaryUser = false;
    // Resource limits, soft and hard alike (RLIMIT_FSIZE, RLIMIT_NOFILE...).
    std::vector<std::pair<int, rlim_t>> Limits;
    // Signals the program finds ignored, as under nohup, and blocked, as a
    // parent may leave them.
    std::vector<int> Ignored, Blocked;
    // Capabilities taken out of the bounding set (CAP_DAC_OVERRIDE: root
    // then meets a file's mode, where this machine lets it drop them).
    std::vector<int> DroppedCapabilities;
    // Descriptors closed when the program starts (0 to 2: a start with
    // closed standard streams).
    std::vector<int> Closed;
};

// The child setup that only makes root the ordinary user.
inline TChildSetup OrdinaryUserSetup()
{
    TChildSetup setup;
    setup.AsOrdinaryUser = true;
    return setup;
}

// Starts program (a path, or a name looked up in PATH) with its arguments in
// process, through the launcher, with the setup. The process's environment,
// working folder and channels are set beforehand as for QProcess::start;
// processId() is the program's once it has started.
void StartChild(QProcess &process, const QString &program, const QStringList &arguments = {},
                const TChildSetup &setup = {});
